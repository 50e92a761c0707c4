// A server that accepts the connection and never answers: every page and
// form shows at once that it works, and is usable from what the device keeps
// within two seconds of the application's time.

#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/PropertiesScreen.h"
#include "features/catalog/CatalogScreen.h"
#include "features/finance/FinanceDashboard.h"
#include "features/services/ServiceCatalogScreen.h"
#include "features/debts/CustomerDebtsScreen.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "features/pos/PosProductList.h"
#include "features/pos/PosReviewSheet.h"
#include "features/pos/PosScreen.h"

#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "support/TileClicks.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// One wholly unpaid debt: 50000 owed, 0 paid, so the balance is 50000. The payment test below
// relies on these figures when it expects 30000 after 20000 is paid.
const QJsonObject kDebt{{"id", "d1"},         {"customer_name", "Amina"}, {"original_amount", 50000},
                        {"amount_paid", 0},    {"balance", 50000},         {"status", "unpaid"},
                        {"due_date", "2030-01-01"}};

// The answer is an object with the rows under "debts", not a bare array as for the other lists
// here. Both debts tests use it, so they start from the same single row, d1.
QJsonObject debtsAnswer()
{
    return QJsonObject{{"summary", QJsonObject()}, {"debts", QJsonArray{kDebt}}};
}

