// The point of sale on the scripted transport: the cart and its controls,
// searching and scanning, the two layouts, the review and the sale online,
// refused and offline.

#include "features/pos/PosScreen.h"
#include "features/pos/PosProductList.h"
#include "features/pos/PosReviewSheet.h"
#include "support/FakeCodeScanSource.h"
#include "support/RecordingPlatformServices.h"
#include "ui/ExportShare.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "database/AppDatabase.h"
#include "net/OfflineApiCache.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "support/ScreenFixture.h"
#include "sync/BackgroundSync.h"
#include "sync/WriteRoad.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/ButtonText.h"
#include "ui/EditableQuantityField.h"
#include "ui/FocusRing.h"
#include "ui/PageStack.h"
#include "ui/PickerSheet.h"
#include "ui/RecordList.h"
#include "ui/SavedCustomers.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"
#include "ui/WheelGuard.h"
#include "ui/Theme.h"
#include "support/PlatformInput.h"
#include "support/VisibleTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QComboBox>
#include <QWheelEvent>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QImage>
#include <QGuiApplication>
#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject product(const QString &id, const QString &name, double price, double stock, const QString &barcode = {})
{
    return QJsonObject{{"id", id}, {"name", name}, {"selling_price", price}, {"rezor", stock}, {"barcode", barcode}};
}

QJsonArray arrayOf(const QList<QJsonObject> &rows)
{
    QJsonArray out;
    for (const QJsonObject &row : rows)
        out.append(row);
    return out;
}

QStringList namesOf(const QList<QJsonObject> &rows)
{
    QStringList names;
    for (const QJsonObject &row : rows)
        names.append(row.value("name").toString());
    return names;
}

const QList<QJsonObject> kProducts{product("p_rice", "Rice", 5000, 10, "6200000000028"),
                                   product("p_soap", "Soap", 1200, 3), product("p_salt", "Salt", 800, 0),
                                   product("p_tea", "Tea", 5000, 2.5)};

struct PosFixture {
    ScreenFixture f;
    PageStack *stack = nullptr;
    PosScreen *screen = nullptr;
    int alerts = 0;

    explicit PosFixture(const QList<QJsonObject> &products = kProducts, int width = 1000, const QString &language = "en")
    {
        if (language != "en") {
            f.state().languageProvider().set(language);
            if (language == "ar")
                f.window.setLayoutDirection(Qt::RightToLeft);
        }
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, arrayOf(products)));
        f.http().on("GET", "/api/v1/products/popular", FakeAnswer::json(500, QJsonObject{{"detail", "down"}}));
        f.http().on("GET", "/api/v1/business/settings", FakeAnswer::json(200, QJsonObject{}));
        f.window.resize(width, 700);
        screen = new PosScreen(f.state());
        screen->setAlertSound([this] { ++alerts; });
        stack = f.show(new PageStack(screen));
        f.settle();
    }

    QRect rowRect(const QString &id) const
    {
        const int row = screen->productModel()->rowOfId(id);
        return screen->productView()->visualRect(screen->productModel()->index(row));
    }
    void clickRow(const QString &id, PosProductDelegate::Control control)
    {
        const QRect rect = rowRect(id);
        QPoint at = rect.center();
        if (control == PosProductDelegate::Control::Plus)
            at = PosProductDelegate::plusRect(rect, false).center();
        else if (control == PosProductDelegate::Control::Minus)
            at = PosProductDelegate::minusRect(rect, false).center();
        QTest::mouseClick(screen->productView()->viewport(), Qt::LeftButton, {}, at);
        f.settle();
    }
    QVariant role(const QString &id, int role) const
    {
        return screen->productModel()->index(screen->productModel()->rowOfId(id)).data(role);
    }

    // Opens the review (the checkout runs on until the sale is over).
    void openReview()
    {
        f.click(screen->isWide() ? "posCheckoutButton" : "posReviewButton");
        f.settle();
    }
    PosReviewSheet *sheet() const { return screen->reviewSheet(); }
    void typeInto(const QString &name, const QString &text)
    {
        auto *edit = f.find<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        f.settle();
    }
};

QCoro::Task<void> pushOnce(AppState &state)
{
    co_await state.sync().pushPending();
}

} // namespace

TEST(PosScreen, TapsStopAtTheStockAndTheRefusalSoundsAndSays)
{
    PosFixture p;
    EXPECT_EQ(namesOf(p.screen->shownProducts()), (QStringList{"Rice", "Salt", "Soap", "Tea"}));
    for (int i = 0; i < 3; ++i)
        p.clickRow("p_soap", PosProductDelegate::Control::Plus);
    EXPECT_EQ(p.screen->cart().quantity("p_soap"), 3);
    EXPECT_EQ(p.alerts, 0);
    EXPECT_FALSE(p.role("p_soap", PosProductModel::PlusEnabledRole).toBool());
    // The fourth tap: through the screen's add (a tile or the plus of the panel).
    p.f.click("posLinePlus_p_soap");
    EXPECT_EQ(p.screen->cart().quantity("p_soap"), 3);
    p.screen->addProductToCart(kProducts[1]);
    EXPECT_EQ(p.screen->cart().quantity("p_soap"), 3);
    EXPECT_EQ(p.alerts, 1);
    EXPECT_EQ(p.f.snackText(), "Soap is out of stock or all available units are already selected");

    // Out of stock: plus disabled, minus disabled at 0, the tile inert.
    EXPECT_FALSE(p.role("p_salt", PosProductModel::PlusEnabledRole).toBool());
    EXPECT_FALSE(p.role("p_salt", PosProductModel::MinusEnabledRole).toBool());
    p.clickRow("p_salt", PosProductDelegate::Control::Plus);
    EXPECT_EQ(p.screen->cart().quantity("p_salt"), 0);
    p.screen->toggleViewMode();
    p.f.settle();
    p.clickRow("p_salt", PosProductDelegate::Control::Tile);
    EXPECT_EQ(p.screen->cart().quantity("p_salt"), 0);
    EXPECT_EQ(p.alerts, 1);
    p.clickRow("p_rice", PosProductDelegate::Control::Tile);
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 1);
}

// What the cart panel shows, line by line, as a person reads it: the name
// and the price line of every visible cart line, in order.
QStringList shownCartLines(PosFixture &p)
{
    QStringList shown;
    for (QWidget *line : p.f.find<QWidget>("posCartPanel")->findChildren<QWidget *>("posCartLine")) {
        if (!line->isVisible())
            continue;
        const QString id = line->property("productId").toString();
        QStringList texts;
        for (QLabel *label : line->findChildren<QLabel *>())
            if (label->isVisible() && (label->objectName().startsWith("posLineName_") || label->objectName().startsWith("posLinePrice_")))
                texts << label->text();
        shown << id + ": " + texts.join(" | ");
    }
    return shown;
}

// The product rows take the width of their pane at the window sizes of a
// netbook and a laptop, in both directions: -, quantity and + are on screen
// with no sideways scroll bar, and a tap anywhere else on a row adds one.
TEST(PosScreen, ProductRowsFitTheirPaneAndATapOnARowAddsOne)
{
    struct Case {
        int width;
        Qt::LayoutDirection direction;
    };
    for (const Case c : {Case{560, Qt::LeftToRight}, Case{912, Qt::LeftToRight}, Case{912, Qt::RightToLeft},
                         Case{1254, Qt::RightToLeft}}) {
        SCOPED_TRACE(std::to_string(c.width) + (c.direction == Qt::RightToLeft ? " rtl" : " ltr"));
        PosFixture p(kProducts, c.width);
        p.f.window.setLayoutDirection(c.direction);
        p.f.settle();
        QListView *list = p.screen->productView();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        const QRect row = p.rowRect("p_rice");
        const bool rtl = c.direction == Qt::RightToLeft;
        for (const QRect &control : {PosProductDelegate::plusRect(row, rtl), PosProductDelegate::minusRect(row, rtl),
                                     PosProductDelegate::quantityRect(row, rtl)})
            EXPECT_TRUE(list->viewport()->rect().contains(control)) << control.x() << ".." << control.right();

        // The row's middle (its name), not a control.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        p.f.settle();
        EXPECT_EQ(p.screen->cart().quantity("p_rice"), 1);
        // A product out of stock does not react.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p.rowRect("p_salt").center());
        p.f.settle();
        EXPECT_EQ(p.screen->cart().quantity("p_salt"), 0);
    }
}

TEST(PosScreen, CartLinesKeepTheirNamesAndPricesAsLinesComeAndGo)
{
    PosFixture p({product("p_a", "Rice", 5000, 10), product("p_b", "Soap", 1200, 10), product("p_c", "Tea", 800, 10),
                  product("p_d", "Salt", 300, 10)});
    for (const char *id : {"p_a", "p_b", "p_c"})
        p.clickRow(id, PosProductDelegate::Control::Plus);
    EXPECT_EQ(shownCartLines(p), QStringList({"p_a: Rice | TZS 5,000 \u00d7 1", "p_b: Soap | TZS 1,200 \u00d7 1",
                                              "p_c: Tea | TZS 800 \u00d7 1"}));
    p.f.click("posLineMinus_p_a");
    p.clickRow("p_d", PosProductDelegate::Control::Plus);
    p.f.click("posLinePlus_p_b");
    EXPECT_EQ(shownCartLines(p), QStringList({"p_b: Soap | TZS 1,200 \u00d7 2", "p_c: Tea | TZS 800 \u00d7 1",
                                              "p_d: Salt | TZS 300 \u00d7 1"}));
    // The names found by a line's object names are the shown ones.
    EXPECT_EQ(p.f.textOf("posLineName_p_b"), "Soap");
    EXPECT_EQ(p.f.textOf("posLinePrice_p_d"), "TZS 300 \u00d7 1");
    EXPECT_EQ(p.f.window.findChild<QLabel *>("posLineName_p_a"), nullptr);
}

