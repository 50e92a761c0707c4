/*
 * Saves a business's finance setup on the server and, when that fails in certain ways, keeps it on
 * the device as a pending copy for a later send. saveFinanceSetup makes the first attempt and
 * writes the copy; sendPendingFinanceSetup tries the copy again and drops it once the server has
 * taken or held it. The copy lives in the preferences, apart from the cached server answer, and is
 * preferred to it when read. Both senders fix the session scope at their start, so work after an
 * await stays with the same business.
 */
#include "sync/FinanceSetupKeep.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/OfflineApiCache.h"

namespace kivo {

namespace {

// Marks a setup as a pending copy. It is put on when the copy is written or read, and taken off
// before a setup enters the cache of server answers.
const QString kOfflinePending = QStringLiteral("offline_pending");
const QString kBusinessType = QStringLiteral("business_type");
// Set once the loan rules of the pending copy reached the server, so that a
// later send does not put older rules over ones changed since.
const QString kLoanRulesSentSuffix = QStringLiteral("_loan_rules_sent");

// These four are also among setupBodyFields, so the loan rules travel with the whole setup as well
// as in a request of their own.
const QStringList &loanRuleFields()
{
    static const QStringList fields{QStringLiteral("default_loan_interest_rate"), QStringLiteral("default_loan_tax_rate"),
                                    QStringLiteral("late_penalty_rate"), QStringLiteral("loan_due_reminder_days")};
    return fields;
}

// What a later send takes from the pending copy. The copy also holds the business type, the
// pending mark and whatever its base setup contained, and this list keeps those out of the
// request.
const QStringList &setupBodyFields()
{
    static const QStringList fields{QStringLiteral("lending_capital"),
                                    QStringLiteral("operating_capital"),
                                    QStringLiteral("reserve_fund"),
                                    QStringLiteral("monthly_income"),
                                    QStringLiteral("monthly_budget"),
                                    QStringLiteral("default_loan_interest_rate"),
                                    QStringLiteral("default_loan_tax_rate"),
                                    QStringLiteral("late_penalty_rate"),
                                    QStringLiteral("loan_due_reminder_days"),
                                    QStringLiteral("entry_categories")};
    return fields;
}

QJsonObject fieldsOf(const QJsonObject &from, const QStringList &fields)
{
    QJsonObject out;
    for (const QString &field : fields) {
        // A missing field stays missing instead of being sent as null; a null that is present is
        // copied.
        if (from.contains(field))
            out.insert(field, from.value(field));
    }
    return out;
}

// The kept answer of the setup GET for the scope (not the pending copy).
std::optional<QJsonObject> cachedSetup(AppState &state, const SessionScope &scope)
{
    try {
        // Built from the scope given, not from the current session, so the entry still matches if
        // the session changed during an await.
        const QString key = offlineApiCacheKey(scope.userId, scope.businessId,
                                               buildRequestUrl(scope.baseUrl, kFinanceSetupPath, {}));
        const std::optional<QJsonValue> value = readOfflineApiCacheEntry(state.prefs(), key);
        if (value && value->isObject())
            return value->toObject();
    } catch (...) {
        qCWarning(lcSync, "kept finance setup unreadable: %s", qPrintable(failureText(std::current_exception())));
    }
    return std::nullopt;
}

bool loanRulesSent(AppState &state, const SessionScope &scope)
{
    // A flag that was never stored counts as not sent, so the rules are tried again.
    return state.prefs().getBool(financeSetupPendingKey(scope.business()) + kLoanRulesSentSuffix).value_or(false);
}

void keepPending(AppState &state, const SessionScope &scope, QJsonObject setup, bool rulesSent)
{
    setup.insert(kOfflinePending, true);
    const QString key = financeSetupPendingKey(scope.business());
    // The text and the flag change together. An old flag of true beside a new copy would keep the
    // new loan rules from getting their own request.
    state.prefs().transaction([&] {
        state.prefs().setString(key, jsonToText(setup));
        state.prefs().setBool(key + kLoanRulesSentSuffix, rulesSent);
    });
}

void dropPending(AppState &state, const SessionScope &scope)
{
    const QString key = financeSetupPendingKey(scope.business());
    state.prefs().transaction([&] {
        state.prefs().remove(key);
        state.prefs().remove(key + kLoanRulesSentSuffix);
    });
}

// The loan rules alone; whether the server took them.
QCoro::Task<bool> putLoanRules(AppState &state, QJsonObject setup, SessionScope scope)
{
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kLoanSettingsPath;
    write.body = ApiBody(loanSettingsOf(setup));
    write.scope = scope;
    QCoro::Task<WriteOutcome> running = state.writes().run(std::move(write));
    const WriteOutcome outcome = co_await std::move(running);
    if (outcome.refused())
        qCInfo(lcSync, "loan rules of the finance setup not sent: %s", qPrintable(failureText(outcome.failure)));
    // Only a write that was sent gives true. A refused one is logged and gives false rather than
    // throwing.
    co_return outcome.sent();
}

} // namespace

QString financeSetupPendingKey(const QString &businessId)
{
    // For business "42" the copy is under "finance_setup_pending_42" and its flag under
    // "finance_setup_pending_42_loan_rules_sent".
    return QStringLiteral("finance_setup_pending_") + businessId;
}

std::optional<QJsonObject> pendingFinanceSetup(AppState &state, const SessionScope &scope)
{
    if (!scope.signedIn())
        return std::nullopt;
    // Text that is not a JSON object and a read that throws both end like a missing copy, so
    // callers fall through to their next source.
    try {
        const std::optional<QString> text = state.prefs().getString(financeSetupPendingKey(scope.business()));
        if (!text)
            return std::nullopt;
        bool ok = false;
        QJsonObject setup = jsonObjectFromText(*text, &ok);
        if (!ok)
            return std::nullopt;
        setup.insert(kOfflinePending, true);
        return setup;
    } catch (...) {
        qCWarning(lcSync, "pending finance setup unreadable: %s", qPrintable(failureText(std::current_exception())));
        return std::nullopt;
    }
}

std::optional<QJsonObject> pendingFinanceSetup(AppState &state)
{
    return pendingFinanceSetup(state, currentScope(state));
}

std::optional<QJsonObject> keptFinanceSetup(AppState &state)
{
    const SessionScope scope = currentScope(state);
    // The pending copy goes first because it holds changes the server may not have; the cached
    // answer would show the setup without them.
    if (std::optional<QJsonObject> pending = pendingFinanceSetup(state, scope))
        return pending;
    return cachedSetup(state, scope);
}

void storeFinanceSetup(AppState &state, const SessionScope &scope, QJsonObject setup)
{
    // The cache stands for the server's answer. A mark left in it would make keptFinanceSetup show
    // the setup as pending after the real copy is gone.
    setup.remove(kOfflinePending);
    writeOfflineApiCache(state, scope.baseUrl, scope.businessId, setup, kFinanceSetupPath, scope.userId);
}

QJsonObject loanSettingsOf(const QJsonObject &setup)
{
    return fieldsOf(setup, loanRuleFields());
}

QJsonObject financeSetupBodyOf(const QJsonObject &setup)
{
    return fieldsOf(setup, setupBodyFields());
}

// Decides whether a failed save is kept on the device (true) or told as refused (false), by
// rethrowing the failure to learn its type. With a response, only status 404 or 405 or a "not
// found" detail falls back; without one, only a connection error or connection timeout does.
bool financeSetupSaveFallsBack(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (error.hasResponse()) {
            if (*error.status == 404 || *error.status == 405)
                return true;
            // Trimmed and lower-cased, so " Not Found " matches under any status. A body that is
            // not an object has no detail and gives false.
            const QJsonValue detail = error.body.toObject().value(QStringLiteral("detail"));
            return detail.isString() && detail.toString().trimmed().toLower() == QLatin1String("not found");
        }
        return error.kind == ApiErrorKind::connectionError || error.kind == ApiErrorKind::connectionTimeout;
    } catch (...) {
        // Not a request failure (an answer that could not be read, a broken
        // store …): the setup is kept on the device.
        qCInfo(lcSync, "finance setup kept on the device after: %s", qPrintable(failureText(std::current_exception())));
        return true;
    }
    // Reached only with a null failure, since nothing is thrown then.
    return false;
}

