/*
 * Runs the payment actions of a table's detail: the counter takes an amount through a dialog, and
 * a waiter tells the counter that the customer is ready to pay. Both paths check the tab, ask the
 * user, then build a ConfirmedWrite with a keep step and, for a table the server knows, a path and
 * an afterSent step. writePayment runs it while m_paying holds back a second one, and
 * paymentWentOn decides whether the page goes on to show the new tab. The page may close during
 * any co_await, so a ScreenGuard ticket is tested before the page is used again.
 */
#include "features/tabs/ServiceTabPayment.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabOrderRules.h"
#include "features/tabs/ServiceTabRules.h"
#include "features/tabs/ServiceTabServices.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineTabWrites.h"
#include "sync/WriteRoad.h"
#include "ui/DialogService.h"
#include "ui/PaymentMethodFields.h"
#include "ui/PickerSheet.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

constexpr qint64 kMessageMsPayment = 4000;

// The dialog keeps the choice and redraws the payment fields in place when
// it changes.
class TabPaymentDialog : public QDialog {
public:
    TabPaymentDialog(QWidget *parent, AppState &state, PaymentMethodConfig config, const QString &amount)
        : QDialog(parent), m_state(state), m_config(std::move(config))
    {
        setObjectName(QStringLiteral("tabPaymentDialog"));
        setWindowTitle(kivo::tr(state, QStringLiteral("accept_payment")));
        // Closing must not delete the dialog, because askTabPayment still reads the choice from it
        // afterwards and then deletes it itself.
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 16);
        column->setSpacing(12);
        column->addWidget(roleLabel(kivo::tr(state, QStringLiteral("accept_payment")), TextRole::Title, this));
        QLabel *help = roleLabel(kivo::tr(state, QStringLiteral("accept_payment_help")), TextRole::Body, this);
        help->setObjectName(QStringLiteral("tabPaymentHelp"));
        help->setWordWrap(true);
        column->addWidget(help);
        column->addWidget(roleLabel(kivo::tr(state, QStringLiteral("amount")), TextRole::Caption, this));
        m_amount = new QLineEdit(amount, this);
        m_amount->setObjectName(QStringLiteral("tabPaymentAmount"));
        m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(m_amount);
        // The payment fields get a layout of their own so that buildFields can replace them
        // without moving the amount above or the buttons below.
        m_fieldsSlot = new QVBoxLayout;
        column->addLayout(m_fieldsSlot);

        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        QPushButton *cancel = makeTextButton(kivo::tr(state, QStringLiteral("cancel")), this);
        cancel->setObjectName(QStringLiteral("tabPaymentCancel"));
        m_accept = makeFilledButton(kivo::tr(state, QStringLiteral("accept_paid")), this);
        m_accept->setObjectName(QStringLiteral("tabPaymentAccept"));
        m_accept->setDefault(true);
        actions->addWidget(cancel);
        actions->addWidget(m_accept);
        column->addLayout(actions);
        connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
        // With no category chosen the click does nothing and the dialog stays open, so an accepted
        // dialog has a category.
        connect(m_accept, &QPushButton::clicked, this, [this] {
            if (!m_category.isEmpty())
                done(QDialog::Accepted);
        });
        // Comes last because buildFields fills m_fieldsSlot and switches m_accept, and both must
        // exist by then.
        buildFields();
    }

    TabPaymentChoice choice() const
    {
        // The amount is handed over as typed; collectPayment has it judged by checkPaymentAmount.
        // A missing provider goes to storedPaymentMethod as empty text.
        return TabPaymentChoice{m_amount->text().trimmed(), storedPaymentMethod(m_category, m_provider.value_or(QString()))};
    }

