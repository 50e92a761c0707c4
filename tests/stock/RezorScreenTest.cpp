// The stock page on the scripted transport: its totals and values, the
// search, stock-in online, held and offline, corrections, scanning and
// starting a count.

#include "features/stock/RezorScreen.h"

#include "features/catalog/CatalogScreen.h"

#include "core/Json.h"
#include "core/Money.h"
#include "database/AppDatabase.h"
#include "ui/CodeScanSource.h"
#include "features/stock/RezorCountScreen.h"
#include "features/stock/StockWidgets.h"
#include "net/ApiTypes.h"
#include "support/FakeCodeScanSource.h"
#include "support/FormFill.h"
#include "support/PlatformInput.h"
#include "support/ScreenFixture.h"
#include "sync/BackgroundSync.h"
#include "sync/WriteRoad.h"
#include "ui/PageStack.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kReceiveTimeoutMs = 12000;

const QString kProducts = QStringLiteral("/api/v1/products");
// Stock-in and corrections are different writes. A stock-in made offline is queued on the device;
// a correction without a connection is refused.
const QString kRezorIn = QStringLiteral("/api/v1/inventory/rezor-in");
const QString kAdjust = QStringLiteral("/api/v1/inventory/adjust");

// Stock 10 at cost 500 and price 800 with no threshold keys (low at 5 or
// less), and stock 4 at cost 100 and price 150 with a 10 % rule of a
// reference of 50 (low at 5 or less).
QJsonArray shopProducts()
{
    // Rice has a null barcode, so Soap's 6201 is the one code that a scan can find in this shop.
    return QJsonArray{
        QJsonObject{{"id", "p_soap"}, {"name", "Soap"}, {"sku", "SOAP"}, {"barcode", "6201"}, {"rezor", 10},
                    {"cost_price", 500}, {"selling_price", 800}},
        QJsonObject{{"id", "p_rice"}, {"name", "Rice"}, {"sku", "RICE"}, {"barcode", QJsonValue::Null}, {"rezor", 4},
                    {"cost_price", 100}, {"selling_price", 150}, {"low_rezor_threshold_type", "percent"},
                    {"low_rezor_threshold", 10}, {"low_rezor_reference_quantity", 50}}};
}

// Opens the stock page over a scripted product list. The answer and the scan source have to be in
// place before the page is made and shown, since the page asks for its products as soon as it
// opens.
struct StockFixture {
    // The products come answerAfterMs after they are asked for (the page shows
    // its placeholder until then).
    explicit StockFixture(const QJsonArray &products = shopProducts(), qint64 answerAfterMs = 0)
    {
        // A later on() for the same path takes over from this one, which is how tests change the
        // server's answer after the first load.
        f.http().on("GET", kProducts, FakeAnswer::json(200, products).after(answerAfterMs));
        // Replaces the camera with a fake for whatever the window opens, so the scan buttons work
        // without a device.
        installCodeScanSourceMaker(&f.window, []() -> CodeScanSource * { return new FakeCodeScanSource; });
        page = new RezorScreen(f.state());
        stack = f.show(new PageStack(page));
        // With a delayed answer this returns while the page is still loading, because settling
        // does not move the test clock on by the delay.
        f.settle();
    }

    // Looks in the page's current products, not in the scripted answer, so it also shows stock
    // changed on the device. An unknown id gives an empty object.
    QJsonObject shown(const QString &id)
    {
        for (const QJsonObject &row : page->products()) {
            if (valueText(row.value("id")) == id)
                return row;
        }
        return {};
    }
    // The number of product requests so far. Tests take it before an action and compare afterwards
    // to tell whether the list was read again.
    std::size_t productLoads() { return f.http().requestsTo("GET", kProducts).size(); }
    // Starts a page action and returns once it has nothing more to do for now. An action that
    // opens a form is then still waiting for it, so the test can fill it in.
    void run(QCoro::Task<void> task)
    {
        runAction(page, std::move(task));
        f.settle();
    }
    // Five seconds on the test clock outlast a message, so a text read afterwards belongs to what
    // came after.
    void clearSnack() { f.advance(5000); }
    // Types into the form shown and confirms it.
    void answer(const std::vector<std::pair<QString, QString>> &texts)
    {
        typeIntoForm(&f.window, texts);
        f.settle();
    }

    // Holds the window, the state and the transport. The two pointers below do not own what they
    // point to; one test deletes the stack itself and must not use either of them afterwards.
    ScreenFixture f;
    RezorScreen *page = nullptr;
    PageStack *stack = nullptr;
};

