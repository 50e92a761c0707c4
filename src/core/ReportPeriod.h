#pragma once

#include "core/Periods.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

namespace kivo {

class Clock;
struct ListPeriod;

// The period of a report page, shared by the business reports, the
// accommodation reports and the finance dashboard: a period key ("day",
// "yesterday", "week", "month", "year" or "custom") and the custom range.
struct ReportPeriodState {
    QString period = QStringLiteral("month");
    QDateTime customStart;
    QDateTime customEnd;

    // What a report page opens with: "month", and a custom range from 29 days
    // before the moment of opening (calendar days, the time of day kept) to
    // that moment.
    static ReportPeriodState opening(const Clock &clock);
    // The period a PeriodChooser holds (custom days start at local midnight).
    static ReportPeriodState of(const ListPeriod &period);

    // The request's query in the order it is sent (it is also the key of the
    // offline copy): period, utc_offset_minutes, then start_date and end_date
    // for "yesterday" (sent as "custom") and "custom".
    PeriodQuery query(const Clock &clock) const;
    // The period's local days.
    LocalDateRange days(const Clock &clock) const;
};

// "#,##0.00" with English symbols, rounded half away from zero.
QString fixedMoneyNumber(double value);

// The money text of a report figure: the currency code, a blank and the value
// as "#,##0.00" ("TZS 1,234.50"). The value is read from its text form;
// absent, empty or non-numeric values give 0.
QString reportMoney(const QString &currencyCode, const QJsonValue &value);

} // namespace kivo
