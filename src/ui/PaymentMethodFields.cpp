/*
 * Lets a form show and change how a customer pays, and edits which providers a business offers.
 * The dropdown pair is a view of its spec: a user's choice goes out through the callbacks, and the
 * dropdowns are built again when the form hands a choice back. The editor gathers ticks and typed
 * names in one working configuration, which its dialog returns on Save. The coroutines at the end
 * join this to storage: they read the business settings, resolve the configuration, save an edit
 * on the device first and then send the settings to the server.
 */
#include "ui/PaymentMethodFields.h"
#include "sync/OfflineKit.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "ui/AppComponents.h"
#include "ui/ComboFit.h"
#include "ui/ApprovalAlerts.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"
#include "core/StoredText.h"
#include "core/DateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Without an icon name no icon widget is made, so the text starts at the left edge of the row.
QWidget *decoratedLabel(const PaymentFieldDecoration &decoration, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!decoration.iconName.isEmpty())
        layout->addWidget(new IconLabel(decoration.iconName, 18, colorScheme().onSurfaceVariant, row));
    auto *text = new QLabel(decoration.label, row);
    text->setObjectName(QStringLiteral("paymentFieldLabel"));
    setTextStyle(text, 12, 500, colorScheme().onSurfaceVariant);
    layout->addWidget(text, 1);
    return row;
}

// Decides both whether a name is already chosen and whether it is a preset. "abc" matches "ABC",
// but spaces count, so typed text has to be trimmed before it gets here.
bool containsIgnoringCase(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

} // namespace

