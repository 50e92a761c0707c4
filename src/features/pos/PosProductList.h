#pragma once

#include "features/pos/PosRules.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>

namespace kivo {

// The products the point of sale shows, one row per product, painted by
// PosProductDelegate (rows are never widgets, so 10,000 products cost no
// more to show than ten). The cart is read through a callback so a change
// of quantity only repaints.
class PosProductModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ProductRole = Qt::UserRole + 1, // QJsonObject
        IdRole,                         // QString
        QuantityRole,                   // double: the quantity in the cart
        StockRole,                      // double
        BestSellerRole,                 // bool
        OutOfStockRole,                 // bool
        PlusEnabledRole,                // bool
        MinusEnabledRole,               // bool
        NameRole,                       // QString
        LineRole,                       // QString: the line under the name
        PriceRole,                      // QString: money text of the price
    };

    using QuantityOf = std::function<double(const QString &)>;
    using MoneyText = std::function<QString(double)>;
    PosProductModel(QuantityOf quantityOf, MoneyText money, QObject *parent = nullptr);

    // Texts of the line under a name: "Revaz", "Out of stock", "Popular".
    void setTexts(QString stockWord, QString outOfStock, QString popular);
    void setRows(QList<QJsonObject> rows, QSet<QString> bestSellerIds);
    const QList<QJsonObject> &rows() const { return m_rows; }
    // The row of a product id, or -1.
    int rowOfId(const QString &id) const;
    // The cart changed: every row repaints.
    void cartChanged();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QuantityOf m_quantityOf;
    MoneyText m_money;
    QString m_stockWord;
    QString m_outOfStock;
    QString m_popular;
    QList<QJsonObject> m_rows;
    QList<QString> m_ids;
    QSet<QString> m_best;
};

// Paints the product rows: a card with icon, name, stock line and the
// quantity controls (list), or a tile with icon, badge, name, price and
// stock (grid). Clicks on the controls of a list card and on a tile are
// reported through the callbacks; a tile of a product out of stock and a
// disabled control do nothing.
class PosProductDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Control { None, Minus, Quantity, Plus, Tile };

    explicit PosProductDelegate(QObject *parent = nullptr);

    void setGrid(bool grid) { m_grid = grid; }
    bool isGrid() const { return m_grid; }
    void setTileSize(QSize size) { m_tileSize = size; }

    // Where the controls of a list card are, inside the row's rectangle.
    static QRect minusRect(const QRect &row, bool rightToLeft);
    static QRect quantityRect(const QRect &row, bool rightToLeft);
    static QRect plusRect(const QRect &row, bool rightToLeft);
    static constexpr int kRowHeight = 76;

    std::function<void(const QModelIndex &, Control)> onControl;
    // Whether a row shows the ring of the row Enter adds although the list
    // has not the focus (the list's current row shows it while it has).
    std::function<bool(const QModelIndex &)> highlighted;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The box reports its quantity itself.
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

    // Makes the quantity box of a row: given by the screen.
    std::function<QWidget *(QWidget *parent, const QModelIndex &)> makeQuantityEditor;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintList(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintTile(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    bool m_grid = false;
    QSize m_tileSize{168, 205};
};

} // namespace kivo
