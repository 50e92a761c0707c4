#include "features/stock/StockWidgets.h"

#include "core/Json.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace kivo {

namespace {

constexpr int kMenuSize = 36;
constexpr int kButtonHeight = 34;
constexpr int kInputWidth = 150;
constexpr int kInputHeight = 44;

QFont sized(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

} // namespace

// --- RezorProductDelegate -------------------------------------------------

RezorProductDelegate::RezorProductDelegate(Presenter presenter, QString buttonLabel, QObject *parent)
    : QStyledItemDelegate(parent), m_presenter(std::move(presenter)), m_buttonLabel(std::move(buttonLabel))
{
    setObjectName(QStringLiteral("rezorProductDelegate"));
}

QRect RezorProductDelegate::menuRect(const QRect &itemRect, bool rightToLeft)
{
    const QRect card = itemRect.adjusted(12, 4, -12, -4);
    const int x = rightToLeft ? card.left() + 8 : card.right() - 8 - kMenuSize;
    return QRect(x, card.center().y() - kMenuSize / 2, kMenuSize, kMenuSize);
}

QRect RezorProductDelegate::buttonRect(const QRect &itemRect, bool rightToLeft) const
{
    const QRect menu = menuRect(itemRect, rightToLeft);
    QFont font;
    const int width = QFontMetrics(sized(font, 14, QFont::DemiBold)).horizontalAdvance(m_buttonLabel) + 22 + 28;
    const int x = rightToLeft ? menu.right() + 6 : menu.left() - 6 - width;
    return QRect(x, menu.center().y() - kButtonHeight / 2, width, kButtonHeight);
}

void RezorProductDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const RezorProductCard card = m_presenter(index.data(RecordListModel::RecordRole).toJsonObject());
    const ColorScheme &scheme = colorScheme();
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(12, 4, -12, -4);
    QPainterPath path;
    path.addRoundedRect(box, theme::listTileRadius, theme::listTileRadius);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->fillPath(path, hovered ? withOpacity(scheme.primary, 0.04) : scheme.surface);
    painter->setPen(QPen(theme::cardBorder, 1));
    painter->drawPath(path);

    // The icon box in the low-stock colour.
    const QColor accent = card.low ? theme::accentOrange : theme::accentTeal;
    const qreal iconX = rtl ? box.right() - 12 - 44 : box.left() + 12;
    const QRectF iconBox(iconX, box.center().y() - 22, 44, 44);
    QPainterPath iconPath;
    iconPath.addRoundedRect(iconBox, 12, 12);
    painter->fillPath(iconPath, withOpacity(accent, 0.14));
    const QPixmap icon = materialIconPixmap(QStringLiteral("inventory_2"), 24, accent, painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPointF(iconBox.center().x() - 12, iconBox.center().y() - 12), icon);

    // The actions button and the tonal "Revaz" button.
    const QRect menu = menuRect(option.rect, rtl);
    const QPixmap more = materialIconPixmap(QStringLiteral("more_vert"), 22, scheme.resolvedOnSurfaceVariant(),
                                            painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPointF(menu.center().x() - 11, menu.center().y() - 11), more);
    const QRect button = buttonRect(option.rect, rtl);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(button), kButtonHeight / 2.0, kButtonHeight / 2.0);
    painter->fillPath(pill, withOpacity(scheme.primary, 0.14));
    const QPixmap plus = materialIconPixmap(QStringLiteral("add"), 18, scheme.primary, painter->device()->devicePixelRatioF());
    const qreal plusX = rtl ? button.right() - 14 - 18 : button.left() + 12;
    painter->drawPixmap(QPointF(plusX, button.center().y() - 9), plus);
    painter->setFont(sized(option.font, 14, QFont::DemiBold));
    painter->setPen(scheme.primary);
    const QRect labelRect = rtl ? button.adjusted(12, 0, -34, 0) : button.adjusted(34, 0, -12, 0);
    painter->drawText(labelRect, Qt::AlignCenter, m_buttonLabel);

    // The name and the stock line between them.
    const qreal start = rtl ? button.right() + 12 : iconBox.right() + 12;
    const qreal end = rtl ? iconBox.left() - 12 : button.left() - 12;
    qreal width = std::max<qreal>(0, end - start);
    if (card.pending)
        width = std::max<qreal>(0, width - 22);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QFont titleFont = sized(option.font, 15, QFont::Bold);
    painter->setFont(titleFont);
    painter->setPen(scheme.onSurface);
    painter->drawText(QRectF(start, box.top() + 12, width, 22), align,
                      QFontMetrics(titleFont).elidedText(card.title, Qt::ElideRight, int(width)));
    const QFont lineFont = sized(option.font, 13, QFont::Normal);
    painter->setFont(lineFont);
    painter->setPen(scheme.resolvedOnSurfaceVariant());
    painter->drawText(QRectF(start, box.top() + 36, width, 20), align,
                      QFontMetrics(lineFont).elidedText(card.line, Qt::ElideRight, int(width)));
    if (card.pending) {
        const QPixmap upload = materialIconPixmap(QStringLiteral("cloud_upload"), 18, scheme.resolvedOnSurfaceVariant(),
                                                  painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(rtl ? start - 22 : start + width + 4, box.top() + 14), upload);
    }
    painter->restore();
}

QSize RezorProductDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, kHeight);
}

