// The rent invoice and the tenancy status from a tenancy's card, against a
// scripted server: the invoice's dialog, what it sends and how a failure is
// told; the status dialog with an unreadable ledger, its export under a
// cleaned name and its WhatsApp message.

#include "accommodation/AccommodationTestSupport.h"
#include "core/AppState.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "support/FakeTransport.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScreenFixture.h"
#include "ui/AppForm.h"
#include "ui/ExportShare.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The ledger path carries the id "c1" that cardTenancy() gives its contract, so the two must
// change together. The status tests script their ledger answer on this path.
const QString kDocumentContracts = QStringLiteral("/api/v1/accommodation/contracts");
const QString kDocumentUnits = QStringLiteral("/api/v1/accommodation/units");
const QString kDocuments = QStringLiteral("/api/v1/documents");
const QString kLedger = QStringLiteral("/api/v1/accommodation/contracts/c1/ledger");

// One row plays two parts: the server's contract list holds it, and choose() hands it to the card
// menu. Its figures drive the invoice: rent 400 with 100 already saved leaves 300 to ask for, and
// 1 March to 31 December gives ten monthly periods.
QJsonObject cardTenancy(const QString &occupant = QStringLiteral("Asha"))
{
    return QJsonObject{{"id", "c1"},
                       {"occupant_name", occupant},
                       {"occupant_whatsapp_phone", "+255 712 000 111"},
                       {"unit_id", "u1"},
                       {"property_id", "p1"},
                       {"property_name", "Block A"},
                       {"unit_name", "A1"},
                       {"status", "active"},
                       {"mode", "rental"},
                       {"rate", 400},
                       {"partial_next_month", 100},
                       {"next_rent_month", "2024-03-01"},
                       {"start_date", "2024-01-01"},
                       {"end_date", "2024-12-31"},
                       {"balance", 0}};
}

struct CardFixture : ScreenFixture {
    explicit CardFixture(const QJsonObject &contract)
    {
        state().currencyProvider.setForBusiness("TZS", "b1");
        // The clock stands five days after the first unpaid month began. That gap lets the invoice
        // test tell a due date at the period's start, 1 March, from one raised to the day of
        // issue, 6 March.
        clock().setNow(QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime));
        host = ExportShareHost::install(&window, platform, root.path());
        // Texts from the export host are collected here. The export test waits for the first of
        // them as its sign that the saving is over, then looks at the folder.
        host->setMessageHandler([this](QWidget *, const QString &text) { messages << text; });
        // Both answers are scripted before the page is made, so that its first requests already
        // find them.
        http().on("GET", kDocumentContracts, FakeAnswer::json(200, QJsonArray{contract}));
        http().on("GET", kDocumentUnits, FakeAnswer::json(200, QJsonArray{}));
        page = show(new AccommodationContractsScreen(state(), false));
        settle();
    }
    // Pages are closed in the destructor's body because the members below are destroyed right
    // after it, before the base fixture. The export host was given the platform and the temporary
    // folder's path, so no page should still be open when those go.
    ~CardFixture() { closePages(); }

    // Chooses an entry of the contract's card menu.
    void choose(const QJsonObject &contract, const QString &value)
    {
        QMenu *menu = page->openCardMenu(contract, QPoint(10, 10));
        // A missing entry ends choose() but not the test that called it, since a fatal assertion
        // returns from the current function. The checks after the call then fail as well; the
        // first failure names the entry.
        QAction *entry = menu->findChild<QAction *>("contractAction_" + value);
        ASSERT_NE(entry, nullptr) << value.toStdString();
        entry->trigger();
        menu->close();
        settle();
    }
    // Gives up silently after 100 rounds, so callers must check the result themselves. The
    // condition is tested before each round, and one that already holds costs no settling.
    void waitFor(const std::function<bool()> &done)
    {
        for (int i = 0; i < 100 && !done(); ++i)
            settle();
    }
    // Turns the dialog's summary into "label = value" texts in the order the widgets are found.
    // Both labels must exist inside each summary line, because their texts are read without a
    // check.
    QStringList summary(const QWidget *dialog) const
    {
        QStringList lines;
        for (const QWidget *line : dialog->findChildren<QWidget *>("contractSummaryLine"))
            lines << line->findChild<QLabel *>("contractSummaryLabel")->text() + " = "
                         + line->findChild<QLabel *>("contractSummaryValue")->text();
        return lines;
    }
    QDialog *visibleDialog(const QString &name) const
    {
        // A dialog that is hidden can still be a child of the window under the same name, so the
        // first visible one is taken and null means that none is open.
        for (QDialog *dialog : window.findChildren<QDialog *>(name))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    AccommodationContractsScreen *page = nullptr;
    // Exports are written below this folder, which is deleted together with the fixture, so one
    // test's files can't be seen by another.
    QTemporaryDir root;
    RecordingPlatformServices platform;
    ExportShareHost *host = nullptr;
    QStringList messages;
};

