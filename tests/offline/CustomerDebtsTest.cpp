/*
 * Checks how debts kept on the device are laid over the server's list of customer debts, filtered
 * by status and summed up again. The first tests call the merge directly with ready-made rows and
 * a fixed day, so they need neither database nor network. The later ones save local records for a
 * signed-in business, then merge or load through the application state, where a request may
 * succeed, fail or come late. The expected totals build on one server answer and one device sale,
 * so a change to either shifts figures across the tests.
 */
#include "OfflineFixtures.h"

#include "database/AppDatabase.h"
#include "net/ApiError.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValues.h"

#include <exception>
#include <gtest/gtest.h>
#include <optional>

using namespace kivo;
using namespace kivo::test;

namespace {

// Handed to the merge in place of the real date, so that d1, due on the 5th, stays overdue and d2,
// due on the 7th, does not.
const QDate kToday(2024, 3, 6);

QJsonObject debt(const QString &id, const QString &customer, const QJsonValue &balance, const QString &status,
                 const QString &dueDate)
{
    // The balance is a JSON value so that a row can carry it as a number or as text. The original
    // and paid amounts are fixed at 100 and 0 and need not agree with it: the totals expected
    // below follow the balance.
    return QJsonObject{{"id", id},
                       {"customer_name", customer},
                       {"original_amount", 100},
                       {"amount_paid", 0},
                       {"balance", balance},
                       {"status", status},
                       {"due_date", dueDate}};
}

// The server's answer: d1 overdue since yesterday, d2 due tomorrow, d3 paid.
QJsonObject serverAnswer()
{
    // The summary has no overdue_count, so one found after a merge was worked out there. The page
    // and the currency show that fields the merge does not compute come through. Baraka's balance
    // is text: "20" must add up like the number.
    return QJsonObject{
        {"debts", QJsonArray{debt("d1", "Amina", 50, "partial", "2024-03-05"),
                             debt("d2", "Baraka", "20", "unpaid", "2024-03-07"),
                             debt("d3", "Chausiku", 0, "paid", "2024-02-01")}},
        {"summary", QJsonObject{{"total_outstanding", 70}, {"customers_owing", 2}, {"currency", "TZS"}}},
        {"page", 1},
    };
}

// A credit sale made on the device, as the point of sale records its debt.
QJsonObject saleDebt()
{
    // Amina also owes d1, so with this debt the customers owing stay at two while the open debts
    // rise to three. It falls due two weeks after kToday and so does not add to the overdue count.
    QJsonObject d = debt("S1", "Amina", 70, "unpaid", "2024-03-20");
    d.insert("pending_offline", true);
    return d;
}

QStringList ids(const QJsonObject &list)
{
    // Keeps the order of the rows, so comparing the result checks where a debt is placed as well
    // as whether it is there.
    QStringList out;
    for (const QJsonValue &d : list.value("debts").toArray())
        out << d.toObject().value("id").toString();
    return out;
}

} // namespace

TEST(CustomerDebts, OpenDebtsWithOfflineSaleAndSummary)
{
    const QJsonObject merged = mergeCustomerDebts(serverAnswer(), {saleDebt()}, "open", kToday);
    // S1 is unknown to the server and goes ahead of its rows; d3 is paid, so "open" leaves it out.
    EXPECT_EQ(ids(merged), (QStringList{"S1", "d1", "d2"}));
    const QJsonObject summary = merged.value("summary").toObject();
    // 70 for S1, 50 for d1 and 20 for d2: the total is worked out again from the merged rows,
    // replacing the server's 70.
    EXPECT_DOUBLE_EQ(summary.value("total_outstanding").toDouble(), 140);
    EXPECT_EQ(summary.value("customers_owing").toInt(), 2);
    EXPECT_EQ(summary.value("overdue_count").toInt(), 1);
    EXPECT_EQ(summary.value("currency").toString(), "TZS");
    EXPECT_EQ(merged.value("page").toInt(), 1);
}

