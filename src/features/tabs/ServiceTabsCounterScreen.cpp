/*
 * Runs the counter's page with its three boards, each a list of tables read for the chosen period.
 * A load reads the three boards together through loadCounterBoard, which falls back from the
 * server's board to an older path or to the tables on the device, and showGroups puts the result
 * into the board's model. The Waiting board is also polled, and its line ids feed the badge and
 * the notice of new requests. Giving lines and taking payments go through writeForTables, which
 * marks the tables busy until the write ends. Work that waits holds a ticket and tests it before
 * it touches the page again.
 */
#include "features/tabs/ServiceTabsCounterScreen.h"
#include "core/PluralText.h"
#include "core/StoredText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/PendingRead.h"
#include "core/TextLookup.h"
#include "features/tabs/CounterBoardModel.h"
#include "features/tabs/CounterPaymentDialog.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabRules.h"
#include "features/tabs/ServiceTabServices.h"
#include "features/tabs/ServiceTabsAttendantScreen.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineTabWrites.h"
#include "sync/WriteRoad.h"
#include "ui/DialogService.h"
#include "ui/PageWrites.h"
#include "ui/PeriodChooser.h"
#include "ui/Chip.h"
#include "ui/Icons.h"
#include "ui/LoadStateView.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

// Rethrows the stored failure to learn its type. Only an ApiError that carries a status is looked
// at further; one without a status, or any other exception, gives false, and loadCounterBoard then
// passes the failure on instead of falling back.
bool boardMissingOnServer(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.status && counterBoardMissingStatus(*e.status);
    } catch (...) {
        qCDebug(lcUi, "counter board failure is not a server answer: %s", qPrintable(failureText(failure)));
        return false;
    }
}

// Also reads the answers of the older paths, which carry "groups" in the same place. A body that
// is not an object gives no groups rather than an error.
QList<CounterGroup> groupsOfBody(const QJsonValue &data)
{
    return data.isObject() ? counterGroupsOf(tabRows(data.toObject().value(QStringLiteral("groups")))) : QList<CounterGroup>();
}

// The groups (and, for the Unpaid board, the waiters) of a counter board
// answer, with its bytes.
CounterBoardLoad boardLoadOf(const QString &board, const QByteArray &raw, const QJsonValue &data)
{
    CounterBoardLoad loaded;
    loaded.groups = groupsOfBody(data);
    // Left unset for the other boards, and loadBoardInto takes an unset value as "leave the chips
    // alone". For the Unpaid board it is set even when the body is no object, so the chips are
    // rebuilt.
    if (board == kUnpaidBoard)
        loaded.waiters = tabRows(data.isObject() ? data.toObject().value(QStringLiteral("waiters")) : QJsonValue());
    // The bytes are carried along with the tables because the next read is compared with them
    // before anything is decoded.
    loaded.answer = raw;
    return loaded;
}

// Keeps a counter board answer read as bytes on the device, as the client
// keeps the answer of a read it decodes, so that a board asked for while
// the server cannot be reached shows it.
void keepBoardAnswer(AppState &state, const SessionScope &scope, const QueryParams &query, const QByteArray &raw,
                     const QJsonValue &data)
{
    try {
        // The scope was taken before the request was sent, so an answer that arrives after the
        // session changed is still kept under the user, business and server it was asked for.
        const QString key = offlineApiCacheKey(scope.userId, scope.businessId, buildRequestUrl(scope.baseUrl, kCounterBoardPath, query));
        storeOfflineApiAnswer(state.prefs(), key, raw, data);
    } catch (...) {
        // The kept copy is a convenience: a failed write is only logged.
        qCWarning(lcUi, "counter board answer not kept: %s", qPrintable(kivo::failureText(std::current_exception())));
    }
}

} // namespace

// ---- Loading a board

const QList<QJsonObject> &CounterDeviceTables::of(AppState &state)
{
    // Read at the first call only: when the server answers for each board, the device's tables are
    // not read at all. The test is on being set, not on being empty, so a device without tables is
    // not read again either. The returned reference lives as long as this object.
    if (!m_tables)
        m_tables = sessionLocalRecords(state, kServiceTabLocalKind);
    return *m_tables;
}

// Builds a board from the tables on the device. The answer stays empty, which marks the board as
// not filled by the server: its next read is decoded in full and again waits only the short
// patience. Without a session there are no groups.
CounterBoardLoad offlineCounterBoardOf(AppState &state, const QString &board, const CounterPeriod &period,
                                       const std::optional<QString> &waiter, CounterDeviceTables *tables)
{
    CounterBoardLoad loaded;
    if (state.sessionProvider.state()) {
        // Used when the caller shares no reading. It must stay in this block together with the
        // groups' building, as the list below may be a reference into it.
        CounterDeviceTables own;
        const QList<QJsonObject> &tabs = (tables ? *tables : own).of(state);
        loaded.groups = offlineCounterBoard(state.clock(), board, period, waiter, tabs);
    }
    if (board == kUnpaidBoard)
        loaded.waiters = counterWaitersOf(loaded.groups);
    return loaded;
}

// How long a board waits for the server before it shows the device's tables.
constexpr qint64 kBoardPatienceMs = 1'500;

