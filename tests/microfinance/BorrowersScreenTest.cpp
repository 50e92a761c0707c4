// The borrowers screen and the borrower form against scripted answers and a
// scripted file picker: the branch picker, the form's rules and file limits,
// registration online, held, unconfirmed and offline, the rows' loan
// figures, and editing.

#include "features/microfinance/BorrowerForm.h"
#include "features/microfinance/BorrowersScreen.h"

#include "lending/LendingFixtures.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "support/FakeFilePicker.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineStores.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>
#include <QWheelEvent>

using namespace kivo;
using namespace kivo::test;

namespace {

// The client's connect time-out: a scripted connectTimeout failure arrives
// when the manual clock has gone this far; the client tries such a
// connection twice before the write counts as not sent.
constexpr qint64 kConnectTimeoutMs = 12000;

// Each of these paths is used twice: as the address scripted on the fake server and as the key
// under which the device keeps that list. A row seeded with upsertOfflineFinanceListItem under
// kBorrowers is therefore the one the screen lists, and the photo, documents and edit addresses
// are built by adding to the same string.
const QString kBorrowers = QStringLiteral("/api/v1/finance/borrowers");
const QString kLoans = QStringLiteral("/api/v1/finance/loans");
const QString kLocations = QStringLiteral("/api/v1/finance/locations");
const QString kSettings = QStringLiteral("/api/v1/finance/loan-settings");
const QString kRegister = QStringLiteral("/api/v1/finance/borrowers/with-documents");

// Encodes a real picture, because the photo preview has to decode it. Two calls must give the same
// bytes: the offline test compares the queued and the loaded photo with a fresh call.
QByteArray pngBytes()
{
    QImage image(6, 8, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the fill two calls could differ.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Holds one window with its scripted server and file picker. A test scripts answers and seeds kept
// rows first, then calls open(), startRegistration(), fillTexts() and pickAll(), and clicks
// dialogConfirmButton. The picker is built on f.window, so f has to stay declared before it:
// members are initialised in the order of declaration.
struct BorrowersFixture {
    ScreenFixture f;
    FakeFilePicker *picker = new FakeFilePicker(&f.window);
    BorrowersScreen *page = nullptr;

    // Pass false to start with no branch at all; a test can then seed exactly the branches it
    // needs before open().
    explicit BorrowersFixture(bool withBranches = true)
    {
        // The money texts expected in the rows, such as "TZS 7.5", carry this currency code.
        f.state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b1"));
        // The server lists nothing: a list not kept on the device reads empty.
        for (const QString &path : {kBorrowers, kLoans, kLocations})
            f.http().on("GET", path, FakeAnswer::json(200, QJsonArray()));
        // The order matters to startRegistration(): picker index 0 stands for loc_a and index 1
        // for loc_b.
        if (withBranches) {
            upsertOfflineFinanceListItem(f.state(), kLocations, QJsonObject{{"id", "loc_a"}, {"name", "Kariakoo"}});
            upsertOfflineFinanceListItem(f.state(), kLocations, QJsonObject{{"id", "loc_b"}, {"name", "Mwenge"}});
        }
    }

    // Kept apart from the constructor so that a test can replace answers and seed rows before the
    // page makes its first reads. It may be called again after closePages(), and page then points
    // to the new screen.
    void open()
    {
        page = f.show(new BorrowersScreen(f.state()));
        f.settle();
    }

    QPushButton *button(const QString &name) { return f.window.findChild<QPushButton *>(name); }
    // Looks for the dialog object, not for its visibility, so a form counts as closed only once it
    // has left the window's tree.
    bool formOpen() { return f.window.findChild<QDialog *>("borrowerFormDialog") != nullptr; }

    // Register button, branch picker on the branch, Continue.
    void startRegistration(int branchIndex = 0)
    {
        f.click("registerBorrowerButton");
        auto *picker = f.find<QComboBox>("borrowerBranchPicker");
        ASSERT_NE(picker, nullptr);
        // With two branches the picker starts with none chosen and Continue disabled, so the index
        // has to be set before the click.
        picker->setCurrentIndex(branchIndex);
        f.click("branchContinueButton");
        ASSERT_TRUE(formOpen());
    }

    void type(const QString &name, const QString &text)
    {
        auto *line = f.find<QLineEdit>(name);
        // A failed ASSERT returns from this helper only; the calling test runs on. ASSERT also
        // needs a function that returns void, so these helpers cannot hand back a value.
        ASSERT_NE(line, nullptr);
        line->setText(text);
    }

    // Gives all six text fields values that pass the form's rules, so that afterwards only the
    // documents decide whether the confirm button is enabled.
    void fillTexts(const QString &name = QStringLiteral("Amina Juma"))
    {
        type("borrowerNameField", name);
        type("borrowerPhoneField", "+255700000001");
        type("borrowerIdNumberField", "ID-77");
        type("guarantorNameField", "Said Ali");
        type("guarantorPhoneField", "+255700000002");
        type("guarantorIdNumberField", "G-9");
    }

    // The stem names the document's widgets: "photo" clicks photoChooseButton, and its file name
    // shows in photoFileLabel. The scripted file has to be set before the click, since the click
    // is what opens the picker.
    void pick(const QString &stem, const QString &name, const QByteArray &bytes)
    {
        picker->answer(PickedFile{name, bytes.size(), bytes});
        f.click(stem + "ChooseButton");
    }

    // The three names cover three ways to a content type: a plain lower-case extension, an
    // upper-case one, and none at all. They are expected to go out as image/png, application/pdf
    // and image/jpeg.
    void pickAll()
    {
        pick("photo", "me.png", pngBytes());
        pick("borrowerId", "SCAN.PDF", "%PDF-1.4 id");
        pick("guarantorId", "scan", "jpeg guarantor");
    }

    // Without an open form there is no such button, and the result is false rather than a null
    // dereference.
    bool confirmEnabled() { return button("dialogConfirmButton") && button("dialogConfirmButton")->isEnabled(); }
};

// Reads the device's own list, not the rows on screen, so a test can tell what was really stored.
QJsonObject keptBorrower(BorrowersFixture &t, const QString &id)
{
    for (const QJsonObject &row : loadLocalFinanceList(t.f.state(), kBorrowers))
        if (row.value("id").toString() == id)
            return row;
    // A missing borrower gives an empty object whose fields read as empty strings, so a comparison
    // with an expected name fails cleanly.
    return {};
}

} // namespace

// A server that does not answer: the register shows what the device kept
// after a moment, the loan settings included, rather than waiting for the
// settings' request to give up.
TEST(BorrowersScreen, OnAHungServerTheKeptRegisterShowsWithinTwoSeconds)
{
    BorrowersFixture t;
    // The first visit is answered for the settings too, which leaves the device with a copy of
    // everything the second visit will wait for.
    t.f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{{"late_fine_percent", 2}}));
    t.open();
    ASSERT_EQ(t.page->view(), ShellPage::View::Empty);
    t.f.closePages();

