// The rules beside the purchases and expenses pages: the purchase and expense
// bodies, and what an offline purchase writes.

#include "features/expenses/ExpenseRules.h"
#include "features/purchases/PurchaseRules.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "database/DatabaseError.h"
#include "support/ManualClock.h"
#include "support/TestApp.h"
#include "sync/OfflinePurchase.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

TEST(PurchaseRules, TheBodyHoldsExactlyTheInvoiceAndOneLine)
{
    // The spaces around the invoice number go, and a number made of nothing but spaces becomes
    // null and not an empty text. Sorted keys make the compact text a check on the exact set of
    // fields.
    const QJsonObject body = purchasePayload("  INV-7 ", "p_soap", 2.5, 900);
    EXPECT_EQ(QJsonDocument(body).toJson(QJsonDocument::Compact),
              R"({"invoice_number":"INV-7","items":[{"product_id":"p_soap","quantity":2.5,"unit_cost":900}]})");
    EXPECT_TRUE(purchasePayload("   ", "p_soap", 1, 1).value("invoice_number").isNull());

    // Text that is not a plain finite number reads as 0, which includes the grouped "1,000": it
    // becomes neither 1000 nor 1. A negative number passes through as it is, so "-2" gives -2 and
    // a test against 0 alone would not catch it.
    const struct {
        const char *text;
        double quantity;
    } quantities[] = {{"2.50", 2.5}, {" 3 ", 3}, {"", 0}, {"two", 0}, {"1,000", 0}, {"-2", -2}, {"inf", 0}};
    for (const auto &q : quantities)
        EXPECT_DOUBLE_EQ(purchaseQuantityOf(q.text), q.quantity) << q.text;
}

TEST(PurchaseRules, ACorrectionSendsEveryLineWithTheFirstOneEdited)
{
    const QJsonObject row{{"id", "pu_1"},
                          {"invoice_number", "A-1"},
                          {"items", QJsonArray{QJsonObject{{"product_id", "p_soap"}, {"quantity", 2}, {"unit_cost", 900}},
                                               QJsonObject{{"product_id", "p_rice"}, {"quantity", 5}, {"unit_cost", 14000}}}}};
    // The form edits one line, but the body carries the full list, so the p_rice line has to
    // travel along untouched. The blank invoice number replaces A-1 with null; the old one is not
    // kept.
    const QJsonObject body = correctedPurchasePayload(row, "", "p_oil", 3, 5000);
    EXPECT_TRUE(body.value("invoice_number").isNull());
    const QJsonArray lines = body.value("items").toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject(), (QJsonObject{{"product_id", "p_oil"}, {"quantity", 3}, {"unit_cost", 5000}}));
    EXPECT_EQ(lines[1], row.value("items").toArray()[1]);
}

TEST(PurchaseRules, AnOfflinePurchaseWritesRecordMovementAndQueueTogether)
{
    TestApp app;
    // The record's created_at is read from this clock, so it is fixed before anything is stored.
    app.clock.setNow(QDateTime(QDate(2024, 3, 6), QTime(7, 0), Qt::UTC));
    // currentScope() takes the business from the session, so the session must be set before the
    // first keep; the b1 on the stored rows comes from here.
    await(app.state->sessionProvider.set(Session{QStringLiteral("tok-1"), QStringLiteral("b1"), QStringLiteral("u1")}));
    AppDatabase &db = app.state->database();
    const QJsonObject body = purchasePayload("", "p_soap", 2.5, 900);
    // Kept as the write road keeps it: inside one transaction.
    const auto keepPurchase = [&](const QString &operationId, const QString &purchaseId, const QJsonObject &payload) {
        DeviceKeep keep(*app.state, currentScope(*app.state), operationId, QString());
        return db.transaction([&] { return keepOfflinePurchase(keep, purchaseId, payload); });
    };
    keepPurchase("op-1", "pu-local-1", body);

    const QList<QJsonObject> records = db.localRecordsFor("b1", "purchase");
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records[0];
    EXPECT_EQ(record.value("id").toString(), "pu-local-1");
    // 2.5 × 900 = 2250, worked out on the device because the body holds no total.
    EXPECT_DOUBLE_EQ(record.value("total").toDouble(), 2250);
    EXPECT_EQ(record.value("created_at").toString(), "2024-03-06T07:00:00.000Z");
    EXPECT_TRUE(record.value("pending_offline").toBool());
    EXPECT_EQ(record.value("items"), body.value("items"));

    const auto movements = db.localRezorMovements.select();
    ASSERT_EQ(movements.size(), 1u);
    EXPECT_EQ(movements[0].businessId, "b1");
    EXPECT_EQ(movements[0].productId, "p_soap");
    EXPECT_EQ(movements[0].type, "purchase");
    EXPECT_DOUBLE_EQ(movements[0].quantity, 2.5);
    // The movement has an id of its own and names the purchase as its reference, which is how the
    // stock change can be traced back to its record.
    EXPECT_EQ(movements[0].referenceId, std::optional<QString>("pu-local-1"));
    EXPECT_NE(movements[0].id, "pu-local-1");

    const auto queued = db.syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operationId, "op-1");
    EXPECT_EQ(queued[0].businessId, "b1");
    EXPECT_EQ(queued[0].entityType, "purchase");
    EXPECT_EQ(queued[0].entityId, "pu-local-1");
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].baseVersion, 2);
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), body); // no id

    // A failing step leaves nothing behind: the same record id again.
    EXPECT_THROW(keepPurchase("op-2", "pu-local-1", purchasePayload("", "p_rice", 1, 1)), DatabaseError);
    // The failed call brought a new operation id and another product and repeated nothing but the
    // record id. Counts still at 1 show that no movement or queue row of op-2 outlived the
    // rollback of its transaction.
    EXPECT_EQ(db.localRezorMovements.select().size(), 1u);
    EXPECT_EQ(db.syncQueue.select().size(), 1u);
}