// Tries the sources in order: the counter board of the server, the device's tables when the server
// is silent or out of reach, an older path when the server lacks the board, then the device again.
// Other failures are thrown to the caller. The arguments are taken by value because the coroutine
// goes on after its caller's have gone; state is a reference and must outlive it.
QCoro::Task<CounterBoardLoad> loadCounterBoard(AppState &state, QString board, CounterPeriod period,
                                               std::optional<QString> waiter, std::shared_ptr<const QByteArray> shown,
                                               std::shared_ptr<CounterDeviceTables> tables)
{
    const QueryParams query = counterBoardQuery(state.clock(), board, period, waiter);
    const SessionScope scope = currentScope(state);
    // Carries the failure out of the handler: C++ allows no co_await inside a catch block, and the
    // older path below has to be awaited.
    std::exception_ptr failure;
    try {
        // The answer is read as bytes: one of the same bytes as the board
        // shows (a poll that found nothing new) is compared and dropped,
        // never decoded.
        RequestOptions options;
        options.rawBytes = true;
        // A board that shows nothing of the server yet does not wait for a
        // server that does not answer in a moment: it shows the device's
        // tables, and the read goes on (the client keeps its answer; the
        // next look or poll shows it). A board the server filled waits.
        const auto read = startPendingRead(state.api().get(kCounterBoardPath, query, options));
        // A null pointer and empty bytes mean the same: nothing of the server is in view. Such a
        // board waits 1500 ms; one that shows, say, 2000 bytes of an answer passes 0, which sets
        // no such limit.
        const bool blank = !shown || shown->isEmpty();
        if (!co_await awaitPendingRead(state.clock(), read, blank ? kBoardPatienceMs : 0))
            co_return offlineCounterBoardOf(state, board, period, waiter, tables.get());
        // Tested before the value is taken. Rethrown here, a failure of the finished read reaches
        // the same handler as one thrown by the lines around it.
        if (read->failure())
            std::rethrow_exception(read->failure());
        const ApiResponse &answer = *read->value();
        // shown points at the board's own bytes, not at a copy, so the comparison is with what the
        // board shows when the answer arrives, which may be newer than what it showed when the
        // read began.
        if (shown && !shown->isEmpty() && answer.raw == *shown) {
            CounterBoardLoad same;
            // Copied from the shown bytes, not from the equal answer: copies of a QByteArray share
            // their buffer, and showGroups tells by that sharing whether the board still shows
            // these very bytes.
            same.answer = *shown;
            same.unchanged = true;
            co_return same;
        }
        const QJsonValue data = decodeResponseBody(answer.raw, answer.header("Content-Type"));
        // An answer that itself came from the kept copies is not stored again as if it were a new
        // one.
        if (!answer.servedFromOfflineCache())
            keepBoardAnswer(state, scope, query, answer.raw, data);
        co_return boardLoadOf(board, answer.raw, data);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the missing board, since a server that was not reached says nothing about
    // which boards it has.
    if (isConnectionFailure(failure))
        co_return offlineCounterBoardOf(state, board, period, waiter, tables.get());
    // Refusals and unexpected errors end here. loadBoardInto shows them in the board's place; the
    // poll only logs them.
    if (!boardMissingOnServer(failure))
        std::rethrow_exception(failure);
    // A server without the counter board.
    if (board == kWaitingBoard || board == kPaidBoard) {
        // The Paid board is asked again on the same path with an older query, the Waiting board on
        // the pending lines' path without any query. The Unpaid board has no such second request
        // and goes straight to the device's tables.
        try {
            const QueryParams older = board == kPaidBoard ? resolvedBoardQuery(state.clock(), period) : QueryParams();
            const QString path = board == kPaidBoard ? kCounterBoardPath : kPendingLinesPath;
            const ApiResponse answer = co_await state.api().get(path, older);
            // The answer is left empty on purpose of the comparison: these bytes belong to another
            // request, so the next counter board read must not be held against them.
            CounterBoardLoad loaded;
            loaded.groups = groupsOfBody(answer.data);
            co_return loaded;
        } catch (...) {
            // The device's tables below.
            qCInfo(lcUi, "counter board %s from the device: %s", qPrintable(board), qPrintable(kivo::failureText(std::current_exception())));
        }
    }
    co_return offlineCounterBoardOf(state, board, period, waiter, tables.get());
}

// ---- One board

// A board's place on the page: its tables (model and painted list) inside
// its load states, and on the Unpaid board the waiter chips above them.
struct CounterBoardView {
    // The stack owns the page and the widgets on it, and the model has the screen as its parent.
    // The struct itself has no Qt owner and is deleted by the screen's destructor.
    QWidget *page = nullptr;
    CounterBoardModel *model = nullptr;
    // The counter board answer the model's tables were read from (empty when
    // they came from elsewhere); shared with the loads on their way.
    std::shared_ptr<QByteArray> answer = std::make_shared<QByteArray>();
    // Created without a parent and handed to states, which shows it or, in its place, a skeleton,
    // an empty text or a failure.
    RecordTileView *list = nullptr;
    LoadStateView *states = nullptr;
};

// ---- The screen

ServiceTabsCounterScreen::ServiceTabsCounterScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("ServiceTabsCounterScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    // The order of these steps matters. buildBoards creates m_boardStack and fills m_views before
    // the stack is laid out, and buildBottomButtons comes last because it ends in
    // updateFloatingButtons, which reads the selection from the Waiting board's model.
    buildPeriodBar(layout);
    layout->addLayout(buildBoardTabs());
    buildBoards();
    layout->addWidget(m_boardStack, 1);
    buildBottomButtons(layout);

    // Amounts are only written anew with the other currency; the groups stay as they are and no
    // board is read again.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { showTileTexts(); });
    // A table's write that ends later (an answer that came after a restart,
    // a write confirmed on another page) shows on the board when it does.
    reloadAfterWritesTo(this, {kServiceTabsPath});
}

// The period bar; a chosen period reloads the boards.
void ServiceTabsCounterScreen::buildPeriodBar(QVBoxLayout *layout)
{
    AppState &state = appState();
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("counterPeriodBar");
    // Reaches back 1095 days, three times 365, and ends today. With today 10 March 2025 the first
    // day offered is 11 March 2022, since 29 February 2024 lies between.
    period.offeredDays = [](const QDate &today) { return DateRange{today.addDays(-1095), today}; };
    m_chooser = new PeriodChooser(state, this, period);
    const auto takePeriod = [this] {
        const ListPeriod &chosen = m_chooser->period();
        m_period = CounterPeriod{chosen.key, chosen.customStartTime(), chosen.customEndTime()};
    };
    // Called once by hand so that m_period holds the chooser's first period before any load; the
    // signal below covers later choices.
    takePeriod();
    // The period is taken before the refresh, because each load copies m_period as it starts.
    connect(m_chooser, &PeriodChooser::changed, this, [this, takePeriod] {
        takePeriod();
        refresh();
    });
    layout->addWidget(m_chooser->bar());
}

// The tab bar: Waiting (with the badge), Paid, Unpaid.
QHBoxLayout *ServiceTabsCounterScreen::buildBoardTabs()
{
    AppState &state = appState();
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    // Runs parallel to boards(): the name at an index belongs to the board at that index, so both
    // need the same order and length.
    const QStringList names = {QStringLiteral("counterTabWaiting"), QStringLiteral("counterTabPaid"),
                               QStringLiteral("counterTabUnpaid")};
    for (int i = 0; i < boards().size(); ++i) {
        const QString board = boards().at(i);
        // The theme's choice chips: the shown board is the selected one.
        auto *button = new Chip(Chip::Kind::Choice, kivo::tr(state, board), contentArea());
        button->setObjectName(names.at(i));
        // Matches the stack, where the first page added is the current one. Later choices keep the
        // two together through showBoard.
        button->setSelected(i == 0);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(button, 1);
        // The badge stands in the row next to the first tab and takes no share of the stretch. It
        // stays hidden until updateBadge has a count above zero.
        if (i == 0) {
            m_badge = styledLabel(QString(), theme::text::chipText, theme::danger, contentArea());
            m_badge->setObjectName(QStringLiteral("counterWaitingBadge"));
            m_badge->setVisible(false);
            tabs->addWidget(m_badge);
        }
        connect(button, &Chip::clicked, this, [this, board] { tapBoardTab(board); });
        m_tabButtons.append(button);
    }
    return tabs;
}

// One page per board in the stack: its tables, painted, inside their load
// states; the Unpaid board has the waiter chips above them.
void ServiceTabsCounterScreen::buildBoards()
{
    m_boardStack = new QStackedWidget(contentArea());
    // Pages, views and tab buttons are all made in the order of boards(). viewOf and showBoard
    // rely on it: one index leads to the chip, the stack page and the view of the same board.
    for (const QString &board : boards()) {
        auto *view = new CounterBoardView;
        view->page = new QWidget(m_boardStack);
        view->page->setObjectName(board + QStringLiteral("Board"));
        auto *column = new QVBoxLayout(view->page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        view->model = new CounterBoardModel(board, this);
        view->list = makeRecordTileView(view->model, board + QStringLiteral("List"), nullptr);
        view->list->setVaryingHeights();
        view->states = new LoadStateView(view->list, board, view->page);
        column->addWidget(view->states, 1);
        // Retry on one failed board reads all three again.
        connect(view->states, &LoadStateView::retryRequested, this, [this] { refresh(); });
        // The row is turned into a group at the moment of the click, so the action gets the table
        // the model holds then, not one from when the list was built.
        connect(view->list, &RecordTileView::buttonClicked, this, [this, board, model = view->model](const QModelIndex &index) {
            runGroupAction(board, model->groupAt(index.row()));
        });
        // Asks for the opposite of what the model holds: with lines a and b selected, a tap on b
        // deselects b and a tap on c selects c. setLineSelected works on the Waiting board's
        // model, where the selection lives.
        connect(view->list, &RecordTileView::lineToggled, this, [this, model = view->model](const QModelIndex &index, int line) {
            const QString id = model->lineIdAt(index.row(), line);
            setLineSelected(id, !model->selectedLineIds().contains(id));
        });
        m_boardStack->addWidget(view->page);
        m_views.append(view);
    }
    // Both calls need m_views filled: the texts go to every model, and the waiter bar is put on
    // the Unpaid board's page.
    showTileTexts();
    buildWaiterBar();
}

// The waiter chips of the Unpaid board, in a row that scrolls sideways.
void ServiceTabsCounterScreen::buildWaiterBar()
{
    m_waiterBar = new QWidget(contentArea());
    m_waiterBar->setObjectName(QStringLiteral("counterWaiterBar"));
    auto *waiterRow = new QHBoxLayout(m_waiterBar);
    waiterRow->setContentsMargins(0, 0, 0, 0);
    waiterRow->setSpacing(6);
    m_waiterBar->setVisible(false);
    auto *waiterScroll = new QScrollArea(contentArea());
    waiterScroll->setWidget(m_waiterBar);
    // Lets the scroll area size the bar again whenever updateWaiterBar changes the chips.
    waiterScroll->setWidgetResizable(true);
    waiterScroll->setFrameShape(QFrame::NoFrame);
    waiterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    waiterScroll->setFixedHeight(44);
    // updateWaiterBar finds the scroll area by this name. If only one of the two places is
    // renamed, the row of chips stays hidden.
    waiterScroll->setObjectName(QStringLiteral("counterWaiterScroll"));
    waiterScroll->setVisible(false);
    // The cast rests on buildBoards, which gives each page a QVBoxLayout. Index 0 puts the chips
    // above the load states, so they stay usable while the board is empty or failed.
    static_cast<QVBoxLayout *>(viewOf(kUnpaidBoard)->page->layout())->insertWidget(0, waiterScroll);
}

// The buttons under the boards: refresh and tables while nothing is
// selected, "provide selected" while lines are.
void ServiceTabsCounterScreen::buildBottomButtons(QVBoxLayout *layout)
{
    AppState &state = appState();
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
    // Made without a text, as updateFloatingButtons writes it with the number of selected lines.
    m_provideSelected = makeFilledButton(QString(), this, QStringLiteral("check"));
    m_provideSelected->setObjectName(QStringLiteral("provideSelectedButton"));
    bottom->addWidget(m_provideSelected);
    // The page's outer layout is preferred, so that the buttons come after the content area
    // instead of inside it. The content layout serves when the outer one is of another type.
    if (auto *outer = qobject_cast<QVBoxLayout *>(this->layout()))
        outer->addLayout(bottom);
    else
        layout->addLayout(bottom);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    connect(tables, &QPushButton::clicked, this, [this] { runAction(this, openCounterTables()); });
    connect(m_provideSelected, &QPushButton::clicked, this, [this] { runAction(this, markSelectedGiven()); });
    updateFloatingButtons();
}

// Frees only the structs; models and widgets go with their Qt parents. Loads still on their way
// keep the shown bytes alive through their shared pointer.
ServiceTabsCounterScreen::~ServiceTabsCounterScreen() { qDeleteAll(m_views); }

void ServiceTabsCounterScreen::showTileTexts()
{
    AppState &state = appState();
    // Filled by position, so the order must be that of the fields of Texts. The language is read
    // again at each call.
    const CounterBoardModel::Texts texts{state.currencyProvider.code(), kivo::tr(state, QStringLiteral("open")),
                                         kivo::tr(state, QStringLiteral("saving")), state.languageProvider().state()};
    for (CounterBoardView *view : m_views)
        view->model->setTexts(texts);
}

CounterBoardModel *ServiceTabsCounterScreen::boardModel(const QString &board) const
{
    const CounterBoardView *view = viewOf(board);
    return view ? view->model : nullptr;
}

RecordTileView *ServiceTabsCounterScreen::boardList(const QString &board) const
{
    const CounterBoardView *view = viewOf(board);
    return view ? view->list : nullptr;
}

// Refers into the Waiting model and changes with the selection. Code that waits in between must
// take a copy, as markSelectedGiven does.
const QStringList &ServiceTabsCounterScreen::selectedLineIds() const
{
    return viewOf(kWaitingBoard)->model->selectedLineIds();
}

// Gives null for a name that is not in boards(), and also while the views are not built yet.
// Callers that pass one of the board constants use the result without a test, so they may run only
// after buildBoards.
CounterBoardView *ServiceTabsCounterScreen::viewOf(const QString &board) const
{
    const qsizetype index = boards().indexOf(board);
    return index < 0 ? nullptr : m_views.value(index);
}

QString ServiceTabsCounterScreen::currentBoard() const { return boards().value(m_boardStack->currentIndex()); }

QList<CounterGroup> ServiceTabsCounterScreen::groupsOf(const QString &board) const
{
    const CounterBoardView *view = viewOf(board);
    return view ? view->model->groups() : QList<CounterGroup>();
}

void ServiceTabsCounterScreen::refresh() { reload(); }

// Switches the page and its chips but leaves the selection alone; tapBoardTab is the way that
// drops it. An unknown board changes nothing.
void ServiceTabsCounterScreen::showBoard(const QString &board)
{
    const qsizetype index = boards().indexOf(board);
    if (index < 0)
        return;
    m_boardStack->setCurrentIndex(static_cast<int>(index));
    // The chips do not exclude each other by themselves: each is set here. For index 1 the chip at
    // 1 becomes selected and those at 0 and 2 do not.
    for (qsizetype i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons.at(i)->setSelected(i == index);
}

void ServiceTabsCounterScreen::tapBoardTab(const QString &board)
{
    clearSelection();
    showBoard(board);
}

// Runs at every load, so it leaves early when nothing is selected and spares the model and the
// buttons a needless update.
void ServiceTabsCounterScreen::clearSelection()
{
    if (selectedLineIds().isEmpty())
        return;
    viewOf(kWaitingBoard)->model->clearSelection();
    updateFloatingButtons();
}

void ServiceTabsCounterScreen::setLineSelected(const QString &lineId, bool selected)
{
    viewOf(kWaitingBoard)->model->setLineSelected(lineId, selected);
    updateFloatingButtons();
}

// Has to run after each change of the selection or of m_giving, since nothing else switches the
// two sets of buttons. With three lines selected the button carries the count 3; while a giving is
// on its way it is disabled and says so.
void ServiceTabsCounterScreen::updateFloatingButtons()
{
    const bool any = !selectedLineIds().isEmpty();
    m_floatingIdle->setVisible(!any);
    m_provideSelected->setVisible(any);
    m_provideSelected->setEnabled(!m_giving);
    setButtonText(m_provideSelected, m_giving ? kivo::tr(appState(), QStringLiteral("saving"))
                                        : kivo::tr(appState(), QStringLiteral("provide_selected_count"),
                                                   {{QStringLiteral("count"), QString::number(selectedLineIds().size())}}));
}

// The number is one of lines, not of tables, and stays as it was when a load fails.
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
    // No choice and an empty id both mean all waiters. The loop below reads *m_waiter only when
    // this is false, which also keeps it from reading an unset value.
    const bool none = !m_waiter || m_waiter->isEmpty();
    addChip(QStringLiteral("waiterChipAll"), kivo::tr(state, QStringLiteral("all_waiters")), none, std::nullopt);
    for (const QJsonObject &waiter : m_waiters) {
        const QString id = valueText(waiter.value(QStringLiteral("user_id")));
        addChip(QStringLiteral("waiterChip_") + id, counterWaiterChipText(waiter, state.languageProvider().state()), !none && *m_waiter == id, id);
    }
    row->addStretch(1);
    // The scroll area is hidden together with the bar, otherwise its fixed height of 44 would stay
    // as an empty strip above the tables.
    m_waiterBar->setVisible(!m_waiters.isEmpty());
    if (QWidget *scroll = findChild<QWidget *>(QStringLiteral("counterWaiterScroll")))
        scroll->setVisible(!m_waiters.isEmpty());
}

// Changes the one set of busy tables and hands it whole to every board's model, since a table is
// to look busy wherever it is listed. runGroupAction reads the same set to turn down a second
// action.
void ServiceTabsCounterScreen::setTabsBusy(const QStringList &tabIds, bool busy)
{
    for (const QString &id : tabIds) {
        if (busy)
            m_busyTabs.insert(id);
        else
            m_busyTabs.remove(id);
    }
    for (CounterBoardView *view : m_views)
        view->model->setBusyTables(m_busyTabs);
    // This is also what shows the giving on the button: markSelectedGiven sets m_giving just
    // before its write and relies on this call to redraw.
    updateFloatingButtons();
}

// Wraps a write so that its tables are busy from before it starts until it ends. When the page has
// closed meanwhile, no member is touched and only the outcome is returned, so the caller must test
// its own ticket before using the page.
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

void ServiceTabsCounterScreen::runGroupAction(const QString &board, const CounterGroup &group)
{
    if (m_busyTabs.contains(group.tabId()))
        return; // one confirmation, one write
    // The actions take the group by value, so they keep it when a poll replaces the board's tables
    // during a dialog or a write. There is no default: a value added to CounterAction without a
    // case here would do nothing.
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
        runAction(this, openPayment(group.tabId()));
        return;
    }
}

void ServiceTabsCounterScreen::choosePeriod(const QString &periodKey)
{
    m_chooser->choose(periodKey);
}

void ServiceTabsCounterScreen::chooseUnpaidWaiter(const std::optional<QString> &userId)
{
    // Set first, because the chips take their selected state from it and the load copies it as it
    // starts. An unset id stands for all waiters.
    m_waiter = userId;
    updateWaiterBar();
    runAction(this, reloadUnpaid());
}

QCoro::Task<void> ServiceTabsCounterScreen::reloadUnpaid()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // Another waiter's tables: the board shows none of the last ones meanwhile.
    viewOf(kUnpaidBoard)->states->showSkeleton();
    // Called without a shared reading of the device's tables, as only this board is read; it makes
    // its own if it needs one.
    co_await loadBoardInto(kUnpaidBoard, ticket);
}

