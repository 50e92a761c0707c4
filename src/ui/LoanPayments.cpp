/*
 * Takes a loan repayment from the choice of borrower and loan through the form to the write, and
 * shows the payments a borrower has already made. A collection narrows the unpaid loans to one
 * borrower's group, then to one loan, and hands that loan to the repayment form, whose confirm
 * runs the write. The history sheet is built first with a zero total and filled by a background
 * task that asks the server loan by loan and can fall back on the kept finance entries. These are
 * coroutines, so widgets are held in QPointer across awaits and checked again afterwards. The
 * business that was open when a payment began is compared again once its write has ended.
 */
#include "ui/LoanPayments.h"
#include "core/DateText.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/LoanArithmetic.h"
#include "core/LoanRules.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/BottomSheet.h"
#include "ui/LendingWidgets.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QVBoxLayout>

namespace kivo {

namespace {

const QString kPaid = QStringLiteral("paid");

} // namespace

namespace {

struct PaymentChoice {
    double amount = 0;
    QDate date;
};

// Sends one repayment on the write road, or keeps it on the device when the
// server cannot be reached: the queued payment, the lowered kept loan and a
// pending finance entry, all under the write's operation id. A loan that
// exists only on this device is never sent by its id: its payment waits in
// the queue behind the loan's creation. The form stays open, its confirm
// disabled, until the write has ended; a refusal stays in the form.
QCoro::Task<FormOutcome> submitRepayment(QPointer<AppForm> form, QPointer<QWidget> context, AppState &state,
                                         QJsonObject loan, double amount, QDate date, WriteWatcher watched)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // amounts. Nothing has been queued or sent at this point.
    if (!(amount > 0))
        co_return FormOutcome::Cancelled;
    ConfirmedWrite write;
    // One id from the first attempt to the last push.
    write.operationId = newOperationId();
    // Everything the device needs to hold the payment without the server. The entity id is built
    // from the operation id, so operation id "abc" gives "offline_payment_abc", and the same id is
    // handed to the finance entry, which ties the entry to its queued payment.
    LendingKeep kept;
    kept.entityType = QStringLiteral("loan_payment");
    kept.entityId = QStringLiteral("offline_payment_") + write.operationId;
    kept.payload = offlineLoanPaymentPayload(loan, amount, date);
    kept.listItems = {{kLoansPath, loanAfterOfflinePayment(loan, amount)},
                      {kFinanceEntriesPath, offlineRepaymentEntry(loan, amount, date, kept.entityId)}};
    // Captures the kept data by value, because the write is moved away below and the callback must
    // not depend on this coroutine's locals.
    write.keep = [kept](DeviceKeep &keep) { return keepLendingWrite(keep, kept); };
    // A loan known to the server gets a path and a body. For a device-only loan both stay unset,
    // since its id means nothing to the server, and only the keep callback describes the payment.
    if (!isDeviceOnlyLoan(loan)) {
        write.path = loanPaymentsPath(jsonText(loan, QStringLiteral("id")));
        write.body = ApiBody(loanPaymentBody(amount, date));
        // Once the server has accepted the payment, the kept lists are brought up to date: the
        // loans list takes the loan object from the server's answer rather than a balance worked
        // out here, and the finance list takes an entry built from the same amount and date.
        write.afterSent = [loan, amount, date](AppState &app, const SessionScope &scope, const ApiResponse &answer) {
            const QJsonObject entry = onlineRepaymentEntry(loan, amount, date, app.clock().now().toMSecsSinceEpoch());
            keepFinanceListItems(app, scope, {{kLoansPath, answer.data.toObject()}, {kFinanceEntriesPath, entry}});
        };
    }
    // QCoro tasks start at the call, so the write is already under way here. The watcher is passed
    // as a copy because it is asked again after the await.
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watched);
    const WriteOutcome outcome = co_await std::move(writing);
    // The form, the page and the open business can each have changed during the await, so all
    // three are checked before any of them is used. Leaving this out would touch a deleted widget
    // or show one business's result in another.
    if (!form || !context || !watched()) {
        // The page is gone or another business is open: the window tells
        // what became of the payment.
        co_return FormOutcome::Cancelled;
    }
    if (outcome.held()) {
        showHeldNotice(context, outcome);
        co_return FormOutcome::Held;
    }
    if (outcome.kept()) {
        showKeptOnDevice(context);
        co_return FormOutcome::QueuedOffline;
    }
    if (outcome.sent()) {
        showSnackBar(context, kivo::tr(state, QStringLiteral("payment_recorded_balance")));
        co_return FormOutcome::Saved;
    }
    // Reached when the write was neither held, kept nor sent. The server's own detail is
    // preferred, with the general "could not save" text as the fallback, and the message goes into
    // the form so the typed amount and date are still there to correct.
    form->showFormError(serverDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_save_entry"))));
    co_return FormOutcome::Refused;
}

// The repayment form: the amount (prefilled with the instalment) and the
// payment date; confirming records the payment (submitRepayment).
QCoro::Task<FormOutcome> payThroughForm(QWidget *context, AppState &state, QJsonObject loan, WriteWatcher watched)
{
    const QString currency = state.currencyProvider.code();
    // The same figure fills the due line and the amount field, so the two agree when the form
    // opens.
    const double instalment = loanPrefilledPayment(loan);
    const QString title = kivo::tr(state, QStringLiteral("record_payment")) + QStringLiteral(" · ") +
        jsonText(loan, QStringLiteral("borrower_name"));
    auto *form = new AppForm(title, QStringLiteral("payments"), context, kivo::tr(state, QStringLiteral("record_payment")));
    form->setObjectName(QStringLiteral("loanPaymentForm"));

    auto *due = roleLabel(kivo::tr(state, QStringLiteral("loan_amount_due_this_payment"),
                                   {{QStringLiteral("amount"), formatMoney(currency, instalment)}}),
                          TextRole::Money, nullptr, theme::accentText);
    due->setObjectName(QStringLiteral("paymentDueLine"));
    due->setWordWrap(true);
    form->addWidget(due);
    auto *terms = roleLabel(loanRepaymentPeriodLabel(context, loan) + QStringLiteral(" · ") +
                                QString::number(loanRepaymentCycles(loan)) + QLatin1Char(' ') +
                                kivo::tr(state, QStringLiteral("loan_payment_cycles")) + QStringLiteral(" · ") +
                                kivo::tr(state, QStringLiteral("remaining_balance")) + QStringLiteral(": ") +
                                formatMoney(currency, loan.value(QStringLiteral("balance"))),
                            TextRole::Caption);
    terms->setObjectName(QStringLiteral("paymentTermsLine"));
    terms->setWordWrap(true);
    form->addWidget(terms);

    FieldRules amountRules;
    amountRules.helper = kivo::tr(state, QStringLiteral("loan_payment_amount_help"));
    // An instalment of zero or less leaves the field without a starting value instead of offering
    // an amount that submitRepayment would turn away.
    form->addMoney(QStringLiteral("paymentAmount"), kivo::tr(state, QStringLiteral("amount_received")),
                   instalment > 0 ? std::optional<double>(instalment) : std::nullopt, amountRules);
    FieldRules dateRules;
    dateRules.firstDate = QDate(2020, 1, 1);
    dateRules.lastDate = QDate(2100, 1, 1);
    form->addDate(QStringLiteral("paymentDate"), kivo::tr(state, QStringLiteral("payment_date")),
                  state.clock().now().date(), dateRules);

    // The raw context is used only up to here, before the first await. The submit step runs later,
    // when the page may be gone, so it gets a guarded pointer.
    QPointer<QWidget> shownOn(context);
    // Named before the await: a temporary in a co_await expression is destroyed twice by GCC 12.
    const std::function<QCoro::Task<FormOutcome>()> submit = [form, shownOn, &state, loan, watched]() {
        // Amount and date are read at each confirm, not when the form opens, so a second try after
        // a refusal sends the corrected values.
        const double amount = form->money(QStringLiteral("paymentAmount"));
        const QDate picked = form->date(QStringLiteral("paymentDate"));
        // Without a valid date in the field the payment is dated today by the app's clock, so an
        // invalid date never reaches the write.
        const QDate date = picked.isValid() ? picked : state.clock().now().date();
        return submitRepayment(QPointer<AppForm>(form), shownOn, state, loan, amount, date, watched);
    };
    const FormOutcome outcome = co_await form->run(submit);
    co_return outcome;
}

// One loan as a choice: what remains to be paid as the title, then due date, repayment period and
// status. Only the exact status "overdue" switches to the warning icon and the error colour; for
// other statuses the tile's accent is left at its default.
RecordTile loanChoiceTile(const QString &currency, const QObject *context, const QJsonObject &loan)
{
    RecordTile tile;
    const bool overdue = jsonText(loan, QStringLiteral("status")) == QLatin1String("overdue");
    tile.iconName = overdue ? QStringLiteral("warning") : QStringLiteral("receipt");
    if (overdue)
        tile.accent = colorScheme().error;
    tile.title = trContext(context, QStringLiteral("amount_remaining"),
                           {{QStringLiteral("amount"), formatMoney(currency, loan.value(QStringLiteral("balance")))}});
    tile.subtitle = trContext(context, QStringLiteral("due_on_date"),
                              {{QStringLiteral("date"), jsonText(loan, QStringLiteral("due_date"))}}) +
        QStringLiteral(" · ") + loanRepaymentPeriodLabel(context, loan) + QStringLiteral(" · ") +
        shownKnownValue(screenLanguage(context), jsonText(loan, QStringLiteral("status")));
    // Marks a loan whose record still carries the offline flag, so the person choosing can see
    // that it waits to be sent.
    tile.pending = jsonBool(loan, QStringLiteral("pending_offline"));
    return tile;
}

// One borrower as a choice, described by the summary of the group's loans rather than by any
// single one. The number of loans is added only from two upwards: a borrower with one loan gets
// balance and due date alone, a borrower with three gets the count as well.
RecordTile borrowerChoiceTile(const QString &currency, const QObject *context, const QList<QJsonObject> &group)
{
    const QJsonObject summary = summarizeBorrowerLoans(group);
    const bool overdue = jsonText(summary, QStringLiteral("status")) == QLatin1String("overdue");
    RecordTile tile;
    tile.title = jsonText(summary, QStringLiteral("borrower_name"));
    tile.subtitle = formatMoney(currency, summary.value(QStringLiteral("balance"))) + QStringLiteral(" · ") +
        trContext(context, QStringLiteral("due_on_date"), {{QStringLiteral("date"), jsonText(summary, QStringLiteral("due_date"))}});
    if (group.size() > 1)
        tile.subtitle += QStringLiteral(" · ") +
            trCountContext(context, QStringLiteral("loan_count_label"), group.size());
    tile.iconName = overdue ? QStringLiteral("warning") : QStringLiteral("person");
    tile.accent = overdue ? colorScheme().error : theme::accent;
    if (overdue)
        tile.trailing = trContext(context, QStringLiteral("overdue"));
    return tile;
}

} // namespace

