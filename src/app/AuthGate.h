#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kivo {

class AppState;

// Shows a spinner until the stored session has been restored, then the
// sign-in screen when there is no session, else the business shell. It
// watches the session, so signing in and out switch the page at once.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    enum class Page { loading, signIn, shell };

    explicit AuthGate(AppState &state, QWidget *parent = nullptr);

    Page page() const { return m_page; }
    QWidget *currentPage() const { return m_current; }

    // Builds the current page anew (after a change of language).
    void rebuild();

Q_SIGNALS:
    void pageChanged();

private:
    Page wantedPage() const;
    void showPage(Page page);

    AppState &m_state;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_current = nullptr;
    Page m_page = Page::loading;
};

} // namespace kivo
