#pragma once

#include "sync/ConnectivityMonitor.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace kivo {

class AppState;
class ClockTimer;

// Asks the server whether it answers (a health check with a short wait);
// true when it answered, even with a refusal. Any answer marks the server
// reachable on its way back.
QCoro::Task<bool> askServerAnswers(AppState &state);

// Sends the offline queue by itself while the business shell is open. Every
// reported connectivity state is published into connectivityOnlineProvider.
// While work of the signed-in user waits (in any of their businesses), the
// push of every business is tried on a back-off: the first try 5 s after the
// work began to wait, then waits that double up to 10 s while the server
// does not answer, and up to 2 minutes while it answers but takes nothing,
// each wait counted from when the try before began. Any answer of
// the server proves a network, so what the platform reports never stops the
// tries (a shop whose server is on its local network may have no internet,
// and the platform then reports none); a report of a network starts the
// waits at 5 s again. The first answer of the server after it could not be
// reached (a page's read, a health check, a write's late answer) starts the
// push at once. A push that sent something and the user's own push start
// the waits at 5 s again.
//
// An online-only write whose answer was lost (the server may have taken it)
// is work that waits too: the server is asked on the same back-off (a health
// check when nothing is queued) until it answers, and its first answer after
// the loss is told once (WriteNews::serverAnsweredAfterLoss), so that the
// pages showing what only the server keeps read it again without a Refresh.
//
// The shell creates one, calls start() at once and dispose() when it closes.
class OfflineSyncCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFirstRetryMs = 5'000;
    static constexpr qint64 kLongestRetryMs = 120'000;
    // The longest wait while the server does not answer at all.
    static constexpr qint64 kLongestSilentRetryMs = 10'000;

    // Watches the process's monitor (AppState::connectivityMonitor()).
    explicit OfflineSyncCoordinator(AppState &state, QObject *parent = nullptr);
    // Watches the given monitor, which must outlive the coordinator.
    OfflineSyncCoordinator(AppState &state, ConnectivityMonitor &monitor, QObject *parent = nullptr);
    ~OfflineSyncCoordinator() override;

    // Drops the watches and timer of an earlier start, watches the monitor's
    // changes and the queue, and asks the monitor once for the current
    // state. A failed query is ignored: the first change is awaited instead.
    void start();
    // Stops watching and cancels a scheduled push; a push already started goes on.
    void dispose();

    bool isPushScheduled() const;
    // The wait before the next try (5 s up to 10 s or 2 minutes).
    qint64 currentDelayMs() const { return m_delayMs; }

private:
    void onConnectivityChanged(const ConnectivityState &state);
    // Starts the waits at the first step again.
    void resetBackoff();
    // Starts the timer when work waits and no try runs (after waitMs, or
    // the current wait when negative); stops it otherwise.
    void schedule(qint64 waitMs = -1);
    // The server answered after a silence: the waiting work goes now.
    void pushAtOnce();
    // The server answered: after a lost answer, the pages read again (once).
    void serverAnsweredAfterLoss();
    QCoro::Task<void> attempt();
    static QCoro::Task<void> queryCurrentState(QPointer<OfflineSyncCoordinator> self, ConnectivityMonitor *monitor,
                                               quint64 generation);

    AppState &m_state;
    QPointer<ConnectivityMonitor> m_monitor;
    QList<QMetaObject::Connection> m_subscriptions;
    ClockTimer *m_timer = nullptr;
    qint64 m_delayMs = kFirstRetryMs;
    // What the platform reported last (a report of a network after none
    // starts the waits again).
    bool m_online = true;
    // The last value of serverReachableProvider seen, so that only a change
    // from silent to answering starts a push.
    bool m_reachable = true;
    bool m_attempting = false;
    // The server answered again while a try was on its way.
    bool m_answeredDuringTry = false;
    // An online-only write's answer was lost and the server has not
    // answered since.
    bool m_answerLost = false;
    bool m_started = false;
    // Changes with every start and dispose, so that a late answer to an
    // earlier current-state query is dropped.
    quint64 m_generation = 0;
};

} // namespace kivo
