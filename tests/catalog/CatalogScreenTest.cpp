// The product catalogue page on the scripted transport: the list and its
// header, who may change products, the add/edit dialog, online and offline
// saves, and deletes.

#include "features/catalog/CatalogScreen.h"

#include "core/Json.h"
#include "ui/CodeScanSource.h"
#include "support/Rows.h"
#include "support/FakeCodeScanSource.h"
#include "support/PlatformInput.h"
#include "ui/PageStack.h"
#include "database/AppDatabase.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "net/ApiTypes.h"
#include "ui/AppForm.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QMenu>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kScreenReceiveTimeoutMs = 12000;

const QString kProducts = QStringLiteral("/api/v1/products");

// Stock 10 lies above the product's own threshold of 5, and the price of 1500 above the cost of
// 1000, so it is neither low nor the cause of a price question.
QJsonObject soap()
{
    return QJsonObject{{"id", "p_soap"},          {"name", "Soap"},        {"sku", "SOAP"},
                       {"barcode", "6201"},       {"selling_price", 1500}, {"cost_price", 1000},
                       {"rezor", 10},             {"category_id", "c1"},   {"unit_id", QJsonValue::Null},
                       {"low_rezor_threshold", 5}, {"low_rezor_threshold_type", "number"},
                       {"low_rezor_reference_quantity", QJsonValue::Null}};
}

// Has no threshold and no cost of its own, so the default threshold of 5 applies and its stock of
// 3 is low.
QJsonObject rice()
{
    return QJsonObject{{"id", "p_rice"}, {"name", "Rice"},        {"sku", "RICE"},
                       {"barcode", QJsonValue::Null}, {"selling_price", 3000}, {"rezor", 3}};
}

