// A contract's cash history: the sheet with its payments and month coverage,
// the reversal of a payment recorded by mistake, and the rent history export.

#include "features/accommodation/ContractLedgerSheet.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "core/Accommodation.h"
#include "features/accommodation/ContractActionRules.h"
#include "features/accommodation/ContractLedger.h"
#include "ui/AppComponents.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Taller than any list of payments or months: a list shows all its rows.
constexpr int kWholeList = 1 << 24;

QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Subtitle, parent);
    label->setWordWrap(true);
    return label;
}

// The name is optional: the texts shown in place of an empty list pass one, so that they can be
// found by it.
QLabel *greyLine(const QString &text, TextRole role, QWidget *parent, const QString &name = {})
{
    QLabel *label = roleLabel(text, role, parent, theme::mutedText);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace

// Builds the whole body once, with empty lists. Each list gets a partner text for the case of no
// rows, and showLedger chooses between the two, so it can be called again after a reversal without
// building any widget anew.
ContractLedgerView::ContractLedgerView(const QString &language, const QString &currency, QWidget *parent)
    : QWidget(parent), m_language(language), m_currency(currency)
{
    setMinimumWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_total = roleLabel(QString(), TextRole::Subtitle, this);
    m_total->setObjectName(QStringLiteral("ledgerTotal"));
    QFont bold = m_total->font();
    bold.setWeight(QFont::ExtraBold);
    m_total->setFont(bold);
    m_total->setWordWrap(true);
    column->addWidget(m_total);
    column->addWidget(greyLine(kivo::tr(m_language, QStringLiteral("each_line_is_one_time_they_paid_use_delete_if_you_recorded_one_by_mistake")),
                               TextRole::Body, this));

    column->addWidget(heading(kivo::tr(m_language, QStringLiteral("payments_one_by_one")), this));
    m_payments = new RecordListModel(
        [language, currency](const QJsonObject &payment) { return ledgerPaymentTile(payment, currency, language); }, this);
    m_paymentList = makeRecordTileView(m_payments, QStringLiteral("ledgerPayments"), this);
    m_paymentList->setVaryingHeights();
    m_paymentList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_paymentList);
    m_paymentsEmpty = greyLine(kivo::tr(m_language, QStringLiteral("no_separate_cash_payments_found_yet_for_this_tenancy")),
                               TextRole::Body, this, QStringLiteral("ledgerPaymentsEmpty"));
    column->addWidget(m_paymentsEmpty);
    // The view deletes nothing itself: it hands the row's whole record on, and the sheet takes the
    // payment's id and amount from it.
    connect(m_paymentList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        Q_EMIT deleteAsked(index.data(RecordListModel::RecordRole).toJsonObject());
    });

    column->addWidget(heading(kivo::tr(m_language, QStringLiteral("month_coverage_totals_only")), this));
    column->addWidget(greyLine(kivo::tr(m_language, QStringLiteral("how_much_of_each_months_rent_is_covered_after_combining_payments")),
                               TextRole::Caption, this));
    // Unlike the payment tile, which holds copies of values that stay the same, this one goes
    // through this to reach m_start, because the start date changes with the ledger shown.
    m_months = new RecordListModel(
        [this](const QJsonObject &month) { return ledgerMonthTile(month, m_start, m_currency, m_language); }, this);
    m_monthList = makeRecordTileView(m_months, QStringLiteral("ledgerMonths"), this);
    m_monthList->setVaryingHeights();
    m_monthList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_monthList);
    m_monthsEmpty = greyLine(kivo::tr(m_language, QStringLiteral("no_rent_months_recorded_yet")), TextRole::Body, this,
                             QStringLiteral("ledgerMonthsEmpty"));
    column->addWidget(m_monthsEmpty);
}

void ContractLedgerView::showLedger(const QJsonObject &ledger)
{
    // Set before the month rows go in, since their tiles read it.
    m_start = ledger.value(QStringLiteral("start_date"));
    m_total->setText(ledgerTotalText(ledger, m_currency, m_language));
    const auto rows = [&ledger](const char *key) {
        QList<QJsonObject> list;
        // An entry that is not an object still gets a row: 5 becomes {"value": 5}. Such a payment
        // has no id, so deletePayment ignores a press on it. A missing key gives no rows, and so
        // the empty text.
        for (const QJsonValue &item : ledger.value(QLatin1String(key)).toArray())
            list.append(item.isObject() ? item.toObject() : QJsonObject{{QStringLiteral("value"), item}});
        return list;
    };
    m_payments->setRows(rows("payments"));
    m_months->setRows(rows("months"));
    const bool noPayments = m_payments->rowCount() == 0;
    const bool noMonths = m_months->rowCount() == 0;
    m_paymentList->setVisible(!noPayments);
    m_paymentsEmpty->setVisible(noPayments);
    m_monthList->setVisible(!noMonths);
    m_monthsEmpty->setVisible(noMonths);
    // Each list is as tall as its rows (measured again at each width): the
    // sheet's body scrolls as one, with no small scroll box above empty room.
    fitApprovalRows(m_paymentList, kWholeList);
    fitApprovalRows(m_monthList, kWholeList);
}

