/*
 * Runs the dialog that invoices a contract's rent, from the number of months to the view of the
 * new invoice. The basis is worked out once per call; the figures are derived from it again when
 * the months field changes and when the user confirms. A shared list of billing documents, first
 * the kept ones and then the server's, lets the confirm step ask before months are billed twice.
 * The page's ticket is tested after the waits for the write and for the result dialog, before the
 * page is used again.
 */
#include "features/accommodation/RentInvoice.h"
#include "core/PluralText.h"

#include "core/BillingDocument.h"
#include "core/DateText.h"
#include "core/Logging.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "ui/DialogService.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationRules.h"
#include "features/accommodation/ContractSummaryLine.h"
#include "features/accommodation/RentInvoiceRules.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The summary of an invoice of some months, built again at every change of
// the months field.
void showInvoiceSummary(QVBoxLayout *lines, const AppState &state, const RentInvoiceBasis &basis, int months,
                        const QString &currency)
{
    // takeAt gives up the layout item but does not delete its widget, so both are deleted here.
    // Without this, each change would add new lines below the old ones.
    while (QLayoutItem *item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const RentInvoiceFigures figures = rentInvoiceFigures(basis, months);
    const QString startMonth = dateText(screenLanguage(state), basis.start, QStringLiteral("MMM yyyy"));
    // Periods of the agreement are written with their days (16 Oct – 15 Nov).
    const QString pattern = basis.anchor ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM yyyy");
    addContractSummaryLine(lines, kivo::tr(state, QStringLiteral("rent_period")).toUpper(),
                           dateText(screenLanguage(state), basis.start, pattern) + QStringLiteral(" – ")
                               + dateText(screenLanguage(state), figures.end, pattern),
                           false);
    // The text counts figures.months, not the argument, so it names the number of months that the
    // figures themselves carry.
    addContractSummaryLine(lines,
                           trCount(state, QStringLiteral("expected_rent_for_months"), figures.months),
                           formatMoney(currency, QJsonValue(figures.expected)), false);
    // The saved amount is shown against the first month and left out when there is none. The minus
    // is only text: the amount needed comes ready from the figures and is not worked out from
    // these lines.
    if (basis.saved > 0)
        addContractSummaryLine(lines, kivo::tr(state, QStringLiteral("already_saved_toward_month"), {{QStringLiteral("month"), startMonth}}),
                               QStringLiteral("− ") + formatMoney(currency, QJsonValue(basis.saved)), false, theme::accentText);
    addContractSummaryDivider(lines);
    addContractSummaryLine(lines, kivo::tr(state, QStringLiteral("amount_needed_on_this_invoice")),
                           formatMoney(currency, QJsonValue(figures.needed)), true);
}

// The billing documents as the device kept the server's list.
QList<QJsonObject> keptBillingDocuments(AppState &state)
{
    // A cache that cannot be read counts as no documents. The error is logged and the form still
    // opens, only without earlier invoices to compare with.
    try {
        if (const std::optional<QJsonValue> kept = readOfflineApiCache(state, kDocumentsPath))
            return billingRows(*kept);
    } catch (const std::exception &e) {
        qCInfo(lcUi, "kept documents not read: %s", e.what());
    }
    return {};
}

// The server's billing documents, in place of the kept ones once they come.
QCoro::Task<void> readBillingDocuments(AppState &state, std::shared_ptr<QList<QJsonObject>> documents)
{
    // The list is replaced only after the await, so a request that throws leaves the kept
    // documents in place. The shared pointer is held by value and keeps the list alive even if the
    // form's copies go first.
    const ApiResponse answer = co_await state.api().get(kDocumentsPath);
    *documents = billingRows(answer.data);
}

// Asks whether to invoice months an earlier invoice already bills.
QCoro::Task<bool> confirmInvoicingAgain(AppForm *form, InvoicedMonths billed)
{
    ConfirmRequest ask;
    ask.title = trContext(form, QStringLiteral("months_already_invoiced"));
    ask.message = trContext(form, QStringLiteral("rent_invoice_already_bills_months"),
                            {{QStringLiteral("number"), billed.number},
                             {QStringLiteral("date"), dateTextContext(form, billed.issued, QStringLiteral("d MMM yyyy"))},
                             {QStringLiteral("months"), billed.months}});
    ask.confirmLabel = trContext(form, QStringLiteral("create_another_invoice"));
    co_return co_await DialogService::of(form).confirm(form, ask);
}

} // namespace

