#include "core/Json.h"
#include "core/JsonRows.h"
#include "core/JsonRowsPieces.h"
#include "net/ApiTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace kivo;

namespace {

// The records the decoder makes of a list answer.
QList<QJsonObject> decodedRecords(const QByteArray &json)
{
    QList<QJsonObject> rows;
    for (const QJsonValue &row : decodeResponseBody(json, "application/json").toArray())
        rows.append(row.toObject());
    return rows;
}

} // namespace

// Every record and every field read in place is what decoding the whole
// answer gives: texts with escapes and non-Latin letters, numbers, nested
// lists and objects, null, absent and repeated keys, the labelled values of
// a request in their written order.
TEST(JsonRows, RecordsAndFieldsReadInPlaceAreWhatTheDecoderGives)
{
    const QByteArray cases[] = {
        "[]",
        " [ ] ",
        R"([{}])",
        R"([{"id":"c1","name":"Asha \"Mama\" Juma","note":"line\nnext \u00e9\u0634 \ud83d\ude00","n":5}])",
        "[{\"id\":2,\"name\":\"\xd8\xb3\xd9\x84\xd9\x85\xd9\x89\",\"rate\":-12.5e2,\"paid\":0,\"big\":12345678901234567}]",
        R"([ {"id" : "a", "history" : [ {"amount":1}, {"amount":[2,3]} ], "unit": {"id":"u1","name":"Unit 1"} } ,
             {"id":"b","status":null,"ok":true,"off":false} ])",
        R"([{"id":"x","id":"y"}])",
        R"([{"i\u0064":"escaped key","name":"n"}])",
        R"([{"id":"r","display":{"zeta":"1","alpha":"2"}}])",
    };
    const QLatin1StringView keys[] = {QLatin1StringView("id"), QLatin1StringView("name"), QLatin1StringView("note"),
                                      QLatin1StringView("rate"), QLatin1StringView("status"), QLatin1StringView("history"),
                                      QLatin1StringView("unit"), QLatin1StringView("missing"), QLatin1StringView("big")};
    // Fields found on the first pass (keys noted for every record) and found
    // later by reading a record again (none noted) alike.
    const QList<QLatin1StringView> noted{QLatin1StringView("id"), QLatin1StringView("name"), QLatin1StringView("rate")};
    for (const QList<QLatin1StringView> &atFirst : {QList<QLatin1StringView>(), noted}) {
        for (const QByteArray &own : cases) {
            // Bytes of their own, and the same bytes lent from elsewhere (no zero byte after them).
            const QByteArray longer = own + "\x01 ";
            for (const QByteArray &json : {own, QByteArray::fromRawData(longer.constData(), own.size())}) {
                const QList<QJsonObject> expected = decodedRecords(json);
                const std::optional<JsonRows> rows = JsonRows::fromJsonList(json, atFirst);
                ASSERT_TRUE(rows) << json.toStdString();
                ASSERT_EQ(rows->size(), expected.size()) << json.toStdString();
                for (qsizetype i = 0; i < expected.size(); ++i) {
                    // Fields first, while the record is not decoded.
                    for (const QLatin1StringView key : keys) {
                        EXPECT_EQ(rows->field(i, key), expected.at(i).value(key)) << json.toStdString() << " " << key.data();
                        EXPECT_EQ(rows->text(i, key), valueText(expected.at(i).value(key))) << json.toStdString() << " " << key.data();
                    }
                    EXPECT_EQ(rows->at(i), expected.at(i)) << json.toStdString();
                }
            }
        }
    }
}

// Comparing a field with a text, without decoding the record, answers as
// the decoded record does: texts that differ only past their first eight
// bytes, in length, by an escape, or that are no text at all.
TEST(JsonRows, AFieldComparedWithATextAnswersAsTheDecodedRecord)
{
    const QByteArray json = R"([{"id":"c1","mode":"rental","status":"completed","note":"completes","long":"abcdefghijklmnop",
        "esc":"a\"b","uni":"\u0061ctive","n":5,"nul":null,"empty":"","twice":"x","twice":"y"},
        {"id" : "c2" , "mode" : "hotel" , "status" : "active"}])";
    struct Case {
        qsizetype row;
        const char *key;
        const char *text;
    };
    const Case cases[] = {
        {0, "id", "c1"},          {0, "id", "c2"},          {0, "id", "c"},
        {0, "mode", "rental"},    {0, "mode", "rentals"},   {0, "mode", "hotel"},
        {0, "status", "completed"}, {0, "status", "completes"}, {0, "note", "completes"},
        {0, "long", "abcdefghijklmnop"}, {0, "long", "abcdefghijklmnoq"}, {0, "long", "abcdefghXjklmnop"},
        {0, "esc", "a\"b"},      {0, "uni", "active"},     {0, "n", "5"},
        {0, "nul", "null"},       {0, "empty", ""},         {0, "missing", ""},
        {0, "twice", "x"},        {0, "twice", "y"},        {1, "mode", "hotel"},
        {1, "status", "active"},  {1, "status", "activ"},
    };
    const QList<QJsonObject> expected = decodedRecords(json);
    const QList<QLatin1StringView> noted{QLatin1StringView("id"), QLatin1StringView("mode"), QLatin1StringView("status"),
                                         QLatin1StringView("long"), QLatin1StringView("esc"), QLatin1StringView("twice")};
    for (const QList<QLatin1StringView> &atFirst : {QList<QLatin1StringView>(), noted}) {
        const std::optional<JsonRows> rows = JsonRows::fromJsonList(json, atFirst);
        ASSERT_TRUE(rows);
        for (const Case &c : cases) {
            const QJsonValue value = expected.at(c.row).value(QLatin1StringView(c.key));
            const bool same = value.isString() && value.toString() == QLatin1StringView(c.text);
            EXPECT_EQ(rows->isText(c.row, QLatin1StringView(c.key), QLatin1StringView(c.text)), same)
                << c.key << " " << c.text << " " << atFirst.size();
        }
        EXPECT_FALSE(rows->isDecoded(1));
    }
}

