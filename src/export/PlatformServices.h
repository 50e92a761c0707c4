#pragma once

#include "core/UrlOpener.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>

class QWidget;

namespace kivo {

class PdfDocument;

// What the application asks of the desktop: opening links (UrlOpener) and folders, the
// clipboard and the printer. The application uses the desktop implementation
// (ui/DesktopPlatformServices.h); tests use a recording fake.
class PlatformServices : public UrlOpener {
public:
    // Shows a local folder in the file manager. False when that failed.
    virtual bool openFolder(const QString &path) = 0;
    virtual void setClipboardText(const QString &text) = 0;
    // False when the image could not be put on the clipboard.
    virtual bool setClipboardImage(const QImage &image) = 0;
    // Asks for a printer (the print dialog, parented to the widget) and prints
    // every page of the document on it. False when the user cancelled. Throws
    // PdfError when printing failed.
    virtual QCoro::Task<bool> print(QWidget *parent, PdfDocument document) = 0;
};

} // namespace kivo
