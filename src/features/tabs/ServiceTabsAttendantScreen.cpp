#include "features/tabs/ServiceTabsAttendantScreen.h"
#include "core/ShownError.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Periods.h"
#include "core/TextLookup.h"
#include "features/shell/ShellNavigation.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabServices.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineTabWrites.h"
#include "sync/OfflineValueRead.h"
#include "sync/WriteRoad.h"
#include "ui/DialogService.h"
#include "ui/FilterBars.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivo {

namespace {

// The table the server answered an opening with (an answer that is not an
// object is taken as the table's id).
QJsonObject openedTabOf(const ApiResponse &answer)
{
    return answer.data.isObject() ? answer.data.toObject() : QJsonObject{{QStringLiteral("id"), answer.data}};
}

// One table of the list: its name with its payment state (and "Closed")
// in chips, the totals line and, when something is owed, the balance.
RecordTile tabTile(const QJsonObject &tab, const QString &currency, const QString &closedText, const QString &language)
{
    const TabListEntry entry = tabListEntry(tab, currency, language);
    RecordTile tile;
    tile.badge = false;
    tile.title = entry.label;
    if (!entry.statusText.isEmpty())
        tile.chips.append(TileChip{entry.statusText, entry.statusColor});
    if (entry.closed)
        tile.chips.append(TileChip{closedText, theme::neutral});
    tile.subtitle = entry.totals;
    if (!entry.balance.isEmpty())
        tile.addLine(entry.balance, TextRole::Caption, theme::mutedText);
    tile.pending = tab.value(QStringLiteral("pending_offline")).toBool();
    return tile;
}

bool absorbedListFailure(std::exception_ptr failure)
{
    if (isConnectionFailure(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.status == 400;
    } catch (...) {
        qCDebug(lcUi, "tab list failure is not a server answer: %s", qPrintable(failureText(failure)));
        return false;
    }
}

// The mark-given answers that leave the list as it is.
bool ignoredMarkGivenFailure(const ApiError &e) { return e.status == 409 || e.status == 404; }

} // namespace

ServiceTabsAttendantScreen::ServiceTabsAttendantScreen(AppState &state, bool counterTables, QWidget *parent)
    : ShellPage(state, parent), m_counterTables(counterTables)
{
    setObjectName(QStringLiteral("ServiceTabsAttendantScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 8, 12, 8);
    // The filters stay above the tables in every state, so a filter that
    // left nothing can be changed back.
    auto *filters = new QWidget(this);
    auto *filtersLayout = new QVBoxLayout(filters);
    filtersLayout->setContentsMargins(12, 8, 12, 0);
    filtersLayout->setSpacing(8);

    PeriodChooser::Fields period;
    period.barName = QStringLiteral("tabsPeriodBar");
    period.offeredDays = [](const QDate &today) { return DateRange{QDate(2020, 1, 1), today.addDays(1)}; };
    m_chooser = new PeriodChooser(state, this, period);
    const auto takePeriod = [this] {
        const ListPeriod &chosen = m_chooser->period();
        m_filter.period = chosen.key;
        m_filter.customStart = chosen.customStartTime();
        m_filter.customEnd = chosen.customEndTime();
    };
    takePeriod();
    connect(m_chooser, &PeriodChooser::changed, this, [this, takePeriod] {
        takePeriod();
        reload();
    });
    filtersLayout->addWidget(m_chooser->bar());

    const StatusFilterBar::Options payments = {{QStringLiteral("all"), kivo::tr(state, QStringLiteral("all"))},
                                               {QStringLiteral("unpaid"), kivo::tr(state, QStringLiteral("unpaid"))},
                                               {QStringLiteral("paid"), kivo::tr(state, QStringLiteral("paid"))}};
    m_paymentBar = new StatusFilterBar(m_filter.payment, payments,
                                       [this](const QString &key) { choosePaymentFilter(key); }, filters);
    m_paymentBar->setObjectName(QStringLiteral("tabsPaymentBar"));
    filtersLayout->addWidget(m_paymentBar);
    setHeader(filters);

    m_tabs = new RecordListModel([&state, closed = kivo::tr(state, QStringLiteral("tab_closed"))](const QJsonObject &tab) {
        return tabTile(tab, state.currencyProvider.code(), closed, state.languageProvider().state());
    }, this);
    m_list = makeRecordTileView(m_tabs, QStringLiteral("tabsList"), contentArea());
    m_list->setVaryingHeights();
    layout->addWidget(m_list, 1);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QJsonObject tab = m_tabs->rowAt(index.row());
        runAction(this, openTab(valueText(tab.value(QStringLiteral("id")))));
    });

    // Stays below the list, also when the list is empty or failed.
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 12, 4);
    bottomLayout->addStretch(1);
    m_openTable = makeFilledButton(kivo::tr(state, QStringLiteral("open_table")), bottom, QStringLiteral("add"));
    m_openTable->setObjectName(QStringLiteral("openTableButton"));
    bottomLayout->addWidget(m_openTable);
    setFooter(bottom);
    connect(m_openTable, &QPushButton::clicked, this, [this] { runAction(this, openNewTab()); });

