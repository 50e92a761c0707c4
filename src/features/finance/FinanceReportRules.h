#pragma once

// The rules of the finance Reports page: how a report is obtained when the
// server may not answer (the answer, the figures built on the device, the
// saved answer, the empty shell), how its dates are normalised and labelled,
// and how the money-in-versus-out chart is scaled and labelled. Plain
// functions, tested with tables of cases.

#include "core/Periods.h"
#include "core/PerformanceReport.h"
#include "net/ApiTypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace kivo {

class Clock;

// Whether a finance business type gets the lender's report ("microfinance").
bool reportsForMicrofinance(const QString &businessType);

// A date value as "yyyy-MM-dd": null or blank → ""; a text that parses as an
// ISO-8601 date or date-time keeps its own calendar date (no conversion to
// local time); any other text gives its first ten characters.
QString isoDate(const QJsonValue &value);

// A copy of the report with start_date and end_date through isoDate.
QJsonObject normalizeFinanceReportJson(QJsonObject report);

// The report shown when nothing else is at hand: zero figures and empty
// lists over the period's days, marked "offline" true.
QJsonObject financeReportEmptyShell(bool microfinance, const QString &periodKey, const LocalDateRange &days);

// What the Reports page asks the server: the period's query (with
// "location_id" for a lender's chosen branch) on the report path.
struct FinanceReportRequest {
    QString path;
    QueryParams query;
};
FinanceReportRequest financeReportRequest(const Clock &clock, bool microfinance, const QString &periodKey,
                                          const QDateTime &customStart, const QDateTime &customEnd,
                                          const std::optional<QString> &branch);

// Whether an answer (the server's, or the saved one) can be shown: a JSON
// object and, with a branch chosen, one whose location_id as text (empty when
// missing) is that branch.
bool reportAnswerFitsBranch(const QJsonValue &answer, const std::optional<QString> &branch);

// The report after the server could not give one: the figures built on the
// device, else the saved answer of the same request when it fits the branch
// (marked offline_built), else the empty shell marked offline_built.
QJsonObject reportAfterServerFailure(const std::optional<QJsonObject> &built, const std::optional<QJsonValue> &saved,
                                     const std::optional<QString> &branch, const QJsonObject &emptyShell);

// The report of a load that asks the server nothing: the figures built on the
// device, else the empty shell as it is.
QJsonObject reportWithoutServer(const std::optional<QJsonObject> &built, const QJsonObject &emptyShell);

// "<start> - <end>" of a report: both ends as "d MMM yyyy" when both parse
// as dates, else the two texts as they are; when an end is missing or the
// start is blank, the fallback (the period's own days).
QString reportDateRangeLabel(const QJsonObject &report, const QString &fallback, const QString &language = QStringLiteral("en"));

// "d MMM – d MMM yyyy" of the custom range.
QString reportCustomRangeLabel(const QDate &start, const QDate &end, const QString &language = QStringLiteral("en"));

// The chart of two figures per row: the label a column shows (the row's
// label, else its month; from the sixth character on when longer than 7),
// the scale (the largest sum of the two figures over every row, at least 1)
// and the columns of the first 14 rows, bars scaled so the scale stands
// maxHeight high.
inline constexpr int kFinanceChartColumns = 14;
QString financeChartLabel(const QJsonObject &row);
double financeChartScale(const QList<QJsonObject> &rows, const QString &firstKey, const QString &secondKey);
std::vector<TrendBar> financeChartBars(const QList<QJsonObject> &rows, const QString &firstKey,
                                       const QString &secondKey, double maxHeight = 110);

// The rows of a list-valued field: its object items; anything else none.
QList<QJsonObject> reportRows(const QJsonObject &report, const QString &key);

// A lender's due row: its date (due_date, else payment_date) and its amount
// (balance, else amount, else amount_due).
QJsonValue dueRowDate(const QJsonObject &row);
QJsonValue dueRowAmount(const QJsonObject &row);

// Whether the notice "Showing figures saved on this device…" is shown: only
// for figures from the device (built there or a saved answer) while the
// server could not be reached. Figures built on the device while online are
// the page's normal figures, not a fall-back.
bool deviceFiguresNoticeShown(bool figuresFromDevice, bool serverUnreachable);

// Whether a net profit shows in red: its text read as a number is below 0
// (what does not parse counts as 0).
bool netProfitIsLoss(const QJsonValue &value);

} // namespace kivo