TEST(PosScreen, PlusAddsWhatIsLeftOfAPartUnit)
{
    PosFixture p;
    p.clickRow("p_tea", PosProductDelegate::Control::Plus);
    p.clickRow("p_tea", PosProductDelegate::Control::Plus);
    EXPECT_EQ(p.screen->cart().quantity("p_tea"), 2);
    EXPECT_TRUE(p.f.find<QToolButton>("posLinePlus_p_tea")->isEnabled());
    p.f.click("posLinePlus_p_tea");
    EXPECT_EQ(p.screen->cart().quantity("p_tea"), 2.5);
    EXPECT_FALSE(p.f.find<QToolButton>("posLinePlus_p_tea")->isEnabled());
    EXPECT_EQ(p.f.textOf("posLinePrice_p_tea"), "TZS 5,000 \u00d7 2.5");
    // Minus steps down by one and then takes the line out.
    p.f.click("posLineMinus_p_tea");
    EXPECT_EQ(p.screen->cart().quantity("p_tea"), 1.5);
    p.f.click("posLineMinus_p_tea");
    p.f.click("posLineMinus_p_tea");
    EXPECT_EQ(p.screen->cart().quantity("p_tea"), 0);
    EXPECT_FALSE(p.f.shows("posLineMinus_p_tea"));
    EXPECT_TRUE(p.f.shows("posCartEmpty"));
}

TEST(PosScreen, ButtonsAndHeadingFollowTheCart)
{
    PosFixture narrow(kProducts, 600);
    EXPECT_FALSE(narrow.screen->isWide());
    auto *review = narrow.f.find<QPushButton>("posReviewButton");
    EXPECT_EQ(review->text(), "Add items to review sale");
    EXPECT_FALSE(review->isEnabled());
    narrow.clickRow("p_rice", PosProductDelegate::Control::Plus);
    EXPECT_EQ(review->text(), "Review 1 item \u2022 TZS 5,000");
    narrow.screen->setQuantity("p_rice", 1.5);
    EXPECT_EQ(review->text(), "Review 1.5 items \u2022 TZS 7,500");
    EXPECT_TRUE(review->isEnabled());

    PosFixture wide;
    EXPECT_TRUE(wide.screen->isWide());
    EXPECT_EQ(wide.f.textOf("posCartCount"), "");
    wide.screen->setQuantity("p_rice", 1.5);
    EXPECT_EQ(wide.f.textOf("posCartCount"), "1 item");
    EXPECT_EQ(wide.f.textOf("posCheckoutButton"), "Checkout \u2022 TZS 7,500");
}

TEST(PosScreen, SearchFiltersTheLoadedListWithoutAsking)
{
    PosFixture p;
    p.f.http().clearRequests();
    QTest::keyClicks(p.f.find<QLineEdit>("posSearchField"), "so");
    p.f.advance(119);
    EXPECT_EQ(p.screen->shownProducts().size(), 4);
    p.f.advance(1);
    EXPECT_EQ(namesOf(p.screen->shownProducts()), (QStringList{"Soap"}));
    EXPECT_TRUE(p.f.http().requests().empty());
    QTest::keyClicks(p.f.find<QLineEdit>("posSearchField"), "x");
    p.f.advance(120);
    EXPECT_EQ(p.f.textOf("posProductsEmptyText"), "No matching products\nTry another name, SKU or barcode.");
    EXPECT_TRUE(p.f.http().requests().empty());
    // The empty state's button clears the search and shows every product again.
    p.f.click("posProductsEmptyAction");
    p.f.advance(120);
    EXPECT_EQ(p.f.textOf("posSearchField"), "");
    EXPECT_EQ(p.screen->shownProducts().size(), 4);
    EXPECT_TRUE(p.f.shows("posProductList"));
    // The failed best-seller request: no heading, name order.
    EXPECT_FALSE(p.f.shows("posBestSellersHeading"));
}

TEST(PosScreen, BestSellersComeFirstUnderTheirHeading)
{
    ScreenFixture f;
    f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, arrayOf(kProducts)));
    f.http().on("GET", "/api/v1/products/popular", FakeAnswer::json(200, QJsonArray{kProducts[3]}));
    auto *screen = f.show(new PosScreen(f.state()));
    f.settle();
    EXPECT_EQ(namesOf(screen->shownProducts()), (QStringList{"Tea", "Rice", "Salt", "Soap"}));
    EXPECT_TRUE(f.shows("posBestSellersHeading"));
    const auto requests = f.http().requestsTo("GET", "/api/v1/products/popular");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requestQuery(requests[0]), (QueryParams{{"limit", "12"}}));
    EXPECT_EQ(requests[0].receiveTimeoutMs, 5000);
}

TEST(PosScreen, ScanningAddsTheProductOrSaysNothingMatched)
{
    PosFixture p;
    installCodeScanSourceMaker(&p.f.window, [] { return new FakeCodeScanSource; });
    p.f.click("posScanButton");
    auto *manual = p.f.find<QLineEdit>("scannerManualField");
    QTest::keyClicks(manual, "06200000000028");
    p.f.click("scannerManualButton");
    p.f.settle();
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 1);
    EXPECT_EQ(p.f.textOf("posSearchField"), "06200000000028");
    EXPECT_EQ(namesOf(p.screen->shownProducts()), (QStringList{"Rice"}));

    p.f.click("posScanButton");
    QTest::keyClicks(p.f.find<QLineEdit>("scannerManualField"), "999");
    p.f.click("scannerManualButton");
    p.f.settle();
    EXPECT_EQ(p.f.snackText(), "No product found for scanned code 999");
    EXPECT_EQ(p.alerts, 1);
    EXPECT_TRUE(p.f.shows("posProductsEmpty"));
}

namespace {

// Keys into the focused widget one character every gapMs on the clock (a
// handheld scanner leaves a few milliseconds, a person far more), then Enter.
void typeWithGaps(ScreenFixture &f, const QString &code, qint64 gapMs = 8, bool pressEnter = true)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    for (const QChar c : code) {
        f.clock().setNow(f.clock().now().addMSecs(gapMs));
        QTest::keyClick(target, c.toLatin1());
    }
    f.clock().setNow(f.clock().now().addMSecs(gapMs));
    if (pressEnter)
        QTest::keyClick(target, Qt::Key_Return);
    f.settle();
}

} // namespace

TEST(PosScreen, ACodeTypedByAHandheldScannerIsADetection)
{
    struct Case {
        const char *name;
        QString typed;
        qint64 gapMs;
        bool enter;
        double rice;        // units of rice in the cart after
        QString snack;      // what the page says
        QString openedLink; // the receipt's verify page opened
    } cases[] = {
        {"a product's barcode with its leading zero", "06200000000028", 8, true, 1, "", ""},
        {"an unknown code", "99999999", 8, true, 0, "No product found for scanned code 99999999", ""},
        {"a receipt's QR code", "TALLYMORA|S|RCT-0001|x", 8, true, 0, "", "https://127.0.0.2/api/v1/verify/RCT-0001"},
        {"the barcode typed by a person, without Enter", "06200000000028", 200, false, 0, "", ""},
    };
    for (const Case &c : cases) {
        PosFixture p;
        RecordingPlatformServices platform;
        ExportShareHost::install(&p.f.window, platform, p.f.app.dir.path());
        ASSERT_EQ(QApplication::focusWidget(), p.f.find<QLineEdit>("posSearchField")) << c.name << ": the search has the focus";
        typeWithGaps(p.f, c.typed, c.gapMs, c.enter);
        p.f.advance(500); // the search's own delay
        EXPECT_EQ(p.screen->cart().quantity("p_rice"), c.rice) << c.name;
        EXPECT_EQ(p.f.snackText(), c.snack) << c.name;
        EXPECT_EQ(platform.openedUrls.size(), c.openedLink.isEmpty() ? 0u : 1u) << c.name;
        if (!c.openedLink.isEmpty() && !platform.openedUrls.empty()) {
            EXPECT_EQ(platform.openedUrls[0].toString(), c.openedLink) << c.name;
        }
        if (c.rice > 0) {
            EXPECT_EQ(namesOf(p.screen->shownProducts()), (QStringList{"Rice"})) << c.name;
        }
    }
}

TEST(PosScreen, EnterOnACodeTypedByHandAddsItsProductAndOnAPartialTextNothing)
{
    PosFixture p;
    auto *search = p.f.find<QLineEdit>("posSearchField");
    // A person: a quarter of a second between keys.
    typeWithGaps(p.f, "6200000", 250);
    EXPECT_TRUE(p.screen->cart().isEmpty());
    EXPECT_EQ(p.f.snackText(), "");
    EXPECT_EQ(search->text(), "6200000");

    typeWithGaps(p.f, "000028", 250);
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 1);
    EXPECT_EQ(search->text(), "6200000000028");
}

