// The finance Reports page on the fake transport: where its report comes from
// (kept entries, the server, a refused branch scope, a device-only load after
// the device's data moved), the period it asks for, what the general and the
// lender's views show, and the lender's sheets with their document.

#include "features/finance/FinanceReportsScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "export/ExportTestSupport.h"
#include "net/ApiPaths.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineStores.h"
#include "ui/BottomSheet.h"
#include "ui/ExportShare.h"
#include "ui/RecordList.h"
#include "ui/ReportComparisonCard.h"
#include "ui/ReportTable.h"
#include "ui/ReportWidgets.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Shared setup for the tests below. A test registers the fake answers and any kept data or filter
// first and then calls open(), because the page loads as soon as it is shown. Answers can be
// registered again later to change what the next request gets.
struct ReportsPage : ScreenFixture {
    ReportsPage()
    {
        // Amounts are expected with this currency in front, as in "TZS 500".
        state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b1"));
        // Exports are saved under the temporary directory, which is where the download test looks
        // for its file.
        host = ExportShareHost::install(&window, platform, root.path());
        host->setMessageHandler([this](QWidget *, const QString &text) { messages << text; });
        // By default the business has no branches. The test of a deleted branch registers its own
        // list over this one.
        http().on("GET", kFinanceLocationsPath, FakeAnswer::json(200, QJsonArray()));
    }
    // The pages close in the destructor's body, before the members are destroyed, so no page
    // outlives the export host's platform or its directory.
    ~ReportsPage() { closePages(); }

    FinanceReportsScreen *open(const QString &type)
    {
        page = show(new FinanceReportsScreen(state(), type));
        settle();
        return page;
    }
    // Counts the GET requests sent to a path, which lets a test prove that the page did not ask at
    // all.
    size_t asked(const QString &path) const { return app.http->requestsTo("GET", path).size(); }
    // Gives the query of the latest request to the path. It is empty when nothing was sent, so a
    // check that an item is absent would also pass without any request.
    QUrlQuery lastQuery(const QString &path) const
    {
        const auto sent = app.http->requestsTo("GET", path);
        return sent.empty() ? QUrlQuery() : QUrlQuery(QUrl(sent.back().url).query());
    }
    // Gives -1 when the list is not in the window, so a missing list cannot pass for an empty one.
    int rowsOf(const QString &listName) const
    {
        const auto *list = window.findChild<RecordTileView *>(listName);
        return list ? list->model()->rowCount() : -1;
    }
    // Settles at most 100 times and returns without a word either way, so the caller has to assert
    // the condition afterwards.
    void waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            settle();
    }

    FinanceReportsScreen *page = nullptr;
    QTemporaryDir root;
    RecordingPlatformServices platform;
    ExportShareHost *host = nullptr;
    QStringList messages;
};

// The figures agree with each other: 900 in less 400 out leaves 500, and 900 against an earlier
// 100 is a rise of 800 percent. Only start_date carries a time, which lets a test see it cut off.
QJsonObject summaryAnswer()
{
    return QJsonObject{{"start_date", "2024-03-01T00:00:00"}, {"end_date", "2024-03-06"}, {"money_in", 900},
                       {"money_out", 400}, {"balance", 500}, {"entry_count", 7},
                       {"comparison", QJsonObject{{"previous_money_in", 100}, {"revenue_change_percent", 800}}},
                       {"monthly", QJsonArray{QJsonObject{{"label", "2024-03-01"}, {"money_in", 900}, {"money_out", 400}}}},
                       {"categories", QJsonArray()}};
}

// Calls make with 0 up to count - 1, so generated names start at zero, as in "Late 0".
QJsonArray rows(int count, const std::function<QJsonObject(int)> &make)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(make(i));
    return list;
}

