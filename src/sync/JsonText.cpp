/*
 * Writes JSON text straight into a byte buffer, without a document tree in between. The writer
 * opens the brace when constructed, each add method goes through key() for the comma and the name,
 * and take() closes the brace and hands the buffer over. Numbers without a JSON form become null
 * and set a flag, so the caller can check it before using the text. Strings are escaped, while
 * names and ready-made JSON go in as given.
 */
#include "sync/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kivo {

// Works on UTF-8 bytes: the bytes of a multi-byte character are all 0x80 or above, so none can be
// taken for a quote, a backslash or a control character.
void appendJsonString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    // Most texts need no escape: they go in whole.
    const bool plain = std::none_of(utf8.cbegin(), utf8.cend(), [](char c) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // pass for a control character.
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain) {
        out += utf8;
        out += '"';
        return;
    }
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xf];
                out += hex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

JsonObjectText::JsonObjectText()
{
    m_out.reserve(256);
    m_out += '{';
}

// The name is copied byte for byte, so it must be plain ASCII without quotes, backslashes or
// control characters. Names aren't checked for duplicates.
void JsonObjectText::key(QLatin1StringView name)
{
    if (!m_first)
        m_out += ',';
    m_first = false;
    m_out += '"';
    m_out += QByteArrayView(name.data(), name.size());
    m_out += "\":";
}

void JsonObjectText::addText(QLatin1StringView name, QStringView text)
{
    key(name);
    appendJsonString(m_out, text);
}

namespace {
// A whole number below 2^53 written in its digits, as QByteArray::number's
// shortest form writes it: that form turns to an exponent only when it is
// shorter, that is past four trailing zeros (1e+05), and those are left to
// it, as are every fraction and negative zero. False when it was left.
bool appendWholeNumber(QByteArray &out, double number)
{
    // Written as a negated comparison so that NaN, for which each comparison is false, is turned
    // away too.
    if (!(std::fabs(number) < 9007199254740992.0) || number != std::trunc(number) || (number == 0 && std::signbit(number)))
        return false;
    const auto whole = static_cast<long long>(number);
    // Negating in unsigned arithmetic gives the magnitude without signed overflow.
    unsigned long long rest = whole < 0 ? 0 - static_cast<unsigned long long>(whole) : static_cast<unsigned long long>(whole);
    char reversed[20];
    int count = 0;
    // Digits come out lowest first, so 1234 is stored as 4, 3, 2, 1 and read backwards below. The
    // loop body runs at least once, which gives 0 its single digit.
    do {
        reversed[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    int trailingZeros = 0;
    while (count > 1 && trailingZeros < count && reversed[trailingZeros] == '0')
        ++trailingZeros;
    // 10000 has four zeros and is written here; 100000 has five and is left. Nothing has been
    // appended yet, so the caller can still write the number itself.
    if (trailingZeros > 4)
        return false;
    if (whole < 0)
        out += '-';
    while (count > 0)
        out += reversed[--count];
    return true;
}
} // namespace

void JsonObjectText::addNumber(QLatin1StringView name, double number)
{
    key(name);
    // The name is already out, so a value must follow to keep the text well formed; null fills the
    // place.
    if (!std::isfinite(number)) {
        m_finite = false;
        m_out += "null";
        return;
    }
    if (!appendWholeNumber(m_out, number))
        m_out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

void JsonObjectText::addBool(QLatin1StringView name, bool value)
{
    key(name);
    m_out += value ? "true" : "false";
}

void JsonObjectText::addValue(QLatin1StringView name, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        // Returns before key() runs, so neither a name nor a comma is left behind.
        return;
    case QJsonValue::Null:
        key(name);
        m_out += "null";
        return;
    case QJsonValue::Bool:
        return addBool(name, value.toBool());
    case QJsonValue::Double:
        return addNumber(name, value.toDouble());
    case QJsonValue::String:
        return addText(name, value.toString());
    case QJsonValue::Array:
        return addJson(name, QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return addJson(name, QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
}

// The text must be one complete JSON value, as it isn't parsed. Numbers inside it don't affect
// allFinite().
void JsonObjectText::addJson(QLatin1StringView name, const QByteArray &json)
{
    key(name);
    m_out += json;
}

// Call it once, after the last field: the buffer is left empty, so a second call would return just
// a closing brace. With no fields added the result is {}.
QByteArray JsonObjectText::take()
{
    m_out += '}';
    return std::exchange(m_out, QByteArray());
}

} // namespace kivo
