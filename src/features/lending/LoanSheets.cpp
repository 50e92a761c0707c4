/*
 * Shows a borrower's loans and the detail of one loan in bottom sheets, and removes a loan once
 * the user has confirmed. Most buttons only close their sheet with a short list of a kind and an
 * index; the coroutine that opened the sheet reads that list, then calls onPay or opens the next
 * sheet. Deleting is different: it runs while the detail sheet is still open. A page or sheet can
 * go away during a co_await, so screen tickets are taken early and asked again before more widgets
 * are built or changed.
 */
#include "features/lending/LoanSheets.h"
#include "core/DateText.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "ui/ScreenGuard.h"
#include "ui/LendingWidgets.h"
#include "ui/LoanPayments.h"
#include "core/LoanRules.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "core/LoanArithmetic.h"
#include "sync/OfflineKit.h"
#include "ui/ApprovalAlerts.h"
#include "ui/BottomSheet.h"
#include "ui/DialogService.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/Surface.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The label takes the spare width, which pushes the value to the right edge. The given name
// becomes the object name of the value label, not of the row.
QWidget *detailRow(const QString &label, const QString &value, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(roleLabel(label, TextRole::Body, row), 1);
    auto *shown = roleLabel(value, TextRole::Money, row);
    shown->setObjectName(name);
    layout->addWidget(shown);
    return row;
}

QString dateOrDue(const QJsonObject &loan)
{
    const QJsonValue next = loan.value(QStringLiteral("next_payment_date"));
    // Only an absent or null next payment falls back to the due date; an empty text counts as
    // present and goes through valueText.
    if (next.isUndefined() || next.isNull())
        return jsonText(loan, QStringLiteral("due_date"));
    return valueText(next);
}

