// The rules of the microfinance overview and the operations records.

#include "features/microfinance/MicrofinanceRules.h"

#include "support/ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Checks the functions behind the overview and the operations screen directly, without widgets or
// a server. Most tests run a table of JSON inputs and expected results, and print the input of a
// failing case. Dates are passed in or come from a ManualClock, so the results do not depend on
// the day of the run. obj() turns a literal into an object; text that does not parse gives an
// empty object without an error, so a typing mistake in a case acts like {}.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// In these cases a text of seven or more characters loses its first five: "2025-03" gives "03" and
// "2025-12-01" gives "12-01". The six characters of "2025-1" stay whole, as do shorter texts.
TEST(MicrofinanceLayout, MonthLabels)
{
    const struct {
        const char *month;
        const char *label;
    } cases[] = {{"2025-03", "03"}, {"Mar", "Mar"}, {"", ""}, {"2025-1", "2025-1"}, {"2025-12-01", "12-01"}};
    for (const auto &c : cases)
        EXPECT_EQ(chartMonthLabel(QString::fromLatin1(c.month)), QString::fromLatin1(c.label)) << c.month;
}

TEST(MicrofinanceLayout, RangeAndSubtitleTexts)
{
    // The year is written once, after the end date, and the days have no leading zero. The dash is
    // an en dash, unlike the plain hyphen in the subtitle below.
    EXPECT_EQ(customRangeLabel(QDate(2025, 3, 3), QDate(2025, 4, 9)), QStringLiteral("3 Mar \u2013 9 Apr 2025"));
    // The period is added when both dates can be read. One unreadable or missing end drops the
    // whole period, so a half range such as "1 Mar -" is not shown.
    const struct {
        const char *summary;
        const char *subtitle;
    } cases[] = {
        {R"({"period_start":"2025-03-01","period_end":"2025-03-31"})", "Portfolio overview \u00b7 1 Mar - 31 Mar 2025"},
        {R"({"period_start":"soon","period_end":"2025-03-31"})", "Portfolio overview"},
        {R"({"period_start":"2025-03-01"})", "Portfolio overview"},
        {R"({"period_start":"","period_end":""})", "Portfolio overview"},
    };
    // The expected texts hold a middle dot, which takes two bytes in UTF-8; reading them as
    // Latin-1 would give two wrong characters.
    for (const auto &c : cases)
        EXPECT_EQ(dashboardSubtitle(QStringLiteral("Portfolio overview"), obj(c.summary)), QString::fromUtf8(c.subtitle))
            << c.summary;
}

