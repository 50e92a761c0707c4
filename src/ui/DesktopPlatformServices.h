#pragma once

#include "export/PlatformServices.h"

namespace kivo {

// The platform services of the running application: links and folders open
// through the desktop's handlers, the clipboard is the system clipboard and
// printing asks with the print dialog.
class DesktopPlatformServices final : public PlatformServices {
public:
    bool openUrl(const QUrl &url) override;
    bool openFolder(const QString &path) override;
    void setClipboardText(const QString &text) override;
    bool setClipboardImage(const QImage &image) override;
    QCoro::Task<bool> print(QWidget *parent, PdfDocument document) override;
};

// The desktop services of the process (never destroyed before it ends).
PlatformServices &desktopPlatformServices();

} // namespace kivo