// A key found once for a list reads every row as the decoded records say,
// and as its name does: plain texts short and long (compared with Latin-1
// texts beyond ASCII too), escaped texts, numbers and other values, missing
// fields, keys the list does not note, rows decoded, replaced or added after
// it; and a key found in another list (noting other keys, in another order)
// or in none reads as its name.
TEST(JsonRows, AKeyFoundOnceReadsEveryRowAsTheDecodedRecord)
{
    const QByteArray json = R"([{"id":"c1","name":"Asha","note":"longer than eight bytes","esc":"a\"b","n":5,"nul":null},
        {"id":"c2","name":"Baraka Juma Mwita","note":"Ne","esc":"\u0041sha","n":"5","who":"Zo)" "\xc3\xa9" R"("},
        {"id":"c3","name":"Neema","n":[1]},
        {"id":"c4","name":"Juma","n":{"x":1}},
        {"id":"c5","name":"","n":true}])";
    const QList<QLatin1StringView> noted{QLatin1StringView("id"), QLatin1StringView("name"), QLatin1StringView("esc"),
                                         QLatin1StringView("n"), QLatin1StringView("gone"), QLatin1StringView("who")};
    std::optional<JsonRows> read = JsonRows::fromJsonList(json, noted);
    ASSERT_TRUE(read);
    JsonRows rows = *read;
    QList<QJsonObject> expected = decodedRecords(json);
    (void)rows.at(2); // decoded
    const QJsonObject laid{{"id", "c4"}, {"name", "Juma Laid"}, {"n", 7}};
    rows.replace(3, laid);
    expected.replace(3, laid);
    const QJsonObject added{{"id", "c6"}, {"name", "Added"}, {"note", "x"}};
    rows.append(added);
    expected.append(added);
    rows.appendFrom(*read, 0);
    expected.append(expected.at(0));

    const std::optional<JsonRows> other = JsonRows::fromJsonList(
        json, {QLatin1StringView("gone"), QLatin1StringView("n"), QLatin1StringView("esc"), QLatin1StringView("name")});
    ASSERT_TRUE(other);
    const QLatin1StringView names[] = {QLatin1StringView("id"),   QLatin1StringView("name"), QLatin1StringView("note"),
                                       QLatin1StringView("esc"),  QLatin1StringView("n"),    QLatin1StringView("nul"),
                                       QLatin1StringView("gone"), QLatin1StringView("missing"), QLatin1StringView("who")};
    for (const QLatin1StringView name : names) {
        const JsonRows::Key keys[] = {rows.key(name), read->key(name), other->key(name), JsonRows().key(name), name};
        for (const JsonRows::Key &key : keys) {
            for (qsizetype i = 0; i < rows.size(); ++i) {
                SCOPED_TRACE(std::string(name.data()) + " of row " + std::to_string(i));
                const QJsonValue value = expected.at(i).value(name);
                const QString text = valueText(value);
                EXPECT_EQ(rows.field(i, key), value);
                EXPECT_EQ(rows.text(i, key), text);
                const std::optional<QByteArrayView> plain = rows.plainText(i, key);
                EXPECT_EQ(plain, rows.plainText(i, name));
                if (plain) {
                    EXPECT_EQ(QString::fromUtf8(*plain), text);
                }
                const QByteArray latin1 = text.toLatin1();
                EXPECT_EQ(rows.isText(i, key, QLatin1StringView(latin1)), value.isString());
                EXPECT_FALSE(rows.isText(i, key, QLatin1StringView(latin1 + "x")));
            }
        }
    }
    // Plain texts are read from the bytes of the rows not decoded, short and long, noted or not.
    const auto plainOf = [&rows](qsizetype i, const char *name) {
        return rows.plainText(i, rows.key(QLatin1StringView(name)));
    };
    EXPECT_EQ(plainOf(0, "name"), std::optional<QByteArrayView>("Asha"));
    EXPECT_EQ(plainOf(1, "name"), std::optional<QByteArrayView>("Baraka Juma Mwita"));
    EXPECT_EQ(plainOf(0, "note"), std::optional<QByteArrayView>("longer than eight bytes"));
    EXPECT_EQ(plainOf(6, "id"), std::optional<QByteArrayView>("c1"));
    EXPECT_EQ(plainOf(4, "name"), std::optional<QByteArrayView>(""));
    for (const auto &[i, name] : {std::pair<qsizetype, const char *>{0, "esc"}, {1, "esc"}, {0, "n"}, {2, "name"},
                                  {3, "name"}, {5, "name"}, {0, "missing"}, {0, "gone"}})
        EXPECT_FALSE(plainOf(i, name)) << i << " " << name;
    EXPECT_FALSE(rows.isDecoded(0));
    EXPECT_FALSE(rows.isDecoded(1));
}