TEST(ExpenseRules, BodyAndOfflineRecord)
{
    const QJsonObject body = expenseBody("  Rent ", " March ", 150000, QString("h2"));
    EXPECT_EQ(QJsonDocument(body).toJson(QJsonDocument::Compact),
              R"({"amount":150000,"category":"Rent","description":"March","property_id":"h2"})");
    // The body builder accepts an empty category and a zero amount; refusing them is left to the
    // form, before it gets here.
    EXPECT_TRUE(expenseBody("", "", 0, std::nullopt).value("property_id").isNull());

    const QList<QJsonObject> properties{QJsonObject{{"id", "h1"}, {"name", "Upper house"}},
                                        QJsonObject{{"id", "h2"}, {"name", "Lake house"}}};
    const QDateTime now(QDate(2024, 3, 6), QTime(7, 0), Qt::UTC);
    // The body knows the property by id alone. The name is looked up in the list passed in, where
    // h2 is the second entry, so that the row can be shown without the server.
    const QJsonObject record = offlineExpenseRecord("e-local", body, properties, now);
    EXPECT_EQ(record.value("id").toString(), "e-local");
    EXPECT_EQ(record.value("property_name").toString(), "Lake house");
    EXPECT_EQ(record.value("amount").toDouble(), 150000);
    EXPECT_EQ(record.value("created_at").toString(), "2024-03-06T07:00:00.000Z");
    EXPECT_TRUE(record.value("pending_offline").toBool());
    // An id that is not in the list, such as that of a property since removed, gives a null name
    // and no failure.
    EXPECT_TRUE(offlineExpenseRecord("e", expenseBody("Fuel", "", 1, QString("gone")), properties, now)
                    .value("property_name").isNull());
}

TEST(ExpenseRules, StartingPropertyAndSubtitleLines)
{
    const QJsonObject one{{"id", 7}, {"name", "Lake house"}};
    const QJsonObject two{{"id", "h2"}, {"name", "Upper house"}};
    // For a new expense a single property is the obvious choice; with none or several the choice
    // stays open.
    EXPECT_EQ(initialPropertyId(std::nullopt, {one}), std::optional<QString>("7"));
    EXPECT_EQ(initialPropertyId(std::nullopt, {}), std::nullopt);
    EXPECT_EQ(initialPropertyId(std::nullopt, {one, two}), std::nullopt);
    // On an edit the row decides and the list does not: h2 is kept, trimmed, although the list
    // offers only 7, and the null in the next check stays null. Otherwise opening a general
    // expense would quietly tie it to the single property.
    EXPECT_EQ(initialPropertyId(QJsonObject{{"property_id", " h2 "}}, {one}), std::optional<QString>("h2"));
    EXPECT_EQ(initialPropertyId(QJsonObject{{"property_id", QJsonValue::Null}}, {one}), std::nullopt);

    const QJsonObject general{{"category", "Fuel"}, {"description", "  "}, {"property_name", QJsonValue::Null},
                              {"created_at", "2024-03-05T22:10:00Z"}};
    // 22:10 UTC on 5 March is already 6 March in local time. The blank description and the null
    // property add no empty lines.
    EXPECT_EQ(expenseSubtitleLines(general), QStringList{"6 Mar 2024"});
    const QJsonObject tied{{"category", "Repairs"}, {"description", "Roof"}, {"property_name", "Lake house"},
                           {"created_at", "bad"}};
    // A date that cannot be read is left out, and the property comes before the description.
    EXPECT_EQ(expenseSubtitleLines(tied), (QStringList{"Lake house", "Roof"}));
}
