/*
 * Describes the payment categories, turns a chosen method into its stored text and that text into
 * words, and keeps each business's provider lists. One fixed table drives it all: a category's
 * place in the table is also its place in the configuration's array. Provider names pass through
 * one cleaning step whether they come from an editor or from JSON. Settings that arrive with
 * content are parsed and copied to the device together with the business id; when they are missing
 * or empty, that copy is used if the id matches.
 */
#include "core/PaymentMethods.h"

#include "core/Json.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"

#include <QJsonArray>

namespace kivo {

namespace {

struct Category {
    const char *key;
    const char *title;
    const char *icon;
    std::array<const char *, 4> presets; // unused places are null
};

// Longest provider name a stored method keeps (the longest preset fits whole).
constexpr int kStoredProviderLength = 14;

// The device copy records which business it belongs to under this member.
const QString kBusinessIdMember = QStringLiteral("business_id");

const std::array<Category, 6> &categories()
{
    // The order matters beyond display: an index found here is used directly on
    // PaymentMethodConfig's array, and entry 0, cash, supplies the icon for unknown keys. A new
    // category needs a larger size both here and in that array. Presets left out of a row become
    // null pointers.
    static const std::array<Category, 6> table{{
        {"cash", "Cash", "payments", {"Cash"}},
        {"card", "Card", "credit_card", {"Card"}},
        {"lipa_number", "Lipa Number", "qr_code", {"M-Pesa", "Tigo Pesa", "Bank"}},
        {"mobile_money", "Mobile Money", "phone_android", {"Vodacom M-Pesa", "Tigo Pesa", "HaloPesa", "Airtel Money"}},
        {"bank", "Bank", "account_balance", {"TCB", "CRDB", "AZANIA", "NBC"}},
        {"credit", "Credit / Pay later", "schedule", {"Credit / Pay later"}},
    }};
    return table;
}

// The match is exact and case-sensitive, so callers holding free text lower and trim it first, as
// paymentMethodText does. The answer for an unknown key is -1, which must be tested before
// indexing.
int categoryIndex(const QString &key)
{
    const auto &table = categories();
    for (size_t i = 0; i < table.size(); ++i) {
        if (key == QLatin1String(table[i].key))
            return int(i);
    }
    return -1;
}

QStringList cleanProviders(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        // Trimming comes before the comparison, so " TCB " and "TCB" count as one name. Case still
        // matters: "tcb" would stay beside "TCB".
        const QString n = name.trimmed();
        if (!n.isEmpty() && !out.contains(n))
            out.append(n);
    }
    return out;
}

} // namespace

QStringList enabledPaymentCategories()
{
    QStringList keys;
    for (const auto &c : categories())
        keys.append(QLatin1String(c.key));
    return keys;
}

QString paymentCategoryTitle(const QString &category)
{
    const int i = categoryIndex(category);
    return i < 0 ? category : QString::fromLatin1(categories()[i].title);
}

QString paymentCategoryTextKey(const QString &category) { return QStringLiteral("payment_") + category; }

QString paymentMethodIcon(const QString &category)
{
    const int i = categoryIndex(category);
    return QString::fromLatin1(categories()[i < 0 ? 0 : i].icon);
}

QString storedPaymentMethodIcon(const QString &storedMethod)
{
    return paymentMethodIcon(storedMethod.section(QLatin1Char(':'), 0, 0));
}

QStringList presetPaymentProviders(const QString &category)
{
    QStringList out;
    const int i = categoryIndex(category);
    if (i >= 0) {
        for (const char *name : categories()[i].presets) {
            if (name)
                out.append(QString::fromLatin1(name));
        }
    }
    return out;
}

QString storedPaymentMethod(const QString &category, const QString &provider)
{
    if (category == QLatin1String("cash") || category == QLatin1String("credit"))
        return category;
    // Trimmed before it is cut, so leading spaces do not use up the 14 places. "Vodacom M-Pesa"
    // has exactly 14 characters and stays whole.
    const QString name = provider.trimmed().left(kStoredProviderLength);
    return name.isEmpty() ? category : category + QLatin1Char(':') + name;
}