// A body that is not a JSON object gives an empty one, so a wrong request fails the comparison and
// does not crash the test.
QJsonObject bodyOf(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// The stock is 10 + 4 = 14, and only Rice with its 4 is at or under its limit of 5. Cost is 10 ×
// 500 + 4 × 100 = 5,400, selling value 10 × 800 + 4 × 150 = 8,600, and the profit is the
// difference, 3,200.
TEST(RezorScreen, ShowsTotalsLowCountAndValuesOverEveryProduct)
{
    StockFixture s;
    EXPECT_EQ(s.f.textOf("rezorHeaderLine"), "14 in stock across 2 products");
    EXPECT_EQ(s.f.textOf("rezorLowBadge"), "1 low");
    EXPECT_EQ(s.f.textOf("rezorCostValue"), "5,400");
    EXPECT_EQ(s.f.textOf("rezorSellingValue"), "8,600");
    EXPECT_EQ(s.f.textOf("rezorPotentialProfit"), "Potential profit 3,200");
    EXPECT_EQ(s.f.textOf("rezorListCount"), "2 products");

    // A search changes the list, never the totals.
    QTest::keyClicks(s.f.find<QLineEdit>("rezorSearch"), "zzz");
    s.f.settle();
    EXPECT_EQ(s.f.textOf("rezorListCount"), "0 products");
    EXPECT_TRUE(s.f.shows("rezorProductsEmpty"));
    EXPECT_EQ(s.f.textOf("rezorProductsEmptyText"), "No matching stock product");
    EXPECT_EQ(s.f.textOf("rezorHeaderLine"), "14 in stock across 2 products");
    EXPECT_EQ(s.f.textOf("rezorSellingValue"), "8,600");

    // The search survives a reload.
    s.page->reload();
    s.f.settle();
    EXPECT_EQ(s.f.textOf("rezorSearch"), "zzz");
    // The reloaded products pass through the kept search again, so still none is listed.
    EXPECT_EQ(s.page->listedCount(), 0);
}

// The two widths lie on either side of the limit. The layout has to settle after each resize
// before it can be read.
TEST(RezorScreen, ValueCardsStandSideBySideFrom620Pixels)
{
    StockFixture s;
    s.f.window.resize(900, 700);
    s.f.settle();
    EXPECT_TRUE(s.page->valueCardsSideBySide());
    s.f.window.resize(500, 700);
    s.f.settle();
    EXPECT_FALSE(s.page->valueCardsSideBySide());
}

// "abc" finds Soap by its SKU and Rice by its barcode, whatever the case of the letters, while
// "ABC-1" fits Soap alone. Spaces count as no search and list all three.
TEST(RezorScreen, SearchListsSkuAndBarcodeMatches)
{
    StockFixture s(QJsonArray{QJsonObject{{"id", "1"}, {"name", "Soap"}, {"sku", "ABC-1"}, {"rezor", 1}},
                              QJsonObject{{"id", "2"}, {"name", "Rice"}, {"sku", "RICE"}, {"barcode", "ABC123"}, {"rezor", 1}},
                              QJsonObject{{"id", "3"}, {"name", "Oil"}, {"sku", "OIL"}, {"rezor", 1}}});
    auto *search = s.f.find<QLineEdit>("rezorSearch");
    const struct {
        const char *text;
        int listed;
        const char *line;
    } cases[] = {{"abc", 2, "2 products"}, {"ABC-1", 1, "1 product"}, {"   ", 3, "3 products"}, {"nothing", 0, "0 products"}};
    for (const auto &c : cases) {
        // Replaces the whole text, so each case starts without the one before.
        search->setText(c.text);
        s.f.settle();
        EXPECT_EQ(s.page->listedCount(), c.listed) << c.text;
        EXPECT_EQ(s.f.textOf("rezorListCount"), c.line) << c.text;
    }
}

TEST(RezorScreen, StockInKeepsItsFormOpenUntilTheQuantityIsANumberAboveZero)
{
    StockFixture s;
    // Scripted from the start, so a form that let a bad quantity through would be answered, and
    // the request would show up in the check after the refused cases.
    s.f.http().on("POST", kRezorIn, FakeAnswer::json(201, QJsonObject{{"rezor", 12.5}}));
    s.run(s.page->rezorIn(s.shown("p_soap")));
    AppForm *form = shownForm(&s.f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), QString::fromUtf8("Stock in • Soap"));
    // The saved cost named here is the one sent later as unit_cost; the form has no need to ask
    // for it.
    EXPECT_TRUE(s.f.textOf("formMessage").startsWith("Using saved buying cost: 500\n"));
    auto *quantity = form->findChild<QLineEdit *>("rezorInQuantity");
    ASSERT_NE(quantity, nullptr);

    // As typed, only what can make a plain number gets in.
    const struct {
        const char *typed;
        const char *shown;
    } typing[] = {{"-5abc", "5"}, {"1,000", "1000"}, {"2.5.1", "2.51"}, {"abc", ""}};
    // Characters that do not fit are dropped one by one while the rest stays. In "2.5.1" the
    // second point is lost and the 1 is kept, which gives 2.51.
    for (const auto &t : typing) {
        quantity->clear();
        QTest::keyClicks(quantity, t.typed);
        EXPECT_EQ(quantity->text(), t.shown) << t.typed;
    }

    // Confirmed empty, or holding text that is no number above zero (pasted
    // past the rule, set by a scanner): the form stays, says why under the
    // field and keeps the text.
    const struct {
        const char *text;
        const char *error;
    } refused[] = {{"", "This field is required"},
                   {"-5abc", "Enter a quantity greater than zero."},
                   {"0", "Enter a quantity greater than zero."},
                   {"1,000", "Enter a quantity greater than zero."}};
    for (const auto &r : refused) {
        // Setting the text from code goes past the rule for typed keys, so "-5abc" and "1,000" now
        // stand in the field as they are and the check on confirming has to catch them.
        quantity->setText(r.text);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        s.f.settle();
        // Has to be the same form, not a new one; the lines below go on using its fields.
        ASSERT_EQ(shownForm(&s.f.window), form) << r.text;
        EXPECT_EQ(form->field("rezorInQuantity")->error(), r.error) << r.text;
        EXPECT_EQ(quantity->text(), r.text);
    }
    EXPECT_TRUE(s.f.http().requestsTo("POST", kRezorIn).empty());
    EXPECT_EQ(s.f.snackText(), "");

    // Taken after the refused tries and before the valid one, so that a rise can only come from
    // the stock-in that was accepted.
    const std::size_t loads = s.productLoads();
    typeIntoForm(&s.f.window, {{"rezorInQuantity", "2.5"}});
    s.f.settle();
    EXPECT_EQ(shownForm(&s.f.window), nullptr);
    const auto posts = s.f.http().requestsTo("POST", kRezorIn);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(bodyOf(posts[0]), (QJsonObject{{"product_id", "p_soap"}, {"quantity", 2.5}, {"unit_cost", 500},
                                             {"note", "Manual stock-in"}}));
    // Marks the write so that sending it again can be recognised as the same one.
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_GT(s.productLoads(), loads); // applied at once: the list reloads, no message
    EXPECT_EQ(s.f.snackText(), "");
}