// Opens the page for business "b1" with the same two products in the offline catalogue and in the
// server's answer, so a test starts from the same list whichever of the two the page reads. Tests
// script further answers before the step that sends the request.
struct CatalogFixture {
    explicit CatalogFixture(const QString &role = QStringLiteral("owner"))
    {
        // Set before the page is built, because the role decides which actions the page offers.
        f.setProfile(QJsonObject{{"role", role}});
        const QList<QJsonObject> products{soap(), rice()};
        OfflineProductCatalog::save(f.state(), "b1", products);
        f.http().on("GET", kProducts, FakeAnswer::json(200, QJsonArray{soap(), rice()}));
        f.http().on("GET", "/api/v1/categories", FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Soaps"}}}));
        f.http().on("GET", "/api/v1/units", FakeAnswer::json(200, QJsonArray()));
        page = f.show(new CatalogScreen(f.state()));
        // Lets the first load finish, so that tests read a filled list.
        f.settle();
    }

    // Looks a row up by its displayed name and returns a copy of it. An empty object means that
    // the product is not listed, which the delete tests rely on.
    QJsonObject shown(const QString &name) const
    {
        for (const QJsonObject &row : page->model()->rows()) {
            if (row.value("name").toString() == name)
                return row;
        }
        return QJsonObject();
    }

    // Goes through the button as a user would. The result is null when no form opened, so callers
    // assert on it first.
    AppForm *openNew()
    {
        f.click("newProductButton");
        return page->productDialog();
    }

    // Passing a listed row to addProduct opens the form for editing that product. An unknown name
    // would pass an empty object, so the name must be one that is on the list.
    AppForm *openEdit(const QString &name)
    {
        runAction(page, page->addProduct(shown(name)));
        f.settle();
        return page->productDialog();
    }

    // Replaces the field's content with real key events rather than setText, because QLineEdit
    // reports only user input as textEdited and the form has to tell typing from its own filling.
    // The ASSERT leaves this helper only, not the test that called it.
    void type(AppForm *form, const QString &field, const QString &text)
    {
        auto *line = form->findChild<QLineEdit *>(field);
        ASSERT_NE(line, nullptr) << field.toStdString();
        line->selectAll();
        // Needed for an empty text: keyClicks then sends nothing, and without the Backspace the
        // old content would stay.
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }

    // Clicks the real button, so a disabled one swallows the press just as it does for a user.
    void confirm(AppForm *form)
    {
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
    }

    // Lets 5 seconds pass between two snack checks, so that the second does not read the first
    // message; the offline test expects the same text twice in a row.
    void clearSnack() { f.advance(5000); }

    ScreenFixture f;
    // A plain pointer: once a test deletes the page, neither this nor the helpers that use it may
    // be touched, only f.
    CatalogScreen *page = nullptr;
};

// A body that is not a JSON object comes back as an empty object.
QJsonObject sentBody(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

TEST(CatalogScreen, ListsProductsWithHeaderAndOwnerActions)
{
    CatalogFixture c;
    ASSERT_EQ(c.page->model()->rows().size(), 2);
    // The header adds up the stock of the listed products: 10 of soap and 3 of rice make 13.
    EXPECT_EQ(c.f.textOf("catalogHeaderCount"), QString::fromUtf8("2 products • 13 in stock"));
    // The tile is found by id, so the check does not depend on the order of the list.
    const RecordTile riceTile = c.page->model()->tileAt(c.page->model()->rowOfId("p_rice"));
    EXPECT_EQ(riceTile.subtitle, QString::fromUtf8("RICE • No barcode"));
    EXPECT_EQ(riceTile.accent, theme::warning); // 3 is at or below the default 5
    // Soap's stock of 10 is above its threshold of 5, so it keeps the ordinary accent.
    EXPECT_EQ(c.page->model()->tileAt(c.page->model()->rowOfId("p_soap")).accent, theme::seed);
    EXPECT_EQ(c.page->role(), "owner");
    QMenu *menu = c.page->openRowMenu(c.shown("Soap"), QPoint());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findChild<QAction *>("productEditAction"), nullptr);
    EXPECT_NE(menu->findChild<QAction *>("productDeleteAction"), nullptr);
    menu->close();
}

// The right to manage must hold on each way in: the flag, the row menu and a tap on the card. The
// role is compared exactly, so "Owner" with a capital gets nothing.
TEST(CatalogScreen, OnlyOwnersAndManagersGetTheRowActions)
{
    const struct {
        const char *role;
        bool manages;
    } cases[] = {{"owner", true}, {"manager", true}, {"cashier", false}, {"Owner", false}};
    for (const auto &r : cases) {
        CatalogFixture c(r.role);
        EXPECT_EQ(c.page->mayManage(), r.manages) << r.role;
        QMenu *menu = c.page->openRowMenu(c.shown("Soap"), QPoint());
        EXPECT_EQ(menu != nullptr, r.manages) << r.role;
        if (menu)
            menu->close();
        // A tap on a card edits only for those who may.
        Q_EMIT c.page->rowActivated(c.shown("Soap"));
        c.f.settle();
        EXPECT_EQ(c.page->productDialog() != nullptr, r.manages) << r.role;
        if (AppForm *form = c.page->productDialog())
            form->reject();
        // Lets the rejected form close before the fixture of this round is torn down.
        c.f.settle();
    }
}

// Each change of the name rewrites the SKU by the automatic rule until a key press changes the SKU
// field itself. From then on the field is the user's, so "Apple juice" leaves "OJ" alone.
TEST(CatalogScreen, SkuFollowsTheNameUntilTypedByHand)
{
    CatalogFixture c;
    AppForm *form = c.openNew();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Add product");
    EXPECT_EQ(form->confirmButton()->text(), "Save product");
    c.type(form, "productNameField", "Orange juice 500ml");
    EXPECT_EQ(form->text("productSkuField"), "ORANGE-JUICE-500ML");
    c.type(form, "productSkuField", "OJ");
    c.type(form, "productNameField", "Apple juice");
    EXPECT_EQ(form->text("productSkuField"), "OJ");
    c.type(form, "productSkuField", ""); // emptied by hand: still the user's
    c.type(form, "productNameField", "Mango juice");
    EXPECT_EQ(form->text("productSkuField"), "");
    form->reject();
}

// Enter on the focused "New product" opens its form, as Space and a click do.
TEST(CatalogScreen, EnterOnTheFocusedNewProductButtonOpensTheForm)
{
    CatalogFixture c;
    auto *button = c.f.find<QPushButton>("newProductButton");
    ASSERT_NE(button, nullptr);
    // Keyboard focus comes first, since the test is about Enter reaching a focused button and not
    // about a click.
    button->setFocus(Qt::TabFocusReason);
    pressKey(button, Qt::Key_Return);
    c.f.settle();
    AppForm *form = c.page->productDialog();
    ASSERT_NE(form, nullptr);
    // The form opens in its first field: typing goes into the name.
    typeKeys(form, "sukari");
    EXPECT_EQ(form->text("productNameField"), "sukari");
    form->reject();
}

// A refused entry shows its reason under the field it names, with the
// keyboard in that field and the field in view: what is typed next goes
// there, never into a field out of sight.
TEST(CatalogScreen, ARefusalShowsBesideItsFieldWithTheKeyboardThere)
{
    // The fields in "typed" are filled in order before confirming; "field" is where the refusal
    // must appear and "error" is its text.
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QString>> typed;
        QString field;
        QString error;
    };
    // Each case fills one field more than the one before, which shows the order of the checks:
    // name, price, then cost. The cost case needs no tick, because a new form opens with the cost
    // marked as known. The SKU fills itself from the name.
    const Case cases[] = {
        {"no name", {}, "productNameField", "Enter a product name and SKU/product code."},
        {"no price", {{"productNameField", "Sugar"}}, "productSellingPriceField", "Enter a selling price greater than zero."},
        {"a known cost not given",
         {{"productNameField", "Sugar"}, {"productSellingPriceField", "1000"}},
         "productCostField",
         "Enter the buying cost, or untick “I know the buying cost”."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CatalogFixture c;
        AppForm *form = c.openNew();
        ASSERT_NE(form, nullptr);
        for (const auto &[field, text] : k.typed)
            c.type(form, field, text);
        // Enter in the name field, as a person confirms from the keyboard.
        form->findChild<QLineEdit *>("productNameField")->setFocus(Qt::TabFocusReason);
        // Focus starts in the name field, so finding it in the price or cost field afterwards
        // shows that the refusal moved it.
        pressKey(form, Qt::Key_Return);
        c.f.settle();
        ASSERT_EQ(form->formError(), k.error);
        AppDecoratedField *at = form->field(k.field);
        EXPECT_EQ(at->error(), k.error);
        // The form still reports the text through formError, but the general error line stays
        // hidden when the refusal belongs to a field.
        EXPECT_FALSE(form->errorLine()->isVisible()) << "not at the form's foot";
        // The editor inside the decorated field is what takes the keys. This is an ASSERT because
        // the typing below goes to whatever has the focus.
        ASSERT_EQ(QApplication::focusWidget(), at->editor());
        // Walks up through the parents and checks against each scroll area around the field. The
        // field's corner is mapped into viewport coordinates, and its centre must lie inside, so a
        // field cut off at the edge still counts as in view.
        for (QWidget *up = at->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                const QRect seen = scroll->viewport()->rect();
                const QRect place(at->mapTo(scroll->viewport(), QPoint(0, 0)), at->size());
                EXPECT_TRUE(seen.contains(place.center())) << "the field is in view";
            }
        }
        typeKeys(form, "7");
        EXPECT_TRUE(form->text(k.field).endsWith("7"));
        EXPECT_EQ(at->error(), QString()) << "typing into the field clears its refusal";
        // In the name case the 7 belongs in the name itself; in the others an unchanged "Sugar"
        // shows that the key did not land there.
        if (k.field != "productNameField") {
            EXPECT_EQ(form->text("productNameField"), "Sugar");
        }
        EXPECT_TRUE(c.f.http().requestsTo("POST", kProducts).empty());
        form->reject();
    }
}

