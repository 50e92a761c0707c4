#pragma once

#include <QWidget>

namespace kivo {

class AppState;

// The application's top-level window.
class ApplicationWindow : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationWindow(AppState &state, QWidget *parent = nullptr);

private:
    AppState &m_state;
};

} // namespace kivo
