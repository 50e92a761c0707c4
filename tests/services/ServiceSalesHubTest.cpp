// The sell page of a service business on the scripted transport: the
// service cards, the sale dialog with its reactions and what it sends, the
// saved-customer picker, the answers to a sale (receipt, failure, held), and
// the stock products card.

#include "features/services/ServiceSalesHub.h"

#include "core/Money.h"
#include "database/AppDatabase.h"
#include "features/pos/PosScreen.h"
#include "support/ScreenFixture.h"
#include "ui/AppComponents.h"
#include "ui/PageStack.h"
#include "ui/PickerSheet.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// The same path constant scripts the fake answer and later looks up the sent requests, so both
// sides of a test agree on the route.
const QString kHubOfferings = QStringLiteral("/api/v1/service-offerings");
const QString kSales = QStringLiteral("/api/v1/service-sales");
const QString kContacts = QStringLiteral("/api/v1/contacts");

// The price is in whole currency units: 15000 here is shown as "TZS 15,000" on the card, and the
// totals expected in the tests below are worked out from it.
QJsonObject hubHaircut()
{
    return QJsonObject{{"id", "so_cut"}, {"name", "Haircut"}, {"category", "Hair"}, {"price", 15000},
                       {"duration_minutes", 30}};
}

// The receipt number sits one level down, under "receipt". An answer that carries only the id
// counts as a failed sale, as the "no receipt" case further down shows.
QJsonObject receiptAnswer(const char *number)
{
    return QJsonObject{{"id", "ss_1"}, {"receipt", QJsonObject{{"document_number", number}}}};
}

// Opens the hub on scripted services and drives it as a user would: sell() opens the dialog,
// type(), chooseCategory() and pickCustomer() fill it in, complete() finds the button to press,
// and sentSale() reads what reached the server. Answers for the sale and contact routes are left
// to each test, which must script them before the step that sends the request.
struct HubFixture {
    // The default rows are a 15000 haircut at row 0 and a 35000 facial at row 1. Passing other
    // JSON replaces the whole answer, so an empty array gives a business without services.
    explicit HubFixture(const QJsonValue &rows = QJsonArray{hubHaircut(), QJsonObject{{"id", "so_spa"}, {"name", "Facial"},
                                                                                  {"category", "Skin"}, {"price", 35000},
                                                                                  {"duration_minutes", 60}}})
    {
        // Currency and answer are both in place before the page is created, because showing the
        // page is enough to make it load its list.
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        f.http().on("GET", kHubOfferings, FakeAnswer::json(200, rows));
        page = f.show(new ServiceSalesHub(f.state()));
        f.settle();
    }

    // Presses the card of the service at that place.
    ServiceSaleForm *sell(int row = 0)
    {
        // The click goes to the list's viewport at the centre of the row's rectangle, so it passes
        // through the view's own hit testing. The row must exist and be laid out, which the settle
        // in the constructor takes care of.
        const QRect cell = page->listView()->visualRect(page->model()->index(row));
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, cell.center());
        f.settle();
        // Null when no dialog opened. Tests that use the form directly assert on this first.
        return page->saleForm();
    }

    // Replaces the whole text of a field, since some fields, such as the amount paid, come
    // prefilled. Real key events are used so that the form sees user edits and not a value set
    // from code. A failed ASSERT leaves only this helper; the test that called it carries on.
    void type(const QString &field, const QString &text)
    {
        auto *line = f.find<QLineEdit>(field);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
        f.settle();
    }

    // Selects by the item's data value, such as "credit", so the test does not depend on the
    // visible label.
    void chooseCategory(const QString &category)
    {
        auto *combo = page->saleForm()->findChild<QComboBox *>("paymentCategoryCombo");
        ASSERT_NE(combo, nullptr);
        const int at = combo->findData(category);
        ASSERT_GE(at, 0);
        combo->setCurrentIndex(at);
        // Qt emits activated only for a choice made by the user, never for setCurrentIndex, so it
        // is emitted by hand to stand for a real choice.
        Q_EMIT combo->activated(at);
        f.settle();
    }

    // The picker identifies its rows by their position written as text, so 1 becomes "1" and means
    // the second contact of the scripted answer. The customer row must be visible first, which
    // takes a sale that is not fully paid.
    void pickCustomer(int at)
    {
        f.click("serviceSaleCustomerRow");
        auto *picker = f.window.findChild<PickerSheet *>("serviceCustomerPicker");
        ASSERT_NE(picker, nullptr);
        picker->choose(QString::number(at));
        f.settle();
    }

    // The button belongs to the dialog around the form, hence the search from window(). The form
    // must be open, as the pointer is not checked.
    QPushButton *complete() const { return page->saleForm()->window()->findChild<QPushButton *>("dialogConfirmButton"); }

    // The total is the last line of the summary, so it is read from the back, whatever lines come
    // before it.
    QString summaryTotal() const
    {
        return page->saleForm()->findChild<AppMoneySummary *>("serviceSaleSummary")->valueLabels().back()->text();
    }

    // Body of the latest sale sent, or an empty object when none was. With an empty object a check
    // that a key is absent passes too, so pair such checks with one on a value that must be there.
    QJsonObject sentSale() const
    {
        const auto posts = f.app.http->requestsTo("POST", kSales);
        return posts.empty() ? QJsonObject() : QJsonDocument::fromJson(posts.back().body).object();
    }

    ScreenFixture f;
    // Some tests delete the page to act out its closing. After that the helpers that go through
    // page must not be called; f stays usable.
    ServiceSalesHub *page = nullptr;
};

} // namespace

