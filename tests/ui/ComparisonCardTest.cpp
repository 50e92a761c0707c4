/*
 * Builds comparison cards from JSON-like values and checks what a user would see, hear and be
 * warned by. A metric passes through value formatting into labels found by object name, while its
 * change figure goes to a ComparisonChange that picks direction, arrow, colour and spoken text.
 * The tests cover period headings, odd or missing values, the reversed colours for costs, and the
 * parts that disappear when a value is null.
 */
#include "UiTestSupport.h"

#include "ui/Icons.h"
#include "ui/ReportComparisonCard.h"
#include "core/TextLookup.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// A missing label gives an empty string, so a test that expects text fails on the comparison
// instead of dereferencing null. Where absence itself is expected, the tests call findChild
// directly, since an empty label would look the same here.
QString labelText(const QWidget *row, const char *name)
{
    const auto *label = row->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

} // namespace

TEST(ReportComparisonCard, ShowsAFallWithItsPreviousValue)
{
    // The change is given, not worked out by the card: 1234.5 against 1000 would be a rise of
    // 23.45 percent, yet the given -7.26 must be shown as a fall.
    ReportComparisonCard card(QStringLiteral("yesterday"), QStringLiteral("TZS"),
                              {ReportComparisonMetric{"Sales", 1234.5, 1000, -7.26, true}}, QStringLiteral("en"));
    EXPECT_EQ(card.headingText(), QStringLiteral("Compared with the day before yesterday"));
    EXPECT_EQ(child<QLabel>(&card, QStringLiteral("comparisonExplanation"))->text(),
              QStringLiteral("The comparison range always has the same number of days."));
    // This has to be an ASSERT, because the next line indexes the first row.
    ASSERT_EQ(card.rows().size(), 1u);
    const QWidget *row = card.rows()[0];
    EXPECT_EQ(labelText(row, "comparisonLabel"), QStringLiteral("Sales"));
    EXPECT_EQ(labelText(row, "comparisonCurrent"), QStringLiteral("TZS 1,234.50"));
    EXPECT_EQ(labelText(row, "comparisonPrevious"), QStringLiteral("Previous: TZS 1,000.00"));

    auto *change = row->findChild<ComparisonChange *>();
    ASSERT_NE(change, nullptr);
    EXPECT_FALSE(change->isRise());
    EXPECT_EQ(change->color(), QColor("#D32F2F"));
    EXPECT_EQ(change->arrow()->iconName(), QStringLiteral("arrow_downward"));
    EXPECT_EQ(change->arrow()->iconColor(), QColor("#D32F2F"));
    EXPECT_EQ(change->arrow()->iconSize(), 15);
    // The sign is carried by the arrow and the word "Decreased", so both texts hold only the size.
    // The visible one is rounded to one decimal, 7.26 to 7.3, while the spoken one keeps the full
    // figure.
    EXPECT_EQ(change->text(), QStringLiteral("7.3%"));
    EXPECT_EQ(change->accessibleName(), QStringLiteral("Decreased 7.26 percent"));
    EXPECT_TRUE(card.dividers().empty());
}

TEST(ReportComparisonCard, PreviousPeriodNames)
{
    // "quarter" is a key without a name of its own and must get the same wording as "custom".
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"day", "previous day"},       {"yesterday", "day before yesterday"},
        {"week", "previous week"},     {"month", "previous month"},
        {"year", "previous year"},     {"custom", "previous equal-length range"},
        {"quarter", "previous equal-length range"},
    };
    for (const auto &[key, name] : cases) {
        ReportComparisonCard card(QString::fromLatin1(key), QStringLiteral("TZS"), {}, QStringLiteral("en"));
        EXPECT_EQ(card.headingText(), QStringLiteral("Compared with the ") + QString::fromLatin1(name)) << key;
    }
    // A card made before it has a place on a screen still speaks the language it is given.
    ReportComparisonCard swahili(QStringLiteral("month"), QStringLiteral("TZS"), {}, QStringLiteral("sw"));
    EXPECT_EQ(swahili.headingText(), QStringLiteral("Ikilinganishwa na mwezi uliotangulia"));
}

TEST(ReportComparisonCard, ValuesAreReadAndFormattedAsTheyCame)
{
    struct Case {
        QJsonValue value;
        bool money;
        const char *shown;
    };
    // Money always shows two decimals, while counts show at most two and drop those they don't
    // need. Text is trimmed and parsed, and anything unreadable, null or boolean counts as 0.
    // -0.004 rounds to zero and must lose its minus sign. 1000000.125 is held exactly in binary,
    // so it is a true half and shows that halves round up to .13.
    const std::vector<Case> cases = {
        {1234.5, true, "TZS 1,234.50"},
        {QStringLiteral("1234.5"), true, "TZS 1,234.50"},
        {QStringLiteral(" 99 "), true, "TZS 99.00"},
        {QStringLiteral("1,234"), true, "TZS 0.00"}, // grouping commas are not read
        {QJsonValue(), true, "TZS 0.00"},
        {-0.004, true, "TZS 0.00"},
        {1000000.125, true, "TZS 1,000,000.13"},
        {12, false, "12"},
        {2.5, false, "2.5"},
        {2.456, false, "2.46"},
        {1234, false, "1,234"},
        {QStringLiteral("n/a"), false, "0"},
        {true, false, "0"},
        // A figure no business has reads as missing, not as 309 digits.
        {1e308, true, "—"},
        {QStringLiteral("Infinity"), false, "—"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReportComparisonCard::formatValue(c.value, c.money, QStringLiteral("TZS")), QString::fromUtf8(c.shown))
            << c.shown;
    }
}

