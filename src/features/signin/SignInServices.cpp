#include "features/signin/SignInServices.h"

#include "core/AppState.h"

#include <QNetworkInformation>

#if __has_include("sync/OfflineAuthStore.h")
#include "sync/OfflineAuthStore.h"
#define KIVO_HAS_OFFLINE_AUTH_STORE 1
#endif
#if __has_include("sync/BusinessProfileLoader.h")
#include "sync/BusinessProfileLoader.h"
#define KIVO_HAS_PROFILE_LOADER 1
#endif

namespace kivo {

std::optional<bool> platformReportsNetwork()
{
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return std::nullopt;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return std::nullopt;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    default:
        return true;
    }
}

namespace {

class DeviceSignInServices final : public SignInServices {
public:
    explicit DeviceSignInServices(AppState &state) : m_state(state) {}

#ifdef KIVO_HAS_OFFLINE_AUTH_STORE
    QCoro::Task<void> rememberSuccessfulLogin(QStringList aliases, std::optional<QString> currencyCode, QString identifier,
                                              QString password, Session session) override
    {
        co_await OfflineAuthStore::rememberSuccessfulLogin(m_state, aliases, currencyCode, identifier, password, session);
    }

    QCoro::Task<std::optional<UnlockedSession>> tryUnlock(QString identifier, QString password) override
    {
        const std::optional<OfflineUnlockResult> result = co_await OfflineAuthStore::tryUnlock(m_state, identifier, password);
        if (!result)
            co_return std::nullopt;
        co_return UnlockedSession{result->currencyCode, result->session};
    }

    QStringList rememberedPhoneAliases() override { return OfflineAuthStore::rememberedPhoneAliases(m_state); }
    std::optional<QString> lastIdentifier() override { return OfflineAuthStore::lastIdentifier(m_state); }
    void rememberBusinessProfile(const QJsonObject &profile) override
    {
        OfflineAuthStore::rememberBusinessProfile(m_state, profile);
    }
#else
    // Without the offline sign-in memory nothing is remembered and nothing unlocks.
    QCoro::Task<void> rememberSuccessfulLogin(QStringList, std::optional<QString>, QString, QString, Session) override
    {
        co_return;
    }
    QCoro::Task<std::optional<UnlockedSession>> tryUnlock(QString, QString) override { co_return std::nullopt; }
    QStringList rememberedPhoneAliases() override { return {}; }
    std::optional<QString> lastIdentifier() override { return std::nullopt; }
    void rememberBusinessProfile(const QJsonObject &) override {}
#endif

#ifdef KIVO_HAS_PROFILE_LOADER
    QCoro::Task<void> loadBusinessProfileFresh() override { co_await kivo::loadBusinessProfileFresh(m_state); }
#else
    QCoro::Task<void> loadBusinessProfileFresh() override { co_return; }
#endif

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
