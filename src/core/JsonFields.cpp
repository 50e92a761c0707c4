#include "core/JsonFields.h"

#include <algorithm>
#include <utility>

namespace kivo {

JsonFieldNames::JsonFieldNames(std::initializer_list<const char *> names)
{
    m_names.reserve(qsizetype(names.size()));
    m_keys.reserve(qsizetype(names.size()));
    for (const char *name : names) {
        m_names.append(QLatin1StringView(name));
        m_keys.append(QCborValue(QLatin1StringView(name)));
    }
}

QJsonValue::Type JsonField::type() const
{
    return m_record ? (m_record->constBegin() + m_position)->type() : QJsonValue::Undefined;
}

bool JsonField::isMissingOrNull() const
{
    if (!m_record)
        return true;
    const QJsonValue::Type t = (m_record->constBegin() + m_position)->type();
    return t == QJsonValue::Null || t == QJsonValue::Undefined;
}

double JsonField::toDouble(double defaultValue) const
{
    return m_record ? (m_record->constBegin() + m_position)->toDouble(defaultValue) : defaultValue;
}

bool JsonField::toBool(bool defaultValue) const
{
    return m_record ? (m_record->constBegin() + m_position)->toBool(defaultValue) : defaultValue;
}

QString JsonField::toString() const
{
    return m_record ? (m_record->constBegin() + m_position)->toString() : QString();
}

QJsonValue JsonField::value() const
{
    return m_record ? QJsonValue(*(m_record->constBegin() + m_position)) : QJsonValue(QJsonValue::Undefined);
}

JsonFieldReader::JsonFieldReader(const JsonFieldNames &names)
    : m_names(names), m_found(names.size(), kUnread), m_guess(names.size(), kMissing)
{
}

void JsonFieldReader::read(const QJsonObject &record)
{
    m_record = &record;
    m_size = record.size();
    m_viewMade = false;
    std::fill(m_found.begin(), m_found.end(), kUnread);
}

JsonField JsonFieldReader::field(qsizetype field)
{
    int &found = m_found[field];
    if (found == kUnread)
        found = int(locate(field));
    return found == kMissing ? JsonField() : JsonField(m_record, found);
}

qsizetype JsonFieldReader::locate(qsizetype field)
{
    int &guess = m_guess[field];
    if (guess >= 0 && guess < m_size) {
        if (!m_viewMade) {
            m_view = QCborMap::fromJsonObject(*m_record);
            m_viewMade = true;
        }
        if ((std::as_const(m_view).constBegin() + guess).key() == m_names.key(field))
            return guess;
    }
    const QJsonObject::const_iterator at = m_record->constFind(m_names.name(field));
    if (at == m_record->constEnd()) {
        guess = kMissing;
        return kMissing;
    }
    guess = int(at - m_record->constBegin());
    return guess;
}

} // namespace kivo
