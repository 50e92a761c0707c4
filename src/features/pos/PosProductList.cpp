/*
 * Lists the products for sale and turns clicks on them into cart actions. The model keeps the
 * product rows but not the quantities, which it asks for through a callback when a role needs
 * them; after a change of the cart, cartChanged() must be called for the view to draw the new
 * ones. The delegate paints from the model's roles, as rows or as tiles, and reports a click
 * through onControl without changing the cart itself. In a row, painting, hit test and quantity
 * editor take their places from the same controlRect(), so what is seen is what is clicked.
 */
#include "features/pos/PosProductList.h"

#include "core/Json.h"
#include "core/Money.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kivo {

// ---- Model

PosProductModel::PosProductModel(QuantityOf quantityOf, MoneyText money, QObject *parent)
    : QAbstractListModel(parent), m_quantityOf(std::move(quantityOf)), m_money(std::move(money))
{
}

// Sends no change signal, so rows already on show can keep the old words until setRows() or
// cartChanged() has them drawn again.
void PosProductModel::setTexts(QString stockWord, QString outOfStock, QString popular)
{
    m_stockWord = std::move(stockWord);
    m_outOfStock = std::move(outOfStock);
    m_popular = std::move(popular);
}

void PosProductModel::setRows(QList<QJsonObject> rows, QSet<QString> bestSellerIds)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_best = std::move(bestSellerIds);
    // Entry n of m_ids is the id of row n of m_rows; data() relies on both having the same length,
    // so they change together inside the reset.
    m_ids.clear();
    m_ids.reserve(m_rows.size());
    for (const QJsonObject &row : std::as_const(m_rows))
        m_ids.append(posProductId(row));
    endResetModel();
}

// Gives -1 when the id is not listed, and the first row when it is there twice.
int PosProductModel::rowOfId(const QString &id) const
{
    return static_cast<int>(m_ids.indexOf(id));
}

// Reports the whole range instead of resetting the model, so that the scroll position and the
// current row stay. An empty list is left out because it has no first or last index to report.
void PosProductModel::cartChanged()
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
}

int PosProductModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

Qt::ItemFlags PosProductModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable so that the view can open the quantity editor; not selectable, so a click leaves no
    // selection behind.
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant PosProductModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const QJsonObject &product = m_rows.at(index.row());
    const QString &id = m_ids.at(index.row());
    const double stock = posProductStock(product);
    switch (role) {
    case ProductRole:
        return product;
    case IdRole:
        return id;
    case QuantityRole:
        return m_quantityOf(id);
    case StockRole:
        return stock;
    case BestSellerRole:
        return m_best.contains(id);
    case OutOfStockRole:
        return stock <= 0;
    case PlusEnabledRole:
        return plusEnabled(m_quantityOf(id), stock);
    case MinusEnabledRole:
        return m_quantityOf(id) != 0;
    case Qt::DisplayRole:
    case NameRole:
        return jsonText(product, QStringLiteral("name"));
    case PriceRole:
        return m_money(posProductPrice(product));
    // With the words Stock and Popular, a best seller with 5 left at 2.00 reads "Stock 5 • 2.00 •
    // Popular". Out of stock, the stock figure and the popular mark are left out and the price
    // follows the out-of-stock words. paintTile() cuts this text at the bullet with its blanks, so
    // the separator must stay the same in both places.
    case LineRole: {
        const QString price = m_money(posProductPrice(product));
        if (stock <= 0)
            return m_outOfStock + QStringLiteral(" \u2022 ") + price;
        QString line = m_stockWord + QLatin1Char(' ') + posCountText(stock) + QStringLiteral(" \u2022 ") + price;
        if (m_best.contains(id))
            line += QStringLiteral(" \u2022 ") + m_popular;
        return line;
    }
    default:
        return QVariant();
    }
}

// ---- Delegate

