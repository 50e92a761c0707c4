#include "features/tabs/ServiceTabsCounterScreen.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/tabs/CounterPaymentDialog.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabRules.h"
#include "features/tabs/ServiceTabServices.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineTabWrites.h"
#include "sync/WriteRoad.h"
#include "ui/Chip.h"
#include "ui/DialogService.h"
#include "ui/FilterBars.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

bool boardMissingOnServer(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.status && counterBoardMissingStatus(*e.status);
    } catch (...) {
        return false;
    }
}

QList<QJsonObject> groupsOfBody(const QJsonValue &data)
{
    return data.isObject() ? tabRows(data.toObject().value(QStringLiteral("groups"))) : QList<QJsonObject>();
}

} // namespace

// ---- Loading a board

CounterBoardLoad offlineCounterBoardOf(AppState &state, const QString &board, const CounterPeriod &period,
                                       const std::optional<QString> &waiter)
{
    CounterBoardLoad loaded;
    if (state.sessionProvider.state()) {
        const QList<QJsonObject> tabs = sessionLocalRecords(state, kServiceTabLocalKind);
        loaded.groups = offlineCounterBoard(state.clock(), board, period, waiter, tabs);
    }
    if (board == kUnpaidBoard)
        loaded.waiters = counterWaitersOf(loaded.groups);
    return loaded;
}

QCoro::Task<CounterBoardLoad> loadCounterBoard(AppState &state, QString board, CounterPeriod period,
                                               std::optional<QString> waiter)
{
    const QueryParams query = counterBoardQuery(state.clock(), board, period, waiter);
    std::exception_ptr failure;
    try {
        const ApiResponse answer = co_await state.api().get(kCounterBoardPath, query);
        CounterBoardLoad loaded;
        loaded.groups = groupsOfBody(answer.data);
        if (board == kUnpaidBoard) {
            const QJsonObject body = answer.data.isObject() ? answer.data.toObject() : QJsonObject();
            loaded.waiters = tabRows(body.value(QStringLiteral("waiters")));
        }
        co_return loaded;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isConnectionFailure(failure))
        co_return offlineCounterBoardOf(state, board, period, waiter);
    if (!boardMissingOnServer(failure))
        std::rethrow_exception(failure);
    // A server without the counter board.
    if (board == kWaitingBoard || board == kPaidBoard) {
        try {
            const QueryParams older = board == kPaidBoard ? resolvedBoardQuery(state.clock(), period) : QueryParams();
            const QString path = board == kPaidBoard ? kCounterBoardPath : kPendingLinesPath;
            const ApiResponse answer = co_await state.api().get(path, older);
            CounterBoardLoad loaded;
            loaded.groups = groupsOfBody(answer.data);
            co_return loaded;
        } catch (...) {
            // The device's tables below.
        }
    }
    co_return offlineCounterBoardOf(state, board, period, waiter);
}

// ---- One board's view

class CounterBoardView : public QWidget {
public:
    using CardMaker = std::function<QWidget *(const QJsonObject &group, int index, QWidget *parent)>;

