#include "features/finance/FinanceEntriesScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/finance/CollectionsBoard.h"
#include "features/finance/FinanceLocationRules.h"
#include "features/finance/TransactionApprovalAlerts.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "sync/FinanceSetupKeep.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/Chip.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/LendingWidgets.h"
#include "ui/Layouts.h"
#include "ui/LoanPayments.h"
#include "ui/PeriodChooser.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace kivo {

namespace {

const QString kAllBranches = QStringLiteral("all");
const QString kEntryIdPrefix = QStringLiteral("offline_entry_");

// The HTTP status of a refused write (none for a failure without an answer).
std::optional<int> refusalStatus(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        return error.status;
    } catch (const std::exception &error) {
        qCDebug(lcUi).noquote() << "finance entry write failed without an answer:" << error.what();
    }
    return std::nullopt;
}

void keepOldRemoved(AppState &state, const SessionScope &scope, const QJsonObject &entry);
QCoro::Task<bool> correctByReplacing(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject entry,
                                     QJsonObject body, WriteOutcome refused);

QString periodKeyOf(FinanceEntriesMode mode)
{
    return defaultLedgerPeriod(mode);
}

// Puts the server's answer (an entry) into the kept entries list of the
// session the write went under.
void keepAnsweredEntry(AppState &state, const SessionScope &scope, const ApiResponse &answer)
{
    const QJsonObject entry = answer.data.toObject();
    if (!valueText(entry.value(QStringLiteral("id"))).isEmpty())
        keepFinanceListItems(state, scope, {{kFinanceEntriesPath, entry}});
}

// The entry dialog's fields (new, edit, fee or penalty).
struct EntryFormFields {
    bool withType = false;
    bool withDescription = true;
    bool withDate = true;
    QString categoryHint;
    QString personLabel;
};

AppForm *entryForm(AppState &state, QWidget *page, const QString &title, const QString &confirmLabel,
                   const EntryFormFields &fields, const QList<EntryTypeOption> &types, const QStringList &suggestions,
                   const std::optional<QJsonObject> &entry)
{
    auto *form = new AppForm(title, QStringLiteral("receipt_long"), page, confirmLabel);
    form->setObjectName(QStringLiteral("financeEntryForm"));
    if (fields.withType) {
        std::vector<FormChoice> choices;
        for (const EntryTypeOption &option : types)
            choices.push_back(FormChoice{option.type, kivo::tr(state, option.labelKey), {}});
        form->addPicker(QStringLiteral("entryType"), kivo::tr(state, QStringLiteral("entry_type")), choices,
                        types.front().type);
    }
    FieldRules category;
    category.helper = fields.withDescription ? kivo::tr(state, QStringLiteral("pick_saved_category_or_write_new"))
                                             : fields.categoryHint;
    AppDecoratedField *categoryField =
        form->addText(QStringLiteral("entryCategory"), kivo::tr(state, QStringLiteral("category")),
                      entry ? shownFinanceCategory(screenLanguage(state), jsonText(*entry, QStringLiteral("category"))) : QString(), category);
    if (auto *edit = qobject_cast<QLineEdit *>(categoryField->editor()); edit && !fields.categoryHint.isEmpty())
        edit->setPlaceholderText(fields.categoryHint);
    if (!suggestions.isEmpty()) {
        auto *chips = new QWidget;
        chips->setObjectName(QStringLiteral("entryCategoryChips"));
        auto *flow = new FlowLayout(chips, 6, 4);
        auto *edit = qobject_cast<QLineEdit *>(categoryField->editor());
        for (const QString &suggestion : suggestions) {
            const QString text = shownFinanceCategory(screenLanguage(state), suggestion);
            auto *chip = new Chip(Chip::Kind::Action, text, chips);
            chip->setObjectName(QStringLiteral("entryCategoryChip"));
            flow->addWidget(chip);
            if (edit)
                QObject::connect(chip, &QAbstractButton::clicked, edit, [edit, text] { edit->setText(text); });
        }
        form->addRow(chips);
    }
    if (fields.withDescription)
        form->addText(QStringLiteral("entryDescription"), kivo::tr(state, QStringLiteral("description")),
                      entry ? jsonText(*entry, QStringLiteral("description")) : QString());
    form->addText(QStringLiteral("entryPerson"), fields.personLabel,
                  entry ? jsonText(*entry, QStringLiteral("person_name")) : QString());
    form->addMoney(QStringLiteral("entryAmount"), kivo::tr(state, QStringLiteral("amount")),
                   entry ? valueNumberStrict(entry->value(QStringLiteral("amount"))) : std::nullopt);
    if (fields.withDate) {
        QDate date = state.clock().now().date();
        if (entry) {
            const QDate written = entryCalendarDate(entry->value(QStringLiteral("entry_date")));
            if (written.isValid())
                date = written;
        }
        form->addDate(QStringLiteral("entryDate"), kivo::tr(state, QStringLiteral("date")), date);
        form->setDateBounds(QStringLiteral("entryDate"), QDate(2020, 1, 1), QDate(2040, 1, 1));
    }
    // A blank category or an amount not above zero is refused before anything is sent.
    const QString refusal = kivo::tr(state, QStringLiteral("enter_category_and_amount_above_zero"));
    form->setFormCheck([form, refusal] {
        return entryIsRecordable(form->text(QStringLiteral("entryCategory")), form->money(QStringLiteral("entryAmount")))
            ? QString()
            : refusal;
    });
    return form;
}