TEST(ServiceSalesHub, ListsTheServicesWithTheirPrices)
{
    {
        // The inner scope ends the first fixture before the second one builds its own window.
        HubFixture h;
        ASSERT_EQ(h.page->model()->rowCount(), 2);
        const RecordTile tile = h.page->model()->tileAt(0);
        EXPECT_EQ(tile.title, "Haircut");
        EXPECT_EQ(tile.subtitle, "Hair \u2022 30 minutes");
        EXPECT_EQ(tile.trailing, "TZS 15,000");
        EXPECT_FALSE(h.f.shows("pageEmpty"));
    }
    HubFixture none{QJsonArray()};
    EXPECT_EQ(none.page->view(), ShellPage::View::Empty);
    EXPECT_TRUE(none.f.textOf("pageEmptyText").startsWith("No Services Yet\n"));
    EXPECT_FALSE(none.f.shows("serviceSaleList"));
    // The stock products card does not depend on the service list: it stays when the list is empty
    // and hidden.
    EXPECT_TRUE(none.f.shows("sellProductsCard"));
}

TEST(ServiceSalesHub, AFailedOrMalformedListShowsItsTextWithRetry)
{
    // The second and third cases arrive with status 200 but the wrong shape: an object in place of
    // a list, and a list whose entry is not an object. Both must end in the failure view and not
    // pass for an empty list.
    const struct {
        const char *what;
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {"server error", FakeAnswer::json(500, QJsonObject{{"detail", "Menu unavailable"}}), "Menu unavailable"},
        {"an object", FakeAnswer::json(200, QJsonObject{{"rows", QJsonArray()}}),
         "The server sent an answer this page cannot read."},
        {"a list of texts", FakeAnswer::json(200, QJsonArray{"Haircut"}),
         "The server sent an answer this page cannot read."},
    };
    for (const auto &c : cases) {
        // The bare screen fixture is used because HubFixture would script a good list before the
        // page opens.
        ScreenFixture f;
        f.http().on("GET", kHubOfferings, c.answer);
        auto *page = f.show(new ServiceSalesHub(f.state()));
        f.settle();
        EXPECT_EQ(page->view(), ShellPage::View::Failure) << c.what;
        EXPECT_EQ(page->failureText(), c.shown) << c.what;
        // Scripting the route again replaces the failing answer, so the retry gets one valid
        // service and the page has to leave the failure view.
        f.http().on("GET", kHubOfferings, FakeAnswer::json(200, QJsonArray{hubHaircut()}));
        f.click("pageRetry");
        EXPECT_EQ(page->view(), ShellPage::View::Content) << c.what;
        EXPECT_EQ(page->model()->rowCount(), 1) << c.what;
    }
}

