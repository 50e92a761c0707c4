/*
 * Holds the decisions behind the More pages as free functions that keep no state: which tiles a
 * role gets, whether form input may be sent, and how members, support replies and failures turn
 * into text. Form checks trim their input, except the password check, which compares it exactly.
 * Text is built from the arguments and the stored constants, and an empty string often means that
 * there is nothing to show.
 */
#include "features/more/MoreRules.h"
#include "core/StoredText.h"

#include "core/BusinessTypes.h"
#include "core/Json.h"

#include <QJsonArray>
#include <QStringList>

namespace kivo {

// Order matters: the vector lists the tiles of the role first, then the three shared ones. An
// owner gets 5 + 3 = 8 tiles, any other role 3 + 3 = 6, and no role just SignOut. " Owner " still
// matches, because the role is trimmed and lowercased.
std::vector<MoreTile> moreTilesFor(const std::optional<QString> &role)
{
    if (!role)
        return {MoreTile::SignOut};
    std::vector<MoreTile> tiles;
    // A missing role would count as an owner for the profile; here a role is
    // always given (a failed load counts as "staff").
    if (role->trimmed().toLower() == QLatin1String("owner"))
        tiles = {MoreTile::TeamMembers, MoreTile::ChangePassword, MoreTile::HelpGuide, MoreTile::Support,
                 MoreTile::ReportBug};
    else
        tiles = {MoreTile::Language, MoreTile::ChangePassword, MoreTile::Support};
    tiles.insert(tiles.end(), {MoreTile::CheckForUpdates, MoreTile::ForgetDevice, MoreTile::SignOut});
    return tiles;
}

QString moreTileName(MoreTile tile)
{
    switch (tile) {
    case MoreTile::TeamMembers: return QStringLiteral("moreTeamMembers");
    case MoreTile::ChangePassword: return QStringLiteral("moreChangePassword");
    case MoreTile::HelpGuide: return QStringLiteral("moreHelpGuide");
    case MoreTile::Support: return QStringLiteral("moreSupport");
    case MoreTile::ReportBug: return QStringLiteral("moreReportBug");
    case MoreTile::Language: return QStringLiteral("moreLanguage");
    case MoreTile::CheckForUpdates: return QStringLiteral("moreCheckForUpdates");
    case MoreTile::ForgetDevice: return QStringLiteral("moreForgetDevice");
    case MoreTile::SignOut: return QStringLiteral("moreSignOut");
    }
    // Reached only for a value outside the cases above. With no default label, compilers can warn
    // when a new tile lacks a name.
    return QString();
}

// Zero and negative counts give no text; 99 stays "99" and 100 becomes "99+".
QString supportBadgeText(int unread)
{
    if (unread <= 0)
        return QString();
    return unread < 100 ? QString::number(unread) : QStringLiteral("99+");
}

// Spaces count towards the eight UTF-16 units, since neither text is trimmed.
bool newPasswordAcceptable(const QString &password, const QString &confirmation)
{
    return password.size() >= 8 && password == confirmation;
}

bool supportMessageAcceptable(const QString &subject, const QString &message)
{
    // The negation tests whether a fault is present, not its number, so fault 0 also makes the
    // message unacceptable.
    return !supportMessageFault(subject, message);
}

// Returns 0 for the subject or 1 for the message, and nullopt when both pass. The subject is
// checked first, so when both are too short the result is 0.
std::optional<int> supportMessageFault(const QString &subject, const QString &message)
{
    if (subject.trimmed().size() < 3)
        return 0;
    if (message.trimmed().size() < 5)
        return 1;
    return std::nullopt;
}

bool bugReportAcceptable(const QString &whatHappened)
{
    return whatHappened.trimmed().size() >= 5;
}

// Version " 1.4 " with build 12 gives "1.4 (12)"; a blank version gives "unknown" and drops the
// build number.
QString bugReportVersionText(const PackageInfo &package)
{
    const QString version = package.version.trimmed();
    if (version.isEmpty())
        return QStringLiteral("unknown");
    return version + QStringLiteral(" (") + QString::number(package.buildNumber) + QLatin1Char(')');
}

QString bugReportMessage(const QString &platform, const QString &version, const QString &whatHappened,
                         const QString &steps)
{
    const QString trimmedSteps = steps.trimmed();
    // The empty entries become blank lines between the blocks once joined.
    const QStringList lines{QStringLiteral("Product: Kivo Revaz"),
                            QStringLiteral("Platform: ") + platform,
                            QStringLiteral("Version: ") + version,
                            QString(),
                            QString::fromLatin1(stored::bugWhatHappened),
                            whatHappened.trimmed(),
                            QString(),
                            QString::fromLatin1(stored::bugStepsToReproduce),
                            trimmedSteps.isEmpty() ? QString::fromLatin1(stored::bugNotProvided) : trimmedSteps};
    return lines.join(QLatin1Char('\n'));
}

QJsonObject newMemberBody(const QString &fullName, const QString &email, const QString &password, const QString &role)
{
    // Exact, case-sensitive match: "Manager" or an unknown role is sent as "staff" with the sales
    // permission only.
    const bool manager = role == QLatin1String("manager");
    const QJsonArray permissions = manager ? QJsonArray{QStringLiteral("catalog"), QStringLiteral("reports")}
                                           : QJsonArray{QStringLiteral("sales")};
    return QJsonObject{{QStringLiteral("full_name"), fullName},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("role"), manager ? QStringLiteral("manager") : QStringLiteral("staff")},
                       {QStringLiteral("permissions"), permissions}};
}

