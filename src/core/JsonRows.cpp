#include "core/JsonRows.h"

#include "core/Json.h"
#include "core/JsonKeyOrder.h"
#include "net/ApiTypes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cctype>
#include <cstring>
#include <limits>

namespace kivo {

namespace {

// Where one field of a record lies in the answer: its key (the text between
// the quotes) and its value (as written).
struct FieldSpan {
    quint32 keyBegin = 0;
    quint32 keyEnd = 0;
    quint32 valueBegin = 0;
    quint32 valueEnd = 0;
    bool keyEscaped = false;   // the key is written with an escape
    bool valueEscaped = false; // the value is a text written with an escape
};

// Where one record lies, and where its fields are in the answer's list of
// fields.
struct RecordSpan {
    quint32 begin = 0;
    quint32 end = 0;
    quint32 firstField = 0;
    quint32 fieldCount = 0;
};

// Checks JSON as the decoder reads it (strict JSON: no comments, no trailing
// commas, no leading zeros, texts without raw control characters) and notes
// where the records of a top-level list and their own fields lie. Anything
// it does not take is left to the decoder, which then says what it says.
class ListScanner {
public:
    ListScanner(const char *data, qsizetype size) : m_begin(data), m_at(data), m_end(data + size) {}

    bool scan(QList<RecordSpan> &records, QList<FieldSpan> &fields)
    {
        space();
        if (m_at == m_end || *m_at != '[')
            return false;
        ++m_at;
        space();
        if (m_at < m_end && *m_at == ']') {
            ++m_at;
            space();
            return m_at == m_end;
        }
        for (;;) {
            space();
            if (m_at == m_end || *m_at != '{')
                return false;
            RecordSpan record;
            record.begin = offset();
            record.firstField = quint32(fields.size());
            if (!recordFields(fields))
                return false;
            record.end = offset();
            record.fieldCount = quint32(fields.size()) - record.firstField;
            records.append(record);
            space();
            if (m_at == m_end)
                return false;
            if (*m_at == ',') {
                ++m_at;
                continue;
            }
            if (*m_at != ']')
                return false;
            ++m_at;
            space();
            return m_at == m_end;
        }
    }

private:
    static constexpr int kDeepest = 500;

    quint32 offset() const { return quint32(m_at - m_begin); }

    void space()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // A record's object, noting each of its own fields.
    bool recordFields(QList<FieldSpan> &fields)
    {
        ++m_at; // '{'
        space();
        if (m_at < m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            space();
            FieldSpan field;
            field.keyBegin = offset() + 1;
            if (!string())
                return false;
            field.keyEnd = offset() - 1;
            field.keyEscaped = m_escaped;
            space();
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            space();
            field.valueBegin = offset();
            m_escaped = false;
            if (!value(1))
                return false;
            field.valueEnd = offset();
            field.valueEscaped = m_escaped;
            fields.append(field);
            space();
            if (m_at == m_end)
                return false;
            if (*m_at == ',') {
                ++m_at;
                continue;
            }
            if (*m_at != '}')
                return false;
            ++m_at;
            return true;
        }
    }

    bool value(int depth)
    {
        if (m_at == m_end || depth > kDeepest)
            return false;
        switch (*m_at) {
        case '"':
            return string();
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        ++m_at;
        space();
        if (m_at < m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            space();
            if (!string())
                return false;
            space();
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            space();
            if (!value(depth))
                return false;
            space();
            if (m_at == m_end)
                return false;
            if (*m_at == ',') {
                ++m_at;
                continue;
            }
            if (*m_at != '}')
                return false;
            ++m_at;
            return true;
        }
    }

    bool array(int depth)
    {
        ++m_at;
        space();
        if (m_at < m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            space();
            if (!value(depth))
                return false;
            space();
            if (m_at == m_end)
                return false;
            if (*m_at == ',') {
                ++m_at;
                continue;
            }
            if (*m_at != ']')
                return false;
            ++m_at;
            return true;
        }
    }

    // A text; m_escaped tells whether it held an escape.
    bool string()
    {
        if (m_at == m_end || *m_at != '"')
            return false;
        ++m_at;
        m_escaped = false;
        while (m_at < m_end) {
            // Plain characters, a few at a time.
            while (m_end - m_at >= 4 && plain(m_at[0]) && plain(m_at[1]) && plain(m_at[2]) && plain(m_at[3]))
                m_at += 4;
            if (m_at == m_end)
                break;
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                m_escaped = true;
                ++m_at;
                if (m_at == m_end)
                    return false;
                switch (*m_at) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    ++m_at;
                    break;
                case 'u':
                    ++m_at;
                    for (int i = 0; i < 4; ++i, ++m_at) {
                        if (m_at == m_end || !std::isxdigit(static_cast<unsigned char>(*m_at)))
                            return false;
                    }
                    break;
                default:
                    return false;
                }
                continue;
            }
            ++m_at;
        }
        return false;
    }

