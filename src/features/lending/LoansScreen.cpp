/*
 * Shows loans as one card per borrower and lets the user open, pay, create and configure them.
 * Loading fills an unfiltered list, which is grouped, narrowed to the chosen branch and handed to
 * a list model; a branch or currency change repeats only that last step. The branch choice lives
 * in the app state, not in the screen. User actions are coroutines that take a page ticket first
 * and test it after waiting, before they touch the page again. A new loan's form is read afresh
 * for each preview and for the write, so both work from the same input.
 */
#include "features/lending/LoansScreen.h"

#include "net/ApiPaths.h"
#include "ui/LendingWidgets.h"
#include "ui/LoanPayments.h"
#include "core/LoanRules.h"
#include "features/lending/LoanSheets.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "core/LoanArithmetic.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ComboFit.h"
#include "sync/LoanOfflineBuilders.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kivo {

namespace {

// Stands for "no branch filter" as the combo's item data only; everywhere else that state is an
// empty optional, and the two are converted where the combo is read or set.
const QString kAllBranches = QStringLiteral("all");

QString language(AppState &state)
{
    return state.languageProvider().state();
}

// Gives the text key for the label of the cycles field. Months are the fallback, so an empty or
// unlisted period also gets the months label.
QString cyclesLabelKey(const QString &period)
{
    if (period == QLatin1String("daily"))
        return QStringLiteral("number_of_days");
    if (period == QLatin1String("weekly"))
        return QStringLiteral("number_of_weeks");
    if (period == QLatin1String("quarterly"))
        return QStringLiteral("number_of_quarters");
    return QStringLiteral("number_of_months");
}

// The new loan's write: sent on the write road; without a connection it is
// kept on this device (the kept loan and its queued creation, under the
// write's operation id). A loan for a borrower made offline is only kept:
// only the push knows the server's id of that borrower, so the loan waits in
// the queue behind the borrower's creation. No principal, no write.
std::optional<ConfirmedWrite> newLoanWrite(const NewLoanInput &input)
{
    // Written as a negated comparison so that a principal that is not a number would be turned
    // away as well as zero and negative ones.
    if (!(parseAmount(QJsonValue(input.principal)) > 0))
        return std::nullopt;
    const QJsonObject body = newLoanBody(input);
    ConfirmedWrite write;
    // Chosen here, before anything is sent, because the kept loan's id is built from it: the row
    // on the device and the queued write can then be matched.
    write.operationId = newOperationId();
    LendingKeep kept;
    kept.entityType = QStringLiteral("loan");
    kept.entityId = QStringLiteral("offline_loan_") + write.operationId;
    kept.payload = body;
    // The row for the kept loans list is built from the same body that is sent or queued, with the
    // total the form's preview showed, so the list agrees with what the user confirmed.
    kept.listItems = {{kLoansPath, offlineLoanRow(body, input.borrower, kept.entityId, newLoanPreview(input).total)}};
    // Captures a copy, since the function runs after this one has returned.
    write.keep = [kept](DeviceKeep &keep) { return keepLendingWrite(keep, kept); };
    // For a borrower known only to this device, path, body and afterSent stay unset and the write
    // carries nothing but its keep function.
    if (!isDeviceOnlyBorrower(input.borrower)) {
        write.path = kLoansPath;
        write.body = ApiBody(body);
        // Puts the row from the server's answer into the kept loans list, so that a list read from
        // the device includes the new loan too.
        write.afterSent = [](AppState &app, const SessionScope &scope, const ApiResponse &answer) {
            keepFinanceListItems(app, scope, {{kLoansPath, answer.data.toObject()}});
        };
    }
    return write;
}

// Collects the form's current values, mostly as typed text; amounts are parsed by those who use
// them. It serves both the preview and the write, and needs every field named here to be on the
// form already.
NewLoanInput readNewLoan(const AppForm *form, const QList<QJsonObject> &borrowers)
{
    NewLoanInput input;
    const QString borrowerId = form->pickerValue(QStringLiteral("loanBorrower"));
    // The first borrower is the fallback when no id matches the picker. With an empty list,
    // value(0) gives an empty object instead of failing.
    input.borrower = borrowers.value(0);
    for (const QJsonObject &borrower : borrowers) {
        if (valueText(borrower.value(QStringLiteral("id"))) == borrowerId) {
            input.borrower = borrower;
            break;
        }
    }
    input.principal = form->text(QStringLiteral("loanPrincipal"));
    input.interestRate = form->text(QStringLiteral("loanInterestRate"));
    input.taxRate = form->text(QStringLiteral("loanTaxRate"));
    input.extraCost = form->text(QStringLiteral("loanExtraCost"));
    input.extraCostRate = form->text(QStringLiteral("loanExtraCostRate"));
    input.cycles = form->text(QStringLiteral("loanCycles"));
    input.disbursed = form->date(QStringLiteral("loanDisbursedDate"));
    input.returnDate = form->date(QStringLiteral("loanReturnDate"));
    const QString method = form->pickerValue(QStringLiteral("loanInterestMethod"));
    // An empty picker falls back to the value the form opens with. The same holds for period and
    // basis below, so these defaults and those in addNewLoanFields must change together.
    input.interestMethod = method.isEmpty() ? QStringLiteral("flat") : method;
    const QString period = form->pickerValue(QStringLiteral("loanPeriod"));
    input.period = period.isEmpty() ? QStringLiteral("monthly") : period;
    const QString basis = form->pickerValue(QStringLiteral("loanInterestBasis"));
    input.basis = basis.isEmpty() ? QStringLiteral("whole_loan") : basis;
    return input;
}

// The new-loan form's fields, from the borrower to the other cost's rate.
void addNewLoanFields(AppForm *form, AppState &state, const QList<QJsonObject> &borrowers)
{
    auto *hint = roleLabel(kivo::tr(state, QStringLiteral("manage_borrowers_before_loans")), TextRole::Caption);
    hint->setWordWrap(true);
    form->addWidget(hint);
    std::vector<FormChoice> people;
    for (const QJsonObject &borrower : borrowers)
        people.push_back({valueText(borrower.value(QStringLiteral("id"))), borrowerChoiceLabel(borrower), {}});
    // front() needs at least one borrower; addLoan returns before building the form when there is
    // none.
    form->addPicker(QStringLiteral("loanBorrower"), kivo::tr(state, QStringLiteral("choose_registered_borrower")), people,
                    people.front().value);
    form->addMoney(QStringLiteral("loanPrincipal"), kivo::tr(state, QStringLiteral("loan_amount")));
    // The first text of each choice is the value readNewLoan passes on and must stay as it is; the
    // second is the translated label.
    const std::vector<FormChoice> bases{
        {QStringLiteral("per_period"), kivo::tr(state, QStringLiteral("interest_per_period")), {}},
        {QStringLiteral("whole_loan"), kivo::tr(state, QStringLiteral("interest_whole_loan")), {}}};
    form->addPicker(QStringLiteral("loanInterestBasis"), kivo::tr(state, QStringLiteral("interest_rate_type")), bases,
                    QStringLiteral("whole_loan"));
    // Shared by the three percentage fields: interest, tax and the other cost's rate.
    FieldRules percent;
    percent.helper = QStringLiteral("%");
    form->addText(QStringLiteral("loanInterestRate"), kivo::tr(state, QStringLiteral("interest_rate")), QStringLiteral("0"),
                  percent);
    const std::vector<FormChoice> periods{
        {QStringLiteral("daily"), kivo::tr(state, QStringLiteral("daily")), {}},
        {QStringLiteral("weekly"), kivo::tr(state, QStringLiteral("weekly")), {}},
        {QStringLiteral("monthly"), kivo::tr(state, QStringLiteral("monthly")), {}},
        {QStringLiteral("quarterly"), kivo::tr(state, QStringLiteral("quarterly")), {}},
        {QStringLiteral("one_time"), kivo::tr(state, QStringLiteral("one_payment_on_due_date")), {}}};
    form->addPicker(QStringLiteral("loanPeriod"), kivo::tr(state, QStringLiteral("repayment_period")), periods,
                    QStringLiteral("monthly"));
    // The label matches the period the picker opens with. A later change of period relabels this
    // field from wireNewLoanPreview.
    form->addText(QStringLiteral("loanCycles"), kivo::tr(state, cyclesLabelKey(QStringLiteral("monthly"))), QStringLiteral("1"));
    const std::vector<FormChoice> methods{{QStringLiteral("flat"), kivo::tr(state, QStringLiteral("flat_interest")), {}}};
    form->addPicker(QStringLiteral("loanInterestMethod"), kivo::tr(state, QStringLiteral("interest_method")), methods,
                    QStringLiteral("flat"));
    form->addText(QStringLiteral("loanTaxRate"), kivo::tr(state, QStringLiteral("tax_on_interest")), QStringLiteral("0"), percent);
    FieldRules extraCost;
    extraCost.helper = kivo::tr(state, QStringLiteral("for_processing_administration_or_another_agreed_cost"));
    form->addMoney(QStringLiteral("loanExtraCost"), kivo::tr(state, QStringLiteral("other_loan_cost_fixed_amount")), 0.0,
                   extraCost);
    form->addText(QStringLiteral("loanExtraCostRate"), kivo::tr(state, QStringLiteral("other_loan_cost_percent_of_amount_borrowed")),
                  QStringLiteral("0"), percent);
}

// The running total and per-payment figures shown under the cost fields.
struct NewLoanPreviewLabels {
    // These pointers are not owned here: the labels are children of the preview widget placed in
    // the form.
    QLabel *total = nullptr;
    QLabel *each = nullptr;
    // Said when the loan is more than the money available for lending.
    QLabel *beyond = nullptr;
    // Empty means the available money is not known, in which case no notice is shown. That differs
    // from a known zero, which every positive principal above the rounding margin exceeds.
    std::optional<double> available;
};

// Creates the labels empty. They get their text from wireNewLoanPreview, and the caller may fill
// in the available money before that.
NewLoanPreviewLabels addNewLoanPreview(AppForm *form)
{
    auto *preview = new QWidget;
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 4, 0, 4);
    auto *total = roleLabel(QString(), TextRole::Money, preview);
    total->setObjectName(QStringLiteral("loanPreviewTotal"));
    auto *each = roleLabel(QString(), TextRole::Body, preview);
    each->setObjectName(QStringLiteral("loanPreviewPerPayment"));
    auto *beyond = roleLabel(QString(), TextRole::Caption, preview, theme::warning);
    beyond->setObjectName(QStringLiteral("loanPreviewBeyondAvailable"));
    beyond->setWordWrap(true);
    // Hidden until the first preview has compared the principal with the available money.
    beyond->hide();
    previewLayout->addWidget(total);
    previewLayout->addWidget(each);
    previewLayout->addWidget(beyond);
    form->addWidget(preview);
    return {total, each, beyond, std::nullopt};
}