// A server that takes the request and never answers: the page shows the
// services the device kept of an earlier visit after a second and a half,
// or says that it could not read them and why once the offline kit stops
// waiting (five seconds with nothing kept), never a blank page until the
// client's own time-out.
TEST(ServiceSalesHub, OnAHungServerShowsTheKeptServicesOrWhyThereAreNone)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "services kept" : "nothing kept");
        ScreenFixture f;
        if (kept) {
            // The first visit is what fills the device's store. Its page is then closed, so the
            // row seen later can only come from what was kept.
            f.http().on("GET", kHubOfferings, FakeAnswer::json(200, QJsonArray{hubHaircut()}));
            auto *earlier = f.show(new ServiceSalesHub(f.state()));
            f.settle();
            ASSERT_EQ(earlier->model()->rowCount(), 1);
            f.closePages();
        }
        f.http().on("GET", kHubOfferings, FakeAnswer::fail(FakeFailure::noAnswer));
        auto *page = f.show(new ServiceSalesHub(f.state()));
        f.settle();
        // Nothing may be decided before the wait is over: the placeholder stands even when kept
        // services exist.
        EXPECT_EQ(page->view(), ShellPage::View::Skeleton);
        f.advance(kept ? 1500 : 5000);
        if (kept) {
            EXPECT_EQ(page->view(), ShellPage::View::Content);
            ASSERT_EQ(page->model()->rowCount(), 1);
            EXPECT_EQ(page->model()->tileAt(0).title, "Haircut");
        } else {
            EXPECT_EQ(page->view(), ShellPage::View::Failure);
            EXPECT_EQ(page->failureText(),
                      "Services could not be read: the server is not answering, and this device keeps none yet.");
        }
    }
}

TEST(ServiceSalesHub, ACashSaleOfTwoSendsTheTotalAndShowsTheReceipt)
{
    HubFixture h;
    h.f.http().on("POST", kSales, FakeAnswer::json(201, receiptAnswer("RCT-0042")));
    ServiceSaleForm *form = h.sell();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(qobject_cast<AppFormDialog *>(form->window())->title(), "Sell Haircut");
    // The amount paid starts at the full price, so an ordinary cash sale needs no typing.
    EXPECT_EQ(parseAmount(h.f.textOf("serviceSaleAmountPaid")), 15000);
    EXPECT_FALSE(h.f.shows("serviceSaleCustomerRow"));
    EXPECT_FALSE(h.f.shows("serviceSalePromisedDate"));

    h.type("serviceSaleQuantity", "2");
    // An amount the user has not touched follows the total: 2 x 15000 gives 30000.
    EXPECT_EQ(parseAmount(h.f.textOf("serviceSaleAmountPaid")), 30000);
    EXPECT_EQ(h.summaryTotal(), "TZS 30,000");
    // A fully paid sale takes an optional typed name. The saved-customer row is for sales that
    // leave a debt.
    EXPECT_TRUE(h.f.shows("serviceSaleCustomerName"));
    h.type("serviceSaleCustomerName", "Walk In");
    QTest::mouseClick(h.complete(), Qt::LeftButton);
    h.f.settle();

    const QJsonObject body = h.sentSale();
    EXPECT_EQ(body.value("payment_method"), "cash");
    EXPECT_EQ(body.value("quantity").toDouble(), 2);
    EXPECT_EQ(body.value("amount_paid").toDouble(), 30000);
    EXPECT_EQ(body.value("customer_name"), "Walk In");
    // Nothing is owed, so no due date may travel with the sale.
    EXPECT_FALSE(body.contains("credit_due_date"));
    EXPECT_EQ(h.f.snackText(), "Sale saved. Receipt RCT-0042 is ready in Documents.");
    EXPECT_EQ(h.page->saleForm(), nullptr);
}

TEST(ServiceSalesHub, ADiscountAboveTheSubtotalBlocksTheSale)
{
    HubFixture h;
    h.sell();
    h.type("serviceSaleDiscount", "20000");
    EXPECT_EQ(h.page->saleForm()->supportTextOf("serviceSaleDiscount"), "Discount cannot be more than the subtotal.");
    // The total stops at zero: 15000 less 20000 is shown as 0 and not as -5000.
    EXPECT_EQ(h.summaryTotal(), "TZS 0");
    EXPECT_FALSE(h.complete()->isEnabled());
    h.type("serviceSaleDiscount", "5000");
    EXPECT_EQ(h.summaryTotal(), "TZS 10,000");
    // With a valid discount the untouched amount paid follows again, 15000 - 5000 = 10000, and the
    // sale is unblocked.
    EXPECT_EQ(parseAmount(h.f.textOf("serviceSaleAmountPaid")), 10000);
    EXPECT_TRUE(h.complete()->isEnabled());
}

