#include "core/JsonRows.h"
#include "core/JsonRowsPieces.h"

#include "core/Json.h"
#include "core/LargeBuffer.h"
#include "net/ApiTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QVarLengthArray>

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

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

// Of a field looked up by its key: whether the record holds it, or whether
// only the decoded record can say (a key written twice, or a key written
// with escapes in the record).
enum class FieldFound : quint8 { no, yes, ask };

// A field of a key noted for every record: where its value lies, and of a
// text its first eight bytes, so that comparing it with a short text needs
// nothing more (the answer's bytes of 10,000 records are not in the cache
// any more when the rows are compared).
struct KeyedFieldSpan {
    quint32 valueBegin = 0;
    quint32 valueSize : 28 = 0;
    quint32 found : 2 = quint32(FieldFound::no);
    quint32 text : 1 = 0;    // the value is a text
    quint32 escaped : 1 = 0; // ... written with an escape
    quint64 head = 0;        // a text's first (up to) eight bytes, zeros after its end

    static constexpr quint32 kLongest = (1u << 28) - 1;
    FieldFound state() const { return FieldFound(found); }
    quint32 valueEnd() const { return valueBegin + valueSize; }
};
static_assert(sizeof(KeyedFieldSpan) == 16);

// The first (up to) eight bytes of a text, zeros after its end. A shorter
// text is read in two overlapping loads, not byte by byte.
[[gnu::always_inline]] inline quint64 textHeadOf(const char *text, qsizetype size)
{
    const auto load = [text](qsizetype at, auto word) {
        std::memcpy(&word, text + at, sizeof word);
        return quint64(word);
    };
    quint64 head = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (size >= 8)
            return load(0, quint64());
        if (size >= 4)
            return load(0, quint32()) | load(size - 4, quint32()) << (8 * (size - 4));
        if (size >= 2)
            return load(0, quint16()) | load(size - 2, quint16()) << (8 * (size - 2));
        return size == 1 ? quint64(static_cast<unsigned char>(*text)) : 0;
    }
    std::memcpy(&head, text, size_t(std::min<qsizetype>(size, 8)));
    return head;
}

// Where one record lies.
struct RecordSpan {
    quint32 begin = 0;
    quint32 end = 0;
};

// Where a run of a list's records ended: past the ']' that closes the list
// (stop -1), or at the place stops[stop] where the next record begins; p
// null when the bytes are not JSON.
struct RecordsReach {
    const char *p = nullptr;
    qsizetype stop = -1;
};

// The index of a list's records: a slot for each record, holding where it
// lies and then its fields of the noted keys. Its memory is not made ready
// beforehand: a slot is written whole before it is read, and the pages of
// slots never written are never touched (room is made for an estimate of
// the records, which may not all come).
class IndexSlots {
public:
    IndexSlots() = default;
    IndexSlots(qsizetype keys, qsizetype capacity)
        : m_keys(keys), m_capacity(capacity), m_data(static_cast<std::byte *>(allocateLargeBuffer(bytes())))
    {
    }
    // Slots that lie in `held` from `at` on (aligned for them), read only.
    IndexSlots(qsizetype keys, qsizetype capacity, QByteArray held, qsizetype at)
        : m_keys(keys), m_capacity(capacity), m_held(std::move(held)),
          m_data(const_cast<std::byte *>(reinterpret_cast<const std::byte *>(m_held.constData() + at)))
    {
    }
    IndexSlots(IndexSlots &&other) noexcept { swap(other); }
    IndexSlots &operator=(IndexSlots &&other) noexcept
    {
        IndexSlots(std::move(other)).swap(*this);
        return *this;
    }
    ~IndexSlots()
    {
        if (m_data && m_held.isNull())
            freeLargeBuffer(m_data, bytes());
    }

    // The bytes of the slots from `slot` on.
    const std::byte *slotBytes(qsizetype slot) const { return m_data + slot * stride(); }
    qsizetype stride() const { return strideOf(m_keys); }
    static qsizetype strideOf(qsizetype keys)
    {
        return qsizetype(sizeof(RecordSpan) + size_t(keys) * sizeof(KeyedFieldSpan));
    }

    qsizetype keys() const { return m_keys; }
    qsizetype capacity() const { return m_capacity; }
    RecordSpan &span(qsizetype slot) const { return *reinterpret_cast<RecordSpan *>(m_data + slot * stride()); }
    KeyedFieldSpan *fields(qsizetype slot) const
    {
        return reinterpret_cast<KeyedFieldSpan *>(m_data + slot * stride() + qsizetype(sizeof(RecordSpan)));
    }
    // Copies `count` slots of another index of the same keys, from `from` on, to `to` on.
    void copy(qsizetype to, const IndexSlots &other, qsizetype from, qsizetype count)
    {
        if (count > 0)
            std::memcpy(m_data + to * stride(), other.m_data + from * stride(), size_t(count * stride()));
    }

private:
    size_t bytes() const { return size_t(std::max<qsizetype>(m_capacity, 1) * stride()); }
    void swap(IndexSlots &other) noexcept
    {
        std::swap(m_keys, other.m_keys);
        std::swap(m_capacity, other.m_capacity);
        m_held.swap(other.m_held);
        std::swap(m_data, other.m_data);
    }

    qsizetype m_keys = 0;
    qsizetype m_capacity = 0;
    // The buffer the slots lie in when they are not of their own.
    QByteArray m_held;
    std::byte *m_data = nullptr;
};
static_assert(sizeof(RecordSpan) % alignof(KeyedFieldSpan) == 0);

// A record's slot while its fields are read.
struct IndexSlot {
    RecordSpan *span;
    KeyedFieldSpan *fields;
};

// Where one reading writes the records it finds, in their order: `room`
// slots of an index from `begin` on, made for it from an estimate, then,
// when more records come, slots of its own (growing as a list does).
class IndexRun {
public:
    IndexRun(IndexSlots *index, qsizetype begin, qsizetype room) : m_index(index), m_begin(begin), m_room(room) {}

    qsizetype size() const { return m_size; }
    qsizetype begin() const { return m_begin; }
    // Whether more records came than there was room for.
    bool overflowed() const { return m_size > m_room; }

