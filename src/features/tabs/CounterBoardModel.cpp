/*
 * Keeps a board's groups as list rows and builds a tile for each, with one record per row kept
 * beside them for measuring. New groups arrive through setGroups, where takeKeyedRows works by
 * table id and calls small steps that keep m_records lined up with m_groups. Ticks and busy tables
 * are held apart from the groups, so a new answer does not clear them. Tiles are built on request
 * from the group, the texts, the ticks and the busy set, so a change to one of these has to
 * announce the rows it touches.
 */
#include "features/tabs/CounterBoardModel.h"

#include "core/Json.h"
#include "features/tabs/CounterBoardRules.h"
#include "features/tabs/ServiceTabRules.h"
#include "ui/KeyedRows.h"
#include "ui/Theme.h"

#include <algorithm>
#include <functional>

namespace kivo {

namespace {

// Matches usableId in the rules, so a line that groupLineIds skips gets no tick box and cannot
// enter the selection.
bool tickable(const QString &lineId) { return !lineId.isEmpty() && lineId != QLatin1String("null"); }

QList<QJsonObject> orderLines(const CounterGroup &group) { return tabRows(group.value(QLatin1String("lines"))); }

} // namespace

CounterBoardModel::CounterBoardModel(QString board, QObject *parent) : QAbstractListModel(parent), m_board(std::move(board)) {}

void CounterBoardModel::setTexts(Texts texts)
{
    // Compared before the move below replaces the old texts. Of the texts, only the currency is
    // written into the records, so the others need a repaint but no new records.
    const bool newCurrency = texts.currency != m_texts.currency;
    m_texts = std::move(texts);
    if (newCurrency)
        remakeRecords(0, int(m_groups.size()) - 1);
    // With no rows the range is 0 to -1, which refreshRows ignores.
    refreshRows(0, int(m_groups.size()) - 1);
}

void CounterBoardModel::setGroups(QList<CounterGroup> groups)
{
    // The callbacks for takeKeyedRows. Each one brings m_records up to date before the view is
    // told the step is done, because a view may read RecordRole as soon as it hears.
    struct Steps {
        CounterBoardModel *model;
        void reset(QList<CounterGroup> rows)
        {
            model->beginResetModel();
            model->m_groups = std::move(rows);
            // Emptied so that remakeRecords sizes the list to the new groups and fills every row.
            model->m_records.clear();
            model->remakeRecords(0, int(model->m_groups.size()) - 1);
            model->endResetModel();
        }
        void remove(int first, int last, const std::function<void()> &apply)
        {
            model->beginRemoveRows(QModelIndex(), first, last);
            apply();
            model->m_records.remove(first, last - first + 1);
            model->endRemoveRows();
        }
        void insert(int first, int last, const std::function<void()> &apply)
        {
            model->beginInsertRows(QModelIndex(), first, last);
            apply();
            // Empty places keep the later records beside their own groups. Without them
            // remakeRecords would only lengthen the list at its end, and the rows after the insert
            // would keep a neighbour's record.
            model->m_records.insert(first, last - first + 1, QJsonObject());
            model->remakeRecords(first, last);
            model->endInsertRows();
        }
        void changed(int first, int last)
        {
            // The records come first: a view answering dataChanged reads them at once.
            model->remakeRecords(first, last);
            model->refreshRows(first, last);
        }
    };
    takeKeyedRows(m_groups, std::move(groups), [](const CounterGroup &group) { return group.tabId(); }, Steps{this});
}

CounterGroup CounterBoardModel::groupAt(int row) const
{
    return row >= 0 && row < m_groups.size() ? m_groups.at(row) : CounterGroup();
}

RecordTile CounterBoardModel::tileAt(int row) const
{
    return row >= 0 && row < m_groups.size() ? tileOf(m_groups.at(row)) : RecordTile();
}

int CounterBoardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: Qt asks for the children of a row too, and a row has none.
    return parent.isValid() ? 0 : static_cast<int>(m_groups.size());
}

