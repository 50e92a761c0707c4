/*
 * Checks how the report of a seller's own sales is asked for, read, cut to a period and joined
 * with sales made offline. The query test calls mySalesQuery directly; the load tests mostly go
 * through LoadFixture, which fixes the clock and runs loadMySalesReport against fake answers,
 * including hung and refused ones that make it fall back to a kept report. The cut, the pending
 * sales and their items are also tested on plain data without a server. A kept report exists only
 * after an earlier answered request, so several tests read once online before the server is taken
 * away.
 */
#include "sync/MySalesData.h"

#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/PendingRead.h"
#include "core/Periods.h"
#include "net/ApiPaths.h"
#include "net/ApiTypes.h"
#include "net/HttpClient.h"
#include "mysales/MySalesTestSupport.h"
#include "support/ScreenFixture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Today in the tests: Wednesday 6 March 2024, 15:00 local time.
const QDate kToday(2024, 3, 6);

// Gives a whole hour in the zone of the machine, since periods begin and end at local midnight.
// The queries below expect an offset of 180 minutes, so they hold only where local time is three
// hours ahead of UTC.
QDateTime at(const QDate &day, int hour)
{
    return QDateTime(day, QTime(hour, 0), Qt::LocalTime);
}

// Rows carry their time in UTC while the tests think in local days. At three hours ahead, 00:00 on
// 6 March is written as 21:00 on 5 March, yet it must still count as a sale of the 6th.
QString iso(const QDateTime &local)
{
    return toIsoUtc(local);
}

ListPeriod periodOf(const QString &key, QDate start = {}, QDate end = {})
{
    ListPeriod p;
    p.key = key;
    p.customStart = start;
    p.customEnd = end;
    return p;
}

QJsonObject sale(const QString &id, double total, const QDateTime &when, double items)
{
    return QJsonObject{{"id", id}, {"receipt_number", "RCT-" + id}, {"total", total}, {"created_at", iso(when)},
                       {"item_count", items}};
}

// A load needs the clock set first, as the period's dates and the query come from it. The
// destructor body runs before the member f is destroyed, so pages are closed while the state they
// use still exists.
struct LoadFixture {
    LoadFixture() { f.clock().setNow(at(kToday, 15)); }
    ~LoadFixture() { f.closePages(); }

    QJsonObject load(const ListPeriod &period, const QString &staff = QString())
    {
        return loadWithPending(period, staff).report;
    }
    MySalesReport loadWithPending(const ListPeriod &period, const QString &staff = QString())
    {
        return await(loadMySalesReport(f.state(), period, staff));
    }
    // Reads the newest GET, so after a retry this is the query of the second try. With no request
    // sent it gives an empty list, as back() on an empty container is undefined.
    std::vector<std::pair<QString, QString>> lastQuery()
    {
        const auto sent = f.http().requestsTo("GET", kMySalesPath);
        return sent.empty() ? std::vector<std::pair<QString, QString>>{} : requestQuery(sent.back());
    }

    ScreenFixture f;
};

// The recent sales as the page lists them: the device's sales (as shown)
// before the report's own.
QList<QJsonObject> listedRows(const MySalesReport &loaded)
{
    QList<QJsonObject> rows;
    for (const QJsonObject &row : loaded.pending.listRows())
        rows.append(loaded.pending.shown(row));
    for (const QJsonObject &row : loaded.sales)
        rows.append(row);
    return rows;
}

} // namespace

