/*
 * Turns a table of texts into one block of bytes and reads it back. Packing writes a short header,
 * then one record per string member, and fills in the number of records at the end. Unpacking has
 * no index: it finds each record by adding up the sizes of those before it, so the padding written
 * by packTextTable and the size computed by entrySize must agree.
 */
#include "core/TextPack.h"

#include <cstring>

namespace kivo {

namespace {

constexpr char kMagic[4] = {'K', 'T', 'X', '1'};
constexpr qsizetype kHeaderSize = 8;

void appendWord(QByteArray &out, quint32 word) { out.append(reinterpret_cast<const char *>(&word), sizeof word); }

void appendUnits(QByteArray &out, const QString &text)
{
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    out.append(qsizetype(sizeof(char16_t)), '\0');
}

quint32 wordAt(const char *at)
{
    quint32 word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The entry's bytes: two lengths, two zero-ended strings, padded to 4.
qsizetype entrySize(quint32 keyUnits, quint32 textUnits)
{
    // A key of 2 units and a text of 3 take 8 + (2 + 3 + 2) * 2 = 22 bytes, rounded up to 24.
    const qsizetype bytes = 8 + (qsizetype(keyUnits) + qsizetype(textUnits) + 2) * qsizetype(sizeof(char16_t));
    return (bytes + 3) & ~qsizetype(3);
}

QString textAt(const char *at, quint32 units, bool aligned)
{
    // Raw data is not copied, so these strings are valid only while the packed bytes are.
    if (aligned)
        return QString::fromRawData(reinterpret_cast<const QChar *>(at), qsizetype(units));
    QString text(qsizetype(units), Qt::Uninitialized);
    std::memcpy(text.data(), at, qsizetype(units) * sizeof(char16_t));
    return text;
}

} // namespace

QByteArray packTextTable(const QJsonObject &texts)
{
    QByteArray out(kMagic, sizeof kMagic);
    quint32 count = 0;
    // Holds the place of the count, which is known only after the loop has skipped the members
    // that are not strings.
    appendWord(out, 0);
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        if (!it.value().isString())
            continue;
        const QString key = it.key();
        const QString text = it.value().toString();
        appendWord(out, quint32(key.size()));
        appendWord(out, quint32(text.size()));
        appendUnits(out, key);
        appendUnits(out, text);
        out.append((4 - out.size() % 4) % 4, '\0');
        ++count;
    }
    std::memcpy(out.data() + sizeof kMagic, &count, sizeof count);
    return out;
}

std::optional<QHash<QString, QString>> unpackTextTable(const QByteArray &packed)
{
    const char *data = packed.constData();
    const qsizetype size = packed.size();
    if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const quint32 count = wordAt(data + sizeof kMagic);
    const bool aligned = reinterpret_cast<quintptr>(data) % alignof(char16_t) == 0;
    QHash<QString, QString> table;
    table.reserve(qsizetype(count));
    qsizetype at = kHeaderSize;
    for (quint32 i = 0; i < count; ++i) {
        // Both length words must lie inside the data before they are read.
        if (size - at < 8)
            return std::nullopt;
        const quint32 keyUnits = wordAt(data + at);
        const quint32 textUnits = wordAt(data + at + 4);
        if (keyUnits > quint32(size) || textUnits > quint32(size) || entrySize(keyUnits, textUnits) > size - at)
            return std::nullopt;
        const char *key = data + at + 8;
        const char *text = key + (qsizetype(keyUnits) + 1) * qsizetype(sizeof(char16_t));
        table.insert(textAt(key, keyUnits, aligned), textAt(text, textUnits, aligned));
        at += entrySize(keyUnits, textUnits);
    }
    // Bytes left over after the last record make the whole table refused.
    if (at != size)
        return std::nullopt;
    return table;
}

} // namespace kivo