TEST(CustomerDebts, StatusFilters)
{
    struct Case {
        QString filter;
        QStringList expected;
        double outstanding;
        int owing, overdue;
    };
    // The summary covers just the rows the filter lets through. For "unpaid" that is S1 with 70
    // and d2 with 20, so 90 from two customers and nothing overdue; for "partial" it is d1 alone,
    // 50 and overdue since the 5th. Under "all" the paid d3 is listed but adds no balance and no
    // customer. A status that no row has gives an empty list and zeros.
    const std::vector<Case> cases = {
        {"all", {"S1", "d1", "d2", "d3"}, 140, 2, 1},
        {"overdue", {"d1"}, 50, 1, 1},
        {"paid", {"d3"}, 0, 0, 0},
        {"unpaid", {"S1", "d2"}, 90, 2, 0},
        {"partial", {"d1"}, 50, 1, 1},
        {"cancelled", {}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const QJsonObject merged = mergeCustomerDebts(serverAnswer(), {saleDebt()}, c.filter, kToday);
        const QJsonObject summary = merged.value("summary").toObject();
        EXPECT_EQ(ids(merged), c.expected) << c.filter.toStdString();
        EXPECT_DOUBLE_EQ(summary.value("total_outstanding").toDouble(), c.outstanding) << c.filter.toStdString();
        EXPECT_EQ(summary.value("customers_owing").toInt(), c.owing) << c.filter.toStdString();
        EXPECT_EQ(summary.value("overdue_count").toInt(), c.overdue) << c.filter.toStdString();
    }
}

TEST(CustomerDebts, OverdueRule)
{
    struct Case {
        QJsonObject debt;
        bool overdue;
        bool inOverdueFilter;
    };
    // Something must still be owed: a zero balance (a) or a negative one (h) is not overdue
    // whatever the status or date. With a balance, the status "overdue" is enough even when the
    // date is far off (b); otherwise the due date must lie before today, so a debt due today (d)
    // or with an unreadable date (e) is not. The timestamp in f has to count as 5 March; moved to
    // a zone three hours ahead it would fall on the 6th and not be overdue. Row g meets the rule,
    // but the filter still drops it for being paid.
    const std::vector<Case> cases = {
        {debt("a", "A", 0, "overdue", "2024-01-01"), false, false},
        {debt("b", "B", 10, "overdue", "2099-01-01"), true, true},
        {debt("c", "C", 10, "partial", "2024-03-05"), true, true},
        {debt("d", "D", 10, "unpaid", "2024-03-06"), false, false},
        {debt("e", "E", 10, "unpaid", "soon"), false, false},
        {debt("f", "F", 10, "unpaid", "2024-03-05T23:30:00Z"), true, true},
        {debt("g", "G", 10, "paid", "2024-03-01"), true, false},
        {debt("h", "H", "-5", "unpaid", "2024-03-01"), false, false},
    };
    for (const Case &c : cases) {
        // The row itself labels a failure, since these cases carry no name.
        EXPECT_EQ(customerDebtIsOverdue(c.debt, kToday), c.overdue) << compact(c.debt).toStdString();
        EXPECT_EQ(customerDebtMatchesFilter(c.debt, "overdue", kToday), c.inOverdueFilter) << compact(c.debt).toStdString();
    }
}

TEST(CustomerDebts, LocalRecordOverlaysTheServersCopy)
{
    QJsonObject listed = serverAnswer();
    QJsonArray rows = listed.value("debts").toArray();
    rows.append(debt("S1", "Amina", 70, "unpaid", "2024-03-20"));
    // The array taken out above is a copy, so it has to be put back for the added row to count.
    listed.insert("debts", rows);
    QJsonObject local = saleDebt();
    // The server still says 70; on the device 30 has been paid, which leaves 40.
    local.insert("balance", 40);
    local.insert("amount_paid", 30);

    const QJsonObject merged = mergeCustomerDebts(listed, {local}, "all", kToday);
    // S1 keeps the place the server gave it, here the last, instead of going to the front as a
    // debt the server does not list.
    EXPECT_EQ(ids(merged), (QStringList{"d1", "d2", "d3", "S1"}));
    const QJsonObject s1 = merged.value("debts").toArray().last().toObject();
    EXPECT_EQ(s1.value("balance").toInt(), 40);
    EXPECT_EQ(s1.value("amount_paid").toInt(), 30);
    EXPECT_TRUE(s1.value("pending_offline").toBool());
    // 50 + 20 + 0 + 40: the device's balance replaces the server's 70 for S1 and is not added to
    // it.
    EXPECT_DOUBLE_EQ(merged.value("summary").toObject().value("total_outstanding").toDouble(), 110);
}

// While a credit sale's answer is late the server may list the debt it
// opened already: the device's copy stands for that debt, and the debt is
// listed and counted once.
TEST(CustomerDebts, ASalesDebtTheServerListsAlreadyIsListedOnce)
{
    const auto serverDebt = [](const QString &key, const QString &value) {
        // The same debt as saleDebt() but under the id d9, so the ids alone cannot match the two.
        // The key and value add the link to the sale; an empty key leaves the debt without one.
        QJsonObject d = debt("d9", "Amina", 70, "unpaid", "2024-03-20");
        if (!key.isEmpty())
            d.insert(key, value);
        return d;
    };
    QJsonObject paidOnDevice = saleDebt();
    paidOnDevice.insert("balance", 40);
    QJsonObject deleting = saleDebt();
    deleting.insert("pending_delete", true);
    struct Case {
        const char *name;
        QJsonObject server;
        QJsonObject copy;
        // From the sale's id on the device to the id of its operation, the second way to recognise
        // the server's debt.
        QHash<QString, QString> saleOperations;
        QStringList shown;
        double outstanding;
    };
    // When d9 names the sale, S1 takes its place at the end and the total is 50 + 20 + 70 = 140,
    // or 110 with the copy's balance down to 40. When the link is missing or names another sale,
    // both debts stand: S1 goes to the front and the total is 210. A copy waiting to be deleted
    // neither shows nor hides d9, so the server's 70 still counts.
    const Case cases[] = {
        {"named by the sale's device id", serverDebt("offline_sale_id", "S1"), saleDebt(), {}, {"d1", "d2", "d3", "S1"}, 140},
        {"named by the sale's operation", serverDebt("operation_id", "op-1"), saleDebt(), {{"S1", "op-1"}}, {"d1", "d2", "d3", "S1"}, 140},
        {"a payment kept on the copy", serverDebt("offline_sale_id", "S1"), paidOnDevice, {}, {"d1", "d2", "d3", "S1"}, 110},
        {"another sale's operation", serverDebt("operation_id", "op-2"), saleDebt(), {{"S1", "op-1"}}, {"S1", "d1", "d2", "d3", "d9"}, 210},
        {"another sale's device id", serverDebt("offline_sale_id", "S2"), saleDebt(), {}, {"S1", "d1", "d2", "d3", "d9"}, 210},
        {"naming nothing", serverDebt(QString(), QString()), saleDebt(), {{"S1", "op-1"}}, {"S1", "d1", "d2", "d3", "d9"}, 210},
        {"a copy waiting to be deleted", serverDebt("offline_sale_id", "S1"), deleting, {}, {"d1", "d2", "d3", "d9"}, 140},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject listed = serverAnswer();
        QJsonArray rows = listed.value("debts").toArray();
        rows.append(c.server);
        listed.insert("debts", rows);
        const QJsonObject merged = mergeCustomerDebts(listed, {c.copy}, "all", kToday, c.saleOperations);
        EXPECT_EQ(ids(merged), c.shown);
        EXPECT_DOUBLE_EQ(merged.value("summary").toObject().value("total_outstanding").toDouble(), c.outstanding);
    }
    // One copy stands for one debt: a second debt naming the same sale stays the server's.
    QJsonObject listed = serverAnswer();
    // Both rows are d9, one linked by the sale's id and one by its operation. The first gives way
    // to S1 and the second stays; replacing both would lose a debt or list S1 twice.
    listed.insert("debts", QJsonArray{serverDebt("offline_sale_id", "S1"), serverDebt("operation_id", "op-1")});
    EXPECT_EQ(ids(mergeCustomerDebts(listed, {saleDebt()}, "all", kToday, {{"S1", "op-1"}})), (QStringList{"S1", "d9"}));
}

TEST(CustomerDebts, EmptyAnswersAndBadShapes)
{
    const QJsonObject empty = mergeCustomerDebts(QJsonObject{{"summary", QJsonObject{}}, {"debts", QJsonArray{}}}, {}, "open", kToday);
    EXPECT_TRUE(empty.value("debts").toArray().isEmpty());
    const QJsonObject summary = empty.value("summary").toObject();
    // A missing total would also read as 0 below, so this makes sure that the zero was really
    // written as a number.
    EXPECT_TRUE(summary.value("total_outstanding").isDouble());
    EXPECT_DOUBLE_EQ(summary.value("total_outstanding").toDouble(), 0);
    // The default of -1 tells a count that is missing from one that is 0.
    EXPECT_EQ(summary.value("customers_owing").toInt(-1), 0);
    EXPECT_EQ(summary.value("overdue_count").toInt(-1), 0);

    // No summary in the answer: one is made.
    EXPECT_EQ(mergeCustomerDebts(QJsonObject{}, {saleDebt()}, "open", kToday).value("summary").toObject().value("customers_owing").toInt(),
              1);
    // An answer without "debts" passes as an empty list, as just seen, but a value that is not an
    // array is an error and is not read as having no debts.
    EXPECT_THROW(mergeCustomerDebts(QJsonObject{{"debts", "none"}}, {}, "open", kToday), RowsTypeError);
}

TEST(CustomerDebts, ReadsTheSessionBusinessLocalDebts)
{
    TestApp app;
    // Signed out there is no business whose records could be read, so the answer comes back
    // untouched: even the paid d3 stays, though "open" would drop it.
    EXPECT_EQ(mergeCustomerDebtsWithLocal(*app.state, serverAnswer(), "open"), serverAnswer());

    signIn(app);
    app.state->database().saveLocalRecord(kBusiness, "S1", "customer_debt", saleDebt());
    // Neither this record nor the document after it may count. The other business's 15 would make
    // the total 155, and the document's 70 would make it 210.
    app.state->database().saveLocalRecord("biz-2", "S9", "customer_debt", debt("S9", "Zawadi", 15, "unpaid", "2024-03-01"));
    app.state->database().saveLocalRecord(kBusiness, "doc_S1", "document", QJsonObject{{"id", "doc_S1"}, {"balance", 70}});

    const QJsonObject merged = mergeCustomerDebtsWithLocal(*app.state, serverAnswer(), "open");
    EXPECT_EQ(ids(merged), (QStringList{"S1", "d1", "d2"}));
    EXPECT_DOUBLE_EQ(merged.value("summary").toObject().value("total_outstanding").toDouble(), 140);
}

TEST(CustomerDebts, ServerListOrDeviceDebtsWhenUnreachable)
{
    enum class Outcome { merged, localOnly, apiError, badAnswer };
    struct Case {
        std::string label;
        FakeAnswer answer;
        Outcome outcome;
    };
    // The device's own debts stand in when the server could not be reached, and a 503 counts as
    // that. A 403 or a 500 is an answer from the server and reaches the caller as ApiError. A 200
    // with the wrong shape is an error too, not a reason to fall back.
    const std::vector<Case> cases = {
        {"server answers", FakeAnswer::json(200, serverAnswer()), Outcome::merged},
        {"connection refused", FakeAnswer::fail(FakeFailure::refused), Outcome::localOnly},
        {"host not found", FakeAnswer::fail(FakeFailure::hostLookup), Outcome::localOnly},
        {"gateway down", FakeAnswer::json(503, QJsonObject{{"detail", "down"}}), Outcome::localOnly},
        {"refused by the server", FakeAnswer::json(403, QJsonObject{{"detail", "Not allowed"}}), Outcome::apiError},
        {"server error", FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}), Outcome::apiError},
        {"answer is a list", FakeAnswer::json(200, QJsonArray{}), Outcome::badAnswer},
    };
    for (const Case &c : cases) {
        TestApp app;
        signIn(app);
        app.state->database().saveLocalRecord(kBusiness, "S1", "customer_debt", saleDebt());
        app.http->on("GET", "/api/v1/debts", c.answer);

        std::optional<QJsonObject> list;
        std::exception_ptr failure;
        try {
            list = await(loadMergedCustomerDebts(*app.state, "open"));
        } catch (...) {
            // Kept for later so that the request can be checked first, for loads that fail as
            // well.
            failure = std::current_exception();
        }
        // front() on an empty list is undefined, so the test has to stop here if nothing was sent.
        ASSERT_FALSE(app.http->requests().empty()) << c.label;
        // The filter also goes to the server as a query, besides being applied in the merge.
        EXPECT_EQ(requestQuery(app.http->requests().front()), (QueryParams{{"status", "open"}})) << c.label;

        switch (c.outcome) {
        case Outcome::merged:
            ASSERT_TRUE(list.has_value()) << c.label;
            EXPECT_EQ(ids(*list), (QStringList{"S1", "d1", "d2"})) << c.label;
            EXPECT_EQ(list->value("summary").toObject().value("currency").toString(), "TZS") << c.label;
            break;
        case Outcome::localOnly:
            ASSERT_TRUE(list.has_value()) << c.label;
            // With no server rows the list and its summary come from S1 alone: 70 owed by one
            // customer.
            EXPECT_EQ(ids(*list), (QStringList{"S1"})) << c.label;
            EXPECT_DOUBLE_EQ(list->value("summary").toObject().value("total_outstanding").toDouble(), 70) << c.label;
            EXPECT_EQ(list->value("summary").toObject().value("customers_owing").toInt(), 1) << c.label;
            break;
        case Outcome::apiError:
            // Rethrowing a null exception pointer is undefined, so a load that wrongly succeeded
            // must end the test here.
            ASSERT_TRUE(failure) << c.label;
            EXPECT_THROW(std::rethrow_exception(failure), ApiError) << c.label;
            break;
        case Outcome::badAnswer:
            ASSERT_TRUE(failure) << c.label;
            EXPECT_THROW(std::rethrow_exception(failure), RowsTypeError) << c.label;
            break;
        }
    }
}

TEST(CustomerDebts, ListBelongsToTheBusinessSignedInWhenTheLoadStarted)
{
    TestApp app;
    signIn(app);
    app.state->database().saveLocalRecord(kBusiness, "S1", "customer_debt", saleDebt());
    app.state->database().saveLocalRecord("biz-2", "S9", "customer_debt", debt("S9", "Zawadi", 15, "unpaid", "2024-03-20"));
    // The answer is held back until the clock has moved on by 1000, which leaves time to change
    // business while the load waits.
    app.http->on("GET", "/api/v1/debts", FakeAnswer::json(200, serverAnswer()).after(1000));

    QCoro::Task<QJsonObject> load = loadMergedCustomerDebts(*app.state, "open");
    // The order matters: the load starts under biz-1, the session changes, and then the clock lets
    // the answer in. A load that read the session again at that point would list S9 instead of S1.
    signIn(app, "biz-2");
    app.clock.advance(1000);
    const QJsonObject list = await(std::move(load));
    EXPECT_EQ(ids(list), (QStringList{"S1", "d1", "d2"}));
}