QJsonObject sentBody(CardFixture &f)
{
    // The last request counts if there were several. With none sent the body is an empty object,
    // so the expectations on its values fail instead of the test crashing.
    const auto sent = f.http().requestsTo("POST", kDocuments);
    return sent.empty() ? QJsonObject() : QJsonDocument::fromJson(sent.back().body).object();
}

} // namespace

TEST(ContractDocuments, InvoiceOfOneMonthSubtractsTheSavedMoneyAndOffersTheDocuments)
{
    CardFixture f(cardTenancy());
    f.http().on("POST", kDocuments, FakeAnswer::json(201, QJsonObject{{"id", "d1"}, {"document_number", "INV-0002"}}));
    f.choose(cardTenancy(), "invoice");
    AppForm *form = openForm(f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), "rentInvoiceForm");
    EXPECT_EQ(form->text("rentInvoiceMonths"), "10"); // the periods of March to December, the agreement's last
    // Text that is no number counts as one month, which brings the ten suggested periods down to
    // March alone. The summary then reads 400 − 100 = 300.
    typeInto(form, "rentInvoiceMonths", "x");
    EXPECT_EQ(f.summary(form), (QStringList{"RENT PERIOD = 1 Mar 2024 – 31 Mar 2024", "Expected rent for 1 month = TZS 400",
                                            "Already saved toward Mar 2024 = − TZS 100",
                                            "Amount needed on this invoice = TZS 300"}));
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    f.settle();
    const QJsonObject body = sentBody(f);
    // The full rent of 400 goes out as the item's price and the saved 100 as the amount paid.
    // Sending the reduced 300 as the price too would subtract the savings twice.
    EXPECT_EQ(body.value("amount_paid").toDouble(), 100);
    EXPECT_EQ(body.value("items").toArray().at(0).toObject().value("unit_price").toDouble(), 400);
    // Due at the start of the period, but not before the day it is issued.
    EXPECT_EQ(body.value("issue_date").toString(), "2024-03-06");
    EXPECT_EQ(body.value("due_date").toString(), "2024-03-06");
    ASSERT_NE(f.window.findChild<QWidget *>("contractResultDialog"), nullptr);
    EXPECT_EQ(f.window.findChild<QLabel *>("contractResultMessage")->text(),
              "Expected rent: TZS 400\nAmount still needed: TZS 300\n\nThe saved amount was already subtracted from this invoice.");
    ASSERT_NE(f.window.findChild<QPushButton *>("contractResultReceipt"), nullptr);
    QTest::mouseClick(f.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);
    f.settle();
}

TEST(ContractDocuments, AnInvoiceNotCreatedSaysWhyAndOffersNothing)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        QString text;
    };
    // The server's own words win when it gives some, and the general text covers an empty body and
    // a lost connection alike. An answer of 202 is a success by its number, yet nothing was
    // created, so it has to be told like a refusal.
    const Case cases[] = {
        {"refused with a detail", FakeAnswer::json(422, QJsonObject{{"detail", "Customer is blocked"}}), "Customer is blocked"},
        {"refused without one", FakeAnswer::json(500, QJsonObject{}), "Could not create the rent invoice."},
        {"no connection", FakeAnswer::fail(FakeFailure::refused), "Could not create the rent invoice."},
        {"held for the owner", FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}), "Waiting for the owner"},
    };
    for (const Case &c : cases) {
        // A new fixture for each case keeps the message or dialog of one answer from passing for
        // that of the next.
        CardFixture f(cardTenancy());
        f.http().on("POST", kDocuments, c.answer);
        f.choose(cardTenancy(), "invoice");
        AppForm *form = openForm(f.window);
        ASSERT_NE(form, nullptr);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
        EXPECT_EQ(f.snackText(), c.text) << c.name;
        EXPECT_EQ(f.window.findChild<QWidget *>("contractResultDialog"), nullptr) << c.name;
    }
}

