/*
 * Asks how much of a balance was received and by which method, and hands the answer back through a
 * coroutine. confirmCounterPayment loads the payment methods, opens the dialog and waits for it to
 * finish. The handlers change only the unpaid flag, the amount text and the category with its
 * provider; refresh derives the look of the widgets from these, so it runs after such a change.
 * confirm checks the amount and fills m_result, which stays empty when the dialog is cancelled.
 */
#include "features/tabs/CounterPaymentDialog.h"
#include "ui/ButtonText.h"

#include "core/AppState.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/tabs/CounterBoardRules.h"
#include "ui/Chip.h"
#include "ui/FormFields.h"
#include "ui/Icons.h"
#include "ui/PaymentMethodFields.h"
#include "ui/PickerSheet.h"
#include "ui/ScreenGuard.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

CounterPaymentDialog::CounterPaymentDialog(AppState &state, const CounterPaymentRequest &request,
                                           PaymentMethodConfig config, QWidget *parent)
    : QDialog(parent), m_state(state), m_request(request), m_config(std::move(config))
{
    setObjectName(QStringLiteral("counterPaymentDialog"));
    setModal(true);
    setWindowTitle(request.title);
    // Chosen before buildMethodSection, which copies the provider into the fields it creates.
    m_provider = defaultProviderFor(m_config, m_category);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 12);
    QLabel *title = roleLabel(request.title, TextRole::Title, this, theme::bodyText);
    title->setObjectName(QStringLiteral("counterPayTitle"));
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    QLabel *message = roleLabel(request.message, TextRole::Body, content);
    message->setObjectName(QStringLiteral("counterPayMessage"));
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(14);
    QLabel *balance = roleLabel(kivo::tr(state, QStringLiteral("balance_due_label")) + QLatin1Char(' ')
                                    + formatMoney(state.currencyProvider.code(), request.balance),
                                TextRole::Label, content, theme::bodyText);
    balance->setObjectName(QStringLiteral("counterPayBalance"));
    column->addWidget(balance);
    column->addSpacing(10);

    buildChoiceChips(content, column);

    buildAmountField(content, column);

    m_methodSection = new QWidget(content);
    buildMethodSection();
    column->addWidget(m_methodSection);
    column->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = makeTextButton(kivo::tr(state, QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("counterPayCancel"));
    m_confirm = makeFilledButton(request.confirmLabel, this);
    m_confirm->setObjectName(QStringLiteral("counterPayConfirm"));
    actions->addWidget(cancel);
    actions->addWidget(m_confirm);
    outer->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });

    resize(460, 560);
    // Has to come last: it uses the chips, the amount field, the method section and the confirm
    // button without null checks.
    refresh();
}

// How the customer paid: the payment method fields, rebuilt when the category changes.
// The three choices: the full amount, an amount keyed in, or not paid.
void CounterPaymentDialog::buildChoiceChips(QWidget *content, QVBoxLayout *column)
{
    AppState &state = m_state;
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_full = new Chip(Chip::Kind::Choice, kivo::tr(state, QStringLiteral("full_amount")), content);
    m_full->setObjectName(QStringLiteral("counterPayFull"));
    m_keyIn = new Chip(Chip::Kind::Choice, kivo::tr(state, QStringLiteral("key_in_amount")), content);
    m_keyIn->setObjectName(QStringLiteral("counterPayKeyIn"));
    m_none = new Chip(Chip::Kind::Choice, kivo::tr(state, QStringLiteral("didnt_pay")), content);
    m_none->setObjectName(QStringLiteral("counterPayNone"));
    chips->addWidget(m_full);
    chips->addWidget(m_keyIn);
    chips->addWidget(m_none);
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(12);
    // A click changes the state, not the chip. refresh works out the selected chip from the flag
    // and the text, so typing can move the selection too.
    connect(m_full, &QAbstractButton::clicked, this, [this] { chooseFull(); });
    connect(m_keyIn, &QAbstractButton::clicked, this, [this] { chooseKeyIn(); });
    connect(m_none, &QAbstractButton::clicked, this, [this] { chooseNotPaid(); });
}