    // These answers take over from the ones the first visit had, so on the second visit none of
    // the four reads ever completes.
    for (const QString &path : {kBorrowers, kLoans, kLocations, kSettings})
        t.f.http().on("GET", path, FakeAnswer::fail(FakeFailure::noAnswer));
    t.open();
    EXPECT_EQ(t.page->view(), ShellPage::View::Skeleton);
    // Manual clock time, half a second inside the two seconds the test's name allows. The register
    // is Empty and not an error because the kept list has no borrowers.
    t.f.advance(1500);
    EXPECT_EQ(t.page->view(), ShellPage::View::Empty);
}

// Neither the device nor the server has a branch here, so the register button must stop at a
// message and open neither the picker dialog nor the form.
TEST(BorrowersScreen, WithoutBranchesRegisteringAsksForABranchFirst)
{
    BorrowersFixture t(false);
    t.open();
    t.f.click("registerBorrowerButton");
    EXPECT_EQ(t.f.snackText(), "Add a branch before registering a borrower.");
    EXPECT_EQ(t.f.window.findChild<QDialog *>("borrowerBranchDialog"), nullptr);
    EXPECT_FALSE(t.formOpen());
}

// Follows the chosen branch through the shared filter: Continue writes it to
// financeBranchFilterProvider, and the list behind the form narrows to that branch at once, before
// anything is registered.
TEST(BorrowersScreen, ContinueWaitsForABranchAndTheListFollowsIt)
{
    BorrowersFixture t;
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b1"}, {"name", "Asha"}, {"location_id", "loc_a"}});
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b2"}, {"name", "Baraka"}, {"location_id", "loc_b"}});
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b3"}, {"name", "Chausiku"}});
    t.open();
    EXPECT_EQ(t.page->shownRows().size(), 3); // "All branches" includes a borrower without branch

    t.f.click("registerBorrowerButton");
    auto *picker = t.f.find<QComboBox>("borrowerBranchPicker");
    ASSERT_NE(picker, nullptr);
    // With two branches nothing is chosen in advance, so a borrower cannot land in the first
    // branch by a careless click.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_FALSE(t.button("branchContinueButton")->isEnabled());
    picker->setCurrentIndex(1);
    EXPECT_TRUE(t.button("branchContinueButton")->isEnabled());
    t.f.click("branchContinueButton");
    ASSERT_TRUE(t.formOpen());
    EXPECT_EQ(t.f.state().financeBranchFilterProvider.get(), std::optional<QString>("loc_b"));
    // Three rows become one: Asha belongs to loc_a, and Chausiku, who has no branch, shows only
    // under "All branches".
    ASSERT_EQ(t.page->shownRows().size(), 1);
    EXPECT_EQ(t.page->shownRows()[0].borrower.value("name").toString(), "Baraka");
    t.f.click("dialogCancelButton");
    EXPECT_FALSE(t.formOpen());
    // Cancelling after the branch step leaves the filter set but must send nothing.
    EXPECT_TRUE(t.f.http().requestsTo("POST", kRegister).empty());
}