QString memberContact(const QJsonObject &member, const QString &noContact)
{
    const auto present = [&member](const char *key) {
        // A missing key reads as undefined, which differs from JSON null; both count as absent.
        const QJsonValue value = member.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    };
    if (present("email"))
        return valueText(member.value(QStringLiteral("email")));
    if (present("phone"))
        return valueText(member.value(QStringLiteral("phone")));
    return noContact;
}

QString memberSubtitle(const QJsonObject &member, const QString &noContact, const QString &language)
{
    // The lookup key uses the trimmed, lowercased role, so "Owner" gives "team_role_owner", while
    // the role text itself is passed on unchanged.
    const QString role = jsonText(member, QStringLiteral("role"));
    return memberContact(member, noContact) + QStringLiteral(" \u2022 ")
        + trKnown(language, QStringLiteral("team_role_") + role.trimmed().toLower(), role);
}

QString memberInitial(const QJsonObject &member)
{
    const QString name = jsonText(member, QStringLiteral("full_name"));
    return name.isEmpty() ? QString() : name.left(1).toUpper();
}

bool supportMessageAnswered(const QJsonObject &message)
{
    return jsonText(message, QStringLiteral("status")) == QLatin1String("answered");
}

QString supportReplyText(const QJsonObject &message)
{
    const QString reply = jsonText(message, QStringLiteral("reply"));
    // Trimming only decides whether there is a reply; a real one keeps its own spacing.
    return reply.trimmed().isEmpty() ? QString() : reply;
}

} // namespace kivo

#include "net/ApiError.h"

namespace kivo {

// Turns a caught exception into text, preferring the server's "detail" and otherwise using the
// fallback.
QString answerDetailOr(std::exception_ptr error, const QString &fallback)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so null skips to the fallback.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError &failure) {
        // A body that is not an object converts to an empty one, leaving detail undefined; a
        // detail that is a list or object also fails the string test.
        const QJsonValue detail = failure.body.toObject().value(QStringLiteral("detail"));
        if (detail.isString() && !detail.toString().trimmed().isEmpty())
            return detail.toString().trimmed();
    } catch (...) {
        // Not a server answer: the fallback text below.
    }
    return fallback;
}

} // namespace kivo
