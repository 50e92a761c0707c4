/*
 * Writes Qt values to a stream so that differences hard to see in a failed comparison become
 * visible. Texts, whether alone, in lists, as string JSON values or as decoded bytes, go through
 * one quoting routine. JSON containers are written by QJsonDocument instead, so invisible marks
 * inside them are not escaped.
 */
#include "support/QtPrinters.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <ostream>

namespace {

// Marks that change how a text is laid out without showing themselves.
bool invisibleMark(char32_t c)
{
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || c == 0x061C || c == 0xFEFF || c == 0x00A0;
}

// "\\x41" or "\\u2068": the prefix, then the value in `digits` hex digits.
void writeEscape(std::ostream &os, const char *prefix, unsigned value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    os << prefix;
    // Goes from the highest hex digit to the lowest: 0x41 with 2 digits takes shifts 4 and 0 and
    // gives 41. Bits above the requested digits are dropped.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        os << hex[(value >> shift) & 0xF];
}

void writeQuoted(const QString &text, std::ostream &os)
{
    os << '"';
    // Walks whole code points rather than UTF-16 units, so a character stored as a surrogate pair
    // is converted to UTF-8 in one piece.
    for (const char32_t c : text.toUcs4()) {
        if (c == '"' || c == '\\')
            os << '\\' << static_cast<char>(c);
        else if (c == '\n')
            os << "\\n";
        else if (c == '\t')
            os << "\\t";
        else if (c < 0x20 || c == 0x7F)
            writeEscape(os, "\\x", static_cast<unsigned>(c), 2);
        else if (invisibleMark(c))
            writeEscape(os, "\\u", static_cast<unsigned>(c), 4);
        else
            os << QString::fromUcs4(&c, 1).toStdString();
    }
    os << '"';
}

} // namespace

void PrintTo(const QString &text, std::ostream *os) { writeQuoted(text, *os); }

// The code is the UTF-16 unit in hex without padding: the letter A prints as 'A' (U+41).
void PrintTo(QChar c, std::ostream *os)
{
    *os << '\'' << QString(c).toStdString() << "' (U+" << QString::number(c.unicode(), 16).toUpper().toStdString()
        << ')';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    // The decoder is used for its error flag: a plain conversion would put replacement characters
    // in place of bad bytes and hide them.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError()) {
        writeQuoted(text, *os);
        return;
    }
    *os << '"';
    for (const char byte : bytes) {
        // char may be signed; as unsigned, the byte 0xE9 compares as 233 and not as -23.
        const auto b = static_cast<unsigned char>(byte);
        // Quotes and backslashes become hex escapes too, so a bare quote can only be a delimiter
        // and a backslash can only start an escape.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\')
            *os << static_cast<char>(b);
        else
            writeEscape(*os, "\\x", b, 2);
    }
    *os << '"';
}

// An empty list prints as {} and two texts as { "a", "b" }, so an empty list differs from one
// holding an empty text.
void PrintTo(const QList<QString> &texts, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *os << (i == 0 ? " " : ", ");
        writeQuoted(texts.at(i), *os);
    }
    *os << (texts.isEmpty() ? "}" : " }");
}

// QJsonDocument holds only an array or an object, so a scalar is wrapped in an array and the
// brackets are cut off: [1.5] has 5 characters, and the 3 from index 1 give 1.5. Undefined is
// handled before that, because inside an array it would turn into null.
void PrintTo(const QJsonValue &value, std::ostream *os)
{
    if (value.isString()) {
        writeQuoted(value.toString(), *os);
    } else if (value.isObject()) {
        PrintTo(value.toObject(), os);
    } else if (value.isArray()) {
        PrintTo(value.toArray(), os);
    } else if (value.isUndefined()) {
        *os << "(undefined)";
    } else {
        // A number, a boolean or null, as JSON writes it inside an array.
        const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        *os << json.mid(1, json.size() - 2).toStdString();
    }
}

void PrintTo(const QJsonValueRef &value, std::ostream *os) { PrintTo(QJsonValue(value), os); }

void PrintTo(const QJsonObject &object, std::ostream *os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

void PrintTo(const QJsonArray &array, std::ostream *os)
{
    *os << QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

void PrintTo(const QDate &date, std::ostream *os)
{
    *os << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("(invalid)"));
}

// Milliseconds are included so that two moments within the same second print differently.
void PrintTo(const QDateTime &moment, std::ostream *os)
{
    *os << (moment.isValid() ? moment.toString(Qt::ISODateWithMs).toStdString() : std::string("(invalid)"));
}