// A business with one branch starts the picker on it; the form says what
// keeps Register grey until the photo and both ID files are chosen.
TEST(BorrowersScreen, OneBranchIsChosenAndTheFormSaysWhatIsMissing)
{
    BorrowersFixture t(false);
    upsertOfflineFinanceListItem(t.f.state(), kLocations, QJsonObject{{"id", "loc_a"}, {"name", "Kariakoo"}});
    t.open();
    t.f.click("registerBorrowerButton");
    auto *picker = t.f.find<QComboBox>("borrowerBranchPicker");
    ASSERT_NE(picker, nullptr);
    // The item's data is the branch id, and the name is only its label; the id is what the
    // registration sends as location_id.
    EXPECT_EQ(picker->currentData().toString(), "loc_a");
    EXPECT_TRUE(t.button("branchContinueButton")->isEnabled());
    t.f.click("branchContinueButton");
    ASSERT_TRUE(t.formOpen());
    // With the texts filled, the message can name nothing but the three documents, so its whole
    // wording can be compared.
    t.fillTexts();
    EXPECT_TRUE(t.f.shows("borrowerFormMissing"));
    EXPECT_EQ(t.f.textOf("borrowerFormMissing"),
              "To register, still needed: Passport-size borrower photo, Upload borrower ID, Upload guarantor / sponsor ID");
    t.f.click("dialogCancelButton");
}

// Tests each limit on both sides of its edge. A refused file must leave the form as it was, and
// the text rules count characters after trimming.
TEST(BorrowersScreen, TheFormsConfirmRulesAndFileLimits)
{
    BorrowersFixture t;
    t.open();
    t.startRegistration();
    t.fillTexts();
    EXPECT_FALSE(t.confirmEnabled()); // no documents yet

    // 2 MB is 2 x 1024 x 1024 = 2097152 bytes, and a file of exactly that size is accepted.
    t.pick("photo", "first.jpg", QByteArray(2097152, 'p'));
    EXPECT_EQ(t.f.textOf("photoFileLabel"), "first.jpg");
    // One byte more is refused, and the photo chosen before stays chosen.
    t.pick("photo", "huge.jpg", QByteArray(2097153, 'p'));
    EXPECT_EQ(t.f.snackText(), "Choose a borrower photo that is 2 MB or smaller.");
    EXPECT_EQ(t.f.textOf("photoFileLabel"), "first.jpg");
    t.f.advance(4100); // the message has gone
    // Here no file was chosen before, so after the refusal the label still shows its hint.
    t.pick("borrowerId", "id.pdf", QByteArray(2097153, 'i'));
    EXPECT_EQ(t.f.snackText(), "Choose an ID file that is 2 MB or smaller.");
    EXPECT_EQ(t.f.textOf("borrowerIdFileLabel"), "PDF or clear ID image · maximum 2 MB");
    t.pick("borrowerId", "id.pdf", "pdf");
    t.pick("guarantorId", "g.png", "png");
    EXPECT_TRUE(t.confirmEnabled());

    // Requests are recorded in click order: the first is for a photo and the last for the
    // guarantor's ID. Only the ID pickers offer PDF; the size limit is handed to the picker as
    // well as checked by the form.
    ASSERT_GE(t.picker->requests.size(), 3u);
    EXPECT_FALSE(t.picker->requests[0].extensions.contains("pdf"));
    EXPECT_TRUE(t.picker->requests.back().extensions.contains("pdf"));
    EXPECT_EQ(t.picker->requests[0].maxBytes, 2097152);

    // Seven characters as typed but four once trimmed, which is too short. The five of "12345" are
    // enough, so a count of the raw text would let this value through.
    t.type("guarantorPhoneField", "  1234 ");
    EXPECT_FALSE(t.confirmEnabled());
    t.type("guarantorPhoneField", "12345");
    EXPECT_TRUE(t.confirmEnabled());
    // Three characters as typed, one after trimming.
    t.type("borrowerNameField", " A ");
    EXPECT_FALSE(t.confirmEnabled()); // a short name never closes the form and drops the files
    t.f.click("dialogConfirmButton");
    EXPECT_TRUE(t.formOpen());
    t.f.click("dialogCancelButton");
}

