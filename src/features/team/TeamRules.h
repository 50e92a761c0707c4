#pragma once

// The rules of the Users page: member rows, their counts and menus, the
// access editors' starting choices, new-member checks and bodies, approval
// requests and rules, password-reset requests. Plain functions, no widgets.

#include "core/MenuCatalog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace kivo {

// ---- Members

// A member is active unless its "is_active" is exactly false.
bool memberIsActive(const QJsonObject &member);
// The role as text, trimmed and in lower case.
QString memberRole(const QJsonObject &member);
bool memberIsOwner(const QJsonObject &member);

struct TeamCounts {
    int owners = 0;
    int managers = 0;
    int staff = 0; // every other role
    int active = 0;
    int disabled = 0;
    bool operator==(const TeamCounts &) const = default;
};
TeamCounts teamCounts(const QList<QJsonObject> &members);

// The member's menus: allMenus for "*", noMenus for none, else each key's
// label (shown through showLabel) or, for a key the catalogue does not know,
// the key with "_" as blanks; joined with the separator.
QString memberMenusText(const QJsonObject &member, const OrderedTextMap &accessOptions, const QString &allMenus,
                        const QString &noMenus, const std::function<QString(const QString &)> &showLabel,
                        const QString &separator = QStringLiteral(", "));
// The e-mail, else the phone, else nothing (blank values count as none).
QString memberContactText(const QJsonObject &member);

// The permission keys an access editor starts from: the member's keys the
// catalogue knows (their order kept), the keys older permissions imply, and
// "dashboard" when nothing is left.
QStringList editStartPermissions(const QJsonObject &member, const QString &businessType);

// The preset a new member starts on: "cashier" when the type has it, else the
// type's first preset.
StaffAccessPreset startingPreset(const QString &businessType);

// An empty role choice counts as "staff".
QString chosenRole(const QString &choice);
// The permissions sent: ["*"] for an owner, else the keys in their order.
QStringList permissionsToSend(const QString &role, const QStringList &permissions);

// Keeps an ordered list in step with a set edited elsewhere: keys gone from
// the set leave the list, keys new in the set are added at its end in the
// order of `order` (then any others sorted).
void followSet(QStringList &ordered, const QSet<QString> &set, const QStringList &order);

// ---- Adding members

struct NewMemberEntry {
    QString fullName;
    QString email;
    QString phone; // as typed
    QString password; // as typed
    QString role;
    QStringList permissions;
};

// The e-mail sent: trimmed, and only when it holds "@".
QString newMemberEmail(const NewMemberEntry &entry);
// Whether the entry may be sent (the phone already in its international form).
bool newMemberEntryValid(const NewMemberEntry &entry, const QString &internationalPhoneText);
// The body of POST members: name trimmed, e-mail or null, phone or null,
// the country code, the password as typed, the role and its permissions.
QJsonObject newMemberBody(const NewMemberEntry &entry, const QString &internationalPhoneText,
                          const QString &countryCode);
// The body of POST members/from-existing.
QJsonObject existingMemberBody(const QString &userId, const QString &role, const QStringList &permissions);
// A person of another business as the choice lists it: the name, " · " and
// the phone when there is one, then " (" the businesses' names ")".
QString otherPersonLabel(const QJsonObject &person);
// The country whose dial code a new member's phone takes: the business
// settings' "country_code" (any letter case, blanks around it ignored), else
// Tanzania when it is missing or names no country.
QString newMemberCountryCode(const QJsonObject &businessSettings);
// The approval rules a new member's editor starts from: the rules the type
// offers, then the groups of the menus the starting preset shows, in the
// type's order of groups.
QStringList newMemberApprovals(const QStringList &rules, const QString &businessType,
                               const QStringList &presetPermissions);

// ---- Approvals, rules and password resets

// "sales.create" -> "Sales · Add" in the language: the module's name, then
// the action's; a module or action the tables do not know is shown as sent,
// its "_" as blanks.
QString approvalRequestTitle(const QString &actionType, const QString &language = QStringLiteral("en"));
// The title of a request: its action_type as above; a request without one
// names what it has, its "module" and "action" ("sales void"); else empty.
QString approvalRequestTitle(const QJsonObject &request, const QString &language = QStringLiteral("en"));
// The first three "label: value" pairs of "display" in the order the server
// wrote them (see JsonKeyOrder.h) joined with " · ", then a line break and
// requestedBy; without pairs the record line (when given) over requestedBy;
// requestedBy alone without either. The labels read in the language where
// the tables know them (shownDisplayLabel).
QString approvalRequestDetails(const QJsonObject &request, const QString &requestedByLine,
                               const QString &recordLine = QString(), const QString &language = QStringLiteral("en"));
// The record a request is about: "entity_id", else "record_id", else
// "entry_id"; empty when it names none.
QString approvalRecordId(const QJsonObject &request);
// Who asked: "requested_by_name" when given; else "requested_by", or the
// full name of the member whose id it is.
QString approvalRequesterName(const QJsonObject &request, const QList<QJsonObject> &members);
// The keys of an approval-settings answer ("actions"), in order, without repeats.
QStringList approvalRuleKeys(const QJsonObject &settings);
// The rules an editor starts from: those the business type offers, in order.
QStringList offeredApprovalRules(const QStringList &rules, const QString &businessType);
// Whether two rule sets differ (size, or a key of edited missing in loaded).
bool approvalRulesDiffer(const QStringList &loaded, const QStringList &edited);
// A temporary password is taken as typed with at least 8 characters.
bool temporaryPasswordAccepted(const QString &typed);
// The second line of a reset request: the role, " • " and the e-mail, else the phone.
QString resetRequestSubtitle(const QJsonObject &request, const QString &language);

// ---- Failures of the team's writes

// A status change refused: the server's detail, else the fallback (also with
// no answer at all).
QString statusChangeFailureText(std::exception_ptr failure, const QString &fallback);
// A new account refused: the offline text without a connection, else the
// server's detail, else the fallback.
QString createMemberFailureText(std::exception_ptr failure, const QString &offlineText, const QString &fallback);

} // namespace kivo
