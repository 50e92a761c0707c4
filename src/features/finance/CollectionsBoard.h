#pragma once

#include "features/finance/FinanceRules.h"
#include "ui/RecordList.h"

#include <QJsonObject>
#include <QList>
#include <QScrollArea>

class QLabel;

namespace kivo {

class AppState;

// A lender's collections board, shown by the ledger in "Collections": what
// was collected today and this week (within the ledger's period), how many
// open loans are due, one card per borrower with open loans (overdue ones
// first) with Collect now, and the 20 most recent collection entries. It
// holds no data of its own: the ledger hands it its two lists on every load.
//
// Object names: "collectionsBoard", the chips' values "collectedTodayValue",
// "collectedWeekValue" and "dueTodayValue" (its "accent" property: the
// colour of the figure), "collectionsBorrowerList", "collectionsNoLoans",
// "collectionsRecentList", "collectionsRecentEmpty".
class CollectionsBoard : public QScrollArea {
    Q_OBJECT
public:
    CollectionsBoard(AppState &state, QWidget *parent = nullptr);

    // Shows the ledger's entries and the open loans on the day.
    void show(const QList<QJsonObject> &entries, const QList<QJsonObject> &activeLoans, const QDate &today);
    using QScrollArea::show;

    const CollectionsFigures &figures() const { return m_figures; }
    RecordTileView *borrowerList() const { return m_borrowers; }
    RecordTileView *recentList() const { return m_recent; }

    // The tile of a borrower card and of a recent entry.
    static RecordTile borrowerTile(const AppState &state, const QList<QJsonObject> &group);
    static RecordTile recentTile(const AppState &state, const QJsonObject &entry);

Q_SIGNALS:
    // Collect now on a borrower's card: the group's loans, the first to be paid.
    void collectRequested(const QList<QJsonObject> &loans);
    // A borrower's card, or a repayment row with a person.
    void historyRequested(const QString &borrowerName, const QList<QJsonObject> &loans);

private:
    AppState &m_state;
    CollectionsFigures m_figures;
    QLabel *m_today = nullptr;
    QLabel *m_week = nullptr;
    QLabel *m_due = nullptr;
    RecordListModel *m_borrowerModel = nullptr;
    RecordListModel *m_recentModel = nullptr;
    RecordTileView *m_borrowers = nullptr;
    RecordTileView *m_recent = nullptr;
    QLabel *m_noLoans = nullptr;
    QLabel *m_noRecent = nullptr;
};

} // namespace kivo
