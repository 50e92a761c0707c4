/*
 * Lets the user export a document as PDF, image or both and download it, share it or pass it to
 * WhatsApp. runExportShare() is the main path: it asks with ExportChoiceDialog, prepares the files
 * behind PreparingDialog, then either opens the folder and shows a message or brings up
 * ShareHelpDialog. The platform services and the message display come from an ExportShareHost
 * found through the context's window, with one process-wide host as fallback. These steps are
 * coroutines, and widgets may be deleted while they wait, so the flow keeps QPointers and checks
 * them before going on.
 */
#include "ui/ExportShare.h"

#include "core/Logging.h"
#include "core/TextLookup.h"
#include "export/PlatformServices.h"
#include "net/ConnectionFailure.h"
#include "ui/DesktopPlatformServices.h"
#include "ui/DialogAwait.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <QVBoxLayout>

namespace kivo {

namespace {

constexpr int kChoiceDialogWidth = 420;
constexpr int kHelpDialogWidth = 440;
constexpr int kMessageDurationMs = 4000;

// Dialogs hang on the top-level window, so they belong to the whole window even when the context
// is a small widget inside it. A null context gives a dialog without a parent.
QWidget *dialogParent(QWidget *context) { return context ? context->window() : nullptr; }

QLabel *wrappedLabel(const QString &text, QWidget *parent, const QString &name = {})
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Keeps characters such as "<" in a path or number from being read as markup.
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// A dialog of fixed width is as tall as its wrapped texts need.
void fitHeightToWidth(QDialog *dialog)
{
    if (QLayout *layout = dialog->layout()) {
        // Brings the layout up to date before it is measured. The dialog's width must be fixed
        // before this function is called, since the height is worked out from it.
        layout->activate();
        if (layout->hasHeightForWidth())
            dialog->setMinimumHeight(layout->totalHeightForWidth(dialog->width()));
    }
}

// The choice of files and channel.
class ExportChoiceDialog final : public QDialog {
public:
    // Keyed texts are looked up in the language of the context's application state.
    ExportChoiceDialog(const QString &whatsAppPhone, const QWidget *context, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("exportChoiceDialog"));
        setWindowTitle(trContext(context, QStringLiteral("download_share")));
        setFixedWidth(kChoiceDialogWidth);
        // A phone text without digits counts as no number: both the line showing it and the
        // WhatsApp button are left out.
        const bool hasWhatsApp = !whatsAppDigits(whatsAppPhone).isEmpty();

        auto *column = new QVBoxLayout(this);
        column->addWidget(wrappedLabel(trContext(context, QStringLiteral("tick_pdf_image_or_both_then_download_or_share")), this));
        // Both ticks must be created before updateActions() runs, because it reads the two
        // together.
        m_pdf = addTick(column, trContext(context, QStringLiteral("pdf")), trContext(context, QStringLiteral("document_as_pdf_file")),
                        QStringLiteral("exportPdfCheck"));
        m_image = addTick(column, trContext(context, QStringLiteral("image")), trContext(context, QStringLiteral("first_page_as_png_image")),
                          QStringLiteral("exportImageCheck"));
        if (hasWhatsApp)
            column->addWidget(wrappedLabel(trContext(context, QStringLiteral("saved_whatsapp_number"), {{QStringLiteral("number"), whatsAppPhone}}), this, QStringLiteral("exportWhatsAppNumber")));