// The disbursement and agreed return dates (a monthly loan of one period).
void addNewLoanDates(AppForm *form, AppState &state)
{
    // Today comes from the app's clock, so the opening dates follow that clock and not a direct
    // read of the system's.
    const QDate today = state.clock().now().date();
    FieldRules disbursedRules;
    disbursedRules.firstDate = QDate(2020, 1, 1);
    disbursedRules.lastDate = QDate(2100, 1, 1);
    form->addDate(QStringLiteral("loanDisbursedDate"), kivo::tr(state, QStringLiteral("disbursement_date")), today,
                  disbursedRules);
    FieldRules returnRules;
    // The earliest return is the day after the opening disbursement date. When that date is
    // changed, wireNewLoanPreview moves this bound along.
    returnRules.firstDate = today.addDays(1);
    returnRules.lastDate = QDate(2100, 1, 1);
    // Monthly and 1 repeat the opening values of the period and cycles fields, so that the three
    // agree before the user changes anything.
    form->addDate(QStringLiteral("loanReturnDate"), kivo::tr(state, QStringLiteral("agreed_return_date")),
                  agreedReturnDate(today, QStringLiteral("monthly"), 1), returnRules);
}

// Keeps the cycles label, the return date and the preview in step with the
// fields, and fills the preview once.
void wireNewLoanPreview(AppForm *form, AppState &state, const QList<QJsonObject> &borrowers,
                        NewLoanPreviewLabels labels)
{
    // Copied out one by one because the lambda below captures them by value and lives on after
    // this function, when the parameter is gone.
    QLabel *total = labels.total;
    QLabel *each = labels.each;
    QLabel *beyond = labels.beyond;
    const std::optional<double> available = labels.available;
    const QString currency = state.currencyProvider.code();
    // Reads the whole form again on each run instead of tracking single fields. The state is held
    // by reference and so must outlive the form; the borrowers and the currency code are copies
    // taken when the form opens.
    const auto updatePreview = [form, borrowers, total, each, beyond, available, &state, currency] {
        const NewLoanInput input = readNewLoan(form, borrowers);
        const LoanPreview figures = newLoanPreview(input);
        // Lending more than the money set aside for it is allowed, but never
        // without a word.
        const double principal = parseAmount(QJsonValue(input.principal));
        // The half cent absorbs rounding noise. With 1000 available, 1000.004 passes without a
        // notice, while 1000.01 is above 1000.005 and shows it. The notice does not stop the loan.
        const bool over = available && principal > 0 && principal > *available + 0.005;
        beyond->setVisible(over);
        beyond->setText(over ? kivo::tr(state, QStringLiteral("this_loan_is_more_than_the_money_available_for_lending_money"),
                                        {{QStringLiteral("money"), formatMoney(currency, *available)}})
                             : QString());
        total->setText(kivo::tr(state, QStringLiteral("total_due")) + QStringLiteral(": ") + formatMoney(currency, figures.total));
        // The rounding of the payments is taken by the last, so that they
        // come to the total: say so when the last differs.
        QString eachText = kivo::tr(state, QStringLiteral("loan_pay_each_time")) + QStringLiteral(": ") +
                           formatMoney(currency, figures.eachPaid);
        // Compared in whole cents, as shown to the user: 33.331 and 33.334 both become 3333 and
        // add nothing, while 33.33 and 33.34 become 3333 and 3334 and add the last payment.
        if (std::llround(figures.lastPaid * 100) != std::llround(figures.eachPaid * 100))
            eachText += QStringLiteral(" · ") + kivo::tr(state, QStringLiteral("last_payment_money"),
                                                          {{QStringLiteral("money"), formatMoney(currency, figures.lastPaid)}});
        each->setText(eachText);
    };
    // The form is also the connection's context object, so the lambda is disconnected when the
    // form is destroyed and cannot run on deleted labels.
    QObject::connect(form, &AppForm::fieldChanged, form, [form, updatePreview, &state](const QString &name) {
        const QString period = form->pickerValue(QStringLiteral("loanPeriod"));
        const QDate disbursed = form->date(QStringLiteral("loanDisbursedDate"));
        // A new period or number of cycles recalculates the return date from the disbursement date
        // and replaces one picked by hand. A change of the disbursement date is handled more
        // gently below.
        if (name == QLatin1String("loanPeriod") || name == QLatin1String("loanCycles")) {
            if (name == QLatin1String("loanPeriod"))
                form->field(QStringLiteral("loanCycles"))->setLabel(kivo::tr(state, cyclesLabelKey(period)));
            const int cycles = loanCyclesFromText(form->text(QStringLiteral("loanCycles")));
            form->setDate(QStringLiteral("loanReturnDate"), agreedReturnDate(disbursed, period, cycles));
        } else if (name == QLatin1String("loanDisbursedDate")) {
            // The return date stays after the disbursement, and its picker opens inside its range.
            form->setDateBounds(QStringLiteral("loanReturnDate"), disbursed.addDays(1), QDate(2100, 1, 1));
            const QDate returnDate = form->date(QStringLiteral("loanReturnDate"));
            const QDate kept = returnDateAfterDisbursement(disbursed, returnDate);
            // Written back only when it had to move, so a return date that still fits the new
            // disbursement date stays as the user chose it.
            if (kept != returnDate)
                form->setDate(QStringLiteral("loanReturnDate"), kept);
        }
        // Runs for every field, after the dates above have been adjusted, so the figures are
        // worked out from the final values.
        updatePreview();
    });
    // The first fill reads all fields, the return date included, so the dates must have been added
    // to the form before this function is called.
    updatePreview();
}

} // namespace

