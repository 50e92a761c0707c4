// The finance setup of the finance businesses ("Demo Akiba", "Demo Mikopo"
// and any other): GET and PUT /api/v1/finance/setup, kept in memory per
// business (the loan settings are the lending area's). A switch per
// business makes PUT answer 404, as a server without that route does:
// PUT /api/v1/demo/switches/finance-setup-put-missing {"on": true} (the
// owner of the business; {"on": false} turns it off).

#include "server/DemoRouter.h"

#include <QJsonArray>

#include <cmath>

namespace kivo::test::demo {

namespace {

const QString kSetup = QStringLiteral("finance_setup");
const QString kSwitches = QStringLiteral("finance_setup_switches");

bool putIsMissing(DemoCall &call)
{
    const std::vector<QJsonObject> &rows = call.records(kSwitches);
    return !rows.empty() && rows.front().value(QStringLiteral("put_missing")).toBool();
}

Reply getSetup(DemoCall &call)
{
    const std::vector<QJsonObject> &rows = call.records(kSetup);
    return jsonReply(200, rows.empty() ? QJsonObject() : rows.front());
}

Reply putSetup(DemoCall &call)
{
    if (putIsMissing(call))
        return detailReply(404, QStringLiteral("Not Found"));
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The finance setup must be a JSON object"));
    if (!isOwner(*call.member))
        return detailReply(403, QStringLiteral("Only the owner changes the finance setup"));
    const QJsonObject body = call.bodyObject();
    QJsonObject setup = call.records(kSetup).empty() ? QJsonObject() : call.records(kSetup).front();
    for (const char *key : {"lending_capital", "operating_capital", "reserve_fund", "monthly_income", "monthly_budget",
                            "default_loan_interest_rate", "default_loan_tax_rate", "late_penalty_rate",
                            "loan_due_reminder_days"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0)
            return detailReply(422, QStringLiteral("%1 must be a number of 0 or more").arg(QLatin1String(key)));
        setup.insert(QLatin1String(key), value);
    }
    if (body.contains(QStringLiteral("entry_categories"))) {
        QJsonArray categories;
        for (const QJsonValue &value : body.value(QStringLiteral("entry_categories")).toArray()) {
            const QString text = textOf(value).trimmed();
            if (!text.isEmpty())
                categories.append(text);
        }
        setup.insert(QStringLiteral("entry_categories"), categories);
    }
    call.records(kSetup) = {setup};
    return jsonReply(200, setup);
}

} // namespace

void addFinanceSetupArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/finance/setup"), getSetup);
    router.put(QStringLiteral("/api/v1/finance/setup"), putSetup);
    router.put(QStringLiteral("/api/v1/demo/switches/finance-setup-put-missing"), [](DemoCall &call) {
        if (!isOwner(*call.member))
            return detailReply(403, QStringLiteral("Only the owner turns switches"));
        const bool on = call.bodyObject().value(QStringLiteral("on")).toBool();
        call.records(kSwitches) = {QJsonObject{{"put_missing", on}}};
        return jsonReply(200, QJsonObject{{"put_missing", on}});
    });
}

} // namespace kivo::test::demo
