// The accommodation performance report: the request of each period, the
// month and trend rules, the kept copy that serves the same query offline,
// and the page as a person reads it.

#include "core/Async.h"
#include "core/Json.h"
#include "core/PerformanceReport.h"
#include "features/accommodation/AccommodationReportRules.h"
#include "features/accommodation/AccommodationReportsScreen.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "support/FakeTransport.h"
#include "support/ScreenFixture.h"
#include "ui/ReportComparisonCard.h"
#include "ui/ReportTable.h"
#include "ui/Theme.h"

#include <QScrollArea>
#include <QScrollBar>

#include <QJsonArray>
#include <QProgressBar>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kReport = QStringLiteral("/api/v1/accommodation/reports/performance");

// The dates matter for the "custom" key; the other keys leave them null.
ListPeriod periodOf(const QString &key, QDate start = {}, QDate end = {})
{
    ListPeriod period;
    period.key = key;
    period.customStart = start;
    period.customEnd = end;
    return period;
}

// A report with deliberate gaps. The net profit comes as a string, no outstanding amount and no
// list of advance rent are given, and the trend stops at its first day although the report ends on
// the 6th. The tests below check how the page fills each of these.
QJsonObject rentalReport()
{
    return QJsonObject{
        {"start_date", "2024-03-01"},
        {"end_date", "2024-03-06"},
        {"summary", QJsonObject{{"income", 1200000}, {"net_profit", "950000.5"}, {"expenses", 1234.5},
                                {"occupied_count", 3}, {"unit_count", 5}, {"occupancy_percent", 60},
                                {"expected", 1500000}, {"accommodation_income", 1100000}, {"product_sales", 100000},
                                {"rent_covered_in_period", 800000}, {"advance_received_in_period", 300000},
                                {"advance_rent_already_paid", 450000}}},
        {"comparison", QJsonObject{{"previous_income", 1000000}, {"income_change_percent", 20}}},
        {"trend", QJsonArray{QJsonObject{{"label", "2024-03-01"}, {"income", 200}, {"expenses", 100}}}},
        {"property_performance", QJsonArray{QJsonObject{{"name", "Block A"}, {"income", 700000}}}},
        {"rent_paid_by_month", QJsonArray{QJsonObject{{"month", "2025-06"}, {"amount", 350000}}}},
    };
}

// The smallest useful report: no comparison, no trend and no properties, so those parts of the
// page have to show their fallback.
QJsonObject hotelReport()
{
    return QJsonObject{{"start_date", "2024-03-01"},
                       {"end_date", "2024-03-06"},
                       {"summary", QJsonObject{{"income", 90000}, {"occupied_count", 1}, {"unit_count", 4},
                                               {"occupancy_percent", 25}}}};
}

// A screen fixture for business b1 with its money in TZS. A test scripts the answer for kReport
// first and then calls open(), which returns when the page has settled.
struct ReportFixture : ScreenFixture {
    ReportFixture() { state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b1")); }
    // Pages are closed before the base class gives up the state and the window they use.
    ~ReportFixture() { closePages(); }

    AccommodationReportsScreen *open(bool hotel)
    {
        auto *page = show(new AccommodationReportsScreen(state(), hotel));
        settle();
        return page;
    }
    // The query of the latest report request, or an empty string when none was sent, which fails a
    // comparison instead of reading past an empty list.
    QString lastQuery() const
    {
        const auto sent = app.http->requestsTo("GET", kReport);
        return sent.empty() ? QString() : QUrl(sent.back().url).query();
    }
    // The value of the report line whose label reads so, within a section.
    QString lineValue(const QString &section, const QString &label) const
    {
        const QWidget *card = window.findChild<QWidget *>(section);
        // Two different markers are returned, here and at the end, so a failed comparison tells
        // whether the section or the line within it was missing.
        if (!card)
            return QStringLiteral("<no section>");
        // Fixed lines are widgets of their own and are searched first; the first one with this
        // label wins, and the tables are searched only if there is none.
        for (const QWidget *line : card->findChildren<QWidget *>("reportLine")) {
            const auto *left = line->findChild<QLabel *>("reportLineLabel");
            if (left && left->text() == label)
                return line->findChild<QLabel *>("reportLineValue")->text();
        }
        // Lines of server rows are rows of a report table.
        for (const ReportTableView *table : card->findChildren<ReportTableView *>())
            for (int row = 0; row < table->model()->rowCount(); ++row)
                if (table->tableModel()->text(row, 0) == label)
                    return table->tableModel()->text(row, 1);
        return QStringLiteral("<no line>");
    }
};

} // namespace

