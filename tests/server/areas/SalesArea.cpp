// Sales at the point of sale: the best sellers, a sale that takes its goods
// out of stock and leaves a receipt (or, not paid in full, an invoice and a
// customer debt), sales pushed from devices that made them offline, and the
// shop's saved customers that a credit sale is recorded against.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <map>

namespace kivo::test::demo {

// The customer debt of a sale not fully paid, kept in the shared "debts"
// collection (also used by the service sales); its id, or null when the sale
// was paid in full.
QJsonValue addSaleDebt(DemoCall &call, const QJsonObject &body, const QString &saleId, const QString &customerId,
                       const QString &customerName, double total, double paid);

namespace {


// Gives the shop saved customers from the start, since createSale refuses a credit sale without
// one.
void seedCustomers(DemoStore &store)
{
    std::vector<QJsonObject> &contacts = store.records(QString::fromLatin1(kDemoBusinessId), kContacts);
    const QJsonObject seeds[] = {
        QJsonObject{{"id", "c_amina"}, {"name", "Amina Said"}, {"phone", "+255713000111"}, {"kind", "customer"}},
        QJsonObject{{"id", "c_baraka"}, {"name", "Baraka Traders"}, {"phone", ""}, {"kind", "customer"}},
    };
    for (const QJsonObject &seed : seeds) {
        // An id already present is left alone, so a customer already kept is neither doubled nor
        // overwritten.
        if (!findRecord(contacts, textOf(seed.value("id"))))
            contacts.push_back(seed);
    }
}

// The next number of a series ("RCT-", "INV-") over the documents and sales.
QString nextNumber(DemoCall &call, const QString &series)
{
    // Takes the highest number in use plus one rather than a count, so gaps in the series do no
    // harm. With RCT-0007 as the highest, the next is RCT-0008; with none, the series starts at
    // 0001.
    int highest = 0;
    const auto consider = [&](const QJsonValue &value) {
        const QString number = textOf(value);
        // Other series are passed over, and a tail that is not a number reads as 0, which cannot
        // raise the highest.
        if (number.startsWith(series))
            highest = std::max(highest, number.mid(series.size()).toInt());
    };
    for (const QJsonObject &document : call.records(kDocuments))
        consider(document.value("document_number"));
    // Sales must be searched too: one with a balance left has its receipt number only on the sale,
    // because its document carries an INV- number.
    for (const QJsonObject &sale : call.records(kSales))
        consider(sale.value("receipt_number"));
    // Padded with zeros to four digits; from 10000 on, the number simply grows longer.
    return series + QStringLiteral("%1").arg(highest + 1, 4, 10, QLatin1Char('0'));
}

Reply popular(DemoCall &call)
{
    bool ok = false;
    int limit = call.query.queryItemValue("limit").toInt(&ok);
    // A missing limit, one that is not a number and one below 1 all fall back to 12.
    if (!ok || limit < 1)
        limit = 12;
    // Units sold per product, counted over kSales only; the month seeded for the reports lies in
    // kSalesHistory and does not weigh in.
    std::map<QString, double> sold;
    for (const QJsonObject &sale : call.records(kSales)) {
        for (const QJsonValue &item : sale.value("items").toArray())
            sold[textOf(item.toObject().value("product_id"))] += numberOf(item.toObject().value("quantity"));
    }
    std::vector<QJsonObject> rows;
    for (const QJsonObject &product : call.records(kProducts)) {
        // Starts from the present product list, so a sold product that is no longer there is left
        // out, as is one that never sold.
        if (sold[textOf(product.value("id"))] > 0)
            rows.push_back(product);
    }
    // Most units first; products with equal units keep the order of the product list.
    std::stable_sort(rows.begin(), rows.end(), [&sold](const QJsonObject &a, const QJsonObject &b) {
        return sold[textOf(a.value("id"))] > sold[textOf(b.value("id"))];
    });
    // Guarded because resize would otherwise fill a short list up with empty objects.
    if (static_cast<int>(rows.size()) > limit)
        rows.resize(static_cast<std::size_t>(limit));
    return jsonReply(200, rows);
}

// Works in fixed steps: check all lines and the customer, take the stock, store the document, then
// the debt, then the sale. Every refusal lies before the first change, and a new check belongs
// there too.
Reply createSale(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The sale must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QJsonArray items = body.value("items").toArray();
    if (items.isEmpty())
        return detailReply(422, QStringLiteral("Add at least one item"));
    // The product pointers taken below point into this vector, so nothing in this method may add
    // or remove products while they are in use.
    std::vector<QJsonObject> &products = call.records(kProducts);
    // Every line is checked before anything changes.
    double subtotal = 0;
    double cost = 0;
    // Wanted units per product over all lines, so splitting can't exceed the stock: with 5 left,
    // two lines of 3 pass at 3 and are refused at 6.
    std::map<QString, double> wanted;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString id = textOf(item.value("product_id"));
        const double quantity = numberOf(item.value("quantity"));
        if (quantity <= 0)
            return detailReply(422, QStringLiteral("Every item needs a quantity above zero"));
        const QJsonObject *product = findRecord(products, id);
        if (!product)
            return detailReply(404, QStringLiteral("No such product: %1").arg(id));
        wanted[id] += quantity;
        const double available = numberOf(product->value("rezor"));
        // The small margin forgives floating-point error: 0.1 + 0.2 comes out slightly above 0.3
        // and would otherwise be refused against a stock of 0.3.
        if (wanted[id] > available + 1e-9)
            return detailReply(422, QStringLiteral("Not enough stock for %1: %2 left")
                                        .arg(textOf(product->value("name")))
                                        .arg(available));
        subtotal += quantity * numberOf(item.value("unit_price"));
        // The price comes from the request, but the cost comes from the product. It is kept on the
        // sale, so a later change of cost_price does not alter this sale's figure.
        cost += quantity * numberOf(product->value("cost_price"));
    }
    const QString method = textOf(body.value("payment_method"));
    const QString customerId = textOf(body.value("customer_id")).trimmed();
    const QJsonObject *customer = customerId.isEmpty() ? nullptr : findRecord(call.records(kContacts), customerId);
    // A discount larger than the subtotal gives a total of 0, not a negative one.
    const double total = std::max(0.0, money(subtotal - numberOf(body.value("discount"))));
    // Held between 0 and the total: 5000 handed over for 4500 is recorded as 4500, leaving no
    // balance.
    const double paid = std::clamp(numberOf(body.value("amount_paid")), 0.0, total);
    const double balance = money(total - paid);
    // Any unpaid rest makes it a credit sale, whatever method was sent: 2000 of 4500 in "cash"
    // leaves 2500 owed. The method "credit" counts as one even when paid in full.
    const bool credit = method == QLatin1String("credit") || balance > 0;
    if (credit && !customer)
        return detailReply(422, QStringLiteral("Choose a saved customer for a credit sale"));