TEST(PosScreen, ASaleFromTheSearchToTheReceiptWithTheKeyboardAlone)
{
    PosFixture p;
    p.f.http().on("POST", "/api/v1/sales",
                  FakeAnswer::json(201, QJsonObject{{"id", "s1"}, {"receipt_number", "RCT-0042"}, {"total", 5000}}));
    p.f.dialogs->answerConfirm(false); // no receipt document this time
    typeWithGaps(p.f, "6200000000028");
    ASSERT_EQ(p.screen->cart().quantity("p_rice"), 1);
    EXPECT_TRUE(p.f.find<QPushButton>("posCheckoutButton")->toolTip().contains("Ctrl+Return"))
        << p.f.find<QPushButton>("posCheckoutButton")->toolTip().toStdString();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier); // checkout
    p.f.settle();
    ASSERT_NE(p.sheet(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // confirm the review
    p.f.settle();
    ASSERT_EQ(p.f.http().requestsTo("POST", "/api/v1/sales").size(), 1u);
    EXPECT_TRUE(p.screen->cart().isEmpty());
    EXPECT_TRUE(p.f.snackText().contains("RCT-0042")) << p.f.snackText().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), p.f.find<QLineEdit>("posSearchField"));
}

TEST(PosScreen, GridChoiceIsKeptPerUserAndBusiness)
{
    PosFixture p;
    EXPECT_FALSE(p.screen->gridView());
    p.f.click("posViewToggle");
    EXPECT_TRUE(p.screen->gridView());
    EXPECT_EQ(p.f.state().prefs().getBool("sell_use_grid_view_u1_b1"), std::optional<bool>(true));
    // Opened again: the grid is back.
    auto *again = p.f.show(new PosScreen(p.f.state()));
    p.f.settle();
    EXPECT_TRUE(again->gridView());
    // Another user of the same business keeps the list.
    p.f.signIn("b1", "u2");
    auto *other = p.f.show(new PosScreen(p.f.state()));
    p.f.settle();
    EXPECT_FALSE(other->gridView());
}

TEST(PosScreen, DiscountAboveTheSubtotalBlocksConfirm)
{
    PosFixture p;
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    ASSERT_NE(p.sheet(), nullptr);
    EXPECT_TRUE(p.f.find<QPushButton>("reviewConfirm")->isEnabled());
    EXPECT_EQ(p.screen->inputs().received, "10,000");
    EXPECT_EQ(p.f.find<QLineEdit>("reviewReceived")->text(), "10,000");
    p.typeInto("reviewDiscount", "12000");
    EXPECT_EQ(p.sheet()->supportTextOf("reviewDiscount"), "Discount cannot be more than the subtotal.");
    EXPECT_FALSE(p.f.find<QPushButton>("reviewConfirm")->isEnabled());
    p.typeInto("reviewDiscount", "1000");
    EXPECT_TRUE(p.f.find<QPushButton>("reviewConfirm")->isEnabled());
    EXPECT_EQ(parseAmount(p.screen->inputs().received), 9000);
    p.f.click("reviewGoBack");
    EXPECT_EQ(p.sheet(), nullptr);
    EXPECT_EQ(parseAmount(p.screen->inputs().discount), 1000); // kept for the next review
}

TEST(PosScreen, AmountReceivedIsTheTotalUntilTheCashierTypesAnAmount)
{
    struct Change {
        const char *name;
        std::function<void(PosFixture &)> apply;
        QString due; // what the sale comes to afterwards
    };
    const Change changes[] = {
        {"a quantity raised in the review", [](PosFixture &p) { p.f.click("reviewLineAdd_p_rice"); }, "15,000"},
        {"a quantity lowered in the review", [](PosFixture &p) { p.f.click("reviewLineReduce_p_rice"); }, "5,000"},
        {"a quantity changed in the cart", [](PosFixture &p) { p.screen->setQuantity("p_rice", 3); }, "15,000"},
        {"an item added after Go Back",
         [](PosFixture &p) {
             p.f.click("reviewGoBack");
             p.screen->setQuantity("p_soap", 1);
             p.openReview();
         },
         "11,200"},
    };
    struct Typed {
        const char *name;
        QString amount; // "" : none typed
    };
    const Typed typings[] = {{"nothing typed", ""}, {"a part typed", "4,000"}, {"more than the total typed", "20,000"}};
    for (const Change &change : changes) {
        for (const Typed &typed : typings) {
            SCOPED_TRACE(std::string(change.name) + ", " + typed.name);
            PosFixture p;
            p.screen->setQuantity("p_rice", 2);
            p.openReview();
            ASSERT_NE(p.sheet(), nullptr);
            if (!typed.amount.isEmpty())
                p.typeInto("reviewReceived", typed.amount);
            change.apply(p);
            ASSERT_NE(p.sheet(), nullptr);
            const QString expected = typed.amount.isEmpty() ? change.due : typed.amount;
            EXPECT_EQ(p.f.find<QLineEdit>("reviewReceived")->text(), expected);
            EXPECT_EQ(p.screen->inputs().received, expected);
            // Only a typed amount below the total leaves a debt (and asks
            // for a saved customer).
            const bool owing = !typed.amount.isEmpty() && parseAmount(typed.amount) < parseAmount(change.due);
            EXPECT_EQ(p.screen->figuresNow().partPaid, owing);
            EXPECT_EQ(p.f.find<QPushButton>("reviewConfirm")->isEnabled(), !owing);
        }
    }
}

TEST(PosScreen, WheelTurnsOverTheReviewSheetScrollItAndKeepTheChoices)
{
    WheelGuard::install(QCoreApplication::instance());
    PosFixture p;
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    ASSERT_NE(p.sheet(), nullptr);
    // The wheel turned over the payment drop-down (found afresh each time: a
    // new choice rebuilds the payment fields).
    const auto turnOverCombo = [&p](int delta) {
        auto *combo = p.f.find<QComboBox>("paymentCategoryCombo");
        ASSERT_NE(combo, nullptr);
        const QPoint at = combo->rect().center();
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(combo, &wheel);
        p.f.settle();
    };
    for (const int delta : {-120, -120, -120, 120})
        turnOverCombo(delta);
    EXPECT_EQ(p.screen->inputs().category, "cash");
    EXPECT_EQ(p.f.find<QLineEdit>("reviewReceived")->text(), "10,000");
    EXPECT_FALSE(p.f.shows("reviewCreditInfo"));
    // Once chosen with the keyboard or a click, the drop-down takes the wheel.
    p.f.find<QComboBox>("paymentCategoryCombo")->setFocus();
    turnOverCombo(-120);
    EXPECT_NE(p.screen->inputs().category, "cash");
}

TEST(PosScreen, PartPaymentNeedsASavedCustomerAndSendsACreditSale)
{
    PosFixture p;
    p.f.http().on("GET", "/api/v1/contacts",
                  FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "c_amina"}, {"name", "Amina"}, {"phone", "0713"}},
                                                   QJsonObject{{"id", "c_bob"}, {"name", "Bob"}, {"phone", ""}}}));
    p.f.http().on("POST", "/api/v1/sales",
                  FakeAnswer::json(201, QJsonObject{{"receipt_number", "RCT-0009"}, {"total", 10000}, {"debt_id", "debt_1"}}));
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    p.typeInto("reviewReceived", "4000");
    EXPECT_TRUE(p.f.shows("reviewCustomerRow"));
    EXPECT_FALSE(p.f.shows("reviewCustomerName"));
    EXPECT_FALSE(p.f.find<QPushButton>("reviewConfirm")->isEnabled());

    // Amina (with a phone), then Bob (without): Amina's phone must not stay.
    for (const char *who : {"0", "1"}) {
        p.f.click("reviewCustomerRow");
        auto *picker = p.f.window.findChild<PickerSheet *>("posCustomerPicker");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->findChild<QLabel *>("posCustomerPickerNotice"), nullptr) << "the server answered";
        picker->choose(who);
        p.f.settle();
    }
    EXPECT_EQ(p.screen->inputs().savedCustomerId, QString("c_bob"));
    EXPECT_EQ(p.screen->inputs().customerPhone, "");
    EXPECT_TRUE(p.f.find<QPushButton>("reviewConfirm")->isEnabled());
    p.f.dialogs->answerConfirm(false);
    p.f.click("reviewConfirm");
    p.f.settle();

    const auto posts = p.f.http().requestsTo("POST", "/api/v1/sales");
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_FALSE(body.contains("customer_name"));
    EXPECT_EQ(body.value("payment_method"), "credit");
    EXPECT_EQ(body.value("customer_id"), "c_bob");
    EXPECT_EQ(body.value("amount_paid").toDouble(), 4000);
    EXPECT_EQ(body.value("customer_phone"), QJsonValue::Null);
    // 30 days after the screen opened (the clock starts on 6 March 2024).
    EXPECT_EQ(body.value("credit_due_date"), "2024-04-05");
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_EQ(p.f.dialogs->calls.back().title, "Credit sale recorded");
    EXPECT_TRUE(p.screen->cart().isEmpty());
    EXPECT_EQ(p.screen->inputs().category, "cash");
}

