#pragma once

#include "core/ShownError.h"

#include "export/PdfDocument.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kivo {

class PlatformServices;

// How the user wants the files handed over.
enum class ExportShareAction { Download, Share, WhatsApp };

// The answer of the choice dialog.
struct ExportShareChoice {
    bool pdf = false;
    bool image = false;
    ExportShareAction action = ExportShareAction::Download;
};

// One file to hand over.
struct ShareFilePart {
    QByteArray bytes;
    QString fileName;
    // "application/pdf" or "image/png".
    QString mimeType;
    // Where the file was saved already (this export's download): handed over
    // as it is, never saved a second time under a new name.
    QString savedPath;
};

// What a share or WhatsApp hand-over did.
struct ShareFilesResult {
    // Full paths of the files written, with the platform's separators.
    QStringList savedPaths;
    bool imageOnClipboard = false;
    // The chat link was opened.
    bool whatsAppOpened = false;
    // The export folder.
    QString folderPath;
};

// What the preparing step did.
struct ExportResult {
    ExportShareAction action = ExportShareAction::Download;
    bool hadPdf = false;
    QStringList savedPaths;
    // None when nothing was handed over (download, or no file).
    std::optional<ShareFilesResult> shareResult;
};

// A failure of the export, told to the user after "Could not prepare files: "
// in the user's language (what() is the English text).
class ExportError : public ShownError {
public:
    using ShownError::ShownError;
};

// Builds the document to export. It runs only after the user chose what to
// make, and may await (loading an image, reading state).
using PdfBuilder = std::function<QCoro::Task<PdfDocument>()>;
// A builder from a plain function.
PdfBuilder pdfBuilder(std::function<PdfDocument()> build);

// --- Names and links ---------------------------------------------------------------

// The export folder's name inside the documents folder.
inline constexpr char kExportFolderName[] = "Kivo Revaz";

// Every run of characters other than letters, marks and digits of any script,
// "_", "." and "-" becomes one "_" ("INV 2024/001" → "INV_2024_001",
// "Amina 😀 أمينة" → "Amina_أمينة"); a name that Windows keeps for a
// device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, in any case, with or without an
// extension) gets a leading "_" ("nul.pdf" → "_nul.pdf").
QString cleanFileName(const QString &name);
// The name itself when the folder holds no file of that name, else the first
// free "<base>-2<ext>", "<base>-3<ext>", ... ("INV-1.pdf" → "INV-1-2.pdf"):
// a saved file never replaces another.
QString freeFileName(const QDir &folder, const QString &name);
// The cleaned name with a trailing ".pdf" or ".png" (any letter case) removed:
// the base that ".pdf" and ".png" are added to.
QString exportBaseName(const QString &baseName);
// The digits of a phone number; the empty text when there are fewer than 8.
QString whatsAppDigits(const QString &phone);
// The click-to-chat link for the number with the message (trimmed) as its
// text; an empty link when the number has fewer than 8 digits.
QUrl whatsAppChatUrl(const QString &phone, const QString &message);

// --- Fixed texts (English in every language) ---------------------------------------

// "Documents", the separator and "Kivo Revaz", as the folder is named in texts.
QString exportFolderLabel();
// "Saved in Documents\Kivo Revaz:" and the paths one per line, or
// "Nothing was saved.".
QString savedFilesMessage(const QStringList &paths);
// The hint added under the share text in the WhatsApp chat.
QString whatsAppChatHint(bool imageOnClipboard, bool hasPdf);
// The chat message of the help dialog's WhatsApp button.
QString shareHelpWhatsAppMessage(bool imageOnClipboard, bool hadPdf);
// The help dialog's lines: where the files are, the clipboard line (only with
// the image on the clipboard) and the PDF line (only when a PDF was made).
QString shareHelpFilesText(const ShareFilesResult &result);
QString shareHelpClipboardText();
QString shareHelpPdfText();

// --- Images ------------------------------------------------------------------------

// The resolutions page 1 is rasterised at, best first.
inline constexpr int kRasterResolutions[] = {150, 120, 96, 72};
// Page 1 as PNG: asks the renderer for each resolution in turn and takes the
// first image it gives. Throws ExportError "Could not convert PDF to image"
// (with the last failure's text) when none does.
QByteArray firstPageToPng(const std::function<QImage(int dotsPerInch)> &renderPage);
// Page 1 of a PDF file as PNG, rasterised from the file.
QByteArray pdfFirstPageToPng(const QByteArray &pdf);
// Page 1 of a document as PNG, painted directly.
QByteArray documentFirstPageToPng(const PdfDocument &document);

// --- Saving and handing over -------------------------------------------------------

// Saving, sharing and the chat link. A small value: copy it freely. The
// platform services must outlive it.
class ExportService {
public:
    // An empty documents root stands for the user's documents folder.
    explicit ExportService(PlatformServices &platform, QString documentsRoot = {});

    PlatformServices &platform() const { return *m_platform; }

    // The export folder (documents folder, "Kivo Revaz"), created with any
    // missing parents. Throws ExportError when it cannot be made.
    QString kivoDocumentsFolderPath() const;
    // Writes the bytes into the export folder under the cleaned name,
    // replacing a file of that name; the name never leaves the folder.
    // Returns the full path. Throws ExportError.
    QString saveDownloadedFile(const QByteArray &bytes, const QString &fileName) const;
    // Shows the export folder in the file manager. False when that failed.
    bool openKivoDocumentsFolder() const;
    // Puts the image file on the clipboard; false when it could not.
    bool copyImageFileToClipboard(const QString &path) const;
    // Opens the chat with the number; false without a number of 8 digits or
    // when the link could not be opened.
    bool openWhatsAppChat(const QString &phone, const QString &message) const;

    // Writes every part, puts the (last) image on the clipboard, then opens
    // the WhatsApp chat when the number has digits, else hands the files over
    // as this platform shares: the folder is opened and, unless the image is
    // on the clipboard, the share text goes there. Throws ExportError
    // "Nothing to share." for no parts.
    ShareFilesResult shareFileParts(const std::vector<ShareFilePart> &parts, const QString &subject,
                                    const QString &shareText, const QString &whatsAppPhone) const;

private:
    PlatformServices *m_platform;
    QString m_documentsRoot;
};

// The preparing step of the export: builds the document, makes the PDF and/or
// the PNG of page 1, saves them as the cleaned base name plus ".pdf"/".png",
// and, unless the action is download, hands them over (the WhatsApp number
// only for the WhatsApp action). Files written before a failure stay.
QCoro::Task<ExportResult> prepareExport(ExportService service, ExportShareChoice choice, QString baseName,
                                        PdfBuilder builder, QString shareText, QString subject,
                                        QString whatsAppPhone);

} // namespace kivo