TEST(ServiceSalesHub, APartPaymentNeedsASavedCustomerAndSendsADebtSale)
{
    HubFixture h;
    h.f.http().on("GET", kContacts,
                  FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "c_neema"}, {"name", "Neema"}, {"phone", "0713"}},
                                                   QJsonObject{{"id", "c_zawadi"}, {"name", "Zawadi"}}}));
    h.f.http().on("POST", kSales, FakeAnswer::json(201, receiptAnswer("RCT-0007")));
    h.sell();
    // 5000 of 15000 leaves 10000 owed, and that alone turns the sale into a debt: the typed name
    // gives way to the saved-customer row and a promised date appears. The payment category is not
    // touched.
    h.type("serviceSaleAmountPaid", "5000");
    EXPECT_TRUE(h.f.shows("serviceSaleCustomerRow"));
    EXPECT_FALSE(h.f.shows("serviceSaleCustomerName"));
    EXPECT_TRUE(h.f.shows("serviceSalePromisedDate"));
    // The date is filled in without typing, and the same day is later sent in ISO form as
    // 2024-03-13.
    EXPECT_EQ(h.f.textOf("serviceSalePromisedDate"), "13 Mar 2024");
    EXPECT_FALSE(h.complete()->isEnabled());

    // Neema (with a phone), then Zawadi (without): Neema's phone must not go with Zawadi's sale.
    h.pickCustomer(0);
    EXPECT_EQ(h.f.textOf("serviceSalePhone"), "0713");
    h.pickCustomer(1);
    EXPECT_EQ(h.f.textOf("serviceSalePhone"), "");
    EXPECT_TRUE(h.f.textOf("serviceSaleCustomerRow").startsWith("Zawadi"));
    EXPECT_TRUE(h.complete()->isEnabled());

    h.type("serviceSalePhone", "0788 100 200");
    // With the switch on, the separate WhatsApp field is hidden and the phone number is sent for
    // both, as the two equal values in the body below show.
    h.f.find<QCheckBox>("serviceSaleWhatsappSwitch")->setChecked(true);
    h.f.settle();
    EXPECT_FALSE(h.f.shows("serviceSaleWhatsapp"));
    h.type("serviceSaleNote", "Pays Friday");
    QTest::mouseClick(h.complete(), Qt::LeftButton);
    h.f.settle();

    const QJsonObject body = h.sentSale();
    // The method sent comes from the debt, not from the combo: the category was never changed, yet
    // the sale goes out as "credit".
    EXPECT_EQ(body.value("payment_method"), "credit");
    EXPECT_EQ(body.value("customer_id"), "c_zawadi");
    EXPECT_EQ(body.value("amount_paid").toDouble(), 5000);
    EXPECT_EQ(body.value("credit_due_date"), "2024-03-13");
    EXPECT_EQ(body.value("credit_note"), "Pays Friday");
    EXPECT_EQ(body.value("customer_phone"), "0788 100 200");
    EXPECT_EQ(body.value("customer_whatsapp_phone"), "0788 100 200");
    // The saved customer is identified by id alone, so no name is sent beside it.
    EXPECT_FALSE(body.contains("customer_name"));
    EXPECT_EQ(h.f.snackText(), "Sale saved. Receipt RCT-0007 is ready in Documents.");
}

TEST(ServiceSalesHub, CreditPaysNothingNowAndDropsTheChosenCustomer)
{
    HubFixture h;
    h.f.http().on("GET", kContacts, FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "c_neema"}, {"name", "Neema"}}}));
    h.sell();
    h.type("serviceSaleAmountPaid", "1000");
    h.pickCustomer(0);
    // Confirms that the customer was really taken. Without this, the check after the switch to
    // credit could pass on a customer who was never chosen.
    ASSERT_TRUE(h.complete()->isEnabled());
    // Choosing credit sets the payment to 0 and clears the customer, so Complete is blocked until
    // one is picked again. Going back to cash restores the full 15000, which needs no customer.
    h.chooseCategory("credit");
    EXPECT_EQ(h.f.textOf("serviceSaleAmountPaid"), "0");
    EXPECT_FALSE(h.page->saleForm()->draft().savedCustomerId.has_value());
    EXPECT_FALSE(h.complete()->isEnabled());
    h.chooseCategory("cash");
    EXPECT_EQ(parseAmount(h.f.textOf("serviceSaleAmountPaid")), 15000);
    EXPECT_TRUE(h.complete()->isEnabled());
}

