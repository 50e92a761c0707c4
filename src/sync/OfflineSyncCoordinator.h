#pragma once

#include "sync/ConnectivityMonitor.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace kivo {

class AppState;
class ClockTimer;

// Sends the offline queue by itself while the business shell is open. Every
// reported connectivity state is published into connectivityOnlineProvider.
// While operations wait and the network is up, the shared push is tried on a
// back-off: the first try 5 s after the work began to wait (or after the
// network came back), then waits that double up to 2 minutes. A push that
// sent something, a change of network, a call that reached the server after
// it could not be reached, and the user's own push start the waits at 5 s
// again. With no network nothing is tried.
//
// The shell creates one, calls start() at once and dispose() when it closes.
class OfflineSyncCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFirstRetryMs = 5'000;
    static constexpr qint64 kLongestRetryMs = 120'000;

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
    // The wait before the next try (5 s up to 2 minutes).
    qint64 currentDelayMs() const { return m_delayMs; }

private:
    void onConnectivityChanged(const ConnectivityState &state);
    // Starts the waits at the first step again.
    void resetBackoff();
    // Starts the timer when work waits, the network is up and no try runs;
    // stops it otherwise.
    void schedule();
    QCoro::Task<void> attempt();
    static QCoro::Task<void> queryCurrentState(QPointer<OfflineSyncCoordinator> self, ConnectivityMonitor *monitor,
                                               quint64 generation);

    AppState &m_state;
    QPointer<ConnectivityMonitor> m_monitor;
    QList<QMetaObject::Connection> m_subscriptions;
    ClockTimer *m_timer = nullptr;
    qint64 m_delayMs = kFirstRetryMs;
    bool m_online = true;
    bool m_attempting = false;
    bool m_started = false;
    // Changes with every start and dispose, so that a late answer to an
    // earlier current-state query is dropped.
    quint64 m_generation = 0;
};

} // namespace kivo
