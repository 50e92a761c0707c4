#include "ui/KeptPicture.h"

#include "core/ProcessCaches.h"

#include <QPainter>
#include <QPixmapCache>
#include <QRectF>
#include <QTransform>

#include <cmath>

namespace kivo {

QPixmap keptPicture(const QString &key, QSize size, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    static const bool forgettable = (registerProcessCache([] { QPixmapCache::clear(); }), true);
    Q_UNUSED(forgettable);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter);
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}

void drawKeptPicture(QPainter *painter, const QString &key, const QRectF &box,
                     const std::function<void(QPainter &, const QRectF &)> &paint)
{
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QTransform device = painter->deviceTransform();
    if (box.isEmpty() || device.type() > QTransform::TxScale || device.m11() != ratio || device.m22() != ratio) {
        paint(*painter, box);
        return;
    }
    // Where the box's corner lands: a whole device pixel, and the part of
    // one past it (in eighths), which the picture holds.
    const QPointF at = device.map(box.topLeft());
    QPointF whole(std::floor(at.x()), std::floor(at.y()));
    QPoint eighths(int(std::lround((at.x() - whole.x()) * 8)), int(std::lround((at.y() - whole.y()) * 8)));
    if (eighths.x() == 8) {
        whole.rx() += 1;
        eighths.rx() = 0;
    }
    if (eighths.y() == 8) {
        whole.ry() += 1;
        eighths.ry() = 0;
    }
    const QPointF past = QPointF(eighths) / (8 * ratio);
    // Room for the box from that part of a pixel on, and for a pixel lost
    // to rounding at a fractional ratio.
    const QSize size(int(std::ceil(box.width() + past.x())) + 1, int(std::ceil(box.height() + past.y())) + 1);
    const QString placed = key + QStringLiteral("@%1x%2@%3:%4,%5")
                                     .arg(box.width())
                                     .arg(box.height())
                                     .arg(ratio)
                                     .arg(eighths.x())
                                     .arg(eighths.y());
    const QPixmap picture = keptPicture(placed, size, ratio, [&](QPainter &into) {
        paint(into, QRectF(past, box.size()));
    });
    // The picture's first pixel on the whole device pixel, one to one.
    const QPointF origin((whole.x() - device.dx()) / ratio, (whole.y() - device.dy()) / ratio);
    painter->drawPixmap(origin, picture);
}

} // namespace kivo