// Removes the loan after the user confirmed: on the server, then from the
// kept list. A loan made on this device is refused: only the push knows it.
QCoro::Task<void> voidLoan(QWidget *sheetContent, AppState &state, QJsonObject loan, std::function<void()> onClosed)
{
    QWidget *sheet = sheetContent;
    const ScreenGuard sheetGuard(sheet);
    // The ticket is taken before the first wait, so that after each wait it can tell whether this
    // sheet is still the one on screen.
    const ScreenGuard::Ticket sheetShown = sheetGuard.ticket();
    ConfirmRequest request;
    request.title = kivo::tr(state, QStringLiteral("remove_this_loan"));
    request.message = kivo::tr(state, QStringLiteral("loan_record_will_be_deleted_approval_note"));
    request.confirmLabel = kivo::tr(state, QStringLiteral("delete"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    request.destructive = true;
    DialogService &dialogs = DialogService::of(sheet);
    QWidget *asker = sheet;
    const bool confirmed = co_await dialogs.confirm(asker, request);
    if (!confirmed || !sheetShown)
        co_return;
    if (isDeviceOnlyLoan(loan)) {
        showSnackBar(sheet, kivo::tr(state, QStringLiteral("loan_still_waiting_to_sync")));
        co_return;
    }
    // On the write road: it ends even if the sheet closes meanwhile; the
    // loan leaves the kept list of the business it was removed in.
    ConfirmedWrite write;
    write.path = loanVoidPath(jsonText(loan, QStringLiteral("id")));
    nameLostAnswer(write, QStringLiteral("lost_answer_void"));
    // The loan is captured by value because this can run after the sheet has closed. It uses the
    // scope it is handed, not the current one, and the final true makes the upsert take the loan
    // out.
    write.afterSent = [loan](AppState &app, const SessionScope &scope, const ApiResponse &) {
        upsertOfflineFinanceListItem(app, scope, kLoansPath, loan, true);
    };
    const QString business = currentScope(state).business();
    AppState *app = &state;
    // The write's outcome is of interest here only while the sheet is shown and the business is
    // the one the removal began in. The business name is a copy, so a later switch shows up as a
    // difference.
    const WriteWatcher watched = [sheetShown, app, business] { return sheetShown && currentScope(*app).business() == business; };
    // The write is moved away here, so its fields must not be read or set after this line.
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watched);
    const WriteOutcome outcome = co_await std::move(writing);
    // With the sheet gone or the business switched, no message is shown and onClosed is not called
    // from here; updating the kept list is left to afterSent.
    if (!watched())
        co_return;
    // After a refusal the sheet stays open with the loan still in it, and the server's own detail
    // is preferred over the general text.
    if (outcome.refused()) {
        showSnackBar(sheet, serverDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_remove_the_loan"))));
        co_return;
    }
    // When this returns true the sheet is not closed as removed, since the removal has no final
    // answer to announce.
    if (showHeldNotice(sheet, outcome))
        co_return;
    if (!sheetShown)
        co_return;
    // The window is fetched before the close: the snack bar needs a parent that stays when the
    // sheet goes.
    QWidget *window = sheet->window();
    // This result is a plain text, not a list from action(), so showLoanDetailSheet finds no "pay"
    // in it and starts no payment.
    BottomSheet::close(sheet, QStringLiteral("removed"));
    showSnackBar(window, kivo::tr(state, QStringLiteral("loan_removed")), 4000);
    if (onClosed)
        onClosed();
}

// The result a sheet closes with: the kind at position 0 and the loan's position at 1. For
// example, action("pay", 2) makes showBorrowerLoansSheet pay loans.at(2). The default of -1 means
// that no loan was picked from a list, and it fails the range checks there.
QVariant action(const QString &kind, int index = -1)
{
    return QVariantList{kind, index};
}

// The sheet's options: a given height, between the same bounds for every loan sheet.
BottomSheetOptions loanSheetOptions(double heightFraction)
{
    BottomSheetOptions options;
    options.heightFraction = heightFraction;
    options.minFraction = 0.45;
    options.maxFraction = 0.92;
    return options;
}

// The detail sheet's borrower, interest and figures of the loan.
void addLoanDetailFigures(QVBoxLayout *outer, QWidget *content, QWidget *context, AppState &state,
                          const QJsonObject &shown, const QString &currency)
{
    auto *name = nameLabel(jsonText(shown, QStringLiteral("borrower_name")), TextRole::Title, content);
    name->setObjectName(QStringLiteral("loanDetailName"));
    outer->addWidget(name);
    // A status that is absent or not a text is shown as "active".
    const QString borrowerStatus = shown.value(QStringLiteral("borrower_status")).isString()
        ? jsonText(shown, QStringLiteral("borrower_status"))
        : QStringLiteral("active");
    outer->addWidget(roleLabel(kivo::tr(state, QStringLiteral("borrower_status")) + QStringLiteral(": ") +
                                   shownKnownValue(screenLanguage(state), borrowerStatus) +
                                   QStringLiteral(" · ") + loanInterestLabel(context, shown),
                               TextRole::Subtitle, content));
    // The currency is captured by reference, which holds because this lambda is used only inside
    // this function and is never stored.
    const auto money = [&currency](const QJsonValue &value) { return formatMoney(currency, value); };
    outer->addWidget(detailRow(kivo::tr(state, QStringLiteral("loan_amount")), money(shown.value(QStringLiteral("principal"))),
                               QStringLiteral("loanDetailPrincipal"), content));
    const QJsonValue extra = shown.value(QStringLiteral("calculated_extra_cost"));
    // The row appears only for an amount above 0, so a loan with no extra cost gets no line of
    // zero.
    if (parseAmount(QJsonValue(loanValueText(extra))) > 0)
        outer->addWidget(detailRow(kivo::tr(state, QStringLiteral("other_agreed_loan_costs")), money(extra),
                                   QStringLiteral("loanDetailExtraCost"), content));
    outer->addWidget(detailRow(kivo::tr(state, QStringLiteral("loan_pay_each_time")), money(loanInstallmentAmount(shown)),
                               QStringLiteral("loanDetailInstalment"), content));
    // The timing is judged against the app's clock, not the system's, and is followed by the next
    // payment date or, without one, the due date.
    outer->addWidget(detailRow(kivo::tr(state, QStringLiteral("payment_status")),
                               loanPaymentTimingLabel(shown, state.clock().now().date(), state.languageProvider().state()) + QStringLiteral(" · ") +
                                   dateOrDue(shown),
                               QStringLiteral("loanDetailTiming"), content));
    outer->addWidget(detailRow(kivo::tr(state, QStringLiteral("remaining_balance")), money(shown.value(QStringLiteral("balance"))),
                               QStringLiteral("loanDetailBalance"), content));
    outer->addWidget(detailRow(kivo::tr(state, QStringLiteral("total_due")), money(shown.value(QStringLiteral("total_due"))),
                               QStringLiteral("loanDetailTotalDue"), content));
    outer->addWidget(detailRow(kivo::tr(state, QStringLiteral("amount_received")),
                               money(shown.value(QStringLiteral("amount_paid"))), QStringLiteral("loanDetailPaid"), content));
}

// The detail sheet's payments, newest first and numbered, or their absence.
void addLoanDetailPayments(QVBoxLayout *outer, QWidget *content, QWidget *context, AppState &state,
                           const QList<QJsonObject> &payments, const QString &currency)
{
    auto *heading = roleLabel(kivo::tr(state, QStringLiteral("loan_payment_history")), TextRole::Money, content);
    outer->addWidget(heading);
    if (payments.isEmpty()) {
        auto *none = roleLabel(kivo::tr(state, QStringLiteral("no_payments_yet")), TextRole::Caption, content);
        none->setObjectName(QStringLiteral("loanDetailNoPayments"));
        outer->addWidget(none);
    } else {
        QList<QJsonObject> numbered;
        // Numbers count down from the size: of three payments, the first row gets 3 and the last
        // gets 1. Nothing is sorted here, so the list must already come newest first for the
        // oldest to be number 1.
        for (int i = 0; i < payments.size(); ++i) {
            QJsonObject row = payments.at(i);
            row.insert(QStringLiteral("_number"), int(payments.size() - i));
            numbered.append(row);
        }
        // The tile builder keeps this bare pointer for its translations, so the context must live
        // as long as the model builds tiles.
        const QObject *lookup = context;
        // The currency is copied into the builder because tiles are made after this function has
        // returned. The model is a child of the content and is deleted with it.
        auto *model = new RecordListModel(
            [currency, lookup](const QJsonObject &row) {
                RecordTile tile;
                tile.badgeText = QString::number(jsonInt(row, QStringLiteral("_number")));
                tile.accent = theme::success;
                tile.title = formatMoney(currency, row.value(QStringLiteral("amount")));
                tile.addLine(trContext(lookup, QStringLiteral("payment_on_date"),
                                       {{QStringLiteral("date"), jsonText(row, QStringLiteral("payment_date"))}}));
                return tile;
            },
            content);
        model->setRows(numbered);
        RecordTileView *list = makeRecordTileView(model, QStringLiteral("loanDetailPayments"), content);
        list->setVaryingHeights();
        // The list takes the height left over by the figures; the minimum keeps some payments in
        // view when little is left.
        list->setMinimumHeight(120);
        outer->addWidget(list, 1);
    }
}

// Removal while nothing has been paid, then the payment.
void addLoanDetailButtons(QVBoxLayout *outer, QWidget *content, AppState &state, const QJsonObject &shown,
                          const QJsonObject &loan, const std::function<void()> &onClosed)
{
    auto *buttons = new QHBoxLayout;
    // The test reads the freshly loaded figures when there are any, so a payment made elsewhere
    // hides the button even if the listed loan still says 0.
    if (parseAmount(QJsonValue(loanValueText(shown.value(QStringLiteral("amount_paid"))))) <= 0) {
        auto *remove = makeOutlinedButton(kivo::tr(state, QStringLiteral("delete")), content, QStringLiteral("delete"));
        remove->setObjectName(QStringLiteral("loanDeleteButton"));
        // The loan and the callback are copied, as the click comes long after this function
        // returns. The state is held by reference and must outlive the sheet; the connection
        // itself ends with the content.
        QObject::connect(remove, &QPushButton::clicked, content, [content, &state, loan, onClosed] {
            runAction(content, voidLoan(content, state, loan, onClosed));
        });
        buttons->addWidget(remove);
    }
    auto *pay = makeFilledButton(kivo::tr(state, QStringLiteral("record_payment")), content, QStringLiteral("payments"));
    pay->setObjectName(QStringLiteral("loanPayButton"));
    // This only closes the sheet; showLoanDetailSheet starts the payment after it has read the
    // result.
    QObject::connect(pay, &QPushButton::clicked, content, [pay] { BottomSheet::close(pay, action(QStringLiteral("pay"))); });
    buttons->addWidget(pay, 1);
    outer->addLayout(buttons);
}

// The borrower's name, the count and balance of several loans, and the
// payment history button.
void addBorrowerLoansHeader(QVBoxLayout *outer, QWidget *content, AppState &state, const QList<QJsonObject> &loans,
                            const QJsonObject &summary, const QString &currency, const QString &borrowerName)
{
    outer->addWidget(nameLabel(borrowerName, TextRole::Title, content));
    // With a single loan this line would repeat the balance on its card, so it is left out.
    if (loans.size() > 1) {
        auto *count = roleLabel(trCount(state, QStringLiteral("active_loans_count"), loans.size()) +
                                    QStringLiteral(" · ") + kivo::tr(state, QStringLiteral("remaining_balance")) +
                                    QStringLiteral(": ") + formatMoney(currency, summary.value(QStringLiteral("balance"))),
                                TextRole::Caption, content);
        count->setObjectName(QStringLiteral("borrowerLoansCount"));
        outer->addWidget(count);
    }
    auto *history = makeOutlinedButton(kivo::tr(state, QStringLiteral("view_payment_history")), content,
                                       QStringLiteral("history"));
    history->setObjectName(QStringLiteral("viewPaymentHistoryButton"));
    QObject::connect(history, &QPushButton::clicked, content,
                     [history] { BottomSheet::close(history, action(QStringLiteral("history"))); });
    outer->addWidget(history);
}

// One card per loan; its button pays it, a click opens its detail.
void addBorrowerLoansList(QVBoxLayout *outer, QWidget *content, QWidget *context, AppState &state,
                          const QList<QJsonObject> &loans, const QString &currency)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < loans.size(); ++i) {
        QJsonObject row = loans.at(i);
        // Each copied row carries its position in the list, so that a click leads back to the
        // loan. The caller must keep the list in the same order until the sheet's result is read.
        row.insert(QStringLiteral("_index"), i);
        rows.append(row);
    }
    const QObject *lookup = context;
    const QString payLabel = kivo::tr(state, QStringLiteral("payment"));
    auto *model = new RecordListModel(
        [currency, lookup, payLabel](const QJsonObject &loan) {
            RecordTile tile;
            // Only the exact status "overdue" gives the warning icon and the error colours; the
            // due date is not compared with today here.
            const bool overdue = jsonText(loan, QStringLiteral("status")) == QLatin1String("overdue");
            tile.iconName = overdue ? QStringLiteral("warning") : QStringLiteral("receipt");
            if (overdue) {
                tile.accent = colorScheme().error;
                tile.tint = colorScheme().error;
            }
            tile.title = formatMoney(currency, loan.value(QStringLiteral("balance")));
            tile.addLine(loanInterestLabel(lookup, loan));
            tile.addLine(trContext(lookup, QStringLiteral("due_on_date"),
                                   {{QStringLiteral("date"), jsonText(loan, QStringLiteral("due_date"))}}) +
                         QStringLiteral(" · ") + shownKnownValue(screenLanguage(lookup), jsonText(loan, QStringLiteral("status"))));
            // Paid against total due: 40 received on a loan of 100 reads as 40 / 100, each in the
            // currency's format.
            tile.addLine(formatMoney(currency, loan.value(QStringLiteral("amount_paid"))) + QStringLiteral(" / ") +
                         formatMoney(currency, loan.value(QStringLiteral("total_due"))));
            tile.button.label = payLabel;
            tile.pending = jsonBool(loan, QStringLiteral("pending_offline"));
            return tile;
        },
        content);
    model->setRows(rows);
    RecordTileView *list = makeRecordTileView(model, QStringLiteral("borrowerLoansList"), content);
    list->setVaryingHeights();
    // The position comes from the record's "_index", not from the view's row number. The button
    // closes the sheet with "pay", while a click on the tile closes it with "detail".
    QObject::connect(list, &RecordTileView::buttonClicked, list, [list](const QModelIndex &index) {
        const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
        BottomSheet::close(list, action(QStringLiteral("pay"), jsonInt(row, QStringLiteral("_index"))));
    });
    QObject::connect(list, &QListView::clicked, list, [list](const QModelIndex &index) {
        const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
        BottomSheet::close(list, action(QStringLiteral("detail"), jsonInt(row, QStringLiteral("_index"))));
    });
    outer->addWidget(list, 1);
}

} // namespace

