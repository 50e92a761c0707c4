/*
 * Resolves text keys to words in the user's language and keeps track of which language that is.
 * Packed tables come from resources, one language at a time; tr normalises the key, searches the
 * language, then English, then the supplementary tables, and fills in the parameters. The variants
 * that take a state or a QObject only work out the language and pass on to it. LanguageController
 * holds the chosen code, keeps it in Preferences and signals changes; AppState creates it on first
 * request.
 */
#include "core/TextLookup.h"

#include "core/BidiText.h"

#include "core/TextTemplates.h"
#include "core/TextPack.h"
#include "core/Logging.h"

#include "core/AppState.h"
#include "core/BusinessTypes.h"
#include "core/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QResource>

#include <array>
#include <mutex>

// The text tables are compiled into kivo_core as a resource; a static library
// needs the resource registered explicitly.
static void registerTextResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay outside
    // kivo.
    Q_INIT_RESOURCE(i18n);
    Q_INIT_RESOURCE(texts);
}

namespace kivo {

namespace {

// The dynamic property that ties an object to its state: setAppStateContext writes it, appStateOf
// reads it.
const char kAppStateProperty[] = "kivoAppState";

using TextMap = QHash<QString, QString>;

void ensureTextResources()
{
    // Several threads may ask for their first text together; one registers the resources while the
    // others wait.
    static std::once_flag registered;
    std::call_once(registered, registerTextResources);
}

// A file that does not open, or content that is not a JSON object, gives an empty object, so the
// caller simply finds no entries.
QJsonObject readResourceObject(const QString &name)
{
    ensureTextResources();
    QFile file(QStringLiteral(":/i18n/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A language's table, packed at build time and stored uncompressed: its texts
// are read in place, from the program's own memory. `storage` keeps the bytes
// the texts point into (a copy only if the resource came compressed).
TextMap loadLanguage(const QString &code, QByteArray &storage)
{
    ensureTextResources();
    const QResource resource(QStringLiteral(":/i18n/") + code + QStringLiteral(".texts"));
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        storage = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
    else
        storage = resource.uncompressedData();
    // The caller must keep storage unchanged for as long as it uses the table; LanguageSlot holds
    // the two side by side.
    std::optional<TextMap> table = unpackTextTable(storage);
    // A failed load is not tried again: the slot keeps this empty table for the rest of the
    // process, and lookups move on to the next one.
    if (!table) {
        qCWarning(lcCore, "the text table of %s could not be read", qPrintable(code));
        return {};
    }
    return std::move(*table);
}

// This file is nested the other way round from the language tables: the text key comes first, and
// under it each language code with its text.
QHash<QString, TextMap> loadSupplementary()
{
    QHash<QString, TextMap> tables;
    const QJsonObject supplementary = readResourceObject(QStringLiteral("supplementary.json"));
    for (auto it = supplementary.begin(); it != supplementary.end(); ++it) {
        const QJsonObject byLanguage = it.value().toObject();
        TextMap map;
        for (auto lt = byLanguage.begin(); lt != byLanguage.end(); ++lt) {
            // A value that is not a string is left out, so a lookup sees it as missing and can
            // fall back on English instead of showing an empty text.
            if (lt.value().isString())
                map.insert(lt.key(), lt.value().toString());
        }
        tables.insert(it.key(), std::move(map));
    }
    return tables;
}

// Each language's table is read on its first use and kept for the life of the
// process: a start reads English and the chosen language only, and another
// language is read when it is first shown. Safe from any thread.
constexpr size_t kLanguageCount = 6;

struct LanguageSlot {
    std::once_flag loaded;
    // Declared before texts and therefore destroyed after them, since the texts may point into
    // these bytes.
    QByteArray packed;
    TextMap texts;
};

const TextMap *languageTable(const QString &code)
{
    static std::array<LanguageSlot, kLanguageCount> loadedTables;
    const auto &languages = supportedLanguages();
    // A slot belongs to the language at the same position in supportedLanguages. The second bound
    // protects the array: a language added to that list gets a table only if kLanguageCount grows
    // with it.
    for (size_t i = 0; i < languages.size() && i < kLanguageCount; ++i) {
        if (languages[i].code != code)
            continue;
        LanguageSlot &slot = loadedTables[i];
        // Threads that want the same language wait here until it is loaded; other languages have
        // flags of their own. Afterwards the table is only read, so its address can be handed out
        // without a lock.
        std::call_once(slot.loaded, [&slot, &code] { slot.texts = loadLanguage(code, slot.packed); });
        return &slot.texts;
    }
    return nullptr;
}

// Read on the first text that no language table has.
const QHash<QString, TextMap> &supplementaryTables()
{
    static const QHash<QString, TextMap> loaded = loadSupplementary();
    return loaded;
}

// English texts (trimmed, lower case) that map to a key other than their slug.
const QHash<QString, QString> &keyAliases()
{
    // normalizeKey looks entries up by trimmed, lower-case text, so an entry with a capital letter
    // would not be found. "Amount paid now" gives amount_paid here, where its slug would be
    // amount_paid_now.
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("sell / collect"), QStringLiteral("sell_collect")},
        {QStringLiteral("fleet & trips"), QStringLiteral("fleet_trips")},
        {QStringLiteral("my sales"), QStringLiteral("my_sales")},
        {QStringLiteral("customer debts"), QStringLiteral("customer_debts")},
        {QStringLiteral("new product"), QStringLiteral("new_product")},
        {QStringLiteral("add stock"), QStringLiteral("add_rezor")},
        {QStringLiteral("record purchase"), QStringLiteral("record_purchase")},
        {QStringLiteral("new expense"), QStringLiteral("new_expense")},
        {QStringLiteral("create document"), QStringLiteral("create_document")},
        {QStringLiteral("connected and synchronized"), QStringLiteral("connected_and_synchronized")},
        {QStringLiteral("connected"), QStringLiteral("connected_and_synchronized")},
        {QStringLiteral("country and currency"), QStringLiteral("country_currency")},
        {QStringLiteral("pay later / customer debt"), QStringLiteral("pay_later")},
        {QStringLiteral("amount paid now"), QStringLiteral("amount_paid")},
        {QStringLiteral("sign out"), QStringLiteral("sign_out")},
    };
    return aliases;
}

// Plain ASCII only: an accented or Arabic letter counts as a separator in a slug.
bool isSlugChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}


} // namespace

const std::vector<Language> &supportedLanguages()
{
    // Each name is written in its own language ("Kiswahili", "Français",
    // "العربية"): a language list shows every reader the name they know.
    static const std::vector<Language> languages = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("sw"), QStringLiteral("Kiswahili")},
        {QStringLiteral("fr"), QString::fromUtf8("Fran\u00e7ais")},
        {QStringLiteral("es"), QString::fromUtf8("Espa\u00f1ol")},
        {QStringLiteral("ar"), QString::fromUtf8("\u0627\u0644\u0639\u0631\u0628\u064a\u0629")},
        {QStringLiteral("pt"), QString::fromUtf8("Portugu\u00eas")},
    };
    return languages;
}

