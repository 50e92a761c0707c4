#include "core/JsonFields.h"

#include <QCborValue>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

QJsonObject parsed(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Every way of reading the field agrees with QJsonObject::value.
void expectSameAsLookup(JsonFieldReader &reader, const QJsonObject &record, qsizetype field, const char *name,
                        int recordNumber)
{
    SCOPED_TRACE(testing::Message() << "record " << recordNumber << ", field " << name);
    const QJsonValue expected = record.value(QLatin1StringView(name));
    const JsonField found = reader.field(field);
    EXPECT_EQ(found.value(), expected);
    EXPECT_EQ(found.type(), expected.type());
    EXPECT_EQ(found.isMissing(), expected.isUndefined());
    EXPECT_EQ(found.isMissingOrNull(), expected.isUndefined() || expected.isNull());
    EXPECT_EQ(found.toString(), expected.toString());
    EXPECT_EQ(found.toDouble(-7), expected.toDouble(-7));
    EXPECT_EQ(found.toBool(true), expected.toBool(true));
    // A text is matched as a whole and only by a text.
    EXPECT_EQ(reader.isText(field, QCborValue(expected.toString())), expected.isString());
    EXPECT_FALSE(reader.isText(field, QCborValue(expected.toString() + QLatin1Char('x'))));
    if (expected.isDouble()) {
        EXPECT_FALSE(reader.isText(field, QCborValue(QString::number(expected.toDouble()))));
    }
}

} // namespace

// One reader over records of changing shapes: a field it remembers at one
// position may stand elsewhere, be missing, or another key (of the same
// length, with the same start, in another letter case, beyond ASCII) may
// stand where it was.
TEST(JsonFields, ReaderFindsWhatLookupFinds)
{
    static const JsonFieldNames names{"a", "b", "c", "balance", "status"};
    QJsonObject utf16Keys;
    utf16Keys.insert(QStringLiteral("b\u00e9"), 1);
    utf16Keys.insert(QStringLiteral("balance"), QStringLiteral("\u00e9l\u00e9"));
    utf16Keys.insert(QStringLiteral("\u00e4"), true);
    const QList<QJsonObject> records{
        parsed(R"({"a":1,"b":"x","balance":2.5,"c":null,"status":"paid"})"),
        parsed(R"({"a":"1","b":7,"balance":"1,000","c":[1],"status":"active"})"),
        // Every field one place later.
        parsed(R"({"_":0,"a":false,"b":"y","balance":0,"c":{"k":1},"status":"overdue"})"),
        // "c" missing; "b" where "a" was, a key of one letter where "b" was.
        parsed(R"({"b":"z","d":1,"status":"x"})"),
        // Keys that begin alike, and other letter case.
        parsed(R"({"B":1,"a":2,"balance_due":3,"bal":4,"status ":5,"Status":6})"),
        utf16Keys,
        QJsonObject(),
        QJsonObject{{"a", 1}, {"b", "back"}, {"balance", 9}, {"c", QJsonValue()}, {"status", "paid"}},
        parsed(R"({"a":"","b":"B","balance":"b\u00e9","status":"Paid"})"),
        // Back, after a record of another size, to where the fields were two
        // records before, in a record of a third size.
        parsed(R"({"a":1,"b":2,"balance":3,"c":4,"status":5})"),
        parsed(R"({"_":0,"a":1,"b":2,"balance":3,"c":4,"status":5})"),
        parsed(R"({"a":1,"b":2,"balance":3,"c":4,"status":5,"y":6,"z":7})"),
    };
    JsonFieldReader reader(names);
    for (int i = 0; i < records.size(); ++i) {
        reader.read(records[i]);
        // Backwards on odd records, and each field twice: the order of the
        // reads must not matter.
        for (int pass = 0; pass < 2; ++pass) {
            for (qsizetype f = 0; f < names.size(); ++f) {
                const qsizetype field = i % 2 ? names.size() - 1 - f : f;
                expectSameAsLookup(reader, records[i], field, names.name(field).data(), i);
            }
        }
    }
}