        auto *buttons = new QHBoxLayout();
        QPushButton *cancel = makeTextButton(trContext(context, QStringLiteral("cancel")), this);
        cancel->setObjectName(QStringLiteral("exportCancelButton"));
        // Push buttons in a dialog take over the Enter key while focused; this one must not, so
        // that Enter stays with Share.
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        // m_actions holds the buttons that need a ticked file. Cancel is not among them and stays
        // enabled.
        m_actions.push_back(addAction(buttons, trContext(context, QStringLiteral("download")), QStringLiteral("exportDownloadButton"),
                                      ExportShareAction::Download));
        if (hasWhatsApp)
            m_actions.push_back(addAction(buttons, trContext(context, QStringLiteral("open_whatsapp")),
                                          QStringLiteral("exportWhatsAppButton"), ExportShareAction::WhatsApp));
        QPushButton *share = addAction(buttons, trContext(context, QStringLiteral("share")), QStringLiteral("exportShareButton"),
                                       ExportShareAction::Share, true);
        share->setDefault(true);
        m_actions.push_back(share);
        column->addLayout(buttons);
        // A row that does not fit the dialog's width (three actions, longer
        // words of another language) stands as a column instead, so that no
        // button is cut.
        const QMargins margins = column->contentsMargins();
        int needed = 0;
        int count = 0;
        for (int i = 0; i < buttons->count(); ++i) {
            // The stretch is an item without a widget, so it adds neither width nor a gap.
            if (QWidget *widget = buttons->itemAt(i)->widget()) {
                needed += widget->sizeHint().width();
                ++count;
            }
        }
        // Four buttons of 100 pixels with gaps of 8 and margins of 11 need 400 + 24 + 22 = 446,
        // more than 420, so they are stacked; three need 300 + 16 + 22 = 338 and stay in a row.
        // The gap counts as at least 8 because a layout may report a smaller or negative spacing.
        needed += std::max(0, count - 1) * std::max(8, buttons->spacing()) + margins.left() + margins.right();
        if (needed > kChoiceDialogWidth)
            buttons->setDirection(QBoxLayout::TopToBottom);
        // Neither tick is set at the start, so the action buttons begin disabled.
        updateActions();
        // Comes last, as stacked buttons need more height than a row.
        fitHeightToWidth(this);
    }

    // Stays empty unless one of the action buttons was clicked.
    std::optional<ExportShareChoice> choice() const { return m_choice; }

private:
    QCheckBox *addTick(QVBoxLayout *column, const QString &title, const QString &subtitle, const QString &name)
    {
        auto *tick = new QCheckBox(buttonText(title), this);
        tick->setObjectName(name);
        // Each toggle checks both ticks again, so clearing one leaves the buttons enabled while
        // the other is set.
        connect(tick, &QCheckBox::toggled, this, [this] { updateActions(); });
        column->addWidget(tick);
        auto *caption = wrappedLabel(subtitle, this);
        setTextColor(caption, theme::mutedText);
        caption->setContentsMargins(24, 0, 0, 4);
        column->addWidget(caption);
        return tick;
    }

    // The theme's buttons: the main action filled, the others outlined.
    QPushButton *addAction(QHBoxLayout *row, const QString &text, const QString &name, ExportShareAction action,
                           bool main = false)
    {
        QPushButton *button = main ? makeFilledButton(text, this) : makeOutlinedButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, action] {
            // The ticks are read at the moment of the click. The choice must be stored before
            // accept(), which ends the dialog and lets promptExportShare() read it.
            m_choice = ExportShareChoice{m_pdf->isChecked(), m_image->isChecked(), action};
            accept();
        });
        row->addWidget(button);
        return button;
    }

    void updateActions()
    {
        // One ticked file is enough. This keeps the dialog from returning a choice without files,
        // a case runExportShare() also treats as cancelled.
        const bool any = m_pdf->isChecked() || m_image->isChecked();
        for (QPushButton *button : m_actions)
            button->setEnabled(any);
    }

    QCheckBox *m_pdf = nullptr;
    QCheckBox *m_image = nullptr;
    std::vector<QPushButton *> m_actions;
    std::optional<ExportShareChoice> m_choice;
};

