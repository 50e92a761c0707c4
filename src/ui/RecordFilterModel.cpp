/*
 * Filters the top-level rows of a source model by a predicate, keeping the source's order. Two
 * tables carry the mapping: m_shown lists the source rows that pass, ascending, and m_placeOf
 * gives each source row its place among them, or -1 when hidden. mapRows() builds both on first
 * use; after that, inserts, removals and data changes patch them, while a new predicate or a
 * changed order rebuilds them and carries persistent indexes over. The tables have to be finished
 * before a closing signal goes out, because views query the model from within it.
 */
#include "ui/RecordFilterModel.h"

#include "ui/RecordList.h"

#include <algorithm>

namespace kivo {

RecordFilterModel::RecordFilterModel(QObject *parent) : QAbstractProxyModel(parent) {}

void RecordFilterModel::setPredicate(Predicate predicate)
{
    m_predicate = std::move(predicate);
    refilter();
}

void RecordFilterModel::refilter()
{
    // Comes before holdRows() because selection models take persistent indexes of their rows on
    // this signal, and those must be among the ones held.
    Q_EMIT layoutAboutToBeChanged();
    holdRows();
    // Filtered now, while the caller's state for this pass holds, not at the
    // next look at the rows.
    mapHeldRowsAgain();
    Q_EMIT layoutChanged();
}

void RecordFilterModel::holdRows()
{
    // Rows are held only in tables a view asked for (a reset lets go of them).
    m_held = m_mapped ? persistentIndexList() : QModelIndexList();
    m_heldSources.clear();
    m_heldSources.reserve(m_held.size());
    // Translated while the old tables still stand. Held as persistent source indexes, they follow
    // rows that the source moves before its closing signal.
    for (const QModelIndex &index : std::as_const(m_held))
        m_heldSources.append(mapToSource(index));
}

void RecordFilterModel::mapHeldRowsAgain()
{
    m_mapped = false;
    mapRows();
    QModelIndexList now;
    // Matches m_held entry by entry. If source rows 1, 3 and 4 were shown and now 0 and 4 are, the
    // index of row 4 goes from place 2 to 1 and that of row 3 becomes invalid.
    now.reserve(m_held.size());
    for (const QPersistentModelIndex &source : std::as_const(m_heldSources))
        now.append(mapFromSource(source));
    changePersistentIndexList(m_held, now);
    m_held.clear();
    m_heldSources.clear();
}

void RecordFilterModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // Cut first, so the old source can no longer alter tables that are to describe another model.
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceWatch))
        disconnect(connection);
    m_sourceWatch.clear();
    QAbstractProxyModel::setSourceModel(source);
    m_source = source;
    m_mapped = false;
    if (source) {
        m_sourceWatch = {
            connect(source, &QObject::destroyed, this,
                    [this] {
                        // Without a source the row and column counts are 0 and index() gives
                        // nothing valid.
                        m_source = nullptr;
                        m_mapped = false;
                    }),
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                    [this] {
                        beginResetModel();
                        // Set after beginResetModel(), whose listeners still see the old rows.
                        // From here to the end of the reset rowCount() is 0 and mapRows() builds
                        // nothing from a source in transition.
                        m_resetting = true;
                        m_mapped = false;
                    }),
            connect(source, &QAbstractItemModel::modelReset, this,
                    [this] {
                        // Cleared before endResetModel(), since views ask for the new rows inside
                        // that signal.
                        m_resetting = false;
                        endResetModel();
                    }),
            connect(source, &QAbstractItemModel::rowsInserted, this, &RecordFilterModel::sourceRowsInserted),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &RecordFilterModel::sourceRowsAboutToBeRemoved),
            connect(source, &QAbstractItemModel::rowsRemoved, this, &RecordFilterModel::sourceRowsRemoved),
            connect(source, &QAbstractItemModel::dataChanged, this, &RecordFilterModel::sourceDataChanged),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &RecordFilterModel::sourceLayoutAboutToBeChanged),
            connect(source, &QAbstractItemModel::layoutChanged, this, &RecordFilterModel::sourceLayoutChanged),
            // Rows moved within the list: shown again from the list's new order.
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &RecordFilterModel::sourceLayoutAboutToBeChanged),
            connect(source, &QAbstractItemModel::rowsMoved, this, &RecordFilterModel::sourceLayoutChanged),
        };
    }
    endResetModel();
}

