// Operating costs: expenses recorded online or pushed from devices that
// recorded them offline, edited and deleted by owners and managers.

#include "server/DemoRouter.h"

#include <QDateTime>

#include <cmath>

namespace kivo::test::demo {

namespace {

// Keeps expenses as JSON rows and serves their listing, creation, editing and deletion. Creating
// and editing share one step that checks the body and fills a row, so the same rules hold for
// both. Editing and deleting first ask for an owner or manager, while creating has no role test
// here. An expense pushed by a device is forwarded to the ordinary create route and meets the same
// checks.
const QString kExpenses = QStringLiteral("expenses");

bool mayChangeExpenses(const Member &member)
{
    return isOwner(member) || member.role == QLatin1String("manager");
}

// The expense fields of a body, or the refusal.
std::optional<Reply> takeFields(DemoCall &call, QJsonObject &expense)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The expense must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QString category = textOf(body.value("category")).trimmed();
    const double amount = numberOf(body.value("amount"));
    if (category.isEmpty())
        return detailReply(422, QStringLiteral("Enter a category"));
    // Written as a negated comparison so that NaN is refused too, since NaN > 0 is false; infinity
    // passes that test and is caught by isfinite.
    if (!(amount > 0) || !std::isfinite(amount))
        return detailReply(422, QStringLiteral("Enter an amount greater than zero"));
    const QString propertyId = textOf(body.value("property_id"));
    // Stays null for an expense without a property. Otherwise the name is copied into the expense,
    // so a later change to the property does not reach it.
    QJsonValue propertyName(QJsonValue::Null);
    if (!propertyId.isEmpty()) {
        const QJsonObject *property = findRecord(call.records(QStringLiteral("properties")), propertyId);
        if (!property)
            return detailReply(404, QStringLiteral("No such property"));
        propertyName = property->value("name");
    }
    // Nothing is written before this point, so a refusal leaves the caller's expense unchanged.
    expense.insert("category", category);
    expense.insert("description", textOf(body.value("description")).trimmed());
    expense.insert("amount", amount);
    expense.insert("property_id", propertyId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(propertyId));
    expense.insert("property_name", propertyName);
    return std::nullopt;
}

Reply createExpense(DemoCall &call)
{
    QJsonObject expense{{"id", newId(QStringLiteral("ex_"))}};
    if (const auto refused = takeFields(call, expense))
        return *refused;
    // A call without a user is recorded with an empty user_id.
    expense.insert("user_id", call.user ? call.user->id : QString());
    expense.insert("created_at", serverNowUtc().toString(Qt::ISODateWithMs));
    call.records(kExpenses).push_back(expense);
    return jsonReply(201, expense);
}

Reply editExpense(DemoCall &call)
{
    if (!mayChangeExpenses(*call.member))
        return detailReply(403, QStringLiteral("Only an owner or manager can edit an expense"));
    QJsonObject *expense = findRecord(call.records(kExpenses), call.param(0));
    if (!expense)
        return detailReply(404, QStringLiteral("No such expense"));
    // The changes go into a copy: id, user_id and created_at survive because takeFields sets only
    // its own fields, and a refusal leaves the stored row alone. The row is looked up again for
    // the write, since takeFields also goes through the call's records.
    QJsonObject edited = *expense;
    if (const auto refused = takeFields(call, edited))
        return *refused;
    *findRecord(call.records(kExpenses), call.param(0)) = edited;
    return jsonReply(200, edited);
}

Reply deleteExpense(DemoCall &call)
{
    if (!mayChangeExpenses(*call.member))
        return detailReply(403, QStringLiteral("Only an owner or manager can delete an expense"));
    std::vector<QJsonObject> &rows = call.records(kExpenses);
    if (!findRecord(rows, call.param(0)))
        return detailReply(404, QStringLiteral("No such expense"));
    std::erase_if(rows, [&](const QJsonObject &row) { return textOf(row.value("id")) == call.param(0); });
    return jsonReply(200, QJsonObject{{"id", call.param(0)}, {"deleted", true}});
}

Reply applyPushedExpense(DemoCall &call, const PushedOperation &op)
{
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown expense action"));
    // The reply of the create route is passed back as it is, refusals included.
    return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/expenses"), op.payload);
}

} // namespace

void addExpensesArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/expenses"), [](DemoCall &call) { return jsonReply(200, call.records(kExpenses)); });
    router.post(QStringLiteral("/api/v1/expenses"), createExpense);
    router.put(QStringLiteral("/api/v1/expenses/{id}"), editExpense);
    router.del(QStringLiteral("/api/v1/expenses/{id}"), deleteExpense);
    router.onPushed(QStringLiteral("expense"), applyPushedExpense);
}

} // namespace kivo::test::demo
