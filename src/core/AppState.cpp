#include "core/AppState.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/MemberAccess.h"
#include "core/Preferences.h"

namespace kivo {

AppState::AppState(AppEnvironment env, QObject *parent)
    : QObject(parent),
      sessionProvider(*env.prefs, *env.secureStore),
      apiBaseUrlProvider(*env.prefs, *env.secureStore, env.defaultApiUrl),
      currencyProvider(*env.prefs),
      m_env(std::move(env)),
      m_userPrefs(*m_env.prefs)
{
    // The currency follows the business of each later session.
    connect(&sessionProvider, &SessionController::changed, this, [this](const std::optional<Session> &previous) {
        const auto &next = sessionProvider.state();
        if (!next)
            return;
        if (!previous || previous->businessId != next->businessId)
            currencyProvider.restoreForBusiness(next->businessId);
    });
    // A notice of a sign-out the server forced stays until someone signs in.
    connect(&sessionProvider, &SessionController::changed, this, [this] {
        if (sessionProvider.state())
            serverSignOutProvider.set(std::nullopt);
    });
    // The profile of the business is told to pages only for that business and user.
    connect(&sessionProvider, &SessionController::changed, this, [this] {
        if (activeProfileProvider.get() && !memberAccess(*this).known)
            activeProfileProvider.set(std::nullopt);
    });
    connect(&activeProfileProvider, &ProviderBase::changed, &activeProfileRevisionProvider, &RevisionProvider::bump);
    // The HTTP client is rebuilt on the next read after either input changes.
    connect(&sessionProvider, &SessionController::changed, this, [this] { m_apiStale = true; });
    connect(&apiBaseUrlProvider, &ApiBaseUrlController::changed, this, [this] { m_apiStale = true; });
}

AppState::~AppState() = default;

void AppState::notifyLocalDataChanged(bool force)
{
    const QDateTime now = clock().nowUtc();
    if (!force && m_lastLocalChangeBump && m_lastLocalChangeBump->msecsTo(now) < 30'000)
        return;
    m_lastLocalChangeBump = now;
    syncRevisionProvider.bump();
}

void AppState::markSyncedNow()
{
    const QDateTime now = clock().now();
    lastSyncedAtProvider.set(now);
    if (m_lastSyncedWrite && m_lastSyncedWrite->msecsTo(now) < 15'000)
        return;
    m_lastSyncedWrite = now;
    try {
        prefs().setString(QStringLiteral("kivo_last_synced_at"), toIsoUtc(now));
    } catch (const StorageError &) {
        // The in-memory time stays set; the stored copy is only a convenience.
    }
}

} // namespace kivo