// Short texts of every length are compared from where their first bytes
// are noted, and numbers of every width are read eight digits at a time, at
// every place the bytes may put them: both as the decoder reads them.
TEST(JsonRows, TextsOfEveryLengthAndNumbersOfEveryWidthAreReadAsTheDecoderReadsThem)
{
    const QList<QLatin1StringView> noted{QLatin1StringView("t"), QLatin1StringView("n")};
    for (int pad = 0; pad < 8; ++pad) {
        const QByteArray key = "k" + QByteArray(pad, 'p');
        for (int length = 0; length <= 17; ++length) {
            const QByteArray text = QByteArray("abcdefghijklmnopq").left(length);
            const QByteArray json = "[{\"" + key + "\":1,\"t\":\"" + text + "\"}]";
            const std::optional<JsonRows> rows = JsonRows::fromJsonList(json, noted);
            ASSERT_TRUE(rows) << json.toStdString();
            EXPECT_EQ(rows->plainText(0, QLatin1StringView("t")), std::optional<QByteArrayView>(text)) << json.toStdString();
            EXPECT_TRUE(rows->isText(0, QLatin1StringView("t"), QLatin1StringView(text))) << json.toStdString();
            QByteArray other = text.isEmpty() ? QByteArray("x") : text;
            other.back() = 'Z';
            EXPECT_FALSE(rows->isText(0, QLatin1StringView("t"), QLatin1StringView(other))) << json.toStdString();
            EXPECT_FALSE(rows->isText(0, QLatin1StringView("t"), QLatin1StringView(text + "r"))) << json.toStdString();
            EXPECT_FALSE(rows->isDecoded(0));
        }
        for (int width = 1; width <= 20; ++width) {
            const QByteArray digits = QByteArray("98765432109876543210").left(width);
            // Numbers read in place, and bytes that are no number (or none
            // the list reads: it leaves them to the decoder).
            const QByteArray numbers[] = {digits, "-" + digits, digits + ".5", "0." + digits, digits + "e2", digits + "E-" + digits.left(2)};
            const QByteArray others[] = {"0" + digits, digits + ".", digits + "e", "-" + digits + "x", digits + ".e1", "+" + digits};
            for (const bool number : {true, false}) {
                for (const QByteArray &written : number ? QList<QByteArray>(std::begin(numbers), std::end(numbers))
                                                        : QList<QByteArray>(std::begin(others), std::end(others))) {
                    // The number last in its record, and followed by another field.
                    for (const QByteArray &after : {QByteArray(), QByteArray(",\"z\":true")}) {
                        const QByteArray json = "[{\"" + key + "\":\"v\",\"n\":" + written + after + "}]";
                        const QList<QJsonObject> expected = decodedRecords(json);
                        const std::optional<JsonRows> rows = JsonRows::fromJsonList(json, noted);
                        EXPECT_EQ(rows.has_value(), number) << json.toStdString();
                        if (rows) {
                            ASSERT_EQ(expected.size(), 1) << json.toStdString();
                            EXPECT_EQ(rows->field(0, QLatin1StringView("n")), expected.at(0).value("n")) << json.toStdString();
                        }
                    }
                }
            }
        }
    }
}

// Bytes that are not a JSON list of records are left to the decoder.
TEST(JsonRows, AnythingButAListOfRecordsIsNotReadInPlace)
{
    const QByteArray cases[] = {
        "",         "{}",          R"({"items":[]})",  "[1]",          R"(["a"])",       R"([{}, 2])",
        "[{},]",    "[{}",         "[{}] x",           R"([{"a":01}])", R"([{"a":1.}])", R"([{"a":tru}])",
        R"([{"a":"\x"}])", "[{\"a\":\"tab\there\"}]", R"([{"a" 1}])", R"([{"a":1,}])", R"([{a:1}])", "null",
    };
    for (const QByteArray &json : cases) {
        EXPECT_FALSE(JsonRows::fromJsonList(json)) << json.toStdString();
        // Bytes lent from elsewhere, followed by more text rather than a zero byte.
        const QByteArray longer = json + "}]";
        EXPECT_FALSE(JsonRows::fromJsonList(QByteArray::fromRawData(longer.constData(), json.size()))) << json.toStdString();
    }
}

// A space, or a byte that has no place there, put at every place of a list
// or in place of each of its bytes: it is read in place only when the
// decoder takes it, and then reads as the decoder reads it. Spaces between
// the parts of the list (which leave it what it was) are always read in
// place; a raw control character in a text, which the decoder lets by, is
// left to it.
TEST(JsonRows, ASpaceOrAStrayByteAtEveryPlaceIsTakenAsTheDecoderTakesIt)
{
    const QByteArray list = R"([{"id":"a","n":-1.5,"h":[{"x":2},"t",[]],"o":{"k":null},"e":{}},{"id":"b\"c"}])";
    const QJsonDocument original = QJsonDocument::fromJson(list);
    const QList<QLatin1StringView> noted{QLatin1StringView("id"), QLatin1StringView("n")};
    for (qsizetype at = 0; at <= list.size(); ++at) {
        for (const QByteArray inserted : {" ", "\t", "\n", "\r", "  \n ", "\x01", "x", ",", ":", "\x0c"})
        for (const qsizetype replaced : {0, 1}) {
            if (at + replaced > list.size())
                continue;
            const QByteArray json = list.left(at) + inserted + list.mid(at + replaced);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(json, &error);
            bool records = error.error == QJsonParseError::NoError && document.isArray();
            for (const QJsonValue &row : document.array())
                records = records && row.isObject();
            const bool spaces = inserted.trimmed().isEmpty() && document == original;
            const std::optional<JsonRows> rows = JsonRows::fromJsonList(json, noted);
            if (spaces) {
                ASSERT_TRUE(rows) << json.toStdString();
            }
            if (!rows)
                continue;
            ASSERT_TRUE(records) << json.toStdString();
            const QJsonArray expected = document.array();
            ASSERT_EQ(rows->size(), expected.size()) << json.toStdString();
            for (qsizetype i = 0; i < expected.size(); ++i) {
                for (const char *key : {"id", "n", "h", "o"})
                    EXPECT_EQ(rows->field(i, QLatin1StringView(key)), expected.at(i).toObject().value(key)) << json.toStdString();
            }
        }
    }
}