QCoro::Task<FinanceSetupSaved> saveFinanceSetup(AppState &state, QJsonObject body, QJsonObject baseSetup,
                                                QString businessType, WriteWatcher watched)
{
    FinanceSetupSaved saved;
    const SessionScope scope = currentScope(state);
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kFinanceSetupPath;
    write.body = ApiBody(body);
    write.scope = scope;
    QCoro::Task<WriteOutcome> running = state.writes().run(std::move(write));
    const WriteOutcome outcome = co_await std::move(running);
    saved.outcome = outcome;

    bool fallBack = false;
    if (outcome.sent()) {
        if (outcome.response.data.isObject()) {
            QJsonObject answer = outcome.answer();
            answer.remove(kOfflinePending);
            // The answer is cached before the pending copy is dropped, so if caching throws, the
            // copy is still there.
            storeFinanceSetup(state, scope, answer);
            dropPending(state, scope);
            saved.end = FinanceSetupSaved::End::Saved;
            saved.setup = answer;
        } else {
            // Taken, but its answer is not a setup: kept as sent until a
            // later send brings one back.
            fallBack = true;
        }
    } else if (outcome.held()) {
        saved.end = FinanceSetupSaved::End::Held;
    } else {
        fallBack = financeSetupSaveFallsBack(outcome.failure);
        if (!fallBack)
            saved.end = FinanceSetupSaved::End::Refused;
    }

    if (fallBack) {
        // Tried even though the setup itself did not go through, because the rules have a path of
        // their own. The result is stored with the copy, and a later send skips this separate
        // request when it is true.
        const bool rulesSent = co_await putLoanRules(state, body, scope);
        // An earlier pending copy is the first base, so its unsent changes survive; then the
        // cached answer, then baseSetup. The body goes over it field by field: a base with
        // monthly_income 500 and reserve_fund 80 and a body with monthly_income 600 give 600 and
        // 80.
        QJsonObject local = pendingFinanceSetup(state, scope).value_or(cachedSetup(state, scope).value_or(baseSetup));
        // Set before the loop, so a business_type in the body takes precedence over this argument.
        local.insert(kBusinessType, businessType);
        for (auto it = body.begin(); it != body.end(); ++it)
            local.insert(it.key(), it.value());
        local.insert(kOfflinePending, true);
        try {
            keepPending(state, scope, local, rulesSent);
            saved.end = FinanceSetupSaved::End::SavedOffline;
            saved.setup = local;
            // Comes after the copy is stored, so whoever reads the setup in response finds the new
            // one.
            state.notifyLocalDataChanged(true);
        } catch (...) {
            // Neither on the server nor on the device: the user must learn it.
            saved.end = FinanceSetupSaved::End::Refused;
            // The outcome changes along with the end, because the window is told from the outcome.
            // Its failure is now the one met while keeping the copy, not the request's.
            saved.outcome.end = WriteEnd::Refused;
            saved.outcome.failure = std::current_exception();
        }
    }

    // Only a watcher that answers false leads here; with an empty one, the caller has just the
    // returned result. A setup that ended as Saved is not announced.
    if (watched && !watched() && saved.end != FinanceSetupSaved::End::Saved) {
        // The page is gone: the window tells what became of the save.
        WriteOutcome told = saved.outcome;
        // The request's own outcome does not say that a copy was kept, so the end is changed in
        // the version told to the window, while saved.outcome stays as it was.
        if (saved.end == FinanceSetupSaved::End::SavedOffline)
            told.end = WriteEnd::Kept;
        Q_EMIT state.writes().unwatchedOutcome(told);
    }
    co_return saved;
}

