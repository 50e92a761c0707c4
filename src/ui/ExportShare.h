#pragma once

#include "export/ExportService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace kivo {

class PlatformServices;

// What the export and share flow works with in one window: the platform
// services, the documents folder and the way short messages are shown. A host
// is installed as a direct child of a top-level window (tests install one with
// a recording platform and a temporary documents folder); a window without one
// uses the desktop services and the user's documents folder.
class ExportShareHost : public QObject {
    Q_OBJECT
public:
    // Shows a short message in the widget's window; without a handler it is a
    // floating snack bar of the window's snack-bar host.
    using MessageHandler = std::function<void(QWidget *context, const QString &text)>;

    // Creates the host as a child of the window (replacing one already there).
    // An empty documents root stands for the user's documents folder.
    static ExportShareHost *install(QWidget *window, PlatformServices &platform, const QString &documentsRoot = {});
    // The host of the widget's window, else of the window it belongs to, and
    // so on outwards; else the application's default host.
    static ExportShareHost &of(const QWidget *widget);

    ExportService service() const { return m_service; }
    PlatformServices &platform() const { return m_service.platform(); }

    void setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }
    void showMessage(QWidget *context, const QString &text) const;

private:
    ExportShareHost(PlatformServices &platform, const QString &documentsRoot, QObject *parent);

    ExportService m_service;
    MessageHandler m_messageHandler;
};

// What a screen exports: the file base name (cleaned before use), the
// document builder (run only after the user chose), the share text and
// subject, and the customer's WhatsApp number (empty for none).
struct ExportShareRequest {
    QString baseName;
    PdfBuilder buildPdf;
    QString shareText;
    QString subject;
    QString whatsAppPhone;
};

// The whole export: asks what to make and how to hand it over, prepares the
// files behind the preparing dialog, then opens the folder and lists the
// saved files (download) or shows where the files are (share, WhatsApp).
// Every outcome is shown to the user; nothing is thrown. Stops quietly when
// the user cancels, ticks nothing, or the context widget is destroyed.
QCoro::Task<void> runExportShare(QWidget *context, ExportShareRequest request);

// The choice dialog ("exportChoiceDialog"): PDF and image tick boxes
// ("exportPdfCheck", "exportImageCheck"), "Cancel" ("exportCancelButton"),
// "Download" ("exportDownloadButton"), "Open WhatsApp" ("exportWhatsAppButton",
// only with a number of at least 8 digits) and "Share" ("exportShareButton").
// None when cancelled.
QCoro::Task<std::optional<ExportShareChoice>> promptExportShare(QWidget *context, QString whatsAppPhone);

// Where the files are after a share or WhatsApp hand-over ("exportHelpDialog",
// buttons "exportHelpCloseButton", "exportHelpFolderButton" and, with a number
// of at least 8 digits, "exportHelpWhatsAppButton"). Completes when it closes.
QCoro::Task<void> showWindowsShareHelp(QWidget *context, bool hadPdf, ShareFilesResult result, QString whatsAppPhone);

// Prints the document through the window's platform services (the print
// dialog); false when cancelled. Throws PdfError when printing failed.
QCoro::Task<bool> printDocument(QWidget *context, PdfDocument document);

// A report's two roads from one builder: print the document, or export and
// share it as the request says (its buildPdf is made from the builder). A
// failure to build or print comes back as its text, empty when there was
// none; the export road shows its own outcomes.
QCoro::Task<QString> printOrExportReport(QWidget *context, bool print, std::function<PdfDocument()> build,
                                         ExportShareRequest request);

// The modal "Preparing file(s)…" dialog ("exportPreparingDialog"); it closes
// when the handle is closed or destroyed.
class PreparingDialogHandle {
public:
    explicit PreparingDialogHandle(QWidget *context);
    ~PreparingDialogHandle();
    PreparingDialogHandle(const PreparingDialogHandle &) = delete;
    PreparingDialogHandle &operator=(const PreparingDialogHandle &) = delete;
    void close();

private:
    QPointer<QDialog> m_dialog;
};

// Runs the task behind the preparing dialog and gives its result; a failure
// of the task is passed on after the dialog has closed.
template<typename T>
QCoro::Task<T> withPreparingDialog(QWidget *context, std::function<QCoro::Task<T>()> task)
{
    PreparingDialogHandle dialog(context);
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result.emplace(co_await task());
    } catch (...) {
        failure = std::current_exception();
    }
    dialog.close();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace kivo
