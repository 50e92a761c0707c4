#pragma once

// The lender's report as a document, laid out like the other report
// documents: the business's name, the title, the dates and the moment it was
// made at the top of every page, "Page n of N" at the bottom; the portfolio
// summary as a table of figures and the overdue loans as a table whose header
// is repeated on every page the loans run onto. A4 portrait, 2 cm margins, in
// the user's language.

#include "export/PdfDocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kivo {

struct MicrofinancePdfContext {
    QString currencyCode;
    // The report's dates as the page shows them.
    QString rangeLabel;
    QString language = QStringLiteral("en");
    // Empty: "Kivo Revaz".
    QString businessName;
    QDateTime generatedAt;
};

// The document of the report.
PdfDocument microfinanceReportDocument(const QJsonObject &report, const MicrofinancePdfContext &context);
// The PDF file's bytes of that document.
QByteArray buildMicrofinancePdf(const QJsonObject &report, const MicrofinancePdfContext &context);

} // namespace kivo
