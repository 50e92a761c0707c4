/*
 * Filters and totals the rows of a money list. The period becomes one range of local days, each
 * row is kept or dropped by the local day of its created_at, and a figure that cannot be read adds
 * 0 to a sum instead of spoiling it.
 */
#include "features/purchases/PeriodRows.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/Periods.h"

#include <cmath>

namespace kivo {

double decimalFigure(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    bool ok = false;
    const double number = valueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

QList<QJsonObject> rowsOfPeriod(const Clock &clock, const QList<QJsonObject> &rows, const ListPeriod &period)
{
    // A custom date that is not set goes on as an invalid QDateTime, a set one as midnight at the
    // start of its day.
    const QDateTime start = period.customStart.isValid() ? QDateTime(period.customStart, QTime(0, 0)) : QDateTime();
    const QDateTime end = period.customEnd.isValid() ? QDateTime(period.customEnd, QTime(0, 0)) : QDateTime();
    const LocalDateRange range = periodLocalDateRange(clock, period.key, start, end);
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows) {
        const QDateTime at = parseIsoDateTime(valueText(row.value(QStringLiteral("created_at"))));
        if (!at.isValid())
            continue;
        // The day is taken after conversion to local time: a row made at 23:30 UTC counts on the
        // next day where local time is UTC+2.
        const QDate day = at.toLocalTime().date();
        if (day >= range.start && day <= range.end)
            kept.append(row);
    }
    return kept;
}

double sumOfFigure(const QList<QJsonObject> &rows, const QString &field)
{
    double total = 0;
    for (const QJsonObject &row : rows)
        total += decimalFigure(row.value(field));
    return total;
}

bool waitsToSync(const QJsonObject &row)
{
    return row.value(QStringLiteral("pending_offline")).toBool()
        || valueText(row.value(QStringLiteral("id"))).startsWith(QLatin1String("offline_"));
}

} // namespace kivo
