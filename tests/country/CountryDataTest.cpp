/*
 * Checks the country, currency and time zone tables, the searches over them and the names shown in
 * each language. The currency and zone lists are derived from the countries, so rules such as
 * dropping repeats are tried on small made-up countries, where the whole result can be written
 * out. The real tables are checked for order, uniqueness and a few known rows. Translated names
 * come from an embedded JSON table, which one test also reads directly to compare with what is
 * shown.
 */
#include "core/Countries.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace kivo;

namespace {

// Fills only the fields these tests need, so the dial code and the flag stay empty. The lists are
// taken by value and moved into the country, which lets callers pass them in braces.
Country fixtureCountry(const QString &code, const QString &name, QStringList zones,
                       std::vector<WorldCurrency> currencies)
{
    Country country;
    country.isoCode = code;
    country.name = name;
    country.timeZones = std::move(zones);
    country.currencies = std::move(currencies);
    return country;
}

// Keeps the order of the countries, so one comparison of short lists checks both which were found
// and how they are sorted.
QStringList codesOf(const std::vector<Country> &countries)
{
    QStringList codes;
    for (const Country &country : countries)
        codes.append(country.isoCode);
    return codes;
}

} // namespace

TEST(CountryData, CountriesCarryDialCodeZonesAndCurrencies)
{
    struct Case {
        // The text as a user might give it, with blanks or small letters; iso is the code that
        // must come back.
        QString lookup;
        QString iso;
        QString dial;
        QString firstZone;
        QString firstCurrency;
        QString flag;
    };
    // A flag is the two regional indicator symbols for the letters of the code: U+1F1F9 is T and
    // U+1F1FF is Z, which together show as the flag of TZ.
    const std::vector<Case> cases = {
        {"TZ", "TZ", "255", "Africa/Dar_es_Salaam", "TZS", QString::fromUtf8("\U0001F1F9\U0001F1FF")},
        {" ke ", "KE", "254", "Africa/Nairobi", "KES", QString::fromUtf8("\U0001F1F0\U0001F1EA")},
        {"us", "US", "1", "America/New_York", "USD", QString::fromUtf8("\U0001F1FA\U0001F1F8")},
        {"GB", "GB", "44", "Europe/London", "GBP", QString::fromUtf8("\U0001F1EC\U0001F1E7")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lookup.toStdString());
        const std::optional<Country> country = countryByCode(c.lookup);
        // Stops the test when nothing is found, because the lines below read through the optional.
        ASSERT_TRUE(country);
        EXPECT_EQ(country->isoCode, c.iso);
        EXPECT_EQ(country->dialCode, c.dial);
        EXPECT_EQ(country->firstTimeZone(), c.firstZone);
        EXPECT_EQ(country->recommendedTimeZone(), c.firstZone);
        EXPECT_EQ(country->firstCurrencyCode(), c.firstCurrency);
        EXPECT_EQ(country->flag, c.flag);
        EXPECT_FALSE(country->name.isEmpty());
    }
    EXPECT_EQ(countryByCode("TZ")->name, "Tanzania");
    EXPECT_EQ(countryByCode("US")->currencies.front().symbol, "$");
}

TEST(CountryData, UnknownOrEmptyCountryCodesFindNothing)
{
    // "TZA" and "T" show that the whole two-letter code must match, not just its beginning.
    for (const QString code : {"", "   ", "XX", "TZA", "T"}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_FALSE(countryByCode(code));
    }
}

TEST(CountryData, CountryWithoutZonesRecommendsUtc)
{
    const Country none = fixtureCountry("QQ", "Nowhere", {}, {});
    // The two calls differ only when there are no zones: the first reports the gap as an empty
    // text, the second fills it with UTC.
    EXPECT_EQ(none.firstTimeZone(), "");
    EXPECT_EQ(none.recommendedTimeZone(), "UTC");
    EXPECT_EQ(none.firstCurrencyCode(), "");
}