// Settles on one loan, or nothing when the list is empty or the sheet gives no valid choice. A
// single loan is returned without asking, and this comes before the context check, so it works
// without a widget. The list is taken by value because it must outlive the caller's copy while the
// sheet is open.
QCoro::Task<std::optional<QJsonObject>> pickLoanForPayment(QWidget *context, AppState &state, QList<QJsonObject> loans)
{
    if (loans.size() == 1)
        co_return loans.first();
    if (loans.isEmpty() || !context)
        co_return std::nullopt;
    const QString currency = state.currencyProvider.code();
    QList<RecordTile> tiles;
    // Tiles are added in the order of the loans, since the sheet answers with a position that is
    // used directly as an index into the list.
    for (const QJsonObject &loan : loans)
        tiles.append(loanChoiceTile(currency, context, loan));
    const QString title = kivo::tr(state, QStringLiteral("choose_loan_to_pay"));
    const QString listName = QStringLiteral("loanChoiceList");
    const int chosen = co_await pickTileSheet(context, title, listName, tiles);
    // With three loans, answer 2 returns the last one, while -1 or 3 gives no loan.
    if (chosen < 0 || chosen >= loans.size())
        co_return std::nullopt;
    co_return loans.at(chosen);
}

// The same steps as pickLoanForPayment, one level up: the loans are grouped by borrower and the
// whole chosen group is returned, so the caller can still ask which of its loans is paid. One
// borrower alone is taken without a sheet, even if that borrower has several loans.
QCoro::Task<std::optional<QList<QJsonObject>>> pickBorrowerLoanGroup(QWidget *context, AppState &state,
                                                                    QList<QJsonObject> loans)
{
    const QList<QList<QJsonObject>> groups = groupLoansByBorrower(loans);
    if (groups.isEmpty())
        co_return std::nullopt;
    if (groups.size() == 1)
        co_return groups.first();
    if (!context)
        co_return std::nullopt;
    const QString currency = state.currencyProvider.code();
    QList<RecordTile> tiles;
    // Tile positions match group positions, so the order must not change between here and the
    // lookup after the sheet.
    for (const QList<QJsonObject> &group : groups)
        tiles.append(borrowerChoiceTile(currency, context, group));
    const QString title = kivo::tr(state, QStringLiteral("choose_borrower_to_collect"));
    const QString listName = QStringLiteral("borrowerChoiceList");
    const int chosen = co_await pickTileSheet(context, title, listName, tiles);
    if (chosen < 0 || chosen >= groups.size())
        co_return std::nullopt;
    co_return groups.at(chosen);
}

