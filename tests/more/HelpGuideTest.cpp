// The help guide: six written guides, chosen by the language of the screens.

#include "core/TextLookup.h"
#include "features/more/LocalizedHelpGuide.h"
#include "support/ScreenFixture.h"

#include <QSet>
#include <QToolButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// Checks the written guides as data and then the screen that shows them. The data tests walk all
// languages from helpGuideLanguages() and fetch each guide with helpGuideFor(), so a language
// added there is checked too. textsOf() gathers the title, heading, introduction, closing, section
// titles and steps of one guide into a flat list, which lets guides be compared text by text. The
// last test changes the language while the screen is open.
QStringList textsOf(const Guide &guide)
{
    QStringList texts{guide.title, guide.heading, guide.introduction, guide.closing};
    for (const GuideSection &section : guide.sections) {
        texts << section.title;
        texts << section.steps;
    }
    return texts;
}

TEST(HelpGuide, SixGuidesOfElevenSections)
{
    ASSERT_EQ(helpGuideLanguages(), QStringList({"en", "sw", "fr", "es", "pt", "ar"}));
    for (const QString &code : helpGuideLanguages()) {
        const Guide &guide = helpGuideFor(code);
        // Stops the test on a wrong count, because the loop below reads the sections by index up
        // to 10.
        ASSERT_EQ(guide.sections.size(), 11u) << code.toStdString();
        for (int i = 0; i < 11; ++i) {
            // English sections 3 and 6 have a third step; every other section two.
            const int steps = code == "en" && (i == 2 || i == 5) ? 3 : 2;
            EXPECT_EQ(guide.sections[size_t(i)].steps.size(), steps) << code.toStdString() << " section " << i + 1;
        }
    }
    EXPECT_TRUE(helpGuideFor("en").sections[10].steps.last().endsWith("The first sign-in and sharing need internet."));
}

TEST(HelpGuide, EveryOtherGuideIsWrittenInItsOwnLanguage)
{
    const QStringList english = textsOf(helpGuideFor("en"));
    const QSet<QString> englishSet(english.begin(), english.end());
    // Shared by all languages and not cleared between them, so a text fails if it repeats within
    // one guide or matches another translation. The English guide is skipped, since it would match
    // its own set.
    QSet<QString> seen;
    for (const QString &code : helpGuideLanguages()) {
        if (code == "en")
            continue;
        for (const QString &text : textsOf(helpGuideFor(code))) {
            EXPECT_FALSE(englishSet.contains(text)) << code.toStdString() << ": " << text.toStdString();
            EXPECT_FALSE(seen.contains(text)) << "repeated in " << code.toStdString() << ": " << text.toStdString();
            seen.insert(text);
        }
    }
}

TEST(HelpGuide, SectionsAreNumberedInOrderArabicWithArabicIndicDigits)
{
    const QString arabicDigits = QString::fromUtf8("٠١٢٣٤٥٦٧٨٩");
    for (const QString &code : helpGuideLanguages()) {
        const Guide &guide = helpGuideFor(code);
        for (int i = 0; i < 11; ++i) {
            // Sections count from 1. For Arabic each digit is replaced by the character at its
            // value, so section 11 turns into two Arabic-Indic ones. The full stop and space in
            // the comparison keep "1" from matching a title that starts with "11".
            QString number = QString::number(i + 1);
            if (code == "ar")
                for (QChar &c : number)
                    c = arabicDigits.at(c.digitValue());
            EXPECT_TRUE(guide.sections[size_t(i)].title.startsWith(number + ". ")) << code.toStdString() << " " << i + 1;
        }
    }
}

TEST(HelpGuide, UnknownCodeGivesTheEnglishGuide)
{
    EXPECT_EQ(helpGuideFor("de").title, "How to use Kivo Revaz");
    EXPECT_EQ(helpGuideFor("").title, "How to use Kivo Revaz");
}

TEST(HelpGuideScreen, ShowsTheGuideOfTheLanguageAndFollowsItsChanges)
{
    ScreenFixture f;
    // Set before the screen is built, so its first layout is already the Arabic one, from right to
    // left.
    f.state().languageProvider().set("ar");
    auto *screen = f.show(new LocalizedHelpGuideScreen(f.state()));
    f.settle();
    EXPECT_EQ(screen->shownLanguage(), "ar");
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(f.textOf("guideHeading"), helpGuideFor("ar").heading);

    // Cards start closed; the header opens one.
    EXPECT_FALSE(f.shows("guideSteps2"));
    f.click("guideCardHeader2");
    EXPECT_TRUE(f.shows("guideSteps2"));

    // The open screen has to follow the change, and leaving Arabic must also turn the layout back;
    // setting the direction just on entering Arabic would leave Swahili mirrored.
    f.state().languageProvider().set("sw");
    f.settle();
    EXPECT_EQ(screen->shownLanguage(), "sw");
    EXPECT_EQ(screen->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(f.textOf("guideHeading"), helpGuideFor("sw").heading);
}

} // namespace
