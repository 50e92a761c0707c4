#pragma once

#include "core/PackageInfo.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace kivo {

// The tiles of the More tab.
enum class MoreTile {
    TeamMembers,
    ChangePassword,
    HelpGuide,
    Support,
    ReportBug,
    Language,
    CheckForUpdates,
    ForgetDevice,
    SignOut,
};

// Which tiles show, in order. While the profile loads (no role yet) only
// sign-out shows, so that a person can always sign out. An owner (the role
// trimmed and lower-cased is "owner") gets the team, password, guide,
// support and bug tiles; everyone else the language, password and support
// tiles; both lists end with the update check, forgetting the device and
// signing out.
std::vector<MoreTile> moreTilesFor(const std::optional<QString> &role);

// The object name of a tile's button ("moreSignOut", ...).
QString moreTileName(MoreTile tile);

// The label of the unread badge: empty for 0 or less (no badge), the count
// up to 99, "99+" from 100.
QString supportBadgeText(int unread);

// A new password must have at least 8 characters as typed (blanks count) and
// equal its confirmation exactly.
bool newPasswordAcceptable(const QString &password, const QString &confirmation);

// A contact message is sent only with a subject of at least 3 and a message
// of at least 5 characters, both trimmed.
bool supportMessageAcceptable(const QString &subject, const QString &message);
// Which of the two falls short (0 the subject, 1 the message), or nothing
// when both are acceptable.
std::optional<int> supportMessageFault(const QString &subject, const QString &message);

// A bug report needs at least 5 characters (trimmed) of what happened.
bool bugReportAcceptable(const QString &whatHappened);

// The version shown and sent with a bug report: the version name and the
// build in brackets, or "unknown" when the package information has no version.
QString bugReportVersionText(const PackageInfo &package);

// The nine lines of a bug report's message (product, platform, version, what
// happened, steps; "Not provided" for empty steps).
QString bugReportMessage(const QString &platform, const QString &version, const QString &whatHappened,
                         const QString &steps);

inline const QString kBugReportSubject = QStringLiteral("Bug: Kivo Revaz");

// The body of a new member: name, e-mail and password as typed; "manager"
// gets the catalogue and reports, anyone else is "staff" with sales.
QJsonObject newMemberBody(const QString &fullName, const QString &email, const QString &password, const QString &role);

// How a member is reached: the e-mail when the row has one (even empty), else
// the phone when it has one, else the given "no contact" text.
QString memberContact(const QJsonObject &member, const QString &noContact);
// The contact, " • " and the role, named in the language where the tables
// know it ("team_role_<role>"), else as stored.
QString memberSubtitle(const QJsonObject &member, const QString &noContact, const QString &language);
// The first character of the name, upper-cased (empty for an empty name).
QString memberInitial(const QJsonObject &member);

// Whether support has answered a message (`status` "answered").
bool supportMessageAnswered(const QJsonObject &message);
// Support's reply when it holds more than blanks; empty otherwise.
QString supportReplyText(const QJsonObject &message);

} // namespace kivo

#include <exception>

namespace kivo {

// The text shown for a failed send: the server's `detail` when the failure
// carries an answer whose `detail` is a non-blank text, else the fall-back.
QString answerDetailOr(std::exception_ptr error, const QString &fallback);

} // namespace kivo
