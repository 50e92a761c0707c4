/*
 * Shows those loaded rows that fall in the chosen period, with their total and count. The list's
 * filter asks accepts(), which compares one number per loaded row, cached in m_rowTimes, with the
 * limits that takePeriod() worked out. Changes of the model empty that cache, and changes of the
 * filter's rows mark the collected rows and total stale, to be gathered again by
 * collectPeriodRows() when next needed. A new period therefore has to go through takePeriod(),
 * refilter() and showPeriod() in that order.
 */
#include "ui/PeriodListPage.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Currency.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "ui/AppComponents.h"
#include "ui/MoneyPageHeader.h"
#include "ui/MyActivityPerformance.h"
#include "ui/PeriodChooser.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

PeriodListPage::PeriodListPage(AppState &state, Fields fields, QWidget *parent)
    : ListPage(state, parent), m_fields(std::move(fields)), m_dayFieldKey(m_fields.dayField.toLatin1())
{
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };
    const QString &name = m_fields.name;
    setSearchVisible(false);
    contentLayout()->setContentsMargins(12, 8, 12, 8);
    contentLayout()->setSpacing(8);

    // The total and the period bar stay shown while the list loads or fails.
    m_top = new QWidget;
    auto *column = new QVBoxLayout(m_top);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(8);
    // A page without a title shows no money header, only its period.
    if (!m_fields.titleKey.isEmpty()) {
        // m_header also tells showPeriod() whether there is anything to fill in: when it is set,
        // the two labels looked up below are used without another test.
        m_header = new MoneyPageHeader(t(m_fields.titleKey), t(m_fields.subtitleKey), QString(), QString(),
                                       m_fields.iconName, m_fields.expense, m_top);
        m_header->setObjectName(name + QStringLiteral("Header"));
        m_amount = m_header->findChild<QLabel *>(QStringLiteral("moneyPageHeaderAmount"));
        m_caption = m_header->findChild<QLabel *>(QStringLiteral("moneyPageHeaderCaption"));
        column->addWidget(m_header);
    }
    PeriodChooser::Fields period;
    period.barName = name + QStringLiteral("PeriodBar");
    period.periodKey = m_fields.periodKey;
    period.customDays = m_fields.customDays;
    // Without a choice of the page's own, the dialog reaches 365 days past today, whereas the
    // chooser's own default ends today.
    period.offeredDays = m_fields.offeredDays ? m_fields.offeredDays
                                              : [](const QDate &today) { return DateRange{QDate(2020, 1, 1), today.addDays(365)}; };
    m_chooser = new PeriodChooser(state, this, period);
    column->addWidget(m_chooser->bar());
    setHeader(m_top);
    // Needs m_chooser, and gives the first filtering its limits before any row is loaded.
    takePeriod();

    if (!m_fields.module.isEmpty()) {
        setApprovalModule(m_fields.module);
        m_activity = new MyActivityPerformance(state, m_fields.module, contentArea());
        // Inserting at the list's own index pushes the list down by one, which places the card
        // directly above it.
        contentLayout()->insertWidget(contentLayout()->indexOf(listView()), m_activity);
    }

    RecordTileView *view = listView();
    view->setObjectName(name + QStringLiteral("List"));
    view->setMinimumHeight(RecordTileDelegate::kTileHeight * 2);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QListView::clicked, this, [this](const QModelIndex &index) {
        openRowMenu(index.data(RecordListModel::RecordRole).toJsonObject(), QCursor::pos());
    });
    connect(view, &QListView::customContextMenuRequested, this, [this, view](const QPoint &pos) {
        const QModelIndex index = view->indexAt(pos);
        // A context menu asked for on empty space below the rows has no valid index and opens
        // nothing.
        if (index.isValid())
            openRowMenu(index.data(RecordListModel::RecordRole).toJsonObject(), view->viewport()->mapToGlobal(pos));
    });

    // A tile's button opens the row's menu under it, once the press that
    // held the row is over.
    connect(view, &RecordTileView::buttonClicked, this, [this, view](const QModelIndex &index) {
        const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
        const QPoint at = view->viewport()->mapToGlobal(view->buttonRect(index).bottomLeft());
        // The row and the position are captured by value, since the model may have changed by the
        // time the queued call runs.
        QMetaObject::invokeMethod(this, [this, row, at] { openRowMenu(row, at); }, Qt::QueuedConnection);
    });

    auto *empty = new AppEmptyState(m_fields.emptyIcon, t(m_fields.emptyTitleKey), t(m_fields.emptyTextKey), {}, {});
    empty->setObjectName(name + QStringLiteral("EmptyCard"));
    setNoMatchesView(empty);

    followChanges();
    showPeriod();
}