// The server has the stock-in and waits for approval. The stock has not changed, so there is
// nothing to reload, and nothing is queued, since a queued copy would send the same receipt a
// second time.
TEST(RezorScreen, AHeldStockInOnlyShowsTheNotice)
{
    StockFixture s;
    s.f.http().on("POST", kRezorIn, FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Waiting for the owner"}}));
    const std::size_t loads = s.productLoads();
    s.run(s.page->rezorIn(s.shown("p_soap")));
    s.answer({{"rezorInQuantity", "3"}});
    EXPECT_EQ(s.f.snackText(), "Waiting for the owner");
    EXPECT_EQ(s.productLoads(), loads);
    EXPECT_TRUE(s.f.state().database().syncQueue.select().empty());
}

// The stock goes up from 10 to 12.5 before any server has seen it. The total becomes 14 + 2.5 =
// 16.5, and the cost value 5,400 + 2.5 × 500 = 6,650.
TEST(RezorScreen, OfflineStockInRaisesTheStockAtOnceAndQueuesTheReceipt)
{
    StockFixture s;
    s.f.http().on("POST", kRezorIn, FakeAnswer::fail(FakeFailure::refused));
    // The products fail too from here on, so the raised figures below must come from the device
    // and cannot be a fresh answer.
    s.f.http().on("GET", kProducts, FakeAnswer::fail(FakeFailure::refused));
    s.run(s.page->rezorIn(s.shown("p_soap")));
    s.answer({{"rezorInQuantity", "2.5"}});
    EXPECT_EQ(s.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    EXPECT_EQ(s.shown("p_soap").value("rezor").toDouble(), 12.5);
    EXPECT_EQ(s.f.textOf("rezorHeaderLine"), "16.5 in stock across 2 products");
    EXPECT_EQ(s.f.textOf("rezorCostValue"), "6,650");

    const auto queued = s.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, "rezor");
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].baseVersion, 2);
    const QJsonObject payload = jsonObjectFromText(queued[0].payloadJson);
    // The queued payload names the device it was made on, next to the same quantity and note that
    // the online request carries.
    EXPECT_EQ(payload.value("device_id").toString(), offlineDeviceId(s.f.state()));
    EXPECT_EQ(payload.value("quantity").toDouble(), 2.5);
    EXPECT_EQ(payload.value("note").toString(), "Manual stock-in");
    // The online attempt (and the client's retry of a refused connection) and
    // the queued operation are one write.
    const auto posts = s.f.http().requestsTo("POST", kRezorIn);
    // A check that at least one request went out, without which the loop below would pass with
    // nothing compared.
    ASSERT_FALSE(posts.empty());
    // The requests and the queued operation share one key. Should an attempt have reached the
    // server after all, the later sync is recognisable as the same receipt and not as a second
    // 2.5.
    for (const TransportRequest &post : posts)
        EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, "Idempotency-Key")), queued[0].operationId);
    EXPECT_EQ(s.f.state().database().localRecordsFor("b1", "rezor").size(), 1);
}

