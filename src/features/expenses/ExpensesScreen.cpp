#include "features/expenses/ExpensesScreen.h"

#include "core/Approvals.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/Periods.h"
#include "core/TextLookup.h"
#include "features/expenses/ExpenseRules.h"
#include "features/purchases/ServerChange.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/FilterBars.h"
#include "ui/MoneyPageHeader.h"
#include "ui/MyActivityPerformance.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

namespace {

// The property choice of a general cost (tied to no property).
const QString kGeneralChoice = QStringLiteral("__general__");

struct ExpenseEntry {
    QString category;
    QString description;
    double amount = 0;
    std::optional<QString> propertyId;
};

// What became of the write an expense form confirmed.
using FormWrite = std::shared_ptr<std::optional<WriteOutcome>>;

// The form's confirm runs the write on the road: the form stays open, its
// confirm disabled and working, until the write ends; then it closes and the
// page tells the outcome.
QCoro::Task<FormOutcome> writeThenClose(AppState &state, ConfirmedWrite write, WriteWatcher watched, FormWrite written)
{
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), std::move(watched));
    const WriteOutcome outcome = co_await std::move(writing);
    *written = outcome;
    co_return FormOutcome::Saved;
}

} // namespace

ExpensesScreen::ExpensesScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("ExpensesScreen"));
    const LocalDateRange custom = defaultCustomRange(state.clock());
    m_period.customStart = custom.start;
    m_period.customEnd = custom.end;

    QVBoxLayout *column = contentLayout();
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    m_header = new MoneyPageHeader(kivo::tr(state, QStringLiteral("expenses")),
                                   kivo::tr(state, QStringLiteral("operating_costs_and_expenditure")), QString(), QString(),
                                   QStringLiteral("payments"), true, contentArea());
    m_header->setObjectName(QStringLiteral("expensesHeader"));
    m_amount = m_header->findChild<QLabel *>(QStringLiteral("moneyPageHeaderAmount"));
    m_caption = m_header->findChild<QLabel *>(QStringLiteral("moneyPageHeaderCaption"));
    column->addWidget(m_header);

    PeriodFilterBar::Fields bar;
    bar.periodKey = m_period.key;
    bar.customStart = m_period.customStart;
    bar.customEnd = m_period.customEnd;
    bar.onPeriodChanged = [this](const QString &key) { choosePeriod(key); };
    bar.onPickCustomRange = [this] { runAction(this, chooseCustomDates()); };
    bar.languageCode = state.languageProvider().state();
    m_periodBar = new PeriodFilterBar(bar, contentArea());
    m_periodBar->setObjectName(QStringLiteral("expensesPeriodBar"));
    column->addWidget(m_periodBar);

    m_approvals = new ModuleApprovalAlerts(state, QStringLiteral("expenses"), [this] { reload(); },
                                           ApprovalBannerStyle::general, contentArea());
    column->addWidget(m_approvals);
    m_activity = new MyActivityPerformance(state, QStringLiteral("expenses"), contentArea());
    column->addWidget(m_activity);

    m_model = new RecordListModel([&state](const QJsonObject &row) {
        RecordTile tile;
        tile.title = jsonText(row, QStringLiteral("category"));
        tile.subtitle = expenseSubtitleLines(row).join(QStringLiteral(" \u2022 "));
        tile.trailing = formatMoney(state.currencyProvider.code(), decimalFigure(row.value(QStringLiteral("amount"))));
        tile.iconName = QStringLiteral("arrow_upward");
        tile.accent = theme::accentDeepOrange;
        tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
        return tile;
    }, this);
    m_view = makeRecordTileView(m_model, QStringLiteral("expensesList"), contentArea());
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setMinimumHeight(RecordTileDelegate::kTileHeight * 2);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        openRowMenu(m_model->rowAt(index.row()), QCursor::pos());
    });
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_view->indexAt(pos);
        if (index.isValid())
            openRowMenu(m_model->rowAt(index.row()), m_view->viewport()->mapToGlobal(pos));
    });
    column->addWidget(m_view, 1);

    m_emptyCard = new AppEmptyState(QStringLiteral("receipt_long"), kivo::tr(state, QStringLiteral("no_expenses_yet")),
                                    kivo::tr(state, QStringLiteral("record_business_costs_to_calculate_accurate_profit")),
                                    {}, {}, contentArea());
    m_emptyCard->setObjectName(QStringLiteral("expensesEmptyCard"));
    column->addWidget(m_emptyCard, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 12, 8);
    bottom->addStretch(1);
    m_newButton = makeFilledButton(kivo::tr(state, QStringLiteral("new_expense")), this, QStringLiteral("add"));
    m_newButton->setObjectName(QStringLiteral("newExpenseButton"));
    bottom->addWidget(m_newButton);
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->addLayout(bottom);
    else
        column->addLayout(bottom);
    connect(m_newButton, &QPushButton::clicked, this, [this] { runAction(this, addExpense()); });

    connect(&state.currencyProvider, &CurrencyController::changed, this, &ExpensesScreen::showPeriod);
    watchRevision(state.syncRevisionProvider);
    watchRevision(state.activeProfileRevisionProvider);
    showPeriod();
    runInBackground(this, syncOfflineRecords(state), "expenses screen push");
}

