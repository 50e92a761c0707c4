#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kivo {

class Preferences;

// The ways a business takes money: six payment categories, always in this
// order: "cash", "card", "lipa_number", "mobile_money", "bank", "credit".
// Within a category a business may name providers (a network, a bank, a till).

// The six category keys in order.
QStringList enabledPaymentCategories();

// The English title of a category ("Mobile Money"); an unknown key comes back
// as given. Titles are used in the display text of a stored method.
QString paymentCategoryTitle(const QString &category);

// The text key of a category's translated label: "payment_" and the key.
QString paymentCategoryTextKey(const QString &category);

// The Material icon name of a category ("payments" for cash and any unknown key).
QString paymentMethodIcon(const QString &category);

// The icon of a stored method ("bank:CRDB" shows the bank's icon): the icon of
// the category before the first ":".
QString storedPaymentMethodIcon(const QString &storedMethod);

// The providers the configuration editor offers ready-made for a category.
QStringList presetPaymentProviders(const QString &category);

// The text a record keeps in its `payment_method` field: "cash" or "credit"
// alone whatever the provider; otherwise the category, or the category, ":"
// and the trimmed provider cut to 14 characters ("bank:Standard Chart").
QString storedPaymentMethod(const QString &category, const QString &provider = {});

// The words shown for a stored method in a language: the category's label
// ("Mobile Money", "Pesa kwa simu") and the provider ("Bank · CRDB"); an empty
// text is cash; a sale kept on the device reads "Offline"; any other key its
// words ("bank_transfer" → "Bank transfer"). Never the raw key.
// The one text of a stored method on screen, in lists, sheets and reports.
QString paymentMethodText(const QString &language, const QString &stored);

// A provider name as the payment settings show it: a name that is a
// category's own English title ("Cash", "Bank", "Credit / Pay later") reads
// as that category's words in the language; any other name (a network, a
// bank, a till) as written. The stored name never changes.
QString paymentProviderText(const QString &language, const QString &name);

// The payment configuration of one business: for each category, the ordered
// providers it offers (trimmed, none empty, no repeats).
class PaymentMethodConfig {
public:
    // Every category without providers.
    PaymentMethodConfig() = default;

    // The providers of a category; empty for a category without any and for unknown keys.
    const QStringList &providers(const QString &category) const;
    // Replaces a category's providers, trimmed, without empty names or repeats
    // (the first of equal names stays). Unknown keys are ignored.
    void setProviders(const QString &category, const QStringList &providers);

    // The JSON form: one member per category holding its array of names.
    QJsonObject toJson() const;

    bool operator==(const PaymentMethodConfig &) const = default;

private:
    std::array<QStringList, 6> m_providers;
};

// A configuration with every list empty.
PaymentMethodConfig emptyPaymentMethods();

// Reads a configuration from any value (normally the decoded `payment_methods`
// of the business settings). Members that are not lists, unknown members and
// values of any other shape give empty lists; an item that is not text is
// kept as its text form (a number), items without one (null) are dropped.
PaymentMethodConfig parsePaymentMethods(const QJsonValue &value);

// The first provider of a category, or nullopt when it has none.
std::optional<QString> defaultProviderFor(const PaymentMethodConfig &config, const QString &category);

// The preference key of the device's copy of a business's configuration.
inline constexpr auto kPaymentMethodsPreferenceKey = "business_payment_methods_v1";

// The configuration of the given business from the `payment_methods` value of
// its settings, or null when they could not be read. A non-empty object is
// parsed, kept on the device as that business's copy and returned. Otherwise
// the copy kept on the device is used, but only when it was kept for the same
// business; else every list is empty. Never fails: a copy that cannot be read
// or written is ignored.
PaymentMethodConfig resolvePaymentMethods(Preferences &prefs, const QString &businessId, const QJsonValue &raw);

// Keeps the configuration on the device as the given business's copy. Returns
// false when nothing was written (no business id, or the store failed).
bool savePaymentMethodsLocally(Preferences &prefs, const QString &businessId, const PaymentMethodConfig &config);

} // namespace kivo