// Twelve risky borrowers and twenty due payments are more than the page lists, so the cuts to ten
// and eight can be seen. A null location_id stands for all branches, and par_percent is text so
// that its two decimals survive. The net profit is a raw JSON value because one test passes text
// for it.
QJsonObject lenderReport(const QJsonValue &netProfit = 250)
{
    return QJsonObject{
        {"period", "month"},
        {"start_date", "2024-03-01"},
        {"end_date", "2024-03-06"},
        {"location_id", QJsonValue()},
        {"summary", QJsonObject{{"outstanding_balance", 12000}, {"disbursed_period", 5000}, {"collected_period", 3000},
                                {"interest_income_period", 700}, {"net_profit_period", netProfit},
                                {"active_loans", 9}, {"overdue_loans", 2}, {"par_percent", "12.50"}}},
        {"collections", rows(3, [](int i) {
             return QJsonObject{{"borrower_name", QString("Payer %1").arg(i)}, {"payment_date", "2024-03-02"}, {"amount", 100}};
         })},
        {"overdue_loans", rows(2, [](int i) {
             return QJsonObject{{"borrower_name", QString("Late %1").arg(i)}, {"balance", 1500}, {"due_date", "2024-02-20"},
                                {"days_overdue", 14}};
         })},
        {"high_risk_borrowers", rows(12, [](int i) {
             return QJsonObject{{"name", QString("Risk %1").arg(i)}, {"overdue_loans", 1}, {"status", "overdue"},
                                {"overdue_balance", 100}};
         })},
        {"due_schedule", rows(20, [](int i) {
             return QJsonObject{{"borrower_name", QString("Due %1").arg(i)}, {"due_date", "2024-03-20"}, {"balance", 50}};
         })},
    };
}

} // namespace

TEST(FinanceReportsScreen, AGeneralBusinessWithKeptEntriesNeverAsksForTheSummary)
{
    ReportsPage f;
    // Dated today by the fixture's clock, so the entry stays inside the period when the week is
    // chosen.
    const QJsonObject entry{{"id", "e1"}, {"entry_type", "income"}, {"amount", 1000}, {"category", "Tithe"},
                            {"entry_date", f.clock().now().date().toString("yyyy-MM-dd")}};
    // Must be saved before the page opens, because the kept entries decide where the report comes
    // from. Their 1000 differs from the 900 of the server's summary, so the figure shown tells the
    // source.
    OfflineFinanceStore::saveList(f.state(), "b1", kFinanceEntriesPath, {entry});
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray{entry}));
    f.http().on("GET", kFinanceSummaryPath, FakeAnswer::json(200, summaryAnswer()));
    FinanceReportsScreen *page = f.open("church");
    f.click("periodChip_week");
    f.click("pageRefresh");
    // A summary answer is registered, so the zero comes from the page's choice and not from a
    // failed request.
    EXPECT_EQ(f.asked(kFinanceSummaryPath), 0u);
    EXPECT_TRUE(page->report().value("offline_built").toBool());
    EXPECT_EQ(page->report().value("money_in").toDouble(), 1000);
    // Built on the device while the server answers: no "saved on this
    // device" notice; it shows once the server cannot be reached.
    EXPECT_FALSE(f.shows("financeOfflineBanner"));
    // From here the connection is refused. The figure stays at 1000 because it comes from the kept
    // entry, and only the notice changes.
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
    f.click("pageRefresh");
    EXPECT_EQ(page->report().value("money_in").toDouble(), 1000);
    EXPECT_TRUE(f.shows("financeOfflineBanner"));
}

TEST(FinanceReportsScreen, NothingKeptShowsTheServersSummaryInItsOwnOrder)
{
    ReportsPage f;
    // An empty list of entries leaves nothing to build a report from, so the page turns to the
    // server's summary.
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kFinanceSummaryPath, FakeAnswer::json(200, summaryAnswer()));
    FinanceReportsScreen *page = f.open("church");
    ASSERT_EQ(f.asked(kFinanceSummaryPath), 1u);
    EXPECT_FALSE(page->report().contains("offline_built"));
    EXPECT_FALSE(f.shows("financeOfflineBanner"));
    // The answer said "2024-03-01T00:00:00"; the report keeps the day alone, and the range line
    // below formats it for reading.
    EXPECT_EQ(page->report().value("start_date").toString(), "2024-03-01");
    EXPECT_EQ(f.textOf("financeReportRange"), "1 Mar 2024 - 6 Mar 2024");
    EXPECT_EQ(f.find<QWidget>("financeNetBalance")->findChild<QLabel *>("reportLineValue")->text(), "TZS 500");
    EXPECT_EQ(f.find<QWidget>("financeSummaryTransactions")->findChild<QLabel *>("reportLineValue")->text(), "7");
    // Money in, Balance, Money out, in that order.
    auto *card = f.find<ReportComparisonCard>("financeComparisonCard");
    QStringList labels;
    for (QWidget *row : card->rows())
        labels << row->findChild<QLabel *>("comparisonLabel")->text();
    EXPECT_EQ(labels, (QStringList{"Money In", "Balance", "Money Out"}));
    // Without categories there is no "By category".
    EXPECT_FALSE(f.shows("financeCategorySection"));
    EXPECT_TRUE(f.shows("financeTrendChart"));
}