// The outer layout is made once and must exist before build(), which only swaps the single content
// widget inside it.
PaymentMethodFields::PaymentMethodFields(PaymentMethodFieldsSpec spec, QWidget *parent) : QWidget(parent), m_spec(std::move(spec))
{
    setObjectName(QStringLiteral("paymentMethodFields"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    build();
}

// Calls none of the callbacks, so a form may use it from inside one without starting a loop. The
// configuration and the callbacks stay as they were given to the constructor.
void PaymentMethodFields::setChoice(const QString &category, const std::optional<QString> &provider)
{
    m_spec.category = category;
    m_spec.provider = provider;
    build();
}

// Keeps the order of enabledPaymentCategories(), which is therefore also the order of the
// dropdown.
QStringList PaymentMethodFields::offeredCategories() const
{
    QStringList offered = enabledPaymentCategories();
    if (!m_spec.includeCredit)
        offered.removeAll(QStringLiteral("credit"));
    return offered;
}

// Falls back to "cash" when the form's category is not offered, for example "credit" while
// includeCredit is false. The spec keeps the form's own value; only what is shown differs.
QString PaymentMethodFields::shownCategory() const
{
    return offeredCategories().contains(m_spec.category) ? m_spec.category : QStringLiteral("cash");
}

// Looks in the list of the shown category, not the stored one, so that the two dropdowns agree.
// With the providers A and B, a stored B is kept, a stored C or no stored provider gives A, and an
// empty list gives nothing. The comparison respects letter case.
std::optional<QString> PaymentMethodFields::shownProvider() const
{
    const QStringList &providers = m_spec.config.providers(shownCategory());
    if (m_spec.provider && providers.contains(*m_spec.provider))
        return m_spec.provider;
    if (providers.isEmpty())
        return std::nullopt;
    return providers.first();
}

// Uses the shown values, so a fallback choice gives the key of what is on screen. A missing
// provider leaves the end empty: "bank" without one gives "payment-fields-bank-".
QString PaymentMethodFields::fieldsKey() const
{
    const QString category = shownCategory();
    return QStringLiteral("payment-fields-") + (category.isEmpty() ? QStringLiteral("none") : category) + QStringLiteral("-")
        + shownProvider().value_or(QString());
}

void PaymentMethodFields::build()
{
    // This can run inside a signal of a combo box in the old content, when the form calls
    // setChoice() from a callback. deleteLater() keeps that sender alive until control is back in
    // the event loop, and hiding it first keeps the old and new dropdowns from showing together.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_content->setObjectName(fieldsKey());
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    const QString category = shownCategory();
    const PaymentFieldDecoration categoryLabel = m_spec.categoryDecoration.value_or(
        PaymentFieldDecoration{trContext(this, QStringLiteral("how_will_the_customer_pay")), QStringLiteral("payments")});
    column->addWidget(decoratedLabel(categoryLabel, m_content));
    auto *categories = new QComboBox(m_content);
    categories->setObjectName(QStringLiteral("paymentCategoryCombo"));
    categories->setIconSize(QSize(18, 18));
    // The translated text is only for the eye. The category key travels as item data, and both the
    // selection and the callbacks use it, so they do not depend on the language.
    for (const QString &key : offeredCategories())
        categories->addItem(materialIcon(paymentMethodIcon(key), colorScheme().onSurfaceVariant, 18),
                            trContext(this, paymentCategoryTextKey(key)), key);
    categories->setCurrentIndex(categories->findData(category));
    column->addWidget(categories);
    // QComboBox::activated fires for the user's picks and not for setCurrentIndex(), so building
    // the dropdowns reports no choice to the form.
    connect(categories, &QComboBox::activated, this, [this, categories](int index) {
        const QString key = categories->itemData(index).toString();
        if (key.isEmpty())
            return;
        // Copied before the first call, because onCategory may lead the form to rebuild or delete
        // these fields. The second call then still has a valid function and configuration, and
        // nothing of this object is read after the first call.
        const PaymentMethodConfig config = m_spec.config;
        const auto onCategory = m_spec.onCategoryChanged;
        const auto onProvider = m_spec.onProviderChanged;
        if (onCategory)
            onCategory(key);
        // The provider chosen before belongs to the former category, so the form first learns the
        // new category and then the default provider that goes with it.
        if (onProvider)
            onProvider(defaultProviderFor(config, key));
    });

    auto *setupRow = new QHBoxLayout();
    setupRow->addStretch(1);
    QPushButton *setup = makeTextButton(trContext(m_content, QStringLiteral("set_up_payment_methods")), m_content, QStringLiteral("settings"));
    setup->setObjectName(QStringLiteral("paymentSetupButton"));
    // The callback is optional; without one the button is still shown and a click does nothing.
    connect(setup, &QPushButton::clicked, this, [this] {
        if (m_spec.onSetUpPaymentMethods)
            m_spec.onSetUpPaymentMethods();
    });
    setupRow->addWidget(setup);
    column->addLayout(setupRow);

    const QStringList &providers = m_spec.config.providers(category);
    // Cash and credit get no provider dropdown, even when the configuration lists providers for
    // them.
    if (!providers.isEmpty() && category != QStringLiteral("cash") && category != QStringLiteral("credit")) {
        column->addSpacing(8);
        const PaymentFieldDecoration providerLabel = m_spec.providerDecoration.value_or(
            PaymentFieldDecoration{trContext(this, QStringLiteral("payment_provider_bank")), QStringLiteral("account_balance_wallet")});
        column->addWidget(decoratedLabel(providerLabel, m_content));
        auto *providerCombo = new QComboBox(m_content);
        providerCombo->setObjectName(QStringLiteral("paymentProviderCombo"));
        keepComboInPlace(providerCombo);
        for (const QString &name : providers)
            providerCombo->addItem(name, name);
        // The list is not empty here, so shownProvider() returns one of its names and the lookup
        // finds a row.
        providerCombo->setCurrentIndex(providerCombo->findData(shownProvider().value_or(QString())));
        connect(providerCombo, &QComboBox::activated, this, [this, providerCombo](int index) {
            // A local copy again, since the form may replace or delete these fields during the
            // call.
            const auto onProvider = m_spec.onProviderChanged;
            if (onProvider)
                onProvider(providerCombo->itemData(index).toString());
        });
        column->addWidget(providerCombo);
    }
    m_column->addWidget(m_content);
}

// ---------------------------------------------------------------------------

PaymentMethodsEditor::PaymentMethodsEditor(const PaymentMethodConfig &initial, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentMethodsEditor"));
    // Copies the enabled categories one by one into the working configuration; a category outside
    // that list is not carried over from the initial one.
    for (const QString &category : enabledPaymentCategories())
        m_methods.setProviders(category, initial.providers(category));
    // The cards that start open. The loop at the end of the constructor applies this set to the
    // widgets, and a category that is not in it starts closed.
    m_expanded = {QStringLiteral("bank"), QStringLiteral("mobile_money"), QStringLiteral("lipa_number")};

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *help = new QLabel(trContext(this, QStringLiteral("payment_methods_help")), this);
    help->setObjectName(QStringLiteral("paymentMethodsHelp"));
    help->setWordWrap(true);
    applyTextRole(help, TextRole::Subtitle);
    column->addWidget(help);

    // The order matters: refreshCard() and setExpanded() look their widgets up by object name
    // under this editor, so the card has to exist first. refreshCard() then fills the subtitle and
    // the choices, which categoryCard() leaves empty.
    for (const QString &category : enabledPaymentCategories()) {
        column->addWidget(categoryCard(category));
        refreshCard(category);
        setExpanded(category, isExpanded(category));
    }
}

// One category's card: its header (icon, name, what is chosen, the arrow that
// opens it) and its body (the providers to tick, a field to add one).
QWidget *PaymentMethodsEditor::categoryCard(const QString &category)
{
    const ColorScheme &scheme = colorScheme();
    auto *card = new QFrame(this);
    // The object names in this card end with the category, and the other methods find the parts by
    // these names instead of through stored pointers. A name changed only here would make their
    // lookup return null, and they would skip that part without an error.
    card->setObjectName(QStringLiteral("paymentCard_") + category);
    card->setFrameShape(QFrame::StyledPanel);
    auto *cardColumn = new QVBoxLayout(card);

    auto *header = new QToolButton(card);
    header->setObjectName(QStringLiteral("paymentCardHeader_") + category);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A QToolButton takes its size from its own text and icon, not from a layout placed inside it,
    // so the minimum height is what makes room for the title and the subtitle.
    header->setMinimumHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 2, 4, 2);
    headerRow->addWidget(new IconLabel(paymentMethodIcon(category), 22, scheme.primary, header));
    auto *titles = new QVBoxLayout();
    auto *title = new QLabel(trContext(this, paymentCategoryTextKey(category)), header);
    setTextStyle(title, 14, 700, scheme.onSurface);
    titles->addWidget(title);
    auto *subtitle = new QLabel(header);
    subtitle->setObjectName(QStringLiteral("paymentCardSubtitle_") + category);
    applyTextRole(subtitle, TextRole::Caption);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles, 1);
    auto *arrow = new IconLabel(QStringLiteral("expand_more"), 22, scheme.onSurfaceVariant, header);
    arrow->setObjectName(QStringLiteral("paymentCardArrow_") + category);
    headerRow->addWidget(arrow);
    cardColumn->addWidget(header);
    connect(header, &QToolButton::clicked, this, [this, category] { setExpanded(category, !isExpanded(category)); });

    auto *body = new QWidget(card);
    body->setObjectName(QStringLiteral("paymentCardBody_") + category);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    bodyColumn->addWidget(divider);
    auto *choices = new QWidget(body);
    choices->setObjectName(QStringLiteral("paymentCardChoices_") + category);
    // Passing the widget to the constructor installs the layout on it. refreshCard() adds its rows
    // through choices->layout(), which would be null without this line.
    new QVBoxLayout(choices);
    choices->layout()->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(choices);

    auto *addRow = new QHBoxLayout();
    auto *field = new QLineEdit(body);
    field->setObjectName(QStringLiteral("paymentAdd_") + category);
    field->setPlaceholderText(trContext(this, category == QStringLiteral("bank")
                                                  ? QStringLiteral("payment_provider_bank_example")
                                                  : QStringLiteral("payment_provider_other_example")));
    field->setToolTip(trContext(this, QStringLiteral("add_payment_provider")));
    addRow->addWidget(appFieldDecoration(field, trContext(this, QStringLiteral("add_payment_provider"))), 1);
    auto *add = new QToolButton(body);
    add->setObjectName(QStringLiteral("paymentAddButton_") + category);
    add->setIcon(materialIcon(QStringLiteral("add"), scheme.primary, 20));
    add->setToolTip(trContext(this, QStringLiteral("add")));
    addRow->addWidget(add);
    bodyColumn->addLayout(addRow);
    // Enter in the field and the add button lead to the same method, which reads the text from the
    // field itself.
    connect(field, &QLineEdit::returnPressed, this, [this, category] { addCustom(category); });
    connect(add, &QToolButton::clicked, this, [this, category] { addCustom(category); });
    cardColumn->addWidget(body);
    return card;
}