LoansScreen::LoansScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("LoansScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);

    // The alerts are the page's child: their callback never outlives it.
    // They, the title and the branch stay above the loans in every state.
    m_approvals = new ModuleApprovalAlerts(state, QStringLiteral("loans"), [this] { reload(); });
    setHeader(m_approvals);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("loans_and_repayments")), TextRole::Title, header), 1);
    auto *settings = new QToolButton(header);
    settings->setObjectName(QStringLiteral("loanSettingsButton"));
    settings->setIcon(materialIcon(QStringLiteral("tune"), theme::accentText));
    settings->setToolTip(kivo::tr(state, QStringLiteral("penalties_and_reminders")));
    settings->setAutoRaise(true);
    connect(settings, &QToolButton::clicked, this, [this] { runAction(this, configurePenalties()); });
    titleRow->addWidget(settings);
    headerLayout->addLayout(titleRow);
    auto *intro = roleLabel(kivo::tr(state, QStringLiteral("disburse_loans_track_agreed_return_dates_interest_tax_and_payments")),
                            TextRole::Body, header);
    intro->setWordWrap(true);
    headerLayout->addWidget(intro);
    auto *hint = roleLabel(kivo::tr(state, QStringLiteral("manage_borrowers_before_loans")), TextRole::Caption, header);
    hint->setWordWrap(true);
    headerLayout->addWidget(hint);

    auto *branchRow = new QHBoxLayout;
    auto *pin = new QLabel(header);
    pin->setPixmap(materialIconPixmap(QStringLiteral("location_on"), 18, theme::accentText));
    branchRow->addWidget(pin);
    branchRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("branch")), TextRole::Body, header));
    m_branch = new QComboBox(header);
    m_branch->setObjectName(QStringLiteral("loanBranchSelector"));
    keepComboInPlace(m_branch);
    // The only entry until loadBranches adds the others, so the filter can be cleared even when no
    // branch could be listed.
    m_branch->addItem(kivo::tr(state, QStringLiteral("all_branches")), kAllBranches);
    branchRow->addWidget(m_branch, 1);
    headerLayout->addLayout(branchRow);
    setHeader(header);
    // activated is emitted for a choice by the user, not for setCurrentIndex, so showGroups can
    // set the combo without coming back here.
    connect(m_branch, &QComboBox::activated, this, [this](int index) {
        const QString value = m_branch->itemData(index).toString();
        setSelectedLocationId(value == kAllBranches ? std::nullopt : std::optional<QString>(value));
    });

    // A borrower's card: the loans' icon (a warning on a pale red card when
    // overdue), the name with the number of loans, their lines and Payment.
    const QString payLabel = kivo::tr(state, QStringLiteral("payment"));
    // The count is filled with a literal %1, which leaves a place in the translated text. tileAt
    // puts each card's number there, so the translation is looked up once.
    const QString loansWord = kivo::tr(state, QStringLiteral("loan_count_label"), {{QStringLiteral("count"), QStringLiteral("%1")}});
    m_model = new LoanCardModel(payLabel, loansWord, this);
    m_list = makeRecordTileView(m_model, QStringLiteral("loanCards"), contentArea());
    m_list->setVaryingHeights();
    layout->addWidget(m_list, 1);
    // Payment on a card starts with the borrower's first loan and passes the whole group along as
    // its siblings. An empty group means the row no longer exists.
    connect(m_list, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        const QList<QJsonObject> group = m_model->loansAt(index.row());
        if (!group.isEmpty())
            runAction(this, pay(group.first(), group));
    });
    const auto open = [this](const QModelIndex &index) {
        openGroup(m_model->loansAt(index.row()));
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);

    m_newLoan = makeFilledButton(kivo::tr(state, QStringLiteral("new_loan")), this, QStringLiteral("add"));
    m_newLoan->setObjectName(QStringLiteral("newLoanButton"));
    connect(m_newLoan, &QPushButton::clicked, this, [this] { runAction(this, addLoan()); });
    addToolbarWidget(m_newLoan);

    watchRevision(state.syncRevisionProvider);
    // The filter is shared through the app state, so a change made outside this screen has to
    // regroup the cards here too.
    connect(&state.financeBranchFilterProvider, &ProviderBase::changed, this, [this] { showGroups(); });
    // Amounts are formatted into the card rows when these are built, so a new currency needs new
    // rows but no new load.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { showGroups(); });
    // Started once, here, and not from load(): loadBranches appends to the combo, and a second run
    // would list each branch twice.
    runInBackground(this, loadBranches(), "finance branches for the loans screen");
}