// A record is decoded when it is asked for, once for every copy of the list;
// records laid over the answer's and records moved keep their places.
TEST(JsonRows, ARecordIsDecodedOnlyWhenAskedForOnceForEveryCopy)
{
    QJsonArray list;
    for (int i = 0; i < 50; ++i)
        list.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"n", i}});
    const std::optional<JsonRows> rows = JsonRows::fromJsonList(QJsonDocument(list).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(rows);
    const JsonRows copy = *rows;
    EXPECT_EQ(rows->field(7, QLatin1StringView("id")), QJsonValue("r7"));
    EXPECT_FALSE(rows->isDecoded(7));
    EXPECT_EQ(copy.at(3).value("n"), QJsonValue(3));
    EXPECT_TRUE(rows->isDecoded(3)); // the copy decoded it for both
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(rows->isDecoded(i), i == 3) << i;

    JsonRows changed;
    changed.appendFrom(*rows, 10);
    changed.appendFrom(*rows, 20);
    changed.append(QJsonObject{{"id", "local"}});
    changed.replace(0, QJsonObject{{"id", "r10"}, {"n", 100}});
    changed.moveToFront(2);
    EXPECT_FALSE(rows->isDecoded(10));
    EXPECT_FALSE(rows->isDecoded(20));
    EXPECT_EQ(changed.toList(), (QList<QJsonObject>{QJsonObject{{"id", "local"}}, QJsonObject{{"id", "r10"}, {"n", 100}},
                                                     QJsonObject{{"id", "r20"}, {"n", 20}}}));
    EXPECT_TRUE(rows->sameListAs(copy));
    EXPECT_FALSE(rows->sameListAs(changed));
}

// Texts are read eight bytes at a time: an escape, the closing quote or a
// control character at any place of a long text is found where it is.
TEST(JsonRows, ATextsEndEscapesAndControlCharactersAreFoundAtEveryPlace)
{
    for (int at = 0; at < 24; ++at) {
        const QByteArray before(at, 'a');
        const QByteArray after(23 - at, 'z');
        const QByteArray escaped = "[{\"k\":\"" + before + "\\\"" + after + "\",\"n\":1}]";
        const std::optional<JsonRows> rows = JsonRows::fromJsonList(escaped);
        ASSERT_TRUE(rows) << at;
        EXPECT_EQ(rows->field(0, QLatin1StringView("k")).toString(), QString::fromLatin1(before + '"' + after)) << at;
        EXPECT_EQ(rows->field(0, QLatin1StringView("n")), QJsonValue(1)) << at;
        const QByteArray plain = "[{\"k\":\"" + before + after + "\",\"n\":2}]";
        ASSERT_TRUE(JsonRows::fromJsonList(plain)) << at;
        EXPECT_EQ(JsonRows::fromJsonList(plain)->text(0, QLatin1StringView("k")), QString::fromLatin1(before + after)) << at;
        const QByteArray control = "[{\"k\":\"" + before + '\x1f' + after + "\"}]";
        EXPECT_FALSE(JsonRows::fromJsonList(control)) << at;
        // Letters beyond Latin (bytes from 0x80 up) are plain.
        const QByteArray wide = "[{\"k\":\"" + before + "\xc3\xa9\xd8\xb3" + after + "\"}]";
        ASSERT_TRUE(JsonRows::fromJsonList(wide)) << at;
        EXPECT_EQ(JsonRows::fromJsonList(wide)->text(0, QLatin1StringView("k")),
                  QString::fromLatin1(before) + QString::fromUtf8("\xc3\xa9\xd8\xb3") + QString::fromLatin1(after))
            << at;
    }
}

// A list that is one member of an object is read in place in the pass that
// checks the whole object; anything the decoder would refuse, or a member
// that cannot be told for sure, is not read.
TEST(JsonRows, AListMemberOfAnObjectIsReadInPlaceWhenTheWholeObjectIsJson)
{
    struct Case {
        const char *json;
        int rows; // -1: not read in place
    };
    const Case cases[] = {
        {R"({"total": 3, "sales": [{"id": "a"}, {"id": "b"}], "note": "[\"x\"]"})", 2},
        {R"( { "sales" : [ ] } )", 0},
        {R"({"before": {"sales": [1]}, "sales": [{"id": "a"}]})", 1},
        {R"({"total": 3})", -1},                                  // missing
        {R"({"sales": [{"id": "a"}], "sales": []})", -1},         // written twice
        {R"({"sal\u0065s": [], "sales": [{"id": "a"}]})", -1},    // a name with an escape
        {R"({"sales": [1, 2]})", -1},                             // not records
        {R"({"sales": {"id": "a"}})", -1},                        // not a list
        {R"({"sales": [{"id": "a"}], "total": 01})", -1},         // another member is not JSON
        {R"({"sales": [{"id": "a"},], "total": 1})", -1},         // a trailing comma in the list
        {R"({"sales": [{"id": "a"}]} [])", -1},                   // something after the object
        {R"([{"sales": []}])", -1},                               // not an object
    };
    for (const Case &c : cases) {
        const QByteArray json(c.json);
        const std::optional<JsonRows::MemberRows> read = JsonRows::fromJsonMember(json, QLatin1StringView("sales"), {QLatin1StringView("id")});
        ASSERT_EQ(read.has_value(), c.rows >= 0) << c.json;
        if (!read)
            continue;
        EXPECT_EQ(read->rows.size(), c.rows) << c.json;
        const QByteArray list = json.mid(read->begin, read->end - read->begin);
        EXPECT_EQ(jsonValueFromUtf8(list).toArray().size(), c.rows) << c.json;
        for (qsizetype i = 0; i < read->rows.size(); ++i) {
            EXPECT_FALSE(read->rows.isDecoded(i)) << c.json;
            EXPECT_EQ(read->rows.at(i), jsonValueFromUtf8(list).toArray().at(i).toObject()) << c.json;
        }
    }
}