EntryInput entryInputOf(AppForm *form, const QString &entryType, const QDate &today)
{
    EntryInput input;
    input.entryType = entryType;
    input.category = storedFinanceCategory(screenLanguage(form), form->text(QStringLiteral("entryCategory")));
    input.description = form->field(QStringLiteral("entryDescription")) ? form->text(QStringLiteral("entryDescription"))
                                                                        : QString();
    input.person = form->text(QStringLiteral("entryPerson"));
    input.amount = form->money(QStringLiteral("entryAmount"));
    input.date = form->field(QStringLiteral("entryDate")) ? form->date(QStringLiteral("entryDate")) : today;
    return input;
}

} // namespace

FinanceEntriesScreen::FinanceEntriesScreen(AppState &state, QString businessType, FinanceEntriesMode mode, QWidget *parent)
    : ListPage(state, parent), m_businessType(std::move(businessType)), m_mode(mode)
{
    setObjectName(QStringLiteral("FinanceEntriesScreen"));
    setSearchVisible(false);
    const QString none = kivo::tr(state, QStringLiteral("record_your_first_money_activity"));
    setEmptyTexts(none, none);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    if (m_businessType == QLatin1String("microfinance")) {
        auto *branchRow = new QHBoxLayout;
        branchRow->addWidget(new IconLabel(QStringLiteral("location_on"), 20, theme::accent, header));
        branchRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("branch")), TextRole::Body, header));
        m_branch = new QComboBox(header);
        m_branch->setObjectName(QStringLiteral("financeBranchSelector"));
        m_branch->addItem(kivo::tr(state, QStringLiteral("all_branches")), kAllBranches);
        branchRow->addWidget(m_branch, 1);
        headerLayout->addLayout(branchRow);
        connect(m_branch, &QComboBox::activated, this, [this](int index) {
            const QString value = m_branch->itemData(index).toString();
            setSelectedLocationId(value == kAllBranches ? std::nullopt : std::optional<QString>(value));
            reload();
        });
        runInBackground(this, loadBranches(), "finance branches for the ledger");
    }
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("financePeriodBar");
    period.periodKey = periodKeyOf(m_mode);
    // The custom range starts as the last 30 days: today and 29 days back.
    period.customDays = 30;
    period.offeredDays = [](const QDate &) { return DateRange{QDate(2020, 1, 1), QDate(2040, 1, 1)}; };
    m_period = new PeriodChooser(state, this, period);
    headerLayout->addWidget(m_period->bar());
    // Every period reads the same kept list: a switch cuts the list read last
    // instead of reading (and refreshing) it again.
    connect(m_period, &PeriodChooser::changed, this, [this] {
        m_periodSwitch = m_keptRead;
        reload();
    });
    if (m_mode != FinanceEntriesMode::all) {
        QLabel *title = roleLabel(kivo::tr(state, m_mode == FinanceEntriesMode::expenses ? QStringLiteral("expenses")
                                                                                        : QStringLiteral("collections")),
                                  TextRole::Title, header);
        title->setObjectName(QStringLiteral("financeLedgerTitle"));
        title->setVisible(!showsBoard()); // the board has its own title
        headerLayout->addWidget(title);
    }
    m_approvalCard = new TransactionApprovalAlerts(state, [this] { reload(); }, header);
    headerLayout->addWidget(m_approvalCard);
    setFilterBar(header);
    if (m_mode == FinanceEntriesMode::expenses)
        setApprovalModule(QStringLiteral("expenses"));

    auto *footer = new QWidget(this);
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(12, 4, 12, 8);
    buttons->addStretch(1);
    if (showsBoard()) {
        m_board = new CollectionsBoard(state, contentArea());
        contentLayout()->addWidget(m_board, 1);
        listView()->setVisible(false);
        QPushButton *fee = makeOutlinedButton(kivo::tr(state, QStringLiteral("record_fee_penalty")), footer,
                                              QStringLiteral("receipt"));
        fee->setObjectName(QStringLiteral("recordFeePenaltyButton"));
        fee->setToolTip(kivo::tr(state, QStringLiteral("record_fee_penalty")));
        buttons->addWidget(fee);
        connect(fee, &QPushButton::clicked, this, [this] { runAction(this, addFeeOrPenalty()); });
        QPushButton *repay = makeFilledButton(kivo::tr(state, QStringLiteral("record_repayment")), footer,
                                              QStringLiteral("payments"));
        repay->setObjectName(QStringLiteral("recordRepaymentButton"));
        buttons->addWidget(repay);
        connect(repay, &QPushButton::clicked, this, [this] { runAction(this, addEntry()); });
        connect(m_board, &CollectionsBoard::collectRequested, this, [this](const QList<QJsonObject> &loans) {
            runAction(this, [](FinanceEntriesScreen *page, QList<QJsonObject> group) -> QCoro::Task<void> {
                const ScreenGuard::Ticket ticket = page->pageTicket();
                const bool saved = co_await recordLoanPayment(page, page->appState(), group.front(), group);
                if (saved && ticket)
                    page->reload();
            }(this, loans));
        });
        connect(m_board, &CollectionsBoard::historyRequested, this,
                [this](const QString &name, const QList<QJsonObject> &loans) {
                    runAction(this, showBorrowerPaymentHistorySheet(
                                        this, appState(), name,
                                        loans.isEmpty() ? std::nullopt : std::optional<QList<QJsonObject>>(loans)));
                });
    } else {
        QPushButton *record = makeFilledButton(kivo::tr(state, QStringLiteral("record_entry")), footer, QStringLiteral("add"));
        record->setObjectName(QStringLiteral("recordEntryButton"));
        buttons->addWidget(record);
        connect(record, &QPushButton::clicked, this, [this] { runAction(this, addEntry()); });
    }
    setFooter(footer);

    // A row with a person line is taller than one without: each row takes
    // its own height, never the first row's.
    if (auto *view = qobject_cast<RecordTileView *>(listView()))
        view->setVaryingHeights();

    // A click on a row, or its button, opens the row's menu.
    connect(this, &ListPage::rowActivated, this, [this](const QJsonObject &row) { openRowMenu(row, QCursor::pos()); });
    if (auto *view = qobject_cast<RecordTileView *>(listView()))
        connect(view, &RecordTileView::buttonClicked, this, [this, view](const QModelIndex &index) {
            openRowMenu(index.data(RecordListModel::RecordRole).toJsonObject(),
                        view->viewport()->mapToGlobal(view->buttonRect(index).bottomLeft()));
        });
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { listView()->viewport()->update(); });
    watchRevision(state.syncRevisionProvider);
}