// The user enters the quantity that is really there and the page sends the difference: 10 entered
// against 12 recorded gives -2. An unchanged quantity closes the form without a request. A
// correction is never put in the queue, not even without a connection.
TEST(RezorScreen, CorrectionsSendTheDifferenceOnlineOnly)
{
    const struct {
        const char *what;
        const char *quantity;
        const char *reason;
        // Left empty where no request is expected.
        std::optional<FakeAnswer> answer;
        double delta; // 0: nothing sent
        const char *snack;
        bool reloads;
        // The default is an empty text, so a case that names no error is one where the form is
        // expected to close.
        const char *fieldError = ""; // shown under the field; the dialog stays open
    } cases[] = {
        {"same quantity", "12", "count", std::nullopt, 0, "", false},
        {"lower", "10", "count", FakeAnswer::json(200, QJsonObject{{"rezor", 10}}), -2, "", true},
        {"short reason", "10", " x ", std::nullopt, 0, "", false, "Enter a reason of at least 2 characters."},
        {"negative", "-1", "count", std::nullopt, 0, "", false, "Enter a quantity of zero or more."},
        {"not a number", "1,000", "count", std::nullopt, 0, "", false, "Enter a quantity of zero or more."},
        {"offline", "10", "count", FakeAnswer::fail(FakeFailure::refused), -2,
         "Stock corrections need a live connection. Use Add stock offline, or reconnect and correct again.", false},
        {"held", "10", "count", FakeAnswer::json(202, QJsonObject{{"message", "Held for the owner"}}), -2,
         "Held for the owner", false},
        {"refused with detail", "10", "count", FakeAnswer::json(403, QJsonObject{{"detail", "Not for cashiers"}}), -2,
         "Not for cashiers", false},
        {"refused without detail", "10", "count", FakeAnswer::json(500, QJsonObject()), -2,
         "Could not save the stock correction.", false},
    };
    // A new fixture for each case, so that neither messages nor requests carry over.
    for (const auto &c : cases) {
        QJsonArray products = shopProducts();
        // Raises Soap from 10 to 12, so the "10" entered in the cases is a real change.
        QJsonObject soap = products[0].toObject();
        soap.insert("rezor", 12);
        products[0] = soap;
        StockFixture s(products);
        if (c.answer)
            s.f.http().on("POST", kAdjust, *c.answer);
        const std::size_t loads = s.productLoads();
        s.run(s.page->correctRezor(s.shown("p_soap")));
        AppForm *form = shownForm(&s.f.window);
        ASSERT_NE(form, nullptr) << c.what;
        auto *quantity = form->findChild<QLineEdit *>("rezorCorrectQuantity");
        // The form starts from the recorded quantity, so confirming it untouched would change
        // nothing.
        EXPECT_EQ(quantity->text(), "12") << c.what;
        EXPECT_EQ(s.f.textOf("formMessage").section('\n', 0, 0), "Currently recorded: 12") << c.what;
        // What the fields hold (typing's own rule is the stock-in test's).
        quantity->setText(c.quantity);
        form->findChild<QLineEdit *>("rezorCorrectReason")->setText(c.reason);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        s.f.settle();
        if (*c.fieldError) {
            // Refused in the form: it stays with the message under the field.
            ASSERT_EQ(shownForm(&s.f.window), form) << c.what;
            // Joining the two errors checks two things at once: the right text is there, and the
            // other field shows none.
            EXPECT_EQ(form->field("rezorCorrectQuantity")->error() + form->field("rezorCorrectReason")->error(),
                      QString::fromUtf8(c.fieldError))
                << c.what;
            EXPECT_EQ(quantity->text(), c.quantity) << c.what;
            // A refused form stays open until it is cancelled, which also brings these cases to
            // the closed state that the shared checks below expect.
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
            s.f.settle();
        }
        EXPECT_EQ(shownForm(&s.f.window), nullptr) << c.what;
        const auto posts = s.f.http().requestsTo("POST", kAdjust);
        EXPECT_EQ(posts.empty(), c.delta == 0) << c.what;
        if (!posts.empty()) {
            // The reason goes out as the note, and the quantity as the signed difference.
            EXPECT_EQ(bodyOf(posts[0]), (QJsonObject{{"product_id", "p_soap"}, {"quantity_delta", c.delta}, {"note", c.reason}}))
                << c.what;
        }
        EXPECT_EQ(s.f.snackText(), QString::fromUtf8(c.snack)) << c.what;
        EXPECT_EQ(s.productLoads() > loads, c.reloads) << c.what;
        EXPECT_TRUE(s.f.state().database().syncQueue.select().empty()) << c.what;
        // Still 12 in each case. Nothing is changed on the device ahead of the server, and the
        // reload after the accepted correction reads the scripted list, which still says 12.
        EXPECT_EQ(s.shown("p_soap").value("rezor").toDouble(), 12) << c.what;
    }
}

