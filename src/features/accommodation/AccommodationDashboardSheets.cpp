// The overview's two sheets: the detail sheet of one person and the cash
// history of a row's contract, with the reversal of a payment from it.
#include "features/accommodation/AccommodationDashboard.h"
#include "features/accommodation/AccommodationDashboardParts.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationDashboardRules.h"
#include "features/accommodation/ContractLedger.h"
#include "export/PlatformServices.h"
#include "ui/AppComponents.h"
#include "ui/DialogService.h"
#include "ui/ExportShare.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

namespace accdash {

// The sheet's widgets, shown again from a ledger after each reversal. Its
// guard's tickets go invalid once the sheet's content is gone.
struct LedgerSheet {
    // Null until ledgerSheetContent builds the sheet, so a LedgerSheet fresh from make_shared
    // counts as not shown.
    std::unique_ptr<ScreenGuard> guard;
    // The widget and model pointers below are not owned here: they are made under the sheet's
    // content widget and go with it. Follow them only after shown() has returned true.
    QLabel *total = nullptr;
    QLabel *none = nullptr;
    QLabel *monthsHeading = nullptr;
    RecordListModel *payments = nullptr;
    RecordTileView *paymentList = nullptr;
    RecordListModel *months = nullptr;
    RecordTileView *monthList = nullptr;
    // The whole ledger, not just the rows on view. The total line needs every payment, and once a
    // payment is removed the next one beyond the limit can move up into the list.
    QJsonObject ledger;
    // Asks the guard for a new ticket on each call, so the answer holds for this moment only. Ask
    // again after every co_await.
    bool shown() const { return guard && guard->ticket(); }
};

namespace {

// The detail sheet's intro and its grid of labelled lines.
QWidget *attentionContent(const QString &intro, const QList<DetailLine> &lines)
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel *introLabel = roleLabel(intro, TextRole::Subtitle, content);
    introLabel->setObjectName(QStringLiteral("attentionIntro"));
    introLabel->setWordWrap(true);
    column->addWidget(introLabel);
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 120);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < lines.size(); ++i) {
        const DetailLine &line = lines.at(i);
        QLabel *label = roleLabel(line.label, TextRole::Caption, content);
        // The number is the line's place in this list, not a fixed meaning: lines that do not
        // apply are left out, and those after them move up.
        label->setObjectName(QStringLiteral("attentionLabel%1").arg(i));
        label->setFixedWidth(120);
        label->setWordWrap(true);
        // Keeps a label level with the first line of its value when the value wraps over several
        // lines.
        grid->addWidget(label, i, 0, Qt::AlignTop);
        QLabel *value = styledLabel(QString(), line.bold ? theme::text::detailValueStrong : theme::text::detailValue,
                                    line.color.isValid() ? line.color : colorScheme().onSurface, content);
        value->setObjectName(QStringLiteral("attentionValue%1").arg(i));
        value->setWordWrap(true);
        value->setText(line.value);
        grid->addWidget(value, i, 1);
    }
    column->addLayout(grid);
    return content;
}

// The detail sheet's actions after "Close", each finishing the sheet with its answer.
void addAttentionActions(AppState &state, AppFormDialog *dialog, const QStringList &actions, const QString &openText)
{
    // The click comes after this function has returned, so the handler copies the dialog pointer
    // and the answer. The answer given to finish() is what dialog->run() hands back in
    // showAttentionDetails, which compares it with the same words.
    const auto answerWith = [dialog](QPushButton *button, const QString &answer) {
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer] { dialog->finish(answer); });
        dialog->addAction(button);
    };
    // The buttons are added in the order of the list, so attentionActions decides both which ones
    // appear and their order.
    for (const QString &action : actions) {
        if (action == QLatin1String("call")) {
            QPushButton *call = makeTextButton(kivo::tr(state, QStringLiteral("call")), nullptr, QStringLiteral("call"));
            call->setObjectName(QStringLiteral("attentionCall"));
            answerWith(call, action);
        } else if (action == QLatin1String("whatsapp")) {
            QPushButton *chat = makeTextButton(kivo::tr(state, QStringLiteral("whatsapp")), nullptr, QStringLiteral("chat"));
            chat->setObjectName(QStringLiteral("attentionWhatsApp"));
            answerWith(chat, action);
        } else if (action == QLatin1String("ledger")) {
            QPushButton *history = makeOutlinedButton(kivo::tr(state, QStringLiteral("cash_history")), nullptr,
                                                      QStringLiteral("payments"));
            history->setObjectName(QStringLiteral("attentionCashHistory"));
            answerWith(history, action);
        } else {
            // Taken for "tenancies", but also for any answer without a branch above: a new action
            // needs its own branch, or it shows up as a second open button.
            QPushButton *open = makeFilledButton(openText, nullptr, QStringLiteral("open_in_new"));
            open->setObjectName(QStringLiteral("attentionOpenContracts"));
            answerWith(open, action);
        }
    }
}

