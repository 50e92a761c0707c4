#include "core/JsonRows.h"

#include "core/Json.h"
#include "core/JsonKeyOrder.h"
#include "net/ApiTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVarLengthArray>

#include <QtEndian>

#include <bit>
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
    // Of a field looked up by its key: whether the record holds it, or
    // whether only the decoded record can say (a key written twice, or a
    // key written with escapes in the record).
    enum class Found : quint8 { no, yes, ask } found = Found::no;
};

// Where one record lies.
struct RecordSpan {
    quint32 begin = 0;
    quint32 end = 0;
};

// Checks JSON as the decoder reads it (strict JSON: no comments, no trailing
// commas, no leading zeros, texts without raw control characters) and notes
// where the records of a top-level list and their own fields lie. Anything
// it does not take is left to the decoder, which then says what it says.
//
// Each step takes the place to read from and gives the place after what it
// read, or null when the bytes are not JSON (a cursor kept in a local rather
// than a member is not written back to memory at every byte).
class ListScanner {
public:
    ListScanner(const char *data, qsizetype size) : m_begin(data), m_end(data + size) {}

    // The records of a top-level list, and for each the fields of the
    // given keys (keys.size() entries per record, in the keys' order).
    bool scan(QList<RecordSpan> &records, const QList<QByteArray> &keys, QList<FieldSpan> &keyed) const
    {
        struct Wanted {
            const char *name;
            quint32 size;
        };
        QVarLengthArray<Wanted, 8> wanted;
        for (const QByteArray &key : keys)
            wanted.append({key.constData(), quint32(key.size())});
        const qsizetype count = wanted.size();
        // The lengths of the keys looked up (a key of another length is none of them).
        quint64 lengths = 0;
        bool longKey = false;
        for (const Wanted &key : wanted) {
            if (key.size < 64)
                lengths |= quint64(1) << key.size;
            else
                longKey = true;
        }
        const char *p = space(m_begin);
        if (p == m_end || *p != '[')
            return false;
        p = space(p + 1);
        if (p < m_end && *p == ']')
            return space(p + 1) == m_end;
        for (;;) {
            p = space(p);
            if (p == m_end || *p != '{')
                return false;
            RecordSpan record;
            record.begin = offset(p);
            const qsizetype first = keyed.size();
            keyed.resize(first + count);
            FieldSpan *held = keyed.data() + first;
            p = recordFields(p, [&](const FieldSpan &field) {
                if (field.keyEscaped) {
                    for (qsizetype k = 0; k < count; ++k)
                        held[k].found = FieldSpan::Found::ask;
                    return;
                }
                const quint32 size = field.keyEnd - field.keyBegin;
                if (size < 64 ? !(lengths & (quint64(1) << size)) : !longKey)
                    return;
                for (qsizetype k = 0; k < count; ++k) {
                    if (wanted[k].size != size || std::memcmp(m_begin + field.keyBegin, wanted[k].name, size) != 0)
                        continue;
                    const FieldSpan::Found was = held[k].found;
                    held[k] = field;
                    held[k].found = was == FieldSpan::Found::no ? FieldSpan::Found::yes : FieldSpan::Found::ask;
                }
            });
            if (!p)
                return false;
            record.end = offset(p);
            records.append(record);
            bool more = false;
            p = afterItem(p, ']', more);
            if (!p)
                return false;
            if (!more)
                return space(p) == m_end;
        }
    }

    // Every field of the record whose object begins at `at` (bytes checked
    // before).
    QList<FieldSpan> fieldsOf(quint32 at) const
    {
        QList<FieldSpan> fields;
        recordFields(m_begin + at, [&fields](const FieldSpan &field) { fields.append(field); });
        return fields;
    }

private:
    static constexpr int kDeepest = 500;

    quint32 offset(const char *p) const { return quint32(p - m_begin); }

    const char *space(const char *p) const
    {
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
        return p;
    }

    // A record's object, telling each of its own fields to `note`.
    template <typename Note>
    const char *recordFields(const char *p, Note &&note) const
    {
        return members(p, 1, note);
    }

