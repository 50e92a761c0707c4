#pragma once

// The painted rows of the stock screens: the product card of the stock list
// (with its "Revaz" button and actions button) and the line of a stock count
// (with its physical-count input, an editor opened on the row).

#include <QAbstractListModel>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>
#include <functional>

namespace kivo {

// What one product card shows.
struct RezorProductCard {
    QString title;
    QString line;   // "Available: 12.0 • SKU"
    bool low = false;
    bool pending = false;
};

// Paints product cards for the rows of a RecordListModel: the icon box in the
// low-stock colour, the name and the stock line, a tonal button with the
// label given and an actions button at the end. A click on the button emits
// rezorClicked, one on the actions button menuRequested (its global position).
class RezorProductDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Presenter = std::function<RezorProductCard(const QJsonObject &)>;
    RezorProductDelegate(Presenter presenter, QString buttonLabel, QObject *parent = nullptr);

    static constexpr int kHeight = 76;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the actions button and the tonal button lie within a row's rectangle.
    static QRect menuRect(const QRect &itemRect, bool rightToLeft = false);
    QRect buttonRect(const QRect &itemRect, bool rightToLeft = false) const;

Q_SIGNALS:
    void rezorClicked(const QJsonObject &row);
    void menuRequested(const QJsonObject &row, const QPoint &globalPos);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    Presenter m_presenter;
    QString m_buttonLabel;
};

// The lines of a stock count and what the user typed for each product id.
// A product's text starts as its line's counted quantity (empty when null)
// the first time the line is seen, and is never overwritten by a later record.
class RezorCountModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LineRole = Qt::UserRole + 1 };

    explicit RezorCountModel(QObject *parent = nullptr);

    void setItems(const QJsonArray &items);
    const QJsonArray &items() const { return m_items; }
    // Inputs are read-only once the count is completed.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    const QHash<QString, QString> &typed() const { return m_typed; }
    QString typedFor(const QString &productId) const { return m_typed.value(productId); }
    // Sets a product's text (as typing into its input does).
    void setTyped(const QString &productId, const QString &text);
    int rowOfProduct(const QString &productId) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QJsonArray m_items;
    QHash<QString, QString> m_typed;
    bool m_readOnly = false;
};

// Paints a count line: the product name and SKU, the "System available" box
// and the physical-count input; the input is a line edit ("rezorCountInput")
// opened over the row when it is clicked or typed into.
class RezorCountDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RezorCountDelegate(QString systemLabel, QString inputLabel, QString inputHint, QObject *parent = nullptr);

    static constexpr int kHeight = 104;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the input lies within a row's rectangle.
    static QRect inputRect(const QRect &itemRect, bool rightToLeft = false);

private:
    QString m_systemLabel;
    QString m_inputLabel;
    QString m_inputHint;
};

} // namespace kivo