QCoro::Task<void> ServiceTabsCounterScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    if (!m_cloudChecked) {
        m_cloudChecked = true;
        if (!co_await ensureCloudApiBeforeFirstLoad(this, state, ticket))
            co_return;
        m_pollTimer = state.clock().createTimer(this);
        connect(m_pollTimer, &ClockTimer::timeout, this,
                [this] { runInBackground(this, pollWaitingRequests(), "counter board poll"); });
        // A tick every 10 seconds. One that comes while a poll is still waiting is skipped by
        // m_pollBusy: when a poll takes 25 seconds, two ticks pass and the third polls again.
        m_pollTimer->start(10000);
    }
    // A reload keeps each board's tables in view until its answer replaces them.
    clearSelection();
    // Boards rebuilt on the device read its tables once. The three boards
    // are read together: on a silent server each gives the device's tables
    // after the same moment, not one moment after the other.
    const auto tables = std::make_shared<CounterDeviceTables>();
    // A QCoro task runs from its call up to its first wait, so all three requests are on their way
    // before the first is awaited. Awaiting at the call would read them one after the other.
    QCoro::Task<void> waiting = loadBoardInto(kWaitingBoard, ticket, tables);
    QCoro::Task<void> paid = loadBoardInto(kPaidBoard, ticket, tables);
    QCoro::Task<void> unpaid = loadBoardInto(kUnpaidBoard, ticket, tables);
    // The load ends when the slowest board has ended. loadBoardInto turns a board's failure into
    // that board's own message, so one failing does not stop the others.
    co_await std::move(waiting);
    co_await std::move(paid);
    co_await std::move(unpaid);
}

