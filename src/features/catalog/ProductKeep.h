#pragma once

#include <QJsonObject>
#include <QString>

namespace kivo {

class AppState;
class DeviceKeep;

// The device copy of a new or edited product, for the write road when the
// server cannot be reached: its local record and queued operation, and after
// the commit its own row in the kept catalogue, so that scans and the sale
// screen find it offline (the device's movements stay out of the catalogue).
// Gives the product's id.
QString keepOfflineProduct(DeviceKeep &keep, const QJsonObject &body, const QString &id, bool editing);

// A product the server saved, put into the business's catalogue: the row
// before the edit (empty for a new product), the fields sent and the answer,
// each over the one before; without the marks and the stock change that only
// the device's list carries.
void keepSentProduct(AppState &state, const QString &businessId, const QJsonObject &before, const QJsonObject &body,
                     const QJsonObject &answer);

} // namespace kivo