// Changes the remembered set and the widgets together, so that isExpanded() matches what is on
// screen. Calling it again with the same value does no harm, and the constructor relies on that to
// bring new cards in line with the set.
void PaymentMethodsEditor::setExpanded(const QString &category, bool expanded)
{
    if (expanded)
        m_expanded.insert(category);
    else
        m_expanded.remove(category);
    if (auto *body = findChild<QWidget *>(QStringLiteral("paymentCardBody_") + category))
        body->setVisible(expanded);
    if (auto *arrow = findChild<IconLabel *>(QStringLiteral("paymentCardArrow_") + category))
        arrow->setIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22, arrow->iconColor());
}

// Reads the list, changes it, stores it back and redraws the card. A ticked name goes to the end:
// from A, B, unticking A and ticking it again gives B, A. The order counts, because the payment
// dropdowns fall back to the first provider.
void PaymentMethodsEditor::toggle(const QString &category, const QString &name, bool on)
{
    QStringList list = m_methods.providers(category);
    if (on) {
        if (!list.contains(name))
            list.append(name);
    } else {
        list.removeAll(name);
    }
    m_methods.setProviders(category, list);
    refreshCard(category);
}

void PaymentMethodsEditor::addCustom(const QString &category)
{
    auto *field = findChild<QLineEdit *>(QStringLiteral("paymentAdd_") + category);
    if (!field)
        return;
    // Trimming makes " A " and "A" the same provider. A blank field returns before the card is
    // opened, so flushPendingInputs() leaves closed cards with nothing typed in them closed.
    const QString name = field->text().trimmed();
    if (name.isEmpty())
        return;
    QStringList list = m_methods.providers(category);
    // The spelling that was stored first wins: typing "abc" when "ABC" is chosen leaves the list
    // as it was. A new name that matches a preset later appears as that preset's ticked box and
    // not as a row of its own.
    if (!containsIgnoringCase(list, name))
        list.append(name);
    m_methods.setProviders(category, list);
    field->clear();
    refreshCard(category);
    setExpanded(category, true);
}