// The match is exact. An empty or unknown status falls through to the danger colour, just as
// "unpaid" does.
QColor monthStatusColor(const QString &status)
{
    if (status == QLatin1String("paid"))
        return theme::success;
    if (status == QLatin1String("partial"))
        return theme::warning;
    return theme::danger;
}

// Fills the widgets from sheet.ledger alone. It runs once before the dialog opens and again after
// each reversal, so whoever changes the ledger must call it for the change to be seen.
void showLedger(AppState &state, LedgerSheet &sheet, const QString &currency)
{
    // The sheet can be closed while a reversal still waits for the server. The struct is then
    // alive but its widget pointers are not, so nothing below may run.
    if (!sheet.shown())
        return;
    // The total takes the whole ledger while the list is cut to kLedgerPaymentsShown: with 15
    // payments the line counts 15 and the list holds 12 rows.
    sheet.total->setText(ledgerTotalLine(state, sheet.ledger, currency));
    const QList<QJsonObject> payments = ledgerRows(sheet.ledger, QStringLiteral("payments"), kLedgerPaymentsShown);
    sheet.none->setVisible(payments.isEmpty());
    // The rows are set before fitToRows, so that the view is fitted to the new rows and not to
    // those it held before.
    sheet.payments->setRows(payments);
    sheet.paymentList->setVisible(!payments.isEmpty());
    fitToRows(sheet.paymentList);
    const QList<QJsonObject> months = ledgerRows(sheet.ledger, QStringLiteral("months"), kLedgerMonthsShown);
    // Heading and list are hidden together, so a ledger without month rows leaves no heading
    // standing over nothing.
    sheet.monthsHeading->setVisible(!months.isEmpty());
    sheet.months->setRows(months);
    sheet.monthList->setVisible(!months.isEmpty());
    fitToRows(sheet.monthList);
}

RecordTile ledgerPaymentTile(const QString &code, const QString &language, const QJsonObject &payment)
{
    RecordTile tile;
    tile.badge = false;
    tile.title = formatMoney(code, payment.value(QStringLiteral("amount")));
    tile.subtitle = ledgerPaymentLine(payment, language);
    // Reversing needs the id, and reverseSheetPayment returns at once without one. A payment whose
    // id is missing or only spaces therefore gets no delete button.
    if (!ledgerPaymentId(payment).isEmpty()) {
        tile.button.iconName = QStringLiteral("delete");
        tile.button.look = TileButton::Look::Outlined;
        tile.accent = theme::danger;
    }
    return tile;
}

RecordTile ledgerMonthTile(const QString &language, const QJsonObject &month)
{
    RecordTile tile;
    tile.badge = false;
    tile.title = ledgerMonthText(month, language);
    // The stored status picks the colour and only the shown word goes through the language, so
    // "partial" keeps its warning colour whatever text stands for it.
    const QString status = valueText(month.value(QStringLiteral("status")));
    tile.trailing = shownKnownValue(language, status).toUpper();
    tile.trailingColor = monthStatusColor(status);
    return tile;
}

RecordTileView *ledgerList(RecordListModel *model, const QString &name, QWidget *content)
{
    RecordTileView *view = makeRecordTileView(model, name, content);
    view->setVaryingHeights();
    // The list has no vertical scroll bar of its own, which is why showLedger must fit its height
    // again after every change of rows.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

// The cash history's content: the total, the payments (each with its delete
// button) and the months it covers.
QWidget *ledgerSheetContent(AppState &state, LedgerSheet &sheet, const QString &code)
{
    auto *content = new QWidget();
    // Must exist before showLedger is called: without the guard shown() is false, and the sheet
    // would open with nothing filled in.
    sheet.guard = std::make_unique<ScreenGuard>(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    sheet.total = roleLabel(QString(), TextRole::Heading, content, colorScheme().onSurface);
    sheet.total->setObjectName(QStringLiteral("ledgerTotal"));
    sheet.total->setWordWrap(true);
    column->addWidget(sheet.total);
    sheet.none = roleLabel(kivo::tr(state, QStringLiteral("no_separate_cash_payments_found_yet")), TextRole::Subtitle, content);
    sheet.none->setObjectName(QStringLiteral("ledgerNoPayments"));
    column->addWidget(sheet.none);
    const QString language = screenLanguage(state);
    // The model keeps this function after the call has ended, so the currency code and language
    // are captured as copies. Both stay as they were when the sheet was built.
    sheet.payments = new RecordListModel(
        [code, language](const QJsonObject &payment) { return ledgerPaymentTile(code, language, payment); }, content);
    sheet.paymentList = ledgerList(sheet.payments, QStringLiteral("ledgerPayments"), content);
    sheet.paymentList->setToolTip(kivo::tr(state, QStringLiteral("delete_payment")));
    column->addWidget(sheet.paymentList);
    sheet.monthsHeading = styledLabel(kivo::tr(state, QStringLiteral("month_coverage")), theme::text::listHeading,
                                      colorScheme().onSurface, content);
    sheet.monthsHeading->setObjectName(QStringLiteral("ledgerMonthsHeading"));
    column->addWidget(sheet.monthsHeading);
    sheet.months = new RecordListModel([language](const QJsonObject &month) { return ledgerMonthTile(language, month); },
                                       content);
    sheet.monthList = ledgerList(sheet.months, QStringLiteral("ledgerMonths"), content);
    column->addWidget(sheet.monthList);
    return content;
}

} // namespace

} // namespace accdash

