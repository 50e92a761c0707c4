/*
 * Shows the sale for a last check and answers true for Confirm or false for anything else;
 * recording the sale is left to whoever awaits review(). The sheet holds no sale data of its own:
 * field handlers write into the screen's m_inputs, and rebuild() then redraws the fields, lines
 * and totals from those inputs, the cart and figuresNow(). review() settles the payment methods in
 * m_inputs before it creates the sheet, since the payment fields are built from them. Screen and
 * sheet can each vanish during a wait, so tickets are tested before either is touched again.
 */
#include "features/pos/PosReviewSheet.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/PendingRead.h"
#include "core/Session.h"
#include "core/TextLookup.h"
#include "features/pos/PosScreen.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/DialogService.h"
#include "ui/EditableQuantityField.h"
#include "ui/Icons.h"
#include "ui/MoneyInputFormatter.h"
#include "ui/PaymentMethodFields.h"
#include "ui/SavedCustomers.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// How long the review waits for the business's settings before it opens:
// a blink when the device keeps a copy of the payment methods, a moment
// when it keeps none.
constexpr qint64 kMethodsBlinkMs = 80;
constexpr qint64 kMethodsPatienceMs = 1'800;

// A maxLength of 0 sets no limit here and leaves QLineEdit's own default in force.
QLineEdit *lineEdit(const QString &name, QWidget *parent, int maxLength = 0)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// The button shows only an icon, so the tip doubles as the accessible name; without it a screen
// reader would have nothing to read out.
QToolButton *lineButton(const QString &name, const QString &icon, const QString &tip, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(materialIcon(icon, color, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// The builders run in the order in which their parts are stacked, except that
// buildLinesAndTotals() moves its rows up to just below the heading. It counts on the heading
// being the column's first item, so buildHeader() has to stay first.
PosReviewSheet::PosReviewSheet(PosScreen *screen) : m_screenPage(screen), m_screenAlive(screen->lifeTicket())
{
    setObjectName(QStringLiteral("posReviewSheet"));
    // The sheet goes when its screen goes.
    connect(screen, &QObject::destroyed, this, [this] { BottomSheet::close(this, QVariant(false)); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 12);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setSpacing(10);

    buildHeader(body, column);
    buildCustomerFields(body, column);
    buildPaymentFields(body, column);
    buildCreditFields(body, column);
    buildLinesAndTotals(body, column);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addLayout(buildButtons());

    // Comes last because it ends in rebuild(), which touches widgets from nearly every builder,
    // including the Confirm button made by buildButtons().
    loadInputs();
}

// Uses the screen without testing it, so call it only while the screen is known to be there, as it
// is during construction. Code that runs later tests screen() first and calls kivo::tr directly.
QString PosReviewSheet::t(const char *key) const
{
    return kivo::tr(screen()->appState(), QString::fromLatin1(key));
}

// The heading: what the sheet is for.
void PosReviewSheet::buildHeader(QWidget *body, QVBoxLayout *column)
{
    auto *header = new QHBoxLayout();
    auto *icon = new QLabel(body);
    icon->setPixmap(materialIconPixmap(QStringLiteral("shopping_cart_checkout"), 28, theme::accent));
    header->addWidget(icon);
    auto *titles = new QVBoxLayout();
    titles->addWidget(roleLabel(t("review_sale"), TextRole::Title, body));
    titles->addWidget(roleLabel(t("check_items_before_confirming_payment"), TextRole::Subtitle, body));
    header->addLayout(titles, 1);
    column->addLayout(header);
}

// Who buys: the saved customer of a credit sale, the name and the tax number.
void PosReviewSheet::buildCustomerFields(QWidget *body, QVBoxLayout *column)
{
    // Credit sale: the saved customer.
    m_customerRow = makeOutlinedButton(QString(), body, QStringLiteral("person_search"));
    m_customerRow->setObjectName(QStringLiteral("reviewCustomerRow"));
    // The pick is started with the screen, not with the sheet, so it can finish and store the
    // customer even if the sheet is closed while the picker is open.
    connect(m_customerRow, &QPushButton::clicked, this, [this] {
        if (screen())
            runAction(screen(), pickSavedCustomer(screen()));
    });
    column->addWidget(m_customerRow);
    m_customerWarning = roleLabel(t("choose_a_saved_customer_before_recording_a_debt_sale_add_them_under_customers_first"),
                                  TextRole::Caption, body, theme::warning);
    m_customerWarning->setObjectName(QStringLiteral("reviewCustomerWarning"));
    m_customerWarning->setWordWrap(true);
    column->addWidget(m_customerWarning);

    m_name = lineEdit(QStringLiteral("reviewCustomerName"), body, 160);
    // textEdited fires for the user's typing only, not for setText(). All the field handlers here
    // depend on that: loadInputs() and setReceivedText() can fill the fields without being taken
    // for the cashier.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!screen())
            return;
        // Kept as typed: a name is never rewritten under the cashier's hands.
        screen()->m_inputs.customerName = text;
        // A name typed by hand no longer stands for the customer picked earlier, so the link to
        // the saved record is dropped. Otherwise the sale would carry one customer's id with
        // another one's name.
        screen()->m_inputs.savedCustomerId.reset();
        rebuild();
    });
    m_nameField = appFieldDecoration(m_name, t("customer_name_company"),
                                     FieldDecoration{t("optional_leave_blank_for_walk_in_customer"), {}, nullptr});
    column->addWidget(m_nameField);

    m_tax = lineEdit(QStringLiteral("reviewTaxNumber"), body, 80);
    connect(m_tax, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!screen())
            return;
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText() moves the cursor to the end, so its place is put back; without this, a
            // letter typed in the middle would throw the cashier to the end of the number. There
            // is no rebuild() afterwards because nothing it draws depends on the tax number.
            const int at = m_tax->cursorPosition();
            m_tax->setText(upper);
            m_tax->setCursorPosition(at);
        }
        screen()->m_inputs.customerTaxNumber = upper;
    });
    column->addWidget(appFieldDecoration(m_tax, t("tin_tax_number"), FieldDecoration{t("optional"), {}, nullptr}));
}