// For a caller that already knows the loan: without siblings no choice is offered and the form
// opens directly. It is not a coroutine itself and just hands on the task of the longer overload.
QCoro::Task<bool> recordLoanPayment(QWidget *context, AppState &state, QJsonObject loan)
{
    return recordLoanPayment(context, state, std::move(loan), std::nullopt);
}

// Returns true only when the payment was saved or queued on the device. Held, refused and
// cancelled all give false, so a caller that reloads on true does not do so for them.
QCoro::Task<bool> recordLoanPayment(QWidget *contextWidget, AppState &state, QJsonObject loan,
                                    std::optional<QList<QJsonObject>> siblings, WriteWatcher watched)
{
    QPointer<QWidget> context(contextWidget);
    // A watcher given by the caller is used as it is. Otherwise one is made here, before the first
    // await, so the business it remembers is the one open when the payment was started, not one
    // switched to while a sheet or the form was showing.
    if (!watched) {
        // The caller's widget in the business of the confirmation.
        const QString business = currentScope(state).business();
        AppState *app = &state;
        // Captures the guarded pointer and the business by value, because the write may ask the
        // watcher long after this call's arguments are gone. If the payment began in business A
        // and B is open now, the answer is false.
        watched = [context, app, business] { return context && currentScope(*app).business() == business; };
    }
    // Only two or more siblings lead to a question. With none or one, the loan passed in is the
    // one paid.
    if (siblings && siblings->size() > 1) {
        const QList<QJsonObject> choices = *siblings;
        const std::optional<QJsonObject> chosen = co_await pickLoanForPayment(context, state, choices);
        // Closing the sheet without a choice ends the whole payment; it does not fall back on the
        // loan passed in.
        if (!context || !chosen)
            co_return false;
        loan = *chosen;
    }
    if (!context)
        co_return false;
    QWidget *dialogParent = context;
    const FormOutcome outcome = co_await payThroughForm(dialogParent, state, loan, watched);
    co_return outcome == FormOutcome::Saved || outcome == FormOutcome::QueuedOffline;
}