    // The slot of the next record, which begins at `begin`: none of its
    // keys' fields found yet. It counts once closed.
    IndexSlot open(quint32 begin)
    {
        IndexSlots *into = m_index;
        qsizetype slot = m_begin + m_size;
        if (m_size >= m_room) [[unlikely]] {
            into = &beyond();
            slot = m_size - m_room;
        }
        const IndexSlot opened{&into->span(slot), into->fields(slot)};
        opened.span->begin = begin;
        std::fill_n(opened.fields, into->keys(), KeyedFieldSpan());
        return opened;
    }
    void close() { ++m_size; }
    // Forgets the records read (the run is read again).
    void clear()
    {
        m_size = 0;
        m_beyond = IndexSlots();
    }
    // Copies the records into `to` from slot `at` on; the slot after them.
    qsizetype copyTo(IndexSlots &to, qsizetype at) const
    {
        const qsizetype inRoom = std::min(m_size, m_room);
        to.copy(at, *m_index, m_begin, inRoom);
        to.copy(at + inRoom, m_beyond, 0, m_size - inRoom);
        return at + m_size;
    }

private:
    // The slots past the room, with one free.
    IndexSlots &beyond()
    {
        const qsizetype used = m_size - m_room;
        if (used == m_beyond.capacity()) {
            IndexSlots grown(m_index->keys(), std::max<qsizetype>(64, 2 * used));
            grown.copy(0, m_beyond, 0, used);
            m_beyond = std::move(grown);
        }
        return m_beyond;
    }

    IndexSlots *m_index;
    qsizetype m_begin;
    qsizetype m_room;
    qsizetype m_size = 0;
    IndexSlots m_beyond;
};

// The records a reading found: the index, and each record's slot in the
// list's order.
struct RecordIndex {
    IndexSlots index;
    QList<qint32> refs;
};

// The records the runs read, in the runs' order: where they lie when every
// run's records fit in its room, else (an estimate was short) copied into
// an index of their number.
RecordIndex joinRuns(IndexSlots &index, std::span<const IndexRun *const> runs)
{
    qsizetype count = 0;
    bool overflowed = false;
    for (const IndexRun *run : runs) {
        count += run->size();
        overflowed = overflowed || run->overflowed();
    }
    RecordIndex joined;
    joined.refs.resize(count);
    qint32 *ref = joined.refs.data();
    if (!overflowed) {
        for (const IndexRun *run : runs) {
            std::iota(ref, ref + run->size(), qint32(run->begin()));
            ref += run->size();
        }
        joined.index = std::move(index);
        return joined;
    }
    joined.index = IndexSlots(index.keys(), count);
    qsizetype at = 0;
    for (const IndexRun *run : runs)
        at = run->copyTo(joined.index, at);
    std::iota(ref, ref + count, qint32(0));
    return joined;
}

// Checks JSON as the decoder reads it (strict JSON: no comments, no trailing
// commas, no leading zeros, texts without raw control characters) and notes
// where the records of a top-level list and their own fields lie. Anything
// it does not take is left to the decoder, which then says what it says.
//
// Each step takes the place to read from and gives the place after what it
// read, or null when the bytes are not JSON (a cursor kept in a local rather
// than a member is not written back to memory at every byte).
//
// With `Ended`, a zero byte follows the bytes (as it follows the bytes a
// QByteArray holds): no step then needs to ask whether it reached the end
// before reading a byte, since the zero byte is nothing any step takes.
template <bool Ended>
class ListScanner {
public:
    ListScanner(const char *data, qsizetype size) : m_begin(data), m_end(data + size) {}

    // The records of a top-level list into `run`, and for each the fields
    // of the given keys (in the keys' order; the keys differ from one
    // another).
    bool scan(IndexRun &run, const QList<QByteArray> &keys) const
    {
        const char *p = space(m_begin);
        if (!readable(p) || *p != '[')
            return false;
        return endsAt(list(p, run, KeysByLength(keys)));
    }

    // The first `count` records of a top-level list (all of them when it
    // holds fewer), as scan notes them; the bytes after the last of them
    // are not read.
    bool scanFirst(qsizetype count, IndexRun &run, const QList<QByteArray> &keys) const
    {
        const char *p = space(m_begin);
        if (!readable(p) || *p != '[')
            return false;
        p = list(p, run, KeysByLength(keys), count);
        return p && (run.size() == count || space(p) == m_end);
    }

    // The same for the list that is the member `name` of a top-level object
    // (every other member checked too), with where that list lies. False
    // when the bytes are not such an object, the member is missing or
    // written twice, or a member's name is written with an escape (it might
    // be it).
    bool scanMember(QByteArrayView name, IndexRun &run, const QList<QByteArray> &keys, quint32 &begin,
                    quint32 &end) const
    {
        const char *p = space(m_begin);
        if (!readable(p) || *p != '{')
            return false;
        const KeysByLength asked(keys);
        int found = 0;
        bool escapedName = false;
        p = members(
            p, 1, [](const FieldSpan &) {},
            [&](const char *at, FieldSpan &field) -> const char * {
                escapedName = escapedName || field.keyEscaped;
                const quint32 size = field.keyEnd - field.keyBegin;
                if (size != quint32(name.size()) || !sameBytes(m_begin + field.keyBegin, name.data(), size))
                    return memberValue(at, 1, field);
                if (++found > 1 || !readable(at) || *at != '[')
                    return nullptr;
                const char *after = list(at, run, asked);
                begin = field.valueBegin;
                end = after ? offset(after) : 0;
                return after;
            });
        return p && space(p) == m_end && found == 1 && !escapedName;
    }

    // Every field of the record whose object begins at `at` (bytes checked
    // before).
    QList<FieldSpan> fieldsOf(quint32 at) const
    {
        QList<FieldSpan> fields;
        recordFields(m_begin + at, [&fields](const FieldSpan &field) { fields.append(field); });
        return fields;
    }

    // The asked keys looked up by their length: the first of each length,
    // and after each the next of the same length.
    class KeysByLength {
    public:
        explicit KeysByLength(const QList<QByteArray> &keys) : m_keys(keys), m_nextOfLength(keys.size(), qint8(-1))
        {
            std::fill(std::begin(m_firstOfLength), std::end(m_firstOfLength), qint8(-1));
            for (qsizetype k = keys.size() - 1; k >= 0; --k) {
                const qsizetype size = keys.at(k).size();
                if (size >= kShort || k > 127) {
                    m_longKeys.append(k);
                    continue;
                }
                m_nextOfLength[k] = m_firstOfLength[size];
                m_firstOfLength[size] = qint8(k);
            }
        }

        qsizetype size() const { return m_keys.size(); }

        // The place of the key written as `size` bytes at `name`; -1 when none.
        [[gnu::always_inline]] qsizetype find(const char *name, quint32 size) const
        {
            if (size < kShort) {
                for (qint8 k = m_firstOfLength[size]; k >= 0; k = m_nextOfLength[k]) {
                    if (sameBytes(name, m_keys.at(k).constData(), size))
                        return k;
                }
            }
            for (const qsizetype k : m_longKeys) {
                if (m_keys.at(k).size() == qsizetype(size) && sameBytes(name, m_keys.at(k).constData(), size))
                    return k;
            }
            return -1;
        }

    private:
        static constexpr int kShort = 64;
        const QList<QByteArray> &m_keys;
        qint8 m_firstOfLength[kShort];
        QVarLengthArray<qint8, 16> m_nextOfLength;
        QVarLengthArray<qsizetype, 4> m_longKeys;
    };