// ---- The detail sheet

QCoro::Task<void> AccommodationDashboard::showAttentionDetails(QJsonObject row, bool isOverdue, bool isUnpaid, bool isPartial)
{
    AppState &state = appState();
    // Taken before the first wait. After each co_await it tells whether the page is still there;
    // when it is not, neither members nor widgets may be touched.
    const ScreenGuard::Ticket ticket = pageTicket();
    const AttentionContact contact = attentionContact(row);
    // The sheet opens once the ledger read has ended; without a ledger it
    // leaves out the ledger's lines and says nothing.
    std::optional<QJsonObject> ledger;
    const QString id = valueText(row.value(QStringLiteral("id")));
    // A row without an id has no contract to read: the wait is skipped and the sheet opens without
    // the ledger's lines.
    if (!id.isEmpty()) {
        std::optional<QJsonObject> read;
        std::exception_ptr failure;
        // awaitSettled reports through the two pointers instead of throwing. Both locals live in
        // the coroutine's frame, so they stay valid while it is suspended.
        QCoro::Task<void> reading = accdash::awaitSettled(readContractLedger(state, id), &read, &failure);
        co_await std::move(reading);
        if (failure)
            qInfo("The overview's detail sheet opens without a cash history: %s", qPrintable(actionErrorText(failure)));
        ledger = read;
    }
    if (!ticket)
        co_return;

    QWidget *content = accdash::attentionContent(
        attentionIntro(state, row, isOverdue, isUnpaid, isPartial),
        attentionDetailLines(state, row, isOverdue, isUnpaid, ledger, currency(), m_hotelMode));
    const QString name = valueText(row.value(QStringLiteral("occupant_name")));
    auto *dialog = new AppFormDialog(name, m_hotelMode ? QStringLiteral("hotel") : QStringLiteral("person"), content, this);
    dialog->setObjectName(QStringLiteral("attentionSheet"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("close")));
    accdash::addAttentionActions(state, dialog, attentionActions(contact, m_hotelMode),
                                 modeText("open_bookings", "open_tenancies"));
    // The dialog has ended by the time an answer is handled, so the cash history or the contracts
    // open after this sheet and not on top of it.
    const QVariant answered = co_await dialog->run();
    const QString answer = answered.toString();
    // An empty answer means that none of the actions was chosen.
    if (answer.isEmpty() || !ticket)
        co_return;
    if (answer == QLatin1String("call") && !contact.phone.isEmpty()) {
        // The link carries the number's digits only; a link the system cannot open stays silent.
        const QUrl call = phoneCallUrl(contact.phone);
        // A stored phone can hold text yet no digit: "n/a" passes the check for an empty phone,
        // but phoneCallUrl gives an empty URL, which is not valid, and nothing is opened.
        if (call.isValid())
            ExportShareHost::of(this).platform().openUrl(call);
    } else if (answer == QLatin1String("whatsapp") && !contact.whatsApp.isEmpty()) {
        // The chat link holds the number's digits only, without a message.
        ExportShareHost::of(this).service().openWhatsAppChat(contact.whatsApp, QString());
    } else if (answer == QLatin1String("ledger")) {
        co_await showDashboardLedger(row);
    } else if (answer == QLatin1String("tenancies")) {
        co_await openContracts(row);
    }
}

// ---- The cash history sheet