// The discount, how the customer pays and what they hand over.
void PosReviewSheet::buildPaymentFields(QWidget *body, QVBoxLayout *column)
{
    m_discount = lineEdit(QStringLiteral("reviewDiscount"), body);
    MoneyInputFormatter::install(m_discount);
    connect(m_discount, &QLineEdit::textEdited, this, &PosReviewSheet::discountTyped);
    m_discountField = appFieldDecoration(m_discount, t("discount_amount"),
                                         FieldDecoration{t("optional_reduces_the_sale_total_and_profit"), {}, nullptr});
    column->addWidget(m_discountField);

    m_paymentBox = new QWidget(body);
    m_paymentBox->setObjectName(QStringLiteral("reviewPaymentFields"));
    auto *paymentLayout = new QVBoxLayout(m_paymentBox);
    paymentLayout->setContentsMargins(0, 0, 0, 0);
    {
        PaymentMethodFieldsSpec spec;
        // The methods are read once, when the fields are built. Later changes reach the widget
        // through setChoice(), which passes only a category and a provider, so a new configuration
        // needs a new sheet.
        spec.config = screen()->m_inputs.methods;
        spec.category = screen()->m_inputs.category;
        spec.provider = screen()->m_inputs.provider;
        spec.includeCredit = true;
        spec.categoryDecoration = PaymentFieldDecoration{t("how_will_the_customer_pay"), QString()};
        spec.providerDecoration = PaymentFieldDecoration{t("payment_provider_bank"), QString()};
        // The callbacks hold this ticket by value and test it before anything else. The order
        // matters: screen() is a member call, so it may be used only once the ticket has shown
        // that the sheet still exists.
        const ScreenGuard::Ticket ticket = m_guard.ticket();
        spec.onCategoryChanged = [this, ticket](const QString &category) {
            if (ticket)
                categoryChosen(category);
        };
        spec.onProviderChanged = [this, ticket](const std::optional<QString> &provider) {
            if (ticket && screen()) {
                screen()->m_inputs.provider = provider;
                rebuild();
            }
        };
        spec.onSetUpPaymentMethods = [this, ticket] {
            if (ticket && screen())
                setUpPaymentMethodsNow(screen(), &screen()->appState());
        };
        m_payment = new PaymentMethodFields(spec, m_paymentBox);
        paymentLayout->addWidget(m_payment);
    }
    column->addWidget(m_paymentBox);

    m_received = lineEdit(QStringLiteral("reviewReceived"), body);
    MoneyInputFormatter::install(m_received);
    connect(m_received, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!screen())
            return;
        // An amount of the cashier's own stays; an emptied field follows the
        // total again.
        screen()->m_inputs.received = text;
        screen()->m_inputs.receivedTyped = !text.trimmed().isEmpty();
        rebuild();
    });
    m_receivedField = appFieldDecoration(m_received, t("amount_received"));
    column->addWidget(m_receivedField);
    m_changeLine = roleLabel(QString(), TextRole::Body, body, theme::accentText);
    m_changeLine->setObjectName(QStringLiteral("reviewChangeLine"));
    column->addWidget(m_changeLine);
}

