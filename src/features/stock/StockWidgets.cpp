/*
 * Builds the painted tile of a product and holds the lines of a stock count with their typed
 * texts. The lines sit in m_items, the texts apart in m_typed under the product id, so new lines
 * can replace old ones without losing input. An edit enters through setData, which passes it to
 * setTyped; that stores the text and signals the row, and data then reads it back for the tile.
 */
#include "features/stock/StockWidgets.h"

#include "core/Json.h"
#include "features/catalog/CatalogRules.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"

#include <algorithm>

namespace kivo {

RecordTile rezorProductTile(const QJsonObject &product, const QString &line, const QString &buttonLabel)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("inventory_2");
    tile.accent = productIsLow(product) ? theme::accentOrange : theme::accentTeal;
    tile.title = jsonText(product, QStringLiteral("name"));
    tile.subtitle = line;
    tile.button.label = buttonLabel;
    tile.button.iconName = QStringLiteral("add");
    tile.button.look = TileButton::Look::Tonal;
    tile.trailingIcon = QStringLiteral("more_vert");
    // A product without this flag counts as not pending, since toBool gives false for a missing
    // value.
    tile.pending = product.value(QStringLiteral("pending_offline")).toBool();
    return tile;
}

// --- RezorCountModel ------------------------------------------------------

RezorCountModel::RezorCountModel(QObject *parent) : QAbstractListModel(parent) {}

void RezorCountModel::setTexts(QString systemLabel, QString inputLabel, QString inputHint)
{
    m_systemLabel = std::move(systemLabel);
    m_inputLabel = std::move(inputLabel);
    m_inputHint = std::move(inputHint);
    // With no lines there is no first or last row to name in the signal.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

void RezorCountModel::setItems(const QJsonArray &items)
{
    // A reset is used because the number and order of lines may both change.
    beginResetModel();
    m_items = items;
    for (const QJsonValue &item : m_items) {
        const QJsonObject line = item.toObject();
        const QString id = valueText(line.value(QStringLiteral("product_id")));
        // The test is for the key, not for a text, so an input the user cleared stays clear. A
        // line first seen with 5 starts as "5"; if the user types 7, a later record with 6 still
        // shows "7". Entries of products no longer listed also stay.
        if (!m_typed.contains(id)) {
            const QJsonValue counted = line.value(QStringLiteral("counted_quantity"));
            m_typed.insert(id, counted.isNull() || counted.isUndefined() ? QString() : valueText(counted));
        }
    }
    endResetModel();
}

void RezorCountModel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    // The flags and the tile of each row depend on this value, so views are made to read them all
    // again.
    beginResetModel();
    m_readOnly = readOnly;
    endResetModel();
}

void RezorCountModel::setTyped(const QString &productId, const QString &text)
{
    // The text is stored before the signal, so a view that reads the row in response gets the new
    // one. It is kept even when no line has this product, and the read-only state is not checked
    // here but in setData.
    m_typed.insert(productId, text);
    const int row = rowOfProduct(productId);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

// Searches from the top and returns the first match, or -1 when no line has the product.
int RezorCountModel::rowOfProduct(const QString &productId) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (valueText(m_items.at(i).toObject().value(QStringLiteral("product_id"))) == productId)
            return i;
    }
    return -1;
}

int RezorCountModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RezorCountModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QJsonObject line = m_items.at(index.row()).toObject();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_typed.value(valueText(line.value(QStringLiteral("product_id"))));
    case Qt::AccessibleTextRole:
        return valueText(line.value(QStringLiteral("product_name")));
    case LineRole:
        return line;
    // The tile is built anew on each request, so a dataChanged signal is enough to bring a typed
    // text or a new label on screen.
    case RecordListModel::TileRole: {
        RecordTile tile;
        tile.badge = false;
        tile.title = valueText(line.value(QStringLiteral("product_name")));
        tile.subtitle = valueText(line.value(QStringLiteral("sku")));
        tile.trailing = valueText(line.value(QStringLiteral("system_quantity")));
        tile.trailingCaption = m_systemLabel;
        tile.field.label = m_inputLabel;
        tile.field.hint = m_inputHint;
        tile.field.text = m_typed.value(valueText(line.value(QStringLiteral("product_id"))));
        tile.field.editorName = QStringLiteral("rezorCountInput");
        tile.field.editable = !m_readOnly;
        return QVariant::fromValue(tile);
    }
    default:
        return {};
    }
}

bool RezorCountModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Refuses edits in read-only mode itself, so a call that bypasses the flags changes nothing.
    if (!index.isValid() || role != Qt::EditRole || m_readOnly)
        return false;
    setTyped(valueText(m_items.at(index.row()).toObject().value(QStringLiteral("product_id"))), value.toString());
    return true;
}

Qt::ItemFlags RezorCountModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return m_readOnly ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
}

} // namespace kivo