TEST(MySalesQuery, EachPeriodAndTeamMemberAsksItsOwnQuery)
{
    ManualClock clock(at(kToday, 15));
    using Q = std::vector<std::pair<QString, QString>>;
    struct Case {
        ListPeriod period;
        QString staff;
        Q expected;
    };
    const Case cases[] = {
        {periodOf("day"), "", Q{{"period", "day"}, {"utc_offset_minutes", "180"}}},
        // yesterday is the calendar day before today, sent as a custom range
        {periodOf("yesterday"), "",
         Q{{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-03-05"}, {"end_date", "2024-03-05"}}},
        {periodOf("week"), "u7", Q{{"period", "week"}, {"utc_offset_minutes", "180"}, {"staff_user_id", "u7"}}},
        {periodOf("custom", QDate(2024, 2, 1), QDate(2024, 2, 9)), "",
         Q{{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-02-01"}, {"end_date", "2024-02-09"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mySalesQuery(clock, c.period, c.staff), c.expected) << c.period.key.toStdString();
}

TEST(MySalesLoad, AFailedFirstTryIsAskedAgainAndTwoServerFailuresFailTheLoad)
{
    {
        LoadFixture t;
        const QJsonObject second{{"seller_name", "Neema"}, {"summary", QJsonObject{{"sales_total", 700}}}};
        // The sequence gives a 500 and then a 200, so the load succeeds only by asking a second
        // time, and the caller must not notice the first failure.
        t.f.http().onSequence("GET", kMySalesPath, {FakeAnswer::json(500, QJsonObject{}), FakeAnswer::json(200, second)});
        const QJsonObject report = t.load(periodOf("day"));
        EXPECT_EQ(report.value("seller_name"), "Neema");
        EXPECT_EQ(t.lastQuery(), (std::vector<std::pair<QString, QString>>{{"period", "day"}, {"utc_offset_minutes", "180"}}));
    }
    {
        LoadFixture t;
        // This answer stays in place for each request, so the retry fails too. A 500 is an answer
        // from the server, and with nothing kept the load throws instead of giving the zero report
        // that a refused connection gives.
        t.f.http().on("GET", kMySalesPath, FakeAnswer::json(500, QJsonObject{{"detail", "Server trouble"}}));
        EXPECT_ANY_THROW(t.load(periodOf("day")));
    }
}

TEST(MySalesLoad, TheReportReadFromItsBytesIsTheDecodedReport)
{
    // The report's sales are read in place from the bytes of the answer and,
    // the server gone, of the kept copy: whatever the bytes, the page gets
    // what decoding them whole gives (bytes that are no JSON object give
    // the all-zero report).
    struct Case {
        const char *body;
        bool inPlace; // the sales are read in place, not decoded whole
    };
    // The cases marked true put brackets and quotes inside strings, spaces between tokens, or a
    // nested recent_sales that must not be taken for the outer one. The others have keys spelled
    // with an escape, the key twice, entries that are no objects, an empty or missing list, a byte
    // that is not valid UTF-8, or broken JSON, where a shortcut could differ from the full
    // decoder.
    const Case cases[] = {
        {R"({"seller_name":"Neema","recent_sales":[{"id":"a","total":100},{"id":"b","note":"} ] { \" ["}],"summary":{"sales_total":100}})", true},
        {" \n{ \"summary\" : {\"sales_count\":2} ,\n \"recent_sales\" : [ {\"id\":\"a\"} ,\t{\"id\":\"b\\\"q\"} ] }\n", true},
        {R"({"summary":{"recent_sales":[1]},"recent_sales":[{"id":"a","items":[{"product_name":"Soda","quantity":2}]}]})", true},
        {R"({"recent_sales":[{"id":"\u00fc\u20ac"}],"seller_name":"Zuhura ☕ ü"})", true},
        {R"({"seller\u005fname":"N","recent_sales":[{"id":"a"}]})", false},
        {R"({"recent\u005fsales":[{"id":"a"}],"seller_name":"N"})", false},
        {R"({"recent_sales":[{"id":"b"}],"recent\u005fsales":[{"id":"a"}]})", false},
        {R"({"recent_sales":[{"id":"a"}],"recent_sales":[{"id":"b"}]})", false},
        {R"({"recent_sales":[{"id":"a"},7,"x"]})", false},
        {R"({"recent_sales":{"id":"a"},"seller_name":"N"})", false},
        {R"({"recent_sales":null})", false},
        {R"({"recent_sales":[]})", false},
        {R"({"seller_name":"N"})", false},
        {"{\"recent_sales\":[{\"id\":\"a\xff\"}],\"seller_name\":\"N\"}", false},
        {"{\"recent_sales\":[{\"id\":\"a\"}],\"seller_name\":\"N\xff\"}", false},
        {R"({"recent_sales":[{"id":"a"}],"seller_name":})", false},
        {R"({"recent_sales":[{"id":"a",}],"seller_name":"N"})", false},
        {R"({"recent_sales":[{"id":"a"}]} x)", false},
        {R"({"recent_sales":[{"id":"a"}])", false},
        {R"([{"recent_sales":[]}])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const QByteArray bytes(c.body);
        const QJsonValue whole = decodeResponseBody(bytes, "application/json");
        QJsonObject expected = whole.toObject();
        // take also removes the list from expected, because the loader gives the sales beside the
        // report and not inside it.
        const QList<QJsonObject> expectedSales = asRows(expected.take("recent_sales"));
        const bool zero = !whole.isObject();
        // A new fixture for each body prevents a report kept for one case from answering the next.
        LoadFixture t;
        FakeAnswer answer;
        answer.body = bytes;
        answer.headers.emplace_back("Content-Type", "application/json");
        t.f.http().on("GET", kMySalesPath, answer);
        // The order matters: the pass with false gets the answer and leaves the copy that the pass
        // with true reads once connections are refused.
        for (const bool kept : {false, true}) {
            SCOPED_TRACE(kept ? "from the kept copy" : "from the answer");
            if (kept) {
                t.f.http().clearAnswers();
                t.f.http().on("GET", kMySalesPath, FakeAnswer::fail(FakeFailure::refused));
            }
            const MySalesReport loaded = t.loadWithPending(periodOf("day"));
            if (zero) {
                EXPECT_EQ(loaded.report.value("seller_name"), "You");
                EXPECT_TRUE(loaded.sales.isEmpty());
                // Here expected is an empty object while the loader gives a filled-in zero report,
                // so the comparisons below would not match.
                continue;
            }
            // Checked before toList goes through the rows: the first sale must still be undecoded.
            // A false flag asserts nothing about how the rows were read; those cases compare the
            // results alone.
            if (c.inPlace) {
                EXPECT_FALSE(loaded.sales.isDecoded(0));
            }
            EXPECT_EQ(loaded.report, expected);
            EXPECT_EQ(loaded.sales.toList(), expectedSales);
        }
    }
}

// A server that does not answer gives the report the device kept of the
// same request after a moment, not after the request gives up.
TEST(MySalesLoad, OnAHungServerTheKeptReportComesAfterAMoment)
{
    LoadFixture t;
    const QJsonObject day{{"seller_name", "Neema"},
                          {"recent_sales", QJsonArray{sale("a", 100, at(kToday, 9), 1)}},
                          {"summary", QJsonObject{{"sales_total", 100}, {"sales_count", 1}}}};
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, day));
    ASSERT_EQ(t.load(periodOf("day")).value("seller_name").toString(), "Neema");
    t.f.http().clearAnswers();
    t.f.http().on("GET", kMySalesPath, FakeAnswer::fail(FakeFailure::noAnswer));

    // Waiting with await would not show when the report came. The read is started and left
    // pending, then the test's clock is moved by 1'500, and the read must already be done although
    // the request itself never got an answer.
    auto read = startPendingRead(loadMySalesReport(t.f.state(), periodOf("day"), QString()));
    t.f.advance(1'500);
    ASSERT_TRUE(read->done());
    ASSERT_FALSE(read->failure());
    const MySalesReport &loaded = *read->value();
    EXPECT_EQ(loaded.report.value("seller_name").toString(), "Neema");
    const QList<QJsonObject> sales = loaded.sales.toList();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.front().value("id").toString(), "a");
}

TEST(MySalesLoad, OfflineTheKeptMonthReportIsCutToTheDay)
{
    LoadFixture t;
    const QDate earlier = kToday.addDays(-2);
    // Rows of today and of earlier days alternate. Row e at 00:00 shows that the first moment of
    // the day belongs to it, and row f at 23:00 the evening before shows that the last hour of
    // yesterday does not.
    QJsonArray rows{sale("a", 100, at(kToday, 9), 1),   sale("b", 200, at(earlier, 9), 2),
                    sale("c", 300, at(kToday, 10), 3),  sale("d", 400, at(earlier, 11), 4),
                    sale("e", 500, at(kToday, 0), 5),   sale("f", 600, at(kToday.addDays(-1), 23), 6)};
    const QJsonObject month{{"seller_name", "Neema"},
                            {"recent_sales", rows},
                            {"summary", QJsonObject{{"sales_total", 2100}, {"sales_count", 6}, {"amount_received", 900},
                                                    {"table_orders_count", 2}}},
                            {"team_sales", QJsonArray{QJsonObject{{"name", "Juma"}}}}};
    // The month request was answered once; its answer is kept.
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, month));
    const QueryParams monthQuery = mySalesQuery(t.f.clock(), periodOf("month"), QString());
    await(t.f.state().api().get(kMySalesPath, monthQuery));
    t.f.http().clearAnswers();
    t.f.http().on("GET", kMySalesPath, FakeAnswer::fail(FakeFailure::refused));

    const MySalesReport loaded = t.loadWithPending(periodOf("day"));
    const QJsonObject &report = loaded.report;
    QStringList ids;
    for (const QJsonObject &row : loaded.sales)
        ids << row.value("id").toString();
    EXPECT_EQ(ids, (QStringList{"a", "c", "e"}));
    // Rows a, c and e give 100 + 300 + 500 = 900 in total, 900 / 3 = 300 on average and 1 + 3 + 5
    // = 9 items.
    const QJsonObject summary = report.value("summary").toObject();
    EXPECT_EQ(summary.value("sales_count").toInteger(), 3);
    EXPECT_DOUBLE_EQ(summary.value("sales_total").toDouble(), 900);
    EXPECT_DOUBLE_EQ(summary.value("average_sale").toDouble(), 300);
    EXPECT_DOUBLE_EQ(summary.value("items_sold").toDouble(), 9);
    EXPECT_DOUBLE_EQ(summary.value("amount_received").toDouble(), 900); // the rest as the month holds it
    EXPECT_EQ(summary.value("table_orders_count").toInt(), 2);
    EXPECT_EQ(report.value("team_sales").toArray().size(), 1);
    EXPECT_EQ(report.value("start_date"), "2024-03-06");
    EXPECT_EQ(report.value("end_date"), "2024-03-06");
}

