/*
 * Works out which finance report is shown and how its dates, chart and rows are read, without
 * touching a widget or the network. A load starts with financeReportRequest; when the server fails
 * or is not asked, reportAfterServerFailure or reportWithoutServer picks a replacement from what
 * the caller hands in. Replacements taken from built or saved figures pass through
 * normalizeFinanceReportJson, so their dates have the form the label function expects. The
 * functions keep no state, take time from the clock they are given, and answer odd input with an
 * empty or fallback value.
 */
#include "features/finance/FinanceReportRules.h"

#include "core/BidiText.h"
#include "core/DateText.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "net/ApiPaths.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace kivo {

namespace {

const QString kStartDate = QStringLiteral("start_date");
const QString kEndDate = QStringLiteral("end_date");
const QString kLocationId = QStringLiteral("location_id");
const QString kOfflineBuilt = QStringLiteral("offline_built");

// The calendar date an ISO-8601 text names, as written (a zone designator
// keeps its own date).
QDate isoCalendarDate(const QString &text)
{
    // Qt's ISO reader also takes other separators ("2024/05/01"): only the
    // ISO form itself counts.
    static const QRegularExpression isoForm(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([T ].*)?$"));
    // "2024-05-01" and "2024-05-01 10:00" pass; "2024-5-1" does not. The pattern checks digits,
    // not the calendar, so "2024-02-30" passes here and is turned down by the readers below.
    if (!isoForm.match(text).hasMatch())
        return QDate();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    // The date is taken in the text's own offset, without a step to local time:
    // "2024-05-01T23:30:00Z" stays 1 May wherever the device is.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.date() : QDate();
}

} // namespace

bool reportsForMicrofinance(const QString &businessType)
{
    // Spaces and capitals do not matter, so " Microfinance " counts; an empty type does not.
    return businessType.trimmed().toLower() == QLatin1String("microfinance");
}

QString isoDate(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    const QString text = valueText(value).trimmed();
    if (text.isEmpty())
        return QString();
    const QDate date = isoCalendarDate(text);
    if (date.isValid())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // A text that is no ISO date still loses its time part: "2024/05/01 08:00" gives "2024/05/01".
    return text.left(10);
}

QJsonObject normalizeFinanceReportJson(QJsonObject report)
{
    // Both keys are written even when the report had none, so afterwards a missing date is an
    // empty text. That is why reportDateRangeLabel tests for a blank start as well as for a
    // missing key.
    report.insert(kStartDate, isoDate(report.value(kStartDate)));
    report.insert(kEndDate, isoDate(report.value(kEndDate)));
    return report;
}

QJsonObject financeReportEmptyShell(bool microfinance, const QString &periodKey, const LocalDateRange &days)
{
    QJsonObject shell;
    shell.insert(kStartDate, periodDateText(days.start));
    shell.insert(kEndDate, periodDateText(days.end));
    // The two kinds differ in shape: the general report keeps its figures at the top level, the
    // lender's in a "summary" object, and the views read them from there.
    if (!microfinance) {
        for (const char *figure : {"money_in", "money_out", "balance", "entry_count"})
            shell.insert(QLatin1String(figure), 0);
        shell.insert(QStringLiteral("monthly"), QJsonArray());
        shell.insert(QStringLiteral("categories"), QJsonArray());
    } else {
        shell.insert(QStringLiteral("period"), periodKey);
        QJsonObject summary;
        for (const char *figure : {"outstanding_balance", "disbursed_period", "collected_period", "net_profit_period",
                                   "active_loans", "overdue_loans", "par_percent", "collection_rate_percent"})
            summary.insert(QLatin1String(figure), 0);
        shell.insert(QStringLiteral("summary"), summary);
        // "overdue_loans" is here the list of loans; the key of the same name inside the summary
        // is their number.
        for (const char *list : {"trend", "disbursements", "collections", "overdue_loans", "due_schedule", "aging",
                                 "borrower_performance", "high_risk_borrowers", "expense_categories"})
            shell.insert(QLatin1String(list), QJsonArray());
    }
    // This is a different mark from "offline_built", which the views test for their banner. The
    // shell alone therefore brings up no banner; reportAfterServerFailure adds that mark itself.
    shell.insert(QStringLiteral("offline"), true);
    return shell;
}

FinanceReportRequest financeReportRequest(const Clock &clock, bool microfinance, const QString &periodKey,
                                          const QDateTime &customStart, const QDateTime &customEnd,
                                          const std::optional<QString> &branch)
{
    FinanceReportRequest request;
    request.path = microfinance ? kMicrofinanceReportsPath : kFinanceSummaryPath;
    for (auto &pair : periodQuery(clock, periodKey, customStart, customEnd))
        request.query.emplace_back(pair.first, pair.second);
    // A branch given for a general report is left out of the query.
    if (microfinance && branch)
        request.query.emplace_back(kLocationId, *branch);
    return request;
}

bool reportAnswerFitsBranch(const QJsonValue &answer, const std::optional<QString> &branch)
{
    if (!answer.isObject())
        return false;
    // Compared as text, so it does not matter whether the id came as a number or a string. The
    // test keeps one branch's figures from being shown under another's name.
    return !branch || valueText(answer.toObject().value(kLocationId)) == *branch;
}

QJsonObject reportAfterServerFailure(const std::optional<QJsonObject> &built, const std::optional<QJsonValue> &saved,
                                     const std::optional<QString> &branch, const QJsonObject &emptyShell)
{
    // Built figures come first because they need no branch check here; they keep the marks they
    // came with, and "offline_built" is not added.
    if (built)
        return normalizeFinanceReportJson(*built);
    if (saved && reportAnswerFitsBranch(*saved, branch)) {
        QJsonObject copy = saved->toObject();
        copy.insert(kOfflineBuilt, true);
        return normalizeFinanceReportJson(copy);
    }
    // The shell comes last and skips the date step; financeReportEmptyShell has already written
    // its dates from the period's days.
    QJsonObject shell = emptyShell;
    shell.insert(kOfflineBuilt, true);
    return shell;
}

QJsonObject reportWithoutServer(const std::optional<QJsonObject> &built, const QJsonObject &emptyShell)
{
    return normalizeFinanceReportJson(built ? *built : emptyShell);
}

QString reportDateRangeLabel(const QJsonObject &report, const QString &fallback, const QString &language)
{
    if (!report.contains(kStartDate) || !report.contains(kEndDate) || valueText(report.value(kStartDate)).trimmed().isEmpty())
        return fallback;
    const QString start = valueText(report.value(kStartDate));
    const QString end = valueText(report.value(kEndDate));
    // Only the parse sees the trimmed texts; if either end is no date, both are joined untouched,
    // so a label never mixes a formatted end with a raw one.
    const QDate first = isoCalendarDate(start.trimmed());
    const QDate last = isoCalendarDate(end.trimmed());
    const QString separator = QStringLiteral(" - ");
    if (first.isValid() && last.isValid()) {
        const QString pattern = QStringLiteral("d MMM yyyy");
        return periodRun(language, dateText(language, first, pattern), separator, dateText(language, last, pattern));
    }
    return start + separator + end;
}

QString reportCustomRangeLabel(const QDate &start, const QDate &end, const QString &language)
{
    // The year is written once, after the end date: 3 Mar – 9 Apr 2024.
    return dateText(language, start, QStringLiteral("d MMM")) + QStringLiteral(" – ") + dateText(language, end, QStringLiteral("d MMM yyyy"));
}

QString financeChartLabel(const QJsonObject &row)
{
    QString label = valueText(row.value(QStringLiteral("label")));
    if (label.isEmpty())
        label = valueText(row.value(QStringLiteral("month")));
    // "2024-05-01" has ten characters and becomes "05-01"; "2024-05" has seven and stays whole.
    return label.size() > 7 ? label.mid(5) : label;
}

double financeChartScale(const QList<QJsonObject> &rows, const QString &firstKey, const QString &secondKey)
{
    // Starting from 1 keeps financeChartBars from dividing by zero when every figure is 0.
    double scale = 1;
    for (const QJsonObject &row : rows)
        scale = std::max(scale, parseAmount(row.value(firstKey)) + parseAmount(row.value(secondKey)));
    return scale;
}

std::vector<TrendBar> financeChartBars(const QList<QJsonObject> &rows, const QString &firstKey,
                                       const QString &secondKey, double maxHeight)
{
    const double scale = financeChartScale(rows, firstKey, secondKey);
    std::vector<TrendBar> bars;
    const int shown = std::min<int>(int(rows.size()), kFinanceChartColumns);
    bars.reserve(size_t(shown));
    for (int i = 0; i < shown; ++i) {
        const QJsonObject &row = rows.at(i);
        TrendBar bar;
        bar.label = financeChartLabel(row);
        // With 300 and 100 in the row that sets the scale, the scale is 400, and at a height of
        // 110 the bars are 82.5 and 27.5, together 110. A figure below 0 gets no bar. The fields
        // carry the names of sales and expenses, but hold the first and second figure.
        bar.salesHeight = std::max(0.0, parseAmount(row.value(firstKey))) * maxHeight / scale;
        bar.expensesHeight = std::max(0.0, parseAmount(row.value(secondKey))) * maxHeight / scale;
        bars.push_back(bar);
    }
    return bars;
}

QList<QJsonObject> reportRows(const QJsonObject &report, const QString &key)
{
    QList<QJsonObject> rows;
    const QJsonValue value = report.value(key);
    if (!value.isArray())
        return rows;
    for (const QJsonValue &item : value.toArray()) {
        // Items that are not objects are dropped, so counts taken from the result cover usable
        // rows only.
        if (item.isObject())
            rows.append(item.toObject());
    }
    return rows;
}

namespace {

// The first of the keys the row holds a value for.
QJsonValue firstPresent(const QJsonObject &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = row.value(QLatin1String(key));
        // Being there is what counts, not the value: 0 and an empty text are both taken.
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue();
}

} // namespace

QJsonValue dueRowDate(const QJsonObject &row)
{
    return firstPresent(row, {"due_date", "payment_date"});
}

QJsonValue dueRowAmount(const QJsonObject &row)
{
    // A balance of 0 wins over an amount of 250, so a settled row shows 0 and not its first
    // amount.
    return firstPresent(row, {"balance", "amount", "amount_due"});
}

bool deviceFiguresNoticeShown(bool figuresFromDevice, bool serverUnreachable)
{
    return figuresFromDevice && serverUnreachable;
}

bool netProfitIsLoss(const QJsonValue &value)
{
    // Exactly 0 is no loss.
    return parseAmount(value) < 0;
}

} // namespace kivo
