#pragma once

#include "core/Countries.h"
#include "core/UserPrefs.h"
#include "net/ApiPaths.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace kivo {

// The rules of the business setup screen, its dialogs and the menu-order
// sheet, as plain functions (the widgets only show their results).

// ---- Which tiles a business type gets

// Finance businesses: personal finance, microfinance, church, mosque, SACCO
// and custom organisations.
bool isSetupFinanceBusiness(const QString &businessType);
// "custom" or "other".
bool isSetupCustomOrg(const QString &businessType);
// A finance business that is not a custom organisation: it has its own
// finance menus and no shop branches.
bool setupUsesFinanceShell(const QString &businessType);
// Bars, restaurants and food outlets.
bool isSetupFoodService(const QString &businessType);

struct SetupTiles {
    bool branches = false;
    bool financeSetup = false;
    bool counterStations = false;
    bool operator==(const SetupTiles &) const = default;
};
// The type-dependent tiles of the setup list (types compared exactly).
SetupTiles setupTilesFor(const QString &businessType);

// ---- Business name

// The name that is sent: trimmed, and only when it has at least two characters.
std::optional<QString> businessNameToSend(const QString &typed);

// The line shown when renaming failed: the server's `detail` when it is a
// text, else "Could not update the business name." in the language.
QString businessNameFailureText(std::exception_ptr error, const QString &language);

// ---- Regional settings

// The working values of the regional settings dialog.
struct RegionalValues {
    std::optional<Country> country;
    QString language;
    QString timeZone;
    QString currency;
    bool customCurrency = false;
};

// The values the dialog starts with, read from the business settings; the
// language is the one the app is in (the stored `language_code` only when the
// app's is not one of the six).
RegionalValues regionalValuesFrom(const QJsonObject &settings, const QString &appLanguage);
// A country chosen in the country sheet: the time zone follows it unless it is
// already one of its zones; the currency follows it unless custom currency is on.
void chooseRegionalCountry(RegionalValues &values, const Country &country);
// A currency picked by hand turns custom currency on.
void chooseRegionalCurrency(RegionalValues &values, const QString &code);
// Turning custom currency off puts the country's first currency back.
void setRegionalCustomCurrency(RegionalValues &values, bool on);
// A language picked from the list; an empty choice gives "en".
void chooseRegionalLanguage(RegionalValues &values, const QString &code);
// The zone the time-zone field recommends: the country's first, else "UTC".
QString regionalRecommendedZone(const RegionalValues &values);
// The body of the settings update: every key of the settings that were read
// (payment methods included, so a server that replaces the whole object keeps
// them), with the regional keys of the dialog on top.
QJsonObject regionalSettingsBody(const QJsonObject &settingsRead, const RegionalValues &values);

// The languages of the dialog's list: (code, name as shown).
const std::vector<std::pair<QString, QString>> &regionalLanguages();

// The countries listed first in the country sheet.
QStringList setupFavouriteCountries();

// ---- Business deletion

// The owner's danger zone shows only for a profile whose `role` is a text
// naming the owner; a profile without a role shows none.
bool showsDangerZone(const QJsonObject &profile);
// The scheduled removal, when `deletion_scheduled_at` reads as a date-time.
std::optional<QDateTime> scheduledDeletion(const QJsonObject &profile);
// The date of a scheduled removal in local time, in the full English (United
// States) form: "Wednesday, January 13, 2027".
QString deletionDateText(const QDateTime &when, const QString &language = QStringLiteral("en"));
// The line shown when a deletion request or its cancelling failed: the "could
// not be found" text for a 404; for a 422 (the one check the server makes: the
// confirmed name) the name-mismatch text when one is given; else the server's
// `detail`, else the fallback. Nothing for a failure that is not a server
// call's (the caller passes it on).
std::optional<QString> deletionFailureText(std::exception_ptr error, const QString &fallback,
                                          const QString &nameMismatch = QString());
// Whether the name typed to confirm a deletion is the business's name (both
// trimmed, letter for letter). A business whose name is not known takes any
// name: the server judges it.
bool deletionNameMatches(const QString &businessName, const QString &typed);
// What a deletion request or cancellation that went through shows: the day
// of the removal when the answer names it ("Will be removed on …" in the
// language), else the done text.
QString deletionDoneText(const QJsonObject &answer, const QString &doneText, const QString &language);
inline const QString kBusinessNotFoundText =
    QStringLiteral("This business could not be found. Refresh the business list and try again.");

// ---- Menu order, hiding and names

// The working values of one opening of the menu-order sheet.
struct MenuOrderState {
    // The menus the business offers, in default order (Setup and More left out).
    QStringList labels;
    // Every label once, in the order the bar shows them.
    QStringList order;
    QSet<QString> hidden;
    // Display names, only for offered labels, in the order they were given.
    MenuAliases names;
};

// The sheet's start: the saved order (labels no longer offered dropped, new
// ones after it), the saved hidden labels plus the default-hidden ones (all of
// them without a saved order, else those the saved order lacks), the saved names.
MenuOrderState menuOrderStart(const QStringList &labels, const QStringList &defaultHidden,
                              const std::optional<QStringList> &savedOrder, const QSet<QString> &savedHidden,
                              const MenuAliases &savedNames);

// "Dashboard" and "Overview" are never hidden and have no tick box.
bool isEssentialMenu(const QString &label);
// How many labels of the order are shown.
int visibleMenuCount(const MenuOrderState &state);

enum class HideOutcome {
    Changed,
    Essential,      // "Dashboard must stay visible"
    KeepOneVisible, // "Keep at least one menu visible"
};
// Hides a shown label or shows a hidden one, unless it is essential or the
// last one shown.
HideOutcome toggleMenuHidden(MenuOrderState &state, const QString &label);
// The text key of a refused toggle (empty for Changed).
QString hideOutcomeTextKey(HideOutcome outcome);

// Moves the label at position from so that it lands where it was dropped:
// to lies in the positions before the move (0..size), so when from < to the
// label goes to to - 1. False (and no change) for a position out of range.
bool moveMenu(QStringList &order, int from, int to);

// A rename result: nothing (dismissed) changes nothing; blanks, "" ("Use
// original") or the label itself remove the display name; anything else,
// trimmed, becomes it.
void renameMenu(MenuOrderState &state, const QString &label, const std::optional<QString> &result);
// The label's display name, or empty when it has none.
QString menuDisplayName(const MenuOrderState &state, const QString &label);

} // namespace kivo