// One form is kept through all the steps, so each refusal must leave the entries usable for the
// next try. Nothing may be sent until the last step.
TEST(CatalogScreen, RefusalsBeforeSendingAndThePriceQuestion)
{
    CatalogFixture c;
    AppForm *form = c.openNew();
    ASSERT_NE(form, nullptr);
    c.confirm(form);
    EXPECT_EQ(form->formError(), "Enter a product name and SKU/product code.");
    c.type(form, "productNameField", "Juice");
    // A price of 0 is refused like a missing one.
    c.type(form, "productSellingPriceField", "0");
    c.confirm(form);
    EXPECT_EQ(form->formError(), "Enter a selling price greater than zero.");

    const struct {
        const char *cost;
        const char *question; // empty: none asked
    } cases[] = {
        {"1000", "The buying price is the same as the selling price, so this product has no profit. Is that correct?"},
        {"1500", "The buying price is higher than the selling price, so each sale will make a loss. Is that correct?"},
    };
    c.type(form, "productSellingPriceField", "1000");
    // "I know the buying cost" is ticked but no cost is given: it is not saved as 0.
    for (const char *cost : {"", "0"}) {
        c.type(form, "productCostField", cost);
        c.confirm(form);
        EXPECT_EQ(form->formError(), "Enter the buying cost, or untick “I know the buying cost”.") << cost;
    }
    EXPECT_TRUE(c.f.http().requestsTo("POST", kProducts).empty());
    for (const auto &q : cases) {
        c.type(form, "productCostField", q.cost);
        // The answer is set before confirming, because the question is asked while the click is
        // being handled.
        c.f.dialogs->answerConfirm(false); // "Go back and correct"
        c.confirm(form);
        EXPECT_EQ(c.f.dialogs->lastConfirm.message, q.question) << q.cost;
        EXPECT_EQ(c.f.dialogs->lastConfirm.cancelLabel, "Go back and correct");
        // The same form object is still open, so going back loses none of the entries.
        EXPECT_EQ(c.page->productDialog(), form); // still open, nothing sent
    }
    EXPECT_TRUE(c.f.http().requestsTo("POST", kProducts).empty());

    // Unticking the cost clears it: no question, and cost 0 is sent.
    const size_t asked = c.f.dialogs->calls.size();
    // The answer is scripted only now, after the checks above have shown that no POST went out.
    c.f.http().on("POST", kProducts, FakeAnswer::json(201, QJsonObject{{"id", "p_new"}}));
    // The cost field last held 1500 against a price of 1000, which would ask about the loss.
    // Unticking sends 0, and a cost of 0 never asks.
    form->findChild<QCheckBox *>("productKnowsCostCheck")->setChecked(false);
    c.confirm(form);
    EXPECT_EQ(c.f.dialogs->calls.size(), asked);
    const auto posts = c.f.http().requestsTo("POST", kProducts);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(sentBody(posts[0]).value("cost_price").toDouble(), 0);
    EXPECT_EQ(sentBody(posts[0]).value("sku"), "JUICE");
    // The key identifies this one write; when a write is queued, the same value becomes its
    // operation id.
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_EQ(c.f.snackText(), "Product added successfully.");
}