QCoro::Task<void> createRentInvoice(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject contract)
{
    const QString currency = state.currencyProvider.code();
    // The day is read once, so the basis and the invoice body agree even when the form stays open
    // past midnight.
    const QDate today = state.clock().now().date();
    const RentInvoiceBasis basis = rentInvoiceBasis(contract, today);

    auto *form = new AppForm(kivo::tr(state, QStringLiteral("create_rent_invoice_for_name"),
                                      {{QStringLiteral("name"), valueText(contract.value(QStringLiteral("occupant_name")))}}),
                             QStringLiteral("request_quote"), page, kivo::tr(state, QStringLiteral("create_invoice")));
    form->setObjectName(QStringLiteral("rentInvoiceForm"));
    QLabel *intro = roleLabel(kivo::tr(state, QStringLiteral("the_invoice_begins_at_the_first_month_that_is_not_fully_paid_it_does_not_mark_rent_as_paid_or_change")),
                              TextRole::Body, form);
    intro->setWordWrap(true);
    form->addWidget(intro);
    FieldRules monthsRules;
    monthsRules.helper = kivo::tr(state, QStringLiteral("change_this_to_choose_the_invoice_end_month"));
    form->addText(QStringLiteral("rentInvoiceMonths"), kivo::tr(state, QStringLiteral("months_to_invoice_ahead")),
                  QString::number(rentInvoiceDefaultMonths(basis)), monthsRules);
    // The hint only shapes an on-screen keyboard. Other characters can still arrive from a
    // hardware keyboard, so the text goes through rentInvoiceMonths in any case.
    if (auto *line = form->findChild<QLineEdit *>(QStringLiteral("rentInvoiceMonths")))
        line->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *summary = new QWidget(form);
    summary->setObjectName(QStringLiteral("rentInvoiceSummary"));
    auto *lines = new QVBoxLayout(summary);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    form->addWidget(summary);
    // Reads the field anew at each call, so the summary and the confirmed invoice take the number
    // of months from the same parsing.
    const auto months = [form]() { return rentInvoiceMonths(typedText(form, QStringLiteral("rentInvoiceMonths"))); };
    showInvoiceSummary(lines, state, basis, months(), currency);
    // The summary is the context object, so the connection ends with it and the plain pointer to
    // its layout is not used afterwards. The basis and currency are copies, but state is a
    // reference and must outlive the form.
    QObject::connect(form, &AppForm::fieldChanged, summary, [&state, lines, basis, months, currency](const QString &name) {
        if (name == QLatin1String("rentInvoiceMonths"))
            showInvoiceSummary(lines, state, basis, months(), currency);
    });

    // The invoices already made: what the device kept of the documents at
    // once, the server's list when it answers while the form is open.
    auto invoices = std::make_shared<QList<QJsonObject>>(keptBillingDocuments(state));
    // This is not awaited, so the form can be used at once. A confirm that comes before the answer
    // is checked against the kept list.
    runInBackground(form, readBillingDocuments(state, invoices), "reading the invoices already made");

    // The figures of the confirmed invoice, for the dialog after it.
    auto confirmed = std::make_shared<RentInvoiceFigures>();
    // Made once per dialog, so a builder that runs again for the same form repeats the same
    // operation and does not start a new one.
    const QString operationId = newOperationId();
    AskedFormWriteBuild build = [form, contract, basis, today, currency, months, confirmed, invoices,
                                 operationId]() -> QCoro::Task<std::optional<ConfirmedWrite>> {
        *confirmed = rentInvoiceFigures(basis, months());
        ConfirmedWrite write;
        write.operationId = operationId;
        write.path = kDocumentsPath;
        // The body, the check for billed months and the closing text all use the figures stored
        // just above, so they agree even if the field changes while the question is open.
        write.body = rentInvoiceBody(contract, basis, *confirmed, today, currency);
        // Months billed already are told before they are billed again.
        const std::optional<InvoicedMonths> billed = rentMonthsAlreadyInvoiced(*invoices, contract, *confirmed);
        if (!billed)
            co_return write;
        // The form can close while the question is open, so its ticket is taken before the wait
        // and tested after it; a closed form counts like a no. The captures live in the lambda
        // object and not in the coroutine, and after the wait only locals are read.
        const ScreenGuard::Ticket formOpen = form->ticket();
        QCoro::Task<bool> asking = confirmInvoicingAgain(form, *billed);
        const bool again = co_await std::move(asking);
        if (!again || !formOpen)
            co_return std::nullopt;
        co_return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runAskedWrite(state, watchedBy(ticket), std::move(build));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // No outcome means there is no write to report. The ticket is tested here because the page may
    // have gone during the wait, and the code below shows messages on it.
    if (!outcome || !ticket)
        co_return;
    if (!outcome->sent()) {
        // When this notice deals with the outcome it returns true, and no second message is shown.
        if (showHeldNotice(page, *outcome))
            co_return;
        // Refused, or no connection (the invoice is never queued).
        const QString detail = accommodationRefusalDetail(outcome->failure);
        showSnackBar(page, detail.isEmpty() ? kivo::tr(state, QStringLiteral("could_not_create_the_rent_invoice")) : detail);
        co_return;
    }
    // An outcome that was sent means the builder has run, so the confirmed figures are filled by
    // now. Both amounts are passed whichever text the key picks.
    const QString text = kivo::tr(state, rentInvoiceResultTextKey(*confirmed),
                                  {{QStringLiteral("expected"), formatMoney(currency, QJsonValue(confirmed->expected))},
                                   {QStringLiteral("needed"), formatMoney(currency, QJsonValue(confirmed->needed))}});
    QCoro::Task<bool> asking = showPaymentResult(page, state, kivo::tr(state, QStringLiteral("rent_invoice_created")), text,
                                                 true, QStringLiteral("view_invoice"));
    const bool view = co_await std::move(asking);
    // The result dialog is another wait, so the ticket is tested again before the documents are
    // opened from the page.
    if (!ticket || !view)
        co_return;
    co_await openPushedBillingDocuments(page, state);
}

} // namespace kivo
