#pragma once

#include "export/PdfDocument.h"
#include "export/PlatformServices.h"

#include <QImage>
#include <QStringList>
#include <QUrl>
#include <vector>

class QWidget;

namespace kivo::test {

// Platform services that record every call instead of touching the desktop.
// The results of the calls can be set to play failures.
class RecordingPlatformServices final : public PlatformServices {
public:
    bool openUrl(const QUrl &url) override;
    bool openFolder(const QString &path) override;
    void setClipboardText(const QString &text) override;
    bool setClipboardImage(const QImage &image) override;
    QCoro::Task<bool> print(QWidget *parent, PdfDocument document) override;

    // What was asked, in order.
    std::vector<QUrl> openedUrls;
    QStringList openedFolders;
    QStringList clipboardTexts;
    std::vector<QImage> clipboardImages;
    std::vector<PdfDocument> printedDocuments;

    // What the calls answer.
    bool openUrlSucceeds = true;
    bool openFolderSucceeds = true;
    bool clipboardImageSucceeds = true;
    // False plays a cancelled print dialog.
    bool printAccepted = true;
};

} // namespace kivo::test