    bool word(const char *word)
    {
        for (; *word; ++word, ++m_at) {
            if (m_at == m_end || *m_at != *word)
                return false;
        }
        return true;
    }

    bool digits()
    {
        const char *from = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at > from;
    }

    bool number()
    {
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (m_at == m_end)
            return false;
        if (*m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        return true;
    }

    static bool plain(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != '"' && u != '\\';
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
    bool m_escaped = false;
};

// A JSON value as the decoder gives it, from its text alone.
QJsonValue valueOfText(QByteArrayView text)
{
    if (text.size() >= 2 && text.front() == '"' && !text.contains('\\'))
        return QString::fromUtf8(text.sliced(1, text.size() - 2));
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    const QJsonValue list = jsonValueFromUtf8(wrapped);
    return list.isArray() ? list.toArray().at(0) : QJsonValue(QJsonValue::Undefined);
}

} // namespace

struct JsonRows::Answer {
    QByteArray bytes;
    QList<RecordSpan> records;
    QList<FieldSpan> fields;
    QList<QJsonObject> decoded;
    QList<bool> done;

    QByteArrayView text(quint32 begin, quint32 end) const { return QByteArrayView(bytes.constData() + begin, end - begin); }

    const QJsonObject &record(qsizetype i)
    {
        if (!done.at(i)) {
            const RecordSpan &span = records.at(i);
            const QByteArray json = QByteArray::fromRawData(bytes.constData() + span.begin, span.end - span.begin);
            // The labelled values of a request keep the order they were written in, as for a whole answer.
            decoded[i] = withKeyOrder(json, jsonValueFromUtf8(json), QStringLiteral("display")).toObject();
            done[i] = true;
        }
        return decoded.at(i);
    }

    // Where a field of a record not decoded lies: nullptr when the record
    // lacks it; `ask` when only the decoded record can say (a key written
    // with escapes, or written twice).
    static inline const FieldSpan ask{};
    const FieldSpan *find(qsizetype i, QLatin1StringView key) const
    {
        const RecordSpan &span = records.at(i);
        const FieldSpan *found = nullptr;
        const FieldSpan *field = fields.constData() + span.firstField;
        for (const FieldSpan *last = field + span.fieldCount; field != last; ++field) {
            if (field->keyEscaped)
                return &ask;
            if (field->keyEnd - field->keyBegin != quint32(key.size())
                || std::memcmp(bytes.constData() + field->keyBegin, key.data(), key.size()) != 0)
                continue;
            if (found)
                return &ask;
            found = field;
        }
        return found;
    }

    QJsonValue field(qsizetype i, QLatin1StringView key)
    {
        if (done.at(i))
            return decoded.at(i).value(key);
        const FieldSpan *found = find(i, key);
        if (found == &ask)
            return record(i).value(key);
        if (!found)
            return QJsonValue(QJsonValue::Undefined);
        return valueOfText(text(found->valueBegin, found->valueEnd));
    }

