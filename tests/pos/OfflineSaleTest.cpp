/*
 * Checks what a sale leaves on the device when it is written offline, and how it reaches the
 * server afterwards. The first tests build their input with Fixture::sale, pass it to
 * writeOfflineSale and read the tables back: a sale, a movement per line, a document, a queue
 * entry and, where money is owed, a debt. These are written together or not at all. The last two
 * tests run the same sale through the write road against scripted HTTP answers, where it is either
 * sent by its own request or kept and pushed later under the same operation id.
 */
#include "sync/OfflineSale.h"
#include "features/pos/PosRules.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "features/pos/PosData.h"
#include "features/pos/PosRules.h"
#include "sync/BackgroundSync.h"
#include "sync/WriteRoad.h"
#include "support/TestApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Its first six characters in upper case end the offline receipt number, giving 9F1C2A. The debt
// is recorded under this same id and the document under the id with "doc_" in front, so the two
// never clash.
const QString kSaleId = QStringLiteral("9f1c2a7e-1111-4000-8000-000000000001");

// Each instance has its own TestApp and thus its own tables, which lets loops write the same sale
// id once per case.
struct Fixture {
    TestApp app;
    AppDatabase &db() { return app.state->database(); }

    // Takes the cart through the point of sale's own steps, so lines, figures and payload agree
    // with each other. The cart comes to 3 x 2000 + 1 x 4000 = 10000, and received decides how
    // much of it stays open: 4000 leaves 6000. Nothing is written here; the caller passes the
    // result on.
    OfflineSaleInput sale(const QString &received, const QString &category, const QString &customerName,
                          std::optional<QString> customerId)
    {
        // pB has no name, which makes its document line fall back to "Product".
        const QHash<QString, QJsonObject> byId{
            {"pA", QJsonObject{{"id", "pA"}, {"name", "Sugar"}, {"selling_price", 2000}, {"rezor", 10}}},
            {"pB", QJsonObject{{"id", "pB"}, {"selling_price", 4000}, {"rezor", 10}}}};
        PosCart cart;
        cart.set("pA", 3);
        cart.set("pB", 1);
        const std::vector<SaleLine> lines = saleLines(cart, byId);
        const SaleFigures figures = saleFigures(cartTotal(cart, byId), "0", received, category);
        SaleInputs inputs;
        inputs.category = category;
        inputs.customerName = customerName;
        inputs.savedCustomerId = customerId;
        inputs.customerPhone = customerId ? "+255713000111" : "";
        // Comes back as the due date of the debt when the sale leaves one.
        inputs.promisedDate = QDate(2024, 4, 5);
        OfflineSaleInput in;
        in.businessId = "b1";
        in.saleId = kSaleId;
        in.operationId = "op-1";
        in.payload = salePayload(lines, figures, inputs, "dev-1");
        in.lines = lines;
        in.due = figures.due;
        in.customerName = customerName;
        in.productsById = byId;
        // A local time, as both the receipt number and the document's issue date are expected to
        // carry this calendar day.
        in.now = QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime);
        return in;
    }

    // Compares the id alone and not the business. An empty optional means that no such record
    // exists, which the tests use to show that a debt was not written.
    std::optional<QJsonObject> record(const QString &id)
    {
        for (const LocalRecord &r : db().localRecords.select()) {
            if (r.id == id)
                return jsonObjectFromText(r.payloadJson);
        }
        return std::nullopt;
    }
};

} // namespace

