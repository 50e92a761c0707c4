/*
 * Serves the world's countries, currencies and time zones from two embedded JSON tables, and
 * searches, sorts and names them for a language. Each table is read once, on first use, and kept
 * for the life of the program; one that cannot be opened counts as empty. The country table feeds
 * the lookups and the currency and zone lists, while the names table only supplies translations,
 * with the English name as the fallback. Codes are compared in upper case and search texts in
 * lower case, so both are normalised first.
 */
#include "core/Countries.h"

#include "core/Json.h"
#include "core/TextLookup.h"

#include <QCollator>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

// The country table is compiled into kivo_core as a resource; a static library
// needs the resource registered explicitly.
static void registerCountryResources()
{
    // Q_INIT_RESOURCE declares a function where it stands, so it has to be used outside any
    // namespace; hence this helper comes before namespace kivo. Both loaders call it before
    // opening their file, since either may run first.
    Q_INIT_RESOURCE(countries);
}

namespace kivo {

namespace {

const QString kUtc = QStringLiteral("UTC");

// Keeps the rows in the order of the file, which the unsorted lists and the English search results
// then follow. A file that does not hold a JSON array yields no countries.
std::vector<Country> loadCountries()
{
    registerCountryResources();
    QFile file(QStringLiteral(":/countries/countries.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    std::vector<Country> countries;
    countries.reserve(rows.size());
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        Country country;
        // Lookups put the wanted code in upper case and compare with ==, so the stored one must
        // have the same form: " tz " becomes "TZ".
        country.isoCode = jsonText(row, QStringLiteral("code")).trimmed().toUpper();
        if (country.isoCode.isEmpty())
            continue;
        country.name = jsonText(row, QStringLiteral("name"));
        country.dialCode = jsonText(row, QStringLiteral("dial_code"));
        country.flag = jsonText(row, QStringLiteral("flag"));
        // Order matters: recommendedTimeZone() takes the first entry. Entries that are not strings
        // are dropped.
        for (const QJsonValue &zone : jsonList(row, QStringLiteral("time_zones"))) {
            if (zone.isString())
                country.timeZones.append(zone.toString());
        }
        for (const QJsonValue &item : jsonList(row, QStringLiteral("currencies"))) {
            const QJsonObject currency = item.toObject();
            const QString code = jsonText(currency, QStringLiteral("code")).trimmed().toUpper();
            if (code.isEmpty())
                continue;
            country.currencies.push_back({code, jsonText(currency, QStringLiteral("name")),
                                          jsonText(currency, QStringLiteral("symbol"))});
        }
        countries.push_back(std::move(country));
    }
    return countries;
}

// Names in the other languages, by upper-case code and then by language.
using NamesByCode = QHash<QString, QHash<QString, QString>>;

struct TranslatedNames {
    NamesByCode countries;
    NamesByCode currencies;
};

// The codes are normalised here but the language keys are not: nameIn looks them up in lower case,
// so the table has to spell them that way. Blank names are left out, which lets the English name
// stand in for them.
NamesByCode namesOf(const QJsonObject &rows)
{
    NamesByCode names;
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        QHash<QString, QString> &byLanguage = names[row.key().trimmed().toUpper()];
        const QJsonObject languages = row.value().toObject();
        for (auto name = languages.begin(); name != languages.end(); ++name) {
            const QString text = name.value().toString().trimmed();
            if (!text.isEmpty())
                byLanguage.insert(name.key(), text);
        }
    }
    return names;
}

const TranslatedNames &translatedNames()
{
    // A static local is initialised once even when several threads ask at the same time. If the
    // file cannot be opened the empty tables stay, and names remain English.
    static const TranslatedNames names = [] {
        registerCountryResources();
        QFile file(QStringLiteral(":/countries/names.json"));
        if (!file.open(QIODevice::ReadOnly))
            return TranslatedNames{};
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        return TranslatedNames{namesOf(root.value(QStringLiteral("countries")).toObject()),
                               namesOf(root.value(QStringLiteral("currencies")).toObject())};
    }();
    return names;
}

// Falls back to the English name at each step: for no language or "en", for an unknown code, and
// for a code without a name in the language. The language must match a key in full: "pt-BR" is
// looked up as "pt-br", not as "pt".
QString nameIn(const NamesByCode &names, const QString &code, const QString &language, const QString &english)
{
    const QString wanted = language.trimmed().toLower();
    if (wanted.isEmpty() || wanted == QLatin1String("en"))
        return english;
    const auto byLanguage = names.constFind(code.toUpper());
    if (byLanguage == names.constEnd())
        return english;
    return byLanguage->value(wanted, english);
}

// Empty text is refused on purpose: a search for "+" alone leaves no digits, and every dial code
// starts with the empty string.
bool isDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Expects the query already trimmed and in lower case, as searchCountries passes it. "+25" is cut
// to "25" and finds the dial code "255"; text with a letter in it never reaches the dial code
// test.
bool countryMatches(const Country &country, const QString &query, const QString &language)
{
    if (country.name.toLower().contains(query) || countryName(language, country).toLower().contains(query))
        return true;
    if (country.isoCode.toLower().startsWith(query))
        return true;
    QString digits = query;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    return isDigits(digits) && country.dialCode.startsWith(digits);
}

} // namespace

QString Country::recommendedTimeZone() const
{
    return timeZones.isEmpty() ? kUtc : timeZones.first();
}

QStringList Country::currencyCodes() const
{
    QStringList codes;
    for (const WorldCurrency &currency : currencies)
        codes.append(currency.code);
    return codes;
}

// The reference stays valid until the program ends, so callers may keep it.
const std::vector<Country> &allCountries()
{
    static const std::vector<Country> countries = loadCountries();
    return countries;
}

std::optional<Country> countryByCode(const QString &isoCode)
{
    const QString code = isoCode.trimmed().toUpper();
    if (code.isEmpty())
        return std::nullopt;
    for (const Country &country : allCountries()) {
        if (country.isoCode == code)
            return country;
    }
    return std::nullopt;
}

// Works in two passes, favourites and then the rest, and sorts only the second part by translated
// name. The favourites obey the search too: one that does not match is left out.
std::vector<Country> searchCountries(const std::vector<Country> &countries, const QString &search,
                                     const QStringList &favouriteCodes, const QString &language)
{
    const QString query = search.trimmed().toLower();
    auto matches = [&](const Country &country) {
        return query.isEmpty() || countryMatches(country, query, language);
    };

    std::vector<Country> result;
    QSet<QString> taken;
    for (const QString &favourite : favouriteCodes) {
        const QString code = favourite.trimmed().toUpper();
        if (taken.contains(code))
            continue;
        for (const Country &country : countries) {
            if (country.isoCode == code) {
                // Marked before the search is tested, so that a favourite is handled once, whether
                // it is listed twice or does not match.
                taken.insert(code);
                if (matches(country))
                    result.push_back(country);
                break;
            }
        }
    }
    // An index rather than an iterator, because the push_back calls below may move the vector's
    // storage.
    const auto firstOther = static_cast<std::ptrdiff_t>(result.size());
    for (const Country &country : countries) {
        if (!taken.contains(country.isoCode) && matches(country))
            result.push_back(country);
    }
    const QString wanted = language.trimmed().toLower();
    if (!wanted.isEmpty() && wanted != QLatin1String("en")) {
        // The others in the order a reader of the language expects their names.
        QCollator collator{QLocale(wanted)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<std::pair<QString, Country>> named;
        named.reserve(result.size() - static_cast<size_t>(firstOther));
        // The names are looked up once per country instead of at each comparison. std::move is
        // only a cast, so countryName still reads the country before the pair takes it over.
        for (auto it = result.begin() + firstOther; it != result.end(); ++it)
            named.emplace_back(countryName(wanted, *it), std::move(*it));
        std::stable_sort(named.begin(), named.end(),
                         [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
        // Cuts off the moved-from entries before the sorted ones return: with 2 favourites and 5
        // others the vector shrinks to 2 and grows back to 7.
        result.resize(static_cast<size_t>(firstOther));
        for (auto &entry : named)
            result.push_back(std::move(entry.second));
    }
    return result;
}

// The first country to list a code decides its name and symbol, so the order of the input matters.
// Sorting comes last for that reason.
std::vector<WorldCurrency> worldCurrenciesOf(const std::vector<Country> &countries)
{
    std::vector<WorldCurrency> result;
    QSet<QString> seen;
    for (const Country &country : countries) {
        for (const WorldCurrency &currency : country.currencies) {
            const QString key = currency.code.toUpper();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            result.push_back(currency);
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const WorldCurrency &a, const WorldCurrency &b) { return a.code < b.code; });
    return result;
}

std::vector<WorldCurrency> allWorldCurrencies()
{
    return worldCurrenciesOf(allCountries());
}

std::optional<WorldCurrency> worldCurrencyByCode(const QString &code)
{
    const QString wanted = code.trimmed().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    // The list is built anew for this loop, so a caller with many codes to resolve does better to
    // hold one list and search that.
    for (const WorldCurrency &currency : allWorldCurrencies()) {
        if (currency.code.toUpper() == wanted)
            return currency;
    }
    return std::nullopt;
}

QStringList worldTimeZonesOf(const std::vector<Country> &countries)
{
    // Seeded in both places, so "UTC" is present even without countries and is not added again
    // when a country lists it. The sort below then moves it to its place among the others.
    QStringList zones{kUtc};
    QSet<QString> seen{kUtc};
    for (const Country &country : countries) {
        for (const QString &zone : country.timeZones) {
            const QString id = zone.trimmed();
            if (id.isEmpty() || seen.contains(id))
                continue;
            seen.insert(id);
            zones.append(id);
        }
    }
    std::sort(zones.begin(), zones.end());
    return zones;
}

QStringList allWorldTimeZones()
{
    return worldTimeZonesOf(allCountries());
}

// An empty search returns the list unchanged. The query is put in lower case once and each field
// at the comparison, so both sides have the same form.
std::vector<WorldCurrency> filterWorldCurrencies(const std::vector<WorldCurrency> &currencies,
                                                 const QString &search, const QString &language)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return currencies;
    std::vector<WorldCurrency> result;
    for (const WorldCurrency &currency : currencies) {
        if (currency.code.toLower().contains(query) || currency.name.toLower().contains(query)
            || currencyName(language, currency).toLower().contains(query)
            || currency.symbol.toLower().contains(query))
            result.push_back(currency);
    }
    return result;
}

QStringList filterWorldTimeZones(const QStringList &zones, const QString &search)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return zones;
    QStringList result;
    for (const QString &zone : zones) {
        // Compares with the identifier, not the shown name: "dar_es" finds "Africa/Dar_es_Salaam",
        // while "dar es" with a blank does not.
        if (zone.toLower().contains(query))
            result.append(zone);
    }
    return result;
}

QString timeZoneDisplayName(const QString &zone)
{
    // replace() changes the string in place, so it works on a copy: "Africa/Dar_es_Salaam" becomes
    // "Africa/Dar es Salaam".
    QString shown = zone;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Builds the name from the system's zone data and falls back to the identifier with blanks. Either
// result is remembered under language and zone, so a zone without a name is not asked for again.
QString timeZoneShownName(const QString &language, const QString &zone)
{
    // The chooser names every zone of the world at each search: each name is
    // asked of the system once per language.
    thread_local QHash<QString, QString> known;
    // The cache is separate for each thread and needs no lock. The key holds the language as well,
    // since the same zone reads differently in each.
    const QString id = language + QLatin1Char(' ') + zone;
    if (const auto found = known.constFind(id); found != known.constEnd())
        return *found;
    const QTimeZone timeZone(zone.toUtf8());
    if (zone == QLatin1String("UTC") || !timeZone.isValid())
        return known[id] = timeZoneDisplayName(zone);
    const QLocale locale = localeFor(language);
    const QString name = timeZone.displayName(QTimeZone::GenericTime, QTimeZone::LongName, locale).trimmed();
    // The offset is asked for standard time, not for the current moment, so the label does not
    // depend on whether summer time is in force.
    const QString offset = timeZone.displayName(QTimeZone::StandardTime, QTimeZone::OffsetName, locale).trimmed();
    // Without a name of its own the zone would read as its offset twice, or
    // as its English identifier.
    if (name.isEmpty() || name == offset || name == zone || name.startsWith(QLatin1String("GMT")))
        return known[id] = timeZoneDisplayName(zone);
    // An empty offset leaves the name alone, without empty brackets.
    return known[id] = offset.isEmpty() ? name : name + QStringLiteral(" (") + offset + QLatin1Char(')');
}

QString countryName(const QString &language, const Country &country)
{
    return nameIn(translatedNames().countries, country.isoCode, language, country.name);
}

QString currencyName(const QString &language, const WorldCurrency &currency)
{
    return nameIn(translatedNames().currencies, currency.code, language, currency.name);
}

// Reads the stored code rather than the text passed in, so " tzs " still shows as "TZS". The
// brackets appear only for a currency with a symbol.
QString currencyFieldText(const QString &selectedCode, const QString &language)
{
    const std::optional<WorldCurrency> currency = worldCurrencyByCode(selectedCode);
    if (!currency)
        return selectedCode.trimmed().toUpper();
    QString text = currency->code + QStringLiteral(" — ") + currencyName(language, *currency);
    if (!currency->symbol.isEmpty())
        text += QStringLiteral(" (") + currency->symbol + QLatin1Char(')');
    return text;
}

QString currencyBadgeText(const WorldCurrency &currency)
{
    if (!currency.symbol.isEmpty())
        return currency.symbol;
    // left(1) of an empty code is an empty string, so the circle then stays blank.
    return currency.code.left(1);
}

} // namespace kivo