TEST(ReportComparisonCard, ChangeIndicatorDirectionTextAndReading)
{
    struct Case {
        QJsonValue change;
        bool rise;
        const char *text;
        const char *spoken;
    };
    // Zero and unreadable changes count as a rise. -0.05 rounds to 0.1 in the visible text, so it
    // stays a coloured fall and is not treated as no change.
    const std::vector<Case> cases = {
        {12.34, true, "12.3%", "Increased 12.34 percent"},
        {QStringLiteral("3"), true, "3.0%", "Increased 3.0 percent"},
        {0, true, "0.0%", "Increased 0.0 percent"},
        {QStringLiteral("n/a"), true, "0.0%", "Increased 0.0 percent"},
        {-0.05, false, "0.1%", "Decreased 0.05 percent"},
        {QStringLiteral("-25"), false, "25.0%", "Decreased 25.0 percent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ComparisonChange change(c.change);
        EXPECT_EQ(change.isRise(), c.rise);
        // No change to speak of is drawn muted, not as good news.
        const bool none = QString::fromLatin1(c.text) == QLatin1String("0.0%");
        // Whether a change is muted is decided by its rounded text, so the arrow can still point
        // up while the colour is grey.
        EXPECT_EQ(change.color(), none ? QColor("#757575") : c.rise ? QColor("#388E3C") : QColor("#D32F2F"));
        // For a cost a rise is the bad news.
        ComparisonChange cost(c.change, nullptr, FigureSense::LessIsBetter);
        // Only the red and green swap for a cost; the muted grey is the same in both senses.
        EXPECT_EQ(cost.color(), none ? QColor("#757575") : c.rise ? QColor("#D32F2F") : QColor("#388E3C"));
        EXPECT_EQ(change.arrow()->iconName(), c.rise ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"));
        EXPECT_EQ(change.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(change.accessibleName(), QString::fromLatin1(c.spoken));
    }
    // A change no business has (a 309-digit percentage) reads as missing.
    EXPECT_EQ(ComparisonChange(QJsonValue(1e308)).text(), QString(QChar(0x2014)));
}

TEST(ReportComparisonCard, AFigureWhereLessIsBetterTurnsItsColours)
{
    // Money out: a rise is bad news, a fall good news; the arrow still shows the way.
    const std::pair<double, const char *> cases[] = {{44.8, "#D32F2F"}, {-10, "#388E3C"}};
    for (const auto &[value, color] : cases) {
        SCOPED_TRACE(value);
        ComparisonChange change(QJsonValue(value), nullptr, FigureSense::LessIsBetter);
        // Direction follows the sign of the figure alone, whatever the sense of the colours.
        EXPECT_EQ(change.isRise(), value > 0);
        EXPECT_EQ(change.color(), QColor(color));
    }
}

TEST(ReportComparisonCard, OptionalPartsAndDividers)
{
    // Each row leaves out something different: units has neither previous value nor change,
    // expenses has no change, and balance has no previous value. A null must remove the widget,
    // not show it as 0.
    ReportComparisonCard card(QStringLiteral("month"), QStringLiteral("KES"),
                              {ReportComparisonMetric{"Booked units", 12, QJsonValue(), QJsonValue(), false},
                               ReportComparisonMetric{"Expenses", 300, 250, QJsonValue(), true},
                               ReportComparisonMetric{"Balance", 50, QJsonValue(), 4, true}},
                              QStringLiteral("en"));
    ASSERT_EQ(card.rows().size(), 3u);
    // Dividers stand between rows, so three rows have two.
    EXPECT_EQ(card.dividers().size(), 2u);
    const QWidget *units = card.rows()[0];
    EXPECT_EQ(labelText(units, "comparisonCurrent"), QStringLiteral("12"));
    EXPECT_EQ(units->findChild<QLabel *>(QStringLiteral("comparisonPrevious")), nullptr);
    EXPECT_EQ(units->findChild<ComparisonChange *>(), nullptr);
    const QWidget *expenses = card.rows()[1];
    EXPECT_EQ(labelText(expenses, "comparisonPrevious"), QStringLiteral("Previous: KES 250.00"));
    EXPECT_EQ(expenses->findChild<ComparisonChange *>(), nullptr);
    const QWidget *balance = card.rows()[2];
    EXPECT_EQ(balance->findChild<QLabel *>(QStringLiteral("comparisonPrevious")), nullptr);
    ASSERT_NE(balance->findChild<ComparisonChange *>(), nullptr);
    EXPECT_TRUE(balance->findChild<ComparisonChange *>()->isRise());

    ReportComparisonCard empty(QStringLiteral("week"), QStringLiteral("TZS"), {}, QStringLiteral("en"));
    EXPECT_TRUE(empty.rows().empty());
    EXPECT_TRUE(empty.dividers().empty());
    // The explanation belongs to the card and not to its rows, so it remains when there are no
    // metrics.
    EXPECT_NE(empty.findChild<QLabel *>(QStringLiteral("comparisonExplanation")), nullptr);
}
