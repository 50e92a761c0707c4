// The preview dialog of a billing document: what it shows for a rent
// invoice, an invoice with terms, a sale receipt and a document made on this
// device; and its Download / Share through the window's export flow with a
// recording platform, a file name from server text that stays in the export
// folder, and a failed build that is reported while the preview stays open.

#include "core/AppState.h"
#include "net/HttpClient.h"
#include "features/documents/DocumentPreview.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScreenFixture.h"
#include "ui/ExportShare.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kivo;
using namespace kivo::test;

namespace {

// The invoice record the preview tests share, with only the notes left to the caller. The WhatsApp
// number is two spaces, so the dialog has to treat blank text like a missing number. Nothing is
// paid, so balance_due equals the total of 250000.
QJsonObject previewInvoice(const QString &notes)
{
    return QJsonObject{{"document_number", "INV-0042"},
                       {"document_type", "invoice"},
                       {"status", "unpaid"},
                       {"customer_name", "Asha"},
                       {"customer_phone", "0712345678"},
                       {"customer_whatsapp_phone", "  "},
                       {"issue_date", "2025-01-05"},
                       {"notes", notes},
                       {"items", QJsonArray{QJsonObject{{"description", "Rent"}, {"quantity", 1}, {"unit_price", 250000}, {"line_total", 250000}}}},
                       {"subtotal", 250000},
                       {"discount", 0},
                       {"tax", 0},
                       {"total", 250000},
                       {"amount_paid", 0},
                       {"balance_due", 250000},
                       {"business_name", "Duka la Mama"}};
}

struct PreviewFixture : ScreenFixture {
    // Members are built before this body runs, so platform and root are ready to hand to the
    // export host. The currency set here gives the "TZS" in front of the expected amounts.
    // Messages meant for the user land in a list, where the tests read them.
    PreviewFixture()
    {
        state().currencyProvider.setForBusiness(QStringLiteral("TZS"), QStringLiteral("b1"));
        screen = show(new QWidget);
        host = ExportShareHost::install(&window, platform, root.path());
        host->setMessageHandler([this](QWidget *, const QString &text) { messages << text; });
    }

    // Starts the preview, keeps its task in the fixture while the dialog is open, and returns the
    // dialog, or null if none became visible.
    QDialog *open(const QJsonObject &document)
    {
        preview.emplace(showPreview(screen, state(), document));
        settle();
        return visibleDialog("documentPreview");
    }
    // Looks for a visible dialog of this name for up to 100 rounds, letting the event loop run
    // between looks. Hidden dialogs that still exist are passed over. It waits for a dialog to
    // appear, not to go away: one still visible at the first look is returned at once.
    QDialog *visibleDialog(const char *name)
    {
        for (int i = 0; i < 100; ++i) {
            for (QDialog *d : window.findChildren<QDialog *>(QString::fromLatin1(name)))
                if (d->isVisible())
                    return d;
            settle();
        }
        return nullptr;
    }
    // Finds hidden widgets too, so false means that no such widget exists in the window, not
    // merely that it is out of sight.
    bool has(const char *name) const { return window.findChild<QWidget *>(QString::fromLatin1(name)) != nullptr; }
    QString folder() const { return root.path() + QStringLiteral("/Kivo Revaz"); }