TEST(FinanceReportsScreen, UnparsableDatesAndCategoriesShowAsGiven)
{
    ReportsPage f;
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
    QJsonObject answer = summaryAnswer();
    answer.insert("start_date", "from start");
    answer.insert("end_date", "to end");
    answer.insert("categories", QJsonArray{QJsonObject{{"name", "Tithe"}, {"amount", "1,250"}}});
    f.http().on("GET", kFinanceSummaryPath, FakeAnswer::json(200, answer));
    f.open("sacco");
    EXPECT_EQ(f.textOf("financeReportRange"), "from start - to end");
    ASSERT_TRUE(f.shows("financeCategorySection"));
    const auto *categories = f.find<QWidget>("financeCategorySection")->findChild<ReportTableView *>("financeCategoryTable");
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->tableModel()->text(0, 0), "Tithe");
    EXPECT_EQ(categories->tableModel()->text(0, 1), "TZS 1,250");
}

// The page compares the answer's location_id with the branch it asked for. Here b1 is asked and b2
// is answered, so the figures are dropped and a shell of zeros built on the device takes their
// place.
TEST(FinanceReportsScreen, ALenderRefusesAnAnswerOfAnotherBranchAndShowsTheEmptyShell)
{
    ReportsPage f;
    f.state().financeBranchFilterProvider.set(QStringLiteral("b1"));
    QJsonObject other = lenderReport();
    other.insert("location_id", "b2");
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, other));
    FinanceReportsScreen *page = f.open("microfinance");
    ASSERT_EQ(f.asked(kMicrofinanceReportsPath), 1u);
    // The request did name b1, so the mismatch lies in the answer alone.
    EXPECT_EQ(f.lastQuery(kMicrofinanceReportsPath).queryItemValue("location_id"), "b1");
    // The saved answer of the same request is the one refused: refused again.
    EXPECT_TRUE(page->report().value("offline_built").toBool());
    EXPECT_TRUE(page->report().value("offline").toBool());
    // The default of -1 tells a real zero in the shell from a missing figure, which would
    // otherwise read as 0 too.
    EXPECT_EQ(page->report().value("summary").toObject().value("outstanding_balance").toInt(-1), 0);
    // The server was reached: no notice that the connection is down.
    EXPECT_FALSE(f.shows("financeOfflineBanner"));
    EXPECT_EQ(f.find<QWidget>("mfiParLine")->findChild<QLabel *>("reportLineValue")->text(), "0%");
    EXPECT_FALSE(f.shows("mfiDueSection"));
}

// A lender's report on a server that does not answer: the report the device
// kept of the same request after a moment, under the report's one banner
// that its figures are the device's (never the base's line beside it).
TEST(FinanceReportsScreen, OnAHungServerTheLendersKeptReportShowsWithinTwoSecondsUnderOneBanner)
{
    ReportsPage f;
    // The first visit gets a proper answer, and that is what leaves a kept report for the second.
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, lenderReport()));
    f.open("microfinance");
    ASSERT_EQ(f.page->report().value("summary").toObject().value("outstanding_balance").toInt(), 12000);
    // The second visit must start from a new page, since the open one already holds the report in
    // memory.
    f.closePages();

    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    FinanceReportsScreen *page = f.open("microfinance");
    // Nothing is shown yet: the kept report appears only after the server has been given a moment
    // to answer.
    EXPECT_NE(page->view(), ShellPage::View::Content);
    // 1500 ms is under the two seconds promised in the test's name.
    f.advance(1500);
    ASSERT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->report().value("summary").toObject().value("outstanding_balance").toInt(), 12000);
    EXPECT_EQ(f.find<QWidget>("mfiParLine")->findChild<QLabel *>("reportLineValue")->text(), "12.50%");
    EXPECT_TRUE(f.shows("financeOfflineBanner"));
    EXPECT_FALSE(f.shows("pageKeptCopyNotice"));
}

