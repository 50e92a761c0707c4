/*
 * Reads dates, instants and figures out of loosely typed JSON rows and decides which rows belong
 * to a chosen period. Two paths lead to that decision: the instant path turns a timestamp into
 * epoch milliseconds and compares it with PeriodBounds, while the calendar path takes the date as
 * written, as a yyyymmdd number, and never shifts it between time zones. Both read by character
 * position first, and the instant path falls back to parseIsoDateTime for forms it does not know.
 * Nothing is kept between calls, so code that filters a list works out the bounds first and passes
 * them to the test of each row.
 */
#include "core/PeriodRows.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/Periods.h"

#include <cmath>
#include <optional>

namespace kivo {

namespace {

// Clears ok on a bad character but never sets it, so several calls can share one flag that is
// tested once at the end. The caller must have checked that the text reaches at + count.
int digitsAt(const QString &text, int at, int count, bool *ok)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The instant of the usual server form "yyyy-MM-ddTHH:mm:ss[.fff…](Z|±HH:mm)"
// in milliseconds since the epoch, read without building a QDateTime; none
// for any other form (those go through the full reader).
std::optional<qint64> quickInstantMs(const QString &text)
{
    // The shortest accepted form, "2026-03-14T10:00:00Z", has 20 characters. Checking the length
    // first is what makes the fixed positions below safe to read.
    const int n = int(text.size());
    if (n < 20 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || (text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')) || text.at(13) != QLatin1Char(':')
        || text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    bool ok = true;
    const int year = digitsAt(text, 0, 4, &ok);
    const int month = digitsAt(text, 5, 2, &ok);
    const int day = digitsAt(text, 8, 2, &ok);
    const int hour = digitsAt(text, 11, 2, &ok);
    const int minute = digitsAt(text, 14, 2, &ok);
    const int second = digitsAt(text, 17, 2, &ok);
    if (!ok || hour > 23 || minute > 59 || second > 59 || !QDate::isValid(year, month, day))
        return std::nullopt;
    int at = 19;
    int millis = 0;
    if (at < n && text.at(at) == QLatin1Char('.')) {
        ++at;
        // ".25" gives 2 * 100 + 5 * 10 = 250 ms. From the fourth digit on the scale is 0, so finer
        // fractions are cut off, not rounded.
        int scale = 100;
        const int first = at;
        while (at < n && text.at(at).isDigit()) {
            millis += (text.at(at).unicode() - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    // The zone must end the text exactly: one character for "Z", six for "+03:00". A text without
    // a zone is left to the full reader, as it names no instant by itself.
    if (at == n - 1 && text.at(at) == QLatin1Char('Z')) {
        // UTC
    } else if (at == n - 6 && (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))
               && text.at(at + 3) == QLatin1Char(':')) {
        const int hours = digitsAt(text, at + 1, 2, &ok);
        const int minutes = digitsAt(text, at + 4, 2, &ok);
        if (!ok || hours > 23 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (hours * 60 + minutes) * (text.at(at) == QLatin1Char('-') ? -1 : 1);
    } else {
        return std::nullopt;
    }
    constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01
    const qint64 days = QDate(year, month, day).toJulianDay() - kEpochJulianDay;
    // The offset is subtracted because local time runs ahead of UTC by it: 01:00 at +03:00 gives
    // 60 - 180 = -120 minutes, which is 22:00 UTC of the day before. The day count is already
    // 64-bit, so the products do not overflow an int.
    return ((days * 24 + hour) * 60 + minute - offsetMinutes) * 60000LL + second * 1000LL + millis;
}

} // namespace

// Text is read with a decimal point whatever the system language, and a grouped "1,200" does not
// parse and counts as 0. The finite check is needed for text too, since "nan" and "inf" parse
// successfully.
double decimalFigure(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    bool ok = false;
    const double number = valueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

QDateTime ListPeriod::customStartTime() const
{
    return customStart.isValid() ? customStart.startOfDay() : QDateTime();
}

// This is the start of the last day, not its end. The period functions take only the date from it,
// and LocalDateRange::lastInstant then stretches the range to the end of that day.
QDateTime ListPeriod::customEndTime() const
{
    return customEnd.isValid() ? customEnd.startOfDay() : QDateTime();
}

PeriodBounds ListPeriod::bounds(const Clock &clock) const
{
    // A local date lies within the days when its instant lies between the
    // first and the last instant of those days (local midnights, so days of
    // 23 or 25 hours count as they are).
    return periodBounds(clock, key, customStartTime(), customEndTime());
}

LocalDateRange ListPeriod::days(const Clock &clock) const
{
    return periodLocalDateRange(clock, key, customStartTime(), customEndTime());
}

namespace {

// The year, month and day of a "yyyy-MM-dd" text (a time after it ignored),
// read without making a date; false when the text is not of that form.
bool calendarParts(const QString &written, int &year, int &month, int &day)
{
    const QString text = written.trimmed();
    if (text.size() < 10 || (text.size() > 10 && text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')))
        return false;
    // Gives -1 as soon as one character is not a digit; decimal digits of other scripts are
    // accepted by their value.
    const auto digits = [&text](int from, int count) {
        int number = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar c = text.at(i);
            if (!c.isDigit())
                return -1;
            number = number * 10 + c.digitValue();
        }
        return number;
    };
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return false;
    year = digits(0, 4);
    month = digits(5, 2);
    day = digits(8, 2);
    // Only the form is settled here: "2026-02-30" passes. The callers refuse it, one through an
    // invalid QDate and the other through QDate::isValid.
    return year >= 0 && month >= 0 && day >= 0;
}

} // namespace

QDate calendarDateOf(const QJsonValue &value)
{
    int year = 0, month = 0, day = 0;
    return value.isString() && calendarParts(value.toString(), year, month, day) ? QDate(year, month, day) : QDate();
}

// 14 March 2026 becomes 20260314. Month and day each take two decimal places, so comparing the
// numbers compares the days.
int calendarDayKey(const QDate &day)
{
    return day.isValid() ? day.year() * 10000 + day.month() * 100 + day.day() : -1;
}

int calendarDayKey(const QJsonValue &value)
{
    return value.isString() ? calendarDayKeyOfText(value.toString()) : -1;
}

int calendarDayKeyOfText(const QString &text)
{
    // A period filter reads this for every row: no date is made of it.
    int year = 0, month = 0, day = 0;
    return calendarParts(text, year, month, day) && QDate::isValid(year, month, day) ? year * 10000 + month * 100 + day : -1;
}

bool rowOnDays(const QJsonObject &row, const QString &field, const LocalDateRange &days)
{
    // The check for a negative key has to come first: an invalid start also has the key -1, so a
    // row without a day would otherwise pass both comparisons.
    const int day = calendarDayKey(row.value(field));
    return day >= 0 && day >= calendarDayKey(days.start) && day <= calendarDayKey(days.end);
}

bool rowInPeriod(const QJsonObject &row, const PeriodBounds &bounds)
{
    return instantTextInPeriod(valueText(row.value(QLatin1String("created_at"))), bounds);
}

namespace {

std::optional<qint64> instantMsOfText(const QString &text)
{
    // The quick reader only says that it does not know a form, not that the text is wrong, so its
    // refusal leads to the full parse and not to an empty result.
    if (const std::optional<qint64> instant = quickInstantMs(text))
        return instant;
    const QDateTime parsed = parseIsoDateTime(text);
    return parsed.isValid() ? std::optional<qint64>(parsed.toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

std::optional<qint64> instantMsOf(const QJsonValue &value)
{
    return instantMsOfText(valueText(value));
}

bool instantTextInPeriod(const QString &text, const PeriodBounds &bounds)
{
    const std::optional<qint64> instant = instantMsOfText(text);
    return instant && bounds.contains(*instant);
}

QList<QJsonObject> rowsOfPeriod(const Clock &clock, const QList<QJsonObject> &rows, const ListPeriod &period)
{
    // Taking the bounds once also judges the whole list by one reading of the clock, even if
    // midnight passes during the loop.
    const PeriodBounds bounds = period.bounds(clock);
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows) {
        if (rowInPeriod(row, bounds))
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

// Either sign is enough. Only a JSON true counts for the flag; a text "true" or a number 1 reads
// as false and leaves the decision to the id.
bool waitsToSync(const QJsonObject &row)
{
    return row.value(QStringLiteral("pending_offline")).toBool()
        || valueText(row.value(QStringLiteral("id"))).startsWith(QLatin1String("offline_"));
}

} // namespace kivo
