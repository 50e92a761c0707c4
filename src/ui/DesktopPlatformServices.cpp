#include "ui/DesktopPlatformServices.h"

#include "export/PdfDocument.h"
#include "ui/DialogAwait.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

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
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.title());
    printer.setPageSize(document.pageSize());
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    dialog->setObjectName(QStringLiteral("printDialog"));
    const int code = co_await awaitDialogResult(dialog);
    if (dialog)
        dialog->deleteLater();
    if (code != QDialog::Accepted)
        co_return false;
    document.paintPages(&printer);
    co_return true;
}

} // namespace kivo