void PaymentMethodsEditor::flushPendingInputs()
{
    for (const QString &category : enabledPaymentCategories())
        addCustom(category);
}

// Redraws the subtitle and the choices from m_methods, so a change has to be stored there before
// this is called. Presets come first, ticked or not, followed by the chosen names that match no
// preset.
void PaymentMethodsEditor::refreshCard(const QString &category)
{
    const QStringList &chosen = m_methods.providers(category);
    const QStringList presets = presetPaymentProviders(category);
    // A preset name ("Bank") is a word of the language on screen; the stored
    // name stays as the server knows it. A name the user typed is shown as typed.
    const QString language = screenLanguage(this);
    const auto shown = [&presets, &language](const QString &name) {
        return containsIgnoringCase(presets, name) ? paymentProviderText(language, name) : name;
    };
    QStringList shownChosen;
    for (const QString &name : chosen)
        shownChosen << shown(name);
    if (auto *subtitle = findChild<QLabel *>(QStringLiteral("paymentCardSubtitle_") + category))
        subtitle->setText(chosen.isEmpty() ? trContext(this, QStringLiteral("payment_methods_hidden")) : shownChosen.join(QStringLiteral(", ")));
    auto *choices = findChild<QWidget *>(QStringLiteral("paymentCardChoices_") + category);
    if (!choices)
        return;
    // The old widgets live on until the event loop deletes them. Their names are cleared at every
    // depth first, so that a lookup by name cannot return a dying box in place of the new one with
    // the same name.
    for (QWidget *old : choices->findChildren<QWidget *>())
        old->setObjectName(QString());
    // Only direct children need deleting, since each takes its own children with it. The deletion
    // must wait because toggle() gets here from the signal of a box or button that is itself among
    // them. Hiding takes them out of the layout's space at once.
    for (QWidget *old : choices->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    for (const QString &preset : presets) {
        auto *box = new QCheckBox(buttonText(shown(preset)), choices);
        box->setObjectName(QStringLiteral("paymentPreset_") + category + QStringLiteral("_") + preset);
        // Set before the signal is connected; otherwise drawing a chosen preset would call
        // toggle() and start another redraw in the middle of this one.
        box->setChecked(containsIgnoringCase(chosen, preset));
        // Hands on the preset's stored name, not the translated text on the box, so the
        // configuration stays the same in each screen language.
        connect(box, &QCheckBox::toggled, this, [this, category, preset](bool on) { toggle(category, preset, on); });
        choices->layout()->addWidget(box);
    }
    for (const QString &name : chosen) {
        // These already have a ticked box from the loop above and would otherwise appear twice.
        if (containsIgnoringCase(presets, name))
            continue;
        auto *row = new QWidget(choices);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *box = new QCheckBox(buttonText(name), row);
        box->setObjectName(QStringLiteral("custom-") + category + QStringLiteral("-") + name);
        box->setChecked(true);
        // Unticking has the same effect as the remove button beside it. A row exists only while
        // its name is chosen, so the redraw takes it away, and the user has to type the name again
        // to get it back.
        connect(box, &QCheckBox::toggled, this, [this, category, name](bool on) {
            if (!on)
                toggle(category, name, false);
        });
        rowLayout->addWidget(box, 1);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("customRemove-") + category + QStringLiteral("-") + name);
        remove->setIcon(materialIcon(QStringLiteral("close"), colorScheme().error, 18));
        remove->setToolTip(trContext(this, QStringLiteral("remove")));
        connect(remove, &QToolButton::clicked, this, [this, category, name] { toggle(category, name, false); });
        rowLayout->addWidget(remove);
        choices->layout()->addWidget(row);
    }
}