// Empty means all branches.
std::optional<QString> LoansScreen::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

void LoansScreen::setSelectedLocationId(const std::optional<QString> &branchId)
{
    appState().financeBranchFilterProvider.set(branchId);
    showGroups();
}

QCoro::Task<void> LoansScreen::loadBranches()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QList<QJsonObject> branches = co_await loadLendingList(appState(), kFinanceLocationsPath);
    // The page may have gone away during the wait, so the ticket is tested before any member is
    // used. The other coroutines here follow the same rule.
    if (!ticket)
        co_return;
    for (const QJsonObject &branch : branches)
        m_branch->addItem(jsonText(branch, QStringLiteral("name")), valueText(branch.value(QStringLiteral("id"))));
    // A branch already chosen in the app state could not be selected while its entry was missing;
    // this run finds it and brings the combo in line.
    showGroups();
}

QCoro::Task<void> LoansScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    // A Refresh asks the server; other loads answer from the kept list and
    // refresh it behind.
    QCoro::Task<QList<QJsonObject>> read =
        refreshAsked() ? loadOfflineListBlocking(appState(), kLoansPath) : loadLendingList(appState(), kLoansPath);
    QList<QJsonObject> loans = co_await std::move(read);
    if (!ticket)
        co_return;
    // Kept for all branches, unfiltered. That lets showGroups switch branch without a load and
    // tell "no loans at all" from "none in this branch".
    m_loans = std::move(loans);
    showGroups();
}