TEST(CountryData, TableHoldsEachCountryOnceInNameOrder)
{
    const std::vector<Country> &countries = allCountries();
    ASSERT_FALSE(countries.empty());
    QSet<QString> codes;
    for (const Country &country : countries) {
        EXPECT_EQ(country.isoCode.size(), 2) << country.name.toStdString();
        EXPECT_FALSE(codes.contains(country.isoCode)) << country.isoCode.toStdString();
        codes.insert(country.isoCode);
    }
    // A code that is not in the table gets the table's size as its index, not -1.
    auto indexOf = [&](const QString &code) {
        return std::find_if(countries.begin(), countries.end(), [&](const Country &c) { return c.isoCode == code; })
               - countries.begin();
    };
    // Name order, not code order: Germany (DE) before Kenya (KE) before Tanzania (TZ) before
    // United Kingdom (GB); accents do not push Åland Islands (AX) after Zimbabwe (ZW).
    EXPECT_LT(indexOf("DE"), indexOf("KE"));
    EXPECT_LT(indexOf("KE"), indexOf("TZ"));
    EXPECT_LT(indexOf("TZ"), indexOf("GB"));
    // Åland sorts as if written Aland, which puts it after Afghanistan (f before l) and before
    // Albania (a before b in the third letter).
    EXPECT_LT(indexOf("AX"), indexOf("AL"));
    EXPECT_LT(indexOf("AF"), indexOf("AX"));
}