// Collects from any borrower with an unpaid loan, narrowed by the branch given. With two loans for
// one borrower and one for another, choosing the first borrower leads to a second sheet for the
// loan, while choosing the other opens the form at once.
QCoro::Task<bool> startSmartCollection(QWidget *contextWidget, AppState &state, std::optional<QString> branchId)
{
    QPointer<QWidget> context(contextWidget);
    const QList<QJsonObject> all = co_await loadLendingList(state, kLoansPath);
    // Loading the list may take a while, and the snack bar and sheets below need a living widget.
    if (!context)
        co_return false;
    const QList<QJsonObject> open = unpaidLoans(all, branchId);
    if (open.isEmpty()) {
        showSnackBar(context, kivo::tr(state, QStringLiteral("no_active_loans_to_collect")));
        co_return false;
    }
    const std::optional<QList<QJsonObject>> group = co_await pickBorrowerLoanGroup(context, state, open);
    if (!group || group->isEmpty() || !context)
        co_return false;
    // Stands as the loan to pay when the group has just one. For a larger group the whole group
    // goes along as siblings and recordLoanPayment replaces this loan with the chosen one.
    const QJsonObject first = group->first();
    co_return co_await recordLoanPayment(context, state, first, group);
}

// Payments the caller already has are returned unchanged. An empty list counts as "not known"
// rather than "none", so the finance entries are then read and searched for this loan's payments.
QCoro::Task<QList<QJsonObject>> loadLoanPayments(AppState &state, QJsonObject loan, QList<QJsonObject> payments)
{
    if (!payments.isEmpty())
        co_return payments;
    const QList<QJsonObject> entries = co_await loadLendingList(state, kFinanceEntriesPath);
    co_return loanPaymentsFromEntries(loan, entries);
}

