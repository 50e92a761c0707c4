// zxing gives its texts as UTF-8.
#define ZX_USE_UTF8
#include "ui/BarcodeScanRules.h"

#include "net/ApiPaths.h"
#include "sync/OfflineProducts.h"

#include <ZXing/ReadBarcode.h>

namespace kivo {

namespace {

QString defaultHost(const QString &defaultApiUrl) { return QUrl(defaultApiUrl.trimmed()).host(); }

} // namespace

QUrl receiptQrVerifyLink(const QString &text, const QString &defaultApiUrl)
{
    if (!text.startsWith(kReceiptQrPrefix))
        return {};
    const QStringList fields = text.split(QLatin1Char('|'));
    if (fields.size() < 3)
        return {};
    const QString number = fields.at(2).trimmed();
    const QString host = defaultHost(defaultApiUrl);
    if (number.isEmpty() || host.isEmpty())
        return {};
    // The number is one path segment: "/" and blanks in it are encoded, so it
    // cannot reach another path of the server.
    return QUrl(QStringLiteral("https://") + host + kVerifyPathPrefix + apiPathSegment(number), QUrl::StrictMode);
}

bool isReceiptLink(const QUrl &link, const QString &defaultApiUrl)
{
    if (!link.isValid())
        return false;
    const QString scheme = link.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    const QString host = defaultHost(defaultApiUrl);
    if (host.isEmpty() || link.host().compare(host, Qt::CaseInsensitive) != 0)
        return false;
    const QString path = link.path(QUrl::FullyEncoded);
    return path.startsWith(kReceiptPagePrefix) || path.startsWith(kVerifyPathPrefix);
}

ScanDecision decideScan(const QList<ScannedCode> &capture, const QString &defaultApiUrl)
{
    ScanDecision decision;
    if (capture.isEmpty())
        return decision;
    const ScannedCode &first = capture.first();
    const QString read = first.rawValue.isEmpty() ? first.displayValue : first.rawValue;
    const QString text = normalizeScannedProductCode(read);
    if (text.isEmpty())
        return decision;
    decision.text = text;

    QUrl link = receiptQrVerifyLink(text, defaultApiUrl);
    if (link.isEmpty())
        link = QUrl(text, QUrl::StrictMode);
    if (isReceiptLink(link, defaultApiUrl)) {
        decision.action = ScanDecision::Action::OpenLink;
        decision.link = link;
    } else {
        decision.action = ScanDecision::Action::ReturnText;
    }
    return decision;
}

QList<ScannedCode> readCodesInImage(const QImage &image)
{
    QList<ScannedCode> codes;
    if (image.isNull())
        return codes;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const QString text = QString::fromStdString(result.text());
        codes.append(ScannedCode{text, text});
    }
    return codes;
}

} // namespace kivo