TEST(OfflineSale, ACashSaleWritesSaleMovementsDocumentAndQueueTogether)
{
    Fixture f;
    // The money received equals the total, so nothing stays open and the document is a paid
    // receipt.
    const OfflineSaleInput in = f.sale("10000", "cash", "", std::nullopt);
    // The number is made from the day and the sale's id, without asking the server: OFF, then
    // 20240306, then 9F1C2A.
    EXPECT_EQ(writeOfflineSale(f.db(), in), "OFF-20240306-9F1C2A");

    const auto sales = f.db().localSales.select();
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].total, 10000);
    EXPECT_EQ(sales[0].receiptNumber, "OFF-20240306-9F1C2A");
    const auto movements = f.db().localRezorMovements.select();
    ASSERT_EQ(movements.size(), 2u);
    EXPECT_EQ(movements[0].productId, "pA");
    // Goods sold leave the stock, so the quantity is negative. The movements follow the order of
    // the lines, pA with 3 and pB with 1.
    EXPECT_EQ(movements[0].quantity, -3);
    EXPECT_EQ(movements[1].quantity, -1);
    EXPECT_EQ(movements[1].referenceId, kSaleId);
    EXPECT_EQ(movements[1].type, "sale");
    // The deltas are what the device adds to the last known stock, so pA's 10 would be shown as 7
    // until the sale has reached the server.
    EXPECT_EQ(f.db().rezorDeltasByProductId("b1").value("pA"), -3);

    EXPECT_FALSE(f.record(kSaleId).has_value()); // no debt for a cash sale
    const std::optional<QJsonObject> doc = f.record("doc_" + kSaleId);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->value("document_type"), "receipt");
    EXPECT_EQ(doc->value("status"), "paid");
    // A blank customer name is replaced in the document.
    EXPECT_EQ(doc->value("customer_name"), "Walk-in customer");
    EXPECT_EQ(doc->value("issue_date"), "2024-03-06");
    const QJsonArray items = doc->value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value("description"), "Sugar");
    EXPECT_EQ(items[1].toObject().value("description"), "Product");
    EXPECT_EQ(items[0].toObject().value("line_total").toDouble(), 6000);

    const auto queued = f.db().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operationId, "op-1");
    EXPECT_EQ(queued[0].entityType, "sale");
    EXPECT_EQ(queued[0].entityId, kSaleId);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].baseVersion, 0);
    // Parsed objects are compared, so the order of keys in the stored text does not matter, but
    // each value must be the one the sale was confirmed with.
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), in.payload);
}

TEST(OfflineSale, CreditSalesKeepADebtAndTheRightDocument)
{
    struct Case {
        const char *received, *category;
        QString debtStatus;
        double balance;
        QString docType, docStatus;
    };
    // The two statuses follow different questions. In these cases the debt is partial as soon as
    // some money was received, even when 10000 of 10000 leaves a balance of 0, and unpaid when
    // none was. The document goes by the balance: 10000 - 4000 = 6000 makes an unpaid invoice, and
    // 0 makes a paid receipt. The first case also shows that a cash sale gives a debt when money
    // is missing.
    const Case cases[] = {
        {"4000", "cash", "partial", 6000, "invoice", "unpaid"},   // part paid
        {"0", "credit", "unpaid", 10000, "invoice", "unpaid"},    // nothing paid
        {"10000", "credit", "partial", 0, "receipt", "paid"},     // credit chosen, paid in full
    };
    for (const Case &c : cases) {
        // A new fixture is needed for each case because the sale id repeats: the document's id
        // would already be taken in a shared database.
        Fixture f;
        writeOfflineSale(f.db(), f.sale(c.received, c.category, "Amina Said", QString("c_amina")));
        const std::optional<QJsonObject> debt = f.record(kSaleId);
        ASSERT_TRUE(debt.has_value()) << c.received;
        EXPECT_EQ(debt->value("customer_id"), "c_amina");
        EXPECT_EQ(debt->value("customer_name"), "Amina Said");
        EXPECT_EQ(debt->value("original_amount").toDouble(), 10000);
        EXPECT_EQ(debt->value("balance").toDouble(), c.balance) << c.received;
        EXPECT_EQ(debt->value("status").toString(), c.debtStatus) << c.received;
        EXPECT_EQ(debt->value("due_date"), "2024-04-05");
        EXPECT_TRUE(debt->value("pending_offline").toBool());
        const std::optional<QJsonObject> doc = f.record("doc_" + kSaleId);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->value("document_type").toString(), c.docType) << c.received;
        EXPECT_EQ(doc->value("status").toString(), c.docStatus) << c.received;
        EXPECT_EQ(doc->value("balance_due").toDouble(), c.balance) << c.received;
        EXPECT_EQ(doc->value("customer_name"), "Amina Said");
    }
}

TEST(OfflineSale, AFailedWriteLeavesNothing)
{
    Fixture f;
    // The document's id is taken: the fourth write fails after three went in.
    f.db().saveLocalRecord("b1", "doc_" + kSaleId, "document", QJsonObject{{"id", "other"}});
    EXPECT_THROW(writeOfflineSale(f.db(), f.sale("4000", "cash", "Amina Said", QString("c_amina"))), DatabaseError);
    // What went in before the clash has to be undone with the rest. A sale left without its queue
    // entry would never reach the server, and movements left behind would lower the stock for a
    // sale that does not exist.
    EXPECT_TRUE(f.db().localSales.select().empty());
    EXPECT_TRUE(f.db().localRezorMovements.select().empty());
    EXPECT_TRUE(f.db().syncQueue.select().empty());
    EXPECT_FALSE(f.record(kSaleId).has_value());
}

