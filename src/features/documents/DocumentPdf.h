#pragma once

#include "export/PdfDocument.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kivo {

class AppState;

// What the PDF of a document is built with besides the document itself, read
// once when the build starts.
struct DocumentPdfContext {
    // The business currency of every money text.
    QString currencyCode;
    // The language of the keyed texts, the kind and the status.
    QString language = QStringLiteral("en");
    // The document verify link, printed as the QR code of every page.
    QString verifyLink;
    // The business shown in the header and as the file's author (see
    // documentBusinessName).
    QString businessName;
};

// The context from the application: its currency, its language and the
// document's verify link on the default API server.
DocumentPdfContext documentPdfContext(AppState &state, const QJsonObject &document, const QString &businessName);

// One billing document laid out on A4 portrait pages with 38 pt margins:
// on every page the header (kind badge, business, kind and number, the verify
// QR code) and the footer ("Page n / N" and the application's name); the body
// with the customer and dates, the lines table flowing over as many pages as
// it needs, the notes and the totals, and the turned stamp.
PdfDocument documentPdf(const QJsonObject &document, const DocumentPdfContext &context);

// The PDF file of the document. Throws PdfError when it cannot be written.
QByteArray buildPdf(const QJsonObject &document, const DocumentPdfContext &context);

} // namespace kivo
