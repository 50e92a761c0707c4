#include "ui/DesktopPlatformServices.h"

#include "core/Logging.h"
#include "export/PdfDocument.h"
#include "plugins/ModuleLoader.h"
#include "plugins/print/PrintModule.h"
#include "ui/DialogAwait.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPointer>
#include <QSaveFile>

#include <memory>

namespace kivo {

PlatformServices &desktopPlatformServices()
{
    static DesktopPlatformServices *services = new DesktopPlatformServices();
    return *services;
}

bool DesktopPlatformServices::openUrl(const QUrl &url) { return url.isValid() && QDesktopServices::openUrl(url); }

bool DesktopPlatformServices::openFolder(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(path)));
}

void DesktopPlatformServices::setClipboardText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

bool DesktopPlatformServices::setClipboardImage(const QImage &image)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard || image.isNull())
        return false;
    clipboard->setImage(image);
    return true;
}

QCoro::Task<bool> DesktopPlatformServices::print(QWidget *parent, PdfDocument document)
{
    // The printer and its dialog come from the print module (Qt Print
    // Support), opened by the first print rather than at start.
    QString why;
    const auto *module = moduleApi<printmodule::Api>(printmodule::kFileName, printmodule::kEntryPoint,
                                                     printmodule::kInterfaceVersion, &why);
    if (!module) {
        qCWarning(lcUi).noquote() << "nothing printed:" << why;
        co_return false;
    }
    const std::unique_ptr<QPagedPaintDevice> printer(module->newPrinter(document.title(), document.pageSize()));
    QPointer<QDialog> dialog = module->printDialog(printer.get(), parent);
    dialog->setObjectName(QStringLiteral("printDialog"));
    const int code = co_await awaitDialogResult(dialog);
    if (dialog)
        dialog->deleteLater();
    if (code != QDialog::Accepted)
        co_return false;
    // Printing to a PDF file writes the document's own PDF: the same file a
    // download gives, whose text reads as the letters typed (a printer's
    // PDF would carry Arabic as its shaped forms) and which has its title.
    const QString file = module->pdfOutputFile ? module->pdfOutputFile(printer.get()) : QString();
    if (!file.isEmpty()) {
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(document.toPdf()) < 0 || !out.commit())
            throw PdfError(QStringLiteral("could_not_write_the_pdf"));
        co_return true;
    }
    document.paintPages(printer.get());
    co_return true;
}

} // namespace kivo