// The amount paid, its hint and why it cannot be taken.
void CounterPaymentDialog::buildAmountField(QWidget *content, QVBoxLayout *column)
{
    m_amountLabel = roleLabel(QString(), TextRole::Caption, content);
    m_amountLabel->setObjectName(QStringLiteral("counterPayAmountLabel"));
    column->addWidget(m_amountLabel);
    // The first text is set before textChanged is connected below; sent any later in this method,
    // it would run refresh while the method section and the confirm button are still null.
    m_amount = new QLineEdit(counterBalanceText(m_request.balance), content);
    m_amount->setObjectName(QStringLiteral("counterPayAmount"));
    // Only a hint to on-screen keyboards: letters can still be typed or pasted, so confirm has to
    // parse the text.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_amount);
    m_amountHint = roleLabel(QString(), TextRole::Caption, content, theme::mutedText);
    m_amountHint->setObjectName(QStringLiteral("counterPayAmountHint"));
    m_amountHint->setWordWrap(true);
    column->addWidget(m_amountHint);
    // Why the amount cannot be taken, under the field; the dialog stays open
    // with everything chosen.
    m_amountError = roleLabel(QString(), TextRole::Caption, content, theme::errorColor);
    m_amountError->setObjectName(QStringLiteral("counterPayAmountError"));
    m_amountError->setWordWrap(true);
    m_amountError->hide();
    column->addWidget(m_amountError);
    connect(m_amount, &QLineEdit::textChanged, this, [this] {
        m_amountError->hide();
        refresh();
    });
}

// Run once, from the constructor: Qt refuses a second layout on m_methodSection. A change of
// category goes through setChoice on the existing fields instead.
void CounterPaymentDialog::buildMethodSection()
{
    AppState &state = m_state;
    auto *methodColumn = new QVBoxLayout(m_methodSection);
    methodColumn->setContentsMargins(0, 18, 0, 0);
    methodColumn->setSpacing(8);
    methodColumn->addWidget(roleLabel(kivo::tr(state, QStringLiteral("how_did_the_customer_pay")), TextRole::Label, m_methodSection, theme::bodyText));
    PaymentMethodFieldsSpec spec;
    spec.config = m_config;
    spec.category = m_category;
    spec.provider = m_provider;
    spec.includeCredit = false;
    // The question stands above; the dropdown is named by what it holds.
    spec.categoryDecoration = PaymentFieldDecoration{kivo::tr(state, QStringLiteral("payment_method")), QStringLiteral("payments")};
    // The new category and its default provider are stored at once, so confirm reads a matching
    // pair even before the queued call has run. Qt drops that call if the dialog is destroyed
    // first.
    spec.onCategoryChanged = [this](const QString &category) {
        m_category = category;
        m_provider = defaultProviderFor(m_config, category);
        // The fields are built again after the dropdown's own signal has returned.
        QMetaObject::invokeMethod(this, [this] { m_methods->setChoice(m_category, m_provider); refresh(); },
                                  Qt::QueuedConnection);
    };
    spec.onProviderChanged = [this](const std::optional<QString> &provider) {
        m_provider = provider;
        refresh();
    };
    spec.onSetUpPaymentMethods = [this] { setUpPaymentMethodsNow(this, &m_state); };
    m_methods = new PaymentMethodFields(std::move(spec), m_methodSection);
    m_methods->setObjectName(QStringLiteral("counterPayMethods"));
    methodColumn->addWidget(m_methods);
}


void CounterPaymentDialog::chooseFull()
{
    // Cleared before setText, because setText can run refresh through textChanged, and refresh
    // reads this flag.
    m_leaveUnpaid = false;
    m_amount->setText(moneyInputText(m_request.balance));
    refresh();
}

void CounterPaymentDialog::chooseKeyIn()
{
    m_leaveUnpaid = false;
    m_amount->setText(keyInTappedText(m_amount->text(), m_request.balance));
    // Needed even after setText, which sends textChanged only when the text differs. Coming from
    // the unpaid choice with a balance of 50, the field reads "0", which does not cover the
    // balance and so stays; only this call then enables the field and shows the methods again.
    refresh();
}

void CounterPaymentDialog::chooseNotPaid()
{
    m_leaveUnpaid = true;
    // Hidden by hand: if "0" was typed and refused, setText("0") changes nothing, textChanged is
    // not sent and the refusal would remain.
    m_amountError->hide();
    m_amount->setText(QStringLiteral("0"));
    refresh();
}

