/*
 * Sells services from a list of cards: the page loads the offered services, and a tapped card
 * opens a dialog whose form edits one draft of the sale. Edits go into the draft, the rule
 * functions adjust what depends on them, and refresh() derives the figures, the visible fields and
 * the Complete button from it. On confirmation the page copies the draft, sends it as one write
 * and reports the outcome once the dialog has closed. The page's form pointer marks an open sale
 * and keeps a second from starting. Code that goes on after a wait checks a ticket first, since
 * the page or form may have gone.
 */
#include "features/services/ServiceSalesHub.h"

#include "core/ShownError.h"
#include "core/DateText.h"
#include "core/PluralText.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/pos/PosScreen.h"
#include "ui/SavedCustomers.h"
#include "features/services/ServiceRules.h"
#include "core/Logging.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineValueRead.h"
#include "ui/AppComponents.h"
#include "ui/DialogService.h"
#include "ui/MoneyInputFormatter.h"
#include "ui/PaymentMethodFields.h"
#include "ui/RecordList.h"
#include "ui/SectionTitle.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

namespace {

constexpr qint64 kMessageMs = 4000;
constexpr qint64 kPromiseWindowSecs = 63072000; // 730 days

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// The text of a key in the screen's language, as a short call: t("key").
auto keyTextOf(AppState &state)
{
    // The closure holds the state by reference, so it must not outlive it; the builders use it
    // only while they run.
    return [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
}

} // namespace

// ---- The sale dialog

ServiceSaleForm::ServiceSaleForm(AppState &state, QJsonObject service, PaymentMethodConfig config, QWidget *parent)
    : QWidget(parent), m_state(state), m_service(std::move(service)), m_config(std::move(config))
{
    setObjectName(QStringLiteral("serviceSaleForm"));
    // The draft comes before the builders, which copy their fields' first texts and the payment
    // choice from it.
    m_draft = newServiceSaleDraft(m_service, state.clock().now());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    buildAmountFields(column);
    buildCustomerFields(column);
    buildPaymentFields(column);
    buildDebtFields(column);

    // Comes last because refresh() touches widgets made by all four builders.
    refresh();
}

// The money summary, the number of services and the discount.
void ServiceSaleForm::buildAmountFields(QVBoxLayout *column)
{
    const auto t = keyTextOf(m_state);
    // The values start empty and refresh() fills them by position, so a change to these rows or
    // their order must be made there too.
    m_summary = new AppMoneySummary(
        AppMoneySummary::Rows{{t("service_price"), QString()}, {t("subtotal"), QString()},
                              {t("total_after_discount"), QString()}},
        true, this);
    m_summary->setObjectName(QStringLiteral("serviceSaleSummary"));
    column->addWidget(m_summary);

    m_quantity = lineEdit(QStringLiteral("serviceSaleQuantity"), this);
    // Lets through digits with at most one dot: "1.5" and "2." can be typed, "-1" and "1,5"
    // cannot. An empty field and a lone "." pass as well, so the draft's quantity is not always a
    // number.
    m_quantity->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*\\.?[0-9]*$")), m_quantity));
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_quantity->setText(m_draft.quantity);
    // textEdited reports only the user's typing. The order matters: the draft takes the quantity,
    // the rule then puts the new total into the draft's amount paid (not for credit), and only
    // then is that amount shown. An amount typed earlier is replaced.
    connect(m_quantity, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draft.quantity = text;
        serviceQuantityOrDiscountChanged(m_draft, m_service);
        m_amountPaid->setText(m_draft.amountPaid);
        refresh();
    });
    column->addWidget(appFieldDecoration(m_quantity, t("number_of_services")));

