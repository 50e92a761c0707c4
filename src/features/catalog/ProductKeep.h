#pragma once

#include <QJsonObject>
#include <QString>

namespace kivo {

class DeviceKeep;

// The device copy of a new or edited product, for the write road when the
// server cannot be reached: its local record and queued operation, and after
// the commit its own row in the kept catalogue, so that scans and the sale
// screen find it offline (the device's movements stay out of the catalogue).
// Gives the product's id.
QString keepOfflineProduct(DeviceKeep &keep, const QJsonObject &body, const QString &id, bool editing);

} // namespace kivo
