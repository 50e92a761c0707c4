#include "core/TextPack.h"

#include <QJsonArray>
#include <cstring>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

QJsonObject sampleTexts()
{
    QJsonObject texts;
    texts.insert("update_now", "Update now");
    texts.insert("greeting", "Hello, {name}!\n\"quoted\" \\ tab\t");
    texts.insert("arabic", QString::fromUtf8("\u062a\u062d\u062f\u064a\u062b"));
    texts.insert("emoji", QString::fromUtf8("Done \U0001F389")); // a surrogate pair
    texts.insert("empty_text", "");
    texts.insert("", "an empty key");
    texts.insert("odd", "abc"); // an odd length, so the next entry needs padding
    texts.insert("number", 3);  // not a text: left out
    texts.insert("list", QJsonArray{"a"});
    return texts;
}

QHash<QString, QString> expectedTexts()
{
    QHash<QString, QString> expected;
    const QJsonObject texts = sampleTexts();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        if (it.value().isString())
            expected.insert(it.key(), it.value().toString());
    }
    return expected;
}

} // namespace

TEST(TextPack, ReadsBackEveryTextWhereverTheBytesLie)
{
    const QByteArray packed = packTextTable(sampleTexts());
    ASSERT_EQ(packed.size() % 4, 0);
    // In place (aligned) and copied (the bytes one past an aligned address).
    QByteArray shifted(1, '\0');
    shifted.append(packed);
    const QByteArray misaligned = QByteArray::fromRawData(shifted.constData() + 1, packed.size());
    for (const QByteArray &bytes : {packed, misaligned}) {
        const std::optional<QHash<QString, QString>> table = unpackTextTable(bytes);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(*table, expectedTexts());
    }
    const std::optional<QHash<QString, QString>> none = unpackTextTable(packTextTable({}));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

TEST(TextPack, RefusesWhatIsNotAWholeTable)
{
    const QByteArray packed = packTextTable(sampleTexts());
    // Every cut short, and a byte too many, is refused rather than read past its end.
    for (qsizetype size = 0; size < packed.size(); ++size)
        EXPECT_FALSE(unpackTextTable(packed.left(size)).has_value()) << size;
    EXPECT_FALSE(unpackTextTable(packed + '\0').has_value());

    QByteArray wrongMagic = packed;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(unpackTextTable(wrongMagic).has_value());
    QByteArray hugeLength = packed;
    const quint32 huge = 0xFFFFFFF0u;
    std::memcpy(hugeLength.data() + 8, &huge, sizeof huge); // the first key's length
    EXPECT_FALSE(unpackTextTable(hugeLength).has_value());
    EXPECT_FALSE(unpackTextTable(QByteArray("{\"update_now\": \"Update now\"}")).has_value());
}