// Rebuilds everything visible from m_loans, the branch filter and the currency. It loads nothing
// and can be called at any time, also before the first load has ended.
void LoansScreen::showGroups()
{
    const std::optional<QString> branch = selectedLocationId();
    const int at = m_branch->findData(branch ? *branch : kAllBranches);
    // findData gives -1 for a branch not in the combo, as before the branches have loaded. The
    // combo is then left alone, yet the cards below are still filtered by that branch.
    if (at >= 0)
        m_branch->setCurrentIndex(at);
    m_model->setCards(borrowerCardRows(language(appState()), appState().currencyProvider.code(), m_loans, branch));
    if (m_loans.isEmpty())
        setEmpty(kivo::tr(appState(), QStringLiteral("no_loans_yet_add_a_borrower_and_disburse_the_first_loan")));
    else if (m_model->cards().isEmpty())
        // Loans exist, none in the chosen branch: say why the list is empty.
        setEmpty(kivo::tr(appState(), QStringLiteral("no_loans_in_this_branch_choose_all_branches_to_see_every_loan")));
    else
        clearEmpty();
}

// Taken from the model's cards, so the groups follow the branch filter and stand in the order of
// the cards.
QList<QList<QJsonObject>> LoansScreen::shownGroups() const
{
    QList<QList<QJsonObject>> groups;
    for (const BorrowerCardRow &card : m_model->cards())
        groups.append(card.loans);
    return groups;
}

