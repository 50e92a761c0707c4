// The billing documents page and its create dialog on the scripted server:
// the list with the device's documents first, the empty card, a failed local
// read with Retry, the create dialog in products and rental modes, the
// outcomes of a create (stored, refused, unanswered, held) and the pushed
// form that closes from both of its bars.

#include "core/AppState.h"
#include "core/Async.h"
#include "core/BillingDocument.h"
#include "database/AppDatabase.h"
#include "database/Table.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "features/documents/CreateDocumentDialog.h"
#include "features/shell/PageRegistry.h"
#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "support/VisibleTexts.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// These paths are stubbed by the tests: the product list feeds the create dialog of a shop, the
// contract list that of a rental business.
const QString kProducts = QStringLiteral("/api/v1/products");
const QString kContracts = QStringLiteral("/api/v1/accommodation/contracts");

// The id is derived from the number, so INV-0002 becomes d_INV-0002, and the status is unpaid
// whatever the type. A test that needs another status builds its own object.
QJsonObject document(const QString &number, const QString &type, double total, const QString &customer = "Neema")
{
    return QJsonObject{{"id", "d_" + number},     {"document_number", number}, {"document_type", type},
                       {"status", "unpaid"},      {"customer_name", customer}, {"total", total}};
}

// Numbers come out in the order the screen holds its rows, so comparing the whole list also checks
// the order. A row without a number would add an empty string rather than be skipped.
QStringList numbersOf(const BillingDocumentsScreen &screen)
{
    QStringList numbers;
    for (const QJsonObject &row : screen.documents())
        numbers << row.value("document_number").toString();
    return numbers;
}

// Reads the latest request only. With nothing sent, or a body that is not a JSON object, the
// result is an empty object, so the caller's comparisons fail instead of back() being called on an
// empty list.
QJsonObject lastBody(ScreenFixture &f, const QString &method, const QString &path)
{
    const auto sent = f.http().requestsTo(method, path);
    if (sent.empty())
        return {};
    return QJsonDocument::fromJson(sent.back().body).object();
}

// A retail shop with two products in stock and one sold out.
void serveShop(ScreenFixture &f)
{
    // Call this before open(), since the page asks for its list as it opens. A test can register
    // the same method and path again afterwards to change a single answer.
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray{document("INV-0001", "invoice", 68000)}));
    f.setProfile(QJsonObject{{"business_type", "retail_shop"}});
    // Amounts come as numbers for one product and as strings for another, and the dialog has to
    // take both. The product whose rezor is 0 is left out of the choices, so index 0 is Bar soap
    // and index 1 is Rice 5 kg.
    f.http().on("GET", kProducts,
                FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "p_soap"}, {"name", "Bar soap"}, {"rezor", 3}, {"selling_price", 1200}},
                                                 QJsonObject{{"id", "p_none"}, {"name", "Sold out"}, {"rezor", 0}},
                                                 QJsonObject{{"id", "p_rice"}, {"name", "Rice 5 kg"}, {"rezor", "12"}, {"selling_price", "17000"}}}));
}

// Adds to the screen fixture the steps these tests share. Answers and local records are set up
// first, then open(), then openDialog(), and only then the helpers that fill in and submit the
// form.
struct DocumentsFixture : ScreenFixture {
    BillingDocumentsScreen *screen = nullptr;

    // Settles after showing, so the first load has run before the test looks at the page. It may
    // be called again after closePages(), and the screen pointer then refers to the new page.
    BillingDocumentsScreen *open(bool pushed = false)
    {
        screen = show(new BillingDocumentsScreen(state(), pushed));
        settle();
        return screen;
    }
    // Looked up afresh at each call, never kept, so a null result is how the tests see that the
    // dialog has closed or did not open.
    CreateDocumentDialog *dialog() const { return window.findChild<CreateDocumentDialog *>(); }
    // Returns null when the page refuses to open the dialog, so a test that goes on to use the
    // pointer asserts on it first.
    CreateDocumentDialog *openDialog()
    {
        click("documentsCreateButton");
        return dialog();
    }
    QLineEdit *edit(const QString &name) { return find<QLineEdit>(name); }
    void type(const QString &name, const QString &text)
    {
        // The field is emptied first because key clicks add to the text already there. Keys are
        // used rather than setText() so that the field gets the same edit signals as from a user.
        QLineEdit *line = edit(name);
        line->clear();
        QTest::keyClicks(line, text);
    }
    // The line counts from 1, as in the widget names, while the index counts from 0: choose(1, 0)
    // picks the first product on the first line.
    void choose(int line, int index) { find<QComboBox>("documentLineItem" + QString::number(line))->setCurrentIndex(index); }
    QString errorLine() { return textOf("formErrorLine"); }
    void submit() { click("dialogConfirmButton"); }
};

} // namespace

