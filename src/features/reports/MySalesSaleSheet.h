#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QWidget;

namespace kivo {

class AppState;

// The detail sheet of a sale: its receipt number, date, payment method, the
// items sold and the sale total. It offers no action.
QCoro::Task<void> openSaleDetailSheet(QWidget *context, AppState &state, QJsonObject sale, QList<QJsonObject> items);

} // namespace kivo
