#pragma once

#include "core/Session.h"
#include "sync/OfflineAuthStore.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kivo {

class AppState;

// What an offline unlock gives back: the remembered currency and session.
struct UnlockedSession {
    std::optional<QString> currencyCode;
    Session session;
};

// What the sign-in screen needs of the device beyond the HTTP client: the
// offline sign-in memory, the business profile loader and the connectivity
// monitor. The application uses deviceSignInServices(); tests may give their own.
class SignInServices {
public:
    virtual ~SignInServices() = default;

    // signedInAs: the identifier the server accepted (empty: the identifier itself).
    virtual QCoro::Task<void> rememberSuccessfulLogin(QStringList aliases, std::optional<QString> currencyCode,
                                                      QString identifier, QString password, Session session,
                                                      QString signedInAs) = 0;
    virtual QCoro::Task<std::optional<UnlockedSession>> tryUnlock(QString identifier, QString password) = 0;
    // Why the last tryUnlock for this identifier gave nothing.
    virtual QCoro::Task<OfflineUnlockRefusal> unlockRefusal(QString identifier)
    {
        co_return OfflineUnlockRefusal::unknown;
    }
    virtual QStringList rememberedPhoneAliases() = 0;
    // The identifier to prefill: the one the server accepted last time.
    virtual std::optional<QString> lastIdentifier() = 0;
    // Failures are ignored.
    virtual void rememberBusinessProfile(const QJsonObject &profile) = 0;
    // Loads the active business's profile from the server (or its kept copies).
    virtual QCoro::Task<void> loadBusinessProfileFresh() = 0;
    // Whether the device reports any network connection; absent when the
    // check itself failed.
    virtual std::optional<bool> deviceReportsNetwork() = 0;
};

// The device's own services for the given state.
std::shared_ptr<SignInServices> deviceSignInServices(AppState &state);

// Whether the platform's connectivity monitor reports any connection; absent
// when there is no monitor or it does not know.
std::optional<bool> platformReportsNetwork();

} // namespace kivo
