// The counter board's rules against tables of cases: which tables each board
// rebuilds from the device, the waiter chips, the card's button and pills,
// the payment dialog's amount rules and approval body, lines given on the
// device, and the station editor's draft.

#include "features/tabs/CounterBoardRules.h"
#include "features/tabs/ServiceTabRules.h"

#include "support/ManualClock.h"
#include "sync/OfflineKit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <algorithm>

using namespace kivo;
using namespace kivo::test;

namespace {

// The line carries no given_at, which the test of lines given on the device relies on: a line left
// pending must still read as having none. The total of 1000 is the figure expected in the subtitle
// of a card line.
QJsonObject line(const QString &id, const QString &status)
{
    return QJsonObject{{"id", id}, {"quantity", 1}, {"product_name", "Soda"}, {"line_total", 1000}, {"line_status", status}};
}

// Only the raw amounts are stored; payment_status, balance and the line counts are left out, so
// the rules have to work them out unless a test inserts them itself. An empty updatedAt leaves the
// key out altogether, which is how a table without any time is made.
QJsonObject boardTab(const QString &id, const QString &status, double total, double paid, QJsonArray lines,
                const QString &updatedAt, const QString &waiter = "w1", const QString &waiterName = "Baraka")
{
    QJsonObject t{{"id", id},          {"label", "Table " + id}, {"status", status},
                  {"total_amount", total}, {"amount_paid", paid},  {"attendant_user_id", waiter},
                  {"attendant_name", waiterName}, {"lines", lines}};
    if (!updatedAt.isEmpty())
        t.insert("updated_at", updatedAt);
    return t;
}

// Keeps the order of the groups, so a comparison with a list of ids checks the order of a board as
// well as its content.
QStringList idsOf(const QList<CounterGroup> &groups)
{
    QStringList ids;
    for (const CounterGroup &g : groups)
        ids.append(g.tabId());
    return ids;
}

// The clock stands at Wednesday 6 March 2024, 10:00 local time.
QString daysAgo(int days) { return QDateTime(QDate(2024, 3, 6).addDays(-days), QTime(9, 0), Qt::LocalTime).toUTC().toString(Qt::ISODate); }

// One set of tables for several tests, each table there for one reason to be on a board or off it.
// The boards keep this order, and the tests compare ordered lists and index into the Paid board,
// so a table added or moved here changes their expected values. "unpaid_closed" belongs on no
// board: it is closed, which rules out Waiting and Unpaid, and nothing was paid on it, which rules
// out Paid.
QList<QJsonObject> deviceTabs()
{
    // Its payment is 20 days old but the table changed today, so on the day's Paid board it can
    // only get in by its change. No payment falls in the period, and the amount received is then
    // the whole 5000 paid.
    QJsonObject paidLongAgoChangedToday = boardTab("paid_old_payment", "closed", 5000, 5000, {line("p1", "given")}, daysAgo(0));
    paidLongAgoChangedToday.insert("payments", QJsonArray{QJsonObject{{"amount", 5000}, {"created_at", daysAgo(20)}}});
    // The opposite case: the table last changed 30 days ago, but both payments are of today. They
    // bring it onto the day's Paid board and add up to 1000 + 2000 = 3000 received.
    QJsonObject paidToday = boardTab("paid_today", "closed", 3000, 3000, {line("q1", "given")}, daysAgo(30));
    paidToday.insert("payments", QJsonArray{QJsonObject{{"amount", 1000}, {"created_at", daysAgo(0)}},
                                            QJsonObject{{"amount", 2000}, {"created_at", daysAgo(0)}}});
    return {
        boardTab("waiting_today", "open", 2000, 0, {line("a1", "pending"), line("a2", "given")}, daysAgo(0), "w2", "Zuri"),
        boardTab("waiting_old", "open", 1000, 0, {line("b1", "pending")}, daysAgo(1)),
        boardTab("unpaid_old", "open", 1000, 0, {line("c1", "given")}, daysAgo(40), "w1", "Baraka"),
        boardTab("unpaid_closed", "closed", 1000, 0, {line("d1", "given")}, daysAgo(0)),
        boardTab("part_paid", "open", 3000, 1000, {line("e1", "given"), line("e2", "pending")}, daysAgo(0), "w1", "Amani"),
        boardTab("no_times", "open", 1000, 0, {line("f1", "pending")}, QString()),
        paidLongAgoChangedToday,
        paidToday,
    };
}

} // namespace