// Shown while the files are prepared; the user cannot dismiss it.
class PreparingDialog final : public QDialog {
public:
    // Customised window hints with only a title leave out the close button.
    explicit PreparingDialog(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("exportPreparingDialog"));
        setModal(true);
        auto *row = new QHBoxLayout(this);
        auto *spinner = new QProgressBar(this);
        // An empty range turns the progress bar into a busy indicator, since there is no progress
        // to measure.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(48);
        row->addWidget(spinner);
        row->addWidget(new QLabel(trContext(parent, QStringLiteral("preparing_files")), this));
    }

    // Escape and closing the window both arrive here, so doing nothing keeps the dialog open.
    // PreparingDialogHandle::close() hides it directly and does not depend on this.
    void reject() override {}
};

// Where the handed-over files are.
class ShareHelpDialog final : public QDialog {
public:
    // The content follows the result: the file list is always there, the clipboard line needs an
    // image on the clipboard, the PDF line needs a PDF, and the WhatsApp button needs a number
    // with digits.
    ShareHelpDialog(bool hadPdf, const ShareFilesResult &result, const QString &whatsAppPhone, ExportService service,
                    QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("exportHelpDialog"));
        setWindowTitle(trContext(parent, QStringLiteral("files_ready_to_send")));
        setFixedWidth(kHelpDialogWidth);

        auto *column = new QVBoxLayout(this);
        column->addWidget(wrappedLabel(shareHelpFilesText(result), this, QStringLiteral("exportHelpFiles")));
        if (result.imageOnClipboard) {
            auto *clipboard = wrappedLabel(shareHelpClipboardText(), this, QStringLiteral("exportHelpClipboard"));
            QFont bold = clipboard->font();
            bold.setBold(true);
            clipboard->setFont(bold);
            column->addWidget(clipboard);
        }
        if (hadPdf)
            column->addWidget(wrappedLabel(shareHelpPdfText(), this, QStringLiteral("exportHelpPdf")));

        auto *buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto *close = new QPushButton(buttonText(trContext(parent, QStringLiteral("close"))), this);
        close->setObjectName(QStringLiteral("exportHelpCloseButton"));
        // Rejecting is just the way to end the dialog; showWindowsShareHelp() does not look at the
        // result code.
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(close);

        auto *folder = new QPushButton(buttonText(trContext(parent, QStringLiteral("open_folder"))), this);
        folder->setObjectName(QStringLiteral("exportHelpFolderButton"));
        // With this and the WhatsApp button taken out of the automatic defaults, Enter closes the
        // dialog.
        folder->setAutoDefault(false);
        connect(folder, &QPushButton::clicked, this, [service] {
            // Qt does not support exceptions leaving a slot, so a failure is logged here and the
            // dialog stays usable.
            try {
                service.openKivoDocumentsFolder();
            } catch (...) {
                qCWarning(lcUi).noquote() << "documents folder did not open:" << failureText(std::current_exception());
            }
        });
        buttons->addWidget(folder);

        if (!whatsAppDigits(whatsAppPhone).isEmpty()) {
            // Built now and captured as text, because result is only a reference and may not last
            // until the click.
            const QString message = shareHelpWhatsAppMessage(result.imageOnClipboard, hadPdf);
            auto *whatsApp = new QPushButton(buttonText(trContext(parent, QStringLiteral("open_whatsapp"))), this);
            whatsApp->setObjectName(QStringLiteral("exportHelpWhatsAppButton"));
            whatsApp->setAutoDefault(false);
            connect(whatsApp, &QPushButton::clicked, this, [this, service, whatsAppPhone, message] {
                // Ends the dialog before the chat opens. What follows uses only the handler's own
                // copies, not the dialog's state.
                reject();
                service.openWhatsAppChat(whatsAppPhone, message);
            });
            buttons->addWidget(whatsApp);
        }
        column->addLayout(buttons);
        fitHeightToWidth(this);
    }
};

// Created on first use with the desktop services and no parent; contexts for which
// ExportShareHost::of() finds no installed host share this one.
ExportShareHost &defaultHost()
{
    // Lives as long as the process (never destroyed after the application).
    static ExportShareHost *host = ExportShareHost::install(nullptr, desktopPlatformServices());
    return *host;
}