TEST(AccommodationReportRules, EachPeriodAsksWithItsQueryInThePath)
{
    const QDate today(2024, 3, 1); // the day after a leap day
    struct Case {
        // The key and dates a person chose, beside the query expected. "Yesterday" has no name of
        // its own in the query and goes out as a custom range of one day: from 1 March 2024 that
        // is 29 February, not the 28th.
        ListPeriod period;
        QString query;
    } cases[] = {
        {periodOf("month"), "period=month"},
        {periodOf("day"), "period=day"},
        {periodOf("week"), "period=week"},
        {periodOf("year"), "period=year"},
        {periodOf("yesterday"), "period=custom&start_date=2024-02-29&end_date=2024-02-29"},
        {periodOf("custom", QDate(2024, 2, 10), QDate(2024, 2, 10)), "period=custom&start_date=2024-02-10&end_date=2024-02-10"},
        {periodOf("custom", QDate(2023, 12, 1), QDate(2024, 1, 31)), "period=custom&start_date=2023-12-01&end_date=2024-01-31"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accommodationReportPath(c.period, today), kReport + "?" + c.query) << c.period.key.toStdString();
}

TEST(AccommodationReportRules, RentMonthsReadAsMonthAndYear)
{
    // Only a four-digit year with a two-digit month from 01 to 12 is rewritten. A thirteenth
    // month, a one-digit month, a full date and an empty text come back as they were, so odd data
    // stays readable.
    const std::pair<QString, QString> cases[] = {
        {"2025-06", "June 2025"}, {"2024-12", "December 2024"}, {"2025-13", "2025-13"}, {"2025-6", "2025-6"},
        {"2025-06-01", "2025-06-01"}, {"", ""}};
    for (const auto &[month, label] : cases)
        EXPECT_EQ(rentMonthLabel(month), label) << month.toStdString();
}

TEST(AccommodationReportRules, OccupancyFillsTheBarByItsPercent)
{
    // Numbers and numeric strings both count. A value outside 0 to 100 gives an empty bar and is
    // not cut to the nearest end: 140 gives 0, not a full bar.
    const std::pair<QJsonValue, double> cases[] = {
        {60, 0.6}, {"25.5", 0.255}, {QJsonValue(), 0}, {"n/a", 0}, {140, 0}, {-5, 0}};
    for (const auto &[percent, fraction] : cases)
        EXPECT_DOUBLE_EQ(occupancyFraction(percent), fraction) << valueText(percent).toStdString();
    // A missing or impossible occupancy reads "—" alone, with no unit.
    const std::pair<QJsonValue, QString> texts[] = {
        {60, "60%"}, {"25.5", "25.5%"}, {QJsonValue(), "\u2014"}, {"Infinity", "\u2014"}, {140, "\u2014"}, {-5, "\u2014"}};
    for (const auto &[percent, text] : texts)
        EXPECT_EQ(occupancyPercentText(percent), text) << valueText(percent).toStdString();
}

TEST(AccommodationReportRules, TrendColumnsAreScaledByTheLargestIncomeAndExpensesSum)
{
    // The two rows sum to 300 and 600, so 600 takes the whole height of 120 and each unit 0.2: an
    // income of 200 is 40 high, the text "500" is 100 and expenses of 100 are 20.
    const QList<QJsonObject> rows{QJsonObject{{"label", "2025-07-09"}, {"income", 200}, {"expenses", 100}},
                                  QJsonObject{{"label", "2025-07"}, {"income", "500"}, {"expenses", 100}}};
    const std::vector<TrendBar> bars = trendBars(rows, 120, QStringLiteral("income"));
    ASSERT_EQ(bars.size(), 2u);
    // The label loses its year, so a day reads as month and day and a month as its number alone.
    EXPECT_EQ(bars[0], (TrendBar{"07-09", 40, 20}));
    EXPECT_EQ(bars[1], (TrendBar{"07", 100, 20}));

    // Fifteen rows: twelve are drawn, and the fourteenth still sets the scale.
    QList<QJsonObject> many;
    // Row 13 is the fourteenth, past the twelve that are drawn, and holds the largest sum.
    for (int i = 0; i < 15; ++i)
        many.append(QJsonObject{{"label", QString::number(i)}, {"income", i == 13 ? 1200 : 300}, {"expenses", 0}});
    const std::vector<TrendBar> drawn = trendBars(many, 120, QStringLiteral("income"));
    ASSERT_EQ(drawn.size(), 12u);
    // An income of 300 against the undrawn 1200 gives 300 / 1200 * 120 = 30. Scaled by the drawn
    // rows alone it would fill the whole 120.
    EXPECT_DOUBLE_EQ(drawn[0].salesHeight, 30);

    // Sums below 1 use the scale 1.
    const std::vector<TrendBar> small = trendBars({QJsonObject{{"income", 0.5}, {"expenses", 0.25}}}, 120, "income");
    // With the scale held at 1, 0.5 * 120 is 60. Dividing by the real sum of 0.75 would give 80
    // and make tiny amounts look large.
    EXPECT_DOUBLE_EQ(small[0].salesHeight, 60);
    EXPECT_DOUBLE_EQ(small[0].expensesHeight, 30);
}

// The query written into the path and the same query given as parameters
// are one request to the offline cache, whichever of the two kept it.
TEST(AccommodationReportRules, ADailyTrendRunsToToday)
{
    const auto point = [](const char *label, double income) {
        return QJsonObject{{"label", label}, {"income", income}, {"expenses", 0}};
    };
    // Only the labels are compared, which shows at once which days were added and in what order.
    const auto labels = [](const QList<QJsonObject> &points) {
        QStringList shown;
        for (const QJsonObject &p : points)
            shown << p.value("label").toString();
        return shown;
    };
    const QDate today(2024, 3, 6);
    // Stopped days before today, one day skipped: carried on to today.
    const QList<QJsonObject> filled =
        trendThroughToday({point("2024-03-01", 5), point("2024-03-03", 7)}, today);
    EXPECT_EQ(labels(filled), (QStringList{"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04", "2024-03-05", "2024-03-06"}));
    // Index 2 is 3 March, a day the server gave, so it keeps its income; index 5 is 6 March, which
    // was added with zero.
    EXPECT_EQ(filled[2].value("income").toDouble(), 7);
    EXPECT_EQ(filled[5].value("income").toDouble(), 0);
    // Already at today, or a trend of months: as it came.
    EXPECT_EQ(labels(trendThroughToday({point("2024-03-05", 1), point("2024-03-06", 2)}, today)),
              (QStringList{"2024-03-05", "2024-03-06"}));
    // Labels without a day are months and must not be filled up with days.
    EXPECT_EQ(labels(trendThroughToday({point("2024-01", 1), point("2024-02", 2)}, today)), (QStringList{"2024-01", "2024-02"}));
    // With no first day to count from, an empty trend stays empty, which lets the page show its
    // text for a missing trend.
    EXPECT_TRUE(trendThroughToday({}, today).isEmpty());
}

TEST(AccommodationReports, TheKeptAnswerOfAQueryInThePathServesTheSameQueryGivenAsParameters)
{
    ScreenFixture f;
    // February 2024 written into the path; asParameters holds the same three values as separate
    // parameters.
    const QString inPath = accommodationReportPath(periodOf("custom", QDate(2024, 2, 1), QDate(2024, 2, 29)), QDate(2024, 3, 6));
    const QueryParams asParameters{{"period", "custom"}, {"start_date", "2024-02-01"}, {"end_date", "2024-02-29"}};
    const QJsonObject kept{{"summary", QJsonObject{{"income", 4321}}}};

    // The answer is scripted for the bare path, and the request with its query in the path meets
    // it all the same.
    f.http().on("GET", kReport, FakeAnswer::json(200, kept));
    ApiResponse online = await(f.state().api().get(inPath));
    ASSERT_FALSE(online.servedFromOfflineCache());
    // Lets the work that follows the answer finish before the server is taken away, as the next
    // read depends on the kept copy.
    f.settle();

    f.http().on("GET", kReport, FakeAnswer::fail(FakeFailure::refused));
    // The copy was kept under the query in the path and is asked for here with parameters. It is
    // found only if both forms lead to the same cache entry.
    const ApiResponse offline = await(f.state().api().get(kReport, asParameters));
    EXPECT_TRUE(offline.servedFromOfflineCache());
    EXPECT_EQ(offline.data.toObject(), kept);
    const ApiResponse again = await(f.state().api().get(inPath));
    EXPECT_TRUE(again.servedFromOfflineCache());
    EXPECT_EQ(again.data.toObject(), kept);

    // Another period has no copy: the failure stands.
    const QString otherPath = accommodationReportPath(periodOf("week"), QDate(2024, 3, 6));
    // The week was never read online. Giving back February's copy would show the figures of the
    // wrong period, so the error has to reach the caller.
    EXPECT_THROW(await(f.state().api().get(otherPath)), ApiError);
}

TEST(AccommodationReports, ARentalReportShowsItsFiguresAndRentTiming)
{
    ReportFixture f;
    f.http().on("GET", kReport, FakeAnswer::json(200, rentalReport()));
    AccommodationReportsScreen *page = f.open(false);
    ASSERT_EQ(page->view(), ShellPage::View::Content);
    // The page opens on the current month without any click.
    EXPECT_EQ(f.lastQuery(), "period=month");
    EXPECT_EQ(f.textOf("accommodationReportTitle"), "Rental performance");
    EXPECT_EQ(f.textOf("accommodationReportRange"), "2024-03-01 → 2024-03-06");
    // Whole amounts, as every other page writes money.
    EXPECT_EQ(f.textOf("accommodationReportIncomeValue"), "TZS 1,200,000");
    // The report holds this figure as the string "950000.5"; it is read as a number, and the
    // fraction is kept because it is not zero.
    EXPECT_EQ(f.textOf("accommodationReportNetProfitValue"), "TZS 950,000.5");
    // The summary names no outstanding amount, and a missing figure reads as zero.
    EXPECT_EQ(f.textOf("accommodationReportOutstandingValue"), "TZS 0");
    EXPECT_EQ(f.textOf("accommodationReportOccupied"), "3 of 5 rooms occupied");
    EXPECT_EQ(f.textOf("accommodationReportOccupancyPercent"), "60%");
    // The bar counts in tenths of a percent, so 60 percent is 600 and a fraction of a percent can
    // still move it.
    EXPECT_EQ(f.find<QProgressBar>("accommodationReportOccupancyBar")->value(), 600);
    // Expenses carry a minus sign in the summary, since they are taken off the income listed
    // there.
    EXPECT_EQ(f.lineValue("accommodationReportSummary", "Operating Expenses"), "- TZS 1,234.5");
    EXPECT_EQ(f.lineValue("accommodationReportSummary", "Total income"), "TZS 1,200,000");
    EXPECT_EQ(f.lineValue("accommodationReportRentTiming", "Future rent already paid"), "TZS 450,000");
    EXPECT_EQ(f.lineValue("accommodationReportRentByMonth", "June 2025"), "TZS 350,000");
    // The report has no list of advance rent by month, so the section stays and explains itself
    // with a text.
    EXPECT_EQ(f.textOf("accommodationReportAdvanceByMonthEmpty"), "No future rent has been paid in advance.");
    EXPECT_EQ(f.lineValue("accommodationReportProperties", "Block A"), "TZS 700,000");
    EXPECT_NE(f.window.findChild<QWidget *>("reportTrendChart"), nullptr);
}

TEST(AccommodationReports, AHotelReportWithoutComparisonShowsCurrentValuesAndNoRentSections)
{
    ReportFixture f;
    f.http().on("GET", kReport, FakeAnswer::json(200, hotelReport()));
    AccommodationReportsScreen *page = f.open(true);
    ASSERT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("accommodationReportTitle"), "Hotel performance");
    EXPECT_EQ(f.textOf("accommodationReportOccupied"), "1 of 4 rooms occupied");
    // These three sections are about rent paid for months, so on a hotel page they must not exist
    // at all, not even empty.
    for (const char *rental : {"accommodationReportRentTiming", "accommodationReportRentByMonth", "accommodationReportAdvanceByMonth"})
        EXPECT_EQ(f.window.findChild<QWidget *>(rental), nullptr) << rental;
    auto *card = f.find<ReportComparisonCard>("accommodationReportComparison");
    // The card keeps its three rows without a comparison; only the earlier value and the change
    // are left out of each.
    ASSERT_EQ(card->rows().size(), 3u);
    for (QWidget *row : card->rows()) {
        EXPECT_EQ(row->findChild<QWidget *>("comparisonPrevious"), nullptr);
        EXPECT_EQ(row->findChild<ComparisonChange *>(), nullptr);
    }
    EXPECT_EQ(card->rows()[0]->findChild<QLabel *>("comparisonCurrent")->text(), "TZS 90,000");
    EXPECT_EQ(f.textOf("accommodationReportTrendEmpty"), "Income and expenses will appear here.");
    EXPECT_EQ(f.textOf("accommodationReportPropertiesEmpty"), "Property income will appear after payments.");
}