std::optional<QString> FinanceEntriesScreen::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

void FinanceEntriesScreen::setSelectedLocationId(const std::optional<QString> &branchId)
{
    appState().financeBranchFilterProvider.set(branchId);
}

QCoro::Task<void> FinanceEntriesScreen::loadBranches()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QList<QJsonObject> branches = co_await loadLendingList(appState(), kFinanceLocationsPath);
    if (!ticket)
        co_return;
    for (const QJsonObject &branch : branches)
        m_branch->addItem(jsonText(branch, QStringLiteral("name")), valueText(branch.value(QStringLiteral("id"))));
    const std::optional<QString> chosen = selectedLocationId();
    // A chosen branch that no longer exists (deleted on the server) gives
    // way to all branches, and the list is read again for them.
    const std::optional<QString> kept = branchFilterAmong(chosen, branches);
    if (kept != chosen) {
        m_branch->setCurrentIndex(0);
        setSelectedLocationId(kept);
        // After the constructor: the branches may be known before the page is whole.
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
        co_return;
    }
    const int at = m_branch->findData(chosen ? *chosen : kAllBranches);
    if (at >= 0)
        m_branch->setCurrentIndex(at);
}

QCoro::Task<QList<QJsonObject>> FinanceEntriesScreen::loadRows()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const QueryParams noQuery;
    QList<QJsonObject> kept;
    if (std::exchange(m_periodSwitch, false)) {
        kept = m_kept;
    } else {
        m_keptRead = false;
        kept = co_await loadOfflineList(state, kFinanceEntriesPath, noQuery, true);
        if (!ticket)
            co_return QList<QJsonObject>();
        m_kept = kept;
        m_keptRead = true;
    }
    const std::optional<QString> branch = selectedLocationId();
    const ListPeriod &period = m_period->period();
    const LocalDateRange days = periodLocalDateRange(state.clock(), period.key, period.customStartTime(), period.customEndTime());
    const LedgerFilter filter{m_mode, allowedEntryTypes(m_mode, m_businessType), branch, days};
    QList<QJsonObject> rows = ledgerRows(kept, filter);
    if (showsBoard()) {
        const QList<QJsonObject> loans = co_await loadLendingList(state, kLoansPath);
        if (!ticket)
            co_return QList<QJsonObject>();
        m_activeLoans = activeLoansOf(loans, branch);
    }
    co_return rows;
}

