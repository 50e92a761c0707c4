/*
 * Decides whether a business profile belongs to the current session and, if it does, turns it into
 * the role, business type and raw profile that pages read. Reading and publishing share one
 * ownership test, so a profile refused by one is refused by the other. Each read builds its result
 * afresh from the state.
 */
#include "core/MemberAccess.h"

#include "core/AppState.h"
#include "core/Json.h"

namespace kivo {

namespace {

const QString kUserIdKey = QStringLiteral("user_id");

QString idOf(const QJsonObject &profile, const QString &key)
{
    return valueText(profile.value(key)).trimmed();
}

// Whether the profile is the one of the session's business and user.
bool belongsToSession(const QJsonObject &profile, const Session &session)
{
    // A blank session business id is refused first, since a profile without an id would otherwise
    // equal it.
    if (session.businessId.trimmed().isEmpty() || idOf(profile, QStringLiteral("id")) != session.businessId.trimmed())
        return false;
    const QString user = idOf(profile, kUserIdKey);
    return user.isEmpty() || user == session.userId.trimmed();
}

} // namespace

bool MemberAccess::isOwner() const
{
    return known && role == QLatin1String("owner");
}

bool MemberAccess::managesRecords() const
{
    return known && (role == QLatin1String("owner") || role == QLatin1String("manager"));
}

MemberAccess memberAccessOf(const std::optional<QJsonObject> &profile, const std::optional<Session> &session)
{
    MemberAccess access;
    if (!profile || !session || !belongsToSession(*profile, *session))
        return access;
    const QJsonValue role = profile->value(QStringLiteral("role"));
    access.known = true;
    // A role that is not text leaves the role empty, so both role checks answer false although the
    // profile is known.
    if (role.isString())
        access.role = role.toString();
    access.businessType = jsonText(*profile, QStringLiteral("business_type")).trimmed();
    access.profile = *profile;
    return access;
}

MemberAccess memberAccess(const AppState &state)
{
    return memberAccessOf(state.activeProfileProvider.get(), state.sessionProvider.state());
}

bool publishActiveProfile(AppState &state, const QJsonObject &profile)
{
    const std::optional<Session> &session = state.sessionProvider.state();
    if (!session || !belongsToSession(profile, *session))
        return false;
    QJsonObject stamped = profile;
    // Without the stamp, the profile would also match another user of the same business.
    if (idOf(stamped, kUserIdKey).isEmpty())
        stamped.insert(kUserIdKey, session->userId);
    state.activeProfileProvider.set(stamped);
    return true;
}

} // namespace kivo