// Loans given by the caller are taken as they are, without checking the name. Only when none are
// given is the loans list read and narrowed to the borrower. An empty list is still a given list:
// it leads to no request and no read of the entries.
QCoro::Task<QList<QJsonObject>> loadBorrowerPaymentHistory(AppState &state, QString borrowerName,
                                                           std::optional<QList<QJsonObject>> loans)
{
    QList<QJsonObject> borrowerLoans;
    if (loans) {
        borrowerLoans = *loans;
    } else {
        const QList<QJsonObject> all = co_await loadLendingList(state, kLoansPath);
        for (const QJsonObject &loan : all) {
            if (borrowerNamesMatch(loanValueText(loan.value(QStringLiteral("borrower_name"))), borrowerName))
                borrowerLoans.append(loan);
        }
    }
    // One request per loan, one after the other.
    QList<LoanWithPayments> gathered;
    for (const QJsonObject &loan : borrowerLoans) {
        LoanWithPayments item;
        item.loan = loan;
        // A device-only loan has no record on the server to ask for, so it goes into the result
        // with no server payments.
        if (!isDeviceOnlyLoan(loan)) {
            // The try block sits inside the loop so that one failed request costs only that loan's
            // answer and the remaining loans are still asked.
            try {
                const QString path = loanPath(jsonText(loan, QStringLiteral("id")));
                const ApiResponse answer = co_await state.api().get(path);
                if (answer.data.isObject())
                    item.serverPayments = financeRows(answer.data.toObject().value(QStringLiteral("payments")));
            } catch (...) {
                // This loan's payments then come from the kept entries.
                qCInfo(lcUi, "loan payments unavailable; using the kept entries");
            }
        }
        gathered.append(item);
    }
    const bool anyServer = std::any_of(gathered.begin(), gathered.end(),
                                       [](const LoanWithPayments &g) { return !g.serverPayments.isEmpty(); });
    QList<QJsonObject> entries;
    if (!anyServer && !gathered.isEmpty())
        entries = co_await loadLendingList(state, kFinanceEntriesPath);
    co_return borrowerPaymentHistory(state.currencyProvider.code(), gathered, entries);
}

namespace {

// The parts of the history sheet that are filled in later. It is passed by value to the background
// task, and the guarded pointers turn null if the sheet is closed first. The model is a plain
// pointer owned by the sheet's content, so it may be used only after the guarded ones have been
// checked.
struct HistoryView {
    QPointer<QLabel> total;
    QPointer<QLabel> count;
    QPointer<QLabel> status;
    QPointer<QListView> list;
    RecordListModel *model = nullptr;
};

QCoro::Task<void> fillHistory(AppState &state, QString borrowerName, std::optional<QList<QJsonObject>> loans,
                              QString currency, HistoryView view)
{
    QList<QJsonObject> rows;
    try {
        rows = co_await loadBorrowerPaymentHistory(state, borrowerName, loans);
    } catch (...) {
        // A failed read of the kept lists shows no payments and a total of 0.
        qCInfo(lcUi, "payment history could not be read");
    }
    // The sheet may have been closed during the load, and then there is nothing left to fill.
    if (!view.total || !view.list)
        co_return;
    view.total->setText(formatMoney(currency, paymentHistoryTotal(rows)));
    if (!rows.isEmpty()) {
        view.count->setText(trCountContext(view.total, QStringLiteral("payments_count"), rows.size()));
        view.count->show();
    }
    // With no rows the list and the count stay hidden and the status line takes their place.
    if (rows.isEmpty()) {
        view.status->setText(trContext(view.total, QStringLiteral("no_payments_yet")));
        view.status->show();
        co_return;
    }
    view.status->hide();
    // Worked out once from all rows and copied into each, because a tile is made from its own row
    // alone and cannot tell whether the history covers several loans.
    const bool spans = historySpansLoans(rows);
    QList<QJsonObject> numbered;
    for (int i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i);
        // Numbers count down, so with three rows the first gets 3 and the last gets 1. The
        // underscore keys are added to copies made for the model and are read back by the tile
        // function in showBorrowerPaymentHistorySheet.
        row.insert(QStringLiteral("_number"), int(rows.size() - i));
        row.insert(QStringLiteral("_spans"), spans);
        numbered.append(row);
    }
    view.model->setRows(numbered);
    view.list->show();
}

} // namespace

