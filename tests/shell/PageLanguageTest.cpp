// Every page a menu opens, built in Kiswahili and in Arabic, shows none of
// the texts its English build shows: each label, button text, field hint and
// tool tip was looked up in the language. A text may stay the same only
// where it holds no words (figures, money), where the language's own table
// writes it so (a word the glossary keeps), where it is a name, or where it
// is a date: how dates and figures are written is the formatting's own
// matter, checked with the formatting.

#include "core/BusinessMenus.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "support/MenuPages.h"
#include "support/ScreenFixture.h"
#include "support/VisibleTexts.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

using namespace kivo;
using namespace kivo::test;

namespace {

// The texts shown by a menu page built in the language, in its direction of
// writing, for a business with nothing yet.
QStringList pageTexts(const MenuPage &menu, const QString &language)
{
    ScreenFixture f;
    f.state().languageProvider().set(language);
    f.window.setLayoutDirection(localeFor(language).textDirection());
    f.http().otherwise(QStringLiteral("GET"), emptyBusinessAnswer);
    f.show(PageRegistry::standard().build(f.state(), menu.label, menu.type, businessNavFlagsFor(menu.type, {}),
                                          [](const QString &) {}));
    f.settle();
    return visibleTexts(&f.window);
}

// Texts that are the same in every language: names the fixture signs in
// with, and the product's name.
bool isName(const QString &text)
{
    static const QSet<QString> names{QStringLiteral("Kivo Revaz")};
    return names.contains(text);
}

// Whether a text shown in the language's build and in the English build is
// one the language should have said its own way.
bool staysEnglish(const QString &text, const QSet<QString> &localTexts)
{
    static const QRegularExpression letter(QStringLiteral("\\p{L}{2,}"));
    static const QRegularExpression date(QStringLiteral(
        "^[\\d\\s,.:/\\-\u2013\u2014]*((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[\\d\\s,.:/\\-\u2013\u2014]+)+$"));
    if (!letter.match(text).hasMatch() || date.match(text).hasMatch())
        return false; // figures, money, signs, dates
    if (localTexts.contains(text) || isName(text))
        return false;
    return true;
}

} // namespace

TEST(PageLanguage, EveryMenuPageInKiswahiliAndArabicShowsNoTextOfItsEnglishBuild)
{
    // Each English page is built once, for both languages (by its place in the list).
    const std::vector<MenuPage> pages = menuPages();
    QHash<std::size_t, QStringList> englishTexts;
    for (const QString &language : {QStringLiteral("sw"), QStringLiteral("ar")}) {
        QSet<QString> localTexts;
        const auto &table = textTable(language);
        for (auto it = table.begin(); it != table.end(); ++it)
            localTexts.insert(it.value().trimmed());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const MenuPage &menu = pages[i];
            SCOPED_TRACE(nameOf(menu).toStdString());
            if (!englishTexts.contains(i))
                englishTexts.insert(i, pageTexts(menu, QStringLiteral("en")));
            const QStringList &english = englishTexts[i];
            const QSet<QString> englishSet(english.begin(), english.end());
            QStringList same;
            for (const QString &text : pageTexts(menu, language)) {
                if (englishSet.contains(text) && staysEnglish(text, localTexts) && !same.contains(text))
                    same << text;
            }
            EXPECT_TRUE(same.isEmpty()) << language.toStdString() << ": " << same.join(" | ").toStdString();
        }
    }
}