    CounterBoardView(const QString &board, CardMaker maker, std::function<void()> retry, QWidget *parent)
        : QWidget(parent), m_board(board), m_maker(std::move(maker))
    {
        setObjectName(board + QStringLiteral("Board"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(8);
        m_stack = new QStackedWidget(this);
        m_column->addWidget(m_stack, 1);

        auto *spinner = new QProgressBar(m_stack);
        spinner->setObjectName(board + QStringLiteral("Spinner"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(160);
        auto *spinnerBox = new QWidget(m_stack);
        auto *spinnerLayout = new QVBoxLayout(spinnerBox);
        spinnerLayout->addStretch(1);
        spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
        spinnerLayout->addStretch(1);
        m_stack->addWidget(spinnerBox);

        auto *failure = new QWidget(m_stack);
        auto *failureLayout = new QVBoxLayout(failure);
        failureLayout->addStretch(1);
        auto *cloud = new QLabel(failure);
        cloud->setPixmap(materialIconPixmap(QStringLiteral("cloud_off"), 40, theme::mutedText));
        failureLayout->addWidget(cloud, 0, Qt::AlignCenter);
        m_failureTitle = styledLabel(QString(), 15, 700, theme::bodyText, failure);
        failureLayout->addWidget(m_failureTitle, 0, Qt::AlignCenter);
        m_failureText = roleLabel(QString(), TextRole::Body, failure);
        m_failureText->setObjectName(board + QStringLiteral("FailureText"));
        m_failureText->setWordWrap(true);
        m_failureText->setAlignment(Qt::AlignCenter);
        failureLayout->addWidget(m_failureText);
        m_retry = makeOutlinedButton(QString(), failure, QStringLiteral("refresh"));
        m_retry->setObjectName(board + QStringLiteral("Retry"));
        failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
        failureLayout->addStretch(1);
        m_stack->addWidget(failure);
        connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] { retry(); });

        auto *empty = new QWidget(m_stack);
        auto *emptyLayout = new QVBoxLayout(empty);
        emptyLayout->addStretch(1);
        auto *hourglass = new QLabel(empty);
        hourglass->setPixmap(materialIconPixmap(QStringLiteral("hourglass_empty"), 40, theme::mutedText));
        emptyLayout->addWidget(hourglass, 0, Qt::AlignCenter);
        m_emptyText = roleLabel(QString(), TextRole::Body, empty, theme::mutedText);
        m_emptyText->setObjectName(board + QStringLiteral("EmptyText"));
        m_emptyText->setAlignment(Qt::AlignCenter);
        m_emptyText->setWordWrap(true);
        emptyLayout->addWidget(m_emptyText);
        emptyLayout->addStretch(1);
        m_stack->addWidget(empty);

        m_scroll = new QScrollArea(m_stack);
        m_scroll->setObjectName(board + QStringLiteral("List"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_stack->addWidget(m_scroll);
        setGroups({}, QString());
    }

    // Places a bar (the waiter chips) above the board.
    void setTopBar(QWidget *bar) { m_column->insertWidget(0, bar); }

    void setLoading() { m_stack->setCurrentIndex(0); }

    void setFailure(const QString &title, const QString &text, const QString &retryLabel)
    {
        m_failureTitle->setText(title);
        m_failureText->setText(text);
        m_retry->setText(retryLabel);
        m_stack->setCurrentIndex(1);
        m_failed = true;
    }

    void setGroups(const QList<QJsonObject> &groups, const QString &emptyText)
    {
        m_groups = groups;
        m_failed = false;
        m_emptyText->setText(emptyText);
        rebuildCards();
        m_stack->setCurrentIndex(groups.isEmpty() ? 2 : 3);
    }

    void rebuildCards()
    {
        // Cards are rebuilt with the board's answer; the scroll position stays.
        const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(12, 4, 12, 100);
        column->setSpacing(10);
        for (int i = 0; i < m_groups.size(); ++i)
            column->addWidget(m_maker(m_groups.at(i), i, list));
        column->addStretch(1);
        delete m_scroll->takeWidget();
        m_scroll->setWidget(list);
        if (m_scroll->verticalScrollBar())
            m_scroll->verticalScrollBar()->setValue(scrolled);
    }

    const QList<QJsonObject> &groups() const { return m_groups; }
    bool failed() const { return m_failed; }

private:
    QString m_board;
    CardMaker m_maker;
    QList<QJsonObject> m_groups;
    bool m_failed = false;
    QVBoxLayout *m_column = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_failureTitle = nullptr;
    QLabel *m_failureText = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_emptyText = nullptr;
    QScrollArea *m_scroll = nullptr;
};

// ---- The screen

ServiceTabsCounterScreen::ServiceTabsCounterScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("ServiceTabsCounterScreen"));
    const QDateTime now = state.clock().now();
    m_period.customStart = now.addDays(-6);
    m_period.customEnd = now;

    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    PeriodFilterBar::Fields bar;
    bar.periodKey = m_period.period;
    bar.customStart = m_period.customStart.date();
    bar.customEnd = m_period.customEnd.date();
    bar.onPeriodChanged = [this](const QString &key) { choosePeriod(key); };
    bar.onPickCustomRange = [this] { runAction(this, chooseCustomDates()); };
    bar.languageCode = state.languageProvider().state();
    m_periodBar = new PeriodFilterBar(bar, contentArea());
    m_periodBar->setObjectName(QStringLiteral("counterPeriodBar"));
    layout->addWidget(m_periodBar);

    // The tab bar: Waiting (with the badge), Paid, Unpaid.
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    const QStringList names = {QStringLiteral("counterTabWaiting"), QStringLiteral("counterTabPaid"),
                               QStringLiteral("counterTabUnpaid")};
    for (int i = 0; i < boards().size(); ++i) {
        const QString board = boards().at(i);
        auto *button = new QToolButton(contentArea());
        button->setObjectName(names.at(i));
        button->setText(kivo::tr(state, board));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setChecked(i == 0);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(button, 1);
        if (i == 0) {
            m_badge = styledLabel(QString(), 12, 700, theme::danger, contentArea());
            m_badge->setObjectName(QStringLiteral("counterWaitingBadge"));
            m_badge->setVisible(false);
            tabs->addWidget(m_badge);
        }
        connect(button, &QToolButton::clicked, this, [this, board] { tapBoardTab(board); });
        m_tabButtons.append(button);
    }
    layout->addLayout(tabs);

    m_boardStack = new QStackedWidget(contentArea());
    for (const QString &board : boards()) {
        auto *view = new CounterBoardView(
            board, [this, board](const QJsonObject &group, int index, QWidget *parent) {
                return buildCard(board, group, index, parent);
            },
            [this] { refresh(); }, m_boardStack);
        m_boardStack->addWidget(view);
        m_views.append(view);
    }
    m_waiterBar = new QWidget(contentArea());
    m_waiterBar->setObjectName(QStringLiteral("counterWaiterBar"));
    auto *waiterRow = new QHBoxLayout(m_waiterBar);
    waiterRow->setContentsMargins(0, 0, 0, 0);
    waiterRow->setSpacing(6);
    m_waiterBar->setVisible(false);
    auto *waiterScroll = new QScrollArea(contentArea());
    waiterScroll->setWidget(m_waiterBar);
    waiterScroll->setWidgetResizable(true);
    waiterScroll->setFrameShape(QFrame::NoFrame);
    waiterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    waiterScroll->setFixedHeight(44);
    waiterScroll->setObjectName(QStringLiteral("counterWaiterScroll"));
    waiterScroll->setVisible(false);
    viewOf(kUnpaidBoard)->setTopBar(waiterScroll);
    layout->addWidget(m_boardStack, 1);
    for (CounterBoardView *view : m_views)
        view->setGroups({}, counterEmptyText(view->objectName().chopped(5), false));

    // The buttons under the boards.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 12, 4);
    bottom->addStretch(1);
    m_floatingIdle = new QWidget(this);
    auto *idle = new QHBoxLayout(m_floatingIdle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(10);
    auto *refreshButton = new QToolButton(m_floatingIdle);
    refreshButton->setObjectName(QStringLiteral("counterRefreshButton"));
    refreshButton->setIcon(materialIcon(QStringLiteral("refresh"), theme::accent, 20));
    refreshButton->setToolTip(kivo::tr(state, QStringLiteral("refresh")));
    QPushButton *tables = makeFilledButton(kivo::tr(state, QStringLiteral("counter_tables_direct_orders")), m_floatingIdle,
                                           QStringLiteral("table_restaurant"));
    tables->setObjectName(QStringLiteral("counterTablesButton"));
    idle->addWidget(refreshButton);
    idle->addWidget(tables);
    bottom->addWidget(m_floatingIdle);
    m_provideSelected = makeFilledButton(QString(), this, QStringLiteral("check"));
    m_provideSelected->setObjectName(QStringLiteral("provideSelectedButton"));
    bottom->addWidget(m_provideSelected);
    if (auto *outer = qobject_cast<QVBoxLayout *>(this->layout()))
        outer->addLayout(bottom);
    else
        layout->addLayout(bottom);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    connect(tables, &QPushButton::clicked, this, [this] { runAction(this, openCounterTables()); });
    connect(m_provideSelected, &QPushButton::clicked, this, [this] { runAction(this, markSelectedGiven()); });
    updateFloatingButtons();

    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        for (CounterBoardView *view : m_views)
            view->rebuildCards();
    });
}

ServiceTabsCounterScreen::~ServiceTabsCounterScreen() = default;

CounterBoardView *ServiceTabsCounterScreen::viewOf(const QString &board) const
{
    const qsizetype index = boards().indexOf(board);
    return index < 0 ? nullptr : m_views.value(index);
}

QString ServiceTabsCounterScreen::currentBoard() const { return boards().value(m_boardStack->currentIndex()); }

QList<QJsonObject> ServiceTabsCounterScreen::groupsOf(const QString &board) const
{
    const CounterBoardView *view = viewOf(board);
    return view ? view->groups() : QList<QJsonObject>();
}

void ServiceTabsCounterScreen::refresh() { reload(); }

void ServiceTabsCounterScreen::showBoard(const QString &board)
{
    const qsizetype index = boards().indexOf(board);
    if (index < 0)
        return;
    m_boardStack->setCurrentIndex(static_cast<int>(index));
    m_tabButtons.at(index)->setChecked(true);
}

void ServiceTabsCounterScreen::tapBoardTab(const QString &board)
{
    clearSelection();
    showBoard(board);
}

void ServiceTabsCounterScreen::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    repaintWaitingChecks();
    updateFloatingButtons();
}