TEST(MySalesLoad, OfflineWithNothingKeptGivesTheZeroReportOfThePeriod)
{
    LoadFixture t;
    t.f.http().on("GET", kMySalesPath, FakeAnswer::fail(FakeFailure::refused));
    // The week runs from its Monday to today, not to the coming Sunday.
    const MySalesReport loaded = t.loadWithPending(periodOf("week"));
    const QJsonObject &report = loaded.report;
    EXPECT_EQ(report.value("seller_name"), "You");
    EXPECT_EQ(report.value("start_date"), "2024-03-04"); // Monday
    EXPECT_EQ(report.value("end_date"), "2024-03-06");
    // The default of -1 tells a missing total from a real zero.
    EXPECT_EQ(report.value("summary").toObject().value("sales_total").toInt(-1), 0);
    EXPECT_TRUE(loaded.sales.isEmpty());
    EXPECT_FALSE(report.value("is_business_overview").toBool());
}

TEST(MySalesLoad, AMonthReportRowWithoutADateIsDroppedFromTheDay)
{
    ManualClock clock(at(kToday, 15));
    QJsonObject noDate = sale("x", 50, at(kToday, 9), 1);
    noDate.remove("created_at");
    // A time that cannot be read has the same effect as none: the row cannot be placed inside the
    // day, so it is dropped and not counted as today's.
    QJsonObject badDate = sale("y", 60, at(kToday, 9), 1);
    badDate.insert("created_at", "yesterday-ish");
    QJsonObject itemsOnly = sale("z", 70, at(kToday, 11), 0);
    itemsOnly.remove("item_count");
    // Without item_count the items are added up from the lines, and a quantity given as text
    // counts as well: 2 and "3" give 5.
    itemsOnly.insert("items", QJsonArray{QJsonObject{{"quantity", 2}}, QJsonObject{{"quantity", "3"}}});
    const QJsonObject month{{"recent_sales", QJsonArray{noDate, badDate, itemsOnly}}};
    const ListPeriod day = periodOf("day");
    const QJsonObject cut = filterMySalesReport(month, day.bounds(clock), periodLocalDateRange(clock, "day", {}, {}));
    const QJsonArray kept = cut.value("recent_sales").toArray();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].toObject().value("id"), "z");
    EXPECT_DOUBLE_EQ(cut.value("summary").toObject().value("items_sold").toDouble(), 5);
}