TEST(AccommodationReports, PeriodChipsAskAgainWithTheirQuery)
{
    ReportFixture f;
    f.http().on("GET", kReport, FakeAnswer::json(200, hotelReport()));
    f.open(true);
    // The click settles before it returns, so the query of the new request can be read on the next
    // line.
    f.click("periodChip_yesterday");
    // The fixture's clock reads 6 March 2024.
    EXPECT_EQ(f.lastQuery(), "period=custom&start_date=2024-03-05&end_date=2024-03-05");
    f.click("periodChip_week");
    EXPECT_EQ(f.lastQuery(), "period=week");
}

// A server that does not answer gives the report the device kept after a
// moment, under the kept-copy notice; with none kept the page says the
// server is not answering.
TEST(AccommodationReports, OnAHungServerTheKeptReportShowsWithinTwoSecondsElseWhyNot)
{
    // The same hung server with and without a report read earlier; what was kept decides which of
    // the two endings the page reaches.
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "nothing kept");
        ReportFixture f;
        if (kept) {
            f.http().on("GET", kReport, FakeAnswer::json(200, rentalReport()));
            // Reading the report once while the server answers is what leaves a copy on the
            // device.
            ASSERT_EQ(f.open(false)->view(), ShellPage::View::Content);
            f.closePages();
        }
        // The request gets neither an answer nor a refusal, so the page can tell that something is
        // wrong only by the time that passes.
        f.http().on("GET", kReport, FakeAnswer::fail(FakeFailure::noAnswer));
        AccommodationReportsScreen *page = f.open(false);
        // Before the clock moves the page must not show the kept report, as the server may still
        // answer.
        EXPECT_NE(page->view(), ShellPage::View::Content);
        // The fixture's clock is moved, so nothing really waits. With a copy 1.5 seconds must be
        // enough; without one the page is given 5 seconds before it has to report the failure.
        f.advance(kept ? 1500 : 5000);
        if (kept) {
            EXPECT_EQ(page->view(), ShellPage::View::Content);
            EXPECT_EQ(f.textOf("accommodationReportIncomeValue"), "TZS 1,200,000");
            EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
        } else {
            EXPECT_EQ(page->view(), ShellPage::View::Failure);
            EXPECT_EQ(page->failureText(), "The server is not answering. Try again when it answers.");
        }
    }
}