    // Uses the merged quantities, so a product on several lines is written once. No refusal
    // follows from here on.
    for (const auto &[id, quantity] : wanted) {
        QJsonObject *product = findRecord(products, id);
        product->insert("rezor", numberOf(product->value("rezor")) - quantity);
    }
    const QString now = serverNowUtc().toString(Qt::ISODateWithMs);
    // Taken for every sale, even one whose document becomes an invoice.
    const QString receiptNumber = nextNumber(call, QStringLiteral("RCT-"));
    // The saved customer's name wins over one typed in the request, and a blank one becomes the
    // walk-in name.
    const QString customerName = customer ? textOf(customer->value("name"))
                                          : (textOf(body.value("customer_name")).trimmed().isEmpty()
                                                 ? QStringLiteral("Walk-in customer")
                                                 : textOf(body.value("customer_name")).trimmed());
    // The document gets copies of the lines with a description and a line total added, while the
    // sale keeps the items as they were sent.
    QJsonArray lines;
    for (const QJsonValue &value : items) {
        QJsonObject line = value.toObject();
        const QJsonObject *product = findRecord(products, textOf(line.value("product_id")));
        line.insert("description", product ? product->value("name") : QJsonValue("Product"));
        line.insert("line_total", money(numberOf(line.value("quantity")) * numberOf(line.value("unit_price"))));
        lines.append(line);
    }
    // Decided by the balance, not by credit: a "credit" sale paid in full still gets a receipt.
    const bool invoice = balance > 0;
    // An invoice takes its own INV- number and the agreed due date; a receipt reuses the sale's
    // number and is due today. With 2000 of 4500 paid the status is "partially_paid", whereas the
    // debt of the same sale says "partial".
    QJsonObject document{{"id", newId(QStringLiteral("d_"))},
                         {"document_number", invoice ? nextNumber(call, QStringLiteral("INV-")) : receiptNumber},
                         {"document_type", invoice ? "invoice" : "receipt"},
                         {"customer_name", customerName},
                         {"customer_phone", textOf(body.value("customer_phone"))},
                         {"customer_tax_number", textOf(body.value("customer_tax_number"))},
                         {"issue_date", serverToday().toString(Qt::ISODate)},
                         {"due_date", invoice ? textOf(body.value("credit_due_date")) : serverToday().toString(Qt::ISODate)},
                         {"notes", "Automatically created from a completed transaction."},
                         {"items", lines},
                         {"subtotal", money(subtotal)},
                         {"discount", numberOf(body.value("discount"))},
                         {"tax", 0},
                         {"total", total},
                         {"amount_paid", paid},
                         {"balance_due", balance},
                         {"status", invoice ? (paid > 0 ? "partially_paid" : "unpaid") : "paid"},
                         {"business_name", call.business->name}};
    call.records(kDocuments).push_back(document);