// A borrower with one loan goes straight to its detail sheet; with more, to the sheet that lists
// them. A payment from the detail sheet names no siblings, one from the list passes the whole
// group.
void LoansScreen::openGroup(const QList<QJsonObject> &group)
{
    if (group.isEmpty())
        return;
    const ScreenGuard::Ticket ticket = pageTicket();
    // The sheets keep these callbacks and run them later, so each carries its own copy of the
    // ticket and does nothing once the page is gone.
    const auto refresh = [this, ticket] {
        if (ticket)
            reload();
    };
    if (group.size() > 1) {
        auto onPay = [this, ticket, group](const QJsonObject &loan) {
            if (ticket)
                runAction(this, pay(loan, group));
        };
        runAction(this, showBorrowerLoansSheet(this, appState(), group, onPay, refresh));
    } else {
        const QJsonObject loan = group.first();
        auto onPay = [this, ticket, loan] {
            if (ticket)
                runAction(this, pay(loan, std::nullopt));
        };
        runAction(this, showLoanDetailSheet(this, appState(), loan, onPay, refresh));
    }
}

// Takes the loan and its siblings by value: they live in the coroutine's frame, whereas references
// to a click handler's locals would dangle after the first wait.
QCoro::Task<void> LoansScreen::pay(QJsonObject loan, std::optional<QList<QJsonObject>> siblings)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // Named before the await: a temporary in a co_await expression is destroyed twice by GCC 12.
    const WriteWatcher watched = watchedBy(ticket);
    QCoro::Task<bool> paying = recordLoanPayment(this, appState(), loan, siblings, watched);
    const bool recorded = co_await std::move(paying);
    // Reloads only after a recorded payment; a payment that was not recorded leaves the list as it
    // is.
    if (recorded && ticket)
        reload();
}