TEST(AccommodationReports, AFailedReadOffersRetryAndRefreshReadsAgain)
{
    // Three ways a first read can go wrong. The last is a 200 whose body lacks the summary: a
    // successful status alone does not make it a report.
    struct Case {
        const char *name;
        FakeAnswer answer;
    } cases[] = {
        {"refused by the server", FakeAnswer::json(500, QJsonObject{{"detail", "Report engine down"}})},
        {"unreachable without a kept copy", FakeAnswer::fail(FakeFailure::refused)},
        {"an answer without a summary", FakeAnswer::json(200, QJsonObject{{"start_date", "2024-03-01"}})},
    };
    for (const Case &c : cases) {
        ReportFixture f;
        f.http().on("GET", kReport, c.answer);
        AccommodationReportsScreen *page = f.open(false);
        EXPECT_EQ(page->view(), ShellPage::View::Failure) << c.name;
        EXPECT_FALSE(page->failureText().isEmpty()) << c.name;

        // The server recovers before retry is clicked, so that click has to lead from the failure
        // to the full report.
        f.http().on("GET", kReport, FakeAnswer::json(200, rentalReport()));
        f.click("pageRetry");
        EXPECT_EQ(page->view(), ShellPage::View::Content) << c.name;
        EXPECT_EQ(f.textOf("accommodationReportIncomeValue"), "TZS 1,200,000") << c.name;

        // Counted just before the refresh, so the check is for one new request, however many the
        // failure and the retry took.
        const size_t asked = f.http().requestsTo("GET", kReport).size();
        f.click("pageRefresh");
        EXPECT_EQ(f.http().requestsTo("GET", kReport).size(), asked + 1) << c.name;
    }
}