// Records are saved before the page opens, under two businesses, to check both the order of the
// merged list and that another business's documents stay out of it.
TEST(BillingDocuments, DocumentsOfThisDeviceComeFirstThenTheServers)
{
    DocumentsFixture f;
    f.http().on("GET", kDocumentsPath,
                FakeAnswer::json(200, QJsonArray{document("INV-0002", "invoice", 5000), document("RCT-0001", "receipt", 3600)}));
    AppDatabase &db = f.state().database();
    db.saveLocalRecord("b1", "doc_s1", kDocumentRecordKind,
                       QJsonObject{{"id", "doc_s1"}, {"document_number", "OFF-1"}, {"document_type", "receipt"},
                                   {"status", "paid"}, {"customer_name", "Walk-in customer"}, {"total", 1200},
                                   {"pending_offline", true}});
    db.saveLocalRecord("b2", "doc_other", kDocumentRecordKind, QJsonObject{{"document_number", "OTHER-BUSINESS"}});
    auto *screen = f.open();

    EXPECT_EQ(numbersOf(*screen), (QStringList{"OFF-1", "INV-0002", "RCT-0001"}));
    EXPECT_TRUE(f.find<QListView>("documentsList")->isVisible());
    // Row 0 is the local record: its type and status codes are turned into words, 1200 is grouped
    // as 1,200 with no currency in front, and pending_offline makes the tile pending.
    const RecordTile first = screen->model()->tileAt(0);
    EXPECT_EQ(first.title, "OFF-1 \u2022 Walk-in customer");
    EXPECT_EQ(first.subtitle, "Receipt \u2022 Paid");
    EXPECT_EQ(first.trailing, "1,200");
    EXPECT_TRUE(first.pending);
    EXPECT_TRUE(f.find<QWidget>("documentsGuideCard")->isVisible());

    // A new business currency redraws the amounts.
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    // Row 1 is INV-0002 with a total of 5000. There is no settle() before this check, so the new
    // currency has to reach the model at once.
    EXPECT_EQ(screen->model()->tileAt(1).trailing, "TZS 5,000");
}

// The request fails throughout this test, so whatever the page lists can only have come from the
// device.
TEST(BillingDocuments, OfflineWithoutAKeptListShowsOnlyThisDevicesDocumentsOrTheEmptyText)
{
    DocumentsFixture f;
    f.http().on("GET", kDocumentsPath, FakeAnswer::fail(FakeFailure::refused));
    auto *screen = f.open();
    EXPECT_EQ(screen->view(), ShellPage::View::Empty) << "a list request without a connection is not a failed page";
    EXPECT_TRUE(screen->documents().isEmpty());
    EXPECT_TRUE(f.textOf("pageEmptyText").endsWith(
        "Sales receipts appear here automatically. You can also tap Create for an invoice, receipt, or quotation."));
    EXPECT_TRUE(f.find<QWidget>("documentsGuideCard")->isVisible());

    // Saved while the page is already open. The test then raises the sync revision, the signal on
    // which the page reads its documents again.
    f.state().database().saveLocalRecord("b1", "doc_s9", kDocumentRecordKind,
                                         QJsonObject{{"id", "doc_s9"}, {"document_number", "OFF-9"}});
    f.state().syncRevisionProvider.bump();
    f.settle();
    EXPECT_EQ(numbersOf(*screen), QStringList{"OFF-9"}) << "the sync revision reloads the same screen";
    EXPECT_EQ(screen->view(), ShellPage::View::Content);
}

