// The rental overview against the demo server, through the real HTTP client:
// the month's summary of the rental business, a tenant who owes rent, their
// details and the tenancies page focused on their tenancy.

#include "core/AppState.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationDashboard.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "ui/AppComponents.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kNyumba = QStringLiteral("b_demo_nyumba");

// Finds a row by the title it shows, the first from the top when two share it. Gives -1 when none
// does, so a result must be tested before it is used as an index.
int rowOf(const RecordTileView *list, const QString &title)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>().title == title)
            return row;
    }
    return -1;
}

} // namespace

TEST(AccommodationDashboardDemo, AnUnpaidTenantOpensTheirTenancy)
{
    // Declared before the sign-in that is given it, so it is destroyed after it.
    DemoApiServer server;
    DemoSignIn demo{server, DemoSignInOptions{.businessId = kNyumba}};
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    AppState &state = demo.state();
    state.currencyProvider.setForBusiness("TZS", kNyumba);

    auto *page = new AccommodationDashboard(state, false);
    auto *stack = demo.show(new PageStack(page));
    // The load runs over real HTTP, so the test waits for a state instead of moving a clock. A
    // load that ends in a failure runs the wait out, and the page's own failure text is then
    // printed.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->view() == ShellPage::View::Content; }))
        << page->failureText().toStdString();

    // The business's two houses and five units; Neema owes rent, Rehema's
    // tenancy has passed its end.
    const QJsonObject summary = page->summary();
    EXPECT_EQ(summary.value("property_count").toInt(), 2);
    EXPECT_EQ(summary.value("unit_count").toInt(), 5);
    // Only the key is asked for: the amount is not pinned here.
    EXPECT_TRUE(summary.contains("expenses_this_month"));
    EXPECT_EQ(summary.value("by_house").toArray().size(), 2);
    auto *overdue = page->findChild<RecordTileView *>("accDashOverdueList");
    ASSERT_NE(overdue, nullptr);
    EXPECT_GE(rowOf(overdue, "Rehema Ally"), 0);
    auto *unpaid = page->findChild<RecordTileView *>("accDashUnpaidList");
    ASSERT_NE(unpaid, nullptr);
    const int neema = rowOf(unpaid, "Neema Juma");
    ASSERT_GE(neema, 0);

    // The rows are painted, not widgets, so the click goes to the list's viewport at the middle of
    // the row's rectangle.
    QTest::mouseClick(unpaid->viewport(), Qt::LeftButton, {}, unpaid->visualRect(unpaid->model()->index(neema, 0)).center());
    AppFormDialog *sheet = nullptr;
    // The assignment inside the condition is meant: the sheet comes some time after the click, and
    // the poll that finds it also keeps the pointer for the lines below.
    ASSERT_TRUE(waitUntil([&] { return (sheet = page->findChild<AppFormDialog *>("attentionSheet")) != nullptr; }));
    EXPECT_EQ(sheet->findChild<QLabel *>("attentionIntro")->text(), "This tenant still has rent due.");
    QTest::mouseClick(sheet->findChild<QPushButton *>("attentionOpenContracts"), Qt::LeftButton);

    // Depth 2 is the overview with the tenancies page on top of it.
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 2; }));
    auto *frame = qobject_cast<SubPageFrame *>(stack->topPage());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Tenancies");
    auto *contracts = qobject_cast<AccommodationContractsScreen *>(frame->body());
    ASSERT_NE(contracts, nullptr);
    // Waited for, since the new page makes its own reads before it can mark a tenancy. The
    // highlight names the contract by id, while the search below holds the tenant's name.
    ASSERT_TRUE(waitUntil([&] { return contracts->highlightedContractId() == "t_neema"; }))
        << contracts->highlightedContractId().toStdString();
    EXPECT_EQ(contracts->filters().search, "Neema Juma");
}

// The hotel overview's expected value is followed by the bookings it adds
// up, and their values make the total shown.
TEST(AccommodationDashboardDemo, TheHotelsExpectedValueShowsTheBookingsItAddsUp)
{
    // Exact amounts are compared below, so this server is started with kDemoServerNow, which the
    // rental test does without.
    DemoApiServer server(kDemoServerNow);
    DemoSignIn demo{server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_lake_hotel")}};
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    demo.state().currencyProvider.setForBusiness("TZS", QStringLiteral("b_demo_lake_hotel"));
    auto *page = new AccommodationDashboard(demo.state(), true);
    demo.show(new PageStack(page));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->view() == ShellPage::View::Content; }))
        << page->failureText().toStdString();
    auto *money = page->findChild<RecordTileView *>("accDashHotelMoneyList");
    ASSERT_NE(money, nullptr);
    const auto tileAt = [&](int row) { return money->model()->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>(); };
    const int expected = rowOf(money, "Expected");
    const int received = rowOf(money, "Payments received");
    ASSERT_GE(expected, 0);
    // Asks for at least one row between the two; it also stops the test when "Payments received"
    // is missing (-1), which would leave the loop below with nothing to compare.
    ASSERT_GT(received, expected + 1) << "the bookings come between the two";
    // Amina's stay (three nights at 60,000) and Peter's booking (two at 90,000).
    QStringList lines;
    // Takes the rows strictly between the two titles: with two bookings and "Expected" at row 0,
    // rows 1 and 2.
    for (int row = expected + 1; row < received; ++row)
        lines << tileAt(row).title + " = " + tileAt(row).trailing;
    EXPECT_EQ(lines, (QStringList{"Amina Hassan \u00B7 101 = TZS 180,000", "Peter Otieno \u00B7 201 = TZS 180,000"}));
    // 180,000 + 180,000, the two lines just compared.
    EXPECT_EQ(tileAt(expected).trailing, "TZS 360,000");
}