namespace {

constexpr int kControl = 32;
constexpr int kQuantityWidth = 64;
constexpr int kGap = 4;
constexpr int kPad = 12;

// The controls sit at the end of the row: minus, quantity box, plus.
QRect controlRect(const QRect &row, int slot, bool rtl)
{
    // slot 0 = plus (outermost), 1 = quantity, 2 = minus.
    const int widths[] = {kControl, kQuantityWidth, kControl};
    // In a row from x 0 that is 400 wide, plus covers 356 to 387, the quantity 288 to 351 and
    // minus 252 to 283. The + 1 below is needed because QRect::right() is the last pixel inside,
    // here 399. Right to left, the same offsets count from the left edge.
    int offset = kPad;
    for (int i = 0; i < slot; ++i)
        offset += widths[i] + kGap;
    const int width = widths[slot];
    const int top = row.top() + (row.height() - kControl) / 2;
    const int x = rtl ? row.left() + offset : row.right() - offset - width + 1;
    return QRect(x, top, width, kControl);
}

void drawIcon(QPainter *painter, const QRect &rect, const QString &name, const QColor &color)
{
    painter->save();
    painter->setFont(materialIconFont(std::min(rect.width(), rect.height())));
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignCenter, name);
    painter->restore();
}

QString productIcon(bool bestSeller, bool outOfStock)
{
    // A best seller keeps its own icon even when it is out of stock; the row then tells the lack
    // by its second line.
    if (bestSeller)
        return QStringLiteral("local_fire_department");
    return outOfStock ? QStringLiteral("block") : QStringLiteral("shopping_bag");
}

} // namespace

PosProductDelegate::PosProductDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// This and the next two take the whole item rect, not the inset card that is painted, and must be
// given the same one for painting, for clicks and for the editor.
QRect PosProductDelegate::minusRect(const QRect &row, bool rightToLeft)
{
    return controlRect(row, 2, rightToLeft);
}

QRect PosProductDelegate::quantityRect(const QRect &row, bool rightToLeft)
{
    return controlRect(row, 1, rightToLeft);
}

QRect PosProductDelegate::plusRect(const QRect &row, bool rightToLeft)
{
    return controlRect(row, 0, rightToLeft);
}

QSize PosProductDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    if (m_grid)
        return m_tileSize;
    // A row is as wide as the list shows it (the list stretches rows to its
    // width); asking for more would push the -, quantity and + controls
    // behind a sideways scroll bar. The name elides instead.
    (void)option;
    return QSize(0, kRowHeight);
}

void PosProductDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_grid)
        paintTile(painter, option, index);
    else
        paintList(painter, option, index);
    // The ring of the row the keyboard is on.
    if ((option.state & QStyle::State_HasFocus) || (highlighted && highlighted(index))) {
        // Drawn last, over the row or tile. The pen is 2 wide and reaches 1 to both sides of the
        // path, so the insets here and below keep the ring inside the item's own rect and off its
        // neighbours.
        const QRect ring = m_grid ? option.rect.adjusted(3, 3, -3, -3) : option.rect.adjusted(2, 1, -2, -1);
        QPainterPath path;
        path.addRoundedRect(QRectF(ring).adjusted(0.5, 0.5, -0.5, -0.5), m_grid ? 15 : 13, m_grid ? 15 : 13);
        painter->setPen(QPen(colorScheme().primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->restore();
}

void PosProductDelegate::paintList(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ColorScheme &scheme = colorScheme();
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect card = option.rect.adjusted(4, 3, -4, -3);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    painter->fillPath(path, scheme.surface);
    painter->setPen(scheme.resolvedOutlineVariant());
    painter->drawPath(path);

    const bool best = index.data(PosProductModel::BestSellerRole).toBool();
    const bool out = index.data(PosProductModel::OutOfStockRole).toBool();
    const QColor iconColor = best ? theme::warning : (out ? scheme.error : scheme.primary);
    const QRect iconRect = rtl ? QRect(card.right() - kPad - 28, card.center().y() - 14, 28, 28)
                               : QRect(card.left() + kPad, card.center().y() - 14, 28, 28);
    drawIcon(painter, iconRect, productIcon(best, out), iconColor);

    const QRect plus = plusRect(option.rect, rtl);
    const QRect minus = minusRect(option.rect, rtl);
    const QRect quantity = quantityRect(option.rect, rtl);
    // The text gets what lies between icon and minus. In a row of 400 from x 0 the icon ends at 43
    // and minus starts at 252, so the text starts at 55 and is 185 wide. A row that is too narrow
    // gives width 0, not a negative one.
    const int textLeft = rtl ? minus.right() + kPad : iconRect.right() + kPad;
    const int textRight = rtl ? iconRect.left() - kPad : minus.left() - kPad;
    const QRect textRect(textLeft, card.top() + 8, std::max(0, textRight - textLeft), card.height() - 16);

    QFont nameFont = option.font;
    nameFont.setBold(true);
    painter->setFont(nameFont);
    painter->setPen(scheme.onSurface);
    const QString name = QFontMetrics(nameFont).elidedText(index.data(PosProductModel::NameRole).toString(),
                                                             Qt::ElideRight, textRect.width());
    // Absolute: the painter of a right-to-left view would mirror a plain side again.
    const Qt::Alignment align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    painter->drawText(textRect.adjusted(0, 0, 0, -textRect.height() / 2), align | Qt::AlignBottom, name);
    QFont lineFont = option.font;
    // One pixel less than the row's font, but not below the theme's smallest size. pixelSize() is
    // -1 for a font set in points; the caption size is taken then.
    lineFont.setPixelSize(std::max(theme::text::secondLineSmallestPixelSize,
                                   option.font.pixelSize() > 0 ? option.font.pixelSize() - 1
                                                               : textRoleStyle(TextRole::Caption).pixelSize));
    painter->setFont(lineFont);
    painter->setPen(out ? scheme.error : scheme.resolvedOnSurfaceVariant());
    const QString line = QFontMetrics(lineFont).elidedText(index.data(PosProductModel::LineRole).toString(),
                                                             Qt::ElideRight, textRect.width());
    painter->drawText(textRect.adjusted(0, textRect.height() / 2 + 2, 0, 0), align | Qt::AlignTop, line);

    const bool minusOn = index.data(PosProductModel::MinusEnabledRole).toBool();
    const bool plusOn = index.data(PosProductModel::PlusEnabledRole).toBool();
    const QColor disabled = withOpacity(scheme.onSurface, 0.3);
    // The icon is drawn 24 wide in its field of 32, while a click counts in the whole field.
    drawIcon(painter, minus.adjusted(4, 4, -4, -4), QStringLiteral("remove_circle_outline"),
             minusOn ? scheme.primary : disabled);
    drawIcon(painter, plus.adjusted(4, 4, -4, -4), QStringLiteral("add_circle_outline"),
             plusOn ? scheme.primary : disabled);
    QPainterPath box;
    box.addRoundedRect(quantity, 8, 8);
    painter->setPen(scheme.resolvedOutline());
    painter->drawPath(box);
    painter->setFont(option.font);
    painter->setPen(scheme.onSurface);
    painter->drawText(quantity, Qt::AlignCenter, formatDecimal(index.data(PosProductModel::QuantityRole).toDouble(), 2));
}

void PosProductDelegate::paintTile(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ColorScheme &scheme = colorScheme();
    const QRect tile = option.rect.adjusted(5, 5, -5, -5);
    const double quantity = index.data(PosProductModel::QuantityRole).toDouble();
    const bool inCart = quantity > 0;
    const bool best = index.data(PosProductModel::BestSellerRole).toBool();
    const bool out = index.data(PosProductModel::OutOfStockRole).toBool();
    QPainterPath path;
    path.addRoundedRect(tile, 14, 14);
    // The shadow goes first and 2 lower, so that the tile covers it except for its lower edge.
    if (inCart) // raised while in the cart
        painter->fillPath(path.translated(0, 2), withOpacity(scheme.onSurface, 0.12));
    painter->fillPath(path, inCart ? scheme.resolvedPrimaryContainer() : scheme.surface);
    painter->setPen(scheme.resolvedOutlineVariant());
    painter->drawPath(path);

    const QRect iconRect(tile.left() + 10, tile.top() + 10, 30, 30);
    drawIcon(painter, iconRect, best ? QStringLiteral("local_fire_department") : QStringLiteral("shopping_bag"),
             out ? scheme.error : (best ? theme::warning : scheme.primary));
    if (inCart) {
        const QRect badge(tile.right() - 34, tile.top() + 8, 26, 26);
        painter->setBrush(scheme.primary);
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(badge);
        painter->setPen(scheme.onPrimary);
        // The part after the point is cut, not rounded: 2.75 shows as 2.
        painter->drawText(badge, Qt::AlignCenter, QString::number(static_cast<qint64>(std::trunc(quantity))));
        painter->setBrush(Qt::NoBrush);
    }
    const QRect text(tile.left() + 10, iconRect.bottom() + 8, tile.width() - 20, tile.bottom() - iconRect.bottom() - 14);
    QFont nameFont = option.font;
    nameFont.setBold(true);
    painter->setFont(nameFont);
    painter->setPen(scheme.onSurface);
    const int lineHeight = QFontMetrics(nameFont).lineSpacing();
    // Room for three lines; drawText() clips a longer name at this rect. Price and stock are
    // placed from the bottom edge, so their place does not depend on the length of the name.
    const QRect nameRect(text.left(), text.top(), text.width(), lineHeight * 3);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      index.data(PosProductModel::NameRole).toString());
    painter->drawText(QRect(text.left(), text.bottom() - lineHeight * 2, text.width(), lineHeight), Qt::AlignLeft,
                      index.data(PosProductModel::PriceRole).toString());
    painter->setFont(option.font);
    painter->setPen(out ? scheme.error : scheme.resolvedOnSurfaceVariant());
    // Keeps the part before the first bullet, such as "Stock 5" or the out-of-stock words, as the
    // price has its own line above.
    const QString line = index.data(PosProductModel::LineRole).toString().section(QStringLiteral(" \u2022 "), 0, 0);
    painter->drawText(QRect(text.left(), text.bottom() - lineHeight, text.width(), lineHeight), Qt::AlignLeft, line);
}

bool PosProductDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // Acts on the release, not on the press. Other events, and a delegate without a handler, are
    // left to the base class.
    if (event->type() != QEvent::MouseButtonRelease || !onControl)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    if (m_grid) {
        // A tile of a product out of stock does not react.
        if (!index.data(PosProductModel::OutOfStockRole).toBool())
            onControl(index, Control::Tile);
        return true;
    }
    const bool rtl = option.direction == Qt::RightToLeft;
    // In a row of 400 from x 0, a click at x 260 is on minus, while x 285 lies in the gap before
    // the quantity box and counts as a tap on the row.
    if (minusRect(option.rect, rtl).contains(at)) {
        if (index.data(PosProductModel::MinusEnabledRole).toBool())
            onControl(index, Control::Minus);
        // A disabled minus uses up the click as well, and plus does the same. If the click fell
        // through, it would reach the last test below and be reported as a tap on the product.
        return true;
    }
    if (plusRect(option.rect, rtl).contains(at)) {
        if (index.data(PosProductModel::PlusEnabledRole).toBool())
            onControl(index, Control::Plus);
        return true;
    }
    if (quantityRect(option.rect, rtl).contains(at)) {
        onControl(index, Control::Quantity);
        return true;
    }
    // Anywhere else on the row adds one, as a tile does ("Tap products to
    // add them here"); a product out of stock does not react.
    if (option.rect.contains(at) && !index.data(PosProductModel::OutOfStockRole).toBool())
        onControl(index, Control::Tile);
    return true;
}

QWidget *PosProductDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Returning no widget means that no editor opens: tiles have no quantity box, and the maker is
    // optional.
    if (m_grid || !makeQuantityEditor)
        return nullptr;
    return makeQuantityEditor(parent, index);
}

void PosProductDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    // Lays the editor exactly over the painted quantity box, on the side that the layout direction
    // asks for.
    editor->setGeometry(quantityRect(option.rect, option.direction == Qt::RightToLeft));
}

} // namespace kivo
