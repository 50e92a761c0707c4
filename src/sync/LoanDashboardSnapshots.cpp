/*
 * Keeps dashboard answers in the preferences store and supplies the date, amount and entry-type
 * rules that figures built on the device rest on. Saving wraps the answer with a UTC time stamp,
 * and loading unwraps it, treating text it can't use as if nothing were kept. The period functions
 * turn a key and a moment into local calendar days, with resolvePeriodRange leaning on
 * offlinePeriodStart for the keys it doesn't settle itself. The entry-type checks compare exact,
 * case-sensitive strings.
 */
#include "sync/LoanDashboardSnapshots.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Preferences.h"

#include <QJsonDocument>

namespace kivo {

// Saving and loading both build their key here, so a change to its form would leave answers
// already on the device unfound.
QString OfflineMicrofinanceDashboard::key(const QString &businessId, const QString &periodKey)
{
    return QStringLiteral("offline_mfi_dashboard_") + businessId + QLatin1Char('_') + periodKey;
}

void OfflineMicrofinanceDashboard::save(AppState &state, const QString &businessId, const QString &periodKey,
                                        const QJsonObject &data)
{
    // An empty answer is not written, so it can't replace a useful one kept earlier for the same
    // business and period.
    if (businessId.isEmpty() || data.isEmpty())
        return;
    QJsonObject kept;
    kept.insert(QStringLiteral("saved_at"), toIsoUtc(state.clock().nowUtc()));
    kept.insert(QStringLiteral("data"), data);
    state.prefs().setString(key(businessId, periodKey), jsonToText(kept));
}

std::optional<MicrofinanceDashboardSnapshot> OfflineMicrofinanceDashboard::load(AppState &state,
                                                                                const QString &businessId,
                                                                                const QString &periodKey)
{
    if (businessId.isEmpty())
        return std::nullopt;
    const std::optional<QString> text = state.prefs().getString(key(businessId, periodKey));
    if (!text || text->isEmpty())
        return std::nullopt;
    // The flag tells text that isn't an object apart from an object that is merely empty.
    bool isObject = false;
    const QJsonObject kept = jsonObjectFromText(*text, &isObject);
    if (!isObject)
        return std::nullopt;
    const QJsonValue data = kept.value(QStringLiteral("data"));
    if (!data.isObject())
        return std::nullopt;
    MicrofinanceDashboardSnapshot snapshot;
    snapshot.data = data.toObject();
    const QJsonValue savedAt = kept.value(QStringLiteral("saved_at"));
    // A missing or unreadable time doesn't cost the data: the snapshot is still returned, with
    // savedAt unset.
    const QString savedText = savedAt.isString() ? savedAt.toString().trimmed() : QString();
    if (!savedText.isEmpty()) {
        const QDateTime time = parseIsoDateTime(savedText);
        if (time.isValid())
            snapshot.savedAt = time.toLocalTime();
    }
    return snapshot;
}

// The conversion can change the calendar day: "2024-05-01T23:30:00Z" on a device two hours ahead
// of UTC becomes 01:30 on 2 May, and that is the day the ranges compare.
QDateTime parseLooseDate(const QJsonValue &value)
{
    const QString text = valueText(value).trimmed();
    if (text.isEmpty())
        return {};
    const QDateTime time = parseIsoDateTime(text);
    if (!time.isValid())
        return {};
    return time.timeSpec() == Qt::LocalTime ? time : time.toLocalTime();
}

double plainMoney(const QJsonValue &value) { return valueNumber(value); }

QDate offlinePeriodStart(const QString &periodKey, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    if (periodKey == QLatin1String("yesterday"))
        return today.addDays(-1);
    if (periodKey == QLatin1String("day"))
        return today;
    // dayOfWeek is 1 for Monday, so Wednesday 15 May 2024 goes back 1 - 3 = -2 days to Monday the
    // 13th.
    if (periodKey == QLatin1String("week"))
        return today.addDays(1 - today.dayOfWeek());
    if (periodKey == QLatin1String("year"))
        return QDate(today.year(), 1, 1);
    if (periodKey == QLatin1String("all"))
        return QDate(2000, 1, 1);
    // Unknown keys end here as well, and so does "custom" when resolvePeriodRange had no usable
    // dates for it.
    return QDate(today.year(), today.month(), 1);
}

LocalDateRange resolvePeriodRange(const QString &periodKey, const QDateTime &now, const QDateTime &customStart,
                                  const QDateTime &customEnd)
{
    const QDate today = now.toLocalTime().date();
    // Needs a branch of its own, since the general case below ends the range today and would make
    // it two days long.
    if (periodKey == QLatin1String("yesterday")) {
        const QDate yesterday = today.addDays(-1);
        return {yesterday, yesterday};
    }
    // The dates are not put in order: a start after the end is returned as it is, and callers must
    // cope with a range that holds no day.
    if (periodKey == QLatin1String("custom") && customStart.isValid() && customEnd.isValid())
        return {customStart.toLocalTime().date(), customEnd.toLocalTime().date()};
    return {offlinePeriodStart(periodKey, now), today};
}

// Comparing dates instead of times makes the whole last day count, up to its final moment.
bool inPeriodRange(const QDateTime &time, const QDate &start, const QDate &end)
{
    if (!time.isValid())
        return false;
    const QDate day = time.toLocalTime().date();
    return day >= start && day <= end;
}

bool isMoneyInEntryType(const QString &entryType)
{
    return entryType == QLatin1String("income") || entryType == QLatin1String("donation")
        || entryType == QLatin1String("contribution") || entryType == QLatin1String("loan_repayment")
        || entryType == QLatin1String("custom_in");
}

// Not the opposite of isMoneyInEntryType: a type in neither list fails both checks, so callers
// have to test each one.
bool isMoneyOutEntryType(const QString &entryType)
{
    return entryType == QLatin1String("expense") || entryType == QLatin1String("loan_disbursement")
        || entryType == QLatin1String("custom_out");
}

// Loan repayments are money in but are left out here whatever their category says. An "income"
// entry with the category "Late Fees" counts, since its lower-case form contains "fee"; an
// "expense" entry with that category doesn't.
bool interestIncomeEntry(const QJsonObject &entry)
{
    const QString type = valueText(entry.value(QStringLiteral("entry_type")));
    if (!isMoneyInEntryType(type) || type == QLatin1String("loan_repayment"))
        return false;
    const QString category = valueText(entry.value(QStringLiteral("category"))).toLower();
    // The shortened "penalt" matches both "penalty" and "penalties".
    return category.contains(QLatin1String("interest")) || category.contains(QLatin1String("fee"))
        || category.contains(QLatin1String("penalt"));
}

} // namespace kivo