// A server that does not answer gives the list the device kept after a
// moment, under the page's kept-copy notice, rather than a skeleton until the
// request times out.
TEST(BillingDocuments, OnAHungServerTheKeptListShowsWithinTwoSeconds)
{
    DocumentsFixture f;
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray{document("INV-0002", "invoice", 5000)}));
    // The first visit is what leaves a kept copy on the device. Closing the pages makes the next
    // open() build a new screen, so the rows seen later cannot be left over from this one.
    ASSERT_EQ(numbersOf(*f.open()), QStringList{"INV-0002"});
    f.closePages();

    f.http().on("GET", kDocumentsPath, FakeAnswer::fail(FakeFailure::noAnswer));
    auto *screen = f.open();
    // Checked before time moves on: the kept list must not show at once, as the server is first
    // given a moment to answer. It has to be there by 1500 ms.
    EXPECT_NE(screen->view(), ShellPage::View::Content);
    f.advance(1500);
    EXPECT_EQ(screen->view(), ShellPage::View::Content);
    EXPECT_EQ(numbersOf(*screen), QStringList{"INV-0002"});
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
}

// A server that refuses the list says why: with nothing on this device as the
// page's failure with Retry, beside this device's documents in a snack bar.
TEST(BillingDocuments, ARefusedListIsToldWithOrWithoutThisDevicesDocuments)
{
    DocumentsFixture f;
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(500, QJsonObject{{"detail", "Documents are being moved"}}));
    auto *screen = f.open();
    EXPECT_EQ(screen->view(), ShellPage::View::Failure);
    EXPECT_EQ(screen->failureText(), "Documents are being moved");

    // The server goes on answering 500. Only this record changes the outcome of Retry: there is
    // now something to list, so the reason moves from the failure page to the snack bar.
    f.state().database().saveLocalRecord("b1", "doc_s9", kDocumentRecordKind,
                                         QJsonObject{{"id", "doc_s9"}, {"document_number", "OFF-9"}});
    f.click("pageRetry");
    EXPECT_EQ(screen->view(), ShellPage::View::Content);
    EXPECT_EQ(numbersOf(*screen), QStringList{"OFF-9"});
    EXPECT_EQ(f.snackText(), "Documents are being moved");
}

// The two faults are set up together and then parted. Once the bad local row is gone the server
// still sends an object instead of a list, and the page is merely empty, which shows that the
// local row alone caused the failure.
TEST(BillingDocuments, AnAnswerThatIsNotAListIsIgnoredButAnUnreadableLocalStoreFailsWithRetry)
{
    DocumentsFixture f;
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonObject{{"documents", QJsonArray()}}));
    AppDatabase &db = f.state().database();
    // Written straight to the table because saveLocalRecord() is given a JSON object, and so could
    // not be used to store text that does not parse.
    db.localRecords.insert(LocalRecordsCompanion::insert("bad", "b1", kDocumentRecordKind, "not json", QDateTime::currentDateTimeUtc()));
    auto *screen = f.open();
    EXPECT_EQ(screen->view(), ShellPage::View::Failure);
    EXPECT_EQ(f.textOf("pageRetry"), "Retry Documents");

    db.localRecords.deleteWhere(Condition::equals("id", "bad"));
    f.click("pageRetry");
    EXPECT_EQ(screen->view(), ShellPage::View::Empty);
}

