#pragma once

// The rules of the accommodation performance report as plain functions: the
// request of a period, and how its month rows and occupancy are shown.

#include "core/PeriodRows.h"

#include <QDate>
#include <QJsonValue>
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

// The occupancy percent as the bar fills it: the value read as a number and
// divided by 100, held between 0 and 1 (0 when it is not a number).
double occupancyFraction(const QJsonValue &percent);

} // namespace kivo
