#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace kivo {

// A picture painted once and kept for the process (in the toolkit's cache
// of pictures) under `key`, which must name everything the painting
// depends on: `size` logical pixels at the device pixel ratio `ratio`,
// transparent wherever `paint` leaves it. Emptied with the process caches
// (core/ProcessCaches.h), as a new process finds it. UI thread only.
QPixmap keptPicture(const QString &key, QSize size, qreal ratio, const std::function<void(QPainter &)> &paint);

} // namespace kivo