namespace {

// Whether a list read in pieces is the list the one pass reads of the same
// bytes: the same outcome, and the same records, fields and texts of every
// key (noted ones and others) read in place and decoded.
void expectReadAsOnePass(const std::optional<JsonRows> &pieces, const QByteArray &json, const QList<QLatin1StringView> &noted,
                         const std::string &context)
{
    const std::optional<JsonRows> whole = readJsonListInPieces(json, noted, {}).rows;
    ASSERT_EQ(pieces.has_value(), whole.has_value()) << context;
    if (!whole)
        return;
    ASSERT_EQ(pieces->size(), whole->size()) << context;
    const QLatin1StringView others[] = {QLatin1StringView("t"), QLatin1StringView("deep"), QLatin1StringView("missing")};
    for (qsizetype i = 0; i < whole->size(); ++i) {
        for (const QList<QLatin1StringView> &keys : {noted, QList<QLatin1StringView>(std::begin(others), std::end(others))}) {
            for (const QLatin1StringView key : keys) {
                EXPECT_EQ(pieces->field(i, key), whole->field(i, key)) << context << " " << i << " " << key.data();
                EXPECT_EQ(pieces->plainText(i, key), whole->plainText(i, key)) << context << " " << i << " " << key.data();
            }
        }
        EXPECT_EQ(pieces->at(i), whole->at(i)) << context << " " << i;
    }
}

} // namespace

// A list cut into pieces read on threads of their own reads as the one pass
// reads it, wherever the cuts fall: record starts guessed in a text (a
// record opening with no key is guessed after any "},"), in a nested list
// of records opening as the list's own, between spaces and line breaks;
// bytes that are not JSON past a cut, a list cut short, nesting at and past
// the deepest the decoder takes.
TEST(JsonRows, AListReadInPiecesIsTheListTheOnePassReads)
{
    const QByteArray nested = QByteArray(499, '[') + QByteArray(499, ']');
    const QByteArray tooDeep = QByteArray(501, '[') + QByteArray(501, ']');
    const QByteArray cases[] = {
        R"([{"id":"a","t":"x},{\"id\":\"fake\"},{"},{"id":"b","t":"}, {\"id\": 1}"},{"id":"c","t":"\\"},{"id":"d"}])",
        R"([{},{"t":"},{},{"},{"t":"a\"},{\"b"},{},{"t":"}, {"}])",
        R"([{"id":"a","sub":[{"id":"x"},{"id":"y","t":"]"}],"o":{"id":{"id":"z"}}},{"id":"b","sub":[{"id":"w"},{"id":"v"}]},{"id":"c"}])",
        "[\n  {\n    \"id\": \"a\",\n    \"n\": 1\n  } ,\n  {\n    \"id\": \"b\",\n    \"n\": 2\n  },\r\n\t{\n    \"id\": \"c\"\n  }\n]\n ",
        R"([{"id":"only","n":[1,2,{"id":"x"}]}])",
        "[]",
        " [ ] ",
        R"([{"id":"a"},{"id":"b"},{"id":"c","n":01},{"id":"d"}])",
        R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d","t":"x)" "\x01" R"("}])",
        R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"},])",
        R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"}] x)",
        R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id")",
        R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"})",
        R"([{"id":"a"},{"id":"b","deep":)" + nested + R"(},{"id":"c"},{"id":"d"}])",
        R"([{"id":"a"},{"id":"b","deep":)" + tooDeep + R"(},{"id":"c"},{"id":"d"}])",
        R"([{"id":"a","deep":[[[{"id":"x"},{"id":"y"}]]]},{"id":"b"},{"id":"c"}])",
        R"([{"i\u0064":"a"},{"i\u0064":"b","id":"c"},{"id":"d"}])",
    };
    const QList<QLatin1StringView> noted{QLatin1StringView("id"), QLatin1StringView("n"), QLatin1StringView("sub")};
    for (const QByteArray &json : cases) {
        // One cut at every place, and cuts every few bytes.
        QList<QList<qsizetype>> splits;
        for (qsizetype at = 0; at < json.size(); ++at)
            splits.append(QList<qsizetype>{at});
        for (const qsizetype step : {2, 5, 9}) {
            QList<qsizetype> cuts;
            for (qsizetype at = step; at < json.size(); at += step)
                cuts.append(at);
            if (!cuts.isEmpty())
                splits.append(cuts);
        }
        for (const QList<qsizetype> &cuts : splits) {
            const std::string context = json.left(80).toStdString() + " cut at " + std::to_string(cuts.front());
            expectReadAsOnePass(readJsonListInPieces(json, noted, cuts).rows, json, noted, context);
        }
    }
}

// The records after each cut of a long list are read by other threads and
// taken, and the list read in pieces (cut as fromJsonList cuts it, or at
// chosen places) is the one the one pass reads.
TEST(JsonRows, TheRecordsOfALongListAreReadInPiecesOnOtherThreads)
{
    QJsonArray list;
    // Some megabytes, so that fromJsonList cuts them too.
    const QString note = QStringLiteral("},{\"id\":%1 ") + QString(200, QLatin1Char('n'));
    for (int i = 0; i < 24000; ++i) {
        QJsonArray history;
        for (int h = 0; h < i % 3; ++h)
            history.append(QJsonObject{{"id", QStringLiteral("h%1").arg(h)}, {"amount", h}});
        list.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"n", i}, {"t", note.arg(i)},
                                {"sub", history}});
    }
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    const QList<QLatin1StringView> noted{QLatin1StringView("id"), QLatin1StringView("n")};
    const std::optional<JsonRows> whole = readJsonListInPieces(json, noted, {}).rows;
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), list.size());
    const JsonListPieces cut = readJsonListInPieces(json, noted, {json.size() / 4, json.size() / 2, json.size() * 3 / 4});
    EXPECT_EQ(cut.taken, 3);
    expectReadAsOnePass(cut.rows, json, noted, "cut in four");
    expectReadAsOnePass(JsonRows::fromJsonList(json, noted), json, noted, "fromJsonList");
}