private:
    void buildFields()
    {
        // On the first call this is null, which delete accepts. Later it destroys the old fields,
        // and Qt takes a destroyed widget out of its layout, so the slot holds one set at a time.
        delete m_fields;
        PaymentMethodFieldsSpec spec;
        spec.config = m_config;
        // The current choice is passed in, so a rebuild after the setup dialog keeps the category
        // and provider picked before.
        spec.category = m_category;
        spec.provider = m_provider;
        spec.includeCredit = false;
        spec.categoryDecoration = PaymentFieldDecoration{kivo::tr(m_state, QStringLiteral("method")), QString()};
        spec.providerDecoration = PaymentFieldDecoration{kivo::tr(m_state, QStringLiteral("payment_provider_bank")), QString()};
        // A new category replaces the provider with that category's default, so a provider picked
        // for the old category is not carried over. The members are set before setChoice, which
        // redraws from them.
        spec.onCategoryChanged = [this](const QString &category) {
            m_category = category;
            m_provider = defaultProviderFor(m_config, category);
            m_fields->setChoice(m_category, m_provider);
            m_accept->setEnabled(!m_category.isEmpty());
        };
        spec.onProviderChanged = [this](const std::optional<QString> &provider) {
            m_provider = provider;
            m_fields->setChoice(m_category, m_provider);
        };
        spec.onSetUpPaymentMethods = [this] { runAction(this, setUpMethods()); };
        m_fields = new PaymentMethodFields(spec, this);
        m_fieldsSlot->addWidget(m_fields);
        m_accept->setEnabled(!m_category.isEmpty());
    }

    QCoro::Task<void> setUpMethods()
    {
        // The dialog can be gone by the time either co_await below resumes, so the ticket is
        // tested before any member is touched.
        const ScreenGuard::Ticket ticket = m_guard.ticket();
        const bool saved = co_await openPaymentMethodsSetupDialog(this, &m_state);
        if (!ticket || !saved)
            co_return;
        const PaymentMethodConfig config = co_await loadPaymentConfig(m_state);
        if (!ticket)
            co_return;
        // The configuration must be replaced before buildFields, which copies it into the new
        // fields. The amount field is not rebuilt, so what was typed there stays.
        m_config = config;
        buildFields();
    }

    AppState &m_state;
    PaymentMethodConfig m_config;
    QString m_category = QStringLiteral("cash");
    std::optional<QString> m_provider;
    QLineEdit *m_amount = nullptr;
    QVBoxLayout *m_fieldsSlot = nullptr;
    PaymentMethodFields *m_fields = nullptr;
    QPushButton *m_accept = nullptr;
    ScreenGuard m_guard{this};
};

} // namespace

// The configuration and the amount are taken by value because a coroutine keeps its own copies
// while suspended; context and state are not copied and must outlive the wait.
QCoro::Task<std::optional<TabPaymentChoice>> askTabPayment(QWidget *context, AppState &state, PaymentMethodConfig config,
                                                           QString initialAmount)
{
    auto *dialog = new TabPaymentDialog(context, state, std::move(config), initialAmount);
    dialog->open();
    const int result = co_await awaitDialogFinished(dialog);
    std::optional<TabPaymentChoice> choice;
    // The choice is copied out before deleteLater hands the dialog over for deletion. Any result
    // other than Accepted leaves it empty.
    if (result == QDialog::Accepted)
        choice = dialog->choice();
    dialog->deleteLater();
    co_return choice;
}

// ---- The payment actions of the table's detail

QCoro::Task<void> ServiceTabDetailScreen::collectPayment()
{
    // On a waiter's page the same action only notifies the counter, and no payment is taken.
    if (!m_counterMode) {
        co_await requestPayment();
        co_return;
    }
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!m_hasTab || m_paying)
        co_return;
    // A copy, since m_tab may change while the dialog is open. The balance shown in the field and
    // the one the amount is checked against are then the same.
    const QJsonObject tab = m_tab;
    const double balance = tabBalance(tab);
    if (!(balance > 0)) {
        say(QStringLiteral("this_order_is_already_paid"));
        co_return;
    }
    const PaymentMethodConfig config = co_await loadPaymentConfig(state);
    if (!ticket)
        co_return;
    const std::optional<TabPaymentChoice> choice = co_await askTabPayment(this, state, config, balanceFieldText(balance));
    if (!ticket || !choice)
        co_return;
    const PaymentAmountCheck check = checkPaymentAmount(choice->amount, balance);
    // An empty amount means a refusal key is set. Only the over-payment text has a balance to fill
    // in; for the other refusal it is empty.
    if (!check.amount) {
        showSnackBar(this, kivo::tr(state, check.refusalKey, {{QStringLiteral("balance"), check.balance}}), kMessageMsPayment);
        co_return;
    }
    const double amount = *check.amount;
    const QString method = choice->method.isEmpty() ? QStringLiteral("cash") : choice->method;
    // The tab's own id comes first, and the id the page was opened with stands in when that one is
    // blank.
    const QString tabId = valueText(tab.value(QStringLiteral("id"))).trimmed().isEmpty()
        ? m_tabId.trimmed()
        : valueText(tab.value(QStringLiteral("id"))).trimmed();

    // The payment is the write road's from here: sent, or kept on the device
    // when the server cannot be reached, even if this page closes. One id
    // names it: the request's key, and when kept the queued operation and
    // the payment on the device.
    const TabPaymentTaken taken{tab, tabId, method, amount};
    // Shared between this coroutine and the write's callbacks. Either keep or afterSent puts the
    // resulting tab in it, and it lives on if the page closes before they run, so neither callback
    // captures the page.
    const auto shown = std::make_shared<QJsonObject>();
    ConfirmedWrite write;
    write.operationId = newUuidV4();
    write.keep = [taken, shown](DeviceKeep &keep) {
        *shown = keepTabPayment(keep, taken);
        return QString();
    };
    // A table the server does not know yet takes the payment into the queue,
    // behind the table's own creation: nothing is sent.
    if (!serviceTabOnlyOnDevice(state, tabId)) {
        // Path, body and afterSent are set together or not at all; without a path the write has
        // only its keep step.
        write.path = serviceTabCounterApprovePath(tabId);
        write.body = ApiBody(QJsonObject{{QStringLiteral("amount"), amount}, {QStringLiteral("payment_method"), method}});
        write.afterSent = [taken, shown](AppState &app, const SessionScope &scope, const ApiResponse &answer) {
            // An answer carrying a "tab" object is merged with what the device holds. Otherwise
            // the payment is worked out on the device from the tab as it was when the action
            // began.
            const QJsonValue remote = answer.data.toObject().value(QStringLiteral("tab"));
            const QJsonObject updated = remote.isObject()
                ? mergeRemoteServiceTabWithLocal(app, scope, remote.toObject())
                : applyServiceTabPaymentLocally(app, scope, taken.tab, taken.method, taken.tabId, taken.amount);
            // The cached copy is updated here rather than after the await, so it is also refreshed
            // when the page has closed meanwhile.
            cacheServiceTabGet(app, scope, updated);
            *shown = updated;
        };
    }
    QCoro::Task<WriteOutcome> writing = writePayment(std::move(write));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!paymentWentOn(outcome, ticket))
        co_return;
    if (outcome.kept())
        showKeptOnDevice(this);
    else
        say(tabPaymentStatus(*shown) == QLatin1String("paid") ? QStringLiteral("payment_accepted_order_locked")
                                                              : QStringLiteral("payment_accepted"));
    showUpdatedTab(*shown);
}