// Not a coroutine itself: it unpacks the request and returns the task made by prepareExport().
QCoro::Task<ExportResult> runPrepare(ExportService service, ExportShareChoice choice, ExportShareRequest request)
{
    return prepareExport(service, choice, request.baseName, request.buildPdf, request.shareText, request.subject,
                         request.whatsAppPhone);
}

} // namespace

// --- Host ----------------------------------------------------------------------------

ExportShareHost::ExportShareHost(PlatformServices &platform, const QString &documentsRoot, QObject *parent)
    : QObject(parent), m_service(platform, documentsRoot)
{
    setObjectName(QStringLiteral("exportShareHost"));
}

// Keeps at most one host per window by deleting the earlier one, so references from of() must not
// be kept across an install(). With a null window nothing is replaced, and the new host has no
// parent to delete it.
ExportShareHost *ExportShareHost::install(QWidget *window, PlatformServices &platform, const QString &documentsRoot)
{
    if (window) {
        if (auto *old = window->findChild<ExportShareHost *>(QString(), Qt::FindDirectChildrenOnly))
            delete old;
    }
    return new ExportShareHost(platform, documentsRoot, window);
}

// Climbs from the widget's window to the window of its parent and so on, so a dialog opened from a
// main window finds the main window's host. Only direct children are searched, because install()
// makes the host a direct child.
ExportShareHost &ExportShareHost::of(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    while (window) {
        if (auto *host = window->findChild<ExportShareHost *>(QString(), Qt::FindDirectChildrenOnly))
            return *host;
        const QWidget *outer = window->parentWidget();
        window = outer ? outer->window() : nullptr;
    }
    return defaultHost();
}

void ExportShareHost::showMessage(QWidget *context, const QString &text) const
{
    // An installed handler takes the message over completely, and no snack bar appears.
    if (m_messageHandler) {
        m_messageHandler(context, text);
        return;
    }
    SnackBar bar;
    bar.text = text;
    bar.durationMs = kMessageDurationMs;
    bar.floating = true;
    showSnackBar(context, std::move(bar));
}

// --- Dialogs ---------------------------------------------------------------------------

PreparingDialogHandle::PreparingDialogHandle(QWidget *context) : m_dialog(new PreparingDialog(dialogParent(context)))
{
    // With a window only that window and its parents are blocked, without one the whole
    // application. The modality must be set before show(), as it has no effect on a dialog already
    // visible.
    m_dialog->setWindowModality(dialogParent(context) ? Qt::WindowModal : Qt::ApplicationModal);
    m_dialog->show();
}

// Ties the dialog to the handle's lifetime, so it also goes away when preparing ends with an
// exception.
PreparingDialogHandle::~PreparingDialogHandle() { close(); }

// Hiding takes the dialog off the screen at once, while the deletion waits for the event loop.
// Clearing the pointer makes a second call harmless, such as the destructor's after an explicit
// close.
void PreparingDialogHandle::close()
{
    if (!m_dialog)
        return;
    m_dialog->hide();
    m_dialog->deleteLater();
    m_dialog.clear();
}

// Gives nothing when the user cancels or the dialog disappears. The phone number is taken by value
// because the coroutine may run on after the caller's own string is gone.
QCoro::Task<std::optional<ExportShareChoice>> promptExportShare(QWidget *context, QString whatsAppPhone)
{
    QPointer<ExportChoiceDialog> dialog = new ExportChoiceDialog(whatsAppPhone, context, dialogParent(context));
    const int code = co_await awaitDialogResult(dialog);
    std::optional<ExportShareChoice> choice;
    // The dialog can be deleted together with its parent window during the wait, so it is checked
    // before its choice is read.
    if (dialog) {
        if (code == QDialog::Accepted)
            choice = dialog->choice();
        dialog->deleteLater();
    }
    co_return choice;
}

