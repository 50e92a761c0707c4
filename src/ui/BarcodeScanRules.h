#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

namespace kivo {

// One code read from a camera frame (or typed in): the text it encodes and
// the text a scanner would show for it. Either may be empty.
struct ScannedCode {
    QString rawValue;
    QString displayValue;
};

// What the scanner page does with one detection.
struct ScanDecision {
    enum class Action {
        Ignore,     // nothing usable: keep scanning
        ReturnText, // close the page with the code
        OpenLink,   // a receipt: open its page in the browser instead
    };
    Action action = Action::Ignore;
    // The normalised code that was read.
    QString text;
    // OpenLink: the receipt page.
    QUrl link;
};

// The start of the text a printed receipt carries in its QR code.
inline const QString kReceiptQrPrefix = QStringLiteral("TALLYMORA|");

// The verify page of a receipt QR text ("TALLYMORA|…|<document number>|…", at
// least three fields, the third the number): https on the default server's
// host, "/api/v1/verify/" and the number as one encoded path segment. Empty
// when the text is no receipt QR or its number is blank.
QUrl receiptQrVerifyLink(const QString &text, const QString &defaultApiUrl);

// Whether a link is one of the default server's receipt pages: http or https,
// the default server's host, a path under "/receipts/" or "/api/v1/verify/".
bool isReceiptLink(const QUrl &link, const QString &defaultApiUrl);

// The decision for the codes of one detection (in the scanner's order): the
// first code's raw text, else its display text, normalised; blank means
// Ignore; a receipt QR or a receipt link of the default server means
// OpenLink; anything else is returned as it reads.
ScanDecision decideScan(const QList<ScannedCode> &capture, const QString &defaultApiUrl);

// The barcodes and QR codes zxing finds in an image, in its order.
QList<ScannedCode> readCodesInImage(const QImage &image);

} // namespace kivo
