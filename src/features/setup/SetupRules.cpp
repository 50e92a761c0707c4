/*
 * Holds the decisions of the setup page as functions without widgets: which tiles a business type
 * gets, how regional settings are read, changed and sent, what a deletion request tells the user,
 * and how the menu order is edited. Regional values are built from the settings read, altered by
 * the choose functions, then laid over those same settings for sending. Menu state starts in
 * menuOrderStart and is changed in place by the toggle, move and rename functions. Failures arrive
 * as exception pointers, and apiErrorIn separates the server's answers from everything else.
 */
#include "features/setup/SetupRules.h"
#include "core/TextLookup.h"
#include "core/Logging.h"

#include "core/DateText.h"
#include "core/BusinessMenus.h"
#include "core/BusinessTypes.h"
#include "core/Json.h"
#include "net/ApiError.h"

#include <QJsonValue>
#include <QLocale>

#include <algorithm>

namespace kivo {

namespace {

// The comparison is exact and case-sensitive.
bool oneOf(const QString &value, std::initializer_list<const char *> options)
{
    for (const char *option : options) {
        if (value == QLatin1String(option))
            return true;
    }
    return false;
}

// The answer of a failed server call, or nothing for any other failure.
const ApiError *apiErrorIn(std::exception_ptr error, ApiError &holder)
{
    // Rethrowing a null pointer is undefined, so it is ruled out first.
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        // Copied into the caller's holder because the caught object may be gone after the handler;
        // the returned pointer lives as long as the holder.
        holder = e;
        return &holder;
    } catch (...) {
        qCDebug(lcUi, "setup failure is not a request's: %s", qPrintable(failureText(error)));
        return nullptr; // not a request's failure: none to give
    }
}

// Takes text or a number. A detail of another shape, such as a list or an object, gives an empty
// string, so the caller uses its own fallback.
QString detailText(const ApiError &error)
{
    if (!error.body.isObject())
        return QString();
    const QJsonValue detail = error.body.toObject().value(QStringLiteral("detail"));
    if (!detail.isString() && !detail.isDouble())
        return QString();
    return valueText(detail).trimmed();
}

} // namespace

bool isSetupFinanceBusiness(const QString &type)
{
    return oneOf(type, {"personal_finance", "microfinance", "church", "mosque", "sacco", "custom"});
}

bool isSetupCustomOrg(const QString &type)
{
    return oneOf(type, {"custom", "other"});
}

// "custom" counts as a finance business but not here: "church" gives true, while "custom" and
// "other" give false.
bool setupUsesFinanceShell(const QString &type)
{
    return isSetupFinanceBusiness(type) && !isSetupCustomOrg(type);
}

bool isSetupFoodService(const QString &type)
{
    return oneOf(type, {"bar", "restaurant", "food_outlet"});
}

// A "sacco" gets finance setup and no branches. "custom" gets finance setup and can have branches
// too, and "other" reaches finance setup only through the second test.
SetupTiles setupTilesFor(const QString &type)
{
    SetupTiles tiles;
    tiles.branches = !setupUsesFinanceShell(type) && businessSupportsBranches(type);
    tiles.financeSetup = isSetupFinanceBusiness(type) || isSetupCustomOrg(type);
    tiles.counterStations = isSetupFoodService(type);
    return tiles;
}

// The length is checked after trimming: " A " gives nothing, " Al " gives "Al".
std::optional<QString> businessNameToSend(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.size() < 2)
        return std::nullopt;
    return name;
}

QString businessNameFailureText(std::exception_ptr error, const QString &language)
{
    ApiError holder;
    if (const ApiError *api = apiErrorIn(error, holder)) {
        // Only a text detail is shown here, and it is returned as sent; trimming serves just to
        // spot a blank one.
        if (api->body.isObject() && api->body.toObject().value(QStringLiteral("detail")).isString()) {
            const QString detail = api->body.toObject().value(QStringLiteral("detail")).toString();
            if (!detail.trimmed().isEmpty())
                return detail;
        }
    }
    return kivo::tr(language, QStringLiteral("could_not_update_the_business_name"));
}

// ---- Regional settings

RegionalValues regionalValuesFrom(const QJsonObject &settings, const QString &appLanguage)
{
    RegionalValues values;
    QString code = jsonText(settings, QStringLiteral("country_code")).trimmed();
    if (code.isEmpty())
        code = QStringLiteral("US");
    // The country comes first because the defaults for time zone and currency are taken from it.
    // It can stay empty, so each later use checks it.
    values.country = countryByCode(code);

    // The dialog shows the language the application is in: saving it for
    // another reason (a new time zone) must not switch the language to the
    // one stored with the business.
    const QString language = jsonText(settings, QStringLiteral("language_code")).trimmed();
    // The stored language is used only when it is not empty and the application's own is not a
    // supported one.
    values.language = isSupportedLanguage(appLanguage) || language.isEmpty() ? appLanguage : language;

    values.timeZone = jsonText(settings, QStringLiteral("timezone")).trimmed();
    if (values.timeZone.isEmpty() && values.country)
        values.timeZone = values.country->firstTimeZone();

    values.currency = jsonText(settings, QStringLiteral("currency_code")).trimmed();
    // Falls back in steps: the stored currency, then the country's first, then USD.
    if (values.currency.isEmpty()) {
        const QString first = values.country ? values.country->firstCurrencyCode() : QString();
        values.currency = first.isEmpty() ? QStringLiteral("USD") : first;
    }
    values.customCurrency = jsonBool(settings, QStringLiteral("currency_override"));
    return values;
}