// ---- The sheet over the contracts page

ContractLedgerSheet::ContractLedgerSheet(QWidget *page, AppState &state, ScreenGuard::Ticket pageOpen,
                                         std::function<void()> reloadPage)
    : m_page(page), m_state(state), m_pageOpen(std::move(pageOpen)), m_reloadPage(std::move(reloadPage)),
      m_language(state.languageProvider().state())
{
}

// Static, with the shared pointer taken by value: the coroutine's own copy keeps the object alive
// across each co_await, which a bare this would not do. The page can close during any of these
// waits, so the ticket is checked after them before m_page is used again.
QCoro::Task<void> ContractLedgerSheet::show(std::shared_ptr<ContractLedgerSheet> sheet, QJsonObject contract)
{
    const ScreenGuard::Ticket ticket = sheet->m_pageOpen;
    AppState &state = sheet->m_state;
    // Kept because showReversed has to join a newly read ledger with the same contract again.
    sheet->m_contract = contract;
    sheet->m_contractId = accommodationIdText(contract.value(QStringLiteral("id")));
    // Without an answer or a kept copy there is nothing to show; the
    // action's top tells why.
    QCoro::Task<QJsonObject> reading = readContractLedger(state, sheet->m_contractId);
    const QJsonObject answer = co_await std::move(reading);
    if (!ticket)
        co_return;
    sheet->m_ledger = ledgerForContract(answer, contract);
    sheet->m_currency = state.currencyProvider.code();

    auto *view = new ContractLedgerView(sheet->m_language, sheet->m_currency);
    view->showLedger(sheet->m_ledger);
    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("cash_history_for_name"),
                                              {{QStringLiteral("name"), valueText(sheet->m_ledger.value(QStringLiteral("occupant_name")))}}),
                                     QStringLiteral("receipt_long"), view, sheet->m_page);
    dialog->setObjectName(QStringLiteral("contractLedgerSheet"));
    // These three go together: m_view and m_sheet are bare pointers that are not cleared when the
    // dialog goes, so m_viewShown has to be asked before either is used.
    sheet->m_view = view;
    sheet->m_viewShown = view->ticket();
    sheet->m_sheet = dialog;
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("close")));
    QPushButton *exportButton = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("download_share")));
    exportButton->setObjectName(QStringLiteral("contractLedgerExport"));
    exportButton->setIcon(materialIcon(QStringLiteral("download"), colorScheme().onPrimary, 18));
    // The button only closes the sheet with a result; the export itself starts further down, once
    // run() has returned.
    QObject::connect(exportButton, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("export")); });
    // Each press starts its own deletePayment, which holds the sheet object by its own pointer and
    // can therefore outlast the dialog. Several may run at once for different payments.
    QObject::connect(view, &ContractLedgerView::deleteAsked, sheet->m_page, [sheet](const QJsonObject &payment) {
        runAction(sheet->m_page, deletePayment(sheet, payment));
    });

    const QVariant result = co_await dialog->run();
    // Splits the duty to reload the page. A reversal that finished earlier has set m_changed and
    // is served just below; one that finishes later finds m_closed set and reloads from
    // showReversed. Set it after the check below and the rule is harder to keep, as nothing may
    // wait between the two.
    sheet->m_closed = true;
    if (!ticket)
        co_return;
    if (sheet->m_changed)
        sheet->m_reloadPage();
    if (result.toString() == QLatin1String("export"))
        co_await sheet->exportHistory();
}

// A member coroutine that holds no pointer of its own: it relies on show, which awaits it while
// holding the shared one.
QCoro::Task<void> ContractLedgerSheet::exportHistory()
{
    const ContractExportTexts texts = rentHistoryExport(m_ledger, m_language);
    // The PDF builder gets copies, so it reads nothing from this object when it runs. A reversal
    // that ends during the export may replace m_ledger, yet the shared text and the PDF still come
    // from the same ledger.
    const QJsonObject ledger = m_ledger;
    const QString currency = m_currency;
    const QString language = m_language;
    const QDateTime generatedAt = m_state.clock().now();
    ExportShareRequest request;
    request.baseName = texts.baseName;
    request.buildPdf = pdfBuilder([ledger, currency, language, generatedAt] {
        return contractDocument(rentHistoryElements(ledger, currency, language, generatedAt));
    });
    request.shareText = texts.text;
    request.subject = texts.subject;
    request.whatsAppPhone = texts.whatsAppPhone;
    co_await runExportShare(m_page, std::move(request));
}

