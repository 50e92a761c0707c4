// Purchases from suppliers: each line raises the product's stock (through the
// stock receipt of the inventory area) and moves its buying price to the
// average cost; corrections and voids take the stock back. Purchases made
// offline arrive through the sync push.

#include "server/DemoRouter.h"

#include <QDateTime>

#include <cmath>
#include <map>

namespace kivo::test::demo {

namespace {

// Key of the record collection that the list, create, correct and void code below share; a route
// using another key would not see the same purchases.
const QString kPurchases = QStringLiteral("purchases");

// Gate for correction and void: an owner or a manager passes, and any other role is answered 403
// before the purchase is even looked up.
bool mayChangePurchases(const Member &member)
{
    return isOwner(member) || member.role == QLatin1String("manager");
}

// The lines of a body, or the refusal of the first bad one.
std::optional<Reply> checkLines(DemoCall &call, const QJsonValue &items)
{
    // A missing or non-array "items" is refused like an empty one, so callers can use toArray()
    // afterwards and know they get at least one line.
    if (!items.isArray() || items.toArray().isEmpty())
        return detailReply(422, QStringLiteral("A purchase needs at least one line"));
    for (const QJsonValue &item : items.toArray()) {
        const QJsonObject line = item.toObject();
        const double quantity = numberOf(line.value("quantity"));
        const double cost = numberOf(line.value("unit_cost"));
        // Written as !(x > 0) because every comparison with NaN is false, so NaN is refused here
        // as well; isfinite then stops infinity, which would pass the first test.
        if (!(quantity > 0) || !(cost > 0) || !std::isfinite(quantity) || !std::isfinite(cost))
            return detailReply(422, QStringLiteral("Enter a quantity and a unit cost greater than zero"));
        // createPurchase later uses the product it finds without a null test, so it depends on
        // every product id having been found here.
        if (!findRecord(call.records(kProducts), textOf(line.value("product_id"))))
            return detailReply(404, QStringLiteral("No such product"));
    }
    // An empty result means every line passed. Nothing has been changed up to here, so a refusal
    // leaves stock, costs and purchases as they were.
    return std::nullopt;
}

// The sum is left unrounded: 2 at 1500 and 1 at 500 give 3500. Creation and correction both take
// the total from here, never from the request.
double linesTotal(const QJsonArray &items)
{
    double total = 0;
    for (const QJsonValue &item : items)
        total += numberOf(item.toObject().value("quantity")) * numberOf(item.toObject().value("unit_cost"));
    return total;
}

// Net stock change per product of going from one set of lines to another.
std::map<QString, double> stockChanges(const QJsonArray &before, const QJsonArray &after)
{
    // Keyed by product, so several lines of one product merge into one figure, and operator[]
    // starts a new product at 0. 10 before and 7 after give -3; a product found only in the old
    // lines gives minus its whole quantity.
    std::map<QString, double> changes;
    for (const QJsonValue &item : before)
        changes[textOf(item.toObject().value("product_id"))] -= numberOf(item.toObject().value("quantity"));
    for (const QJsonValue &item : after)
        changes[textOf(item.toObject().value("product_id"))] += numberOf(item.toObject().value("quantity"));
    return changes;
}

// Applies stock changes through the stock correction route (which keeps the
// movements); the first refusal is returned.
std::optional<Reply> applyChanges(DemoCall &call, const std::map<QString, double> &changes, const QString &note)
{
    for (const auto &[productId, delta] : changes) {
        // A product whose quantity did not change is passed over, so no empty correction is sent
        // for it.
        if (delta == 0)
            continue;
        const Reply reply = call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/inventory/adjust"),
                                         QJsonObject{{"product_id", productId}, {"quantity_delta", delta}, {"note", note}});
        // Integer division: 200 to 299 give 2, and anything else counts as a refusal that ends the
        // loop.
        if (reply.status / 100 != 2)
            return reply;
    }
    return std::nullopt;
}

// Checks every line first, then for each line receives the goods and averages the cost, and stores
// the purchase only once all lines are in.
Reply createPurchase(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The purchase must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QJsonValue items = body.value("items");
    if (const auto refused = checkLines(call, items))
        return *refused;
    // Made before the loop because the note of each stock receipt names the purchase.
    const QString id = newId(QStringLiteral("pu_"));
    QJsonArray costUpdates;
    for (const QJsonValue &item : items.toArray()) {
        const QJsonObject line = item.toObject();
        const QString productId = textOf(line.value("product_id"));
        const double quantity = numberOf(line.value("quantity"));
        const double unitCost = numberOf(line.value("unit_cost"));
        QJsonObject *product = findRecord(call.records(kProducts), productId);
        // Has to be read before the receipt raises the stock, or the new goods would count twice
        // in the average. Negative stock counts as 0: with -5 on hand and 10 bought, the divisor
        // would otherwise be 5 instead of 10.
        const double stockBefore = std::max(0.0, numberOf(product->value("rezor")));
        const double costBefore = numberOf(product->value("cost_price"));
        // The goods come in as a stock receipt.
        const Reply received = call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/inventory/rezor-in"),
                                            QJsonObject{{"product_id", productId},
                                                        {"quantity", quantity},
                                                        {"unit_cost", unitCost},
                                                        {"note", QStringLiteral("Purchase %1").arg(id)}});
        if (received.status / 100 != 2)
            return received;
        // Looked up again because a pointer into the records vector holds only until that vector
        // changes, and the forwarded route ran in between.
        product = findRecord(call.records(kProducts), productId);
        // Average weighted by quantity: 10 on hand at 100 plus 20 bought at 110 give 3200 / 30,
        // kept as 106.67. The divisor is above zero since checkLines demands a positive quantity.
        // A second line of the same product starts from the cost the first one left.
        const double average = (stockBefore * costBefore + quantity * unitCost) / (stockBefore + quantity);
        product->insert("cost_price", std::round(average * 100) / 100);
        costUpdates.append(QJsonObject{{"product_id", productId},
                                       {"previous_cost", costBefore},
                                       {"purchase_cost", unitCost},
                                       {"average_cost", product->value("cost_price")}});
    }
    const double total = linesTotal(items.toArray());
    QJsonObject purchase{{"id", id},
                         {"invoice_number", body.value("invoice_number")},
                         {"items", items},
                         {"total", total},
                         {"total_amount", total},
                         {"user_id", call.user ? call.user->id : QString()},
                         {"created_at", serverNowUtc().toString(Qt::ISODateWithMs)}};
    call.records(kPurchases).push_back(purchase);
    // A copy, so that cost_updates goes out with the answer but is not kept in the stored
    // purchase.
    QJsonObject answer = purchase;
    answer.insert("cost_updates", costUpdates);
    return jsonReply(201, answer);
}

