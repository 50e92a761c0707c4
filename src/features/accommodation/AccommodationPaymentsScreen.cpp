// The rental payments page: the list, recording a payment for a tenancy
// picked in the dialog, and reversing a payment on the server.

#include "features/accommodation/AccommodationPaymentsScreen.h"

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/PeriodRows.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationPaymentRules.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/DialogService.h"
#include "ui/KindRowHeights.h"
#include "ui/PaymentMethodFields.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QAbstractItemDelegate>
#include <QPushButton>

#include <algorithm>

namespace kivo {

AccommodationPaymentsScreen::AccommodationPaymentsScreen(AppState &state, bool hotelMode, QWidget *parent)
    : ListPage(state, parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("accommodationPaymentsScreen"));
    setSearchVisible(false);
    setEmptyTexts(kivo::tr(state, QStringLiteral("no_payments_recorded_yet")));
    // The button sits in a bar of its own, inset from the page's sides and
    // apart from the Back bar under it.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("paymentsBottomBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(theme::barInset, theme::barGap, theme::barInset, theme::barGap);
    m_record = makeFilledButton(kivo::tr(state, QStringLiteral("record_payment")), bar, QStringLiteral("credit_card"));
    m_record->setObjectName(QStringLiteral("paymentsRecordButton"));
    connect(m_record, &QPushButton::clicked, this, [this] { runAction(this, addPayment()); });
    barLayout->addWidget(m_record);
    setFooter(bar);
    if (auto *tiles = qobject_cast<RecordTileView *>(listView())) {
        connect(tiles, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
            runAction(this, reversePayment(index.data(RecordListModel::RecordRole).toJsonObject()));
        });
        // A payment with a note is a line taller than one without: each row
        // takes the height of its own tile, never the first row's.
        useKindRowHeights(tiles, filterModel(), [this](const QJsonObject &payment) {
            return int(std::min<qsizetype>(present(payment).lines.size(), 3));
        });
    }
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { model()->refreshTiles(); });
    watchRevision(state.syncRevisionProvider);
}

QCoro::Task<JsonRows> AccommodationPaymentsScreen::loadRowSet()
{
    AppState &state = appState();
    const QString path = kAccommodationPaymentsPath;
    const QString kind = kAccommodationPaymentKind;
    // Refresh, and the read after a reversal, ask the server: the kept copy
    // still lists what the server has just changed.
    const bool fromServer = refreshAsked() || m_readServer;
    m_readServer = false;
    if (fromServer) {
        const QList<QJsonObject> server = co_await loadOfflineListBlocking(state, path);
        co_return JsonRows(mergeLocalRecords(server, sessionLocalRecords(state, kind)));
    }
    // A long list is read in place: the list decodes the payments it shows,
    // and shows its first payments while the rest is read.
    const QueryParams noQuery;
    const QList<QLatin1StringView> noFields;
    FirstRowsShown first = [this, ticket = loadTicket()](const JsonRows &rows) {
        if (ticket)
            showFirstRows(rows);
    };
    co_return co_await loadOfflineEntityRows(state, path, kind, noQuery, noFields, std::move(first));
}

bool AccommodationPaymentsScreen::acceptsRow(int) const
{
    // Every payment shows (the page has no choices and no search).
    return true;
}

RecordTile AccommodationPaymentsScreen::present(const QJsonObject &row) const
{
    AppState &state = appState();
    return paymentListTile(row, state.currencyProvider.code(), state.languageProvider().state());
}

namespace {

// The payment form follows the chosen tenancy: its first unpaid rent month,
// the payment type it allows; the type chooser shows only for a tenancy with
// a deposit and the first month only for rent.
void followTenancyChoice(AppForm *form, const QList<QJsonObject> &tenancies, QDate today, std::shared_ptr<QJsonObject> chosen,
                         std::shared_ptr<QString> type, AppDecoratedField *typeField, AppDecoratedField *firstMonth)
{
    // The chooser only for a tenancy with a deposit; the first month only for rent.
    const auto showRows = [chosen, type, typeField, firstMonth]() {
        typeField->setVisible(tenancyTakesDeposit(*chosen));
        firstMonth->setVisible(*type == QLatin1String("rent"));
    };
    QObject::connect(form, &AppForm::fieldChanged, form, [=](const QString &name) {
        if (name == QLatin1String("paymentTenant")) {
            const QString id = form->pickerValue(name);
            for (const QJsonObject &tenancy : tenancies) {
                if (accommodationIdText(tenancy.value(QStringLiteral("id"))) == id) {
                    *chosen = tenancy;
                    break;
                }
            }
            form->setDate(QStringLiteral("paymentFirstMonth"), paymentFirstRentMonth(*chosen, today));
            *type = paymentTypeAfterPick(*type, *chosen);
            if (form->pickerValue(QStringLiteral("paymentType")) != *type)
                form->setPickerValue(QStringLiteral("paymentType"), *type);
        } else if (name == QLatin1String("paymentType")) {
            const QString picked = form->pickerValue(name);
            *type = picked.isEmpty() ? QStringLiteral("rent") : picked;
        }
        showRows();
    });
    showRows();
}

// The payment the form's fields make on the chosen tenancy, one write with
// its ids made once for the form.
FormWriteBuild tenancyPaymentBuild(AppForm *form, AppState &state, std::shared_ptr<QJsonObject> chosen,
                                   std::shared_ptr<QString> type, std::shared_ptr<PaymentMethodChoice> method, QDate today)
{
    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    AppState *app = &state;
    return [form, app, chosen, type, method, id, operationId, today]() -> std::optional<ConfirmedWrite> {
        PaymentEntry entry;
        entry.amountText = typedText(form, QStringLiteral("paymentAmount"));
        entry.category = method->category;
        entry.provider = method->provider;
        entry.paymentType = *type;
        entry.paymentDate = today;
        entry.firstRentMonth = form->date(QStringLiteral("paymentFirstMonth"));
        const QJsonObject body =
            tenancyPaymentBody(chosen->value(QStringLiteral("id")), entry, typedText(form, QStringLiteral("paymentNote")));
        const QString occupant = valueText(chosen->value(QStringLiteral("occupant_name")));
        return paymentWrite(operationId, id, body, occupant, contractWaitsToSync(*app, *chosen));
    };
}

} // namespace