void FinanceEntriesScreen::rowsLoaded()
{
    if (m_branch) {
        const std::optional<QString> chosen = selectedLocationId();
        const int at = m_branch->findData(chosen ? *chosen : kAllBranches);
        if (at >= 0)
            m_branch->setCurrentIndex(at);
    }
    if (m_board) {
        listView()->setVisible(false);
        m_board->show(entries(), m_activeLoans, appState().clock().now().date());
        return;
    }
    ListPage::rowsLoaded();
}

RecordTile FinanceEntriesScreen::present(const QJsonObject &row) const
{
    const bool in = isMoneyInEntry(jsonText(row, QStringLiteral("entry_type")));
    RecordTile tile;
    tile.title = shownFinanceCategory(screenLanguage(appState()), jsonText(row, QStringLiteral("category")));
    tile.subtitle = jsonText(row, QStringLiteral("entry_date")) + QStringLiteral(" \u2022 ")
        + jsonText(row, QStringLiteral("description"));
    const QJsonValue person = row.value(QStringLiteral("person_name"));
    if (!person.isNull() && !person.isUndefined() && !valueText(person).isEmpty())
        tile.addLine(valueText(person));
    tile.iconName = in ? QStringLiteral("south_west") : QStringLiteral("north_east");
    tile.accent = in ? theme::success : theme::danger;
    tile.trailing = (in ? QStringLiteral("+ ") : QStringLiteral("- "))
        + formatMoney(appState().currencyProvider.code(), row.value(QStringLiteral("amount")));
    tile.trailingColor = in ? theme::success : theme::danger;
    tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
    // A loan repayment is changed from its loan: no button.
    if (entryEditableInLedger(row))
        tile.button.iconName = QStringLiteral("more_vert");
    return tile;
}