    // Download / Share, PDF ticked, Download.
    void download()
    {
        click("documentPreviewShareButton");
        QDialog *choice = visibleDialog("exportChoiceDialog");
        // ASSERT needs a function returning void, and on failure it leaves only this helper; the
        // calling test goes on.
        ASSERT_NE(choice, nullptr);
        // A click without a position goes to the widget's centre, which can miss the box and its
        // label when the checkbox is stretched wide. The point near the corner lands on the box.
        QTest::mouseClick(choice->findChild<QCheckBox *>("exportPdfCheck"), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(choice->findChild<QPushButton *>("exportDownloadButton"), Qt::LeftButton);
        // Success and failure both arrive as a message, so the wait ends on either. It ends at
        // once if a message is already there: a second download in one fixture would need the list
        // cleared first.
        for (int i = 0; i < 100 && messages.isEmpty(); ++i)
            settle();
    }

    QWidget *screen = nullptr;
    QTemporaryDir root;
    RecordingPlatformServices platform;
    ExportShareHost *host = nullptr;
    QStringList messages;
    // Declared last, so it is destroyed first, while the members above and the window of the base
    // still exist.
    std::optional<QCoro::Task<void>> preview;
};

} // namespace

TEST(DocumentPreview, NotesBoxAndRentPeriodFollowTheNotes)
{
    struct Case {
        const char *notes;
        const char *notesTitle; // nullptr: no notes box
        const char *period;     // nullptr: no rent period box
    };
    // The rent period needs both dates: with a start date alone the notes count as ordinary
    // payment details. The automatic note is recognised despite the spaces around it and its
    // different capitals, and hides the box just as blank notes do.
    const Case cases[] = {
        {"Rent start date: 5 Jan 2025\nRent end date: 4 Feb 2025", "RENT INVOICE DETAILS", "5 Jan 2025 - 4 Feb 2025"},
        {"Rent start date: 5 Jan 2025", "PAYMENT DETAILS", nullptr},
        {"Pay within 14 days", "PAYMENT DETAILS", nullptr},
        {" automatically created from a COMPLETED transaction. ", nullptr, nullptr},
        {"   ", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notes);
        // A new window for each case, so has() cannot find a widget left by the previous one.
        PreviewFixture f;
        QDialog *preview = f.open(previewInvoice(QString::fromUtf8(c.notes)));
        ASSERT_NE(preview, nullptr);
        // Wide enough for a line's name and its quantity and price, never wider than 760.
        EXPECT_LE(preview->width(), 760);
        EXPECT_GE(preview->width(), 600);
        EXPECT_LE(preview->height(), 720);
        EXPECT_EQ(f.has("documentPreviewNotes"), c.notesTitle != nullptr);
        if (c.notesTitle) {
            EXPECT_EQ(f.textOf("documentPreviewNotesTitle"), c.notesTitle);
            EXPECT_EQ(f.textOf("documentPreviewNotesText"), QString::fromUtf8(c.notes));
        }
        EXPECT_EQ(f.has("documentPreviewRentPeriod"), c.period != nullptr);
        if (c.period) {
            EXPECT_EQ(f.textOf("documentPreviewRentPeriodTitle"), "RENT PERIOD");
            EXPECT_EQ(f.textOf("documentPreviewRentPeriodText"), c.period);
        }
        EXPECT_EQ(f.textOf("documentPreviewBusiness"), "Duka la Mama");
        EXPECT_FALSE(f.has("documentPreviewWhatsApp")) << "a blank number shows no line";
        EXPECT_EQ(f.textOf("documentPreviewPhone"), "Phone: 0712345678");
        EXPECT_EQ(f.textOf("documentPreviewTotal"), "TZS 250,000");
    }
}

TEST(DocumentPreview, ALocalDocumentShowsZeroTotalsAndTheActiveBusiness)
{
    PreviewFixture f;
    // This record has no items, subtotal, discount, tax or business_name. The missing amounts must
    // read as zero although the total is 7000.
    const QJsonObject local{{"id", "doc_s1"}, {"document_number", "OFF-7"}, {"document_type", "receipt"},
                            {"status", "paid"}, {"customer_name", "Walk-in customer"}, {"issue_date", "2025-01-05"},
                            {"total", 7000}, {"amount_paid", 7000}, {"balance_due", 0}, {"pending_offline", true}};
    ASSERT_NE(f.open(local), nullptr);
    EXPECT_FALSE(f.has("documentPreviewNotes"));
    EXPECT_FALSE(f.has("documentPreviewLines"));
    EXPECT_EQ(f.textOf("documentPreviewSubtotal"), "TZS 0");
    EXPECT_EQ(f.textOf("documentPreviewDiscount"), "TZS 0");
    EXPECT_EQ(f.textOf("documentPreviewTax"), "TZS 0");
    // A paid receipt says what was paid and owes nothing: no "still to pay" line.
    EXPECT_EQ(f.textOf("documentPreviewPaid"), "TZS 7,000");
    EXPECT_FALSE(f.has("documentPreviewBalance"));
    EXPECT_EQ(f.textOf("documentPreviewParty"), "RECEIVED FROM  ");
    EXPECT_EQ(f.textOf("documentPreviewBusiness"), "Kivo Business") << "no kept list of businesses names it";
    EXPECT_TRUE(f.has("documentPreviewQr"));
    EXPECT_TRUE(f.has("documentPreviewStamp"));
    f.click("documentPreviewCloseButton");
    EXPECT_EQ(f.visibleDialog("documentPreview"), nullptr);

    // Once the list of businesses is kept on the device, the active one names it.
    f.http().on("GET", "/api/v1/businesses",
                FakeAnswer::json(200, QJsonArray{QJsonObject{{"id", "b2"}, {"name", "Other"}},
                                                 QJsonObject{{"id", "b1"}, {"name", "Neema Shop"}}}));
    await(f.state().api().get(QStringLiteral("/api/v1/businesses")));
    ASSERT_NE(f.open(local), nullptr);
    EXPECT_EQ(f.textOf("documentPreviewBusiness"), "Neema Shop");
}

TEST(DocumentPreview, ANumberFromTheServerSavesAsAPlainFileInTheExportFolder)
{
    PreviewFixture f;
    QJsonObject document = previewInvoice("Pay within 14 days");
    // Used as it stands, this number would climb one level out of the export folder.
    document.insert("document_number", "../x");
    ASSERT_NE(f.open(document), nullptr);
    f.download();
    // The business's name leads the file's name: another business's "../x" never meets this one.
    EXPECT_EQ(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"Duka_la_Mama-.._x.pdf"});
    // A file that escaped through "../" would appear here, beside the export folder.
    EXPECT_EQ(QDir(f.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Kivo Revaz"});
    EXPECT_EQ(f.messages.value(0), QStringLiteral("Saved in %1:\n%2").arg(exportFolderLabel(), QDir::toNativeSeparators(f.folder() + "/Duka_la_Mama-.._x.pdf")));
    EXPECT_NE(f.visibleDialog("documentPreview"), nullptr) << "the preview stays open";
}

TEST(DocumentPreview, AFailedBuildIsReportedAndThePreviewStaysOpen)
{
    PreviewFixture f;
    QJsonObject document = previewInvoice("");
    // Too long for the verify code: the PDF cannot be built.
    document.insert("document_number", QString(3000, QLatin1Char('A')));
    ASSERT_NE(f.open(document), nullptr);
    f.download();
    // Exactly one message: the failure, with no "Saved in" after it. ASSERT also guards the index
    // on the next line.
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_TRUE(f.messages[0].startsWith("Could not prepare files: ")) << f.messages[0].toStdString();
    EXPECT_TRUE(QDir(f.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_NE(f.visibleDialog("documentPreview"), nullptr);
}