QCoro::Task<void> ServiceTabsCounterScreen::loadBoardInto(QString board, ScreenGuard::Ticket ticket,
                                                          std::shared_ptr<CounterDeviceTables> tables)
{
    AppState &state = appState();
    // Period and waiter are copied before the first wait, so that the request and the empty text
    // speak of the same choice even if the user changes it meanwhile.
    const CounterPeriod period = m_period;
    const std::optional<QString> waiter = board == kUnpaidBoard ? m_waiter : std::nullopt;
    QString failure;
    try {
        if (board == kWaitingBoard) {
            // The Waiting board takes its own way, since its line ids also feed the badge and the
            // known lines. With false, a load of the page announces no new requests; that is left
            // to the poll.
            CounterBoardLoad loaded = co_await loadWaiting(false, tables);
            if (!ticket)
                co_return;
            showGroups(board, std::move(loaded), counterEmptyText(board, false, appState().languageProvider().state()));
            co_return;
        }
        CounterBoardLoad loaded = co_await loadCounterBoard(state, board, period, waiter, viewOf(board)->answer, tables);
        if (!ticket)
            co_return;
        // Unset when the answer was the same as shown, so the chips then stay as they are.
        if (loaded.waiters) {
            m_waiters = *loaded.waiters;
            updateWaiterBar();
        }
        // Tells a board that is empty for the chosen waiter from one that is empty altogether.
        const QString emptyText = counterEmptyText(board, waiter && !waiter->isEmpty(), state.languageProvider().state());
        showGroups(board, std::move(loaded), emptyText);
        co_return;
    } catch (...) {
        failure = apiFailureDetail(std::current_exception());
    }
    if (!ticket)
        co_return;
    // Replaces only the view of this board. The model's tables and the shown bytes are kept, so an
    // equal answer at the next read brings the tables back without decoding.
    viewOf(board)->states->showFailure(kivo::tr(state, QStringLiteral("could_not_load_this_board")) + QLatin1Char('\n')
                                       + failure);
}