TEST(ContractDocuments, StatusWithAnUnreadableLedgerExportsUnderACleanedName)
{
    // The slash in this name would step out of the export folder if it reached the path as it is.
    // Replaced by "_", "../x" becomes ".._x", which is an ordinary part of a file name.
    CardFixture f(cardTenancy("../x"));
    f.http().on("GET", kLedger, FakeAnswer::json(500, QJsonObject{{"detail", "Ledger broken"}}));
    f.choose(cardTenancy("../x"), "tenancy_status");
    QDialog *dialog = nullptr;
    // The lambda stores the dialog while it tests for it, so after the wait the pointer holds
    // either the visible dialog or null.
    f.waitFor([&] { return (dialog = f.visibleDialog("tenancyStatusDialog")) != nullptr; });
    ASSERT_NE(dialog, nullptr);
    // A failed ledger doesn't keep the dialog from opening. The months are told as unknown, since
    // a 0 here would claim that nothing is owed.
    EXPECT_TRUE(f.summary(dialog).contains("Months needing payment = Not available")) << f.summary(dialog).join('|').toStdString();
    QTest::mouseClick(dialog->findChild<QPushButton *>("tenancyStatusExport"), Qt::LeftButton);
    QDialog *choice = nullptr;
    f.waitFor([&] { return (choice = f.visibleDialog("exportChoiceDialog")) != nullptr; });
    ASSERT_NE(choice, nullptr);
    // The click goes near the left edge, where the box itself is drawn. Without a position it
    // would land in the widget's middle, which can lie beyond the label in a wide layout and then
    // toggles nothing.
    QTest::mouseClick(choice->findChild<QCheckBox *>("exportPdfCheck"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(choice->findChild<QPushButton *>("exportDownloadButton"), Qt::LeftButton);
    f.waitFor([&] { return !f.messages.isEmpty(); });
    const QStringList saved = QDir(f.root.path() + "/Kivo Revaz").entryList(QDir::Files);
    // Comparing the whole list proves that one file was written, as a PDF and under the cleaned
    // name. The next check looks for files that landed one folder higher.
    EXPECT_EQ(saved, QStringList{"tenancy-status-.._x.pdf"}) << f.messages.join('|').toStdString();
    EXPECT_EQ(QDir(f.root.path()).entryList(QDir::Files), QStringList{});
}

TEST(ContractDocuments, StatusTellsTheOccupantOnWhatsApp)
{
    CardFixture f(cardTenancy());
    f.http().on("GET", kLedger,
                FakeAnswer::json(200, QJsonObject{{"months", QJsonArray{QJsonObject{{"status", "paid"}},
                                                                        QJsonObject{{"status", "Partial"}},
                                                                        QJsonObject{{"status", "unpaid"}}}}}));
    f.choose(cardTenancy(), "tenancy_status");
    QDialog *dialog = nullptr;
    f.waitFor([&] { return (dialog = f.visibleDialog("tenancyStatusDialog")) != nullptr; });
    ASSERT_NE(dialog, nullptr);
    // "Partial" and "unpaid" count and "paid" does not, which makes 2. The capital letter in
    // "Partial" must not keep that month out of the count.
    EXPECT_TRUE(f.summary(dialog).contains("Months needing payment = 2"));
    QTest::mouseClick(dialog->findChild<QPushButton *>("tenancyStatusWhatsApp"), Qt::LeftButton);
    f.settle();
    // Stops the test when no link was opened, because front() needs at least one element.
    ASSERT_EQ(f.platform.openedUrls.size(), 1u);
    const QUrl url = f.platform.openedUrls.front();
    // The number is stored as "+255 712 000 111" and must reach the link as bare digits, without
    // the plus and the spaces.
    EXPECT_TRUE(url.toString().contains("255712000111")) << url.toString().toStdString();
    EXPECT_EQ(QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded), "Your tenancy status for Block A / A1 is ready.");
}