// Follows a registration the server accepts: the three files and the JSON leave in one request,
// the answer's row is kept on the device under the server's id, and the sync queue stays empty.
TEST(BorrowersScreen, OnlineRegistrationSendsOneMultipartRequest)
{
    BorrowersFixture t;
    const QJsonObject saved{{"id", "br_new"}, {"name", "Amina Juma"}, {"location_id", "loc_a"}, {"has_photo", true}};
    t.f.http().on("POST", kRegister, FakeAnswer::json(201, saved));
    t.open();
    t.startRegistration();
    t.fillTexts();
    t.pickAll();
    // The chosen photo shows in a preview that the wheel zooms.
    auto *preview = t.f.find<ZoomablePhotoView>("borrowerPhotoPreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisibleTo(&t.f.window));
    EXPECT_TRUE(preview->hasPhoto());
    const QPointF at(90, 110);
    // An angle delta of 120 is one notch of an ordinary mouse wheel, turned away from the user,
    // which should zoom in.
    QWheelEvent wheel(at, preview->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A scrolling view takes wheel events at its viewport. sendEvent delivers before it returns,
    // so the zoom can be read on the next line.
    QApplication::sendEvent(preview->viewport(), &wheel);
    EXPECT_GT(preview->zoom(), 1.0);
    t.f.click("dialogConfirmButton");

    const auto sent = t.f.http().requestsTo("POST", kRegister);
    ASSERT_EQ(sent.size(), 1u);
    const QByteArray type = headerValue(sent[0].headers, "Content-Type");
    // The boundary differs from request to request, so only the text before it is compared.
    EXPECT_TRUE(type.startsWith("multipart/form-data; boundary="));
    EXPECT_FALSE(headerValue(sent[0].headers, "Idempotency-Key").isEmpty());
    const QByteArray &body = sent[0].body;
    // The blank line directly after the name shows that the payload part has no further header,
    // and the brace that its JSON is sent as plain text.
    EXPECT_TRUE(body.contains("name=\"payload\"\r\n\r\n{"));
    EXPECT_TRUE(body.contains("\"location_id\":\"loc_a\""));
    // No amount was entered, yet the field is sent as 0 and not left out.
    EXPECT_TRUE(body.contains("\"requested_amount\":0"));
    EXPECT_TRUE(body.contains("name=\"photo\"; filename=\"me.png\"\r\nContent-Type: image/png"));
    EXPECT_TRUE(body.contains("name=\"borrower_id\"; filename=\"SCAN.PDF\"\r\nContent-Type: application/pdf"));
    EXPECT_TRUE(body.contains("name=\"guarantor_id\"; filename=\"scan\"\r\nContent-Type: image/jpeg"));

    EXPECT_EQ(t.f.snackText(), "Borrower registered. You can now select them for a loan.");
    EXPECT_EQ(t.f.window.findChild<QDialog *>("borrowerSavingDialog"), nullptr);
    // The kept row comes from the answer: br_new is an id only the server could have given.
    EXPECT_EQ(keptBorrower(t, "br_new").value("name").toString(), "Amina Juma");
    // A confirmed write must not be queued as well, or it would be sent a second time.
    EXPECT_TRUE(t.f.state().database().syncQueue.select().empty());
}

// In all these cases the server did answer, so the write may not be treated as unsent. Queuing it
// could register the borrower twice, and listing it would show one who may not exist.
TEST(BorrowersScreen, HeldOrUnconfirmedRegistrationsStoreNothing)
{
    // Each row pairs an answer with the message it must lead to. The flagged 200 brings no text of
    // its own, so its message is the app's, while the 422 shows the server's detail word for word.
    struct Case {
        const char *what;
        FakeAnswer answer;
        QString message;
    } cases[] = {
        {"held 202", FakeAnswer::json(202, QJsonObject{{"message", "Sent to the owner for approval."}}),
         "Sent to the owner for approval."},
        {"held flag", FakeAnswer::json(200, QJsonObject{{"pending_approval", true}, {"id", "br_x"}}),
         "Sent to the owner for approval."},
        {"not an object", FakeAnswer::text(200, "saved"),
         "The registration could not be confirmed. Refresh to see whether the borrower was saved."},
        {"refused", FakeAnswer::json(422, QJsonObject{{"detail", "Phone already registered"}}), "Phone already registered"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so that neither a kept row nor a message from the case
        // before can satisfy the checks.
        BorrowersFixture t;
        t.f.http().on("POST", kRegister, c.answer);
        t.open();
        t.startRegistration();
        t.fillTexts();
        t.pickAll();
        t.f.click("dialogConfirmButton");
        EXPECT_EQ(t.f.snackText(), c.message);
        EXPECT_EQ(t.f.window.findChild<QDialog *>("borrowerSavingDialog"), nullptr);
        // This covers the flagged answer too: it carries an id, br_x, which must not be taken for
        // a registered borrower.
        EXPECT_TRUE(loadLocalFinanceList(t.f.state(), kBorrowers).isEmpty());
        EXPECT_TRUE(t.f.state().database().syncQueue.select().empty());
    }
}

// Traces a registration that never reached the server: the queued operation, the local row named
// after it, and the photo, which is shown from the device's own bytes.
TEST(BorrowersScreen, OfflineRegistrationIsQueuedAndListedWithItsPhoto)
{
    BorrowersFixture t;
    // A refused connection proves that the request was not delivered, which is what allows the
    // write to be queued.
    t.f.http().on("POST", kRegister, FakeAnswer::fail(FakeFailure::refused));
    t.open();
    // Takes the second branch, so that the queued location_id of loc_b cannot come from a default.
    t.startRegistration(1);
    t.fillTexts();
    t.pickAll();
    t.f.click("dialogConfirmButton");

    EXPECT_EQ(t.f.window.findChild<QDialog *>("borrowerSavingDialog"), nullptr);
    EXPECT_EQ(t.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    const auto queued = t.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].entityType, "borrower");
    // The local id is derived from the operation: an operation "abc" gives the borrower
    // "offline_borrower_abc". That ties the listed row to the queued write.
    EXPECT_EQ(queued[0].entityId, "offline_borrower_" + queued[0].operationId);
    const auto sent = t.f.http().requestsTo("POST", kRegister);
    // Only checked as not empty, because the client may try a refused connection more than once.
    ASSERT_FALSE(sent.empty());
    // The attempt and the queued operation share one key, so a later sending can be recognised as
    // the same registration.
    EXPECT_EQ(QString::fromLatin1(headerValue(sent[0].headers, "Idempotency-Key")), queued[0].operationId);
    const QJsonObject payload = jsonObjectFromText(queued[0].payloadJson);
    // The queue holds JSON text, so the files travel in it as base64. Decoding must give back the
    // picked bytes exactly.
    EXPECT_EQ(QByteArray::fromBase64(payload.value("photo_data_base64").toString().toLatin1()), pngBytes());
    EXPECT_EQ(payload.value("photo_mime").toString(), "image/png");
    EXPECT_EQ(payload.value("borrower_id_mime").toString(), "application/pdf");
    EXPECT_EQ(payload.value("guarantor_id_name").toString(), "scan");
    EXPECT_EQ(payload.value("location_id").toString(), "loc_b");

    t.f.settle();
    ASSERT_EQ(t.page->shownRows().size(), 1);
    EXPECT_EQ(t.page->shownRows()[0].borrower.value("id").toString(), queued[0].entityId);
    // The local id means nothing to the server, so the photo has to come from the device, without
    // a request for it.
    EXPECT_EQ(t.page->loadedPhoto(queued[0].entityId), std::optional<QByteArray>(pngBytes()));
    EXPECT_TRUE(t.f.http().requestsTo("GET", kBorrowers + "/" + queued[0].entityId + "/photo").empty());

    // Never edited by its local id.
    t.f.advance(4100);
    t.page->openRow(0);
    t.f.settle();
    EXPECT_EQ(t.f.snackText(), "This borrower is still waiting to sync.");
    EXPECT_FALSE(t.formOpen());
}

// Seeds one borrower for each kind of row: a late loan, a paid loan, a loan tied by name only, and
// a borrower without a name.
TEST(BorrowersScreen, RowsShowLoanFiguresAndActions)
{
    BorrowersFixture t;
    // Due dates are counted from the app's scripted clock, so the rows do not depend on the day
    // the test runs.
    const QDate today = t.f.state().clock().now().date();
    t.f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{{"late_penalty_rate", 2.5}}));
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b1"}, {"name", "Late Larry"}});
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b2"}, {"name", "Paid Paula"}, {"has_photo", true}});
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b3"}, {"name", "Name Only"}});
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b4"}, {"name", ""}});
    upsertOfflineFinanceListItem(t.f.state(), kLoans,
                                 QJsonObject{{"id", "l1"}, {"borrower_id", "b1"}, {"status", "overdue"}, {"installment_amount", 300},
                                             {"next_payment_date", today.addDays(-3).toString(Qt::ISODate)}});
    upsertOfflineFinanceListItem(t.f.state(), kLoans,
                                 QJsonObject{{"id", "l2"}, {"borrower_id", "b2"}, {"status", "paid"}, {"installment_amount", 50}});
    // This loan has no borrower_id, so it can only be matched by name. Trimmed and compared
    // without regard to case, "  NAME only " is the borrower "Name Only".
    upsertOfflineFinanceListItem(t.f.state(), kLoans,
                                 QJsonObject{{"id", "l3"}, {"borrower_name", "  NAME only "}, {"status", "active"},
                                             {"installment_amount", 40}, {"next_payment_date", today.addDays(5).toString(Qt::ISODate)}});
    t.f.http().on("GET", kBorrowers + "/b2/photo", FakeAnswer::empty(200));
    t.open();

    const QList<BorrowerRow> rows = t.page->shownRows();
    ASSERT_EQ(rows.size(), 4);
    // Looked up by id, so the checks do not rest on the order of the list. An id that is missing
    // would give an empty row, and its checks would fail.
    QHash<QString, BorrowerRow> byId;
    for (const BorrowerRow &row : rows)
        byId.insert(row.borrower.value("id").toString(), row);
    EXPECT_TRUE(byId["b1"].overdue);
    // The fine is the rate applied once to the instalment: 300 x 2.5 / 100 = 7.5. The three days
    // of delay do not multiply it.
    EXPECT_TRUE(byId["b1"].lines.contains("Late fine (2.5%): TZS 7.5"));
    EXPECT_FALSE(byId["b3"].openLoans.isEmpty());
    EXPECT_TRUE(byId["b3"].lines.contains("Next amount: TZS 40"));
    // A paid loan does not count as open, so its instalment of 50 is not shown as a next amount.
    EXPECT_TRUE(byId["b2"].lines.contains("No active loan"));
    EXPECT_EQ(byId["b4"].letter, "?");
    // One photo load, for the borrower with a photo; its empty answer keeps the letter.
    EXPECT_EQ(t.page->photoLoadsStarted(), 1);
    EXPECT_EQ(t.f.http().requestsTo("GET", kBorrowers + "/b2/photo").size(), 1u);
    EXPECT_FALSE(t.page->loadedPhoto("b2").has_value());
    // The empty answer counts as an answer: reloading the page must not ask for the same photo
    // again.
    t.page->reload();
    t.f.settle();
    EXPECT_EQ(t.f.http().requestsTo("GET", kBorrowers + "/b2/photo").size(), 1u);

    // A tap on the borrower without an open loan opens the edit form.
    QListView *list = t.page->borrowerList();
    // The position in shownRows() is used as the model's row number, so both have to keep the same
    // order. If the borrower were not found, -1 would give an invalid index and the click would
    // open no form.
    int paula = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].borrower.value("id") == QJsonValue("b2"))
            paula = i;
    const QRect rect = list->visualRect(list->model()->index(paula, 0));
    // Item views take mouse events at their viewport, and visualRect is given in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 100, rect.center().y()));
    t.f.settle();
    EXPECT_TRUE(t.formOpen());
    EXPECT_EQ(t.f.textOf("borrowerNameField"), "Paid Paula");
    t.f.click("dialogCancelButton");
}

