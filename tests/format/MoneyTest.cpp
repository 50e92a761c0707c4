#include "core/Money.h"
#include "core/FigureText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

using namespace kivo;

TEST(Money, FormatMoneyReadsNumbersNumericTextAndNothingElse)
{
    struct Case {
        QJsonValue amount;
        const char *expected;
    };
    const Case cases[] = {
        {1500, "TZS 1,500"},
        {1234.567, "TZS 1,234.57"},
        {QStringLiteral("12.50"), "TZS 12.5"},
        {QStringLiteral(" 7 "), "TZS 7"},
        {QStringLiteral("2.5e3"), "TZS 2,500"},
        {1234567890.1, "TZS 1,234,567,890.1"},
        {-12.5, "TZS -12.5"},
        {-0.001, "TZS 0"}, // rounds to zero without a sign
        {0.005, "TZS 0.01"},
        {1.005, "TZS 1.01"},
        {2.675, "TZS 2.68"},
        {-2.675, "TZS -2.68"},
        {QStringLiteral("1,234"), "TZS 0"}, // already grouped text is not a number
        {QJsonValue(), "TZS 0"},
        {QStringLiteral(""), "TZS 0"},
        {QStringLiteral("abc"), "TZS 0"},
        {QStringLiteral("inf"), "\u2014"}, // no number: shown as missing
        {true, "TZS 0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatMoney(QStringLiteral("TZS"), c.amount), QString::fromUtf8(c.expected)) << c.expected;
        // A number written without a JSON value reads the same.
        if (c.amount.isDouble()) {
            EXPECT_EQ(formatMoneyNumber(QStringLiteral("TZS"), c.amount.toDouble()), QString::fromUtf8(c.expected))
                << c.expected;
        }
    }
    EXPECT_EQ(formatMoneyNumber(QStringLiteral("TZS"), std::numeric_limits<double>::quiet_NaN()), QStringLiteral("\u2014"));
    EXPECT_EQ(formatMoneyNumber(QStringLiteral("TZS"), -std::numeric_limits<double>::infinity()), QStringLiteral("\u2014"));
    EXPECT_EQ(formatMoneyNumber(QString(), 1234.5), QStringLiteral("1,234.5"));
}

// Amounts keep their cents as written, from half cents to 2^53 cents: the
// rounding works on the decimal digits, not on a scaled double.
TEST(Money, CentsStayExactUpTo2Pow53Cents)
{
    struct Case {
        double amount;
        const char *expected;
    };
    const Case cases[] = {
        {0.005, "0.01"},
        {1.005, "1.01"},
        {2.675, "2.68"},
        {0.125, "0.13"},
        {-0.125, "-0.13"},
        {1e12 + 0.004, "1,000,000,000,000"},
        {1e12 + 0.005, "1,000,000,000,000.01"},
        {2.5e14 + 0.25, "250,000,000,000,000.25"},
        {7e13 + 0.99, "70,000,000,000,000.99"},
        {-(7e13 + 0.99), "-70,000,000,000,000.99"},
        {90071992547409.92, "90,071,992,547,409.92"},
        {99999999999.995, "100,000,000,000"},
        {1e21, "1,000,000,000,000,000,000,000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatAmount(c.amount), QString::fromUtf8(c.expected)) << c.expected;
    EXPECT_EQ(formatMoney(QStringLiteral("IRR"), 2.5e14 + 0.25), QStringLiteral("IRR 250,000,000,000,000.25"));
    // Beyond 2^46 a double no longer tells every cent apart (90000000000000.98
    // and .99 are one double); an amount written as decimal text keeps them.
    const std::pair<const char *, const char *> texts[] = {
        {"90000000000000.99", "90,000,000,000,000.99"},
        {"-90000000000000.995", "-90,000,000,000,001"},
        {"90071992547409.91", "90,071,992,547,409.91"},
        {" 0001.005 ", "1.01"},
        {"-0.004", "0"},
        {"123456789012345678901234.5", "123,456,789,012,345,678,901,234.5"},
    };
    for (const auto &[text, expected] : texts)
        EXPECT_EQ(formatAmount(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
    // Before the business's currency is known an amount carries no code.
    EXPECT_EQ(formatMoney(QString(), 20000), QStringLiteral("20,000"));
}

TEST(Money, DecimalsRoundHalfAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char *expected;
    };
    const Case cases[] = {
        {6.25, 1, "6.3"},     {-6.25, 1, "-6.3"}, {6.2, 1, "6.2"},         {6.0, 1, "6"},
        {0.05, 1, "0.1"},     {12345.5, 0, "12,346"}, {999.995, 2, "1,000"}, {1e18, 2, "1,000,000,000,000,000,000"},
        // Whole numbers on both sides of 2^53, where every integer stops being exact.
        {-0.0, 2, "0"},       {999, 2, "999"},    {-1000, 2, "-1,000"},    {-1234567, 0, "-1,234,567"},
        {9007199254740991.0, 2, "9,007,199,254,740,991"}, {-9007199254740991.0, 2, "-9,007,199,254,740,991"},
        {9007199254740992.0, 2, "9,007,199,254,740,992"}, {9007199254740994.0, 2, "9,007,199,254,740,994"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatDecimal(c.value, c.decimals), QString::fromUtf8(c.expected)) << c.value << " / " << c.decimals;
}

TEST(Money, ParseAmountReadsFieldText)
{
    struct Case {
        QJsonValue value;
        double expected;
    };
    const Case cases[] = {
        {QStringLiteral("1,234.50"), 1234.5},
        {QStringLiteral(" 7 "), 7},
        {QStringLiteral("1,234,567"), 1234567},
        {QStringLiteral("-3.5"), -3.5},
        {42.25, 42.25},
        {QStringLiteral(""), 0},
        {QStringLiteral("ten"), 0},
        {QStringLiteral("12abc"), 0},
        {QJsonValue(), 0},
        {QJsonValue(QJsonValue::Undefined), 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(parseAmount(c.value), c.expected) << c.value.toVariant().toString().toStdString();
}

TEST(Money, MoneyInputRegroupsKeepsThePointAndRefusesTheRest)
{
    struct Case {
        const char *typed;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {"1234", QStringLiteral("1,234")},
        {"1,234.", QStringLiteral("1,234.")},
        {"1,234.5", QStringLiteral("1,234.5")},
        {"1234567.89", QStringLiteral("1,234,567.89")},
        {".", QStringLiteral("0.")},
        {".5", QStringLiteral("0.5")},
        {"007", QStringLiteral("7")},
        {"1,2,3", QStringLiteral("123")},
        {"", QStringLiteral("")},
        {",", QStringLiteral(",")}, // only commas: left as typed
        {"1,234.567", std::nullopt}, // a third decimal
        {"12a", std::nullopt},
        {"1.2.3", std::nullopt},
        {"-5", std::nullopt},
        {"1 000", std::nullopt},
        {"\u0663", std::nullopt}, // digits of other scripts are not accepted
        {"99999999999999999999", std::nullopt}, // too large to hold: refused, not turned into 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatMoneyInput(QString::fromUtf8(c.typed)), c.shown) << c.typed;
}

// A count or figure no business could have reads as missing on a card, as
// one that is no number does; real figures read as themselves.
TEST(CardFigureText, FiguresNoBusinessHasAreMissing)
{
    const QString missing = QStringLiteral("\u2014");
    const std::pair<QJsonValue, QString> cases[] = {
        {QJsonValue(12), "12"},
        {QJsonValue("7"), "7"},
        {QJsonValue(999999999999999.0), "999999999999999"},
        {QJsonValue(1e15), missing},
        {QJsonValue(1e308), missing},
        {QJsonValue(-1e308), missing},
        {QJsonValue("Infinity"), missing},
        {QJsonValue("NaN"), missing},
        {QJsonValue("1e308"), missing},
        {QJsonValue(), "0"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(cardFigureText(value), text) << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// One rule decides which figures a business could have; money and counts
// shown from a server answer follow it, so a 309-digit "1e308" or an
// "Infinity" reads as missing wherever it is shown, and real figures, to the
// largest a business has, read as themselves.
TEST(BusinessFigure, FiguresNoBusinessCouldHaveAreShownAsMissing)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QString missing = QStringLiteral("\u2014");
    const QString digits309 = QStringLiteral("1") + QString(308, QLatin1Char('0'));
    struct Case {
        QJsonValue value;
        bool impossible;
        QString money;  // formatMoney("TZS", value)
        QString figure; // figureText(value)
    };
    const Case cases[] = {
        {QJsonValue(1e308), true, missing, missing},
        {QJsonValue(-1e308), true, missing, missing},
        {QJsonValue(inf), true, missing, missing},
        {QJsonValue(-inf), true, missing, missing},
        {QJsonValue(std::numeric_limits<double>::quiet_NaN()), true, missing, missing},
        {QJsonValue("Infinity"), true, missing, missing},
        {QJsonValue("-Infinity"), true, missing, missing},
        {QJsonValue(" NaN "), true, missing, missing},
        {QJsonValue("1e308"), true, missing, missing},
        {QJsonValue(digits309), true, missing, missing},
        // Past what money and counts can hold: a double tells whole units
        // apart only below 2^53, cents far below.
        {QJsonValue(999999999999999999.0), true, missing, missing},
        {QJsonValue(1e15), true, missing, missing},
        {QJsonValue(-1e15), true, missing, missing},
        {QJsonValue(999999999999999.0), false, "TZS 999,999,999,999,999", "999999999999999"},
        {QJsonValue(-12000), false, "TZS -12,000", "-12000"},
        {QJsonValue(1500.5), false, "TZS 1,500.5", "1500.5"},
        {QJsonValue("42"), false, "TZS 42", "42"},
        {QJsonValue(0), false, "TZS 0", "0"},
        // Nothing sent, or no number at all, reads as nothing, as before.
        {QJsonValue(), false, "TZS 0", "0"},
        {QJsonValue("abc"), false, "TZS 0", "0"},
    };
    for (const Case &c : cases) {
        const std::string shown = QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).left(60).toStdString();
        SCOPED_TRACE(shown);
        EXPECT_EQ(isImpossibleFigure(c.value), c.impossible);
        EXPECT_EQ(formatMoney(QStringLiteral("TZS"), c.value), c.money);
        EXPECT_EQ(figureText(c.value), c.figure);
        EXPECT_EQ(cardFigureText(c.value), c.figure);
        if (c.value.isDouble()) {
            EXPECT_EQ(isBusinessFigure(c.value.toDouble()), !c.impossible);
            EXPECT_EQ(formatMoneyNumber(QStringLiteral("TZS"), c.value.toDouble()), c.money);
        }
    }
}
