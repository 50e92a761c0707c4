/*
 * Checks how exported documents are named, saved in the export folder and handed over to WhatsApp,
 * the clipboard or the file manager. Most tests run a table of cases, with a fresh temporary
 * folder and a recording platform wherever files are shared or prepared, so one case cannot affect
 * the next. The naming rules come first, because the later tests build their expected paths on
 * them. Saving, sharing and the combined prepare step follow, each compared with the bytes on disk
 * and the calls the platform recorded. The last test covers the fall back to lower resolutions
 * when a page is turned into an image.
 */
#include "export/ExportService.h"
#include "support/RecordingPlatformServices.h"
#include "support/TestApp.h"
#include "ExportTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::RecordingPlatformServices;

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Takes a path with native separators, as the service returns them. A file that cannot be opened
// gives an empty array, so callers compare with non-empty content to prove that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(QDir::fromNativeSeparators(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the folder, relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Hidden files are included because a cleaned name such as ".._x" starts with a dot, which
    // hides it on Unix-like systems. Without the flag such a file would be missed.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted to make it comparable with a fixed
    // one.
    files.sort();
    return files;
}

PdfDocument smallDocument()
{
    PdfDocument doc = kivoPdfDocument(QStringLiteral("Invoice"));
    doc.add(pdfText(QStringLiteral("Invoice INV 2024/001"), PdfTextStyle{22, PdfWeight::Bold}));
    return doc;
}

// One export service with its own folder and platform. The service is built from the two members
// above it, so they must stay declared before it; they are then also destroyed after it.
struct Exporter {
    QTemporaryDir root;
    RecordingPlatformServices platform;
    ExportService service{platform, root.path() + QStringLiteral("/Documents")};
    // The service adds its own "Kivo Revaz" folder below the documents path it was given.
    QString folder() const { return root.path() + QStringLiteral("/Documents/Kivo Revaz"); }
};

} // namespace

// Cleaning keeps the extension, while the base name also drops one final .pdf or .png in any case:
// "x.pdf.PnG" stays whole when cleaned and has the base "x.pdf".
TEST(ExportNames, CleaningAndBaseNames)
{
    struct Case {
        const char *given;
        const char *cleaned;
        const char *base;
    };
    // A run of replaced characters becomes a single underscore, so "a  b//c\d" gives "a_b_c_d",
    // while letters of other scripts are kept. A device name gets an underscore in front, which
    // the base name keeps: "nul.pdf" becomes "_nul.pdf" and then "_nul". "COM10" and "CONSOLE"
    // only resemble device names and stay as they are.
    const Case cases[] = {
        {"INV 2024/001.PDF", "INV_2024_001.PDF", "INV_2024_001"},
        {"a  b//c\\d", "a_b_c_d", "a_b_c_d"},
        {"../x", ".._x", ".._x"},
        {"Report.png", "Report.png", "Report"},
        {"x.pdf.PnG", "x.pdf.PnG", "x.pdf"},
        {"Kivo-Profit-Loss-Report-20240105", "Kivo-Profit-Loss-Report-20240105", "Kivo-Profit-Loss-Report-20240105"},
        {"Ñandú café", "Ñandú_café", "Ñandú_café"},
        {"محمد.pdf", "محمد.pdf", "محمد"},
        {"Amina 😀 أمينة", "Amina_أمينة", "Amina_أمينة"},
        {"a\u202Efdp.exe", "a_fdp.exe", "a_fdp.exe"},
        {"x／..／..／y", "x_.._.._y", "x_.._.._y"},
        {"tab\there\n", "tab_here_", "tab_here_"},
        {"notapdf", "notapdf", "notapdf"},
        // Device names of Windows, in any case and with any extension.
        {"CON", "_CON", "_CON"},
        {"nul.pdf", "_nul.pdf", "_nul"},
        {"Aux.tar.gz", "_Aux.tar.gz", "_Aux.tar.gz"},
        {"prn.", "_prn.", "_prn."},
        {"com1.PNG", "_com1.PNG", "_com1"},
        {"LPT9", "_LPT9", "_LPT9"},
        {"lpt 1", "lpt_1", "lpt_1"},
        {"CONSOLE.pdf", "CONSOLE.pdf", "CONSOLE"},
        {"COM10", "COM10", "COM10"},
        {"x.con", "x.con", "x.con"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(cleanFileName(QString::fromUtf8(c.given)), QString::fromUtf8(c.cleaned));
        EXPECT_EQ(exportBaseName(QString::fromUtf8(c.given)), QString::fromUtf8(c.base));
    }
}

TEST(ExportNames, WhatsAppNumbersAndChatLinks)
{
    struct Case {
        const char *phone;
        const char *digits;
    };
    // Punctuation is dropped and at least eight digits must remain: "12345678" passes, while
    // "123-4567" leaves seven and gives an empty string. A leading zero is kept, with no country
    // code added.
    const Case cases[] = {
        {"+255 712-345-678", "255712345678"}, {"(0712) 345 678", "0712345678"}, {"12345678", "12345678"},
        {"123-4567", ""}, {"", ""}, {"phone: none", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phone);
        EXPECT_EQ(whatsAppDigits(QString::fromUtf8(c.phone)), QString::fromUtf8(c.digits));
        const QUrl url = whatsAppChatUrl(QString::fromUtf8(c.phone), QStringLiteral("hello"));
        // The link is empty exactly when the digits are, so callers can test either one to know
        // whether a chat is possible.
        EXPECT_EQ(url.isEmpty(), QString::fromUtf8(c.digits).isEmpty());
    }

    // The message survives as one "text" parameter, "+" and "&" included.
    const QString message = QStringLiteral("Invoice INV-1 from Duka + Sons & Co: 50% paid\n\nPress Ctrl+V in this chat");
    // The spaces and line break put around the message must be trimmed, while the blank line
    // inside it has to survive.
    const QUrl url = whatsAppChatUrl(QStringLiteral("+255 712-345-678"), QStringLiteral("  ") + message + QStringLiteral("\n "));
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.path(), QStringLiteral("/255712345678"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), message);
    // Many readers of a query take a bare "+" for a space, so the plus in "Duka + Sons" must be
    // percent-encoded.
    EXPECT_FALSE(url.query(QUrl::FullyEncoded).contains(QLatin1Char('+')));
    // An empty message adds no parameter.
    EXPECT_FALSE(whatsAppChatUrl(QStringLiteral("+255712345678"), QStringLiteral("  ")).hasQuery());
}

