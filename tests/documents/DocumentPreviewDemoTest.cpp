// A document listed by the demo server, opened from the documents page over
// the real HTTP client and downloaded through the export flow with a
// recording platform: the saved PDF, read back, carries the document's
// number, its business and the footer.

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "export/ExportService.h"
#include "export/ExportTestSupport.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "support/RecordingPlatformServices.h"
#include "ui/ExportShare.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Waits until a visible dialog of that name exists below the window. Hidden ones are passed over,
// and if several are visible the last one found is returned. The result is null when the wait ends
// without one, so callers must check it before use.
QDialog *visibleDialog(const QWidget &window, const char *name)
{
    QDialog *found = nullptr;
    waitUntil(
        [&] {
            for (QDialog *d : window.findChildren<QDialog *>(QString::fromLatin1(name)))
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
    return found;
}

} // namespace

TEST(DocumentPreviewOnDemoServer, ADownloadedDocumentReadsBackWithItsNumberAndFooter)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    DemoSignIn demo(server, DemoSignInOptions{.businessId = std::nullopt});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    QTemporaryDir root;
    RecordingPlatformServices platform;
    QStringList messages;
    // The exports go below the temporary folder, which is deleted with root at the end of the
    // test. The handler collects the messages, and their arrival later tells that the download is
    // over.
    ExportShareHost::install(&window, platform, root.path())->setMessageHandler([&](QWidget *, const QString &text) {
        messages << text;
    });
    auto *screen = demo.show(new BillingDocumentsScreen(*app.state, false));
    // The list is filled by a request to the server, so the first row and first document used
    // below exist only after this wait.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->documents().size() == 3; }));

    auto *list = window.findChild<QListView *>("documentsList");
    ASSERT_NE(list, nullptr);
    const QModelIndex first = list->model()->index(0, 0);
    const QString number = screen->documents().first().value("document_number").toString();
    // Item views take their mouse events on the viewport, and visualRect is given in the
    // viewport's coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    QDialog *preview = visibleDialog(window, "documentPreview");
    ASSERT_NE(preview, nullptr);

    QTest::mouseClick(preview->findChild<QPushButton *>("documentPreviewShareButton"), Qt::LeftButton);
    QDialog *choice = visibleDialog(window, "exportChoiceDialog");
    ASSERT_NE(choice, nullptr);
    // A check box answers only to clicks on its box and label. The default click is at the centre
    // of the widget, which may miss both when it is stretched, so a point near the corner is
    // given.
    QTest::mouseClick(choice->findChild<QCheckBox *>("exportPdfCheck"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(choice->findChild<QPushButton *>("exportDownloadButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));

    // Named for the business and the number: another business's number never meets it.
    const QString saved =
        root.path() + "/Kivo Revaz/" + exportBaseName(QString::fromLatin1(kDemoBusinessName) + "-" + number) + ".pdf";
    // Only the end of the message is compared, which leaves the words before the path free. The
    // path is shown with the platform's separators, hence the conversion.
    EXPECT_TRUE(messages.first().endsWith(QDir::toNativeSeparators(saved))) << messages.first().toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << saved.toStdString();
    OpenedPdf pdf(file.readAll());
    ASSERT_TRUE(pdf.ready());
    const QString text = pdf.pageTexts().join(' ').simplified();
    EXPECT_TRUE(text.contains(number)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLatin1(kDemoBusinessName))) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 1 / 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("Kivo Revaz and Inventory APP"));
    // Comparing the whole list also fails if a folder is opened twice or a second one is opened.
    EXPECT_EQ(platform.openedFolders, QStringList{QDir::toNativeSeparators(root.path() + "/Kivo Revaz")});
    EXPECT_TRUE(preview->isVisible()) << "the preview stays open";
}
