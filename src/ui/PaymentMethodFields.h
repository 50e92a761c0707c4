#pragma once

#include "core/PaymentMethods.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace kivo {

class AppState;

// The label of a payment dropdown: its text and the icon in front of it.
struct PaymentFieldDecoration {
    QString label;
    QString iconName;
};

// The pair of dropdowns (category, then provider) of every form that takes
// money. It keeps no choice of its own: it shows the form's choice and
// reports the user's choices through the callbacks; the form passes the new
// choice back (setChoice) or builds the fields again.
struct PaymentMethodFieldsSpec {
    PaymentMethodConfig config;
    QString category;
    std::function<void(const QString &)> onCategoryChanged;
    std::optional<QString> provider;
    std::function<void(const std::optional<QString> &)> onProviderChanged;
    bool includeCredit = true;
    std::optional<PaymentFieldDecoration> categoryDecoration;
    std::optional<PaymentFieldDecoration> providerDecoration;
    std::function<void()> onSetUpPaymentMethods;
};

class PaymentMethodFields : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodFields(PaymentMethodFieldsSpec spec, QWidget *parent = nullptr);

    // Shows another choice of the form (the dropdowns are built again).
    void setChoice(const QString &category, const std::optional<QString> &provider);

    // The categories offered, the one shown and the provider shown.
    QStringList offeredCategories() const;
    QString shownCategory() const;
    std::optional<QString> shownProvider() const;
    // "payment-fields-<category>-<provider>": changes whenever the shown choice does.
    QString fieldsKey() const;

private:
    void build();

    PaymentMethodFieldsSpec m_spec;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
};

// The active business's payment methods: the "payment_methods" of its
// settings on the server (remembered on the device when given), else the
// methods remembered on the device, else the empty configuration. Never throws.
QCoro::Task<PaymentMethodConfig> loadPaymentConfig(AppState &state);

// Opens the payment-methods editor for the active business and saves what
// the user chose: on the device first, then in the business settings on the
// server. True when a configuration was saved; false when the user cancelled
// or the screen went away.
QCoro::Task<bool> openPaymentMethodsSetupDialog(QWidget *context, AppState *state);
// The "set up payment methods" link of a form: opens that editor over the
// context as the user's action (its failure told there); the form keeps the
// methods it opened with.
void setUpPaymentMethodsNow(QWidget *context, AppState *state);

// Shows the editor on the given configuration; the edited configuration on
// Save, nothing on Cancel or when dismissed. Writes nothing.
QCoro::Task<std::optional<PaymentMethodConfig>> editPaymentMethods(QWidget *parent, PaymentMethodConfig initial);

// The content of the editor dialog: one card per category with the preset
// providers as tick boxes, the user's own providers, and a field to add one.
class PaymentMethodsEditor : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodsEditor(const PaymentMethodConfig &initial, QWidget *parent = nullptr);

    const PaymentMethodConfig &methods() const { return m_methods; }
    bool isExpanded(const QString &category) const { return m_expanded.contains(category); }

    // Adds the provider typed in a category's field (nothing when blank or
    // already chosen in any letter case), clears the field and opens the card.
    void addCustom(const QString &category);
    // Adds every provider left typed in a field, as addCustom would.
    void flushPendingInputs();

private:
    void setExpanded(const QString &category, bool expanded);
    QWidget *categoryCard(const QString &category);
    void refreshCard(const QString &category);
    void toggle(const QString &category, const QString &name, bool on);

    PaymentMethodConfig m_methods;
    QSet<QString> m_expanded;
};

} // namespace kivo