ExpensesScreen::~ExpensesScreen() = default;

QCoro::Task<void> ExpensesScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // Role and business type.
    const MemberAccess access = memberAccess(state);
    m_canManage = access.managesRecords();
    m_businessType = access.businessType;
    QList<QJsonObject> properties;
    if (isAccommodationBusiness(m_businessType)) {
        try {
            const QString path = kAccommodationPropertiesPath;
            const ApiResponse answer = co_await state.api().get(path);
            properties = asRows(answer.data);
        } catch (...) {
            properties.clear();
        }
        if (!ticket)
            co_return;
    }
    m_properties = properties;
    const QString kind = kExpenseLocalKind;
    const QString path = kExpensesPath;
    QList<QJsonObject> rows = co_await loadCachedList(state, kind, path);
    if (!ticket)
        co_return;
    m_rows = std::move(rows);
    showPeriod();
}

void ExpensesScreen::showPeriod()
{
    AppState &state = appState();
    m_periodRows = rowsOfPeriod(state.clock(), m_rows, m_period);
    m_total = sumOfFigure(m_periodRows, QStringLiteral("amount"));
    m_model->setRows(m_periodRows);
    if (m_amount)
        m_amount->setText(formatMoney(state.currencyProvider.code(), m_total));
    if (m_caption)
        m_caption->setText(kivo::tr(state, QStringLiteral("period_records_count"),
                                    {{QStringLiteral("count"), QString::number(m_periodRows.size())}}));
    m_view->setVisible(!m_periodRows.isEmpty());
    m_emptyCard->setVisible(m_periodRows.isEmpty());
}

void ExpensesScreen::choosePeriod(const QString &periodKey)
{
    m_period.key = periodKey;
    m_periodBar->setPeriod(m_period.key, m_period.customStart, m_period.customEnd);
    showPeriod();
}

QCoro::Task<void> ExpensesScreen::chooseCustomDates()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QDateTime now = appState().clock().now();
    DateRangePickRequest request;
    request.initial = DateRange{m_period.customStart, m_period.customEnd};
    request.firstDate = QDate(2020, 1, 1);
    request.lastDate = now.addSecs(31536000).date();
    const std::optional<DateRange> range = co_await DialogService::of(this).pickDateRange(this, request);
    if (!ticket || !range)
        co_return;
    m_period.customStart = range->first;
    m_period.customEnd = range->last;
    choosePeriod(QStringLiteral("custom"));
}