    m_discount = lineEdit(QStringLiteral("serviceSaleDiscount"), this);
    MoneyInputFormatter::install(m_discount);
    // Set before the signal is connected, so filling in the first value does not count as a change
    // of the discount.
    m_discount->setText(m_draft.discount);
    // Listens to textChanged, unlike the quantity, because text set by code, such as a
    // formatter's, raises no textEdited. The comparison drops a signal whose text the draft
    // already holds, so the amount paid is not reset for nothing.
    connect(m_discount, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text == m_draft.discount)
            return;
        m_draft.discount = text;
        serviceQuantityOrDiscountChanged(m_draft, m_service);
        m_amountPaid->setText(m_draft.amountPaid);
        refresh();
    });
    m_discountField = appFieldDecoration(m_discount, t("discount_amount"),
                                         FieldDecoration{t("optional_reduces_this_sale_and_profit"), {}, nullptr});
    column->addWidget(m_discountField);
}

// The customer (a saved customer for a debt sale, else a free name), the
// phone and WhatsApp numbers and the staff.
void ServiceSaleForm::buildCustomerFields(QVBoxLayout *column)
{
    const auto t = keyTextOf(m_state);
    // Made without a text; refresh() writes the chosen name or the prompt on it and shows it only
    // for a debt sale.
    m_customerRow = makeOutlinedButton(QString(), this, QStringLiteral("person_search"));
    m_customerRow->setObjectName(QStringLiteral("serviceSaleCustomerRow"));
    connect(m_customerRow, &QPushButton::clicked, this, [this] {
        // The form does not load customers itself: the page supplies this callback, and until it
        // does a press does nothing.
        if (m_pickCustomer)
            m_pickCustomer();
    });
    column->addWidget(m_customerRow);
    m_name = lineEdit(QStringLiteral("serviceSaleCustomerName"), this);
    // The limit also cuts text set by code: a picked name of 200 characters shows its first 160,
    // while the draft keeps the whole name.
    m_name->setMaxLength(160);
    // Must stay textEdited: customerPicked() also writes this field, and with textChanged that
    // would count as a typed name and replace the customer just picked.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        serviceCustomerNameTyped(m_draft, text);
        refresh();
    });
    m_nameField = appFieldDecoration(m_name, t("customer_name_optional_for_cash"));
    column->addWidget(m_nameField);

    m_phone = lineEdit(QStringLiteral("serviceSalePhone"), this);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Only typing marks the phone as entered by hand. A phone filled in by a pick keeps its mark,
    // so a later pick of a customer without a phone can clear it.
    connect(m_phone, &QLineEdit::textEdited, this, [this](const QString &text) {
        servicePhoneTyped(m_draft, text);
        refresh();
    });
    column->addWidget(appFieldDecoration(m_phone, t("phone_number_optional")));

    m_whatsappSwitch = new QCheckBox(buttonText(t("this_is_the_whatsapp_number")), this);
    m_whatsappSwitch->setObjectName(QStringLiteral("serviceSaleWhatsappSwitch"));
    // Only the flag changes. A WhatsApp number already typed stays in the draft and in its hidden
    // field, and is there again when the box is unticked.
    connect(m_whatsappSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.phoneIsWhatsapp = on;
        refresh();
    });
    column->addWidget(m_whatsappSwitch);
    m_whatsapp = lineEdit(QStringLiteral("serviceSaleWhatsapp"), this);
    m_whatsapp->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_whatsapp, &QLineEdit::textEdited, this, [this](const QString &text) { m_draft.whatsapp = text; });
    m_whatsappField = appFieldDecoration(m_whatsapp, t("whatsapp_number_optional"));
    column->addWidget(m_whatsappField);

    m_staff = lineEdit(QStringLiteral("serviceSaleStaff"), this);
    connect(m_staff, &QLineEdit::textEdited, this, [this](const QString &text) { m_draft.staff = text; });
    column->addWidget(appFieldDecoration(m_staff, t("staff_specialist_optional")));
}

