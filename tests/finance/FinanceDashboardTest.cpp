// The finance overview on the fake transport: the page each business type
// gets, an empty device, the income, budget and not-set cards, and the
// category lists.

#include "features/finance/FinanceDashboard.h"
#include "features/finance/FinanceSetupScreen.h"
#include "features/microfinance/MicrofinanceDashboard.h"

#include "core/Clock.h"
#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "ui/AppComponents.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"

#include <QJsonArray>

using namespace kivo;
using namespace kivo::test;

namespace {

// The date is written as yyyy-MM-dd text and the amount as a JSON number, the shape in which these
// tests serve entries from the fake server.
QJsonObject dashboardEntry(const QString &id, const QString &type, const QString &category, double amount, const QDate &day)
{
    return QJsonObject{{"id", id},         {"entry_type", type}, {"category", category},
                       {"amount", amount}, {"entry_date", day.toString("yyyy-MM-dd")}};
}

// One overview page on its own fixture. The constructor only prepares the currency and the
// server's answers; nothing is built until open() is called, so a test can still replace an answer
// in between. The page and stack pointers are null until then.
struct Overview {
    explicit Overview(const QString &type, const QJsonArray &entries = {}, const QJsonObject &setup = {}) : type(type)
    {
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        // These are defaults for a server that answers. A later on() for the same method and path
        // takes the place of the one set here, which is how the tests change what the next load
        // reads.
        f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, entries));
        f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, setup));
        f.http().on("GET", kLoanSettingsPath, FakeAnswer::json(200, QJsonObject()));
    }
    GenericFinanceDashboard *open()
    {
        ShellPage *built = FinanceDashboard::create(f.state(), type, {});
        // The cast gives null when the factory builds another class for the type, so the tests
        // that use the page need a type with the generic overview.
        page = qobject_cast<GenericFinanceDashboard *>(built);
        stack = f.show(new PageStack(built));
        f.settle();
        return page;
    }
    // Entries are dated by the fixture's clock, not the machine's, so they fall on the day the
    // page takes as today whenever the tests run.
    QDate today() { return f.state().clock().now().date(); }
    QString subtitleOf(const QString &card) const
    {
        // A missing card gives an empty string, so a comparison with the expected subtitle fails
        // instead of crashing the test.
        const auto *tile = f.window.findChild<AppRecordTile *>(card);
        return tile ? tile->subtitleLabel()->text() : QString();
    }
    int rowsOf(const QString &list) const
    {
        const auto *view = f.window.findChild<RecordTileView *>(list);
        // -1 means that the list is not there at all, which keeps it apart from a list with 0
        // rows.
        return view ? view->model()->rowCount() : -1;
    }

    ScreenFixture f;
    QString type;
    PageStack *stack = nullptr;
    GenericFinanceDashboard *page = nullptr;
};

} // namespace

TEST(FinanceDashboard, EachBusinessTypeGetsItsOverview)
{
    ScreenFixture f;
    int opened = 0;
    // This page is never shown in the fixture's window, so the test owns and deletes it itself.
    // The callback counts the menus the page asks to open.
    std::unique_ptr<ShellPage> lender(FinanceDashboard::create(f.state(), "microfinance", [&opened](const QString &) { ++opened; }));
    auto *micro = qobject_cast<MicrofinanceDashboard *>(lender.get());
    ASSERT_NE(micro, nullptr);
    micro->openMenu("Loans");
    EXPECT_EQ(opened, 1);
    // The last type is a made-up one: an unknown type also gets the generic overview and keeps its
    // own name.
    for (const char *type : {"personal_finance", "church", "sacco", "custom", "anything_else"}) {
        std::unique_ptr<ShellPage> page(FinanceDashboard::create(f.state(), QString::fromLatin1(type), {}));
        auto *generic = qobject_cast<GenericFinanceDashboard *>(page.get());
        ASSERT_NE(generic, nullptr) << type;
        EXPECT_EQ(generic->businessType(), QString::fromLatin1(type));
    }
}