// The checks run in the order name, product, quantity above zero, stock. Each step mends just the
// fault reported before it, so the next message proves which check comes next.
TEST(BillingDocuments, ChecksRefuseInOrderAndKeepWhatWasTyped)
{
    DocumentsFixture f;
    serveShop(f);
    f.open();
    CreateDocumentDialog *dialog = f.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Prepare sales document");
    QComboBox *items = f.find<QComboBox>("documentLineItem1");
    ASSERT_EQ(items->count(), 2) << "only products in stock";
    EXPECT_EQ(items->itemText(0), "Bar soap \u2022 3 available");

    // A single letter is not enough for a name, so this is refused like a missing one.
    f.type("customerName", "A");
    f.submit();
    EXPECT_EQ(f.errorLine(), "Enter the customer or payer name.");
    f.type("customerName", "Asha");
    f.submit();
    EXPECT_EQ(f.errorLine(), "Select at least one available product.");
    // Choosing the product also fills in the line's price from its selling price.
    f.choose(1, 0);
    EXPECT_EQ(f.textOf("documentLinePrice1"), "1,200");
    f.type("documentLineQuantity1", "0");
    f.submit();
    EXPECT_EQ(f.errorLine(), "Every item quantity must be greater than zero.");
    // A fraction is accepted as a quantity and compared with the stock as it stands: 3.5 passes
    // the check for more than zero and fails against the 3 available.
    f.type("documentLineQuantity1", "3.5");
    f.submit();
    EXPECT_EQ(f.errorLine(), "An item quantity is higher than the available stock.");
    EXPECT_TRUE(f.http().requestsTo("POST", kDocumentsPath).empty());
    EXPECT_EQ(f.edit("customerName")->text(), "Asha");
    EXPECT_EQ(f.edit("documentLineQuantity1")->text(), "3.5");

    // Two lines, one removed again: a single line has no remove button.
    EXPECT_FALSE(f.find<QToolButton>("documentLineRemove1")->isVisible());
    f.click("documentAddLine");
    ASSERT_EQ(dialog->lineCount(), 2);
    EXPECT_TRUE(f.find<QToolButton>("documentLineRemove1")->isVisible());
    f.click("documentLineRemove1");
    ASSERT_EQ(dialog->lineCount(), 1);
    EXPECT_EQ(f.find<QComboBox>("documentLineItem1")->currentIndex(), -1) << "the second line moved up";
    EXPECT_FALSE(f.find<QToolButton>("documentLineRemove1")->isVisible());
}

TEST(BillingDocuments, ACreatedDocumentIsAnnouncedListedAndOpened)
{
    DocumentsFixture f;
    serveShop(f);
    // The answer says invoice although the form below asks for a receipt. The success message must
    // therefore take its type and number from the server's answer, not from what was typed. The
    // total is 3 x 1200 = 3600.
    const QJsonObject created = document("INV-0002", "invoice", 3600, "Asha");
    f.http().on("POST", kDocumentsPath, FakeAnswer::json(201, created));
    auto *screen = f.open();
    f.openDialog();
    f.type("customerName", "  Asha ");
    f.type("customerPhone", "+255712000111");
    // The box is cleared so that a separate WhatsApp number can be typed, then ticked again. The
    // body must then carry the phone number, and the number typed in between must not be sent.
    f.find<QCheckBox>("phoneUsesWhatsApp")->setChecked(false);
    f.type("whatsappNumber", "+255799000000");
    f.find<QCheckBox>("phoneUsesWhatsApp")->setChecked(true);
    f.choose(1, 0);
    f.type("documentLineQuantity1", "3");
    f.find<QComboBox>("documentType")->setCurrentIndex(1);
    EXPECT_EQ(f.textOf("documentTypeExplanation"),
              "Receipt: Give this after the customer has paid. It proves that payment was received.");
    f.submit();

    // The name is sent without its outer spaces, an untouched discount goes as 0, and the
    // untouched dates are today and today plus 14 days by the fixture's clock.
    const QJsonObject body = lastBody(f, "POST", kDocumentsPath);
    EXPECT_EQ(body.value("document_type"), "receipt");
    EXPECT_EQ(body.value("customer_name"), "Asha");
    EXPECT_EQ(body.value("customer_whatsapp_phone"), "+255712000111");
    EXPECT_EQ(body.value("discount"), 0);
    EXPECT_EQ(body.value("issue_date"), f.clock().now().date().toString("yyyy-MM-dd"));
    EXPECT_EQ(body.value("due_date"), f.clock().now().date().addDays(14).toString("yyyy-MM-dd"));
    EXPECT_EQ(body.value("items").toArray(),
              (QJsonArray{QJsonObject{{"description", "Bar soap"}, {"quantity", 3}, {"unit_price", 1200}}}));

    // The dialog has closed; the list, the message and the preview follow 400 ms later.
    EXPECT_EQ(f.dialog(), nullptr);
    // Counted after the submit and before the clock moves, so exactly one more read can be
    // expected at 400 ms. The new list answer has to be in place before that read happens.
    const auto listReads = f.http().requestsTo("GET", kDocumentsPath).size();
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray{created, document("INV-0001", "invoice", 68000)}));
    EXPECT_EQ(f.snackText(), "");
    f.advance(400);
    EXPECT_EQ(f.http().requestsTo("GET", kDocumentsPath).size(), listReads + 1);
    EXPECT_EQ(numbersOf(*screen).value(0), "INV-0002");
    EXPECT_EQ(f.snackText(), "invoice INV-0002 created successfully");
    EXPECT_EQ(f.snackBars->currentBackground(), theme::success);
    auto *preview = f.window.findChild<QWidget *>("documentPreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(f.textOf("documentPreviewNumber"), "INV-0002");
}