// Loads the loan and its payments first, then shows the sheet and waits for its result. Failed
// reads don't stop it: the listed loan is shown instead. onClosed runs however the sheet was
// closed, and onPay only after the pay button.
QCoro::Task<void> showLoanDetailSheet(QWidget *contextWidget, AppState &state, QJsonObject loan,
                                      std::function<void()> onPay, std::function<void()> onClosed)
{
    QWidget *context = contextWidget;
    const ScreenGuard contextGuard(context);
    const ScreenGuard::Ticket contextShown = contextGuard.ticket();
    const QString currency = state.currencyProvider.code();
    QJsonObject shown = loan;
    QList<QJsonObject> payments;
    // The server doesn't know a loan made on this device, so it is not asked; the given record is
    // shown as it stands.
    if (!isDeviceOnlyLoan(loan)) {
        try {
            const QString path = loanPath(jsonText(loan, QStringLiteral("id")));
            const ApiResponse answer = co_await state.api().get(path);
            if (answer.data.isObject()) {
                // Only the shown copy changes. The given loan is kept for reading the kept
                // payments and for the removal.
                shown = answer.data.toObject();
                payments = financeRows(shown.value(QStringLiteral("payments")));
            }
        } catch (...) {
            // The sheet shows the loan it was given.
            qCInfo(lcUi, "loan detail not reloaded; showing the listed loan");
        }
    }
    try {
        // If this throws, the assignment doesn't happen and the payments from the server's answer
        // stay in the list.
        payments = co_await loadLoanPayments(state, loan, payments);
    } catch (...) {
        qCInfo(lcUi, "kept finance entries unreadable; no payments shown");
    }
    // Asked before the content is built: the content has no parent until the sheet opens with it,
    // so leaving later would leave it without an owner.
    if (!contextShown)
        co_return;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loanDetailSheet"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 8, 16, 16);
    addLoanDetailFigures(outer, content, context, state, shown, currency);
    addLoanDetailPayments(outer, content, context, state, payments, currency);
    addLoanDetailButtons(outer, content, state, shown, loan, onClosed);
    const BottomSheetOptions options = loanSheetOptions(0.72);
    const QVariant result = co_await BottomSheet::open(context, content, options);
    // The caller hears of the close before a payment starts, so whatever it refreshes in onClosed
    // comes first.
    if (onClosed)
        onClosed();
    // A result that is no list becomes an empty one, and value(0) then gives an empty text, so
    // closing without a choice starts no payment.
    if (result.toList().value(0).toString() == QLatin1String("pay") && onPay)
        onPay();
}