TEST(PosScreen, ACreditSaleOnAHangingServerPicksACustomerFromWhatTheDeviceKeeps)
{
    struct Case {
        const char *name;
        // The open debts kept for offline work; empty: none kept.
        QJsonArray keptDebts;
        QStringList offered;
        // What the picker says above its list, over the review sheet.
        QString notice;
    };
    const QJsonObject aminasDebt{{"id", "debt_1"}, {"customer_id", "c_amina"}, {"customer_name", "Amina"},
                                 {"customer_phone", "0713"}, {"balance", 3000}};
    const std::vector<Case> cases{
        {"the customers of the debts kept on the device", QJsonArray{aminasDebt, aminasDebt}, {"Amina"},
         "Newer saved customers could not be read: the server is not answering. These are the customers this device keeps."},
        {"nothing kept: a true sentence, not \"no saved customers\"", {}, {},
         "Saved customers could not be read: the server is not answering, and this device keeps none yet."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PosFixture p;
        if (!c.keptDebts.isEmpty())
            writeOfflineApiCache(p.f.state(), p.f.state().apiBaseUrlProvider.url(), QStringLiteral("b1"),
                                 QJsonObject{{"debts", c.keptDebts}}, QStringLiteral("/api/v1/debts"), QStringLiteral("u1"),
                                 QueryParams{{"status", "open"}});
        // The server takes the request and never answers.
        p.f.http().on("GET", "/api/v1/contacts", FakeAnswer::fail(FakeFailure::noAnswer));
        p.screen->setQuantity("p_rice", 2);
        p.openReview();
        p.typeInto("reviewReceived", "4000");
        p.f.click("reviewCustomerRow");
        // About 2 s in all for the picker's read, then what the device keeps.
        const auto picker = [&p] { return p.f.window.findChild<SavedCustomerPicker *>("posCustomerPicker"); };
        qint64 waited = 0;
        for (; waited < 5'000 && !picker() && p.f.snackText().isEmpty(); waited += 250) {
            p.f.app.clock.advance(250);
            p.f.settle();
        }
        EXPECT_LE(waited, 2'500);
        // Nothing is said behind the sheet: the picker itself says it.
        EXPECT_EQ(p.f.snackText(), QString());
        ASSERT_NE(picker(), nullptr);
        auto *notice = picker()->findChild<QLabel *>("posCustomerPickerNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), c.notice);
        // One row per customer, however many of their debts are kept.
        EXPECT_EQ(picker()->customers().size(), c.offered.size());
        EXPECT_EQ(picker()->list()->count(), c.offered.size());
        if (c.offered.isEmpty()) {
            picker()->choose(QString());
            p.f.settle();
            EXPECT_FALSE(p.screen->inputs().savedCustomerId.has_value());
            continue;
        }
        picker()->choose("0");
        p.f.settle();
        EXPECT_EQ(p.screen->inputs().savedCustomerId, QString("c_amina"));
        EXPECT_EQ(p.screen->inputs().customerName, c.offered.front());
        EXPECT_EQ(p.screen->inputs().customerPhone, "0713");
    }
}

// A device that keeps no product list (a fresh sign-in) on a server that
// takes the request and does not answer: within about 2 s the page shows
// the products the device's own records hold, or says in the user's words
// why there are none, with Retry; an answer that comes later fills the page.
TEST(PosScreen, AHangingServerShowsWhatTheDeviceHasWithinAboutTwoSeconds)
{
    struct Case {
        const char *name;
        bool productAddedOnTheDevice;
        std::optional<qint64> answerAfterMs; // none: never
        QStringList shownWithinTwoSeconds;
        QStringList shownAfterTwelveSeconds;
    };
    const QString notRead = "Products could not be read: the server is not answering, and this device keeps none yet.";
    const std::vector<Case> cases{
        {"nothing kept, never answered: a true sentence", false, std::nullopt, {}, {}},
        {"nothing kept, a late answer fills the page", false, 4'000, {}, {"Rice", "Salt", "Soap", "Tea"}},
        {"a product added on this device shows at once", true, std::nullopt, {"Kale"}, {"Kale"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        if (c.productAddedOnTheDevice)
            f.state().database().saveLocalRecord("b1", "offline_kale", "product",
                                                 product("offline_kale", "Kale", 700, 4));
        const auto answer = [&c](const QJsonValue &body) {
            return c.answerAfterMs ? FakeAnswer::json(200, body).after(*c.answerAfterMs)
                                   : FakeAnswer::fail(FakeFailure::noAnswer);
        };
        f.http().on("GET", "/api/v1/products", answer(arrayOf(kProducts)));
        f.http().on("GET", "/api/v1/products/popular", answer(QJsonArray{}));
        f.http().on("GET", "/api/v1/business/settings", answer(QJsonObject{}));
        f.window.resize(1000, 700);
        auto *screen = new PosScreen(f.state());
        f.show(new PageStack(screen));
        f.settle();
        const auto shows = [&] {
            return !screen->isLoading() && screen->view() == ShellPage::View::Content
                   && (c.shownWithinTwoSeconds.isEmpty() ? f.shows("posProductsEmptyText")
                                                         : namesOf(screen->shownProducts()) == c.shownWithinTwoSeconds);
        };
        qint64 waited = 0;
        for (; waited < 15'000 && !shows(); waited += 250)
            f.advance(250);
        EXPECT_LE(waited, 2'000);
        EXPECT_EQ(namesOf(screen->shownProducts()), c.shownWithinTwoSeconds);
        if (c.shownWithinTwoSeconds.isEmpty()) {
            EXPECT_EQ(f.textOf("posProductsEmptyText"), notRead);
            EXPECT_TRUE(f.shows("posProductsEmptyAction"));
        }
        for (; waited < 12'000; waited += 250)
            f.advance(250);
        EXPECT_EQ(screen->view(), ShellPage::View::Content);
        EXPECT_EQ(namesOf(screen->shownProducts()), c.shownAfterTwelveSeconds);
        if (c.shownAfterTwelveSeconds.isEmpty()) {
            EXPECT_EQ(f.textOf("posProductsEmptyText"), notRead);
        }
        // The search and the cart stay usable meanwhile.
        EXPECT_TRUE(f.shows("posSearchField"));
    }
}

// Checkout on a server that takes the settings' request and does not answer,
// in a business whose settings the device does not keep: the review opens
// at once with the payment methods the device keeps a copy of, or after a
// moment without methods when it keeps none.
TEST(PosScreen, CheckoutOnAHangingServerOpensTheReviewFromTheKeptPaymentMethods)
{
    PaymentMethodConfig kept;
    kept.setProviders("mobile_money", {"M-Pesa", "Tigo Pesa"});
    struct Case {
        const char *name;
        std::optional<PaymentMethodConfig> keptMethods;
        qint64 opensWithinMs;
    };
    const std::vector<Case> cases{
        {"the device keeps the methods: at once", kept, 100},
        {"the device keeps none: after a moment", std::nullopt, 2'000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PosFixture p;
        if (c.keptMethods) {
            ASSERT_TRUE(savePaymentMethodsLocally(p.f.state().prefs(), "b1", *c.keptMethods));
        }
        p.f.http().on("GET", "/api/v1/business/settings", FakeAnswer::fail(FakeFailure::noAnswer));
        p.screen->setQuantity("p_rice", 1);
        QTest::keyClick(&p.f.window, Qt::Key_F12);
        qint64 waited = 0;
        for (; waited < 10'000 && !p.sheet(); waited += 20)
            p.f.advance(20);
        EXPECT_LE(waited, c.opensWithinMs);
        ASSERT_NE(p.sheet(), nullptr);
        EXPECT_EQ(p.screen->inputs().methods, c.keptMethods.value_or(emptyPaymentMethods()));
    }
}

TEST(PosScreen, ARefusedSaleLeavesEverythingAsItWas)
{
    PosFixture p;
    p.f.http().on("POST", "/api/v1/sales", FakeAnswer::json(422, QJsonObject{{"detail", "Not enough stock for Rice"}}));
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    p.typeInto("reviewTaxNumber", "tin9");
    p.f.click("reviewConfirm");
    p.f.settle();
    EXPECT_EQ(p.f.snackText(), "Sale failed: Not enough stock for Rice");
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 2);
    EXPECT_EQ(p.screen->inputs().customerTaxNumber, "TIN9");
    EXPECT_TRUE(p.f.state().database().syncQueue.select().empty());
    EXPECT_TRUE(p.f.state().database().localSales.select().empty());
}

// A sale the server holds for the owner's approval ends the cashier's work
// as a sent sale does: the cart is emptied, so one more press of Checkout
// has nothing to send again.
TEST(PosScreen, ASaleHeldForApprovalEmptiesTheCartAndIsSentOnce)
{
    PosFixture p;
    p.f.http().on("POST", "/api/v1/sales",
                  FakeAnswer::json(202, QJsonObject{{"message", "Sent to the owner for approval"}, {"pending_approval", true}}));
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    p.typeInto("reviewTaxNumber", "tin9");
    p.f.click("reviewConfirm");
    p.f.settle();
    EXPECT_EQ(p.f.snackText(), "Sent to the owner for approval");
    EXPECT_TRUE(p.screen->cart().isEmpty());
    EXPECT_TRUE(p.screen->inputs().customerTaxNumber.isEmpty());
    EXPECT_EQ(p.f.textOf("posCheckoutButton"), "Add items to sell");
    runAction(p.screen, p.screen->checkout());
    p.f.settle();
    EXPECT_EQ(p.f.http().requestsTo("POST", "/api/v1/sales").size(), 1u);
    EXPECT_TRUE(p.f.state().database().syncQueue.select().empty());
    EXPECT_TRUE(p.f.state().database().localSales.select().empty());
}

TEST(PosScreen, AnUnreachableServerCompletesTheSaleOnTheDevice)
{
    PosFixture p;
    p.f.http().on("POST", "/api/v1/sales", FakeAnswer::json(503, QJsonObject{}));
    p.f.http().on("GET", "/api/v1/documents", FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "d1"}, {"document_number", "RCT-0001"}, {"document_type", "receipt"}}}));
    p.screen->setQuantity("p_rice", 2);
    p.screen->setQuantity("p_soap", 1);
    p.openReview();
    p.f.dialogs->answerConfirm(true); // Get Receipt
    p.f.click("reviewConfirm");
    p.f.settle();

    AppDatabase &db = p.f.state().database();
    const auto queued = db.syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].baseVersion, 0);
    const auto posts = p.f.http().requestsTo("POST", "/api/v1/sales");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), QJsonDocument::fromJson(posts[0].body).object());
    EXPECT_EQ(queued[0].operationId, QString::fromUtf8(headerValue(posts[0].headers, "Idempotency-Key")));
    EXPECT_EQ(db.localSales.select().size(), 1u);
    EXPECT_EQ(db.localRezorMovements.select().size(), 2u);
    EXPECT_TRUE(p.screen->cart().isEmpty());
    EXPECT_TRUE(p.f.snackText().startsWith("Sale completed \u2022 OFF-20240306-")) << p.f.snackText().toStdString();
    EXPECT_EQ(p.f.dialogs->calls.back().title, "Sale completed");

    // Get Receipt: the documents page with the offline receipt first.
    ASSERT_EQ(p.stack->depth(), 2);
    auto *documents = qobject_cast<BillingDocumentsScreen *>(p.stack->topPage());
    ASSERT_NE(documents, nullptr);
    ASSERT_FALSE(documents->documents().isEmpty());
    EXPECT_TRUE(documents->documents().first().value("document_number").toString().startsWith("OFF-"));
    // The stock shown includes the sale.
    p.stack->popToFirst();
    p.f.settle();
    EXPECT_EQ(p.role("p_soap", PosProductModel::StockRole).toDouble(), 2);
}

TEST(PosScreen, AFailedOfflineWriteLeavesNothingAndSaysSo)
{
    PosFixture p;
    p.f.http().on("POST", "/api/v1/sales", FakeAnswer::fail(FakeFailure::refused));
    p.screen->setIdMaker([] { return QStringLiteral("sale-1"); });
    p.f.state().database().saveLocalRecord("b1", "doc_sale-1", "document", QJsonObject{{"id", "x"}});
    p.screen->setQuantity("p_rice", 1);
    p.openReview();
    p.f.click("reviewConfirm");
    p.f.settle();
    EXPECT_TRUE(p.f.snackText().startsWith("Sale failed: ")) << p.f.snackText().toStdString();
    AppDatabase &db = p.f.state().database();
    EXPECT_TRUE(db.localSales.select().empty());
    EXPECT_TRUE(db.localRezorMovements.select().empty());
    EXPECT_TRUE(db.syncQueue.select().empty());
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 1);
}

// A confirmed sale is the write road's: closing the point of sale, or opening
// another business, while the sale is on its way neither loses nor doubles it.
TEST(PosScreen, AConfirmedSaleOutlivesItsPage)
{
    struct Case {
        const char *name;
        bool switchBusiness;
        FakeAnswer answer;
        size_t keptSales;
    };
    const Case cases[] = {
        {"page closed, server unreachable", false, FakeAnswer::json(503, QJsonObject()).after(500), 1},
        {"business switched, server unreachable", true, FakeAnswer::json(503, QJsonObject()).after(500), 1},
        {"page closed, server took it", false,
         FakeAnswer::json(201, QJsonObject{{"receipt_number", "RCT-1"}, {"total", 5000}}).after(500), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PosFixture p;
        p.f.http().on("POST", "/api/v1/sales", c.answer);
        p.screen->setQuantity("p_rice", 1);
        p.openReview();
        p.f.click("reviewConfirm");
        if (c.switchBusiness)
            p.f.signIn("b2");
        else
            delete p.stack;
        p.f.advance(500);

        AppDatabase &db = p.f.state().database();
        EXPECT_EQ(p.f.http().requestsTo("POST", "/api/v1/sales").size(), 1u);
        const auto queued = db.syncQueue.select();
        ASSERT_EQ(queued.size(), c.keptSales);
        EXPECT_EQ(db.localSales.select().size(), c.keptSales);
        EXPECT_EQ(db.localRezorMovements.select().size(), c.keptSales);
        for (const auto &row : queued) {
            EXPECT_EQ(row.businessId, "b1");
            EXPECT_EQ(row.entityType, "sale");
        }
        EXPECT_EQ(p.f.state().writes().running(), 0);
    }
}

// One confirmation is one sale: while it is on its way, Checkout shows that it
// works and a second checkout sends nothing.
TEST(PosScreen, ASecondCheckoutWhileTheSaleIsSentSendsNothing)
{
    PosFixture p;
    p.f.http().on("POST", "/api/v1/sales",
                  FakeAnswer::json(201, QJsonObject{{"receipt_number", "RCT-1"}, {"total", 5000}}).after(3000));
    p.screen->setQuantity("p_rice", 1);
    p.openReview();
    p.f.click("reviewConfirm");
    auto *checkout = p.f.find<QPushButton>("posCheckoutButton");
    EXPECT_FALSE(checkout->isEnabled());
    EXPECT_EQ(checkout->text(), "Saving\u2026");
    p.f.click("posCheckoutButton");
    runAction(p.screen, p.screen->checkout());
    p.f.settle();
    EXPECT_EQ(p.screen->reviewSheet(), nullptr);
    p.f.advance(3000);
    EXPECT_EQ(p.f.http().requestsTo("POST", "/api/v1/sales").size(), 1u);
    EXPECT_TRUE(p.screen->cart().isEmpty());
    EXPECT_EQ(checkout->text(), "Add items to sell");
}

// A sale confirmed while an earlier one waits: the queue's push ends inside
// the point of sale's wait for it, and the wait's own timer fires later. The
// timer must not outlive (or destroy a second time) what it belongs to, and
// the sale is on the device from the confirmation on.
TEST(PosScreen, APushEndingInsideTheWaitLeavesTheSaleSafe)
{
    PosFixture p;
    AppDatabase &db = p.f.state().database();
    db.enqueue("create", "b1", "sale-0", "sale", QJsonObject{{"total", 800}}, 0, "op-earlier", std::nullopt, "u1");
    p.f.http().on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}).after(100));
    p.f.http().on("POST", "/api/v1/sync/push",
                  FakeAnswer::json(200, QJsonObject{{"results", QJsonArray{QJsonObject{{"operation_id", "op-earlier"},
                                                                                        {"status", "applied"}}}}}));
    p.f.http().on("POST", "/api/v1/sales", FakeAnswer::json(201, QJsonObject{{"receipt_number", "RCT-9"}}).after(6000));
    p.screen->setQuantity("p_rice", 1);
    p.openReview();
    p.f.click("reviewConfirm");
    // Kept on the device before anything was sent, under the sale's own id.
    const auto early = db.syncQueue.select(Condition::notEquals("operation_id", "op-earlier"));
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].entityType, "sale");
    EXPECT_EQ(db.localSales.select().size(), 1u);

    p.f.advance(100); // the earlier sale goes up
    p.f.advance(4000); // the wait's timer fires after the push ended
    p.f.settle();
    ASSERT_EQ(p.f.http().requestsTo("POST", "/api/v1/sales").size(), 1u);
    const QString key = QString::fromUtf8(headerValue(p.f.http().requestsTo("POST", "/api/v1/sales")[0].headers, "Idempotency-Key"));
    EXPECT_EQ(key, early[0].operationId);
    // Not answered within the road's deadline: the device copy stays for the push.
    p.f.advance(900);
    p.f.settle();
    const auto left = db.syncQueue.select(Condition::equals("status", "pending"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].operationId, key);
    EXPECT_TRUE(p.screen->cart().isEmpty());
    // The server's late answer settles it at once: nothing waits, nothing is shown twice.
    p.f.advance(1200);
    p.f.settle();
    EXPECT_TRUE(db.syncQueue.select(Condition::equals("status", "pending")).empty());
    EXPECT_TRUE(db.localSales.select().empty());
}