TEST(MySalesLoad, TheDayCutKeepsTheDaysRowsInOrderWhereverTheOthersStand)
{
    ManualClock clock(at(kToday, 15));
    const QDate earlier = kToday.addDays(-1);
    // Each letter a sale of 100 and one item; upper case ones are of today.
    struct Case {
        const char *rows;
        QStringList kept;
    };
    // The patterns put the earlier sale first, last, in the middle and everywhere, and leave it
    // out in the first one, so a cut that takes only one run of rows or stops at the first miss is
    // caught.
    const std::vector<Case> cases{
        {"ABC", {"A", "B", "C"}}, {"aBC", {"B", "C"}}, {"ABc", {"A", "B"}},
        {"AbC", {"A", "C"}},      {"abc", {}},         {"A-B", {"A", "B"}}, // '-' a row that is no record
    };
    const ListPeriod day = periodOf("day");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        QJsonArray rows;
        int hour = 1;
        for (const char *letter = c.rows; *letter; ++letter, ++hour) {
            const QString id = QString(QLatin1Char(*letter));
            if (*letter == '-')
                rows.append(7);
            else
                rows.append(sale(id, 100, at(id == id.toUpper() ? kToday : earlier, hour), 1));
        }
        // The count of 9 fits none of the cases, so a right count can only come from counting the
        // kept rows.
        const QJsonObject month{{"recent_sales", rows}, {"summary", QJsonObject{{"sales_count", 9}}}};
        const QJsonObject cut = filterMySalesReport(month, day.bounds(clock), periodLocalDateRange(clock, "day", {}, {}));
        QStringList ids;
        for (const QJsonValue &row : cut.value("recent_sales").toArray())
            ids << row.toObject().value("id").toString();
        EXPECT_EQ(ids, c.kept);
        const QJsonObject summary = cut.value("summary").toObject();
        EXPECT_EQ(summary.value("sales_count").toInteger(), c.kept.size());
        EXPECT_DOUBLE_EQ(summary.value("sales_total").toDouble(), 100.0 * c.kept.size());
        EXPECT_DOUBLE_EQ(summary.value("items_sold").toDouble(), double(c.kept.size()));
    }
}

