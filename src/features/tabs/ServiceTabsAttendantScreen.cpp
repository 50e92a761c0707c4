#include "features/tabs/ServiceTabsAttendantScreen.h"

#include "core/AppState.h"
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
#include "sync/WriteRoad.h"
#include "ui/DialogService.h"
#include "ui/FilterBars.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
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

// Paints one table of the list: name (with a "Closed" pill), the payment
// state in its colour, the totals line and, when something is owed, the
// balance in grey.
class TabTileDelegate : public QStyledItemDelegate {
public:
    TabTileDelegate(AppState &state, QObject *parent) : QStyledItemDelegate(parent), m_state(state) {}

    static constexpr int kHeight = 92;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), kHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QJsonObject tab = index.data(RecordListModel::RecordRole).value<QJsonObject>();
        const TabListEntry entry = tabListEntry(tab, m_state.currencyProvider.code());
        const ColorScheme &scheme = colorScheme();
        const bool rtl = option.direction == Qt::RightToLeft;
        const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
        const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(12, 4, -12, -4);
        QPainterPath path;
        path.addRoundedRect(card, theme::listTileRadius, theme::listTileRadius);
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->fillPath(path, hovered ? withOpacity(scheme.primary, 0.04) : scheme.surface);
        painter->setPen(QPen(theme::cardBorder, 1));
        painter->drawPath(path);

        const QRectF inner = card.adjusted(14, 10, -14, -10);
        QFont bold = option.font;
        bold.setPixelSize(15);
        bold.setBold(true);
        QFont small = option.font;
        small.setPixelSize(13);
        QFont chipFont = option.font;
        chipFont.setPixelSize(12);
        chipFont.setBold(true);

        // The payment state at the end of the first line.
        painter->setFont(small);
        const qreal statusWidth = QFontMetricsF(small).horizontalAdvance(entry.statusText) + 2;
        painter->setPen(entry.statusColor);
        const QRectF firstLine(inner.left(), inner.top(), inner.width(), 22);
        painter->drawText(firstLine, end | Qt::AlignVCenter, entry.statusText);

        // The name, then the "Closed" pill.
        painter->setFont(bold);
        painter->setPen(scheme.onSurface);
        const qreal nameRoom = inner.width() - statusWidth - 12 - (entry.closed ? 70 : 0);
        const QString name = QFontMetricsF(bold).elidedText(entry.label, Qt::ElideRight, nameRoom);
        const qreal nameWidth = QFontMetricsF(bold).horizontalAdvance(name);
        painter->drawText(firstLine, start | Qt::AlignVCenter, name);
        if (entry.closed) {
            const QString closed = QStringLiteral("Closed");
            const qreal w = QFontMetricsF(chipFont).horizontalAdvance(closed) + 16;
            const qreal x = rtl ? inner.right() - nameWidth - 8 - w : inner.left() + nameWidth + 8;
            const QRectF pill(x, firstLine.center().y() - 10, w, 20);
            QPainterPath pillPath;
            pillPath.addRoundedRect(pill, 10, 10);
            painter->fillPath(pillPath, withOpacity(theme::neutral, 0.12));
            painter->setPen(QPen(withOpacity(theme::neutral, 0.35), 1));
            painter->drawPath(pillPath);
            painter->setFont(chipFont);
            painter->setPen(theme::neutral);
            painter->drawText(pill, Qt::AlignCenter, closed);
        }

        painter->setFont(small);
        painter->setPen(scheme.resolvedOnSurfaceVariant());
        const QRectF totals(inner.left(), firstLine.bottom() + 4, inner.width(), 18);
        painter->drawText(totals, start | Qt::AlignVCenter,
                          QFontMetricsF(small).elidedText(entry.totals, Qt::ElideRight, inner.width()));
        if (!entry.balance.isEmpty()) {
            painter->setPen(theme::mutedText);
            const QRectF balance(inner.left(), totals.bottom() + 2, inner.width(), 18);
            painter->drawText(balance, start | Qt::AlignVCenter, entry.balance);
        }
        painter->restore();
    }

private:
    AppState &m_state;
};

