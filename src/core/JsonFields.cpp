#include "core/JsonFields.h"

#include "core/Json.h"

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

QString JsonField::toString() const { return m_record ? (m_record->constBegin() + m_position)->toString() : QString(); }

QJsonValue JsonField::value() const
{
    return m_record ? QJsonValue(*(m_record->constBegin() + m_position)) : QJsonValue(QJsonValue::Undefined);
}

QString valueText(const JsonField &field)
{
    // A text needs no QJsonValue.
    if (field.isString())
        return field.toString();
    return valueText(field.value());
}

JsonFieldReader::JsonFieldReader(const JsonFieldNames &names)
    : m_names(names), m_found(names.size(), kUnread), m_guess(names.size()), m_olderGuess(names.size())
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

bool JsonFieldReader::isText(qsizetype field, const QCborValue &text)
{
    if (this->field(field).isMissing())
        return false;
    // A JSON text is a CBOR text; any other value differs from it in type.
    return (view().constBegin() + m_found[field]).value() == text;
}

const QCborMap &JsonFieldReader::view()
{
    if (!m_viewMade) {
        // Swapped in: a QCborMap has no move assignment.
        QCborMap view = QCborMap::fromJsonObject(*m_record);
        m_view.swap(view);
        m_viewMade = true;
    }
    return m_view;
}

bool JsonFieldReader::keyAt(qsizetype position, qsizetype field)
{
    if (position < 0 || position >= m_size)
        return false;
    return (view().constBegin() + position).key() == m_names.key(field);
}

qsizetype JsonFieldReader::locate(qsizetype field)
{
    Guess &guess = m_guess[field];
    Guess &older = m_olderGuess[field];
    // The older guess first when it comes from a record of this record's
    // size and the latest does not: the list has gone back to that shape.
    if (older.size == m_size && guess.size != m_size)
        std::swap(guess, older);
    if (keyAt(guess.position, field))
        return guess.position;
    if (keyAt(older.position, field)) {
        std::swap(guess, older);
        return guess.position;
    }
    const QJsonObject::const_iterator at = m_record->constFind(m_names.name(field));
    // A missing field leaves the guesses as they are: the next record may
    // have it where it was.
    if (at == m_record->constEnd())
        return kMissing;
    older = guess;
    guess = Guess{int(at - m_record->constBegin()), m_size};
    return guess.position;
}

} // namespace kivo