TEST(MySalesPending, AnOfflineSaleOfTodayComesFirstUntilItIsPushed)
{
    LoadFixture t;
    // The total is text here and a number in other tests; it still has to add up, as "1000" and
    // the offline 4500 give 5500.
    const QJsonObject server{{"recent_sales", QJsonArray{sale("s1", 1000, at(kToday, 8), 2)}},
                             {"summary", QJsonObject{{"sales_total", "1000"}, {"sales_count", 1}, {"items_sold", 2},
                                                     {"average_sale", 1000}}}};
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, server));
    // Sugar is named by the product list, "pX" has no name anywhere.
    const QString today = makeOfflineSale(t.f.state(), "b1", at(kToday, 11), {{"pSugar", 2}, {"pX", 1}});
    makeOfflineSale(t.f.state(), "b1", at(kToday.addDays(-1), 11), {{"pRice", 1}});
    // Neither this sale nor the one of yesterday may show up in the two rows below: one belongs to
    // another business, the other lies outside the day.
    makeOfflineSale(t.f.state(), "other-business", at(kToday, 12), {{"pRice", 1}});

    const MySalesReport loaded = t.loadWithPending(periodOf("day"));
    const QJsonObject &report = loaded.report;
    const QList<QJsonObject> rows = listedRows(loaded);
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject pending = rows[0];
    EXPECT_EQ(pending.value("id"), today);
    EXPECT_TRUE(pending.value("pending_offline").toBool());
    EXPECT_EQ(pending.value("recorded_by"), "This device");
    EXPECT_EQ(pending.value("payment_method"), "offline");
    EXPECT_EQ(pending.value("receipt_number"), offlineReceiptNumber(today, kToday));
    EXPECT_DOUBLE_EQ(pending.value("total").toDouble(), 4500);
    EXPECT_DOUBLE_EQ(pending.value("item_count").toDouble(), 3);
    EXPECT_EQ(parseIsoDateTime(pending.value("created_at").toString()), at(kToday, 11));
    const QJsonArray items = pending.value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value("product_name"), "Sugar"); // from the local document
    EXPECT_DOUBLE_EQ(items[0].toObject().value("quantity").toDouble(), 2);
    EXPECT_EQ(items[1].toObject().value("product_name"), "Product");
    EXPECT_EQ(rows[1].value("id"), "s1");
    const QJsonObject summary = report.value("summary").toObject();
    EXPECT_DOUBLE_EQ(summary.value("sales_total").toDouble(), 5500);
    // The server's one sale and the waiting one make 2. items_sold and average_sale keep the
    // server's figures, so the average shown is not the total divided by the count, which would be
    // 5500 / 2 = 2750.
    EXPECT_EQ(summary.value("sales_count").toInteger(), 2);
    EXPECT_EQ(summary.value("items_sold").toInt(), 2);          // not raised
    EXPECT_EQ(summary.value("average_sale").toInt(), 1000);     // not raised

    // Once pushed, the sale belongs to the server's report; adding it here as well would count it
    // twice. The fake server's answer does not include it, so the count falls from 2 to 1.
    markSalePushed(t.f.state(), today);
    const MySalesReport after = t.loadWithPending(periodOf("day"));
    EXPECT_EQ(listedRows(after).size(), 1);
    EXPECT_EQ(after.report.value("summary").toObject().value("sales_count").toInteger(), 1);

    // The sale of yesterday shows in "yesterday".
    const QList<QJsonObject> yesterday = listedRows(t.loadWithPending(periodOf("yesterday")));
    ASSERT_FALSE(yesterday.isEmpty());
    EXPECT_TRUE(yesterday[0].value("pending_offline").toBool());
}