QModelIndex RecordFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    // A view laying a long list out asks for every row: no call it can spare.
    if (parent.isValid() || !m_source || m_resetting || row < 0 || column < 0 || column >= m_source->columnCount())
        return {};
    mapRows();
    return row < int(m_shown.size()) ? createIndex(row, column) : QModelIndex();
}

QModelIndex RecordFilterModel::parent(const QModelIndex &) const { return {}; }

QModelIndex RecordFilterModel::sibling(int row, int column, const QModelIndex &) const { return index(row, column); }

int RecordFilterModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_source || m_resetting)
        return 0;
    mapRows();
    return int(m_shown.size());
}

int RecordFilterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

bool RecordFilterModel::hasChildren(const QModelIndex &parent) const { return !parent.isValid() && rowCount() > 0; }

QModelIndex RecordFilterModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || !m_source)
        return {};
    mapRows();
    const int row = proxyIndex.row();
    if (row >= int(m_shown.size()))
        return {};
    return m_source->index(m_shown[size_t(row)], proxyIndex.column());
}

QModelIndex RecordFilterModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || !m_source || sourceIndex.model() != m_source || sourceIndex.parent().isValid() || m_resetting)
        return {};
    mapRows();
    const int row = sourceIndex.row();
    // A hidden source row has no counterpart here and gives an invalid index.
    if (row >= int(m_placeOf.size()) || m_placeOf[size_t(row)] < 0)
        return {};
    return createIndex(m_placeOf[size_t(row)], sourceIndex.column());
}

bool RecordFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_predicate)
        return true;
    const auto *model = qobject_cast<const RecordListModel *>(m_source);
    // The predicate is fed from a RecordListModel; with another kind of source, or without a
    // predicate, each row is shown.
    if (!model)
        return true;
    return m_predicate(model->rows().at(sourceRow));
}

void RecordFilterModel::mapRows() const
{
    if (m_mapped || !m_source || m_resetting)
        return;
    const int rows = m_source->rowCount();
    m_shown.clear();
    m_shown.reserve(size_t(rows));
    // Starts with every row hidden. For five rows of which 1, 3 and 4 pass, the tables end as
    // m_shown {1, 3, 4} and m_placeOf {-1, 0, -1, 1, 2}.
    m_placeOf.assign(size_t(rows), -1);
    const QModelIndex root;
    for (int row = 0; row < rows; ++row) {
        if (filterAcceptsRow(row, root)) {
            m_placeOf[size_t(row)] = int(m_shown.size());
            m_shown.push_back(row);
        }
    }
    m_mapped = true;
}

// Rewrites the places from the given position on. Entries of hidden rows aren't touched, so
// whoever hides a row has to set its -1.
void RecordFilterModel::place(size_t fromShown) const
{
    for (size_t at = fromShown; at < m_shown.size(); ++at)
        m_placeOf[size_t(m_shown[at])] = int(at);
}

// Counts the shown rows before sourceRow, which is also the place where it is or would go. With
// {1, 3, 4}, 2 gives 1 and 5 gives 3. The binary search depends on m_shown being ascending.
int RecordFilterModel::shownFrom(int sourceRow) const
{
    return int(std::lower_bound(m_shown.begin(), m_shown.end(), sourceRow) - m_shown.begin());
}

void RecordFilterModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    // Tables not made yet are made from the list when a view asks.
    if (parent.isValid() || !m_mapped)
        return;
    const int count = last - first + 1;
    const int at = shownFrom(first);
    // The source has already renumbered its rows, so the shown ones behind the insertion follow
    // first. Two rows inserted at 3 turn {1, 3, 4} into {1, 5, 6}.
    for (size_t i = size_t(at); i < m_shown.size(); ++i)
        m_shown[i] += count;
    m_placeOf.insert(m_placeOf.begin() + first, size_t(count), -1);
    std::vector<int> shown;
    for (int row = first; row <= last; ++row) {
        if (filterAcceptsRow(row, {}))
            shown.push_back(row);
    }
    // The old rows keep their places here when the new ones are all hidden, so neither place() nor
    // a signal is needed.
    if (shown.empty())
        return;
    beginInsertRows({}, at, at + int(shown.size()) - 1);
    m_shown.insert(m_shown.begin() + at, shown.begin(), shown.end());
    place(size_t(at));
    endInsertRows();
}

void RecordFilterModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    m_removedFirst = m_removedLast = -1;
    m_mappedAtRemoval = m_mapped;
    if (parent.isValid() || !m_mapped)
        return;
    const int from = shownFrom(first);
    // One past the last affected place. Removing source rows 2 to 3 from {1, 3, 4} gives from 1
    // and to 2, so place 1 is announced; a range of hidden rows gives equal values and no signal.
    const int to = shownFrom(last + 1);
    if (to > from) {
        m_removedFirst = from;
        m_removedLast = to - 1;
        beginRemoveRows({}, from, to - 1);
    }
}

void RecordFilterModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid() || !m_mapped)
        return;
    // Tables made while the rows were going are made again when next asked.
    if (!m_mappedAtRemoval) {
        m_mapped = false;
        return;
    }
    const int count = last - first + 1;
    const bool announced = m_removedFirst >= 0;
    // With nothing announced the range held no shown row, so a search by the old numbers finds the
    // first one behind it.
    const int from = announced ? m_removedFirst : shownFrom(first);
    if (announced)
        m_shown.erase(m_shown.begin() + m_removedFirst, m_shown.begin() + m_removedLast + 1);
    for (size_t i = size_t(from); i < m_shown.size(); ++i)
        m_shown[i] -= count;
    // For the removal of rows 2 to 3, m_shown is now {1, 2}; this leaves {-1, 0, 2}, and place(1)
    // corrects it to {-1, 0, 1}.
    m_placeOf.erase(m_placeOf.begin() + first, m_placeOf.begin() + last + 1);
    place(size_t(from));
    m_removedFirst = m_removedLast = -1;
    if (announced)
        endRemoveRows();
}

void RecordFilterModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!topLeft.isValid() || topLeft.parent().isValid() || !m_mapped)
        return;
    // A changed row may now be shown, or hidden.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const bool shown = m_placeOf[size_t(row)] >= 0;
        if (filterAcceptsRow(row, {}) != shown)
            shown ? hideRow(row) : showRow(row);
    }
    // Searched after the loop, once rows have come and gone. Source rows 2 to 4 with {1, 3, 4}
    // give places 1 to 2; if none is shown, to falls below from.
    const int from = shownFrom(topLeft.row());
    const int to = shownFrom(bottomRight.row() + 1) - 1;
    if (to >= from)
        Q_EMIT dataChanged(index(from, topLeft.column()), index(to, bottomRight.column()), roles);
}

void RecordFilterModel::showRow(int sourceRow)
{
    // The row isn't in m_shown yet, so this is the gap that keeps the table ascending.
    const int at = shownFrom(sourceRow);
    beginInsertRows({}, at, at);
    m_shown.insert(m_shown.begin() + at, sourceRow);
    place(size_t(at));
    endInsertRows();
}

void RecordFilterModel::hideRow(int sourceRow)
{
    const int at = m_placeOf[size_t(sourceRow)];
    beginRemoveRows({}, at, at);
    m_shown.erase(m_shown.begin() + at);
    // Cleared by hand, as place() visits shown rows alone.
    m_placeOf[size_t(sourceRow)] = -1;
    place(size_t(at));
    endRemoveRows();
}

void RecordFilterModel::sourceLayoutAboutToBeChanged()
{
    Q_EMIT layoutAboutToBeChanged();
    holdRows();
}

void RecordFilterModel::sourceLayoutChanged()
{
    // Done before layoutChanged(), so listeners find their persistent indexes already at the new
    // places.
    mapHeldRowsAgain();
    Q_EMIT layoutChanged();
}

} // namespace kivo
