#pragma once

#include <QAbstractProxyModel>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPersistentModelIndex>

#include <functional>
#include <vector>

namespace kivo {

// Keeps the rows of a list model that a predicate accepts, in their order.
// Each shown row's place in the list, and each list row's place among the
// shown ones, lie in plain tables: a view finds a row without a lookup,
// and filtering a list is one pass over its rows (a list of tens of
// thousands of rows is laid out by asking for each of them).
//
// As a sorting filter does, it follows the list: rows that come or go,
// and rows whose change makes the predicate answer otherwise, come and go
// among the shown ones. Until a view first asks for its rows after a
// reset or a refilter, it keeps no tables and tells nothing.
class RecordFilterModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    using Predicate = std::function<bool(const QJsonObject &)>;
    explicit RecordFilterModel(QObject *parent = nullptr);

    // An empty predicate accepts every row.
    void setPredicate(Predicate predicate);
    // Applies the predicate again (after what it reads has changed), in one
    // pass: the views are told once that the shown rows changed, and the
    // rows they hold stay on their records.
    void refilter();

    void setSourceModel(QAbstractItemModel *source) override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

protected:
    // Whether the list's row is shown; by default the predicate's answer.
    virtual bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const;

private:
    // The tables, made from the list when a view asks after they were let go.
    void mapRows() const;
    void place(size_t fromShown) const;
    // The place among the shown rows of the first list row from `sourceRow` on.
    int shownFrom(int sourceRow) const;

    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void sourceLayoutAboutToBeChanged();
    void sourceLayoutChanged();
    void showRow(int sourceRow);
    // The rows the views hold, noted by their records before the shown rows
    // change all at once, and placed on those records again after.
    void holdRows();
    void mapHeldRowsAgain();
    void hideRow(int sourceRow);

    Predicate m_predicate;
    // The list, asked for at every row a view looks up.
    QAbstractItemModel *m_source = nullptr;
    QList<QMetaObject::Connection> m_sourceWatch;
    // The list row of each shown row, and the shown row of each list row
    // (-1: hidden); valid while m_mapped.
    mutable std::vector<int> m_shown;
    mutable std::vector<int> m_placeOf;
    mutable bool m_mapped = false;
    bool m_resetting = false;
    // Shown rows a removal of list rows takes, from the moment it is announced.
    int m_removedFirst = -1;
    int m_removedLast = -1;
    bool m_mappedAtRemoval = false;
    // The views' held rows and the list rows under them, across a change of
    // the shown rows all at once.
    QList<QPersistentModelIndex> m_heldSources;
    QModelIndexList m_held;
};

} // namespace kivo