QString paymentMethodText(const QString &language, const QString &stored)
{
    const QString s = stored.trimmed();
    // Only the first colon separates: "Bank: CRDB:2" gives the category "bank" and the provider
    // "CRDB:2".
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    const QString category = (colon < 0 ? s : s.left(colon)).trimmed().toLower();
    const QString rest = colon < 0 ? QString() : s.mid(colon + 1).trimmed();
    QString words;
    if (category.isEmpty()) {
        words = kivo::tr(language, paymentCategoryTextKey(QStringLiteral("cash")));
    } else if (categoryIndex(category) >= 0) {
        words = kivo::tr(language, paymentCategoryTextKey(category));
    } else if (category == QLatin1String("offline")) {
        words = kivo::tr(language, QStringLiteral("sync_offline"));
    } else {
        // A method this version does not know: its words, never the key.
        words = (colon < 0 ? s : s.left(colon)).trimmed();
        // For example "mobile-wallet__old" becomes "mobile wallet old" once simplified() has
        // merged the double space, and then "Mobile wallet old".
        words.replace(QLatin1Char('_'), QLatin1Char(' '));
        words.replace(QLatin1Char('-'), QLatin1Char(' '));
        words = words.simplified();
        // A key made of separators alone, such as "__", is empty by now and has no first letter to
        // raise.
        if (!words.isEmpty())
            words[0] = words[0].toUpper();
    }
    return rest.isEmpty() ? words : words + QStringLiteral(" \u00B7 ") + rest;
}

QString paymentProviderText(const QString &language, const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const Category &c : categories()) {
        // The whole name must equal a title, ignoring case: "bank" is translated, while "CRDB
        // Bank" comes back as written.
        if (trimmed.compare(QLatin1String(c.title), Qt::CaseInsensitive) == 0)
            return kivo::tr(language, paymentCategoryTextKey(QLatin1String(c.key)));
    }
    return name;
}

const QStringList &PaymentMethodConfig::providers(const QString &category) const
{
    // A reference is returned, so the empty list for unknown keys has to outlive the call.
    static const QStringList none;
    const int i = categoryIndex(category);
    return i < 0 ? none : m_providers[i];
}

void PaymentMethodConfig::setProviders(const QString &category, const QStringList &providers)
{
    const int i = categoryIndex(category);
    if (i >= 0)
        m_providers[i] = cleanProviders(providers);
}

QJsonObject PaymentMethodConfig::toJson() const
{
    QJsonObject o;
    // Categories without providers are written too, as empty arrays, so the object always has all
    // six members.
    for (size_t i = 0; i < m_providers.size(); ++i)
        o.insert(QLatin1String(categories()[i].key), QJsonArray::fromStringList(m_providers[i]));
    return o;
}

PaymentMethodConfig emptyPaymentMethods() { return {}; }

PaymentMethodConfig parsePaymentMethods(const QJsonValue &value)
{
    PaymentMethodConfig config;
    const QJsonObject map = value.toObject();
    // Walking the known keys instead of the object's members leaves out everything else, including
    // the business id stored in the device copy.
    for (const QString &key : enabledPaymentCategories()) {
        const QJsonValue list = map.value(key);
        if (!list.isArray())
            continue;
        QStringList names;
        for (const QJsonValue &item : list.toArray())
            names.append(valueText(item));
        // Empty texts gathered above are dropped here by the cleaning in setProviders.
        config.setProviders(key, names);
    }
    return config;
}

std::optional<QString> defaultProviderFor(const PaymentMethodConfig &config, const QString &category)
{
    const QStringList &names = config.providers(category);
    if (names.isEmpty())
        return std::nullopt;
    return names.first();
}

bool savePaymentMethodsLocally(Preferences &prefs, const QString &businessId, const PaymentMethodConfig &config)
{
    const QString owner = businessId.trimmed();
    if (owner.isEmpty())
        return false;
    QJsonObject stored = config.toJson();
    // The id sits beside the category members; no category uses that key, so nothing is
    // overwritten.
    stored.insert(kBusinessIdMember, owner);
    try {
        prefs.setString(QLatin1String(kPaymentMethodsPreferenceKey), jsonToText(stored));
        return true;
    } catch (const StorageError &) {
        return false;
    }
}

PaymentMethodConfig resolvePaymentMethods(Preferences &prefs, const QString &businessId, const QJsonValue &raw)
{
    // An empty object is treated like settings that could not be read: it does not replace the
    // device copy, which is consulted below.
    if (raw.isObject() && !raw.toObject().isEmpty()) {
        PaymentMethodConfig config = parsePaymentMethods(raw);
        // The result is ignored on purpose: the configuration just received is valid for the
        // caller even if the copy could not be written.
        savePaymentMethodsLocally(prefs, businessId, config);
        return config;
    }
    // Trimmed the same way as when saving, otherwise the same business could fail the comparison
    // below.
    const QString owner = businessId.trimmed();
    const QString text = prefs.getString(QLatin1String(kPaymentMethodsPreferenceKey)).value_or(QString());
    if (owner.isEmpty() || text.trimmed().isEmpty())
        return emptyPaymentMethods();
    bool ok = false;
    const QJsonObject stored = jsonObjectFromText(text, &ok);
    // A copy without an owner (or another business's) is never shown: its
    // providers could otherwise be picked, and saved, in the wrong business.
    if (!ok || stored.value(kBusinessIdMember).toString() != owner)
        return emptyPaymentMethods();
    return parsePaymentMethods(stored);
}

} // namespace kivo