// A list whose first records are much longer than the rest holds more
// records than its first ones let one expect: read whole or in pieces, every
// record is still there, in its place, with its noted fields.
TEST(JsonRows, AListOfShorterRecordsThanItsFirstIsReadWhole)
{
    QJsonArray list;
    for (int i = 0; i < 200; ++i)
        list.append(QJsonObject{{"id", QStringLiteral("long%1").arg(i)}, {"t", QString(2000, QLatin1Char('x'))}});
    for (int i = 0; i < 20000; ++i)
        list.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"n", i}});
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    const QList<QLatin1StringView> noted{QLatin1StringView("id"), QLatin1StringView("n")};
    const QList<qsizetype> cuts[] = {{}, {json.size() / 4, json.size() / 2, json.size() * 3 / 4}};
    for (const QList<qsizetype> &cut : cuts) {
        SCOPED_TRACE(cut.size());
        const JsonListPieces read = readJsonListInPieces(json, noted, cut);
        EXPECT_EQ(read.taken, cut.size());
        ASSERT_TRUE(read.rows);
        ASSERT_EQ(read.rows->size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonObject record = list.at(i).toObject();
            ASSERT_EQ(read.rows->plainText(i, QLatin1StringView("id")), record.value("id").toString().toUtf8()) << i;
            ASSERT_EQ(read.rows->field(i, QLatin1StringView("n")), record.value("n")) << i;
            if (i % 97 == 0 || i == list.size() - 1) {
                ASSERT_EQ(read.rows->at(i), record) << i;
            }
        }
    }
}

// The first records of a list are read alone, as the whole list's pass reads
// them (the same records, the same fields of the keys noted): the bytes
// after them are not checked, the bytes among them are.
TEST(JsonRows, TheFirstRecordsOfAListAreReadAsTheWholePassReadsThem)
{
    const QByteArray three = R"([{"id":"a","name":"Asha","n":1},{"id":"b","name":"B\u00e9","n":2.5},{"id":"c","n":[3]}])";
    struct Case {
        const char *name;
        QByteArray json;
        qsizetype count;
        QStringList ids; // empty with `read` false: nothing
        bool read;
    };
    const Case cases[] = {
        {"fewer than asked", three, 5, {"a", "b", "c"}, true},
        {"exactly as many", three, 3, {"a", "b", "c"}, true},
        {"more than asked", three, 2, {"a", "b"}, true},
        {"an empty list", " [ ] ", 2, {}, true},
        {"spaces among them", " [ {\"id\" : \"a\"} ,\n {\"id\":\"b\"} , {\"id\":\"c\"} ] ", 2, {"a", "b"}, true},
        {"a record not JSON among them", R"([{"id":"a"},{"id":"b",},{"id":"c"}])", 2, {}, false},
        {"a value not a record among them", R"([{"id":"a"},5,{"id":"c"}])", 2, {}, false},
        {"no list", R"({"id":"a"})", 2, {}, false},
        {"a record not JSON after them", R"([{"id":"a"},{"id":"b"},{"id":"c",},{"id":"d"}])", 2, {"a", "b"}, true},
        {"a cut list after them", R"([{"id":"a"},{"id":"b"}, {"id":)", 2, {"a", "b"}, true},
        {"bytes not JSON right after them", R"([{"id":"a"},{"id":"b"}x)", 2, {"a", "b"}, true},
        {"bytes after a whole shorter list", R"([{"id":"a"}] x)", 2, {}, false},
    };
    const QList<QLatin1StringView> keys{QLatin1StringView("id"), QLatin1StringView("name")};
    const QLatin1StringView fields[] = {QLatin1StringView("id"), QLatin1StringView("name"), QLatin1StringView("n")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JsonRows> whole = JsonRows::fromJsonList(three, keys);
        ASSERT_TRUE(whole);
        const std::optional<JsonRows> first = JsonRows::firstOfJsonList(c.json, c.count, keys);
        ASSERT_EQ(first.has_value(), c.read);
        if (!first)
            continue;
        ASSERT_EQ(first->size(), c.ids.size());
        for (qsizetype i = 0; i < first->size(); ++i) {
            EXPECT_EQ(first->text(i, QLatin1StringView("id")), c.ids.at(i));
            if (c.json != three)
                continue;
            // Each field read as the whole pass reads it, before and after the record is decoded.
            for (const QLatin1StringView key : fields) {
                EXPECT_EQ(first->field(i, key), whole->field(i, key)) << key.data();
                EXPECT_EQ(first->plainText(i, key), whole->plainText(i, key)) << key.data();
                EXPECT_EQ(first->isText(i, key, QLatin1StringView("Asha")), whole->isText(i, key, QLatin1StringView("Asha")));
            }
            EXPECT_EQ(first->at(i), whole->at(i));
        }
    }
}

namespace {

// A list of `count` records with texts of every kind (escaped, long, short),
// nested values, a key missing from some records and one written twice in
// others.
QByteArray savedIndexList(int count)
{
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            json += i % 5 == 0 ? ",\n " : ",";
        json += "{\"id\":\"r" + QByteArray::number(i) + "\",\"n\":" + QByteArray::number(i * 7 - 3);
        if (i % 3 != 0)
            json += ",\"t\":\"line\\n" + QByteArray(i % 40, 'y') + " \\u00e9\\\"q\\\"\"";
        if (i % 4 == 1)
            json += ",\"deep\":{\"id\":\"inner\",\"list\":[1,{\"t\":\"x\"},[null,true]]}";
        if (i % 7 == 2)
            json += ",\"n\":\"again\"";
        json += ",\"name\":\"Tenant " + QByteArray::number(i) + "\"}";
    }
    return json + "]";
}

// The slots of a saved index lie at its end, one per record, each where its
// record lies (two 32-bit offsets) and then 16 bytes per noted key: where
// the value begins (32 bits), its size (28 bits) and how it was found (2
// bits, 1 for found), two flags, then a text's first bytes.
struct SavedSlots {
    qsizetype keys;
    qsizetype records;
    qsizetype stride() const { return 8 + 16 * keys; }
    qsizetype slotAt(const QByteArray &saved, qsizetype record) const
    {
        return saved.size() - (records - record) * stride();
    }
    static quint32 word(const QByteArray &saved, qsizetype at)
    {
        quint32 value;
        std::memcpy(&value, saved.constData() + at, sizeof value);
        return value;
    }
    static void setWord(QByteArray &saved, qsizetype at, quint32 value)
    {
        std::memcpy(saved.data() + at, &value, sizeof value);
    }
};