void ServiceTabsCounterScreen::showGroups(const QString &board, CounterBoardLoad loaded, const QString &emptyText)
{
    CounterBoardView *view = viewOf(board);
    // The same answer as shown: the tables are those shown, nothing to tell
    // the list. (An answer found the same as another the board showed
    // before is read now.)
    if (loaded.unchanged && !loaded.answer.isSharedWith(*view->answer))
        loaded = boardLoadOf(board, loaded.answer, decodeResponseBody(loaded.answer, QByteArray()));
    if (!loaded.unchanged) {
        // Tables and bytes are replaced together, as the bytes must be those the tables were read
        // from. A load from the device empties them, and the next server answer is then decoded in
        // full.
        view->model->setGroups(std::move(loaded.groups));
        *view->answer = loaded.answer;
    }
    // Done for an unchanged answer too: the board may be showing a failure or a skeleton, and this
    // returns it to its tables or its empty text.
    if (view->model->rowCount() == 0)
        view->states->showEmpty(emptyText);
    else
        view->states->showContent();
}

QCoro::Task<CounterBoardLoad> ServiceTabsCounterScreen::loadWaiting(bool notifyNew, std::shared_ptr<CounterDeviceTables> tables)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const CounterPeriod period = m_period;
    const std::shared_ptr<const QByteArray> shown = viewOf(kWaitingBoard)->answer;
    CounterBoardLoad loaded = co_await loadCounterBoard(state, kWaitingBoard, period, std::nullopt, shown, std::move(tables));
    if (!ticket)
        co_return loaded;
    // The line ids known are those of this very answer: nothing is new and
    // the count stays.
    if (!loaded.answer.isEmpty() && loaded.answer == m_knownWaitingAnswer)
        co_return loaded;
    // An unchanged load carries no groups, so the ids are then read from the tables on the board.
    const QStringList ids = counterLineIds(loaded.unchanged ? viewOf(kWaitingBoard)->model->groups() : loaded.groups);
    // Counts the ids not known from the last load: with a and b known, an answer with a, b and c
    // gives 1. The first load gives 0, so opening the page does not announce every waiting line as
    // new.
    const int fresh = m_waitingLoadedOnce ? newLineCount(ids, m_knownWaiting) : 0;
    m_knownWaiting = QSet<QString>(ids.cbegin(), ids.cend());
    // Empty when the tables came from the device. The test above does not accept empty bytes as
    // known, so such loads are counted each time.
    m_knownWaitingAnswer = loaded.answer;
    m_waitingCount = static_cast<int>(ids.size());
    m_waitingLoadedOnce = true;
    updateBadge();
    if (notifyNew && fresh > 0) {
        if (SnackBarHost *host = SnackBarHost::of(this))
            host->dismiss();
        SnackBar notice;
        notice.text = newRequestText(fresh, state.languageProvider().state());
        // Shorter than the 10 seconds between two polls.
        notice.durationMs = 6000;
        notice.actionLabel = kivo::tr(appState(), QStringLiteral("view_caps"));
        // The notice may be pressed after the page has closed, so the action carries the ticket
        // and tests it first.
        notice.onAction = [this, ticket] {
            if (ticket)
                showBoard(kWaitingBoard);
        };
        showSnackBar(this, notice);
    }
    co_return loaded;
}

