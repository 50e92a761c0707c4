/*
 * Pins down how a key or an English phrase becomes the text shown. The given string is normalized
 * to a key, looked up in the language's table and then in English, with a supplementary table for
 * what the main ones lack, and handed back as it came when nothing matches. Expected texts are
 * read from the tables where the choice of entry matters and written out where the wording does.
 * The later tests follow the language itself, from the controller that checks and stores a code to
 * widgets that find it through the application state set on their window.
 */
#include "support/TestApp.h"

#include "core/TextLookup.h"

#include <QWidget>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Reads the table directly, with no normalizing and no fall-back, so a key the table lacks gives
// an empty string that the tests can assert on.
QString tableText(const QString &language, const QString &key)
{
    return textTable(language).value(key);
}

} // namespace

TEST(TextLookup, NormalizesKeys)
{
    struct Case {
        const char *given;
        const char *key;
    };
    // A phrase is lower-cased, each run of other characters becomes one "_", and none is left at
    // the ends: "'" gives "customer_s", ", (" gives a single "_", and ")!" vanishes. In "Über
    // größe" the first letter is dropped, and the blanks and "öß" become one "_" each.
    const Case cases[] = {
        {"Add A New User", "add_a_new_user"},
        {"  add_a_new_user  ", "add_a_new_user"},
        {"Update_Now", "update_now"},
        {"Sign out", "sign_out"},                      // alias
        {" CONNECTED ", "connected_and_synchronized"}, // alias, trimmed and lower-cased first
        {"Pay later / Customer debt", "pay_later"},    // alias holding "/"
        {"Customer's name, (optional)!", "customer_s_name_optional"},
        {"Add_A New User", "add_a new user"},          // blanks and "_": only lower-cased
        {"--Hello--", "--hello--"},                    // one word stays as written
        {"Über   größe", "ber_gr_e"},                  // only a-z and 0-9 survive
        {"   ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeKey(QString::fromUtf8(c.given)), QString::fromUtf8(c.key)) << c.given;
}

TEST(TextLookup, FindsTextsByKeyOrEnglishText)
{
    // Kiswahili is used so that the English fall-back cannot pass by accident.
    struct Case {
        const char *language;
        const char *given;
        const char *key;
    };
    // The third column is the table entry the lookup has to end at, which need not be the plain
    // slug: "Add stock" must reach "add_rezor", not "add_stock".
    const Case cases[] = {
        {"sw", "update_now", "update_now"},
        {"sw", "Sign out", "sign_out"},
        {"sw", "Connected", "connected_and_synchronized"},
        {"sw", "  Add A New User ", "add_a_new_user"},
        {"sw", "ADD_A_NEW_USER", "add_a_new_user"},
        {"fr", "Add stock", "add_rezor"},
        {"ar", "Update Now", "update_now"},
    };
    for (const Case &c : cases) {
        const QString expected = tableText(c.language, c.key);
        // An empty text here would mean the row names a key the table lacks. The next check makes
        // sure the translation differs from the English, so the last one cannot be met by the
        // fall-back.
        ASSERT_FALSE(expected.isEmpty()) << c.key;
        EXPECT_NE(expected, tableText("en", c.key)) << c.key;
        EXPECT_EQ(kivo::tr(c.language, c.given), expected) << c.language << " " << c.given;
    }
    // Aliases work in English too: the text of the alias's entry is shown, not the word that was
    // given.
    EXPECT_EQ(kivo::tr("en", "Connected"), "Connected and synchronized");
    EXPECT_EQ(kivo::tr("en", "Sign out"), "Sign out");
}

TEST(TextLookup, FallsBackToEnglishThenToTheGivenText)
{
    struct Case {
        const char *language;
        const char *given;
        const char *expected;
    };
    // Unknown and empty language codes both read the English table. The unknown phrase comes back
    // with its outer blanks, so trimming serves the key alone and not the returned text.
    const Case cases[] = {
        {"xx", "update_now", "Update now"},
        {"", "update_now", "Update now"},
        {"en", "  Totally Unknown ", "  Totally Unknown "},
        {"sw", "  Totally Unknown ", "  Totally Unknown "},
        // Blanks and "_" together are not made into a slug, so the key is not found.
        {"en", "Add_A New User", "Add_A New User"},
        // The product name and "Stock" are never turned into the stock-word keys.
        {"sw", "Update Kivo Revaz", "Update Kivo Revaz"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kivo::tr(c.language, c.given), QString::fromUtf8(c.expected)) << c.language << " " << c.given;

    const QString swahili = kivo::tr("sw", "update_now");
    EXPECT_FALSE(swahili.isEmpty());
    EXPECT_NE(swahili, "Update now");
    EXPECT_EQ(kivo::tr("en", "Add A New User"), kivo::tr("en", "add_a_new_user"));
    // Asked by its key, this entry gives something else than the phrase. The "Update Kivo Revaz"
    // row above therefore gets its phrase back because the phrase does not lead to this key.
    EXPECT_NE(kivo::tr("sw", "update_kivo_rezor"), "Update Kivo Revaz");
}

TEST(TextLookup, SupplementaryTableAnswersWhatTheMainTablesLack)
{
    // If the main French table held this key, the checks below would no longer show that the
    // supplementary table answers.
    ASSERT_FALSE(textTable("fr").contains("borrower_photo"));
    const QString french = supplementaryTextTable().value("borrower_photo").value("fr");
    ASSERT_FALSE(french.isEmpty());
    EXPECT_NE(french, "Borrower photo");
    EXPECT_EQ(kivo::tr("fr", "borrower_photo"), french);
    EXPECT_EQ(kivo::tr("fr", "Borrower photo"), french);
    EXPECT_EQ(kivo::tr("xx", "borrower_photo"), "Borrower photo");
}

TEST(TextLookup, FillsPlaceholdersInOrder)
{
    EXPECT_EQ(kivo::tr("en", "add_named", {{"singular", "Product"}}), "Add Product");
    EXPECT_EQ(kivo::tr("en", "add_named"), "Add {singular}");
    // Every occurrence is filled; a placeholder without a value stays.
    EXPECT_EQ(kivo::tr("en", "{count} of {count} {unit}", {{"count", "3"}}), "3 of 3 {unit}");
    // Parameters apply one after another in the order given.
    EXPECT_EQ(kivo::tr("en", "{a} and {b}", {{"a", "{b}"}, {"b", "x"}}), "x and x");
    // With a first, the text goes through "{b} and {b}" to "x and x". With b first it is "{a} and
    // x", and the "{b}" that a then brings in is not looked at again.
    EXPECT_EQ(kivo::tr("en", "{a} and {b}", {{"b", "x"}, {"a", "{b}"}}), "{b} and x");
    // The French wording is left open: the value must appear in it and no raw placeholder may
    // remain.
    const QString french = kivo::tr("fr", "add_named", {{"singular", "Produit"}});
    EXPECT_TRUE(french.contains("Produit")) << french.toStdString();
    EXPECT_FALSE(french.contains("{singular}"));
}

TEST(TextLookup, BusinessTypeAndGroupNames)
{
    struct Case {
        bool group;
        const char *language;
        const char *given;
        const char *expected;
    };
    // The two functions treat a slug differently: "food_truck" comes out capitalized, in Swahili
    // as well, while "mystery_group_x" only has its "_" turned into blanks.
    const Case cases[] = {
        {false, "en", "services", "Services and prices"}, // the table wins over "Service business"
        {false, "en", "retail_shop", "Shop / supermarket / mini-market"},
        {false, "en", "food_truck", "Food Truck"},
        {false, "sw", "food_truck", "Food Truck"},
        {false, "en", "", ""},
        {true, "en", "shops_inventory", "Shops & inventory"},
        {true, "en", "mystery_group_x", "mystery group x"},
    };
    for (const Case &c : cases) {
        const QString got = c.group ? trBusinessGroup(c.language, c.given) : trBusinessType(c.language, c.given);
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.given;
    }
    // The slug is looked up behind a prefix, "business_type_" or "business_group_", so renaming
    // those table keys breaks the names.
    EXPECT_EQ(trBusinessType("sw", "retail_shop"), tableText("sw", "business_type_retail_shop"));
    EXPECT_NE(trBusinessType("sw", "retail_shop"), "Shop / supermarket / mini-market");
    EXPECT_EQ(trBusinessGroup("fr", "custom"), tableText("fr", "business_group_custom"));
}

TEST(LanguageController, AcceptsOnlyTheSixCodesAndStoresTheChoice)
{
    TestApp app;
    LanguageController &language = app.state->languageProvider();
    EXPECT_EQ(language.state(), "en");
    QSignalSpy spy(&language, &LanguageController::changed);

    // Codes are matched exactly. Unlike text keys they are neither lower-cased nor trimmed, so
    // "SW" and " sw" are refused.
    for (const char *rejected : {"de", "", "SW", " sw", "english"}) {
        language.set(rejected);
        EXPECT_EQ(language.state(), "en") << rejected;
    }
    // A refused code leaves no trace: nothing is stored and no listener is told.
    EXPECT_FALSE(app.prefs->getString("language"));
    EXPECT_EQ(spy.count(), 0);

    language.set("sw");
    EXPECT_EQ(language.state(), "sw");
    EXPECT_EQ(app.prefs->getString("language"), QString("sw"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(kivo::tr(*app.state, "update_now"), kivo::tr("sw", "update_now"));

    app.restart();
    // The controller is asked for again through app.state, not through the reference taken before
    // the restart.
    EXPECT_EQ(app.state->languageProvider().state(), "sw");
}

TEST(LanguageController, RestoresEnglishForAStoredCodeThatIsNotOneOfTheSix)
{
    for (const char *stored : {"de", "", "FR", "klingon"}) {
        TestApp app;
        // Starting from Arabic matters: from English, the final check would also pass if restore()
        // did nothing.
        app.prefs->setString("language", "ar");
        app.restart();
        LanguageController &language = app.state->languageProvider();
        ASSERT_EQ(language.state(), "ar");
        // Written past the controller, because set() would refuse such a code before it reached
        // the preferences.
        app.prefs->setString("language", stored);
        language.restore();
        EXPECT_EQ(language.state(), "en") << stored;
    }
}

TEST(LanguageController, AFailedStoreKeepsTheLanguage)
{
    TestApp app;
    LanguageController &language = app.state->languageProvider();
    language.set("fr");
    app.prefs->setFailWrites(true);
    // The choice must not run ahead of the store: after the failed write both the state and the
    // preference still say "fr".
    EXPECT_THROW(language.set("pt"), StorageError);
    EXPECT_EQ(language.state(), "fr");
    app.prefs->setFailWrites(false);
    EXPECT_EQ(app.prefs->getString("language"), QString("fr"));
}

TEST(TextLookup, ContextLanguageComesFromTheWindowsApplicationState)
{
    TestApp app;
    app.state->languageProvider().set("sw");
    // The button sits two levels below the window, so its state has to be found by walking up the
    // parents. The panel and the button are deleted with the window.
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *button = new QWidget(panel);
    QWidget stranger;

    EXPECT_EQ(trContext(button, "update_now"), "Update now"); // no state known yet
    setAppStateContext(&window, app.state.get());
    EXPECT_EQ(appStateOf(button), app.state.get());
    EXPECT_EQ(trContext(button, "update_now"), kivo::tr("sw", "update_now"));
    EXPECT_EQ(trContext(&window, "add_named", {{"singular", "X"}}), kivo::tr("sw", "add_named", {{"singular", "X"}}));
    EXPECT_EQ(trContext(&stranger, "update_now"), "Update now");
    EXPECT_EQ(trContext(nullptr, "update_now"), "Update now");

    // A window of a state that is gone falls back to English.
    app.state.reset();
    // The window outlives the state it was given, so the lookup must yield null here and not a
    // dangling pointer.
    EXPECT_EQ(appStateOf(button), nullptr);
    EXPECT_EQ(trContext(button, "update_now"), "Update now");
}

TEST(TextLookup, LocalesOfTheLanguages)
{
    struct Case {
        const char *code;
        QLocale::Language language;
    };
    const Case cases[] = {
        {"en", QLocale::English}, {"sw", QLocale::Swahili},    {"fr", QLocale::French},
        {"es", QLocale::Spanish}, {"ar", QLocale::Arabic},     {"pt", QLocale::Portuguese},
        {"xx", QLocale::English}, {"", QLocale::English},
    };
    for (const Case &c : cases)
        EXPECT_EQ(localeFor(c.code).language(), c.language) << c.code;
    EXPECT_EQ(localeFor("ar").textDirection(), Qt::RightToLeft);
    EXPECT_EQ(localeFor("sw").textDirection(), Qt::LeftToRight);

    // The list comparison pins the order of the languages as well as the set, so reordering them
    // fails here.
    QStringList codes;
    for (const Language &language : supportedLanguages())
        codes << language.code;
    EXPECT_EQ(codes, QStringList({"en", "sw", "fr", "es", "ar", "pt"}));
}
