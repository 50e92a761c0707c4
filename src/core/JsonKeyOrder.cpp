/*
 * Recovers the order in which an object's members were written by reading the JSON text a second
 * time beside the value already decoded from it. The reader walks the text by recursive descent
 * and records, for every object found under the wanted name, the path to its holder and its keys.
 * Only when the whole text has been read are those paths followed through the decoded value, where
 * each holder gains a list of keys. A later caller passes the object and that list to orderedKeys
 * to walk the members in the written order.
 */
#include "core/JsonKeyOrder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <variant>
#include <vector>

namespace kivo {

namespace {

// One step from a value to a member: an object's key or an array's index.
using Step = std::variant<QString, int>;

// With the name "display", the text {"items":[{"display":{"b":1,"a":2}}]} gives the path "items",
// 0 and the keys b, a.
struct Found {
    // From the top to the object holding the member.
    std::vector<Step> path;
    QStringList keys;
};

// A small reader of JSON text that only notes where the member `name` holds
// an object and in which order that object's keys are written. Any fault
// ends the reading (the value stays as decoded).
class OrderReader {
public:
    // Text and name are held by reference, so both must outlive the reader.
    OrderReader(const QByteArray &text, const QString &name) : m_text(text), m_name(name) {}

    // Finds are appended as they are met, so after false the list may hold some from before the
    // fault and must be dropped. The position is not reset, so a reader serves one reading.
    // Anything but blanks after the top value fails it.
    bool read(std::vector<Found> &found)
    {
        m_found = &found;
        skipBlanks();
        if (!value(0))
            return false;
        skipBlanks();
        return m_at == m_text.size();
    }

private:
    // Bounds the recursion, and so the stack used, on deeply nested text: the top value has depth
    // 0, and one at depth 257 ends the reading.
    static constexpr int kDeepest = 256;

    void skipBlanks()
    {
        while (m_at < m_text.size()) {
            const char c = m_text.at(m_at);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_at;
        }
    }

    bool peek(char c) const { return m_at < m_text.size() && m_text.at(m_at) == c; }

    bool hex4(uint &out)
    {
        if (m_at + 4 > m_text.size())
            return false;
        bool ok = false;
        out = m_text.mid(m_at, 4).toUInt(&ok, 16);
        m_at += 4;
        return ok;
    }

