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
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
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
        connect(m_accept, &QPushButton::clicked, this, [this] {
            if (!m_category.isEmpty())
                done(QDialog::Accepted);
        });
        buildFields();
    }

    TabPaymentChoice choice() const
    {
        return TabPaymentChoice{m_amount->text().trimmed(), storedPaymentMethod(m_category, m_provider.value_or(QString()))};
    }

private:
    void buildFields()
    {
        delete m_fields;
        PaymentMethodFieldsSpec spec;
        spec.config = m_config;
        spec.category = m_category;
        spec.provider = m_provider;
        spec.includeCredit = false;
        spec.categoryDecoration = PaymentFieldDecoration{kivo::tr(m_state, QStringLiteral("method")), QString()};
        spec.providerDecoration = PaymentFieldDecoration{kivo::tr(m_state, QStringLiteral("payment_provider_bank")), QString()};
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
        const ScreenGuard::Ticket ticket = m_guard.ticket();
        const bool saved = co_await openPaymentMethodsSetupDialog(this, &m_state);
        if (!ticket || !saved)
            co_return;
        const PaymentMethodConfig config = co_await loadPaymentConfig(m_state);
        if (!ticket)
            co_return;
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

QCoro::Task<std::optional<TabPaymentChoice>> askTabPayment(QWidget *context, AppState &state, PaymentMethodConfig config,
                                                           QString initialAmount)
{
    auto *dialog = new TabPaymentDialog(context, state, std::move(config), initialAmount);
    dialog->open();
    const int result = co_await awaitDialogFinished(dialog);
    std::optional<TabPaymentChoice> choice;
    if (result == QDialog::Accepted)
        choice = dialog->choice();
    dialog->deleteLater();
    co_return choice;
}

// ---- The payment actions of the table's detail

QCoro::Task<void> ServiceTabDetailScreen::collectPayment()
{
    if (!m_counterMode) {
        co_await requestPayment();
        co_return;
    }
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!m_hasTab)
        co_return;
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
    if (!check.amount) {
        showSnackBar(this, kivo::tr(state, check.refusalKey, {{QStringLiteral("balance"), check.balance}}), kMessageMsPayment);
        co_return;
    }
    const double amount = *check.amount;
    const QString method = choice->method.isEmpty() ? QStringLiteral("cash") : choice->method;
    const QString tabId = valueText(tab.value(QStringLiteral("id"))).trimmed().isEmpty()
        ? m_tabId.trimmed()
        : valueText(tab.value(QStringLiteral("id"))).trimmed();

    // One id names the payment: the request's key, and on fallback the
    // queued operation and the payment kept on the device.
    const QString paymentId = newUuidV4();
    std::exception_ptr failure;
    std::optional<ApiResponse> answered;
    // A table the server does not know yet takes the payment into the queue,
    // behind the table's own creation.
    const bool deviceOnly = serviceTabOnlyOnDevice(state, tabId);
    if (!deviceOnly) {
        try {
            const RequestOptions once = withIdempotencyKey(RequestOptions(), paymentId);
            const QJsonObject body{{QStringLiteral("amount"), amount}, {QStringLiteral("payment_method"), method}};
            const ApiResponse answer = co_await state.api().post(serviceTabPath(tabId) + QStringLiteral("/counter-approve"), body, once);
            answered = answer;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (answered) {
        if (showHeldNotice(this, *answered))
            co_return;
        const QJsonValue remote = answered->data.toObject().value(QStringLiteral("tab"));
        const QJsonObject updated = remote.isObject() ? mergeRemoteServiceTabWithLocal(state, remote.toObject())
                                                      : applyServiceTabPaymentLocally(state, tab, method, tabId, amount);
        cacheServiceTabGet(state, updated);
        if (!ticket)
            co_return;
        say(tabPaymentStatus(updated) == QLatin1String("paid") ? QStringLiteral("payment_accepted_order_locked")
                                                               : QStringLiteral("payment_accepted"));
        showUpdatedTab(updated);
        co_return;
    }
    if (!deviceOnly && !isConnectionFailure(failure)) {
        if (ticket)
            showSnackBar(this, apiFailureDetail(failure), kMessageMsPayment);
        co_return;
    }
    const QJsonObject payload{{QStringLiteral("tab_id"), tabId},
                              {QStringLiteral("amount"), amount},
                              {QStringLiteral("payment_method"), method},
                              {QStringLiteral("client_id"), paymentId}};
    enqueueOfflineMutation(state, QStringLiteral("create"), paymentId, kServiceTabPaymentEntity, payload, std::nullopt,
                           std::nullopt, OfflineOperation{paymentId, deviceOnly ? QString() : offlineFallbackNote(failure)});
    const QJsonObject updated = applyServiceTabPaymentLocally(state, tab, method, tabId, amount, paymentId);
    if (!ticket)
        co_return;
    say(QStringLiteral("payment_saved_offline_will_sync_when_connected"));
    showUpdatedTab(updated);
}

QCoro::Task<void> ServiceTabDetailScreen::requestPayment()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!m_hasTab)
        co_return;
    const QJsonObject tab = m_tab;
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

    const QString operationId = newUuidV4();
    std::exception_ptr failure;
    std::optional<ApiResponse> answered;
    const bool deviceOnly = serviceTabOnlyOnDevice(state, tabId);
    if (!deviceOnly) {
        try {
            const RequestOptions once = withIdempotencyKey(RequestOptions(), operationId);
            const ApiResponse answer =
                co_await state.api().post(serviceTabPath(tabId) + QStringLiteral("/request-payment"), ApiBody(), once);
            answered = answer;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (answered) {
        if (showHeldNotice(this, *answered))
            co_return;
        const QJsonObject updated = answered->data.isObject() ? mergeRemoteServiceTabWithLocal(state, answered->data.toObject())
                                                              : tabReadyToPay(tab);
        cacheServiceTabGet(state, updated);
        if (!ticket)
            co_return;
        say(QStringLiteral("counter_notified_waiting_for_accept_paid"));
        showUpdatedTab(updated);
        co_return;
    }
    if (!deviceOnly && !isConnectionFailure(failure)) {
        if (ticket)
            showSnackBar(this, apiFailureDetail(failure), kMessageMsPayment);
        co_return;
    }
    QJsonObject ready = tabReadyToPay(tab);
    ready.insert(QStringLiteral("pending_offline"), true);
    const QJsonObject updated = normalizeServiceTabLocal(ready);
    // Kept as the table's local record and as its kept answer, so that a
    // read without a connection shows it too.
    cacheServiceTabGet(state, updated);
    const QJsonObject payload{{QStringLiteral("tab_id"), tabId}};
    enqueueOfflineMutation(state, QStringLiteral("request_payment"), tabId, kServiceTabEntity, payload, std::nullopt,
                           std::nullopt, OfflineOperation{operationId, deviceOnly ? QString() : offlineFallbackNote(failure)});
    if (!ticket)
        co_return;
    say(QStringLiteral("saved_offline_will_notify_counter_when_connected"));
    showUpdatedTab(updated);
}

} // namespace kivo