TEST(BillingDocuments, RefusedOrUnansweredCreateKeepsTheDialogOpen)
{
    // Each case pairs an answer to the create request with the line the dialog must show: a reason
    // from the server is quoted after a fixed lead, while a lost connection and an unusable answer
    // have wordings of their own.
    struct Case {
        const char *what;
        FakeAnswer answer;
        QString error;
    };
    const Case cases[] = {
        {"the server's detail", FakeAnswer::json(422, QJsonObject{{"detail", "Bad date"}}), "Could not create: Bad date"},
        {"no answer", FakeAnswer::fail(FakeFailure::refused),
         "Could not create the document. Check the connection and try again."},
        {"not a document", FakeAnswer::json(201, QJsonArray{1, 2}), "Could not create the document. Please try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so that no dialog, error line or counted request carries
        // over from the one before.
        DocumentsFixture f;
        serveShop(f);
        f.http().on("POST", kDocumentsPath, c.answer);
        f.open();
        f.openDialog();
        f.type("customerName", "Asha");
        // Picks Rice 5 kg, whose price and stock came as strings. The quantity is left as the
        // dialog sets it, and that must pass the checks for the request to be sent at all.
        f.choose(1, 1);
        f.submit();
        ASSERT_NE(f.dialog(), nullptr);
        EXPECT_EQ(f.errorLine(), c.error);
        // The button must be usable again and bear its usual text, so that the user can try once
        // more without typing the form again.
        EXPECT_TRUE(f.find<QPushButton>("dialogConfirmButton")->isEnabled());
        EXPECT_EQ(f.textOf("dialogConfirmButton"), "Create document");
        EXPECT_EQ(f.edit("customerName")->text(), "Asha");
        const auto listReads = f.http().requestsTo("GET", kDocumentsPath).size();
        // Waits the 400 ms after which a successful create would reload the list, as otherwise the
        // unchanged count would prove nothing.
        f.advance(400);
        EXPECT_EQ(f.http().requestsTo("GET", kDocumentsPath).size(), listReads) << "the list is not reloaded";
    }
}

// An answer of 202 with pending_approval is neither a success nor a refusal: the dialog closes,
// but no document exists yet to preview or to reload the list for.
TEST(BillingDocuments, ACreateHeldForApprovalClosesWithTheNoticeOnly)
{
    DocumentsFixture f;
    serveShop(f);
    f.http().on("POST", kDocumentsPath,
                FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Waiting for the owner"}}));
    f.open();
    f.openDialog();
    f.type("customerName", "Asha");
    f.choose(1, 0);
    f.submit();
    EXPECT_EQ(f.dialog(), nullptr);
    EXPECT_EQ(f.snackText(), "Waiting for the owner");
    const auto listReads = f.http().requestsTo("GET", kDocumentsPath).size();
    // The first step outlasts the held notice and the second gives a message waiting behind it
    // time to appear. The empty snack bar at the end then rules out both.
    f.advance(4000);
    f.advance(400);
    EXPECT_EQ(f.window.findChild<QWidget *>("documentPreview"), nullptr);
    EXPECT_EQ(f.http().requestsTo("GET", kDocumentsPath).size(), listReads);
    EXPECT_EQ(f.snackText(), "") << "no success message follows the held notice";
}

TEST(BillingDocuments, PreparingFailsWithItsMessageAndNoDialog)
{
    DocumentsFixture f;
    serveShop(f);
    // Replaces the product list set by serveShop() with an object. The documents list takes such
    // an answer as empty, but here it stops the dialog from opening, since there would be no
    // products to choose from.
    f.http().on("GET", kProducts, FakeAnswer::json(200, QJsonObject{{"items", QJsonArray()}}));
    f.open();
    f.click("documentsCreateButton");
    EXPECT_EQ(f.dialog(), nullptr);
    EXPECT_EQ(f.snackText(), "Could not load document items. Check the connection and try again.");
}

TEST(BillingDocuments, WithoutTheBusinessProfileNoDialogOpens)
{
    // The business type decides what a line is made of: until the profile is
    // known no dialog opens, and the profile is not asked of the server.
    DocumentsFixture f;
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray()));
    f.open();
    f.click("documentsCreateButton");
    EXPECT_EQ(f.dialog(), nullptr);
    // The same message as for products that cannot be read: the user is not told that it is the
    // profile that is missing.
    EXPECT_EQ(f.snackText(), "Could not load document items. Check the connection and try again.");
    EXPECT_TRUE(f.http().requestsTo("GET", "/api/v1/business/profile").empty());
}