TEST(MySalesPending, ASaleTheServerRefusedIsListedWithItsWordsAndCountsNothing)
{
    LoadFixture t;
    const QJsonObject server{{"recent_sales", QJsonArray()},
                             {"summary", QJsonObject{{"sales_total", "0"}, {"sales_count", 0}}}};
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, server));
    const QString refused = makeOfflineSale(t.f.state(), "b1", at(kToday, 11), {{"pSugar", 2}});
    // Made an hour later than the refused one, so it must come first: pending sales are listed
    // newest first.
    const QString waiting = makeOfflineSale(t.f.state(), "b1", at(kToday, 12), {{"pRice", 1}});
    SyncQueueCompanion answer;
    answer.status = QStringLiteral("rejected");
    // The stored error is a whole JSON body; the row is to show just the words under detail.
    answer.error = QStringLiteral(R"({"detail":"Product is archived"})");
    // The condition picks the queue entry of the refused sale alone; without it the waiting sale
    // would be marked rejected too.
    t.f.state().database().syncQueue.update(answer, Condition::equals(QStringLiteral("entity_id"), refused));

    const MySalesReport loaded = t.loadWithPending(periodOf("day"));
    const QList<QJsonObject> rows = listedRows(loaded);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id"), waiting);
    EXPECT_FALSE(rows[0].contains("sync_refused"));
    EXPECT_EQ(rows[1].value("id"), refused);
    EXPECT_EQ(rows[1].value("sync_refused"), "Product is archived");
    // The list's own light row carries the mark too: the tile reads it there.
    EXPECT_EQ(loaded.pending.listRows().value(1).value("sync_refused"), "Product is archived");
    // Only the waiting sale counts: the refused one never reached the books.
    const QJsonObject summary = loaded.report.value("summary").toObject();
    EXPECT_EQ(summary.value("sales_count").toInteger(), 1);
    EXPECT_DOUBLE_EQ(summary.value("sales_total").toDouble(), rows[0].value("total").toDouble());
}

