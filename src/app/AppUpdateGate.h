#pragma once

#include "app/ReleaseCheck.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace kivo {

class AppState;
class AuthGate;
class UrlOpener;

// The first page of the application. It asks the default server for the
// current release when created and blocks the application while the running
// build is below the server's minimum. A first check that fails lets the user
// through; from the blocking page only a check that finds the build allowed
// leads on.
class AppUpdateGate : public QWidget {
    Q_OBJECT
public:
    enum class Page { checking, updateRequired, passed };

    AppUpdateGate(AppState &state, std::shared_ptr<ReleaseChecker> checker, UrlOpener &urlOpener,
                  QWidget *parent = nullptr);

    const UpdateGateState &gateState() const { return m_gate; }
    Page page() const { return m_page; }
    QWidget *currentPage() const { return m_current; }
    // The authentication gate, once the update gate has passed.
    AuthGate *authGate() const;

    // Runs the release check and applies its answer; a failure changes
    // nothing but ends the first check. Never throws.
    QCoro::Task<void> checkForRequiredUpdate();

    // Builds the current page anew (after a change of language).
    void rebuild();

Q_SIGNALS:
    void pageChanged();
    // After every check, successful or not.
    void checkFinished();

private:
    Page wantedPage() const;
    void setGateState(const UpdateGateState &next);
    void showPage(Page page);
    QWidget *buildUpdateRequiredPage();
    void openUpdateLink();

    AppState &m_state;
    std::shared_ptr<ReleaseChecker> m_checker;
    UrlOpener &m_urlOpener;
    UpdateGateState m_gate;
    quint64 m_checkGeneration = 0;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_current = nullptr;
    Page m_page = Page::checking;
};

} // namespace kivo