// Runs each board over the same device tables and compares ids in order. "part_paid" is on all
// three boards for the day: it has a pending line, a given line with 2000 still owing, and 1000
// already paid.
TEST(CounterBoardRules, OfflineBoardsFromTheDevicesTables)
{
    ManualClock clock;
    struct Case {
        const char *board;
        const char *period;
        // No value means the tables of every waiter. With "w1" the Unpaid board loses
        // "waiting_today", which belongs to "w2".
        std::optional<QString> waiter;
        QStringList tabs;
    };
    // The last case is empty although "waiting_old" changed yesterday: nothing has been paid on
    // it, so it is still unpaid, and no payment in the set was made that day.
    const Case cases[] = {
        // Waiting: open tables of the period with pending lines; no time counts as now.
        {"waiting", "day", std::nullopt, {"waiting_today", "part_paid", "no_times"}},
        {"waiting", "week", std::nullopt, {"waiting_today", "waiting_old", "part_paid", "no_times"}},
        // Unpaid: open, owing, with given lines, whatever the period.
        {"unpaid", "day", std::nullopt, {"waiting_today", "unpaid_old", "part_paid"}},
        {"unpaid", "day", QString("w1"), {"unpaid_old", "part_paid"}},
        // Paid: closed tables too; money in the period, or changed in it and not unpaid.
        {"paid", "day", std::nullopt, {"part_paid", "paid_old_payment", "paid_today"}},
        {"paid", "yesterday", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        CounterPeriod period;
        period.period = c.period;
        const QList<CounterGroup> groups = offlineCounterBoard(clock, c.board, period, c.waiter, deviceTabs());
        EXPECT_EQ(idsOf(groups), c.tabs) << c.board << " " << c.period;
    }
}

TEST(CounterBoardRules, OfflineBoardsPlaceATableByTheInstantItsTimeNames)
{
    // Today runs from 2024-03-05T21:00:00Z to 2024-03-06T20:59:59.999Z (UTC+3).
    ManualClock clock;
    // One flag serves both boards, since the same time is tried first as the table's change and
    // then as a payment's creation.
    struct Case {
        const char *updatedAt;
        bool waiting;
    };
    // The cases sit on both edges of the day, and both edges belong to it. Times with an offset
    // are compared as instants: 2024-03-06T00:00:00+03:00 is 21:00Z on the 5th, the first moment
    // of today, though its UTC date is the day before.
    const Case cases[] = {
        {"2024-03-05T21:00:00.000Z", true},
        {"2024-03-05T20:59:59.999Z", false},
        {"2024-03-05T21:00:00Z", true},
        {"2024-03-05T20:59:59Z", false},
        {"2024-03-06T20:59:59.999Z", true},
        {"2024-03-06T21:00:00.000Z", false},
        {"2024-03-06T00:00:00+03:00", true},
        {"2024-03-05T23:59:59+03:00", false},
        {"2024-02-30T22:00:00.000Z", true}, // not a date: counts as changed now
        {"2024-03-05T24:00:00.000Z", true}, // not a time either
    };
    for (const Case &c : cases) {
        // Open with one pending line, so the table meets every other condition of the Waiting
        // board and its time alone decides.
        const QJsonObject tab = boardTab("t", "open", 1000, 0, {line("a", "pending")}, c.updatedAt);
        const QList<CounterGroup> waiting = offlineCounterBoard(clock, kWaitingBoard, CounterPeriod(), std::nullopt, {tab});
        EXPECT_EQ(waiting.size(), c.waiting ? 1 : 0) << c.updatedAt;
        // A payment is placed the same way on the Paid board.
        QJsonObject paid = boardTab("p", "closed", 1000, 1000, {line("b", "given")}, daysAgo(30));
        // The table itself changed 30 days ago, outside the day, so only this payment can bring it
        // onto the Paid board. A payment time that cannot be read counts as now too.
        paid.insert("payments", QJsonArray{QJsonObject{{"amount", 1000}, {"created_at", c.updatedAt}}});
        EXPECT_EQ(offlineCounterBoard(clock, kPaidBoard, CounterPeriod(), std::nullopt, {paid}).size(), c.waiting ? 1 : 0)
            << c.updatedAt;
    }
}

// A table with mixed lines is split between boards: "part_paid" gives e2 to Waiting and e1 to
// Unpaid. "waiting_old" adds no b1 here because its change was yesterday and the period is the
// day.
TEST(CounterBoardRules, OfflineGroupsCarryOnlyTheirBoardsLinesAndWhatWasReceived)
{
    ManualClock clock;
    const CounterPeriod day;
    const QList<CounterGroup> waiting = offlineCounterBoard(clock, kWaitingBoard, day, std::nullopt, deviceTabs());
    EXPECT_EQ(counterLineIds(waiting), (QStringList{"a1", "e2", "f1"}));
    const QList<CounterGroup> unpaid = offlineCounterBoard(clock, kUnpaidBoard, day, std::nullopt, deviceTabs());
    EXPECT_EQ(counterLineIds(unpaid), (QStringList{"a2", "c1", "e1"}));

    const QList<CounterGroup> paid = offlineCounterBoard(clock, kPaidBoard, day, std::nullopt, deviceTabs());
    // Ends the test when the count is wrong, since the checks below index into the list. Position
    // 0 is "part_paid", 1 is "paid_old_payment" and 2 is "paid_today".
    ASSERT_EQ(paid.size(), 3);
    EXPECT_DOUBLE_EQ(paid[1].value("amount_received_in_period").toDouble(), 5000); // its amount paid
    EXPECT_DOUBLE_EQ(paid[2].value("amount_received_in_period").toDouble(), 3000); // payments of today
    EXPECT_EQ(paid[2].value("received_by").toString(), "You");
}

TEST(CounterBoardRules, OfflineGroupsAreTheNormalisedTables)
{
    // The boards filter on figures worked out from the stored table; the
    // groups they keep still carry the table as normalised.
    ManualClock clock;
    // Owes 3000 - 1000 = 2000, so its status must come out as partially paid whatever the stored
    // text says. The one given and one pending line show that the counts cover the whole table,
    // while the group's own lines are cut down to g1.
    QJsonObject stored = boardTab("owing", "open", 3000, 1000, {line("g1", "given"), line("g2", "pending")}, daysAgo(0));
    stored.insert("payment_status", "paid"); // stale: worked out again from the amounts
    const QList<CounterGroup> unpaid = offlineCounterBoard(clock, kUnpaidBoard, CounterPeriod(), std::nullopt, {stored});
    ASSERT_EQ(unpaid.size(), 1);
    EXPECT_EQ(unpaid[0].value("payment_status").toString(), "partially_paid");
    EXPECT_DOUBLE_EQ(unpaid[0].value("balance").toDouble(), 2000);
    EXPECT_EQ(unpaid[0].value("given_count").toInt(), 1);
    EXPECT_EQ(unpaid[0].value("waiting_count").toInt(), 1);
    EXPECT_EQ(unpaid[0].value("tab_id").toString(), "owing");
    EXPECT_EQ(groupLineIds(unpaid[0]), QStringList{"g1"});
}

TEST(CounterBoardRules, AGroupReadsAsItsTableNormalised)
{
    // A group keeps the stored table and what its board worked out beside
    // it; read key by key it is the table as normalised, with its id as
    // "tab_id" (the Paid board keeps every line, so every key compares).
    ManualClock clock;
    // These tables hold stored figures that differ from their lines or amounts: a count of 7 for
    // one given line, a null count, a balance of 9 on a table paid beyond its total, and an amount
    // paid written as text with a comma. A group has to treat them exactly as the normaliser does.
    QJsonObject ownCounts = boardTab("own_counts", "closed", 2000, 2000.0, {line("k1", "given")}, daysAgo(0));
    ownCounts.insert("given_count", 7);
    ownCounts.insert("waiting_count", QJsonValue::Null);
    QJsonObject stale = boardTab("stale", "open", 3000, 4000, {line("s1", "given"), line("s2", "pending")}, daysAgo(0));
    stale.insert("payment_status", "unpaid");
    stale.insert("balance", 9);
    QJsonObject textPaid = boardTab("text_paid", "open", 3000, 0, {line("t1", "given")}, daysAgo(0));
    textPaid.insert("amount_paid", "1,000");
    QList<QJsonObject> tabs = {ownCounts, stale, textPaid};
    tabs.append(deviceTabs());
    const QList<CounterGroup> paid = offlineCounterBoard(clock, kPaidBoard, CounterPeriod(), std::nullopt, tabs);
    ASSERT_GE(paid.size(), 3);
    for (const CounterGroup &group : paid) {
        const QString id = group.tabId();
        // Looks the stored table up by id, because the board leaves tables out and positions in
        // the two lists do not match.
        const auto stored = std::find_if(tabs.cbegin(), tabs.cend(), [&id](const QJsonObject &t) { return t.value("id").toString() == id; });
        ASSERT_NE(stored, tabs.cend()) << id.toStdString();
        // The expected values come from the normaliser itself, so this test checks that the two
        // agree and not which figures are right. A change in normalizeServiceTabLocal has to show
        // in the groups as well.
        QJsonObject expected = normalizeServiceTabLocal(*stored);
        expected.insert("tab_id", id);
        // Walks the keys of the normalised table only, so keys the board adds by itself, such as
        // received_by, do not fail here and are checked apart.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            EXPECT_EQ(group.value(it.key()), it.value()) << id.toStdString() << " " << it.key().toStdString();
        EXPECT_EQ(group.value("received_by").toString(), "You");
    }
}

TEST(CounterBoardRules, PaidGroupsKeepEveryLineAndATableWithoutLinesGetsAnEmptyList)
{
    ManualClock clock;
    // The cancelled line stays in the group, since the Paid board does not cut the lines, yet it
    // is not counted: two lines, but a given_count of 1.
    QJsonObject both = boardTab("both", "closed", 2000, 2000, {line("h1", "given"), line("h2", "cancelled")}, daysAgo(0));
    QJsonObject none = boardTab("none", "closed", 1000, 1000, {}, daysAgo(0));
    // boardTab writes an empty array, so the key has to be taken out to get a table stored without
    // lines.
    none.remove("lines");
    const QList<CounterGroup> paid = offlineCounterBoard(clock, kPaidBoard, CounterPeriod(), std::nullopt, {both, none});
    ASSERT_EQ(paid.size(), 2);
    EXPECT_EQ(paid[0].value("lines").toArray(), both.value("lines").toArray());
    EXPECT_EQ(paid[0].value("given_count").toInt(), 1);
    // Needed beside the next check: toArray() gives an empty array for a missing value too, so
    // emptiness alone would not show that the key is there.
    EXPECT_TRUE(paid[1].value("lines").isArray());
    EXPECT_TRUE(paid[1].value("lines").toArray().isEmpty());
    EXPECT_EQ(paid[1].value("given_count").toInt(), 0);
}

TEST(CounterBoardRules, OfflineBoardsRefuseTablesWhoseLinesAreNotRecords)
{
    // Even a table no board would show: a broken store is reported, not hidden.
    ManualClock clock;
    // Closed, unpaid and 40 days old, so no board would list it for the day. The exception
    // therefore has to come from checking the lines before the table is filtered out.
    QJsonObject broken = boardTab("broken", "closed", 1000, 0, {}, daysAgo(40));
    broken.insert("lines", QJsonArray{1, 2});
    for (const QString &board : {kWaitingBoard, kPaidBoard, kUnpaidBoard}) {
        EXPECT_THROW(offlineCounterBoard(clock, board, CounterPeriod(), std::nullopt, {broken}), RowsTypeError)
            << board.toStdString();
    }
}

// Groups are counted by user id: "w1" appears twice and makes one chip with 2. A group with an
// empty id makes no chip, even though it has a name.
TEST(CounterBoardRules, WaiterChipsAreCountedAndSortedByName)
{
    const QList<CounterGroup> groups = counterGroupsOf({
        QJsonObject{{"attendant_user_id", "w1"}, {"attendant_name", "Zuri"}},
        QJsonObject{{"attendant_user_id", "w2"}},
        QJsonObject{{"attendant_user_id", ""}, {"attendant_name", "Nobody"}},
        QJsonObject{{"attendant_user_id", "w1"}, {"attendant_name", "Zuri"}},
        QJsonObject{{"attendant_user_id", "w3"}, {"attendant_name", "Baraka"}},
    });
    const QList<QJsonObject> waiters = counterWaitersOf(groups);
    ASSERT_EQ(waiters.size(), 3);
    // "w2" has no name and gets a general word in the language asked for. The list is built
    // without a language, so this chip stays first in Kiswahili as well, although "Mhudumu" would
    // sort after "Baraka".
    EXPECT_EQ(counterWaiterChipText(waiters[0], "en"), "Attendant (1)");
    EXPECT_EQ(counterWaiterChipText(waiters[0], "sw"), QString::fromUtf8("Mhudumu (1)"));
    EXPECT_EQ(counterWaiterChipText(waiters[1], "sw"), "Baraka (1)");
    EXPECT_EQ(counterWaiterChipText(waiters[2], "en"), "Zuri (2)");
    EXPECT_EQ(waiters[2].value("user_id").toString(), "w1");
}

// Three kinds of id are dropped: an empty one, the text "null" and a missing one. An id found in
// two tables counts once, so l1 and l2 are left of six lines.
TEST(CounterBoardRules, LineIdsAreDistinctAndNeverEmptyOrNull)
{
    const QList<CounterGroup> groups = counterGroupsOf({
        QJsonObject{{"lines", QJsonArray{line("l1", "pending"), line("", "pending"), line("null", "pending")}}},
        QJsonObject{{"lines", QJsonArray{line("l1", "pending"), line("l2", "pending"), QJsonObject{{"quantity", 1}}}}},
    });
    EXPECT_EQ(counterLineIds(groups), (QStringList{"l1", "l2"}));
    // Counts the ids in the first list that the second does not hold: l2 and l3 are new, so 2. A
    // plain difference of sizes would go wrong once old lines leave the board.
    EXPECT_EQ(newLineCount({"l1", "l2", "l3"}, {"l1"}), 2);
    EXPECT_EQ(newRequestText(1, "en"), "New table request — 1 item is waiting at the counter.");
    EXPECT_EQ(newRequestText(2, "en"), "New table request — 2 items are waiting at the counter.");
}

// Parameters are compared in order as well as by value. Yesterday is sent as a custom period whose
// start and end are the same date, 2024-03-05 by the device's clock.
TEST(CounterBoardRules, QueriesOfTheBoards)
{
    ManualClock clock;
    CounterPeriod yesterday;
    yesterday.period = "yesterday";
    const QString offset = QString::number(clock.utcOffsetMinutes());
    const QueryParams unpaid = counterBoardQuery(clock, kUnpaidBoard, yesterday, QString("w1"));
    const QueryParams expected = {{"board", "unpaid"},         {"period", "custom"},      {"utc_offset_minutes", offset},
                                  {"start_date", "2024-03-05"}, {"end_date", "2024-03-05"}, {"attendant_user_id", "w1"}};
    EXPECT_EQ(unpaid, expected);
    // The waiter is passed here too but does not appear in the query: the Waiting board is asked
    // for all waiters, while the Unpaid query above carries the filter.
    const QueryParams waiting = counterBoardQuery(clock, kWaitingBoard, CounterPeriod(), QString("w1"));
    EXPECT_EQ(waiting, (QueryParams{{"board", "waiting"}, {"period", "day"}, {"utc_offset_minutes", offset}}));
    EXPECT_EQ(resolvedBoardQuery(clock, CounterPeriod()).front().second, "resolved");
}

// The action depends on the board first and the payment intent second. "cash" adds taking the
// payment on the Waiting board, "ready_to_pay" changes the wording on the Unpaid board, and the
// Paid board ignores the intent and shows the "Open" text handed in by the caller.
TEST(CounterBoardRules, HeaderButtonOfEachBoard)
{
    struct Case {
        const char *board;
        const char *intent;
        const char *label;
    };
    const Case cases[] = {
        {"waiting", "cash", "Provide & take payment"}, {"waiting", "pay_later", "Provide all"},
        {"waiting", "ready_to_pay", "Provide all"},    {"unpaid", "ready_to_pay", "Accept paid"},
        {"unpaid", "cash", "Accept payment"},          {"unpaid", "", "Accept payment"},
        {"paid", "cash", "Open"},
    };
    for (const Case &c : cases) {
        const QJsonObject group{{"payment_intent", c.intent}};
        EXPECT_EQ(counterActionLabel(counterHeaderAction(c.board, group), "Open", "en"), c.label) << c.board << " " << c.intent;
    }
}

// The payment status comes first and reads as unpaid when it is missing. A second chip follows for
// the intent or the payment method, if there is something to add.
TEST(CounterBoardRules, ChipsOfAGroup)
{
    struct Case {
        QJsonObject group;
        QStringList texts;
    };
    // A label sent with the intent is trimmed and used as it is; without one, a known intent such
    // as "cash" has its own text, and an unknown one such as "split" with an empty label gives no
    // chip. With payments of cash and then card, the chip names the card, the later of the two.
    const Case cases[] = {
        {QJsonObject{}, {"Unpaid"}},
        {QJsonObject{{"payment_status", "partially_paid"}, {"payment_intent", "cash"}}, {"Partially paid", "Paid now"}},
        {QJsonObject{{"payment_intent", "ready_to_pay"}, {"payment_intent_label", "  Customer paying  "}},
         {"Unpaid", "Customer paying"}},
        {QJsonObject{{"payment_intent", "split"}, {"payment_intent_label", ""}}, {"Unpaid"}},
        // A bill left to pay later is unpaid: one chip says it.
        {QJsonObject{{"payment_intent", "pay_later"}, {"payment_intent_label", "Not paid"}}, {"Unpaid"}},
        {QJsonObject{{"payment_status", "partially_paid"}, {"payment_intent", "pay_later"}}, {"Partially paid", "Not paid"}},
        {QJsonObject{{"payment_status", "paid"}, {"payments", QJsonArray{QJsonObject{{"payment_method", "cash"}},
                                                                          QJsonObject{{"payment_method", "card"}}}}},
         {"Paid", "Card"}},
        {QJsonObject{{"payment_method", " cash "}}, {"Unpaid", "Cash"}},
    };
    for (const Case &c : cases) {
        QStringList texts;
        for (const CounterChip &chip : counterGroupChips(c.group, "en"))
            texts.append(chip.text);
        EXPECT_EQ(texts, c.texts) << QJsonDocument(c.group).toJson().toStdString();
    }
}

// Covers values that are absent or of another type. Empty department names are skipped without
// leaving a stray comma, the text "1500" is read as a number, and a missing amount_paid shows as
// 0.
TEST(CounterBoardRules, CardLines)
{
    const QJsonObject group{{"attendant_name", "Baraka"},
                            {"departments", QJsonArray{"Main Bar", "", "Kitchen"}},
                            {"amount_received_in_period", "1500"},
                            {"received_by", "Neema"},
                            {"balance", 500}};
    EXPECT_EQ(counterWaiterLine(group, "en"), "Waiter: Baraka  ·  Main Bar, Kitchen");
    EXPECT_EQ(counterWaiterLine(QJsonObject{{"departments", QJsonArray{""}}}, "en"), "Waiter: —");
    EXPECT_EQ(counterReceivedLine(group, "TZS", "en"), QString("Received TZS 1,500  ·  Neema"));
    EXPECT_EQ(counterBalanceLine(group, "TZS", "en"), QString("Balance TZS 500  ·  Paid TZS 0"));
    // Without an amount there is no line at all, not a line with a zero, so callers have to test
    // the result before they read it.
    EXPECT_EQ(counterReceivedLine(QJsonObject{}, "TZS", "en"), std::nullopt);
    EXPECT_EQ(counterBalanceLine(QJsonObject{}, "TZS", "en"), std::nullopt);
    QJsonObject sent = line("l1", "cancelled");
    sent.insert("target_counter_name", "Kitchen");
    EXPECT_EQ(counterLineSubtitle(sent, "TZS", "en"), "TZS 1,000  ·  Kitchen  ·  Cancelled");
}

// At most one of the two chips is selected, and with nothing readable typed neither is. An amount
// counts as full when it reaches the balance or falls short by a trifle: 80.2495 against 80.25 is
// full, 50 is keyed in, and 200 is full because it exceeds the balance.
TEST(CounterBoardRules, AmountChipsFollowTheTypedAmount)
{
    struct Case {
        bool leaveUnpaid;
        const char *text;
        double balance;
        bool full;
        bool keyIn;
    };
    const Case cases[] = {
        {false, "80.25", 80.25, true, false},  {false, "50", 80.25, false, true},
        {false, "80.2495", 80.25, true, false}, {false, "200", 80.25, true, false},
        {false, "", 80.25, false, false},       {false, "abc", 80.25, false, false},
        {false, "1,500", 1500, true, false},    {true, "0", 80.25, false, false},
        {false, "", 0, false, false},           {false, "5", 0, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fullAmountChipSelected(c.leaveUnpaid, c.text, c.balance), c.full) << c.text;
        EXPECT_EQ(keyInChipSelected(c.leaveUnpaid, c.text, c.balance), c.keyIn) << c.text;
    }
    EXPECT_EQ(counterBalanceText(80.25), "80.25");
    EXPECT_EQ(counterBalanceText(7000), "7,000");
    // A balance of nothing gives an empty field, not "0".
    EXPECT_EQ(counterBalanceText(0), "");
    // Tapping the key-in chip clears the field when it holds the full amount, making room for
    // another figure; a part amount such as 50 is kept.
    EXPECT_EQ(keyInTappedText("80.25", 80.25), "");
    EXPECT_EQ(keyInTappedText("50", 80.25), "50");
    EXPECT_EQ(counterAmount(" 1,500 "), 1500);
}

TEST(CounterBoardRules, ApprovalBodies)
{
    struct Case {
        // No value means the approval is not about lines, and the body then has no line_ids key.
        std::optional<QStringList> lines;
        bool leaveUnpaid;
        double amount;
        QJsonObject body;
    };
    // Leaving the bill unpaid, or an amount of 0, keeps every payment key out of the body. Against
    // the balance of 80.25, 50 is sent as a part payment, while 80.2495 and 200 add
    // take_full_balance; the amount itself is sent as typed, neither rounded nor cut down to the
    // balance.
    const Case cases[] = {
        {QStringList{"l1", "l2"}, true, 0, QJsonObject{{"line_ids", QJsonArray{"l1", "l2"}}}},
        {QStringList{"l1"}, false, 50, QJsonObject{{"line_ids", QJsonArray{"l1"}}, {"amount", 50}, {"payment_method", "cash"}}},
        {std::nullopt, false, 80.2495,
         QJsonObject{{"amount", 80.2495}, {"payment_method", "cash"}, {"take_full_balance", true}}},
        {std::nullopt, false, 200, QJsonObject{{"amount", 200}, {"payment_method", "cash"}, {"take_full_balance", true}}},
        {std::nullopt, false, 0, QJsonObject{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(counterApproveBody(c.lines, c.leaveUnpaid, c.amount, "cash", 80.25), c.body) << c.amount;
}

TEST(CounterBoardRules, LinesGivenOnTheDeviceRecountTheTable)
{
    // The stored counts of 0 and 2 are right before the change and wrong after it, so they must be
    // worked out again and not carried over: giving "a" leaves one given and one waiting.
    QJsonObject stale = boardTab("t1", "open", 2000, 0, {line("a", "pending"), line("b", "pending")}, daysAgo(0));
    stale.insert("given_count", 0);
    stale.insert("waiting_count", 2);
    const QJsonObject untouched = boardTab("t2", "open", 1000, 0, {line("c", "pending")}, daysAgo(0));
    const QJsonObject other = boardTab("t3", "open", 1000, 0, {line("d", "pending"), line("a", "pending")}, daysAgo(0));

    // Returns only the tables that hold one of the ids, in their old order, so "t2" is missing and
    // position 1 is "t3". The id "a" is in two tables and is marked in both.
    const QList<QJsonObject> changed = tabsWithLinesGiven({stale, untouched, other}, {"a", "d"}, "2024-03-06T07:00:00.000Z");
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0].value("given_count").toInt(), 1);
    EXPECT_EQ(changed[0].value("waiting_count").toInt(), 1);
    EXPECT_TRUE(changed[0].value("pending_offline").toBool());
    EXPECT_EQ(changed[0].value("updated_at").toString(), "2024-03-06T07:00:00.000Z");
    for (const QJsonObject &t : changed) {
        for (const QJsonValue &l : t.value("lines").toArray()) {
            const QJsonObject given = l.toObject();
            const bool wanted = given.value("id") == "a" || given.value("id") == "d";
            EXPECT_EQ(given.value("line_status").toString(), wanted ? "given" : "pending");
            // A line that was not given has no given_at, and a missing value reads as an empty
            // string.
            EXPECT_EQ(given.value("given_at").toString(), wanted ? "2024-03-06T07:00:00.000Z" : "");
        }
    }
    EXPECT_EQ(changed[1].value("waiting_count").toInt(), 0);
}

// Follows one draft through a run of changes, so each check depends on the calls before it. Adding
// a person to one list takes them off the other.
TEST(CounterBoardRules, StationDraftKeepsStaffAndWaitersApart)
{
    CounterStationDraft draft = counterStationDraft(QJsonObject{
        {"name", "Main Bar"}, {"assigned_user_ids", QJsonArray{"u1"}}, {"assigned_attendant_ids", QJsonArray{"u1", "u2"}}});
    EXPECT_TRUE(draft.active); // no is_active: active
    // "u2" leaves the waiters on joining the staff. "u1" is untouched by this call and so stays in
    // both lists.
    draft.setStaff("u2", true);
    EXPECT_EQ(draft.staffIds, (QStringList{"u1", "u2"}));
    EXPECT_EQ(draft.waiterIds, (QStringList{"u1"})); // listed in both by the server: kept until changed
    // "u1" is already a waiter, so the call adds no second entry; what it changes is the staff
    // list, which loses "u1".
    draft.setWaiter("u1", true);
    EXPECT_EQ(draft.staffIds, (QStringList{"u2"}));
    EXPECT_EQ(draft.waiterIds, (QStringList{"u1"}));
    draft.setWaiter("u1", false);
    EXPECT_EQ(draft.waiterIds, (QStringList{}));
    draft.name = "  Grill ";
    EXPECT_EQ(draft.body()->value("name").toString(), "Grill");
    // A name of spaces is empty once trimmed, and such a draft has no body to send. Callers must
    // check for that before reading it.
    draft.name = "   ";
    EXPECT_EQ(draft.body(), std::nullopt);

    EXPECT_EQ(teamMemberId(QJsonObject{{"id", "m7"}}), "m7");
    // The user_id wins over the record's own id when both are there; the id alone serves as a
    // fallback.
    EXPECT_EQ(teamMemberId(QJsonObject{{"id", "m7"}, {"user_id", "u7"}}), "u7");
}

// An inactive station shows just that, even when it has staff. An empty staff list stands for
// everyone and an empty attendant list for any, so neither is shown as blank.
TEST(CounterBoardRules, StationSubtitles)
{
    struct Case {
        QJsonObject counter;
        const char *subtitle;
    };
    const Case cases[] = {
        {QJsonObject{{"is_active", false}, {"assigned_users", QJsonArray{QJsonObject{{"full_name", "Neema"}}}}}, "Inactive"},
        {QJsonObject{}, "Counter staff: all\nAttendants: any"},
        {QJsonObject{{"is_active", true},
                     {"assigned_users", QJsonArray{QJsonObject{{"full_name", "Neema"}}, QJsonObject{{"full_name", "Juma"}}}},
                     {"assigned_attendants", QJsonArray{QJsonObject{{"full_name", "Baraka"}}}}},
         "Counter: Neema, Juma\nAttendants: Baraka"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(counterStationSubtitle(c.counter, "en"), c.subtitle);
    EXPECT_TRUE(counterStationActive(QJsonObject{}));
    EXPECT_FALSE(counterStationActive(QJsonObject{{"is_active", false}}));
}

// Every text the counter board and the table pages build from their rules is
// in the language asked for: none comes back in English when Kiswahili is
// asked, and each still carries the figures and names it was given.
TEST(CounterBoardRules, TextsFollowTheLanguage)
{
    const QJsonObject group{{"attendant_name", "Baraka"}, {"amount_received_in_period", 1500}, {"balance", 500},
                            {"amount_paid", 0}, {"payment_status", "partially_paid"}, {"payment_intent", "pay_later"}};
    // Hides the helper function of the same name inside this test.
    const QJsonObject line{{"line_total", 1000}, {"line_status", "given"}};
    const QJsonObject paidTab{{"id", "t1"}, {"payment_status", "paid"}, {"total_amount", 3000}, {"balance", 200}};
    const QJsonObject waiting{{"line_status", "pending"}};
    // Builds the same list for each language, so equal positions hold the same text. The checks at
    // the end use fixed positions (1, 2, 5 and 6), so new texts belong after those.
    const auto texts = [&](const QString &language) {
        // The entries with a star read an optional directly, so their input must produce a text:
        // the group needs its received amount and balance, and the blank id is there to get a
        // refusal.
        QStringList list = {
            newRequestText(1, language),
            newRequestText(3, language),
            counterActionLabel(CounterAction::ProvideAndTakePayment, "Open", language),
            counterActionLabel(CounterAction::ProvideAll, "Open", language),
            counterActionLabel(CounterAction::AcceptPaid, "Open", language),
            counterWaiterLine(group, language),
            *counterReceivedLine(group, "TZS", language),
            *counterBalanceLine(group, "TZS", language),
            counterLineSubtitle(line, "TZS", language),
            counterEmptyText(kWaitingBoard, false, language),
            counterEmptyText(kPaidBoard, false, language),
            counterEmptyText(kUnpaidBoard, true, language),
            counterEmptyText(kUnpaidBoard, false, language),
            counterStationSubtitle(QJsonObject{}, language),
            paymentStatusText("cleared", language),
            lineSubtitle(waiting, paidTab, true, "M", language),
            noTablesText("all", language),
            tabListEntry(paidTab, "TZS", language).totals,
            tabListEntry(paidTab, "TZS", language).balance,
            lineEditDecision(waiting, QJsonObject{{"id", "t1"}}, true, language).text,
            *addItemsRefusal(QJsonObject{{"id", " "}}, false, language),
        };
        // Added last because their number depends on the group; here they cannot shift the
        // positions used below.
        for (const CounterChip &chip : counterGroupChips(group, language))
            list.append(chip.text);
        return list;
    };
    const QStringList english = texts("en");
    const QStringList swahili = texts("sw");
    // Ends the test on a mismatch, because the loop reads both lists by the same index.
    ASSERT_EQ(english.size(), swahili.size());
    for (qsizetype i = 0; i < english.size(); ++i) {
        EXPECT_FALSE(swahili.at(i).isEmpty()) << english.at(i).toStdString();
        // A text made only of names or figures would be equal in both languages and fail here, so
        // each entry in the list needs at least one translated word.
        EXPECT_NE(swahili.at(i), english.at(i)) << english.at(i).toStdString();
    }
    EXPECT_TRUE(swahili.at(1).contains("3"));
    EXPECT_TRUE(swahili.at(5).contains("Baraka"));
    EXPECT_TRUE(swahili.at(6).contains("TZS 1,500"));
    // The ampersand of a button label is shown, not taken as a keyboard mnemonic.
    EXPECT_EQ(english.at(2), "Provide & take payment");
}
