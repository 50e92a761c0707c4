// A contract card's actions as a person uses them, against a scripted
// server: the cash history with its reversals and export, editing, ending
// and extending an agreement, also offline and when held for approval.

#include "accommodation/AccommodationTestSupport.h"
#include "core/AppState.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "net/ApiTypes.h"
#include "support/FakeTransport.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScreenFixture.h"
#include "support/TileClicks.h"
#include "transport/TransportTestSupport.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/ExportShare.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Exercises the contracts screen with canned HTTP answers, a fixed clock and scripted dialogs.
// Each test builds an Actions fixture around one contract row, registers the answers for the
// endpoints it needs, queues the dialog replies and then runs a page action. Results are checked
// from several sides: the request bodies, the dialogs and snack texts, the rows on screen, the
// number of list reloads and the operations left in the offline queue. Answers and replies have to
// be in place before the action that uses them.
const QString kActionContracts = QStringLiteral("/api/v1/accommodation/contracts");
const QString kActionUnits = QStringLiteral("/api/v1/accommodation/units");

// Phone and WhatsApp number are the same here, which the edit form and the share dialog tests rely
// on. The rate is 60000 for a hotel row and 400 for a rental row.
QJsonObject contractRow(const QString &id, const QString &name, bool hotel, const QString &start, const QString &end,
                        const QString &status = QStringLiteral("active"))
{
    return QJsonObject{{"id", id},
                       {"occupant_name", name},
                       {"occupant_phone", "+255712000111"},
                       {"occupant_whatsapp_phone", "+255712000111"},
                       {"unit_id", "u1"},
                       {"unit_name", "101"},
                       {"property_id", "p1"},
                       {"property_name", "Lake View"},
                       {"mode", hotel ? "hotel" : "rental"},
                       {"rate", hotel ? 60000 : 400},
                       {"deposit", 0},
                       {"status", status},
                       {"start_date", start},
                       {"end_date", end}};
}

QJsonObject paymentRow(const QString &id, double amount)
{
    return QJsonObject{{"id", id}, {"amount", amount}, {"method", "cash"}, {"payment_type", "rent"}, {"payment_date", "2024-02-01"}};
}

// The total is summed from the payments given, so the header and rows agree: 500 and 300 give 800.
// One fully paid month is included whatever the payments are.
QJsonObject ledgerOf(const QString &occupant, QJsonArray payments)
{
    double total = 0;
    for (const QJsonValue &p : payments)
        total += p.toObject().value("amount").toDouble();
    return QJsonObject{{"occupant_name", occupant},
                       {"total_received", total},
                       {"months", QJsonArray{QJsonObject{{"month", "2024-01-01"}, {"paid", 400}, {"due", 400}, {"status", "paid"}}}},
                       {"payments", payments}};
}

QJsonObject bodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// Holds everything one test needs. The platform recorder and export folder are declared after the
// screen fixture, so they are destroyed before it; the pages therefore have to be closed in the
// destructor body, while both still exist.
struct Actions {
    ScreenFixture f;
    AccommodationContractsScreen *page = nullptr;
    QJsonObject contract;
    QTemporaryDir root;
    RecordingPlatformServices platform;

    Actions(bool hotel, QJsonObject row) : contract(row)
    {
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        // Fixes today at 6 March 2024, which the end date picker's expected dates are worked out
        // from.
        f.clock().setNow(localTime(2024, 3, 6, 10));
        ExportShareHost::install(&f.window, platform, root.path());
        // The list and unit answers are registered before the screen is shown, so its first load
        // finds them. The list holds the single row under test.
        f.http().on("GET", kActionContracts, FakeAnswer::json(200, QJsonArray{row}));
        f.http().on("GET", kActionUnits, FakeAnswer::json(200, QJsonArray{}));
        page = f.show(new AccommodationContractsScreen(f.state(), hotel));
        f.settle();
    }
    ~Actions() { f.closePages(); }

