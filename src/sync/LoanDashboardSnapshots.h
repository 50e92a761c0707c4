#pragma once

// The kept microfinance dashboard answers (one per business and period) and
// the small helpers the offline lending builders share: period ranges of local
// calendar dates, reading dates and amounts out of kept records, and the money
// classes of finance entries.
//
// Amounts here are read as plain decimal numbers (plainMoney: "1,500" is 0),
// unlike the loan arithmetic, which reads them with parseAmount ("1,500" is
// 1500). Dates are read into local time (parseLooseDate), and a range compares
// local calendar dates only; every period start is found by calendar-day
// arithmetic (QDate::addDays), never by multiples of 24 hours.

#include "core/Periods.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kivo {

class AppState;

// A kept dashboard answer: the map the server sent and when it was saved
// (local time; absent when the stored time is missing or unreadable).
struct MicrofinanceDashboardSnapshot {
    QJsonObject data;
    std::optional<QDateTime> savedAt;
};

// The last dashboard answer of each business and period, in the preferences
// store under "offline_mfi_dashboard_" + business id + "_" + period key, as
// the JSON text {"saved_at": ISO-8601 UTC, "data": {...}}. Shared by every
// user of the business on this device; nothing deletes it.
class OfflineMicrofinanceDashboard {
public:
    static QString key(const QString &businessId, const QString &periodKey);

    // Keeps the map with the clock's current time. Writes nothing when the
    // business id or the map is empty. A failing write of the preferences
    // store (StorageError) reaches the caller.
    static void save(AppState &state, const QString &businessId, const QString &periodKey, const QJsonObject &data);

    // The kept answer, or nothing when the business id is empty, nothing is
    // kept, or the kept text is not an object whose "data" is an object.
    static std::optional<MicrofinanceDashboardSnapshot> load(AppState &state, const QString &businessId,
                                                            const QString &periodKey);
};

// A date read out of a record: the value's text, trimmed, as ISO-8601; a date
// alone is local midnight, a time with "Z" or an offset is converted to local
// time. Invalid when the value is missing, empty or not a date.
QDateTime parseLooseDate(const QJsonValue &value);

// An amount read out of a record: a number, or a text holding a plain decimal
// number ("1500", "1500.50", "-20"); anything else, grouping commas included,
// is 0.
double plainMoney(const QJsonValue &value);

// The first day of a period on the local date of now: "yesterday" the day
// before, "day" today, "week" this week's Monday, "year" 1 January, "all"
// 1 January 2000, and the 1st of this month for every other key.
QDate offlinePeriodStart(const QString &periodKey, const QDateTime &now);

// The days of a period up to today: "yesterday" that day alone; "custom" with
// both dates valid their local calendar dates; otherwise offlinePeriodStart to
// today.
LocalDateRange resolvePeriodRange(const QString &periodKey, const QDateTime &now, const QDateTime &customStart,
                                  const QDateTime &customEnd);

// Whether the time's local calendar date lies within start..end (both
// included). An invalid time lies in no range.
bool inPeriodRange(const QDateTime &time, const QDate &start, const QDate &end);
inline bool inPeriodRange(const QDateTime &time, const LocalDateRange &range)
{
    return inPeriodRange(time, range.start, range.end);
}

// Money classes of finance entries by their `entry_type`: in ("income",
// "donation", "contribution", "loan_repayment", "custom_in"), out ("expense",
// "loan_disbursement", "custom_out"); any other type is neither.
bool isMoneyInEntryType(const QString &entryType);
bool isMoneyOutEntryType(const QString &entryType);

// Fee or interest income: a money-in entry other than a loan repayment whose
// category (lower case) contains "interest", "fee" or "penalt".
bool interestIncomeEntry(const QJsonObject &entry);

} // namespace kivo