QMenu *FinanceEntriesScreen::openRowMenu(const QJsonObject &row, const QPoint &globalPos)
{
    if (!entryEditableInLedger(row))
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("entryRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("edit"))));
    edit->setObjectName(QStringLiteral("entryEditAction"));
    connect(edit, &QAction::triggered, this, [this, row] { runAction(this, editEntry(row)); });
    QAction *remove = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("delete"))));
    remove->setObjectName(QStringLiteral("entryDeleteAction"));
    connect(remove, &QAction::triggered, this, [this, row] { runAction(this, deleteEntry(row)); });
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<QStringList> FinanceEntriesScreen::categorySuggestions()
{
    AppState &state = appState();
    const QString businessType = m_businessType; // the page may close while the reads wait
    QStringList setup;
    QStringList used;
    std::optional<QJsonObject> answer;
    try {
        // A setup still waiting on the device for the server is the newest.
        answer = pendingFinanceSetup(state);
    } catch (...) {
        qCDebug(lcUi).noquote() << "finance setup waiting on the device not read:" << kivo::failureText(std::current_exception());
    }
    // Both reads start at once: a silent server holds the form once, not twice.
    const QString setupPath = kFinanceSetupPath;
    const QString entriesPath = kFinanceEntriesPath;
    std::optional<QCoro::Task<std::optional<QJsonObject>>> setupRead;
    if (!answer)
        setupRead.emplace(loadOfflineJson(state, setupPath));
    QCoro::Task<QList<QJsonObject>> usedRead = loadOfflineList(state, entriesPath);
    try {
        if (setupRead) {
            const std::optional<QJsonObject> read = co_await std::move(*setupRead);
            answer = read;
        }
        if (answer) {
            for (const QJsonValue &value : answer->value(QStringLiteral("entry_categories")).toArray())
                setup.append(valueText(value));
        }
    } catch (...) {
        // The defaults and the used categories are offered all the same.
        qCDebug(lcUi).noquote() << "finance setup categories not read:" << kivo::failureText(std::current_exception());
    }
    try {
        const QList<QJsonObject> kept = co_await std::move(usedRead);
        for (const QJsonObject &entry : kept)
            used.append(jsonText(entry, QStringLiteral("category")));
    } catch (...) {
        qCDebug(lcUi).noquote() << "used categories not read:" << kivo::failureText(std::current_exception());
    }
    co_return entryCategorySuggestions(financeCategoryDefaults(businessType), setup, used);
}

QCoro::Task<void> FinanceEntriesScreen::addEntry()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (showsBoard()) {
        const bool collected = co_await startSmartCollection(this, state, selectedLocationId());
        if (collected && ticket)
            reload();
        co_return;
    }
    const QList<EntryTypeOption> types = recordableEntryTypes(m_mode, m_businessType);
    if (types.isEmpty())
        co_return;
    const QStringList suggestions = co_await categorySuggestions();
    if (!ticket)
        co_return;
    EntryFormFields fields;
    fields.withType = true;
    fields.categoryHint = m_businessType == QLatin1String("custom") ? kivo::tr(state, QStringLiteral("category_hint")) : QString();
    fields.personLabel = kivo::tr(state, QStringLiteral("person_member_donor_optional"));
    AppForm *form = entryForm(state, this, kivo::tr(state, QStringLiteral("record_money_activity")),
                              kivo::tr(state, QStringLiteral("save_entry")), fields, types, suggestions, std::nullopt);
    AppState *statePtr = &state;
    const std::optional<QString> branch = selectedLocationId();
    const QString firstType = types.front().type;
    FormWriteBuild build = [form, statePtr, branch, firstType]() -> std::optional<ConfirmedWrite> {
        QString type = form->pickerValue(QStringLiteral("entryType"));
        if (type.isEmpty())
            type = firstType;
        const QJsonObject body = newEntryBody(entryInputOf(form, type, statePtr->clock().now().date()), branch);
        ConfirmedWrite write;
        write.operationId = newOperationId();
        write.path = kFinanceEntriesPath;
        write.body = ApiBody(body);
        write.afterSent = keepAnsweredEntry;
        // Without the server: the entry is queued for the push (its body
        // without id) and shown at once under its device id.
        const QString id = kEntryIdPrefix + newUuidV4();
        QJsonObject row = body;
        row.insert(QStringLiteral("id"), id);
        row.insert(QStringLiteral("pending_offline"), true);
        write.keep = [kept = LendingKeep{QStringLiteral("finance_entry"), id, body, {{kFinanceEntriesPath, row}}}](
                         DeviceKeep &keep) { return keepLendingWrite(keep, kept); };
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, watchedBy(ticket), std::move(build));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!ticket || !outcome)
        co_return;
    if (outcome->kept()) {
        reload();
        showSnackBar(this, kivo::tr(state, QStringLiteral("transaction_saved_offline")), 4000);
        co_return;
    }
    if (showServerChange(this, *outcome, kivo::tr(state, QStringLiteral("could_not_save_entry"))))
        reload();
}