// The payment method and provider, and the amount paid now.
void ServiceSaleForm::buildPaymentFields(QVBoxLayout *column)
{
    const auto t = keyTextOf(m_state);
    PaymentMethodFieldsSpec spec;
    spec.config = m_config;
    spec.category = m_draft.category;
    spec.provider = m_draft.provider;
    spec.includeCredit = true;
    spec.categoryDecoration = PaymentFieldDecoration{t("payment_method"), QString()};
    spec.providerDecoration = PaymentFieldDecoration{t("payment_provider_bank"), QString()};
    // The callbacks below are handed to another widget, so each checks this ticket before it
    // touches the form.
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    spec.onCategoryChanged = [this, ticket](const QString &category) {
        if (ticket)
            categoryChosen(category);
    };
    spec.onProviderChanged = [this, ticket](const std::optional<QString> &provider) {
        if (!ticket)
            return;
        m_draft.provider = provider;
        refresh();
    };
    spec.onSetUpPaymentMethods = [this, ticket] {
        if (ticket)
            setUpPaymentMethodsNow(this, &m_state);
    };
    m_payment = new PaymentMethodFields(spec, this);
    m_payment->setObjectName(QStringLiteral("serviceSalePaymentFields"));
    column->addWidget(m_payment);

    m_amountPaid = lineEdit(QStringLiteral("serviceSaleAmountPaid"), this);
    MoneyInputFormatter::install(m_amountPaid);
    m_amountPaid->setText(m_draft.amountPaid);
    // The formatter may have rewritten the text, so the draft takes back what the field really
    // shows. Otherwise the comparison in the handler below would see a difference that no user
    // made.
    m_draft.amountPaid = m_amountPaid->text();
    // Typing here changes only the amount. With a total of 100, entering 60 makes refresh() turn
    // the sale into a debt sale; entering 120 is held at 100 for that test and does not.
    connect(m_amountPaid, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text == m_draft.amountPaid)
            return;
        m_draft.amountPaid = text;
        refresh();
    });
    column->addWidget(appFieldDecoration(m_amountPaid, t("amount_paid_now")));
}

// The promised payment date and the note of a sale not paid in full.
void ServiceSaleForm::buildDebtFields(QVBoxLayout *column)
{
    const auto t = keyTextOf(m_state);
    // The date and the note share one box so that refresh() can show or hide them, caption
    // included, in one step.
    m_debtBox = new QWidget(this);
    auto *debt = new QVBoxLayout(m_debtBox);
    debt->setContentsMargins(0, 0, 0, 0);
    debt->addWidget(roleLabel(t("customer_promises_to_pay_by"), TextRole::Caption, m_debtBox));
    m_date = makeOutlinedButton(QString(), m_debtBox, QStringLiteral("event"));
    m_date->setObjectName(QStringLiteral("serviceSalePromisedDate"));
    connect(m_date, &QPushButton::clicked, this, [this] { runAction(this, pickDate(m_guard.ticket())); });
    debt->addWidget(m_date);
    m_note = lineEdit(QStringLiteral("serviceSaleNote"), m_debtBox);
    connect(m_note, &QLineEdit::textEdited, this, [this](const QString &text) { m_draft.note = text; });
    debt->addWidget(appFieldDecoration(m_note, t("payment_note_optional")));
    column->addWidget(m_debtBox);
}

void ServiceSaleForm::setCompleteButton(QPushButton *button)
{
    // The button belongs to the dialog, not to the form. The pointer is cleared when the button is
    // destroyed, so a later refresh() cannot reach a dead one, and the refresh here gives the
    // button its right state at once.
    m_complete = button;
    connect(button, &QObject::destroyed, this, [this] { m_complete = nullptr; });
    refresh();
}

void ServiceSaleForm::setAmountPaid(const QString &text)
{
    // The draft is written first, so the field's handler finds the same text and returns. If the
    // formatter changes the text, the handler stores the changed one.
    m_draft.amountPaid = text;
    m_amountPaid->setText(text);
}