// Keeps what still fits: a time zone the new country also has, and a currency chosen by hand. A
// country without zones or currencies leaves the old value in place rather than emptying it.
void chooseRegionalCountry(RegionalValues &values, const Country &country)
{
    values.country = country;
    if (!country.timeZones.isEmpty() && !country.timeZones.contains(values.timeZone))
        values.timeZone = country.timeZones.first();
    if (!values.customCurrency && !country.currencies.empty())
        values.currency = country.firstCurrencyCode();
}

// Marks the currency as chosen by hand, so a later change of country does not replace it.
void chooseRegionalCurrency(RegionalValues &values, const QString &code)
{
    values.currency = code;
    values.customCurrency = true;
}

// Switching on keeps the present currency; switching off returns to the country's first one, if it
// has any.
void setRegionalCustomCurrency(RegionalValues &values, bool on)
{
    values.customCurrency = on;
    if (!on && values.country && !values.country->currencies.empty())
        values.currency = values.country->firstCurrencyCode();
}

void chooseRegionalLanguage(RegionalValues &values, const QString &code)
{
    values.language = code.isEmpty() ? QStringLiteral("en") : code;
}

QString regionalRecommendedZone(const RegionalValues &values)
{
    return values.country ? values.country->recommendedTimeZone() : QStringLiteral("UTC");
}

// Starts from the settings as they were read, so that keys not edited here go back unchanged; only
// the five below are replaced.
QJsonObject regionalSettingsBody(const QJsonObject &settingsRead, const RegionalValues &values)
{
    QJsonObject body = settingsRead;
    body.insert(QStringLiteral("country_code"), values.country ? values.country->isoCode : QStringLiteral("US"));
    body.insert(QStringLiteral("language_code"), values.language);
    body.insert(QStringLiteral("currency_code"), values.currency);
    body.insert(QStringLiteral("currency_override"), values.customCurrency);
    QString zone = values.timeZone;
    // The zone sent is never empty: the chosen one, else the country's first, else UTC.
    if (zone.isEmpty())
        zone = values.country ? values.country->firstTimeZone() : QString();
    body.insert(QStringLiteral("timezone"), zone.isEmpty() ? QStringLiteral("UTC") : zone);
    return body;
}

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<std::pair<QString, QString>> &regionalLanguages()
{
    // Each language named in its own language.
    static const std::vector<std::pair<QString, QString>> languages = [] {
        std::vector<std::pair<QString, QString>> named;
        for (const Language &language : supportedLanguages())
            named.emplace_back(language.code, language.name);
        return named;
    }();
    return languages;
}

QStringList setupFavouriteCountries()
{
    return {QStringLiteral("TZ"), QStringLiteral("KE"), QStringLiteral("UG"), QStringLiteral("ZA"),
            QStringLiteral("US"), QStringLiteral("GB"), QStringLiteral("IN"), QStringLiteral("CN")};
}

// ---- Business deletion

bool showsDangerZone(const QJsonObject &profile)
{
    // A missing role, or one that is not text, hides the danger zone.
    const QJsonValue role = profile.value(QStringLiteral("role"));
    if (!role.isString())
        return false;
    return isOwnerRole(role.toString());
}

// Reads both the profile and the answer to a deletion request. A missing, null or unreadable date
// counts as no deletion scheduled.
std::optional<QDateTime> scheduledDeletion(const QJsonObject &profile)
{
    const QJsonValue raw = profile.value(QStringLiteral("deletion_scheduled_at"));
    if (!raw.isString())
        return std::nullopt;
    const QDateTime when = parseIsoDateTime(raw.toString().trimmed());
    if (!when.isValid())
        return std::nullopt;
    return when;
}

// The day is that of the device's time zone: 23:30 UTC on March 1 reads as March 2 at UTC+3.
QString deletionDateText(const QDateTime &when, const QString &language)
{
    return dateText(language, when.toLocalTime().date(), QStringLiteral("dddd, MMMM d, yyyy"));
}

// Gives nothing when the failure is not a server answer, which leaves the wording to the caller.
// The status checks come before the detail, so 404 and 422 win over the server's text; with an
// empty nameMismatch, a 422 is treated like any other status.
std::optional<QString> deletionFailureText(std::exception_ptr error, const QString &fallback, const QString &nameMismatch)
{
    ApiError holder;
    const ApiError *api = apiErrorIn(error, holder);
    if (!api)
        return std::nullopt;
    if (api->status == 404)
        return kBusinessNotFoundText;
    if (api->status == 422 && !nameMismatch.isEmpty())
        return nameMismatch;
    const QString detail = detailText(*api);
    return detail.isEmpty() ? fallback : detail;
}

