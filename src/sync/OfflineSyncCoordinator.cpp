#include "sync/OfflineSyncCoordinator.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "sync/BackgroundSync.h"

namespace kivo {

OfflineSyncCoordinator::OfflineSyncCoordinator(AppState &state, QObject *parent)
    : OfflineSyncCoordinator(state, state.connectivityMonitor(), parent)
{
}

OfflineSyncCoordinator::OfflineSyncCoordinator(AppState &state, ConnectivityMonitor &monitor, QObject *parent)
    : QObject(parent), m_state(state), m_monitor(&monitor)
{
}

OfflineSyncCoordinator::~OfflineSyncCoordinator() { dispose(); }

void OfflineSyncCoordinator::start()
{
    dispose();
    if (!m_monitor)
        return;
    m_subscription = connect(m_monitor.data(), &ConnectivityMonitor::changed, this,
                             [this](const ConnectivityState &state) { onConnectivityChanged(state); });
    runDetached(queryCurrentState(this, m_monitor.data(), m_generation));
}

QCoro::Task<void> OfflineSyncCoordinator::queryCurrentState(QPointer<OfflineSyncCoordinator> self,
                                                            ConnectivityMonitor *monitor, quint64 generation)
{
    ConnectivityState state;
    try {
        state = co_await monitor->currentState();
    } catch (...) {
        co_return;
    }
    if (self && self->m_generation == generation && self->m_subscription)
        self->onConnectivityChanged(state);
}

void OfflineSyncCoordinator::dispose()
{
    ++m_generation;
    if (m_subscription) {
        disconnect(m_subscription);
        m_subscription = {};
    }
    cancelTimer();
}

bool OfflineSyncCoordinator::isPushScheduled() const { return m_timer && m_timer->isActive(); }

void OfflineSyncCoordinator::cancelTimer()
{
    if (!m_timer)
        return;
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
}

void OfflineSyncCoordinator::onConnectivityChanged(const ConnectivityState &state)
{
    const bool online = isOnlineState(state);
    m_state.connectivityOnlineProvider.set(online);
    if (!online) {
        m_wasOffline = true;
        cancelTimer();
        return;
    }
    if (!m_wasOffline)
        return;
    m_wasOffline = false;
    cancelTimer();
    m_timer = m_state.clock().createTimer(this);
    m_timer->setSingleShot(true);
    AppState *appState = &m_state;
    connect(m_timer, &ClockTimer::timeout, this, [this, appState] {
        cancelTimer();
        runDetached(syncOfflineRecords(*appState));
    });
    m_timer->start(kPushDelayMs);
}

} // namespace kivo
