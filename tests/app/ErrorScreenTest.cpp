/*
 * Checks the text shown for a failed screen and the wrapper that shows it. errorScreenText()
 * shortens a long failure or swaps it for a fixed sentence, and buildScreenSafely() runs a
 * factory, catches what it throws and returns an ErrorScreen holding that text. A factory that
 * succeeds gets its own widget back, and in both cases the widget ends up a child of the host.
 */
#include "ui/ErrorScreen.h"
#include "core/JsonTypeError.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kivo;

namespace {

const QString kEmptySentence = QStringLiteral(
    "Something on this screen was empty. Go back and open it again, or reconnect to refresh data.");

QString repeated(QChar c, int n) { return QString(n, c); }

} // namespace

TEST(ErrorScreenText, CutsLongFailuresAndReplacesTypeMismatches)
{
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char *name;
        QString failure;
        QString shown;
    };
    // The phrase starts past the cut at 280, so a mismatch has to be looked for before the text is
    // shortened.
    const QString longMismatch = repeated(u'x', 400) + QStringLiteral(" is not a subtype of type 'String'");
    const std::vector<Case> cases = {
        {"short text stays", QStringLiteral("Bad state: no element"), QStringLiteral("Bad state: no element")},
        {"exactly 280 stays whole", repeated(u'a', 280), repeated(u'a', 280)},
        {"281 is cut to 280 and an ellipsis", repeated(u'b', 280) + QStringLiteral("c"), repeated(u'b', 280) + ellipsis},
        {"type mismatch becomes the sentence", QStringLiteral("type 'Null' is not a subtype of type 'String'"),
         kEmptySentence},
        {"type mismatch anywhere in a long text", longMismatch, kEmptySentence},
        {"the phrase is matched with its case", QStringLiteral("Is Not A Subtype"), QStringLiteral("Is Not A Subtype")},
        {"empty text stays empty", QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorScreenText(c.failure), c.shown) << c.name;
}

TEST(ErrorScreenText, CutNeverSplitsACharacterPair)
{
    // 279 letters then an emoji (two UTF-16 units) straddling the 280th position.
    const QString failure = repeated(u'a', 279) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    // The emoji's first unit is at index 279, the last one a plain cut to 280 would keep. That
    // would leave half a character, so the cut moves back one and 279 letters and the ellipsis
    // remain.
    const QString shown = errorScreenText(failure);
    EXPECT_EQ(shown, repeated(u'a', 279) + QChar(0x2026));
    EXPECT_FALSE(shown.at(shown.size() - 2).isHighSurrogate());
}

TEST(BuildScreenSafely, AThrowingScreenIsReplacedByTheErrorScreen)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> factory;
        QString message;
    };
    const QString longText = repeated(u'z', 281);
    // The last factory throws an int, which has no what(), so a handler for std::exception alone
    // would miss it and the message has to be a fixed one.
    const std::vector<Case> cases = {
        {"runtime error", [] () -> QWidget * { throw std::runtime_error("Server answered 500"); },
         QStringLiteral("Server answered 500")},
        {"long failure is cut", [longText] () -> QWidget * { throw std::runtime_error(longText.toStdString()); },
         repeated(u'z', 280) + QChar(0x2026)},
        {"mistyped data", [] () -> QWidget * { throw JsonTypeError(QStringLiteral("List"), QStringLiteral("Map"), QStringLiteral("product")); },
         kEmptySentence},
        {"something not a standard exception", [] () -> QWidget * { throw 42; }, QStringLiteral("Unknown error")},
    };
    for (const Case &c : cases) {
        // The host is the screen's parent and deletes it at the end of each round, so the test
        // frees nothing itself.
        QWidget host;
        QWidget *screen = buildScreenSafely(c.factory, &host);
        auto *error = qobject_cast<ErrorScreen *>(screen);
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(error->parentWidget(), &host) << c.name;
        auto *title = error->findChild<QLabel *>(QStringLiteral("errorScreenTitle"));
        auto *message = error->findChild<QLabel *>(QStringLiteral("errorScreenMessage"));
        ASSERT_TRUE(title && message) << c.name;
        EXPECT_EQ(title->text(), QStringLiteral("Screen failed to open")) << c.name;
        EXPECT_EQ(message->text(), c.message) << c.name;
    }
}

TEST(BuildScreenSafely, AScreenThatBuildsIsReturnedAsIs)
{
    QWidget host;
    QLabel *built = nullptr;
    // The label is made without a parent, so the one checked below must have been set by
    // buildScreenSafely().
    QWidget *screen = buildScreenSafely([&built] { return built = new QLabel(QStringLiteral("fine")); }, &host);
    EXPECT_EQ(screen, built);
    EXPECT_EQ(screen->parentWidget(), &host);
}
