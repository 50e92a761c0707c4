/*
 * Stores the arguments of desktop requests in public lists and answers with preset results, doing
 * no real work.
 */
#include "support/RecordingPlatformServices.h"

namespace kivo::test {

bool RecordingPlatformServices::openUrl(const QUrl &url)
{
    // Recorded even when the call is set to fail.
    openedUrls.push_back(url);
    return openUrlSucceeds;
}

bool RecordingPlatformServices::openFolder(const QString &path)
{
    openedFolders << path;
    return openFolderSucceeds;
}

void RecordingPlatformServices::setClipboardText(const QString &text) { clipboardTexts << text; }

bool RecordingPlatformServices::setClipboardImage(const QImage &image)
{
    // Unlike the open calls, a refused image leaves no record.
    if (!clipboardImageSucceeds)
        return false;
    clipboardImages.push_back(image);
    return true;
}

QCoro::Task<bool> RecordingPlatformServices::print(QWidget *parent, PdfDocument document)
{
    Q_UNUSED(parent);
    // A cancelled print is not recorded, so printedDocuments holds accepted ones only.
    if (printAccepted)
        printedDocuments.push_back(document);
    co_return printAccepted;
}

} // namespace kivo::test