TEST(FinanceReportsScreen, AfterTheDevicesDataMovedOnlyABranchChangeAsksTheServerAgain)
{
    ReportsPage f;
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, lenderReport()));
    FinanceReportsScreen *page = f.open("microfinance");
    ASSERT_EQ(f.asked(kMicrofinanceReportsPath), 1u);

    // Tells the page that data on the device has changed. It then reloads from the device alone
    // and stays in that mode until the branch changes.
    f.state().syncRevisionProvider.bump();
    f.settle();
    EXPECT_TRUE(page->localOnly());
    EXPECT_TRUE(page->report().value("offline").toBool());
    // The report is the server's earlier answer kept on the device, so it is marked "offline" but
    // not as built there.
    EXPECT_FALSE(page->report().contains("offline_built"));
    f.click("periodChip_week");
    f.click("pageRefresh");
    // The count is still the one from opening: neither a new period nor a refresh leaves the
    // device in this mode.
    EXPECT_EQ(f.asked(kMicrofinanceReportsPath), 1u);

    QJsonObject branchAnswer = lenderReport();
    // The answer has to name b7 as well, or the page would refuse it as another branch's.
    branchAnswer.insert("location_id", "b7");
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, branchAnswer));
    f.state().financeBranchFilterProvider.set(QStringLiteral("b7"));
    f.settle();
    EXPECT_FALSE(page->localOnly());
    EXPECT_EQ(f.asked(kMicrofinanceReportsPath), 2u);
    EXPECT_EQ(page->report().value("location_id").toString(), "b7");
}

// "yesterday" goes to the server as a custom range whose start and end are the same day. The
// report built on the device keeps the original key, so the two names must not be mixed up.
TEST(FinanceReportsScreen, YesterdayIsSentAsACustomDayWhileTheShellKeepsItsKey)
{
    ReportsPage f;
    // A refused connection makes the page build its own shell, whose period and dates are checked
    // below.
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::fail(FakeFailure::refused));
    FinanceReportsScreen *page = f.open("microfinance");
    f.click("periodChip_yesterday");
    // Taken from the fixture's clock, the one the page goes by, and not from the machine's date.
    const QString yesterday = f.clock().now().date().addDays(-1).toString("yyyy-MM-dd");
    const QUrlQuery query = f.lastQuery(kMicrofinanceReportsPath);
    EXPECT_EQ(query.queryItemValue("period"), "custom");
    EXPECT_EQ(query.queryItemValue("start_date"), yesterday);
    EXPECT_EQ(query.queryItemValue("end_date"), yesterday);
    EXPECT_TRUE(query.hasQueryItem("utc_offset_minutes"));
    EXPECT_EQ(page->report().value("period").toString(), "yesterday");
    EXPECT_EQ(page->report().value("start_date").toString(), yesterday);
}

TEST(FinanceReportsScreen, ALendersViewColoursItsProfitAndCutsItsLists)
{
    struct Case {
        QJsonValue netProfit;
        bool red;
    };
    // The text "-5" must be read as a negative number and shown in red, while "abc" is no number
    // and must not count as a loss.
    for (const Case &c : {Case{QJsonValue("-5"), true}, Case{QJsonValue("abc"), false}}) {
        // A new fixture for each case keeps the first case's kept report out of the second.
        ReportsPage f;
        f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, lenderReport(c.netProfit)));
        f.open("microfinance");
        const QColor shown = f.find<QLabel>("mfiNetProfitTileValue")->palette().color(QPalette::WindowText);
        EXPECT_EQ(shown == theme::danger, c.red) << valueText(c.netProfit).toStdString();
        // Ten of the twelve borrowers are listed.
        EXPECT_EQ(f.rowsOf("mfiHighRiskList"), 10);
        // Eight of the twenty payments are listed, while the title and the subtitle below still
        // give the full count of 20.
        EXPECT_EQ(f.rowsOf("mfiDueList"), 8);
        EXPECT_EQ(f.find<QWidget>("mfiDueSection")->findChild<QLabel *>("mfiDueSectionTitle")->text(),
                  "Due in period (20)");
        EXPECT_EQ(f.textOf("mfiQuickReport_collectionsSubtitle"), "3 collections");
        EXPECT_EQ(f.textOf("mfiQuickReport_dueSubtitle"), "20 expected payments");
        EXPECT_EQ(f.find<QWidget>("mfiParLine")->findChild<QLabel *>("reportLineValue")->text(), "12.50%");
    }
}

