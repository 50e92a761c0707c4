#pragma once

// The painted rows of the stock screens: the product tile of the stock list
// (with its "Revaz" button) and the lines of a stock count (with their
// physical-count input, an editor opened on the row).

#include "ui/RecordList.h"

#include <QAbstractListModel>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace kivo {

// A product of the stock list as a tile: the box icon in the low-stock
// colour, the name over the stock line, a tonal button with the label given
// and the actions mark at the end (a click on the row opens its actions).
RecordTile rezorProductTile(const QJsonObject &product, const QString &line, const QString &buttonLabel);

// The lines of a stock count and what the user typed for each product id.
// A product's text starts as its line's counted quantity (empty when null)
// the first time the line is seen, and is never overwritten by a later record.
// A line's tile shows the product name and SKU, the system's quantity and the
// physical-count input ("rezorCountInput", opened over the row when it is
// clicked or typed into).
class RezorCountModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LineRole = Qt::UserRole + 1 };

    explicit RezorCountModel(QObject *parent = nullptr);

    // The looked-up texts of the tiles: the system quantity's caption, the
    // input's label and its hint.
    void setTexts(QString systemLabel, QString inputLabel, QString inputHint);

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
    QString m_systemLabel;
    QString m_inputLabel;
    QString m_inputHint;
};

} // namespace kivo
