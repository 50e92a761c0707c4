/*
 * Decides what one detection means and reads codes out of a still picture. decideScan takes the
 * first code's text, first tries it as a receipt QR and otherwise parses it as a plain URL. Either
 * way the link goes through isReceiptLink, so one host and path test settles what may open in the
 * browser. The functions keep no state between calls, and the default server's address is passed
 * in by the caller.
 */
#include "ui/BarcodeScanRules.h"

#include "core/Logging.h"
#include "net/ApiPaths.h"
#include "plugins/ModuleLoader.h"
#include "plugins/codes/CodesModule.h"
#include "sync/OfflineProducts.h"

namespace kivo {

namespace {

// An address written without a scheme parses as a path, so its host is empty; both callers take
// that as "no match".
QString defaultHost(const QString &defaultApiUrl) { return QUrl(defaultApiUrl.trimmed()).host(); }

} // namespace

QUrl receiptQrVerifyLink(const QString &text, const QString &defaultApiUrl)
{
    if (!text.startsWith(kReceiptQrPrefix))
        return {};
    // "TALLYMORA|A| 17 " gives three fields and the number "17". Empty fields are kept, so the
    // number stays at index 2 even when the field before it is blank.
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

    // A plain product code such as "12345" parses as a relative URL without a scheme, so
    // isReceiptLink turns it down and the code is returned as text.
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
    // The reader is in the codes module, opened by the first image read.
    QString why;
    const auto *reader = moduleApi<codesmodule::Api>(codesmodule::kFileName, codesmodule::kEntryPoint,
                                                     codesmodule::kInterfaceVersion, &why);
    if (!reader) {
        qCWarning(lcUi).noquote() << "no code read:" << why;
        return codes;
    }
    // The reader gives one text per code, so it serves as both the raw and the display text.
    for (const QString &text : reader->readCodes(image.convertToFormat(QImage::Format_Grayscale8)))
        codes.append(ScannedCode{text, text});
    return codes;
}

} // namespace kivo