// Three ways to the dialogs of a row: an action of its menu, the button painted on it, and a click
// elsewhere on the row.
TEST(RezorScreen, TheRowMenuAndTheRowButtonOpenTheirDialogs)
{
    StockFixture s;
    QMenu *menu = s.page->openRowMenu(s.shown("p_rice"), QPoint());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "rezorRowMenu");
    auto *correct = menu->findChild<QAction *>("rezorCorrectAction");
    ASSERT_NE(correct, nullptr);
    ASSERT_NE(menu->findChild<QAction *>("rezorAddAction"), nullptr);
    const QPointer<QMenu> shownMenu(menu); // the form taking the focus may close it
    // Triggers the action directly, without a click in the menu, so the menu may still be open
    // afterwards and is closed below if it is.
    correct->trigger();
    s.f.settle();
    ASSERT_NE(shownForm(&s.f.window), nullptr);
    EXPECT_EQ(shownForm(&s.f.window)->title(), QString::fromUtf8("Correct stock • Rice"));
    shownForm(&s.f.window)->reject();
    s.f.settle();
    if (shownMenu)
        shownMenu->close();

    // The painted "Stock" button of the first row (products sorted by name: Rice, Soap).
    RecordTileView *view = s.page->listView();
    // The button is painted by the view and is no widget of its own, so the click goes to the
    // viewport at the place the view gives for it. The title shows that the index belongs to Soap.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(view->model()->index(1, 0)).center());
    s.f.settle();
    ASSERT_NE(shownForm(&s.f.window), nullptr);
    EXPECT_EQ(shownForm(&s.f.window)->title(), QString::fromUtf8("Stock in • Soap"));
    shownForm(&s.f.window)->reject();
    s.f.settle();

    // A click elsewhere on the row (its actions mark) opens its actions.
    const QRect soap = view->visualRect(view->model()->index(1, 0));
    // 30 pixels in from the right edge of the row, away from the painted button.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(soap.right() - 30, soap.center().y()));
    s.f.settle();
    QMenu *actions = s.page->findChild<QMenu *>("rezorRowMenu");
    ASSERT_NE(actions, nullptr);
    actions->close();
}

// Uses both scan buttons, the page's own and the one in the search. The code is entered by hand in
// the scanner with spaces around it, and the message names it without them.
TEST(RezorScreen, AScanOfAnUnknownCodeNamesItAndOpensNoDialog)
{
    StockFixture s;
    s.f.click("rezorScanButton");
    QTest::keyClicks(s.f.find<QLineEdit>("scannerManualField"), " 999000 ");
    s.f.click("scannerManualButton");
    s.f.settle();
    EXPECT_EQ(s.f.snackText(), "No product found for scanned code 999000");
    EXPECT_EQ(shownForm(&s.f.window), nullptr);

    // A known barcode opens the stock-in of its product.
    s.clearSnack();
    // The second button has to lead to the same lookup, this time with Soap's barcode.
    s.f.click("rezorSearchScan");
    QTest::keyClicks(s.f.find<QLineEdit>("scannerManualField"), "6201");
    s.f.click("scannerManualButton");
    s.f.settle();
    ASSERT_NE(shownForm(&s.f.window), nullptr);
    EXPECT_EQ(shownForm(&s.f.window)->title(), QString::fromUtf8("Stock in • Soap"));
}