    // A plain text value as written (no escapes), else nothing.
    std::optional<QByteArrayView> plainText(qsizetype i, QLatin1StringView key) const
    {
        if (done.at(i))
            return std::nullopt;
        const FieldSpan *found = find(i, key);
        if (!found || found == &ask || found->valueEscaped || bytes.at(found->valueBegin) != '"')
            return std::nullopt;
        return text(found->valueBegin + 1, found->valueEnd - 1);
    }
};

JsonRows::JsonRows(QList<QJsonObject> rows) : m_own(std::move(rows)) {}

std::optional<JsonRows> JsonRows::fromJsonList(const QByteArray &json)
{
    if (json.size() >= qsizetype(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    auto answer = std::make_shared<Answer>();
    ListScanner scanner(json.constData(), json.size());
    if (!scanner.scan(answer->records, answer->fields))
        return std::nullopt;
    answer->bytes = json;
    const qsizetype count = answer->records.size();
    answer->decoded.resize(count);
    answer->done = QList<bool>(count, false);
    JsonRows rows;
    rows.m_answer = std::move(answer);
    rows.m_refs.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        rows.m_refs[i] = qint32(i);
    return rows;
}

const QJsonObject &JsonRows::at(qsizetype i) const
{
    if (!m_answer)
        return m_own.at(i);
    const qint32 ref = m_refs.at(i);
    return ref >= 0 ? m_answer->record(ref) : m_own.at(-1 - ref);
}

QJsonValue JsonRows::field(qsizetype i, QLatin1StringView key) const
{
    if (!m_answer)
        return m_own.at(i).value(key);
    const qint32 ref = m_refs.at(i);
    return ref >= 0 ? m_answer->field(ref, key) : m_own.at(-1 - ref).value(key);
}

QString JsonRows::text(qsizetype i, QLatin1StringView key) const
{
    if (m_answer && m_refs.at(i) >= 0) {
        if (const std::optional<QByteArrayView> plain = m_answer->plainText(m_refs.at(i), key))
            return QString::fromUtf8(*plain);
    }
    return valueText(field(i, key));
}

bool JsonRows::isText(qsizetype i, QLatin1StringView key, QLatin1StringView text) const
{
    if (m_answer && m_refs.at(i) >= 0) {
        if (const std::optional<QByteArrayView> plain = m_answer->plainText(m_refs.at(i), key))
            return *plain == QByteArrayView(text.data(), text.size());
    }
    const QJsonValue value = field(i, key);
    return value.isString() && value.toString() == text;
}

bool JsonRows::isDecoded(qsizetype i) const
{
    if (!m_answer)
        return true;
    const qint32 ref = m_refs.at(i);
    return ref < 0 || m_answer->done.at(ref);
}

QList<QJsonObject> JsonRows::toList() const
{
    if (!m_answer)
        return m_own;
    QList<QJsonObject> rows;
    rows.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        rows.append(at(i));
    return rows;
}

void JsonRows::appendFrom(const JsonRows &other, qsizetype i)
{
    const qint32 ref = other.m_answer ? other.m_refs.at(i) : -1;
    if (ref < 0 || (m_answer && m_answer != other.m_answer)) {
        append(other.at(i));
        return;
    }
    if (!m_answer) {
        if (!m_own.isEmpty()) {
            append(other.at(i));
            return;
        }
        m_answer = other.m_answer;
    }
    m_refs.append(ref);
}

void JsonRows::append(const QJsonObject &row)
{
    if (!m_answer) {
        m_own.append(row);
        return;
    }
    m_own.append(row);
    m_refs.append(qint32(-m_own.size()));
}

void JsonRows::replace(qsizetype i, const QJsonObject &row)
{
    if (!m_answer) {
        m_own.replace(i, row);
        return;
    }
    const qint32 ref = m_refs.at(i);
    if (ref < 0) {
        m_own.replace(-1 - ref, row);
        return;
    }
    m_own.append(row);
    m_refs[i] = qint32(-m_own.size());
}

void JsonRows::moveToFront(qsizetype from)
{
    if (!m_answer)
        m_own.move(from, 0);
    else
        m_refs.move(from, 0);
}

void JsonRows::reserve(qsizetype size)
{
    if (m_answer)
        m_refs.reserve(size);
    else
        m_own.reserve(size);
}

bool JsonRows::sameListAs(const JsonRows &other) const
{
    if (!m_answer || !other.m_answer)
        return !m_answer && !other.m_answer && m_own.isSharedWith(other.m_own);
    return m_answer == other.m_answer && m_refs == other.m_refs && m_own.isSharedWith(other.m_own);
}

} // namespace kivo