void ServiceSaleForm::categoryChosen(const QString &category)
{
    // The rule changes several parts of the draft at once, and the fields are then brought into
    // line. With a total of 100, choosing credit empties the name, drops the saved customer and
    // sets the amount to "0", so Complete stays disabled until a customer is picked. Going back to
    // cash sets the amount to 100 again.
    serviceCategoryChosen(m_draft, m_service, m_config, category);
    m_name->setText(m_draft.customerName);
    setAmountPaid(m_draft.amountPaid);
    // The dropdowns are built again once their own signal has finished.
    deferCall(this, [this] { m_payment->setChoice(m_draft.category, m_draft.provider); });
    refresh();
}

void ServiceSaleForm::customerPicked(const QJsonObject &customer)
{
    // The rule decides which phone remains, so both fields are filled from the draft and not from
    // the customer object. Setting them by code raises no textEdited, which leaves the pick in
    // force.
    serviceCustomerPicked(m_draft, customer);
    m_name->setText(m_draft.customerName);
    m_phone->setText(m_draft.phone);
    refresh();
}

QCoro::Task<void> ServiceSaleForm::pickDate(ScreenGuard::Ticket ticket)
{
    const QDateTime now = m_state.clock().now();
    DatePickRequest request;
    request.title = kivo::tr(m_state, QStringLiteral("customer_promises_to_pay_by"));
    request.initial = m_draft.promisedDate;
    request.firstDate = now.date();
    // Today is the first day offered and the day 730 days on the last; a new draft's date, seven
    // days ahead, lies within that range.
    request.lastDate = now.addSecs(kPromiseWindowSecs).date();
    const std::optional<QDate> picked = co_await DialogService::of(this).pickDate(this, request);
    // Nothing is picked when the user cancels, and the form may have closed while the picker was
    // open; the draft then stays as it is.
    if (!picked || !ticket)
        co_return;
    m_draft.promisedDate = *picked;
    refresh();
}

QString ServiceSaleForm::supportTextOf(const QString &fieldName) const
{
    return supportTextOfField(this, fieldName);
}

void ServiceSaleForm::refresh()
{
    // Works from the draft alone and writes labels, errors, visibility and button states, but no
    // input field. That is why an edit handler can call it without setting off another edit. Call
    // it after each change of the draft that affects figures or visibility.
    const QString currency = m_state.currencyProvider.code();
    const ServiceSaleFigures f = serviceSaleFigures(m_service, m_draft);
    const std::vector<QLabel *> values = m_summary->valueLabels();
    // Guards the fixed positions below: price, subtotal, total after discount.
    if (values.size() == 3) {
        values[0]->setText(formatMoney(currency, m_service.value(QStringLiteral("price"))));
        values[1]->setText(formatMoney(currency, f.subtotal));
        values[2]->setText(formatMoney(currency, f.total));
    }
    m_discountField->setError(f.discountTooLarge
                                  ? kivo::tr(m_state, QStringLiteral("discount_cannot_be_more_than_the_subtotal"))
                                  : QString());
    const bool chosen = hasSavedCustomer(m_draft);
    setButtonText(m_customerRow, 
        (chosen ? m_draft.customerName.trimmed() : kivo::tr(m_state, QStringLiteral("choose_saved_customer")))
        + QLatin1Char('\n') + kivo::tr(m_state, QStringLiteral("pay_later_needs_a_customer_saved_under_customers")));
    // The saved customer row and the free name field take turns. A cash sale of 100 with 100 paid
    // shows the name; with 60 paid, or with credit chosen, the customer row and the debt box
    // appear instead.
    m_customerRow->setVisible(f.debtSale);
    m_nameField->setVisible(!f.debtSale);
    m_whatsappField->setVisible(!m_draft.phoneIsWhatsapp);
    m_debtBox->setVisible(f.debtSale);
    setButtonText(m_date, dateText(screenLanguage(m_state), m_draft.promisedDate, QStringLiteral("d MMM yyyy")));
    // There is no button yet when the constructor refreshes, and none once the dialog's button has
    // been destroyed.
    if (m_complete)
        m_complete->setEnabled(serviceSaleCompletable(m_service, m_draft));
}