// No saved customers says where to add them; a server that refuses the list
// says why in its own words instead of claiming there are none.
TEST(ServiceSalesHub, WithoutSavedCustomersThePickerSaysWhereToAddThem)
{
    const struct {
        const char *what;
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {"none saved", FakeAnswer::json(200, QJsonArray()), "No saved customers yet. Add one under Customers first."},
        {"server error", FakeAnswer::json(500, QJsonObject{{"detail", "Customer list is locked"}}), "Customer list is locked"},
    };
    for (const auto &c : cases) {
        HubFixture h;
        h.f.http().on("GET", kContacts, c.answer);
        h.sell();
        // Paying 0 leaves the whole price owed, which is what brings up the customer row clicked
        // next.
        h.type("serviceSaleAmountPaid", "0");
        h.f.click("serviceSaleCustomerRow");
        EXPECT_EQ(h.f.snackText(), QString::fromLatin1(c.shown)) << c.what;
        // With an answer in hand but nobody to offer, no empty picker opens over the form. The
        // sale stays blocked, since the debt still has no customer.
        EXPECT_EQ(h.f.window.findChild<PickerSheet *>("serviceCustomerPicker"), nullptr) << c.what;
        EXPECT_FALSE(h.complete()->isEnabled()) << c.what;
    }
}

// A server that does not answer is told inside the picker, over the sale
// form, and never as "no saved customers".
TEST(ServiceSalesHub, ASilentServerIsToldInsideTheCustomerPicker)
{
    HubFixture h;
    h.f.http().on("GET", kContacts, FakeAnswer::fail(FakeFailure::noAnswer));
    h.sell();
    h.type("serviceSaleAmountPaid", "0");
    h.f.click("serviceSaleCustomerRow");
    const auto picker = [&h] { return h.f.window.findChild<PickerSheet *>("serviceCustomerPicker"); };
    // Steps through fake time by 250 ms, at most 20 times, and stops once the picker is there.
    // This fixes only the longest wait of five seconds, not the exact moment the picker opens.
    for (qint64 waited = 0; waited < 5'000 && !picker(); waited += 250)
        h.f.advance(250);
    ASSERT_NE(picker(), nullptr);
    // The message belongs in the picker alone; a snack as well would tell it twice.
    EXPECT_EQ(h.f.snackText(), QString());
    auto *notice = picker()->findChild<QLabel *>("serviceCustomerPickerNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "Saved customers could not be read: the server is not answering, and this device keeps none yet.");
    EXPECT_EQ(picker()->list()->count(), 0);
    picker()->choose(QString());
    h.f.settle();
}

TEST(ServiceSalesHub, AFailedSaleSaysSoAndAHeldSaleShowsTheHeldNotice)
{
    // The server's own "detail" or "message" is shown when there is one, and a fixed text
    // otherwise. A 201 without a receipt counts as a failure, while a held sale is recognised
    // either by status 202 or by pending_approval in a 200 body.
    const struct {
        const char *what;
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {"refused with a reason", FakeAnswer::json(422, QJsonObject{{"detail", "This service is no longer offered"}}),
         "This service is no longer offered"},
        {"refused without a reason", FakeAnswer::json(409, QJsonObject{}), "Could not complete the service sale. Try again."},
        {"no connection", FakeAnswer::fail(FakeFailure::refused), "Could not complete the service sale. Try again."},
        {"no receipt", FakeAnswer::json(201, QJsonObject{{"id", "ss_1"}}), "Could not complete the service sale. Try again."},
        {"held", FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}), "Waiting for the owner"},
        {"held in the body", FakeAnswer::json(200, QJsonObject{{"pending_approval", true}}),
         "Sent to the owner for approval."},
    };
    for (const auto &c : cases) {
        HubFixture h;
        h.f.http().on("POST", kSales, c.answer);
        // The prefilled cash sale is complete as it opens, so the test can confirm it at once.
        h.sell();
        QTest::mouseClick(h.complete(), Qt::LeftButton);
        h.f.settle();
        // Proves that the request went out, so the text comes from the answer and not from a check
        // in the form.
        EXPECT_FALSE(h.f.http().requestsTo("POST", kSales).empty()) << c.what;
        EXPECT_EQ(h.f.snackText(), QString::fromLatin1(c.shown)) << c.what;
    }
}