QCoro::Task<void> ServiceTabsCounterScreen::pollWaitingRequests()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // Keeps polls from overlapping when the server is slower than the timer. The flag is read
    // through a shared pointer.
    if (*m_pollBusy || !ticket)
        co_return;
    // The coroutine holds its own reference to the flag, so it can clear it at the end even when
    // the page is gone by then. The handler below catches everything, so a failed poll reaches
    // that end too.
    const std::shared_ptr<bool> busy = m_pollBusy;
    *busy = true;
    try {
        CounterBoardLoad loaded = co_await loadWaiting(true);
        if (ticket)
            showGroups(kWaitingBoard, std::move(loaded), counterEmptyText(kWaitingBoard, false, appState().languageProvider().state()));
    } catch (...) {
        // A failed poll leaves the board as it was.
        qCInfo(lcUi, "counter board poll failed: %s", qPrintable(kivo::failureText(std::current_exception())));
    }
    *busy = false;
}

QCoro::Task<void> ServiceTabsCounterScreen::provideAll(CounterGroup group)
{
    const QStringList ids = groupLineIds(group);
    if (ids.isEmpty() || m_giving)
        co_return;
    // The group's lines become the selection, in place of lines picked before, and the giving then
    // goes the same way as for lines picked by hand. The m_giving test above comes first so that a
    // running giving does not see its selection changed.
    viewOf(kWaitingBoard)->model->setSelection(ids);
    updateFloatingButtons();
    co_await markSelectedGiven();
}