TEST(MySalesPending, SignedOutTheReportIsShownWithoutLocalData)
{
    LoadFixture t;
    makeOfflineSale(t.f.state(), "b1", at(kToday, 11), {{"pSugar", 1}});
    // The sale is made while signed in and the session is cleared after it, so the data is on the
    // device and only the missing session keeps it out.
    await(t.f.state().sessionProvider.clear());
    const QJsonObject server{{"recent_sales", QJsonArray()}, {"summary", QJsonObject{{"sales_count", 0}}}};
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, server));
    const MySalesReport loaded = t.loadWithPending(periodOf("day"));
    EXPECT_EQ(loaded.report, (QJsonObject{{"summary", QJsonObject{{"sales_count", 0}}}}));
    EXPECT_TRUE(loaded.sales.isEmpty());
    EXPECT_TRUE(loaded.pending.isEmpty());
    EXPECT_FALSE(sessionOfflineSaleDetailsReader(t.f.state()));
}

TEST(MySalesItems, QueuedItemsWinAndUnreadablePayloadsAreSkipped)
{
    const QJsonObject document{{"id", "doc_s1"},
                               {"items", QJsonArray{QJsonObject{{"description", "Sugar"}, {"product_id", "pSugar"},
                                                                {"quantity", 2}},
                                                    QJsonObject{{"product_name", "Rice"}, {"quantity", 4}}}}};
    const QString named = R"({"items":[{"product_id":"pSugar","quantity":2},{"product_id":"pOil","quantity":"1.5"},{"product_id":"pSugar","quantity":1,"product_name":"Brown sugar"}]})";
    const QString allNamed = R"({"items":[{"product_name":"Salt","quantity":3}]})";
    using Items = QList<std::pair<QString, double>>;
    // Payloads are tried from the last to the first. In the third case the empty items list and
    // the broken text are skipped and named wins over allNamed; with no document its first two
    // items become "Product", while "Brown sugar" keeps its own name.
    struct Case {
        const char *what;
        QStringList payloads;
        QJsonObject document;
        Items expected;
        bool documentRead;
    };
    const Case cases[] = {
        {"names from the payload, else the document's line, else Product", {named}, document,
         Items{{"Sugar", 2}, {"Product", 1.5}, {"Brown sugar", 1}}, true},
        {"a payload naming every item never reads the document", {allNamed}, document, Items{{"Salt", 3}}, false},
        {"the last readable payload with items wins", {allNamed, named, "{not json", R"({"items":[]})"}, {},
         Items{{"Product", 2}, {"Product", 1.5}, {"Brown sugar", 1}}, true},
        {"an unreadable payload falls back to the document", {"{not json"}, document, Items{{"Sugar", 2}, {"Rice", 4}}, true},
        {"no payload and no document: no items", {}, {}, Items{}, true},
    };
    for (const Case &c : cases) {
        int reads = 0;
        // The document comes through a callback so that it is read only when needed: not at all
        // when the payload names each item, and once, not once per item, when two names are
        // missing.
        const QList<QJsonObject> items = offlineSaleItems(c.payloads, [&] {
            ++reads;
            return c.document;
        });
        Items got;
        for (const QJsonObject &item : items) {
            got.append({item.value("product_name").toString(), item.value("quantity").toDouble()});
            EXPECT_EQ(item.value("description"), item.value("product_name")) << c.what;
        }
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(reads, c.documentRead ? 1 : 0) << c.what;
    }
}