void ServiceTabsCounterScreen::setLineSelected(const QString &lineId, bool selected)
{
    if (lineId.isEmpty() || lineId == QLatin1String("null"))
        return;
    if (selected && !m_selected.contains(lineId))
        m_selected.append(lineId);
    else if (!selected)
        m_selected.removeAll(lineId);
    repaintWaitingChecks();
    updateFloatingButtons();
}

void ServiceTabsCounterScreen::repaintWaitingChecks()
{
    const QList<QCheckBox *> checks = viewOf(kWaitingBoard)->findChildren<QCheckBox *>();
    for (QCheckBox *check : checks) {
        const QString id = check->property("lineId").toString();
        const QSignalBlocker quiet(check);
        check->setChecked(m_selected.contains(id));
    }
}

void ServiceTabsCounterScreen::updateFloatingButtons()
{
    const bool any = !m_selected.isEmpty();
    m_floatingIdle->setVisible(!any);
    m_provideSelected->setVisible(any);
    m_provideSelected->setEnabled(!m_giving);
    m_provideSelected->setText(m_giving ? kivo::tr(appState(), QStringLiteral("saving"))
                                        : kivo::tr(appState(), QStringLiteral("provide_selected_count"),
                                                   {{QStringLiteral("count"), QString::number(m_selected.size())}}));
}

