#pragma once

// The two report views of the finance Reports page, rebuilt from one report
// each time it changes: the general view of a finance summary and the
// lender's view of a microfinance report with its quick reports, and the
// contents of the lender's report sheets.

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>

namespace kivo {

class AppState;

// The summary of a period: money in and out, the comparison with the window
// before, the chart, the categories and the totals.
QWidget *buildGeneralFinanceReports(AppState &state, const QJsonObject &report, const QString &periodKey,
                                    const QString &rangeLabel, QWidget *parent);

// The lender's sheets, in the order of the quick reports.
namespace mfisheet {
inline const QString full = QStringLiteral("full");
inline const QString disbursements = QStringLiteral("disbursements");
inline const QString collections = QStringLiteral("collections");
inline const QString due = QStringLiteral("due");
inline const QString overdue = QStringLiteral("overdue");
inline const QString profit = QStringLiteral("profit");
} // namespace mfisheet

// The lender's report: figures, portfolio quality, the chart and the loan and
// borrower lists, headed by the six quick reports; a quick report (or
// Preview) asks for its sheet through openSheet.
QWidget *buildMicrofinanceReports(AppState &state, const QJsonObject &report, const QString &rangeLabel,
                                  std::function<void(const QString &sheet)> openSheet, QWidget *parent);

// The contents of one sheet (its title and rows, every row of its list),
// without the sheet's buttons.
QWidget *microfinanceSheetBody(AppState &state, const QJsonObject &report, const QString &sheet, QWidget *parent);

} // namespace kivo