// The form turns the status and body into the texts of the save rules: a 409 without detail gets
// the general wording, one with detail shows the server's, and a 403 hides the server's
// "Forbidden" behind the fixed text.
TEST(CatalogScreen, ServerRefusalsShowTheirTexts)
{
    const struct {
        int status;
        QJsonObject body;
        const char *expected;
    } cases[] = {
        {409, QJsonObject(), "That SKU, barcode, or QR code is already used. Scan again or enter a different code."},
        {409, QJsonObject{{"detail", "SKU SOAP exists"}}, "SKU SOAP exists"},
        {403, QJsonObject{{"detail", "Forbidden"}}, "Only the business owner or manager can add and edit products."},
        {500, QJsonObject(), "Could not save the product. Check the fields and try again."},
    };
    for (const auto &r : cases) {
        CatalogFixture c;
        c.f.http().on("PUT", kProducts + "/p_soap", FakeAnswer::json(r.status, r.body));
        AppForm *form = c.openEdit("Soap");
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->text("productSkuField"), "SOAP");
        // The box starts ticked because soap has a cost of 1000. With a price of 1500 no question
        // comes between the click and the request.
        EXPECT_TRUE(form->findChild<QCheckBox *>("productKnowsCostCheck")->isChecked());
        c.confirm(form);
        EXPECT_EQ(form->formError(), QString::fromUtf8(r.expected)) << r.status;
        // A refusal from the server keeps the form open so that the entry can be corrected.
        EXPECT_EQ(c.page->productDialog(), form);
        form->reject();
    }
}