// The document keeps names as they were typed, whatever characters they
// hold, and figures as they were worked out; a phone nobody gave is left out.
TEST(OfflineSale, TheDocumentKeepsNamesAndFiguresAsTheyWere)
{
    struct Case {
        const char *name;
        QString productName;
        QString customerName;
        double quantity;
        double unitPrice;
        QString phone; // empty: none given
    };
    // The texts hold what JSON has to escape or encode: quotes, backslashes, line breaks, a
    // control character and characters beyond ASCII, one of them outside the 16-bit range. The
    // figures hold fractions, as in 0.25 x 1234.5 = 308.625, and large whole numbers, as in 10000
    // x 120000 = 1200000000, where a shortened number format would lose digits or change the form.
    const std::vector<Case> cases{
        {"plain", "Sugar", "Amina Said", 3, 2000, ""},
        {"quotes and backslashes", "Rice \"Pishori\" 5\\10 kg", "O'Neil \"Big\" Traders", 0.25, 1234.5, "+255713000111"},
        {"control characters", "Line one\nLine two\tTabbed\r\x01", "Tab\there", 1.5, 0.1, ""},
        {"beyond ASCII", QString::fromUtf8("Sukari ya miwa — ñandú 漢字 🍚"), QString::fromUtf8("Zoë Ångström"), 2, 999999.99, ""},
        {"whole figures, short and with many zeros", "Cement", "Juma", 10000, 120000, ""},
        {"whole figures, odd digits", "Nails", "Juma", 7, 4321, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        OfflineSaleInput in = f.sale("100000000", "cash", c.customerName, std::nullopt);
        // Lines and products are replaced after the payload was made, so the payload still
        // describes the cart from sale(). The items checked below can therefore only come from
        // these two fields.
        in.lines = {SaleLine{QStringLiteral("pA"), c.quantity, c.unitPrice}};
        in.productsById = {{"pA", QJsonObject{{"id", "pA"}, {"name", c.productName}}}};
        // Has to follow the replaced line; the value from sale() would still be 10000.
        in.due = c.quantity * c.unitPrice;
        // With no phone the key is removed and not just left blank, and the document must then
        // lack the key as well.
        if (c.phone.isEmpty())
            in.payload.remove("customer_phone");
        else
            in.payload.insert("customer_phone", c.phone);
        writeOfflineSale(f.db(), in);

        const std::optional<QJsonObject> doc = f.record("doc_" + kSaleId);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->value("customer_name").toString(), c.customerName);
        // Exact equality is fair here: the same multiplication gives the same double, and the
        // stored text must bring it back without loss.
        EXPECT_EQ(doc->value("total").toDouble(), c.quantity * c.unitPrice);
        EXPECT_EQ(doc->contains("customer_phone"), !c.phone.isEmpty());
        // A missing key also reads as empty text, so it is the check for the key's presence above
        // that tells a missing phone from a blank one.
        EXPECT_EQ(doc->value("customer_phone").toString(), c.phone);
        EXPECT_EQ(doc->value("id").toString(), "doc_" + kSaleId);
        EXPECT_TRUE(doc->value("pending_offline").toBool());
        const QJsonArray items = doc->value("items").toArray();
        ASSERT_EQ(items.size(), 1);
        const QJsonObject item = items[0].toObject();
        EXPECT_EQ(item.value("description").toString(), c.productName);
        EXPECT_EQ(item.value("product_id").toString(), "pA");
        EXPECT_EQ(item.value("quantity").toDouble(), c.quantity);
        EXPECT_EQ(item.value("unit_price").toDouble(), c.unitPrice);
        EXPECT_EQ(item.value("line_total").toDouble(), c.quantity * c.unitPrice);
    }
}

namespace {

// A cash sale confirmed at the point of sale by user u1 of business b1, as
// the page hands it to the write road.
struct RoadSale {
    TestApp app;
    ConfirmedWrite write;

    RoadSale()
    {
        await(app.state->sessionProvider.set(Session{QStringLiteral("tok-1"), QStringLiteral("b1"), QStringLiteral("u1")}));
        // The temporary fixture serves only to build the input. It is returned by value, and
        // nothing is written to that fixture's database.
        OfflineSaleInput in = Fixture().sale("10000", "cash", "", std::nullopt);
        // Business and operation id are left blank at this point. The operation id in use is the
        // one that the outcome reports.
        in.businessId.clear();
        in.operationId.clear();
        write = posSaleWrite(in.payload, in);
    }
    AppDatabase &db() { return app.state->database(); }
    WriteOutcome confirm() { return await(app.state->writes().run(write)); }
    // The operations of the one push request sent, by operation id.
    QHash<QString, QJsonObject> pushedOperations()
    {
        const auto pushes = app.http->requestsTo("POST", "/api/v1/sync/push");
        EXPECT_EQ(pushes.size(), 1u);
        QHash<QString, QJsonObject> operations;
        // An ASSERT cannot be used in a function that returns a value, so the failed expectation
        // above does not end it. This return keeps the access to the first push within bounds.
        if (pushes.empty())
            return operations;
        for (const QJsonValue &op : QJsonDocument::fromJson(pushes[0].body).object().value("operations").toArray())
            operations.insert(op.toObject().value("operation_id").toString(), op.toObject());
        return operations;
    }
};

// Confirms just the listed operations. An operation that is pushed but not listed gets no result
// from the server.
QJsonObject pushAnswer(const QStringList &applied)
{
    QJsonArray results;
    for (const QString &id : applied)
        results.append(QJsonObject{{"operation_id", id}, {"status", "applied"}});
    return QJsonObject{{"results", results}};
}

} // namespace