bool isSupportedLanguage(const QString &code)
{
    for (const Language &language : supportedLanguages()) {
        if (language.code == code)
            return true;
    }
    return false;
}

// Each run of other characters becomes a single underscore between two slug characters: " Pay
// later / debt! " gives "pay_later_debt".
QString textSlug(const QString &text)
{
    const QString lower = text.toLower();
    QString slug;
    slug.reserve(lower.size());
    bool pendingSeparator = false;
    for (const QChar c : lower) {
        if (isSlugChar(c)) {
            // The separator is held back until another slug character arrives, so none is left at
            // the end; the test for an empty slug keeps one from the start.
            if (pendingSeparator && !slug.isEmpty())
                slug += QLatin1Char('_');
            pendingSeparator = false;
            slug += c;
        } else {
            pendingSeparator = true;
        }
    }
    return slug;
}

// Accepts a key or an English text. Aliases come first, so they can override the slug; "New sale"
// has no alias and becomes "new_sale".
QString normalizeKey(const QString &text)
{
    const QString t = text.trimmed().toLower();
    const auto alias = keyAliases().constFind(t);
    if (alias != keyAliases().constEnd())
        return *alias;
    // Without a blank the text is taken as a key already, and slugging it would alter other
    // characters: "a.b" stays "a.b".
    if (!t.contains(QLatin1Char(' ')))
        return t;
    if (t.contains(QLatin1Char('_')))
        return t;
    return textSlug(t);
}

// Arabic writes its own comma, U+060C, in place of the Latin one.
QString listSeparator(const QString &language)
{
    return language == QLatin1String("ar") ? QStringLiteral("\u060C ") : QStringLiteral(", ");
}

