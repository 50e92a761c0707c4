#include "core/Money.h"
#include "core/FigureText.h"

#include "core/Json.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

const QLocale &numberLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The text form of a value as amounts read it: null is "null" (which reads as 0).
QString amountText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return valueText(value);
}

} // namespace

namespace {

// A rounded decimal text ("-1234.50") grouped by three with trailing zeros
// and a lone point dropped ("-1,234.5"); by hand, as the whole part may be
// longer than any integer type.
QString groupedDecimal(const QString &rounded)
{
    // Views into the text: only the result is allocated.
    const bool negative = rounded.startsWith(QLatin1Char('-'));
    const QStringView bare = negative ? QStringView(rounded).mid(1) : QStringView(rounded);
    const qsizetype point = bare.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? bare : bare.left(point);
    QStringView fraction = point < 0 ? QStringView() : bare.mid(point + 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString text;
    text.reserve(bare.size() + bare.size() / 3 + 2);
    if (negative)
        text += QLatin1Char('-');
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text += QLatin1Char(',');
        text += whole.at(i);
    }
    if (!fraction.isEmpty()) {
        text += QLatin1Char('.');
        text += fraction;
    }
    return text;
}

} // namespace

namespace {

// The digits of a whole number grouped by three ("-1,234,567"), written
// backwards from the end of the buffer; returns where they start.
char16_t *groupedWholeDigits(qint64 value, char16_t *end)
{
    char16_t *at = end;
    quint64 rest = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0)
            *--at = u',';
        *--at = char16_t(u'0' + rest % 10);
        rest /= 10;
        ++digits;
    } while (rest != 0);
    if (value < 0)
        *--at = u'-';
    return at;
}

// Whether formatDecimal writes the value as a whole number: a whole number
// below 2^53 is its own shortest text, with nothing to round (most amounts
// are whole).
bool isExactWhole(double value)
{
    return value == std::trunc(value) && std::fabs(value) < 9007199254740992.0;
}

constexpr int kWholeTextSize = 32; // "-9,007,199,254,740,991" and more

QString groupedWhole(qint64 value)
{
    char16_t buffer[kWholeTextSize];
    char16_t *end = buffer + kWholeTextSize;
    const char16_t *start = groupedWholeDigits(value, end);
    return QString(reinterpret_cast<const QChar *>(start), end - start);
}

} // namespace

QString formatDecimal(double value, int maxDecimals)
{
    if (isExactWhole(value))
        return groupedWhole(static_cast<qint64>(value));
    // Rounded on the decimal digits: every cent a double can tell apart
    // stays exact, however large the amount.
    return groupedDecimal(roundedDecimalText(value, std::clamp(maxDecimals, 0, 9)));
}

QString formatAmount(const QJsonValue &value)
{
    // An amount written as plain decimal text keeps every digit it has (a
    // double cannot tell all cents apart beyond 2^46); anything else is read
    // as a number.
    if (value.isString()) {
        if (const std::optional<QString> rounded = roundedDecimalText(value.toString(), 2))
            return groupedDecimal(*rounded);
    }
    // A number's text form reads back to the same double: format it as is.
    if (value.isDouble()) {
        const double d = value.toDouble();
        return formatDecimal(std::isfinite(d) && d != 0 ? d : 0.0, 2);
    }
    const auto number = valueNumberStrict(QJsonValue(amountText(value)));
    return formatDecimal(number.value_or(0.0), 2);
}

QString formatMoney(const QString &currencyCode, const QJsonValue &amount)
{
    if (isImpossibleFigure(amount))
        return missingFigureText();
    if (currencyCode.isEmpty())
        return formatAmount(amount);
    return currencyCode + QLatin1Char(' ') + formatAmount(amount);
}

QString formatMoneyNumber(const QString &currencyCode, double amount)
{
    if (!isBusinessFigure(amount))
        return missingFigureText();
    if (isExactWhole(amount)) {
        // The code, a blank and the digits, written into the text at once.
        char16_t buffer[kWholeTextSize];
        char16_t *end = buffer + kWholeTextSize;
        const char16_t *start = groupedWholeDigits(static_cast<qint64>(amount), end);
        const qsizetype digits = end - start;
        if (currencyCode.isEmpty())
            return QString(reinterpret_cast<const QChar *>(start), digits);
        QString money(currencyCode.size() + 1 + digits, Qt::Uninitialized);
        QChar *out = money.data();
        std::copy(currencyCode.cbegin(), currencyCode.cend(), out);
        out[currencyCode.size()] = QLatin1Char(' ');
        std::copy(reinterpret_cast<const QChar *>(start), reinterpret_cast<const QChar *>(end),
                  out + currencyCode.size() + 1);
        return money;
    }
    const QString text = formatDecimal(amount != 0 ? amount : 0.0, 2);
    if (currencyCode.isEmpty())
        return text;
    QString money;
    money.reserve(currencyCode.size() + 1 + text.size());
    money.append(currencyCode).append(QLatin1Char(' ')).append(text);
    return money;
}

QString figureText(const QJsonValue &value)
{
    if (isImpossibleFigure(value))
        return missingFigureText();
    const std::optional<double> number = valueNumberStrict(value);
    return number ? numberText(*number) : QStringLiteral("0");
}

QString cardFigureText(const QJsonValue &v)
{
    return figureText(v);
}

QString moneyInputText(double amount)
{
    return formatDecimal(amount, 2);
}

double parseAmount(const QJsonValue &value)
{
    // A number reads as itself: its text form is the shortest that reads back
    // to the same double, so there is no need to write and read it again.
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) && d != 0 ? d : 0.0;
    }
    QString text = amountText(value);
    text.remove(QLatin1Char(','));
    return valueNumberStrict(QJsonValue(text.trimmed())).value_or(0.0);
}

std::optional<QString> formatMoneyInput(const QString &newText)
{
    QString bare = newText;
    bare.remove(QLatin1Char(','));
    if (bare.isEmpty())
        return newText;
    static const QRegularExpression pattern(QStringLiteral("^[0-9]*\\.?[0-9]{0,2}$"));
    if (!pattern.match(bare).hasMatch())
        return std::nullopt;
    const qsizetype point = bare.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? bare : bare.left(point);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    bool ok = false;
    const qint64 number = whole.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    QString text = numberLocale().toString(number);
    if (point >= 0)
        text += QLatin1Char('.') + bare.mid(point + 1);
    return text;
}

} // namespace kivo
