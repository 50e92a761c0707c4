/*
 * Saves built documents as a PDF, as a PNG of the first page, or both, and hands the saved files
 * on through the clipboard, the opened folder or a WhatsApp chat. prepareExport drives the path:
 * it cleans the base name, awaits the builder, makes the bytes, saves them through ExportService
 * and, unless the choice is a plain download, passes the saved paths to shareFileParts. Failures
 * to convert or save are thrown as ExportError with a text key and named values. A refused
 * clipboard image or chat only shows as a false flag in the result, since the files exist by then.
 */
#include "export/ExportService.h"

#include "core/Logging.h"
#include "export/PlatformServices.h"
#include "plugins/ModuleLoader.h"
#include "plugins/pdf/PdfModule.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtMath>

#include <memory>

namespace kivo {

namespace {

// prepareExport puts these types on the parts and shareFileParts reads them back: the PDF by exact
// match, an image by its "image/" prefix.
constexpr char kPdfMime[] = "application/pdf";
constexpr char kPngMime[] = "image/png";

// The function is taken by value so that the coroutine frame owns it. An exception from build()
// comes out where the task is awaited.
QCoro::Task<PdfDocument> runPlainBuilder(std::function<PdfDocument()> build) { co_return build(); }

// Empty bytes mean the encoding failed; firstPageToPng then goes on to its next resolution.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

} // namespace

// Lets an ordinary function serve where prepareExport awaits a builder. The lambda keeps the
// function and passes a copy on each call, so the builder can be called again.
PdfBuilder pdfBuilder(std::function<PdfDocument()> build)
{
    return [build = std::move(build)]() { return runPlainBuilder(build); };
}

// --- Names and links ---------------------------------------------------------------

QString cleanFileName(const QString &name)
{
    // Letters, marks and digits of every script stay (a tenant named in
    // Arabic keeps the name); every other run (separators, blanks, control
    // and direction marks, symbols a file system refuses) becomes one "_".
    static const QRegularExpression unsafe(QStringLiteral("[^\\p{L}\\p{M}\\p{N}_.\\-]+"));
    // Device names of Windows stay reserved whatever their letter case and
    // extension ("con", "NUL.pdf", "com1.tar.gz"): a file cannot be made
    // under them there, so a leading "_" turns them into ordinary names.
    static const QRegularExpression deviceName(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\.|$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // "Invoice 12/A&B.pdf" becomes "Invoice_12_A_B.pdf". The device name test runs on the cleaned
    // text: "NUL.pdf" becomes "_NUL.pdf", while "CONTRACT.pdf" stays, as a dot or the end must
    // follow the device name. The result can still be empty or only dots, which saveDownloadedFile
    // handles.
    QString cleaned = name;
    cleaned.replace(unsafe, QStringLiteral("_"));
    if (deviceName.match(cleaned).hasMatch())
        cleaned.prepend(QLatin1Char('_'));
    return cleaned;
}

QString freeFileName(const QDir &folder, const QString &name)
{
    if (!QFileInfo::exists(folder.filePath(name)))
        return name;
    // The number goes before the last extension: with "a.tar.gz" taken, the next try is
    // "a.tar-2.gz". A dot in first place starts no extension, so ".notes" leads to ".notes-2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // Tries 2 to 99999 and takes the first gap, so a deleted "-2" is used again. The limit makes
    // the search end with an error instead of running on.
    for (int n = 2; n < 100000; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n) + extension;
        if (!QFileInfo::exists(folder.filePath(candidate)))
            return candidate;
    }
    throw ExportError(QStringLiteral("could_not_save_file_too_many_of_that_name"), {{QStringLiteral("name"), name}});
}

// Drops one trailing extension because prepareExport adds its own: "Invoice 7.PDF" gives
// "Invoice_7", which becomes "Invoice_7.pdf" or "Invoice_7.png". Only the last one goes, so
// "a.pdf.png" gives "a.pdf".
QString exportBaseName(const QString &baseName)
{
    static const QRegularExpression extension(QStringLiteral("\\.(pdf|png)$"), QRegularExpression::CaseInsensitiveOption);
    QString base = cleanFileName(baseName);
    base.remove(extension);
    return base;
}

// Keeps ASCII digits only, dropping "+", blanks, brackets and digits of other scripts. Fewer than
// eight digits give an empty string, which the callers take as no number at all; no country code
// is added.
QString whatsAppDigits(const QString &phone)
{
    QString digits;
    for (QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits.size() < 8 ? QString() : digits;
}

QUrl whatsAppChatUrl(const QString &phone, const QString &message)
{
    const QString digits = whatsAppDigits(phone);
    if (digits.isEmpty())
        return {};
    // The message "a+b & c" ends up as text=a%2Bb%20%26%20c. A blank message leaves the query out,
    // and the chat opens with no text.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("wa.me"));
    url.setPath(QLatin1Char('/') + digits);
    const QString text = message.trimmed();
    // Every reserved character is escaped, so "+", "&" and "=" in the message
    // survive form decoding of the query.
    if (!text.isEmpty())
        url.setQuery(QStringLiteral("text=") + QString::fromLatin1(QUrl::toPercentEncoding(text)), QUrl::StrictMode);
    return url;
}

// --- Fixed texts -------------------------------------------------------------------

QString exportFolderLabel()
{
    // A label for messages, not a path to open; kivoDocumentsFolderPath finds the real folder.
    return QStringLiteral("Documents") + QDir::separator() + QLatin1String(kExportFolderName);
}

QString savedFilesMessage(const QStringList &paths)
{
    if (paths.isEmpty())
        return QStringLiteral("Nothing was saved.");
    return QStringLiteral("Saved in %1:\n").arg(exportFolderLabel()) + paths.join(QLatin1Char('\n'));
}

// shareFileParts puts this hint into the chat message itself. With the image on the clipboard only
// a PDF is left to attach; without it every file has to come from the folder.
QString whatsAppChatHint(bool imageOnClipboard, bool hasPdf)
{
    if (!imageOnClipboard)
        return QStringLiteral("Attach the file(s) from %1.").arg(exportFolderLabel());
    QString hint = QStringLiteral("Press Ctrl+V in this chat to paste the image.");
    if (hasPdf)
        hint += QStringLiteral(" Attach the PDF from %1.").arg(exportFolderLabel());
    return hint;
}

QString shareHelpWhatsAppMessage(bool imageOnClipboard, bool hadPdf)
{
    if (!imageOnClipboard)
        return QStringLiteral("Attach the file(s) from %1.").arg(exportFolderLabel());
    QString message = QStringLiteral("Press Ctrl+V to paste the image.");
    if (hadPdf)
        message += QStringLiteral(" Attach the PDF from Kivo Revaz folder.");
    return message;
}

QString shareHelpFilesText(const ShareFilesResult &result)
{
    // Splits at both kinds of separator, since the saved paths use the platform's own. A path
    // without any is its own last piece.
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QStringList names;
    for (const QString &path : result.savedPaths)
        names << path.split(separators).last();
    return QStringLiteral("Windows does not always attach files from Share. Your file(s) are saved here:") +
           QStringLiteral("\n\n") + result.folderPath + QStringLiteral("\n\n") + names.join(QStringLiteral(", "));
}

QString shareHelpClipboardText()
{
    return QStringLiteral("Image is on the clipboard \u2014 open WhatsApp or Email and press Ctrl+V.");
}

QString shareHelpPdfText()
{
    return QStringLiteral("For PDF: in WhatsApp/Email use Attach / Paperclip and pick the file from Documents \u2192 Kivo Revaz.");
}

// --- Images ------------------------------------------------------------------------

QByteArray firstPageToPng(const std::function<QImage(int dotsPerInch)> &renderPage)
{
    // Goes through kRasterResolutions in order and returns the first page that renders and
    // encodes, so that order is the preference. A null image, an empty encoding or a standard
    // exception only moves on to the next one. The last exception text is kept for the final
    // error, even when a later try fails without throwing.
    std::optional<QString> lastFailure;
    for (int dpi : kRasterResolutions) {
        try {
            const QImage image = renderPage(dpi);
            if (image.isNull())
                continue;
            const QByteArray png = pngBytes(image);
            if (!png.isEmpty())
                return png;
        } catch (const std::exception &error) {
            lastFailure = errorText(error);
        }
    }
    if (lastFailure)
        throw ExportError(QStringLiteral("could_not_convert_pdf_to_image_error"), {{QStringLiteral("error"), *lastFailure}});
    throw ExportError(QStringLiteral("could_not_convert_pdf_to_image"));
}

QByteArray pdfFirstPageToPng(const QByteArray &pdf)
{
    // The PDF reader is a module, opened with the first PDF turned into an
    // image: the PDF engine is not loaded at start.
    QString why;
    // A module that cannot be loaded leaves its reason in why, which goes into the error.
    const auto *reader = moduleApi<pdfmodule::Api>(pdfmodule::kFileName, pdfmodule::kEntryPoint, pdfmodule::kInterfaceVersion, &why);
    if (!reader)
        throw ExportError(QStringLiteral("could_not_convert_pdf_to_image_error"), {{QStringLiteral("error"), why}});
    void *document = reader->open(pdf);
    if (!document)
        throw ExportError(QStringLiteral("could_not_convert_pdf_to_image_unreadable"));
    // Closes the document on every way out, exceptions included. It must outlive the
    // firstPageToPng call, whose lambda uses the same document handle.
    const std::unique_ptr<void, void (*)(void *)> closing(document, reader->close);
    const QSizeF points = reader->pagePointSize(document, 0);
    return firstPageToPng([reader, document, points](int dpi) {
        // A point is 1/72 inch, so a page of 595 x 842 points at 150 dpi becomes 1240 x 1754
        // pixels after rounding.
        const QSize pixels(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0));
        QImage image = reader->render(document, 0, pixels);
        // A null image goes back as it is, so that firstPageToPng tries the next resolution.
        if (image.isNull())
            return image;
        // Transparent parts of the page are white on paper.
        QImage page(image.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(0, 0, image);
        // Ends the painting before the page is returned; copying a QImage that is still being
        // painted on makes a deep copy.
        painter.end();
        return page;
    });
}

// Renders straight from the document, without going through PDF bytes, so the reader module is not
// needed here.
QByteArray documentFirstPageToPng(const PdfDocument &document)
{
    return firstPageToPng([&document](int dpi) { return document.renderPage(0, dpi); });
}

// --- Saving and handing over -------------------------------------------------------

ExportService::ExportService(PlatformServices &platform, QString documentsRoot)
    : m_platform(&platform), m_documentsRoot(std::move(documentsRoot))
{
}

// Creates the folder when it is missing, so asking for the path has an effect on the disk. A
// documents root given to the constructor takes the place of the system's folder. The result has
// native separators; code that builds a QDir from it turns them back first.
QString ExportService::kivoDocumentsFolderPath() const
{
    const QString root = m_documentsRoot.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             : m_documentsRoot;
    if (root.isEmpty())
        throw ExportError(QStringLiteral("no_documents_folder_was_found"));
    const QString path = QDir::cleanPath(QDir(root).filePath(QLatin1String(kExportFolderName)));
    if (!QDir().mkpath(path))
        throw ExportError(QStringLiteral("could_not_create_the_folder_path"), {{QStringLiteral("path"), QDir::toNativeSeparators(path)}});
    return QDir::toNativeSeparators(path);
}

QString ExportService::saveDownloadedFile(const QByteArray &bytes, const QString &fileName) const
{
    // The order matters: the name is cleaned, then replaced if it is empty or only dots, and only
    // then checked against the folder, so the name found free is the one written.
    QString name = cleanFileName(fileName);
    // "." and ".." (and nothing at all) would name the folder or its parent.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        name = QStringLiteral("_");
    const QDir folder(QDir::fromNativeSeparators(kivoDocumentsFolderPath()));
    // A file already there is never replaced: the new one takes the first
    // free name "<base>-2<ext>", "<base>-3<ext>", ...
    name = freeFileName(folder, name);
    const QString path = folder.filePath(name);
    // The last check that the file lands directly in the export folder. A cleaned name holds no
    // separator, so this guards the rule should the cleaning ever change.
    if (QFileInfo(path).absoluteDir() != QDir(folder.absolutePath()))
        throw ExportError(QStringLiteral("could_not_save_file_name"), {{QStringLiteral("name"), name}});

    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short
    // write leaves no half file under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("could_not_save_file_name_error"), {{QStringLiteral("name"), name}, {QStringLiteral("error"), file.errorString()}});
    // commit runs only after a complete write; otherwise the file object goes out of scope and
    // drops the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(QStringLiteral("could_not_save_file_name_error"), {{QStringLiteral("name"), name}, {QStringLiteral("error"), file.errorString()}});
    return QDir::toNativeSeparators(path);
}

bool ExportService::openKivoDocumentsFolder() const { return m_platform->openFolder(kivoDocumentsFolderPath()); }

// Reads the image back from the file, so it works for a part that came with only a saved path. A
// file that cannot be read as an image gives false, not an exception.
bool ExportService::copyImageFileToClipboard(const QString &path) const
{
    const QImage image(QDir::fromNativeSeparators(path));
    if (image.isNull())
        return false;
    return m_platform->setClipboardImage(image);
}

bool ExportService::openWhatsAppChat(const QString &phone, const QString &message) const
{
    const QUrl url = whatsAppChatUrl(phone, message);
    // The URL is empty when the phone has fewer than eight digits; nothing is opened then.
    if (url.isEmpty())
        return false;
    return m_platform->openUrl(url);
}

ShareFilesResult ExportService::shareFileParts(const std::vector<ShareFilePart> &parts, const QString &subject,
                                               const QString &shareText, const QString &whatsAppPhone) const
{
    Q_UNUSED(subject); // No share sheet here takes a subject.
    if (parts.empty())
        throw ExportError(QStringLiteral("nothing_to_share"));

    ShareFilesResult result;
    QString imagePath;
    bool hasPdf = false;
    QStringList names;
    for (const ShareFilePart &part : parts) {
        // A part that already has a saved path is not written again. prepareExport relies on this,
        // as a second save would leave a "-2" copy.
        const QString path = part.savedPath.isEmpty() ? saveDownloadedFile(part.bytes, part.fileName) : part.savedPath;
        result.savedPaths << path;
        names << part.fileName;
        // With several images the last one wins, because the clipboard takes one image.
        if (part.mimeType.startsWith(QLatin1String("image/")))
            imagePath = path;
        if (part.mimeType == QLatin1String(kPdfMime))
            hasPdf = true;
    }
    result.folderPath = kivoDocumentsFolderPath();

    // Blank share text falls back to the file names, such as "Invoice.pdf + Invoice.png".
    QString text = shareText.trimmed();
    if (text.isEmpty())
        text = names.join(QStringLiteral(" + "));

    // Must come before the chat message is made: the hint tells the user to paste only when the
    // image really is on the clipboard.
    if (!imagePath.isEmpty())
        result.imageOnClipboard = copyImageFileToClipboard(imagePath);

    // A usable number decides the route. The chat route returns here, so the folder is not opened
    // and the clipboard text is not set.
    if (!whatsAppDigits(whatsAppPhone).isEmpty()) {
        const QString message = text + QStringLiteral("\n\n") + whatsAppChatHint(result.imageOnClipboard, hasPdf);
        result.whatsAppOpened = openWhatsAppChat(whatsAppPhone, message);
        return result;
    }

    // Sharing here: the files are in the folder, which is opened; the text
    // goes on the clipboard unless that holds the image. A failure is ignored.
    try {
        m_platform->openFolder(result.folderPath);
        if (!result.imageOnClipboard)
            m_platform->setClipboardText(text);
    } catch (...) {
        // The files are saved already; only the convenience of the open folder is lost.
        qCWarning(lcExport).noquote() << "could not open the documents folder or copy the text:"
                                      << failureText(std::current_exception());
    }
    return result;
}

// Parameters are taken by value because the coroutine may be suspended in the builder after the
// caller's own variables are gone. The service copy still points to the same PlatformServices,
// which has to live until the task ends.
QCoro::Task<ExportResult> prepareExport(ExportService service, ExportShareChoice choice, QString baseName,
                                        PdfBuilder builder, QString shareText, QString subject,
                                        QString whatsAppPhone)
{
    const QString base = exportBaseName(baseName);
    const PdfDocument document = co_await builder();

    // Both forms are made before the first save, so a failed conversion leaves no file behind.
    QByteArray pdf;
    if (choice.pdf)
        pdf = document.toPdf();
    QByteArray png;
    if (choice.image)
        png = documentFirstPageToPng(document);

    ExportResult result;
    result.action = choice.action;
    result.hadPdf = choice.pdf;
    const bool handOver = choice.action != ExportShareAction::Download;
    std::vector<ShareFilePart> parts;
    if (choice.pdf) {
        const QString name = base + QStringLiteral(".pdf");
        // The saved name can differ from the asked one, and each file finds its own free name:
        // "Invoice-2.pdf" may stand beside "Invoice.png". The part therefore takes its name from
        // the saved path.
        const QString saved = service.saveDownloadedFile(pdf, name);
        result.savedPaths << saved;
        if (handOver)
            parts.push_back(ShareFilePart{pdf, QFileInfo(saved).fileName(), QLatin1String(kPdfMime), saved});
    }
    if (choice.image) {
        const QString name = base + QStringLiteral(".png");
        const QString saved = service.saveDownloadedFile(png, name);
        result.savedPaths << saved;
        if (handOver)
            parts.push_back(ShareFilePart{png, QFileInfo(saved).fileName(), QLatin1String(kPngMime), saved});
    }
    // With neither form chosen there are no parts, and the call is skipped because shareFileParts
    // throws on an empty list.
    if (handOver && !parts.empty()) {
        // Only the WhatsApp action passes the number on. For other hand-overs the empty one sends
        // shareFileParts to the folder route, even if the caller gave a phone.
        const QString phone = choice.action == ExportShareAction::WhatsApp ? whatsAppPhone : QString();
        result.shareResult = service.shareFileParts(parts, subject, shareText, phone);
    }
    co_return result;
}

} // namespace kivo