TEST(AccommodationReports, NoChangeInExpensesIsNoGoodNewsAndARiseIsBad)
{
    // A change in expenses, in percent, and the colour it must have.
    struct Case {
        QJsonValue change;
        QColor colour;
    };
    // For expenses a rise is the bad direction: 12.5 is shown as danger and -4 as success. Zero is
    // neither, so it gets the muted colour and not that of a fall.
    const Case cases[] = {{0, theme::mutedText}, {12.5, theme::danger}, {-4, theme::success}};
    for (const Case &c : cases) {
        ReportFixture f;
        QJsonObject report = rentalReport();
        // Only the comparison is replaced. The current expenses still come from the summary, which
        // is why the row reads 1,234.5 in each case.
        report.insert("comparison", QJsonObject{{"previous_expenses", 1234.5}, {"expenses_change_percent", c.change}});
        f.http().on("GET", kReport, FakeAnswer::json(200, report));
        f.open(false);
        auto *card = f.find<ReportComparisonCard>("accommodationReportComparison");
        ASSERT_EQ(card->rows().size(), 3u);
        // The third row, index 2, is the one for expenses.
        auto *change = card->rows()[2]->findChild<ComparisonChange *>();
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->color(), c.colour) << c.change.toDouble();
        EXPECT_EQ(card->rows()[2]->findChild<QLabel *>("comparisonCurrent")->text(), "TZS 1,234.5");
    }
}