// ---- The page

ServiceSalesHub::ServiceSalesHub(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("ServiceSalesHub"));
    const auto t = keyTextOf(state);
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(6);

    auto *intro = new QWidget(this);
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(16, 4, 16, 4);
    introLayout->setSpacing(4);
    addTitleWithCaption(introLayout, intro, t("service_menu"), TextRole::Title,
                        t("tap_a_service_to_sell_it_services_do_not_use_rezor_and_create_a_receipt_right_away"), TextRole::Body);
    setHeader(intro);

    // The tile function captures the application state and not the page. It reads language and
    // currency whenever a tile is made, so tiles made later follow a changed setting.
    AppState *app = &state;
    m_model = new RecordListModel(
        [app](const QJsonObject &row) {
            RecordTile tile;
            tile.title = jsonText(row, QStringLiteral("name"));
            tile.subtitle = serviceCardLine(row, screenLanguage(*app), [app](const QString &minutes) {
                return trCount(*app, QStringLiteral("service_duration_minutes"), minutes, {{QStringLiteral("minutes"), minutes}});
            });
            tile.trailing = formatMoney(app->currencyProvider.code(), row.value(QStringLiteral("price")));
            tile.trailingIcon = QStringLiteral("point_of_sale");
            tile.iconName = QStringLiteral("spa");
            return tile;
        },
        this);
    m_list = makeRecordTileView(m_model, QStringLiteral("serviceSaleList"), contentArea(), QAbstractItemView::SingleSelection);
    layout->addWidget(m_list, 1);
    // A card's price sells the service (the whole card is its button).
    const auto sell = [this](const QModelIndex &index) {
        // The record is taken from the index now and passed by value, so a list reloaded during
        // the sale does not change the service being sold.
        runAction(this, sellService(index.data(RecordListModel::RecordRole).toJsonObject()));
    };
    connect(m_list, &QListView::clicked, this, sell);
    connect(m_list, &QListView::activated, this, sell);

    // The product sale's card stays under the services in every state.
    auto *footer = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 8);
    footerLayout->setSpacing(6);
    auto *products = new QWidget(footer);
    auto *productsLayout = new QVBoxLayout(products);
    productsLayout->setContentsMargins(16, 8, 16, 0);
    productsLayout->setSpacing(4);
    addTitleWithCaption(productsLayout, products, t("also_sell_rezor_products"), TextRole::Subtitle,
                        t("optional_lotion_cream_shampoo_and_accessories_needs_rezor_first"), TextRole::Caption);
    footerLayout->addWidget(products);

    AppRecordTile::Fields sellProducts;
    sellProducts.title = t("sell_products");
    sellProducts.subtitle = t("opens_the_product_sale_screen_add_rezor_under_services_products_if_items_show_0");
    sellProducts.margin = QMargins(12, 0, 12, 0);
    sellProducts.onTap = [this] { runAction(this, openProducts()); };
    auto *productsCard = new AppRecordTile(sellProducts, footer);
    productsCard->setObjectName(QStringLiteral("sellProductsCard"));
    footerLayout->addWidget(productsCard);
    setFooter(footer);

    // Setting the same rows again makes the model present them anew, since the prices on the tiles
    // are formatted in the currency of the moment.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { m_model->setRows(m_model->rows()); });
}

ServiceSalesHub::~ServiceSalesHub() = default;