    // An object's members (their values nested `depth` deep), each told to `note`.
    template <typename Note>
    const char *members(const char *p, int depth, Note &&note) const
    {
        p = space(p + 1); // past '{'
        if (p < m_end && *p == '}')
            return p + 1;
        for (;;) {
            p = space(p);
            FieldSpan field;
            field.keyBegin = offset(p) + 1;
            p = string(p, field.keyEscaped);
            if (!p)
                return nullptr;
            field.keyEnd = offset(p) - 1;
            p = space(p);
            if (p == m_end || *p != ':')
                return nullptr;
            p = space(p + 1);
            field.valueBegin = offset(p);
            if (p < m_end && *p == '"')
                p = string(p, field.valueEscaped);
            else
                p = value(p, depth);
            if (!p)
                return nullptr;
            field.valueEnd = offset(p);
            note(field);
            bool more = false;
            p = afterItem(p, '}', more);
            if (!p || !more)
                return p;
        }
    }

    // Past a member or an element: past the ',' before the next one (`more`),
    // or past the `close` that ends them; null when neither follows.
    const char *afterItem(const char *p, char close, bool &more) const
    {
        p = space(p);
        if (p == m_end)
            return nullptr;
        more = *p == ',';
        if (more)
            return p + 1;
        return *p == close ? p + 1 : nullptr;
    }

    const char *value(const char *p, int depth) const
    {
        if (p == m_end || depth > kDeepest)
            return nullptr;
        bool escaped = false;
        switch (*p) {
        case '"':
            return string(p, escaped);
        case '{':
            return object(p, depth + 1);
        case '[':
            return array(p, depth + 1);
        case 't':
            return word(p, "true");
        case 'f':
            return word(p, "false");
        case 'n':
            return word(p, "null");
        default:
            return number(p);
        }
    }

    const char *object(const char *p, int depth) const
    {
        return members(p, depth, [](const FieldSpan &) {});
    }

    const char *array(const char *p, int depth) const
    {
        p = space(p + 1);
        if (p < m_end && *p == ']')
            return p + 1;
        for (;;) {
            p = value(space(p), depth);
            if (!p)
                return nullptr;
            bool more = false;
            p = afterItem(p, ']', more);
            if (!p || !more)
                return p;
        }
    }