QCoro::Task<void> FinanceEntriesScreen::addFeeOrPenalty()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    EntryFormFields fields;
    fields.withDescription = false;
    fields.withDate = false;
    fields.categoryHint = kivo::tr(state, QStringLiteral("entry_fees_penalties"));
    fields.personLabel = kivo::tr(state, QStringLiteral("person_member_donor_optional"));
    AppForm *form = entryForm(state, this, kivo::tr(state, QStringLiteral("record_fee_penalty")),
                              kivo::tr(state, QStringLiteral("save_entry")), fields, {}, {}, std::nullopt);
    AppState *statePtr = &state;
    const std::optional<QString> branch = selectedLocationId();
    FormWriteBuild build = [form, statePtr, branch]() -> std::optional<ConfirmedWrite> {
        const QJsonObject body =
            newEntryBody(entryInputOf(form, QStringLiteral("income"), statePtr->clock().now().date()), branch);
        ConfirmedWrite write; // online only: no device copy
        write.operationId = newOperationId();
        write.path = kFinanceEntriesPath;
        write.body = ApiBody(body);
        write.afterSent = keepAnsweredEntry;
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, watchedBy(ticket), std::move(build));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!ticket || !outcome)
        co_return;
    if (outcome->refused()) {
        showSnackBar(this, serverDetailOr(outcome->failure, kivo::tr(state, QStringLiteral("could_not_save_entry"))));
        co_return;
    }
    if (showServerChange(this, *outcome, kivo::tr(state, QStringLiteral("could_not_save_entry"))))
        reload();
}

QCoro::Task<void> FinanceEntriesScreen::editEntry(QJsonObject entry)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!entryEditableInLedger(entry))
        co_return;
    // Never sent to the server by its device id.
    if (waitsToSync(entry)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("entry_still_waiting_to_sync")));
        co_return;
    }
    const QStringList suggestions = co_await categorySuggestions();
    if (!ticket)
        co_return;
    EntryFormFields fields;
    fields.personLabel = kivo::tr(state, QStringLiteral("person_member_optional"));
    AppForm *form = entryForm(state, this, kivo::tr(state, QStringLiteral("edit_transaction")),
                              kivo::tr(state, QStringLiteral("save_changes")), fields, {}, suggestions, entry);
    AppState *statePtr = &state;
    const QString id = valueText(entry.value(QStringLiteral("id")));
    const QString type = jsonText(entry, QStringLiteral("entry_type"));
    auto sentBody = std::make_shared<QJsonObject>();
    FormWriteBuild build = [form, statePtr, id, type, sentBody]() -> std::optional<ConfirmedWrite> {
        *sentBody = editedEntryBody(entryInputOf(form, type, statePtr->clock().now().date()));
        ConfirmedWrite write; // corrections need the server
        write.operationId = newOperationId();
        write.method = QStringLiteral("PUT");
        write.path = financeEntryPath(id);
        write.body = ApiBody(*sentBody);
        write.afterSent = keepAnsweredEntry;
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, watchedBy(ticket), std::move(build));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!outcome)
        co_return;
    const std::optional<int> status = outcome->refused() ? refusalStatus(outcome->failure) : std::nullopt;
    if (status == 404 || status == 405) {
        // A server without the correction route: the entry is replaced.
        QCoro::Task<bool> replacing = correctByReplacing(this, state, ticket, entry, *sentBody, *outcome);
        const bool replaced = co_await std::move(replacing);
        if (replaced && ticket)
            reload();
        co_return;
    }
    if (!ticket)
        co_return;
    if (outcome->refused()) {
        showSnackBar(this, serverDetailOr(outcome->failure, kivo::tr(state, QStringLiteral("could_not_update_transaction"))));
        co_return;
    }
    if (showServerChange(this, *outcome, kivo::tr(state, QStringLiteral("could_not_update_transaction"))))
        reload();
}