// Relies on deletePayment, which awaits it, to keep this object alive while the question is open.
QCoro::Task<bool> ContractLedgerSheet::confirmDelete(QString money)
{
    ConfirmRequest ask;
    ask.title = kivo::tr(m_state, QStringLiteral("delete_this_payment"));
    ask.message = kivo::tr(m_state, QStringLiteral("remove_money_from_names_cash_history"),
                           {{QStringLiteral("money"), money},
                            {QStringLiteral("name"), valueText(m_ledger.value(QStringLiteral("occupant_name")))}});
    ask.confirmLabel = kivo::tr(m_state, QStringLiteral("delete_payment"));
    ask.cancelLabel = kivo::tr(m_state, QStringLiteral("cancel"));
    ask.destructive = true;
    // The sheet may have closed before the question is asked; m_sheet would then point to a widget
    // that is gone, so the page takes its place.
    QWidget *over = m_viewShown ? m_sheet : m_page;
    const bool confirmed = co_await DialogService::of(m_page).confirm(over, ask);
    co_return confirmed;
}

// Takes one deletion from the press to the message: it asks, marks the id as running, has the
// reversal done, unmarks the id and then tells the outcome as held, failed or done.
QCoro::Task<void> ContractLedgerSheet::deletePayment(std::shared_ptr<ContractLedgerSheet> sheet, QJsonObject payment)
{
    // The trimmed id is both the key in m_reversing and what ledgerWithoutPayment compares with,
    // so " 17 " and "17" count as one payment.
    const QString id = accommodationIdText(payment.value(QStringLiteral("id"))).trimmed();
    if (id.isEmpty() || sheet->m_reversing.contains(id))
        co_return;
    const ScreenGuard::Ticket ticket = sheet->m_pageOpen;
    const QString money = formatMoney(sheet->m_currency, QJsonValue(parseAmount(payment.value(QStringLiteral("amount")))));
    QCoro::Task<bool> asking = sheet->confirmDelete(money);
    const bool confirmed = co_await std::move(asking);
    // Looked at again because the id is not marked while the question is open: of two questions
    // about one payment, the second confirmed stops here while the first one's reversal runs. No
    // co_await stands between this check and the insert, so no other deletion can slip in between.
    if (!confirmed || !ticket || sheet->m_reversing.contains(id))
        co_return;
    sheet->m_reversing.insert(id);
    QCoro::Task<LedgerReversal> reversing =
        reverseLedgerPayment(sheet->m_state, sheet->m_contractId, id, watchedBy(ticket));
    const LedgerReversal done = co_await std::move(reversing);
    // Unmarked before the outcome is looked at, so a payment whose reversal was held or failed can
    // be asked for again.
    sheet->m_reversing.remove(id);
    // A held reversal also has reversed false, but its error is empty: without this exit it would
    // be told as a failure with no reason.
    if (!ticket || showHeldNotice(sheet->m_page, done.write))
        co_return;
    if (!done.reversed) {
        showSnackBar(sheet->m_page, kivo::tr(sheet->m_state, QStringLiteral("could_not_delete_payment_error"),
                                             {{QStringLiteral("error"), done.error}}));
        co_return;
    }
    sheet->showReversed(id, done, money);
}

void ContractLedgerSheet::showReversed(const QString &paymentId, const LedgerReversal &done, const QString &money)
{
    // The server took the reversal: the payment is gone even when the ledger
    // cannot be read again, so it leaves the shown copy either way.
    m_changed = true;
    // Without a new ledger the payment is taken from m_ledger as it is now, not as it was at the
    // press, so reversals add up: from a total of 500, payments of 120 and 80 whose re-reads both
    // fail leave 380 and then 300.
    m_ledger = done.ledger ? ledgerForContract(*done.ledger, m_contract) : ledgerWithoutPayment(m_ledger, paymentId);
    if (m_viewShown)
        m_view->showLedger(m_ledger);
    if (m_closed)
        m_reloadPage(); // the sheet closed while the reversal ran
    QString told = kivo::tr(m_state, QStringLiteral("payment_money_deleted"), {{QStringLiteral("money"), money}});
    // The deletion is still told as done; the failed read only adds a second line.
    if (!done.ledger)
        told += QLatin1Char('\n')
              + kivo::tr(m_state, QStringLiteral("could_not_reload_cash_history_error"), {{QStringLiteral("error"), done.error}});
    showSnackBar(m_page, told, done.ledger ? 4000 : 6000);
}

} // namespace kivo