// A copy of bytes that ends right before a page nothing may read (where
// the system allows it): a read past their end stops the test.
class FencedBytes {
public:
    explicit FencedBytes(const QByteArray &bytes)
    {
#if defined(__linux__)
        const auto page = qsizetype(sysconf(_SC_PAGESIZE));
        m_mapped = (bytes.size() + page - 1) / page * page + page;
        void *map = mmap(nullptr, size_t(m_mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED) {
            m_map = static_cast<char *>(map);
            char *fence = m_map + m_mapped - page;
            mprotect(fence, size_t(page), PROT_NONE);
            std::memcpy(fence - bytes.size(), bytes.constData(), size_t(bytes.size()));
            m_bytes = QByteArray::fromRawData(fence - bytes.size(), bytes.size());
            return;
        }
#endif
        m_bytes = bytes;
    }
    ~FencedBytes()
    {
#if defined(__linux__)
        if (m_map)
            munmap(m_map, size_t(m_mapped));
#endif
    }
    FencedBytes(const FencedBytes &) = delete;
    FencedBytes &operator=(const FencedBytes &) = delete;
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    char *m_map = nullptr;
    qsizetype m_mapped = 0;
};

// Reads every row, field, text and record of rows read from a saved index
// (whatever it held): nothing may be read outside the bytes or the index.
void readEverything(const JsonRows &rows)
{
    const QLatin1StringView keys[] = {QLatin1StringView("id"), QLatin1StringView("n"), QLatin1StringView("t"),
                                      QLatin1StringView("name"), QLatin1StringView("deep")};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (const QLatin1StringView key : keys) {
            (void)rows.field(i, key);
            (void)rows.text(i, key);
            (void)rows.plainText(i, key);
            (void)rows.isText(i, key, QLatin1StringView("Tenant 1 and more"));
            (void)rows.isPlainText(i, key, "r1");
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        (void)rows.at(i);
}

} // namespace

// The rows read from a saved index of a list are the rows the list's own
// reading gives: every record, field and text, noted or not, read in place
// and decoded; for short lists and lists read in pieces, keys asked twice,
// records with escapes, nested values, missing and repeated keys.
TEST(JsonRows, RowsReadFromASavedIndexAreTheRowsOfTheListsOwnReading)
{
    struct Case {
        const char *name;
        QByteArray json;
        QList<qsizetype> cuts;
    };
    const QByteArray longer = savedIndexList(400);
    const Case cases[] = {
        {"an empty list", " [ ] ", {}},
        {"one record", savedIndexList(1), {}},
        {"a short list", savedIndexList(30), {}},
        {"a list read in pieces", longer, {longer.size() / 4, longer.size() / 2, longer.size() * 3 / 4}},
        {"a list cut in a text", savedIndexList(40), {17, 301, 302, 900}},
    };
    const QList<QLatin1StringView> asked[] = {
        {},
        {QLatin1StringView("id"), QLatin1StringView("n"), QLatin1StringView("t")},
        {QLatin1StringView("name"), QLatin1StringView("id"), QLatin1StringView("name"), QLatin1StringView("deep")},
    };
    for (const Case &c : cases) {
        for (const QList<QLatin1StringView> &keys : asked) {
            const std::string context = std::string(c.name) + " with " + std::to_string(keys.size()) + " keys";
            const std::optional<JsonRows> read = readJsonListInPieces(c.json, keys, c.cuts).rows;
            ASSERT_TRUE(read) << context;
            const std::optional<QByteArray> saved = read->savedIndex();
            ASSERT_TRUE(saved) << context;
            const std::optional<JsonRows> restored = JsonRows::fromSavedIndex(c.json, keys, *saved);
            ASSERT_TRUE(restored) << context;
            expectReadAsOnePass(restored, c.json, keys, context);
            // The keys as the list notes them (each once) read the same index.
            QList<QLatin1StringView> once;
            for (const QLatin1StringView key : keys) {
                if (!once.contains(key))
                    once.append(key);
            }
            EXPECT_TRUE(JsonRows::fromSavedIndex(c.json, once, *saved)) << context;
            // Rows read from an index give the same index again.
            EXPECT_EQ(restored->savedIndex(), saved) << context;
        }
    }
}

// An index that is not one of these bytes with these keys, or that is cut,
// damaged or out of place anywhere, gives nothing.
TEST(JsonRows, ASavedIndexOfOtherBytesOrKeysOrDamagedGivesNothing)
{
    const QByteArray json = savedIndexList(12);
    const QList<QLatin1StringView> keys{QLatin1StringView("id"), QLatin1StringView("t")};
    const std::optional<JsonRows> rows = JsonRows::fromJsonList(json, keys);
    ASSERT_TRUE(rows);
    const QByteArray saved = *rows->savedIndex();
    const SavedSlots layout{keys.size(), rows->size()};
    // The first record's first noted field ("id") and the second record.
    const qsizetype first = layout.slotAt(saved, 0);
    const qsizetype second = layout.slotAt(saved, 1);
    const qsizetype idField = first + 8;
    const auto changed = [&saved](auto change) {
        QByteArray damaged = saved;
        change(damaged);
        return damaged;
    };
    QByteArray otherBytes = json;
    otherBytes.replace("\"r0\"", "\"s0\"");
    ASSERT_EQ(otherBytes.size(), json.size());
    struct Case {
        const char *name;
        QByteArray json;
        QList<QLatin1StringView> keys;
        QByteArray saved;
    };
    const Case cases[] = {
        {"other bytes of the same size", otherBytes, keys, saved},
        {"the bytes and a space", json + " ", keys, saved},
        {"other keys", json, {QLatin1StringView("id"), QLatin1StringView("n")}, saved},
        {"the keys in another order", json, {QLatin1StringView("t"), QLatin1StringView("id")}, saved},
        {"fewer keys", json, {QLatin1StringView("id")}, saved},
        {"nothing", json, keys, QByteArray()},
        {"only the head", json, keys, saved.left(40)},
        {"cut by a byte", json, keys, saved.chopped(1)},
        {"cut by a record", json, keys, saved.chopped(layout.stride())},
        {"a record too many", json, keys, saved + saved.right(layout.stride())},
        {"another format", json, keys, changed([](QByteArray &s) { s[0] = char(s[0] ^ 1); })},
        {"another version", json, keys, changed([](QByteArray &s) { s[4] = char(s[4] + 1); })},
        {"a record begins past the bytes", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, first, quint32(json.size() + 4)); })},
        {"a record ends past the bytes", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, first + 4, quint32(json.size() + 1)); })},
        {"a record begins off its brace", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, first, SavedSlots::word(s, first) + 1); })},
        {"a record ends off its brace", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, first + 4, SavedSlots::word(s, first + 4) - 1); })},
        {"a record ending where it begins", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, first + 4, SavedSlots::word(s, first)); })},
        {"records out of order", json, keys, changed([&](QByteArray &s) {
             const QByteArray one = s.mid(first, layout.stride());
             s.replace(first, layout.stride(), s.mid(second, layout.stride()));
             s.replace(second, layout.stride(), one);
         })},
        {"a field begins before its record", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, idField, SavedSlots::word(s, first)); })},
        {"a field runs past its record", json, keys, changed([&](QByteArray &s) {
             SavedSlots::setWord(s, idField + 4, SavedSlots::word(s, idField + 4) | 0x0fffffffu);
         })},
        {"a field in the next record", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, idField, SavedSlots::word(s, second) + 2); })},
        {"a field found in no known way", json, keys,
         changed([&](QByteArray &s) { SavedSlots::setWord(s, idField + 4, SavedSlots::word(s, idField + 4) | 0x30000000u); })},
    };
    ASSERT_TRUE(JsonRows::fromSavedIndex(json, keys, saved));
    for (const Case &c : cases) {
        ASSERT_FALSE(c.json == json && c.keys == keys && c.saved == saved) << c.name;
        EXPECT_FALSE(JsonRows::fromSavedIndex(c.json, c.keys, c.saved)) << c.name;
    }
}