TEST(PosScreen, ABackgroundPushKeepsTheCartAndTheOpenSheet)
{
    PosFixture p;
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    p.typeInto("reviewDiscount", "500");
    QPointer<PosReviewSheet> sheet = p.sheet();
    ASSERT_TRUE(sheet);
    p.f.http().clearRequests();
    p.f.state().syncRevisionProvider.bump(); // what an applied push does
    p.screen->reload();                      // and what the shell does for its page
    p.f.settle();
    EXPECT_TRUE(sheet);
    EXPECT_EQ(p.sheet(), sheet.data());
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 2);
    EXPECT_EQ(p.f.textOf("reviewDiscount"), "500");
    EXPECT_FALSE(p.f.http().requestsTo("GET", "/api/v1/products/popular").empty()); // the products did reload
}

TEST(PosScreen, TheSalesPushAndTheBackgroundPushAreOne)
{
    PosFixture p;
    // A queued operation and a server that takes pushes slowly.
    p.f.state().database().enqueue("create", "b1", "e1", "product", QJsonObject{{"name", "x"}}, 2, "op-queued");
    p.f.http().on("GET", "/health", FakeAnswer::json(200, QJsonObject{{"offline_mutation_sync", true}}));
    p.f.http().on("POST", "/api/v1/sync/push",
                  FakeAnswer::json(200, QJsonObject{{"results", QJsonArray{QJsonObject{{"operation_id", "op-queued"},
                                                                                      {"status", "applied"}}}}})
                      .after(6000));
    p.f.http().on("POST", "/api/v1/sales", FakeAnswer::json(201, QJsonObject{{"receipt_number", "RCT-1"}, {"total", 5000}}));
    runDetached(pushOnce(p.f.state()), [](std::exception_ptr) {});
    p.f.settle();
    p.screen->setQuantity("p_rice", 1);
    p.openReview();
    p.f.click("reviewConfirm");
    p.f.advance(3999);
    EXPECT_TRUE(p.f.http().requestsTo("POST", "/api/v1/sales").empty()); // still waiting for the push
    p.f.advance(1);
    EXPECT_EQ(p.f.http().requestsTo("POST", "/api/v1/sales").size(), 1u); // at most 4 s
    p.f.advance(3000);
    EXPECT_EQ(p.f.http().requestsTo("POST", "/api/v1/sync/push").size(), 1u); // one push, joined
}