// Gives true only when the server took the setup in this call. No pending copy, a lost connection,
// a held write and a refusal all give false.
QCoro::Task<bool> sendPendingFinanceSetup(AppState &state)
{
    const SessionScope scope = currentScope(state);
    const std::optional<QJsonObject> pending = pendingFinanceSetup(state, scope);
    if (!pending)
        co_return false;
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kFinanceSetupPath;
    write.body = ApiBody(financeSetupBodyOf(*pending));
    write.scope = scope;
    QCoro::Task<WriteOutcome> running = state.writes().run(std::move(write));
    const WriteOutcome outcome = co_await std::move(running);
    // Leaves before the loan rules are tried, and the copy and its flag stay as they are.
    if (outcome.refused() && isConnectionFailure(outcome.failure))
        co_return false; // still out of reach: the next back-online moment sends it
    bool taken = false;
    try {
        // The rules are tried whatever became of the setup, so a server that refuses the setup can
        // still receive them.
        if (!loanRulesSent(state, scope)) {
            const bool rulesSent = co_await putLoanRules(state, *pending, scope);
            // Records the delivery for the next attempt. After a sent setup this is not needed, as
            // the copy and its flag are dropped just below.
            if (rulesSent && !outcome.sent())
                keepPending(state, scope, *pending, true);
        }
        if (outcome.sent() || outcome.held()) {
            // The server has it (or holds it for the owner): the copy goes.
            dropPending(state, scope);
            // A held setup is not cached, and neither is a reply that is not an object; the
            // earlier cached answer then stays.
            if (outcome.sent() && outcome.response.data.isObject())
                storeFinanceSetup(state, scope, outcome.answer());
            taken = outcome.sent();
        } else {
            // Refused for a reason other than the connection: the copy stays, and the next call
            // tries it again.
            qCInfo(lcSync, "pending finance setup kept: %s", qPrintable(failureText(outcome.failure)));
        }
    } catch (...) {
        // A failure in the local steps is logged and not passed on; taken is assigned after them,
        // so it is still false here.
        qCWarning(lcSync, "pending finance setup not settled: %s", qPrintable(failureText(std::current_exception())));
    }
    co_return taken;
}

} // namespace kivo
