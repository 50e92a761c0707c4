// Table orders of the demo bar: items sent to a table as new lines, the
// counter's approval (giving listed lines and taking a payment, which locks
// a fully paid table), a waiter telling the counter that the customer is
// paying, and the same three changes arriving by the sync push.

#include "server/DemoRouter.h"

#include <QDateTime>

#include <algorithm>

namespace kivo::test::demo {

// Worked out again from lines and payments (the tables area owns the rule).
void recomputeServiceTab(QJsonObject &tab);

namespace {


// The flag is tested as well as the status because clearing an unpaid table sets is_locked while
// its payment_status becomes "cleared", not "paid". lockedTab in ServiceTabsArea.cpp makes the
// same test for changes to single lines, so the two have to stay in step.
bool tabIsLocked(const QJsonObject &tab)
{
    return tab.value("is_locked").toBool() || textOf(tab.value("payment_status")) == QLatin1String("paid");
}

// The label is stored on the tab beside the intent code, so both must be written together. An
// intent not listed here gets a null string.
QString intentLabel(const QString &intent)
{
    if (intent == QLatin1String("cash"))
        return QStringLiteral("Paid now");
    if (intent == QLatin1String("pay_later"))
        return QStringLiteral("Not paid");
    if (intent == QLatin1String("ready_to_pay"))
        return QStringLiteral("Ready to pay");
    return QString();
}

// Adds the items as pending lines. Everything is built in copies of the arrays and written to the
// tab only after the last item passes, so a bad third item leaves the first two unsaved as well.
Reply addLines(DemoCall &call)
{
    QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
    if (!tab)
        return detailReply(404, QStringLiteral("Tab not found"));
    if (tabIsLocked(*tab))
        return detailReply(409, QStringLiteral("This order is paid and locked."));
    const QJsonObject body = call.bodyObject();
    const QJsonArray items = body.value("items").toArray();
    if (items.isEmpty())
        return detailReply(422, QStringLiteral("Add at least one item"));
    // Only these two intents may come with new items. "ready_to_pay" is set by requestPayment
    // alone, and sending more items overwrites it.
    const QString intent = textOf(body.value("payment_intent"));
    if (intent != QLatin1String("cash") && intent != QLatin1String("pay_later"))
        return detailReply(422, QStringLiteral("Choose Paid now or Not paid"));
    const QString counterId = textOf(body.value("target_counter_id"));
    QString counterName;
    // The counter is optional and applies to the whole request: with no id the lines carry no
    // counter fields, while an id that is not found refuses all items.
    if (!counterId.isEmpty()) {
        const QJsonObject *counter = findRecord(call.records(kCounters), counterId);
        if (!counter)
            return detailReply(422, QStringLiteral("Unknown counter"));
        counterName = textOf(counter->value("name"));
    }

    QJsonArray lines = tab->value("lines").toArray();
    QJsonArray created;
    const QString now = nowIso();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const double quantity = numberOf(item.value("quantity"));
        // Written as a negated test so that a NaN is refused along with zero and negative numbers.
        // It runs before the duplicate check, so an item sent again needs a valid quantity too.
        if (!(quantity > 0))
            return detailReply(422, QStringLiteral("Enter a quantity greater than zero."));
        const QString clientId = textOf(item.value("client_id")).trimmed();
        // An item sent again under its client id is the line made the first time.
        const auto known = std::find_if(lines.begin(), lines.end(), [&](const QJsonValue &line) {
            // An empty client id must not match, or each item without one would be taken for an
            // earlier line that also has none. Since lines grows inside the loop, an id repeated
            // within one request is caught too.
            return !clientId.isEmpty() && textOf(line.toObject().value("client_id")) == clientId;
        });
        if (known != lines.end()) {
            created.append(known->toObject());
            continue;
        }
        const QString productId = textOf(item.value("product_id"));
        const QJsonObject *product = findRecord(call.records(QStringLiteral("products")), productId);
        // A price sent with the item wins, even when it is 0. Without one the product's selling
        // price is used, and an unknown product gives 0 rather than an error.
        const double price = item.contains("unit_price") ? numberOf(item.value("unit_price"))
                                                         : (product ? numberOf(product->value("selling_price")) : 0);
        QString name = textOf(item.value("product_name"));
        if (name.isEmpty() && product)
            name = textOf(product->value("name"));
        // The client id doubles as the line's id, so a device that added the line offline can go
        // on naming it by the id it already has. line_total is fixed here, for example 2 x 3000 =
        // 6000, and recompute sums that stored value.
        QJsonObject line{{"id", clientId.isEmpty() ? newId(QStringLiteral("tl_")) : clientId},
                         {"tab_id", tab->value("id")},
                         {"product_id", productId},
                         {"product_name", name},
                         {"quantity", quantity},
                         {"unit_price", price},
                         {"line_total", quantity * price},
                         {"line_status", "pending"},
                         {"client_id", clientId},
                         {"created_at", now}};
        if (!counterId.isEmpty()) {
            line.insert("target_counter_id", counterId);
            line.insert("target_counter_name", counterName);
        }
        lines.append(line);
        created.append(line);
    }
    tab->insert("lines", lines);
    tab->insert("payment_intent", intent);
    tab->insert("payment_intent_label", intentLabel(intent));
    tab->insert("updated_at", now);
    // Must follow the insert of the lines, since totals, waiting_count and payment state are read
    // from the tab itself. The reply then carries the fresh figures.
    recomputeServiceTab(*tab);
    return jsonReply(201, QJsonObject{{"tab", *tab}, {"created_lines", created}});
}

// Gives the listed lines that still wait; the number given.
int giveLines(QJsonObject &tab, const QJsonArray &lineIds, const QString &userId)
{
    QJsonArray lines = tab.value("lines").toArray();
    int given = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject line = lines.at(i).toObject();
        // Lines already given or cancelled are passed over, so a repeated approval keeps the first
        // given_at and given_by. The ids are compared as JSON values, so a number does not match a
        // string id.
        if (!lineIds.contains(line.value("id")) || textOf(line.value("line_status")) != QLatin1String("pending"))
            continue;
        line.insert("line_status", "given");
        line.insert("given_at", nowIso());
        line.insert("given_by", userId);
        lines.replace(i, line);
        ++given;
    }
    tab.insert("lines", lines);
    return given;
}

