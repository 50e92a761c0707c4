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

// The letter in the square mark at the top of a business's documents: the
// business's initial (nameInitial), "K" for a name without one.
QString documentMarkLetter(const QString &businessName);

// The band at the top of every page of a report document: the mark with the
// business's letter, the business's name (else "Kivo Revaz") over the
// document's title, and on the right the period's text over the "Generated
// on" moment; a teal rule under.
std::vector<PdfBlock> reportPageHeader(const QString &businessName, const QString &title, const QString &periodText,
                                       const QString &language, const QDateTime &generatedAt);
// The band at the bottom of every page: "Page n of N" and the app's line.
std::vector<PdfBlock> reportPageFooter(int page, int pages, const QString &language);
// A section heading: bold 13 pt, dark, 18 pt above and 7 pt below, kept on
// the page of its section's first rows (pdfKeepWithNext).
PdfBlock reportPdfHeading(const QString &text);
// A table of 8 pt cells with 5 pt of space around the text, its header on the fill.
PdfTable reportPdfTable(std::vector<PdfTableColumn> columns, const QColor &headerFill, qreal cellSize = 8);

// The inventory valuation section: its title (unless a heading above names
// it already), two rows of summary boxes
// (the low-stock box only when the server counts low products) and the
// valuation table with the out-of-stock and low-stock badges, or the
// no-rows text.
std::vector<PdfBlock> inventoryPdfSection(const QJsonObject &report, const QString &currencyCode,
                                          const QString &language, bool withTitle = true);

} // namespace kivo
