// The rules of the table screens: state texts, the lock, what each mode may
// do, the list's merge, filter and sort, quantities and counters.

#include "features/tabs/ServiceTabRules.h"

#include "core/ListHelpers.h"
#include "core/TextLookup.h"

#include "support/ManualClock.h"
#include "sync/OfflineKit.h"

#include <QJsonArray>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Builds a table with a fixed id and status "open"; only the three arguments vary. An empty
// payment status leaves the key out, so the "no status" cases test a missing field rather than an
// empty string.
QJsonObject tab(const QString &paymentStatus, bool locked = false, double balance = 0)
{
    QJsonObject t{{"id", "t1"}, {"status", "open"}, {"is_locked", locked}, {"balance", balance}};
    if (!paymentStatus.isEmpty())
        t.insert("payment_status", paymentStatus);
    return t;
}

// Carries nothing but an id and a state, which is all the line decisions and the subtitle need
// here. Names and quantities are absent, so a test that needs them builds its own object.
QJsonObject tabLine(const QString &status) { return QJsonObject{{"id", "l1"}, {"line_status", status}}; }

// Reduces rows to their ids in the given order, so one comparison checks which rows came back and
// how they are sorted. A numeric id would read as an empty string, because toString() does not
// convert numbers.
QStringList tabIdsOf(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &row : rows)
        ids << row.value("id").toString();
    return ids;
}

} // namespace