    // Bytes gather in `plain` and are decoded together, so a UTF-8 character of several bytes is
    // not split. A null `out` just moves past the text.
    bool string(QString *out)
    {
        if (!peek('"'))
            return false;
        ++m_at;
        QByteArray plain;
        QString text;
        const auto flush = [&] {
            text += QString::fromUtf8(plain);
            plain.clear();
        };
        while (m_at < m_text.size()) {
            const char c = m_text.at(m_at++);
            if (c == '"') {
                flush();
                if (out)
                    *out = text;
                return true;
            }
            if (c != '\\') {
                plain.append(c);
                continue;
            }
            if (m_at >= m_text.size())
                return false;
            const char e = m_text.at(m_at++);
            switch (e) {
            case '"': plain.append('"'); break;
            case '\\': plain.append('\\'); break;
            case '/': plain.append('/'); break;
            case 'b': plain.append('\b'); break;
            case 'f': plain.append('\f'); break;
            case 'n': plain.append('\n'); break;
            case 'r': plain.append('\r'); break;
            case 't': plain.append('\t'); break;
            case 'u': {
                uint code = 0;
                if (!hex4(code))
                    return false;
                // The bytes gathered so far come before this character, so they must be added
                // first.
                flush();
                if (code >= 0xD800 && code < 0xDC00 && m_at + 6 <= m_text.size() && m_text.at(m_at) == '\\'
                    && m_text.at(m_at + 1) == 'u') {
                    m_at += 2;
                    uint low = 0;
                    if (!hex4(low))
                        return false;
                    // Joins two surrogates into one code point: D83D and DE00 give 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600.
                    const char32_t joined = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    text += QString::fromUcs4(&joined, 1);
                } else {
                    text += QChar(char16_t(code));
                }
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Expects the position at the '{'. `keys` is null for an object whose order is not wanted; the
    // path is kept up all the same, since a wanted member may lie deeper.
    bool object(int depth, QStringList *keys)
    {
        ++m_at; // '{'
        skipBlanks();
        if (peek('}')) {
            ++m_at;
            return true;
        }
        while (true) {
            skipBlanks();
            QString key;
            if (!string(&key))
                return false;
            skipBlanks();
            if (!peek(':'))
                return false;
            ++m_at;
            skipBlanks();
            if (keys && !keys->contains(key))
                keys->append(key);
            m_path.emplace_back(key);
            const bool tracked = key == m_name && peek('{');
            bool ok = false;
            if (tracked) {
                Found found;
                // The last step is the member's own key; it is left off because the list goes into
                // the object that holds the member.
                found.path.assign(m_path.begin(), m_path.end() - 1);
                // Calling object() directly skips the depth test in value(), so the same limit is
                // applied here.
                ok = depth < kDeepest && object(depth + 1, &found.keys);
                if (ok)
                    m_found->push_back(std::move(found));
            } else {
                ok = value(depth + 1);
            }
            // Taken off before the result is looked at, so the path is balanced on failure too.
            m_path.pop_back();
            if (!ok)
                return false;
            skipBlanks();
            if (peek(',')) {
                ++m_at;
                continue;
            }
            if (peek('}')) {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    bool array(int depth)
    {
        ++m_at; // '['
        skipBlanks();
        if (peek(']')) {
            ++m_at;
            return true;
        }
        // Every element is counted, whatever its kind, so the index matches the one in the decoded
        // array.
        for (int index = 0;; ++index) {
            skipBlanks();
            m_path.emplace_back(index);
            const bool ok = value(depth + 1);
            m_path.pop_back();
            if (!ok)
                return false;
            skipBlanks();
            if (peek(',')) {
                ++m_at;
                continue;
            }
            if (peek(']')) {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    bool value(int depth)
    {
        if (depth > kDeepest || m_at >= m_text.size())
            return false;
        const char c = m_text.at(m_at);
        if (c == '{')
            return object(depth, nullptr);
        if (c == '[')
            return array(depth);
        if (c == '"')
            return string(nullptr);
        // A number or a literal: up to the next delimiter.
        const qsizetype start = m_at;
        while (m_at < m_text.size()) {
            const char d = m_text.at(m_at);
            if (d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\n' || d == '\r')
                break;
            ++m_at;
        }
        // Only the extent of a number or literal matters here, not its spelling. An empty one
        // fails, which is how "[1,]" is refused.
        return m_at > start;
    }

    const QByteArray &m_text;
    const QString &m_name;
    qsizetype m_at = 0;
    std::vector<Step> m_path;
    std::vector<Found> *m_found = nullptr;
};

// Qt's JSON values are changed as copies, so each level copies its container, replaces the one
// member on the path with the result of the next level, and returns the copy. Where the decoded
// value does not match the path, it comes back as it was.
QJsonValue placed(const QJsonValue &value, const std::vector<Step> &path, size_t at, const QString &field,
                  const QStringList &keys)
{
    if (at == path.size()) {
        if (!value.isObject())
            return value;
        // An order already written beside the object (a kept copy written
        // anew from a value that carried it, its object's keys then sorted)
        // is the server's: it stays.
        QJsonObject object = value.toObject();
        if (!object.contains(field))
            object.insert(field, QJsonArray::fromStringList(keys));
        return object;
    }
    if (const QString *key = std::get_if<QString>(&path[at])) {
        if (!value.isObject())
            return value;
        QJsonObject object = value.toObject();
        const auto it = object.find(*key);
        if (it == object.end())
            return value;
        *it = placed(it.value(), path, at + 1, field, keys);
        return object;
    }
    const int index = std::get<int>(path[at]);
    if (!value.isArray())
        return value;
    QJsonArray array = value.toArray();
    if (index < 0 || index >= array.size())
        return value;
    array[index] = placed(array.at(index), path, at + 1, field, keys);
    return array;
}

} // namespace

QString keyOrderField(const QString &name) { return name + QStringLiteral("_order"); }

QJsonValue withKeyOrder(const QByteArray &text, const QJsonValue &decoded, const QString &name)
{
    // A plain search for the quoted name spares most texts the full reading. A match may also be a
    // mere text value; the reader then finds nothing and the value stays as decoded.
    if (!(decoded.isObject() || decoded.isArray()) || !text.contains(QByteArray("\"") + name.toUtf8() + '"'))
        return decoded;
    std::vector<Found> found;
    OrderReader reader(text, name);
    if (!reader.read(found) || found.empty())
        return decoded;
    QJsonValue value = decoded;
    const QString field = keyOrderField(name);
    // Each round works on the result of the one before, so the lists add up. Adding a member
    // shifts no array index and renames no key, so the remaining paths still hold.
    for (const Found &f : found)
        value = placed(value, f.path, 0, field, f.keys);
    return value;
}

// Keys a, b, c with the order "c", "x", "a" give c, a, b. An `order` that is not an array reads as
// empty, which leaves the sorted keys.
QStringList orderedKeys(const QJsonObject &object, const QJsonValue &order)
{
    QStringList keys;
    for (const QJsonValue &key : order.toArray()) {
        const QString text = key.toString();
        if (object.contains(text) && !keys.contains(text))
            keys.append(text);
    }
    // Picks up what the list did not name, so each key of the object is returned exactly once even
    // when the list is out of step with it.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!keys.contains(it.key()))
            keys.append(it.key());
    }
    return keys;
}

} // namespace kivo