void ServiceTabsCounterScreen::updateBadge()
{
    m_badge->setText(QString::number(m_waitingCount));
    m_badge->setVisible(m_waitingCount > 0);
}

void ServiceTabsCounterScreen::updateWaiterBar()
{
    auto *row = static_cast<QHBoxLayout *>(m_waiterBar->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    AppState &state = appState();
    const auto addChip = [this, row](const QString &name, const QString &text, bool selected,
                                     const std::optional<QString> &id) {
        auto *chip = new Chip(Chip::Kind::Filter, text, m_waiterBar);
        chip->setObjectName(name);
        chip->setSelected(selected);
        connect(chip, &QAbstractButton::clicked, this, [this, id] { chooseUnpaidWaiter(id); });
        row->addWidget(chip);
    };
    const bool none = !m_waiter || m_waiter->isEmpty();
    addChip(QStringLiteral("waiterChipAll"), kivo::tr(state, QStringLiteral("all_waiters")), none, std::nullopt);
    for (const QJsonObject &waiter : m_waiters) {
        const QString id = valueText(waiter.value(QStringLiteral("user_id")));
        addChip(QStringLiteral("waiterChip_") + id, counterWaiterChipText(waiter), !none && *m_waiter == id, id);
    }
    row->addStretch(1);
    m_waiterBar->setVisible(!m_waiters.isEmpty());
    if (QWidget *scroll = findChild<QWidget *>(QStringLiteral("counterWaiterScroll")))
        scroll->setVisible(!m_waiters.isEmpty());
}

QWidget *ServiceTabsCounterScreen::buildCard(const QString &board, const QJsonObject &group, int index, QWidget *parent)
{
    AppState &state = appState();
    const QString currency = state.currencyProvider.code();
    const QString n = QString::number(index);
    auto *card = new Surface(parent);
    card->setObjectName(board + QStringLiteral("Card_") + n);
    card->setFill(colorScheme().surface);
    card->setBorder(theme::cardBorder);
    card->setRadius(theme::listTileRadius);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);

    auto *header = new QHBoxLayout;
    QLabel *label = styledLabel(valueText(group.value(QStringLiteral("label"))), 17, 700, theme::bodyText, card);
    label->setObjectName(board + QStringLiteral("Label_") + n);
    header->addWidget(label, 1);
    const CounterAction action = counterHeaderAction(board, group);
    const QString icon = action == CounterAction::ProvideAll ? QStringLiteral("done_all") : QString();
    QPushButton *button = makeOutlinedButton(counterActionLabel(action, kivo::tr(state, QStringLiteral("open"))), card, icon);
    button->setObjectName(board + QStringLiteral("Action_") + n);
    // While a write of this table is on its way, its action waits, showing it.
    button->setProperty("idleText", button->text());
    button->setProperty("tabId", valueText(group.value(QStringLiteral("tab_id"))));
    showActionState(button);
    header->addWidget(button);
    column->addLayout(header);
    connect(button, &QPushButton::clicked, this, [this, board, group] { runGroupAction(board, group); });

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const CounterChip &chip : counterGroupChips(group))
        chips->addWidget(makeStatusChip(chip.text, chip.color, board + QStringLiteral("Chip_") + chip.name + QLatin1Char('_') + n, card));
    chips->addStretch(1);
    column->addLayout(chips);

    QLabel *waiter = roleLabel(counterWaiterLine(group), TextRole::Body, card);
    waiter->setObjectName(board + QStringLiteral("Waiter_") + n);
    column->addWidget(waiter);
    if (const std::optional<QString> received = counterReceivedLine(group, currency)) {
        QLabel *line = styledLabel(*received, 13, 600, theme::success, card);
        line->setObjectName(board + QStringLiteral("Received_") + n);
        column->addWidget(line);
    }
    if (const std::optional<QString> balance = counterBalanceLine(group, currency)) {
        QLabel *line = styledLabel(*balance, 13, 400, theme::bodyText, card);
        line->setObjectName(board + QStringLiteral("Balance_") + n);
        column->addWidget(line);
    }
    column->addSpacing(8);

    const QList<QJsonObject> lines = tabRows(group.value(QStringLiteral("lines")));
    for (int j = 0; j < lines.size(); ++j) {
        const QJsonObject &line = lines.at(j);
        const QString id = valueText(line.value(QStringLiteral("id")));
        const QString where = n + QLatin1Char('_') + QString::number(j);
        if (board == kWaitingBoard) {
            auto *check = new QCheckBox(lineTitle(line), card);
            check->setObjectName(QStringLiteral("waitingLine_") + id);
            check->setProperty("lineId", id);
            check->setChecked(m_selected.contains(id));
            connect(check, &QCheckBox::toggled, this, [this, id](bool on) { setLineSelected(id, on); });
            column->addWidget(check);
        } else {
            QLabel *title = roleLabel(lineTitle(line), TextRole::Body, card);
            title->setObjectName(board + QStringLiteral("LineTitle_") + where);
            column->addWidget(title);
        }
        QLabel *subtitle = roleLabel(counterLineSubtitle(line, currency), TextRole::Caption, card, theme::mutedText);
        subtitle->setObjectName(board + QStringLiteral("LineSubtitle_") + where);
        column->addWidget(subtitle);
    }
    return card;
}