QString tr(const QString &language, const QString &key, const TrParams &params)
{
    const QString k = normalizeKey(key);
    // A second candidate for keys that normalizeKey would change, such as one spelled with blanks
    // in a table.
    const QString raw = key.trimmed().toLower();
    static const TextMap none;
    const TextMap *englishTable = languageTable(QStringLiteral("en"));
    const TextMap &english = englishTable ? *englishTable : none;
    const TextMap *localTable = language == QLatin1String("en") ? englishTable : languageTable(language);
    // An unsupported language uses the English table in both rounds of the search.
    const TextMap &local = localTable ? *localTable : english;

    const QString *found = nullptr;
    // Tables are the outer loop, so either form of the key in the chosen language wins over both
    // forms in English. The pointer kept in found stays valid because the tables live as long as
    // the process.
    for (const TextMap *map : {&local, &english}) {
        for (const QString *candidate : {&k, &raw}) {
            const auto it = map->constFind(*candidate);
            if (it != map->constEnd()) {
                found = &*it;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found) {
        // Reached only after both tables miss, so the supplementary file is not read before it is
        // needed. Only the normalised key is tried here, with the English entry standing in for an
        // absent language.
        const auto &supplementary = supplementaryTables();
        const auto supp = supplementary.constFind(k);
        if (supp != supplementary.constEnd()) {
            auto it = supp->constFind(language);
            if (it == supp->constEnd())
                it = supp->constFind(QStringLiteral("en"));
            if (it != supp->constEnd())
                found = &*it;
        }
    }
    // An unknown key comes back exactly as the caller wrote it; trBusinessType and trBusinessGroup
    // rely on that to notice a miss.
    const QString text = found ? *found : key;
    if (params.empty())
        return text;
    if (!isRightToLeftLanguage(language))
        return fillTextParams(text, params);
    // In a right-to-left text each value keeps its own direction: a phone
    // number, a date or an amount reads left to right inside the Arabic.
    TrParams isolated = params;
    for (auto &param : isolated)
        param.second = ownDirection(param.second);
    return fillTextParams(text, isolated);
}

QString tr(const AppState &state, const QString &key, const TrParams &params)
{
    // Reading the language creates its controller on first use; the state
    // itself is not changed.
    return tr(const_cast<AppState &>(state).languageProvider().state(), key, params);
}

void setAppStateContext(QObject *object, AppState *state)
{
    if (!object)
        return;
    // A QPointer turns null when the state is destroyed, so an object that outlives it does not
    // hand out a dangling pointer.
    object->setProperty(kAppStateProperty, QVariant::fromValue(QPointer<QObject>(state)));
}

// Takes the nearest live state, going from the object up through its parents and last to the
// application object. A null context goes straight to the application.
AppState *appStateOf(const QObject *context)
{
    const auto stateOn = [](const QObject *object) -> AppState * {
        const QVariant value = object->property(kAppStateProperty);
        if (!value.isValid())
            return nullptr;
        // Gives null for a destroyed state or an object of another type, and the walk then
        // continues with the parent.
        return qobject_cast<AppState *>(value.value<QPointer<QObject>>().data());
    };
    for (const QObject *object = context; object; object = object->parent()) {
        if (AppState *state = stateOn(object))
            return state;
    }
    if (const QObject *app = QCoreApplication::instance())
        return stateOn(app);
    return nullptr;
}

QString trContext(const QObject *context, const QString &key, const TrParams &params)
{
    AppState *state = appStateOf(context);
    // With no state to be found the text is given in English.
    return state ? tr(*state, key, params) : tr(QStringLiteral("en"), key, params);
}

QString trBusinessType(const QString &language, const QString &typeKey)
{
    const QString key = QStringLiteral("business_type_") + typeKey;
    const QString text = tr(language, key);
    // Equality with the key means that tr found nothing; the prefix test also rejects a table text
    // that is itself such a key. The fixed label is used then.
    if (text != key && !text.startsWith(QStringLiteral("business_type_")))
        return text;
    return businessTypeLabel(typeKey);
}

QString trBusinessGroup(const QString &language, const QString &groupSlug)
{
    const QString key = QStringLiteral("business_group_") + groupSlug;
    const QString text = tr(language, key);
    if (text != key && !text.startsWith(QStringLiteral("business_group_")))
        return text;
    // Without a text, the group whose name has this slug supplies its own name; failing that, the
    // slug is shown with blanks, "food_drink" as "food drink".
    for (const BusinessGroup &group : businessGroups()) {
        if (textSlug(group.name) == groupSlug)
            return group.name;
    }
    return QString(groupSlug).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QLocale localeFor(const QString &code)
{
    if (!isSupportedLanguage(code))
        return QLocale(QLocale::English);
    return QLocale(QLocale::codeToLanguage(code));
}

// The reference stays valid for the whole run. An unsupported language gives a shared empty table,
// so callers can search the result without a check.
const QHash<QString, QString> &textTable(const QString &language)
{
    static const TextMap empty;
    const TextMap *table = languageTable(language);
    return table ? *table : empty;
}

const QHash<QString, QHash<QString, QString>> &supplementaryTextTable() { return supplementaryTables(); }

LanguageController::LanguageController(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    restore();
}

void LanguageController::apply(const QString &code)
{
    // Applying the current code again is silent, so changed() stands for a real change. The new
    // code is set before the signal, so listeners that run at once already find it.
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT changed();
}

void LanguageController::restore()
{
    const QString stored = m_prefs.getString(QStringLiteral("language")).value_or(QString());
    // A missing or unsupported preference becomes English in memory only; the stored value is not
    // rewritten.
    apply(isSupportedLanguage(stored) ? stored : QStringLiteral("en"));
}

// An unsupported code is ignored and leaves everything as it was. The preference is written before
// apply, so it is already set when listeners of changed() run.
void LanguageController::set(const QString &code)
{
    if (!isSupportedLanguage(code))
        return;
    m_prefs.setString(QStringLiteral("language"), code);
    apply(code);
}

LanguageController &AppState::languageProvider()
{
    // Created on the first call and kept, so later calls share one controller and its signal.
    if (!m_language)
        m_language = std::make_shared<LanguageController>(prefs());
    return *m_language;
}

} // namespace kivo