Qt::ItemFlags CounterBoardModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant CounterBoardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return tileAt(index.row()).title;
    case RecordListModel::TileRole:
        return QVariant::fromValue(tileAt(index.row()));
    case RecordListModel::RowKeyRole:
        return m_groups.at(index.row()).tabId();
    case RecordListModel::RecordRole:
        return m_records.value(index.row());
    default:
        return {};
    }
}

// Parts the group lacks leave their keys out, so a group without a payment differs from one whose
// balance is 0. Ticks are left out as well: ticking a line repaints the tile but keeps its record
// equal.
QJsonObject CounterBoardModel::recordOf(const CounterGroup &group) const
{
    // The table as stored or sent (shared, not copied) with what the board
    // worked out beside it: equal records show equal tiles.
    QJsonObject record{{QStringLiteral("id"), group.tabId()},
                       {QStringLiteral("table"), group.table},
                       {QStringLiteral("currency"), m_texts.currency}};
    if (group.lines)
        record.insert(QStringLiteral("lines"), *group.lines);
    if (group.payment) {
        record.insert(QStringLiteral("payment_status"), group.payment->status);
        record.insert(QStringLiteral("amount_paid"), group.payment->paid);
        record.insert(QStringLiteral("balance"), group.payment->balance);
    }
    if (group.counts) {
        record.insert(QStringLiteral("given_count"), group.counts->given);
        record.insert(QStringLiteral("waiting_count"), group.counts->waiting);
    }
    if (group.received)
        record.insert(QStringLiteral("amount_received_in_period"), *group.received);
    // Its action says when a write is on its way.
    if (m_busy.contains(group.tabId()))
        record.insert(QStringLiteral("busy"), true);
    return record;
}

// Clamps the range to the rows, so 0 to -1 on an empty board does nothing beyond matching the
// sizes.
void CounterBoardModel::remakeRecords(int first, int last)
{
    if (m_records.size() != m_groups.size())
        m_records.resize(m_groups.size());
    for (int row = std::max(first, 0); row <= last && row < m_groups.size(); ++row)
        m_records[row] = recordOf(m_groups.at(row));
}

// Does not clamp: first and last must be existing rows, except that an empty range (first after
// last) emits nothing.
void CounterBoardModel::refreshRows(int first, int last)
{
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last));
}

// Asking for the state a line already has returns early, which keeps ids from being listed twice.
// The id need not be on the board: it is kept all the same, and no row repaints.
void CounterBoardModel::setLineSelected(const QString &lineId, bool selected)
{
    if (!tickable(lineId) || selected == m_selected.contains(lineId))
        return;
    if (selected)
        m_selected.append(lineId);
    else
        m_selected.removeAll(lineId);
    refreshTablesWith({lineId});
}

void CounterBoardModel::setSelection(const QStringList &lineIds)
{
    // Starts with the old ticks and gains the new ones, so tables that lose a tick repaint too.
    // From a, b to b, c the touched lines are a, b and c.
    QSet<QString> touched(m_selected.cbegin(), m_selected.cend());
    m_selected.clear();
    for (const QString &id : lineIds) {
        if (tickable(id) && !m_selected.contains(id))
            m_selected.append(id);
    }
    touched.unite(QSet<QString>(m_selected.cbegin(), m_selected.cend()));
    refreshTablesWith(touched);
}

void CounterBoardModel::clearSelection() { setSelection({}); }

void CounterBoardModel::setBusyTables(const QSet<QString> &tabIds)
{
    if (tabIds == m_busy)
        return;
    // The old set is kept to find the rows whose state flips, and m_busy is replaced before the
    // loop because recordOf reads it. From tables 1, 2 to 2, 3 only 1 and 3 are remade.
    const QSet<QString> before = m_busy;
    m_busy = tabIds;
    for (int row = 0; row < m_groups.size(); ++row) {
        const QString id = m_groups.at(row).tabId();
        if (before.contains(id) != m_busy.contains(id)) {
            remakeRecords(row, row);
            refreshRows(row, row);
        }
    }
}