// Keys 8 ms apart with Return at the end are taken as a scan even though they land in the search
// field. The outcome has to be the same as from the scan buttons: a message for an unknown code,
// the stock-in form for a known one.
TEST(RezorScreen, ACodeTypedByAHandheldScannerIntoTheSearchIsADetection)
{
    StockFixture s;
    auto *search = s.f.find<QLineEdit>("rezorSearch");
    search->setFocus();
    // The test clock stands still by itself, so each key has to move it; otherwise the time
    // between the keys would not be that of a scanner.
    const auto scan = [&](const QString &code) {
        for (const QChar c : code) {
            s.f.clock().setNow(s.f.clock().now().addMSecs(8));
            QTest::keyClick(search, c.toLatin1());
        }
        s.f.clock().setNow(s.f.clock().now().addMSecs(8));
        QTest::keyClick(search, Qt::Key_Return);
        s.f.settle();
    };
    scan("999000");
    EXPECT_EQ(s.f.snackText(), "No product found for scanned code 999000");
    EXPECT_EQ(shownForm(&s.f.window), nullptr);
    EXPECT_EQ(search->text(), "") << "the scanned code does not stay as a search";

    s.clearSnack();
    scan("6201");
    ASSERT_NE(shownForm(&s.f.window), nullptr);
    EXPECT_EQ(shownForm(&s.f.window)->title(), QString::fromUtf8("Stock in • Soap"));
}

// A handheld scanner types wherever the focus happens to be. In each case here the code has to
// reach the page and open the stock-in of Soap, and not be lost to a list, a button or an open
// menu.
TEST(RezorScreen, AScanReachesTheSearchWhereverTheFocusIsOnThePage)
{
    const struct {
        const char *name;
        const char *focusOn; // the widget given the focus before the scan, or a row menu left open
        qint64 loadMs;       // how long the page's first load takes
    } cases[] = {
        {"the search itself", "rezorSearch", 0},
        {"the product list", "rezorList", 0},
        {"the menu entry of the window that opened the page", "shellMenuEntry", 0},
        {"the menu entry, the page still loading", "shellMenuEntry", 3000},
        {"a row menu open", "rezorRowMenu", 0},
    };
    for (const auto &c : cases) {
        // With 3000 the fixture comes back while the page still shows its placeholder, so the code
        // is typed before any product is known.
        StockFixture s(shopProducts(), c.loadMs);
        QPointer<QMenu> menu;
        // Gives the focus to a button that is no part of the page, as after a click on the menu
        // entry that opened it.
        if (QString(c.focusOn) == "shellMenuEntry") {
            // A button of the window outside the page (the rail's entry).
            auto *entry = new QPushButton("Stock", &s.f.window);
            entry->setObjectName("shellMenuEntry");
            s.f.window.layout()->addWidget(entry);
            entry->show();
            s.f.settle();
            entry->setFocus(Qt::MouseFocusReason);
        } else if (QString(c.focusOn) == "rezorRowMenu") {
            menu = s.page->openRowMenu(s.shown("p_rice"), QPoint(10, 10));
            s.f.settle();
            // Checked first, because the later check that the menu is gone would mean little if it
            // had never opened.
            ASSERT_TRUE(menu && menu->isVisible()) << c.name;
        } else {
            QWidget *target = s.f.find<QWidget>(c.focusOn);
            ASSERT_NE(target, nullptr) << c.name;
            target->setFocus(Qt::TabFocusReason);
        }
        s.f.settle();
        for (const QChar k : QString("6201")) {
            s.f.clock().setNow(s.f.clock().now().addMSecs(5));
            // The keys are given to the window and not to a chosen widget, so the focus set above
            // decides where they arrive.
            typeKeys(&s.f.window, QString(k));
        }
        s.f.clock().setNow(s.f.clock().now().addMSecs(5));
        pressKey(&s.f.window, Qt::Key_Return);
        // Lets the delayed products arrive. A code scanned during the load is kept until then and
        // looked up afterwards; in the other cases this is 0.
        s.f.advance(c.loadMs);
        ASSERT_NE(shownForm(&s.f.window), nullptr) << c.name;
        EXPECT_EQ(shownForm(&s.f.window)->title(), QString::fromUtf8("Stock in • Soap")) << c.name;
        // In the cases without a menu the pointer is null and this holds by itself.
        EXPECT_FALSE(menu && menu->isVisible()) << c.name << ": the menu makes way for the scan";
        // Closes the form before the fixture goes, which ends the stock-in waiting for it.
        shownForm(&s.f.window)->reject();
        s.f.settle();
    }
}