TEST(CatalogScreen, OfflineCreateIsQueuedWithItsIdAndFoundByScan)
{
    CatalogFixture c;
    // A refused connection is a failure to reach the server, not an answer from it, so the save
    // goes to the queue instead of showing an error.
    c.f.http().on("POST", kProducts, FakeAnswer::fail(FakeFailure::refused));
    AppForm *form = c.openNew();
    ASSERT_NE(form, nullptr);
    c.type(form, "productNameField", "Fresh milk 1L");
    c.type(form, "productBarcodeField", "7788");
    c.type(form, "productSellingPriceField", "2000");
    form->findChild<QCheckBox *>("productKnowsCostCheck")->setChecked(false);
    c.confirm(form);
    EXPECT_EQ(c.f.snackText(), "Saved on this device. It will go to the server when it answers.");

    const auto queued = c.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].entityType, "product");
    const QJsonObject payload = jsonObjectFromText(queued[0].payloadJson);
    // The id is made on the device and sent in the payload, so the product can have the same id on
    // the server and here.
    EXPECT_EQ(payload.value("id").toString(), queued[0].entityId);
    EXPECT_EQ(payload.value("sku"), "FRESH-MILK-1L");
    const auto posts = c.f.http().requestsTo("POST", kProducts);
    ASSERT_FALSE(posts.empty());
    // The queued entry reuses the key of the attempt already made. If that attempt had reached the
    // server after all, the later push could be recognised as the same write and not create a
    // second product.
    EXPECT_EQ(QString::fromLatin1(headerValue(posts.back().headers, "Idempotency-Key")), queued[0].operationId);

    const QJsonObject listed = c.shown("Fresh milk 1L");
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.value("rezor").toDouble(), 0);
    // The scan lookup must find the product before the server knows it.
    const std::optional<QJsonObject> scanned = await(findProductByScannedCode(c.f.state(), "7788"));
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(scanned->value("id"), payload.value("id"));

    // Still only on this device: no edit or delete by its id.
    c.clearSnack();
    // The row came from the list like any other, but its product exists only on this device, so
    // the edit stops with a message and no form opens.
    runAction(c.page, c.page->addProduct(listed));
    c.f.settle();
    EXPECT_EQ(c.page->productDialog(), nullptr);
    EXPECT_EQ(c.f.snackText(), "This product is still waiting to sync.");
    c.clearSnack();
    runAction(c.page, c.page->deleteProduct(listed));
    c.f.settle();
    EXPECT_EQ(c.f.snackText(), "This product is still waiting to sync.");
    // A request to this id would name a product the server does not have yet.
    EXPECT_TRUE(c.f.http().requestsTo("PUT", kProducts + "/" + payload.value("id").toString()).empty());
    EXPECT_TRUE(c.f.http().requestsTo("DELETE", kProducts + "/" + payload.value("id").toString()).empty());
}

TEST(CatalogScreen, OfflineEditKeepsTheBaseStock)
{
    CatalogFixture c;
    AppDatabase &db = c.f.state().database();
    // A sale of 3 that has not been synced. The page shows the base stock plus such movements: 10
    // - 3 = 7.
    db.localRezorMovements.insert(
        LocalRezorMovementsCompanion::insert("m1", "b1", "p_soap", "sale", -3, c.f.clock().nowUtc()));
    // The movement was written straight to the database, so the page has to be told to read again.
    c.page->reload();
    c.f.settle();
    EXPECT_EQ(c.shown("Soap").value("rezor").toDouble(), 7);

    c.f.http().on("PUT", kProducts + "/p_soap", FakeAnswer::fail(FakeFailure::refused));
    AppForm *form = c.openEdit("Soap");
    ASSERT_NE(form, nullptr);
    // 1800 stays above the cost of 1000, so no price question interrupts the save.
    c.type(form, "productSellingPriceField", "1800");
    c.confirm(form);
    EXPECT_EQ(c.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    EXPECT_EQ(c.shown("Soap").value("selling_price").toDouble(), 1800);
    EXPECT_EQ(c.shown("Soap").value("rezor").toDouble(), 7);
    // The catalogue keeps the product's own stock, without the device's sale.
    const std::optional<QJsonObject> kept = rowWithId(OfflineProductCatalog::load(c.f.state(), "b1"), "p_soap");
    ASSERT_TRUE(kept);
    // The stored stock must be 10, not the 7 on display. If 7 were stored, the sale would be taken
    // off again at the next load and the page would show 4.
    EXPECT_EQ(kept->value("rezor").toDouble(), 10);
    EXPECT_FALSE(kept->contains("pending_offline"));
    const auto queued = db.syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "update");
    // Unlike a create, an update carries no id in its payload; the queue entry names the product.
    EXPECT_FALSE(jsonObjectFromText(queued[0].payloadJson).contains("id"));
}