TEST(ServiceTabRules, StateTextsAndColours)
{
    struct Case {
        QString status, text, colour;
    };
    // Unknown payment states share the colour of "unpaid", so an unrecognised state stands out
    // instead of looking settled. The hex values are lower case because QColor::name() returns
    // them that way and the comparison is exact.
    const std::vector<Case> cases = {
        {"paid", "Paid", "#1b7f4a"},
        {"partially_paid", "Partially paid", "#b86e00"},
        {"cleared", "Cleared (unpaid forgiven)", "#5b6470"},
        {"unpaid", "Unpaid", "#a33b3b"},
        // A state this version does not know reads as words, never as the code.
        {"refunded", "Refunded", "#a33b3b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(paymentStatusText(c.status, "en"), c.text) << c.status.toStdString();
        EXPECT_EQ(paymentStatusColor(c.status).name(), c.colour) << c.status.toStdString();
    }
    // A table without a payment status counts as unpaid, never as an empty state.
    EXPECT_EQ(tabPaymentStatus(QJsonObject{}), "unpaid");

    // Intents outside the three known ones give an empty text. This differs from payment states,
    // where an unknown code is turned into words.
    const std::vector<std::pair<QString, QString>> intents = {
        {"cash", "Paid now"}, {"pay_later", "Not paid"}, {"ready_to_pay", "Ready to pay"}, {"later", ""}, {"", ""}};
    for (const auto &[intent, text] : intents)
        EXPECT_EQ(paymentIntentText(intent, "en"), text) << intent.toStdString();
    // An unknown line state such as "held" is shown as "Pending", although the line decisions
    // tested below do not treat it as pending.
    const std::vector<std::pair<QString, QString>> lines = {
        {"given", "Given"}, {"cancelled", "Cancelled"}, {"pending", "Pending"}, {"held", "Pending"}};
    for (const auto &[status, text] : lines)
        EXPECT_EQ(lineStatusText(status, "en"), text) << status.toStdString();
}

// The two checks part ways only on "cleared": such a table is closed to changes yet not locked.
// Either the server's flag or the status "paid" is enough to lock, so a paid table counts as
// locked even while is_locked is still false.
TEST(ServiceTabRules, LockCountsIsLockedAndPaidWhileTheBarAlsoCountsCleared)
{
    struct Case {
        const char *what;
        QJsonObject tab;
        bool locked, closedToChanges;
    };
    const std::vector<Case> cases = {
        {"paid, server lock not set", tab("paid", false), true, true},
        {"locked with a balance", tab("unpaid", true, 500), true, true},
        {"cleared, not locked", tab("cleared", false, 500), false, true},
        {"partially paid", tab("partially_paid", false, 500), false, false},
        {"no status", tab(""), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isTabLocked(c.tab), c.locked) << c.what;
        EXPECT_EQ(isTabClosedToChanges(c.tab), c.closedToChanges) << c.what;
    }
}

TEST(ServiceTabRules, EachModeRefusesWithItsText)
{
    const QString locked = "This order is paid and locked.";
    // Each row states the edit and cancel outcomes separately, since they can differ for the same
    // line. Refused comes with a text for the user, while Allowed and Silent both leave the text
    // empty, so only the verdict tells those two apart.
    struct Case {
        const char *what;
        bool counterMode;
        QString lineStatus;
        QJsonObject tab;
        LineVerdict edit;
        QString editText;
        LineVerdict cancel;
        QString cancelText;
        bool buttons;
    };
    const QJsonObject open = tab("unpaid", false, 5000);
    // The modes mirror each other: a waiter changes pending lines and the counter changes given
    // ones. For the unknown state "held" a waiter's edit is refused with a text but the cancel is
    // silent. A paid or locked table overrides the line state, so even the otherwise allowed pairs
    // are refused with the lock text.
    const std::vector<Case> cases = {
        {"waiter, pending", false, "pending", open, LineVerdict::Allowed, "", LineVerdict::Allowed, "", true},
        {"waiter, given", false, "given", open, LineVerdict::Refused,
         "After counter approves a drink, only counter can edit it.", LineVerdict::Refused,
         "This drink is already approved by counter. Only counter can change it.", false},
        {"waiter, cancelled", false, "cancelled", open, LineVerdict::Silent, "", LineVerdict::Silent, "", false},
        {"waiter, unknown status", false, "held", open, LineVerdict::Refused,
         "After counter approves a drink, only counter can edit it.", LineVerdict::Silent, "", false},
        {"counter, given", true, "given", open, LineVerdict::Allowed, "", LineVerdict::Allowed, "", true},
        {"counter, pending", true, "pending", open, LineVerdict::Refused,
         "Counter can only edit drinks already approved (Given).", LineVerdict::Refused,
         "Counter can only change drinks already approved (Given). Waiting drinks stay with the waiter.", false},
        {"waiter, paid tab", false, "pending", tab("paid"), LineVerdict::Refused, locked, LineVerdict::Refused, locked, false},
        {"counter, locked tab", true, "given", tab("unpaid", true, 10), LineVerdict::Refused, locked, LineVerdict::Refused,
         locked, false},
        // The line rules count only the lock and "paid": a cleared table's
        // waiting lines still change.
        {"waiter, cleared tab", false, "pending", tab("cleared", false, 10), LineVerdict::Allowed, "", LineVerdict::Allowed,
         "", true},
    };
    for (const Case &c : cases) {
        const LineDecision edit = lineEditDecision(tabLine(c.lineStatus), c.tab, c.counterMode, "en");
        const LineDecision cancel = lineCancelDecision(tabLine(c.lineStatus), c.tab, c.counterMode, "en");
        EXPECT_EQ(edit.verdict, c.edit) << c.what;
        EXPECT_EQ(edit.text, c.editText) << c.what;
        EXPECT_EQ(cancel.verdict, c.cancel) << c.what;
        EXPECT_EQ(cancel.text, c.cancelText) << c.what;
        // The buttons column is true in just the rows where edit and cancel are both Allowed. If
        // one of the three functions changes, the others must follow, or a line would offer a
        // button that is then refused.
        EXPECT_EQ(lineOffersChanges(tabLine(c.lineStatus), c.tab, c.counterMode), c.buttons) << c.what;
    }

    // Counter mode is refused even on an open, unpaid table that a waiter may add to; the last
    // check below uses the same table in waiter mode and gets nullopt, meaning no refusal.
    EXPECT_EQ(addItemsRefusal(open, true, "en"),
              std::optional<QString>("Use Counter tables / direct orders to open a counter order and add items."));
    EXPECT_EQ(addItemsRefusal(tab("paid"), false, "en"), std::optional<QString>(locked));
    // An id made only of spaces counts as missing, so testing for an empty string alone would not
    // be enough.
    EXPECT_EQ(addItemsRefusal(QJsonObject{{"id", "  "}}, false, "en"),
              std::optional<QString>("This table has no id — close and open it again."));
    EXPECT_EQ(addItemsRefusal(open, false, "en"), std::nullopt);
}

TEST(ServiceTabRules, ActionBarFollowsModeLockAndBalance)
{
    struct Case {
        const char *what;
        QJsonObject tab;
        bool counterMode;
        bool add;
        QString payment;
        QString locked;
        bool close;
    };
    // The helper does not set a payment intent, so it is added here. It changes only the waiter's
    // label, from "Tell counter: paying" to "Waiting for counter".
    QJsonObject ready = tab("partially_paid", false, 100);
    ready.insert("payment_intent", "ready_to_pay");
    // Adding items and closing the table go together in these rows: both are offered to a waiter
    // on a table that is neither locked nor cleared, whatever is owed. The payment label needs a
    // balance as well, so a balance of 0 leaves it empty. The last row has its balance as the text
    // "250.5", which must still count as owing.
    const std::vector<Case> cases = {
        {"cleared", tab("cleared", false, 100), false, false, "", "Cleared & locked", false},
        {"paid", tab("paid"), false, false, "", "Paid & locked", false},
        {"locked and owing", tab("unpaid", true, 100), false, false, "", "Paid & locked", false},
        {"nothing owed, all cancelled", tab("unpaid", false, 0), false, true, "", "", true},
        {"waiter, owing", tab("unpaid", false, 100), false, true, "Tell counter: paying", "", true},
        {"waiter, customer paying", ready, false, true, "Waiting for counter", "", true},
        {"counter, owing", tab("unpaid", false, 100), true, false, "Accept payment", "", false},
        {"balance as text", QJsonObject{{"balance", "250.5"}}, false, true, "Tell counter: paying", "", true},
    };
    for (const Case &c : cases) {
        const TabActionBar bar = tabActionBar(c.tab, c.counterMode);
        EXPECT_EQ(bar.addItems, c.add) << c.what;
        // The bar is built without a language, so its texts are looked up here before they are
        // compared. A label that is not offered must come out empty after the lookup too.
        EXPECT_EQ(kivo::tr(QStringLiteral("en"), bar.paymentLabel), c.payment) << c.what;
        EXPECT_EQ(kivo::tr(QStringLiteral("en"), bar.lockedText), c.locked) << c.what;
        EXPECT_EQ(bar.closeTable, c.close) << c.what;
    }
}

TEST(ServiceTabRules, LineSubtitleAddsWhatTheModeAndLockSay)
{
    // The counter's name appears in the subtitle only when the line has one; the two lines checked
    // after this one lack it and go straight from the state to the closing note. On a paid table
    // that note is about the lock, not about who may change the line.
    QJsonObject given{{"line_status", "given"}, {"target_counter_name", "Main Bar"}};
    EXPECT_EQ(lineSubtitle(given, tab("unpaid"), false, "TZS 6,000", "en"), "TZS 6,000  ·  Given  ·  Main Bar  ·  Locked for waiter");
    EXPECT_EQ(lineSubtitle(tabLine("pending"), tab("unpaid"), true, "M", "en"), "M  ·  Pending  ·  Waiting (waiter only)");
    EXPECT_EQ(lineSubtitle(tabLine("cancelled"), tab("paid"), false, "M", "en"), "M  ·  Cancelled  ·  Paid & locked");
    // The title drops trailing zeros after the decimal point, so "2.50" becomes 2.5. The quantity
    // field tested next keeps "2.50" as it is, so the two formats cannot be swapped.
    EXPECT_EQ(lineTitle(QJsonObject{{"quantity", "2.50"}, {"product_name", "Lager"}}), "2.5 × Lager");
    EXPECT_EQ(lineTitle(QJsonObject{{"quantity", "2.0"}, {"product_name", "Lager"}}), "2 × Lager");
}

TEST(ServiceTabRules, QuantitiesStartTrimmedAndMustBePositiveNumbers)
{
    // A text loses its decimals only when they are all zeros: "3.000" becomes "3" but "2.50"
    // stays. "10" guards against stripping zeros where there is no decimal point.
    const std::vector<std::pair<QJsonValue, QString>> shown = {
        {QJsonValue(2.0), "2"}, {QJsonValue("2.0"), "2"}, {QJsonValue("2.50"), "2.50"},
        {QJsonValue(2.5), "2.5"}, {QJsonValue("3.000"), "3"}, {QJsonValue("10"), "10"},
    };
    for (const auto &[value, text] : shown)
        EXPECT_EQ(quantityFieldText(value), text) << text.toStdString();

    const std::vector<std::pair<QString, std::optional<double>>> typed = {
        {"2,5", std::nullopt}, {"0", std::nullopt}, {"-1", std::nullopt}, {"abc", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"2.5", 2.5}, {"3", 3.0},
    };
    for (const auto &[text, value] : typed)
        EXPECT_EQ(addStockQuantity(text), value) << text.toStdString();
}

TEST(ServiceTabRules, MergeKeepsServerTabsUnlessAPendingLocalCopyPaidMore)
{
    const QJsonObject server{{"id", "t1"}, {"label", "Table 1"}, {"amount_paid", 1000}, {"total_amount", 5000}};
    struct Case {
        const char *what;
        QJsonObject local;
        double shownPaid;
        bool pending;
    };
    // The local copy wins only when it is pending and has paid strictly more than the server's
    // 1000. An equal amount, here sent as text, changes nothing, and 4000 without the pending flag
    // is ignored.
    const std::vector<Case> cases = {
        {"pending, paid more", {{"id", "t1"}, {"label", "Local"}, {"amount_paid", 3000}, {"pending_offline", true}}, 3000, true},
        {"pending, paid the same", {{"id", "t1"}, {"amount_paid", "1000"}, {"pending_offline", true}}, 1000, false},
        {"not pending, paid more", {{"id", "t1"}, {"amount_paid", 4000}}, 1000, false},
        {"pending, paid less", {{"id", "t1"}, {"amount_paid", 500}, {"pending_offline", true}}, 1000, false},
    };
    for (const Case &c : cases) {
        const QList<QJsonObject> merged = mergeTabRows({server}, {c.local});
        // Rows with the same id must become one row, not two. The label stays the server's even
        // when the local amount wins, while the pending flag is set only if the local copy won.
        ASSERT_EQ(merged.size(), 1) << c.what;
        EXPECT_EQ(merged.first().value("amount_paid").toDouble(), c.shownPaid) << c.what;
        EXPECT_EQ(merged.first().value("label").toString(), "Table 1") << c.what;
        EXPECT_EQ(merged.first().value("pending_offline").toBool(), c.pending) << c.what;
    }

    // A local table the server does not list comes last; the server's order stays.
    const QJsonObject other{{"id", "t2"}, {"label", "Table 2"}};
    const QJsonObject offline{{"id", "client-1"}, {"label", "Bar stool"}, {"pending_offline", true}};
    // The server rows are passed as t2 then t1, so a merge that sorted by id would fail here.
    EXPECT_EQ(tabIdsOf(mergeTabRows({other, server}, {offline})), (QStringList{"t2", "t1", "client-1"}));
    // The server has no label: the local one is kept.
    const QJsonObject unnamed{{"id", "t3"}, {"amount_paid", 0}};
    // Paying 10 against the server's 0 makes this copy win, which is what brings its label into
    // the merged row.
    const QJsonObject ahead{{"id", "t3"}, {"label", "Mine"}, {"amount_paid", 10}, {"pending_offline", true}};
    EXPECT_EQ(mergeTabRows({unnamed}, {ahead}).first().value("label").toString(), "Mine");
}

TEST(ServiceTabRules, PaymentFilterReadsStatusAndBalance)
{
    struct Case {
        const char *what;
        QJsonObject tab;
        bool unpaid, paid;
    };
    // The two filters are not exact opposites. A balance of 0.00005 is too small to count as owed
    // but is not zero, so with "partially_paid" the table passes neither. "PAID" matches whatever
    // its case and outweighs the balance of 200, while "cleared" does not. A balance that cannot
    // be read counts as 0, which puts that table under "paid".
    const std::vector<Case> cases = {
        {"tiny balance, not paid", tab("partially_paid", false, 0.00005), false, false},
        {"nothing owed, unpaid", tab("unpaid", false, 0), false, true},
        {"cleared with a balance", tab("cleared", false, 200), true, false},
        {"paid with a balance", tab("PAID", false, 200), false, true},
        {"missing status, owing", QJsonObject{{"balance", "300"}}, true, false},
        {"unreadable balance", QJsonObject{{"payment_status", "unpaid"}, {"balance", "x"}}, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tabPassesPaymentFilter(c.tab, "unpaid"), c.unpaid) << c.what;
        EXPECT_EQ(tabPassesPaymentFilter(c.tab, "paid"), c.paid) << c.what;
        EXPECT_TRUE(tabPassesPaymentFilter(c.tab, "all")) << c.what;
    }
}

TEST(ServiceTabRules, OpenTabsFirstThenNewestChange)
{
    // The closed table has the newest time of all, 09:00 on the 6th, and still comes last. Among
    // the open ones, an unreadable updated_at falls back to created_at, so "open-bad-update" sorts
    // by 06:00, ahead of "open-created" at 05:00. With no usable time at all, a row goes behind
    // the other open tables.
    const QList<QJsonObject> rows = {
        {{"id", "closed-new"}, {"status", "closed"}, {"updated_at", "2024-03-06T09:00:00Z"}},
        {{"id", "open-old"}, {"status", "open"}, {"updated_at", "2024-03-05T09:00:00Z"}},
        {{"id", "open-no-time"}, {"status", "open"}, {"updated_at", "soon"}},
        {{"id", "open-created"}, {"status", "open"}, {"created_at", "2024-03-06T05:00:00Z"}},
        {{"id", "open-bad-update"}, {"status", "open"}, {"updated_at", "x"}, {"created_at", "2024-03-06T06:00:00Z"}},
    };
    EXPECT_EQ(tabIdsOf(sortTabs(rows)), (QStringList{"open-bad-update", "open-created", "open-old", "open-no-time", "closed-new"}));
}

TEST(ServiceTabRules, FilterKeepsTheTablesOfThePeriod)
{
    ManualClock clock; // 6 March 2024, 10:00 local (UTC+3)
    const QList<QJsonObject> rows = {
        {{"id", "today"}, {"status", "open"}, {"updated_at", "2024-03-06T06:00:00Z"}, {"balance", 100}},
        {{"id", "yesterday"}, {"status", "open"}, {"updated_at", "2024-03-05T06:00:00Z"}, {"balance", 0}},
        // 22:30 UTC on the 5th is already the 6th in local time.
        {{"id", "late-utc"}, {"status", "closed"}, {"updated_at", "2024-03-05T22:30:00Z"}, {"balance", 0}},
        {{"id", "no-time"}, {"status", "open"}, {"balance", 100}},
    };
    TabListFilter filter;
    // The untouched filter covers today. A row without a time passes each period tried here, so a
    // table is not hidden for lack of a date. The result is sorted as well: "no-time" comes before
    // "late-utc" because the latter is closed.
    EXPECT_EQ(tabIdsOf(filterTabs(clock, rows, filter)), (QStringList{"today", "no-time", "late-utc"}));
    filter.period = "yesterday";
    // Only local dates decide: 22:30 UTC on the 5th plus three hours is 01:30 on the 6th, so
    // "late-utc" is left out of yesterday.
    EXPECT_EQ(tabIdsOf(filterTabs(clock, rows, filter)), (QStringList{"yesterday", "no-time"}));
    filter.period = "week";
    // With the payment filter added, the rows with a balance of 0 drop out, leaving the two that
    // owe 100.
    filter.payment = "unpaid";
    EXPECT_EQ(tabIdsOf(filterTabs(clock, rows, filter)), (QStringList{"today", "no-time"}));
    EXPECT_EQ(noTablesText("unpaid", "en"), "No unpaid tables in this period.");
    EXPECT_EQ(noTablesText("all", "en"), "No tables in this period.\nTap + to open one and start adding items.");
}

TEST(ServiceTabRules, MarkGivenSkipsPaidClearedAndLockedTables)
{
    // The table is taken by value, so the lines go into a copy and the caller's object stays as it
    // was.
    const auto withLines = [](QJsonObject t, QJsonArray lines) {
        t.insert("lines", lines);
        return t;
    };
    // Line "b" is already given and must not be sent again. The numeric id 7 must come back as the
    // text "7"; a plain toString() on the JSON value would lose it.
    const QJsonArray lines{QJsonObject{{"id", "a"}, {"line_status", "pending"}}, QJsonObject{{"id", "b"}, {"line_status", "given"}},
                           QJsonObject{{"id", 7}, {"line_status", "pending"}}};
    // Has neither a payment status nor a lock flag; missing fields must not keep its pending line
    // from being given.
    QJsonObject noStatus = withLines(QJsonObject{{"id", "t0"}}, QJsonArray{QJsonObject{{"id", "n"}, {"line_status", "pending"}}});
    const QList<QJsonObject> tabs = {
        withLines(tab("unpaid"), lines),
        withLines(tab("PAID"), QJsonArray{QJsonObject{{"id", "p"}, {"line_status", "pending"}}}),
        withLines(tab("Cleared"), QJsonArray{QJsonObject{{"id", "c"}, {"line_status", "pending"}}}),
        withLines(tab("partially_paid", true), QJsonArray{QJsonObject{{"id", "l"}, {"line_status", "pending"}}}),
        noStatus,
    };
    // Ids follow the order of the tables and then of their lines. "PAID" and "Cleared" are skipped
    // despite their capitals, and the "partially_paid" table is skipped for its lock alone.
    EXPECT_EQ(pendingLineIdsToMarkGiven(tabs), (QStringList{"a", "7", "n"}));
}

TEST(ServiceTabRules, RowsAndActiveCounters)
{
    // Kitchen has no is_active field and counts as active; only an explicit false removes a
    // counter.
    const QJsonArray counters{QJsonObject{{"id", "c1"}, {"name", "Main"}, {"is_active", true}},
                              QJsonObject{{"id", "c2"}, {"name", "Old"}, {"is_active", false}},
                              QJsonObject{{"id", "c3"}, {"name", "Kitchen"}}};
    EXPECT_EQ(tabIdsOf(activeCounters(counters)), (QStringList{"c1", "c3"}));
    EXPECT_EQ(tabIdsOf(activeCounters(QJsonObject{{"items", counters}})), (QStringList{"c1", "c3"}));
    // Rows under the key "tabs" are not picked up, and neither that object nor a plain text is an
    // error: both give an empty list. An array whose elements are not objects throws instead, so
    // malformed rows are not silently dropped.
    EXPECT_TRUE(tabRows(QJsonObject{{"tabs", counters}}).isEmpty());
    EXPECT_TRUE(tabRows(QJsonValue("x")).isEmpty());
    EXPECT_THROW(tabRows(QJsonArray{1, 2}), RowsTypeError);
}

TEST(ServiceTabRules, TableOpenedOfflineIsAnEmptyOpenTableOfYou)
{
    const QDateTime now(QDate(2024, 3, 6), QTime(7, 0), QTimeZone::utc());
    // The client id doubles as the row's id, and the same value goes into the queued payload,
    // which ties the local row to its request.
    const QJsonObject row = openTabLocalRow("Table 9", "cid-1", "u1", now);
    EXPECT_EQ(row.value("id").toString(), "cid-1");
    EXPECT_EQ(row.value("attendant_name").toString(), "You");
    EXPECT_EQ(row.value("attendant_user_id").toString(), "u1");
    EXPECT_EQ(row.value("status").toString(), "open");
    EXPECT_EQ(row.value("payment_status").toString(), "unpaid");
    EXPECT_TRUE(row.value("pending_offline").toBool());
    EXPECT_EQ(row.value("created_at").toString(), "2024-03-06T07:00:00.000Z");
    // The comparison covers the whole object, so a display field such as "You" or the pending flag
    // leaking into the payload would fail here.
    EXPECT_EQ(openTabQueuedPayload("Table 9", "cid-1"), (QJsonObject{{"label", "Table 9"}, {"client_id", "cid-1"}}));
    // isNull() is false for a missing key, which reads as undefined. The body must therefore carry
    // attendant_user_id as an explicit null when there is no attendant.
    EXPECT_TRUE(openTabBody("T", "c", std::nullopt).value("attendant_user_id").isNull());
}
