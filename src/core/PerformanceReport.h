#pragma once

// The rules of the business reports: the all-zero report, how unsynced local
// work is added to an answer, the report kinds and their titles, the export
// name, the trend chart, the change badge and the inventory valuation texts.
// Plain functions, tested with tables of cases.

#include "core/Periods.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kivo {

// The report kinds, in the order the page offers them.
QStringList reportKinds();
// The title of a kind, looked up in the language; "full" and any unknown kind
// take the complete report's title.
QString reportTitle(const QString &language, const QString &kind);
// Which sections the PDF of a kind holds, in document order: "summary",
// "inventory", "sales", "spending", "staff".
QStringList reportSections(const QString &kind);

// The report shown when neither the server nor the offline copy answers.
QJsonObject zeroPerformanceReport(const LocalDateRange &days);

// The six dashboard figures the offline overlay raises, read from the
// report's summary.
QJsonObject reportOverlayFigures(const QJsonObject &report);
// The report with the overlay's raised figures taken back into a copy of its
// summary: sales, cash received, debt collections, expenses, outstanding
// customer debt and unpaid tables. Profits, cost of goods and the inventory
// stay as answered.
QJsonObject withOverlayFigures(const QJsonObject &report, const QJsonObject &overlaid);

// The name a report is saved under (without its extension), which tells the
// business's documents apart in a folder: the business's name (else "Kivo
// Revaz"), the document's title in the document's language and the day as
// "yyyyMMdd", joined by "-". Each part keeps its letters, marks and digits of
// any script and makes every other run of characters one "-" ("Duka la Mama",
// "Profit & Loss Report" → "Duka-la-Mama-Profit-Loss-Report-20260314"; an
// Arabic title stays Arabic); the business's part is cut at 40 characters and
// the title's at 60, so the name stays within what file systems take.
QString reportExportBaseName(const QString &business, const QString &title, const QDate &date);

// The report choices: two per row above 620 px of width, else one.
int reportChoiceColumns(int width);

// One column of the trend chart.
struct TrendBar {
    QString label;
    double salesHeight = 0;
    double expensesHeight = 0;
    bool operator==(const TrendBar &) const = default;
};
// A trend label as the chart shows it: longer than five characters loses its
// first five ("2026-03-14" → "03-14").
QString trendLabel(const QString &label);
// The first 12 points, scaled so the largest money-in-plus-expenses sum of
// all points (at least 1) stands maxHeight high. The money in is read from
// moneyInField ("sales" in the business report, "income" in others).
std::vector<TrendBar> trendBars(const QList<QJsonObject> &points, double maxHeight = 120,
                                const QString &moneyInField = QStringLiteral("sales"));

// The change badge of a comparison percent.
struct ChangeBadge {
    bool present = false;
    bool rise = true;
    // "12.3% vs previous period" in the language; empty when absent.
    QString text;
};
ChangeBadge changeBadge(const QJsonValue &percent, const QString &language = QStringLiteral("en"));

// A count as the page shows it: as received, "0" when absent.
QString reportCountText(const QJsonObject &object, const QString &key);
// The stock units: remaining_units, else units, else 0.
QString inventoryUnitsText(const QJsonObject &inventory);
// The products: product_count, else the number of valuation rows.
QString inventoryProductsText(const QJsonObject &inventory, int rowCount);
// Whether the server counts products as low on stock.
bool hasLowStock(const QJsonObject &inventory);
// The badge key of a valuation row in the PDF: "out_of_rezor" at a quantity
// of 0 or less (absent and non-numeric count 0), else "low_rezor_badge" when
// flagged low, else empty.
QString inventoryBadgeKey(const QJsonObject &row);

// The first letter or digit of a name in upper case, in any script (a letter
// written with two UTF-16 units whole): "  duka la mama" → "D", "«Amina»" →
// "A", "متجر" → "م"; empty when the name has none.
QString nameInitial(const QString &name);
// The name's initial (nameInitial), "?" for a name without one.
QString staffInitial(const QString &name);
// The first character in upper case ("cash" → "Cash").
QString capitalized(const QString &text);
// "d MMM yyyy" dates of the report joined by the separator.
QString reportPeriodText(const QJsonObject &report, const QString &separator, const QString &language = QStringLiteral("en"));

} // namespace kivo