    // A text; `escaped` tells whether it held an escape.
    const char *string(const char *p, bool &escaped) const
    {
        if (p == m_end || *p != '"')
            return nullptr;
        ++p;
        bool sawEscape = false;
        for (;;) {
            // Plain characters eight at a time, up to the first one that is not.
            if (m_end - p >= 8) {
                const quint64 special = specialBytes(p);
                if (!special) {
                    p += 8;
                    continue;
                }
                p += std::countr_zero(special) / 8;
            } else {
                while (p < m_end && plain(*p))
                    ++p;
                if (p == m_end)
                    return nullptr;
            }
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"') {
                escaped = sawEscape;
                return p + 1;
            }
            if (c != '\\')
                return nullptr; // a control character
            sawEscape = true;
            ++p;
            if (p == m_end)
                return nullptr;
            switch (*p) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                ++p;
                break;
            case 'u':
                ++p;
                for (int i = 0; i < 4; ++i, ++p) {
                    if (p == m_end || !std::isxdigit(static_cast<unsigned char>(*p)))
                        return nullptr;
                }
                break;
            default:
                return nullptr;
            }
        }
    }

    const char *word(const char *p, const char *word) const
    {
        for (; *word; ++word, ++p) {
            if (p == m_end || *p != *word)
                return nullptr;
        }
        return p;
    }

    const char *digits(const char *p) const
    {
        const char *from = p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        return p > from ? p : nullptr;
    }

    const char *number(const char *p) const
    {
        if (p < m_end && *p == '-')
            ++p;
        if (p == m_end)
            return nullptr;
        if (*p == '0')
            ++p;
        else if (!(p = digits(p)))
            return nullptr;
        if (p < m_end && *p == '.' && !(p = digits(p + 1)))
            return nullptr;
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < m_end && (*p == '+' || *p == '-'))
                ++p;
            if (!(p = digits(p)))
                return nullptr;
        }
        return p;
    }

    static bool plain(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != '"' && u != '\\';
    }

    // Of eight bytes (in memory order), those that end or escape a text or
    // are control characters, as the high bit of each: none gives 0, and
    // the lowest bit set is the first such byte (a borrow only marks bytes
    // after one that is such a byte).
    static quint64 specialBytes(const char *at)
    {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        quint64 v;
        std::memcpy(&v, at, sizeof v);
        v = qFromLittleEndian(v);
        const quint64 quote = v ^ (ones * '"');
        const quint64 slash = v ^ (ones * '\\');
        return (((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((v - ones * 0x20) & ~v)) & highs;
    }

    const char *m_begin;
    const char *m_end;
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
    // The keys looked up by every record, and their fields: keys.size()
    // entries per record.
    QList<QByteArray> keys;
    QList<FieldSpan> keyed;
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

    // Where a field of a record not decoded lies, into `found` (its
    // `found` telling whether the record holds it, or whether only the
    // decoded record can say).
    void find(qsizetype i, QLatin1StringView key, FieldSpan &found) const
    {
        const QByteArrayView name(key.data(), key.size());
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (keys.at(k) == name) {
                found = keyed.at(i * keys.size() + k);
                return;
            }
        }
        // A key not looked up by every record: the record's fields are read again.
        found = FieldSpan();
        const ListScanner scanner(bytes.constData(), bytes.size());
        for (const FieldSpan &field : scanner.fieldsOf(records.at(i).begin)) {
            if (field.keyEscaped) {
                found.found = FieldSpan::Found::ask;
                return;
            }
            if (text(field.keyBegin, field.keyEnd) != name)
                continue;
            if (found.found == FieldSpan::Found::yes) {
                found.found = FieldSpan::Found::ask;
                return;
            }
            found = field;
            found.found = FieldSpan::Found::yes;
        }
    }

    QJsonValue field(qsizetype i, QLatin1StringView key)
    {
        if (done.at(i))
            return decoded.at(i).value(key);
        FieldSpan found;
        find(i, key, found);
        if (found.found == FieldSpan::Found::ask)
            return record(i).value(key);
        if (found.found == FieldSpan::Found::no)
            return QJsonValue(QJsonValue::Undefined);
        return valueOfText(text(found.valueBegin, found.valueEnd));
    }

    // A plain text value as written (no escapes), else nothing.
    std::optional<QByteArrayView> plainText(qsizetype i, QLatin1StringView key) const
    {
        if (done.at(i))
            return std::nullopt;
        FieldSpan found;
        find(i, key, found);
        if (found.found != FieldSpan::Found::yes || found.valueEscaped || bytes.at(found.valueBegin) != '"')
            return std::nullopt;
        return text(found.valueBegin + 1, found.valueEnd - 1);
    }
};

JsonRows::JsonRows(QList<QJsonObject> rows) : m_own(std::move(rows)) {}

std::optional<JsonRows> JsonRows::fromJsonList(const QByteArray &json, const QList<QLatin1StringView> &keys)
{
    if (json.size() >= qsizetype(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    auto answer = std::make_shared<Answer>();
    for (const QLatin1StringView key : keys)
        answer->keys.append(QByteArray(key.data(), key.size()));
    // Room for records of a few hundred bytes.
    answer->records.reserve(json.size() / 256 + 1);
    answer->keyed.reserve((json.size() / 256 + 1) * keys.size());
    ListScanner scanner(json.constData(), json.size());
    if (!scanner.scan(answer->records, answer->keys, answer->keyed))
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

std::optional<QByteArrayView> JsonRows::plainText(qsizetype i, QLatin1StringView key) const
{
    if (!m_answer || m_refs.at(i) < 0)
        return std::nullopt;
    return m_answer->plainText(m_refs.at(i), key);
}

void JsonRows::replaceFrom(qsizetype i, const JsonRows &other, qsizetype j)
{
    const qint32 ref = other.m_answer ? other.m_refs.at(j) : -1;
    if (ref >= 0 && m_answer == other.m_answer)
        m_refs[i] = ref;
    else
        replace(i, other.at(j));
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
        // Records held so far keep their places, as records of the list's own.
        for (qsizetype k = 0; k < m_own.size(); ++k)
            m_refs.append(qint32(-1 - k));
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