QCoro::Task<void> ServiceSalesHub::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    // A server that cannot be reached or does not answer in a moment gives
    // the copy the device kept of this request (a later answer reloads the
    // page); without one the page says so (its text with Retry).
    const QString path = kServiceOfferingsPath;
    const QueryParams noQuery;
    const OfflineValue read = co_await loadOfflineValueTold(appState(), path, noQuery);
    if (!ticket)
        co_return;
    if (!read.value)
        throw ShownError(QStringLiteral("services_not_read_server_silent"));
    if (read.fromDevice)
        markKeptCopy();
    // Throws when the answer is not a list of objects. This happens before the model is touched,
    // so the rows shown so far are not replaced by a bad answer.
    QList<QJsonObject> rows = serviceRows(*read.value);
    // Noted before the move below, after which the list's content can no longer be relied on.
    const bool none = rows.isEmpty();
    m_model->setRows(std::move(rows));
    if (none)
        setEmpty(kivo::tr(appState(), QStringLiteral("no_services_yet")) + QLatin1Char('\n')
                 + kivo::tr(appState(), QStringLiteral("add_services_help")));
}

QCoro::Task<void> ServiceSalesHub::sellService(QJsonObject service)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // A form that is set means a sale dialog is open, so a further tap is ignored.
    if (m_form)
        co_return;
    const PaymentMethodConfig config = co_await loadPaymentConfig(state);
    // Checked again because two taps, or a click that also activates the card, can both pass the
    // first check while the payment methods load. The first to resume sets m_form without another
    // wait in between, and the second leaves here.
    if (!ticket || m_form)
        co_return;

    auto *form = new ServiceSaleForm(state, service, config);
    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("sell_service_name"),
                                              {{QStringLiteral("name"), jsonText(service, QStringLiteral("name"))}}),
                                     QStringLiteral("spa"), form, this);
    dialog->setObjectName(QStringLiteral("serviceSaleDialog"));
    QPushButton *cancel = dialog->addCancelAction(kivo::tr(state, QStringLiteral("cancel")));
    QPushButton *complete = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("complete_sale")));
    form->setCompleteButton(complete);
    form->setPickCustomer([this] { runAction(this, pickCustomer()); });
    // One confirmation is one sale: a press while the sale is on its way
    // sends nothing.
    auto selling = std::make_shared<bool>(false);
    // The dialog is the connection's context, so the handler ends with it and the captured form
    // and buttons are not used after it is gone.
    connect(complete, &QPushButton::clicked, dialog, [this, dialog, form, complete, cancel, service, selling] {
        if (*selling)
            return;
        // A copy, so the checks and the request work on the same values, as they were at the
        // press.
        const ServiceSaleDraft draft = form->draft();
        // Looks at the debt rule once more at the press itself, whatever state the button was in.
        // Nothing is sent; the dialog closes and the message appears on the page.
        if (serviceSaleIsDebt(service, draft) && !hasSavedCustomer(draft)) {
            dialog->finish(QVariant());
            showSnackBar(this, kivo::tr(appState(), QStringLiteral("choose_a_saved_customer_before_recording_a_debt_sale_add_them_under_customers_first")));
            return;
        }
        *selling = true;
        runAction(this, completeSale(dialog, form, complete, cancel, service, draft));
    });
    m_form = form;
    // Taken before the wait, because the page may be destroyed while the dialog runs. If it still
    // lives, m_form must be cleared, or the check at the top would turn down every later sale.
    const ScreenGuard::Ticket pageAlive = lifeTicket();
    co_await dialog->run();
    if (pageAlive)
        m_form = nullptr;
}