QCoro::Task<void> ServiceTabsCounterScreen::markSelectedGiven()
{
    if (selectedLineIds().isEmpty() || m_giving)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // A copy, because the selection can change during the write, while the request, the kept
    // version and the busy tables must all speak of the same lines.
    const QStringList ids = selectedLineIds();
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
    // Collects the tables with at least one of the lines: with line b of one table and c of
    // another selected, both become busy, and a table with neither stays free.
    QStringList tabIds;
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    for (const CounterGroup &group : viewOf(kWaitingBoard)->model->groups()) {
        const QStringList lines = groupLineIds(group);
        if (std::any_of(lines.cbegin(), lines.cend(), [&wanted](const QString &id) { return wanted.contains(id); }))
            tabIds.append(group.tabId());
    }
    // Set before the write starts, so that a second press during the wait is turned down and the
    // button redrawn in writeForTables already shows the giving.
    m_giving = true;
    QCoro::Task<WriteOutcome> writing = writeForTables(std::move(write), tabIds);
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return;
    m_giving = false;
    // Needed although writeForTables has just redrawn the button: m_giving was still true then,
    // and the button would stay disabled.
    updateFloatingButtons();
    if (showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, writeRefusedText(this, outcome));
        co_return;
    }
    // A giving kept on the device counts as done, like one the server took; only the message
    // differs. The refresh then also clears the selection, which this method leaves alone after a
    // refusal.
    showSnackBar(this, outcome.kept() ? keptOnDeviceText(this) : kivo::tr(state, QStringLiteral("drinks_given")));
    refresh();
}

