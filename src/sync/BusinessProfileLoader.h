#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kivo {

class AppState;

// The active business's profile (type, name, the member's role and
// permissions) from the best source at hand: the server, the offline API
// cache, the remembered profile, the cached list of businesses, or a minimal
// fall-back. Every profile given back is normalised (normalizeBusinessProfile).

// Asks the server; when that fails, the cached profile of the session's
// business, else its cached business row, else the fall-back. Fails only when
// the cached read fails for another reason than a lost connection.
QCoro::Task<QJsonObject> loadBusinessProfileFresh(AppState &state);

// The remembered profile when it belongs to the session's business and user;
// else the server's answer or its cached copy; else the fall-back.
QCoro::Task<QJsonObject> loadBusinessProfileSafe(AppState &state);

// The business's cached row as an interim profile, or a retail shop where the
// member is staff with the dashboard only. Never remembered.
QJsonObject fallbackBusinessProfile(AppState &state, const QString &businessId);

// A profile from a row of the businesses list: an owner gets ["*"], anyone
// else ["dashboard"]. Throws std::invalid_argument for a role that is not text.
QJsonObject interimProfileFromBusiness(const QJsonObject &row);

// The business's row in the cached businesses list; absent when there is none.
std::optional<QJsonObject> businessRowFromCache(AppState &state, const QString &businessId);

// Stamps the session's user id on the profile, normalises it and remembers it
// for offline sign-in; gives the normalised profile.
QJsonObject normalizeAndRememberProfile(AppState &state, const QJsonObject &profile);

} // namespace kivo