QCoro::Task<void> ServiceSalesHub::completeSale(AppFormDialog *dialog, ServiceSaleForm *form, QPushButton *complete,
                                                QPushButton *cancel, QJsonObject service, ServiceSaleDraft draft)
{
    // The page and the form can go at different times, hence two tickets: this one guards the
    // messages, the form's guards the dialog. Service and draft come by value because the
    // coroutine outlives the click handler that starts it.
    const ScreenGuard::Ticket ticket = pageTicket();
    // The form, its buttons and its dialog live and go together.
    const ScreenGuard::Ticket formOpen = form->ticket();
    AppState &state = appState();
    ConfirmedWrite write;
    write.path = kServiceSalesPath;
    write.body = ApiBody(serviceSaleBody(service, draft));
    nameLostAnswer(write, QStringLiteral("lost_answer_service_sale"));
    // The dialog stays, Complete showing that it works and nothing else to
    // press, until the sale has ended; the sale needs a connection (nothing
    // is kept on the device) and ends on the write road even if the page
    // closes meanwhile.
    const BusyButton busy(complete);
    form->setEnabled(false);
    cancel->setEnabled(false);
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // Closes before the outcome is looked at, so also after a refusal or a hold. Another try
    // starts from a card with a new draft.
    if (formOpen)
        dialog->finish(QVariant(true));
    if (!ticket)
        co_return;
    const QString couldNot = kivo::tr(state, QStringLiteral("could_not_complete_the_service_sale_try_again"));
    // The order of the tests matters: refused, then held, and only what is left is read as a
    // finished sale with a receipt.
    if (outcome.refused()) {
        // The server's own words when it gave a reason, else the page's
        // text; a sale whose answer never came may have been recorded, and
        // a silent server is told as one.
        showSnackBar(this, writeRefusedText(this, outcome, couldNot), kMessageMs);
        co_return;
    }
    // Held for the owner's approval: nothing was sold yet.
    if (showHeldNotice(this, outcome))
        co_return;
    QString number;
    try {
        number = serviceSaleReceiptNumber(outcome.response.data);
    } catch (const std::exception &e) {
        // Sold, but the answer names no receipt: the user checks the documents.
        qCWarning(lcUi, "service sale answer without a receipt: %s", e.what());
        showSnackBar(this, couldNot, kMessageMs);
        co_return;
    }
    showSnackBar(this, kivo::tr(state, QStringLiteral("sale_saved_receipt_ready_in_documents"), {{QStringLiteral("number"), number}}),
                 kMessageMs);
}

QCoro::Task<void> ServiceSalesHub::pickCustomer()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!m_form)
        co_return;
    // Offline the customers kept on this device are offered; a server's
    // refusal reaches the user with its own words (runAction), never as
    // "no saved customers".
    const SavedCustomerList saved = co_await loadSavedCustomers(state);
    // The dialog may have closed while the customers loaded, and then there is no form to pick
    // for.
    if (!ticket || !m_form)
        co_return;
    // Refers into the saved list, which the coroutine keeps until it ends, so it stays valid while
    // the picker is open.
    const QList<QJsonObject> &rows = saved.rows;
    // An empty list ends here only if the server did answer. With a silent server the picker opens
    // even without rows, to carry the notice.
    if (rows.isEmpty() && !saved.serverSilent) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("no_saved_customers_yet_add_one_under_customers_first")),
                     kMessageMs);
        co_return;
    }
    // A silent server is told inside the picker, over the form where the
    // user looks (never "no saved customers").
    ServiceSaleForm *form = m_form;
    // Ties the pick to the form it was started from: if that form closes, the choice is dropped
    // and does not land in a form opened later.
    const ScreenGuard::Ticket formOpen = form->ticket();
    const std::optional<QJsonObject> chosen = co_await chooseSavedCustomer(
        form, QStringLiteral("serviceCustomerPicker"), kivo::tr(state, QStringLiteral("choose_saved_customer")),
        kivo::tr(state, QStringLiteral("search_customers")), rows, savedCustomersNotice(state, saved));
    if (!chosen || !ticket || !formOpen)
        co_return;
    form->customerPicked(*chosen);
}

QCoro::Task<void> ServiceSalesHub::openProducts()
{
    AppState &state = appState();
    // Awaited, so an exception from opening the screen reaches runAction as it does for the page's
    // other actions.
    co_await openPosScreen(this, state, kivo::tr(state, QStringLiteral("sell_products")));
}

} // namespace kivo