// Runs the dialog twice, first with only an ended tenancy and then with an active one. The
// contracts are read anew each time it opens, which is why changing the answer in between is
// enough.
TEST(BillingDocuments, ARentalBusinessPicksTenanciesThatFillTheOccupant)
{
    DocumentsFixture f;
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray()));
    f.setProfile(QJsonObject{{"business_type", "rental_property"}});
    f.http().on("GET", kContracts,
                FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "k_old"}, {"status", "ended"}, {"occupant_name", "Gone"}}}));
    f.open();
    CreateDocumentDialog *dialog = f.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(requestQuery(f.http().requestsTo("GET", kContracts).back()),
              (QueryParams{{QStringLiteral("mode"), QStringLiteral("rental")}}));
    EXPECT_EQ(dialog->title(), "Prepare rental document");
    EXPECT_EQ(f.textOf("documentNoItems"), "No active tenancies are available for a document.");
    EXPECT_EQ(dialog->findChild<QPushButton *>("documentAddLine"), nullptr);
    // The name is filled in so that the check on it passes and the missing tenancy is what gets
    // reported.
    f.type("customerName", "Somebody");
    f.submit();
    EXPECT_EQ(f.errorLine(), "Select an active tenancy.");
    f.click("dialogCancelButton");
    f.advance(400);

    f.http().on("GET", kContracts,
                FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "k1"}, {"status", "active"}, {"occupant_name", "Juma Ally"},
                                                             {"occupant_phone", "+255713000222"}, {"property_name", "Block A"},
                                                             {"unit_name", "4"}, {"rate", 250000}}}));
    f.http().on("POST", kDocumentsPath, FakeAnswer::json(201, document("INV-0003", "invoice", 250000, "Juma Ally")));
    f.openDialog();
    // Typed first on purpose: choosing a tenancy replaces both the name and the phone with those
    // of the occupant, even when the fields are not empty.
    f.type("customerName", "Typed earlier");
    f.type("customerPhone", "0700");
    f.choose(1, 0);
    EXPECT_EQ(f.edit("customerName")->text(), "Juma Ally");
    EXPECT_EQ(f.edit("customerPhone")->text(), "+255713000222");
    EXPECT_EQ(f.textOf("documentLinePrice1"), "250,000");
    f.submit();
    const QJsonArray items = lastBody(f, "POST", kDocumentsPath).value("items").toArray();
    ASSERT_EQ(items.size(), 1);
    // Built from the contract as property, slash, unit: Block A and 4 give Block A / 4 after the
    // fixed lead.
    EXPECT_EQ(items[0].toObject().value("description"), "Monthly rent - Block A / 4");
}