// The settings only supply the fine's rate. Without them the row is still overdue but has no fine
// line, and registering still gets as far as the branch picker.
TEST(BorrowersScreen, AFailedSettingsReadStillListsAndRegisters)
{
    BorrowersFixture t;
    t.f.http().on("GET", kSettings, FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}));
    upsertOfflineFinanceListItem(t.f.state(), kBorrowers, QJsonObject{{"id", "b1"}, {"name", "Late Larry"}});
    upsertOfflineFinanceListItem(t.f.state(), kLoans,
                                 QJsonObject{{"id", "l1"}, {"borrower_id", "b1"}, {"status", "overdue"}, {"installment_amount", 300},
                                             {"days_overdue", 3}, {"next_payment_date", "2020-01-01"}});
    t.open();
    EXPECT_EQ(t.page->view(), ShellPage::View::Content);
    ASSERT_EQ(t.page->shownRows().size(), 1);
    EXPECT_TRUE(t.page->shownRows()[0].overdue);
    EXPECT_TRUE(t.page->shownRows()[0].lines.filter("Late fine").isEmpty());
    t.f.click("registerBorrowerButton");
    EXPECT_NE(t.f.window.findChild<QDialog *>("borrowerBranchDialog"), nullptr);
    t.f.click("branchCancelButton");
}

