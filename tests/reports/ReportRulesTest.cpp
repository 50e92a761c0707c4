// The report rules: the period's query, the money text, the all-zero report,
// the unsynced overlay taken back, titles, export names, the choice layout,
// the trend, the change badge and the inventory texts.

#include "core/PerformanceReport.h"
#include "core/TextLookup.h"
#include "core/ReportPeriod.h"
#include "export/ExportService.h"
#include "support/ManualClock.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::ManualClock;

namespace {

// Joins the pairs in the order the query holds them, without percent-encoding, so a test comparing
// this text also pins the order of the parameters.
QString queryText(const PeriodQuery &query)
{
    QStringList parts;
    for (const auto &[key, value] : query)
        parts << key + QLatin1Char('=') + value;
    return parts.join(QLatin1Char('&'));
}

} // namespace

TEST(ReportPeriod, EachPeriodSendsItsQueryInOrder)
{
    // 10:00 on 14 Mar 2026 at UTC+3.
    ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(10, 0), QTimeZone(3 * 3600)));
    // The zone is given in seconds, 3 * 3600, and is sent in minutes, 180. Yesterday has no period
    // name of its own on the wire: it goes out as custom with 2026-03-13 as both start and end.
    struct Case {
        const char *period;
        const char *query;
    };
    const Case cases[] = {
        {"day", "period=day&utc_offset_minutes=180"},
        {"yesterday", "period=custom&utc_offset_minutes=180&start_date=2026-03-13&end_date=2026-03-13"},
        {"week", "period=week&utc_offset_minutes=180"},
        {"month", "period=month&utc_offset_minutes=180"},
        {"year", "period=year&utc_offset_minutes=180"},
        {"custom", "period=custom&utc_offset_minutes=180&start_date=2026-02-01&end_date=2026-02-20"},
    };
    for (const Case &c : cases) {
        ReportPeriodState state;
        state.period = QLatin1String(c.period);
        // The custom dates are set for every case, so the day, week, month and year rows also show
        // that a stored range stays out of their queries, and the yesterday row that it doesn't
        // replace the computed day.
        state.customStart = QDateTime(QDate(2026, 2, 1), QTime(9, 0), QTimeZone(3 * 3600));
        state.customEnd = QDateTime(QDate(2026, 2, 20), QTime(9, 0), QTimeZone(3 * 3600));
        EXPECT_EQ(queryText(state.query(clock)), QLatin1String(c.query)) << c.period;
    }
}

TEST(ReportPeriod, OpensOnTheMonthWithTwentyNineDaysOfCustomRange)
{
    // 29 days back from 29 March 2026 is 28 February, as that year has no leap day. The expected
    // start is built from a local date and time, so it stays 08:30 on the wall clock even where
    // the zone's offset changes in between.
    ManualClock clock(QDateTime(QDate(2026, 3, 29), QTime(8, 30), Qt::LocalTime));
    const ReportPeriodState state = ReportPeriodState::opening(clock);
    EXPECT_EQ(state.period, "month");
    EXPECT_EQ(state.customStart, QDateTime(QDate(2026, 2, 28), QTime(8, 30), Qt::LocalTime));
    EXPECT_EQ(state.customEnd, clock.now());
}

