#pragma once

// A page or card that showed what the device keeps (or why it has nothing)
// because the server did not answer in time reads again once when the
// server's late answer comes.
//
// A read that gives up on a silent server goes on in the background; its
// answer, when it changes what the device keeps, moves the late-answer
// revision (sync/OfflineKit.h, "Late answers"). Then every shown widget that
// watches it, and that saw a read find the server silent since its own last
// load began, loads again, unless something loaded it again meanwhile (the
// shell reloads its open page on the sync revision, some pages watch it).
// The read of that load takes the late answer at once.
//
//     m_lateAnswers = new LateAnswerReload(this, state, [this] { reload(); });
//     ...
//     m_lateAnswers->loadStarted();   // at the start of every load

#include <QObject>

#include <functional>

class QWidget;

namespace kivo {

class AppState;

class LateAnswerReload : public QObject {
public:
    // Belongs to the widget; `reload` starts the widget's load.
    LateAnswerReload(QWidget *widget, AppState &state, std::function<void()> reload);

    // The widget's load begins (whoever started it).
    void loadStarted();

private:
    void lateAnswerCame();

    QWidget *m_widget;
    AppState &m_state;
    std::function<void()> m_reload;
    quint64 m_loads = 0;
    quint64 m_unreachableAtLoad = 0;
};

} // namespace kivo