// Editing can take two requests, a PATCH for the details and an upload for newly picked files. The
// pass without a new photo shows that the second one is left out.
TEST(BorrowersScreen, EditingSendsThePatchAndOnlyTheNewDocuments)
{
    // The three has_ flags stand in for files picked in the form: with them set, the confirm
    // button is enabled from the start.
    const QJsonObject held{{"id", "br_7"},         {"name", "Neema Said"},      {"phone", "+255713100001"},
                           {"id_number", "ID-1"},  {"guarantor_name", "Juma"},  {"guarantor_phone", "+255713100009"},
                           {"guarantor_id_number", "G-1"}, {"location_id", "loc_a"}, {"has_photo", true},
                           {"has_borrower_id", true}, {"has_guarantor_id", true}, {"requested_amount", 5000}};
    for (const bool newPhoto : {false, true}) {
        SCOPED_TRACE(newPhoto ? "new photo" : "details only");
        BorrowersFixture t;
        upsertOfflineFinanceListItem(t.f.state(), kBorrowers, held);
        // A changed copy serves as the answer to both requests, so the phone read back at the end
        // is right whichever of them was stored last.
        QJsonObject updated = held;
        updated.insert("phone", "+255700000000");
        t.f.http().on("PATCH", kBorrowers + "/br_7", FakeAnswer::json(200, updated));
        t.f.http().on("POST", kBorrowers + "/br_7/documents", FakeAnswer::json(200, updated));
        t.f.http().on("GET", kBorrowers + "/br_7/photo", FakeAnswer::empty(404));
        t.open();
        t.page->openRow(0);
        t.f.settle();
        ASSERT_TRUE(t.formOpen());
        EXPECT_TRUE(t.confirmEnabled()); // all three documents are held
        EXPECT_EQ(t.f.textOf("photoFileLabel"), "Photo already saved");
        t.type("borrowerPhoneField", "+255700000000");
        if (newPhoto)
            t.pick("photo", "new.png", pngBytes());
        t.f.click("dialogConfirmButton");

        const auto patches = t.f.http().requestsTo("PATCH", kBorrowers + "/br_7");
        ASSERT_EQ(patches.size(), 1u);
        const QJsonObject body = QJsonDocument::fromJson(patches[0].body).object();
        EXPECT_EQ(body.value("phone").toString(), "+255700000000");
        EXPECT_EQ(body.value("location_id").toString(), "loc_a");
        // The test never touches the amount, so 5000 has to be carried over from the held row; an
        // edit must not reset it to 0.
        EXPECT_EQ(body.value("requested_amount").toDouble(), 5000);
        const auto uploads = t.f.http().requestsTo("POST", kBorrowers + "/br_7/documents");
        // Has to be an ASSERT: the lines below index uploads[0], which does not exist if nothing
        // was sent.
        ASSERT_EQ(uploads.size(), newPhoto ? 1u : 0u);
        if (newPhoto) {
            // One Content-Disposition means one part: the two ID files already held are not sent
            // again.
            EXPECT_EQ(uploads[0].body.count("Content-Disposition"), 1);
            EXPECT_TRUE(uploads[0].body.contains("name=\"photo\"; filename=\"new.png\""));
        }
        EXPECT_EQ(t.f.snackText(), "Borrower details saved.");
        EXPECT_EQ(keptBorrower(t, "br_7").value("phone").toString(), "+255700000000");
    }
}