TEST(FinanceDashboard, AnEmptyDeviceShowsZerosAndNoCategories)
{
    Overview o("anything_else");
    o.open();
    EXPECT_EQ(o.f.textOf("financeOverviewTitle"), "Finance overview");
    EXPECT_EQ(o.f.textOf("financeMoneyIn"), "TZS 0");
    EXPECT_EQ(o.f.textOf("financeMoneyOut"), "TZS 0");
    EXPECT_EQ(o.f.textOf("financeBalance"), "TZS 0");
    // A balance of exactly zero is not a loss and must not take the loss colour.
    EXPECT_NE(o.f.find<QLabel>("financeBalance")->palette().color(QPalette::WindowText), theme::danger);
    EXPECT_EQ(o.f.textOf("financeEntryCount"), "0 entries recorded");
    // Without entries there is no first or last date, so just the dash between them is left.
    EXPECT_EQ(o.f.textOf("financeDateLine"), QString::fromUtf8(" – "));
    // The server answered: figures built on the device are the page's own.
    EXPECT_FALSE(o.f.shows("financeOfflineBanner"));
    // 0 rather than -1: the lists are on the page, but empty.
    EXPECT_EQ(o.rowsOf("financeIncomeCategories"), 0);
    EXPECT_EQ(o.rowsOf("financeExpenseCategories"), 0);
    // The category headings say what will come under them.
    EXPECT_TRUE(o.f.shows("financeIncomeCategoriesEmpty"));
    EXPECT_EQ(o.f.textOf("financeIncomeCategoriesEmpty"), "Money in of this period will appear here by category.");
    EXPECT_TRUE(o.f.shows("financeExpenseCategoriesEmpty"));
    EXPECT_FALSE(o.f.shows("financeBudgetCard"));
}

TEST(FinanceDashboard, TheIncomeCardComparesTheIncomeWithTheMoneyOut)
{
    Overview o("personal_finance", {}, QJsonObject{{"monthly_income", 2000}});
    const QDate day = o.today();
    // Takes the place of the empty list given by the constructor. The entries need today(), which
    // exists only once the fixture does, and they must be set before open() loads them.
    o.f.http().on("GET", kFinanceEntriesPath,
                  FakeAnswer::json(200, QJsonArray{dashboardEntry("e1", "expense", "Rent", 2000, day),
                                                   dashboardEntry("e2", "expense", "Food", 500, day),
                                                   dashboardEntry("e3", "income", "Salary", 300, day)}));
    o.open();
    ASSERT_TRUE(o.f.shows("financeIncomeCard"));
    // Money out is 2,000 + 500 = 2,500, which is 500 above the monthly income of 2,000 from the
    // setup.
    EXPECT_EQ(o.subtitleOf("financeIncomeCard"), QString::fromUtf8("Money Out: TZS 2,500 · Over budget: TZS 500"));
    EXPECT_EQ(o.f.textOf("financeMoneyOut"), "TZS 2,500");
    // The balance uses the recorded income, not the monthly one from the setup: 300 - 2,500 =
    // -2,200.
    EXPECT_EQ(o.f.textOf("financeBalance"), "TZS -2,200");
    // A loss reads in the loss colour, as on the reports.
    EXPECT_EQ(o.f.find<QLabel>("financeBalance")->palette().color(QPalette::WindowText), theme::danger);
    EXPECT_EQ(o.f.textOf("financeEntryCount"), "3 entries recorded");
    // Rent and Food are the two rows; Salary is income and belongs to the other list.
    EXPECT_EQ(o.rowsOf("financeExpenseCategories"), 2);
    EXPECT_FALSE(o.f.shows("financeExpenseCategoriesEmpty"));
}

TEST(FinanceDashboard, WithoutAnIncomeTheNotSetCardOpensTheSetup)
{
    Overview o("personal_finance");
    o.open();
    ASSERT_TRUE(o.f.shows("financeSetupNotSetCard"));
    EXPECT_FALSE(o.f.shows("financeIncomeCard"));
    auto *card = o.f.window.findChild<AppRecordTile *>("financeSetupNotSetCard");
    // The click goes to the tile's inner card widget, at its centre, as a user's tap would.
    QTest::mouseClick(card->card(), Qt::LeftButton, {}, card->card()->rect().center());
    o.f.settle();
    // Depth 2 is the overview with the setup page pushed on top of it.
    ASSERT_EQ(o.stack->depth(), 2);
    auto *setup = o.stack->topPage()->findChild<FinanceSetupScreen *>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->businessType(), "personal_finance");
}

TEST(FinanceDashboard, OtherTypesShowTheBudgetOnlyWhenSet)
{
    // A budget of 0 counts as not set, and a monthly income alone brings up neither the budget
    // card nor the income card for this type.
    const std::pair<QJsonObject, bool> cases[] = {
        {QJsonObject{{"monthly_budget", 0}, {"monthly_income", 900}}, false},
        {QJsonObject{{"monthly_budget", 1500}}, true},
    };
    for (const auto &[setup, shown] : cases) {
        // A new fixture for each case, so nothing kept from one setup can reach the next.
        Overview o("church", {}, setup);
        o.open();
        EXPECT_EQ(o.f.shows("financeBudgetCard"), shown);
        EXPECT_FALSE(o.f.shows("financeSetupNotSetCard"));
        EXPECT_FALSE(o.f.shows("financeIncomeCard"));
    }
}

