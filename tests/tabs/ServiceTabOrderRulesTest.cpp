// The rules of adding items to a table and of its payment actions, as tables
// of cases.

#include "features/tabs/ServiceTabOrderRules.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <optional>

using namespace kivo;

namespace {

// Each case fixes all three results at once. An accepted amount leaves both texts empty, and the
// balance text is filled only where the refusal is about exceeding the balance, because only that
// message quotes it.
TEST(ServiceTabOrderRules, KeyedInPaymentAmount)
{
    const struct {
        const char *typed;
        double balance;
        // Empty means refused. The value is compared exactly, so 10.001 against a balance of 10
        // must come back as typed and not be cut down to 10.
        std::optional<double> amount;
        const char *refusal;
        const char *balanceText;
    } cases[] = {
        {"10.001", 10, 10.001, "", ""}, // within 0.001 of the balance: sent unchanged
        {"10.0011", 10, std::nullopt, "payment_cannot_be_more_than_the_balance_amount", "10"},
        {"1,500", 2000, 1500, "", ""},
        {" 2,000.50 ", 3000, 2000.5, "", ""},
        {"0", 10, std::nullopt, "enter_a_valid_payment_amount", ""},
        {"-5", 10, std::nullopt, "enter_a_valid_payment_amount", ""},
        {"abc", 10, std::nullopt, "enter_a_valid_payment_amount", ""},
        {"", 10, std::nullopt, "enter_a_valid_payment_amount", ""},
        {"nan", 10, std::nullopt, "enter_a_valid_payment_amount", ""},
        {"inf", 10, std::nullopt, "enter_a_valid_payment_amount", ""},
        {"7000.5", 7000.25, std::nullopt, "payment_cannot_be_more_than_the_balance_amount", "7,000.25"},
    };
    for (const auto &c : cases) {
        const PaymentAmountCheck check = checkPaymentAmount(QString::fromUtf8(c.typed), c.balance);
        // The cases have no name, so the typed text tells which one failed.
        EXPECT_EQ(check.amount, c.amount) << c.typed;
        EXPECT_EQ(check.refusalKey, QString::fromUtf8(c.refusal)) << c.typed;
        EXPECT_EQ(check.balance, QString::fromUtf8(c.balanceText)) << c.typed;
    }
    // As a money field shows it: grouped, no needless decimals.
    EXPECT_EQ(balanceFieldText(10), "10");
    // The single decimal is kept as it is, not padded to 2,500.50.
    EXPECT_EQ(balanceFieldText(2500.5), "2,500.5");
    EXPECT_EQ(balanceFieldText(7000), "7,000");
}

// The status doubles as the id, since the rule that reads these lines returns only a refusal and
// no ids.
QJsonObject orderLine(const char *status) { return QJsonObject{{"id", status}, {"line_status", status}}; }

// A waiter may ask only when something is owed, at least one item is given and none is waiting.
// Cancelled lines do not hold the payment back: one given and one cancelled line pass, while one
// given and one pending line are refused.
TEST(ServiceTabOrderRules, WhenAWaiterMayAskTheCounterToTakeThePayment)
{
    // One message serves two situations: items still waiting, and a table on which nothing was
    // given yet, even though its waiting count is 0.
    const char *mustGive = "the_counter_must_provide_all_requested_items_before_you_can_request_payment";
    const struct {
        const char *name;
        QJsonObject tab;
        // Empty means the request may go out; otherwise it holds the key of the message to show.
        std::optional<QString> refusal;
    } cases[] = {
        {"all given", QJsonObject{{"balance", 3000}, {"given_count", 2}, {"waiting_count", 0}}, std::nullopt},
        {"nothing owed", QJsonObject{{"balance", 0}, {"given_count", 2}, {"waiting_count", 0}}, "this_order_is_already_paid"},
        {"balance as text", QJsonObject{{"balance", "0.00"}, {"given_count", 1}}, "this_order_is_already_paid"},
        {"one waiting", QJsonObject{{"balance", 3000}, {"given_count", 1}, {"waiting_count", 1}}, mustGive},
        {"nothing given yet", QJsonObject{{"balance", 3000}, {"given_count", 0}, {"waiting_count", 0}}, mustGive},
        // Without the counts, the lines are counted.
        {"waiting counted from lines",
         QJsonObject{{"balance", 3000}, {"lines", QJsonArray{orderLine("given"), orderLine("pending")}}}, mustGive},
        {"given counted from lines", QJsonObject{{"balance", 3000}, {"lines", QJsonArray{orderLine("given"), orderLine("cancelled")}}},
         std::nullopt},
        // A count given as text that parses wins over the lines.
        {"given count as text", QJsonObject{{"balance", 3000}, {"given_count", "2"}, {"waiting_count", "0"},
                                            {"lines", QJsonArray{orderLine("pending")}}},
         std::nullopt},
        {"already sent", QJsonObject{{"balance", 3000}, {"given_count", 1}, {"waiting_count", 0}, {"payment_intent", "ready_to_pay"}},
         "already_sent_to_counter_as_ready_to_pay"},
        // Items still waiting come first, also on a table already sent.
        {"sent but waiting", QJsonObject{{"balance", 3000}, {"given_count", 1}, {"waiting_count", 2}, {"payment_intent", "ready_to_pay"}},
         mustGive},
    };
    // The case name is printed on failure, as the tables are too long to tell apart in the output.
    for (const auto &c : cases)
        EXPECT_EQ(requestPaymentRefusal(c.tab), c.refusal) << c.name;
}

// The order is that of first adding. The second "b" raises the quantity to 2 without moving it
// behind "a", and "c" joins at the end although it came in through set and not add.
TEST(ServiceTabOrderRules, CartKeepsOrderAndDropsWhatReachesZero)
{
    TabItemsCart cart;
    cart.add("b", 1);
    cart.add("a", 1);
    cart.add("b", 1);
    cart.set("c", 2.5);
    EXPECT_EQ(cart.ids(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(cart.quantity("b"), 2);
    EXPECT_EQ(cart.quantity("c"), 2.5); // no rounding
    // Each call takes off exactly one: "a" goes from 1 to 0 and leaves, "b" from 2 to 1, and "c"
    // from 2.5 to 1.5, keeping its half.
    cart.minusOne("a"); // at 1: out
    cart.minusOne("b");
    cart.minusOne("c");
    EXPECT_EQ(cart.ids(), (QStringList{"b", "c"}));
    EXPECT_EQ(cart.quantity("c"), 1.5);
    // Setting zero or a negative number removes the product; neither may stay in the cart as a
    // quantity.
    cart.set("b", 0);
    cart.set("c", -1);
    EXPECT_TRUE(cart.isEmpty());
    cart.add("x", 1000); // no upper limit
    EXPECT_EQ(cart.quantity("x"), 1000);
}

// Follows one cart through the total, the request body, the client ids and the queued payload, so
// that all of them are shown to describe the same items.
TEST(ServiceTabOrderRules, LineCreationBody)
{
    TabItemsCart cart;
    // Put in before "p1" so that the item order checked below can be seen to come from the cart
    // and not from the product ids.
    cart.set("p2", 2.5);
    cart.set("p1", 1);
    cart.set("ghost", 3); // not known: no price, named "Item"
    // One price is text and the other a number, and both must be usable. "ghost" is left out on
    // purpose, to show what an unknown product turns into.
    const QHash<QString, QJsonObject> known{
        {"p1", QJsonObject{{"id", "p1"}, {"name", "Soda"}, {"selling_price", "1000"}}},
        {"p2", QJsonObject{{"id", "p2"}, {"name", "Lager"}, {"selling_price", 3000}}},
    };
    // 2.5 × 3000 + 1 × 1000 = 8500. The three unknown items add 0.
    EXPECT_EQ(tabCartTotal(cart, known), 2.5 * 3000 + 1000);
    int made = 0;
    // Predictable ids in place of random ones. The counter is held by reference and shared by both
    // bodies below, so the first uses c1 to c3 and the second goes on from c4.
    const auto ids = [&made] { return QStringLiteral("c%1").arg(++made); };
    const QJsonObject withCounter = addItemsBody(cart, known, "cash", true, QString("ctr_1"), ids);
    const QJsonArray items = withCounter.value("items").toArray();
    ASSERT_EQ(items.size(), 3);
    // Comparing the whole object also fails on an extra or missing field, not just on a wrong
    // value.
    EXPECT_EQ(items.at(0).toObject(), (QJsonObject{{"product_id", "p2"}, {"quantity", 2.5}, {"client_id", "c1"},
                                                   {"product_name", "Lager"}, {"unit_price", 3000}}));
    EXPECT_EQ(items.at(1).toObject().value("unit_price").toDouble(), 1000);
    EXPECT_EQ(items.at(2).toObject().value("product_name").toString(), "Item");
    EXPECT_EQ(items.at(2).toObject().value("unit_price").toDouble(), 0);
    EXPECT_EQ(withCounter.value("payment_intent").toString(), "cash");
    EXPECT_TRUE(withCounter.value("items_already_given").toBool());
    EXPECT_EQ(withCounter.value("target_counter_id").toString(), "ctr_1");

    // Without a counter the key is left out altogether, not sent as null.
    const QJsonObject noCounter = addItemsBody(cart, known, "pay_later", false, std::nullopt, ids);
    EXPECT_FALSE(noCounter.contains("target_counter_id"));
    // The ids are read back from the body that was built. Making new ones would give c7 onwards,
    // and they would no longer match what was sent.
    EXPECT_EQ(addItemsClientIds(noCounter), (QStringList{"c4", "c5", "c6"}));
    // The queued payload carries the same items, client ids included, and adds the table they
    // belong to.
    const QJsonObject payload = addItemsQueuedPayload("t1", noCounter);
    EXPECT_EQ(payload.value("tab_id").toString(), "t1");
    EXPECT_EQ(payload.value("items"), noCounter.value("items"));
}

// Only lines that are pending and have an id are returned. Of the four, "l2" is already given and
// the third has an empty id, so "l1" and the numeric 7, turned into "7", remain.
TEST(ServiceTabOrderRules, CreatedLinesToMarkGiven)
{
    const QJsonArray created{QJsonObject{{"id", "l1"}, {"line_status", "pending"}},
                             QJsonObject{{"id", "l2"}, {"line_status", "given"}},
                             QJsonObject{{"id", ""}, {"line_status", "pending"}},
                             QJsonObject{{"id", 7}, {"line_status", "pending"}}};
    const struct {
        const char *name;
        // A QJsonValue and not an object, because one case answers with a bare list. An unexpected
        // shape must give an empty list of ids.
        QJsonValue answer;
        QStringList ids;
    } cases[] = {
        {"list", QJsonObject{{"created_lines", created}}, {"l1", "7"}},
        {"map of items", QJsonObject{{"created_lines", QJsonObject{{"items", created}}}}, {"l1", "7"}},
        {"no created lines", QJsonObject{{"tab", QJsonObject{}}}, {}},
        {"answer is a list", created, {}},
        {"created lines not a list", QJsonObject{{"created_lines", "l1"}}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(createdPendingLineIds(c.answer), c.ids) << c.name;
}

// Builds the rows for a given and for a waiting line, then merges the given one first into a
// stored table and then into a new one.
TEST(ServiceTabOrderRules, OfflineAddLeavesCancelledLinesOutAndRecountsFromTheLines)
{
    TabItemsCart cart;
    cart.set("p1", 2);
    const QHash<QString, QJsonObject> known{{"p1", QJsonObject{{"name", "Soda"}, {"selling_price", 1000}}}};
    int made = 0;
    const QJsonObject body = addItemsBody(cart, known, "pay_later", true, std::nullopt, [&made] { return QStringLiteral("n%1").arg(++made); });
    // The given flag is passed separately from the body, along with the time and the user that a
    // given row records.
    const QJsonArray given = offlineTabLineRows(body, "t1", true, std::nullopt, "2024-03-06T10:00:00.000Z", "u1");
    ASSERT_EQ(given.size(), 1);
    const QJsonObject row = given.at(0).toObject();
    // The client id made for the request becomes the id of the row on the device.
    EXPECT_EQ(row.value("id").toString(), "n1");
    EXPECT_EQ(row.value("line_total").toDouble(), 2000);
    EXPECT_EQ(row.value("line_status").toString(), "given");
    EXPECT_EQ(row.value("given_at").toString(), "2024-03-06T10:00:00.000Z");
    EXPECT_EQ(row.value("given_by").toString(), "u1");
    // isNull() is false for a key that is absent, so the row must hold the key with an explicit
    // null.
    EXPECT_TRUE(row.value("target_counter_id").isNull());
    EXPECT_TRUE(row.value("pending_offline").toBool());
    // The same body, which says items_already_given, still yields a pending row: the argument
    // decides, not the body. A waiting row has no giving time or user at all.
    const QJsonObject waiting = offlineTabLineRows(body, "t1", false, QString("ctr"), "now", "u1").at(0).toObject();
    EXPECT_EQ(waiting.value("line_status").toString(), "pending");
    EXPECT_FALSE(waiting.contains("given_at"));
    EXPECT_FALSE(waiting.contains("given_by"));
    EXPECT_EQ(waiting.value("target_counter_id").toString(), "ctr");

    // The stored table: a cancelled 5,000 line, one given, and counts that
    // no longer match its lines.
    const QJsonObject stored{{"id", "t1"},
                             {"label", "Table 4"},
                             {"total_amount", 8000},
                             {"amount_paid", "1000"},
                             {"given_count", 7},
                             {"waiting_count", 7},
                             {"lines", QJsonArray{QJsonObject{{"id", "old1"}, {"line_total", 5000}, {"line_status", "cancelled"}},
                                                  QJsonObject{{"id", "old2"}, {"line_total", 3000}, {"line_status", "given"}}}}};
    const QJsonObject updated = tabWithOfflineItems(stored, "t1", given, "pay_later", "2024-03-06T10:00:00.000Z");
    // The 3,000 given line plus the new 2,000. The stored 8,000 is not used as a starting point,
    // or the cancelled 5,000 would stay in the total.
    EXPECT_EQ(updated.value("total_amount").toDouble(), 5000);
    // Stored as the text "1000" and written back as a number; the balance is then 5,000 - 1,000 =
    // 4,000.
    EXPECT_EQ(updated.value("amount_paid").toDouble(), 1000);
    EXPECT_EQ(updated.value("balance").toDouble(), 4000);
    EXPECT_EQ(updated.value("payment_status").toString(), "partially_paid");
    // The old given line and the new one. The stored count of 7 is replaced, not raised to 8.
    EXPECT_EQ(updated.value("given_count").toInt(), 2);
    EXPECT_EQ(updated.value("waiting_count").toInt(), 0);
    // The cancelled line stays in the list although it counts for nothing.
    EXPECT_EQ(updated.value("lines").toArray().size(), 3);
    EXPECT_EQ(updated.value("payment_intent").toString(), "pay_later");
    EXPECT_TRUE(updated.value("pending_offline").toBool());
    EXPECT_EQ(updated.value("label").toString(), "Table 4");

    // A table the device has no copy of starts from the default one; its total is the new row
    // alone, and with nothing paid it is unpaid.
    const QJsonObject fresh = tabWithOfflineItems(defaultLocalTab("t9"), "t9", given, "cash", "now");
    EXPECT_EQ(fresh.value("label").toString(), "Table");
    EXPECT_EQ(fresh.value("status").toString(), "open");
    EXPECT_EQ(fresh.value("total_amount").toDouble(), 2000);
    EXPECT_EQ(fresh.value("payment_status").toString(), "unpaid");
}

} // namespace