    // Where the first record of a top-level list begins; null when the
    // bytes begin no list, or an empty one.
    const char *firstRecord() const
    {
        const char *p = space(m_begin);
        if (!readable(p) || *p != '[')
            return nullptr;
        p = space(p + 1);
        return readable(p) && *p == '{' ? p : nullptr;
    }

    // How the record at `p` opens: its '{' and, as written, its first key
    // (the records of one list mostly open alike; a record nested in one
    // mostly opens otherwise).
    QByteArrayView opening(const char *p) const
    {
        const char *key = space(p + 1);
        bool escaped = false;
        const char *after = readable(key) && *key == '"' ? string(key, escaped) : nullptr;
        return QByteArrayView(p, after ? after : p + 1);
    }

    // From `from` (and before `to`), the first place where a record that
    // opens as `opening` plausibly begins: right after a '}', a ',' and any
    // spaces; null when there is none. Only a guess: it may lie in a text
    // or in a nested list.
    const char *recordStart(const char *from, const char *to, QByteArrayView opening) const
    {
        for (const char *p = from; p < to; ++p) {
            p = static_cast<const char *>(std::memchr(p, '}', size_t(to - p)));
            if (!p)
                return nullptr;
            const char *comma = space(p + 1);
            if (!readable(comma) || *comma != ',')
                continue;
            const char *start = space(comma + 1);
            if (m_end - start >= opening.size() && std::memcmp(start, opening.data(), size_t(opening.size())) == 0)
                return start;
        }
        return nullptr;
    }

    // The records of a list from the one at `p` (after any spaces) on, as
    // list() reads them: to the end of the list, or to the first of the
    // places `stops` (ascending; those before `next` left out) where a
    // record after a ',' begins exactly.
    RecordsReach recordsFrom(const char *p, std::span<const char *const> stops, size_t next, IndexRun &run,
                             const KeysByLength &asked, qsizetype most = std::numeric_limits<qsizetype>::max()) const
    {
        const qsizetype count = asked.size();
        for (;;) {
            p = space(p);
            if (!readable(p) || *p != '{')
                return {};
            const IndexSlot slot = run.open(offset(p));
            KeyedFieldSpan *held = slot.fields;
            p = recordFields(p, [&](const FieldSpan &field) {
                if (field.keyEscaped) {
                    for (qsizetype k = 0; k < count; ++k)
                        held[k].found = quint32(FieldFound::ask);
                    return;
                }
                const qsizetype k = asked.find(m_begin + field.keyBegin, field.keyEnd - field.keyBegin);
                if (k >= 0)
                    take(held[k], field);
            });
            if (!p)
                return {};
            slot.span->end = offset(p);
            run.close();
            if (run.size() == most)
                return {p, -1};
            bool more = false;
            p = afterItem(p, ']', more);
            if (!p || !more)
                return {p, -1};
            if (next < stops.size()) {
                p = space(p);
                while (next < stops.size() && stops[next] < p)
                    ++next;
                if (next < stops.size() && stops[next] == p)
                    return {p, qsizetype(next)};
            }
        }
    }

    // Whether only spaces follow `p`, a place past a list (null when the
    // list was not JSON).
    bool endsAt(const char *p) const { return p && space(p) == m_end; }

private:
    static constexpr int kDeepest = 500;

    // The records of the list whose '[' is at `p` (see scan); the place after
    // the list, or null. With `most`, it stops after that many records, at
    // the place after the last of them.
    const char *list(const char *p, IndexRun &run, const KeysByLength &asked,
                     qsizetype most = std::numeric_limits<qsizetype>::max()) const
    {
        p = space(p + 1);
        if (readable(p) && *p == ']')
            return p + 1;
        return recordsFrom(p, {}, 0, run, asked, most).p;
    }

    // Notes where an asked field lies: a key met twice, or a value too long
    // to note, is left to the decoded record.
    [[gnu::always_inline]] void take(KeyedFieldSpan &span, const FieldSpan &field) const
    {
        if (span.state() != FieldFound::no) {
            span.found = quint32(FieldFound::ask);
            return;
        }
        const quint32 size = field.valueEnd - field.valueBegin;
        if (size > KeyedFieldSpan::kLongest) {
            span.found = quint32(FieldFound::ask);
            return;
        }
        // Made whole here and stored once (its packed fields are not written one by one in memory).
        KeyedFieldSpan noted;
        noted.found = quint32(FieldFound::yes);
        noted.valueBegin = field.valueBegin;
        noted.valueSize = size;
        if (m_begin[field.valueBegin] == '"') {
            noted.text = 1;
            noted.escaped = field.valueEscaped;
            noted.head = textHeadOf(m_begin + field.valueBegin + 1, size - 2);
        }
        span = noted;
    }

    quint32 offset(const char *p) const { return quint32(p - m_begin); }

    // Whether a byte may be read at p (the zero byte after the end may).
    bool readable(const char *p) const { return Ended || p < m_end; }

