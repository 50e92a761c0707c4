#include "ui/LendingWidgets.h"

#include "net/ApiError.h"
#include "sync/OfflineKit.h"
#include "ui/BottomSheet.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace kivo {

QString serverDetailOr(std::exception_ptr failure, const QString &fallback)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (error.body.isObject()) {
            const QJsonValue detail = error.body.toObject().value(QStringLiteral("detail"));
            if (detail.isString() && !detail.toString().trimmed().isEmpty())
                return detail.toString();
        }
    } catch (...) {
        // Not a server answer: the fixed text says it.
    }
    return fallback;
}

QCoro::Task<QList<QJsonObject>> loadLendingList(AppState &state, QString path)
{
    const QueryParams none;
    co_return co_await loadOfflineList(state, path, none, true);
}

QCoro::Task<int> pickTileSheet(QWidget *context, QString title, QString listName, QList<RecordTile> tiles)
{
    auto *content = new QWidget;
    content->setObjectName(listName + QStringLiteral("Sheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 16);
    auto *heading = roleLabel(title, TextRole::Title, content);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    QList<QJsonObject> rows;
    for (int i = 0; i < tiles.size(); ++i)
        rows.append(QJsonObject{{QStringLiteral("index"), i}});
    auto *model = new RecordListModel([tiles](const QJsonObject &row) { return tiles.value(row.value(QStringLiteral("index")).toInt()); },
                                      content);
    model->setRows(rows);
    auto *list = new QListView(content);
    list->setObjectName(listName);
    list->setModel(model);
    list->setItemDelegate(new RecordTileDelegate(list));
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setMinimumHeight(std::min<int>(int(tiles.size()), 5) * RecordTileDelegate::kTileHeight);
    layout->addWidget(list, 1);
    const auto choose = [list](const QModelIndex &index) {
        BottomSheet::close(list, index.data(RecordListModel::RecordRole).toJsonObject().value(QStringLiteral("index")).toInt());
    };
    QObject::connect(list, &QListView::clicked, list, choose);
    QObject::connect(list, &QListView::activated, list, choose);
    const BottomSheetOptions options;
    const QVariant chosen = co_await BottomSheet::open(context, content, options);
    co_return chosen.isValid() ? chosen.toInt() : -1;
}

namespace {

constexpr int kTitleHeight = 22;
constexpr int kLineHeight = 18;
constexpr int kButtonHeight = 32;
constexpr int kBadgeSize = 40;

QFont titleFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont lineFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    return font;
}

QFont buttonFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

LoanCardDelegate::LoanCardDelegate(LoanCardPresenter presenter, QObject *parent)
    : QStyledItemDelegate(parent), m_presenter(std::move(presenter))
{
}

LoanCard LoanCardDelegate::cardOf(const QModelIndex &index) const
{
    return m_presenter(index.data(RecordListModel::RecordRole).toJsonObject());
}

QRect LoanCardDelegate::buttonRect(const QRect &itemRect, const QString &label, bool rightToLeft)
{
    if (label.isEmpty())
        return {};
    const int width = QFontMetrics(buttonFont(QApplication::font())).horizontalAdvance(label) + 28;
    const QRect card = itemRect.adjusted(12, 6, -12, -6);
    const int x = rightToLeft ? card.left() + 14 : card.right() - 14 - width;
    return QRect(x, card.center().y() - kButtonHeight / 2, width, kButtonHeight);
}

bool LoanCardDelegate::takeButtonHit()
{
    const bool hit = m_buttonHit;
    m_buttonHit = false;
    return hit;
}

QSize LoanCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const LoanCard card = cardOf(index);
    const int text = kTitleHeight + int(card.lines.size()) * kLineHeight;
    const int height = std::max(text, std::max(kBadgeSize, kButtonHeight)) + 12 + 20;
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, height);
}

void LoanCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const LoanCard card = cardOf(index);
    const ColorScheme &scheme = colorScheme();
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(12, 6, -12, -6);
    QPainterPath path;
    path.addRoundedRect(box, theme::listTileRadius, theme::listTileRadius);
    const bool hovered = option.state & QStyle::State_MouseOver;
    QColor fill = card.tinted ? withOpacity(scheme.error, 0.06) : scheme.surface;
    if (hovered)
        fill = card.tinted ? withOpacity(scheme.error, 0.10) : withOpacity(scheme.primary, 0.04);
    painter->fillPath(path, fill);
    painter->setPen(QPen(theme::cardBorder, 1));
    painter->drawPath(path);

    // Badge.
    const QColor accent = card.accent.isValid() ? card.accent : scheme.primary;
    const qreal badgeX = rtl ? box.right() - 12 - kBadgeSize : box.left() + 12;
    const QRectF badge(badgeX, box.top() + 10, kBadgeSize, kBadgeSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(accent, 0.14));
    painter->drawEllipse(badge);
    if (!card.iconName.isEmpty()) {
        const QPixmap icon = materialIconPixmap(card.iconName, 22, accent, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPointF(badge.center().x() - 11, badge.center().y() - 11), icon);
    } else {
        QFont font = option.font;
        font.setPixelSize(14);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(accent);
        painter->drawText(badge, Qt::AlignCenter, card.badgeText);
    }

    // Button.
    const QRect button = buttonRect(option.rect, card.buttonLabel, rtl);
    if (!button.isEmpty()) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(button), kButtonHeight / 2.0, kButtonHeight / 2.0);
        painter->fillPath(pill, scheme.primary);
        painter->setFont(buttonFont(option.font));
        painter->setPen(scheme.onPrimary);
        painter->drawText(button, Qt::AlignCenter, card.buttonLabel);
    }

    // Title, chip and lines.
    const qreal start = rtl ? (button.isEmpty() ? box.left() + 12 : button.right() + 12) : badge.right() + 12;
    const qreal end = rtl ? badge.left() - 12 : (button.isEmpty() ? box.right() - 12 : button.left() - 12);
    qreal width = std::max<qreal>(0, end - start);
    if (card.pending)
        width = std::max<qreal>(0, width - 22);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    qreal y = box.top() + 10;
    const QFont tFont = titleFont(option.font);
    const QFontMetrics tMetrics(tFont);
    QString title = card.title;
    int chipWidth = 0;
    if (!card.chip.isEmpty())
        chipWidth = QFontMetrics(lineFont(option.font)).horizontalAdvance(card.chip) + 16;
    title = tMetrics.elidedText(title, Qt::ElideRight, int(std::max<qreal>(0, width - chipWidth - 8)));
    painter->setFont(tFont);
    painter->setPen(scheme.onSurface);
    painter->drawText(QRectF(start, y, width, kTitleHeight), align, title);
    if (chipWidth > 0) {
        const int titleWidth = tMetrics.horizontalAdvance(title);
        const qreal chipX = rtl ? start + width - titleWidth - 8 - chipWidth : start + titleWidth + 8;
        const QRectF chip(chipX, y + 2, chipWidth, kTitleHeight - 4);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter->fillPath(chipPath, withOpacity(accent, 0.14));
        painter->setFont(lineFont(option.font));
        painter->setPen(accent);
        painter->drawText(chip, Qt::AlignCenter, card.chip);
    }
    y += kTitleHeight;
    const QFont lFont = lineFont(option.font);
    const QFontMetrics lMetrics(lFont);
    painter->setFont(lFont);
    painter->setPen(scheme.resolvedOnSurfaceVariant());
    for (const QString &line : card.lines) {
        painter->drawText(QRectF(start, y, width, kLineHeight), align, lMetrics.elidedText(line, Qt::ElideRight, int(width)));
        y += kLineHeight;
    }
    if (card.pending) {
        const QPixmap upload = materialIconPixmap(QStringLiteral("cloud_upload"), 18, scheme.resolvedOnSurfaceVariant(),
                                                  painter->device()->devicePixelRatioF());
        const qreal x = rtl ? start - 22 : start + width + 4;
        painter->drawPixmap(QPointF(x, box.top() + 12), upload);
    }
    painter->restore();
}

bool LoanCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const LoanCard card = cardOf(index);
        const QRect button = buttonRect(option.rect, card.buttonLabel, option.direction == Qt::RightToLeft);
        if (mouse->button() == Qt::LeftButton && button.contains(mouse->position().toPoint())) {
            m_buttonHit = true;
            // The view's clicked signal follows this event; the flag lasts until then.
            // The delegate is the timer's context: a deleted delegate runs nothing.
            QTimer::singleShot(0, this, [this] { m_buttonHit = false; });
            const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
            QTimer::singleShot(0, this, [this, row] { Q_EMIT buttonClicked(row); });
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace kivo