QCoro::Task<void> ServiceTabDetailScreen::requestPayment()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!m_hasTab || m_paying)
        co_return;
    const QJsonObject tab = m_tab;
    // Checked before the confirmation, so the user is not asked to confirm something that would be
    // turned down.
    if (const std::optional<QString> refusal = requestPaymentRefusal(tab)) {
        say(*refusal);
        co_return;
    }
    ConfirmRequest request;
    request.title = kivo::tr(state, QStringLiteral("tell_counter_paying_now"));
    request.message = kivo::tr(state, QStringLiteral("tell_counter_paying_now_message"),
                               {{QStringLiteral("amount"), formatMoney(state.currencyProvider.code(), tabBalance(tab))}});
    request.confirmLabel = kivo::tr(state, QStringLiteral("send_to_counter"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    const bool confirmed = co_await DialogService::of(this).confirm(this, request);
    if (!ticket || !confirmed)
        co_return;
    const QString tabId = valueText(tab.value(QStringLiteral("id"))).trimmed().isEmpty()
        ? m_tabId.trimmed()
        : valueText(tab.value(QStringLiteral("id"))).trimmed();

    // The request is the write road's from here (see collectPayment).
    const QJsonObject readyTab = tabReadyToPay(tab);
    const auto shown = std::make_shared<QJsonObject>();
    ConfirmedWrite write;
    write.operationId = newUuidV4();
    write.keep = [readyTab, tabId, shown](DeviceKeep &keep) {
        *shown = keepPaymentRequest(keep, readyTab, tabId);
        return QString();
    };
    // This request sets a path but no body, since the tab's id in the path says it all.
    if (!serviceTabOnlyOnDevice(state, tabId)) {
        write.path = serviceTabRequestPaymentPath(tabId);
        write.afterSent = [readyTab, shown](AppState &app, const SessionScope &scope, const ApiResponse &answer) {
            // Here the answer itself is the tab, not an object with a "tab" field as in
            // collectPayment. Any other shape falls back to the copy marked on the device.
            const QJsonObject updated =
                answer.data.isObject() ? mergeRemoteServiceTabWithLocal(app, scope, answer.data.toObject()) : readyTab;
            cacheServiceTabGet(app, scope, updated);
            *shown = updated;
        };
    }
    QCoro::Task<WriteOutcome> writing = writePayment(std::move(write));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!paymentWentOn(outcome, ticket))
        co_return;
    if (outcome.kept())
        showKeptOnDevice(this);
    else
        say(QStringLiteral("counter_notified_waiting_for_accept_paid"));
    showUpdatedTab(*shown);
}

// True means the write was sent or kept and the page is still there, so callers may use shown and
// the page. The ticket is tested first because the notices below need a live page.
bool ServiceTabDetailScreen::paymentWentOn(const WriteOutcome &outcome, const ScreenGuard::Ticket &ticket)
{
    if (!ticket || showHeldNotice(this, outcome))
        return false;
    if (outcome.refused()) {
        showSnackBar(this, writeRefusedText(this, outcome), kMessageMsPayment);
        return false;
    }
    return true;
}

QCoro::Task<WriteOutcome> ServiceTabDetailScreen::writePayment(ConfirmedWrite write)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // One confirmation, one payment: the button waits, showing it, until the
    // write is sent or kept.
    m_paying = true;
    rebuildActionBar();
    QCoro::Task<WriteOutcome> writing = appState().writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // The write finishes whether or not the page does, but m_paying and the action bar belong to
    // the page and are touched only while it lives. The flag is cleared for a refused write too,
    // so the user can try again.
    if (ticket) {
        m_paying = false;
        rebuildActionBar();
    }
    co_return outcome;
}

} // namespace kivo