// Moves only the difference in stock between the old and the new lines; nothing here writes
// cost_price.
Reply correctPurchase(DemoCall &call)
{
    if (!mayChangePurchases(*call.member))
        return detailReply(403, QStringLiteral("Only an owner or manager can correct a purchase"));
    QJsonObject *purchase = findRecord(call.records(kPurchases), call.param(0));
    if (!purchase)
        return detailReply(404, QStringLiteral("No such purchase"));
    const QJsonObject body = call.bodyObject();
    const QJsonValue items = body.value("items");
    if (const auto refused = checkLines(call, items))
        return *refused;
    const auto changes = stockChanges(purchase->value("items").toArray(), items.toArray());
    // Stock goes first: if a change is refused, the purchase record still holds its old lines.
    if (const auto refused = applyChanges(call, changes, QStringLiteral("Purchase %1 corrected").arg(call.param(0))))
        return *refused;
    purchase = findRecord(call.records(kPurchases), call.param(0));
    // A body without invoice_number removes the stored one, since inserting an undefined value
    // into a QJsonObject takes the key out. The id, user and creation time stay.
    purchase->insert("invoice_number", body.value("invoice_number"));
    purchase->insert("items", items);
    purchase->insert("total", linesTotal(items.toArray()));
    purchase->insert("total_amount", linesTotal(items.toArray()));
    return jsonReply(200, *purchase);
}

Reply voidPurchase(DemoCall &call)
{
    if (!mayChangePurchases(*call.member))
        return detailReply(403, QStringLiteral("Only an owner or manager can void a purchase"));
    std::vector<QJsonObject> &purchases = call.records(kPurchases);
    const QJsonObject *purchase = findRecord(purchases, call.param(0));
    if (!purchase)
        return detailReply(404, QStringLiteral("No such purchase"));
    // With no lines afterwards, every product gets minus what was bought: a purchase of 12 sends
    // -12.
    const auto changes = stockChanges(purchase->value("items").toArray(), QJsonArray());
    if (const auto refused = applyChanges(call, changes, QStringLiteral("Purchase %1 voided").arg(call.param(0))))
        return *refused;
    std::vector<QJsonObject> &rows = call.records(kPurchases);
    // Runs after the stock was taken back, so a refused change leaves the purchase in place. The
    // pointer found earlier must not be used past this erase.
    std::erase_if(rows, [&](const QJsonObject &row) { return textOf(row.value("id")) == call.param(0); });
    return jsonReply(200, QJsonObject{{"id", call.param(0)}, {"voided", true}});
}

// Sends the pushed payload through the ordinary create route, so an offline purchase meets the
// same checks and cost averaging as one made online.
Reply applyPushedPurchase(DemoCall &call, const PushedOperation &op)
{
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown purchase action"));
    return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/purchases"), op.payload);
}

} // namespace

void addPurchasesArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/purchases"), [](DemoCall &call) { return jsonReply(200, call.records(kPurchases)); });
    router.post(QStringLiteral("/api/v1/purchases"), createPurchase);
    router.put(QStringLiteral("/api/v1/purchases/{id}"), correctPurchase);
    router.del(QStringLiteral("/api/v1/purchases/{id}"), voidPurchase);
    // Ties pushed operations of the kind "purchase" to the handler above.
    router.onPushed(QStringLiteral("purchase"), applyPushedPurchase);
}

} // namespace kivo::test::demo