    connect(&state.currencyProvider, &CurrencyController::changed, m_tabs, [this] { m_tabs->refreshTiles(); });
}

void ServiceTabsAttendantScreen::choosePeriod(const QString &periodKey)
{
    m_chooser->choose(periodKey);
}

void ServiceTabsAttendantScreen::choosePaymentFilter(const QString &filterKey)
{
    m_filter.payment = filterKey;
    m_paymentBar->setSelectedStatus(filterKey);
    reload();
}

namespace {

// The tables request: every table of the counter or the waiter's own, with
// their lines, in the chosen period.
QueryParams tablesQuery(const Clock &clock, bool counterTables, const TabListFilter &filter)
{
    QueryParams query{{QStringLiteral("scope"), counterTables ? QStringLiteral("all") : QStringLiteral("mine")},
                      {QStringLiteral("status"), QStringLiteral("all")},
                      {QStringLiteral("include_lines"), QStringLiteral("true")}};
    for (const auto &entry : periodQuery(clock, filter.period, filter.customStart, filter.customEnd))
        query.push_back(entry);
    return query;
}

// Keeps the server's tables on the device, except one whose payment taken on
// this device the server does not have yet.
void keepAnsweredTabs(AppState &state, const QList<QJsonObject> &rows)
{
    for (const QJsonObject &row : rows) {
        const std::optional<QJsonObject> local = loadLocalServiceTab(state, valueText(row.value(QStringLiteral("id"))));
        if (local && localTabIsAhead(*local, row))
            continue;
        upsertServiceTabLocal(state, row);
    }
}

} // namespace

QCoro::Task<void> ServiceTabsAttendantScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();

    // Before the first load: a local-network server is left for the default one.
    if (!m_cloudChecked) {
        m_cloudChecked = true;
        if (!co_await ensureCloudApiBeforeFirstLoad(this, state, ticket))
            co_return;
    }

    const bool counterTables = m_counterTables;
    const TabListFilter filter = m_filter;
    const QSet<QString> markedBefore = m_markedGiven;
    // The lines marked are remembered while the page exists, even when a
    // newer load (the mark's own news) superseded this one.
    const ScreenGuard::Ticket life = lifeTicket();
    const QueryParams query = tablesQuery(state.clock(), counterTables, filter);

    // From here the load runs to its end (storing included) even when the
    // page closes meanwhile: only locals are used until the ticket is tested.
    QList<QJsonObject> rows;
    std::exception_ptr failure;
    // A server that cannot be reached or does not answer in a moment gives
    // the tables the device kept of this request.
    bool fromDevice = false;
    try {
        const QString path = kServiceTabsPath;
        const OfflineValue read = co_await loadOfflineValueTold(state, path, query);
        fromDevice = read.fromDevice || !read.value;
        if (read.value)
            rows = tabRows(*read.value);
        if (counterTables && !fromDevice) {
            QStringList ids = pendingLineIdsToMarkGiven(rows);
            ids.removeIf([&markedBefore](const QString &id) { return markedBefore.contains(id); });
            if (!ids.isEmpty()) {
                ConfirmedWrite write;
                write.path = kServiceTabMarkGivenPath;
                write.body = ApiBody(QJsonObject{{QStringLiteral("line_ids"), QJsonArray::fromStringList(ids)}});
                // Nobody confirmed it on a page: no watcher, nothing announced.
                QCoro::Task<WriteOutcome> marking = state.writes().run(std::move(write));
                const WriteOutcome marked = co_await std::move(marking);
                if (marked.sent() && life)
                    m_markedGiven.unite(QSet<QString>(ids.begin(), ids.end()));
                try {
                    marked.rethrowRefusal();
                } catch (const ApiError &e) {
                    if (!ignoredMarkGivenFailure(e))
                        throw;
                }
            }
        }
        if (!fromDevice)
            keepAnsweredTabs(state, rows);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !absorbedListFailure(failure))
        throw ShownText((kivo::tr(appState(), QStringLiteral("could_not_load_tables")) + QStringLiteral("\n") + apiFailureDetail(failure)));

    QList<QJsonObject> merged = rows;
    try {
        QList<QJsonObject> localTabs;
        for (const QJsonObject &record : sessionLocalRecords(state, kServiceTabLocalKind))
            localTabs.append(normalizeServiceTabLocal(record));
        if (!localTabs.isEmpty())
            merged = mergeTabRows(rows, localTabs);
    } catch (const std::exception &e) {
        throw ShownText((kivo::tr(appState(), QStringLiteral("could_not_load_tables")) + QStringLiteral("\n") + apiFailureDetail(e)));
    }
    const QList<QJsonObject> shown = filterTabs(state.clock(), merged, filter);
    if (!ticket)
        co_return;
    if (failure || fromDevice)
        markKeptCopy();
    m_tabs->setRows(shown);
    if (shown.isEmpty())
        setEmpty(noTablesText(filter.payment, appState().languageProvider().state()));
}

