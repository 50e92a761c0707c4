/*
 * Turns the JSON rows of members, approval requests and password resets into the counts, texts,
 * permission lists and request bodies that the Users page shows or sends. The functions keep no
 * state between calls, and missing or blank fields lead to a fallback or an empty text. Roles pass
 * through chosenRole before a body is built, so the role and its permissions agree. Both
 * permission and approval editors rely on followSet to turn an unordered set back into a stable
 * list. Write failures come in as exception pointers and leave as text for the user.
 */
#include "features/team/TeamRules.h"
#include "core/JsonKeyOrder.h"
#include "core/ListHelpers.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"

#include <QHash>
#include <QRegularExpression>

#include "core/Countries.h"
#include "core/Json.h"
#include "core/StockKey.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <algorithm>

namespace kivo {

namespace {

QString roleText(const QJsonObject &row)
{
    // Lower case matters here: the owner and manager checks below compare exactly, so " Owner "
    // must arrive as "owner".
    return valueText(row.value(QStringLiteral("role"))).trimmed().toLower();
}

QStringList textList(const QJsonArray &values)
{
    QStringList out;
    for (const QJsonValue &value : values)
        out.append(valueText(value));
    return out;
}

QString nonBlank(const QJsonObject &row, const QString &key)
{
    const QString text = valueText(row.value(key)).trimmed();
    return text;
}

} // namespace

// ---- Members

bool memberIsActive(const QJsonObject &member)
{
    const QJsonValue active = member.value(QStringLiteral("is_active"));
    // Only a JSON boolean false disables a member. A missing field, null, the number 0 or the text
    // "false" all leave the member active.
    return !(active.isBool() && !active.toBool());
}

QString memberRole(const QJsonObject &member)
{
    return roleText(member);
}

bool memberIsOwner(const QJsonObject &member)
{
    return memberRole(member) == QLatin1String("owner");
}

TeamCounts teamCounts(const QList<QJsonObject> &members)
{
    TeamCounts counts;
    for (const QJsonObject &member : members) {
        const QString role = memberRole(member);
        // Each member adds one to a role count and one to a status count, so owners + managers +
        // staff equals active + disabled. A blank or unknown role lands in staff.
        if (role == QLatin1String("owner"))
            ++counts.owners;
        else if (role == QLatin1String("manager"))
            ++counts.managers;
        else
            ++counts.staff;
        if (memberIsActive(member))
            ++counts.active;
        else
            ++counts.disabled;
    }
    return counts;
}

QString memberMenusText(const QJsonObject &member, const OrderedTextMap &accessOptions, const QString &allMenus,
                        const QString &noMenus, const std::function<QString(const QString &)> &showLabel,
                        const QString &separator)
{
    const QStringList keys = textList(jsonList(member, QStringLiteral("permissions")));
    // The wildcard wins even when other keys stand beside it, so it is tested before any key is
    // given a label.
    if (keys.contains(QStringLiteral("*")))
        return allMenus;
    if (keys.isEmpty())
        return noMenus;
    QStringList shown;
    for (const QString &key : keys) {
        const auto known = std::find_if(accessOptions.begin(), accessOptions.end(),
                                        [&key](const auto &option) { return option.first == key; });
        if (known != accessOptions.end())
            shown.append(showLabel ? showLabel(known->second) : known->second);
        else
            shown.append(QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
    return shown.join(separator);
}

QString memberContactText(const QJsonObject &member)
{
    const QString email = nonBlank(member, QStringLiteral("email"));
    // nonBlank has already trimmed the text, so an e-mail of blanks falls through to the phone.
    if (!email.isEmpty())
        return email;
    return nonBlank(member, QStringLiteral("phone"));
}

QStringList editStartPermissions(const QJsonObject &member, const QString &businessType)
{
    const OrderedTextMap options = menuAccessLabels(businessType);
    QStringList catalogOrder;
    for (const auto &option : options)
        catalogOrder.append(option.first);
    QStringList kept;
    for (const QString &key : textList(jsonList(member, QStringLiteral("permissions")))) {
        // Keys outside the catalogue are dropped here, as are repeats, so each key has one place
        // in the list.
        if (catalogOrder.contains(key) && !kept.contains(key))
            kept.append(key);
    }
    // The set is what the expansion works on, while kept remembers the member's own order. The
    // "dashboard" fallback comes after the expansion, so it is added only when neither the stored
    // keys nor the implied ones gave anything.
    PermissionSet set(kept.begin(), kept.end());
    expandLegacyPermissionsForUi(set, businessType);
    if (set.isEmpty())
        set.insert(QStringLiteral("dashboard"));
    // Brings the expansion back into the list: the member's keys stay in front and the added ones
    // follow in catalogue order.
    followSet(kept, set, catalogOrder);
    return kept;
}

StaffAccessPreset startingPreset(const QString &businessType)
{
    const std::vector<StaffAccessPreset> &presets = staffAccessPresetsFor(businessType);
    for (const StaffAccessPreset &preset : presets) {
        if (preset.key == QLatin1String("cashier"))
            return preset;
    }
    // front() on an empty vector is undefined, so a type without presets gets a "custom" one whose
    // other fields are empty.
    return presets.empty() ? StaffAccessPreset{QStringLiteral("custom"), {}, {}, {}} : presets.front();
}

QString chosenRole(const QString &choice)
{
    // Blanks are trimmed but the letter case is kept, and the later comparisons with "owner" are
    // exact.
    const QString role = choice.trimmed();
    return role.isEmpty() ? QStringLiteral("staff") : role;
}

QStringList permissionsToSend(const QString &role, const QStringList &permissions)
{
    // The role is compared as given, so callers pass it through chosenRole first. An owner's own
    // key list is ignored.
    if (role == QLatin1String("owner"))
        return {QStringLiteral("*")};
    return permissions;
}

void followSet(QStringList &ordered, const QSet<QString> &set, const QStringList &order)
{
    // Example: ordered [a, b, c], set {b, c, d, y, z} and order [d, c]. This step drops a, the
    // loop over order adds d, and the leftovers y and z come last, giving [b, c, d, y, z].
    ordered.erase(std::remove_if(ordered.begin(), ordered.end(), [&set](const QString &key) { return !set.contains(key); }),
                  ordered.end());
    for (const QString &key : order) {
        if (set.contains(key) && !ordered.contains(key))
            ordered.append(key);
    }
    QStringList others;
    for (const QString &key : set) {
        if (!ordered.contains(key))
            others.append(key);
    }
    // A QSet has no defined iteration order, so without the sort the same input could give a
    // different list on another run.
    others.sort();
    ordered.append(others);
}

// ---- Adding members

QString newMemberEmail(const NewMemberEntry &entry)
{
    const QString email = entry.email.trimmed();
    // Text without "@" counts as no e-mail at all, so the entry then needs a phone to be valid.
    return email.contains(QLatin1Char('@')) ? email : QString();
}

bool newMemberEntryValid(const NewMemberEntry &entry, const QString &internationalPhoneText)
{
    if (entry.fullName.trimmed().isEmpty())
        return false;
    // One way to reach the person is enough; an entry is turned down only when both are missing.
    if (newMemberEmail(entry).isEmpty() && internationalPhoneText.isEmpty())
        return false;
    // The password is counted untrimmed, just as it is sent: 7 characters fail and 8 pass, blanks
    // included.
    if (entry.password.size() < 8)
        return false;
    // An owner may have no menus picked because permissionsToSend replaces the list with "*".
    // Anyone else needs at least one.
    return chosenRole(entry.role) == QLatin1String("owner") || !entry.permissions.isEmpty();
}

QJsonObject newMemberBody(const NewMemberEntry &entry, const QString &internationalPhoneText, const QString &countryCode)
{
    const QString role = chosenRole(entry.role);
    const QString email = newMemberEmail(entry);
    // A default QJsonValue is null, so a missing e-mail or phone is still sent as a key with null
    // rather than left out or sent as an empty text.
    return QJsonObject{
        {QStringLiteral("full_name"), entry.fullName.trimmed()},
        {QStringLiteral("email"), email.isEmpty() ? QJsonValue() : QJsonValue(email)},
        {QStringLiteral("phone"), internationalPhoneText.isEmpty() ? QJsonValue() : QJsonValue(internationalPhoneText)},
        {QStringLiteral("country_code"), countryCode},
        {QStringLiteral("password"), entry.password},
        {QStringLiteral("role"), role},
        {QStringLiteral("permissions"), QJsonArray::fromStringList(permissionsToSend(role, entry.permissions))},
    };
}

QJsonObject existingMemberBody(const QString &userId, const QString &role, const QStringList &permissions)
{
    // Settled once and used for both fields; a blank role becomes "staff" before the permissions
    // are chosen for it.
    const QString chosen = chosenRole(role);
    return QJsonObject{{QStringLiteral("user_id"), userId},
                       {QStringLiteral("role"), chosen},
                       {QStringLiteral("permissions"), QJsonArray::fromStringList(permissionsToSend(chosen, permissions))}};
}

QString otherPersonLabel(const QJsonObject &person)
{
    QString label = jsonText(person, QStringLiteral("full_name"));
    const QString phone = valueText(person.value(QStringLiteral("phone")));
    if (!phone.isEmpty())
        label += QStringLiteral(" \u00B7 ") + phone;
    QStringList names;
    for (const QJsonValue &business : jsonList(person, QStringLiteral("businesses")))
        names.append(jsonText(business.toObject(), QStringLiteral("name")));
    // The brackets appear only when there is a business to name: "Name · 123 (A, B)" with two,
    // "Name · 123" with none.
    if (!names.isEmpty())
        label += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    return label;
}

QString newMemberCountryCode(const QJsonObject &businessSettings)
{
    const QString code = valueText(businessSettings.value(QStringLiteral("country_code"))).trimmed();
    const std::optional<Country> country = code.isEmpty() ? std::nullopt : countryByCode(code);
    // The country's own code is returned, not the text from the settings, so the result has one
    // spelling whatever case was stored.
    return country ? country->isoCode : QStringLiteral("TZ");
}

QStringList newMemberApprovals(const QStringList &rules, const QString &businessType,
                               const QStringList &presetPermissions)
{
    QStringList approvals = offeredApprovalRules(rules, businessType);
    // Seeding works on a set and loses the order, so approvals keeps the offered rules in their
    // order and followSet then appends the seeded groups in the order of the type's labels.
    ApprovalGroupSet seeded(approvals.begin(), approvals.end());
    const PermissionSet permissions(presetPermissions.begin(), presetPermissions.end());
    seedApprovalForVisibleMenus(seeded, assignableMenusFor(businessType), permissions);
    QStringList groupOrder;
    for (const auto &group : approvalActionLabelsFor(businessType))
        groupOrder.append(group.first);
    followSet(approvals, seeded, groupOrder);
    return approvals;
}

// ---- Approvals, rules and password resets

namespace {

// A module code ("sales", "service_tabs") in the language.
QString approvalModuleText(const QString &module, const QString &language)
{
    // Modules whose text key differs from their code. Any other module is looked up under its own
    // code.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("debts"), QStringLiteral("customer_debts")},
        {QStringLiteral("service_tabs"), QStringLiteral("approval_area_service_tabs")},
        {QStringLiteral("service_counter"), QStringLiteral("approval_area_service_counter")},
        {QStringLiteral("stock"), QStringLiteral("rezor")},
    };
    QString shown = module;
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return trKnown(language, aliases.value(module, module), shown);
}

// An action code ("create", "void") in the language.
QString approvalActionText(const QString &action, const QString &language)
{
    QString shown = action;
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return trKnown(language, QStringLiteral("approval_action_") + action, shown);
}

} // namespace

QString approvalRequestTitle(const QString &actionType, const QString &language)
{
    // "sales.create", "sales create", "sales": the module, then the action.
    static const QRegularExpression separator(QStringLiteral("[.\\s]+"));
    // Empty parts are skipped, so "sales. create" or a trailing dot gives no blank module or
    // action.
    const QStringList parts = actionType.trimmed().split(separator, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    const QString module = approvalModuleText(parts.first(), language);
    if (parts.size() == 1)
        return module;
    // Everything after the module forms one action: "sales.item.void" gives module "sales" and
    // action "item_void", looked up as "approval_action_item_void" and otherwise shown as "item
    // void".
    return tr(language, QStringLiteral("approval_request_title"),
              {{QStringLiteral("module"), module},
               {QStringLiteral("action"), approvalActionText(parts.mid(1).join(QLatin1Char('_')), language)}});
}

QString approvalRequestTitle(const QJsonObject &request, const QString &language)
{
    const QString actionType = jsonText(request, QStringLiteral("action_type")).trimmed();
    if (!actionType.isEmpty())
        return approvalRequestTitle(actionType, language);
    QStringList parts;
    for (const char *field : {"module", "action"}) {
        const QString part = jsonText(request, QLatin1String(field)).trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    // The blank between the parts is one of the separators of the other overload, so "sales" and
    // "void" are split again there and titled like "sales.void".
    return approvalRequestTitle(parts.join(QLatin1Char(' ')), language);
}

QString approvalRequestDetails(const QJsonObject &request, const QString &requestedByLine, const QString &recordLine,
                               const QString &language)
{
    const QJsonObject display = jsonMap(request, QStringLiteral("display"));
    // In the order the server wrote them, not the decoded object's key order.
    QStringList pairs;
    // A companion field of the request carries the key order, because QJsonObject sorts its keys
    // and would otherwise decide which three pairs are shown.
    for (const QString &label : orderedKeys(display, request.value(keyOrderField(QStringLiteral("display"))))) {
        if (pairs.size() == 3)
            break;
        pairs.append(shownDisplayLabel(language, label) + QStringLiteral(": ")
                     + shownCodeValue(language, valueText(display.value(label))));
    }
    // The record line stands in only when there are no pairs; once one pair is shown it is left
    // out.
    if (pairs.isEmpty())
        return recordLine.isEmpty() ? requestedByLine : recordLine + QLatin1Char('\n') + requestedByLine;
    return pairs.join(QStringLiteral(" \u00B7 ")) + QLatin1Char('\n') + requestedByLine;
}

QString approvalRecordId(const QJsonObject &request)
{
    for (const char *field : {"entity_id", "record_id", "entry_id"}) {
        // A blank id counts as missing, so the next field gets its turn.
        const QString id = jsonText(request, QLatin1String(field)).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

QString approvalRequesterName(const QJsonObject &request, const QList<QJsonObject> &members)
{
    const QString named = jsonText(request, QStringLiteral("requested_by_name")).trimmed();
    if (!named.isEmpty())
        return named;
    const QString by = jsonText(request, QStringLiteral("requested_by")).trimmed();
    for (const QJsonObject &member : members) {
        for (const char *field : {"user_id", "id"}) {
            // The check for an empty id keeps a request without a requester from matching a member
            // row that lacks the field, since both would read as empty.
            if (!by.isEmpty() && jsonText(member, QLatin1String(field)) == by) {
                const QString name = jsonText(member, QStringLiteral("full_name")).trimmed();
                if (!name.isEmpty())
                    return name;
            }
        }
    }
    // Reached when no member matches or the matching one has a blank name; the id itself is shown,
    // or nothing when there is none.
    return by;
}

QStringList approvalRuleKeys(const QJsonObject &settings)
{
    QStringList keys;
    for (const QJsonValue &value : jsonList(settings, QStringLiteral("actions"))) {
        const QString key = valueText(value);
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    }
    return keys;
}

QStringList offeredApprovalRules(const QStringList &rules, const QString &businessType)
{
    const OrderedTextMap offered = approvalActionLabelsFor(businessType);
    QStringList kept;
    for (const QString &rule : rules) {
        // Matched with sameStockKey rather than ==, yet the rule is kept in the spelling it came
        // with.
        const bool known = std::any_of(offered.begin(), offered.end(), [&rule](const auto &o) { return sameStockKey(o.first, rule); });
        if (known)
            kept.append(rule);
    }
    return kept;
}

bool approvalRulesDiffer(const QStringList &loaded, const QStringList &edited)
{
    if (loaded.size() != edited.size())
        return true;
    // With equal sizes and no repeats, one direction is enough to compare the sets. Order does not
    // count: [a, b] and [b, a] are the same, [a, b] and [a, c] differ.
    return std::any_of(edited.begin(), edited.end(), [&loaded](const QString &key) { return !loaded.contains(key); });
}

bool temporaryPasswordAccepted(const QString &typed)
{
    return typed.size() >= 8;
}

QString resetRequestSubtitle(const QJsonObject &request, const QString &language)
{
    return joinedParts({shownKnownValue(language, valueText(request.value(QStringLiteral("role")))), memberContactText(request)});
}

// ---- Failures

QString statusChangeFailureText(std::exception_ptr failure, const QString &fallback)
{
    return refusalOrFallback(failure, fallback);
}

QString createMemberFailureText(std::exception_ptr failure, const QString &offlineText, const QString &fallback)
{
    // No answer after the request went out: the user may exist already.
    if (mayHaveBeenSaved(failure))
        return lostAnswerText(failure);
    if (failure && isConnectionFailure(failure))
        return offlineText;
    try {
        // Rethrowing is the way to reach the type behind an exception_ptr. A null one must not be
        // rethrown, so it skips to the fallback.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        // Only an ApiError carries a server body to read; an empty detail gives the fallback too.
        const QString detail = serverRefusalDetail(error.body);
        return detail.isEmpty() ? fallback : detail;
    } catch (...) {
        // Not the server's answer: the general text.
    }
    return fallback;
}

} // namespace kivo
