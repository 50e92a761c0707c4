#include "sync/BusinessProfileLoader.h"

#include "core/AppState.h"
#include "core/BusinessTypes.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/BusinessDirectory.h"
#include "sync/OfflineAuthStore.h"
#include "sync/OfflineKit.h"

#include <QJsonArray>
#include <QPointer>
#include <stdexcept>

namespace kivo {

namespace {

constexpr int kRequestTimeoutMs = 12'000;

RequestOptions profileRequestOptions()
{
    RequestOptions options;
    options.sendTimeoutMs = kRequestTimeoutMs;
    options.receiveTimeoutMs = kRequestTimeoutMs;
    return options;
}

QString sessionBusinessId(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    return session ? session->businessId : QString();
}

QString sessionUserId(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    return session ? session->userId : QString();
}

QString idText(const QJsonObject &object, const QString &key = QStringLiteral("id"))
{
    return valueText(object.value(key)).trimmed();
}

// Keeps the profile for offline sign-in under the user whose session asked
// for it, and tells it to the pages through the state: a session that changed
// while the answer was on its way must not hand this member's role to the
// next user (the state takes it only for the session's business and user).
// Pages get the role as it was read: one the answer leaves out stays unknown
// to them, so what only an owner may do stays hidden.
QJsonObject rememberForUser(AppState &state, const QJsonObject &profile, const std::optional<QString> &userId)
{
    QJsonObject copy = profile;
    if (userId)
        copy.insert(QStringLiteral("user_id"), *userId);
    const QJsonObject normalized = normalizeBusinessProfile(copy);
    OfflineAuthStore::rememberBusinessProfile(state, normalized);
    publishActiveProfile(state, copy);
    return normalized;
}

// The business's cached row as an interim profile, told to the pages (the
// businesses list gave the member's role); else the minimal guess, which is
// not: pages keep what only an owner may do hidden until a profile is known.
QJsonObject fallbackTold(AppState &state, const QString &businessId)
{
    if (const auto row = businessRowFromCache(state, businessId)) {
        const QJsonObject interim = interimProfileFromBusiness(*row);
        publishActiveProfile(state, interim);
        return interim;
    }
    return fallbackBusinessProfile(state, businessId);
}

std::optional<QString> sessionUser(AppState &state)
{
    const auto &session = state.sessionProvider.state();
    return session ? std::optional<QString>(session->userId) : std::nullopt;
}

[[noreturn]] void stateGone()
{
    throw std::runtime_error("The application closed before the business profile arrived.");
}

} // namespace

QJsonObject normalizeAndRememberProfile(AppState &state, const QJsonObject &profile)
{
    return rememberForUser(state, profile, sessionUser(state));
}

QJsonObject interimProfileFromBusiness(const QJsonObject &row)
{
    const QJsonValue roleValue = row.value(QStringLiteral("role"));
    std::optional<QString> rawRole;
    if (roleValue.isString())
        rawRole = roleValue.toString();
    else if (!roleValue.isUndefined() && !roleValue.isNull())
        throw std::invalid_argument("business role is not a text");
    const QString role = normalizeMemberRole(rawRole);

    const QJsonValue type = row.value(QStringLiteral("business_type"));
    QJsonObject profile;
    profile.insert(QStringLiteral("id"), row.value(QStringLiteral("id")));
    profile.insert(QStringLiteral("name"), row.value(QStringLiteral("name")));
    profile.insert(QStringLiteral("business_type"), type.isUndefined() || type.isNull() ? QJsonValue(QStringLiteral("retail_shop")) : type);
    profile.insert(QStringLiteral("role"), role);
    profile.insert(QStringLiteral("permissions"),
                   isOwnerRole(role) ? QJsonArray{QStringLiteral("*")} : QJsonArray{QStringLiteral("dashboard")});
    return normalizeBusinessProfile(profile);
}

std::optional<QJsonObject> businessRowFromCache(AppState &state, const QString &businessId)
{
    if (businessId.isEmpty())
        return std::nullopt;
    const auto cached = keptBusinessList(state);
    if (!cached)
        return std::nullopt;
    QJsonArray rows;
    if (cached->isObject() && cached->toObject().value(QStringLiteral("businesses")).isArray())
        rows = cached->toObject().value(QStringLiteral("businesses")).toArray();
    else if (cached->isArray())
        rows = cached->toArray();
    else
        return std::nullopt;
    const QString wanted = businessId.trimmed();
    for (const QJsonValue &row : rows) {
        if (row.isObject() && idText(row.toObject()) == wanted)
            return row.toObject();
    }
    return std::nullopt;
}

QJsonObject fallbackBusinessProfile(AppState &state, const QString &businessId)
{
    if (const auto row = businessRowFromCache(state, businessId))
        return interimProfileFromBusiness(*row);
    QJsonObject profile{{QStringLiteral("business_type"), QStringLiteral("retail_shop")},
                        {QStringLiteral("role"), QStringLiteral("staff")},
                        {QStringLiteral("permissions"), QJsonArray{QStringLiteral("dashboard")}}};
    if (!businessId.isEmpty())
        profile.insert(QStringLiteral("id"), businessId);
    return normalizeBusinessProfile(profile);
}

QCoro::Task<QJsonObject> loadBusinessProfileSafe(AppState &state)
{
    QPointer<AppState> alive(&state);
    const QString businessId = sessionBusinessId(state);
    const QString userId = sessionUserId(state);
    const std::optional<QString> user = sessionUser(state);

    // The remembered profile counts only for the session's business and, when
    // the session names a user, only when it was remembered for that user: a
    // profile that names no user may be another member's.
    if (const auto remembered = OfflineAuthStore::lastBusinessProfile(state)) {
        if (!businessId.isEmpty() && idText(*remembered) == businessId.trimmed()
            && (userId.isEmpty() || idText(*remembered, QStringLiteral("user_id")) == userId)) {
            try {
                const QJsonObject profile = normalizeBusinessProfile(*remembered);
                publishActiveProfile(state, profile);
                co_return profile;
            } catch (const std::exception &) {
                // A remembered profile that cannot be read is passed over.
            }
        }
    }

    std::optional<QJsonObject> cached;
    try {
        cached = co_await loadOfflineJson(state, kBusinessProfilePath);
    } catch (...) {
        // Any failure here leads to the fall-back.
        qCInfo(lcSync, "kept business profile not read: %s", qPrintable(failureText(std::current_exception())));
    }
    if (!alive)
        stateGone();
    if (cached && (businessId.isEmpty() || idText(*cached) == businessId.trimmed())) {
        try {
            co_return rememberForUser(state, *cached, user);
        } catch (const std::invalid_argument &) {
            // A kept copy that cannot be read is passed over.
        }
    }
    co_return fallbackTold(state, businessId);
}

QCoro::Task<QJsonObject> loadBusinessProfileFresh(AppState &state)
{
    QPointer<AppState> alive(&state);
    const QString businessId = sessionBusinessId(state);
    if (businessId.isEmpty())
        co_return co_await loadBusinessProfileSafe(state);
    const std::optional<QString> user = sessionUser(state);

    std::optional<QJsonObject> answered;
    try {
        QueryParams query;
        const ApiResponse response = co_await state.api().get(kBusinessProfilePath, query, profileRequestOptions());
        if (response.data.isObject())
            answered = response.data.toObject();
    } catch (...) {
        // Falls back to the kept copies below.
        qCInfo(lcSync, "business profile not read from the server: %s", qPrintable(failureText(std::current_exception())));
    }
    if (!alive)
        stateGone();
    if (answered) {
        const QString answeredId = idText(*answered, QStringLiteral("business_id"));
        answered->insert(QStringLiteral("id"), answeredId.isEmpty() ? businessId : answeredId);
        try {
            co_return rememberForUser(state, *answered, user);
        } catch (const std::invalid_argument &) {
            // Falls back to the kept copies below.
        }
    }

    // A failure of this read other than a lost connection reaches the caller.
    const std::optional<QJsonObject> cached = co_await loadOfflineJson(state, kBusinessProfilePath);
    if (!alive)
        stateGone();
    if (cached && idText(*cached) == businessId.trimmed()) {
        try {
            co_return rememberForUser(state, *cached, user);
        } catch (const std::invalid_argument &) {
            // A kept copy that cannot be read is passed over.
        }
    }
    if (const auto row = businessRowFromCache(state, businessId))
        co_return rememberForUser(state, interimProfileFromBusiness(*row), user);
    co_return fallbackBusinessProfile(state, businessId);
}

} // namespace kivo
