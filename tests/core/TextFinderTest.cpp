#include "core/TextFinder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

struct FindCase {
    const char *needle;
    const char *text;
    bool found;
};

} // namespace

TEST(TextFinder, FindsTheNeedleWhereverItLiesInAnyScript)
{
    const FindCase cases[] = {
        {"asha", "asha tenant 0 block 0 unit 0", true},     // at the start
        {"0 unit 0", "asha tenant 0 block 0 unit 0", true}, // at the end
        {"asha", "neema ash", false},                       // cut short by the end
        {"aab", "aaab", true},                              // a false start just before it
        {"abab", "ababcabab", true},
        {"", "anything", true},
        {"", "", true},
        {"a", "", false},
        {"x", "block 3", false},
        {"3", "block 3", true},
        {"longer than the text", "short", false},
        {"мария", "иван мария петрова", true},     // Cyrillic, case-folded by the caller
        {"مريم", "علي مريم حسن", true},             // Arabic
        {"東京", "大阪 東京駅", true},                // CJK
        {"🏠 12", "room 🏠 12", true},               // a pair of surrogates
        {"🏠 13", "room 🏠 12", false},
        // 'a' (U+0061), 'š' (U+0161) and 'ѡ' (U+0461) share their low eight
        // bits: each one is still told apart from the others.
        {"ša", "aša", true},
        {"ѡa", "aša", false},
        {"aš", "ašѡ", true},
        {"šѡa", "ašaѡašѡa", true},
        {"šѡa", "ašaѡašѡš", false},
    };
    for (const FindCase &c : cases) {
        const QString needle = QString::fromUtf8(c.needle);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TextFinder(needle).foundIn(text), c.found) << c.needle << " in " << c.text;
    }
}

// Texts of a few units that share their low bits, so that every kind of
// move and false start comes up: the finder answers as QString::contains.
TEST(TextFinder, AnswersAsContainsOverManyTextsAndNeedles)
{
    const QString units = QStringLiteral("ab\u0161\u0461 ");
    QRandomGenerator random(7);
    const auto draw = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += units.at(random.bounded(int(units.size())));
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        const QString needle = draw(random.bounded(1, 7));
        const TextFinder finder(needle);
        for (int t = 0; t < 20; ++t) {
            const QString text = draw(random.bounded(0, 40));
            ASSERT_EQ(finder.foundIn(text), text.contains(needle)) << needle.toStdString() << " in " << text.toStdString();
        }
    }
}

// A needle longer than the moves the finder keeps (255 units) is still found
// only where it lies whole.
TEST(TextFinder, FindsANeedleLongerThanItsLongestMove)
{
    QString needle;
    for (int i = 0; i < 300; ++i)
        needle += QChar(u'a' + i % 26);
    const QString text = QStringLiteral("x").repeated(400) + needle + QStringLiteral("y");
    EXPECT_TRUE(TextFinder(needle).foundIn(text));
    QString almost = text;
    almost[400 + 150] = u'#';
    EXPECT_FALSE(TextFinder(needle).foundIn(almost));
}