QMenu *ExpensesScreen::openRowMenu(const QJsonObject &row, const QPoint &globalPos)
{
    if (!m_canManage)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("expenseRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(kivo::tr(appState(), QStringLiteral("edit_expense")));
    edit->setObjectName(QStringLiteral("expenseEditAction"));
    QAction *remove = menu->addAction(kivo::tr(appState(), QStringLiteral("delete_expense")));
    remove->setObjectName(QStringLiteral("expenseDeleteAction"));
    connect(edit, &QAction::triggered, this, [this, row] { runAction(this, addExpense(row)); });
    connect(remove, &QAction::triggered, this, [this, row] { runAction(this, deleteExpense(row)); });
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<void> ExpensesScreen::addExpense(std::optional<QJsonObject> row)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool editing = row.has_value();
    if (editing && waitsToSync(*row)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("expense_still_waiting_to_sync")));
        co_return;
    }
    const QList<QJsonObject> properties = m_properties;
    const bool accommodation = isAccommodationBusiness(m_businessType);
    const bool hotel = m_businessType == QLatin1String("hotel");
    const std::optional<QString> startProperty = initialPropertyId(row, properties);

    auto *form = new AppForm(kivo::tr(state, editing ? QStringLiteral("edit_expense") : QStringLiteral("record_expense")),
                             QStringLiteral("payments"), this,
                             kivo::tr(state, editing ? QStringLiteral("product_save_changes") : QStringLiteral("save_expense")));
    form->setObjectName(QStringLiteral("expenseForm"));
    if (accommodation) {
        std::vector<FormChoice> choices;
        choices.push_back({kGeneralChoice, kivo::tr(state, QStringLiteral("general_all_not_linked")), {}});
        for (const QJsonObject &property : properties)
            choices.push_back({valueText(property.value(QStringLiteral("id"))), jsonText(property, QStringLiteral("name")), {}});
        FieldRules propertyRules;
        propertyRules.helper = kivo::tr(state, hotel ? QStringLiteral("which_hotel_this_cost_belongs_to")
                                                     : QStringLiteral("which_house_this_cost_belongs_to"));
        form->addPicker(QStringLiteral("expenseProperty"),
                        kivo::tr(state, hotel ? QStringLiteral("menu_section_hotel") : QStringLiteral("house_property")),
                        choices, startProperty.value_or(kGeneralChoice), propertyRules);
    }
    form->addText(QStringLiteral("expenseCategory"), kivo::tr(state, QStringLiteral("category")),
                  editing ? jsonText(*row, QStringLiteral("category")) : QString());
    if (auto *category = form->findChild<QLineEdit *>(QStringLiteral("expenseCategory")))
        category->setPlaceholderText(kivo::tr(state, QStringLiteral("rent_electricity_transport")));
    form->addText(QStringLiteral("expenseDescription"), kivo::tr(state, QStringLiteral("description")),
                  editing ? jsonText(*row, QStringLiteral("description")) : QString());
    form->addMoney(QStringLiteral("expenseAmount"), kivo::tr(state, QStringLiteral("amount")),
                   editing ? valueNumberStrict(row->value(QStringLiteral("amount"))) : std::nullopt);

    const FormWrite written = std::make_shared<std::optional<WriteOutcome>>();
    const WriteWatcher watched = watchedBy(ticket);
    AppState *statePtr = &state;
    const QString editedId = editing ? valueText(row->value(QStringLiteral("id"))) : QString();
    std::function<QCoro::Task<FormOutcome>()> submit = [form, written, watched, statePtr, accommodation, startProperty,
                                                        properties, editing, editedId]() {
        ExpenseEntry entry;
        entry.category = form->text(QStringLiteral("expenseCategory"));
        entry.description = form->text(QStringLiteral("expenseDescription"));
        entry.amount = form->money(QStringLiteral("expenseAmount"));
        if (accommodation) {
            const QString chosen = form->pickerValue(QStringLiteral("expenseProperty"));
            entry.propertyId = chosen.isEmpty() || chosen == kGeneralChoice ? std::nullopt : std::optional<QString>(chosen);
        } else {
            entry.propertyId = startProperty;
        }
        const QJsonObject body = expenseBody(entry.category, entry.description, entry.amount, entry.propertyId);
        ConfirmedWrite write;
        write.operationId = newOperationId();
        write.body = ApiBody(body);
        if (editing) {
            // Edits need the server: nothing is kept on the device.
            write.method = QStringLiteral("PUT");
            write.path = expensePath(editedId);
        } else {
            write.path = kExpensesPath;
            // The record and its queue row are written together or not at all.
            write.keep = [id = newUuidV4(), body, properties](DeviceKeep &keep) {
                keep.keepRecord(kExpenseLocalKind, id, offlineExpenseRecord(id, body, properties, keep.nowUtc()));
                keep.queue(QStringLiteral("create"), kExpenseLocalKind, id, body);
                return id;
            };
        }
        return writeThenClose(*statePtr, std::move(write), watched, written);
    };
    QCoro::Task<FormOutcome> running = form->run(std::move(submit));
    const FormOutcome outcome = co_await std::move(running);
    if (!ticket || outcome != FormOutcome::Saved || !*written)
        co_return;
    const WriteOutcome &sent = **written;
    if (sent.kept()) {
        reload();
        showSnackBar(this, kivo::tr(state, QStringLiteral("expense_saved")), 4000);
        co_return;
    }
    // Held for the owner's approval (nothing changed yet) or refused.
    if (showServerChange(this, sent, kivo::tr(state, editing ? QStringLiteral("expense_edits_need_a_live_connection")
                                                             : QStringLiteral("could_not_save_the_expense"))))
        reload();
}

QCoro::Task<void> ExpensesScreen::deleteExpense(QJsonObject row)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (waitsToSync(row)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("expense_still_waiting_to_sync")));
        co_return;
    }
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("delete_expense"));
    ask.message = kivo::tr(state, QStringLiteral("it_will_be_removed_from_expense_and_profit_reports"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("delete"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write;
    write.method = QStringLiteral("DELETE");
    write.path = expensePath(valueText(row.value(QStringLiteral("id"))));
    QCoro::Task<bool> change = serverTookChange(this, state, ticket, std::move(write),
                                                kivo::tr(state, QStringLiteral("could_not_delete_the_expense")));
    if (co_await std::move(change))
        reload();
}

} // namespace kivo
