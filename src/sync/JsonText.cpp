#include "sync/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kivo {

void appendJsonString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    // Most texts need no escape: they go in whole.
    const bool plain = std::none_of(utf8.cbegin(), utf8.cend(), [](char c) {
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

void JsonObjectText::addNumber(QLatin1StringView name, double number)
{
    key(name);
    if (!std::isfinite(number)) {
        m_finite = false;
        m_out += "null";
        return;
    }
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

void JsonObjectText::addJson(QLatin1StringView name, const QByteArray &json)
{
    key(name);
    m_out += json;
}

QByteArray JsonObjectText::take()
{
    m_out += '}';
    return std::exchange(m_out, QByteArray());
}

} // namespace kivo