// Names that try to climb out of the folder become plain file names: the slashes of "a/../../b"
// turn into underscores, giving "a_.._.._b". Names with nothing usable left, such as "..", "." and
// the empty one, become "_".
TEST(ExportFolder, SavedFilesStayInsideTheFolder)
{
    struct Case {
        const char *name;
        const char *savedAs;
    };
    const Case cases[] = {
        {"../x", ".._x"}, {"..", "_"}, {".", "_"}, {"", "_"}, {"a/../../b", "a_.._.._b"}, {"/etc/passwd", "_etc_passwd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exporter e;
        // The content includes the name, so the comparison below shows that this case's own bytes
        // were written.
        const QByteArray bytes = QByteArray("content of ") + c.name;
        const QString path = e.service.saveDownloadedFile(bytes, QString::fromUtf8(c.name));
        EXPECT_EQ(path, native(e.folder() + QLatin1Char('/') + QString::fromUtf8(c.savedAs)));
        EXPECT_EQ(readFile(path), bytes);
        // Nothing was written anywhere but in the export folder.
        for (const QString &file : filesUnder(e.root.path()))
            EXPECT_TRUE(file.startsWith(QStringLiteral("Documents/Kivo Revaz/"))) << file.toStdString();
    }
}

TEST(ExportFolder, CreatedWhenMissingAndFilesNeverReplaced)
{
    // Only the temporary root exists at the start, so the first save has to create every level
    // from "home" down to the export folder.
    QTemporaryDir root;
    RecordingPlatformServices platform;
    const ExportService service(platform, root.path() + QStringLiteral("/home/user/Documents"));
    const QString folder = root.path() + QStringLiteral("/home/user/Documents/Kivo Revaz/");
    const QString path = service.saveDownloadedFile("first", QStringLiteral("a.pdf"));
    // A file of that name is there: the new one takes the next free name,
    // the first keeps its content.
    const struct {
        const char *content;
        const char *name;
        const char *savedAs;
    } later[] = {{"second", "a.pdf", "a-2.pdf"}, {"third", "a.pdf", "a-3.pdf"}, {"plain", "notes", "notes"},
                 {"again", "notes", "notes-2"}, {"..", "..", "_"}, {"dots", "..", "_-2"}};
    // These cases share one folder and build on each other, so their order matters. The number
    // goes before the extension, as in "a-2.pdf", or at the end when there is none, as in
    // "notes-2". The name ".." is cleaned to "_" first, so its second file is "_-2".
    for (const auto &c : later) {
        SCOPED_TRACE(c.savedAs);
        const QString saved = service.saveDownloadedFile(c.content, QString::fromUtf8(c.name));
        EXPECT_EQ(saved, native(folder + QString::fromUtf8(c.savedAs)));
        EXPECT_EQ(readFile(saved), QByteArray(c.content));
    }
    // Read again after all the later saves, to show that the two other files asked for as "a.pdf"
    // left the first one alone.
    EXPECT_EQ(readFile(path), QByteArray("first"));
    EXPECT_EQ(service.kivoDocumentsFolderPath(), native(root.path() + QStringLiteral("/home/user/Documents/Kivo Revaz")));

    // A documents "folder" that is a file cannot hold the export folder.
    QFile blocker(root.path() + QStringLiteral("/file"));
    // Opening for writing is enough to create the empty file, which then occupies the path where a
    // directory would be needed.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ExportService blocked(platform, blocker.fileName());
    // Asking for the folder path fails as well as saving, because both need the folder to be
    // there.
    EXPECT_THROW(blocked.kivoDocumentsFolderPath(), ExportError);
    EXPECT_THROW(blocked.saveDownloadedFile("x", QStringLiteral("a.pdf")), ExportError);
}

// A usable phone number selects the chat and leaves the folder closed. Without one the folder is
// opened instead, and the share text goes on the clipboard unless the page image is already there,
// since the text would replace it.
TEST(ExportShareFiles, HandOverByChannel)
{
    const QString folderLabel = exportFolderLabel();
    struct Case {
        const char *name;
        bool pdf;
        bool png;
        const char *phone;
        bool clipboardWorks;
        const char *shareText;
        // Expected: the chat message (empty: no chat), the clipboard image,
        // the folder opened and the text put on the clipboard.
        QString chatMessage;
        bool imageOnClipboard;
        bool folderOpened;
        QString clipboardText;
    };
    // The hint in the chat follows what really happened: the paste line appears only if the image
    // reached the clipboard, otherwise the reader is told to attach the files. Blank share text is
    // replaced by the file names, "INV.png" in a chat and "INV.pdf + INV.png" on the clipboard. In
    // the last case "1234567" has seven digits, one too few for a chat, so it counts as a plain
    // share.
    const std::vector<Case> cases = {
        {"whatsapp with pdf and image", true, true, "+255 712-345-678", true, " Invoice INV-1 ",
         "Invoice INV-1\n\nPress Ctrl+V in this chat to paste the image. Attach the PDF from " + folderLabel + ".", true, false, {}},
        {"whatsapp with pdf only", true, false, "+255 712-345-678", true, "Invoice INV-1",
         "Invoice INV-1\n\nAttach the file(s) from " + folderLabel + ".", false, false, {}},
        {"whatsapp, clipboard refuses the image", false, true, "+255 712-345-678", false, "Invoice INV-1",
         "Invoice INV-1\n\nAttach the file(s) from " + folderLabel + ".", false, false, {}},
        {"whatsapp with image only", false, true, "255712345678", true, "",
         "INV.png\n\nPress Ctrl+V in this chat to paste the image.", true, false, {}},
        {"share with pdf and image keeps the image on the clipboard", true, true, "", true, "Invoice INV-1", {}, true, true, {}},
        {"share with pdf puts the text on the clipboard", true, false, "", true, "Invoice INV-1", {}, false, true, "Invoice INV-1"},
        {"share with empty text uses the file names", true, true, "1234567", false, "  ", {}, false, true, "INV.pdf + INV.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exporter e;
        // Must be set before sharing, because the outcome of the clipboard call decides which hint
        // and which text are used.
        e.platform.clipboardImageSucceeds = c.clipboardWorks;
        const PdfDocument doc = smallDocument();
        // The PDF goes in before the image, and the saved paths are expected in the same order as
        // the parts.
        std::vector<ShareFilePart> parts;
        if (c.pdf)
            parts.push_back({doc.toPdf(), QStringLiteral("INV.pdf"), QStringLiteral("application/pdf"), QString()});
        if (c.png)
            parts.push_back({documentFirstPageToPng(doc), QStringLiteral("INV.png"), QStringLiteral("image/png"), QString()});

        const ShareFilesResult result = e.service.shareFileParts(parts, QStringLiteral("Invoice INV-1"),
                                                                 QString::fromUtf8(c.shareText), QString::fromUtf8(c.phone));
        QStringList expectedPaths;
        for (const ShareFilePart &part : parts)
            expectedPaths << native(e.folder() + QLatin1Char('/') + part.fileName);
        EXPECT_EQ(result.savedPaths, expectedPaths);
        for (size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(readFile(expectedPaths[static_cast<int>(i)]), parts[i].bytes);
        EXPECT_EQ(result.folderPath, native(e.folder()));
        EXPECT_EQ(result.imageOnClipboard, c.imageOnClipboard);
        // Also proves that a refused image is not recorded, so the size check below may index the
        // list only when an image is expected.
        EXPECT_EQ(e.platform.clipboardImages.size(), c.imageOnClipboard ? 1u : 0u);
        if (c.imageOnClipboard) {
            EXPECT_EQ(e.platform.clipboardImages[0].size(), QSize(1240, 1754));
        }

        EXPECT_EQ(result.whatsAppOpened, !c.chatMessage.isEmpty());
        if (c.chatMessage.isEmpty()) {
            EXPECT_TRUE(e.platform.openedUrls.empty());
        } else {
            // Stops this test if no chat was opened, since the next lines read the first recorded
            // link.
            ASSERT_EQ(e.platform.openedUrls.size(), 1u);
            EXPECT_EQ(e.platform.openedUrls[0].path(), QStringLiteral("/") + whatsAppDigits(QString::fromUtf8(c.phone)));
            EXPECT_EQ(QUrlQuery(e.platform.openedUrls[0]).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), c.chatMessage);
        }
        EXPECT_EQ(e.platform.openedFolders, c.folderOpened ? QStringList{native(e.folder())} : QStringList{});
        EXPECT_EQ(e.platform.clipboardTexts, c.clipboardText.isEmpty() ? QStringList{} : QStringList{c.clipboardText});
    }
}

// An empty list of parts must be refused before any file is written. The listing at the end covers
// files only, so an empty folder would not count against it.
TEST(ExportShareFiles, NothingToShareFails)
{
    Exporter e;
    try {
        e.service.shareFileParts({}, QStringLiteral("s"), QStringLiteral("t"), QString());
        FAIL() << "no failure";
    } catch (const ExportError &error) {
        EXPECT_STREQ(error.what(), "Nothing to share.");
    }
    EXPECT_TRUE(filesUnder(e.root.path()).isEmpty());
}

// The extension in the given name is dropped and the right one added for each ticked format: "INV
// 2024/001.PDF" becomes "INV_2024_001" and then "INV_2024_001.pdf" and "INV_2024_001.png".
TEST(ExportPrepare, WritesTheTickedFilesUnderTheCleanedName)
{
    struct Case {
        const char *baseName;
        bool pdf;
        bool image;
        QStringList files;
    };
    const std::vector<Case> cases = {
        {"INV 2024/001.PDF", true, true, {"INV_2024_001.pdf", "INV_2024_001.png"}},
        {"../x", true, false, {".._x.pdf"}},
        {"Kivo-Report-20240105", false, true, {"Kivo-Report-20240105.png"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baseName);
        Exporter e;
        // Counts the builder's calls through a reference, so the counter must outlive the builder.
        // One call is expected even when two files are written, as both come from the same
        // document.
        int built = 0;
        const PdfBuilder builder = pdfBuilder([&built] {
            ++built;
            return smallDocument();
        });
        const ExportShareChoice choice{c.pdf, c.image, ExportShareAction::Download};
        const ExportResult result = kivo::test::await(prepareExport(e.service, choice, QString::fromUtf8(c.baseName), builder,
                                                                    QStringLiteral("text"), QStringLiteral("subject"),
                                                                    QStringLiteral("+255712345678")));
        EXPECT_EQ(built, 1);
        EXPECT_EQ(result.action, ExportShareAction::Download);
        EXPECT_EQ(result.hadPdf, c.pdf);
        // A download hands nothing over, so there is no share result to read; callers must check
        // before using it.
        EXPECT_FALSE(result.shareResult.has_value());
        QStringList expectedPaths;
        QStringList expectedFiles;
        for (const QString &file : c.files) {
            expectedPaths << native(e.folder() + QLatin1Char('/') + file);
            expectedFiles << QStringLiteral("Documents/Kivo Revaz/") + file;
        }
        EXPECT_EQ(result.savedPaths, expectedPaths);
        // The paths returned keep the order PDF then image, but the listing of the folder is
        // sorted, so only this second list is sorted to match.
        expectedFiles.sort();
        EXPECT_EQ(filesUnder(e.root.path()), expectedFiles);
        for (const QString &path : expectedPaths) {
            const QByteArray bytes = readFile(path);
            if (path.endsWith(QLatin1String(".pdf"))) {
                // The files are opened by real readers here, which catches a file with the right
                // name and broken content.
                EXPECT_TRUE(kivo::test::OpenedPdf(bytes).ready());
            } else {
                EXPECT_FALSE(QImage::fromData(bytes, "PNG").isNull());
            }
        }
        // Nothing was handed over for a download.
        EXPECT_TRUE(e.platform.openedUrls.empty());
        EXPECT_TRUE(e.platform.clipboardImages.empty());
        EXPECT_TRUE(e.platform.clipboardTexts.empty());
    }
}

// Both actions get the same usable number. Share must ignore it and open no chat, while the file
// is saved either way.
TEST(ExportPrepare, WhatsAppNumberGoesOnlyToTheWhatsAppAction)
{
    for (ExportShareAction action : {ExportShareAction::Share, ExportShareAction::WhatsApp}) {
        Exporter e;
        const ExportShareChoice choice{true, false, action};
        const ExportResult result = kivo::test::await(prepareExport(e.service, choice, QStringLiteral("INV-1"),
                                                                    pdfBuilder(smallDocument), QStringLiteral("Invoice INV-1"),
                                                                    QStringLiteral("Invoice"), QStringLiteral("+255712345678")));
        ASSERT_TRUE(result.shareResult.has_value());
        EXPECT_EQ(result.shareResult->whatsAppOpened, action == ExportShareAction::WhatsApp);
        EXPECT_EQ(e.platform.openedUrls.size(), action == ExportShareAction::WhatsApp ? 1u : 0u);
        EXPECT_EQ(result.savedPaths, QStringList{native(e.folder() + QStringLiteral("/INV-1.pdf"))});
    }
}

// The conversion starts at 150 and goes down through 120, 96 and 72 until the renderer delivers. A
// null image and an exception both count as a failure and lead to the next step.
TEST(ExportImage, ResolutionsTriedInTurn)
{
    struct Case {
        const char *name;
        // Resolutions at which the renderer fails, and whether it throws then.
        std::vector<int> failing;
        bool throws;
        int expectedWidth; // 0: the conversion fails
        const char *failure;
    };
    const std::vector<Case> cases = {
        {"first resolution works", {}, false, 150, ""},
        {"falls back to 120", {150}, false, 120, ""},
        {"falls back to 72 after failures", {150, 120, 96}, true, 72, ""},
        {"nothing works", {150, 120, 96, 72}, true, 0, "Could not convert PDF to image: no memory at 72"},
        {"nothing works, no failure text", {150, 120, 96, 72}, false, 0, "Could not convert PDF to image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        auto render = [&](int dpi) {
            asked.push_back(dpi);
            if (std::find(c.failing.begin(), c.failing.end(), dpi) != c.failing.end()) {
                if (c.throws)
                    throw std::runtime_error("no memory at " + std::to_string(dpi));
                return QImage();
            }
            // The image is as wide as the resolution asked for, so the width of the finished PNG
            // tells which attempt succeeded: with 150 failing, the result is 120 wide.
            QImage image(dpi, 10, QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        };
        if (c.expectedWidth == 0) {
            try {
                firstPageToPng(render);
                ADD_FAILURE() << "no failure";
            } catch (const ExportError &error) {
                // When every attempt throws, the message ends with the text of the last one, at
                // 72. Null images carry no text, so the message then has nothing added.
                EXPECT_STREQ(error.what(), c.failure);
            }
            // Every resolution must have been asked for once and from the highest down before the
            // conversion gives up.
            EXPECT_EQ(asked, (std::vector<int>{150, 120, 96, 72}));
        } else {
            EXPECT_EQ(QImage::fromData(firstPageToPng(render), "PNG").width(), c.expectedWidth);
        }
    }
}
