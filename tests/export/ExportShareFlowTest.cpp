/*
 * Drives the whole export flow through its real dialogs, from the chooser over the preparing step
 * to the message or the help dialog. Each test starts the flow as a coroutine, answers the dialogs
 * with simulated clicks and then awaits the end of the flow before it looks at the results. The
 * platform is a recording double and the documents folder is temporary, so opened links, clipboard
 * content and saved files can be compared exactly. The flow moves on in the event loop, so a
 * dialog has to be waited for before it is used.
 */
#include "ui/ExportShare.h"
#include "support/RecordingPlatformServices.h"
#include "support/ManualClock.h"
#include "support/TestApp.h"
#include "ui/SnackBar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::RecordingPlatformServices;

namespace {

QString nativePath(const QString &path) { return QDir::toNativeSeparators(path); }

PdfDocument invoiceDocument()
{
    PdfDocument doc = kivoPdfDocument(QStringLiteral("Invoice INV 2024/001"));
    doc.add(pdfText(QStringLiteral("Invoice INV 2024/001"), PdfTextStyle{22, PdfWeight::Bold}));
    return doc;
}

// A screen in a window with its own export host: a recording platform, a
// temporary documents folder and the messages shown.
struct Screen {
    Screen()
    {
        window.resize(600, 800);
        // The screen is a child of the window, which deletes it at the end. A test may delete it
        // earlier, as Qt then takes it off the window's list of children.
        screen = new QWidget(&window);
        // The temporary root itself serves as the documents folder here, so the files land
        // directly in its "Kivo Revaz" folder.
        host = ExportShareHost::install(&window, platform, root.path());
        // Collects the messages instead of showing them. The handler holds a pointer to this
        // object, so a Screen must stay where it was created.
        host->setMessageHandler([this](QWidget *, const QString &text) { messages << text; });
        window.show();
    }

    QString folder() const { return root.path() + QStringLiteral("/Kivo Revaz"); }
    // entryList sorts by name unless told otherwise, so results compare with a fixed list. A
    // folder that was never created gives an empty list, the same as an empty folder.
    QStringList savedFiles() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    // The builder counts its calls in this object, so a request must not be used after its Screen
    // is gone.
    ExportShareRequest request(const QString &baseName, const QString &phone = {})
    {
        ExportShareRequest r;
        r.baseName = baseName;
        r.buildPdf = pdfBuilder([this] {
            ++builds;
            return invoiceDocument();
        });
        r.shareText = QStringLiteral("Invoice INV 2024/001 from Duka la Mama");
        r.subject = QStringLiteral("Invoice INV 2024/001");
        r.whatsAppPhone = phone;
        return r;
    }

