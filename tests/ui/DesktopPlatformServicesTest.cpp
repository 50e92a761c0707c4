// The desktop's own services as the application uses them: links and folders
// go to the desktop's handler for their scheme (recorded here instead of a
// real launcher), the clipboard is the system clipboard.

#include "ui/DesktopPlatformServices.h"

#include "export/ExportTestSupport.h"
#include "export/PdfDocument.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Stands in for the desktop's launcher of one URL scheme.
class RecordingLauncher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Registers the launcher for the schemes of a test, and takes it away after.
class Launchers {
public:
    explicit Launchers(const QStringList &schemes) : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, &launcher, "open");
    }
    ~Launchers()
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    RecordingLauncher launcher;

private:
    QStringList m_schemes;
};

} // namespace

TEST(DesktopPlatformServices, LinksGoToTheDesktopsLauncher)
{
    Launchers handlers({QStringLiteral("https"), QStringLiteral("tel")});
    DesktopPlatformServices desktop;
    EXPECT_TRUE(desktop.openUrl(QUrl(QStringLiteral("https://example.invalid/receipts/7"))));
    EXPECT_TRUE(desktop.openUrl(QUrl(QStringLiteral("tel:+255712000001"))));
    EXPECT_FALSE(desktop.openUrl(QUrl()));
    ASSERT_EQ(handlers.launcher.opened.size(), 2);
    EXPECT_EQ(handlers.launcher.opened[0].toString(), "https://example.invalid/receipts/7");
    EXPECT_EQ(handlers.launcher.opened[1].toString(), "tel:+255712000001");
}

TEST(DesktopPlatformServices, AFolderOpensAsItsLocalAddress)
{
    Launchers handlers({QStringLiteral("file")});
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Kivo Revaz"));
    ASSERT_TRUE(QDir().mkpath(folder));
    DesktopPlatformServices desktop;
    // Paths reach the service in the platform's own separators.
    EXPECT_TRUE(desktop.openFolder(QDir::toNativeSeparators(folder)));
    ASSERT_EQ(handlers.launcher.opened.size(), 1);
    EXPECT_TRUE(handlers.launcher.opened[0].isLocalFile());
    EXPECT_EQ(handlers.launcher.opened[0].toLocalFile(), folder);
}

TEST(DesktopPlatformServices, TheClipboardTakesTextsAndImages)
{
    DesktopPlatformServices desktop;
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);

    desktop.setClipboardText(QStringLiteral("Receipt RCT-0003 • TZS 2,400"));
    EXPECT_EQ(clipboard->text(), "Receipt RCT-0003 • TZS 2,400");

    EXPECT_FALSE(desktop.setClipboardImage(QImage()));
    QImage receipt(40, 20, QImage::Format_ARGB32);
    receipt.fill(Qt::white);
    ASSERT_TRUE(desktop.setClipboardImage(receipt));
    EXPECT_TRUE(clipboard->mimeData()->hasImage());
    EXPECT_EQ(clipboard->image().size(), QSize(40, 20));
}

// The printer and the print dialog come from the print module, opened by the
// first print: the dialog is asked for and a cancelled dialog prints nothing.
TEST(DesktopPlatformServices, PrintingAsksThePrintDialogAndACancelPrintsNothing)
{
    DesktopPlatformServices desktop;
    PdfDocument document;
    document.setTitle(QStringLiteral("Receipt RCT-0003"));
    QPointer<QDialog> asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (dialog && dialog->objectName() == QLatin1String("printDialog") && dialog->isVisible()) {
                asked = dialog;
                dialog->reject();
            }
        }
    });
    answer.start(10);
    EXPECT_FALSE(kivo::test::await(desktop.print(nullptr, document)));
    EXPECT_NE(asked, nullptr);
}

// Printing to a PDF file writes the document's own PDF: its Arabic text reads
// as the letters typed, and it carries its title.
TEST(DesktopPlatformServices, PrintingToAPdfFileKeepsLettersAndTheTitle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    DesktopPlatformServices desktop;
    const QString arabic = QString::fromUtf8("فاتورة للعميل");
    PdfDocument document = kivoPdfDocument(QString::fromUtf8("فاتورة INV-7"));
    document.add(pdfText(arabic, PdfTextStyle{14}));
    QPointer<QDialog> asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            if (dialog && dialog->isVisible() && !asked) {
                asked = dialog;
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(file);
                dialog->done(QDialog::Accepted);
            }
        }
    });
    answer.start(10);
    EXPECT_TRUE(kivo::test::await(desktop.print(nullptr, document)));
    ASSERT_NE(asked, nullptr);
    QFile printed(file);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const kivo::test::OpenedPdf pdf(printed.readAll());
    ASSERT_TRUE(pdf.ready());
    const QString text = pdf.pageTexts().value(0);
    EXPECT_TRUE(text.contains(QString::fromUtf8("فاتورة"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("للعميل"))) << text.toStdString();
    // What a viewer's search and copy read: the letters typed, not the shapes drawn.
    const QString mapped = kivo::test::textMapLetters(pdf.data);
    EXPECT_TRUE(mapped.contains(QChar(0x0641))) << mapped.toStdString(); // a plain letter of the text
    EXPECT_FALSE(kivo::test::hasShapedForms(mapped)) << mapped.toStdString();
    EXPECT_EQ(pdf.document.metaData(QPdfDocument::MetaDataField::Title).toString(), QString::fromUtf8("فاتورة INV-7"));
}

#include "DesktopPlatformServicesTest.moc"