TEST(PosScreen, ThePaymentChoiceShapesTheSale)
{
    PosFixture p;
    p.f.http().on("GET", "/api/v1/business/settings",
                  FakeAnswer::json(200, QJsonObject{{"payment_methods", QJsonObject{{"mobile_money", QJsonArray{"M-Pesa"}}}}}));
    p.f.http().on("POST", "/api/v1/sales", FakeAnswer::json(201, QJsonObject{{"receipt_number", "RCT-7"}, {"total", 10000}}));
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    // What the cashier types is kept as typed.
    p.typeInto("reviewCustomerName", "mama Neema wa DUKA");
    EXPECT_EQ(p.screen->inputs().customerName, "mama Neema wa DUKA");
    p.f.find<QLineEdit>("reviewCustomerName")->clear();
    p.typeInto("reviewCustomerName", "Mama Neema");
    const auto choose = [&p](const char *category) {
        auto *combo = p.f.find<QComboBox>("paymentCategoryCombo");
        Q_EMIT combo->activated(combo->findData(QString::fromLatin1(category)));
        p.f.settle();
    };
    // Credit: no customer, no name, nothing received, Confirm waits for a saved customer.
    choose("credit");
    EXPECT_EQ(p.screen->inputs().customerName, "");
    EXPECT_EQ(p.screen->inputs().received, "0");
    EXPECT_TRUE(p.f.shows("reviewCustomerWarning"));
    EXPECT_FALSE(p.f.find<QPushButton>("reviewConfirm")->isEnabled());
    // Mobile money with the business's provider, paid in full.
    choose("mobile_money");
    EXPECT_EQ(p.screen->inputs().provider, QString("M-Pesa"));
    p.typeInto("reviewReceived", "10000");
    EXPECT_TRUE(p.f.find<QPushButton>("reviewConfirm")->isEnabled());
    p.f.click("reviewConfirm");
    p.f.settle();
    const auto posts = p.f.http().requestsTo("POST", "/api/v1/sales");
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_EQ(body.value("payment_method"), "mobile_money:M-Pesa");
    EXPECT_FALSE(body.contains("credit_due_date"));
    // The next review starts again from cash.
    EXPECT_EQ(p.screen->inputs().category, "cash");
    EXPECT_EQ(p.screen->inputs().discount, "0");
}

namespace {

// Keys typed through the window, one character every gapMs on the clock,
// then Enter: 5 ms is a handheld scanner, 200 ms a person.
void typeThroughWindow(ScreenFixture &f, const QString &text, qint64 gapMs, bool pressEnter = true)
{
    for (const QChar c : text) {
        f.clock().setNow(f.clock().now().addMSecs(gapMs));
        typeKeys(&f.window, QString(c));
    }
    f.clock().setNow(f.clock().now().addMSecs(gapMs));
    if (pressEnter)
        pressKey(&f.window, Qt::Key_Return);
    f.settle();
}

// Presses Tab (through the window) until the focus is inside the widget of
// that name; false when 25 presses never reach it.
bool tabInto(ScreenFixture &f, const QString &name)
{
    for (int i = 0; i < 25; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QWidget *target = f.window.findChild<QWidget *>(name);
        if (focus && target && (focus == target || target->isAncestorOf(focus)))
            return true;
        pressKey(&f.window, Qt::Key_Tab);
    }
    return false;
}

} // namespace

TEST(PosScreen, AWholeCashSaleWithTheKeysAlone)
{
    PosFixture p;
    p.f.http().on("POST", "/api/v1/sales",
                  FakeAnswer::json(201, QJsonObject{{"id", "s1"}, {"receipt_number", "RCT-0077"}, {"total", 16200}}));
    p.f.dialogs->answerConfirm(true); // "Get receipt"

    // The focus on the cart, then a scan: it reaches the search all the same.
    ASSERT_TRUE(tabInto(p.f, "posCartPanel"));
    typeThroughWindow(p.f, "6200000000028", 5);
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 1);
    EXPECT_EQ(p.f.snackText(), "");

    // A second product by its name and Enter.
    typeThroughWindow(p.f, "soap", 200);
    EXPECT_EQ(p.screen->cart().quantity("p_soap"), 1);
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 1);

    // The rice's quantity typed in its cart line.
    ASSERT_TRUE(tabInto(p.f, "posLineQuantity_p_rice"));
    typeThroughWindow(p.f, "3", 200, false);
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 3);

    // Checkout is a focus stop after the cart, and F12 opens the review.
    ASSERT_TRUE(tabInto(p.f, "posCheckoutButton"));
    EXPECT_EQ(p.f.textOf("posCheckoutKeys"), "F12");
    pressKey(&p.f.window, Qt::Key_F12);
    p.f.settle();
    ASSERT_NE(p.sheet(), nullptr);
    pressKey(&p.f.window, Qt::Key_Return); // confirm the review
    p.f.settle();

    const auto posts = p.f.http().requestsTo("POST", "/api/v1/sales");
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_EQ(body.value("amount_paid").toDouble(), 16200) << QJsonDocument(body).toJson().toStdString();
    // The receipt's page is pushed; Escape comes back to the emptied sale.
    EXPECT_EQ(p.stack->depth(), 2);
    pressKey(&p.f.window, Qt::Key_Escape);
    p.f.settle();
    EXPECT_EQ(p.stack->depth(), 1);
    EXPECT_TRUE(p.screen->cart().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), p.f.find<QLineEdit>("posSearchField"));
    EXPECT_EQ(p.f.http().requestsTo("POST", "/api/v1/sales").size(), 1u);
}

TEST(PosScreen, GetReceiptOpensTheReceiptOfTheSaleWithTheKeyboardOnItsRow)
{
    FocusRing::install(QCoreApplication::instance());
    const QJsonObject invoice{{"id", "d1"}, {"document_number", "INV-0002"}, {"document_type", "invoice"}};
    const QJsonObject older{{"id", "d2"}, {"document_number", "RCT-0076"}, {"document_type", "receipt"}};
    const QJsonObject receipt{{"id", "d3"}, {"document_number", "RCT-0077"}, {"document_type", "receipt"}};
    const struct {
        const char *name;
        QJsonArray listed;  // the server's documents after the sale
        QString opened;     // the document shown over the list ("" none)
        QString focusedRow; // the document whose row has the keyboard
    } cases[] = {
        {"the receipt listed after others", QJsonArray{invoice, older, receipt}, "RCT-0077", "RCT-0077"},
        {"the receipt not listed yet", QJsonArray{invoice, older}, "", "INV-0002"},
    };
    for (const auto &c : cases) {
        PosFixture p;
        p.f.http().on("POST", "/api/v1/sales",
                      FakeAnswer::json(201, QJsonObject{{"id", "s1"}, {"receipt_number", "RCT-0077"}, {"total", 3600}}));
        p.f.http().on("GET", "/api/v1/documents", FakeAnswer::json(200, c.listed));
        p.f.dialogs->answerConfirm(true); // "Get Receipt"
        p.screen->setQuantity("p_rice", 1);
        p.openReview();
        p.f.click("reviewConfirm");
        p.f.settle();
        ASSERT_EQ(p.stack->depth(), 2) << c.name;
        auto *documents = qobject_cast<BillingDocumentsScreen *>(p.stack->topPage());
        ASSERT_NE(documents, nullptr) << c.name;
        auto *preview = p.f.window.findChild<QWidget *>("documentPreview");
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(preview == nullptr || !preview->isVisible()) << c.name;
        } else {
            ASSERT_TRUE(preview && preview->isVisible()) << c.name;
            EXPECT_EQ(p.f.textOf("documentPreviewNumber"), c.opened) << c.name;
            pressKey(preview, Qt::Key_Escape);
            p.f.settle();
        }
        // Back on the list, the keyboard is on the row, and its ring shows.
        QListView *list = documents->listView();
        EXPECT_EQ(QApplication::focusWidget(), list) << c.name;
        EXPECT_EQ(FocusRing::ringedWidget(), list) << c.name;
        EXPECT_EQ(list->currentIndex().data(RecordListModel::RecordRole).toJsonObject().value("document_number"),
                  c.focusedRow)
            << c.name;
    }
}