QCoro::Task<void> showBorrowerPaymentHistorySheet(QWidget *contextWidget, AppState &state, QString borrowerName,
                                                  std::optional<QList<QJsonObject>> loans)
{
    QPointer<QWidget> context(contextWidget);
    if (!context)
        co_return;
    const QString currency = state.currencyProvider.code();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("paymentHistorySheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 24);
    layout->setSpacing(8);
    auto *name = nameLabel(borrowerName, TextRole::Title, content);
    name->setObjectName(QStringLiteral("historyBorrowerName"));
    layout->addWidget(name);
    layout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("tap_to_see_payment_history")), TextRole::Caption, content));

    auto *box = new Surface(content);
    box->setRadius(16);
    box->setFill(withOpacity(theme::success, 0.08));
    box->setBorder(theme::success, 1);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    boxLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("borrower_total_paid")), TextRole::Body, box));
    // Each label is stored here as it is built, since the background task reaches the sheet only
    // through this struct. All of it must be set before fillHistory is started.
    HistoryView view;
    view.total = roleLabel(formatMoney(currency, 0), TextRole::Money, box);
    view.total->setObjectName(QStringLiteral("historyTotal"));
    applyTextRole(view.total, TextRole::Title);
    boxLayout->addWidget(view.total);
    view.count = roleLabel(QString(), TextRole::Caption, box);
    view.count->setObjectName(QStringLiteral("historyCount"));
    view.count->hide();
    boxLayout->addWidget(view.count);
    layout->addWidget(box);

    auto *heading = roleLabel(kivo::tr(state, QStringLiteral("loan_payment_history")), TextRole::Body, content);
    applyTextRole(heading, TextRole::Money);
    layout->addWidget(heading);
    view.status = roleLabel(QString(), TextRole::Caption, content);
    view.status->setObjectName(QStringLiteral("historyStatus"));
    layout->addWidget(view.status);

    const QObject *lookup = context;
    // Owned by the content widget, so model, list and labels go away together. The function turns
    // a numbered row into a tile whenever one is needed, with the currency captured by value.
    view.model = new RecordListModel(
        [currency, lookup](const QJsonObject &row) {
            RecordTile tile;
            tile.iconName = QString::number(jsonInt(row, QStringLiteral("_number")));
            tile.accent = theme::success;
            tile.title = formatMoney(currency, row.value(QStringLiteral("amount")));
            QStringList lines;
            lines << trContext(lookup, QStringLiteral("payment_on_date"),
                               {{QStringLiteral("date"), jsonText(row, QStringLiteral("payment_date"))}});
            // The loan is named only when the history covers several loans and the row has a
            // label; for a single loan it would repeat the same text in every row.
            if (jsonBool(row, QStringLiteral("_spans")) && row.contains(QStringLiteral("loan_label")))
                lines << trContext(lookup, QStringLiteral("loan_payment_for"),
                                   {{QStringLiteral("amount"), jsonText(row, QStringLiteral("loan_label"))}});
            // A note made only of spaces is left out, so the subtitle does not end in a bare
            // separator.
            const QString note = jsonText(row, QStringLiteral("note")).trimmed();
            if (!note.isEmpty())
                lines << note;
            tile.subtitle = lines.join(QStringLiteral(" · "));
            return tile;
        },
        content);
    view.list = makeRecordTileView(view.model, QStringLiteral("historyList"), content, QAbstractItemView::SingleSelection);
    // Hidden until fillHistory has rows to put in it, so no empty list shows during the load or
    // beside the "no payments" line.
    view.list->hide();
    layout->addWidget(view.list, 1);

    // The load starts before the sheet opens and fills it when it ends.
    runInBackground(content, fillHistory(state, borrowerName, loans, currency, view), "borrower payment history");

    BottomSheetOptions options;
    options.heightFraction = 0.72;
    options.minFraction = 0.45;
    options.maxFraction = 0.92;
    co_await BottomSheet::open(context, content, options);
}

} // namespace kivo