TEST(FinanceDashboard, EachCategoryListStopsAtSixRows)
{
    Overview o("sacco");
    QJsonArray entries;
    // Eight different categories on each side, two more than a list shows.
    for (int i = 0; i < 8; ++i) {
        entries.append(dashboardEntry(QStringLiteral("in%1").arg(i), "contribution", QStringLiteral("In %1").arg(i), 100 + i, o.today()));
        entries.append(dashboardEntry(QStringLiteral("out%1").arg(i), "expense", QStringLiteral("Out %1").arg(i), 50 + i, o.today()));
    }
    o.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, entries));
    o.open();
    EXPECT_EQ(o.rowsOf("financeIncomeCategories"), 6);
    EXPECT_EQ(o.rowsOf("financeExpenseCategories"), 6);
    // The total still counts all eight contributions, including those without a row: 8 × 100 + (0
    // + 1 + … + 7) = 828.
    EXPECT_EQ(o.f.textOf("financeMoneyIn"), "TZS 828");
}

TEST(FinanceDashboard, AKeptIncomeWinsOverAServerWithoutOne)
{
    Overview o("personal_finance", {}, QJsonObject{{"monthly_income", 0}});
    // The device kept an earlier answer with an income.
    o.f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject{{"monthly_income", 1000}}));
    o.open();
    ASSERT_TRUE(o.f.shows("financeIncomeCard"));
    // The server now answers 0, which must not overwrite the 1,000 read by the first load.
    o.f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject{{"monthly_income", 0}}));
    o.f.click("pageRefresh");
    EXPECT_TRUE(o.f.shows("financeIncomeCard"));
    // Checks the page's setup data as well as the card, so the kept figure itself must have
    // survived the refresh.
    EXPECT_EQ(o.page->setup().value("monthly_income").toDouble(), 1000);
}

TEST(FinanceDashboard, TheSavedFiguresNoticeShowsOnlyWhenTheServerCannotBeReached)
{
    Overview o("personal_finance");
    o.open();
    EXPECT_FALSE(o.f.shows("financeOfflineBanner"));

    // Only the entries and the setup are refused; the loan settings path keeps its good answer
    // from the constructor.
    o.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::refused));
    o.f.http().on("GET", kFinanceSetupPath, FakeAnswer::fail(FakeFailure::refused));
    o.page->reload();
    o.f.settle();
    EXPECT_TRUE(o.f.shows("financeOfflineBanner"));

    // The notice must also go away again once a reload gets through.
    o.f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
    o.f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject()));
    o.page->reload();
    o.f.settle();
    EXPECT_FALSE(o.f.shows("financeOfflineBanner"));
}

// A server that takes the request and never answers: the overview shows the
// figures it builds from the kept entries within two seconds, under one
// banner saying they are the device's, not under the base's line as well.
TEST(FinanceDashboard, AHungServerShowsTheKeptFiguresWithinTwoSecondsUnderOneBanner)
{
    Overview o("church", QJsonArray{});
    o.open();
    o.f.http().on("GET", kFinanceEntriesPath,
                  FakeAnswer::json(200, QJsonArray{dashboardEntry("e1", "income", "Offering", 300, o.today())}));
    o.f.settle();
    // This load brings the 300 entry onto the device. The later figure can come only from that
    // copy, as the server gives no further answer in time.
    o.page->reload();
    o.f.settle();
    // From now on every read waits longer than the reads' time-out.
    for (const QString &path : {kFinanceEntriesPath, kFinanceSetupPath, kLoanSettingsPath})
        o.f.http().on("GET", path, FakeAnswer::json(200, QJsonArray{}).after(60'000));
    o.page->reload();
    // Only 2 of the 60 seconds pass, so none of the delayed answers has arrived when the checks
    // below run.
    o.f.advance(2'000);
    EXPECT_FALSE(o.page->isLoading());
    EXPECT_EQ(o.f.textOf("financeMoneyIn"), "TZS 300");
    int banners = 0;
    // Both notices are counted together, so showing them at once gives 2 and fails.
    for (const char *name : {"financeOfflineBanner", "pageKeptCopyNotice"})
        banners += o.f.shows(QString::fromLatin1(name)) ? 1 : 0;
    EXPECT_LE(banners, 1);
    // Moves the clock to 62 seconds after the reload, past the 60-second delay, so the held
    // answers fall due while the page still exists.
    o.f.advance(60'000);
}