// Loads the borrowers, builds the form, waits for its write and then refreshes the list. The
// fields, the preview and the dates have to be added before the preview is wired, because wiring
// reads them all.
QCoro::Task<void> LoansScreen::addLoan()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QList<QJsonObject> borrowers = co_await loadLendingList(state, kBorrowersPath);
    if (!ticket)
        co_return;
    // Also protects addNewLoanFields, which takes the first borrower as the opening choice.
    if (borrowers.isEmpty()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("register_a_borrower_first_then_issue_their_loan")));
        co_return;
    }

    auto *form = new AppForm(kivo::tr(state, QStringLiteral("disburse_a_loan")), QStringLiteral("account_balance"), this,
                             kivo::tr(state, QStringLiteral("disburse_loan")));
    form->setObjectName(QStringLiteral("newLoanForm"));
    addNewLoanFields(form, state, borrowers);
    // Must have its available money set before wireNewLoanPreview, which copies the value; a later
    // change would not reach the preview.
    NewLoanPreviewLabels labels = addNewLoanPreview(form);
    // The money available for lending as the kept lists give it (none when
    // nothing is kept: then nothing is said).
    if (const std::optional<QJsonObject> figures =
            buildMicrofinanceDashboardFromCache(state, selectedLocationId(), QStringLiteral("all")))
        labels.available = parseAmount(figures->value(QStringLiteral("available_for_lending")));
    addNewLoanDates(form, state);
    wireNewLoanPreview(form, state, borrowers, labels);

    // The form waits, its confirm disabled, until the write has ended; a
    // refusal stays in the form.
    FormWriteBuild build = [form, borrowers] { return newLoanWrite(readNewLoan(form, borrowers)); };
    // Prefers the server's own explanation, with the general text as the fallback.
    FormRefusalText refusalText = [&state](std::exception_ptr failure) {
        return serverDetailOr(failure, kivo::tr(state, QStringLiteral("could_not_create_loan")));
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        form->runWrite(state, watchedBy(ticket), std::move(build), std::move(refusalText));
    const std::optional<WriteOutcome> written = co_await std::move(running);
    // The order matters: the ticket comes first because the page may be gone, and the result is
    // tested for a value before it is dereferenced for the held notice.
    if (!ticket || !written || showHeldNotice(this, *written))
        co_return;
    // Neither sent nor kept means no loan was created, so there is nothing to reload or announce.
    if (!written->sent() && !written->kept())
        co_return;
    reload();
    state.notifyLocalDataChanged(true);
    // The two outcomes get different words, so that a loan waiting on this device is not reported
    // as disbursed.
    if (written->sent())
        showSnackBar(this, kivo::tr(state, QStringLiteral("loan_disbursed_and_borrower_balance_created")));
    else
        showKeptOnDevice(this);
}