// Whatever byte of a saved index is damaged, in whatever way, the index
// gives nothing or rows that read nothing outside the bytes and the index:
// both end right before a page nothing may read (and a checking build
// tells any other read outside them).
TEST(JsonRows, ASavedIndexDamagedAnywhereReadsNothingOutOfBounds)
{
    const FencedBytes json(savedIndexList(6));
    const QList<QLatin1StringView> keys{QLatin1StringView("id"), QLatin1StringView("t"), QLatin1StringView("name")};
    const QByteArray saved = *JsonRows::fromJsonList(json.bytes(), keys)->savedIndex();
    int read = 0;
    for (qsizetype at = 0; at < saved.size(); ++at) {
        for (const char flip : {char(0x01), char(0x04), char(0x10), char(0x80), char(0xff)}) {
            QByteArray damaged = saved;
            damaged[at] = char(damaged[at] ^ flip);
            const FencedBytes fenced(damaged);
            const std::optional<JsonRows> rows = JsonRows::fromSavedIndex(json.bytes(), keys, fenced.bytes());
            if (!rows)
                continue;
            ++read;
            readEverything(*rows);
        }
    }
    // Damage in a text's first bytes, say, leaves an index that still fits.
    EXPECT_GT(read, 0);
}

// Only the rows that are exactly a whole list read from bytes have an index
// to save: not rows laid over, added to, moved or replaced, nor a plain
// list, the first records of a list, or a list in an object.
TEST(JsonRows, OnlyAWholeListReadFromBytesHasASavedIndex)
{
    const QByteArray json = savedIndexList(5);
    const QList<QLatin1StringView> keys{QLatin1StringView("id")};
    const JsonRows whole = *JsonRows::fromJsonList(json, keys);
    const auto changed = [&whole](auto change) {
        JsonRows rows = whole;
        change(rows);
        return rows;
    };
    const std::pair<const char *, JsonRows> cases[] = {
        {"a record replaced", changed([](JsonRows &rows) { rows.replace(1, QJsonObject{{"id", "x"}}); })},
        {"a record added", changed([](JsonRows &rows) { rows.append(QJsonObject{{"id", "x"}}); })},
        {"a record of the list added again", changed([&whole](JsonRows &rows) { rows.appendFrom(whole, 0); })},
        {"a record put in another's place", changed([&whole](JsonRows &rows) { rows.replaceFrom(0, whole, 1); })},
        {"a record moved to the front", changed([](JsonRows &rows) { rows.moveToFront(2); })},
        {"records picked from the list", changed([&whole](JsonRows &rows) {
             rows = JsonRows();
             for (qsizetype i = 1; i < whole.size(); ++i)
                 rows.appendFrom(whole, i);
         })},
        {"a plain list", JsonRows(QList<QJsonObject>{QJsonObject{{"id", "r0"}}})},
        {"the first records of a list", *JsonRows::firstOfJsonList(json, 2, keys)},
        {"a list in an object", JsonRows::fromJsonMember("{\"rows\":" + json + "}", QLatin1StringView("rows"), keys)->rows},
    };
    EXPECT_TRUE(whole.savedIndex());
    EXPECT_TRUE(changed([&whole](JsonRows &rows) { rows.replaceFrom(1, whole, 1); }).savedIndex())
        << "a record put back in its own place";
    for (const auto &[name, rows] : cases)
        EXPECT_FALSE(rows.savedIndex()) << name;
}