bool RezorProductDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton) {
            const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
            if (buttonRect(option.rect, rtl).contains(at)) {
                // After the event: the handler may open a dialog.
                QTimer::singleShot(0, this, [this, row] { Q_EMIT rezorClicked(row); });
                return true;
            }
            if (menuRect(option.rect, rtl).contains(at)) {
                const QPoint global = mouse->globalPosition().toPoint();
                QTimer::singleShot(0, this, [this, row, global] { Q_EMIT menuRequested(row, global); });
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- RezorCountModel ------------------------------------------------------

RezorCountModel::RezorCountModel(QObject *parent) : QAbstractListModel(parent) {}

void RezorCountModel::setItems(const QJsonArray &items)
{
    beginResetModel();
    m_items = items;
    for (const QJsonValue &item : m_items) {
        const QJsonObject line = item.toObject();
        const QString id = valueText(line.value(QStringLiteral("product_id")));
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
    beginResetModel();
    m_readOnly = readOnly;
    endResetModel();
}

void RezorCountModel::setTyped(const QString &productId, const QString &text)
{
    m_typed.insert(productId, text);
    const int row = rowOfProduct(productId);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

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
    default:
        return {};
    }
}

bool RezorCountModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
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

// --- RezorCountDelegate ---------------------------------------------------

RezorCountDelegate::RezorCountDelegate(QString systemLabel, QString inputLabel, QString inputHint, QObject *parent)
    : QStyledItemDelegate(parent), m_systemLabel(std::move(systemLabel)), m_inputLabel(std::move(inputLabel)),
      m_inputHint(std::move(inputHint))
{
}

QRect RezorCountDelegate::inputRect(const QRect &itemRect, bool rightToLeft)
{
    const QRect card = itemRect.adjusted(12, 4, -12, -4);
    const int x = rightToLeft ? card.left() + 14 : card.right() - 14 - kInputWidth;
    return QRect(x, card.bottom() - 12 - kInputHeight, kInputWidth, kInputHeight);
}

void RezorCountDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QJsonObject line = index.data(RezorCountModel::LineRole).toJsonObject();
    const QString typed = index.data(Qt::DisplayRole).toString();
    const bool editable = index.flags() & Qt::ItemIsEditable;
    const ColorScheme &scheme = colorScheme();
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(12, 4, -12, -4);
    QPainterPath path;
    path.addRoundedRect(box, theme::listTileRadius, theme::listTileRadius);
    painter->fillPath(path, scheme.surface);
    painter->setPen(QPen(theme::cardBorder, 1));
    painter->drawPath(path);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const qreal innerStart = box.left() + 14;
    const qreal innerWidth = box.width() - 28;

    const QFont nameFont = sized(option.font, 17, QFont::Bold);
    painter->setFont(nameFont);
    painter->setPen(scheme.onSurface);
    painter->drawText(QRectF(innerStart, box.top() + 8, innerWidth, 24), align,
                      QFontMetrics(nameFont).elidedText(valueText(line.value(QStringLiteral("product_name"))),
                                                        Qt::ElideRight, int(innerWidth)));
    const QFont small = sized(option.font, 13, QFont::Normal);
    painter->setFont(small);
    painter->setPen(scheme.resolvedOnSurfaceVariant());
    painter->drawText(QRectF(innerStart, box.top() + 30, innerWidth, 18), align, valueText(line.value(QStringLiteral("sku"))));

    // The system's quantity in a tinted box, and the input beside it.
    const QRect input = inputRect(option.rect, rtl);
    const QRectF system = rtl ? QRectF(input.right() + 10, input.top(), box.right() - 14 - input.right() - 10, input.height())
                              : QRectF(innerStart, input.top(), input.left() - 10 - innerStart, input.height());
    QPainterPath systemPath;
    systemPath.addRoundedRect(system, 10, 10);
    painter->fillPath(systemPath, withOpacity(theme::accentTeal, 0.08));
    painter->setFont(sized(option.font, 12, QFont::Normal));
    painter->drawText(system.adjusted(10, 4, -10, -22), align, m_systemLabel);
    painter->setFont(sized(option.font, 16, QFont::Bold));
    painter->setPen(scheme.onSurface);
    painter->drawText(system.adjusted(10, 20, -10, -2), align, valueText(line.value(QStringLiteral("system_quantity"))));

    QPainterPath inputPath;
    inputPath.addRoundedRect(QRectF(input), theme::fieldRadius / 2.0, theme::fieldRadius / 2.0);
    painter->fillPath(inputPath, editable ? theme::fieldFill : withOpacity(theme::disabledFill, 0.15));
    painter->setPen(QPen(theme::fieldBorder, 1));
    painter->drawPath(inputPath);
    painter->setFont(sized(option.font, 11, QFont::Normal));
    painter->setPen(theme::fieldLabel);
    painter->drawText(QRectF(input).adjusted(10, 2, -10, -24), align, m_inputLabel);
    painter->setFont(sized(option.font, 15, QFont::Normal));
    painter->setPen(typed.isEmpty() ? theme::faintText : scheme.onSurface);
    painter->drawText(QRectF(input).adjusted(10, 18, -10, -2), align, typed.isEmpty() ? m_inputHint : typed);
    painter->restore();
}

QSize RezorCountDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, kHeight);
}

QWidget *RezorCountDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("rezorCountInput"));
    editor->setPlaceholderText(m_inputHint);
    editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Every keystroke reaches the model: a save pressed while typing sends it.
    auto *self = const_cast<RezorCountDelegate *>(this);
    connect(editor, &QLineEdit::textEdited, self, [self, editor] { Q_EMIT self->commitData(editor); });
    return editor;
}

void RezorCountDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = static_cast<QLineEdit *>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text)
        line->setText(text);
}

void RezorCountDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
}

void RezorCountDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(inputRect(option.rect, option.direction == Qt::RightToLeft));
}

} // namespace kivo