// Reads the current settings, offers two of them in a dialog and writes the result back. Each wait
// is followed by a ticket test, and a failed read ends here with a message instead of opening a
// form with empty values.
QCoro::Task<void> LoansScreen::configurePenalties()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Declared outside the try block so that the answer can be used after it; every path past the
    // catch has it set.
    std::optional<ApiResponse> answer;
    try {
        answer = co_await state.api().get(kLoanSettingsPath);
    } catch (...) {
        if (ticket)
            showSnackBar(this, apiFailureDetail(std::current_exception()));
        co_return;
    }
    if (!ticket)
        co_return;
    if (!answer->data.isObject()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_load_loan_settings")));
        co_return;
    }
    const QJsonObject settings = answer->data.toObject();
    FormRequest request;
    request.title = kivo::tr(state, QStringLiteral("penalties_and_reminders"));
    request.iconName = QStringLiteral("tune");
    request.message = kivo::tr(
        state, QStringLiteral("set_penalty_to_0_when_your_business_does_not_charge_late_penalties_penalties_are_a_rule_for_owner_re"));
    FormFieldRequest penalty;
    penalty.label = kivo::tr(state, QStringLiteral("late_penalty_rate"));
    penalty.initial = loanSettingFieldText(settings.value(QStringLiteral("late_penalty_rate")));
    FormFieldRequest reminder;
    reminder.label = kivo::tr(state, QStringLiteral("reminder_days_before_due_date"));
    reminder.initial = loanSettingFieldText(settings.value(QStringLiteral("loan_due_reminder_days")));
    // The order fixes the meaning of the typed values: at(0) below is the penalty rate and at(1)
    // the reminder days.
    request.fields = {penalty, reminder};
    request.confirmLabel = kivo::tr(state, QStringLiteral("save"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    DialogService &dialogs = DialogService::of(this);
    const std::optional<QStringList> typed = co_await dialogs.form(this, request);
    // No value means the dialog gave no answer. The size test guards the at(1) below.
    if (!ticket || !typed || typed->size() < 2)
        co_return;
    // The loaded settings are passed in together with the two typed texts, so the body is built
    // with the current values at hand.
    const QJsonObject body = loanSettingsBody(settings, typed->at(0), typed->at(1));
    // Unlike a new loan, this write is given no keep function and no operation id of its own.
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kLoanSettingsPath;
    write.body = ApiBody(body);
    QCoro::Task<WriteOutcome> saving = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome saved = co_await std::move(saving);
    if (!ticket || showHeldNotice(this, saved))
        co_return;
    if (saved.refused()) {
        showSnackBar(this, writeRefusedText(this, saved));
        co_return;
    }
    showSnackBar(this, kivo::tr(state, QStringLiteral("penalty_and_reminder_rules_saved")));
}

LoanCardModel::LoanCardModel(QString payLabel, QString loansWord, QObject *parent)
    : QAbstractListModel(parent), m_payLabel(std::move(payLabel)), m_loansWord(std::move(loansWord))
{
}

// The cards are replaced between the begin and end calls, as views must not see the rows change
// unannounced. A reset also makes earlier indexes invalid, so none should be stored across it.
void LoanCardModel::setCards(QList<BorrowerCardRow> cards)
{
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

// A row outside the list gives an empty group, which the click handlers take as nothing to do.
QList<QJsonObject> LoanCardModel::loansAt(int row) const
{
    return row >= 0 && row < m_cards.size() ? m_cards.at(row).loans : QList<QJsonObject>();
}

RecordTile LoanCardModel::tileAt(int row) const
{
    if (row < 0 || row >= m_cards.size())
        return {};
    const BorrowerCardRow &card = m_cards.at(row);
    RecordTile tile;
    tile.iconName = card.texts.overdue ? QStringLiteral("warning") : QStringLiteral("account_balance");
    // Accent and tint are set only for an overdue card; the others keep the tile's default
    // colours.
    if (card.texts.overdue) {
        tile.accent = colorScheme().error;
        tile.tint = colorScheme().error;
    }
    tile.title = card.texts.name;
    // A single loan gets no chip. The text is copied first because replace() changes the string it
    // is called on, and the %1 must remain for the next card: with 3 loans, "%1 loans" becomes "3
    // loans" in the copy only.
    if (card.texts.loanCount > 1)
        tile.chips.append(TileChip{QString(m_loansWord).replace(QStringLiteral("%1"), QString::number(card.texts.loanCount)), {}});
    for (const QString &line : card.texts.lines)
        tile.addLine(line);
    tile.button.label = m_payLabel;
    tile.pending = card.pending;
    return tile;
}

int LoanCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a card, and cards have no rows beneath them.
    return parent.isValid() ? 0 : static_cast<int>(m_cards.size());
}

Qt::ItemFlags LoanCardModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant LoanCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Screen readers get the borrower's name, the same text as the display role, since the
        // rest of the card is only in the tile.
        return m_cards.at(index.row()).texts.name;
    case RecordListModel::TileRole:
        return QVariant::fromValue(tileAt(index.row()));
    case RecordListModel::RowKeyRole: {
        // A borrower's card is the loans it gathers.
        QStringList ids;
        for (const QJsonObject &loan : m_cards.at(index.row()).loans)
            ids.append(valueText(loan.value(QStringLiteral("id"))));
        // Loans 4 and 9 give the key "4,9". The key therefore changes when the borrower gains or
        // loses a loan in the shown branch, or when their order changes.
        return ids.join(QLatin1Char(','));
    }
    default:
        return {};
    }
}

} // namespace kivo