// A count that was not started must not open a page, so the depth stays 1. A null detail is
// treated like a missing one and falls back to the owner message.
TEST(RezorScreen, AStartThatFailsSaysWhy)
{
    const struct {
        const char *what;
        FakeAnswer answer;
        const char *snack;
    } cases[] = {
        // The connection failure's own text, not the owner message.
        {"no connection", FakeAnswer::fail(FakeFailure::refused),
         "Kivo Revaz could not connect to the server. Check your internet connection and try again."},
        {"refused without detail", FakeAnswer::json(403, QJsonObject{{"detail", QJsonValue::Null}}),
         "Only an owner or manager can run a stock count."},
        {"refused with detail", FakeAnswer::json(409, QJsonObject{{"detail", "A count is already running"}}),
         "A count is already running"},
    };
    for (const auto &c : cases) {
        StockFixture s;
        s.f.http().on("POST", "/api/v1/rezor-counts", c.answer);
        s.f.click("rezorCountButton");
        EXPECT_EQ(s.f.snackText(), c.snack) << c.what;
        EXPECT_EQ(s.stack->depth(), 1) << c.what;
    }
}

TEST(RezorScreen, OnePressStartsOneCount)
{
    // The server is slow to answer: the button waits with the request, and a
    // second press meanwhile starts nothing.
    StockFixture s;
    // A refusal and not a started count, so that no page opens over this one and the button can be
    // checked again after the answer.
    s.f.http().on("POST", "/api/v1/rezor-counts", FakeAnswer::json(403, QJsonObject{}).after(2000));
    auto *button = s.f.find<QToolButton>("rezorCountButton");
    s.f.click("rezorCountButton");
    EXPECT_FALSE(button->isEnabled());
    // Comes while the first request is still unanswered. A second one would be a second count on
    // the server.
    s.f.click("rezorCountButton");
    s.f.advance(2000);
    EXPECT_EQ(s.f.http().requestsTo("POST", "/api/v1/rezor-counts").size(), 1u);
    // The button has to come back after a failure too, or the user could not try again.
    EXPECT_TRUE(button->isEnabled());
}

// The page under the count shows stock that the count may have corrected, so it reads its products
// again when the count closes.
TEST(RezorScreen, ACountOpensOverThePageAndItsCloseReloads)
{
    StockFixture s;
    const QJsonObject count{{"id", "rc_1"}, {"status", "open"}, {"period_start", "2024-03-06T07:00:00Z"},
                            {"counted_products", 0}, {"total_products", 1},
                            {"items", QJsonArray{QJsonObject{{"product_id", "p_soap"}, {"product_name", "Soap"},
                                                             {"sku", "SOAP"}, {"system_quantity", 10},
                                                             {"counted_quantity", QJsonValue::Null}}}}};
    s.f.http().on("POST", "/api/v1/rezor-counts", FakeAnswer::json(201, count));
    s.f.click("rezorCountButton");
    ASSERT_EQ(s.stack->depth(), 2);
    auto *screen = s.stack->findChild<RezorCountScreen *>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(s.f.textOf("rezorCountProgress"), "0 of 1 products counted");
    // Taken with the count already open, so that loads made while opening it are not mistaken for
    // the reload.
    const std::size_t loads = s.productLoads();
    // Closes the page from the stack, without finishing the count: the reload must not depend on a
    // completed result.
    s.stack->pop();
    s.f.settle();
    EXPECT_GT(s.productLoads(), loads);
}