    // Linked to its document by document_id. The method is stored as "credit" whenever the sale
    // counts as one, so a part payment in cash does not appear as "cash".
    QJsonObject sale{{"id", newId(QStringLiteral("s_"))},
                     {"receipt_number", receiptNumber},
                     {"total", total},
                     {"cost_of_goods", money(cost)},
                     {"amount_paid", paid},
                     {"payment_method", credit ? QStringLiteral("credit") : method},
                     {"items", items},
                     {"document_id", document.value("id")},
                     {"device_id", body.value("device_id")},
                     {"recorded_by_user_id", call.user ? call.user->id : QString()},
                     {"created_at", now}};
    QJsonObject answer{{"id", sale.value("id")}, {"receipt_number", receiptNumber}, {"total", total},
                       {"document_id", document.value("id")}};
    // Null when nothing is owed; the lookup below then finds no debt to mark.
    const QJsonValue debtId = addSaleDebt(call, body, sale.value("id").toString(), customerId, customerName, total, paid);
    // The debt of a sale names the id the device gave the write (its
    // Idempotency-Key, or the pushed operation's id) and the device's id of
    // a sale made offline: the device knows by them which debt is its
    // sale's before the answer comes, and after a push or an approval that
    // answered it nothing. An approved sale keeps those of the held write.
    if (QJsonObject *debt = findRecord(call.records(kDebts), textOf(debtId))) {
        // Each id is written only when there is one, so a debt without it lacks the key instead of
        // holding an empty text.
        if (!call.operationKey.isEmpty())
            debt->insert("operation_id", call.operationKey);
        if (!call.deviceId.isEmpty())
            debt->insert("offline_sale_id", call.deviceId);
    }
    // Has to come before push_back, which stores a copy: a debt_id inserted later would not reach
    // the kept sale. A paid sale carries null here.
    sale.insert("debt_id", debtId);
    answer.insert("debt_id", debtId);
    call.records(kSales).push_back(sale);
    return jsonReply(201, answer);
}

// Goes through the ordinary sale route, so stock and customer are judged as they are when the push
// arrives, and a sale made offline can still be refused.
Reply applyPushedSale(DemoCall &call, const PushedOperation &op)
{
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown sale action"));
    // Its debt names the device's sale id and the operation (see createSale).
    return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/sales"), op.payload);
}

// What the owner reviews of a held sale.
std::optional<Reply> describeSale(DemoCall &call, QJsonObject &display)
{
    // Only reads records and fills the display. It refuses an empty sale and an unknown product
    // with the same answers as createSale; stock and the credit customer are judged when
    // createSale itself runs.
    const QJsonObject body = call.bodyObject();
    const QJsonArray items = body.value("items").toArray();
    if (items.isEmpty())
        return detailReply(422, QStringLiteral("Add at least one item"));
    QStringList lines;
    double subtotal = 0;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonObject *product = findRecord(call.records(kProducts), textOf(item.value("product_id")));
        if (!product)
            return detailReply(404, QStringLiteral("No such product: %1").arg(textOf(item.value("product_id"))));
        lines << QStringLiteral("%1 x %2").arg(textOf(item.value("quantity")), textOf(product->value("name")));
        subtotal += numberOf(item.value("quantity")) * numberOf(item.value("unit_price"));
    }
    const QString customerId = textOf(body.value("customer_id")).trimmed();
    const QJsonObject *customer = customerId.isEmpty() ? nullptr : findRecord(call.records(kContacts), customerId);
    // Follows the same order of names as createSale, so the review shows the name that the
    // document will bear.
    const QString name = customer ? textOf(customer->value("name")) : textOf(body.value("customer_name")).trimmed();
    display.insert("Customer", name.isEmpty() ? QStringLiteral("Walk-in customer") : name);
    display.insert("Items", lines.join(QStringLiteral(", ")));
    display.insert("Method", textOf(body.value("payment_method")));
    // The same formula as in createSale, so for the same body the reviewed total is the one the
    // sale will get.
    display.insert("Total", std::max(0.0, money(subtotal - numberOf(body.value("discount")))));
    return std::nullopt;
}

} // namespace

