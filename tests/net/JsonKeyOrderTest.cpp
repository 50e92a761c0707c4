// The order in which a server wrote a request's labelled values survives
// decoding (QJsonObject sorts its keys) and being kept on the device.

#include "core/JsonKeyOrder.h"
#include "net/ApiTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

QStringList orderOf(const QJsonValue &holder)
{
    QStringList keys;
    for (const QJsonValue &key : holder.toObject().value(QStringLiteral("display_order")).toArray())
        keys << key.toString();
    return keys;
}

} // namespace

TEST(JsonKeyOrder, TheDisplayKeepsTheOrderItWasWrittenIn)
{
    struct Case {
        const char *name;
        QByteArray body;
        QStringList first;
    };
    const Case cases[] = {
        {"a list of requests",
         R"([{"id":"a1","display":{"Table":"T4","Amount":5000,"Method":"cash"}},{"id":"a2","display":{"Zeta":1,"Alpha":2}}])",
         {"Table", "Amount", "Method"}},
        {"escaped and non-ASCII labels, nested values skipped",
         R"([{"meta":{"display":"no"},"display":{"Jina \u00e9":"x","B\"q":{"display":{"in":1}},"A":[1,{"b":2}]}}])",
         {QStringLiteral("Jina \u00e9"), "B\"q", "A"}},
        {"a repeated key counts at its first place",
         R"([{"display":{"b":1,"a":2,"b":3}}])",
         {"b", "a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonValue decoded = decodeResponseBody(c.body, "application/json");
        ASSERT_TRUE(decoded.isArray());
        EXPECT_EQ(orderOf(decoded.toArray().at(0)), c.first);
        // The list survives being written and read again (a kept copy).
        const QJsonArray kept = QJsonDocument::fromJson(QJsonDocument(decoded.toArray()).toJson()).array();
        const QJsonObject request = kept.at(0).toObject();
        EXPECT_EQ(orderedKeys(request.value("display").toObject(), request.value("display_order")), c.first);
    }
    const QJsonValue two = decodeResponseBody(cases[0].body, "application/json");
    EXPECT_EQ(orderOf(two.toArray().at(1)), (QStringList{"Zeta", "Alpha"}));
}

TEST(JsonKeyOrder, WithoutAWrittenOrderTheKeysAreSorted)
{
    const QJsonObject display{{"b", 1}, {"a", 2}, {"c", 3}};
    EXPECT_EQ(orderedKeys(display, QJsonValue()), (QStringList{"a", "b", "c"}));
    // Keys the list names that the object lacks are left out; the rest follow.
    EXPECT_EQ(orderedKeys(display, QJsonArray{"c", "gone", "a"}), (QStringList{"c", "a", "b"}));

    // Bodies that hold no display, or are not JSON, stay as they decode.
    EXPECT_EQ(decodeResponseBody(R"({"x":{"y":1}})", "application/json"), QJsonValue(QJsonObject{{"x", QJsonObject{{"y", 1}}}}));
    EXPECT_EQ(decodeResponseBody("plain words", "text/plain"), QJsonValue("plain words"));
    EXPECT_EQ(withKeyOrder("[1,", QJsonArray{1}, "display"), QJsonValue(QJsonArray{1}));
}

// An answer's bytes decode as their text does: a list or an object parsed
// where it lies, anything else (a scalar, bad UTF-8 the text form mends,
// bytes that are no JSON) as before.
TEST(JsonBytes, AnAnswersBytesDecodeAsItsText)
{
    const QByteArray cases[] = {
        R"([{"id":"c1","n":1.5,"x":null},{"id":"c2","h":[{"a":true}]}])",
        "  \n\t[1, 2, 3]  \n",
        R"({"items":[{"id":1}],"next":null})",
        "[]",
        "{}",
        R"("a text")",
        "42",
        "true",
        "null",
        R"(["caf\u00e9","\ud83d\ude00"])",
        "[\"caf\xc3\xa9\"]",
        // Bad UTF-8 inside a text: the text form reads a replacement character.
        "[\"bad \xff byte\"]",
        "{\"k\xfe\":1}",
        // No JSON: nothing parses, and the same nothing.
        "[1,",
        "[1] trailing",
        "{\"a\":1}{",
        "plain words",
        "",
        "   ",
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        bool textOk = false;
        bool bytesOk = false;
        const QJsonValue fromText = jsonValueFromText(QString::fromUtf8(bytes), &textOk);
        const QJsonValue fromBytes = jsonValueFromUtf8(bytes, &bytesOk);
        EXPECT_EQ(bytesOk, textOk);
        EXPECT_EQ(fromBytes, fromText);
        EXPECT_EQ(fromBytes.type(), fromText.type());
    }
    // A kept list comes back whole and equal to what was kept.
    QJsonArray rows;
    for (int i = 0; i < 600; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"amount", i * 1.25}});
    bool ok = false;
    EXPECT_EQ(jsonValueFromUtf8(QJsonDocument(rows).toJson(), &ok), QJsonValue(rows));
    EXPECT_TRUE(ok);
}