// While the road sends a confirmed sale itself, the queue's turn before it
// pushes only what waited before: the sale reaches the server once, by its
// own request, even from a server that ignores the Idempotency-Key.
TEST(OfflineSale, TheQueuesTurnLeavesTheConfirmedSaleToItsOwnRequest)
{
    RoadSale s;
    // Queued before the sale is confirmed, for the same business and user as the session, so it is
    // what the queue finds waiting at its turn.
    s.db().enqueue("create", "b1", "sale-0", "sale", QJsonObject{{"total", 800}}, 0, "op-earlier", std::nullopt, "u1");
    s.app.http->on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    s.app.http->on("POST", "/api/v1/sync/push", FakeAnswer::json(200, pushAnswer({"op-earlier"})));
    s.app.http->on("POST", "/api/v1/sales", FakeAnswer::json(201, QJsonObject{{"receipt_number", "RCT-1"}}));

    const WriteOutcome outcome = s.confirm();
    EXPECT_EQ(outcome.end, WriteEnd::Sent);
    EXPECT_EQ(s.pushedOperations().keys(), QList<QString>{"op-earlier"});
    EXPECT_EQ(s.app.http->requestsTo("POST", "/api/v1/sales").size(), 1u);
    // The earlier operation is left out of the condition because its row is not the point; any
    // other row would be the sale waiting to be sent a second time.
    EXPECT_TRUE(s.db().syncQueue.select(Condition::notEquals("operation_id", "op-earlier")).empty());
    // A sale that the server took leaves no offline copy, which would otherwise be counted next to
    // the server's own.
    EXPECT_TRUE(s.db().localSales.select().empty());
}

// A sale kept on the device goes up with the later push as its request
// carried it: the same text, under the request's Idempotency-Key, with the
// reason it waited.
TEST(OfflineSale, AKeptSaleGoesUpAsItsRequestCarriedIt)
{
    RoadSale s;
    // Only the sale's own request has an answer here, a refused connection. The answers for the
    // push are added after the sale has been kept.
    s.app.http->on("POST", "/api/v1/sales", FakeAnswer::fail(FakeFailure::refused));
    const WriteOutcome outcome = s.confirm();
    ASSERT_EQ(outcome.end, WriteEnd::Kept);
    EXPECT_TRUE(outcome.keptValue.startsWith("OFF-"));
    const auto posts = s.app.http->requestsTo("POST", "/api/v1/sales");
    // The number of attempts is left open, as a refused request may be tried again; the first one
    // is used for the comparison.
    ASSERT_FALSE(posts.empty());
    const auto queued = s.db().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].error.value_or(QString()).startsWith("did not reach the server"));

    s.app.http->on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    s.app.http->on("POST", "/api/v1/sync/push", FakeAnswer::json(200, pushAnswer({outcome.operationId})));
    // The returned count is the number of operations that went through, here the one kept sale.
    EXPECT_EQ(await(s.app.state->sync().pushPending()), 1);
    const QHash<QString, QJsonObject> pushed = s.pushedOperations();
    ASSERT_TRUE(pushed.contains(outcome.operationId));
    const QJsonObject op = pushed.value(outcome.operationId);
    EXPECT_EQ(op.value("entity_type"), "sale");
    EXPECT_EQ(op.value("base_version").toInt(), 0);
    EXPECT_EQ(op.value("payload").toObject(), QJsonDocument::fromJson(posts[0].body).object());
    // Stricter than the parsed comparison above, which would accept other spacing or number
    // formats: the push body must contain the very bytes of the first request.
    EXPECT_TRUE(s.app.http->requestsTo("POST", "/api/v1/sync/push")[0].body.contains(posts[0].body));
    // The request's key and the queued operation share one id. If the first request had arrived
    // and just its answer was lost, a server that honours the key can recognise the later push as
    // the same sale.
    EXPECT_EQ(headerValue(posts[0].headers, "Idempotency-Key"), outcome.operationId.toLatin1());
}
