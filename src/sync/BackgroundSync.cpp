#include "sync/BackgroundSync.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Preferences.h"
#include "database/AppDatabase.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/SyncService.h"

#include <vector>

namespace kivo {

namespace {

const QString kDeviceIdKey = QStringLiteral("kivo_device_id");

RequestOptions withTimeouts(int sendMs, int receiveMs)
{
    RequestOptions options;
    options.sendTimeoutMs = sendMs;
    options.receiveTimeoutMs = receiveMs;
    return options;
}

} // namespace

QString offlineDeviceId(AppState &state)
{
    const std::optional<QString> stored = state.prefs().getString(kDeviceIdKey);
    if (stored && !stored->isEmpty())
        return *stored;
    const QString id = newUuidV4();
    state.prefs().setString(kDeviceIdKey, id);
    return id;
}

BackgroundSync::BackgroundSync(AppState &state, QObject *parent) : QObject(parent), m_state(state)
{
    m_debounce = m_state.clock().createTimer(this);
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] {
        if (m_debounceFull)
            runDetached(syncAccountOnline());
        else
            runDetached(syncOfflineRecords());
    });
}

BackgroundSync::~BackgroundSync() = default;

QCoro::Task<int> BackgroundSync::pushPending()
{
    return m_push.run([this] { return pushOnce(); });
}

QCoro::Task<int> BackgroundSync::pushOnce()
{
    const QString deviceId = offlineDeviceId(m_state);
    SyncService service(m_state.database(), m_state.api().shared_from_this(), deviceId);
    const int applied = co_await service.pushPending();
    if (applied > 0)
        m_state.notifyLocalDataChanged(true);
    co_return applied;
}

QCoro::Task<void> BackgroundSync::syncOfflineRecords()
{
    try {
        co_await pushPending();
    } catch (...) {
        // A failed push leaves its rows pending for the next one.
    }
}

QCoro::Task<void> BackgroundSync::syncAccountOnline()
{
    return m_accountSync.run([this] { return accountSyncOnce(); });
}

QCoro::Task<void> BackgroundSync::accountSyncOnce()
{
    if (!m_state.sessionProvider.state())
        co_return;
    int applied = 0;
    try {
        applied = co_await pushPending();
    } catch (...) {
        co_return;
    }
    bool pulled = false;
    try {
        pulled = co_await pullAccountDataForOffline();
    } catch (...) {
        co_return;
    }
    if (applied > 0 || pulled)
        m_state.markSyncedNow();
}

QCoro::Task<void> BackgroundSync::runBackgroundSyncWhenOnline()
{
    return m_backgroundSync.run([this] { return backgroundSyncOnce(); });
}

QCoro::Task<void> BackgroundSync::backgroundSyncOnce()
{
    if (!m_state.sessionProvider.state())
        co_return;
    m_state.backgroundSyncInProgressProvider.set(true);
    try {
        co_await syncAccountOnline();
    } catch (...) {
    }
    m_state.backgroundSyncInProgressProvider.set(false);
}

void BackgroundSync::scheduleBackgroundSync(bool full)
{
    m_debounce->stop();
    m_debounceFull = full;
    m_debounce->start(full ? 2'000 : 30'000);
}

void BackgroundSync::resetForBusinessSwitch() { m_debounce->stop(); }

bool BackgroundSync::isScheduled() const { return m_debounce->isActive(); }

QCoro::Task<void> BackgroundSync::quietGet(QString path, bool fast, QueryParams query)
{
    try {
        const int timeout = fast ? 10'000 : 20'000;
        const RequestOptions options = withTimeouts(timeout, timeout);
        co_await m_state.api().get(path, query, options);
    } catch (...) {
        // Only the cache is filled; a failed read leaves it as it was.
    }
}

QCoro::Task<bool> BackgroundSync::pullAccountDataForOffline()
{
    co_return false;
}

BackgroundSync &AppState::sync()
{
    if (!m_sync)
        m_sync = std::make_shared<BackgroundSync>(*this);
    return *m_sync;
}

QCoro::Task<void> syncOfflineRecords(AppState &state) { return state.sync().syncOfflineRecords(); }
QCoro::Task<void> syncAccountOnline(AppState &state) { return state.sync().syncAccountOnline(); }
QCoro::Task<void> runBackgroundSyncWhenOnline(AppState &state) { return state.sync().runBackgroundSyncWhenOnline(); }
void scheduleBackgroundSync(AppState &state, bool full) { state.sync().scheduleBackgroundSync(full); }
void resetBackgroundSyncForBusinessSwitch(AppState &state) { state.sync().resetForBusinessSwitch(); }
QCoro::Task<bool> pullAccountDataForOffline(AppState &state) { return state.sync().pullAccountDataForOffline(); }

} // namespace kivo
