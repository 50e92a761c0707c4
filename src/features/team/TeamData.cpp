/*
 * Reads what the access forms start from and prepares the approval-rules write that can follow a
 * saved access. Reading tolerates gaps: ApprovalRules carries a known flag next to its keys, and
 * approvalRulesWriteIfChanged checks it before it builds anything. approvalRulesRefusalText closes
 * the path by looking at the outcome of that second write.
 */
#include "features/team/TeamData.h"

#include "core/AppState.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/team/TeamRules.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValueRead.h"
#include "sync/WriteRoad.h"
#include "ui/UserAction.h"

#include <QJsonArray>

namespace kivo {

QCoro::Task<ApprovalRules> loadApprovalRules(AppState &state)
{
    const QueryParams noQuery;
    const OfflineValue answer = co_await loadOfflineValueTold(state, kApprovalSettingsPath, noQuery);
    ApprovalRules rules;
    rules.fromDevice = answer.fromDevice;
    // No value, or one that is not an object, counts as unknown rather than as "no rules".
    // fromDevice is already set and is returned in both cases.
    if (!answer.value || !answer.value->isObject()) {
        rules.known = false;
        co_return rules;
    }
    rules.keys = approvalRuleKeys(answer.value->toObject());
    co_return rules;
}

QCoro::Task<NewMemberStart> loadNewMemberStart(AppState &state)
{
    // The three reads run one after the other. The first two have their own try block, so a failed
    // country read still lets the people load. The rules are read outside both, so an exception
    // from there reaches the caller and no start is returned.
    NewMemberStart start;
    try {
        const ApiResponse settings = co_await state.api().get(kBusinessSettingsPath);
        start.countryCode = newMemberCountryCode(settings.data.toObject());
    } catch (const std::exception &error) {
        qCInfo(lcUi).noquote() << "business settings not read for a new user:" << error.what();
    }
    try {
        const ApiResponse answer = co_await state.api().get(kMembersFromOtherBusinessesPath);
        start.people = asRows(answer.data);
    } catch (const std::exception &error) {
        qCInfo(lcUi).noquote() << "people of other businesses not read:" << error.what();
    }
    const ApprovalRules rules = co_await loadApprovalRules(state);
    start.rules = rules;
    co_return start;
}

QJsonObject approvalSettingsBody(const QStringList &rules)
{
    // Two rules give {"actions": ["a", "b"]}; an empty list gives {"actions": []}, which is still
    // a full body.
    return QJsonObject{{QStringLiteral("actions"), QJsonArray::fromStringList(rules)}};
}

std::optional<ConfirmedWrite> approvalRulesWriteIfChanged(bool viewerIsOwner, const ApprovalRules &loaded,
                                                          const QStringList &edited)
{
    // Unknown rules have empty keys, so comparing them with the edited list would look like a
    // change and overwrite rules nobody has seen.
    if (!viewerIsOwner || !loaded.known || !approvalRulesDiffer(loaded.keys, edited))
        return std::nullopt;
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kApprovalSettingsPath;
    write.body = ApiBody(approvalSettingsBody(edited));
    return write;
}

QString approvalRulesRefusalText(AppState &state, const WriteOutcome &accessWrite)
{
    // An empty text means there is no refusal to tell: either no second write ran, or it ended in
    // some other way.
    if (!accessWrite.next || !accessWrite.next->refused())
        return QString();
    const QString why = actionErrorText(accessWrite.next->failure);
    qCWarning(lcUi).noquote() << "approval rules not saved after an access change:" << why;
    return kivo::tr(state, QStringLiteral("approval_rules_not_saved"), {{QStringLiteral("error"), why}});
}

} // namespace kivo