TEST(ReportMoney, TwoFixedDecimalsOfTheTextForm)
{
    // Text that is no number and null both read as 0.00, while a comma in numeric text is taken as
    // a thousands separator. Halves round away from zero: -1234567.125 becomes -1,234,567.13. The
    // double nearest to 6.255 lies just below it, so rounding the stored binary value would give
    // 6.25; 6.26 needs rounding on the decimal digits.
    const std::pair<QJsonValue, const char *> cases[] = {
        {1234.5, "TZS 1,234.50"}, {QStringLiteral("abc"), "TZS 0.00"}, {QJsonValue(), "TZS 0.00"},
        {0, "TZS 0.00"},          {-1234567.125, "TZS -1,234,567.13"}, {QStringLiteral("1,000"), "TZS 1,000.00"},
        {QStringLiteral("6.255"), "TZS 6.26"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(reportMoney(QStringLiteral("TZS"), value), QLatin1String(text));
}

TEST(PerformanceReport, ZeroReportCarriesThePeriodDaysAndNoComparison)
{
    const QJsonObject zero = zeroPerformanceReport({QDate(2026, 3, 9), QDate(2026, 3, 14)});
    // The same name stands in for a missing business in the export names below.
    EXPECT_EQ(zero.value("business_name").toString(), "Kivo Revaz");
    EXPECT_EQ(zero.value("start_date").toString(), "2026-03-09");
    EXPECT_EQ(zero.value("end_date").toString(), "2026-03-14");
    EXPECT_TRUE(zero.value("offline").toBool());
    EXPECT_FALSE(zero.contains("comparison"));
    // The default of -1 tells a missing figure from a real zero: sales must be present and be 0.
    EXPECT_EQ(zero.value("summary").toObject().value("sales").toDouble(-1), 0);
    EXPECT_TRUE(zero.value("trend").toArray().isEmpty());
}

TEST(PerformanceReport, OverlayRaisesTheTakingsButNotTheProfits)
{
    // The figures balance before the overlay: 1000 sales less 700 cost of goods is 300 gross
    // profit.
    const QJsonObject report{{"summary", QJsonObject{{"sales", 1000}, {"cash_received", 800}, {"gross_profit", 300},
                                                     {"net_profit", 200}, {"cost_of_goods", 700},
                                                     {"outstanding_table_unpaid", 40}}},
                             {"inventory", QJsonObject{{"units", 5}}}};
    const QJsonObject figures = reportOverlayFigures(report);
    EXPECT_EQ(figures.value("sales_total").toDouble(), 1000);
    EXPECT_EQ(figures.value("cash_received_total").toDouble(), 800);
    // The inventory here has units but no product_count, and the count must still be written as 0;
    // a missing key would read -1.
    EXPECT_EQ(figures.value("product_count").toInt(-1), 0);

    struct Case {
        QJsonObject overlaid;
        double unpaid;
    };
    // Overlay figures are whole totals that replace the report's, not amounts to add: sales go
    // from 1000 to 1250. An overlay without unpaid tables keeps the report's 40, and one that has
    // them puts 75 in its place.
    const Case cases[] = {
        {QJsonObject{{"sales_total", 1250}, {"cash_received_total", 1050}}, 40},
        {QJsonObject{{"sales_total", 1250}, {"cash_received_total", 1050}, {"outstanding_table_unpaid", 75}}, 75},
    };
    for (const Case &c : cases) {
        const QJsonObject result = withOverlayFigures(report, c.overlaid);
        const QJsonObject summary = result.value("summary").toObject();
        EXPECT_EQ(summary.value("sales").toDouble(), 1250);
        EXPECT_EQ(summary.value("cash_received").toDouble(), 1050);
        // Profit and cost keep the report's values, so after the overlay sales less cost (1250 -
        // 700 = 550) no longer equals the gross profit of 300. Don't derive one from the other on
        // an overlaid report.
        EXPECT_EQ(summary.value("gross_profit").toDouble(), 300);
        EXPECT_EQ(summary.value("net_profit").toDouble(), 200);
        EXPECT_EQ(summary.value("cost_of_goods").toDouble(), 700);
        EXPECT_EQ(summary.value("outstanding_table_unpaid").toDouble(), c.unpaid);
        EXPECT_EQ(result.value("inventory"), report.value("inventory"));
    }
    // Without a value anywhere, unpaid tables read 0.
    const QJsonObject bare = withOverlayFigures(QJsonObject{}, QJsonObject{});
    EXPECT_EQ(bare.value("summary").toObject().value("outstanding_table_unpaid").toDouble(-1), 0);
}

TEST(PerformanceReport, ExportNamesSayTheBusinessAndTheKindAndStayInsideTheExportFolder)
{
    const QDate day(2026, 3, 14);
    struct Case {
        QString business;
        QString title;
        QString name;
    };
    // Runs of characters other than letters and digits become one hyphen, and none is left at
    // either end, so path parts such as ../ vanish. A business with nothing left, empty or only an
    // emoji, falls back to Kivo-Revaz. An unknown kind takes the complete report's title, and a
    // business name of 60 letters is cut to 40.
    const Case cases[] = {
        {"Duka la Mama", reportTitle("en", "profit"), "Duka-la-Mama-Profit-Loss-Report-20260314"},
        {"Duka la Mama", reportTitle("en", "unknown"), "Duka-la-Mama-Complete-Business-Performance-Report-20260314"},
        {QString::fromUtf8("متجر أمينة"), reportTitle("ar", "inventory"),
         QString::fromUtf8("متجر-أمينة-تقرير-تقييم-المخزون-20260314")},
        {"", reportTitle("sw", "sales"), "Kivo-Revaz-Ripoti-ya-utendaji-wa-mauzo-20260314"},
        {" 😀 ", "Staff", "Kivo-Revaz-Staff-20260314"},
        {"../x", "..\\..\\y", "x-y-20260314"},
        {QString(60, QChar('A')), "Sales", QString(40, QChar('A')) + "-Sales-20260314"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString name = reportExportBaseName(c.business, c.title, day);
        EXPECT_EQ(name, c.name);
        // Cleaning a name a second time must change nothing, or the saved file would be called
        // something else than the name built here.
        EXPECT_EQ(exportBaseName(name), name) << "the export service's cleaning keeps it";
    }
}

// Every report of one day, in Arabic, Kiswahili and English: each file name
// names the business and the kind in the document's language, and no two are
// the same.
TEST(PerformanceReport, EveryReportOfOneDayHasItsOwnMeaningfulName)
{
    const QDate day(2026, 12, 18);
    const QString business = QStringLiteral("Duka la Mama");
    // One set serves all three languages, so a title spelled alike in two of them would also count
    // as a clash.
    QSet<QString> names;
    for (const char *language : {"ar", "sw", "en"}) {
        QStringList titles;
        for (const QString &kind : reportKinds())
            titles << reportTitle(QLatin1String(language), kind);
        titles << kivo::tr(QLatin1String(language), QStringLiteral("microfinance_report"));
        for (const QString &title : titles) {
            const QString name = reportExportBaseName(business, title, day);
            SCOPED_TRACE(name.toStdString());
            // This prefix is 13 characters long and the date suffix 9, the two lengths cut off
            // below to leave the kind's words.
            EXPECT_TRUE(name.startsWith("Duka-la-Mama-"));
            EXPECT_TRUE(name.endsWith("-20261218"));
            // The kind's words, in the language's letters, between them.
            const QString kind = name.mid(13, name.size() - 13 - 9);
            // The expected words are split out of the title here by Unicode letters and digits, so
            // the check works for Arabic as for Latin script and doesn't lean on the code that
            // builds the name.
            const QStringList words = title.split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts);
            EXPECT_EQ(kind, words.join('-'));
            EXPECT_FALSE(name.contains("--"));
            EXPECT_FALSE(names.contains(name)) << "two reports of one day share a name";
            names.insert(name);
        }
    }
    // The one added to the kinds is the microfinance report, whose title comes from the text
    // lookup and not from reportKinds().
    EXPECT_EQ(names.size(), 3 * (reportKinds().size() + 1));
}

TEST(PerformanceReport, SectionsOfEachKind)
{
    EXPECT_EQ(reportSections("profit"), QStringList{"summary"});
    EXPECT_EQ(reportSections("spending"), QStringList{"spending"});
    // List equality includes the order of the sections. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ(reportSections("sales"), (QStringList{"summary", "sales"}));
    EXPECT_EQ(reportSections("full"), (QStringList{"summary", "inventory", "sales", "spending", "staff"}));
}

TEST(PerformanceReport, ChoicesAndTrend)
{
    // The limit belongs to the narrow side: 620 still gives one column.
    EXPECT_EQ(reportChoiceColumns(620), 1);
    EXPECT_EQ(reportChoiceColumns(621), 2);

    // Dated labels lose the year and its hyphen, others stay whole. Week1 is the edge case: it is
    // exactly as long as the part cut from a date, 2026-, and must not end up empty.
    const std::pair<const char *, const char *> labels[] = {{"2026-03-14", "03-14"}, {"May", "May"}, {"2026-03", "03"}, {"Week1", "Week1"}};
    for (const auto &[label, shown] : labels)
        EXPECT_EQ(trendLabel(QLatin1String(label)), QLatin1String(shown));

    QList<QJsonObject> points;
    // Expenses are given as text, so the bars must read numeric strings too.
    for (int i = 0; i < 20; ++i)
        points << QJsonObject{{"label", QStringLiteral("P%1").arg(i)}, {"sales", 10}, {"expenses", QStringLiteral("5")}};
    points[15] = QJsonObject{{"label", "Big"}, {"sales", 200}, {"expenses", 40}}; // the largest sum, not drawn
    const std::vector<TrendBar> bars = trendBars(points);
    ASSERT_EQ(bars.size(), 12u);
    // The scale is 120 for the largest sum of sales and expenses among all points, including those
    // without a bar: 200 + 40 = 240. Sales of 10 are thus 5 high and expenses of 5 are 2.5.
    EXPECT_DOUBLE_EQ(bars[0].salesHeight, 10 * 120.0 / 240);
    EXPECT_DOUBLE_EQ(bars[0].expensesHeight, 5 * 120.0 / 240);
    // Nothing above 0: scaled by 1.
    const std::vector<TrendBar> flat = trendBars({QJsonObject{{"label", "a"}, {"sales", 0.5}}});
    // The divisor doesn't go below 1: 0.5 * 120 / 1 = 60. Dividing by the largest sum itself, 0.5,
    // would stretch this bar to the full 120.
    EXPECT_DOUBLE_EQ(flat[0].salesHeight, 60);
}

TEST(PerformanceReport, ChangeBadge)
{
    struct Case {
        QJsonValue value;
        bool present;
        bool rise;
        const char *text;
    };
    // The direction comes from the raw value and the text from its rounded size without a sign, so
    // -0.04 shows 0.0% and is still a fall, while an exact 0 counts as a rise. Null gives no
    // badge, with rise left true and the text empty.
    const Case cases[] = {
        {-0.04, true, false, "0.0% vs previous period"}, {0, true, true, "0.0% vs previous period"},
        {-12.34, true, false, "12.3% vs previous period"}, {QStringLiteral("5.25"), true, true, "5.3% vs previous period"},
        {QJsonValue(), false, true, ""},
    };
    for (const Case &c : cases) {
        const ChangeBadge badge = changeBadge(c.value);
        EXPECT_EQ(badge.present, c.present);
        EXPECT_EQ(badge.rise, c.rise);
        EXPECT_EQ(badge.text, QLatin1String(c.text));
    }
    // The badge reads in the screen's language, with the same figure.
    const QString swahili = changeBadge(QStringLiteral("5.25"), QStringLiteral("sw")).text;
    EXPECT_TRUE(swahili.contains(QStringLiteral("5.3"))) << swahili.toStdString();
    EXPECT_EQ(swahili, kivo::tr(QStringLiteral("sw"), QStringLiteral("change_vs_previous_period"),
                                {{QStringLiteral("percent"), QStringLiteral("5.3")}}));
    // The comparison with the lookup would also hold if both sides fell back to English; this line
    // rules that out.
    EXPECT_NE(swahili, QStringLiteral("5.3% vs previous period"));
}

TEST(PerformanceReport, InventoryTexts)
{
    EXPECT_EQ(inventoryUnitsText(QJsonObject{{"units", 80}}), "80");
    // remaining_units wins over units when both are there.
    EXPECT_EQ(inventoryUnitsText(QJsonObject{{"remaining_units", 12}, {"units", 80}}), "12");
    EXPECT_EQ(inventoryUnitsText(QJsonObject{}), "0");
    // The second argument is the count used when the inventory has no product_count of its own.
    EXPECT_EQ(inventoryProductsText(QJsonObject{}, 3), "3");
    EXPECT_EQ(inventoryProductsText(QJsonObject{{"product_count", 9}}, 3), "9");
    EXPECT_FALSE(hasLowStock(QJsonObject{{"low_rezor_count", 0}}));
    EXPECT_TRUE(hasLowStock(QJsonObject{{"low_rezor_count", "2"}}));

    // Quantity is judged first: 0, missing or unreadable means out_of_rezor, even when the low
    // flag is set. With stock left, the flag counts only as a JSON true; the text "true" gives no
    // badge, which is the empty key.
    const std::pair<QJsonObject, const char *> badges[] = {
        {QJsonObject{{"quantity", 0}, {"is_low_rezor", true}}, "out_of_rezor"},
        {QJsonObject{{"is_low_rezor", true}}, "out_of_rezor"},
        {QJsonObject{{"quantity", "x"}}, "out_of_rezor"},
        {QJsonObject{{"quantity", 3}, {"is_low_rezor", true}}, "low_rezor_badge"},
        {QJsonObject{{"quantity", 3}, {"is_low_rezor", "true"}}, ""},
        {QJsonObject{{"quantity", 3}}, ""},
    };
    for (const auto &[row, key] : badges)
        EXPECT_EQ(inventoryBadgeKey(row), QLatin1String(key));
    // Both helpers skip spaces and signs to the first letter and return it in upper case. They
    // differ when there is none: staffInitial gives a question mark, nameInitial an empty text.
    EXPECT_EQ(staffInitial("  amina "), "A");
    EXPECT_EQ(staffInitial("   "), "?");
    EXPECT_EQ(staffInitial("(Amina)"), "A");
    EXPECT_EQ(nameInitial(QString::fromUtf8("😀 duka")), "D") << "a sign before the name is no initial";
    EXPECT_EQ(nameInitial(QString::fromUtf8("«متجر»")), QString::fromUtf8("م"));
    // This letter takes two QChars in a QString, so taking or upper-casing just the first would
    // leave half a character.
    EXPECT_EQ(nameInitial(QString::fromUtf8("𐐨ab")), QString::fromUtf8("𐐀")) << "a letter beyond the first plane stays whole";
    EXPECT_EQ(nameInitial(" - "), "");
}