// Reads the amount text but does not set it, so it cannot call itself through textChanged.
void CounterPaymentDialog::refresh()
{
    const QString text = m_amount->text();
    m_full->setSelected(fullAmountChipSelected(m_leaveUnpaid, text, m_request.balance));
    m_keyIn->setSelected(keyInChipSelected(m_leaveUnpaid, text, m_request.balance));
    m_none->setSelected(m_leaveUnpaid);
    m_amount->setEnabled(!m_leaveUnpaid);
    m_amountLabel->setText(m_leaveUnpaid ? kivo::tr(m_state, QStringLiteral("no_money_collected")) : kivo::tr(m_state, QStringLiteral("amount_received_field")));
    m_amountHint->setText(m_leaveUnpaid ? kivo::tr(m_state, QStringLiteral("order_stays_unpaid_and_shows_on_dashboard_until_the_owner_clears_it"))
                                        : kivo::tr(m_state, QStringLiteral("enter_less_than_the_balance_for_a_partial_payment")));
    m_methodSection->setVisible(!m_leaveUnpaid);
    if (m_leaveUnpaid) {
        setButtonText(m_confirm, kivo::tr(m_state, QStringLiteral("leave_unpaid")));
        m_confirm->setIcon(materialIcon(QStringLiteral("money_off"), theme::snackText, 18));
        m_confirm->setEnabled(true);
    } else {
        m_confirm->setText(buttonText(m_request.confirmLabel));
        m_confirm->setIcon(materialIcon(storedPaymentMethodIcon(m_category), theme::snackText, 18));
        // Only a missing category disables the button. A bad amount leaves it enabled, so that
        // confirm can say what is wrong.
        m_confirm->setEnabled(!m_category.isEmpty());
    }
}

void CounterPaymentDialog::confirm()
{
    if (m_leaveUnpaid) {
        m_result = CounterPaymentResult{true, QStringLiteral("0"), QString()};
        accept();
        return;
    }
    // Empty or unreadable text counts as 0 and is refused, as are zero and negative amounts;
    // "1,500" is read as 1500 and passes. Written as !(x > 0), the test also refuses NaN, which x
    // <= 0 would let through.
    if (!(counterAmount(m_amount->text()).value_or(0) > 0)) {
        m_amountError->setText(kivo::tr(m_state, QStringLiteral("enter_the_amount_received_or_choose_didnt_pay")));
        m_amountError->show();
        m_amount->setFocus(Qt::OtherFocusReason);
        revealInScrollArea(m_amountError);
        return;
    }
    // Hands on the text and not the parsed number, so "1,500" leaves with its comma and the
    // receiver has to parse it again.
    m_result = CounterPaymentResult{false, m_amount->text().trimmed(),
                                    storedPaymentMethod(m_category, m_provider.value_or(QString()))};
    accept();
}

// The request is taken by value because the coroutine can outlive the caller's argument; state is
// a reference and must stay alive until the task ends.
QCoro::Task<std::optional<CounterPaymentResult>> confirmCounterPayment(QWidget *context, AppState &state,
                                                                       CounterPaymentRequest request)
{
    // Taken before the first co_await: the context can be destroyed while the payment methods
    // load, and it is needed afterwards as the dialog's parent.
    const ScreenGuard contextGuard(context);
    const ScreenGuard::Ticket contextShown = contextGuard.ticket();
    const PaymentMethodConfig config = co_await loadPaymentConfig(state);
    if (!contextShown)
        co_return std::nullopt;
    auto *dialog = new CounterPaymentDialog(state, request, config, context);
    // The dialog is a child of the context and is deleted with it, so after the wait the pointer
    // may dangle; this ticket tells before it is used.
    const ScreenGuard dialogGuard(dialog);
    const ScreenGuard::Ticket dialogOpen = dialogGuard.ticket();
    dialog->open();
    const int finished = co_await awaitDialogFinished(dialog);
    // The finish code adds nothing: only confirm fills the result, so a cancelled dialog yields an
    // empty one.
    Q_UNUSED(finished);
    if (!dialogOpen || !contextShown)
        co_return std::nullopt;
    // Copied out before deleteLater, since result() returns a reference into the dialog.
    const std::optional<CounterPaymentResult> result = dialog->result();
    dialog->deleteLater();
    co_return result;
}

} // namespace kivo
