/*
 * Holds the period choice of a report and formats its money figures. query() and days() pass on
 * the same key and custom range, so the request and the local days follow one choice.
 */
#include "core/ReportPeriod.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/PeriodRows.h"

#include <QLocale>
#include <cmath>

namespace kivo {

ReportPeriodState ReportPeriodState::opening(const Clock &clock)
{
    ReportPeriodState state;
    const QDateTime now = clock.now();
    // 29 days back makes 30 calendar days when both ends are counted: 30 June gives 1 June.
    state.customStart = now.addDays(-29);
    state.customEnd = now;
    return state;
}

ReportPeriodState ReportPeriodState::of(const ListPeriod &period)
{
    ReportPeriodState state;
    state.period = period.key;
    state.customStart = period.customStartTime();
    state.customEnd = period.customEndTime();
    return state;
}

PeriodQuery ReportPeriodState::query(const Clock &clock) const
{
    return periodQuery(clock, period, customStart, customEnd);
}

LocalDateRange ReportPeriodState::days(const Clock &clock) const
{
    return periodLocalDateRange(clock, period, customStart, customEnd);
}

QString fixedMoneyNumber(double value)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Infinities and NaN are shown as 0.00.
    const double rounded = std::isfinite(value) ? roundHalfAwayFromZero(value, 2) : 0.0;
    // Negative zero also equals 0, so an amount such as -0.004 prints without a minus sign.
    return english.toString(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

QString reportMoney(const QString &currencyCode, const QJsonValue &value)
{
    return currencyCode + QLatin1Char(' ') + fixedMoneyNumber(parseAmount(value));
}

} // namespace kivo