    QString id() const { return contract.value("id").toString(); }
    // Builds the contract's endpoint, for example the contracts path followed by /c1/ledger for
    // the tail "/ledger".
    QString path(const QString &tail = {}) const { return kActionContracts + "/" + id() + tail; }
    // Settles up to 50 times while looking for a visible dialog of that name, then gives up with
    // nullptr.
    QDialog *dialog(const QString &name)
    {
        for (int i = 0; i < 50; ++i) {
            for (QDialog *d : f.window.findChildren<QDialog *>(name))
                if (d->isVisible())
                    return d;
            f.settle();
        }
        return nullptr;
    }
    // A failed ASSERT in here returns from this helper alone; the calling test carries on with its
    // next line.
    void clickIn(QDialog *dialog, const QString &button)
    {
        ASSERT_NE(dialog, nullptr);
        auto *found = dialog->findChild<QPushButton *>(button);
        ASSERT_NE(found, nullptr) << button.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
        f.settle();
    }
    // Returns -1 when there is no such list, so a list that was never built cannot pass for one
    // with no rows.
    int rows(const QString &list) const
    {
        const auto *view = f.window.findChild<RecordTileView *>(list);
        return view ? view->model()->rowCount() : -1;
    }
};

} // namespace

// ---- Cash history

TEST(ContractActions, TwoReversalsUpdateTheSheetAndCloseReloadsTheListOnce)
{
    Actions a(false, contractRow("c1", "Neema Juma", false, "2024-01-01", "2024-12-31"));
    // The ledger is read three times: on opening, then after each reversal. The last answer has
    // neither payments nor months, which brings up both empty texts further down.
    a.f.http().onSequence("GET", a.path("/ledger"),
                          {FakeAnswer::json(200, ledgerOf("Neema Juma", {paymentRow("p1", 500), paymentRow("p2", 300)})),
                           FakeAnswer::json(200, ledgerOf("Neema Juma", {paymentRow("p2", 300)})),
                           FakeAnswer::json(200, QJsonObject{{"occupant_name", "Neema Juma"}})});
    a.f.http().on("POST", "/api/v1/accommodation/payments/p1/reverse", FakeAnswer::json(200, QJsonObject{}));
    a.f.http().on("POST", "/api/v1/accommodation/payments/p2/reverse", FakeAnswer::json(200, QJsonObject{}));
    runAction(a.page, a.page->showLedger(a.contract));
    QDialog *sheet = a.dialog("contractLedgerSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(a.f.textOf("ledgerTotal"), "Total cash received: TZS 800 · 2 payments");
    EXPECT_EQ(a.rows("ledgerPayments"), 2);
    EXPECT_EQ(tileOf(a.f, "ledgerMonths", 0).trailing, "PAID");
    // Each list is as tall as its rows: no small scroll box over empty room.
    for (const char *name : {"ledgerPayments", "ledgerMonths"}) {
        auto *list = a.f.find<RecordTileView>(name);
        ASSERT_NE(list, nullptr);
        // The expected height is the sum of the row heights. The list may exceed it by its frame
        // on both sides plus 4 pixels, but may not be shorter.
        int rows = 0;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            rows += list->sizeHintForRow(i);
        EXPECT_GE(list->height(), rows) << name;
        EXPECT_LE(list->height(), rows + 2 * list->frameWidth() + 4) << name;
    }

    // Attached after the first load has settled, so that load is not counted.
    QSignalSpy loads(a.page, &ShellPage::loadFinished);
    a.f.dialogs->answerConfirm(true);
    clickTileButton(a.f, "ledgerPayments", 0);
    EXPECT_EQ(a.f.dialogs->lastConfirm.title, "Delete this payment?");
    EXPECT_EQ(a.f.dialogs->lastConfirm.message,
              "Remove TZS 500 from Neema Juma's cash history?\n\nThis undoes the payment and its month coverage. You can "
              "record the correct payment afterwards.");
    EXPECT_EQ(a.f.snackText(), "Payment TZS 500 deleted.");
    EXPECT_EQ(a.rows("ledgerPayments"), 1);

    a.f.advance(5000);
    a.f.dialogs->answerConfirm(true);
    // Row 0 is now the 300 payment, since the re-read ledger no longer holds the 500 one.
    clickTileButton(a.f, "ledgerPayments", 0);
    EXPECT_EQ(a.f.snackText(), "Payment TZS 300 deleted.");
    EXPECT_TRUE(a.f.shows("ledgerPaymentsEmpty"));
    EXPECT_EQ(a.f.textOf("ledgerPaymentsEmpty"), "No separate cash payments found yet for this tenancy.");
    EXPECT_EQ(a.f.textOf("ledgerMonthsEmpty"), "No Rent Months Recorded Yet");

    // Closing reloads the list once for both reversals.
    const int before = loads.count();
    // The baseline was taken after both reversals, so exactly one further load must come from
    // closing the sheet, not one per reversal.
    a.clickIn(sheet, "dialogCancelButton");
    EXPECT_EQ(loads.count(), before + 1);
}

// Once the server has accepted the reversal, a failed re-read must not make it look undone, or the
// user might try to delete the same payment again.
TEST(ContractActions, AReversalTheServerTookCountsAsDoneWhenTheReReadFails)
{
    Actions a(false, contractRow("c1", "Neema Juma", false, "2024-01-01", "2024-12-31"));
    // The second read, made after the reversal, answers with an error, so the sheet gets no fresh
    // ledger to show.
    a.f.http().onSequence("GET", a.path("/ledger"),
                          {FakeAnswer::json(200, ledgerOf("Neema Juma", {paymentRow("p1", 500), paymentRow("p2", 300)})),
                           FakeAnswer::json(500, QJsonObject{{"detail", "Ledger is busy"}})});
    a.f.http().on("POST", "/api/v1/accommodation/payments/p1/reverse", FakeAnswer::json(200, QJsonObject{}));
    runAction(a.page, a.page->showLedger(a.contract));
    QDialog *sheet = a.dialog("contractLedgerSheet");
    ASSERT_NE(sheet, nullptr);
    QSignalSpy loads(a.page, &ShellPage::loadFinished);
    a.f.dialogs->answerConfirm(true);
    clickTileButton(a.f, "ledgerPayments", 0);
    // With no new ledger the sheet has to drop the reversed row itself and work out the total: 800
    // less 500 leaves 300, and the count changes to the singular "1 payment".
    EXPECT_EQ(a.rows("ledgerPayments"), 1);
    EXPECT_EQ(tileOf(a.f, "ledgerPayments", 0).title, "TZS 300");
    EXPECT_EQ(a.f.textOf("ledgerTotal"), "Total cash received: TZS 300 · 1 payment");
    const QString told = a.f.snackText();
    // One message carries both outcomes, the deletion first. The match stops before the error's
    // own text, which is not pinned here.
    EXPECT_TRUE(told.startsWith("Payment TZS 500 deleted.\nCould not reload cash history: ")) << told.toStdString();
    const int before = loads.count();
    a.clickIn(sheet, "dialogCancelButton");
    // The contract list is still reloaded on closing, because the payment did change on the
    // server.
    EXPECT_EQ(loads.count(), before + 1);
}

// A reversal needs the server's answer. Unlike ending or extending a contract, it is not stored
// for later, so the row stays and the user is told at once.
TEST(ContractActions, AReversalWithoutConnectionIsToldAndNothingIsQueued)
{
    Actions a(false, contractRow("c1", "Neema Juma", false, "2024-01-01", "2024-12-31"));
    a.f.http().on("GET", a.path("/ledger"), FakeAnswer::json(200, ledgerOf("Neema Juma", {paymentRow("p1", 500)})));
    a.f.http().on("POST", "/api/v1/accommodation/payments/p1/reverse", FakeAnswer::fail(FakeFailure::refused));
    runAction(a.page, a.page->showLedger(a.contract));
    QDialog *sheet = a.dialog("contractLedgerSheet");
    ASSERT_NE(sheet, nullptr);
    QSignalSpy loads(a.page, &ShellPage::loadFinished);
    a.f.dialogs->answerConfirm(true);
    clickTileButton(a.f, "ledgerPayments", 0);
    EXPECT_TRUE(a.f.snackText().startsWith("Could not delete payment: ")) << a.f.snackText().toStdString();
    EXPECT_EQ(a.rows("ledgerPayments"), 1);
    EXPECT_TRUE(a.f.state().database().pendingOperationsFor("b1", "u1").empty());
    a.clickIn(sheet, "dialogCancelButton");
    // Nothing was reversed, so closing the sheet has no reason to reload the contracts.
    EXPECT_EQ(loads.count(), 0);
}

// The occupant's name becomes part of the file name, so a name holding a path separator must not
// move the file to another folder.
TEST(ContractActions, RentHistoryExportStaysInsideTheExportFolder)
{
    // Used as it stands, "../x" would step up one folder. The slash is turned into an underscore
    // and the dots stay, giving "rent-history-.._x.pdf".
    Actions a(false, contractRow("c1", "../x", false, "2024-01-01", "2024-12-31"));
    a.f.http().on("GET", a.path("/ledger"), FakeAnswer::json(200, ledgerOf("../x", {paymentRow("p1", 500)})));
    runAction(a.page, a.page->showLedger(a.contract));
    a.clickIn(a.dialog("contractLedgerSheet"), "contractLedgerExport");
    QDialog *choice = a.dialog("exportChoiceDialog");
    ASSERT_NE(choice, nullptr);
    // The contract's WhatsApp number is offered though the ledger had none.
    EXPECT_NE(choice->findChild<QPushButton *>("exportWhatsAppButton"), nullptr);
    // Clicks near the left edge, where the box itself sits; the default click at the centre of a
    // wide check box can land beyond its clickable area.
    QTest::mouseClick(choice->findChild<QCheckBox *>("exportPdfCheck"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(choice->findChild<QPushButton *>("exportDownloadButton"), Qt::LeftButton);
    const QString folder = a.root.path() + "/Kivo Revaz";
    // The file may appear some event rounds after the click, so this settles up to 100 times and
    // stops as soon as the folder holds a file.
    for (int i = 0; i < 100 && QDir(folder).entryList(QDir::Files).isEmpty(); ++i)
        a.f.settle();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"rent-history-.._x.pdf"});
    // Lists files and not folders, so the export folder itself does not count; a file written
    // beside it would.
    EXPECT_EQ(QDir(a.root.path()).entryList(QDir::Files), QStringList());
}

// ---- Editing and ending

TEST(ContractActions, EditSendsWhatWasTypedWithTheRateUnchanged)
{
    Actions a(true, contractRow("c1", "Amina", true, "2024-03-05", "2024-03-08"));
    a.f.http().on("PUT", a.path(), FakeAnswer::json(200, QJsonObject{{"id", "c1"}}));
    runAction(a.page, a.page->editContract(a.contract));
    a.f.settle();
    AppForm *form = openForm(a.f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Edit guest booking");
    // The form shows the rate formatted with currency and separator, while the request further
    // down must still carry the plain number 60000.
    EXPECT_EQ(a.f.textOf("contractEditRate"), "TZS 60,000");
    // Ticked at the start because the row's phone and WhatsApp numbers are equal.
    EXPECT_TRUE(form->findChild<QCheckBox *>("contractEditSameWhatsApp")->isChecked());
    EXPECT_EQ(form->findChild<QCheckBox *>("contractEditUseDeposit"), nullptr);
    // The surrounding spaces are deliberate: the request is expected to carry the text exactly as
    // typed, untrimmed.
    typeInto(form, "contractEditName", " Amina Hassan ");
    typeInto(form, "contractEditPhone", " +255 713 000 222 ");
    // A start moved past the end takes the end to the next day.
    form->setDate("contractEditStart", QDate(2024, 3, 9));
    EXPECT_EQ(form->date("contractEditEnd"), QDate(2024, 3, 10));
    QSignalSpy loads(a.page, &ShellPage::loadFinished);
    QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    a.f.settle();
    const auto puts = a.f.http().requestsTo("PUT", a.path());
    ASSERT_EQ(puts.size(), 1u);
    const QJsonObject sent = bodyOf(puts.back());
    EXPECT_EQ(sent.value("occupant_name").toString(), " Amina Hassan ");
    EXPECT_EQ(sent.value("occupant_phone").toString(), " +255 713 000 222 ");
    // The WhatsApp number was not typed. It follows the new phone number because the "same" box
    // stayed ticked.
    EXPECT_EQ(sent.value("occupant_whatsapp_phone").toString(), " +255 713 000 222 ");
    EXPECT_EQ(sent.value("start_date").toString(), "2024-03-09");
    EXPECT_EQ(sent.value("end_date").toString(), "2024-03-10");
    EXPECT_EQ(sent.value("rate").toInt(), 60000);
    EXPECT_EQ(sent.value("deposit").toDouble(), 0);
    // The key lets a server recognise a repeated send of the same edit, so the request must not go
    // out without one.
    EXPECT_FALSE(headerValue(puts.back().headers, "Idempotency-Key").isEmpty());
    EXPECT_GE(loads.count(), 1);
}

// Covers a 202 answer, meaning the edit is held for approval, and two refusals. None of them may
// reload the list or leave an operation in the offline queue.
TEST(ContractActions, HeldOrRefusedEditsChangeNothing)
{
    // An entry with a form error expects the form to stay open showing it; one with an empty form
    // error expects the snack text instead.
    struct Case {
        const char *name;
        FakeAnswer answer;
        QString formError;
        QString snack;
    };
    // The server's detail text is shown when there is one. The 500 answer has an empty body, so
    // the form falls back to its own general message.
    const std::vector<Case> cases = {
        {"held", FakeAnswer::json(202, QJsonObject{{"message", "Sent to the owner for approval."}}), "", "Sent to the owner for approval."},
        {"refused with detail", FakeAnswer::json(422, QJsonObject{{"detail", "This agreement is closed"}}), "This agreement is closed", ""},
        {"refused", FakeAnswer::json(500, QJsonObject{}), "Could not update this agreement.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Actions a(false, contractRow("c1", "Neema", false, "2024-01-01", "2024-12-31"));
        a.f.http().on("PUT", a.path(), c.answer);
        runAction(a.page, a.page->editContract(a.contract));
        a.f.settle();
        AppForm *form = openForm(a.f.window);
        ASSERT_NE(form, nullptr);
        typeInto(form, "contractEditName", "Neema Juma"); // a change, so that there is something to send
        QSignalSpy loads(a.page, &ShellPage::loadFinished);
        QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
        a.f.settle();
        EXPECT_EQ(loads.count(), 0);
        if (!c.formError.isEmpty()) {
            // The form must still be open, so what was typed is not lost. It is then cancelled so
            // that no dialog is left when the fixture is torn down.
            ASSERT_NE(openForm(a.f.window), nullptr);
            EXPECT_EQ(form->formError(), c.formError);
            QTest::mouseClick(form->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
            a.f.settle();
        } else {
            EXPECT_EQ(a.f.snackText(), c.snack);
        }
        // The server did answer in each case, so there is nothing to retry later and the queue
        // stays empty.
        EXPECT_TRUE(a.f.state().database().pendingOperationsFor("b1", "u1").empty());
    }
}

// Such a contract exists on the device but not yet on the server, so a request about its id would
// have nothing to act on. Editing, ending and extending must each stop before opening a form or
// dialog.
TEST(ContractActions, AContractStillWaitingToSyncIsNotChangedThroughTheServer)
{
    // The id beginning with "offline_" marks the row as unsynced; its other fields are like those
    // of an ordinary contract.
    const QJsonObject local = contractRow("offline_7", "Neema", false, "2024-01-01", "2024-12-31");
    for (int action = 0; action < 3; ++action) {
        SCOPED_TRACE(action);
        Actions a(false, local);
        a.f.http().clearRequests();
        // Only the branch picked by the index is evaluated, so each fixture runs one action: 0
        // edits, 1 ends and 2 extends.
        QCoro::Task<void> task = action == 0 ? a.page->editContract(local)
                               : action == 1 ? a.page->endContract(local)
                                             : a.page->extend(local);
        runAction(a.page, std::move(task));
        a.f.settle();
        EXPECT_EQ(a.f.snackText(), "This agreement is still waiting to sync.");
        EXPECT_EQ(openForm(a.f.window), nullptr);
        EXPECT_TRUE(a.f.dialogs->calls.empty());
        EXPECT_TRUE(a.f.http().requestsTo("POST", a.path("/end")).empty());
    }
}

TEST(ContractActions, EndPickerOpensOnAComingStartOrToday)
{
    // A guest checks out a night after check-in at the earliest; a tenancy
    // may end on its first day.
    struct Case {
        bool hotel;
        QString start;
        QDate opens;
        QDate first;
    };
    // The picker opens on the later of today, 6 March, and the first allowed date. A hotel stay
    // from 1 January may end from 2 January, so it opens on today; one starting today may end from
    // the 7th, so it opens there. The tenancy from 13 March opens on that same day.
    const Case cases[] = {{true, "2024-03-13", QDate(2024, 3, 14), QDate(2024, 3, 14)},
                          {true, "2024-01-01", QDate(2024, 3, 6), QDate(2024, 1, 2)},
                          {true, "2024-03-06", QDate(2024, 3, 7), QDate(2024, 3, 7)},
                          {false, "2024-03-13", QDate(2024, 3, 13), QDate(2024, 3, 13)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        Actions a(c.hotel, contractRow("c1", "Amina", c.hotel, c.start, "2024-04-20"));
        // An empty answer stands for a cancelled picker, so no end request may follow.
        a.f.dialogs->answerDate(std::nullopt);
        runAction(a.page, a.page->endContract(a.contract));
        a.f.settle();
        EXPECT_EQ(a.f.dialogs->lastDate.initial, c.opens);
        EXPECT_EQ(a.f.dialogs->lastDate.firstDate, c.first);
        EXPECT_TRUE(a.f.http().requestsTo("POST", a.path("/end")).empty());
    }
}

// When the connection is refused, the end is queued and the local row is changed straight away, so
// the user sees the result without waiting for a sync.
TEST(ContractActions, EndingOfflineMovesTheCardToInactiveAtOnce)
{
    Actions a(false, contractRow("c1", "Neema", false, "2024-01-01", "2024-12-31"));
    a.f.http().on("POST", a.path("/end"), FakeAnswer::fail(FakeFailure::refused));
    a.f.dialogs->answerDate(QDate(2024, 3, 10));
    a.f.dialogs->answerConfirm(true);
    runAction(a.page, a.page->endContract(a.contract));
    a.f.settle();
    EXPECT_EQ(a.f.dialogs->lastConfirm.title, "Tenant moved out?");
    EXPECT_EQ(a.f.dialogs->lastConfirm.confirmLabel, "Confirm moved out");
    const auto posts = a.f.http().requestsTo("POST", a.path("/end"));
    // Demands at least one attempt and leaves the number open; the last one's body is compared.
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(bodyOf(posts.back()), (QJsonObject{{"end_date", "2024-03-10"}, {"note", "Tenancy ended"}}));
    const std::vector<SyncQueueData> queued = a.f.state().database().pendingOperationsFor("b1", "u1");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "end");
    EXPECT_EQ(a.page->shownRowCount(), 0); // the default filter shows open contracts only
    a.page->setStatusFilter("inactive");
    ASSERT_EQ(a.page->shownRowCount(), 1);
    // The status is already "ended" although the chosen date, 10 March, is four days ahead of the
    // fixed clock. The inactive filter takes that status in.
    EXPECT_EQ(a.page->shownRowAt(0).value("status").toString(), "ended");
}

// ---- Extending

TEST(ContractActions, HotelExtensionSendsDaysAndShowsTheServersEnd)
{
    struct Case {
        const char *name;
        QJsonObject answer;
        QString shown;
    };
    // The first answer has no end date, so the dialog has to compute it: 20 April plus 2 days is
    // 22 April. In the second the server returns 25 April, which wins over the computed date.
    const std::vector<Case> cases = {
        {"computed", QJsonObject{{"id", "c1"}}, "22 Apr 2024"},
        {"server's own", QJsonObject{{"id", "c1"}, {"end_date", "2024-04-25"}}, "25 Apr 2024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Actions a(true, contractRow("c1", "Amina", true, "2024-03-05", "2024-04-20"));
        a.f.http().on("POST", a.path("/extend"), FakeAnswer::json(200, c.answer));
        // The message is blank on purpose. The saved dialog then shows the short default, "Your
        // stay has been extended.", and not the longer text the form was prefilled with.
        a.f.dialogs->answerForm(QStringList{"2", "  "});
        runAction(a.page, a.page->extend(a.contract));
        a.f.settle();
        EXPECT_EQ(a.f.dialogs->lastForm.title, "Extend hotel stay");
        EXPECT_EQ(a.f.dialogs->lastForm.fields.at(0).label, "Additional days");
        EXPECT_EQ(a.f.dialogs->lastForm.fields.at(1).initial, "Your stay has been extended. Thank you.");
        const auto posts = a.f.http().requestsTo("POST", a.path("/extend"));
        ASSERT_EQ(posts.size(), 1u);
        // Both counts are sent, with the one that does not apply set to 0. The message is absent
        // from the body, as it serves for sharing.
        EXPECT_EQ(bodyOf(posts.back()), (QJsonObject{{"months", 0}, {"days", 2}}));
        QDialog *saved = a.dialog("contractExtensionSaved");
        ASSERT_NE(saved, nullptr);
        // The extension starts where the stay used to end, on 20 April, not on the original
        // check-in date.
        EXPECT_EQ(a.f.textOf("extensionStartsValue"), "20 Apr 2024");
        EXPECT_EQ(a.f.textOf("extensionNewEndValue"), c.shown);
        ASSERT_NE(qobject_cast<AppFormDialog *>(saved), nullptr);
        EXPECT_EQ(qobject_cast<AppFormDialog *>(saved)->title(), "Stay Extension Saved");
        EXPECT_EQ(a.f.textOf("extensionMessageText"), "Your stay has been extended.");
        EXPECT_EQ(a.f.textOf("extensionSharePhone"), "Share with WhatsApp / phone: +255712000111");
        a.clickIn(saved, "dialogCancelButton");
    }
}

// Adding a month to a date at the end of a month must land on a real day. 31 January 2024 plus one
// month becomes 29 February, the last day of that month in a leap year.
TEST(ContractActions, RentalExtensionOfflineEndsOnTheMonthsLastDay)
{
    Actions a(false, contractRow("c1", "Neema", false, "2023-01-31", "2024-01-31"));
    a.f.http().on("POST", a.path("/extend"), FakeAnswer::fail(FakeFailure::refused));
    a.f.dialogs->answerForm(QStringList{"1", "Karibu"});
    runAction(a.page, a.page->extend(a.contract));
    a.f.settle();
    const std::vector<SyncQueueData> queued = a.f.state().database().pendingOperationsFor("b1", "u1");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "extend");
    // The queued payload has the same shape as the online request body, here with months filled
    // and days 0.
    EXPECT_EQ(QJsonDocument::fromJson(queued[0].payloadJson.toUtf8()).object(), (QJsonObject{{"months", 1}, {"days", 0}}));
    ASSERT_NE(a.dialog("contractExtensionSaved"), nullptr);
    EXPECT_EQ(a.f.textOf("extensionNewEndValue"), "29 Feb 2024");
    EXPECT_EQ(a.f.textOf("extensionMessageText"), "Karibu");
    // The new end date must also reach the row held by the screen, not just the dialog, although
    // the server has not confirmed it.
    EXPECT_EQ(a.page->contracts().value(0).value("end_date").toString(), "2024-02-29");
    a.clickIn(a.dialog("contractExtensionSaved"), "dialogCancelButton");
}

// Both zero and an empty count are refused in the form itself, with wording that follows the kind
// of contract: days for a hotel, months for a rental.
TEST(ContractActions, ACountBelowOneSendsNothing)
{
    const std::vector<std::pair<bool, QString>> cases = {{true, "Enter at least 1 day."}, {false, "Enter at least 1 month."}};
    for (const auto &[hotel, told] : cases) {
        SCOPED_TRACE(told.toStdString());
        Actions a(hotel, contractRow("c1", "Amina", hotel, "2024-03-05", "2024-04-20"));
        // Two replies are queued for the same form: the first is refused and the form asks again,
        // which uses up the second.
        a.f.dialogs->answerForm(QStringList{"0", "x"});
        a.f.dialogs->answerForm(QStringList{"", "x"});
        runAction(a.page, a.page->extend(a.contract));
        a.f.settle();
        // Refused under the count each time, the dialog open; then cancelled.
        ASSERT_EQ(a.f.dialogs->formRefusals.size(), 2u);
        // Field 0 is the count, so the error appears under it and not under the message.
        EXPECT_EQ(a.f.dialogs->formRefusals[0].field, 0);
        EXPECT_EQ(a.f.dialogs->formRefusals[0].text, told);
        EXPECT_EQ(a.f.dialogs->formRefusals[1].text, told);
        EXPECT_TRUE(a.f.http().requestsTo("POST", a.path("/extend")).empty());
    }
}

// The row's ordinary phone number is still complete, yet it is not used in place of the bad
// WhatsApp number; the user is told to add one instead.
TEST(ContractActions, WhatsAppWithoutAUsableNumberSaysSo)
{
    QJsonObject row = contractRow("c1", "Amina", true, "2024-03-05", "2024-04-20");
    // Too short and without a country code, so no chat link can be made from it.
    row.insert("occupant_whatsapp_phone", "12345");
    Actions a(true, row);
    a.f.http().on("POST", a.path("/extend"), FakeAnswer::json(200, QJsonObject{{"id", "c1"}}));
    a.f.dialogs->answerForm(QStringList{"1", "x"});
    runAction(a.page, a.page->extend(a.contract));
    a.f.settle();
    a.clickIn(a.dialog("contractExtensionSaved"), "extensionWhatsApp");
    EXPECT_EQ(a.f.snackText(), "No WhatsApp number is recorded. Edit the tenancy and add one with its country code.");
    // The recorder would hold any link the screen tried to open, so an empty list shows that
    // sharing stopped at the message.
    EXPECT_TRUE(a.platform.openedUrls.empty());
}
