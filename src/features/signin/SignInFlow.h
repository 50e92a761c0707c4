#pragma once

#include "features/signin/SignInLogic.h"
#include "features/signin/SignInServices.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

namespace kivo {

class AppState;

// The work behind the sign-in screen: online sign-in with its offline
// fall-back, owner registration, joining by a team invitation and the
// forgotten-password request. It holds the screen's busy flag and error line;
// none of it navigates: a success sets the session and the authentication
// gate moves on.
//
// Every step after an await first checks that the flow (and so its screen)
// still exists; the follow-ups of a sign-in touch only the shared state.
class SignInFlow : public QObject {
    Q_OBJECT
public:
    SignInFlow(AppState &state, std::shared_ptr<SignInServices> services, QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }
    const QString &errorText() const { return m_error; }

    const LoginTimeouts &timeouts() const { return m_timeouts; }
    void setTimeouts(const LoginTimeouts &timeouts) { m_timeouts = timeouts; }
    SignInServices &services() const { return *m_services; }

    // Signs in with the identifier (trimmed here) and the password as typed.
    QCoro::Task<void> login(QString identifier, QString password);
    // Registers the owner of a new business with a filled form; a failure
    // shows on the sign-in page.
    QCoro::Task<void> createAccount(RegistrationForm form);
    // The same, for a form that stays open: gives the failure's text in the
    // form's language (empty once the account is made) and sets no error.
    QCoro::Task<RegistrationRefusal> registerAccount(RegistrationForm form);
    // Joins a business with the text of a scanned invitation (absent: the
    // scanner was left without a result, nothing happens).
    QCoro::Task<void> joinWithScan(std::optional<QString> scanned);
    // Asks for a password reset; gives the text to show in a snack bar
    // (empty when nothing was sent).
    QCoro::Task<QString> forgotPassword(QString identifier);

    // The currency to remember with a sign-in to this business: its own
    // stored currency, absent until one is known for it.
    static std::optional<QString> knownBusinessCurrency(AppState &state, const QString &businessId);

Q_SIGNALS:
    void changed();

private:
    void setBusy(bool busy);
    void setError(const QString &text);

    // A sign-in answer and the identifier the server accepted.
    struct LoginAnswer {
        QJsonValue body;
        QString acceptedIdentifier;
    };

    static QCoro::Task<QJsonValue> postLogin(AppState *state, QString identifier, QString password, LoginTimeouts limits,
                                             std::shared_ptr<CancelToken> cancel, std::shared_ptr<bool> timedOut);
    static QCoro::Task<LoginAnswer> attemptLogin(AppState *state, std::shared_ptr<SignInServices> services,
                                                QString identifier, QString password, LoginTimeouts limits,
                                                std::shared_ptr<CancelToken> cancel);
    static QCoro::Task<void> followUps(AppState *state, std::shared_ptr<SignInServices> services, QStringList aliases,
                                       QString identifier, QString password, Session session, LoginTimeouts limits,
                                       QString signedInAs);
    QCoro::Task<void> offlineUnlock(QString identifier, QString password, std::exception_ptr failure);
    // A sign-in the server did not take: unlocked on the device where the
    // failure allows it, else told. Touches the flow only while it lives.
    QCoro::Task<void> endRefusedLogin(ScreenGuard::Ticket flowAlive, AppState *state,
                                      std::shared_ptr<SignInServices> services, QString identifier, QString password,
                                      std::exception_ptr failure);

    AppState &m_state;
    std::shared_ptr<SignInServices> m_services;
    LoginTimeouts m_timeouts;
    // Its tickets tell a sign-in step whether the flow (its screen) is still there.
    ScreenGuard m_guard{this};
    bool m_busy = false;
    QString m_error;
};

} // namespace kivo