// A business that sells only services keeps no products, only the server's
// empty list: on a silent server its Stock and Products pages show that kept
// list after a moment under the kept-copy notice, not placeholders until the
// request gives up.
TEST(RezorScreen, OnAHungServerTheKeptEmptyListShowsWithinTwoSecondsOnStockAndProducts)
{
    // Each entry makes a new page when called, since both halves of the test need their own: one
    // to fetch and keep the list, one to open on the silent server.
    const std::vector<std::pair<const char *, std::function<ShellPage *(AppState &)>>> pages{
        {"stock", [](AppState &state) { return new RezorScreen(state); }},
        {"products", [](AppState &state) { return new CatalogScreen(state); }},
    };
    for (const auto &[name, make] : pages) {
        SCOPED_TRACE(name);
        ScreenFixture f;
        // The first visit gets an answer, which is how the empty list comes to be kept on the
        // device.
        f.http().on("GET", kProducts, FakeAnswer::json(200, QJsonArray()));
        ShellPage *online = f.show(make(f.state()));
        f.settle();
        // Stops here if the first load never finished, for then no list would be kept and the
        // second half would test something else.
        ASSERT_NE(online->view(), ShellPage::View::Skeleton);
        f.closePages();

        // The request stays open without an answer, unlike a refused connection, which would fail
        // at once.
        f.http().on("GET", kProducts, FakeAnswer::fail(FakeFailure::noAnswer));
        ShellPage *page = f.show(make(f.state()));
        f.settle();
        // The placeholder comes first, so that a server that is just a little slow does not make
        // the notice flash up.
        EXPECT_EQ(page->view(), ShellPage::View::Skeleton);
        // Far less than the 12 seconds after which the request itself gives up, so what shows now
        // cannot come from its failure.
        f.advance(1500);
        EXPECT_NE(page->view(), ShellPage::View::Skeleton);
        EXPECT_NE(page->view(), ShellPage::View::Failure);
        EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
    }
}

// Does without StockFixture, which would script a good first load. On a device with no kept list
// the failure fills the page, with the server's own detail as its text.
TEST(RezorScreen, AFailedLoadShowsTheFailureWithRetry)
{
    ScreenFixture f;
    f.http().on("GET", kProducts, FakeAnswer::json(500, QJsonObject{{"detail", "Products are down"}}));
    auto *page = f.show(new RezorScreen(f.state()));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(page->failureText(), "Products are down");
    // Replaces the failing answer, so that the retry succeeds on the same page.
    f.http().on("GET", kProducts, FakeAnswer::json(200, shopProducts()));
    f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("rezorHeaderLine"), "14 in stock across 2 products");
}

// A confirmed stock-in is the write road's: closing the page, or opening
// another business, before the server's answer neither loses nor doubles it
// (the receipt, its movement and its queued create once, under the business
// it was confirmed in).
TEST(RezorScreen, AConfirmedStockInOutlivesItsPage)
{
    const struct Case {
        const char *name;
        bool switchBusiness;
        bool reachable;
    } cases[] = {
        {"page closed, server unreachable", false, false},
        {"business switched, server unreachable", true, false},
        {"page closed, server took it", false, true},
    };
    for (const Case &w : cases) {
        SCOPED_TRACE(w.name);
        StockFixture s;
        // Both answers leave the write open for a while, 500 ms or until the time-out, so that the
        // page or the business can go away in the middle of it.
        s.f.http().on("POST", kRezorIn,
                      w.reachable ? FakeAnswer::json(201, QJsonObject{{"rezor", 12.5}}).after(500)
                                  : FakeAnswer::fail(FakeFailure::noAnswer));
        s.run(s.page->rezorIn(s.shown("p_soap")));
        s.answer({{"rezorInQuantity", "2.5"}});
        // The request is on its way by now. Signing in to b2 changes the business under the write;
        // deleting the stack takes the page with it. From here on the test asks the state and the
        // transport, never the page.
        if (w.switchBusiness)
            s.f.signIn("b2");
        else
            delete s.stack;
        // Long enough for both endings: the answer after 500 ms and the time-out at 12 seconds.
        s.f.advance(kReceiveTimeoutMs);

        AppDatabase &db = s.f.state().database();
        // One request even after the time-out. The server may have taken the first one, so the
        // write moves to the queue and is not sent again here.
        EXPECT_EQ(s.f.http().requestsTo("POST", kRezorIn).size(), 1u);
        // No write is left hanging, although the page that started it is gone.
        EXPECT_EQ(s.f.state().writes().running(), 0);
        const auto queued = db.syncQueue.select();
        const auto movements = db.localRezorMovements.select();
        // The server has the receipt, so nothing may stay on the device that would count or send
        // it again.
        if (w.reachable) {
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(movements.empty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        // Still b1, where it was confirmed, also in the case where b2 is signed in by the time the
        // write fails.
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "rezor");
        EXPECT_EQ(db.localRecordsFor("b1", "rezor").size(), 1);
        ASSERT_EQ(movements.size(), 1u);
        EXPECT_EQ(movements[0].businessId, "b1");
        // The movement and the queued create carry the same id, which ties both to the one
        // receipt.
        EXPECT_EQ(movements[0].id, queued[0].entityId);
        EXPECT_EQ(movements[0].quantity, 2.5);
    }
}