// A server that hangs after the sale went out may have recorded it: the
// user reads that, in their language, and no "could not" nor transport text.
// Confirmed again once the server answers, the sale goes under the first
// one's key, so a server that took the first records it once.
TEST(ServiceSalesHub, ASaleWhoseAnswerNeverCameMayHaveBeenSavedAndGoesAgainUnderItsKey)
{
    HubFixture h;
    h.f.state().languageProvider().set(QStringLiteral("fr"));
    // The first answer is due after 60 seconds, far beyond the 12 seconds advanced below, so the
    // client gives up on it. The second attempt is answered at once.
    h.f.http().onSequence("POST", kSales, {FakeAnswer::json(201, receiptAnswer("RCT-0060")).after(60000),
                                           FakeAnswer::json(201, receiptAnswer("RCT-0060"))});
    ASSERT_NE(h.sell(), nullptr);
    QTest::mouseClick(h.complete(), Qt::LeftButton);
    h.f.settle();
    h.f.advance(12000); // the receive time-out: the request went out, no answer came
    h.f.settle();
    // The dialog closes although the outcome is unknown; trying again starts from a new form.
    EXPECT_EQ(h.page->saleForm(), nullptr);
    EXPECT_EQ(h.f.snackText(), QString::fromUtf8("Le serveur n'a pas répondu : la vente de service a peut-être été "
                                                 "enregistrée. Vérifiez les ventes avant de réessayer."));
    // The sale must not wait in the sync queue either, or it could be sent later without the user
    // having checked.
    EXPECT_TRUE(h.f.state().database().syncQueue.select().empty());
    // Clears the first message so that the last check reads the text of the second sale.
    h.f.snackBars->dismiss();

    // The server answers again; the user, having checked, confirms the sale.
    ASSERT_NE(h.sell(), nullptr);
    QTest::mouseClick(h.complete(), Qt::LeftButton);
    h.f.settle();
    const auto posts = h.f.http().requestsTo("POST", kSales);
    // Exactly two requests: one for each press of Complete, with no resend in between.
    ASSERT_EQ(posts.size(), 2u);
    // Checked first because two missing headers would compare as equal.
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_EQ(headerValue(posts[1].headers, "Idempotency-Key"), headerValue(posts[0].headers, "Idempotency-Key"));
    EXPECT_EQ(h.f.snackText(), QString::fromUtf8("Vente enregistrée. Le reçu RCT-0060 est prêt dans Documents."));
}

// The window tells a sale whose page closed before its answer was lost the
// same way: it may have been saved, never "not saved".
TEST(ServiceSalesHub, ALostAnswerAfterThePageClosedIsToldByTheWindow)
{
    HubFixture h;
    // Hooks the window up to the write road before the sale starts, so that it can report a write
    // whose page is no longer there to do so.
    announceUnwatchedWrites(&h.f.window, h.f.state().writes());
    h.f.http().on("POST", kSales, FakeAnswer::fail(FakeFailure::noAnswer));
    ASSERT_NE(h.sell(), nullptr);
    QTest::mouseClick(h.complete(), Qt::LeftButton);
    h.f.settle();
    // The page goes while the request is still open. From here on h.page dangles, so only h.f is
    // used.
    delete h.page;
    h.f.settle();
    h.f.advance(12000);
    h.f.settle();
    EXPECT_EQ(h.f.snackText(), "No answer came from the server: the service sale may have been saved. Check the sales "
                               "before trying again.");
}

TEST(ServiceSalesHub, CancelSellsNothing)
{
    HubFixture h;
    h.sell();
    // The form is discarded without a request, even though the prefilled sale could have been
    // confirmed as it stood.
    h.f.click("dialogCancelButton");
    EXPECT_EQ(h.page->saleForm(), nullptr);
    EXPECT_TRUE(h.f.http().requestsTo("POST", kSales).empty());
}

TEST(ServiceSalesHub, TheStockProductsCardOpensThePointOfSale)
{
    HubFixture h;
    // The point of sale gets an empty product list; the test only cares that its screen opens.
    h.f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray()));
    // The hub becomes the bottom page of a stack, so opening another page brings the depth to 2.
    auto *stack = new PageStack(h.page);
    h.f.show(stack);
    h.f.settle();
    auto *card = h.f.find<AppRecordTile>("sellProductsCard");
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->card(), Qt::LeftButton);
    h.f.settle();
    ASSERT_EQ(stack->depth(), 2);
    // The pushed page is a frame that supplies the title, with the point of sale screen as its
    // body, so the two are checked separately.
    auto *frame = qobject_cast<SubPageFrame *>(stack->topPage());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Sell Products");
    EXPECT_NE(qobject_cast<PosScreen *>(frame->body()), nullptr);
}