bool absorbedListFailure(std::exception_ptr failure)
{
    if (isConnectionFailure(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.status == 400;
    } catch (...) {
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
    const QDateTime created = state.clock().now();
    m_filter.customStart = created.addDays(-6);
    m_filter.customEnd = created;

    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 8, 12, 8);
    // The filters stay above the tables in every state, so a filter that
    // left nothing can be changed back.
    auto *filters = new QWidget(this);
    auto *filtersLayout = new QVBoxLayout(filters);
    filtersLayout->setContentsMargins(12, 8, 12, 0);
    filtersLayout->setSpacing(8);

    PeriodFilterBar::Fields bar;
    bar.periodKey = m_filter.period;
    bar.customStart = m_filter.customStart.date();
    bar.customEnd = m_filter.customEnd.date();
    bar.onPeriodChanged = [this](const QString &key) { choosePeriod(key); };
    bar.onPickCustomRange = [this] { runAction(this, chooseCustomDates()); };
    bar.languageCode = state.languageProvider().state();
    m_periodBar = new PeriodFilterBar(bar, filters);
    m_periodBar->setObjectName(QStringLiteral("tabsPeriodBar"));
    filtersLayout->addWidget(m_periodBar);

    const StatusFilterBar::Options payments = {{QStringLiteral("all"), QStringLiteral("All")},
                                               {QStringLiteral("unpaid"), QStringLiteral("Unpaid")},
                                               {QStringLiteral("paid"), QStringLiteral("Paid")}};
    m_paymentBar = new StatusFilterBar(m_filter.payment, payments,
                                       [this](const QString &key) { choosePaymentFilter(key); }, filters);
    m_paymentBar->setObjectName(QStringLiteral("tabsPaymentBar"));
    filtersLayout->addWidget(m_paymentBar);
    setHeader(filters);

    m_tabs = new RecordListModel([](const QJsonObject &tab) {
        RecordTile tile;
        tile.title = valueText(tab.value(QStringLiteral("label")));
        return tile;
    }, this);
    m_list = new QListView(contentArea());
    m_list->setObjectName(QStringLiteral("tabsList"));
    m_list->setModel(m_tabs);
    m_list->setItemDelegate(new TabTileDelegate(state, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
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

    connect(&state.currencyProvider, &CurrencyController::changed, m_list->viewport(), [this] { m_list->viewport()->update(); });
}

void ServiceTabsAttendantScreen::choosePeriod(const QString &periodKey)
{
    m_filter.period = periodKey;
    m_periodBar->setPeriod(m_filter.period, m_filter.customStart.date(), m_filter.customEnd.date());
    reload();
}

void ServiceTabsAttendantScreen::choosePaymentFilter(const QString &filterKey)
{
    m_filter.payment = filterKey;
    m_paymentBar->setSelectedStatus(filterKey);
    reload();
}

QCoro::Task<void> ServiceTabsAttendantScreen::chooseCustomDates()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QDateTime now = appState().clock().now();
    DateRangePickRequest request;
    request.initial = DateRange{m_filter.customStart.date(), m_filter.customEnd.date()};
    request.firstDate = QDate(2020, 1, 1);
    request.lastDate = now.addDays(1).date();
    const std::optional<DateRange> range = co_await DialogService::of(this).pickDateRange(this, request);
    if (!ticket || !range)
        co_return;
    m_filter.customStart = QDateTime(range->first, QTime(0, 0), Qt::LocalTime);
    m_filter.customEnd = QDateTime(range->last, QTime(0, 0), Qt::LocalTime);
    choosePeriod(QStringLiteral("custom"));
}

QCoro::Task<void> ServiceTabsAttendantScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();

    // Before the first load: a local-network server is left for the default one.
    if (!m_cloudChecked) {
        m_cloudChecked = true;
        const bool switched = co_await ensureCloudApi(state);
        if (!ticket)
            co_return;
        if (switched)
            showSnackBar(this, kivo::tr(state, QStringLiteral("switched_back_to_cloud_api")));
    }

    const bool counterTables = m_counterTables;
    const TabListFilter filter = m_filter;
    QueryParams query{{QStringLiteral("scope"), counterTables ? QStringLiteral("all") : QStringLiteral("mine")},
                      {QStringLiteral("status"), QStringLiteral("all")},
                      {QStringLiteral("include_lines"), QStringLiteral("true")}};
    for (const auto &entry : periodQuery(state.clock(), filter.period, filter.customStart, filter.customEnd))
        query.push_back(entry);

    // From here the load runs to its end (storing included) even when the
    // page closes meanwhile: only locals are used until the ticket is tested.
    QList<QJsonObject> rows;
    std::exception_ptr failure;
    try {
        const ApiResponse answer = co_await state.api().get(kServiceTabsPath, query);
        rows = tabRows(answer.data);
        if (counterTables) {
            const QStringList ids = pendingLineIdsToMarkGiven(rows);
            if (!ids.isEmpty()) {
                const QJsonObject body{{QStringLiteral("line_ids"), QJsonArray::fromStringList(ids)}};
                try {
                    const ApiResponse marked = co_await state.api().post(kServiceTabMarkGivenPath, body);
                    Q_UNUSED(marked);
                } catch (const ApiError &e) {
                    if (!ignoredMarkGivenFailure(e))
                        throw;
                }
            }
        }
        for (const QJsonObject &row : rows) {
            const std::optional<QJsonObject> local = loadLocalServiceTab(state, valueText(row.value(QStringLiteral("id"))));
            if (local && localTabIsAhead(*local, row))
                continue; // a payment taken on this device stays until the server has it
            upsertServiceTabLocal(state, row);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !absorbedListFailure(failure))
        throw std::runtime_error((QStringLiteral("Could not load tables\n") + apiFailureDetail(failure)).toStdString());

    QList<QJsonObject> merged = rows;
    try {
        QList<QJsonObject> localTabs;
        for (const QJsonObject &record : sessionLocalRecords(state, kServiceTabLocalKind))
            localTabs.append(normalizeServiceTabLocal(record));
        if (!localTabs.isEmpty())
            merged = mergeTabRows(rows, localTabs);
    } catch (const std::exception &e) {
        throw std::runtime_error((QStringLiteral("Could not load tables\n") + apiFailureDetail(e)).toStdString());
    }
    const QList<QJsonObject> shown = filterTabs(state.clock(), merged, filter);
    if (!ticket)
        co_return;
    if (failure)
        markKeptCopy();
    m_tabs->setRows(shown);
    if (shown.isEmpty())
        setEmpty(noTablesText(filter.payment));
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
        showSnackBar(this, apiFailureDetail(outcome.failure), 4000);
        co_return;
    }
    QString openedId = clientId;
    if (outcome.sent())
        openedId = valueText(openedTabOf(outcome.response).value(QStringLiteral("id")));
    else
        showSnackBar(this, kivo::tr(state, QStringLiteral("table_opened_offline_will_sync_when_online")), 4000);
    co_await showServiceTabDetail(state, this, openedId, false, m_counterTables);
    if (ticket)
        reload();
}

QCoro::Task<void> showCounterTables(AppState &state, QWidget *context)
{
    auto *page = new ServiceTabsAttendantScreen(state, true);
    co_await pushShellSubScreen(context, page, QStringLiteral("Counter tables / direct orders"));
}

} // namespace kivo