// Uses the plain screen fixture because the page is made by openPushedBillingDocuments() and not
// by open(). Each button gets a stack of its own, as the first click already closes the page.
TEST(BillingDocuments, ThePushedFormClosesFromItsBackArrowAndItsBottomBar)
{
    for (const QString button : {"documentsBackButton", "documentsBackToMenus"}) {
        SCOPED_TRACE(button.toStdString());
        ScreenFixture f;
        f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray()));
        auto *first = new QWidget;
        auto *stack = f.show(new PageStack(first));
        bool closed = false;
        // The lambda captures nothing and gets all it needs as parameters. A coroutine keeps its
        // parameters in its own frame, but captures live in the lambda object, a temporary that is
        // gone by the time the coroutine resumes. The flag is set only once the awaited page has
        // closed.
        runDetached([](QWidget *context, AppState &state, bool *done) -> QCoro::Task<void> {
            co_await openPushedBillingDocuments(context, state);
            *done = true;
        }(first, f.state(), &closed));
        f.settle();
        ASSERT_EQ(stack->depth(), 2);
        // The page on top is looked at by its type, so a stack that merely grew by some other page
        // would not pass.
        auto *pushed = qobject_cast<BillingDocumentsScreen *>(stack->topPage());
        ASSERT_NE(pushed, nullptr);
        EXPECT_TRUE(pushed->isPushedPage());
        EXPECT_EQ(f.find<QToolButton>("documentsBackButton")->toolTip(), "Back to main menus");
        EXPECT_EQ(f.textOf("documentsBackToMenus"), "Back to main menus");
        f.click(button);
        EXPECT_EQ(stack->depth(), 1);
        EXPECT_TRUE(closed);
    }
}

// Builds the page through the registry, as the shell does, and checks that the bars of the pushed
// form were not created, rather than just hidden.
TEST(BillingDocuments, TheShellsDocumentsTabIsTheListWithoutBars)
{
    ScreenFixture f;
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray()));
    QWidget *page = PageRegistry::standard().build(f.state(), "Documents", "retail_shop", BusinessNavFlags{}, {});
    auto *screen = qobject_cast<BillingDocumentsScreen *>(page);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isPushedPage());
    f.show(page);
    f.settle();
    EXPECT_EQ(page->findChild<QWidget *>("documentsBackButton"), nullptr);
    EXPECT_EQ(page->findChild<QWidget *>("documentsBackToMenus"), nullptr);
    EXPECT_TRUE(f.find<QPushButton>("documentsCreateButton")->isVisible());
}

TEST(BillingDocuments, DatePickersKeepTheDueDateFromStartingBeforeTheIssueDate)
{
    DocumentsFixture f;
    serveShop(f);
    f.open();
    f.openDialog();
    const QDate today = f.clock().now().date();
    const QDate later = today.addDays(30);
    EXPECT_EQ(f.textOf("dueDate"), QLocale(QLocale::English).toString(today.addDays(14), "d MMM yyyy"));

    // The date picker's answer is set before the click that opens it. lastDate then keeps the
    // limits and the starting date the picker was given.
    f.dialogs->answerDate(later);
    f.click("issueDate");
    EXPECT_EQ(f.dialogs->lastDate.firstDate, QDate(2020, 1, 1));
    EXPECT_EQ(f.dialogs->lastDate.lastDate, QDate(2100, 1, 1));
    EXPECT_EQ(f.textOf("issueDate"), QLocale(QLocale::English).toString(later, "d MMM yyyy"));
    EXPECT_EQ(f.textOf("dueDate"), QLocale(QLocale::English).toString(today.addDays(14), "d MMM yyyy"))
        << "moving the issue date leaves the due date";

    // Stands for a picker closed without a choice; only how it was opened matters here. The due
    // date is still today plus 14, before the issue date of today plus 30, so the picker has to
    // start at the issue date, its first allowed day.
    f.dialogs->answerDate(std::nullopt);
    f.click("dueDate");
    EXPECT_EQ(f.dialogs->lastDate.firstDate, later);
    EXPECT_EQ(f.dialogs->lastDate.initial, later);
}

// The local record stays in the database after the session is cleared, but with no business signed
// in the page must not list it.
TEST(BillingDocuments, SignedOutTheListIsTheServersAlone)
{
    DocumentsFixture f;
    f.state().database().saveLocalRecord("b1", "doc_s1", kDocumentRecordKind, QJsonObject{{"document_number", "OFF-1"}});
    // Awaited before the page opens, so that the first load already runs without a session.
    await(f.state().sessionProvider.clear());
    f.http().on("GET", kDocumentsPath, FakeAnswer::json(200, QJsonArray{document("INV-0001", "invoice", 100)}));
    auto *screen = f.open();
    EXPECT_EQ(numbersOf(*screen), QStringList{"INV-0001"});
}
