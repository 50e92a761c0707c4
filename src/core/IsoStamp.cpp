/*
 * Turns ISO-8601 text into date, time and zone fields in a single pass from left to right. The
 * parser looks ahead before it commits to an optional part, so a part that does not fit stays
 * unread and the check for leftover text at the end refuses the whole input. Ranges are judged
 * last, once the fields have been gathered, by asking QDate and QTime whether they are valid. The
 * two conversions then work from the stored fields, and the system's local time comes in only when
 * a stamp without a zone is made into a QDateTime.
 */
#include "core/IsoStamp.h"

#include <QTimeZone>

namespace kivo {

namespace {

// Reads the text left to right; every reader moves past what it read only
// when it succeeds.
class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_at >= m_text.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        // Past the end this gives a null character, which equals no digit, separator or sign, so
        // callers can look ahead without checking the length first.
        return m_at + ahead < m_text.size() ? m_text.at(m_at + ahead) : QChar();
    }
    void skip(qsizetype n = 1) { m_at += n; }
    bool isDigit(qsizetype ahead = 0) const
    {
        const QChar c = peek(ahead);
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    // Exactly n digits as a number, or -1 (nothing read).
    int digits(int n)
    {
        int value = 0;
        for (int i = 0; i < n; ++i) {
            // Looks ahead by i and moves only after the loop, so a failure halfway leaves the
            // position where it was.
            if (!isDigit(i))
                return -1;
            value = value * 10 + (peek(i).unicode() - '0');
        }
        m_at += n;
        return value;
    }
    bool take(char c)
    {
        if (peek() != QLatin1Char(c))
            return false;
        ++m_at;
        return true;
    }

private:
    // Only a view: the string handed to the constructor must outlive the reader.
    QStringView m_text;
    qsizetype m_at = 0;
};

bool isAsciiSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\v') ||
        c == QLatin1Char('\f') || c == QLatin1Char('\r');
}

} // namespace

std::optional<IsoStamp> parseIsoStamp(const QString &input)
{
    const QString text = input.trimmed();
    Reader in(text);
    const int year = in.digits(4);
    if (year < 0 || !in.take('-'))
        return std::nullopt;
    const int month = in.digits(2);
    if (month < 0 || !in.take('-'))
        return std::nullopt;
    const int day = in.digits(2);
    if (day < 0)
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, ms = 0;
    // The time needs "HH:mm" right after the separator; without it, what
    // follows the date can only be spaces and a zone.
    const QChar separator = in.peek();
    // Every digit read inside this block is checked beforehand, so hour and minute cannot come
    // back as -1.
    if ((separator == QLatin1Char('T') || separator == QLatin1Char(' ')) && in.isDigit(1) && in.isDigit(2) &&
        in.peek(3) == QLatin1Char(':') && in.isDigit(4) && in.isDigit(5)) {
        in.skip();
        hour = in.digits(2);
        in.skip();
        minute = in.digits(2);
        if (in.peek() == QLatin1Char(':') && in.isDigit(1) && in.isDigit(2)) {
            in.skip();
            second = in.digits(2);
            if ((in.peek() == QLatin1Char('.') || in.peek() == QLatin1Char(',')) && in.isDigit(1)) {
                in.skip();
                // Up to nine digits; the first three are the milliseconds.
                int count = 0;
                int scale = 100;
                while (in.isDigit() && count < 9) {
                    // The scale runs 100, 10, 1 and then 0, so further digits are consumed but add
                    // nothing: ".1239" gives 100 + 20 + 3 + 0 = 123.
                    ms += (in.peek().unicode() - '0') * scale;
                    scale /= 10;
                    in.skip();
                    ++count;
                }
                if (in.isDigit())
                    return std::nullopt;
            }
        }
    }

    while (isAsciiSpace(in.peek()))
        in.skip();

    IsoStamp stamp;
    if (in.take('Z') || in.take('z')) {
        stamp.zone = IsoStamp::Zone::Utc;
    } else if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-')) {
        const int sign = in.peek() == QLatin1Char('-') ? -1 : 1;
        in.skip();
        const int hours = in.digits(2);
        if (hours < 0)
            return std::nullopt;
        int minutes = 0;
        if (in.peek() == QLatin1Char(':') && in.isDigit(1) && in.isDigit(2)) {
            in.skip();
            minutes = in.digits(2);
        } else if (in.isDigit() && in.isDigit(1)) {
            minutes = in.digits(2);
        }
        stamp.zone = IsoStamp::Zone::Offset;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-05:30" gives -19800.
        stamp.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    // Refuses whatever the optional parts left unread, such as the ":3" of "10:20:3" or the last
    // digit of "+053".
    if (!in.atEnd())
        return std::nullopt;

    stamp.date = QDate(year, month, day);
    stamp.time = QTime(hour, minute, second, ms);
    if (!stamp.date.isValid() || !stamp.time.isValid())
        return std::nullopt;
    return stamp;
}

QDateTime IsoStamp::toDateTime() const
{
    switch (zone) {
    case Zone::Local:
        return QDateTime(date, time, Qt::LocalTime);
    case Zone::Utc:
        return QDateTime(date, time, Qt::UTC);
    case Zone::Offset:
        break;
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds));
}

QDate IsoStamp::calendarDay() const
{
    if (zone == Zone::Local)
        return date;
    // Reads the written fields as UTC and takes the offset away: 2025-03-14 01:00 at +03:00
    // becomes 22:00 on 13 March. For Zone::Utc the offset is still 0, so the written date stays.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds).date();
}

} // namespace kivo