QCoro::Task<void> showWindowsShareHelp(QWidget *context, bool hadPdf, ShareFilesResult result, QString whatsAppPhone)
{
    // The service is copied before the wait, so the dialog's buttons do not depend on the host
    // staying installed.
    const ExportService service = ExportShareHost::of(context).service();
    QPointer<ShareHelpDialog> dialog = new ShareHelpDialog(hadPdf, result, whatsAppPhone, service, dialogParent(context));
    co_await awaitDialogResult(dialog);
    if (dialog)
        dialog->deleteLater();
}

// The document is held by value in the coroutine and lasts until printing has finished. The
// platform is only a reference and must outlive the wait.
QCoro::Task<bool> printDocument(QWidget *context, PdfDocument document)
{
    PlatformServices &platform = ExportShareHost::of(context).platform();
    co_return co_await platform.print(context, document);
}

// Returns an empty text on success and the failure's detail otherwise. Failures inside the export
// flow are shown by runExportShare() itself, so the text mostly concerns building or printing the
// document.
QCoro::Task<QString> printOrExportReport(QWidget *context, bool print, std::function<PdfDocument()> build,
                                         ExportShareRequest request)
{
    try {
        if (print) {
            QCoro::Task<bool> printing = printDocument(context, build());
            co_await std::move(printing);
        } else {
            request.buildPdf = pdfBuilder(std::move(build));
            QCoro::Task<void> exporting = runExportShare(context, std::move(request));
            co_await std::move(exporting);
        }
    } catch (const std::exception &error) {
        co_return apiFailureDetail(error);
    }
    co_return QString();
}

// --- The flow ------------------------------------------------------------------------------

QCoro::Task<void> runExportShare(QWidget *context, ExportShareRequest request)
{
    QPointer<QWidget> screen(context);
    // The host may be replaced and the screen closed while the flow waits; both are watched, and
    // the service is copied so that preparing can continue without the host.
    QPointer<ExportShareHost> host(&ExportShareHost::of(context));
    const ExportService service = host->service();

    std::exception_ptr failure;
    try {
        const std::optional<ExportShareChoice> choice = co_await promptExportShare(context, request.whatsAppPhone);
        // Cancelling, or closing the screen meanwhile, ends the flow quietly without a message.
        if (!choice || (!choice->pdf && !choice->image) || !screen)
            co_return;

        // Captures copies, so the task does not depend on this function's variables. The request
        // is copied and not moved because its phone number is needed again for the help dialog.
        std::function<QCoro::Task<ExportResult>()> task = [service, choice = *choice, request] {
            return runPrepare(service, choice, request);
        };
        const ExportResult result = co_await withPreparingDialog<ExportResult>(screen, task);
        if (!screen)
            co_return;

        if (result.action == ExportShareAction::Download) {
            // The files are saved whether or not the folder opens: the list of
            // saved paths is shown either way.
            try {
                // Has its own try block, because the outer one would tell the user that the files
                // could not be prepared although they are already saved.
                service.openKivoDocumentsFolder();
            } catch (...) {
                qCWarning(lcUi).noquote() << "documents folder did not open:" << failureText(std::current_exception());
            }
            if (screen && host)
                host->showMessage(screen, savedFilesMessage(result.savedPaths));
        } else if (result.shareResult) {
            co_await showWindowsShareHelp(screen, result.hadPdf, *result.shareResult, request.whatsAppPhone);
        }
    } catch (...) {
        // Only kept here and shown after the block, where the screen and the host are checked; if
        // either is gone, there is no place left for the message.
        failure = std::current_exception();
    }
    if (failure && screen && host)
        host->showMessage(screen, trContext(screen, QStringLiteral("could_not_prepare_files"),
                                             {{QStringLiteral("error"), apiFailureDetail(failure)}}));
}

} // namespace kivo