TEST(ServiceSalesHub, OfflineThePickerOffersTheCustomersKeptOnThisDevice)
{
    HubFixture h;
    // A refused connection fails at once, unlike a silent server, so the picker opens without any
    // time being advanced.
    h.f.http().on("GET", kContacts, FakeAnswer::fail(FakeFailure::refused));
    // Both records are stored under the same business and record type and differ in "kind". Only
    // the customer may be offered, which is why the picker must list one row and not two.
    h.f.state().database().saveLocalRecord(
        "b1", "c_local", "contact_customer",
        QJsonObject{{"id", "c_local"}, {"kind", "customer"}, {"name", "Mama Asha"}, {"phone", "0755"}});
    h.f.state().database().saveLocalRecord("b1", "s_local", "contact_customer",
                                           QJsonObject{{"id", "s_local"}, {"kind", "supplier"}, {"name", "Wholesaler"}});
    h.sell();
    h.type("serviceSaleAmountPaid", "0");
    h.f.click("serviceSaleCustomerRow");
    auto *picker = h.f.window.findChild<PickerSheet *>("serviceCustomerPicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->list()->count(), 1);
    picker->choose("0");
    h.f.settle();
    // A customer known only from the device is as good as one from the server: the id and phone
    // reach the draft and the debt sale is unblocked.
    EXPECT_EQ(h.page->saleForm()->draft().savedCustomerId, QString("c_local"));
    EXPECT_EQ(h.f.textOf("serviceSalePhone"), "0755");
    EXPECT_TRUE(h.complete()->isEnabled());
}

// The sale is the write road's from the moment Complete is pressed: the
// dialog waits, Complete showing it, and a second press sends nothing; when
// the page closes (or another business opens) before the answer, the sale
// still reaches the server once, and nothing is queued (a service sale needs
// a connection).
TEST(ServiceSalesHub, ASaleIsSentOnceEvenWhenItsPageGoesAway)
{
    enum class Away { Stay, ClosePage, SwitchBusiness };
    for (const Away away : {Away::Stay, Away::ClosePage, Away::SwitchBusiness}) {
        SCOPED_TRACE(int(away));
        HubFixture h;
        // The answer is held back for one second of fake time, which leaves room for the second
        // press and for leaving the page.
        h.f.http().on("POST", kSales, FakeAnswer::json(201, receiptAnswer("RCT-0051")).after(1000));
        ASSERT_NE(h.sell(), nullptr);
        // The button is fetched once, so the second press lands on the very button that sent the
        // sale.
        QPushButton *complete = h.complete();
        QTest::mouseClick(complete, Qt::LeftButton);
        h.f.settle();
        ASSERT_NE(h.page->saleForm(), nullptr); // waits for the answer
        EXPECT_FALSE(complete->isEnabled());
        EXPECT_EQ(complete->text(), "Saving…");
        QTest::mouseClick(complete, Qt::LeftButton);
        h.f.settle();
        if (away == Away::ClosePage)
            delete h.page;
        else if (away == Away::SwitchBusiness)
            h.f.signIn("b2");
        h.f.settle();
        // Lets the delayed answer arrive, after the page or the business is gone in two of the
        // three rounds.
        h.f.advance(1000);

        // One request in every round: the second press added none, and leaving neither withdrew
        // the sale nor sent it again.
        EXPECT_EQ(h.f.http().requestsTo("POST", kSales).size(), 1u);
        EXPECT_TRUE(h.f.state().database().syncQueue.select().empty());
        if (away == Away::Stay) {
            EXPECT_EQ(h.f.snackText(), "Sale saved. Receipt RCT-0051 is ready in Documents.");
            EXPECT_EQ(h.page->saleForm(), nullptr);
        } else {
            // The page that would have shown the receipt is gone or belongs to the other business,
            // and announceUnwatchedWrites is not called in this test, so nothing is shown.
            EXPECT_EQ(h.f.snackText(), "");
        }
    }
}
