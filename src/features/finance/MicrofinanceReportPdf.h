#pragma once

// The lender's report as a document: the portfolio summary and the overdue
// loans of one report, on A4 portrait pages with 2 cm margins, flowing over
// as many pages as the loans need, in the user's language.

#include "export/PdfDocument.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kivo {

// The document of the report; rangeLabel is the report's dates as the page
// shows them.
PdfDocument microfinanceReportDocument(const QJsonObject &report, const QString &currencyCode,
                                       const QString &rangeLabel, const QString &language = QStringLiteral("en"));
// The PDF file's bytes of that document.
QByteArray buildMicrofinancePdf(const QJsonObject &report, const QString &currencyCode, const QString &rangeLabel,
                                const QString &language = QStringLiteral("en"));

} // namespace kivo