    // The visible dialog of that name, once it shows (the flow moves on in
    // the event loop).
    QDialog *dialog(const char *name)
    {
        // Gives up after 200 rounds of at most about 5 ms of event handling each and returns null,
        // which callers check before using the dialog. Hidden dialogs of the same name are
        // skipped, as they may still be waiting for deletion.
        for (int i = 0; i < 200; ++i) {
            for (QDialog *d : window.findChildren<QDialog *>(QString::fromLatin1(name)))
                if (d->isVisible())
                    return d;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return nullptr;
    }
    // Looks at the present state without processing events, so it suits checks that a dialog has
    // gone rather than waiting for one to come.
    bool dialogShown(const char *name) const
    {
        for (QDialog *d : window.findChildren<QDialog *>(QString::fromLatin1(name)))
            if (d->isVisible())
                return true;
        return false;
    }

    // Waits until the flow has ended. The dialog that is open must have been answered first, or
    // the flow has nothing to continue with.
    static void finish(QCoro::Task<void> &&task) { kivo::test::await(std::move(task)); }

    // Members are destroyed in reverse order, so the folder and the platform outlive the window
    // declared after them.
    QTemporaryDir root;
    RecordingPlatformServices platform;
    QWidget window;
    // Not reset when a test deletes the screen, so it must not be used after that.
    QWidget *screen = nullptr;
    ExportShareHost *host = nullptr;
    QStringList messages;
    int builds = 0;
};

// Accepts a null parent and returns null, so a lookup in a dialog that did not appear fails a
// check instead of crashing. The search covers nested children too.
template<typename T>
T *child(QWidget *parent, const char *name)
{
    return parent ? parent->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// Clicks near the top left corner, because the middle of a stretched check box can lie beyond its
// text, where a click has no effect. It toggles, so calling it twice unticks the box.
void tick(QDialog *dialog, const char *name) { QTest::mouseClick(child<QCheckBox>(dialog, name), Qt::LeftButton, {}, QPoint(5, 5)); }

} // namespace

TEST(ExportShareFlow, DownloadSavesTheTickedFilesAndListsThem)
{
    // The saved paths are listed also when the folder cannot be opened.
    for (bool folderOpens : {true, false}) {
        SCOPED_TRACE(folderOpens ? "folder opens" : "folder does not open");
        Screen s;
        // Set before the flow starts, since the folder is opened within it.
        s.platform.openFolderSucceeds = folderOpens;
        QCoro::Task<void> flow = runExportShare(s.screen, s.request(QStringLiteral("INV 2024/001.PDF")));

        QDialog *choice = s.dialog("exportChoiceDialog");
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->windowTitle(), QStringLiteral("Download / Share"));
        QPushButton *download = child<QPushButton>(choice, "exportDownloadButton");
        ASSERT_NE(download, nullptr);
        // With nothing ticked there is nothing to save, so the button must be off until a format
        // is chosen.
        EXPECT_FALSE(download->isEnabled());
        tick(choice, "exportPdfCheck");
        tick(choice, "exportImageCheck");
        EXPECT_TRUE(download->isEnabled());
        QTest::mouseClick(download, Qt::LeftButton);
        Screen::finish(std::move(flow));

        // Both files come from a single build of the document.
        EXPECT_EQ(s.builds, 1);
        EXPECT_EQ(s.savedFiles(), (QStringList{"INV_2024_001.pdf", "INV_2024_001.png"}));
        // The attempt is recorded in both rounds, also when the platform reports that the folder
        // did not open.
        EXPECT_EQ(s.platform.openedFolders, QStringList{nativePath(s.folder())});
        EXPECT_EQ(s.messages, QStringList{QStringLiteral("Saved in %1:\n%2\n%3")
                                              .arg(exportFolderLabel(), nativePath(s.folder() + "/INV_2024_001.pdf"),
                                                   nativePath(s.folder() + "/INV_2024_001.png"))});
        EXPECT_FALSE(s.dialogShown("exportPreparingDialog"));
        EXPECT_TRUE(s.platform.openedUrls.empty());
    }
}

TEST(ExportShareFlow, ImageOnlyDownloadListsOnePathInTheSnackBar)
{
    Screen s;
    kivo::test::ManualClock clock;
    SnackBarHost::install(&s.window, clock);
    // Without a handler the message goes to the snack bar of the window, which is why one is
    // installed here.
    s.host->setMessageHandler({});
    QCoro::Task<void> flow = runExportShare(s.screen, s.request(QStringLiteral("Kivo-Report-20240105")));
    QDialog *choice = s.dialog("exportChoiceDialog");
    ASSERT_NE(choice, nullptr);
    tick(choice, "exportImageCheck");
    QTest::mouseClick(child<QPushButton>(choice, "exportDownloadButton"), Qt::LeftButton);
    Screen::finish(std::move(flow));

    EXPECT_EQ(s.savedFiles(), QStringList{"Kivo-Report-20240105.png"});
    EXPECT_EQ(SnackBarHost::of(&s.window)->currentText(),
              QStringLiteral("Saved in %1:\n%2").arg(exportFolderLabel(), nativePath(s.folder() + "/Kivo-Report-20240105.png")));
    EXPECT_EQ(s.platform.openedFolders, QStringList{nativePath(s.folder())});
    // An image that is only downloaded must leave the user's clipboard alone.
    EXPECT_TRUE(s.platform.clipboardImages.empty());
}

// Each case closes the chooser without a valid choice, in its own way. The document must not even
// be built, and nothing may reach the disk, the platform or the user.
TEST(ExportShareFlow, CancelOrNothingTickedWritesNothing)
{
    struct Case {
        const char *name;
        std::function<void(QDialog *)> answer;
    };
    const std::vector<Case> cases = {
        {"cancel", [](QDialog *d) { QTest::mouseClick(child<QPushButton>(d, "exportCancelButton"), Qt::LeftButton); }},
        {"ticked, then cancelled",
         [](QDialog *d) {
             tick(d, "exportPdfCheck");
             QTest::mouseClick(child<QPushButton>(d, "exportCancelButton"), Qt::LeftButton);
         }},
        {"nothing ticked: the actions do nothing, then escape",
         [](QDialog *d) {
             QTest::mouseClick(child<QPushButton>(d, "exportShareButton"), Qt::LeftButton);
             QTest::mouseClick(child<QPushButton>(d, "exportDownloadButton"), Qt::LeftButton);
             // Still visible means that neither click was taken as an answer; Escape then closes
             // the dialog.
             EXPECT_TRUE(d->isVisible());
             QTest::keyClick(d, Qt::Key_Escape);
         }},
        {"ticked and unticked again",
         [](QDialog *d) {
             tick(d, "exportImageCheck");
             // The second click takes the tick back, so Download has nothing to act on and the
             // dialog has to be rejected to end the flow.
             tick(d, "exportImageCheck");
             QTest::mouseClick(child<QPushButton>(d, "exportDownloadButton"), Qt::LeftButton);
             EXPECT_TRUE(d->isVisible());
             d->reject();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        QCoro::Task<void> flow = runExportShare(s.screen, s.request(QStringLiteral("INV-1")));
        QDialog *choice = s.dialog("exportChoiceDialog");
        ASSERT_NE(choice, nullptr);
        // Every answer has to close the dialog, otherwise the wait for the flow below would not
        // end.
        c.answer(choice);
        Screen::finish(std::move(flow));

        EXPECT_EQ(s.builds, 0);
        EXPECT_TRUE(s.savedFiles().isEmpty());
        EXPECT_TRUE(s.messages.isEmpty());
        EXPECT_TRUE(s.platform.openedFolders.isEmpty());
        EXPECT_TRUE(s.platform.openedUrls.empty());
        EXPECT_TRUE(s.platform.clipboardTexts.isEmpty());
    }
}

TEST(ExportShareFlow, WhatsAppOpensTheChatWithTheImageOnTheClipboard)
{
    Screen s;
    QCoro::Task<void> flow = runExportShare(s.screen, s.request(QStringLiteral("INV-1"), QStringLiteral("+255 712-345-678")));
    QDialog *choice = s.dialog("exportChoiceDialog");
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(child<QLabel>(choice, "exportWhatsAppNumber"), nullptr);
    // The number is shown as it was entered, with its spaces and dashes; the cleaned digits are
    // used for the link only.
    EXPECT_EQ(child<QLabel>(choice, "exportWhatsAppNumber")->text(), QStringLiteral("Saved WhatsApp: +255 712-345-678"));
    const std::pair<const char *, const char *> labels[] = {
        {"exportPdfCheck", "PDF"}, {"exportImageCheck", "Image"}, {"exportCancelButton", "Cancel"},
        {"exportDownloadButton", "Download"}, {"exportWhatsAppButton", "Open WhatsApp"}, {"exportShareButton", "Share"}};
    // Check boxes and push buttons are both looked up as QAbstractButton, which provides the text
    // for either kind.
    for (const auto &[name, text] : labels)
        EXPECT_EQ(child<QAbstractButton>(choice, name)->text(), QString::fromUtf8(text)) << name;
    tick(choice, "exportPdfCheck");
    tick(choice, "exportImageCheck");
    QTest::mouseClick(child<QPushButton>(choice, "exportWhatsAppButton"), Qt::LeftButton);

    // Waits through the preparing step, in which the files are built and saved, until the help
    // dialog appears.
    QDialog *help = s.dialog("exportHelpDialog");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Files ready to send"));
    EXPECT_EQ(child<QLabel>(help, "exportHelpFiles")->text(),
              QStringLiteral("Windows does not always attach files from Share. Your file(s) are saved here:\n\n%1\n\nINV-1.pdf, INV-1.png")
                  .arg(nativePath(s.folder())));
    // Both hints are present because both formats were ticked: one for the image on the clipboard,
    // one for the PDF that has to be attached by hand.
    ASSERT_NE(child<QLabel>(help, "exportHelpClipboard"), nullptr);
    ASSERT_NE(child<QLabel>(help, "exportHelpPdf"), nullptr);

    // The chat opened with the share text and the paste hint; page 1 is on the clipboard.
    ASSERT_EQ(s.platform.openedUrls.size(), 1u);
    const QUrl chat = s.platform.openedUrls[0];
    EXPECT_EQ(chat.path(), QStringLiteral("/255712345678"));
    EXPECT_EQ(QUrlQuery(chat).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("Invoice INV 2024/001 from Duka la Mama\n\nPress Ctrl+V in this chat to paste the image. "
                             "Attach the PDF from %1.")
                  .arg(exportFolderLabel()));
    ASSERT_EQ(s.platform.clipboardImages.size(), 1u);
    EXPECT_EQ(s.platform.clipboardImages[0].size(), QSize(1240, 1754));
    EXPECT_TRUE(s.platform.clipboardTexts.isEmpty());

    // The help dialog's own WhatsApp button closes it and opens the chat again.
    QTest::mouseClick(child<QPushButton>(help, "exportHelpWhatsAppButton"), Qt::LeftButton);
    Screen::finish(std::move(flow));
    ASSERT_EQ(s.platform.openedUrls.size(), 2u);
    // The second chat carries only the hints, without the share text that the first one had
    // already filled in.
    EXPECT_EQ(QUrlQuery(s.platform.openedUrls[1]).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("Press Ctrl+V to paste the image. Attach the PDF from Kivo Revaz folder."));
    EXPECT_FALSE(s.dialogShown("exportHelpDialog"));
    EXPECT_EQ(s.savedFiles(), (QStringList{"INV-1.pdf", "INV-1.png"}));
}

TEST(ExportShareFlow, NoButtonOfTheChooserIsCut)
{
    for (const QString &phone : {QString(), QStringLiteral("+255 712-345-678")}) {
        SCOPED_TRACE(phone.toStdString());
        Screen s;
        QCoro::Task<void> flow = runExportShare(s.screen, s.request(QStringLiteral("INV-1"), phone));
        QDialog *choice = s.dialog("exportChoiceDialog");
        ASSERT_NE(choice, nullptr);
        // Lets pending layout events run, so that the sizes measured below are the final ones.
        QCoreApplication::processEvents();
        int shown = 0;
        for (const char *name : {"exportCancelButton", "exportDownloadButton", "exportWhatsAppButton", "exportShareButton"}) {
            auto *button = child<QPushButton>(choice, name);
            // A missing button is not a failure here; the count after the loop tells whether the
            // right number was offered, three without a phone and four with one.
            if (!button)
                continue;
            ++shown;
            // A button narrower than its size hint would cut its text. Its position is then mapped
            // to the dialog's coordinates, as it may sit in a nested widget, to show that it lies
            // wholly inside.
            EXPECT_GE(button->width(), button->sizeHint().width()) << name;
            const QRect inDialog(button->mapTo(choice, QPoint(0, 0)), button->size());
            EXPECT_TRUE(choice->rect().contains(inDialog)) << name;
        }
        EXPECT_EQ(shown, phone.isEmpty() ? 3 : 4);
        choice->reject();
        Screen::finish(std::move(flow));
    }
}

TEST(ExportShareFlow, ShortNumberOffersNoWhatsApp)
{
    Screen s;
    // "712-3456" has seven digits, one short of the eight a chat link needs, so the chooser
    // behaves as if there were no number.
    QCoro::Task<void> flow = runExportShare(s.screen, s.request(QStringLiteral("INV-1"), QStringLiteral("712-3456")));
    QDialog *choice = s.dialog("exportChoiceDialog");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(child<QPushButton>(choice, "exportWhatsAppButton"), nullptr);
    EXPECT_EQ(child<QLabel>(choice, "exportWhatsAppNumber"), nullptr);

    // Sharing the PDF: the folder opens, the text goes on the clipboard and the
    // help shows the PDF line only, with no WhatsApp button.
    tick(choice, "exportPdfCheck");
    QTest::mouseClick(child<QPushButton>(choice, "exportShareButton"), Qt::LeftButton);
    QDialog *help = s.dialog("exportHelpDialog");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(child<QLabel>(help, "exportHelpClipboard"), nullptr);
    EXPECT_NE(child<QLabel>(help, "exportHelpPdf"), nullptr);
    EXPECT_EQ(child<QPushButton>(help, "exportHelpWhatsAppButton"), nullptr);
    EXPECT_TRUE(s.platform.openedUrls.empty());
    EXPECT_EQ(s.platform.clipboardTexts, QStringList{QStringLiteral("Invoice INV 2024/001 from Duka la Mama")});
    EXPECT_EQ(s.platform.openedFolders.size(), 1);

    // "Open folder" keeps the dialog open; "Close" ends the flow.
    QTest::mouseClick(child<QPushButton>(help, "exportHelpFolderButton"), Qt::LeftButton);
    // The first entry comes from the share itself, the second from the button just clicked.
    EXPECT_EQ(s.platform.openedFolders, (QStringList{nativePath(s.folder()), nativePath(s.folder())}));
    EXPECT_TRUE(help->isVisible());
    QTest::mouseClick(child<QPushButton>(help, "exportHelpCloseButton"), Qt::LeftButton);
    Screen::finish(std::move(flow));
    EXPECT_EQ(s.savedFiles(), QStringList{"INV-1.pdf"});
}

// Two failures at different points, one while the document is built and one while the folder is
// made, must both end in a single message, with no preparing dialog left and no folder opened.
TEST(ExportShareFlow, FailureIsShownOnceThePreparingDialogHasClosed)
{
    struct Case {
        const char *name;
        bool failingBuilder;
        QString message;
    };
    const std::vector<Case> cases = {
        // The builder's own English is for the log.
        {"builder fails", true, QStringLiteral("Could not prepare files: Something went wrong.")},
        {"folder cannot be made", false, QStringLiteral("Could not prepare files: Could not create the folder %1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        ExportShareRequest request = s.request(QStringLiteral("INV-1"));
        QString expected = c.message;
        if (c.failingBuilder) {
            // The return type is spelled out because a body that only throws would be deduced as
            // returning void, which does not fit a builder.
            request.buildPdf = pdfBuilder([]() -> PdfDocument { throw std::runtime_error("no data for the report"); });
        } else {
            // The documents folder is a file.
            QFile blocker(s.root.path() + QStringLiteral("/Kivo Revaz"));
            // Puts a file at the exact path of the export folder, so the folder cannot be created.
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            // The path can be filled in only now, as the temporary folder gets a new name for
            // every Screen.
            expected = expected.arg(nativePath(s.folder()));
        }
        QCoro::Task<void> flow = runExportShare(s.screen, request);
        QDialog *choice = s.dialog("exportChoiceDialog");
        ASSERT_NE(choice, nullptr);
        tick(choice, "exportPdfCheck");
        QTest::mouseClick(child<QPushButton>(choice, "exportDownloadButton"), Qt::LeftButton);
        Screen::finish(std::move(flow));

        EXPECT_EQ(s.messages, QStringList{expected});
        EXPECT_FALSE(s.dialogShown("exportPreparingDialog"));
        EXPECT_TRUE(s.platform.openedFolders.isEmpty());
    }
}

TEST(ExportShareFlow, ScreenClosedDuringTheChoiceDoesNothing)
{
    Screen s;
    QCoro::Task<void> flow = runExportShare(s.screen, s.request(QStringLiteral("INV-1")));
    QDialog *choice = s.dialog("exportChoiceDialog");
    ASSERT_NE(choice, nullptr);
    tick(choice, "exportPdfCheck");
    // The screen goes while the flow is waiting for the chooser. The dialog must survive this,
    // since it is clicked next, and the flow has to notice the loss before it builds or saves
    // anything.
    delete s.screen;
    QTest::mouseClick(child<QPushButton>(choice, "exportDownloadButton"), Qt::LeftButton);
    Screen::finish(std::move(flow));
    // Download was ticked and confirmed, so a zero here shows that the flow stopped because of the
    // missing screen and not for lack of a choice.
    EXPECT_EQ(s.builds, 0);
    EXPECT_TRUE(s.savedFiles().isEmpty());
    EXPECT_TRUE(s.messages.isEmpty());
}

TEST(ExportShareFlow, PrintGoesThroughThePlatform)
{
    for (bool accepted : {true, false}) {
        Screen s;
        s.platform.printAccepted = accepted;
        // The result passes on the platform's answer, so a refused print is reported as false.
        EXPECT_EQ(kivo::test::await(printDocument(s.screen, invoiceDocument())), accepted);
        // Only an accepted document is recorded, so the title may be read in that case alone.
        ASSERT_EQ(s.platform.printedDocuments.size(), accepted ? 1u : 0u);
        if (accepted) {
            EXPECT_EQ(s.platform.printedDocuments[0].title(), QStringLiteral("Invoice INV 2024/001"));
        }
    }
}