namespace {

// Takes an entry the server no longer has out of the kept list.
void keepOldRemoved(AppState &state, const SessionScope &scope, const QJsonObject &entry)
{
    upsertOfflineFinanceListItem(state, scope, kFinanceEntriesPath, entry, true);
    state.notifyLocalDataChanged(true);
}

// A correction on a server without the correction route: the corrected entry
// is recorded anew (with the old one's branch), then the old one removed. It
// runs to its end when the page has closed; the page is touched only while
// its ticket holds. True when the page should reload.
QCoro::Task<bool> correctByReplacing(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject entry,
                                     QJsonObject body, WriteOutcome refused)
{
    // The new entry keeps the old one's branch.
    if (entry.contains(QStringLiteral("location_id")) && !entry.value(QStringLiteral("location_id")).isNull())
        body.insert(QStringLiteral("location_id"), entry.value(QStringLiteral("location_id")));
    ConfirmedWrite post;
    post.operationId = newOperationId();
    post.path = kFinanceEntriesPath;
    post.body = ApiBody(body);
    post.afterSent = keepAnsweredEntry;
    post.scope = refused.scope;
    post.client = refused.client;
    QCoro::Task<WriteOutcome> posting = state.writes().run(std::move(post), watchedBy(ticket));
    const WriteOutcome created = co_await std::move(posting);
    if (!created.sent()) {
        if (ticket && !showHeldNotice(page, created))
            showSnackBar(page, serverDetailOr(created.failure, kivo::tr(state, QStringLiteral("could_not_update_transaction"))));
        co_return false;
    }
    ConfirmedWrite removal;
    removal.operationId = newOperationId();
    removal.method = QStringLiteral("DELETE");
    removal.path = financeEntryPath(valueText(entry.value(QStringLiteral("id"))));
    removal.scope = created.scope;
    removal.client = created.client;
    removal.afterSent = [entry](AppState &s, const SessionScope &scope, const ApiResponse &) {
        upsertOfflineFinanceListItem(s, scope, kFinanceEntriesPath, entry, true);
    };
    QCoro::Task<WriteOutcome> removing = state.writes().run(std::move(removal), watchedBy(ticket));
    const WriteOutcome removed = co_await std::move(removing);
    if (removed.refused() && refusalStatus(removed.failure) == 404)
        keepOldRemoved(state, removed.scope, entry);
    if (!ticket)
        co_return false;
    // The new entry is kept whatever became of the old one.
    if (removed.refused() && refusalStatus(removed.failure) != 404)
        showSnackBar(page, kivo::tr(state, QStringLiteral("old_entry_not_removed")));
    else if (removed.held())
        showHeldNotice(page, removed);
    co_return true;
}

} // namespace

QCoro::Task<void> FinanceEntriesScreen::deleteEntry(QJsonObject entry)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!entryEditableInLedger(entry)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("loan_repayments_cannot_be_deleted_here")), 4000);
        co_return;
    }
    if (waitsToSync(entry)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("entry_still_waiting_to_sync")));
        co_return;
    }
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("delete"));
    ask.message = kivo::tr(state, QStringLiteral("entry_removed_from_reports_notice"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("delete"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write; // removals need the server
    write.operationId = newOperationId();
    write.method = QStringLiteral("DELETE");
    write.path = financeEntryPath(valueText(entry.value(QStringLiteral("id"))));
    // Taken out of the kept list only once the server took it: a held
    // removal leaves the entry, whether or not the ledger is still open.
    write.afterSent = [entry](AppState &s, const SessionScope &scope, const ApiResponse &) {
        upsertOfflineFinanceListItem(s, scope, kFinanceEntriesPath, entry, true);
    };
    QCoro::Task<WriteOutcome> removing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(removing);
    // Already gone on the server (another device removed it): gone here too, silently.
    if (outcome.refused() && refusalStatus(outcome.failure) == 404) {
        keepOldRemoved(state, outcome.scope, entry);
        if (ticket)
            reload();
        co_return;
    }
    if (!ticket)
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, serverDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_save_entry"))));
        co_return;
    }
    if (showServerChange(this, outcome, kivo::tr(state, QStringLiteral("could_not_save_entry"))))
        reload();
}

} // namespace kivo
