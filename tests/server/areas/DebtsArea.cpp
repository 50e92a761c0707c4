// Customer debts: the list with its summary, payments (also pushed from
// devices that recorded them offline) and follow-up notes. The debts are the
// ones the sales area opens for credit sales (and the dashboard's seeds).

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace kivo::test::demo {

namespace {


// Rounds to two decimals, so 10.006 becomes 10.01. Sums and differences of doubles pass through
// here before they are stored, which keeps tiny remainders from making a paid debt look open.
double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString nowIso()
{
    return serverNowUtc().toString(Qt::ISODateWithMs);
}

// Either sign is enough, so a debt with nothing left counts as paid even if its status was not
// updated.
bool settled(const QJsonObject &debt)
{
    return textOf(debt.value("status")) == QLatin1String("paid") || numberOf(debt.value("balance")) <= 0;
}

// The balance is tested first, so a debt with nothing left is not overdue even when its status
// still says so. Otherwise the stored status or a passed due date decides.
bool overdue(const QJsonObject &debt, const QDate &today)
{
    if (numberOf(debt.value("balance")) <= 0)
        return false;
    if (textOf(debt.value("status")) == QLatin1String("overdue"))
        return true;
    const QDate due = QDate::fromString(textOf(debt.value("due_date")), Qt::ISODate);
    // A debt due today is not yet overdue. One without a readable due date becomes overdue by its
    // status alone.
    return due.isValid() && due < today;
}

// The debt a payment names: by its id, or by the device id of the sale that
// opened it (a payment queued on the device before its sale's answer was
// read carries that id), whether that sale came pushed, or online and then
// pushed again and found already made.
QJsonObject *findDebt(DemoCall &call, const QString &id)
{
    std::vector<QJsonObject> &debts = call.records(kDebts);
    // The id goes through knownId first, and a direct match on the debt's own id wins over a match
    // through its sale.
    const QString known = knownId(call, id);
    if (QJsonObject *debt = findRecord(debts, known))
        return debt;
    for (QJsonObject &debt : debts) {
        // The empty id is ruled out because it would equal the offline_sale_id of a debt that has
        // none. The first comparison uses the id as sent, the second the one knownId gave.
        if (!id.isEmpty() && (textOf(debt.value("offline_sale_id")) == id || textOf(debt.value("sale_id")) == known))
            return &debt;
    }
    return nullptr;
}

Reply listDebts(DemoCall &call)
{
    const QString status = call.query.queryItemValue("status");
    const QDate today = serverToday();
    QJsonArray rows;
    double outstanding = 0;
    int overdueCount = 0;
    QSet<QString> owing;
    for (const QJsonObject &debt : call.records(kDebts)) {
        // Open, paid and overdue are worked out from balance and date, so a partial debt past its
        // due date appears under overdue. Other values, such as partial, are compared with the
        // stored status.
        const bool wanted = status.isEmpty() || status == QLatin1String("all")
            || (status == QLatin1String("open") && !settled(debt)) || (status == QLatin1String("paid") && settled(debt))
            || (status == QLatin1String("overdue") && !settled(debt) && overdue(debt, today))
            || (status != QLatin1String("open") && status != QLatin1String("paid") && status != QLatin1String("overdue")
                && textOf(debt.value("status")) == status);
        if (!wanted)
            continue;
        rows.append(debt);
        // The summary adds up the rows that passed the filter, so its totals change with the
        // status asked for.
        outstanding += numberOf(debt.value("balance"));
        // A set of names, so several debts under one name count as one customer owing.
        if (numberOf(debt.value("balance")) > 0)
            owing.insert(textOf(debt.value("customer_name")));
        if (overdue(debt, today))
            ++overdueCount;
    }
    const QJsonObject summary{{"total_outstanding", cents(outstanding)},
                              {"customers_owing", static_cast<int>(owing.size())},
                              {"overdue_count", overdueCount}};
    return jsonReply(200, QJsonObject{{"summary", summary}, {"debts", rows}});
}

// The one place that takes money off a debt. It accepts a null debt and answers 404, so callers
// can pass on the result of findDebt unchecked.
Reply pay(DemoCall &call, QJsonObject *debt, const QJsonObject &body)
{
    if (!debt)
        return detailReply(404, QStringLiteral("No such debt"));
    // Rounded before it is checked, so 0.004 becomes 0 and is refused.
    const double amount = cents(numberOf(body.value("amount")));
    const double balance = numberOf(debt->value("balance"));
    // The small margin lets a payment of the full balance through when the stored double lies a
    // hair below the amount.
    if (amount <= 0 || amount > balance + 1e-9)
        return detailReply(422, QStringLiteral("The payment must be above 0 and at most the balance"));
    const double paid = cents(numberOf(debt->value("amount_paid")) + amount);
    const double left = cents(balance - amount);
    debt->insert("amount_paid", paid);
    debt->insert("balance", left);
    // With 5000 paid and 20000 left, paying 8000 gives 13000 paid, 12000 left and partial; paying
    // 20000 gives 25000, 0 and paid. An overdue debt paid in part also turns partial, and
    // overdue() then goes by its due date.
    debt->insert("status", left <= 0 ? QStringLiteral("paid") : QStringLiteral("partial"));
    // toArray gives a copy, so the longer list has to be put back into the debt below or the entry
    // is lost.
    QJsonArray activities = debt->value("activities").toArray();
    activities.append(QJsonObject{{"type", "payment"},
                                  {"amount", amount},
                                  {"note", textOf(body.value("note")).trimmed()},
                                  {"created_at", nowIso()},
                                  {"recorded_by", call.user ? call.user->id : QString()}});
    debt->insert("activities", activities);
    // The collection counts as money taken by whoever recorded it.
    call.records(kSalePayments).push_back(QJsonObject{{"id", newId(QStringLiteral("pay_"))},
                                                      {"label", debt->value("customer_name")},
                                                      {"payment_method", textOf(body.value("payment_method")).isEmpty()
                                                                             ? QStringLiteral("cash")
                                                                             : textOf(body.value("payment_method"))},
                                                      {"amount", amount},
                                                      {"debt_id", debt->value("id")},
                                                      {"recorded_by_user_id", call.user ? call.user->id : QString()},
                                                      {"created_at", nowIso()}});
    return jsonReply(201, *debt);
}

// What the owner reviews of a held debt payment.
std::optional<Reply> describePayment(DemoCall &call, QJsonObject &display)
{
    const QJsonObject *debt = findDebt(call, call.param(0));
    if (!debt)
        return detailReply(404, QStringLiteral("No such debt"));
    // Repeats the limits that pay sets, so the owner is not shown a payment that pay would refuse.
    // The two checks must stay alike.
    const double amount = cents(numberOf(call.bodyObject().value("amount")));
    if (amount <= 0 || amount > numberOf(debt->value("balance")) + 1e-9)
        return detailReply(422, QStringLiteral("The payment must be above 0 and at most the balance"));
    display.insert("Amount", amount);
    display.insert("Customer", debt->value("customer_name"));
    // Shows what is still owed before this payment, not the amount the debt began with.
    display.insert("Debt total", debt->value("balance"));
    return std::nullopt;
}

Reply recordPayment(DemoCall &call)
{
    return pay(call, findDebt(call, call.param(0)), call.bodyObject());
}

// The note and the date are both checked before the debt is changed, so a refused request leaves
// neither a new date nor an entry.
Reply recordFollowUp(DemoCall &call)
{
    QJsonObject *debt = findDebt(call, call.param(0));
    if (!debt)
        return detailReply(404, QStringLiteral("No such debt"));
    const QJsonObject body = call.bodyObject();
    const QString note = textOf(body.value("note")).trimmed();
    if (note.size() < 2)
        return detailReply(422, QStringLiteral("Write what the customer said"));
    const QJsonValue next = body.value("next_due_date");
    // A missing or null date means the due date stays as it is; text that is not a date is
    // refused.
    if (!next.isNull() && !next.isUndefined()) {
        const QDate date = QDate::fromString(textOf(next), Qt::ISODate);
        if (!date.isValid())
            return detailReply(422, QStringLiteral("The new date must be yyyy-MM-dd"));
        debt->insert("due_date", date.toString(Qt::ISODate));
    }
    QJsonArray activities = debt->value("activities").toArray();
    activities.append(QJsonObject{{"type", "follow_up"}, {"note", note}, {"created_at", nowIso()}});
    debt->insert("activities", activities);
    return jsonReply(201, *debt);
}

Reply applyPushedPayment(DemoCall &call, const PushedOperation &op)
{
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown debt payment action"));
    const QString debtId = textOf(op.payload.value("debt_id"));
    // The debt_id in the payload comes first, and the operation's own entity id is used when that
    // is empty. findDebt accepts the device's sale id in both places.
    const QJsonObject *debt = findDebt(call, debtId.isEmpty() ? op.entityId : debtId);
    if (!debt)
        return detailReply(404, QStringLiteral("No such debt"));
    // Through the route, so that the approval rules hold it as they hold one made online.
    return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/debts/%1/payments").arg(textOf(debt->value("id"))),
                        op.payload);
}

} // namespace

void addDebtsArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/debts"), listDebts);
    router.post(QStringLiteral("/api/v1/debts/{id}/payments"), recordPayment);
    // Names the same method and path as the payment route above, which applyPushedPayment forwards
    // to as well.
    router.hold(QStringLiteral("POST"), QStringLiteral("/api/v1/debts/{id}/payments"),
                HoldRule{QStringLiteral("debts"), QStringLiteral("debts.payment"), describePayment});
    router.post(QStringLiteral("/api/v1/debts/{id}/follow-ups"), recordFollowUp);
    router.onPushed(QStringLiteral("debt_payment"), applyPushedPayment);
}

} // namespace kivo::test::demo
