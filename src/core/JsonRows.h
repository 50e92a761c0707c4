#pragma once

// The records of a list, which may come straight from the bytes of a JSON
// list answer without decoding it: one pass over the bytes checks that they
// are a JSON list of objects, finds where each record lies and where each of
// its own fields lies. A record is decoded the first time it is asked for,
// once for every copy of the list; a field of a record not decoded is read
// from its bytes alone. So a page of 10,000 records decodes the few it shows
// and reads the few fields its choices compare, instead of the whole answer.
//
// A list may also hold decoded records (a plain list, or records laid over
// the answer's), in any order with the answer's own.
//
// Copies share the bytes and the records decoded so far. Not thread-safe:
// use a list (and its copies) on one thread.

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace kivo {

struct JsonListPieces;

class JsonRows {
public:
    JsonRows() = default;
    // A plain list of decoded records.
    JsonRows(QList<QJsonObject> rows); // NOLINT: a plain list is a list of rows
    JsonRows(std::initializer_list<QJsonObject> rows) : m_own(rows) {}

    // The records of a JSON list of objects (UTF-8, as a server sends it);
    // nothing when the bytes are anything else (another value, a list
    // holding something that is not an object, bytes that are not JSON), so
    // that the caller decodes them as before and meets the same outcome.
    // Where the fields of the given keys lie is noted for every record on
    // the way (a field of another key is found by reading its record's
    // bytes again when it is asked for). A list of some megabytes is read
    // in pieces on threads of its own at the same time (never threads of a
    // pool the caller may run on), with the same outcome.
    static std::optional<JsonRows> fromJsonList(const QByteArray &json, const QList<QLatin1StringView> &keys = {});

    // The first `count` (> 0) records of a JSON list of objects (all of them
    // when it holds fewer), read as fromJsonList reads them, with the fields
    // of the given keys noted the same way; the bytes after the last of them
    // are not checked (the whole list may still turn out not to be JSON).
    // Nothing when those first records are not a list of objects.
    static std::optional<JsonRows> firstOfJsonList(const QByteArray &json, qsizetype count,
                                                   const QList<QLatin1StringView> &keys = {});

    // The records of the list that is the member `name` of a JSON object,
    // read in place as fromJsonList reads a list, in the same one pass that
    // checks the whole object as the decoder reads it; with where that list
    // lies in the bytes, [begin, end). Nothing when the bytes are not a JSON
    // object, the member is missing, written twice or not a list of records,
    // or a member's name is written with an escape (it might be that name).
    struct MemberRows;
    static std::optional<MemberRows> fromJsonMember(const QByteArray &json, QLatin1StringView name,
                                                    const QList<QLatin1StringView> &keys = {});

    // The index of the rows, to be kept beside their bytes so that a later
    // read of the same bytes need not find every record again: the rows
    // must be exactly a whole list read from bytes (fromJsonList), nothing
    // laid over, added, moved or replaced. Nothing for any other rows.
    std::optional<QByteArray> savedIndex() const;
    // The rows fromJsonList(json, keys) gives, from an index savedIndex()
    // made of the same bytes with the same keys; nothing when `saved` is not
    // such an index (another format, other bytes or keys, anything cut,
    // out of place or out of bounds): every place it holds is checked, so
    // that no read of the rows leaves `json` or `saved`, whatever it holds.
    // The rows read their slots from `saved` itself where its memory is
    // aligned for them (no copy), so `saved` must own its bytes.
    static std::optional<JsonRows> fromSavedIndex(const QByteArray &json, const QList<QLatin1StringView> &keys,
                                                  QByteArray saved);

    // A key of the records, found once among the keys the list notes for
    // every record (key()), so that reading it from every record of a long
    // list does not look its name up again at every record. A key made of
    // a name alone (or found in another list) reads as the name does. It
    // is for the list it was found in and its copies, while they live.
    class Key {
    public:
        Key() = default;
        Key(QLatin1StringView name) : m_name(name) {} // NOLINT: a name reads as its key
        QLatin1StringView name() const { return m_name; }

    private:
        friend class JsonRows;
        QLatin1StringView m_name;
        const void *m_answer = nullptr; // the answer it was found in
        qint32 m_noted = -1;            // its place among that answer's noted keys, or -1
    };
    Key key(QLatin1StringView name) const;

    qsizetype size() const { return m_answer ? m_refs.size() : m_own.size(); }
    bool isEmpty() const { return size() == 0; }
    // The record at a place (decoded now when it was not yet).
    const QJsonObject &at(qsizetype i) const;
    const QJsonObject &operator[](qsizetype i) const { return at(i); }
    const QJsonObject &first() const { return at(0); }
    // One field of a record, as the decoded record holds it (undefined when
    // the record lacks it), read without decoding the record when it was
    // not decoded yet.
    QJsonValue field(qsizetype i, const Key &key) const;
    // The field as valueText (core/Json.h) writes it, and whether it is a
    // JSON text equal to `text`: read without making a value of it when
    // the record is not decoded.
    QString text(qsizetype i, const Key &key) const;
    bool isText(qsizetype i, const Key &key, QLatin1StringView text) const;
    // A field of a record not decoded that is a JSON text written without
    // escapes: its UTF-8 bytes (valid while the list lives; read without
    // the list's bytes when short). Nothing for any other field or record.
    std::optional<QByteArrayView> plainText(qsizetype i, const Key &key) const;
    // Whether that field (a text written without escapes of a record not
    // decoded) is the text of the UTF-8 bytes `utf8`; nothing where
    // plainText gives nothing. A short text is told from where its first
    // bytes are held.
    std::optional<bool> isPlainText(qsizetype i, const Key &key, QByteArrayView utf8) const;
    // Replaces the record at place i with the record at place j of another
    // list, without decoding it.
    void replaceFrom(qsizetype i, const JsonRows &other, qsizetype j);
    // Whether the record at a place is held decoded (a record of the answer
    // asked for, or one laid over it).
    bool isDecoded(qsizetype i) const;
    // Every record, decoded.
    QList<QJsonObject> toList() const;
    // The records of a plain list (for finding a record's place from a
    // reference to it, or telling a list shared with another); null for a
    // list read from bytes.
    const QList<QJsonObject> *plainList() const { return m_answer ? nullptr : &m_own; }

    // The record at place i of another list, added at the end without
    // decoding it (the lists then share the answer).
    void appendFrom(const JsonRows &other, qsizetype i);
    void append(const QJsonObject &row);
    void replace(qsizetype i, const QJsonObject &row);
    // Moves the record at place `from` to the front.
    void moveToFront(qsizetype from);
    void reserve(qsizetype size);

    // Whether both are the same list: the same answer's records in the same
    // order with the same records laid over them (no record compared).
    bool sameListAs(const JsonRows &other) const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QJsonObject;
        using difference_type = qsizetype;
        using pointer = const QJsonObject *;
        using reference = const QJsonObject &;
        const_iterator(const JsonRows *rows, qsizetype at) : m_rows(rows), m_at(at) {}
        reference operator*() const { return m_rows->at(m_at); }
        pointer operator->() const { return &m_rows->at(m_at); }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator &other) const { return m_at != other.m_at; }

    private:
        const JsonRows *m_rows;
        qsizetype m_at;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    struct Answer;

private:
    friend JsonListPieces readJsonListInPieces(const QByteArray &json, const QList<QLatin1StringView> &keys,
                                               const QList<qsizetype> &cuts);
    // The rows of what `scan` indexes of the bytes, the given keys' fields noted.
    template <typename Scan>
    static std::optional<JsonRows> fromScan(const QByteArray &json, const QList<QLatin1StringView> &keys, Scan scan);

    // The place of a key among the answer's noted keys, or -1 (with an answer).
    qsizetype notedPlace(const Key &key) const;

    std::shared_ptr<Answer> m_answer;
    // With an answer: each row's record, an index into the answer's records
    // (>= 0) or into m_own (-1 - index). Without one, m_own are the rows.
    QList<qint32> m_refs;
    QList<QJsonObject> m_own;
};

// A hash of a text's bytes (an id read in place, say) under a seed: a text
// of up to eight bytes (most ids are) is hashed as one word, a
// multiplication and a shift; a longer one through qHash. Its high and low
// halves are both mixed (a table may place by one and compare the other).
inline size_t textBytesHash(QByteArrayView text, size_t seed)
{
    if (text.size() > 8)
        return qHash(text, seed);
    quint64 word = 0;
    std::memcpy(&word, text.data(), size_t(text.size()));
    word = (word ^ quint64(seed) ^ quint64(text.size()) << 59) * 0x9E3779B97F4A7C15ULL;
    return size_t(word ^ word >> 29);
}

struct JsonRows::MemberRows {
    JsonRows rows;
    qsizetype begin = 0;
    qsizetype end = 0;
};

} // namespace kivo