TEST(SilentServer, TheDebtsPageShowsItsKeptRowsInsteadOfWaiting)
{
    ScreenFixture f;
    // An earlier visit kept the list on the device.
    f.http().on("GET", kDebtsPath, FakeAnswer::json(200, debtsAnswer()));
    // This first visit must finish while the server still answers, because its read is what leaves
    // the copy that the second page falls back on.
    auto *earlier = f.show(new CustomerDebtsScreen(f.state()));
    f.settle();
    ASSERT_EQ(earlier->debts().size(), 1);
    // The first page goes before the second is made, so the loading state and the notice checked
    // below belong to the new page alone.
    delete earlier;
    f.settle();

    // Registering the same path again replaces its answer: from here the list is asked for and
    // nothing comes back.
    f.http().on("GET", kDebtsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    auto *page = f.show(new CustomerDebtsScreen(f.state()));
    // The two seconds are run in two steps, 100 and then 1900, so the page is seen working at 100
    // and finished at 2000. The other tests split the time the same way.
    f.advance(100);
    EXPECT_TRUE(page->isLoading()) << "working, within a tenth of a second";
    f.advance(1900);
    EXPECT_FALSE(page->isLoading());
    // A fatal check, since the next line reads row 0 and must not run on an empty list.
    ASSERT_EQ(page->debts().size(), 1);
    EXPECT_EQ(page->debts().at(0).value("id"), QJsonValue("d1"));
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
    // Half a minute more passes with the page still open, so that whatever is timed to happen
    // after the silent request happens while the fixture is alive.
    f.advance(30'000);
}

TEST(SilentServer, ADebtPaymentKeptOnTheDeviceShowsAtOnce)
{
    ScreenFixture f;
    f.http().on("GET", kDebtsPath, FakeAnswer::json(200, debtsAnswer()));
    auto *page = f.show(new CustomerDebtsScreen(f.state()));
    f.settle();
    // The server goes silent for reads; the payment cannot reach it.
    f.http().on("GET", kDebtsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    // The payment is refused rather than left unanswered. The test expects the new balance after a
    // settle alone, so the failure has to arrive without the clock moving. The path carries d1,
    // the id of the debt selected next.
    f.http().on("POST", kDebtsPath + "/d1/payments", FakeAnswer::fail(FakeFailure::refused));

    // The selection comes before the click: the button's dialog takes a payment for the selected
    // debt.
    page->selectDebt("d1");
    f.click("debtAddPaymentButton");
    AppForm *form = page->openDialog();
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->findChild<QLineEdit *>("debtPaymentAmountField"), "20000");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle(); // no time passes

    // The row count stays at 1, so the kept payment changes the existing row instead of adding
    // one. Its balance is 50000 - 20000 = 30000, and pending_offline marks that the server does
    // not have the payment yet.
    ASSERT_EQ(page->debts().size(), 1);
    const QJsonObject shown = page->debts().at(0);
    EXPECT_DOUBLE_EQ(shown.value("balance").toDouble(), 30000);
    EXPECT_TRUE(shown.value("pending_offline").toBool());
    // The selected debt is checked apart from the list row, because the two could disagree if only
    // one of them took in the kept payment.
    EXPECT_EQ(page->selectedDebt().value("balance").toDouble(), 30000);
    f.advance(30'000);
}

TEST(SilentServer, TheFinanceEntryFormOpensFromTheKeptSetup)
{
    ScreenFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}, {"type", "sacco"}});
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kApprovalsPath, FakeAnswer::json(200, QJsonArray()));
    // The one category gives the kept setup some content for the entry form to open from.
    f.http().on("GET", kFinanceSetupPath, FakeAnswer::json(200, QJsonObject{{"entry_categories", QJsonArray{"Tithe"}}}));
    const QString setupPath = kFinanceSetupPath;
    // The load is awaited while the setup path still answers 200. Done after the path goes silent,
    // it would leave nothing on the device and the form would have no copy to open from.
    await(loadOfflineJson(f.state(), setupPath)); // kept by an earlier visit
    f.show(new FinanceEntriesScreen(f.state(), "sacco", FinanceEntriesMode::all));
    f.settle();

    // Now nothing the server is asked answers.
    f.http().on("GET", kFinanceEntriesPath, FakeAnswer::fail(FakeFailure::noAnswer));
    // The setup is the read that the form waits for, so its path has to go silent as well as the
    // list's.
    f.http().on("GET", kFinanceSetupPath, FakeAnswer::fail(FakeFailure::noAnswer));
    auto *record = f.find<QPushButton>("recordEntryButton");
    QTest::mouseClick(record, Qt::LeftButton);
    // No time has passed since the click, so the button must be disabled and renamed by the click
    // itself and not by a timer or an answer.
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(record->text(), "Working…");
    f.advance(100);
    // After 100 the form is still closed: the server is given a chance first, and the kept setup
    // is used only when that wait runs out.
    EXPECT_EQ(f.window.findChild<AppForm *>("financeEntryForm"), nullptr);
    f.advance(1900);
    AppForm *form = f.window.findChild<AppForm *>("financeEntryForm");
    ASSERT_NE(form, nullptr) << "open within two seconds";
    EXPECT_TRUE(form->isVisible());
    // Cancelling closes the form before the clock runs on, so no open dialog is left for the end
    // of the test.
    QTest::mouseClick(form->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
    f.advance(30'000);
}

TEST(SilentServer, CheckoutOpensTheReviewFromTheKeptPaymentMethods)
{
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    const QJsonObject rice{{"id", "p_rice"}, {"name", "Rice"}, {"selling_price", 5000}, {"rezor", 10}};
    f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray{rice}));
    // The settings are an empty object, so the kept copy names no payment methods at all. The
    // review has to open from that too.
    f.http().on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{}));
    const QString settingsPath = kBusinessSettingsPath;
    await(loadOfflineJson(f.state(), settingsPath)); // kept by an earlier visit
    // The window gets its size before the screen is built and shown, since the width decides which
    // layout, and so which checkout button, is in use.
    f.window.resize(1000, 700);
    auto *screen = new PosScreen(f.state());
    f.show(new PageStack(screen));
    f.settle();
    // The product's row is looked up by id instead of taken as 0, so the test does not depend on
    // how the model orders its rows.
    const int row = screen->productModel()->rowOfId("p_rice");
    const QRect rect = screen->productView()->visualRect(screen->productModel()->index(row));
    // The click goes to the viewport because visualRect gives viewport coordinates. It puts the
    // rice in the cart, which checkout needs before there is anything to review.
    QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {}, rect.center());
    f.settle();

    // Now the server takes every request and answers none.
    f.http().on("GET", kBusinessSettingsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    // The wide layout and the narrow one have different buttons for the same step, so the name
    // follows what the screen says about itself rather than the 1000 set above.
    auto *checkout = f.find<QPushButton>(screen->isWide() ? "posCheckoutButton" : "posReviewButton");
    QTest::mouseClick(checkout, Qt::LeftButton);
    EXPECT_FALSE(checkout->isEnabled()) << "working at once";
    EXPECT_EQ(checkout->text(), "Working…");
    f.advance(100);
    // Still no review after 100, so it is the wait for the settings that ends later, not a review
    // opened without asking the server.
    EXPECT_EQ(screen->reviewSheet(), nullptr);
    f.advance(1900);
    ASSERT_NE(screen->reviewSheet(), nullptr) << "the review opens within two seconds";
    // The review is closed through the fixture before the clock runs on.
    f.closePages();
    f.advance(30'000);
}

TEST(SilentServer, TheRentPaymentDialogOpensFromTheKeptPaymentMethods)
{
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    // The tenancy and the unit below refer to each other by u1 and p1, and the rate of 400 matches
    // the unit's monthly rate. Change them together, or the contract no longer has a unit to
    // belong to.
    const QJsonObject tenancy{{"id", "c1"},           {"occupant_name", "Asha"}, {"unit_id", "u1"},
                              {"property_id", "p1"},  {"property_name", "Block A"}, {"unit_name", "A1"},
                              {"status", "active"},   {"mode", "rental"},      {"rate", 400},
                              {"start_date", "2024-01-01"}, {"end_date", "2030-12-31"}, {"balance", 0}};
    const QJsonObject unit{{"id", "u1"}, {"property_id", "p1"}, {"property_name", "Block A"},
                           {"property_type", "rental_property"}, {"name", "A1"}, {"monthly_rate", 400},
                           {"status", "occupied"}};
    f.http().on("GET", kAccommodationContractsPath, FakeAnswer::json(200, QJsonArray{tenancy}));
    f.http().on("GET", "/api/v1/accommodation/units", FakeAnswer::json(200, QJsonArray{unit}));
    f.http().on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{}));
    const QString settingsPath = kBusinessSettingsPath;
    await(loadOfflineJson(f.state(), settingsPath)); // kept by an earlier visit
    // The flag is false here, with a rental_property unit, and true in the booking test, with a
    // hotel room.
    f.show(new AccommodationContractsScreen(f.state(), false, {}, {}, {}));
    f.settle();

    // Now the server takes every request and answers none.
    f.http().otherwise("GET", [](const QString &) { return FakeAnswer::fail(FakeFailure::noAnswer); });
    // An answer registered for a path wins over the catch-all, so each path that answered 200
    // above has to be silenced by name. The catch-all covers only the remaining reads.
    f.http().on("GET", kBusinessSettingsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    f.http().on("GET", kAccommodationContractsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    f.http().on("GET", "/api/v1/accommodation/units", FakeAnswer::fail(FakeFailure::noAnswer));
    auto *list = f.find<RecordTileView>("contractList");
    const QModelIndex first = list->model()->index(0, 0);
    // The tile's button is found by its rectangle in the view, not as a widget, so the click is
    // sent to the viewport at the centre of that rectangle. For the same reason the busy state is
    // asked of the list, by index.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(first).center());
    f.advance(100);
    EXPECT_TRUE(list->rowBusy(first)) << "the row's button shows that it works";
    f.advance(1900);
    // The form is looked up by type alone, so this holds only as long as no other form is open in
    // the window.
    AppForm *form = f.window.findChild<AppForm *>();
    ASSERT_NE(form, nullptr) << "the payment dialog opens within two seconds";
    QTest::mouseClick(form->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
    f.closePages();
    f.advance(30'000);
}

TEST(SilentServer, TheBookingFormOpensFromTheKeptRoomsAndTheBookingIsKept)
{
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    // The nightly rate of 60000 is the source of the line "Paid TZS 60,000" expected on the card
    // at the end.
    const QJsonObject room{{"id", "r1"},          {"property_id", "p1"},  {"property_name", "Lake"},
                           {"property_type", "hotel"}, {"name", "101"},   {"nightly_rate", 60000},
                           {"status", "available"}};
    // Only mobile_money has a provider. Finding HaloPesa in the form later therefore proves that
    // the kept settings were read, and not some built-in list.
    const QJsonObject methods{{"cash", QJsonArray()}, {"mobile_money", QJsonArray{"HaloPesa"}}};
    f.http().on("GET", kAccommodationContractsPath, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", "/api/v1/accommodation/units", FakeAnswer::json(200, QJsonArray{room}));
    f.http().on("GET", kBusinessSettingsPath, FakeAnswer::json(200, QJsonObject{{"payment_methods", methods}}));
    const QString settingsPath = kBusinessSettingsPath;
    await(loadOfflineJson(f.state(), settingsPath)); // kept by an earlier visit
    auto *page = f.show(new AccommodationContractsScreen(f.state(), true, {}, {}, {}));
    f.settle();

    // Now the server takes every request and answers none.
    f.http().otherwise("GET", [](const QString &) { return FakeAnswer::fail(FakeFailure::noAnswer); });
    // Writes go unanswered too, so the booking saved below gets neither a success nor a refusal
    // and has to be kept on the device after a wait.
    f.http().otherwise("POST", [](const QString &) { return FakeAnswer::fail(FakeFailure::noAnswer); });
    f.http().on("GET", kBusinessSettingsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    f.http().on("GET", kAccommodationContractsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    f.http().on("GET", "/api/v1/accommodation/units", FakeAnswer::fail(FakeFailure::noAnswer));
    auto *add = f.find<QPushButton>("newContractButton");
    QTest::mouseClick(add, Qt::LeftButton);
    f.advance(100);
    EXPECT_FALSE(add->isEnabled()) << "working within a tenth of a second";
    f.advance(1900);
    AppForm *form = f.window.findChild<AppForm *>("contractForm");
    ASSERT_NE(form, nullptr) << "the booking form opens within two seconds";
    auto *rooms = form->findChild<QComboBox *>("contractFormRoom");
    ASSERT_NE(rooms, nullptr);
    // The combo's data holds the room's id, so this checks which room is chosen whatever text is
    // shown for it.
    EXPECT_EQ(rooms->currentData().toString(), "r1") << "the kept rooms";
    auto *category = form->findChild<QComboBox *>("paymentCategoryCombo");
    ASSERT_NE(category, nullptr);
    category->setCurrentIndex(category->findData("mobile_money"));
    // Setting the index from code does not emit activated, which QComboBox sends only for a user's
    // choice. It is emitted by hand so the form reacts as it would to a person picking the
    // category.
    emit category->activated(category->currentIndex());
    f.settle();
    // The provider combo is looked up only after the settle, because it depends on the category
    // chosen just before.
    auto *provider = form->findChild<QComboBox *>("paymentProviderCombo");
    ASSERT_NE(provider, nullptr) << "the kept payment methods";
    EXPECT_EQ(provider->currentText(), "HaloPesa");

    auto *name = form->findChild<QLineEdit *>("contractName");
    QTest::keyClicks(name, "Guest One");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.advance(100);
    // The save has a longer limit than opening a page: 100 and then 4900 make the five seconds
    // after which the booking must be in the queue.
    EXPECT_FALSE(form->confirmButton()->isEnabled()) << "the save shows that it works";
    f.advance(4900);
    const std::vector<SyncQueueData> queued = f.state().database().pendingOperationsFor("b1", "u1");
    // At least one, not exactly one: at this point the payment may or may not have joined the
    // booking. The check is fatal because element 0 is read next.
    ASSERT_GE(queued.size(), 1u) << "the booking is kept on the device within five seconds";
    EXPECT_EQ(queued[0].entityType, "accommodation_contract");
    // The payload is parsed back from its stored text, so the name typed into the form is followed
    // all the way into what would be sent.
    EXPECT_EQ(QJsonDocument::fromJson(queued[0].payloadJson.toUtf8()).object().value("occupant_name").toString(),
              "Guest One");
    f.advance(5000);
    // Its payment is kept with it (waiting behind it until the server has
    // it), and the card tells both at once.
    const std::vector<SyncQueueData> both =
        f.state().database().syncQueue.select(Condition::equals(QStringLiteral("status"), QStringLiteral("pending")));
    // By ten seconds after the save exactly two operations are pending, the booking first and its
    // payment second. The fatal check guards the read of element 1.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].entityType, "accommodation_payment");
    // The result dialog is optional here: it is dismissed if it is there, and the test goes on if
    // it is not.
    if (QPushButton *done = f.window.findChild<QPushButton *>("contractResultDone"))
        QTest::mouseClick(done, Qt::LeftButton);
    f.settle();
    // The server's contract list was empty, so the single card can only come from the booking kept
    // on the device.
    ASSERT_EQ(page->shownRowCount(), 1) << "its card shows";
    QStringList lines;
    // The lines are collected first so that a failure prints the whole card and not just the
    // missing text.
    for (const auto &line : page->shownTileAt(0).lines)
        lines << line.text;
    EXPECT_TRUE(lines.contains("Paid TZS 60,000")) << lines.join(" | ").toStdString();
    f.closePages();
    f.advance(30'000);
}

} // namespace

namespace {

// A server that took the connection and answers no read at all, on a device
// that keeps nothing yet.
void freezeServer(ScreenFixture &f)
{
    // Only reads are caught, and only those without an answer of their own. A test can therefore
    // call this first and still give one path a real or late answer, before or after.
    f.http().otherwise("GET", [](const QString &) { return FakeAnswer::fail(FakeFailure::noAnswer); });
}

} // namespace

TEST(SilentServer, AListWithNothingKeptSaysTheServerIsNotAnsweringInsteadOfNoRecords)
{
    // One list page to try: the kind of business it is opened for, the path it reads and the key
    // of the sentence it must show when that path is silent.
    struct Case {
        const char *name;
        QString businessType;
        QString path;
        // A function rather than a ready page, because the page needs the state of a fixture that
        // is made inside the loop, and each case opens its page twice, in two different fixtures.
        std::function<ShellPage *(AppState &)> open;
        QString sentenceKey;
    };
    // Properties and hotels read the same path through the same screen and differ only in the flag
    // and the business type. Services and products have sentences of their own.
    const Case cases[] = {
        {"transactions", "church", kFinanceEntriesPath,
         [](AppState &s) { return new FinanceEntriesScreen(s, "church", FinanceEntriesMode::all); },
         "records_not_read_server_silent"},
        {"properties", "rental_property", kAccommodationPropertiesPath, [](AppState &s) { return new PropertiesScreen(s, false); },
         "records_not_read_server_silent"},
        {"hotels", "hotel", kAccommodationPropertiesPath, [](AppState &s) { return new PropertiesScreen(s, true); },
         "records_not_read_server_silent"},
        {"services", "salon_women", kServiceOfferingsPath, [](AppState &s) { return new ServiceCatalogScreen(s); },
         "services_not_read_server_silent"},
        {"products", "retail", kProductsPath, [](AppState &s) { return new CatalogScreen(s); },
         "products_not_read_server_silent"},
    };
    for (const Case &c : cases) {
        // Adds the case's name to each failure inside the loop, where the line alone would not
        // tell which page it was.
        SCOPED_TRACE(c.name);
        {
            // The server answers with no records: the page's own empty text.
            ScreenFixture f;
            f.setProfile(QJsonObject{{"role", "owner"}, {"type", c.businessType}});
            f.http().on("GET", c.path, FakeAnswer::json(200, QJsonArray()));
            ShellPage *page = f.show(c.open(f.state()));
            f.advance(2000);
            EXPECT_FALSE(page->isLoading());
            // An empty answer is still an answer, so the page must not end in the failure view.
            // This is the contrast to the second half, where the list is just as empty but unread.
            EXPECT_NE(page->view(), ShellPage::View::Failure) << page->failureText().toStdString();
        }
        // A second fixture, made after the first has gone out of scope. Sharing one would let the
        // empty list read above count as something kept.
        ScreenFixture f;
        f.setProfile(QJsonObject{{"role", "owner"}, {"type", c.businessType}});
        freezeServer(f);
        ShellPage *page = f.show(c.open(f.state()));
        f.advance(100);
        EXPECT_TRUE(page->isLoading());
        f.advance(1900);
        EXPECT_FALSE(page->isLoading()) << "a sign within two seconds";
        EXPECT_EQ(page->view(), ShellPage::View::Failure);
        EXPECT_EQ(page->failureText(), kivo::tr(f.state(), c.sentenceKey));
        EXPECT_FALSE(f.shows("pageKeptCopyNotice")) << "nothing kept is shown";
        // Fatal, because the button is clicked next.
        ASSERT_TRUE(f.shows("pageRetry"));

        // The server answers again: Retry shows its records.
        const QJsonObject record{{"id", "r1"}, {"name", "First"}, {"entry_type", "income"}, {"amount", 10},
                                 {"category", "Tithe"}, {"entry_date", f.state().clock().now().date().toString("yyyy-MM-dd")}};
        // One record serves every case: the name is there for the properties, services and
        // products, and the type, amount, category and date for the finance entries. The date
        // comes from the application's clock, not the real one, so it is the current day for the
        // page.
        f.http().on("GET", c.path, FakeAnswer::json(200, QJsonArray{record}));
        f.click("pageRetry");
        f.advance(2000);
        EXPECT_EQ(page->view(), ShellPage::View::Content);
        f.advance(30'000);
    }
}

TEST(SilentServer, TheFinanceOverviewWithNothingKeptSaysSoInsteadOfZeros)
{
    ScreenFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}, {"type", "church"}});
    freezeServer(f);
    ShellPage *page = f.show(FinanceDashboard::create(f.state(), "church", {}));
    f.advance(100);
    EXPECT_TRUE(page->isLoading());
    f.advance(1900);
    EXPECT_FALSE(page->isLoading()) << "a sign within two seconds";
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(page->failureText(), kivo::tr(f.state(), "overview_not_read_server_silent"));
    // Zeros would look like real totals, so neither the offline banner nor the kept-copy notice
    // may appear: both would claim that figures are on show.
    EXPECT_FALSE(f.shows("financeOfflineBanner")) << "no figures are shown, none from the device";
    EXPECT_FALSE(f.shows("pageKeptCopyNotice"));
    f.advance(30'000);
}

TEST(SilentServer, ProductsWithNothingKeptSaySoThenShowTheLateAnswer)
{
    ScreenFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}, {"type", "retail"}});
    // The silence is set first and the product path then gets its own late answer, which takes
    // precedence.
    freezeServer(f);
    const QJsonObject product{{"id", "p1"}, {"name", "Soap"}, {"selling_price", 500}, {"stock_quantity", 3}};
    // The answer comes after 5000. The page gives up waiting by 1900, and 1900 + 3200 = 5100 lies
    // just past the answer, so the second look finds it delivered.
    f.http().on("GET", kProductsPath, FakeAnswer::json(200, QJsonArray{product}).after(5000));
    auto *page = f.show(new CatalogScreen(f.state()));
    f.advance(1900);
    EXPECT_FALSE(page->isLoading()) << "a sign within two seconds";
    EXPECT_EQ(page->failureText(), kivo::tr(f.state(), "products_not_read_server_silent"));
    f.advance(3200);
    // Nobody presses Retry here: the late answer by itself must turn the failure view into
    // content.
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    ASSERT_EQ(page->shownRowCount(), 1);
    EXPECT_EQ(page->shownRowAt(0).value("id"), QJsonValue("p1"));
    f.advance(30'000);
}

TEST(SilentServer, KeptPropertiesShowWithTheKeptCopyNoticeWhileTheServerDoesNotAnswer)
{
    ScreenFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}, {"type", "hotel"}});
    const QJsonObject hotel{{"id", "h1"}, {"name", "Lake View"}, {"address", "Shore"}, {"room_count", 4}, {"entered_units", 2}};
    f.http().on("GET", kAccommodationPropertiesPath, FakeAnswer::json(200, QJsonArray{hotel}));
    auto *earlier = f.show(new PropertiesScreen(f.state(), true));
    f.settle();
    ASSERT_EQ(earlier->shownRowCount(), 1);
    EXPECT_FALSE(f.shows("pageKeptCopyNotice")) << "the server's answer";

    // The server stops answering while the list is on screen: the rows are
    // now the device's copy; once it answers again they are not.
    freezeServer(f);
    f.http().on("GET", kAccommodationPropertiesPath, FakeAnswer::fail(FakeFailure::noAnswer));
    // The flag is changed directly and only a settle follows, so the notice has to react to the
    // flag and not to a request running out of time.
    f.state().serverReachableProvider.set(false);
    f.settle();
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
    // The path itself is still silent at this point, so the notice goes away because of the flag
    // alone, with the same rows on screen.
    f.state().serverReachableProvider.set(true);
    f.settle();
    EXPECT_FALSE(f.shows("pageKeptCopyNotice"));
    // The first page is removed so that the notice looked for next can only be the second page's.
    delete earlier;
    f.settle();

    // Opened while the server is known not to answer: the kept rows at once,
    // with the notice.
    f.state().serverReachableProvider.set(false);
    auto *page = f.show(new PropertiesScreen(f.state(), true));
    // Only 500 passes here, not 2000: when the server is already known to be unreachable, the page
    // may not spend the full wait before it shows the kept rows.
    f.advance(500);
    EXPECT_FALSE(page->isLoading());
    ASSERT_EQ(page->shownRowCount(), 1);
    EXPECT_EQ(page->shownRowAt(0).value("id"), QJsonValue("h1"));
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
    f.advance(30'000);
}
