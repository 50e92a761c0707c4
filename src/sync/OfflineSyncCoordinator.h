#pragma once

#include "sync/ConnectivityMonitor.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace kivo {

class AppState;
class ClockTimer;

// Watches the device's connectivity while the business shell is open: every
// reported state is published into connectivityOnlineProvider, and when the
// network comes back after having been seen down, the shared push of the
// offline queue starts 45 s later. Going offline within those 45 s cancels
// the push; coming back online restarts the full wait.
//
// The shell creates one, calls start() at once and dispose() when it closes.
class OfflineSyncCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPushDelayMs = 45'000;

    // Watches the process's monitor (AppState::connectivityMonitor()).
    explicit OfflineSyncCoordinator(AppState &state, QObject *parent = nullptr);
    // Watches the given monitor, which must outlive the coordinator.
    OfflineSyncCoordinator(AppState &state, ConnectivityMonitor &monitor, QObject *parent = nullptr);
    ~OfflineSyncCoordinator() override;

    // Drops the watch and timer of an earlier start (the was-offline flag is
    // kept), watches the monitor's changes and asks it once for the current
    // state. A failed query is ignored: the first change is awaited instead.
    void start();
    // Stops watching and cancels a scheduled push; a push already started goes on.
    void dispose();

    bool isPushScheduled() const;

private:
    void onConnectivityChanged(const ConnectivityState &state);
    void cancelTimer();
    static QCoro::Task<void> queryCurrentState(QPointer<OfflineSyncCoordinator> self, ConnectivityMonitor *monitor,
                                               quint64 generation);

    AppState &m_state;
    QPointer<ConnectivityMonitor> m_monitor;
    QMetaObject::Connection m_subscription;
    ClockTimer *m_timer = nullptr;
    bool m_wasOffline = false;
    // Changes with every start and dispose, so that a late answer to an
    // earlier current-state query is dropped.
    quint64 m_generation = 0;
};

} // namespace kivo