// The counter approves a table: gives the listed lines and takes a payment
// (a keyed-in amount, or the whole balance), in any combination.
Reply counterApprove(DemoCall &call)
{
    QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
    if (!tab)
        return detailReply(404, QStringLiteral("Tab not found"));
    const QJsonObject body = call.bodyObject();
    const QJsonArray lineIds = body.value("line_ids").toArray();
    const bool fullBalance = body.value("take_full_balance").toBool();
    // The mere presence of "amount" means a payment is intended, so an amount of 0 reaches the
    // amount check and is refused there instead of being ignored.
    const bool paying = fullBalance || body.contains("amount");
    if (lineIds.isEmpty() && !paying)
        return detailReply(422, QStringLiteral("Nothing to approve"));

    // All work is done on a copy that replaces the stored tab at the end. If the payment is
    // refused after the lines were given, the stored table still has them waiting.
    QJsonObject updated = *tab;
    if (!lineIds.isEmpty()) {
        if (tabIsLocked(updated))
            return detailReply(409, QStringLiteral("This order is paid and locked."));
        giveLines(updated, lineIds, call.user->id);
        recomputeServiceTab(updated);
    }
    if (paying) {
        const QString clientId = textOf(body.value("client_id")).trimmed();
        QJsonArray payments = updated.value("payments").toArray();
        // A payment's id is its client id, so the same payment sent again is recognised here. It
        // is then not added a second time, and the request still ends in a 200 with the current
        // tab.
        const bool known = !clientId.isEmpty() && std::any_of(payments.begin(), payments.end(), [&](const QJsonValue &p) {
            return textOf(p.toObject().value("id")) == clientId;
        });
        if (!known) {
            const double balance = numberOf(updated.value("balance"));
            // take_full_balance wins over an amount sent with it. With a balance of 0 the amount
            // becomes 0 and the request is refused below.
            const double amount = fullBalance ? balance : numberOf(body.value("amount"));
            if (!(amount > 0))
                return detailReply(422, QStringLiteral("Enter a valid payment amount"));
            // The small margin absorbs floating-point rounding and matches the one recompute uses
            // to call a table paid. With a balance of 2000, 2000.0005 passes and 2001 is refused.
            if (amount > balance + 0.001)
                return detailReply(422, QStringLiteral("Payment cannot be more than the balance %1").arg(balance, 0, 'f', 2));
            QString method = textOf(body.value("payment_method")).trimmed();
            if (method.isEmpty())
                method = QStringLiteral("cash");
            payments.append(QJsonObject{{"id", clientId.isEmpty() ? newId(QStringLiteral("tp_")) : clientId},
                                        {"tab_id", updated.value("id")},
                                        {"amount", amount},
                                        {"payment_method", method},
                                        {"received_by", call.user->fullName},
                                        {"received_by_user_id", call.user->id},
                                        {"created_at", nowIso()}});
            updated.insert("payments", payments);
            updated.insert("payment_method", method);
        }
    }
    updated.insert("updated_at", nowIso());
    // Brings the new payment into the figures: 2000 paid on a balance of 2000 turns the table to
    // "paid" and locks it. It has to run before the copy is stored and returned.
    recomputeServiceTab(updated);
    *tab = updated;
    return jsonReply(200, QJsonObject{{"tab", updated}});
}