// A credit sale: the phone, the promised date and a note.
void PosReviewSheet::buildCreditFields(QWidget *body, QVBoxLayout *column)
{
    m_creditBox = new QWidget(body);
    auto *credit = new QVBoxLayout(m_creditBox);
    credit->setContentsMargins(0, 0, 0, 0);
    QLabel *info = roleLabel(t("a_saved_customer_is_required_because_this_sale_will_be_added_to_customer_debts"),
                             TextRole::Caption, m_creditBox);
    info->setObjectName(QStringLiteral("reviewCreditInfo"));
    info->setWordWrap(true);
    credit->addWidget(info);
    m_phone = lineEdit(QStringLiteral("reviewPhone"), m_creditBox);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_phone, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!screen())
            return;
        screen()->m_inputs.customerPhone = text;
        screen()->m_inputs.phoneFromPick = false; // typed by hand: it stays
        rebuild();
    });
    credit->addWidget(appFieldDecoration(m_phone, t("customer_phone"),
                                         FieldDecoration{t("recommended_for_payment_follow_up"), {}, nullptr}));
    m_date = makeOutlinedButton(QString(), m_creditBox, QStringLiteral("event"));
    m_date->setObjectName(QStringLiteral("reviewPromisedDate"));
    connect(m_date, &QPushButton::clicked, this, &PosReviewSheet::pickDate);
    credit->addWidget(roleLabel(t("promised_payment_date"), TextRole::Caption, m_creditBox));
    credit->addWidget(m_date);
    m_note = lineEdit(QStringLiteral("reviewCreditNote"), m_creditBox);
    m_note->setPlaceholderText(t("example_call_customer_next_friday"));
    connect(m_note, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (screen())
            screen()->m_inputs.creditNote = text;
    });
    credit->addWidget(appFieldDecoration(m_note, t("credit_follow_up_note")));
    column->addWidget(m_creditBox);
}

