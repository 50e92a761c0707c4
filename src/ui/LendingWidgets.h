#pragma once

// Pieces the lending screens share: a bottom sheet that lets the user pick
// one of a few painted rows, and the painted card of a loan list (several
// lines, a number or icon badge, a tint and a button at its end).

#include "ui/RecordList.h"

#include <QCoroTask>
#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <exception>
#include <functional>

class QWidget;

namespace kivo {

class AppState;

// The server's "detail" text of a refused request, else the fallback.
QString serverDetailOr(std::exception_ptr failure, const QString &fallback);

// A finance list as the lending screens read it: the kept list at once
// (refreshed in the background), or the server's when nothing is kept.
QCoro::Task<QList<QJsonObject>> loadLendingList(AppState &state, QString path);

// A bottom sheet titled with the text, listing the tiles in a list view of
// that object name; the index of the tile tapped, -1 when dismissed.
QCoro::Task<int> pickTileSheet(QWidget *context, QString title, QString listName, QList<RecordTile> tiles);

// What one painted loan card shows.
struct LoanCard {
    QString iconName;  // a Material icon in the badge, or
    QString badgeText; // a short text (a number) in the badge
    QColor accent;     // badge colour (primary when invalid)
    QString title;
    QString chip;      // a small chip after the title (empty: none)
    QStringList lines; // under the title, one per line
    bool tinted = false; // a light tint of the error colour
    QString buttonLabel; // a filled button at the end (empty: none)
    bool pending = false;
};

using LoanCardPresenter = std::function<LoanCard(const QJsonObject &)>;

// Paints LoanCards for the rows of a RecordListModel. A click on the button
// emits buttonClicked; the view's own clicked signal then follows, and
// takeButtonHit() tells the view's handler to ignore it.
class LoanCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LoanCardDelegate(LoanCardPresenter presenter, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the button of a card lies within the item's rectangle.
    static QRect buttonRect(const QRect &itemRect, const QString &label, bool rightToLeft = false);
    // True once after a click that landed on a button.
    bool takeButtonHit();

Q_SIGNALS:
    void buttonClicked(const QJsonObject &row);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    LoanCard cardOf(const QModelIndex &index) const;

    LoanCardPresenter m_presenter;
    bool m_buttonHit = false;
};

} // namespace kivo
