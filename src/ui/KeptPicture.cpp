#include "ui/KeptPicture.h"

#include "core/ProcessCaches.h"

#include <QPainter>
#include <QPixmapCache>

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

} // namespace kivo