// The lines and the totals, placed first: in view as the sheet opens.
void PosReviewSheet::buildLinesAndTotals(QWidget *body, QVBoxLayout *column)
{
    m_lines = new QWidget(body);
    m_lines->setObjectName(QStringLiteral("reviewLines"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_emptyLines = roleLabel(t("the_sale_list_is_empty"), TextRole::Body, m_lines);
    m_emptyLines->setObjectName(QStringLiteral("reviewEmptyLines"));
    // Stays the last item of this layout, since buildLines() inserts its rows from index 0
    // upwards. It is hidden while there are lines, and updateLines() decides that.
    m_linesLayout->addWidget(m_emptyLines);
    column->addWidget(m_lines);

    // Returns just the value label. The row around it is that label's parent widget, which is how
    // the code below moves a whole row and how rebuild() hides the discount row, so the label has
    // to stay a direct child of the row.
    auto totalRow = [body, column](const QString &label, const QString &name, TextRole role) {
        auto *rowWidget = new QWidget(body);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(roleLabel(label, TextRole::Body, rowWidget), 1);
        QLabel *value = roleLabel(QString(), role, rowWidget);
        value->setObjectName(name);
        row->addWidget(value);
        column->addWidget(rowWidget);
        return value;
    };
    m_subtotal = totalRow(t("subtotal"), QStringLiteral("reviewSubtotal"), TextRole::Money);
    m_discountLine = totalRow(t("discount"), QStringLiteral("reviewDiscountLine"), TextRole::Money);
    setTextColor(m_discountLine, colorScheme().error);
    m_total = totalRow(t("total_caps"), QStringLiteral("reviewTotal"), TextRole::Title);
    // The lines and the TOTAL come first, in view as the sheet opens; the
    // customer and payment fields follow them.
    int at = 1; // after the heading
    // removeWidget() takes a widget out of the layout but leaves it a child of the body, so it can
    // be inserted again at once. With the heading at 0, the lines land at 1, the subtotal at 2,
    // the discount at 3 and the total at 4, which pushes the customer button to 5.
    for (QWidget *first : {m_lines, m_subtotal->parentWidget(), m_discountLine->parentWidget(), m_total->parentWidget()}) {
        column->removeWidget(first);
        column->insertWidget(at++, first);
    }
}

// Go Back and Confirm Sale, pinned under the fields.
QHBoxLayout *PosReviewSheet::buildButtons()
{
    auto *bar = new QHBoxLayout();
    QPushButton *back = makeOutlinedButton(t("go_back"), this);
    back->setObjectName(QStringLiteral("reviewGoBack"));
    connect(back, &QPushButton::clicked, this, [this] { BottomSheet::close(this, QVariant(false)); });
    bar->addWidget(back, 1);
    m_confirm = makeFilledButton(t("confirm_sale"), this, QStringLiteral("check"));
    m_confirm->setObjectName(QStringLiteral("reviewConfirm"));
    // Only closes the sheet; the value passed here is what review() reads as its answer. Go Back
    // and the loss of the screen pass false in the same way.
    connect(m_confirm, &QPushButton::clicked, this, [this] { BottomSheet::close(this, QVariant(true)); });
    bar->addWidget(m_confirm, 1);
    // Enter presses Confirm where its focus ring shows (it has the focus as
    // the sheet opens), never from a field or an open drop-down: Enter there
    // chooses or ends that control alone.
    m_confirm->setAutoDefault(true);
    back->setAutoDefault(true);
    return bar;
}

// Focus is given here rather than in the constructor because the button has to be part of a shown
// sheet to receive it. A disabled button takes no focus, so a sale that is blocked from the start
// does not open with the ring on Confirm.
void PosReviewSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_confirm->setFocus(Qt::OtherFocusReason);
}

// Copies the inputs into the text fields and redraws the rest. It runs at construction and again
// after a customer was picked, when name and phone have changed behind the sheet's back. The
// payment category and provider are not loaded here: the payment fields get them when they are
// built and from categoryChosen().
void PosReviewSheet::loadInputs()
{
    if (!screen())
        return;
    const PosScreen::Inputs &in = screen()->m_inputs;
    m_name->setText(in.customerName);
    m_tax->setText(in.customerTaxNumber);
    m_discount->setText(in.discount);
    m_received->setText(in.received);
    m_phone->setText(in.customerPhone);
    m_note->setText(in.creditNote);
    rebuild();
}

// Puts an amount into the field on the program's behalf. receivedTyped becomes false, so rebuild()
// may replace the amount later, whereas one typed by the cashier is left alone. The screen must be
// alive: callers test it first.
void PosReviewSheet::setReceivedText(const QString &text)
{
    screen()->m_inputs.received = text;
    screen()->m_inputs.receivedTyped = false;
    m_received->setText(text);
}

void PosReviewSheet::discountTyped(const QString &text)
{
    if (!screen())
        return;
    PosScreen::Inputs &in = screen()->m_inputs;
    in.discount = text;
    // Taken after the discount has been stored, so the figures already include what was just
    // typed.
    const SaleFigures figures = screen()->figuresNow();
    // Outside credit the received amount follows every change of the discount, even if the cashier
    // had typed another one. On a credit sale it moves only if it covered the whole subtotal: with
    // a subtotal of 1000, a part payment of 200 stays 200, while 1000 is replaced by the new
    // amount due. A discount that is too large sets it to 0.
    if (in.category != QLatin1String("credit") || parseAmount(in.received) >= figures.subtotal)
        setReceivedText(posPlainAmountText(figures.discountTooLarge ? 0.0 : figures.due));
    rebuild();
}

void PosReviewSheet::categoryChosen(const QString &category)
{
    if (!screen())
        return;
    PosScreen::Inputs &in = screen()->m_inputs;
    in.category = category;
    // The old provider belongs to the old category, so the new category's default replaces it.
    in.provider = defaultProviderFor(in.methods, category);
    // A credit sale has to name a saved customer, so a name typed for another kind of sale is
    // dropped and the cashier picks afresh. The received amount starts at 0, meaning that the
    // whole sum is owed until a part payment is entered. The phone is kept.
    if (category == QLatin1String("credit")) {
        in.savedCustomerId.reset();
        in.customerName.clear();
        m_name->clear();
        setReceivedText(QStringLiteral("0"));
    }
    // The dropdowns are built again once their own signal has finished.
    deferCall(this, [this] { // dropped with the sheet
        if (screen())
            m_payment->setChoice(screen()->m_inputs.category, screen()->m_inputs.provider);
    });
    rebuild();
}

void PosReviewSheet::pickDate()
{
    if (!screen())
        return;
    // The lambda captures nothing and gets the sheet and the ticket as arguments. Captures live in
    // the lambda object, which can be gone by the time the coroutine resumes, while parameters are
    // copied into the coroutine's own frame and outlast the wait.
    runAction(screen(), [](PosReviewSheet *sheet, ScreenGuard::Ticket ticket) -> QCoro::Task<void> {
        if (!sheet->screen())
            co_return;
        AppState &state = sheet->screen()->appState();
        const QDate today = state.clock().now().date();
        DatePickRequest request;
        request.title = kivo::tr(state, QStringLiteral("promised_payment_date"));
        request.initial = sheet->screen()->m_inputs.promisedDate;
        // The promised date can be today at the earliest and 3650 days from today at the latest,
        // reckoned from the app's clock rather than the system's.
        request.firstDate = today;
        request.lastDate = today.addDays(3650);
        const std::optional<QDate> picked = co_await DialogService::of(sheet).pickDate(sheet, request);
        // No date means the picker was cancelled, and the old date stays. The ticket is tested
        // before sheet->screen(), because the sheet may have been deleted while the picker was
        // open.
        if (!picked || !ticket || !sheet->screen())
            co_return;
        sheet->screen()->m_inputs.promisedDate = *picked;
        sheet->rebuild();
    }(this, m_guard.ticket()));
}

QString PosReviewSheet::supportTextOf(const QString &fieldName) const
{
    return supportTextOfField(this, fieldName);
}

// Makes the row widgets, but only when the ids in the cart or their order differ from those shown.
// A mere change of quantity keeps the rows, so the box the cashier is typing in is not destroyed
// under the cursor; the numbers are then refreshed by updateLines().
void PosReviewSheet::buildLines()
{
    const QStringList ids = cartLineIds(screen()->m_cart);
    if (ids == m_lineIds)
        return;
    // The rows are hidden at once but deleted later, because the change may have come from a click
    // on a button inside one of them, and that button's signal must finish before the button goes.
    for (QWidget *line : m_lines->findChildren<QWidget *>(QStringLiteral("reviewLine"), Qt::FindDirectChildrenOnly)) {
        line->hide();
        line->setObjectName(QString());
        line->deleteLater();
    }
    AppState &state = screen()->appState();
    int at = 0;
    for (const QString &id : ids) {
        auto *line = new QWidget(m_lines);
        line->setObjectName(QStringLiteral("reviewLine"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);
        QLabel *text = roleLabel(QString(), TextRole::Body, line);
        text->setObjectName(QStringLiteral("reviewLineText_") + id);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        // The click handlers hold copies of the page pointer and its ticket and test the ticket
        // before using the page. They are connected with the sheet as context, so they also end
        // with the sheet.
        PosScreen *const page = m_screenPage;
        const ScreenGuard::Ticket alive = m_screenAlive;
        auto *reduce = lineButton(QStringLiteral("reviewLineReduce_") + id, QStringLiteral("remove_circle_outline"),
                                  kivo::tr(state, QStringLiteral("reduce")), colorScheme().primary, line);
        connect(reduce, &QToolButton::clicked, this, [page, alive, id] {
            if (alive)
                page->minusOne(id);
        });
        row->addWidget(reduce);
        QWidget *quantity = screen()->makeQuantityEditor(line, id);
        quantity->setObjectName(QStringLiteral("reviewLineQuantity_") + id);
        row->addWidget(quantity);
        auto *add = lineButton(QStringLiteral("reviewLineAdd_") + id, QStringLiteral("add_circle_outline"),
                               kivo::tr(state, QStringLiteral("add")), colorScheme().primary, line);
        connect(add, &QToolButton::clicked, this, [page, alive, id] {
            if (alive)
                page->plusOne(id);
        });
        row->addWidget(add);
        auto *remove = lineButton(QStringLiteral("reviewLineRemove_") + id, QStringLiteral("delete_outline"),
                                  kivo::tr(state, QStringLiteral("remove_item")), colorScheme().error, line);
        connect(remove, &QToolButton::clicked, this, [page, alive, id] {
            if (alive)
                page->setQuantity(id, 0);
        });
        row->addWidget(remove);
        m_linesLayout->insertWidget(at++, line);
    }
    m_lineIds = ids;
}

// Writes the current quantity, price and stock into the rows that buildLines() made, so it must
// run after it. A product no longer known gives an empty object, and its line then shows the
// general word for a product in place of a name.
void PosReviewSheet::updateLines()
{
    AppState &state = screen()->appState();
    const QString currency = state.currencyProvider.code();
    for (const QString &id : std::as_const(m_lineIds)) {
        const QJsonObject product = screen()->m_productsById.value(id);
        const double quantity = screen()->m_cart.quantity(id);
        const double price = posProductPrice(product);
        const double stock = posProductStock(product);
        const QString name = jsonText(product, QStringLiteral("name"));
        if (auto *text = m_lines->findChild<QLabel *>(QStringLiteral("reviewLineText_") + id)) {
            // Two lines of text: the name, then the sum. A quantity of 2 at a price of 500 reads
            // as 2 × 500 = 1000, with the prices in the shop's currency.
            text->setText((name.isEmpty() ? kivo::tr(state, QStringLiteral("product")) : name) + QLatin1Char('\n')
                          + posQuantityText(quantity) + QStringLiteral(" \u00d7 ") + formatMoney(currency, price)
                          + QStringLiteral(" = ") + formatMoney(currency, quantity * price));
        }
        if (auto *field = m_lines->findChild<EditableQuantityField *>(QStringLiteral("reviewLineQuantity_") + id)) {
            field->setMaximum(stock);
            field->setValue(quantity);
        }
        // With 5 in stock the button works up to a quantity of 4 and goes off at 5. A product with
        // no stock never has it on.
        if (auto *add = m_lines->findChild<QToolButton *>(QStringLiteral("reviewLineAdd_") + id))
            add->setEnabled(quantity < stock);
    }
    m_emptyLines->setVisible(m_lineIds.isEmpty());
}

// Redraws everything that depends on the inputs or the cart; call it after each change to them.
// followSaleTotal() comes first because it can change the received amount, from which the figures
// and the field below are taken.
void PosReviewSheet::rebuild()
{
    if (!screen())
        return;
    AppState &state = screen()->appState();
    screen()->followSaleTotal();
    const PosScreen::Inputs &in = screen()->m_inputs;
    // An amount typed by the cashier is never overwritten. The comparison spares the field a
    // setText() with the same text, which would move the cursor for nothing.
    if (!in.receivedTyped && m_received->text() != in.received)
        m_received->setText(in.received);
    const QString currency = state.currencyProvider.code();
    const auto money = [&currency](double amount) { return formatMoney(currency, amount); };
    const SaleFigures f = screen()->figuresNow();
    // An id made only of blanks counts as no customer, so the warning stays up.
    const bool chosen = in.savedCustomerId && !in.savedCustomerId->trimmed().isEmpty();

    m_customerRow->setVisible(f.creditSale);
    m_customerWarning->setVisible(f.creditSale && !chosen);
    // The button has two lines: the customer's name above the phone, or above a short note when
    // there is no phone. With nobody chosen it asks for a customer and says why one is needed.
    setButtonText(m_customerRow, chosen ? in.customerName.trimmed() + QLatin1Char('\n')
                                        + (in.customerPhone.trimmed().isEmpty()
                                               ? kivo::tr(state, QStringLiteral("saved_customer_selected"))
                                               : in.customerPhone.trimmed())
                                  : kivo::tr(state, QStringLiteral("choose_saved_customer")) + QLatin1Char('\n')
                                        + kivo::tr(state, QStringLiteral("pay_later_needs_a_customer_saved_under_customers")));
    // The typed name and the saved-customer button take turns: a credit sale shows the button, any
    // other sale shows the field. The tax number stays in both.
    m_nameField->setVisible(!f.creditSale);
    m_creditBox->setVisible(f.creditSale);
    m_discountField->setError(f.discountTooLarge
                                  ? kivo::tr(state, QStringLiteral("discount_cannot_be_more_than_the_subtotal"))
                                  : QString());
    // One helper text at a time, with part payment first: what is left as debt, nothing when there
    // is change, otherwise the amount due.
    if (f.partPaid)
        m_receivedField->setHelper(kivo::tr(state, QStringLiteral("remaining_will_be_recorded_as_customer_debt"),
                                            {{QStringLiteral("amount"), money(f.remaining)}}));
    else if (f.change > 0)
        m_receivedField->setHelper(QString()); // the change shows once, in its own line under the field
    else
        m_receivedField->setHelper(kivo::tr(state, QStringLiteral("sale_total_amount"), {{QStringLiteral("amount"), money(f.due)}}));
    m_changeLine->setVisible(f.change > 0);
    m_changeLine->setText(kivo::tr(state, QStringLiteral("change_to_give_amount"), {{QStringLiteral("amount"), money(f.change)}}));
    setButtonText(m_date, dateText(screenLanguage(state), in.promisedDate, QStringLiteral("d MMMM yyyy")));

    buildLines();
    updateLines();
    m_subtotal->setText(money(f.subtotal));
    m_discountLine->parentWidget()->setVisible(f.discount > 0);
    m_discountLine->setText(QStringLiteral("-") + money(f.discount));
    m_total->setText(money(f.due));
    // Comes after buildLines(), which brings m_lineIds up to date; earlier, a cart just emptied
    // would still count as having lines. Confirm is enabled only when confirmBlock() finds no
    // reason against the sale.
    m_confirm->setEnabled(confirmBlock(!m_lineIds.isEmpty(), f, in.category, in.savedCustomerId) == ConfirmBlock::None);
}

// Opens the review and waits for its answer. True means Confirm was pressed; the result is false
// if the cashier went back, if the sheet closed without a value, or if the page went away during
// either wait.
QCoro::Task<bool> PosReviewSheet::review(PosScreen *screen)
{
    const ScreenGuard::Ticket ticket = screen->pageTicket();
    AppState &state = screen->appState();
    // The payment methods of the business's settings. The device's own copy
    // of them (kept from the last settings read) opens the review at once
    // when the server does not answer in a blink; without a copy the server
    // is given a moment, then the review opens without methods. The read
    // goes on and keeps what it gets for the next review.
    const std::optional<Session> &session = state.sessionProvider.state();
    const PaymentMethodConfig remembered = resolvePaymentMethods(
        state.prefs(), session ? session->businessId : QString(), QJsonValue(QJsonValue::Null));
    auto read = startPendingRead(loadPaymentConfig(state));
    // Waits at most 80 ms when methods are remembered and 1800 ms when there are none.
    co_await awaitPendingRead(state.clock(), read,
                              remembered == emptyPaymentMethods() ? kMethodsPatienceMs : kMethodsBlinkMs);
    if (!ticket)
        co_return false;
    // A fresh answer wins over the remembered copy. A read that is still running, or that ended
    // without a value, falls back to the copy, which may hold no methods at all.
    const PaymentMethodConfig methods = read->done() && read->value() ? *read->value() : remembered;
    PosScreen::Inputs &inputs = screen->m_inputs;
    inputs.methods = methods;
    // The category is checked before the provider, because a provider is only valid within its
    // category. A choice left from an earlier review survives if it is still offered; otherwise
    // the category is emptied and the provider goes back to the default.
    if (!enabledPaymentCategories().contains(inputs.category))
        inputs.category.clear();
    if (!inputs.provider || !inputs.methods.providers(inputs.category).contains(*inputs.provider))
        inputs.provider = defaultProviderFor(inputs.methods, inputs.category);
    screen->followSaleTotal();

    auto *sheet = new PosReviewSheet(screen);
    // While the sheet is open the screen keeps it together with its ticket, so that code outside
    // the sheet can reach it. Both are reset below once the sheet has answered.
    screen->m_sheet = sheet;
    screen->m_sheetAlive = sheet->ticket();
    BottomSheetOptions options;
    options.heightFraction = 0.92;
    const QVariant result = co_await BottomSheet::open(screen, sheet, options);
    // If the page is gone, its members must not be written to, so the resets below are skipped.
    if (!ticket)
        co_return false;
    screen->m_sheet = nullptr;
    screen->m_sheetAlive = {};
    co_return result.toBool();
}

// ---- Saved customers

QCoro::Task<void> PosReviewSheet::pickSavedCustomer(PosScreen *screen)
{
    const ScreenGuard::Ticket ticket = screen->pageTicket();
    AppState &state = screen->appState();
    const SavedCustomerList saved = co_await loadSavedCustomers(state);
    if (!ticket)
        co_return;
    const QList<QJsonObject> &rows = saved.rows;
    // An empty list is only taken at its word when the server answered. The cashier is then sent
    // to add a customer first, and no picker opens.
    if (rows.isEmpty() && !saved.serverSilent) {
        showSnackBar(screen, kivo::tr(state, QStringLiteral(
            "no_saved_customers_yet_add_one_under_customers_first_then_use_credit_pay_later")));
        co_return;
    }
    // A silent server is told inside the picker, over the review sheet where
    // the cashier looks: the kept customers with a line that newer ones could
    // not be read, or, with none kept, that nothing could be read (never
    // "no saved customers").
    const std::optional<QJsonObject> chosen = co_await chooseSavedCustomer(
        screen, QStringLiteral("posCustomerPicker"), kivo::tr(state, QStringLiteral("choose_saved_customer")),
        kivo::tr(state, QStringLiteral("search_customers")), rows, savedCustomersNotice(state, saved));
    if (!chosen || !ticket)
        co_return;
    // The sale keeps the customer even when the review closed meanwhile.
    PosScreen::Inputs &inputs = screen->m_inputs;
    inputs.savedCustomerId = valueText(chosen->value(QStringLiteral("id")));
    inputs.customerName = jsonText(*chosen, QStringLiteral("name"));
    // The current phone goes in along with whether it came from an earlier pick, since a number
    // typed by hand is to be kept. Both results are stored together, so that the next pick can
    // tell the two cases apart again.
    const PickedPhone phone = phoneAfterPick(*chosen, inputs.customerPhone, inputs.phoneFromPick);
    inputs.customerPhone = phone.phone;
    inputs.phoneFromPick = phone.fromPick;
    // The sheet is asked for only now, because it may have closed during the waits. If it is open,
    // it reloads its fields from the inputs just written.
    if (PosReviewSheet *sheet = screen->reviewSheet())
        sheet->loadInputs();
}

} // namespace kivo
