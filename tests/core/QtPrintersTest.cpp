// A failed expectation on a Qt value prints the value as text (support/QtPrinters.h),
// so a mismatch reads as the two texts that differ, not as their bytes.

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(QtPrinters, TextsPrintAsQuotedUtf8WithTheInvisibleMarksShown)
{
    // The expected texts are escaped twice, once by the printer and once as C++ literals:
    // "\"a\\nb\\tc\"" stands for a quoted text in which the line break reads as a backslash and an
    // n. A null QString prints like an empty one.
    const struct Case {
        const char *name;
        QString text;
        std::string printed;
    } cases[] = {
        {"plain", QStringLiteral("Paid & locked"), "\"Paid & locked\""},
        {"empty", QString(), "\"\""},
        {"Arabic", QStringLiteral("مدفوع"), "\"مدفوع\""},
        {"quote and backslash", QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {"line break and tab", QStringLiteral("a\nb\tc"), "\"a\\nb\\tc\""},
        {"control character", QString(QChar(0x01)), "\"\\x01\""},
        {"isolates around a number", QStringLiteral("\u20681,200\u2069"), "\"\\u20681,200\\u2069\""},
        {"no-break space", QStringLiteral("TSh\u00a05"), "\"TSh\\u00A05\""},
        {"outside the basic plane", QString::fromUcs4(U"\U0001F600"), "\"\U0001F600\""},
    };
    for (const Case &c : cases) {
        // All rows share one expectation, so the trace tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(::testing::PrintToString(c.text), c.printed);
    }
}

TEST(QtPrinters, BytesListsAndJsonPrintAsText)
{
    // The values differ in type, so each is printed while the table is built and the loop compares
    // plain strings. The length 3 is passed with the "other bytes" row because a zero byte would
    // otherwise end the text early.
    const struct Case {
        const char *name;
        std::string printed;
        std::string expected;
    } cases[] = {
        {"UTF-8 bytes", ::testing::PrintToString(QByteArray("ok \xd9\x85")), "\"ok \xd9\x85\""},
        {"other bytes", ::testing::PrintToString(QByteArray("a\xff\x00", 3)), "\"a\\xFF\\x00\""},
        {"text list", ::testing::PrintToString(QStringList{"a", "b"}), "{ \"a\", \"b\" }"},
        {"empty list", ::testing::PrintToString(QStringList()), "{}"},
        {"character", ::testing::PrintToString(QChar(u'1')), "'1' (U+31)"},
        {"JSON text", ::testing::PrintToString(QJsonValue(QStringLiteral("x"))), "\"x\""},
        {"JSON number", ::testing::PrintToString(QJsonValue(2.5)), "2.5"},
        {"JSON null", ::testing::PrintToString(QJsonValue(QJsonValue::Null)), "null"},
        {"JSON object", ::testing::PrintToString(QJsonObject{{"id", 1}}), "{\"id\":1}"},
        {"JSON array", ::testing::PrintToString(QJsonArray{1, "a"}), "[1,\"a\"]"},
        {"date", ::testing::PrintToString(QDate(2024, 3, 6)), "2024-03-06"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.printed, c.expected);
    }
}

TEST(QtPrinters, AFailedTextComparisonNamesBothTexts)
{
    // Passes only if the inner comparison fails exactly once, without aborting, and its message
    // contains the given text.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Paid"), QStringLiteral("Unpaid")), "\"Unpaid\"");
    // The spaces inside the braces come from the printed list, as the source text of the
    // comparison has none there.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringList{"Paid"}, QStringList{"Unpaid"}), "{ \"Paid\" }");
}

} // namespace