// The number of columns follows the width the grid really gets, not the window's, so the layout
// has to settle after each resize before it is read.
TEST(FinanceReportsScreen, QuickReportsTakeTwoPerRowOnlyOnWideLayouts)
{
    ReportsPage f;
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, lenderReport()));
    f.open("microfinance");
    auto *grid = f.find<ReportChoiceGrid>("mfiQuickReportGrid");
    // The window's width less the page's and the section's margins is what
    // the tiles share: 1000 leaves well over 620, 640 well under it.
    for (const auto &[window, columns] : {std::pair{1000, 2}, std::pair{640, 1}}) {
        f.window.resize(window, 700);
        f.settle();
        EXPECT_EQ(grid->columns(), columns) << window << " gives " << grid->width();
    }
}

TEST(FinanceReportsScreen, TheDueSheetListsEveryRowAndViewPdfPrintsTheWholeReport)
{
    ReportsPage f;
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, lenderReport()));
    f.open("microfinance");
    f.click("mfiQuickReport_due");
    // The sheet shows all 20 rows, where the page itself stops at eight.
    EXPECT_EQ(f.rowsOf("mfiSheetList"), 20);
    BottomSheet *sheet = BottomSheet::openSheet(&f.window);
    ASSERT_NE(sheet, nullptr);
    // Both sheets name their list "mfiSheetList", so the first has to be gone before the second is
    // opened and counted.
    sheet->finish(QVariant());
    f.settle();

    f.click("mfiQuickReport_collections");
    EXPECT_EQ(f.rowsOf("mfiSheetList"), 3);
    f.click("mfiSheetViewPdf");
    // The document is handed to the platform some time after the click, so the test waits for it
    // before counting.
    f.waitFor([&] { return !f.platform.printedDocuments.empty(); });
    ASSERT_EQ(f.platform.printedDocuments.size(), 1u);
    OpenedPdf pdf(f.platform.printedDocuments[0].toPdf());
    // Joining the pages and collapsing white space puts a table row on one line, so its cells can
    // be matched together.
    const QString text = pdf.pageTexts().join(' ').simplified();
    EXPECT_TRUE(text.contains("Portfolio summary"));
    // The overdue loans' table: borrower, due date, balance.
    EXPECT_TRUE(text.contains("Late 0 2024-02-20 TZS 1,500")) << text.toStdString();
    // The PDF was opened from the collections sheet, yet it prints the report's own sections and
    // leaves the single collections out.
    EXPECT_FALSE(text.contains("Payer 0"));
}

// The file takes the group's name and the report's title in the language the
// page reads in.
TEST(FinanceReportsScreen, DownloadShareSavesUnderTheGroupTheTitleAndTheDay)
{
    ReportsPage f;
    // A fixed day makes the end of the file name predictable: 14 March 2026 becomes 20260314.
    f.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::LocalTime));
    // With Swahili chosen, the title part of the file name becomes "Ripoti-ya-mikopo-midogo".
    f.state().languageProvider().set(QStringLiteral("sw"));
    QJsonObject report = lenderReport();
    // The spaces in the group's name turn into hyphens in the file name, giving
    // "Kikundi-cha-Amani".
    report.insert("business_name", "Kikundi cha Amani");
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, report));
    f.open("microfinance");
    f.click("mfiPreviewButton");
    f.click("mfiSheetShare");
    QDialog *choice = nullptr;
    f.waitFor([&] {
        // A dialog of this name may exist without being shown, so only a visible one is taken.
        for (QDialog *d : f.window.findChildren<QDialog *>("exportChoiceDialog"))
            if (d->isVisible())
                choice = d;
        return choice != nullptr;
    });
    ASSERT_NE(choice, nullptr);
    // Clicks near the left edge, where the box is drawn. The default is the widget's centre, which
    // can lie beyond the label's text, where a check box ignores clicks.
    QTest::mouseClick(choice->findChild<QCheckBox *>("exportPdfCheck"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(choice->findChild<QPushButton *>("exportDownloadButton"), Qt::LeftButton);
    // The message marks the end of the export, so the file is looked for only then. If it is
    // missing, the messages and the folder's contents are printed.
    f.waitFor([&] { return !f.messages.isEmpty(); });
    EXPECT_TRUE(QFile::exists(f.root.path() + "/Kivo Revaz/Kikundi-cha-Amani-Ripoti-ya-mikopo-midogo-20260314.pdf"))
        << f.messages.join('|').toStdString() << " | "
        << QDir(f.root.path() + "/Kivo Revaz").entryList(QDir::Files).join('|').toStdString();
}

TEST(FinanceReportsScreen, ABranchDeletedOnTheServerGivesWayToAllBranches)
{
    ReportsPage f;
    // Set before opening, so the page starts out filtered by a branch that the server's list no
    // longer has.
    f.state().financeBranchFilterProvider.set(QStringLiteral("br_gone"));
    // The list needs some other branch in it. With the fixture's empty list a chosen branch stays,
    // as the tests with b1 and b7 rely on.
    f.http().on("GET", kFinanceLocationsPath, FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "br_main"}, {"name", "Main"}}}));
    f.http().on("GET", kMicrofinanceReportsPath, FakeAnswer::json(200, lenderReport()));
    f.open("microfinance");
    f.settle();
    // No value means all branches, so the stale filter is cleared in the shared state and not just
    // ignored by this page.
    EXPECT_EQ(f.state().financeBranchFilterProvider.get(), std::nullopt);
    // The last report asked is the one of all branches.
    EXPECT_FALSE(f.lastQuery(kMicrofinanceReportsPath).hasQueryItem("location_id"));
}