void ServiceTabsCounterScreen::showActionState(QPushButton *button) const
{
    const bool busy = m_busyTabs.contains(button->property("tabId").toString());
    button->setEnabled(!busy);
    button->setText(busy ? kivo::tr(appState(), QStringLiteral("saving")) : button->property("idleText").toString());
}

void ServiceTabsCounterScreen::setTabsBusy(const QStringList &tabIds, bool busy)
{
    for (const QString &id : tabIds) {
        if (busy)
            m_busyTabs.insert(id);
        else
            m_busyTabs.remove(id);
    }
    for (QPushButton *button : findChildren<QPushButton *>()) {
        if (button->property("idleText").isValid())
            showActionState(button);
    }
    updateFloatingButtons();
}

QCoro::Task<WriteOutcome> ServiceTabsCounterScreen::writeForTables(ConfirmedWrite write, QStringList tabIds)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    setTabsBusy(tabIds, true);
    QCoro::Task<WriteOutcome> writing = appState().writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (ticket)
        setTabsBusy(tabIds, false);
    co_return outcome;
}

void ServiceTabsCounterScreen::runGroupAction(const QString &board, const QJsonObject &group)
{
    if (m_busyTabs.contains(valueText(group.value(QStringLiteral("tab_id")))))
        return; // one confirmation, one write
    switch (counterHeaderAction(board, group)) {
    case CounterAction::ProvideAndTakePayment:
        runAction(this, approvePaidNow(group));
        return;
    case CounterAction::ProvideAll:
        runAction(this, provideAll(group));
        return;
    case CounterAction::AcceptPaid:
    case CounterAction::AcceptPayment:
        runAction(this, acceptUnpaidPayment(group));
        return;
    case CounterAction::Open:
        runAction(this, openPayment(valueText(group.value(QStringLiteral("tab_id")))));
        return;
    }
}

