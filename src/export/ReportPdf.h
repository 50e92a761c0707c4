#pragma once

#include "export/PdfDocument.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kivo {

// The colours of the business reports, on screen and in the PDF.
namespace reportcolor {
inline const QColor teal{0x08, 0x7F, 0x6D};
inline const QColor dark{0x17, 0x31, 0x3A};
inline const QColor amber{0xF4, 0xAE, 0x2B};
inline const QColor orange{0xFF, 0x98, 0x00};
inline const QColor blue{0x1E, 0x63, 0xD6};
} // namespace reportcolor

// What a business report document reads besides the report: the currency
// code, the document's language (footer, generated text, inventory labels)
// and the moment it is generated.
struct ReportPdfContext {
    QString currencyCode;
    QString language = QStringLiteral("en");
    QDateTime generatedAt;
};

// The document of one report kind ("full", "sales", "inventory", "profit",
// "spending", "staff"): A4 portrait, 34 pt margins, the report's header and
// the "Page n of N" footer on every page, and the kind's sections in order.
// Missing figures print as 0.00.
PdfDocument businessReportDocument(const QJsonObject &report, const QString &kind, const ReportPdfContext &context);
// The PDF file's bytes of that document.
QByteArray buildReportPdf(const QJsonObject &report, const QString &kind, const ReportPdfContext &context);

// The inventory valuation section: its title, two rows of summary boxes
// (the low-stock box only when the server counts low products) and the
// valuation table with the out-of-stock and low-stock badges, or the
// no-rows text.
std::vector<PdfBlock> inventoryPdfSection(const QJsonObject &report, const QString &currencyCode,
                                          const QString &language);

} // namespace kivo
