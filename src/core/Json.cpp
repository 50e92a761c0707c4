/*
 * Reads loosely typed JSON values and writes numbers as decimal text. The readers by key fetch the
 * value and mostly hand it to a value-level reader, with valueNumberStrict deciding what counts as
 * a number. Number output starts from the shortest decimal digits of the double, and rounding then
 * works on those characters instead of on the binary value. Both roundedDecimalText overloads meet
 * in the same digit rounding, and roundHalfAwayFromZero reads that result back. The rest converts
 * between JSON and text and passes ISO times on to parseIsoStamp.
 */
#include "core/Json.h"
#include "core/FigureText.h"

#include "core/IsoStamp.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace kivo {

QString valueText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return numberText(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, undefined, arrays and objects all end here as an empty text.
    default:
        return {};
    }
}

double valueNumber(const QJsonValue &v) { return valueNumberStrict(v).value_or(0.0); }

std::optional<double> valueNumberStrict(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

// Separates a value that spells out a non-finite number from one that is merely unreadable:
// "-Infinity" is true here, while "abc" is false. valueNumberStrict gives nothing for either.
bool isNotANumber(const QJsonValue &v)
{
    if (v.isDouble())
        return !std::isfinite(v.toDouble());
    if (!v.isString())
        return false;
    QString text = v.toString().trimmed().toLower();
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    return text == QLatin1String("nan") || text == QLatin1String("infinity") || text == QLatin1String("inf");
}

bool isBusinessFigure(double value)
{
    return std::isfinite(value) && std::fabs(value) < kMostBusinessFigure;
}

bool isImpossibleFigure(const QJsonValue &v)
{
    // Has to be asked before the number is read, because valueNumberStrict drops non-finite values
    // and they would then look like ordinary text.
    if (isNotANumber(v))
        return true;
    const std::optional<double> number = valueNumberStrict(v);
    return number && !isBusinessFigure(*number);
}

QString missingFigureText()
{
    static const QString missing = QStringLiteral("\u2014");
    return missing;
}

QString figureTextOr(const QJsonValue &v, const QString &missing)
{
    // Comes before the missing check and valueText, so that an impossible number shows as the dash
    // and not as "0" or a long row of digits. Text that is no number at all passes both checks and
    // is shown as it stands.
    if (isImpossibleFigure(v))
        return missingFigureText();
    if (v.isUndefined() || v.isNull())
        return missing;
    return valueText(v);
}

QString jsonText(const QJsonObject &o, const QString &key) { return valueText(o.value(key)); }
double jsonNumber(const QJsonObject &o, const QString &key) { return valueNumber(o.value(key)); }

qint64 jsonInt(const QJsonObject &o, const QString &key)
{
    const auto d = valueNumberStrict(o.value(key));
    // A number beyond what a 64-bit integer holds (a "1e308") reads as
    // nothing: converting it would be undefined.
    if (!d || !(std::fabs(*d) < 9.2e18))
        return 0;
    // Cuts the fraction off toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(std::trunc(*d));
}

bool jsonBool(const QJsonObject &o, const QString &key)
{
    // Only a real JSON boolean counts; the text "true" and the number 1 both read as false.
    const QJsonValue v = o.value(key);
    if (v.isBool())
        return v.toBool();
    return false;
}

QJsonArray jsonList(const QJsonObject &o, const QString &key) { return o.value(key).toArray(); }
QJsonObject jsonMap(const QJsonObject &o, const QString &key) { return o.value(key).toObject(); }

namespace {

// The shortest decimal text that reads back as the value, in fixed notation
// without a sign ("1.005" for the double nearest 1.005, "9007199254740992000000"
// for 2^53 * 10^6, "1" and 308 zeros for 1e308): the number as it was
// written, never with an exponent. The shortest digits come from the
// scientific form and are placed around the point by hand, since a fixed
// form of a large value would spell out every binary digit instead.
std::string shortestFixedDigits(double value)
{
    char buffer[64];
    // Takes the absolute value, so callers must put the sign back themselves. The shortest form of
    // a double has at most 17 digits plus point and exponent, well within the buffer.
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    if (written.ec != std::errc())
        return "0";
    const std::string scientific(buffer, written.ptr); // "1.005e+00", "1e+308"
    const std::size_t e = scientific.find('e');
    if (e == std::string::npos)
        return "0";
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (scientific[i] != '.')
            digits.push_back(scientific[i]);
    const long exponent = std::strtol(scientific.c_str() + e + 1, nullptr, 10);
    // How many of the digits stand before the point (none or fewer than none
    // for values below 1).
    const long before = exponent + 1;
    std::string out;
    // Below 1: 0.00125 is "1.25e-03", so the digits are "125" and before is -2, which gives "0." +
    // "00" + "125".
    if (before <= 0) {
        out = "0.";
        out.append(static_cast<std::size_t>(-before), '0');
        out += digits;
    } else if (static_cast<std::size_t>(before) >= digits.size()) {
        // Whole values: 250 is "2.5e+02", so the digits are "25" and before is 3, and one zero is
        // added to make "250".
        out = digits;
        out.append(static_cast<std::size_t>(before) - digits.size(), '0');
    } else {
        // The point falls among the digits: 1234.5 has the digits "12345" and before 4, giving
        // "1234" + "." + "5".
        out.assign(digits, 0, static_cast<std::size_t>(before));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(before), std::string::npos);
    }
    return out;
}

// `digits` (a fixed-notation text without sign) rounded half away from zero
// to exactly `decimals` decimals (none below 0), worked on the decimal digits
// themselves so that no binary scaling moves a cent.
std::string roundDecimalDigits(const std::string &digits, int decimals)
{
    const std::size_t keep = static_cast<std::size_t>(std::max(decimals, 0));
    // Without a point find gives npos, and the minimum turns that into the text's length: the
    // whole text is then the whole part and every decimal is padding.
    const std::size_t point = std::min(digits.find('.'), digits.size());
    // The digits of the result without its point: the whole part ("0" when
    // the text has none), then exactly `keep` decimals, padded with zeros.
    std::string all;
    all.reserve(point + keep + 2);
    if (point == 0)
        all.push_back('0');
    all.append(digits, 0, point);
    std::size_t wholeLength = all.size();
    for (std::size_t i = 0; i < keep; ++i) {
        const std::size_t at = point + 1 + i;
        all.push_back(at < digits.size() ? digits[at] : '0');
    }
    const std::size_t next = point + 1 + keep;
    // The first dropped digit alone decides: 5 or more means at least half, whatever follows it.
    bool up = next < digits.size() && digits[next] >= '5';
    // Carries the one leftward through the nines and stops at the first other digit. For "9.995"
    // at 2 decimals, "999" becomes "000" with the carry still pending.
    for (std::size_t i = all.size(); up && i > 0; --i) {
        if (all[i - 1] == '9') {
            all[i - 1] = '0';
        } else {
            ++all[i - 1];
            up = false;
        }
    }
    if (up) {
        // The carry ran past the first digit, so the whole part grows by one: "000" becomes "1000"
        // with two whole digits, written "10.00".
        all.insert(all.begin(), '1');
        ++wholeLength;
    }
    std::string out(all, 0, wholeLength);
    if (keep > 0) {
        out.push_back('.');
        out.append(all, wholeLength, std::string::npos);
    }
    return out;
}

// Tells whether a rounded text is zero, so that its sign can be dropped: -0.004 at 2 decimals
// gives "0.00" and not "-0.00".
bool allZeros(const std::string &digits)
{
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
}

} // namespace

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0)
        return QStringLiteral("0");
    const std::string digits = shortestFixedDigits(value);
    return QString::fromLatin1((value < 0 ? "-" : "") + digits);
}

