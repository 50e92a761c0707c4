/*
 * Connects the sign-in interface to the device: calls are forwarded, with the app state, to the
 * offline sign-in store, the profile loader or the platform's network check. The adapter class is
 * local to this file, so callers reach it through the shared pointer the factory returns. It keeps
 * a reference to the state and nothing else, so the state must outlive that pointer.
 */
#include "features/signin/SignInServices.h"

#include "core/AppState.h"
#include "plugins/netinfo/NetInfoModule.h"
#include "sync/BusinessProfileLoader.h"
#include "sync/ConnectivityMonitor.h"

namespace kivo {

std::optional<bool> platformReportsNetwork()
{
    const auto [api, info] = systemNetworkInformation(false);
    // Without a backend the answer is absent, not false: callers can tell "could not check" from
    // "no network".
    if (!info)
        return std::nullopt;
    switch (api->reachability(info)) {
    case netinfomodule::Reachability::unknown:
        return std::nullopt;
    case netinfomodule::Reachability::disconnected:
        return false;
    // Any value other than unknown and disconnected counts as a connection. True says nothing
    // about whether the server can be reached.
    default:
        return true;
    }
}

namespace {

class DeviceSignInServices final : public SignInServices {
public:
    explicit DeviceSignInServices(AppState &state) : m_state(state) {}

    QCoro::Task<void> rememberSuccessfulLogin(QStringList aliases, std::optional<QString> currencyCode, QString identifier,
                                              QString password, Session session, QString signedInAs) override
    {
        co_await OfflineAuthStore::rememberSuccessfulLogin(m_state, aliases, currencyCode, identifier, password, session,
                                                           signedInAs);
    }

    QCoro::Task<std::optional<UnlockedSession>> tryUnlock(QString identifier, QString password) override
    {
        const std::optional<OfflineUnlockResult> result = co_await OfflineAuthStore::tryUnlock(m_state, identifier, password);
        if (!result)
            co_return std::nullopt;
        co_return UnlockedSession{result->currencyCode, result->session};
    }

    QCoro::Task<OfflineUnlockRefusal> unlockRefusal(QString identifier) override
    {
        co_return co_await OfflineAuthStore::unlockRefusal(m_state, identifier);
    }

    QStringList rememberedPhoneAliases() override { return OfflineAuthStore::rememberedPhoneAliases(m_state); }
    std::optional<QString> lastIdentifier() override { return OfflineAuthStore::lastSignInIdentifier(m_state); }
    void rememberBusinessProfile(const QJsonObject &profile) override
    {
        OfflineAuthStore::rememberBusinessProfile(m_state, profile);
    }

    // The kivo:: qualifier is needed: unqualified, the name would find this member and not the
    // free function.
    QCoro::Task<void> loadBusinessProfileFresh() override { co_await kivo::loadBusinessProfileFresh(m_state); }

    std::optional<bool> deviceReportsNetwork() override { return platformReportsNetwork(); }

private:
    AppState &m_state;
};

} // namespace

std::shared_ptr<SignInServices> deviceSignInServices(AppState &state)
{
    return std::make_shared<DeviceSignInServices>(state);
}

} // namespace kivo