// The editor changes its own copy, so leaving the dialog without Save needs no undo: no valid
// result comes back and the caller gets nothing.
QCoro::Task<std::optional<PaymentMethodConfig>> editPaymentMethods(QWidget *parent, PaymentMethodConfig initial)
{
    auto *editor = new PaymentMethodsEditor(initial);
    auto *dialog = new AppFormDialog(trContext(parent, QStringLiteral("payment_methods")), QStringLiteral("payments"), editor, parent);
    dialog->setObjectName(QStringLiteral("paymentMethodsDialog"));
    editor->setFixedWidth(560);
    dialog->addCancelAction(trContext(parent, QStringLiteral("cancel")));
    QPushButton *save = dialog->addConfirmAction(trContext(parent, QStringLiteral("save")));
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, editor] {
        // Must come before methods() is read, so that a provider typed without pressing the add
        // button is part of the saved result.
        editor->flushPendingInputs();
        dialog->finish(QVariant::fromValue(editor->methods().toJson()));
    });
    const QVariant result = co_await dialog->run();
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    // The configuration leaves the dialog as a QJsonObject inside the QVariant. The type taken out
    // here must be the one put in by the Save handler, or value() would give an empty object.
    co_return parsePaymentMethods(result.value<QJsonObject>());
}

namespace {

// The business settings as the server gives them, or nothing when they
// cannot be read or are not an object.
QCoro::Task<std::optional<QJsonObject>> readBusinessSettings(AppState *state)
{
    // A failed read and a read without settings both end in the empty result below, so callers
    // have one case to test and need no handler of their own.
    try {
        // The offline kit's read: a form that needs the payment methods opens
        // from the kept settings when the server is silent for a second and a half.
        const QString path = kBusinessSettingsPath;
        const std::optional<QJsonObject> settings = co_await loadOfflineJson(*state, path);
        if (settings)
            co_return settings;
    } catch (...) {
        // The caller treats "nothing" as unreadable settings and keeps the choice on the device.
        qCDebug(lcUi).noquote() << "business settings could not be read:" << failureText(std::current_exception());
    }
    co_return std::nullopt;
}

// Gives an empty id when there is no session, so callers can pass the result on without a check.
QString activeBusinessId(AppState &state)
{
    const std::optional<Session> &session = state.sessionProvider.state();
    return session ? session->businessId : QString();
}

// The settings sent back: everything that was read, with the edited
// payment methods; a regional value the server did not give takes its default.
QJsonObject settingsToSave(const QJsonObject &read, const PaymentMethodConfig &config)
{
    // Starting from everything that was read sends settings this code knows nothing about back
    // unchanged.
    QJsonObject body = read;
    const std::pair<const char *, QJsonValue> defaults[] = {
        {"country_code", QStringLiteral("US")}, {"language_code", QStringLiteral("en")}, {"currency_code", QStringLiteral("USD")},
        {"currency_override", false},           {"timezone", QStringLiteral("UTC")},
    };
    for (const auto &[key, value] : defaults) {
        const QString name = QString::fromLatin1(key);
        // Missing and null count as not given, while an empty string or false is kept. Reading a
        // "country_code" of "KE" and a null "timezone" sends "KE" and "UTC", with "en", "USD" and
        // false added for the three keys that are missing.
        if (!body.contains(name) || body.value(name).isNull())
            body.insert(name, value);
    }
    body.insert(QStringLiteral("payment_methods"), config.toJson());
    return body;
}

} // namespace

