// A lender's collections page: opened by the "Collections" menu where the
// ledger's other menus open the ledger, its board following the period and
// the branch from what one load read, and its repayment action.

#include "features/finance/CollectionsBoard.h"
#include "features/finance/CollectionsScreen.h"
#include "features/finance/FinanceEntriesScreen.h"

#include "core/BusinessMenus.h"
#include "features/shell/PageRegistry.h"
#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "ui/PeriodChooser.h"

#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject repayment(const QString &id, const QDate &day, double amount, const QString &branch)
{
    return QJsonObject{{"id", id},           {"entry_type", "loan_repayment"}, {"category", "Loan repayment"},
                       {"person_name", "Neema"}, {"amount", amount},          {"entry_date", day.toString(Qt::ISODate)},
                       {"location_id", branch}};
}

void answerLender(ScreenFixture &f, const QJsonArray &entries)
{
    f.setProfile(QJsonObject{{"role", "owner"}, {"type", "microfinance"}});
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, entries));
    f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kLoansPath, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kFinanceLocationsPath,
                FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "br_a"}, {"name", "Arusha"}},
                                                 QJsonObject{{"id", "br_b"}, {"name", "Moshi"}}}));
}

} // namespace

// The menus a user taps: a lender's "Collections" opens the collections
// page with its two actions; the ledger's menus open the ledger's list.
TEST(CollectionsScreen, TheCollectionsMenuOfALenderOpensTheBoardPage)
{
    const struct {
        const char *type;
        const char *label;
        bool board;
    } cases[] = {
        {"microfinance", "Collections", true},
        {"microfinance", "Transactions", false},
        {"custom", "Transactions", false},
        {"church", "Expenses", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.label);
        ScreenFixture f;
        answerLender(f, QJsonArray());
        QWidget *page = f.show(PageRegistry::standard().build(f.state(), c.label, c.type, businessNavFlagsFor(c.type, {}),
                                                              [](const QString &) {}));
        f.settle();
        auto *collections = qobject_cast<CollectionsScreen *>(page);
        EXPECT_EQ(collections != nullptr, c.board);
        EXPECT_EQ(qobject_cast<FinanceEntriesScreen *>(page) != nullptr, !c.board);
        EXPECT_EQ(f.shows("collectionsBoard"), c.board);
        EXPECT_EQ(f.shows("recordRepaymentButton"), c.board);
        EXPECT_EQ(f.shows("recordEntryButton"), !c.board);
        if (collections) {
            EXPECT_EQ(f.find<QPushButton>("recordRepaymentButton")->text(), "Record repayment");
            EXPECT_TRUE(f.shows("financePeriodBar"));
            EXPECT_TRUE(f.shows("financeBranchSelector"));
        }
    }
}

// The period and the branch cut what the load read: the board's figures
// follow them and nothing is read again.
TEST(CollectionsScreen, APeriodOrBranchChangeShowsTheBoardAgainWithoutReading)
{
    // Today on the test clock is Wednesday 6 March 2024.
    ScreenFixture f;
    const QDate today = f.state().clock().now().date();
    ASSERT_EQ(today, QDate(2024, 3, 6));
    answerLender(f, QJsonArray{repayment("r1", today, 100, "br_a"), repayment("r2", QDate(2024, 3, 3), 40, "br_a"),
                               repayment("r3", today, 7, "br_b"), repayment("r4", QDate(2024, 3, 4), 5, "br_b")});
    auto *page = f.show(new CollectionsScreen(f.state()));
    f.settle();
    const std::size_t reads = f.http().requestsTo("GET", kFinanceEntriesPath).size();
    ASSERT_GE(reads, 1u);
    const struct {
        const char *period;
        const char *branch; // none: all branches
        double today;
        double week; // since Monday, within the period
        int recent;
    } cases[] = {
        {"month", nullptr, 107, 112, 4},
        {"day", nullptr, 107, 107, 2},
        {"week", "br_b", 7, 12, 2},
        {"yesterday", "br_a", 0, 0, 0},
        {"month", "br_a", 100, 100, 2}, // last Sunday is last week
    };
    auto *branches = f.find<QComboBox>("financeBranchSelector");
    ASSERT_NE(branches, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.period) + (c.branch ? c.branch : " all"));
        const int at = branches->findData(c.branch ? QString::fromLatin1(c.branch) : QStringLiteral("all"));
        ASSERT_GE(at, 0);
        branches->setCurrentIndex(at);
        Q_EMIT branches->activated(at);
        page->periodChooser()->choose(c.period);
        f.settle();
        const CollectionsFigures &shown = page->board()->figures();
        EXPECT_EQ(shown.collectedToday, c.today);
        EXPECT_EQ(shown.collectedThisWeek, c.week);
        EXPECT_EQ(int(shown.recent.size()), c.recent);
    }
    EXPECT_EQ(f.http().requestsTo("GET", kFinanceEntriesPath).size(), reads);
}