// Case counts, outer spaces do not. A business without a name accepts any input, as there is
// nothing to compare with.
bool deletionNameMatches(const QString &businessName, const QString &typed)
{
    const QString name = businessName.trimmed();
    return name.isEmpty() || typed.trimmed() == name;
}

QString deletionDoneText(const QJsonObject &answer, const QString &doneText, const QString &language)
{
    const std::optional<QDateTime> when = scheduledDeletion(answer);
    if (!when)
        return doneText;
    return kivo::tr(language, QStringLiteral("deletion_scheduled_on"),
                    {{QStringLiteral("date"), deletionDateText(*when, language)}});
}

// ---- Menu order

MenuOrderState menuOrderStart(const QStringList &labels, const QStringList &defaultHidden,
                              const std::optional<QStringList> &savedOrder, const QSet<QString> &savedHidden,
                              const MenuAliases &savedNames)
{
    MenuOrderState state;
    state.labels = labels;
    // With labels A, B, C, D and a saved order C, X, A, C the result is C, A, B, D: unknown and
    // repeated labels are dropped, and menus missing from the saved order are added at the end.
    if (savedOrder) {
        for (const QString &label : *savedOrder) {
            if (labels.contains(label) && !state.order.contains(label))
                state.order << label;
        }
        for (const QString &label : labels) {
            if (!state.order.contains(label))
                state.order << label;
        }
    } else {
        state.order = labels;
    }
    // Hidden labels and names are also cut down to the known labels, so a later Save writes no
    // leftovers of menus this business lacks.
    const QSet<QString> hidden = effectiveHiddenNavLabels(defaultHidden, savedOrder, savedHidden);
    for (const QString &label : hidden) {
        if (labels.contains(label))
            state.hidden.insert(label);
    }
    for (const auto &[label, name] : savedNames) {
        if (labels.contains(label))
            state.names.emplace_back(label, name);
    }
    return state;
}

// Compares the canonical label, so neither a rename nor the language affects the rule.
bool isEssentialMenu(const QString &label)
{
    return label == QLatin1String("Dashboard") || label == QLatin1String("Overview");
}

int visibleMenuCount(const MenuOrderState &state)
{
    int count = 0;
    for (const QString &label : state.order) {
        if (!state.hidden.contains(label))
            ++count;
    }
    return count;
}

// Showing a menu is tested before the count, so it is never refused for a menu that can be hidden.
// Of three menus with two hidden, the last one gives KeepOneVisible.
HideOutcome toggleMenuHidden(MenuOrderState &state, const QString &label)
{
    if (isEssentialMenu(label))
        return HideOutcome::Essential;
    if (state.hidden.contains(label)) {
        state.hidden.remove(label);
        return HideOutcome::Changed;
    }
    if (visibleMenuCount(state) <= 1)
        return HideOutcome::KeepOneVisible;
    state.hidden.insert(label);
    return HideOutcome::Changed;
}

// Empty for Changed, which has no refusal to explain.
QString hideOutcomeTextKey(HideOutcome outcome)
{
    switch (outcome) {
    case HideOutcome::Essential:
        return QStringLiteral("menu_cannot_hide_essential");
    case HideOutcome::KeepOneVisible:
        return QStringLiteral("keep_one_menu_visible");
    case HideOutcome::Changed:
        break;
    }
    return QString();
}

bool moveMenu(QStringList &order, int from, int to)
{
    if (from < 0 || from >= order.size() || to < 0 || to > order.size())
        return false;
    // Taking out an earlier row shifts the target down by one. In A, B, C, D, moving 0 to 3
    // inserts at 2 and gives B, C, A, D; moving 3 to 1 needs no shift and gives A, D, B, C.
    if (from < to)
        --to;
    const QString label = order.takeAt(from);
    order.insert(to, label);
    return true;
}

// No result changes nothing. An empty name, or one equal to the canonical label, removes the
// rename; anything else replaces the present name or adds one.
void renameMenu(MenuOrderState &state, const QString &label, const std::optional<QString> &result)
{
    if (!result)
        return;
    const QString name = result->trimmed();
    auto found = std::find_if(state.names.begin(), state.names.end(),
                              [&label](const auto &entry) { return entry.first == label; });
    if (name.isEmpty() || name == label) {
        if (found != state.names.end())
            state.names.erase(found);
        return;
    }
    if (found != state.names.end())
        found->second = name;
    else
        state.names.emplace_back(label, name);
}

// Empty means "not renamed"; the caller supplies the original name.
QString menuDisplayName(const MenuOrderState &state, const QString &label)
{
    for (const auto &[key, name] : state.names) {
        if (key == label)
            return name;
    }
    return QString();
}

} // namespace kivo
