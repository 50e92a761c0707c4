// The rules of the finance Reports page: dates, the fall-backs after a failed
// request, the request itself, the chart's scale and labels, and the lender's
// due rows.

#include "features/finance/FinanceReportRules.h"

#include "core/Json.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// The calendar date is taken as written and never moved to another time zone. Text that is no date
// is cut to ten characters, and blank or null gives an empty text.
TEST(FinanceReportRules, IsoDateKeepsTheCalendarDateOrTheFirstTenCharacters)
{
    struct Case {
        QJsonValue value;
        const char *expected;
    };
    // 23:30 at -05:00 is already 2 May in UTC, yet the result stays 1 May. "2024/05/01 12:00" is
    // cut after its tenth character, while "May 2024" is shorter and stays whole.
    const Case cases[] = {
        {QJsonValue("2024-05-01T10:00:00"), "2024-05-01"},
        {QJsonValue(" 2024-05-01 "), "2024-05-01"},
        {QJsonValue("2024-05-01T23:30:00-05:00"), "2024-05-01"},
        {QJsonValue("2024-05-31T23:30:00Z"), "2024-05-31"},
        {QJsonValue("May 2024"), "May 2024"},
        {QJsonValue("2024/05/01 12:00"), "2024/05/01"},
        {QJsonValue(""), ""},
        {QJsonValue("   "), ""},
        {QJsonValue(QJsonValue::Null), ""},
        {QJsonValue(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(valueText(c.value).toStdString());
        EXPECT_EQ(isoDate(c.value), QString::fromUtf8(c.expected));
    }
}

// The report built on the device wins over the saved answer, and the saved answer counts only if
// it belongs to the branch now chosen. Otherwise the empty shell is used.
TEST(FinanceReportRules, ServerFailureFallsBackToTheDeviceThenTheSavedAnswerThenTheShell)
{
    const QJsonObject shell{{"start_date", "2024-05-01"}, {"end_date", "2024-05-31"}, {"offline", true}};
    // The start date carries a time here, so the check on start_date below also shows that the
    // dates are cut to the day.
    const QJsonObject built{{"start_date", "2024-05-01T00:00:00"}, {"end_date", "2024-05-31"}, {"offline_built", true},
                            {"source", "device"}};
    const QJsonObject savedB1{{"location_id", "b1"}, {"start_date", "2024-05-01"}, {"source", "saved"}};
    // No location_id means the answer covers all branches. It must not stand in for one branch,
    // whose figures would then be too high or mixed.
    const QJsonObject savedNoBranch{{"start_date", "2024-05-01"}, {"source", "saved"}};
    struct Case {
        const char *name;
        std::optional<QJsonObject> built;
        // An empty optional means that nothing was saved. A saved value that is not an object,
        // such as the list below, is passed over in the same way.
        std::optional<QJsonValue> saved;
        std::optional<QString> branch;
        const char *source; // "" for the shell
    };
    const Case cases[] = {
        {"device first", built, QJsonValue(savedB1), QStringLiteral("b1"), "device"},
        {"saved answer of the branch", std::nullopt, QJsonValue(savedB1), QStringLiteral("b1"), "saved"},
        {"saved answer of another branch", std::nullopt, QJsonValue(savedB1), QStringLiteral("b2"), ""},
        {"saved answer without branch while one is chosen", std::nullopt, QJsonValue(savedNoBranch), QStringLiteral("b1"), ""},
        {"saved answer for all branches", std::nullopt, QJsonValue(savedNoBranch), std::nullopt, "saved"},
        {"saved list is no report", std::nullopt, QJsonValue(QJsonArray{1}), std::nullopt, ""},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject report = reportAfterServerFailure(c.built, c.saved, c.branch, shell);
        // The shell has no source, so an empty text here shows that it was the one chosen.
        EXPECT_EQ(report.value("source").toString(), QString::fromUtf8(c.source));
        // The shell and the saved answers do not carry this flag themselves, so the function has
        // to add it to them.
        EXPECT_TRUE(report.value("offline_built").toBool());
        EXPECT_EQ(report.value("start_date").toString(), "2024-05-01");
    }
}

TEST(FinanceReportRules, WithoutTheServerTheShellCarriesOfflineAndNoOfflineBuilt)
{
    // In the middle of June, the month runs from the 1st to today, the 15th, and not to the 30th.
    ManualClock clock(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
    const LocalDateRange days = periodLocalDateRange(clock, "month", {}, {});
    const QJsonObject shell = financeReportEmptyShell(true, "month", days);
    const QJsonObject report = reportWithoutServer(std::nullopt, shell);
    EXPECT_TRUE(report.value("offline").toBool());
    // This flag marks a report shown after the server failed to answer; a report made without
    // asking it must not carry it.
    EXPECT_FALSE(report.contains("offline_built"));
    EXPECT_EQ(report.value("start_date").toString(), "2024-06-01");
    EXPECT_EQ(report.value("end_date").toString(), "2024-06-15");
    EXPECT_EQ(report.value("period").toString(), "month");
    const QJsonObject summary = report.value("summary").toObject();
    EXPECT_FALSE(summary.contains("interest_income_period"));
    // The default of -1 tells a missing field from a real 0, which plain toInt() would not.
    EXPECT_EQ(summary.value("par_percent").toInt(-1), 0);
    EXPECT_TRUE(report.value("due_schedule").isArray());

    // The general shell is flat: its totals stand at the top level, with no summary object and no
    // period.
    const QJsonObject general = financeReportEmptyShell(false, "month", days);
    EXPECT_FALSE(general.contains("period"));
    EXPECT_FALSE(general.contains("summary"));
    EXPECT_EQ(general.value("money_in").toInt(-1), 0);
    EXPECT_TRUE(general.value("categories").isArray());
}

TEST(FinanceReportRules, YesterdayIsAskedAsACustomDayWithTheLocationOfALender)
{
    // Half past midnight on 1 March of a leap year, so yesterday crosses the month and must come
    // out as 29 February.
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(0, 30)));
    const FinanceReportRequest lender = financeReportRequest(clock, true, "yesterday", {}, {}, QStringLiteral("b1"));
    EXPECT_EQ(lender.path, "/api/v1/finance/microfinance/reports");
    QStringList keys;
    // The offset depends on the time zone the test runs in, so its value is masked and only its
    // presence and place are checked.
    for (const auto &[key, value] : lender.query)
        keys << key + "=" + (key == "utc_offset_minutes" ? QString("*") : value);
    EXPECT_EQ(keys, (QStringList{"period=custom", "utc_offset_minutes=*", "start_date=2024-02-29",
                                 "end_date=2024-02-29", "location_id=b1"}));

    // The same branch is passed in, but the general summary has no branches to filter by, so it
    // must be dropped from the query.
    const FinanceReportRequest general = financeReportRequest(clock, false, "month", {}, {}, QStringLiteral("b1"));
    EXPECT_EQ(general.path, "/api/v1/finance/summary");
    for (const auto &[key, value] : general.query)
        EXPECT_NE(key, "location_id");
}

TEST(FinanceReportRules, DateRangeLabelReadsDatesOrShowsTheTextsAsTheyAre)
{
    struct Case {
        QJsonObject report;
        const char *expected;
    };
    // Both ends must read as dates to be formatted. With "start" as the first one, the second
    // stays "2024-05-31" too, so the two never mix styles. A blank or missing end gives the
    // fallback.
    const Case cases[] = {
        {QJsonObject{{"start_date", "2024-05-01"}, {"end_date", "2024-05-31"}}, "1 May 2024 - 31 May 2024"},
        {QJsonObject{{"start_date", "start"}, {"end_date", "2024-05-31"}}, "start - 2024-05-31"},
        {QJsonObject{{"start_date", "abc"}, {"end_date", "xyz"}}, "abc - xyz"},
        {QJsonObject{{"start_date", " "}, {"end_date", "2024-05-31"}}, "fallback"},
        {QJsonObject{{"end_date", "2024-05-31"}}, "fallback"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reportDateRangeLabel(c.report, "fallback"), QString::fromUtf8(c.expected));
    // Both days fall in 2024, so the year is written once, at the end.
    EXPECT_EQ(reportCustomRangeLabel(QDate(2024, 4, 2), QDate(2024, 5, 1)), "2 Apr – 1 May 2024");
}

TEST(FinanceReportRules, ChartScalesByEveryRowAndDrawsTheFirstFourteen)
{
    QList<QJsonObject> days;
    // Each day adds up to 20, so the one larger day set below decides the scale alone.
    for (int day = 1; day <= 31; ++day)
        days.append(QJsonObject{{"label", QDate(2024, 5, day).toString("yyyy-MM-dd")}, {"money_in", 10}, {"money_out", 10}});
    // The month's largest day lies outside the columns drawn.
    days[29] = QJsonObject{{"label", "2024-05-30"}, {"money_in", "300"}, {"money_out", 100}};
    // The scale is the largest sum of both amounts in one row: 300 + 100 = 400 on 30 May, with the
    // 300 sent as text. It counts although only days 1 to 14 are drawn.
    EXPECT_EQ(financeChartScale(days, "money_in", "money_out"), 400);
    const std::vector<TrendBar> bars = financeChartBars(days, "money_in", "money_out", 110);
    ASSERT_EQ(bars.size(), 14u);
    // 10 of 400 on a height of 110 gives 2.75.
    EXPECT_DOUBLE_EQ(bars[0].salesHeight, 10 * 110.0 / 400);
    EXPECT_EQ(bars[8].label, "05-09");

    // The text "abc" and the missing money_out both count as 0. The scale then stays at 1, so that
    // the heights are never divided by zero.
    const QList<QJsonObject> zeros{QJsonObject{{"month", "2024-06"}, {"money_in", 0}},
                                   QJsonObject{{"label", "x"}, {"money_in", "abc"}}};
    EXPECT_EQ(financeChartScale(zeros, "money_in", "money_out"), 1);
    const std::vector<TrendBar> flat = financeChartBars(zeros, "money_in", "money_out");
    EXPECT_EQ(flat[0].salesHeight, 0);
    EXPECT_EQ(flat[0].label, "2024-06");

    struct Label {
        QJsonObject row;
        const char *expected;
    };
    // A full date loses its year, while a month or any other text is shown as it is. An empty
    // label gives way to the month field.
    const Label labels[] = {
        {QJsonObject{{"label", "2024-06-09"}}, "06-09"},
        {QJsonObject{{"month", "2024-06"}}, "2024-06"},
        {QJsonObject{{"label", ""}, {"month", "2024-06-03"}}, "06-03"},
        {QJsonObject{{"label", "Week 12"}}, "Week 12"},
    };
    for (const Label &l : labels)
        EXPECT_EQ(financeChartLabel(l.row), QString::fromUtf8(l.expected));
}

TEST(FinanceReportRules, DueRowsTakeTheirFallbackFields)
{
    struct Case {
        QJsonObject row;
        const char *date;
        double amount;
    };
    // The date comes from due_date, then payment_date, and a null due_date counts as missing. The
    // amount comes from balance, then amount, then amount_due: the first row has 5 and 6 and
    // yields 5, the second has 6 and 7 and yields 6.
    const Case cases[] = {
        {QJsonObject{{"due_date", "2024-05-02"}, {"payment_date", "x"}, {"balance", 5}, {"amount", 6}}, "2024-05-02", 5},
        {QJsonObject{{"payment_date", "2024-05-03"}, {"amount", 6}, {"amount_due", 7}}, "2024-05-03", 6},
        {QJsonObject{{"due_date", QJsonValue()}, {"payment_date", "2024-05-04"}, {"amount_due", 7}}, "2024-05-04", 7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(valueText(dueRowDate(c.row)), QString::fromUtf8(c.date));
        EXPECT_EQ(dueRowAmount(c.row).toDouble(), c.amount);
    }
    // A negative amount sent as text is still a loss. Text that is no number is not, and neither
    // is exactly zero.
    EXPECT_TRUE(netProfitIsLoss(QJsonValue("-5")));
    EXPECT_FALSE(netProfitIsLoss(QJsonValue("abc")));
    EXPECT_FALSE(netProfitIsLoss(QJsonValue(0)));
}