TEST(FinanceReportsScreen, TheChartIsTallEnoughForItsDateLabels)
{
    ReportsPage f;
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kFinanceSummaryPath, FakeAnswer::json(200, summaryAnswer()));
    f.open("church");
    auto *chart = f.find<ReportTrendChart>("financeTrendChart");
    ASSERT_NE(chart, nullptr);
    // A chart lower than kLabelBottom would cut off the dates beneath it.
    EXPECT_GE(chart->height(), ReportTrendChart::kLabelBottom);
}

// Colour follows what a change means for the business, not its direction. All three figures rise
// here, yet only the rise of money out is red.
TEST(FinanceReportsScreen, ALossAndARiseOfMoneyOutAreRed)
{
    ReportsPage f;
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
    QJsonObject answer = summaryAnswer();
    answer.insert("money_out", 13000);
    answer.insert("balance", -12000);
    // The balance goes from -20000 to -12000, a gain of 8000 on 20000 or 40 percent, so it
    // improves while still being a loss.
    answer.insert("comparison", QJsonObject{{"previous_money_in", 100}, {"revenue_change_percent", 800},
                                            {"previous_money_out", 9000}, {"expenses_change_percent", 44.8},
                                            {"previous_balance", -20000}, {"net_profit_change_percent", 40}});
    f.http().on("GET", kFinanceSummaryPath, FakeAnswer::json(200, answer));
    f.open("church");
    // Reads the colour from the label's palette, the same place where the lender's profit tile is
    // checked.
    const auto valueColor = [&](const char *line) {
        return f.find<QWidget>(line)->findChild<QLabel *>("reportLineValue")->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(valueColor("financeNetBalance"), theme::danger);
    EXPECT_EQ(valueColor("financeSummaryBalance"), theme::danger);
    auto *card = f.find<ReportComparisonCard>("financeComparisonCard");
    const std::vector<QWidget *> &metricRows = card->rows();
    // The rows are read by position below, in the card's order: money in, balance, money out.
    ASSERT_EQ(metricRows.size(), 3u);
    // Money in up: good. Balance up (a smaller loss): good, its figure red. Money out up: bad.
    EXPECT_EQ(metricRows[0]->findChild<ComparisonChange *>()->color(), theme::success);
    EXPECT_EQ(metricRows[1]->findChild<ComparisonChange *>()->color(), theme::success);
    // The figure and its change are coloured apart: the balance is red for being negative,
    // although its change is green.
    EXPECT_EQ(metricRows[1]->findChild<QLabel *>("comparisonCurrent")->palette().color(QPalette::WindowText),
              theme::danger);
    const ComparisonChange *out = metricRows[2]->findChild<ComparisonChange *>();
    // Checked along with the colour, so that the red is known to come from a rise and not from a
    // fall.
    EXPECT_TRUE(out->isRise());
    EXPECT_EQ(out->color(), theme::danger);
}
