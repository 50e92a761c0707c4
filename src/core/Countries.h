#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kivo {

// One currency as a country's data gives it.
struct WorldCurrency {
    QString code;   // ISO 4217, upper case
    QString name;   // English name
    QString symbol; // may be empty

    bool operator==(const WorldCurrency &) const = default;
};

// One country of the embedded country table.
struct Country {
    QString isoCode;                      // ISO 3166-1 alpha-2, upper case
    QString name;                         // English name
    QString dialCode;                     // international dial code, digits only ("255"); may be empty
    QString flag;                         // flag emoji
    QStringList timeZones;                // time-zone identifiers, the usual one first
    std::vector<WorldCurrency> currencies; // the main currency first

    QString firstTimeZone() const { return timeZones.isEmpty() ? QString() : timeZones.first(); }
    // The zone to suggest for this country: its first zone, else "UTC".
    QString recommendedTimeZone() const;
    QString firstCurrencyCode() const { return currencies.empty() ? QString() : currencies.front().code; }
    QStringList currencyCodes() const;

    bool operator==(const Country &) const = default;
};

// Every country, in the order of their names. Loaded once from the embedded table.
const std::vector<Country> &allCountries();

// The country whose ISO code equals the given code, trimmed and compared without case.
std::optional<Country> countryByCode(const QString &isoCode);

// The countries matching a search text (trimmed, without case: a part of the English name or
// of the name in the language, the start of the ISO code, or the start of the dial code with or
// without "+"), the favourites first in the order given, then the others in the order of their
// names in the language (English keeps the order given). An empty search keeps every country.
std::vector<Country> searchCountries(const std::vector<Country> &countries, const QString &search,
                                     const QStringList &favouriteCodes = {},
                                     const QString &language = QStringLiteral("en"));

// Every currency of the world once, keyed by its upper-case code; a currency used by several
// countries keeps the name and symbol of the first of them in name order. Sorted by code.
// Rebuilt on every call.
std::vector<WorldCurrency> allWorldCurrencies();
// The same, built from the given countries (taken in their order).
std::vector<WorldCurrency> worldCurrenciesOf(const std::vector<Country> &countries);

// The currency whose code equals the given code, trimmed and compared in upper case.
std::optional<WorldCurrency> worldCurrencyByCode(const QString &code);

// "UTC" and every time-zone identifier of the world once, sorted by character codes.
// Rebuilt on every call.
QStringList allWorldTimeZones();
// The same, built from the given countries.
QStringList worldTimeZonesOf(const std::vector<Country> &countries);

// The currencies whose code, English name, name in the language or symbol contains the search
// text (trimmed, without case).
std::vector<WorldCurrency> filterWorldCurrencies(const std::vector<WorldCurrency> &currencies,
                                                 const QString &search,
                                                 const QString &language = QStringLiteral("en"));

// The zones whose identifier, as stored, contains the search text (trimmed, without case).
QStringList filterWorldTimeZones(const QStringList &zones, const QString &search);

// A time-zone identifier as shown to people: every "_" as a blank.
QString timeZoneDisplayName(const QString &zone);
// A time zone as a person reads it in the language: the zone's own name there
// and its offset ("Saa za Afrika Mashariki (UTC+03:00)", "توقيت شرق أفريقيا
// (UTC+03:00)"); "UTC" as it is; the identifier with blanks where the system
// knows no name for it.
QString timeZoneShownName(const QString &language, const QString &zone);

// The value line of a currency field: "TZS — Tanzanian Shilling (TSh)" with the name in the
// language, or the selected code in upper case when no currency has it.
QString currencyFieldText(const QString &selectedCode, const QString &language = QStringLiteral("en"));

// A country's and a currency's name in the language: the embedded names table's name for the
// code, else the country table's English name. Every place that shows one of these names asks here.
QString countryName(const QString &language, const Country &country);
QString currencyName(const QString &language, const WorldCurrency &currency);

// The text in a currency row's circle: the symbol, else the first character of the code.
QString currencyBadgeText(const WorldCurrency &currency);

} // namespace kivo
