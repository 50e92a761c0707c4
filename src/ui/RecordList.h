#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QAbstractItemView>
#include <QJsonObject>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <functional>

class QListView;

namespace kivo {

// What one record tile shows: a round badge (a Material icon, or the first
// letter of the title), the title over a subtitle, and at the end a figure
// (usually money) over a caption, or an icon. A pending record (saved on
// this device and waiting for the sync push) shows an upload mark; a
// highlighted one (the current choice) is tinted; a disabled one cannot be
// chosen.
struct RecordTile {
    QString title;
    QString subtitle;
    QString trailing;
    QString trailingCaption;
    QString trailingIcon;
    QString iconName;
    QColor accent;
    // The colour of the figure at the end; the normal text colour when invalid.
    QColor trailingColor;
    bool pending = false;
    bool highlighted = false;
    bool disabled = false;
};

using RecordPresenter = std::function<RecordTile(const QJsonObject &)>;

// The rows of a growing list, for a QListView: one JSON record per row, shown
// through a presenter. Rows are never widgets.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // the row's QJsonObject
        TileRole,                      // the row's RecordTile (as QVariant)
    };

    explicit RecordListModel(RecordPresenter presenter, QObject *parent = nullptr);

    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject> &rows() const { return m_rows; }
    QJsonObject rowAt(int row) const;
    RecordTile tileAt(int row) const;
    // The first row whose id text is the given one, or -1.
    int rowOfId(const QString &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    RecordPresenter m_presenter;
    QList<QJsonObject> m_rows;
};

// Keeps the rows a predicate accepts, in their order.
class RecordFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using Predicate = std::function<bool(const QJsonObject &)>;
    explicit RecordFilterModel(QObject *parent = nullptr);

    // An empty predicate accepts every row.
    void setPredicate(Predicate predicate);
    // Applies the predicate again (after what it reads has changed).
    void refilter();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    Predicate m_predicate;
};

// Paints a record tile: the application's list tile look, drawn for the
// visible rows only.
class RecordTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kTileHeight = 68;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A list view that paints the model's rows as record tiles: rows of one
// height, no frame, smooth scrolling, hover tracking and the page's
// background showing through, with the given selection mode.
QListView *makeRecordTileView(QAbstractItemModel *model, const QString &objectName, QWidget *parent,
                              QAbstractItemView::SelectionMode selection = QAbstractItemView::NoSelection);

// Whether the tile's title or subtitle contains the search text (ignoring
// case and surrounding spaces); an empty search matches everything.
bool tileMatchesSearch(const RecordTile &tile, const QString &search);

} // namespace kivo

Q_DECLARE_METATYPE(kivo::RecordTile)