void CounterBoardModel::refreshTablesWith(const QSet<QString> &lineIds)
{
    if (lineIds.isEmpty())
        return;
    for (int row = 0; row < m_groups.size(); ++row) {
        const QStringList ids = groupLineIds(m_groups.at(row));
        if (std::any_of(ids.cbegin(), ids.cend(), [&lineIds](const QString &id) { return lineIds.contains(id); }))
            refreshRows(row, row);
    }
}

QString CounterBoardModel::lineIdAt(int row, int tileLine) const
{
    if (row < 0 || row >= m_groups.size())
        return QString();
    const CounterGroup &group = m_groups.at(row);
    const int line = tileLine - int(tableLines(group).size());
    const QList<QJsonObject> lines = orderLines(group);
    return line >= 0 && line < lines.size() ? valueText(lines.at(line).value(QStringLiteral("id"))) : QString();
}

// The reverse of lineIdAt: adds the number of the table's own lines where that one subtracts it.
std::optional<std::pair<int, int>> CounterBoardModel::findLine(const QString &lineId) const
{
    for (int row = 0; row < m_groups.size(); ++row) {
        const CounterGroup &group = m_groups.at(row);
        const QList<QJsonObject> lines = orderLines(group);
        for (int i = 0; i < lines.size(); ++i) {
            if (valueText(lines.at(i).value(QStringLiteral("id"))) == lineId)
                return std::make_pair(row, int(tableLines(group).size()) + i);
        }
    }
    return std::nullopt;
}

// How many lines come out depends on the group, so lineIdAt and findLine call this to count them.
// A line put above the orders in tileOf alone would shift each order line away from its id.
QList<TileLine> CounterBoardModel::tableLines(const CounterGroup &group) const
{
    RecordTile table;
    table.addLine(counterWaiterLine(group, m_texts.language), TextRole::Body);
    if (const std::optional<QString> received = counterReceivedLine(group, m_texts.currency, m_texts.language))
        table.addLine(*received, TextRole::Subtitle, theme::success).strong = true;
    if (const std::optional<QString> balance = counterBalanceLine(group, m_texts.currency, m_texts.language))
        table.addLine(*balance, TextRole::Subtitle, theme::bodyText);
    return table.lines;
}

RecordTile CounterBoardModel::tileOf(const CounterGroup &group) const
{
    RecordTile tile;
    tile.badge = false;
    tile.title = valueText(group.value(QLatin1String("label")));
    for (const CounterChip &chip : counterGroupChips(group, m_texts.language))
        tile.chips.append(TileChip{chip.text, chip.color});

    const CounterAction action = counterHeaderAction(m_board, group);
    const bool busy = m_busy.contains(group.tabId());
    tile.button.look = TileButton::Look::Outlined;
    tile.button.label = busy ? m_texts.saving : counterActionLabel(action, m_texts.open, m_texts.language);
    // The icon goes with the label, so it is dropped while the saving text stands in for the
    // action.
    tile.button.iconName = action == CounterAction::ProvideAll && !busy ? QStringLiteral("done_all") : QString();
    tile.button.enabled = !busy;

    // Replaces the whole list, so it has to run before the order lines are appended.
    tile.lines = tableLines(group);
    const bool ticks = m_board == kWaitingBoard;
    const QList<QJsonObject> lines = orderLines(group);
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject &line = lines.at(i);
        const QString id = valueText(line.value(QStringLiteral("id")));
        // The reference is good only until the next addLine, which may move the lines in memory.
        TileLine &shown = tile.addLine(lineTitle(line), TextRole::Body);
        shown.caption = counterLineSubtitle(line, m_texts.currency, m_texts.language);
        shown.ruleAbove = i == 0;
        // A line without a check set shows no box, which is how other boards and lines without a
        // usable id stay unticked.
        if (ticks && tickable(id))
            shown.check = m_selected.contains(id) ? TileCheck::Checked : TileCheck::Unchecked;
    }
    return tile;
}

} // namespace kivo