// The row disappears as soon as the delete is queued, without waiting for the server, and the scan
// lookup must agree with the list.
TEST(CatalogScreen, DeleteAsksWithTheStockAndWorksOffline)
{
    CatalogFixture c;
    c.f.http().on("DELETE", kProducts + "/p_soap", FakeAnswer::fail(FakeFailure::refused));
    c.f.dialogs->answerConfirm(true);
    runAction(c.page, c.page->deleteProduct(c.shown("Soap")));
    c.f.settle();
    EXPECT_EQ(c.f.dialogs->lastConfirm.title, "Delete product");
    EXPECT_TRUE(c.f.dialogs->lastConfirm.message.contains("It currently has 10 units."));
    EXPECT_TRUE(c.f.dialogs->lastConfirm.message.startsWith(QString::fromUtf8("Remove “Soap” from Products")));
    EXPECT_EQ(c.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    EXPECT_TRUE(c.shown("Soap").isEmpty());
    const std::optional<QJsonObject> scanned = await(findProductByScannedCode(c.f.state(), "6201"));
    EXPECT_FALSE(scanned.has_value());

    // No stock: no units sentence.
    c.f.dialogs->answerConfirm(false);
    // The message is built from the row handed in, so a copy with its stock set to 0 is enough to
    // test the wording. The question is answered with no, so rice stays.
    QJsonObject empty = c.shown("Rice");
    empty.insert("rezor", 0);
    runAction(c.page, c.page->deleteProduct(empty));
    c.f.settle();
    EXPECT_FALSE(c.f.dialogs->lastConfirm.message.contains("It currently has"));
}

TEST(CatalogScreen, DeleteHeldForApprovalChangesNothing)
{
    CatalogFixture c;
    // A 202 with pending_approval means that the server holds the request. It is neither a
    // finished delete nor a connection failure, so the row stays and nothing is queued, since a
    // push would ask a second time.
    c.f.http().on("DELETE", kProducts + "/p_soap",
                  FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner."}, {"pending_approval", true}}));
    c.f.dialogs->answerConfirm(true);
    runAction(c.page, c.page->deleteProduct(c.shown("Soap")));
    c.f.settle();
    EXPECT_EQ(c.f.snackText(), "Waiting for the owner.");
    EXPECT_FALSE(c.shown("Soap").isEmpty());
    EXPECT_TRUE(c.f.state().database().syncQueue.select().empty());

    c.clearSnack();
    // The contrast: a plain 200 is a finished delete and gets the page's own message.
    c.f.http().on("DELETE", kProducts + "/p_rice", FakeAnswer::json(200, QJsonObject{{"deleted", true}}));
    c.f.dialogs->answerConfirm(true);
    runAction(c.page, c.page->deleteProduct(c.shown("Rice")));
    c.f.settle();
    EXPECT_EQ(c.f.snackText(), "Rice was deleted. History was kept.");
}

// The dialog's scan button: a code another product carries is refused, the
// edited product's own code and a new code are taken (normalised).
TEST(CatalogScreen, ScannedCodeInTheDialog)
{
    // "typed" is what the scanner hands over and "field" what the barcode field must hold
    // afterwards. "rice" matches the SKU RICE, so case does not count, and "  7788 " is taken as
    // 7788.
    const struct {
        const char *what;
        bool editSoap;
        const char *typed;
        const char *field;
        bool refused;
    } cases[] = {
        {"another product's barcode", false, "6201", "", true},
        {"another product's SKU", false, "rice", "", true},
        {"the edited product's own code", true, "6201", "6201", false},
        {"a new code", false, "  7788 ", "7788", false},
    };
    for (const auto &s : cases) {
        // Set up by hand rather than with CatalogFixture, because here the page has to sit in a
        // PageStack and the window needs a scan source.
        ScreenFixture f;
        f.setProfile(QJsonObject{{"role", "owner"}});
        const QList<QJsonObject> products{soap(), rice()};
        OfflineProductCatalog::save(f.state(), "b1", products);
        f.http().on("GET", kProducts, FakeAnswer::json(200, QJsonArray{soap(), rice()}));
        f.http().on("GET", "/api/v1/categories", FakeAnswer::json(200, QJsonArray()));
        f.http().on("GET", "/api/v1/units", FakeAnswer::json(200, QJsonArray()));
        // Installed before the scan button is pressed, so that the scanner works without a real
        // device.
        installCodeScanSourceMaker(&f.window, []() -> CodeScanSource * { return new FakeCodeScanSource; });
        auto *page = new CatalogScreen(f.state());
        f.show(new PageStack(page));
        f.settle();
        if (s.editSoap)
            runAction(page, page->addProduct(soap()));
        else
            runAction(page, page->addProduct());
        f.settle();
        AppForm *form = page->productDialog();
        ASSERT_NE(form, nullptr) << s.what;
        // Earlier text makes both outcomes visible: an accepted code replaces it and a refused one
        // empties the field.
        form->findChild<QLineEdit *>("productBarcodeField")->setText("typed before");
        QTest::mouseClick(form->findChild<QPushButton *>("productScanButton"), Qt::LeftButton);
        f.settle();
        auto *manual = f.find<QLineEdit>("scannerManualField");
        ASSERT_NE(manual, nullptr) << s.what;
        QTest::keyClicks(manual, QString::fromLatin1(s.typed));
        f.click("scannerManualButton");
        f.settle();
        EXPECT_TRUE(form->isVisible()) << s.what;
        EXPECT_EQ(form->text("productBarcodeField"), QString::fromLatin1(s.field)) << s.what;
        // Compares both ways: the message must appear for a refused code and must not appear for
        // an accepted one.
        EXPECT_EQ(f.snackText() == "This barcode or QR code is already used. Scan again or enter a different code.",
                  s.refused)
            << s.what;
        form->reject();
        f.settle();
    }
}

// A confirmed product write is the write road's: closing the page, or opening
// another business, before the server's answer neither loses nor doubles it.
TEST(CatalogScreen, ConfirmedProductWritesOutliveThePage)
{
    enum class Write { Create, Update, Delete };
    // "switchBusiness" chooses between signing in to another business and deleting the page;
    // "reachable" chooses between a late answer and none.
    struct Case {
        const char *name;
        Write write;
        bool switchBusiness;
        bool reachable;
    };
    const Case cases[] = {
        {"new product, page closed", Write::Create, false, false},
        {"new product, business switched", Write::Create, true, false},
        {"edit, page closed", Write::Update, false, false},
        {"edit, business switched", Write::Update, true, false},
        {"delete, page closed", Write::Delete, false, false},
        {"delete, business switched", Write::Delete, true, false},
        {"new product taken by the server, page closed", Write::Create, false, true},
        {"edit taken by the server, business switched", Write::Update, true, true},
    };
    for (const Case &w : cases) {
        SCOPED_TRACE(w.name);
        CatalogFixture c;
        const QString method = w.write == Write::Create ? "POST" : (w.write == Write::Update ? "PUT" : "DELETE");
        const QString path = w.write == Write::Create ? kProducts : kProducts + "/p_soap";
        // The row the server answers with. Its id and its price of 1800 are looked for in the
        // catalogue at the end.
        const QJsonObject taken = w.write == Write::Create
            ? QJsonObject{{"id", "p_new"}, {"name", "Fresh milk 1L"}, {"selling_price", 1800}}
            : QJsonObject{{"id", "p_soap"}, {"name", "Soap"}, {"selling_price", 1800}};
        // The answer comes after 500 ms, or the write fails only at the receive time-out, so in
        // both cases it is still on its way when the page goes.
        c.f.http().on(method, path,
                      w.reachable ? FakeAnswer::json(200, taken).after(500) : FakeAnswer::fail(FakeFailure::noAnswer));
        if (w.write == Write::Delete) {
            c.f.dialogs->answerConfirm(true);
            runAction(c.page, c.page->deleteProduct(c.shown("Soap")));
            c.f.settle();
        } else {
            AppForm *form = w.write == Write::Create ? c.openNew() : c.openEdit("Soap");
            ASSERT_NE(form, nullptr);
            if (w.write == Write::Create)
                c.type(form, "productNameField", "Fresh milk 1L");
            c.type(form, "productSellingPriceField", "1800");
            // Without this a new product would be refused for its missing cost and nothing would
            // be sent.
            form->findChild<QCheckBox *>("productKnowsCostCheck")->setChecked(false);
            c.confirm(form);
        }
        // This has to come before the clock moves on, while the write is still running. After the
        // delete only c.f may be used.
        if (w.switchBusiness)
            c.f.signIn("b2");
        else
            delete c.page;
        // Twelve seconds cover both endings: the answer after 500 ms and the time-out.
        c.f.advance(kScreenReceiveTimeoutMs);

        AppDatabase &db = c.f.state().database();
        EXPECT_EQ(c.f.http().requestsTo(method, path).size(), 1u);
        // The write has ended although the page that started it may be gone.
        EXPECT_EQ(c.f.state().writes().running(), 0);
        const auto queued = db.syncQueue.select();
        if (w.reachable) {
            // The server has taken the write, so a queue entry or a local record left over would
            // send it again or hide the server's row.
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(db.localRecordsFor("b1", "product").isEmpty());
            // The catalogue of the business of the confirmation keeps the saved product.
            bool catalogued = false;
            for (const QJsonObject &row : OfflineProductCatalog::load(c.f.state(), "b1"))
                catalogued = catalogued || (row.value("id") == taken.value("id") && row.value("selling_price") == 1800);
            EXPECT_TRUE(catalogued);
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        // The write belongs to the business in which it was confirmed, even when "b2" is open by
        // the time it fails.
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "product");
        EXPECT_EQ(queued[0].action, w.write == Write::Create ? "create" : (w.write == Write::Update ? "update" : "delete"));
        // A delete leaves a local record too, so one is expected for each of the three kinds of
        // write.
        const QList<QJsonObject> kept = db.localRecordsFor("b1", "product");
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].value("id").toString(), queued[0].entityId);
        EXPECT_TRUE(db.localRecordsFor("b2", "product").isEmpty());
        // The one request sent and the queued entry share a key, which ties the later push to the
        // attempt whose outcome is unknown.
        EXPECT_EQ(QString::fromLatin1(headerValue(c.f.http().requestsTo(method, path)[0].headers, "Idempotency-Key")),
                  queued[0].operationId);
    }
}

// One confirmation is one write: while the product is on its way the form's
// confirm stays disabled and a second press sends nothing.
TEST(CatalogScreen, ASecondPressWhileTheProductIsSavedSendsNothing)
{
    CatalogFixture c;
    // The answer is held back for 3 seconds so that the second press falls while the first write
    // is still running.
    c.f.http().on("POST", kProducts, FakeAnswer::json(201, QJsonObject{{"id", "p_new"}}).after(3000));
    AppForm *form = c.openNew();
    ASSERT_NE(form, nullptr);
    c.type(form, "productNameField", "Fresh milk 1L");
    c.type(form, "productSellingPriceField", "2000");
    form->findChild<QCheckBox *>("productKnowsCostCheck")->setChecked(false);
    c.confirm(form);
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    c.confirm(form);
    // Only now does the answer arrive; the count below therefore covers both presses.
    c.f.advance(3000);
    EXPECT_EQ(c.f.http().requestsTo("POST", kProducts).size(), 1u);
    EXPECT_EQ(c.f.snackText(), "Product added successfully.");
    EXPECT_TRUE(c.f.state().database().syncQueue.select().empty());
}