QCoro::Task<void> ServiceTabsAttendantScreen::openTab(QString tabId)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    co_await showServiceTabDetail(appState(), this, tabId, false, m_counterTables);
    if (ticket)
        reload();
}

QCoro::Task<void> ServiceTabsAttendantScreen::openNewTab()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    FormRequest request;
    request.title = kivo::tr(state, QStringLiteral("open_table_or_customer"));
    request.iconName = QStringLiteral("table_restaurant");
    request.objectName = QStringLiteral("openTableDialog");
    FormFieldRequest name;
    name.label = kivo::tr(state, QStringLiteral("name"));
    name.hint = kivo::tr(state, QStringLiteral("table_1_vip_table_customer_john"));
    name.objectName = QStringLiteral("openTableName");
    request.fields.push_back(name);
    request.confirmLabel = kivo::tr(state, QStringLiteral("open"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    request.check = requiredFieldCheck(this, 0);
    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, request);
    if (!ticket || !answer || answer->isEmpty())
        co_return;
    const QString label = answer->first().trimmed();
    if (label.isEmpty())
        co_return;

    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto &session = state.sessionProvider.state();
    const std::optional<QString> userId = session ? std::optional<QString>(session->userId) : std::nullopt;
    const QJsonObject row = openTabLocalRow(label, clientId, userId.value_or(QString()), state.clock().nowUtc());
    const QJsonObject queuedPayload = openTabQueuedPayload(label, clientId);
    // The opening is the write road's from here: sent, or kept on the device,
    // even if this page closes. One id names it from the first attempt to the
    // last push.
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = kServiceTabsPath;
    write.body = ApiBody(openTabBody(label, clientId, userId));
    write.keep = [clientId, row, queuedPayload](DeviceKeep &keep) {
        keepOpenedTab(keep, clientId, row, queuedPayload);
        return QString();
    };
    write.afterSent = [](AppState &app, const SessionScope &scope, const ApiResponse &answer) {
        cacheServiceTabGet(app, scope, openedTabOf(answer));
    };
    // One confirmation, one table: Open Table waits, showing it.
    std::optional<BusyButton> busy(std::in_place, m_openTable);
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return; // a table opened meanwhile is listed at the next load
    busy.reset();
    if (showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, writeRefusedText(this, outcome), 4000);
        co_return;
    }
    QString openedId = clientId;
    if (outcome.sent())
        openedId = valueText(openedTabOf(outcome.response).value(QStringLiteral("id")));
    else
        showKeptOnDevice(this);
    co_await showServiceTabDetail(state, this, openedId, false, m_counterTables);
    if (ticket)
        reload();
}

QCoro::Task<void> showCounterTables(AppState &state, QWidget *context)
{
    auto *page = new ServiceTabsAttendantScreen(state, true);
    co_await pushShellSubScreen(context, page, kivo::tr(state, QStringLiteral("counter_tables_direct_orders")));
}

} // namespace kivo
