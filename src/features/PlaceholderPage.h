#pragma once

#include <QWidget>

class QLabel;

namespace kivo {

class AppState;

// Stands in for a page that is not built yet: its title and "not built yet".
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // The title is looked up in the application's language.
    PlaceholderPage(AppState &state, const QString &title, QWidget *parent = nullptr);

    AppState &appState() const { return m_state; }
    QString title() const;

private:
    AppState &m_state;
    QLabel *m_title = nullptr;
};

} // namespace kivo