TEST(MicrofinanceLayout, PeriodProfitOverdueAndChartMaximum)
{
    // A readable net_profit wins even when it is 0, so the first case gives 0 and not 500 - 100 =
    // 400. Without one, or with text such as "x", the profit is interest_income less
    // expenses_period: "50" less null gives 50. Numbers written as text count, and a missing
    // overdue count is 0.
    const struct {
        const char *summary;
        double profit;
        double overdue;
    } cases[] = {
        {R"({"net_profit":0,"interest_income":500,"expenses_period":100})", 0, 0},
        {R"({"interest_income":500,"expenses_period":100,"overdue_loans":2})", 400, 2},
        {R"({"net_profit":"x","interest_income":"50","expenses_period":null})", 50, 0},
        {R"({"net_profit":"120.5"})", 120.5, 0},
        {R"({})", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(dashboardPeriodProfit(obj(c.summary)), c.profit) << c.summary;
        EXPECT_DOUBLE_EQ(dashboardOverdueCount(obj(c.summary)), c.overdue) << c.summary;
    }
    // The maximum does not fall below 1, even for an empty chart or one of zeros, so bars can be
    // scaled by dividing by it.
    EXPECT_DOUBLE_EQ(chartMaximum({}), 1);
    EXPECT_DOUBLE_EQ(chartMaximum({obj(R"({"disbursed":0,"collected":0})")}), 1);
    // Both amounts of both months are compared, with text read as a number and a missing amount
    // passed over: 900, 300 and 1200 give 1200.
    EXPECT_DOUBLE_EQ(chartMaximum({obj(R"({"disbursed":"900","collected":300})"), obj(R"({"collected":1200})")}), 1200);
}

TEST(MicrofinanceLayout, TenDueGroupsGiveEightTiles)
{
    QJsonArray upcoming;
    // Ten borrowers with one loan each, due on 10 to 19 March, make more groups than there are
    // tiles.
    for (int i = 0; i < 10; ++i) {
        upcoming.append(QJsonObject{{"borrower_id", QStringLiteral("br_%1").arg(i)},
                                    {"borrower_name", QStringLiteral("Borrower %1").arg(i)},
                                    {"amount", 100},
                                    {"due_date", QStringLiteral("2025-03-%1").arg(10 + i)}});
    }
    // A second loan of the first borrower joins its group.
    upcoming.append(QJsonObject{{"borrower_id", "br_0"}, {"borrower_name", "Borrower 0"}, {"amount", 50},
                                {"due_date", "2025-03-30"}});
    // Eleven loans form ten groups, and the limit then cuts the groups. It must not cut the loans
    // first: the eleventh belongs to br_0, and its group would then count one loan instead of two.
    // The later due date of that loan does not move the group from the front.
    const QList<QJsonObject> groups = dashboardDueGroups(QJsonObject{{"upcoming_repayments", upcoming}});
    ASSERT_EQ(groups.size(), kDashboardDueTileLimit);
    EXPECT_EQ(groups.first().value("borrower_name").toString(), QStringLiteral("Borrower 0"));
    EXPECT_EQ(groups.first().value("loan_count").toInt(), 2);
    // A value that is not an array gives no groups instead of failing.
    EXPECT_TRUE(dashboardDueGroups(QJsonObject{{"upcoming_repayments", "none"}}).isEmpty());
}

// The position of a tile is part of the check, since the subtitles below are looked up by index.
// Labels repeat because several tiles open the same menu.
TEST(MicrofinanceLayout, QuickMenusOpenTheirTableLabels)
{
    const auto tiles = dashboardQuickMenus("en", "TZS", obj(R"({"total_members":7,"repayments_collected":1500})"));
    QStringList menus;
    for (const QuickMenuEntry &tile : tiles)
        menus << tile.menu;
    EXPECT_EQ(menus, (QStringList{"Branches", "Operations", "Borrowers", "Loans", "Collections", "Reports", "Reports",
                                  "Borrowers", "Loans", "Setup", "Reports", "Expenses"}));
    EXPECT_EQ(tiles.at(0).title, QStringLiteral("Branches"));
    // The summary holds just two figures. Members appear as a plain count, collections as money
    // with currency and thousands separator, the missing loan count as "0", and the Setup tile has
    // no figure to show.
    EXPECT_EQ(tiles.at(2).subtitle, QStringLiteral("7"));
    EXPECT_EQ(tiles.at(3).subtitle, QStringLiteral("0"));
    EXPECT_EQ(tiles.at(4).subtitle, QStringLiteral("TZS 1,500"));
    EXPECT_TRUE(tiles.at(9).subtitle.isEmpty());
}

// The phone and the dot are left out together when the phone is missing or blank, so the line does
// not start with a separator. A count of 1 takes the singular "loan".
TEST(MicrofinanceLayout, HighRiskSubtitle)
{
    const struct {
        const char *row;
        const char *subtitle;
    } cases[] = {
        {R"({"phone":"+255700","overdue_loans":2})", "+255700 \u00b7 2 overdue loans"},
        {R"({"phone":"   ","overdue_loans":1})", "1 overdue loan"},
        {R"({"overdue_loans":3})", "3 overdue loans"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(highRiskSubtitle("en", obj(c.row)), QString::fromUtf8(c.subtitle)) << c.row;
}

TEST(MicrofinanceDashboardQuery, PeriodRangeAndBranch)
{
    ManualClock clock(QDateTime(QDate(2025, 4, 10), QTime(9, 0), Qt::LocalTime));
    // The clock runs in the local time of the machine, so the expected offset is read from it; a
    // fixed number would fail in another time zone.
    const QString offset = QString::number(clock.utcOffsetMinutes());
    // "yesterday" is sent as a custom period whose two ends are both 9 April, one day before the
    // clock's date. "month" and "week" go by name without dates, and "custom" takes its dates from
    // the range. The branch is added when one is chosen.
    const struct {
        const char *period;
        std::optional<DashboardRange> range;
        std::optional<QString> branch;
        QueryParams query;
    } cases[] = {
        {"month", std::nullopt, std::nullopt, {{"period", "month"}, {"utc_offset_minutes", offset}}},
        {"yesterday", std::nullopt, std::nullopt,
         {{"period", "custom"}, {"utc_offset_minutes", offset}, {"start_date", "2025-04-09"}, {"end_date", "2025-04-09"}}},
        {"custom", DashboardRange{QDate(2025, 3, 3), QDate(2025, 4, 9)}, QString("loc_1"),
         {{"period", "custom"}, {"utc_offset_minutes", offset}, {"start_date", "2025-03-03"}, {"end_date", "2025-04-09"},
          {"location_id", "loc_1"}}},
        {"week", std::nullopt, QString("loc_2"),
         {{"period", "week"}, {"utc_offset_minutes", offset}, {"location_id", "loc_2"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(microfinanceDashboardQuery(clock, c.period, c.range, c.branch), c.query) << c.period;
}

// With no branch chosen an answer for loc_9 fits. With one chosen the answer has to name the same
// branch, compared as text, so the number 7 fits "7"; an answer naming no branch is refused, as it
// could hold figures of another one.
TEST(MicrofinanceDashboardQuery, AnswerFitsTheBranch)
{
    EXPECT_TRUE(dashboardAnswerFitsBranch(obj(R"({"location_id":"loc_9"})"), std::nullopt));
    EXPECT_TRUE(dashboardAnswerFitsBranch(obj(R"({"location_id":"loc_1"})"), QString("loc_1")));
    EXPECT_TRUE(dashboardAnswerFitsBranch(obj(R"({"location_id":7})"), QString("7")));
    EXPECT_FALSE(dashboardAnswerFitsBranch(obj(R"({"location_id":"loc_2"})"), QString("loc_1")));
    EXPECT_FALSE(dashboardAnswerFitsBranch(obj(R"({})"), QString("loc_1")));
}

// The due day itself is not yet overdue: on 10 April a record due on the 9th is, one due on the
// 10th is not. Pending records count like active ones, and a date that is null or unreadable gives
// false.
TEST(OperationsRecords, OverdueOnlyWhenPastDueAndNotCompleted)
{
    const QDate today(2025, 4, 10);
    const struct {
        const char *record;
        bool overdue;
    } cases[] = {
        {R"({"due_date":"2025-04-09","status":"active"})", true},
        {R"({"due_date":"2025-04-09","status":"pending"})", true},
        {R"({"due_date":"2025-04-09","status":"completed"})", false},
        {R"({"due_date":"2025-04-10","status":"active"})", false},
        {R"({"due_date":null,"status":"active"})", false},
        {R"({"due_date":"someday","status":"active"})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recordIsOverdue(obj(c.record), today), c.overdue) << c.record;
}

// The lines keep the order reference, amount, date, status. A null reference and an amount that is
// 0 or not a number leave their line out, so no "TZS 0" appears. The completed record is long past
// its date but still says "Due", in line with recordIsOverdue().
TEST(OperationsRecords, SubtitleLines)
{
    const QDate today(2025, 4, 10);
    const struct {
        const char *record;
        QStringList lines;
    } cases[] = {
        {R"({"reference":"GRP-1","amount":1500,"due_date":"2025-04-01","status":"active"})",
         {"Reference: GRP-1", "TZS 1,500", "Overdue: 1 Apr 2025", "Status: Active"}},
        {R"({"amount":0,"due_date":"2025-05-02","status":"pending"})", {"Due: 2 May 2025", "Status: Pending"}},
        {R"({"reference":null,"amount":"x","status":"completed","due_date":"2025-01-01"})",
         {"Due: 1 Jan 2025", "Status: Completed"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recordSubtitleLines("en", "TZS", obj(c.record), today), c.lines) << c.record;
}

// Record 4 has no branch: it is listed when all branches are shown but not under branch "b", where
// a null branch is no match.
TEST(OperationsRecords, OnlyTheChosenKindAndBranchAreListed)
{
    const QList<QJsonObject> records = {
        obj(R"({"id":"1","record_type":"borrower_group","location_id":"a"})"),
        obj(R"({"id":"2","record_type":"saving","location_id":"a"})"),
        obj(R"({"id":"3","record_type":"borrower_group","location_id":"b"})"),
        obj(R"({"id":"4","record_type":"borrower_group","location_id":null})"),
    };
    const auto ids = [](const QList<QJsonObject> &rows) {
        QStringList out;
        for (const QJsonObject &row : rows)
            out << row.value("id").toString();
        return out;
    };
    EXPECT_EQ(ids(recordsShown(records, "borrower_group", std::nullopt)), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(ids(recordsShown(records, "borrower_group", QString("b"))), (QStringList{"3"}));
    EXPECT_EQ(ids(recordsShown(records, "saving", std::nullopt)), (QStringList{"2"}));
    EXPECT_TRUE(recordsShown(records, "bill", std::nullopt).isEmpty());
}

TEST(OperationsRecords, BodiesOfNewAndEditedRecords)
{
    const QJsonObject otherBranch =
        obj(R"({"id":"r1","location_id":"loc_b","name":"Old","amount":0,"status":"pending","details":{"k":1}})");
    // The input is filled from the existing record and then changed as a user would. The padded
    // name must be trimmed, and the reference of two spaces must become null, not blank text.
    RecordInput input = recordInputOf(otherBranch);
    EXPECT_TRUE(input.amountText.isEmpty()); // an amount of 0 shows an empty field
    EXPECT_EQ(input.status, QStringLiteral("pending"));
    input.name = QStringLiteral("  Kikundi  ");
    input.reference = QStringLiteral("  ");

    // A chosen branch goes first, then the branch of the edited record, then null. So editing with
    // all branches shown keeps loc_b, while choosing loc_a moves the record there. The details
    // come from the edited record and are empty for a new one.
    const struct {
        const char *name;
        std::optional<QString> branch;
        std::optional<QJsonObject> record;
        QJsonValue location;
        QJsonObject details;
    } cases[] = {
        {"new, all branches", std::nullopt, std::nullopt, QJsonValue(), QJsonObject()},
        {"new, a branch", QString("loc_a"), std::nullopt, QJsonValue("loc_a"), QJsonObject()},
        {"edit, all branches keeps its branch", std::nullopt, otherBranch, QJsonValue("loc_b"), QJsonObject{{"k", 1}}},
        {"edit, a branch chosen", QString("loc_a"), otherBranch, QJsonValue("loc_a"), QJsonObject{{"k", 1}}},
    };
    // The four cases share one input, so differences between the bodies come from the branch and
    // the record alone.
    for (const auto &c : cases) {
        const QJsonObject body = recordBody("collateral", input, c.branch, c.record);
        EXPECT_EQ(body.value("location_id"), c.location) << c.name;
        EXPECT_EQ(body.value("details").toObject(), c.details) << c.name;
        EXPECT_EQ(body.value("name").toString(), QStringLiteral("Kikundi")) << c.name;
        EXPECT_TRUE(body.value("reference").isNull()) << c.name;
        EXPECT_TRUE(body.value("notes").isNull()) << c.name;
        // The empty amount text must give a real 0; the default of -1 exposes a missing value.
        EXPECT_EQ(body.value("amount").toDouble(-1), 0) << c.name;
        EXPECT_TRUE(body.value("due_date").isNull()) << c.name;
        EXPECT_FALSE(body.contains("id")) << c.name;
    }
    // Two characters are needed after trimming, so " a " fails although it is three long.
    EXPECT_FALSE(recordNameAccepted(" a "));
    EXPECT_FALSE(recordNameAccepted("   "));
    EXPECT_TRUE(recordNameAccepted("ab"));
}
