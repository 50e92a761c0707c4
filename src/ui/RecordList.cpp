#include "ui/RecordList.h"

#include "core/Json.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>

namespace kivo {

RecordListModel::RecordListModel(RecordPresenter presenter, QObject *parent)
    : QAbstractListModel(parent), m_presenter(std::move(presenter))
{
}

void RecordListModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QJsonObject RecordListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QJsonObject();
}

RecordTile RecordListModel::tileAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || !m_presenter)
        return {};
    return m_presenter(m_rows.at(row));
}

int RecordListModel::rowOfId(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (valueText(m_rows.at(i).value(QStringLiteral("id"))) == id)
            return i;
    }
    return -1;
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (tileAt(index.row()).disabled)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return tileAt(index.row()).title;
    case RecordRole:
        return m_rows.at(index.row());
    case TileRole:
        return QVariant::fromValue(tileAt(index.row()));
    default:
        return {};
    }
}

RecordFilterModel::RecordFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void RecordFilterModel::setPredicate(Predicate predicate)
{
    m_predicate = std::move(predicate);
    refilter();
}

void RecordFilterModel::refilter()
{
    invalidateFilter();
}

bool RecordFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_predicate)
        return true;
    const auto *model = qobject_cast<const RecordListModel *>(sourceModel());
    if (!model)
        return true;
    return m_predicate(model->rows().at(sourceRow));
}

bool tileMatchesSearch(const RecordTile &tile, const QString &search)
{
    const QString needle = search.trimmed();
    if (needle.isEmpty())
        return true;
    return tile.title.contains(needle, Qt::CaseInsensitive) || tile.subtitle.contains(needle, Qt::CaseInsensitive);
}

void RecordTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
    const ColorScheme &scheme = colorScheme();
    const bool rtl = option.direction == Qt::RightToLeft;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(12, 4, -12, -4);
    QPainterPath path;
    path.addRoundedRect(card, theme::listTileRadius, theme::listTileRadius);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QColor fill = tile.highlighted || selected ? withOpacity(scheme.primary, 0.10)
        : hovered && !tile.disabled                 ? withOpacity(scheme.primary, 0.04)
                                                    : scheme.surface;
    painter->fillPath(path, fill);
    painter->setPen(QPen(theme::cardBorder, 1));
    painter->drawPath(path);

    // The badge.
    const QColor accent = tile.accent.isValid() ? tile.accent : scheme.primary;
    const qreal badgeSize = 40;
    const qreal badgeX = rtl ? card.right() - 12 - badgeSize : card.left() + 12;
    const QRectF badge(badgeX, card.center().y() - badgeSize / 2, badgeSize, badgeSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(accent, 0.14));
    painter->drawEllipse(badge);
    if (!tile.iconName.isEmpty()) {
        const QPixmap icon = materialIconPixmap(tile.iconName, 22, accent, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(badge.center().x() - 11, badge.center().y() - 11), icon);
    } else {
        QFont initialFont = option.font;
        initialFont.setPixelSize(16);
        initialFont.setBold(true);
        painter->setFont(initialFont);
        painter->setPen(accent);
        painter->drawText(badge, Qt::AlignCenter, tile.title.left(1).toUpper());
    }

    // An icon at the end, or the figure.
    if (!tile.trailingIcon.isEmpty()) {
        const QColor iconColor = tile.highlighted ? accent : scheme.resolvedOnSurfaceVariant();
        const QPixmap icon = materialIconPixmap(tile.trailingIcon, 22, iconColor, painter->device()->devicePixelRatioF());
        const qreal x = rtl ? card.left() + 14 : card.right() - 14 - 22;
        painter->drawPixmap(QPointF(x, card.center().y() - 11), icon);
    }
    // The figure at the end.
    QFont trailingFont = option.font;
    trailingFont.setPixelSize(15);
    trailingFont.setBold(true);
    QFont captionFont = option.font;
    captionFont.setPixelSize(12);
    const int trailingWidth = qMax(QFontMetrics(trailingFont).horizontalAdvance(tile.trailing),
                                   QFontMetrics(captionFont).horizontalAdvance(tile.trailingCaption));
    const qreal endPad = tile.trailingIcon.isEmpty() ? 14 : 14 + 22 + 8;
    const QRectF trailingRect = rtl ? QRectF(card.left() + endPad, card.top() + 8, trailingWidth, card.height() - 16)
                                    : QRectF(card.right() - endPad - trailingWidth, card.top() + 8, trailingWidth,
                                             card.height() - 16);
    const Qt::Alignment endAlign = rtl ? Qt::AlignLeft : Qt::AlignRight;
    painter->setFont(trailingFont);
    painter->setPen(tile.trailingColor.isValid() ? tile.trailingColor : scheme.onSurface);
    painter->drawText(trailingRect, endAlign | (tile.trailingCaption.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop),
                      tile.trailing);
    if (!tile.trailingCaption.isEmpty()) {
        painter->setFont(captionFont);
        painter->setPen(scheme.resolvedOnSurfaceVariant());
        painter->drawText(trailingRect, endAlign | Qt::AlignBottom, tile.trailingCaption);
    }

    // Title and subtitle between them.
    const qreal textStart = rtl ? trailingRect.right() + 12 : badge.right() + 12;
    const qreal textEnd = rtl ? badge.left() - 12 : trailingRect.left() - 12;
    qreal textWidth = qMax<qreal>(0, textEnd - textStart);
    if (tile.pending)
        textWidth = qMax<qreal>(0, textWidth - 22);
    const QRectF textRect(textStart, card.top() + 10, textWidth, card.height() - 20);
    const Qt::Alignment startAlign = rtl ? Qt::AlignRight : Qt::AlignLeft;
    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(scheme.onSurface);
    const QString title = QFontMetrics(titleFont).elidedText(tile.title, Qt::ElideRight, int(textRect.width()));
    painter->drawText(textRect, startAlign | (tile.subtitle.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop), title);
    if (!tile.subtitle.isEmpty()) {
        painter->setFont(captionFont);
        painter->setPen(scheme.resolvedOnSurfaceVariant());
        const QString subtitle = QFontMetrics(captionFont).elidedText(tile.subtitle, Qt::ElideRight, int(textRect.width()));
        painter->drawText(textRect, startAlign | Qt::AlignBottom, subtitle);
    }
    if (tile.pending) {
        const QPixmap upload = materialIconPixmap(QStringLiteral("cloud_upload"), 18, scheme.resolvedOnSurfaceVariant(),
                                                  painter->device()->devicePixelRatioF());
        const qreal x = rtl ? textRect.left() - 22 : textRect.right() + 4;
        painter->drawPixmap(QPointF(x, card.center().y() - 9), upload);
    }
    painter->restore();
}

QSize RecordTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kTileHeight);
}

QListView *makeRecordTileView(QAbstractItemModel *model, const QString &objectName, QWidget *parent,
                              QAbstractItemView::SelectionMode selection)
{
    auto *view = new QListView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    view->setItemDelegate(new RecordTileDelegate(view));
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(selection);
    view->setMouseTracking(true);
    view->viewport()->setAutoFillBackground(false);
    return view;
}

} // namespace kivo