TEST(PosScreen, LeavingThePageKeepsTheCartForTheSameUserInTheSameBusiness)
{
    const auto nothing = [](PosFixture &) {};
    const struct {
        const char *name;
        std::function<void(PosFixture &)> before;    // with the page still open
        std::function<void(PosFixture &)> meanwhile; // after leaving, before coming back
        double rice;
        double soap;
    } cases[] = {
        {"back at once", nothing, nothing, 2, 1},
        {"another business and back", nothing,
         [](PosFixture &p) {
             p.f.signIn("b2");
             auto *other = new PosScreen(p.f.state());
             EXPECT_TRUE(other->cart().isEmpty()) << "the other business has its own sale";
             delete other;
             p.f.signIn("b1");
         },
         2, 1},
        {"another user of the business", nothing, [](PosFixture &p) { p.f.signIn("b1", "u2"); }, 0, 0},
        {"a business switch under the open page, then back",
         [](PosFixture &p) {
             p.f.signIn("b2");
             p.f.state().currencyProvider.setForBusiness("KES", "b2");
             p.f.settle();
         },
         [](PosFixture &p) { p.f.signIn("b1"); }, 2, 1},
        {"a business switch under the open page", [](PosFixture &p) {
             p.f.signIn("b2");
             p.f.state().currencyProvider.setForBusiness("KES", "b2");
             p.f.settle();
         },
         nothing, 0, 0},
        {"the cart emptied by hand",
         [](PosFixture &p) {
             p.screen->setQuantity("p_rice", 0);
             p.screen->setQuantity("p_soap", 0);
         },
         nothing, 0, 0},
        {"the sale completed",
         [](PosFixture &p) {
             p.f.http().on("POST", "/api/v1/sales",
                           FakeAnswer::json(201, QJsonObject{{"id", "s1"}, {"receipt_number", "RCT-1"}, {"total", 11200}}));
             p.f.dialogs->answerConfirm(false); // "Done"
             p.openReview();
             p.f.click("reviewConfirm");
             p.f.settle();
         },
         nothing, 0, 0},
    };
    for (const auto &c : cases) {
        PosFixture p;
        p.screen->setQuantity("p_rice", 2);
        p.screen->setQuantity("p_soap", 1);
        c.before(p);
        // Leaving: another menu, Back or the switch closes the page.
        delete p.stack;
        p.f.settle();
        c.meanwhile(p);
        auto *again = new PosScreen(p.f.state());
        p.f.show(new PageStack(again));
        p.f.settle();
        EXPECT_EQ(again->cart().quantity("p_rice"), c.rice) << c.name;
        EXPECT_EQ(again->cart().quantity("p_soap"), c.soap) << c.name;
        EXPECT_EQ(again->cartTotalNow(), c.rice * 5000 + c.soap * 1200) << c.name;
    }
}

TEST(PosScreen, EnterInTheOpenPaymentListChoosesTheMethodAndPostsNothing)
{
    PosFixture p;
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    ASSERT_NE(p.sheet(), nullptr);
    auto *methods = p.f.find<QComboBox>("paymentCategoryCombo");
    ASSERT_NE(methods, nullptr);
    ASSERT_GT(methods->count(), 1);
    methods->setFocus(Qt::TabFocusReason);
    methods->showPopup();
    p.f.settle();
    pressKey(&p.f.window, Qt::Key_Down);
    pressKey(&p.f.window, Qt::Key_Return);
    p.f.settle();
    EXPECT_NE(p.screen->inputs().category, "cash") << "the method is chosen";
    EXPECT_NE(p.sheet(), nullptr) << "the review stays open";
    EXPECT_TRUE(p.f.http().requestsTo("POST", "/api/v1/sales").empty());

    // Enter in a field ends nothing else either.
    auto *received = p.f.find<QLineEdit>("reviewReceived");
    received->setFocus(Qt::TabFocusReason);
    pressKey(&p.f.window, Qt::Key_Return);
    p.f.settle();
    EXPECT_NE(p.sheet(), nullptr);
    EXPECT_TRUE(p.f.http().requestsTo("POST", "/api/v1/sales").empty());
}

// After a payment method is chosen (its fields are built again), Tab still
// goes through the review in the order it is seen: down the sheet, and
// along a row in reading order. The change to give shows once.
TEST(PosScreen, TabFollowsTheReviewsVisualOrderAndTheChangeShowsOnce)
{
    PosFixture p;
    p.f.http().on("GET", "/api/v1/business/settings",
                  FakeAnswer::json(200, QJsonObject{{"payment_methods", QJsonObject{{"mobile_money", QJsonArray{"M-Pesa"}}}}}));
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    ASSERT_NE(p.sheet(), nullptr);
    auto *combo = p.f.find<QComboBox>("paymentCategoryCombo");
    Q_EMIT combo->activated(combo->findData(QStringLiteral("mobile_money")));
    p.f.settle();
    QWidget *sheet = BottomSheet::openSheet(p.screen);
    ASSERT_NE(sheet, nullptr);
    p.f.find<QPushButton>("reviewConfirm")->setFocus(Qt::TabFocusReason);
    QList<QWidget *> order;
    for (int i = 0; i < 40; ++i) {
        pressKey(&p.f.window, Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (order.contains(focus))
            break;
        order << focus;
    }
    ASSERT_GT(order.size(), 5);
    EXPECT_EQ(order.last()->objectName(), "reviewConfirm") << "a round ends where it began";
    // The stops in the scrolled body (between the scroll area itself and the
    // buttons under it) are compared in its own coordinates.
    auto *body = p.f.find<QWidget>("reviewLines")->parentWidget();
    QList<QWidget *> inBody;
    for (QWidget *stop : order) {
        if (body->isAncestorOf(stop))
            inBody << stop;
    }
    ASSERT_GT(inBody.size(), 5);
    for (int i = 1; i < inBody.size(); ++i) {
        QWidget *a = inBody.at(i - 1);
        QWidget *b = inBody.at(i);
        EXPECT_EQ(order.indexOf(b), order.indexOf(a) + 1) << "the body's stops follow one another";
        const QRect ra(a->mapTo(body, QPoint(0, 0)), a->size());
        const QRect rb(b->mapTo(body, QPoint(0, 0)), b->size());
        const bool below = rb.top() >= ra.bottom() - 2;
        const bool alongTheRow = rb.top() < ra.bottom() && rb.left() >= ra.right() - 2;
        EXPECT_TRUE(below || alongTheRow)
            << a->objectName().toStdString() << " then " << b->objectName().toStdString();
    }

    // Paid more than the total: the change to give shows once.
    p.typeInto("reviewReceived", "20000");
    p.f.settle();
    const QStringList texts = visibleTexts(sheet);
    EXPECT_EQ(texts.filter("Change to give").size(), 1) << texts.join(" | ").toStdString();
}

TEST(PosScreen, TabAndShiftTabStayInsideTheReview)
{
    PosFixture p;
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    ASSERT_NE(p.sheet(), nullptr);
    QWidget *sheet = BottomSheet::openSheet(p.screen);
    ASSERT_NE(sheet, nullptr);
    // Round the sheet both ways, further than it has stops: never behind it.
    for (const Qt::KeyboardModifiers way : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::NoModifier)}) {
        for (int i = 0; i < 30; ++i) {
            pressKey(&p.f.window, Qt::Key_Tab, way);
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && sheet->isAncestorOf(focus))
                << "press " << i << " left the sheet for " << (focus ? focus->objectName().toStdString() : "nothing");
            // Each stop is in view.
            for (QWidget *up = focus->parentWidget(); up; up = up->parentWidget()) {
                if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                    const QRect shown = scroll->viewport()->rect();
                    const QRect at(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
                    EXPECT_TRUE(shown.intersects(at)) << focus->objectName().toStdString();
                }
            }
        }
    }
    // A quantity typed then is not one of the cart's behind the sheet.
    EXPECT_EQ(p.screen->cart().quantity("p_rice"), 2);
}

TEST(PosScreen, F12OpensTheReviewWhereverTheFocusIsInTheWindow)
{
    PosFixture p;
    p.screen->setQuantity("p_rice", 1);
    // A control of the shell outside the sale page (the business switcher).
    auto *switcher = new QComboBox(&p.f.window);
    switcher->setObjectName("businessSwitcher");
    p.f.window.layout()->addWidget(switcher);
    switcher->show();
    switcher->setFocus(Qt::OtherFocusReason);
    p.f.settle();
    ASSERT_EQ(QApplication::focusWidget(), switcher);
    pressKey(&p.f.window, Qt::Key_F12);
    p.f.settle();
    EXPECT_NE(p.sheet(), nullptr);
}

TEST(PosScreen, TheCheckoutKeyNeverCoversTheButtonsText)
{
    for (const QString language : {"en", "sw", "ar"}) {
        {
            SCOPED_TRACE(language.toStdString());
            // The application's own direction, as the running application
            // sets it for Arabic: a painter takes its text direction from it.
            const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
            QGuiApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
            const auto restore = qScopeGuard([before] { QGuiApplication::setLayoutDirection(before); });
            PosFixture p(kProducts, 1024, language);
            p.f.window.resize(1024, 640);
            p.f.settle();
            auto *button = p.f.find<QPushButton>("posCheckoutButton");
            auto *key = p.f.find<QLabel>("posCheckoutKeys");
            ASSERT_TRUE(button && key);
            const auto covers = [&] {
                button->repaint();
                if (!key->isVisible())
                    return false;
                // Where the button really draws its text and icon (the key
                // label, a child, left out): the columns of its ink.
                QImage drawn(button->size(), QImage::Format_ARGB32);
                drawn.fill(Qt::transparent);
                button->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
                const QColor ink = colorScheme().onPrimary;
                int left = drawn.width();
                int right = -1;
                for (int y = drawn.height() / 4; y < drawn.height() * 3 / 4; ++y) {
                    for (int x = 0; x < drawn.width(); ++x) {
                        const QColor c = drawn.pixelColor(x, y);
                        if (c.alpha() > 200 && std::abs(c.red() - ink.red()) < 40 && std::abs(c.green() - ink.green()) < 40
                            && std::abs(c.blue() - ink.blue()) < 40) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                    }
                }
                if (right < left)
                    return false;
                const QRect content(left, 0, right - left + 1, button->height());
                // Right to left the icon is the content's right end, and the
                // text may be set out to the button's left end on a display:
                // the key belongs beyond the icon.
                if (button->layoutDirection() == Qt::RightToLeft && key->geometry().left() <= content.right())
                    return true;
                return key->geometry().intersects(content);
            };
            // With the cart empty ("Add items to sell"), then with a sale.
            EXPECT_FALSE(covers()) << button->text().toStdString();
            p.screen->setQuantity("p_rice", 1);
            p.screen->setQuantity("p_soap", 1);
            p.f.settle();
            // As wide as the page leaves it, and narrower (the shell's rail
            // and a longer total take room).
            for (const int buttonWidth : {button->width(), 260, 200, 150}) {
                button->setFixedWidth(buttonWidth);
                p.f.settle();
                EXPECT_FALSE(covers()) << button->text().toStdString() << " at " << buttonWidth;
                const BusyButton working(button); // its "working" text
                EXPECT_FALSE(covers()) << button->text().toStdString() << " at " << buttonWidth;
            }
        }
    }
}