// Refused while a line is still pending, as counted in waiting_count by the last recompute. Only
// the intent changes, which no total depends on, so nothing is worked out again.
Reply requestPayment(DemoCall &call)
{
    QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
    if (!tab)
        return detailReply(404, QStringLiteral("Tab not found"));
    if (numberOf(tab->value("waiting_count")) > 0)
        return detailReply(409, QStringLiteral("The counter must provide all requested items before you can request payment."));
    tab->insert("payment_intent", "ready_to_pay");
    tab->insert("payment_intent_label", intentLabel(QStringLiteral("ready_to_pay")));
    tab->insert("updated_at", nowIso());
    return jsonReply(200, *tab);
}

// A pushed change whose target is already in that state counts as applied.
Reply appliedUnless(const Reply &reply, int alreadyDoneStatus)
{
    // Only the status code is compared, so pass a code that the forwarded route uses for nothing
    // but "already done". The original message is kept as the detail of the 200.
    if (reply.status == alreadyDoneStatus)
        return jsonReply(200, QJsonObject{{"detail", detailOf(reply)}});
    return reply;
}

} // namespace

// The pushed changes are forwarded to the ordinary routes, so an offline change meets the same
// checks as an online one. The mark-given route they need is registered by addServiceTabsArea.
void addServiceTabOrdersArea(DemoRouter &router)
{
    router.post(QStringLiteral("/api/v1/service-tabs/{id}/lines"), addLines);
    router.post(QStringLiteral("/api/v1/service-tabs/{id}/counter-approve"), counterApprove);
    router.post(QStringLiteral("/api/v1/service-tabs/{id}/request-payment"), requestPayment);

    // Items added offline, and lines given offline.
    router.onPushed(QStringLiteral("service_tab_line"), [](DemoCall &call, const PushedOperation &op) {
        // mark-given answers 409 when none of the listed lines could be given, which is what a
        // second push of the same change meets. Turning it into a 200 lets the device count the
        // change as done.
        if (op.action == QLatin1String("mark_given"))
            return appliedUnless(call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/service-tabs/lines/mark-given"),
                                              QJsonObject{{"line_ids", op.payload.value("line_ids")}}),
                                 409);
        if (op.action != QLatin1String("create"))
            return detailReply(422, QStringLiteral("Unknown line action"));
        QJsonObject body = op.payload;
        // The tab id moves from the payload into the path; the rest of the payload is the body
        // addLines expects.
        const QString tabId = textOf(body.take("tab_id"));
        return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/service-tabs/") + tabId + QStringLiteral("/lines"),
                            body);
    });
    // A payment taken offline; its client id keeps it single.
    router.onPushed(QStringLiteral("service_tab_payment"), [](DemoCall &call, const PushedOperation &op) {
        if (op.action != QLatin1String("create"))
            return detailReply(422, QStringLiteral("Unknown payment action"));
        // Only these three fields are passed on, so a push cannot give lines or take the full
        // balance. A key missing from the payload stays out of the body, and without an amount
        // counterApprove answers "Nothing to approve".
        QJsonObject body{{"amount", op.payload.value("amount")},
                         {"payment_method", op.payload.value("payment_method")},
                         {"client_id", op.payload.value("client_id")}};
        // The operation's entity id stands in for a missing client id, so a repeated push still
        // finds the payment recorded the first time.
        if (textOf(body.value("client_id")).isEmpty())
            body.insert("client_id", op.entityId);
        return call.forward(QStringLiteral("POST"),
                            QStringLiteral("/api/v1/service-tabs/") + textOf(op.payload.value("tab_id"))
                                + QStringLiteral("/counter-approve"),
                            body);
    });
}

} // namespace kivo::test::demo