// The next number of a receipt or invoice series of the business, over its
// documents and sales (the service sales number their receipts with it too).
QJsonValue addSaleDebt(DemoCall &call, const QJsonObject &body, const QString &saleId, const QString &customerId,
                       const QString &customerName, double total, double paid)
{
    // Rounded the same way as the balance in createSale, so both agree on whether anything is owed
    // and an invoice always comes with a debt.
    const double balance = money(total - paid);
    if (balance <= 0)
        return QJsonValue::Null;
    // Both amount and original_amount start at the full total, with the part already paid kept
    // apart: 4500, paid 2000, balance 2500, status "partial".
    const QJsonObject debt{{"id", newId(QStringLiteral("debt_"))},
                           {"customer_id", customerId},
                           {"customer_name", customerName},
                           {"customer_phone", textOf(body.value("customer_phone"))},
                           {"amount", total},
                           {"original_amount", total},
                           {"amount_paid", paid},
                           {"balance", balance},
                           {"status", paid > 0 ? "partial" : "unpaid"},
                           {"due_date", textOf(body.value("credit_due_date"))},
                           {"notes", body.value("credit_note")},
                           {"sale_id", saleId}};
    call.records(kDebts).push_back(debt);
    // The id is returned rather than a pointer, and createSale uses it to find the stored debt and
    // add the device's ids.
    return debt.value("id");
}

// Opens the file's own nextNumber to other areas, so that everyone numbering a series counts over
// the same documents and sales.
QString nextSaleDocumentNumber(DemoCall &call, const QString &series)
{
    return nextNumber(call, series);
}

void addSalesArea(DemoRouter &router)
{
    router.seed(seedCustomers);
    router.get(QStringLiteral("/api/v1/products/popular"), popular);
    router.post(QStringLiteral("/api/v1/sales"), createSale);
    // The four names listed are the keys that describeSale inserts in the display; renaming one
    // means changing both places.
    router.hold(QStringLiteral("POST"), QStringLiteral("/api/v1/sales"),
                HoldRule{QStringLiteral("sales"), QStringLiteral("sales.create"), describeSale,
                         {QStringLiteral("Total"), QStringLiteral("Customer"), QStringLiteral("Items"), QStringLiteral("Method")}});
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/sales"),
                   [](DemoCall &call) { return jsonReply(200, call.records(kSales)); });
    // Ties pushed operations of the kind "sale" to applyPushedSale.
    router.onPushed(QStringLiteral("sale"), applyPushedSale);
}

} // namespace kivo::test::demo