// Gives the table's lines and takes its payment in one write, after the dialog has settled amount
// and method. Nothing is sent when the dialog is given up or the page closes while it is open.
QCoro::Task<void> ServiceTabsCounterScreen::approvePaidNow(CounterGroup group)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString tabId = group.tabId();
    QStringList lineIds;
    for (const QJsonObject &line : tabRows(group.value(QLatin1String("lines"))))
        lineIds.append(valueText(line.value(QStringLiteral("id"))));
    // A balance that cannot be read as an amount counts as 0.
    const double balance = counterAmount(valueText(group.value(QLatin1String("balance")))).value_or(0);
    CounterPaymentRequest request;
    request.title = kivo::tr(state, QStringLiteral("accept_paid_order"));
    request.confirmLabel = kivo::tr(state, QStringLiteral("give_accept_paid"));
    request.message = trCount(state, QStringLiteral("counter_give_and_accept_message"), lineIds.size(),
                              {{QStringLiteral("label"), valueText(group.value(QLatin1String("label")))}});
    request.balance = balance;
    const std::optional<CounterPaymentResult> result = co_await confirmCounterPayment(this, state, request);
    if (!ticket || !result)
        co_return;
    const double amount = counterAmount(result->amount).value_or(0);
    // The lines go along even when the order is left unpaid, because the items are given in either
    // case.
    const QJsonObject body = counterApproveBody(lineIds, result->leaveUnpaid, amount, result->paymentMethod, balance);
    QCoro::Task<bool> approving = approvedByServer(tabId, body, ticket);
    if (!co_await std::move(approving))
        co_return;
    QString message;
    // With a balance of 30, an amount of 30 gives the message of a locked order, 20 that of a
    // partial payment, and 0 or an unreadable amount that of an order left unpaid. Written as
    // !(amount > 0), the test also catches a value that is not a number.
    if (result->leaveUnpaid || !(amount > 0))
        message = kivo::tr(state, QStringLiteral("items_given_order_left_unpaid"));
    else if (settlesBalance(balance, amount))
        message = kivo::tr(state, QStringLiteral("paid_accepted_items_given_order_locked"));
    else
        message = kivo::tr(state, QStringLiteral("partial_payment_accepted_remaining_tracked"));
    showSnackBar(this, message);
    refresh();
}

// Sends the counter's approval of a table's payment. Taking the money needs
// the server: nothing is kept on the device. True when the server took it and
// the page is still open; a held write or a refusal is told here.
QCoro::Task<bool> ServiceTabsCounterScreen::approvedByServer(QString tabId, QJsonObject body,
                                                             ScreenGuard::Ticket ticket)
{
    // No keep function is set, unlike in markSelectedGiven, so there is no version of this write
    // for the device.
    ConfirmedWrite write;
    write.path = serviceTabCounterApprovePath(tabId);
    write.body = ApiBody(body);
    nameLostAnswer(write, QStringLiteral("lost_answer_counter_payment"));
    QCoro::Task<WriteOutcome> writing = writeForTables(std::move(write), QStringList{tabId});
    const WriteOutcome outcome = co_await std::move(writing);
    // The ticket comes first, since the notice needs the page. Both cases return false, so the
    // callers add no message of their own.
    if (!ticket || showHeldNotice(this, outcome))
        co_return false;
    if (outcome.refused()) {
        showSnackBar(this, writeRefusedText(this, outcome));
        // The server may have taken the payment: the board reads it again.
        if (outcome.mayHaveReachedServer)
            refresh();
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> ServiceTabsCounterScreen::acceptUnpaidPayment(CounterGroup group)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString tabId = group.tabId();
    const double balance = counterAmount(valueText(group.value(QLatin1String("balance")))).value_or(0);
    // The stored name is put into the form shown in the current language; a table without a name
    // gets a general word, so that the message has no gap.
    QString waiter = shownStoredText(state.languageProvider().state(), valueText(group.value(QLatin1String("attendant_name"))));
    if (waiter.isEmpty())
        waiter = kivo::tr(state, QStringLiteral("a_waiter"));
    CounterPaymentRequest request;
    request.title = kivo::tr(state, QStringLiteral("accept_payment"));
    request.confirmLabel = kivo::tr(state, QStringLiteral("accept_paid"));
    request.message = kivo::tr(state, QStringLiteral("counter_accept_unpaid_message"),
                               {{QStringLiteral("label"), valueText(group.value(QLatin1String("label")))},
                                {QStringLiteral("waiter"), waiter}});
    request.balance = balance;
    const std::optional<CounterPaymentResult> result = co_await confirmCounterPayment(this, state, request);
    if (!ticket || !result)
        co_return;
    // Nothing is sent here: there are no lines to give in this action, and the table is unpaid
    // already.
    if (result->leaveUnpaid) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("left_unpaid_shows_on_dashboard")));
        refresh();
        co_return;
    }
    const double amount = counterAmount(result->amount).value_or(0);
    // An amount of 0, or one that cannot be read, ends the action before anything is sent.
    if (!(amount > 0))
        co_return;
    // Without line ids, as this action only takes money; approvePaidNow passes them for the items
    // it gives.
    const QJsonObject body = counterApproveBody(std::nullopt, false, amount, result->paymentMethod, balance);
    QCoro::Task<bool> approving = approvedByServer(tabId, body, ticket);
    if (!co_await std::move(approving))
        co_return;
    showSnackBar(this, kivo::tr(state, settlesBalance(balance, amount) ? QStringLiteral("payment_accepted_order_locked")
                                                                       : QStringLiteral("partial_payment_accepted_remaining_tracked")));
    refresh();
}

QCoro::Task<void> ServiceTabsCounterScreen::openPayment(QString tabId)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // Resumes when the table's page is closed. The table may have been paid or changed there, so
    // the boards are read again.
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