TEST(MySalesItems, ASalesItemsAreReadWhenItsRowIsFirstShownAndKept)
{
    ManualClock clock(at(kToday, 15));
    const auto made = [](const QString &id, const QDateTime &when, bool waiting, QStringList operations,
                         const QString &refusal = {}) {
        return MySalesLocalSale{id, 1000, when.toUTC(), refusal, waiting, operations};
    };
    MySalesLocalData local;
    // The waiting flag and the refusal decide together whether a sale is listed: s2 is no longer
    // waiting but has a refusal and stays, while old has neither and counts as pushed.
    local.sales = {made("s3", at(kToday, 12), true, {"op3a", "op3b"}),
                   made("s2", at(kToday, 11), false, {"op2"}, "Archived"),
                   made("s1", at(kToday, 10), true, {"op1"}),
                   made("old", at(kToday, 9), false, {"op0"}),
                   made("yesterday", at(kToday.addDays(-1), 9), true, {"opY"})};
    // Declared before pending, whose reader holds a reference to it and adds an entry on each
    // call.
    QList<std::pair<QString, QStringList>> reads;
    const MySalesPendingSales pending =
        pendingSalesOf(local, periodOf("day").bounds(clock), [&reads](const QString &id, const QStringList &operations) {
            reads.append({id, operations});
            return OfflineSaleDetails{"OFF-" + id, {QJsonObject{{"product_name", "Tea"}, {"quantity", 2}}}};
        });
    const QList<QJsonObject> rows = pending.listRows();
    ASSERT_EQ(rows.size(), 3); // neither the pushed sale nor yesterday's
    EXPECT_EQ(rows[0], (QJsonObject{{"id", "s3"}, {"pending_offline", true}}));
    EXPECT_EQ(rows[1].value("sync_refused"), "Archived");
    EXPECT_TRUE(reads.isEmpty()) << "listing reads no items";

    // The first call runs the reader with the sale's queue operations and keeps the result; the
    // second must give the same row without another read.
    const QJsonObject shown = pending.shown(rows[0]);
    EXPECT_EQ(pending.shown(rows[0]), shown);
    ASSERT_EQ(reads.size(), 1) << "a row is worked out once";
    EXPECT_EQ(reads[0], (std::pair<QString, QStringList>{"s3", {"op3a", "op3b"}}));
    EXPECT_EQ(shown.value("receipt_number"), "OFF-s3");
    // The count is the sum of the quantities, 2, and not the number of lines, 1.
    EXPECT_DOUBLE_EQ(shown.value("item_count").toDouble(), 2);
    EXPECT_EQ(shown.value("items").toArray().size(), 1);
    // A row that is not one of these sales is shown as it is.
    const QJsonObject server{{"id", "s9"}, {"total", 5}};
    // s9 is not among the pending ids, so the row comes back unchanged and the reader is not
    // called.
    EXPECT_EQ(pending.shown(server), server);
    EXPECT_EQ(reads.size(), 1);
}
