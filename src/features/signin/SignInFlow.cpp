/*
 * Runs sign-in, registration, joining by invitation and the forgotten-password request as
 * coroutines against the server. login() can also sign the user in from the device's own copy,
 * either while the server is slow or after the attempt has failed. A success puts the session into
 * the shared AppState, which can remove the screen and this flow with it. Coroutines that report
 * back therefore take a ticket, the state pointer and the services before they first wait, and
 * touch busy and error afterwards only while the ticket holds. AppState has to outlive them all.
 */
#include "features/signin/SignInFlow.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/BusinessTypes.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"


namespace kivo {

namespace {

// Both texts go through signInMessageIn() with the current language before they are shown.
const QString kCouldNotConnect =
    QStringLiteral("Kivo Revaz could not connect to the server. Check your internet connection and try again.");
const QString kNotAnInvitation = QStringLiteral("This is not a valid Kivo Revaz team invitation.");

// An answer that is not a JSON object gives an empty code, which followUps() tests for before
// using it.
QString settingsCurrency(const ApiResponse &response)
{
    return response.data.isObject() ? valueText(response.data.toObject().value(QStringLiteral("currency_code"))) : QString();
}

// Sending and receiving get the same limit; the connect limit keeps the default of RequestOptions.
RequestOptions followUpOptions(const LoginTimeouts &limits)
{
    RequestOptions options;
    options.sendTimeoutMs = limits.followUpMs;
    options.receiveTimeoutMs = limits.followUpMs;
    return options;
}

// Signs in with a session the device's copy unlocked, with its business's
// currency when the copy holds one.
QCoro::Task<void> adoptUnlockedSession(AppState *state, UnlockedSession unlocked)
{
    const Session session = unlocked.session;
    co_await state->sessionProvider.set(session);
    // Without a currency in the copy the provider is left as it is.
    if (unlocked.currencyCode && !unlocked.currencyCode->isEmpty())
        state->currencyProvider.setForBusiness(*unlocked.currencyCode, session.businessId);
}

// Ends in one of three ways: the copy unlocks the user and the session is set, the copy refuses
// and an error is shown, or the unlock itself throws and the failure goes on to the caller.
// Parameters are taken by value because they must last through the waits, when the caller's own
// may be gone.
QCoro::Task<void> unlockOffline(ScreenGuard::Ticket flowAlive, AppState *state, std::shared_ptr<SignInServices> services,
                                QString identifier, QString password, std::exception_ptr failure,
                                std::function<void(bool)> setBusy, std::function<void(QString)> setError)
{
    std::optional<UnlockedSession> result;
    std::exception_ptr unlockFailure;
    try {
        result = co_await services->tryUnlock(identifier, password);
    } catch (...) {
        unlockFailure = std::current_exception();
    }
    if (unlockFailure) {
        if (flowAlive)
            setBusy(false);
        std::rethrow_exception(unlockFailure);
    }
    if (result) {
        co_await adoptUnlockedSession(state, *result);
        if (flowAlive)
            setBusy(false);
        co_return;
    }
    // Reading the reason only serves the message, so it is skipped when no screen is left to show
    // it.
    if (!flowAlive)
        co_return;
    // This value stays when the reason cannot be read, and the message is still built from the
    // connection failure.
    OfflineUnlockRefusal why = OfflineUnlockRefusal::unknown;
    try {
        why = co_await services->unlockRefusal(identifier);
    } catch (...) {
        // Without a reason the line says only what the connection did.
        qCWarning(lcUi, "offline sign-in refusal not read: %s", qPrintable(failureText(std::current_exception())));
    }
    if (!flowAlive)
        co_return;
    // The device's own report comes first; the app's connectivity state is used only when the
    // device gives none.
    const bool network = services->deviceReportsNetwork().value_or(state->connectivityOnlineProvider.get());
    setError(offlineUnlockFailureText(state->languageProvider().state(), network,
                                      asSignInClientFailure(failure, state->api().baseUrl()), why));
    setBusy(false);
}

// Tried while the server has not answered a sign-in: when the device's copy
// unlocks the user, the server's attempt is cancelled and the caller signs
// in with the unlocked session.
// When the device's copy does not unlock the user, stillWaiting tells the
// user that the server has not answered yet (the attempt goes on).
QCoro::Task<void> unlockWhileWaiting(std::shared_ptr<SignInServices> services, QString identifier, QString password,
                                     std::shared_ptr<std::optional<UnlockedSession>> unlocked,
                                     std::shared_ptr<CancelToken> cancel, std::function<void()> stillWaiting)
{
    // Stays empty both when the copy refuses the user and when the try throws, so either case ends
    // in stillWaiting() below.
    std::optional<UnlockedSession> result;
    try {
        result = co_await services->tryUnlock(identifier, password);
    } catch (...) {
        // The server's answer is awaited as before.
        qCWarning(lcUi, "offline sign-in not tried early: %s", qPrintable(failureText(std::current_exception())));
    }
    // The attempt may have reached its overall limit during the unlock. The result is then
    // dropped, and login() goes on with the timeout it was given.
    if (cancel->isCancelled())
        co_return;
    if (!result) {
        stillWaiting();
        co_return;
    }
    *unlocked = result;
    // The session is stored before the cancel, because cancelling can resume login() at once, and
    // login() looks at the stored session to tell this ending from a real failure.
    cancel->cancel();
}

// A server that does not answer keeps a user the device knows waiting only a
// few seconds: then the device's copy is tried, and when it unlocks the user
// the server's attempt is cancelled.
std::unique_ptr<ClockTimer> startOfflineChance(AppState *state, const LoginTimeouts &limits,
                                               std::shared_ptr<SignInServices> services, QString identifier,
                                               QString password,
                                               std::shared_ptr<std::optional<UnlockedSession>> unlockedEarly,
                                               std::shared_ptr<CancelToken> cancel, std::function<void()> stillWaiting)
{
    std::unique_ptr<ClockTimer> offlineChance(state->clock().createTimer());
    offlineChance->setSingleShot(true);
    // The token is the context object, so the connection ends with it. The handler holds its own
    // copies of everything the detached coroutine needs, since nobody awaits that coroutine.
    QObject::connect(offlineChance.get(), &ClockTimer::timeout, cancel.get(),
                     [services, identifier, password, unlockedEarly, cancel, stillWaiting] {
                         runDetached(unlockWhileWaiting(services, identifier, password, unlockedEarly, cancel, stillWaiting));
                     });
    // A limit of zero or less leaves the timer unstarted, which switches the early try off;
    // login() stops and deletes the timer just the same.
    if (limits.offlineUnlockAfterMs > 0)
        offlineChance->start(limits.offlineUnlockAfterMs);
    return offlineChance;
}

} // namespace

SignInFlow::SignInFlow(AppState &state, std::shared_ptr<SignInServices> services, QObject *parent)
    : QObject(parent), m_state(state), m_services(std::move(services))
{
}

void SignInFlow::setBusy(bool busy)
{
    // Setting the same value again sends no signal, so callers can reset the state without
    // checking it first.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void SignInFlow::setError(const QString &text)
{
    if (m_error == text)
        return;
    m_error = text;
    Q_EMIT changed();
}

// Reads the currency saved for this one business. A blank id, a missing entry or an entry that is
// not a currency code gives nothing, so a damaged preference does not reach the offline copy.
std::optional<QString> SignInFlow::knownBusinessCurrency(AppState &state, const QString &businessId)
{
    const QString id = businessId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const auto stored = state.prefs().getString(CurrencyController::businessKey(id));
    if (!stored || !CurrencyController::isCurrencyCode(*stored))
        return std::nullopt;
    return stored;
}

// Sends one sign-in request with one spelling of the identifier. attemptLogin() calls it again for
// further spellings, with the same token and the same timedOut flag.
QCoro::Task<QJsonValue> SignInFlow::postLogin(AppState *state, QString identifier, QString password, LoginTimeouts limits,
                                              std::shared_ptr<CancelToken> cancel, std::shared_ptr<bool> timedOut)
{
    // The overall limit can run out between two spellings; the next request is then not sent at
    // all.
    if (*timedOut)
        throw LoginTimedOut();
    RequestOptions options;
    // These limits hold for each request by itself, while attemptMs in attemptLogin() bounds all
    // the spellings together.
    options.connectTimeoutMs = limits.requestMs;
    options.sendTimeoutMs = limits.requestMs;
    options.receiveTimeoutMs = limits.requestMs;
    options.cancel = cancel;
    const QJsonObject body = loginRequestBody(identifier, password);
    const ApiBody apiBody(body);
    bool limitReached = false;
    QJsonValue data;
    try {
        const ApiResponse response = co_await state->api().post(kLoginPath, apiBody, options);
        data = response.data;
    } catch (const ApiError &) {
        // A cancelled request arrives as an ApiError too. With timedOut set it came from the
        // overall limit and becomes LoginTimedOut; a cancel by the early offline unlock leaves the
        // flag false, and the error passes through unchanged.
        if (!*timedOut)
            throw;
        limitReached = true;
    }
    if (limitReached)
        throw LoginTimedOut();
    co_return data;
}

// Tries the identifier as typed, then, if the failure allows it, other spellings of the phone
// number one after another. The answer names the spelling that was accepted, and a complete
// failure throws the latest error, not the first.
QCoro::Task<SignInFlow::LoginAnswer> SignInFlow::attemptLogin(AppState *state, std::shared_ptr<SignInServices> services,
                                                 QString identifier, QString password, LoginTimeouts limits,
                                                 std::shared_ptr<CancelToken> cancel)
{
    auto timedOut = std::make_shared<bool>(false);
    // Owned by the coroutine, so the limit disappears with it however the attempt ends.
    std::unique_ptr<ClockTimer> limit(state->clock().createTimer());
    limit->setSingleShot(true);
    CancelToken *token = cancel.get();
    QObject::connect(limit.get(), &ClockTimer::timeout, token, [token, timedOut] {
        *timedOut = true;
        // The flag is set before the cancel, since the cancelled request may resume postLogin()
        // immediately and the flag is what it checks.
        if (!token->isCancelled())
            token->cancel();
    });
    limit->start(limits.attemptMs);

    // co_await is not allowed inside a catch block, so the failure is carried out of it and the
    // retries run afterwards.
    std::exception_ptr latest;
    try {
        const QJsonValue answer = co_await postLogin(state, identifier, password, limits, cancel, timedOut);
        co_return LoginAnswer{answer, identifier};
    } catch (...) {
        latest = std::current_exception();
    }
    // Other failures go straight back, without sending the password again.
    if (!shouldRetryWithPhoneForms(latest, identifier))
        std::rethrow_exception(latest);

    const QStringList candidates = phoneRetryCandidates(identifier, services->rememberedPhoneAliases());
    for (const QString &candidate : candidates) {
        bool succeeded = false;
        QJsonValue answer;
        try {
            answer = co_await postLogin(state, candidate, password, limits, cancel, timedOut);
            succeeded = true;
        } catch (...) {
            latest = std::current_exception();
        }
        if (succeeded)
            co_return LoginAnswer{answer, candidate};
        // Some failures make further spellings pointless; the loop then ends early and this
        // failure is the one reported.
        if (stopsPhoneRetries(latest))
            break;
    }
    std::rethrow_exception(latest);
}

// Runs after the session is set and lets none of its failures out. The two requests have separate
// try blocks, so the settings are still read when the first one fails.
QCoro::Task<void> SignInFlow::followUps(AppState *state, std::shared_ptr<SignInServices> services, QStringList aliases,
                                        QString identifier, QString password, Session session, LoginTimeouts limits,
                                        QString signedInAs)
{
    const RequestOptions options = followUpOptions(limits);
    try {
        const ApiResponse me = co_await state->api().get(kMePath, QueryParams{}, options);
        // aliases is this coroutine's own copy. What is added here also goes into the second save
        // below, even if the first save fails.
        appendAliases(aliases, aliasesFromAuthPayload(me.data, identifier));
        co_await services->rememberSuccessfulLogin(aliases, knownBusinessCurrency(*state, session.businessId), identifier,
                                                   password, session, signedInAs);
    } catch (...) {
        // The online sign-in stands; only the copy for offline sign-in may be older.
        qCWarning(lcUi, "offline sign-in copy not updated: %s", qPrintable(failureText(std::current_exception())));
    }
    try {
        const ApiResponse settings = co_await state->api().get(kBusinessSettingsPath, QueryParams{}, options);
        const QString currency = settingsCurrency(settings);
        if (!currency.isEmpty()) {
            state->currencyProvider.setForBusiness(currency, session.businessId);
            // Saves the copy a second time, now with the currency the server has just given
            // instead of the one remembered on the device.
            co_await services->rememberSuccessfulLogin(aliases, currency, identifier, password, session, signedInAs);
        }
    } catch (...) {
        // The currency stays as it was; the business settings are read again later.
        qCDebug(lcUi, "business currency not read at sign-in: %s", qPrintable(failureText(std::current_exception())));
    }
}

// Signs in online if it can and from the device's copy if it must. The path is attemptLogin(),
// then either the session unlocked early, endRefusedLogin(), or saving the copy, setting the
// session and followUps(). Busy stays on until the chosen path has ended.
QCoro::Task<void> SignInFlow::login(QString identifierText, QString password)
{
    const ScreenGuard::Ticket flowAlive = m_guard.ticket();
    AppState *state = &m_state;
    const std::shared_ptr<SignInServices> services = m_services;
    const LoginTimeouts limits = m_timeouts;
    // Only the identifier is trimmed; spaces in a password count.
    const QString identifier = identifierText.trimmed();
    setBusy(true);
    setError({});

    std::exception_ptr failure;
    QJsonValue answer;
    QString signedInAs;
    Session session;
    auto cancel = std::make_shared<CancelToken>();
    // Shared because the detached early unlock may fill it while login() is waiting elsewhere. It
    // stays empty unless the copy unlocked the user.
    auto unlockedEarly = std::make_shared<std::optional<UnlockedSession>>();
    // Nothing on the device signs this user in and the server has not
    // answered: the screen says so while the attempt goes on.
    const auto stillWaiting = [this, flowAlive, state] {
        if (flowAlive && isBusy())
            setError(kivo::tr(*state, QStringLiteral("sign_in_server_not_answering_yet")));
    };
    std::unique_ptr<ClockTimer> offlineChance =
        startOfflineChance(state, limits, services, identifier, password, unlockedEarly, cancel, stillWaiting);
    try {
        const LoginAnswer accepted = co_await attemptLogin(state, services, identifier, password, limits, cancel);
        answer = accepted.body;
        signedInAs = accepted.acceptedIdentifier;
        // Read inside the try block, so anything thrown over an unusable answer is treated like a
        // failed attempt.
        session = sessionFromAuthAnswer(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    // The attempt may have ended inside the timer's own signal: it goes later.
    offlineChance->stop();
    offlineChance.release()->deleteLater();

    // Both conditions are needed: if the server accepted the user while the copy was being
    // unlocked, there is no failure and the online session wins.
    if (failure && *unlockedEarly) {
        co_await adoptUnlockedSession(state, **unlockedEarly);
        if (flowAlive)
            setBusy(false);
        co_return;
    }

    if (failure) {
        co_await endRefusedLogin(flowAlive, state, services, identifier, password, failure);
        co_return;
    }

    const QStringList aliases = aliasesFromAuthPayload(answer, identifier);
    std::exception_ptr storeFailure;
    try {
        // Only the business's own currency is remembered: the one held now may
        // belong to another business.
        co_await services->rememberSuccessfulLogin(aliases, knownBusinessCurrency(*state, session.businessId), identifier,
                                                   password, session, signedInAs);
    } catch (...) {
        // Kept until the end, so a device that cannot save the copy still gets its online session;
        // the caller learns of it after the follow-ups.
        storeFailure = std::current_exception();
    }
    // Removes the line saying the server has not answered yet, which stillWaiting may have put
    // there.
    if (flowAlive)
        setError({});
    // From here on the flow may be gone, so followUps() gets all it needs as arguments.
    co_await state->sessionProvider.set(session);
    co_await followUps(state, services, aliases, identifier, password, session, limits, signedInAs);
    if (flowAlive)
        setBusy(false);
    if (storeFailure)
        std::rethrow_exception(storeFailure);
}

QCoro::Task<void> SignInFlow::endRefusedLogin(ScreenGuard::Ticket flowAlive, AppState *state,
                                              std::shared_ptr<SignInServices> services, QString identifier,
                                              QString password, std::exception_ptr failure)
{
    // Only failures that qualify for it lead to the offline copy; the others are shown as the
    // server's answer and the copy is not tried.
    if (fallsBackToOfflineUnlock(failure)) {
        // The callbacks test the ticket on each call, because unlockOffline() uses them after
        // waits during which the flow can disappear.
        const auto setBusyFn = [this, flowAlive](bool busy) {
            if (flowAlive)
                setBusy(busy);
        };
        const auto setErrorFn = [this, flowAlive](QString text) {
            if (flowAlive)
                setError(text);
        };
        co_await unlockOffline(flowAlive, state, services, identifier, password, failure, setBusyFn, setErrorFn);
        co_return;
    }
    if (flowAlive) {
        setError(signInMessageIn(state->languageProvider().state(), onlineLoginFailureMessage(failure)));
        setBusy(false);
    }
}

// Shows a refusal as the flow's own error. registerAccount() returns it instead, so that a form
// can place it beside its fields.
QCoro::Task<void> SignInFlow::createAccount(RegistrationForm form)
{
    const ScreenGuard::Ticket flowAlive = m_guard.ticket();
    const RegistrationRefusal failure = co_await registerAccount(std::move(form));
    if (flowAlive && !failure.text.isEmpty())
        setError(failure.text);
}

QCoro::Task<RegistrationRefusal> SignInFlow::registerAccount(RegistrationForm form)
{
    const ScreenGuard::Ticket flowAlive = m_guard.ticket();
    AppState *state = &m_state;
    const std::shared_ptr<SignInServices> services = m_services;
    // A form that fails its check is refused before anything is sent, and busy and error stay
    // untouched.
    const QString check = form.checkError();
    if (!check.isEmpty())
        co_return RegistrationRefusal{signInMessageIn(state->languageProvider().state(), check)};
    setBusy(true);
    setError({});

    std::exception_ptr failure;
    try {
        const QJsonObject body = form.requestBody();
        const ApiBody apiBody(body);
        const ApiResponse response = co_await state->api().post(kRegisterPath, apiBody);
        const Session session = sessionFromAuthAnswer(response.data);
        co_await state->sessionProvider.set(session);
        const QString identifier = form.offlineIdentifier();
        state->currencyProvider.setForBusiness(form.currency, session.businessId);
        QStringList aliases = aliasesFromAuthPayload(response.data, identifier);
        // The contacts the user typed are added to those in the answer: with both an e-mail and a
        // phone number entered, both are remembered for the offline copy, not just the one chosen
        // as identifier.
        QStringList typed;
        if (!form.email.trimmed().isEmpty())
            typed.append(form.email.trimmed());
        if (!form.internationalPhoneNumber().isEmpty())
            typed.append(form.internationalPhoneNumber());
        appendAliases(aliases, typed);
        co_await services->rememberSuccessfulLogin(aliases, form.currency, identifier, form.password, session, QString());
    } catch (...) {
        failure = std::current_exception();
    }
    RegistrationRefusal refusal;
    if (failure) {
        refusal.text = signInMessageIn(state->languageProvider().state(),
                                       isConnectionFailure(failure) ? kCouldNotConnect : onlineLoginFailureMessage(failure));
        // A conflict on registration: the email or phone belongs to an account already.
        try {
            // An exception_ptr can be examined only by throwing it again. Status 409 sets
            // contactInUse, while another status or another kind of exception leaves it as it was.
            std::rethrow_exception(failure);
        } catch (const ApiError &error) {
            refusal.contactInUse = error.status == 409;
        } catch (...) {
        }
    }
    if (flowAlive)
        setBusy(false);
    co_return refusal;
}

// Nothing scanned means the scanner was left, so the state and any error shown stay as they are.
QCoro::Task<void> SignInFlow::joinWithScan(std::optional<QString> scanned)
{
    if (!scanned)
        co_return;
    const ScreenGuard::Ticket flowAlive = m_guard.ticket();
    AppState *state = &m_state;
    const std::shared_ptr<SignInServices> services = m_services;
    const std::optional<QString> token = invitationTokenFromScan(*scanned);
    if (!token) {
        // Busy has not been set yet at this point, so there is nothing to reset.
        setError(signInMessageIn(state->languageProvider().state(), kNotAnInvitation));
        co_return;
    }
    setBusy(true);
    setError({});

    std::exception_ptr failure;
    try {
        const QJsonObject body{{QStringLiteral("invitation_token"), *token}};
        const ApiBody apiBody(body);
        const ApiResponse response = co_await state->api().post(kEnrollPath, apiBody);
        const QJsonObject answer = response.data.toObject();
        // The profile in the answer is stored before the session is set, so it is already there
        // when the signed-in pages appear; the fresh load below follows.
        if (const auto profile = enrolledProfile(answer))
            services->rememberBusinessProfile(normalizeBusinessProfile(*profile));
        const Session session = sessionFromAuthAnswer(response.data);
        co_await state->sessionProvider.set(session);
        co_await services->loadBusinessProfileFresh();
        // Raised after the load, so whoever reacts to the new revision finds the fresh profile.
        state->businessProfileRevisionProvider.bump();
        const ApiResponse settings = co_await state->api().get(kBusinessSettingsPath);
        state->currencyProvider.setForBusiness(settingsCurrency(settings),
                                               valueText(answer.value(QStringLiteral("business_id"))));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Decides who reports the failure: with a text the flow shows it and the coroutine ends
        // normally, without one the exception goes on to the caller. Busy is reset in both cases.
        std::optional<QString> shown;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiError &e) {
            shown = enrollmentFailureText(e);
        } catch (...) {
            // Any other failure keeps the general text.
        }
        if (flowAlive) {
            if (shown)
                setError(*shown);
            setBusy(false);
        }
        if (!shown)
            std::rethrow_exception(failure);
        co_return;
    }
    if (flowAlive)
        setBusy(false);
}

// Reports only through its result and leaves busy and error alone. A blank identifier gives an
// empty text without a request; otherwise the text is the server's message or the detail of the
// failure, so a failed request does not throw.
QCoro::Task<QString> SignInFlow::forgotPassword(QString identifier)
{
    AppState *state = &m_state;
    const QString id = identifier.trimmed();
    if (id.isEmpty())
        co_return QString();
    QString shown;
    try {
        const QJsonObject body{{QStringLiteral("identifier"), id}};
        const ApiBody apiBody(body);
        const ApiResponse response = co_await state->api().post(kForgotPasswordPath, apiBody);
        shown = response.data.isObject() ? valueText(response.data.toObject().value(QStringLiteral("message"))) : QString();
    } catch (...) {
        shown = apiFailureDetail(std::current_exception());
    }
    co_return shown;
}

} // namespace kivo