QCoro::Task<PaymentMethodConfig> loadPaymentConfig(AppState &state)
{
    // The state may be destroyed while the read is waiting, so the reference is used again only
    // after this guard has been tested.
    QPointer<AppState> alive(&state);
    const std::optional<QJsonObject> settings = co_await readBusinessSettings(&state);
    if (!alive)
        co_return PaymentMethodConfig();
    // A missing key gives an undefined value, which the next line turns into null. Unreadable
    // settings and settings without payment methods thus reach resolvePaymentMethods() in the same
    // form.
    const QJsonValue raw = settings ? settings->value(QStringLiteral("payment_methods")) : QJsonValue(QJsonValue::Null);
    co_return resolvePaymentMethods(state.prefs(), activeBusinessId(state), raw.isUndefined() ? QJsonValue(QJsonValue::Null) : raw);
}

// Reads, lets the user edit, saves on the device and then writes to the server. Each return after
// the device save is true, also when the server refuses or the write is held, so true means that
// the choice is kept, not that the server has it.
QCoro::Task<bool> openPaymentMethodsSetupDialog(QWidget *context, AppState *state)
{
    QPointer<QWidget> screen(context);
    std::optional<QJsonObject> settings = co_await readBusinessSettings(state);
    // Taken once before the dialog opens, so that the device save below goes to the business whose
    // methods were shown, even if the session changes in the meantime.
    const QString businessId = activeBusinessId(*state);
    const QJsonValue raw = settings ? settings->value(QStringLiteral("payment_methods")) : QJsonValue(QJsonValue::Null);
    const PaymentMethodConfig current = resolvePaymentMethods(state->prefs(), businessId, raw);
    if (!screen)
        co_return false;

    const std::optional<PaymentMethodConfig> edited = co_await editPaymentMethods(screen, current);
    // A screen that went away while the dialog was open counts as a cancel, and the edit is
    // dropped.
    if (!edited || !screen)
        co_return false;
    // From here on a closed screen no longer ends the function. The notices are left out, and the
    // callback given to the write reports that the screen is gone.
    savePaymentMethodsLocally(state->prefs(), businessId, *edited);

    // Sending defaults in place of regional settings that could not be read
    // would overwrite them on the server: read them once more, and keep the
    // choice on the device only when that fails too.
    if (!settings)
        settings = co_await readBusinessSettings(state);
    if (!settings) {
        if (screen)
            showSnackBar(screen, trContext(screen, QStringLiteral("business_settings_not_read_payment_methods_kept")));
        co_return true;
    }

    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kBusinessSettingsPath;
    // A PUT stands for the whole resource, so the full settings go out and not just the payment
    // methods.
    write.body = ApiBody(settingsToSave(*settings, *edited));
    // The callback holds a guarded pointer, so it can still answer after the widget has been
    // destroyed.
    QCoro::Task<WriteOutcome> writing = state->writes().run(std::move(write), [screen] { return !screen.isNull(); });
    const WriteOutcome outcome = co_await std::move(writing);
    if (outcome.refused()) {
        if (screen) {
            const QString reason = writeRefusedText(screen, outcome);
            // Gives the reason exactly one closing full stop within the message: "Not allowed"
            // becomes "Not allowed.", and "Not allowed." stays as it is.
            const QString error = reason.endsWith(QLatin1Char('.')) ? reason : reason + QStringLiteral(".");
            showSnackBar(screen, trContext(screen, QStringLiteral("payment_methods_not_saved_kept_on_device"),
                                           {{QStringLiteral("error"), error}}));
        }
        co_return true;
    }
    // Like a refused write, a held one returns before the settings are read again, so the kept
    // copy is refreshed only after the other outcomes.
    if (outcome.held()) {
        if (screen)
            showHeldNotice(screen, outcome);
        co_return true;
    }

    // Refreshes the copy kept for offline reads.
    (void)co_await readBusinessSettings(state);
    if (screen)
        showSnackBar(screen, trContext(screen, QStringLiteral("payment_methods_saved")));
    co_return true;
}

void setUpPaymentMethodsNow(QWidget *context, AppState *state)
{
    // The lambda captures nothing and takes both pointers as parameters on purpose. Parameters are
    // copied into the coroutine frame, whereas captures would live in the temporary lambda, which
    // is gone at the end of this statement while the coroutine may still be waiting for the
    // dialog.
    runAction(context, [](QWidget *at, AppState *app) -> QCoro::Task<void> {
        co_await openPaymentMethodsSetupDialog(at, app);
    }(context, state));
}

} // namespace kivo
