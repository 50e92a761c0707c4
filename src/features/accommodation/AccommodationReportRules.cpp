/*
 * Turns a chosen period into the address of the report request, and raw report values into the
 * labels, fractions and points the page shows. Today's date is passed in, so the caller's clock
 * decides which days are asked for and filled in. The occupancy text and the bar share one
 * validity test, so they agree on which values count.
 */
#include "features/accommodation/AccommodationReportRules.h"

#include "core/DateText.h"
#include "core/FigureText.h"
#include "core/Json.h"
#include "core/Money.h"
#include "net/ApiPaths.h"
#include "net/ApiTypes.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace kivo {

QString accommodationReportPath(const ListPeriod &period, const QDate &today)
{
    const bool yesterday = period.key == QLatin1String("yesterday");
    QueryParams query{{QStringLiteral("period"), yesterday ? QStringLiteral("custom") : period.key}};
    QDate start;
    QDate end;
    if (yesterday) {
        // With today 2025-06-01 both dates become 2025-05-31, sent under the key "custom".
        start = end = today.addDays(-1);
    } else if (period.key == QLatin1String("custom")) {
        start = period.customStart;
        end = period.customEnd;
    }
    // Other periods leave both dates invalid, so the query then holds the period key alone.
    if (start.isValid() && end.isValid()) {
        query.emplace_back(QStringLiteral("start_date"), start.toString(Qt::ISODate));
        query.emplace_back(QStringLiteral("end_date"), end.toString(Qt::ISODate));
    }
    // The path with its query, each value encoded, in this order (the order
    // is part of the kept copy's key).
    return buildRequestUrl(QString(), kAccommodationPerformanceReportPath, query);
}

QString rentMonthLabel(const QString &month, const QString &language)
{
    static const QRegularExpression yearMonth(QStringLiteral("^\\d{4}-\\d{2}$"));
    if (!yearMonth.match(month).hasMatch())
        return month;
    // The pattern checks digits only: "2025-13" passes it, gives no valid date here and is
    // returned unchanged.
    const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
    if (!first.isValid())
        return month;
    return dateText(language, first, QStringLiteral("MMMM yyyy"));
}

bool isOccupancyPercent(const QJsonValue &percent)
{
    if (isImpossibleFigure(percent))
        return false;
    const std::optional<double> value = valueNumberStrict(percent);
    return value && *value >= 0 && *value <= 100;
}

QString occupancyPercentText(const QJsonValue &percent)
{
    return isOccupancyPercent(percent) ? figureText(percent) + QLatin1Char('%') : missingFigureText();
}

double occupancyFraction(const QJsonValue &percent)
{
    return isOccupancyPercent(percent) ? parseAmount(percent) / 100.0 : 0.0;
}

QList<QJsonObject> trendThroughToday(const QList<QJsonObject> &points, const QDate &today)
{
    if (points.isEmpty() || !today.isValid())
        return points;
    QList<QDate> days;
    for (const QJsonObject &point : points) {
        const QString label = point.value(QStringLiteral("label")).toString();
        const QDate day = QDate::fromString(label, Qt::ISODate);
        if (label.size() != 10 || !day.isValid())
            return points; // a trend of months
        days.append(day);
    }
    // The 366-day limit also bounds how many empty days the loop below can add.
    if (days.last() >= today || days.first().daysTo(today) > 366)
        return points;
    QList<QJsonObject> filled;
    // Index of the next point not yet placed. The walk relies on days in ascending order without
    // repeats: points for the 1st and 3rd with today the 4th give 1st, empty 2nd, 3rd, empty 4th.
    qsizetype next = 0;
    for (QDate day = days.first(); day <= today; day = day.addDays(1)) {
        if (next < points.size() && days.at(next) == day) {
            filled.append(points.at(next));
            ++next;
            continue;
        }
        filled.append(QJsonObject{{QStringLiteral("label"), day.toString(Qt::ISODate)},
                                  {QStringLiteral("income"), 0},
                                  {QStringLiteral("expenses"), 0}});
    }
    return filled;
}

} // namespace kivo