TEST(AccommodationReports, AnotherPeriodStartsAtTheTopTheSameKeepsItsPlace)
{
    ReportFixture f;
    // A low window makes the report taller than its view, so there is something to scroll.
    f.window.resize(1024, 400);
    f.http().on("GET", kReport, FakeAnswer::json(200, rentalReport()));
    f.open(false);
    auto *scroll = f.find<QScrollArea>("accommodationReportsScroll");
    // A scroll bar limits the value it is given to its maximum, so without this the value of 100
    // set below might not be reached and the test would compare the wrong place.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 100);
    scroll->verticalScrollBar()->setValue(100);
    f.click("pageRefresh");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 100) << "the same period keeps its place";
    // A different period is a different report, so the reader starts at its top; a refresh of the
    // same one above left the place alone.
    f.click("periodChip_week");
    EXPECT_EQ(f.lastQuery(), "period=week");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST(AccommodationReports, TheTrendHasAValueAxisAndTellsAPointsAmounts)
{
    ReportFixture f;
    f.http().on("GET", kReport, FakeAnswer::json(200, rentalReport()));
    f.open(false);
    auto *chart = f.find<AccommodationTrendChart>("reportTrendChart");
    ASSERT_NE(chart, nullptr);
    // This month's trend runs to today (the 6th), its first day as the server gave it.
    EXPECT_EQ(chart->pointCount(), 6);
    // The largest amount is 200, which is itself a round top, so the axis has 0, its half and 200.
    EXPECT_EQ(chart->axisLabels(), (QStringList{"0", "100", "200"}));
    // A fixed size, so that the positions asked for below fall on known points.
    chart->resize(600, 200);
    // Six points share the width, so a twelfth of it is about half a column; with 30 more for the
    // axis at the left, x is 50 + 30 = 80, inside the first day.
    const QString first = chart->valueTextAt(QPoint(chart->width() / 12 + 30, 100));
    EXPECT_EQ(first, "2024-03-01\nIncome: TZS 200\nExpenses: TZS 100") << first.toStdString();
    // Five pixels from the right edge is the last day, one that was added, so it tells zero
    // amounts and not nothing.
    EXPECT_EQ(chart->valueTextAt(QPoint(chart->width() - 5, 100)), "2024-03-06\nIncome: TZS 0\nExpenses: TZS 0");
    EXPECT_TRUE(chart->valueTextAt(QPoint(2, 100)).isEmpty()) << "the axis itself tells nothing";
}

TEST(AccommodationReportRules, TheAxisTopIsARoundAmountAboveTheLargest)
{
    // The top is the next of 1, 2, 2.5, 5 or 10 times a power of ten that is not below the largest
    // amount. So 200 stays 200, 201 goes to 250, 260 to 500 and 7 to 10. Zero gives 1, which keeps
    // the axis from having no height.
    const std::pair<double, double> cases[] = {{0, 1},       {200, 200},     {201, 250},   {260, 500},
                                               {999, 1000},  {1200000, 2000000}, {7, 10}, {0.4, 0.5}};
    for (const auto &[largest, top] : cases)
        EXPECT_DOUBLE_EQ(AccommodationTrendChart::axisTop(largest), top) << largest;
}
