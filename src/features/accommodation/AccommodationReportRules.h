#pragma once

// The rules of the accommodation performance report as plain functions: the
// request of a period, and how its month rows and occupancy are shown.

#include "core/PeriodRows.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace kivo {

// The request path of a period's report, its query written into the path:
// "?period=" and the key; "yesterday" asks for the custom range of the
// calendar day before today, and "custom" sends its two dates
// ("&start_date=…&end_date=…", "yyyy-MM-dd"). No time-zone offset is sent:
// the server reads the days in the business's own zone.
QString accommodationReportPath(const ListPeriod &period, const QDate &today);

// A rent month row's label: "2025-06" reads "June 2025"; a text that is not
// "yyyy-MM" is shown as it came.
QString rentMonthLabel(const QString &month, const QString &language = QStringLiteral("en"));

// Whether an occupancy percent is one a business can have: a number from 0
// to 100 (a missing value, a "NaN" or a 140 is none).
bool isOccupancyPercent(const QJsonValue &percent);
// "87.5%": the occupancy as the server gives it, followed by "%"; a missing
// or impossible one reads "—" alone (a missing figure keeps no unit).
QString occupancyPercentText(const QJsonValue &percent);
// The occupancy percent as the bar fills it: the value divided by 100, or 0
// when it is no occupancy a business can have.
double occupancyFraction(const QJsonValue &percent);

// The trend's points of a period that runs to today: a day-by-day trend
// ("yyyy-MM-dd" labels) whose last day lies before today is carried on to
// today with empty days (income and expenses 0), also over days the answer
// skipped, so that the axis always ends on today. A trend of months, or one
// that already reaches today, is kept as it came.
QList<QJsonObject> trendThroughToday(const QList<QJsonObject> &points, const QDate &today);

} // namespace kivo