void ServiceTabsCounterScreen::choosePeriod(const QString &periodKey)
{
    m_period.period = periodKey;
    m_periodBar->setPeriod(m_period.period, m_period.customStart.date(), m_period.customEnd.date());
    refresh();
}

QCoro::Task<void> ServiceTabsCounterScreen::chooseCustomDates()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QDateTime now = appState().clock().now();
    DateRangePickRequest request;
    request.initial = DateRange{m_period.customStart.date(), m_period.customEnd.date()};
    request.firstDate = now.date().addDays(-1095);
    request.lastDate = now.date();
    const std::optional<DateRange> range = co_await DialogService::of(this).pickDateRange(this, request);
    if (!ticket || !range)
        co_return;
    m_period.customStart = QDateTime(range->first, m_period.customStart.time(), Qt::LocalTime);
    m_period.customEnd = QDateTime(range->last, m_period.customEnd.time(), Qt::LocalTime);
    choosePeriod(QStringLiteral("custom"));
}

void ServiceTabsCounterScreen::chooseUnpaidWaiter(const std::optional<QString> &userId)
{
    m_waiter = userId;
    updateWaiterBar();
    runAction(this, reloadUnpaid());
}

QCoro::Task<void> ServiceTabsCounterScreen::reloadUnpaid()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    viewOf(kUnpaidBoard)->setLoading();
    co_await loadBoardInto(kUnpaidBoard, ticket);
}

QCoro::Task<void> ServiceTabsCounterScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    if (!m_cloudChecked) {
        m_cloudChecked = true;
        const bool switched = co_await ensureCloudApi(state);
        if (!ticket)
            co_return;
        if (switched)
            showSnackBar(this, kivo::tr(state, QStringLiteral("switched_back_to_cloud_api")));
        m_pollTimer = state.clock().createTimer(this);
        connect(m_pollTimer, &ClockTimer::timeout, this,
                [this] { runInBackground(this, pollWaitingRequests(), "counter board poll"); });
        m_pollTimer->start(10000);
    }
    clearSelection();
    for (CounterBoardView *view : m_views)
        view->setLoading();
    co_await loadBoardInto(kWaitingBoard, ticket);
    if (!ticket)
        co_return;
    co_await loadBoardInto(kPaidBoard, ticket);
    if (!ticket)
        co_return;
    co_await loadBoardInto(kUnpaidBoard, ticket);
}

QCoro::Task<void> ServiceTabsCounterScreen::loadBoardInto(QString board, ScreenGuard::Ticket ticket)
{
    AppState &state = appState();
    const CounterPeriod period = m_period;
    const std::optional<QString> waiter = board == kUnpaidBoard ? m_waiter : std::nullopt;
    QString failure;
    try {
        if (board == kWaitingBoard) {
            const QList<QJsonObject> groups = co_await loadWaiting(false);
            if (!ticket)
                co_return;
            viewOf(board)->setGroups(groups, counterEmptyText(board, false));
            co_return;
        }
        const CounterBoardLoad loaded = co_await loadCounterBoard(state, board, period, waiter);
        if (!ticket)
            co_return;
        if (loaded.waiters) {
            m_waiters = *loaded.waiters;
            updateWaiterBar();
        }
        viewOf(board)->setGroups(loaded.groups, counterEmptyText(board, waiter && !waiter->isEmpty()));
        co_return;
    } catch (...) {
        failure = apiFailureDetail(std::current_exception());
    }
    if (!ticket)
        co_return;
    viewOf(board)->setFailure(kivo::tr(state, QStringLiteral("could_not_load_this_board")), failure,
                              kivo::tr(state, QStringLiteral("retry")));
}