void PeriodListPage::followChanges()
{
    // "Today" is worked out anew for each load's rows and each choice.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { takePeriod(); });
    // The rows' times are read again after the rows changed; the signals
    // before a change come before the filter reads the changed rows.
    const auto forgetRowTimes = [this] { m_rowTimes.clear(); };
    // An emptied cache no longer matches the number of rows, which is what makes onPeriodAt() read
    // the times again.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, forgetRowTimes);
    connect(model(), &QAbstractItemModel::layoutAboutToBeChanged, this, forgetRowTimes);
    for (const auto aboutToChange : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(model(), aboutToChange, this, forgetRowTimes);
    connect(model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &first, const QModelIndex &last) {
        takeChangedTimes(first.row(), last.row());
    });
    // These listen to the filter, not to the model, because the rows that pass can change while
    // the loaded rows stay the same, as when another period is chosen.
    connect(filterModel(), &QAbstractItemModel::modelReset, this, [this] { m_periodRowsStale = true; });
    connect(filterModel(), &QAbstractItemModel::layoutChanged, this, [this] { m_periodRowsStale = true; });
    for (const auto shownChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(filterModel(), shownChanged, this, [this] { m_periodRowsStale = true; });
    connect(m_chooser, &PeriodChooser::changed, this, [this] {
        // The limits must be new before refilter() asks accepts() about each row; showPeriod()
        // comes last because it counts the rows that passed.
        takePeriod();
        // A new period changes rows all over the list: the filter tells the
        // list once (RecordFilterModel::refilter).
        refilter();
        showPeriod();
    });
    // No row enters or leaves the period with another currency, so the header is written again and
    // the visible tiles repainted without filtering.
    connect(&appState().currencyProvider, &CurrencyController::changed, this, [this] {
        showPeriod();
        listView()->viewport()->update();
    });
}

// Rows changed in place: a changed time filters the list again (the filter
// read the changed rows before this heard of them).
void PeriodListPage::takeChangedTimes(int first, int last)
{
    // A different size means the times were forgotten or not read yet. The next filtering reads
    // them all, so there is nothing to compare here.
    if (m_rowTimes.size() != std::size_t(model()->rows().size()))
        return;
    bool moved = false;
    // Each changed row's time is stored even once moved is true; stopping at the first difference
    // would leave old times for the rows after it. An edit that keeps the time, such as a new
    // amount, does not filter again.
    for (int i = qMax(0, first); i <= last && std::size_t(i) < m_rowTimes.size(); ++i) {
        const qint64 time = rowTimeAt(i);
        moved = moved || time != m_rowTimes[std::size_t(i)];
        m_rowTimes[std::size_t(i)] = time;
    }
    if (moved)
        refilter();
}

PeriodListPage::~PeriodListPage() = default;

const ListPeriod &PeriodListPage::period() const
{
    return m_chooser->period();
}

void PeriodListPage::choosePeriod(const QString &periodKey)
{
    m_chooser->choose(periodKey);
}

QCoro::Task<void> PeriodListPage::chooseCustomDates()
{
    return m_chooser->pickCustomRange();
}

void PeriodListPage::takePeriod()
{
    // A page uses either the days or the instants, never both: with a day field m_bounds stays
    // untouched, and without one the days do. The limits are also kept as day keys so that they
    // compare with the numbers in m_rowTimes.
    if (!m_fields.dayField.isEmpty()) {
        m_days = period().days(appState().clock());
        m_firstDay = calendarDayKey(m_days.start);
        m_lastDay = calendarDayKey(m_days.end);
    } else {
        m_bounds = m_chooser->bounds();
    }
}

bool PeriodListPage::accepts(const QJsonObject &row) const
{
    // The list asks about its own rows, by reference into the loaded rows:
    // their times are read once per load. Any other row is read as it comes.
    const qsizetype at = loadedPlace(row);
    // Only loaded rows go through the cache. The two ways below decide by the same day field or
    // instants, so both must be changed together.
    if (at >= 0)
        return onPeriodAt(int(at));
    if (!m_fields.dayField.isEmpty())
        return rowOnDays(row, m_fields.dayField, m_days);
    return rowInPeriod(row, m_bounds);
}

// A row is recognised by its address, not by its content: the third element of the list gives 2,
// while an equal copy of it gives -1. Rows that are not held as a plain list have no such
// addresses and also give -1, as does an empty list.
qsizetype PeriodListPage::loadedPlace(const QJsonObject &row) const
{
    const JsonRows &rows = model()->rows();
    const QList<QJsonObject> *plain = rows.plainList();
    const qsizetype at = rows.isEmpty() || !plain ? -1 : &row - plain->constData();
    return at >= 0 && at < rows.size() ? at : -1;
}

qint64 PeriodListPage::rowTimeAt(qsizetype at) const
{
    const JsonRows &rows = model()->rows();
    if (!m_fields.dayField.isEmpty()) {
        const int day = calendarDayKey(rows.field(at, QLatin1StringView(m_dayFieldKey)));
        // Every negative key becomes the one marker kNoTime, so that onPeriodAt() has a single
        // value to test.
        return day < 0 ? kNoTime : day;
    }
    return instantMsOf(rows.field(at, QLatin1StringView("created_at"))).value_or(kNoTime);
}

bool PeriodListPage::onPeriodAt(int sourceRow) const
{
    const JsonRows &rows = model()->rows();
    // The size is the only sign that the cache is valid, which is why every change of the rows has
    // to clear it. The first row asked about after a change fills it for all rows, and the others
    // just look up their number.
    if (m_rowTimes.size() != std::size_t(rows.size())) {
        m_rowTimes.clear();
        m_rowTimes.reserve(std::size_t(rows.size()));
        // The days told with these very rows (one shared list) are theirs.
        if (!m_fields.dayField.isEmpty() && m_knownDayRows.sameListAs(rows)
            && m_knownDayKeys.size() == std::size_t(rows.size())) {
            // Negative keys are turned into kNoTime just as rowTimeAt() does, so both sources fill
            // the cache alike.
            for (const int day : m_knownDayKeys)
                m_rowTimes.push_back(day < 0 ? kNoTime : day);
        } else {
            // Rows read in place are not decoded to read their times.
            for (qsizetype i = 0; i < rows.size(); ++i)
                m_rowTimes.push_back(rowTimeAt(i));
        }
        // Dropped whether they were used or not: they belong to one load only, and keeping them
        // would also hold on to that load's rows.
        m_knownDayRows = JsonRows();
        m_knownDayKeys.clear();
    }
    const qint64 time = m_rowTimes[std::size_t(sourceRow)];
    // A row that names no time belongs to no period, however wide.
    if (time == kNoTime)
        return false;
    if (m_fields.dayField.isEmpty())
        return m_bounds.contains(time);
    // Both ends are included, so a period of one day has equal keys. The initial values 0 and -1
    // form an empty range that accepts no row until takePeriod() has run.
    return time >= m_firstDay && time <= m_lastDay;
}

void PeriodListPage::knowRowDays(const JsonRows &rows, std::vector<int> dayKeys)
{
    // Keys match rows by place, so three keys for four rows could not be assigned and are ignored;
    // the days are then read from the rows.
    if (m_fields.dayField.isEmpty() || dayKeys.size() != std::size_t(rows.size()))
        return;
    // The rows are kept beside their keys so that onPeriodAt() can check that the loaded list is
    // this very one.
    m_knownDayRows = rows;
    m_knownDayKeys = std::move(dayKeys);
}

void PeriodListPage::addUnderPeriodBar(QWidget *widget)
{
    widget->setParent(m_top);
    m_top->layout()->addWidget(widget);
}

void PeriodListPage::rowsLoaded()
{
    // An empty list keeps the page with its period bar and the empty card.
    showPeriod();
}

// The reference leads into the cache, which the next collection clears and fills again. A caller
// that needs the rows beyond a change of the list has to copy them.
const QList<QJsonObject> &PeriodListPage::periodRows() const
{
    collectPeriodRows();
    return m_periodRows;
}

double PeriodListPage::periodTotal() const
{
    collectPeriodRows();
    return m_total;
}

void PeriodListPage::collectPeriodRows() const
{
    // The rows and the total are renewed together, so asking for one and then the other walks the
    // list once.
    if (!m_periodRowsStale)
        return;
    const RecordFilterModel *shown = filterModel();
    const JsonRows &rows = model()->rows();
    m_periodRows.clear();
    m_periodRows.reserve(shown->rowCount());
    // Walks the rows as shown and maps each back to its place among the loaded ones: if only the
    // loaded rows 1 and 3 pass, shown rows 0 and 1 fetch those two.
    for (int i = 0; i < shown->rowCount(); ++i)
        m_periodRows.append(rows.at(shown->mapToSource(shown->index(i, 0)).row()));
    // A page that names no figure has a total of 0, though its rows are still collected and
    // counted.
    m_total = m_fields.figure.isEmpty() ? 0 : sumOfFigure(m_periodRows, m_fields.figure);
    m_periodRowsStale = false;
}

void PeriodListPage::showPeriod()
{
    // Without a money header the period's rows are collected only when asked.
    if (!m_header)
        return;
    collectPeriodRows();
    AppState &state = appState();
    m_amount->setText(formatMoney(state.currencyProvider.code(), m_total));
    m_caption->setText(trCount(state, QStringLiteral("period_records_count"), m_periodRows.size()));
}

// Replaces the whole menu, and is read at each opening, so a later call affects only menus opened
// after it.
void PeriodListPage::rowMenu(const QString &menuName, std::vector<RowMenuEntry> entries)
{
    m_menuName = menuName;
    m_menuEntries = std::move(entries);
}

bool PeriodListPage::allowsRowMenu(const QJsonObject &) const { return true; }

QMenu *PeriodListPage::openRowMenu(const QJsonObject &row, const QPoint &globalPos)
{
    // A page that never called rowMenu() has no entries, so clicks on its rows do nothing.
    if (m_menuEntries.empty() || !allowsRowMenu(row))
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(m_menuName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // One press, one action: while an entry's action runs for this row, the
    // row's menu offers nothing more.
    const QObject *list = listView();
    const QString key = rowActionKey(row);
    // Read once for the look of the entries. It is asked again when an entry is triggered, since
    // an action for the same row may have started while the menu was open.
    const bool running = rowActionRunning(list, key);
    for (const RowMenuEntry &entry : m_menuEntries) {
        QAction *action = menu->addAction(buttonText(kivo::tr(appState(), entry.key)));
        action->setObjectName(entry.objectName);
        action->setEnabled(!running);
        connect(action, &QAction::triggered, this, [this, run = entry.action, row, list, key] {
            if (rowActionRunning(list, key))
                return;
            // The object has a name so that it lasts until the lambda returns; an unnamed one
            // would be gone before runAction() is called.
            const PressedRow pressed(list, key);
            runAction(this, run(row));
        });
    }
    // popup() returns at once instead of waiting for a choice, and the menu deletes itself when it
    // closes, so the returned pointer must not be kept beyond that.
    menu->popup(globalPos);
    return menu;
}

QPushButton *PeriodListPage::addBottomButton(const QString &textKey, const QString &iconName, const QString &objectName,
                                             std::function<QCoro::Task<void>()> action)
{
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 12, 8);
    // The stretch takes the spare width, which holds the button at the trailing edge.
    bottom->addStretch(1);
    QPushButton *button = makeFilledButton(kivo::tr(appState(), textKey), this, iconName);
    button->setObjectName(objectName);
    bottom->addWidget(button);
    // Below the page's states: anyone may record, also while the list loads or failed.
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->addLayout(bottom);
    else
        contentLayout()->addLayout(bottom);
    // The connection owns the action and calls it anew for each click, so it must be able to run
    // more than once.
    connect(button, &QPushButton::clicked, this, [this, run = std::move(action)] { runAction(this, run()); });
    return button;
}

} // namespace kivo
