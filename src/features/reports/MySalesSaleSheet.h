#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QWidget;

namespace kivo {

class AppState;

// The items the detail sheet of a sale lists: the row's own items; for a
// pending sale without them, the items the device kept for that sale.
QList<QJsonObject> saleDetailItems(AppState &state, const QJsonObject &sale);

// The detail sheet of a sale: its receipt number, date, payment method, the
// items sold and the sale total. It offers no action.
QCoro::Task<void> openSaleDetailSheet(QWidget *context, AppState &state, QJsonObject sale, QList<QJsonObject> items);

} // namespace kivo