QString doubleText(double value)
{
    // A value that is not finite arrives here as "0" and so becomes "0.0".
    const QString text = numberText(value);
    if (!text.contains(QLatin1Char('.')))
        return text + QStringLiteral(".0");
    return text;
}

QString roundedDecimalText(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    decimals = std::clamp(decimals, 0, 17);
    const std::string rounded = roundDecimalDigits(shortestFixedDigits(value), decimals);
    const bool negative = value < 0 && !allZeros(rounded);
    return QString::fromLatin1((negative ? "-" : "") + rounded);
}

std::optional<QString> roundedDecimalText(const QString &text, int decimals)
{
    // Both digit groups may be empty so that "12." and ".5" match. That also lets through "", "-"
    // and ".", which the check for two empty groups refuses below.
    static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = plain.match(trimmed);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return std::nullopt;
    decimals = std::clamp(decimals, 0, 17);
    QString whole = m.captured(2);
    // Strips leading zeros but keeps the last digit, so "007.5" gives "7.5" and "000" gives "0".
    // An empty whole part stays empty, and roundDecimalDigits supplies its "0".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    std::string digits = whole.toStdString();
    if (!m.captured(3).isEmpty())
        digits += '.' + m.captured(3).toStdString();
    const std::string rounded = roundDecimalDigits(digits, decimals);
    const bool negative = m.captured(1) == QLatin1String("-") && !allZeros(rounded);
    return QString::fromLatin1((negative ? "-" : "") + rounded);
}

double roundHalfAwayFromZero(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const std::string text = roundedDecimalText(value, decimals).toStdString();
    double rounded = 0;
    // from_chars ignores the locale and expects a point, which is how the rounded text is written.
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), rounded);
    if (read.ec != std::errc())
        return value;
    return rounded == 0 ? 0.0 : rounded;
}

QDateTime parseIsoDateTime(const QString &input)
{
    const std::optional<IsoStamp> stamp = parseIsoStamp(input);
    return stamp ? stamp->toDateTime() : QDateTime();
}

QString toIsoUtc(const QDateTime &time)
{
    // The closing "Z" is true only because of the conversion to UTC just before it.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString jsonToText(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString jsonToText(const QJsonArray &a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QJsonObject jsonObjectFromText(const QString &text, bool *ok)
{
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // Valid JSON of the other shape fails as well: an array gives an empty object and false. Only
    // the flag tells a real "{}" from unreadable text.
    const bool good = err.error == QJsonParseError::NoError && doc.isObject();
    if (ok)
        *ok = good;
    return good ? doc.object() : QJsonObject{};
}

QJsonArray jsonArrayFromText(const QString &text, bool *ok)
{
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    const bool good = err.error == QJsonParseError::NoError && doc.isArray();
    if (ok)
        *ok = good;
    return good ? doc.array() : QJsonArray{};
}

QString detailOrFallback(const QJsonValue &body, const QString &fallback)
{
    const QJsonValue detail = body.toObject().value(QStringLiteral("detail"));
    // Trimming serves the blank test only; the detail is returned with its own spacing. A body
    // that is not an object has no detail and so gives the fallback.
    return detail.isString() && !detail.toString().trimmed().isEmpty() ? detail.toString() : fallback;
}

QJsonArray jsonArrayOf(const QList<QJsonObject> &rows)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    return array;
}

} // namespace kivo