TEST(PosScreen, AWarningOfTheSaleNeverCoversCheckout)
{
    struct Warning {
        const char *name;
        std::function<void(PosFixture &)> raise;
        QString text;
    };
    const Warning warnings[] = {
        {"an unknown code", [](PosFixture &p) { runAction(p.screen, p.screen->useScannedCode("99999999")); },
         "No product found for scanned code 99999999"},
        {"a product out of stock", [](PosFixture &p) { p.screen->plusOne("p_salt"); }, ""},
    };
    for (const int width : {1000, 600}) {
        for (const Warning &warning : warnings) {
            SCOPED_TRACE(std::string(warning.name) + " at " + std::to_string(width));
            PosFixture p(kProducts, width);
            p.screen->setQuantity("p_rice", 1);
            p.f.settle();
            warning.raise(p);
            p.f.settle();
            ASSERT_FALSE(p.f.snackText().isEmpty());
            if (!warning.text.isEmpty()) {
                EXPECT_EQ(p.f.snackText(), warning.text);
            }
            SnackBarHost *host = SnackBarHost::of(p.screen);
            ASSERT_NE(host, nullptr);
            auto *checkout = p.f.find<QPushButton>(p.screen->isWide() ? "posCheckoutButton" : "posReviewButton");
            ASSERT_TRUE(checkout && checkout->isVisible());
            const QRect button(checkout->mapTo(host->parentWidget(), QPoint(0, 0)), checkout->size());
            EXPECT_FALSE(host->geometry().intersects(button));
            EXPECT_TRUE(host->parentWidget()->rect().contains(host->geometry()));
        }
    }
}

TEST(PosScreen, EnterInTheSearchAddsTheHighlightedProductOnlyForAName)
{
    struct Case {
        const char *name;
        QString typed;
        QString added;     // the product id added, "" for none
    } cases[] = {
        {"the only product left", "soa", "p_soap"},
        {"the first of several, as shown", "e", "p_rice"},
        {"a name in other letters", "RICE", "p_rice"},
        {"part of a code", "62000", ""},
        {"nothing matches", "bread", ""},
    };
    for (const Case &c : cases) {
        PosFixture p;
        typeThroughWindow(p.f, c.typed, 200);
        QStringList inCart;
        for (const char *id : {"p_rice", "p_soap", "p_salt", "p_tea"}) {
            if (p.screen->cart().quantity(id) > 0)
                inCart << id;
        }
        EXPECT_EQ(inCart, c.added.isEmpty() ? QStringList() : QStringList{c.added}) << c.name;
    }
}

TEST(PosScreen, TheProductListIsAFocusStopWhereArrowsMoveAndEnterAdds)
{
    PosFixture p;
    ASSERT_TRUE(tabInto(p.f, "posProductList"));
    // The first row is the current one, ringed; Down moves to the next.
    EXPECT_EQ(p.screen->productView()->currentIndex().row(), 0);
    pressKey(&p.f.window, Qt::Key_Down);
    pressKey(&p.f.window, Qt::Key_Down);
    const QString third = p.screen->productView()->currentIndex().data(PosProductModel::IdRole).toString();
    EXPECT_EQ(third, "p_soap");
    pressKey(&p.f.window, Qt::Key_Return);
    pressKey(&p.f.window, Qt::Key_Enter, Qt::KeypadModifier);
    p.f.settle();
    EXPECT_EQ(p.screen->cart().quantity("p_soap"), 2);
    // A product out of stock is refused with the sound, as a tap is.
    pressKey(&p.f.window, Qt::Key_Up);
    EXPECT_EQ(p.screen->productView()->currentIndex().data(PosProductModel::IdRole).toString(), "p_salt");
    pressKey(&p.f.window, Qt::Key_Return);
    p.f.settle();
    EXPECT_EQ(p.screen->cart().quantity("p_salt"), 0);
    EXPECT_EQ(p.alerts, 1);
    // The focus stays on the list.
    EXPECT_EQ(QApplication::focusWidget(), p.screen->productView());
}

TEST(PosScreen, AScanReachesTheSearchWhereverTheFocusIsButATypedQuantityStaysTyped)
{
    struct Case {
        const char *name;
        QString focusOn;  // the widget given the focus before the scan
        double rice; // units of rice after the scan
        double soap; // units of soap after (its quantity box takes the digits, up to its stock)
    } cases[] = {
        {"the product list", "posProductList", 2, 1},
        {"a line's plus", "posLinePlus_p_soap", 2, 1},
        {"the checkout button", "posCheckoutButton", 2, 1},
        {"the search itself", "posSearchField", 2, 1},
        {"soap's quantity, being typed in", "posLineQuantity_p_soap", 1, 3},
        {"the menu entry of the window that opened the page", "shellMenuEntry", 2, 1},
    };
    for (const Case &c : cases) {
        PosFixture p;
        p.screen->setQuantity("p_rice", 1);
        p.screen->setQuantity("p_soap", 1);
        if (QString(c.focusOn) == "shellMenuEntry") {
            // A button of the window outside the page (the rail's entry).
            auto *entry = new QPushButton("Point of sale", &p.f.window);
            entry->setObjectName("shellMenuEntry");
            p.f.window.layout()->addWidget(entry);
            entry->show();
        }
        p.f.settle();
        QWidget *target = p.f.find<QWidget>(c.focusOn);
        ASSERT_NE(target, nullptr) << c.name;
        if (auto *box = qobject_cast<EditableQuantityField *>(target))
            target = box->lineEdit();
        target->setFocus(Qt::TabFocusReason);
        p.f.settle();
        typeThroughWindow(p.f, "6200000000028", 5);
        EXPECT_EQ(p.screen->cart().quantity("p_rice"), c.rice) << c.name;
        EXPECT_EQ(p.screen->cart().quantity("p_soap"), c.soap) << c.name;
    }
}

TEST(PosScreen, TheWheelOfAMouseOverTheReviewScrollsItAndLeavesThePaymentAlone)
{
    WheelGuard::install(QCoreApplication::instance());
    PosFixture p(kProducts, 1024);
    p.f.window.resize(1024, 640);
    p.screen->setQuantity("p_rice", 2);
    p.openReview();
    ASSERT_NE(p.sheet(), nullptr);
    auto *scroll = p.sheet()->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The payment drop-down scrolled into sight, under the pointer.
    auto *combo = p.f.find<QComboBox>("paymentCategoryCombo");
    ASSERT_NE(combo, nullptr);
    scroll->ensureWidgetVisible(combo);
    p.f.settle();
    const int scrolledTo = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolledTo, 0) << "the payment fields follow the lines and the total";
    // Ten notches, down then up, as the mouse gives them (the drop-down found
    // afresh each time: a new choice would rebuild the fields).
    for (const int delta : {-120, 120, 120, 120, 120, -120, 120, 120, -120, 120}) {
        if (QComboBox *under = p.f.find<QComboBox>("paymentCategoryCombo"))
            turnWheelOver(under, delta, under->rect().center());
        p.f.settle();
    }
    EXPECT_EQ(p.screen->inputs().category, "cash");
    EXPECT_EQ(p.f.find<QLineEdit>("reviewReceived")->text(), "10,000");
    EXPECT_FALSE(p.f.find<QComboBox>("paymentCategoryCombo")->hasFocus());
    EXPECT_LT(scroll->verticalScrollBar()->value(), scrolledTo) << "the sheet scrolls instead";
    // Clicked (or reached with Tab), the drop-down takes the wheel.
    combo = p.f.find<QComboBox>("paymentCategoryCombo");
    scroll->ensureWidgetVisible(combo);
    p.f.settle();
    combo->setFocus(Qt::TabFocusReason);
    turnWheelOver(combo, -120);
    p.f.settle();
    EXPECT_NE(p.screen->inputs().category, "cash");
}

TEST(PosScreen, TheReviewOpensWithItsLinesAndTotalInViewOnASmallScreen)
{
    for (const QSize window : {QSize(1024, 640), QSize(1366, 768)}) {
        PosFixture p(kProducts, window.width());
        p.f.window.resize(window);
        p.f.settle();
        for (const char *id : {"p_rice", "p_soap", "p_tea"})
            p.screen->setQuantity(id, 1);
        p.openReview();
        ASSERT_NE(p.sheet(), nullptr);
        auto *scroll = p.sheet()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        const QRect seen(scroll->viewport()->mapTo(&p.f.window, QPoint(0, 0)), scroll->viewport()->size());
        for (const char *name : {"reviewLines", "reviewTotal"}) {
            QWidget *part = p.f.find<QWidget>(name);
            const QRect at(part->mapTo(&p.f.window, QPoint(0, 0)), part->size());
            EXPECT_TRUE(seen.contains(at)) << name << " at " << window.width() << "x" << window.height();
        }
        // The scroll bar starts at the top with the content, its handle at the top too.
        QScrollBar *bar = scroll->verticalScrollBar();
        EXPECT_EQ(bar->value(), bar->minimum());
        if (bar->isVisible()) {
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = Qt::Vertical;
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.pageStep = bar->pageStep();
            option.singleStep = bar->singleStep();
            option.upsideDown = bar->invertedAppearance();
            const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
            EXPECT_LT(handle.center().y(), bar->height() / 2);
        }
    }
}