QCoro::Task<void> AccommodationPaymentsScreen::addPayment()
{
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString language = state.languageProvider().state();
    const QString path = kAccommodationContractsPath;
    const QString kind = kAccommodationContractKind;
    const QueryParams query{{QStringLiteral("mode"), QStringLiteral("rental")}};
    // A failure is shown by the action's top; the claim ends with this frame.
    const QList<QJsonObject> read = co_await loadOfflineEntityList(state, path, kind, query);
    const QList<QJsonObject> tenancies = rentalTenancies(read);
    // No rental tenancy: there is nothing to record a payment for.
    if (!ticket || tenancies.isEmpty())
        co_return;
    // Never throws: a failed read leaves the saved or empty methods.
    const PaymentMethodConfig config = co_await loadPaymentConfig(state);
    if (!ticket)
        co_return;
    const QString currency = state.currencyProvider.code();
    const QDate today = state.clock().now().date();
    auto chosen = std::make_shared<QJsonObject>(tenancies.first());
    auto type = std::make_shared<QString>(QStringLiteral("rent"));
    auto method = std::make_shared<PaymentMethodChoice>();

    auto *form = new AppForm(kivo::tr(state, QStringLiteral("record_payment")), QStringLiteral("payments"), this,
                             kivo::tr(state, QStringLiteral("save_payment")));
    form->setObjectName(QStringLiteral("tenancyPaymentForm"));
    std::vector<FormChoice> choices;
    for (const QJsonObject &tenancy : tenancies)
        choices.push_back({accommodationIdText(tenancy.value(QStringLiteral("id"))),
                           valueText(tenancy.value(QStringLiteral("occupant_name"))), {}});
    form->addPicker(QStringLiteral("paymentTenant"), kivo::tr(state, QStringLiteral("tenant")), choices,
                    choices.front().value);
    // Rent no tenancy could be paid is refused here, with its reason.
    FieldRules amountRules;
    amountRules.check = [chosen, type, language](const QString &text) {
        const double rate = accommodationAmount(chosen->value(QStringLiteral("rate"))).value_or(0);
        return *type == QLatin1String("rent") ? rentAmountRefusal(text, rate, language) : QString();
    };
    form->addMoney(QStringLiteral("paymentAmount"), kivo::tr(state, QStringLiteral("amount")), std::nullopt, amountRules);
    AppDecoratedField *typeField = addPaymentTypeChooser(form, state);
    addPaymentMethodFields(form, state, config, method, true);
    AppDecoratedField *firstMonth = addFirstRentMonthField(form, state, paymentFirstRentMonth(*chosen, today));
    form->addText(QStringLiteral("paymentNote"), kivo::tr(state, QStringLiteral("note")));

    followTenancyChoice(form, tenancies, today, chosen, type, typeField, firstMonth);

    FormWriteBuild build = tenancyPaymentBuild(form, state, chosen, type, method, today);
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), paymentRefusal(language));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!outcome || showWriteSetback(this, *outcome))
        co_return;
    const QJsonObject row = outcome->row;
    // The receipt is offered only when the server made one.
    QCoro::Task<bool> asking = showPaymentResult(this, state, kivo::tr(state, QStringLiteral("payment_recorded")),
                                                 paymentResultText(row, currency, language), paymentHasReceipt(row),
                                                 QStringLiteral("get_receipt"));
    const bool receipt = co_await std::move(asking);
    if (!ticket || !receipt)
        co_return;
    co_await openPushedBillingDocuments(this, state);
}

QCoro::Task<void> AccommodationPaymentsScreen::reversePayment(QJsonObject payment)
{
    AppState &state = appState();
    // A payment the server never had cannot be reversed there: its later push
    // would bring it back.
    if (waitsToSync(payment)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("this_payment_has_not_reached_the_server_yet")));
        co_return;
    }
    const ScreenGuard::Ticket ticket = pageTicket();
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("reverse_this_payment"));
    ask.message = kivo::tr(state, QStringLiteral("this_corrects_the_payment_and_its_monthly_credit_for_name"),
                           {{QStringLiteral("name"), valueText(payment.value(QStringLiteral("occupant_name")))}});
    ask.confirmLabel = kivo::tr(state, QStringLiteral("reverse_payment"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write;
    write.path = accommodationPaymentReversePath(accommodationIdText(payment.value(QStringLiteral("id"))));
    const QString refused = kivo::tr(state, QStringLiteral("could_not_reverse_the_payment"));
    QCoro::Task<bool> change = serverTookChange(this, state, ticket, std::move(write), refused);
    const bool taken = co_await std::move(change);
    if (!taken)
        co_return;
    m_readServer = true;
    reload();
    showSnackBar(this, kivo::tr(state, QStringLiteral("payment_reversed_successfully")));
}

} // namespace kivo
