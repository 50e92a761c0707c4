#pragma once

#include "features/tabs/CounterBoardRules.h"
#include "ui/RecordList.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kivo {

// The tables of one counter board, one painted tile each (never a widget per
// table or per line): the table's name with its chips, its one action
// button, the waiter, money received and balance, then its lines. On the
// Waiting board each line has a tick box; the ticked lines are a selection
// the model keeps, in the order they were ticked. A row's tile is its
// RecordListModel::TileRole, as a record list's.
//
// A newer answer repaints only the tables that changed: an answer equal to
// the one shown (a poll that found nothing new) emits nothing at all.
//
// A row's RecordListModel::RecordRole is a record of what its tile shows
// (the table's id, the group as shown, the currency and whether its write is
// on its way), the same object
// while the table is unchanged: the list keeps each table's height by it and
// measures again only the tables that changed.
class CounterBoardModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The looked-up texts and the currency the tiles show.
    struct Texts {
        QString currency;
        QString open;   // the label of the "Open" action
        QString saving; // an action whose write is on its way
        QString language;
    };

    explicit CounterBoardModel(QString board, QObject *parent = nullptr);

    const QString &board() const { return m_board; }
    void setTexts(Texts texts);
    // The board's groups (tables) from a newer answer, told by their "tab_id".
    void setGroups(QList<CounterGroup> groups);
    const QList<CounterGroup> &groups() const { return m_groups; }
    // The group at a row (an empty one outside the rows).
    CounterGroup groupAt(int row) const;
    RecordTile tileAt(int row) const;

    // The ticked lines, in the order they were ticked.
    const QStringList &selectedLineIds() const { return m_selected; }
    // Ticks or unticks one line (an empty or "null" id is never ticked).
    void setLineSelected(const QString &lineId, bool selected);
    void setSelection(const QStringList &lineIds);
    void clearSelection();

    // Tables with a write on their way: their action waits and says so.
    void setBusyTables(const QSet<QString> &tabIds);

    // The line id shown at a line of a row's tile ("" for the table's own lines).
    QString lineIdAt(int row, int tileLine) const;
    // The row and tile line where a line id is shown (the first, when several tables hold it).
    std::optional<std::pair<int, int>> findLine(const QString &lineId) const;

    RecordTile tileOf(const CounterGroup &group) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    // The table's own lines above its order lines (waiter, received, balance).
    QList<TileLine> tableLines(const CounterGroup &group) const;
    // Repaints the tables that show any of the lines.
    void refreshTablesWith(const QSet<QString> &lineIds);
    void refreshRows(int first, int last);
    // The record a group's tile is measured by, and those of rows first..last made anew.
    QJsonObject recordOf(const CounterGroup &group) const;
    void remakeRecords(int first, int last);

    QString m_board;
    QList<CounterGroup> m_groups;
    // One per group: recordOf(group).
    QList<QJsonObject> m_records;
    Texts m_texts;
    QStringList m_selected;
    QSet<QString> m_busy;
};

} // namespace kivo