// The loans are taken by value, so the positions written into the rows still fit the list when the
// sheet closes, even if the page has reloaded its own meanwhile.
QCoro::Task<void> showBorrowerLoansSheet(QWidget *contextWidget, AppState &state, QList<QJsonObject> loans,
                                         std::function<void(const QJsonObject &)> onPay,
                                         std::function<void()> onClosed)
{
    QWidget *context = contextWidget;
    const ScreenGuard contextGuard(context);
    const ScreenGuard::Ticket contextShown = contextGuard.ticket();
    if (!contextShown || loans.isEmpty())
        co_return;
    const QJsonObject summary = summarizeBorrowerLoans(loans);
    const QString currency = state.currencyProvider.code();
    const QString borrowerName = jsonText(summary, QStringLiteral("borrower_name"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("borrowerLoansSheet"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 8, 16, 16);
    addBorrowerLoansHeader(outer, content, state, loans, summary, currency, borrowerName);
    addBorrowerLoansList(outer, content, context, state, loans, currency);
    const BottomSheetOptions options = loanSheetOptions(0.75);
    const QVariant closedWith = co_await BottomSheet::open(context, content, options);
    const QVariantList result = closedWith.toList();
    // A close without an action gives an empty list and ends here, with neither callback called.
    if (!contextShown || result.isEmpty())
        co_return;
    const QString kind = result.value(0).toString();
    const int index = result.value(1).toInt();
    if (kind == QLatin1String("history")) {
        co_await showBorrowerPaymentHistorySheet(context, state, borrowerName, loans);
    } else if (kind == QLatin1String("pay") && index >= 0 && index < loans.size()) {
        if (onPay)
            onPay(loans.at(index));
    } else if (kind == QLatin1String("detail") && index >= 0 && index < loans.size()) {
        const QJsonObject loan = loans.at(index);
        // The detail sheet's onPay takes no argument, so the chosen loan is bound here; it is a
        // copy that the callback owns.
        std::function<void()> payThis = [onPay, loan] {
            if (onPay)
                onPay(loan);
        };
        co_await showLoanDetailSheet(context, state, loan, payThis, onClosed);
    }
}

} // namespace kivo