QCoro::Task<void> AccommodationDashboard::showDashboardLedger(QJsonObject row)
{
    AppState &state = appState();
    const ScreenGuard::Ticket ticket = pageTicket();
    const QString contractId = valueText(row.value(QStringLiteral("id")));
    std::optional<QJsonObject> read;
    std::exception_ptr failure;
    QCoro::Task<void> reading = accdash::awaitSettled(readContractLedger(state, contractId), &read, &failure);
    co_await std::move(reading);
    if (!ticket)
        co_return;
    // Unlike the detail sheet, this one has nothing to show without a ledger, so the failure is
    // told and no dialog opens. The return also protects the reading of *read below.
    if (failure) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_load_cash_history"),
                                    {{QStringLiteral("error"), actionErrorText(failure)}}));
        co_return;
    }

    const QString code = currency();
    // Shared, because the click handler and each running reversal hold it too. A reversal that
    // outlasts the dialog can still write to the ledger, while the guard keeps it away from the
    // widgets.
    auto sheet = std::make_shared<accdash::LedgerSheet>();
    sheet->ledger = *read;
    QWidget *content = accdash::ledgerSheetContent(state, *sheet, code);
    // Comes after ledgerSheetContent, which creates the labels, models and guard that this call
    // fills and checks.
    accdash::showLedger(state, *sheet, code);

    const QString name = valueText(sheet->ledger.value(QStringLiteral("occupant_name")));
    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("cash_history_for_name"), {{QStringLiteral("name"), name}}),
                                     QStringLiteral("payments"), content, this);
    dialog->setObjectName(QStringLiteral("ledgerSheet"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("close")));
    // The dialog is the context object, so the connection ends with it and no click can reach the
    // handler afterwards.
    connect(sheet->paymentList, &RecordTileView::buttonClicked, dialog,
            [this, sheet, content, contractId, code](const QModelIndex &index) {
                // The record is copied out at once: showLedger replaces the rows after a reversal,
                // and the index would then no longer stand for this payment.
                const QJsonObject payment = index.data(RecordListModel::RecordRole).toJsonObject();
                // The handler cannot wait itself, so the reversal runs as its own task. That task
                // takes its arguments by value, since the handler returns before it is done.
                runAction(this, reverseSheetPayment(sheet, content, contractId, code, payment));
            });
    co_await dialog->run();
}

// Asks, then reverses one payment of the cash history and shows the sheet again.
QCoro::Task<void> AccommodationDashboard::reverseSheetPayment(std::shared_ptr<accdash::LedgerSheet> sheet,
                                                              QWidget *sheetContent, QString contractId, QString code,
                                                              QJsonObject payment)
{
    AppState &state = appState();
    const QString id = ledgerPaymentId(payment);
    if (id.isEmpty())
        co_return;
    // This is the page's ticket, not the sheet's: closing the sheet during the reversal does not
    // silence the outcome, which is still shown on the page.
    const ScreenGuard::Ticket ticket = pageTicket();
    const QString amount = formatMoney(code, payment.value(QStringLiteral("amount")));
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("delete_this_payment"));
    ask.message = kivo::tr(state, QStringLiteral("remove_amount_from_this_cash_history"), {{QStringLiteral("amount"), amount}});
    ask.confirmLabel = kivo::tr(state, QStringLiteral("delete_payment"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    // The question is asked from the sheet while that is open, otherwise from the page. The
    // sheet's content pointer may be used only when shown() is true.
    QWidget *asker = sheet->shown() ? sheetContent : static_cast<QWidget *>(this);
    const bool confirmed = co_await DialogService::of(asker).confirm(asker, ask);
    // Nothing has been sent or changed up to here, so a refusal needs no undoing.
    if (!confirmed || !ticket)
        co_return;
    QCoro::Task<LedgerReversal> reversing = reverseLedgerPayment(state, contractId, id, watchedBy(ticket));
    const LedgerReversal reversal = co_await std::move(reversing);
    if (!ticket)
        co_return;
    // Checked before the plain failure, so that a held write gets its own notice and not the error
    // message. The payment stays in the sheet.
    if (reversal.write.held()) {
        showHeldNotice(this, reversal.write);
        co_return;
    }
    // The flag, not the error text, decides here: a reversal that succeeded can also carry an
    // error, from reading the ledger again.
    if (!reversal.reversed) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_delete_payment_error"),
                                    {{QStringLiteral("error"), reversal.error}}));
        co_return;
    }
    // The server took the reversal: the payment leaves the sheet even when
    // the ledger could not be read again.
    sheet->ledger = reversal.ledger ? *reversal.ledger : ledgerWithoutPayment(sheet->ledger, id);
    // Does nothing when the sheet was closed in the meantime; the messages below still appear.
    accdash::showLedger(state, *sheet, code);
    showSnackBar(this, kivo::tr(state, QStringLiteral("payment_amount_deleted"), {{QStringLiteral("amount"), amount}}));
    // The deletion stands and only the reload failed, so this message follows the success message
    // instead of replacing it. The sheet then shows the old ledger less the deleted payment.
    if (!reversal.ledger)
        showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_reload_cash_history_error"),
                                    {{QStringLiteral("error"), reversal.error}}));
}

} // namespace kivo