TEST(CountryData, WorldCurrencyByCodeTrimsAndIgnoresCase)
{
    struct Case {
        QString input;
        QString found; // empty: nothing found
    };
    // "XYZ" has the form of a currency code but belongs to none, and "TZ" is a country code, so
    // neither finds a currency.
    const std::vector<Case> cases = {
        {" tzs ", "TZS"}, {"kes", "KES"}, {"Usd", "USD"}, {"", ""}, {"   ", ""}, {"XYZ", ""}, {"TZ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const std::optional<WorldCurrency> currency = worldCurrencyByCode(c.input);
        if (c.found.isEmpty()) {
            EXPECT_FALSE(currency);
        } else {
            // Stops here when nothing is found, as the next line reads through the optional.
            ASSERT_TRUE(currency);
            EXPECT_EQ(currency->code, c.found);
        }
    }
    const std::optional<WorldCurrency> tzs = worldCurrencyByCode("tzs");
    ASSERT_TRUE(tzs);
    EXPECT_EQ(tzs->name, "Tanzanian Shilling");
    EXPECT_EQ(tzs->symbol, "TSh");
}

TEST(CountryData, WorldCurrenciesHoldEachCodeOnceSortedByCode)
{
    const std::vector<WorldCurrency> currencies = allWorldCurrencies();
    ASSERT_FALSE(currencies.empty());
    QSet<QString> seen;
    for (const WorldCurrency &currency : currencies) {
        // Codes are held in capitals, so that "usd" and "USD" cannot both get past the check for
        // repeats below.
        EXPECT_EQ(currency.code, currency.code.toUpper());
        EXPECT_FALSE(seen.contains(currency.code)) << currency.code.toStdString();
        seen.insert(currency.code);
    }
    // Equal neighbours would also count as sorted; the loop above is what rules out repeats.
    EXPECT_TRUE(std::is_sorted(currencies.begin(), currencies.end(),
                               [](const WorldCurrency &a, const WorldCurrency &b) { return a.code < b.code; }));
    for (const QString code : {"TZS", "KES", "UGX", "USD", "EUR", "GBP"})
        EXPECT_TRUE(seen.contains(code)) << code.toStdString();
}

TEST(CountryData, SharedCurrencyKeepsTheFirstCountryInNameOrder)
{
    // The rows are taken in the order given (the table's name order).
    const std::vector<Country> countries = {
        fixtureCountry("AA", "Alpha", {}, {{"USD", "US Dollar", "US$"}, {"ZZZ", "Zed", "Z"}}),
        fixtureCountry("BB", "Bravo", {}, {{"usd", "Dollar of Bravo", "$"}, {"AAA", "Ay", ""}}),
    };
    // "USD" comes first from Alpha. Bravo's "usd" is the same code in another case, so it is
    // dropped along with its name and symbol. "AAA" is met last but sorts to the front.
    const std::vector<WorldCurrency> currencies = worldCurrenciesOf(countries);
    // Must hold before the entries are read by index.
    ASSERT_EQ(currencies.size(), 3u);
    EXPECT_EQ(currencies[0], (WorldCurrency{"AAA", "Ay", ""}));
    EXPECT_EQ(currencies[1], (WorldCurrency{"USD", "US Dollar", "US$"}));
    EXPECT_EQ(currencies[2], (WorldCurrency{"ZZZ", "Zed", "Z"}));
}

TEST(CountryData, CurrencySearchMatchesCodeNameOrSymbolInAnyCase)
{
    const std::vector<WorldCurrency> currencies = {
        {"AAA", "Alpha", "Sh."},       // symbol only
        {"SHX", "Bravo", ""},          // code only
        {"CCC", "Marsh Dollar", "$"},  // name only
        {"DDD", "Delta", "D"},         // none
    };
    auto codes = [](const std::vector<WorldCurrency> &list) {
        QStringList out;
        for (const WorldCurrency &c : list)
            out.append(c.code);
        return out;
    };
    // The matches keep the order of the list given, which is why "SHX" stands before "CCC".
    EXPECT_EQ(codes(filterWorldCurrencies(currencies, "sh")), QStringList({"AAA", "SHX", "CCC"}));
    EXPECT_EQ(codes(filterWorldCurrencies(currencies, "  sH ")), QStringList({"AAA", "SHX", "CCC"}));
    // An empty search is no filter and gives back the whole list.
    EXPECT_EQ(codes(filterWorldCurrencies(currencies, "")), QStringList({"AAA", "SHX", "CCC", "DDD"}));
    EXPECT_EQ(codes(filterWorldCurrencies(currencies, "ddd")), QStringList({"DDD"}));
    // Only blanks at the ends are removed. The one inside stays part of the search, so "sh x" does
    // not match "SHX".
    EXPECT_TRUE(filterWorldCurrencies(currencies, "sh x").empty());

    // On the real list: every shilling (by name or symbol) and nothing without "sh".
    const std::vector<WorldCurrency> found = filterWorldCurrencies(allWorldCurrencies(), "SH");
    const QStringList foundCodes = codes(found);
    for (const QString code : {"TZS", "KES", "UGX"})
        EXPECT_TRUE(foundCodes.contains(code)) << code.toStdString();
    EXPECT_FALSE(foundCodes.contains("USD"));
    for (const WorldCurrency &c : found) {
        // The bars keep a match from running over two fields: without them, a code ending in S
        // followed by a name starting with H would look like "sh".
        const QString all = (c.code + '|' + c.name + '|' + c.symbol).toLower();
        EXPECT_TRUE(all.contains("sh")) << c.code.toStdString();
    }
}

TEST(CountryData, WorldTimeZonesHoldUtcOnceAndSortByCharacterCodes)
{
    const QStringList zones = allWorldTimeZones();
    EXPECT_EQ(zones.count("UTC"), 1);
    // QString compares by UTF-16 code units here, so the order does not depend on the language of
    // the system.
    EXPECT_TRUE(std::is_sorted(zones.begin(), zones.end()));
    // A set drops repeats, so equal sizes mean that each zone is listed once.
    EXPECT_EQ(QSet<QString>(zones.begin(), zones.end()).size(), zones.size());
    EXPECT_TRUE(zones.contains("Africa/Dar_es_Salaam"));
    EXPECT_TRUE(zones.contains("America/New_York"));

    // "Europe/Zurich" stands in both countries and must come out once. "Etc/b" and "Etc/B" differ
    // in case and are two zones. " UTC " and " Africa/Nairobi " show that identifiers are trimmed
    // first.
    const std::vector<Country> countries = {
        fixtureCountry("AA", "Alpha", {"Etc/b", " UTC ", "Europe/Zurich"}, {}),
        fixtureCountry("BB", "Bravo", {"   ", "", "Etc/B", "Europe/Zurich", " Africa/Nairobi "}, {}),
    };
    // Capital letters sort before small ones; blanks are skipped; "UTC" stays single.
    EXPECT_EQ(worldTimeZonesOf(countries),
              QStringList({"Africa/Nairobi", "Etc/B", "Etc/b", "Europe/Zurich", "UTC"}));
}

TEST(CountryData, TimeZoneSearchMatchesTheIdentifierAsStored)
{
    const QStringList zones = allWorldTimeZones();
    struct Case {
        QString search;
        QStringList mustHave;
        bool empty;
    };
    // Case and outer blanks are ignored, but an underscore is not taken for a blank: "dar_es"
    // finds the zone and "dar es" finds nothing.
    const std::vector<Case> cases = {
        {"dar_es", {"Africa/Dar_es_Salaam"}, false},
        {"DAR_ES", {"Africa/Dar_es_Salaam"}, false},
        {"dar es", {}, true},
        {" Nairobi ", {"Africa/Nairobi"}, false},
        {"africa/nai", {"Africa/Nairobi"}, false},
        {"utc", {"UTC"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        const QStringList found = filterWorldTimeZones(zones, c.search);
        EXPECT_EQ(found.isEmpty(), c.empty);
        for (const QString &zone : c.mustHave)
            EXPECT_TRUE(found.contains(zone));
        // The other direction: whatever was found must contain the search, so a filter that lets
        // too much through fails as well.
        for (const QString &zone : found)
            EXPECT_TRUE(zone.toLower().contains(c.search.trimmed().toLower()));
    }
    EXPECT_EQ(filterWorldTimeZones(zones, "  "), zones);
}

TEST(CountryData, ShownTexts)
{
    // Underscores become blanks, while the slashes between the parts stay.
    EXPECT_EQ(timeZoneDisplayName("America/Argentina/Rio_Gallegos"), "America/Argentina/Rio Gallegos");
    EXPECT_EQ(timeZoneDisplayName("UTC"), "UTC");
    // A zone reads in the user's language, with no English identifier left.
    struct Zone {
        const char *language;
        const char *zone;
        const char *shown;
    };
    // A known zone shows its translated name and its offset, and "UTC" stays as it is. An unknown
    // zone falls back to its identifier with the underscore as a blank, so "Not/A_zone" reads
    // "Not/A zone".
    const Zone zones[] = {
        {"sw", "Africa/Dar_es_Salaam", "Saa za Afrika Mashariki (UTC+03:00)"},
        {"ar", "Africa/Dar_es_Salaam", "\u062a\u0648\u0642\u064a\u062a \u0634\u0631\u0642 \u0623\u0641\u0631\u064a\u0642\u064a\u0627 (UTC+03:00)"},
        {"en", "Africa/Nairobi", "East Africa Time (UTC+03:00)"},
        {"fr", "UTC", "UTC"},
        {"sw", "Not/A_zone", "Not/A zone"},
    };
    for (const Zone &z : zones)
        EXPECT_EQ(timeZoneShownName(QString::fromLatin1(z.language), QString::fromLatin1(z.zone)), QString::fromUtf8(z.shown))
            << z.language << " " << z.zone;

    struct Case {
        QString selected;
        QString shown;
    };
    // A known code is cleaned and gets its name and symbol. An unknown one is only put in
    // capitals, so a stored code is still shown, and an empty one stays empty.
    const std::vector<Case> cases = {
        {"TZS", QString::fromUtf8("TZS — Tanzanian Shilling (TSh)")},
        {" kes", QString::fromUtf8("KES — Kenyan Shilling (Ksh)")},
        {"xyz", "XYZ"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(currencyFieldText(c.selected), c.shown) << c.selected.toStdString();

    EXPECT_EQ(currencyBadgeText({"TZS", "Tanzanian Shilling", "TSh"}), "TSh");
    // Without a symbol, the badge shows the first letter of the code.
    EXPECT_EQ(currencyBadgeText({"XDR", "SDR", ""}), "X");
}

TEST(CountryData, CountrySearchPutsFavouritesFirst)
{
    const std::vector<Country> &all = allCountries();
    const QStringList favourites = {"TZ", "KE", "UG", "RW", "ZA", "US", "GB"};

    // An empty search lists every country, with the favourites moved to the front in the order
    // given.
    const std::vector<Country> everything = searchCountries(all, "", favourites);
    ASSERT_EQ(everything.size(), all.size()); // nothing lost, nothing repeated
    EXPECT_EQ(codesOf(everything).mid(0, favourites.size()), favourites);
    // A favourite is moved, not copied, so it must not turn up again in the rest.
    EXPECT_EQ(codesOf(everything).mid(favourites.size()).count("TZ"), 0);

    struct Case {
        QString search;
        QStringList firstCodes; // the result starts with these
        QStringList absent;
    };
    // Names match on a part and in any case, and dial codes match with or without the plus sign:
    // "25" is the start of 255, 254, 256 and 250.
    const std::vector<Case> cases = {
        {"tanz", {"TZ"}, {"KE"}},
        {"  KENYA ", {"KE"}, {"TZ"}},
        {"ke", {"KE"}, {}},                 // a favourite matching by code stays on top
        {"+255", {"TZ"}, {"KE"}},
        {"25", {"TZ", "KE", "UG", "RW"}, {"US"}}, // dial codes starting with 25, favourites first
        {"united", {"US", "GB"}, {"TZ"}},
        {"qqqq", {}, {"TZ"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        const QStringList codes = codesOf(searchCountries(all, c.search, favourites));
        // Only the start is compared, since a short search such as "ke" may also match other
        // countries further down.
        EXPECT_EQ(codes.mid(0, c.firstCodes.size()), c.firstCodes);
        for (const QString &code : c.absent)
            EXPECT_FALSE(codes.contains(code));
        // The row without first codes must find nothing at all, and each other row must find
        // something.
        EXPECT_EQ(codes.isEmpty(), c.firstCodes.isEmpty());
    }
}

TEST(CountryData, CountryAndCurrencyNamesReadInTheLanguage)
{
    struct Case {
        const char *language;
        const char *country;
        const char *countryShown;
        // Null where the row checks only the country's name.
        const char *currencyShown;
    };
    // Only the name changes with the language: the currency's code and symbol are the same in each
    // row for that currency, as with TZS and TSh.
    const Case cases[] = {
        {"en", "TZ", "Tanzania", "TZS — Tanzanian Shilling (TSh)"},
        {"sw", "TZ", "Tanzania", "TZS — Shilingi ya Tanzania (TSh)"},
        {"fr", "TZ", "Tanzanie", "TZS — Shilling tanzanien (TSh)"},
        {"ar", "KE", "كينيا", "KES — شلن كيني (Ksh)"},
        {"pt", "KE", "Quênia", "KES — Xelim queniano (Ksh)"},
        {"sw", "ZA", "Afrika Kusini", "ZAR — Randi ya Afrika Kusini (R)"},
        {"sw", "MZ", "Msumbiji", "MZN — Metikali ya Msumbiji (MTn)"},
        {"sw", "DE", "Ujerumani", "EUR — Yuro (€)"},
        {"fr", "DE", "Allemagne", "EUR — Euro (€)"},
        {"fr", "CD", "République démocratique du Congo", "CDF — Franc congolais (FC)"},
        {"es", "JP", "Japón", nullptr},
        {"es", "ZM", "Zambia", "ZMW — Kwacha zambiano (K)"},
        {"ar", "EG", "مصر", nullptr},
        {"ar", "MD", "مولدوفا", nullptr},
        {"ar", "IN", "الهند", nullptr},
        {"pt", "MZ", "Moçambique", "MZN — Metical de Moçambique (MTn)"},
        {"pt", "GB", "Reino Unido", "GBP — Libra esterlina (£)"},
        {"en", "CD", "Congo, The Democratic Republic of the", "CDF — Congolese Franc (FC)"},
        {"sw", "FO", "Visiwa vya Faroe", nullptr},
        // A language code the tables do not know reads the country table's English name.
        {"xx", "TZ", "Tanzania", "TZS — Tanzanian Shilling (TSh)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.country);
        const std::optional<Country> country = countryByCode(QString::fromLatin1(c.country));
        ASSERT_TRUE(country.has_value());
        EXPECT_EQ(countryName(QString::fromLatin1(c.language), *country), QString::fromUtf8(c.countryShown));
        if (c.currencyShown) {
            // The currency is taken from the country's own first entry, so a row also fails if
            // that entry changes.
            EXPECT_EQ(currencyFieldText(country->firstCurrencyCode(), QString::fromLatin1(c.language)),
                      QString::fromUtf8(c.currencyShown));
        }
    }
}

TEST(CountryData, EveryCountryAndCurrencyHasANameInEachLanguage)
{
    // The names table holds every country and currency of the country table in each
    // language.
    QFile file(QStringLiteral(":/countries/names.json"));
    ASSERT_FALSE(allCountries().empty()); // registers the embedded tables
    // The file object was made before the tables were registered, which does no harm because the
    // resource is looked up only when it is opened.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Broken JSON would give an empty object, and the row checks below would then fail for each
    // name.
    const QJsonObject names = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject countryNames = names.value("countries").toObject();
    const QJsonObject currencyNames = names.value("currencies").toObject();
    // Covers the basic Arabic letters, so a name left in Latin script does not pass as Arabic.
    const QRegularExpression arabicLetter(QStringLiteral("[\\x{0621}-\\x{064A}]"));

    for (const char *code : {"sw", "fr", "es", "ar", "pt"}) {
        const QString language = QString::fromLatin1(code);
        SCOPED_TRACE(code);
        // Compares the shown name with the table's own entry. A fallback to the English name would
        // look filled in, so the row itself must also hold a text for the language.
        const auto check = [&](const QString &what, const QString &shown, const QJsonObject &row) {
            EXPECT_FALSE(shown.trimmed().isEmpty()) << what.toStdString();
            EXPECT_FALSE(row.value(language).toString().trimmed().isEmpty()) << what.toStdString();
            EXPECT_EQ(shown, row.value(language).toString()) << what.toStdString();
            if (language == "ar") {
                EXPECT_TRUE(arabicLetter.match(shown).hasMatch()) << what.toStdString() << " " << shown.toStdString();
            }
        };
        // A code without an entry gives an empty row here, which the check reports under that
        // code.
        for (const Country &country : allCountries())
            check(country.isoCode, countryName(language, country), countryNames.value(country.isoCode).toObject());
        for (const WorldCurrency &currency : allWorldCurrencies())
            check(currency.code, currencyName(language, currency), currencyNames.value(currency.code).toObject());
    }
}

TEST(CountryData, CountryPickerSearchesAndSortsByTheShownName)
{
    const std::vector<Country> &all = allCountries();
    // A missing code has index -1, so the answer is false when either one is absent, not only when
    // the order is wrong.
    const auto before = [](const QStringList &codes, const QString &first, const QString &second) {
        return codes.indexOf(first) >= 0 && codes.indexOf(first) < codes.indexOf(second);
    };
    // Germany reads "Ujerumani" in Kiswahili: after Kenya there, before it in English.
    EXPECT_TRUE(before(codesOf(searchCountries(all, "", {}, "en")), "DE", "KE"));
    // The sort follows the name shown, so the same two countries change places: Kenya, Ujerumani
    // here, but Germany, Kenya in English.
    EXPECT_TRUE(before(codesOf(searchCountries(all, "", {}, "sw")), "KE", "DE"));
    // A letter with an accent sorts with its letter: Egypt among the E's in French.
    const QStringList french = codesOf(searchCountries(all, "", {"TZ"}, "fr"));
    // The favourite leads even though "Tanzanie" would sort far down the list.
    EXPECT_EQ(french.first(), "TZ");
    // By character code, É would come after Z and put Egypt behind all names that start with a
    // plain letter.
    EXPECT_TRUE(before(french, "DK", "EG"));  // Danemark, Égypte
    EXPECT_TRUE(before(french, "EG", "FI"));  // Égypte, Finlande
    EXPECT_TRUE(before(french, "AL", "DE"));  // Albanie, Allemagne
    // Sorting by translated names must not lose or repeat a country.
    EXPECT_EQ(int(french.size()), int(all.size()));

    struct Case {
        const char *language;
        const char *search;
        const char *found;
    };
    // "germany" finds DE in French too, so the English name stays searchable beside the translated
    // one. "ujerum" and "moçamb" show that a part of the translated name is enough.
    const Case cases[] = {
        {"fr", "allemagne", "DE"}, {"fr", "germany", "DE"}, {"sw", "ujerum", "DE"},
        {"ar", "مصر", "EG"},       {"pt", "moçamb", "MZ"},   {"es", "japón", "JP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.search);
        const QStringList codes = codesOf(searchCountries(all, QString::fromUtf8(c.search), {}, c.language));
        EXPECT_TRUE(codes.contains(c.found)) << codes.join(' ').toStdString();
    }

    // The search word is Kiswahili and matches only through the translated names. The result is
    // compared whole, so another currency matching "shilingi" would fail the test, and the order
    // is that of the list, by code.
    QStringList shillings;
    for (const WorldCurrency &currency : filterWorldCurrencies(allWorldCurrencies(), "shilingi", "sw"))
        shillings.append(currency.code);
    EXPECT_EQ(shillings, QStringList({"KES", "SOS", "TZS", "UGX"}));
}
