#pragma once

#include "features/signin/SignInServices.h"

#include <QJsonObject>
#include <vector>

namespace kivo::test {

// Sign-in services for tests of the screen's own rules: an offline memory of
// one account kept in memory (aliases compared as typed, the password in
// clear — enough to see what the screen remembers and unlocks), or the
// device's own services when `device` is set; the network report is
// scripted. Tests of the offline sign-in itself use deviceSignInServices.
class TestSignInServices final : public SignInServices {
public:
    struct Remembered {
        QStringList aliases;
        std::optional<QString> currencyCode;
        QString identifier;
        QString password;
        Session session;
        QString signedInAs;
    };

    std::shared_ptr<SignInServices> device;
    std::optional<bool> network = true;
    std::vector<Remembered> remembered; // every call, in order
    std::vector<QJsonObject> profiles;
    int profileLoads = 0;
    std::optional<QString> last;

    QCoro::Task<void> rememberSuccessfulLogin(QStringList aliases, std::optional<QString> currencyCode, QString identifier,
                                              QString password, Session session, QString signedInAs) override
    {
        remembered.push_back({aliases, currencyCode, identifier, password, session, signedInAs});
        if (device)
            co_await device->rememberSuccessfulLogin(aliases, currencyCode, identifier, password, session, signedInAs);
    }

    QCoro::Task<OfflineUnlockRefusal> unlockRefusal(QString identifier) override
    {
        if (device)
            co_return co_await device->unlockRefusal(identifier);
        co_return OfflineUnlockRefusal::unknown;
    }

    QCoro::Task<std::optional<UnlockedSession>> tryUnlock(QString identifier, QString password) override
    {
        if (device)
            co_return co_await device->tryUnlock(identifier, password);
        if (remembered.empty())
            co_return std::nullopt;
        const Remembered &r = remembered.back();
        if (r.password != password || !(r.aliases.contains(identifier) || r.identifier == identifier))
            co_return std::nullopt;
        std::optional<QString> currency;
        for (const Remembered &each : remembered) {
            if (each.currencyCode)
                currency = each.currencyCode;
        }
        co_return UnlockedSession{currency, r.session};
    }

    QStringList rememberedPhoneAliases() override { return device ? device->rememberedPhoneAliases() : QStringList(); }
    std::optional<QString> lastIdentifier() override { return device ? device->lastIdentifier() : last; }
    void rememberBusinessProfile(const QJsonObject &profile) override
    {
        profiles.push_back(profile);
        if (device)
            device->rememberBusinessProfile(profile);
    }
    QCoro::Task<void> loadBusinessProfileFresh() override
    {
        ++profileLoads;
        if (device)
            co_await device->loadBusinessProfileFresh();
    }
    std::optional<bool> deviceReportsNetwork() override { return network; }
};

} // namespace kivo::test
