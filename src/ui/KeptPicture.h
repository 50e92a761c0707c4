#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QRectF;

namespace kivo {

// A picture painted once and kept for the process (in the toolkit's cache
// of pictures) under `key`, which must name everything the painting
// depends on: `size` logical pixels at the device pixel ratio `ratio`,
// transparent wherever `paint` leaves it. Emptied with the process caches
// (core/ProcessCaches.h), as a new process finds it. UI thread only.
QPixmap keptPicture(const QString &key, QSize size, qreal ratio, const std::function<void(QPainter &)> &paint);

// Draws what `paint` paints into `box` (given its own box, which lies where
// `box` lies within a device pixel) from a picture kept under `key` and
// the box's size and place within a device pixel (to an eighth of one): a
// shape drawn alike many times is rasterised once, and lands on the
// device as painting it there would. Painted directly where the painter
// turns or stretches what it paints.
void drawKeptPicture(QPainter *painter, const QString &key, const QRectF &box,
                     const std::function<void(QPainter &, const QRectF &)> &paint);

} // namespace kivo