// Unlike a registration, an edit is never held back for later. When it is not confirmed, the queue
// stays empty and the kept row keeps its old name.
TEST(BorrowersScreen, EditingNeedsTheServer)
{
    // The server's detail is shown if there is one; with no connection, or an answer that is not
    // an object, the general message takes its place.
    struct Case {
        const char *what;
        FakeAnswer answer;
        QString message;
    } cases[] = {
        {"no connection", FakeAnswer::fail(FakeFailure::refused), "Could not update borrower"},
        {"not an object", FakeAnswer::text(200, "ok"), "Could not update borrower"},
        {"refused", FakeAnswer::json(422, QJsonObject{{"detail", "Name taken"}}), "Name taken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BorrowersFixture t;
        const QJsonObject held{{"id", "br_7"}, {"name", "Neema Said"}, {"id_number", "ID-1"}, {"guarantor_name", "Juma"},
                               {"guarantor_phone", "+255713100009"}, {"guarantor_id_number", "G-1"},
                               {"has_borrower_id", true}, {"has_guarantor_id", true}, {"has_photo", true}};
        upsertOfflineFinanceListItem(t.f.state(), kBorrowers, held);
        t.f.http().on("PATCH", kBorrowers + "/br_7", c.answer);
        t.open();
        t.page->openRow(0);
        t.f.settle();
        t.type("borrowerNameField", "Neema S. Said");
        t.f.click("dialogConfirmButton");
        EXPECT_EQ(t.f.snackText(), c.message);
        EXPECT_TRUE(t.f.state().database().syncQueue.select().empty());
        // The row may change only from a confirmed answer, so the typed "Neema S. Said" must not
        // appear here.
        EXPECT_EQ(keptBorrower(t, "br_7").value("name").toString(), "Neema Said");
    }
}

// A registration confirmed while the connection is still trying belongs to the
// write road: closing the page, or opening another business, before the
// answer neither loses it nor files it elsewhere. Meanwhile the register
// button waits, showing it, so a second registration cannot start over it.
TEST(BorrowersScreen, ARegistrationOutlivesItsPageAndStaysWithItsBusiness)
{
    for (const bool closePage : {true, false}) {
        SCOPED_TRACE(closePage ? "page closed" : "business switched");
        BorrowersFixture t;
        // Unlike a refusal, this failure comes only when the clock is moved, which leaves time to
        // close the page or switch business while the write is under way.
        t.f.http().on("POST", kRegister, FakeAnswer::fail(FakeFailure::connectTimeout));
        t.open();
        t.startRegistration();
        t.fillTexts();
        t.pickAll();
        t.f.click("dialogConfirmButton");
        EXPECT_NE(t.f.window.findChild<QDialog *>("borrowerSavingDialog"), nullptr);
        QPushButton *again = t.button("registerBorrowerButton");
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->isEnabled());
        EXPECT_EQ(again->text(), "Saving…");
        // A click on the disabled button must do nothing; an open branch picker would be the start
        // of a second registration.
        t.f.click("registerBorrowerButton");
        EXPECT_EQ(t.f.window.findChild<QComboBox *>("borrowerBranchPicker"), nullptr);

        // After the delete, t.page is dangling and must not be used again; the checks below go
        // through the window, the state and the server.
        if (closePage)
            delete t.page;
        else
            t.f.signIn("b2");
        t.f.settle();
        // Two steps, because the second try starts only when the first has given up: 2 x 12 s on
        // the manual clock.
        t.f.advance(kConnectTimeoutMs);
        t.f.advance(kConnectTimeoutMs);

        // One write, its connection tried twice, every attempt under the key
        // that became the queued operation's id.
        const auto sent = t.f.http().requestsTo("POST", kRegister);
        ASSERT_EQ(sent.size(), 2u);
        const auto queued = t.f.state().database().syncQueue.select();
        ASSERT_EQ(queued.size(), 1u);
        // The write keeps the business it was started in, although "b2" is signed in by now in the
        // second pass.
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "borrower");
        for (const auto &attempt : sent)
            EXPECT_EQ(QString::fromLatin1(headerValue(attempt.headers, "Idempotency-Key")), queued[0].operationId);
        // Counts the matches instead of stopping at the first, so a row filed twice fails as
        // surely as one that is missing.
        int kept = 0;
        for (const QJsonObject &row : OfflineFinanceStore::loadList(t.f.state(), "b1", kBorrowers))
            kept += row.value("id").toString() == queued[0].entityId ? 1 : 0;
        EXPECT_EQ(kept, 1);
        for (const QJsonObject &row : OfflineFinanceStore::loadList(t.f.state(), "b2", kBorrowers))
            EXPECT_NE(row.value("id").toString(), queued[0].entityId);
        // Only the pass that switched business still has a page with this button, and it must be
        // usable again once the write has ended.
        if (!closePage) {
            EXPECT_TRUE(t.button("registerBorrowerButton")->isEnabled());
        }
    }
}

TEST(BorrowersScreen, AnAnsweredRegistrationIsSentOnceAndQueuesNothing)
{
    BorrowersFixture t;
    const QJsonObject saved{{"id", "br_new"}, {"name", "Amina Juma"}, {"location_id", "loc_a"}};
    // The delay leaves the request open for half a second, so the second click falls while the
    // first registration is still waiting.
    t.f.http().on("POST", kRegister, FakeAnswer::json(201, saved).after(500));
    t.open();
    t.startRegistration();
    t.fillTexts();
    t.pickAll();
    t.f.click("dialogConfirmButton");
    // Pressed during the wait; the single request counted below shows that it started nothing.
    t.f.click("registerBorrowerButton");
    t.f.advance(500);
    EXPECT_EQ(t.f.http().requestsTo("POST", kRegister).size(), 1u);
    EXPECT_TRUE(t.f.state().database().syncQueue.select().empty());
    EXPECT_EQ(t.f.snackText(), "Borrower registered. You can now select them for a loan.");
    EXPECT_TRUE(t.button("registerBorrowerButton")->isEnabled());
}
