#include "features/team/TeamData.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/team/TeamRules.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/UserAction.h"

#include <QJsonArray>

namespace kivo {

QCoro::Task<ApprovalRules> loadApprovalRules(AppState &state)
{
    const std::optional<QJsonObject> answer = co_await loadOfflineJson(state, kApprovalSettingsPath);
    ApprovalRules rules;
    if (!answer) {
        rules.known = false;
        co_return rules;
    }
    rules.keys = approvalRuleKeys(*answer);
    co_return rules;
}

QJsonObject approvalSettingsBody(const QStringList &rules)
{
    return QJsonObject{{QStringLiteral("actions"), QJsonArray::fromStringList(rules)}};
}

QCoro::Task<QString> saveApprovalRulesIfChanged(AppState &state, bool viewerIsOwner, ApprovalRules loaded,
                                                QStringList edited)
{
    if (!viewerIsOwner || !loaded.known || !approvalRulesDiffer(loaded.keys, edited))
        co_return QString();
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kApprovalSettingsPath;
    write.body = ApiBody(approvalSettingsBody(edited));
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!outcome.refused())
        co_return QString();
    const QString why = actionErrorText(outcome.failure);
    qCWarning(lcUi).noquote() << "approval rules not saved after an access change:" << why;
    co_return kivo::tr(state, QStringLiteral("approval_rules_not_saved"), {{QStringLiteral("error"), why}});
}

} // namespace kivo