QCoro::Task<QList<QJsonObject>> ServiceTabsCounterScreen::loadWaiting(bool notifyNew)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const CounterPeriod period = m_period;
    const CounterBoardLoad loaded = co_await loadCounterBoard(state, kWaitingBoard, period, std::nullopt);
    const QStringList ids = counterLineIds(loaded.groups);
    if (!ticket)
        co_return loaded.groups;
    const int fresh = m_waitingLoadedOnce ? newLineCount(ids, m_knownWaiting) : 0;
    m_knownWaiting = QSet<QString>(ids.cbegin(), ids.cend());
    m_waitingCount = static_cast<int>(ids.size());
    m_waitingLoadedOnce = true;
    updateBadge();
    if (notifyNew && fresh > 0) {
        if (SnackBarHost *host = SnackBarHost::of(this))
            host->dismiss();
        SnackBar notice;
        notice.text = newRequestText(fresh);
        notice.durationMs = 6000;
        notice.actionLabel = kivo::tr(appState(), QStringLiteral("view_caps"));
        notice.onAction = [this, ticket] {
            if (ticket)
                showBoard(kWaitingBoard);
        };
        showSnackBar(this, notice);
    }
    co_return loaded.groups;
}

QCoro::Task<void> ServiceTabsCounterScreen::pollWaitingRequests()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    if (*m_pollBusy || !ticket)
        co_return;
    const std::shared_ptr<bool> busy = m_pollBusy;
    *busy = true;
    try {
        const QList<QJsonObject> groups = co_await loadWaiting(true);
        if (ticket)
            viewOf(kWaitingBoard)->setGroups(groups, counterEmptyText(kWaitingBoard, false));
    } catch (...) {
        // A failed poll leaves the board as it was.
    }
    *busy = false;
}

QCoro::Task<void> ServiceTabsCounterScreen::provideAll(QJsonObject group)
{
    const QStringList ids = groupLineIds(group);
    if (ids.isEmpty() || m_giving)
        co_return;
    m_selected = ids;
    repaintWaitingChecks();
    updateFloatingButtons();
    co_await markSelectedGiven();
}

QCoro::Task<void> ServiceTabsCounterScreen::markSelectedGiven()
{
    if (m_selected.isEmpty() || m_giving)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QStringList ids = m_selected;
    // The giving is the write road's from here: sent, or kept on the device
    // (queued under the id the server would have seen, the device's tables
    // showing the lines given), even if this page closes.
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = kServiceTabMarkGivenPath;
    write.body = ApiBody(QJsonObject{{QStringLiteral("line_ids"), QJsonArray::fromStringList(ids)}});
    write.keep = [ids](DeviceKeep &keep) {
        keepLinesGiven(keep, ids);
        return QString();
    };
    QStringList tabIds;
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    for (const QJsonObject &group : groupsOf(kWaitingBoard)) {
        const QStringList lines = groupLineIds(group);
        if (std::any_of(lines.cbegin(), lines.cend(), [&wanted](const QString &id) { return wanted.contains(id); }))
            tabIds.append(valueText(group.value(QStringLiteral("tab_id"))));
    }
    m_giving = true;
    QCoro::Task<WriteOutcome> writing = writeForTables(std::move(write), tabIds);
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return;
    m_giving = false;
    updateFloatingButtons();
    if (showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, apiFailureDetail(outcome.failure));
        co_return;
    }
    showSnackBar(this, kivo::tr(state, outcome.kept() ? QStringLiteral("saved_offline_given_will_sync_when_connected")
                                                      : QStringLiteral("drinks_given")));
    refresh();
}