    // Whether two runs of `size` bytes are the same, read a few bytes at a
    // time (two overlapping reads cover a run shorter than eight).
    static bool sameBytes(const char *a, const char *b, quint32 size)
    {
        const auto same = [a, b](quint32 at, auto word) {
            decltype(word) x;
            decltype(word) y;
            std::memcpy(&x, a + at, sizeof x);
            std::memcpy(&y, b + at, sizeof y);
            return x == y;
        };
        if (size >= 8) {
            for (quint32 at = 0; at + 8 <= size; at += 8) {
                if (!same(at, quint64()))
                    return false;
            }
            return same(size - 8, quint64());
        }
        if (size >= 4)
            return same(0, quint32()) && same(size - 4, quint32());
        if (size >= 2)
            return same(0, quint16()) && same(size - 2, quint16());
        return size == 0 || *a == *b;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    [[gnu::always_inline]] const char *space(const char *p) const
    {
        // Most answers are written without spaces: one comparison tells.
        if (readable(p) && static_cast<unsigned char>(*p) > ' ')
            return p;
        return spaces(p);
    }

    const char *spaces(const char *p) const
    {
        while (readable(p) && static_cast<unsigned char>(*p) <= ' ' && isSpace(*p))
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
        return members(p, depth, note, [this, depth](const char *at, FieldSpan &field) { return memberValue(at, depth, field); });
    }

    // The same, each member's value read by `read` (from its first byte,
    // giving the place after it or null).
    template <typename Note, typename Read>
    const char *members(const char *p, int depth, Note &&note, Read &&read) const
    {
        p = space(p + 1); // past '{'
        if (readable(p) && *p == '}')
            return p + 1;
        for (;;) {
            p = at(p, '"');
            if (!p)
                return nullptr;
            FieldSpan field;
            field.keyBegin = offset(p) + 1;
            p = string(p, field.keyEscaped);
            if (!p)
                return nullptr;
            field.keyEnd = offset(p) - 1;
            p = at(p, ':');
            if (!p)
                return nullptr;
            p = space(p + 1);
            field.valueBegin = offset(p);
            p = read(p, field);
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

    // A member's value (a text noting whether it is written with an escape).
    [[gnu::always_inline]] const char *memberValue(const char *p, int depth, FieldSpan &field) const
    {
        if (readable(p) && *p == '"')
            return string(p, field.valueEscaped);
        // Numbers, the most common values after texts, need no step through value().
        if (readable(p) && (static_cast<unsigned char>(*p - '0') < 10 || *p == '-'))
            return number(p);
        return value(p, depth);
    }

    // Past a member or an element: past the ',' before the next one (`more`),
    // or past the `close` that ends them; null when neither follows.
    [[gnu::always_inline]] const char *afterItem(const char *p, char close, bool &more) const
    {
        p = space(p);
        if (!readable(p))
            return nullptr;
        more = *p == ',';
        if (more)
            return p + 1;
        return *p == close ? p + 1 : nullptr;
    }

    // At `c` from `p`, after any spaces: where it lies, or null. Answers are
    // mostly written without spaces: the byte at `p` is compared first.
    [[gnu::always_inline]] const char *at(const char *p, char c) const
    {
        if (readable(p) && *p == c)
            return p;
        p = spaces(p);
        return readable(p) && *p == c ? p : nullptr;
    }

    const char *value(const char *p, int depth) const
    {
        if (!readable(p) || depth > kDeepest)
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
        if (readable(p) && *p == ']')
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

    // A text (`p` at its opening quote); `escaped` tells whether it held an escape.
    [[gnu::always_inline]] const char *string(const char *p, bool &escaped) const
    {
        p = plainRun(p + 1);
        if (readable(p) && *p == '"') {
            escaped = false;
            return p + 1;
        }
        escaped = true;
        return escapedRest(p);
    }

    // The rest of a text from the first byte that is not plain in it, which
    // is not its end: an escape, out of the line of the common case (a text
    // without one).
    [[gnu::noinline]] const char *escapedRest(const char *p) const
    {
        for (;;) {
            if (!readable(p))
                return nullptr;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"')
                return p + 1;
            if (c != '\\')
                return nullptr; // a control character
            ++p;
            if (!readable(p))
                return nullptr;
            switch (*p) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                ++p;
                break;
            case 'u':
                ++p;
                for (int i = 0; i < 4; ++i, ++p) {
                    if (!readable(p) || !std::isxdigit(static_cast<unsigned char>(*p)))
                        return nullptr;
                }
                break;
            default:
                return nullptr;
            }
            p = plainRun(p);
        }
    }

    // Past the plain characters of a text from `p`: to the first byte that
    // ends or escapes it or is a control character, or to the end.
    [[gnu::always_inline]] const char *plainRun(const char *p) const
    {
#if defined(__SSE2__)
        // Sixteen at a time.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i lastControl = _mm_set1_epi8(0x1f);
        while (m_end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                                                 _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl));
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            if (mask)
                return p + std::countr_zero(mask);
            p += 16;
        }
#endif
        return plainTail(p);
    }

    // The same near the end of the bytes (or without SSE2), out of the
    // line of the common case, which keeps its registers for itself.
    [[gnu::noinline]] const char *plainTail(const char *p) const
    {
        // Eight at a time.
        while (m_end - p >= 8) {
            const quint64 special = specialBytes(p);
            if (special)
                return p + std::countr_zero(special) / 8;
            p += 8;
        }
        while (readable(p) && plain(*p))
            ++p;
        return p;
    }

    const char *word(const char *p, const char *word) const
    {
        for (; *word; ++word, ++p) {
            if (!readable(p) || *p != *word)
                return nullptr;
        }
        return p;
    }

    const char *digits(const char *p) const
    {
        const char *from = p;
        // Eight at a time.
        while (m_end - p >= 8) {
            const quint64 other = nonDigitBytes(p);
            if (other) {
                p += std::countr_zero(other) / 8;
                return p > from ? p : nullptr;
            }
            p += 8;
        }
        while (readable(p) && *p >= '0' && *p <= '9')
            ++p;
        return p > from ? p : nullptr;
    }

    // Of eight bytes (in memory order), those that are not digits, as the
    // high bit of each; the lowest bit set is the first (a carry only marks
    // bytes after one that is not a digit).
    static quint64 nonDigitBytes(const char *at)
    {
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        quint64 v;
        std::memcpy(&v, at, sizeof v);
        // A digit becomes 0 to 9; a byte of 10 or more (or with its high bit) is not one.
        const quint64 shifted = qFromLittleEndian(v) ^ (ones * '0');
        return ((shifted + ones * (128 - 10)) | shifted) & highs;
    }

    const char *number(const char *p) const
    {
        if (readable(p) && *p == '-')
            ++p;
        if (!readable(p))
            return nullptr;
        if (*p == '0')
            ++p;
        else if (!(p = digits(p)))
            return nullptr;
        if (readable(p) && *p == '.' && !(p = digits(p + 1)))
            return nullptr;
        if (readable(p) && (*p == 'e' || *p == 'E')) {
            ++p;
            if (readable(p) && (*p == '+' || *p == '-'))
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

namespace {

// The records of an answer decoded so far, by slot, in blocks of slots made
// as a record of theirs is first decoded (a page of a long list decodes
// the few records it shows).
class DecodedRecords {
public:
    const QJsonObject *find(qsizetype slot) const
    {
        const auto block = size_t(slot / kBlock);
        if (block >= m_blocks.size() || !m_blocks[block] || !m_blocks[block]->done.test(size_t(slot % kBlock)))
            return nullptr;
        return &m_blocks[block]->records[size_t(slot % kBlock)];
    }

    const QJsonObject &keep(qsizetype slot, QJsonObject record)
    {
        const auto block = size_t(slot / kBlock);
        if (block >= m_blocks.size())
            m_blocks.resize(block + 1);
        if (!m_blocks[block])
            m_blocks[block] = std::make_unique<Block>();
        Block &kept = *m_blocks[block];
        kept.done.set(size_t(slot % kBlock));
        return kept.records[size_t(slot % kBlock)] = std::move(record);
    }

private:
    static constexpr qsizetype kBlock = 1024;
    struct Block {
        std::array<QJsonObject, kBlock> records;
        std::bitset<kBlock> done;
    };
    std::vector<std::unique_ptr<Block>> m_blocks;
};

} // namespace

struct JsonRows::Answer {
    QByteArray bytes;
    // The keys looked up by every record, their fields held in each record's slot.
    QList<QByteArray> keys;
    // Of each key, its first eight bytes (zeros after its end): a key asked
    // for is found by comparing its length and these first.
    QList<quint64> keyHeads;
    // Each record's slot; a row refers to its record by its slot.
    IndexSlots index;
    DecodedRecords decoded;
    // The number of records, and whether they are a whole list of the bytes
    // (not the first records of one, nor a member of an object).
    qsizetype records = 0;
    bool wholeList = false;

    // Notes each key once (a key asked for twice is found at its first place).
    void noteKeys(const QList<QLatin1StringView> &asked)
    {
        for (const QLatin1StringView key : asked) {
            const QByteArray name(key.data(), key.size());
            if (!keys.contains(name)) {
                keys.append(name);
                keyHeads.append(textHeadOf(name.constData(), name.size()));
            }
        }
    }

    QByteArrayView text(quint32 begin, quint32 end) const { return QByteArrayView(bytes.constData() + begin, end - begin); }

    const QJsonObject &record(qsizetype i)
    {
        if (const QJsonObject *done = decoded.find(i))
            return *done;
        const RecordSpan &span = index.span(i);
        const QByteArray json = QByteArray::fromRawData(bytes.constData() + span.begin, span.end - span.begin);
        // The labelled values of a request keep the order they were written in, as for a whole answer.
        return decoded.keep(i, jsonAnswerFromUtf8(json).toObject());
    }

    // The place of a key among the keys noted for every record; -1 for
    // another key. Out of the line of a key's read: a key found once for
    // the list does not ask.
    [[gnu::noinline]] qsizetype notedPlace(QLatin1StringView key) const
    {
        const quint64 head = textHeadOf(key.data(), key.size());
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const QByteArray &name = keys.at(k);
            if (keyHeads.at(k) == head && name.size() == key.size()
                && (key.size() <= 8 || std::memcmp(name.constData() + 8, key.data() + 8, size_t(key.size() - 8)) == 0))
                return k;
        }
        return -1;
    }

    // Where the field of a record not decoded lies: of the key noted at
    // place `k` (-1: not noted), whose name is `key`. Its state tells
    // whether the record holds it, or whether only the decoded record can say.
    KeyedFieldSpan find(qsizetype i, qsizetype k, QLatin1StringView key) const
    {
        if (k >= 0)
            return index.fields(i)[k];
        // A key not looked up by every record: the record's fields are read again.
        const QByteArrayView name(key.data(), key.size());
        KeyedFieldSpan found;
        const ListScanner<false> scanner(bytes.constData(), bytes.size());
        for (const FieldSpan &field : scanner.fieldsOf(index.span(i).begin)) {
            if (field.keyEscaped) {
                found.found = quint32(FieldFound::ask);
                return found;
            }
            if (text(field.keyBegin, field.keyEnd) != name)
                continue;
            const quint32 size = field.valueEnd - field.valueBegin;
            if (found.state() == FieldFound::yes || size > KeyedFieldSpan::kLongest) {
                found.found = quint32(FieldFound::ask);
                return found;
            }
            found.found = quint32(FieldFound::yes);
            found.valueBegin = field.valueBegin;
            found.valueSize = size;
            if (bytes.at(field.valueBegin) == '"') {
                found.text = 1;
                found.escaped = field.valueEscaped;
                found.head = textHeadOf(bytes.constData() + field.valueBegin + 1, size - 2);
            }
        }
        return found;
    }

    QJsonValue field(qsizetype i, qsizetype k, QLatin1StringView key)
    {
        if (const QJsonObject *done = decoded.find(i))
            return done->value(key);
        const KeyedFieldSpan found = find(i, k, key);
        if (found.state() == FieldFound::ask)
            return record(i).value(key);
        if (found.state() == FieldFound::no)
            return QJsonValue(QJsonValue::Undefined);
        return valueOfText(text(found.valueBegin, found.valueEnd()));
    }

    // A plain text value as written (no escapes), else nothing. A short
    // text of a noted key is read from where its first bytes are held (the
    // answer's bytes of it may have left the cache).
    std::optional<QByteArrayView> plainText(qsizetype i, qsizetype k, QLatin1StringView key) const
    {
        if (decoded.find(i))
            return std::nullopt;
        const KeyedFieldSpan *span = k >= 0 ? index.fields(i) + k : nullptr;
        KeyedFieldSpan asked;
        if (!span) {
            asked = find(i, k, key);
            span = &asked;
        }
        if (span->state() != FieldFound::yes || !span->text || span->escaped)
            return std::nullopt;
        const qsizetype size = qsizetype(span->valueSize) - 2;
        if (span == &asked || size > qsizetype(sizeof span->head))
            return text(span->valueBegin + 1, span->valueEnd() - 1);
        return QByteArrayView(reinterpret_cast<const char *>(&span->head), size);
    }

    // Whether a field of a record not decoded is a plain text equal to
    // `wanted`; nothing when only the decoded record can say. A text that
    // differs within its first eight bytes or in length is told apart
    // without reading the answer's bytes.
    std::optional<bool> isPlainText(qsizetype i, qsizetype k, QLatin1StringView key, QByteArrayView wanted) const
    {
        if (decoded.find(i))
            return std::nullopt;
        const KeyedFieldSpan found = find(i, k, key);
        if (found.state() != FieldFound::yes || !found.text || found.escaped)
            return std::nullopt;
        const qsizetype size = qsizetype(found.valueSize) - 2;
        if (size != wanted.size() || found.head != textHeadOf(wanted.data(), size))
            return false;
        return size <= 8 || std::memcmp(bytes.constData() + found.valueBegin + 1 + 8, wanted.data() + 8, size_t(size - 8)) == 0;
    }
};

JsonRows::JsonRows(QList<QJsonObject> rows) : m_own(std::move(rows)) {}

namespace {

// Runs `run` with a scanner of the bytes: one that reads to the zero byte
// after them where their buffer is their own (not lent from elsewhere).
template <typename Run>
auto withScanner(const QByteArray &json, Run run)
{
    const bool ended = const_cast<QByteArray &>(json).data_ptr().isMutable() && json.constData()[json.size()] == '\0';
    return ended ? run(ListScanner<true>(json.constData(), json.size()))
                 : run(ListScanner<false>(json.constData(), json.size()));
}

// A reading into one run with room for `room` records (an estimate).
template <typename Read>
std::optional<RecordIndex> readOneRun(qsizetype keys, qsizetype room, Read read)
{
    IndexSlots index(keys, room);
    IndexRun run(&index, 0, room);
    if (!read(run))
        return std::nullopt;
    const IndexRun *const runs[] = {&run};
    return joinRuns(index, runs);
}

// Room for the records of `size` bytes of a list whose records take about
// `perRecord` bytes each, with a quarter more for records shorter than those.
qsizetype roomFor(qsizetype size, qsizetype perRecord)
{
    return size / perRecord + size / perRecord / 4 + 16;
}

// About how many bytes a record of the list takes: of its first records (up
// to 128), read as the list's reading reads them.
template <bool Ended>
qsizetype bytesPerRecord(const ListScanner<Ended> &scanner, const char *first,
                         const typename ListScanner<Ended>::KeysByLength &asked)
{
    constexpr qsizetype kSample = 128;
    IndexSlots sample(asked.size(), kSample);
    IndexRun run(&sample, 0, kSample);
    const RecordsReach reach = scanner.recordsFrom(first, {}, 0, run, asked, kSample);
    if (!reach.p || run.size() == 0)
        return 256; // not JSON: the list's reading finds that out itself
    return std::max<qsizetype>((reach.p - first) / run.size(), 2);
}

// A list is read in pieces of at least this many bytes (a thread's start
// costs about what reading some kilobytes does), on at most this many
// threads at once (six read a long list sooner than four where measured;
// more threads mostly wait for memory).
constexpr qsizetype kLeastPiece = 2 * 1024 * 1024;
constexpr int kMostPieces = 6;

// Where the bytes of a list are cut into pieces read at the same time: as
// many pieces of about one size as there are processors for (none for a
// list shorter than two pieces).
QList<qsizetype> listCuts(qsizetype size)
{
    static const int processors = std::clamp(QThread::idealThreadCount(), 1, kMostPieces);
    const qsizetype pieces = std::min<qsizetype>(processors, size / kLeastPiece);
    QList<qsizetype> cuts;
    for (qsizetype j = 1; j < pieces; ++j)
        cuts.append(size * j / pieces);
    return cuts;
}

// The place where each piece's reading starts: the first record start
// guessed from its cut on, before the next cut (a piece without one is
// left to the reading before it). Ascending, since each lies past the '}'
// of the one before.
template <bool Ended>
std::vector<const char *> pieceStarts(const ListScanner<Ended> &scanner, const char *first, const QByteArray &json,
                                      const QList<qsizetype> &cuts)
{
    std::vector<const char *> starts;
    const QByteArrayView opening = scanner.opening(first);
    for (qsizetype j = 0; j < cuts.size(); ++j) {
        const char *to = json.constData() + (j + 1 < cuts.size() ? cuts.at(j + 1) : json.size());
        if (const char *start = scanner.recordStart(json.constData() + cuts.at(j), to, opening))
            starts.push_back(start);
    }
    return starts;
}

// The runs of a list read in pieces, side by side in one index: the first
// from the list's first record, then one from each piece's start (`from`),
// each with room for the records its bytes (to the next start, or `end`)
// hold by an estimate. A piece read in its room is where it stays.
struct PieceRuns {
    PieceRuns(qsizetype keys, const std::vector<const char *> &from, const char *end, qsizetype perRecord)
    {
        std::vector<qsizetype> rooms;
        for (size_t j = 0; j < from.size(); ++j)
            rooms.push_back(roomFor((j + 1 < from.size() ? from[j + 1] : end) - from[j], perRecord));
        index = IndexSlots(keys, std::accumulate(rooms.begin(), rooms.end(), qsizetype(0)));
        runs.reserve(rooms.size());
        qsizetype begin = 0;
        for (const qsizetype room : rooms) {
            runs.emplace_back(&index, begin, room);
            begin += room;
        }
    }
    PieceRuns(const PieceRuns &) = delete;
    PieceRuns &operator=(const PieceRuns &) = delete;

    IndexSlots index;
    std::vector<IndexRun> runs;
};

// How the reading of a piece on a thread of its own ended.
struct ListPiece {
    RecordsReach reach;
    bool read = false; // false when the thread failed (it ran out of memory)
};

// Reads a top-level list as ListScanner::scan does, its bytes cut at `cuts`
// (ascending offsets). From the record start guessed after each cut, a
// thread of its own reads records on until the list ends or it comes to a
// later piece's start; the calling thread reads from the first record
// meanwhile. A piece is taken only when the records read before it end
// exactly at its start (a ',' and then the next record right there): read
// on from a true record start, the records are what the one pass finds.
// Where the reading does not come to a piece's start (the guess lay in a
// text or a nested list), or the piece's thread failed, the calling thread
// reads on itself. `taken` counts the pieces taken.
template <bool Ended>
std::optional<RecordIndex> scanInPieces(const ListScanner<Ended> &scanner, const QByteArray &json,
                                        const QList<qsizetype> &cuts, const QList<QByteArray> &keys, int &taken)
{
    const char *first = scanner.firstRecord();
    if (!first)
        return readOneRun(keys.size(), 0, [&](IndexRun &run) { return scanner.scan(run, keys); });
    const typename ListScanner<Ended>::KeysByLength asked(keys);
    std::vector<const char *> from = pieceStarts(scanner, first, json, cuts);
    from.insert(from.begin(), first);
    const std::span<const char *const> starts = std::span<const char *const>(from).subspan(1);
    PieceRuns pieceRuns(keys.size(), from, json.constData() + json.size(), bytesPerRecord(scanner, first, asked));
    std::vector<IndexRun> &runs = pieceRuns.runs;
    std::vector<ListPiece> pieces(starts.size());
    // Declared last, so that the threads are joined before what they read goes.
    std::vector<std::jthread> threads;
    threads.reserve(starts.size());
    try {
        for (size_t j = 0; j < starts.size(); ++j) {
            threads.emplace_back([&, j] {
                try {
                    pieces[j].reach = scanner.recordsFrom(starts[j], starts, j + 1, runs[j + 1], asked);
                    pieces[j].read = true;
                } catch (...) {
                    // Nothing lost: the calling thread reads the piece itself.
                }
            });
        }
    } catch (const std::system_error &) {
        // No thread for the pieces left: the calling thread reads them itself.
    }
    std::vector<const IndexRun *> read{&runs[0]};
    RecordsReach reach = scanner.recordsFrom(first, starts, 0, runs[0], asked);
    while (reach.p && reach.stop >= 0) {
        const auto j = size_t(reach.stop);
        if (j < threads.size())
            threads[j].join();
        if (j < threads.size() && pieces[j].read) {
            reach = pieces[j].reach;
            ++taken;
        } else {
            runs[j + 1].clear();
            reach = scanner.recordsFrom(starts[j], starts, j + 1, runs[j + 1], asked);
        }
        read.push_back(&runs[j + 1]);
    }
    if (!scanner.endsAt(reach.p))
        return std::nullopt;
    // Every thread ends before the index is handed on: a piece not taken may still be being read into it.
    for (std::jthread &thread : threads) {
        if (thread.joinable())
            thread.join();
    }
    return joinRuns(pieceRuns.index, read);
}

} // namespace

template <typename Scan>
std::optional<JsonRows> JsonRows::fromScan(const QByteArray &json, const QList<QLatin1StringView> &keys, Scan scan)
{
    if (json.size() >= qsizetype(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    auto answer = std::make_shared<Answer>();
    answer->noteKeys(keys);
    std::optional<RecordIndex> found = withScanner(json, [&](const auto &scanner) { return scan(scanner, answer->keys); });
    if (!found)
        return std::nullopt;
    answer->bytes = json;
    answer->index = std::move(found->index);
    answer->records = found->refs.size();
    JsonRows rows;
    rows.m_answer = std::move(answer);
    rows.m_refs = std::move(found->refs);
    return rows;
}

std::optional<JsonRows> JsonRows::fromJsonList(const QByteArray &json, const QList<QLatin1StringView> &keys)
{
    return readJsonListInPieces(json, keys, listCuts(json.size())).rows;
}

JsonListPieces readJsonListInPieces(const QByteArray &json, const QList<QLatin1StringView> &keys, const QList<qsizetype> &cuts)
{
    JsonListPieces read;
    read.rows = JsonRows::fromScan(json, keys, [&](const auto &scanner, const QList<QByteArray> &noted) {
        return scanInPieces(scanner, json, cuts, noted, read.taken);
    });
    if (read.rows)
        read.rows->m_answer->wholeList = true;
    return read;
}

std::optional<JsonRows> JsonRows::firstOfJsonList(const QByteArray &json, qsizetype count,
                                                  const QList<QLatin1StringView> &keys)
{
    Q_ASSERT(count > 0);
    // No more records than a list of empty records of this length holds.
    const qsizetype room = std::min(count, json.size() / 3 + 1);
    return fromScan(json, keys, [&](const auto &scanner, const QList<QByteArray> &noted) {
        return readOneRun(noted.size(), room, [&](IndexRun &run) { return scanner.scanFirst(count, run, noted); });
    });
}

std::optional<JsonRows::MemberRows> JsonRows::fromJsonMember(const QByteArray &json, QLatin1StringView name,
                                                             const QList<QLatin1StringView> &keys)
{
    MemberRows read;
    quint32 begin = 0;
    quint32 end = 0;
    const QByteArrayView wanted(name.data(), name.size());
    // Room for records of a few hundred bytes.
    const qsizetype room = json.size() / 256 + 1;
    std::optional<JsonRows> rows = fromScan(json, keys, [&](const auto &scanner, const QList<QByteArray> &noted) {
        return readOneRun(noted.size(), room,
                          [&](IndexRun &run) { return scanner.scanMember(wanted, run, noted, begin, end); });
    });
    if (!rows)
        return std::nullopt;
    read.rows = std::move(*rows);
    read.begin = begin;
    read.end = end;
    return read;
}

namespace {

// The head of a saved index (JsonRows::savedIndex). The noted keys follow
// it, each as its length (four bytes) and its bytes; then, from the next
// multiple of the slots' alignment on, the records' slots in the list's
// order. Numbers are as the machine writes them (the index is read where
// it was made).
struct SavedIndexHead {
    static constexpr quint32 kMagic = 0x4b495831;
    static constexpr quint32 kVersion = 1;
    quint32 magic = kMagic;
    quint32 version = kVersion;
    quint64 jsonSize = 0;
    quint64 guard = 0;
    quint32 keys = 0;
    quint32 stride = 0;
    quint64 records = 0;
};

constexpr qsizetype kSlotAlignment = alignof(KeyedFieldSpan);

qsizetype slotsAlignedAt(qsizetype at)
{
    return (at + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
}

// A hash of samples of the bytes: their first and last 4 KiB and 64 runs
// of 64 bytes spread across them. It tells the bytes an index was made of
// from other bytes of the same size (a file replaced or damaged) for a few
// microseconds, without reading them all.
quint64 bytesGuard(QByteArrayView bytes)
{
    constexpr qsizetype kEnds = 4096;
    constexpr qsizetype kRuns = 64;
    constexpr qsizetype kRun = 64;
    quint64 hash = quint64(bytes.size());
    const auto mix = [&hash](QByteArrayView run) {
        qsizetype at = 0;
        for (; at + 8 <= run.size(); at += 8) {
            quint64 word;
            std::memcpy(&word, run.data() + at, sizeof word);
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
            hash ^= hash >> 29;
        }
        for (; at < run.size(); ++at)
            hash = (hash ^ static_cast<unsigned char>(run[at])) * 0x100000001B3ULL;
    };
    const qsizetype ends = std::min(kEnds, bytes.size());
    mix(bytes.first(ends));
    mix(bytes.last(ends));
    if (bytes.size() > kRun) {
        for (qsizetype j = 0; j < kRuns; ++j)
            mix(bytes.sliced((bytes.size() - kRun) * j / kRuns, kRun));
    }
    return hash;
}

// Where the slots of a saved index of the bytes begin, when its head and
// keys are those of an index of these bytes with these keys and its size is
// exactly that of its records' slots; nothing otherwise.
std::optional<qsizetype> savedSlotsAt(const QByteArray &json, const QList<QByteArray> &keys, const QByteArray &saved)
{
    SavedIndexHead head;
    if (saved.size() < qsizetype(sizeof head))
        return std::nullopt;
    std::memcpy(&head, saved.constData(), sizeof head);
    if (head.magic != SavedIndexHead::kMagic || head.version != SavedIndexHead::kVersion
        || head.jsonSize != quint64(json.size()) || head.keys != quint32(keys.size())
        || head.stride != quint32(IndexSlots::strideOf(keys.size())))
        return std::nullopt;
    qsizetype at = sizeof head;
    for (const QByteArray &key : keys) {
        quint32 size = 0;
        if (saved.size() - at < qsizetype(sizeof size))
            return std::nullopt;
        std::memcpy(&size, saved.constData() + at, sizeof size);
        at += qsizetype(sizeof size);
        if (size != quint32(key.size()) || saved.size() - at < key.size()
            || std::memcmp(saved.constData() + at, key.constData(), size_t(key.size())) != 0)
            return std::nullopt;
        at += key.size();
    }
    const qsizetype slotsAt = slotsAlignedAt(at);
    if (slotsAt > saved.size() || head.records >= quint64(std::numeric_limits<qint32>::max())
        || quint64(saved.size() - slotsAt) != head.records * head.stride || head.guard != bytesGuard(json))
        return std::nullopt;
    return slotsAt;
}

// The slots of a saved index, read where they lie in it when they lie
// aligned for them, else copied into slots of their own.
IndexSlots savedSlots(QByteArray saved, qsizetype slotsAt, qsizetype keys, qsizetype records)
{
    const bool aligned = (reinterpret_cast<quintptr>(saved.constData()) + quintptr(slotsAt)) % kSlotAlignment == 0;
    IndexSlots held(keys, records, std::move(saved), slotsAt);
    if (aligned)
        return held;
    IndexSlots own(keys, records);
    own.copy(0, held, 0, records);
    return own;
}

// Whether a noted field lies within its record (or is not noted as found),
// as the one pass notes it.
bool fieldFits(const KeyedFieldSpan &field, const RecordSpan &record)
{
    switch (field.state()) {
    case FieldFound::no:
    case FieldFound::ask:
        return true;
    case FieldFound::yes:
        return field.valueBegin > record.begin && quint64(field.valueBegin) + field.valueSize <= record.end
            && field.valueSize >= (field.text ? 2u : 1u);
    }
    return false;
}

// Whether every record of the slots lies within the bytes, after the one
// before it, from a '{' to right after a '}', with its noted fields within
// it: then no read of the rows leaves the bytes.
bool slotsFit(const IndexSlots &index, qsizetype records, const QByteArray &json)
{
    const char *bytes = json.constData();
    const quint64 size = quint64(json.size());
    // The braces of a record some records ahead are fetched while this one
    // is checked: the bytes were just read from the disk, none in the cache.
    constexpr qsizetype kAhead = 8;
    quint32 previousEnd = 0;
    for (qsizetype i = 0; i < records; ++i) {
        if (i + kAhead < records && size > 0) {
            const RecordSpan &later = index.span(i + kAhead);
            __builtin_prefetch(bytes + std::min<quint64>(later.begin, size - 1));
            __builtin_prefetch(bytes + std::min<quint64>(later.end, size) - 1);
        }
        const RecordSpan &span = index.span(i);
        if (span.begin < previousEnd || span.begin >= span.end || span.end > quint64(json.size())
            || bytes[span.begin] != '{' || bytes[span.end - 1] != '}')
            return false;
        const KeyedFieldSpan *fields = index.fields(i);
        for (qsizetype k = 0; k < index.keys(); ++k) {
            if (!fieldFits(fields[k], span))
                return false;
        }
        previousEnd = span.end;
    }
    return true;
}

} // namespace

std::optional<QByteArray> JsonRows::savedIndex() const
{
    if (!m_answer || !m_answer->wholeList || !m_own.isEmpty() || m_refs.size() != m_answer->records
        || std::adjacent_find(m_refs.begin(), m_refs.end(), std::greater_equal<>()) != m_refs.end())
        return std::nullopt;
    const Answer &answer = *m_answer;
    const qsizetype stride = answer.index.stride();
    SavedIndexHead head;
    head.jsonSize = quint64(answer.bytes.size());
    head.guard = bytesGuard(answer.bytes);
    head.keys = quint32(answer.keys.size());
    head.stride = quint32(stride);
    head.records = quint64(m_refs.size());
    QByteArray names;
    for (const QByteArray &key : answer.keys) {
        const quint32 size = quint32(key.size());
        names.append(reinterpret_cast<const char *>(&size), sizeof size).append(key);
    }
    const qsizetype slotsAt = slotsAlignedAt(qsizetype(sizeof head) + names.size());
    QByteArray saved = pageAlignedBuffer(slotsAt + m_refs.size() * stride);
    std::memset(saved.data(), 0, size_t(slotsAt));
    std::memcpy(saved.data(), &head, sizeof head);
    std::memcpy(saved.data() + sizeof head, names.constData(), size_t(names.size()));
    char *into = saved.data() + slotsAt;
    // Records whose slots follow one another are copied as one.
    for (qsizetype i = 0; i < m_refs.size();) {
        qsizetype run = 1;
        while (i + run < m_refs.size() && m_refs.at(i + run) == m_refs.at(i) + run)
            ++run;
        std::memcpy(into + i * stride, answer.index.slotBytes(m_refs.at(i)), size_t(run * stride));
        i += run;
    }
    return saved;
}

std::optional<JsonRows> JsonRows::fromSavedIndex(const QByteArray &json, const QList<QLatin1StringView> &keys,
                                                 QByteArray saved)
{
    auto answer = std::make_shared<Answer>();
    answer->noteKeys(keys);
    const std::optional<qsizetype> slotsAt = savedSlotsAt(json, answer->keys, saved);
    if (!slotsAt)
        return std::nullopt;
    const qsizetype stride = IndexSlots::strideOf(answer->keys.size());
    const qsizetype records = (saved.size() - *slotsAt) / stride;
    answer->index = savedSlots(std::move(saved), *slotsAt, answer->keys.size(), records);
    if (!slotsFit(answer->index, records, json))
        return std::nullopt;
    answer->bytes = json;
    answer->records = records;
    answer->wholeList = true;
    JsonRows rows;
    rows.m_answer = std::move(answer);
    rows.m_refs.resize(records);
    std::iota(rows.m_refs.begin(), rows.m_refs.end(), qint32(0));
    return rows;
}

const QJsonObject &JsonRows::at(qsizetype i) const
{
    if (!m_answer)
        return m_own.at(i);
    const qint32 ref = m_refs.at(i);
    return ref >= 0 ? m_answer->record(ref) : m_own.at(-1 - ref);
}

JsonRows::Key JsonRows::key(QLatin1StringView name) const
{
    Key key(name);
    if (m_answer) {
        key.m_answer = m_answer.get();
        key.m_noted = qint32(m_answer->notedPlace(name));
    }
    return key;
}

inline qsizetype JsonRows::notedPlace(const Key &key) const
{
    if (key.m_answer == m_answer.get()) [[likely]]
        return key.m_noted;
    return m_answer->notedPlace(key.m_name);
}

QJsonValue JsonRows::field(qsizetype i, const Key &key) const
{
    if (!m_answer)
        return m_own.at(i).value(key.name());
    const qint32 ref = m_refs.at(i);
    return ref >= 0 ? m_answer->field(ref, notedPlace(key), key.name()) : m_own.at(-1 - ref).value(key.name());
}

std::optional<QByteArrayView> JsonRows::plainText(qsizetype i, const Key &key) const
{
    if (!m_answer || m_refs.at(i) < 0)
        return std::nullopt;
    return m_answer->plainText(m_refs.at(i), notedPlace(key), key.name());
}

void JsonRows::replaceFrom(qsizetype i, const JsonRows &other, qsizetype j)
{
    const qint32 ref = other.m_answer ? other.m_refs.at(j) : -1;
    if (ref >= 0 && m_answer == other.m_answer)
        m_refs[i] = ref;
    else
        replace(i, other.at(j));
}

QString JsonRows::text(qsizetype i, const Key &key) const
{
    if (const std::optional<QByteArrayView> plain = plainText(i, key))
        return QString::fromUtf8(*plain);
    return valueText(field(i, key));
}

std::optional<bool> JsonRows::isPlainText(qsizetype i, const Key &key, QByteArrayView utf8) const
{
    if (!m_answer || m_refs.at(i) < 0)
        return std::nullopt;
    return m_answer->isPlainText(m_refs.at(i), notedPlace(key), key.name(), utf8);
}

bool JsonRows::isText(qsizetype i, const Key &key, QLatin1StringView text) const
{
    // The bytes of a Latin-1 text are its UTF-8 bytes while it is ASCII; a
    // text beyond is compared with the decoded value.
    if (const std::optional<bool> same = isPlainText(i, key, QByteArrayView(text.data(), text.size()));
        same && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return *same;
    const QJsonValue value = field(i, key);
    return value.isString() && value.toString() == text;
}

bool JsonRows::isDecoded(qsizetype i) const
{
    if (!m_answer)
        return true;
    const qint32 ref = m_refs.at(i);
    return ref < 0 || m_answer->decoded.find(ref);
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