QCoro::Task<void> ServiceTabsCounterScreen::approvePaidNow(QJsonObject group)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString tabId = valueText(group.value(QStringLiteral("tab_id")));
    QStringList lineIds;
    for (const QJsonObject &line : tabRows(group.value(QStringLiteral("lines"))))
        lineIds.append(valueText(line.value(QStringLiteral("id"))));
    const double balance = counterAmount(valueText(group.value(QStringLiteral("balance")))).value_or(0);
    CounterPaymentRequest request;
    request.title = kivo::tr(state, QStringLiteral("accept_paid_order"));
    request.confirmLabel = kivo::tr(state, QStringLiteral("give_accept_paid"));
    request.message = QStringLiteral("Give %1 item line(s) for %2. Key in the amount received, or choose Didn’t pay if no "
                                     "money was collected.\n\nFull payment locks the order. Unpaid stays on the dashboard "
                                     "for the owner.")
                          .arg(lineIds.size())
                          .arg(valueText(group.value(QStringLiteral("label"))));
    request.balance = balance;
    const std::optional<CounterPaymentResult> result = co_await confirmCounterPayment(this, state, request);
    if (!ticket || !result)
        co_return;
    const double amount = counterAmount(result->amount).value_or(0);
    const QJsonObject body = counterApproveBody(lineIds, result->leaveUnpaid, amount, result->paymentMethod, balance);
    // Taking the money needs the server: nothing is kept on the device.
    ConfirmedWrite write;
    write.path = serviceTabCounterApprovePath(tabId);
    write.body = ApiBody(body);
    QCoro::Task<WriteOutcome> writing = writeForTables(std::move(write), QStringList{tabId});
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, apiFailureDetail(outcome.failure));
        co_return;
    }
    QString message;
    if (result->leaveUnpaid || !(amount > 0))
        message = QStringLiteral("Items given — order left unpaid");
    else if (settlesBalance(balance, amount))
        message = QStringLiteral("Paid accepted — items given and order locked");
    else
        message = QStringLiteral("Partial payment accepted — remaining unpaid is tracked");
    showSnackBar(this, message);
    refresh();
}

QCoro::Task<void> ServiceTabsCounterScreen::acceptUnpaidPayment(QJsonObject group)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString tabId = valueText(group.value(QStringLiteral("tab_id")));
    const double balance = counterAmount(valueText(group.value(QStringLiteral("balance")))).value_or(0);
    QString waiter = valueText(group.value(QStringLiteral("attendant_name")));
    if (waiter.isEmpty())
        waiter = QStringLiteral("waiter");
    CounterPaymentRequest request;
    request.title = kivo::tr(state, QStringLiteral("accept_payment"));
    request.confirmLabel = kivo::tr(state, QStringLiteral("accept_paid"));
    request.message = QStringLiteral("All items were provided for %1 (%2).\n\nKey in the amount received, or Didn’t pay to "
                                     "keep it unpaid.")
                          .arg(valueText(group.value(QStringLiteral("label"))), waiter);
    request.balance = balance;
    const std::optional<CounterPaymentResult> result = co_await confirmCounterPayment(this, state, request);
    if (!ticket || !result)
        co_return;
    if (result->leaveUnpaid) {
        showSnackBar(this, QStringLiteral("Left unpaid — shows on dashboard until cleared"));
        refresh();
        co_return;
    }
    const double amount = counterAmount(result->amount).value_or(0);
    if (!(amount > 0))
        co_return;
    const QJsonObject body = counterApproveBody(std::nullopt, false, amount, result->paymentMethod, balance);
    // Taking the money needs the server: nothing is kept on the device.
    ConfirmedWrite write;
    write.path = serviceTabCounterApprovePath(tabId);
    write.body = ApiBody(body);
    QCoro::Task<WriteOutcome> writing = writeForTables(std::move(write), QStringList{tabId});
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, apiFailureDetail(outcome.failure));
        co_return;
    }
    showSnackBar(this, settlesBalance(balance, amount) ? QStringLiteral("Payment accepted — order locked")
                                                       : QStringLiteral("Partial payment accepted — remaining unpaid is tracked"));
    refresh();
}

QCoro::Task<void> ServiceTabsCounterScreen::openPayment(QString tabId)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    co_await showServiceTabDetail(appState(), this, tabId, true, false);
    if (ticket)
        refresh();
}

QCoro::Task<void> ServiceTabsCounterScreen::openCounterTables()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    co_await showCounterTables(appState(), this);
    if (ticket)
        refresh();
}

} // namespace kivo
