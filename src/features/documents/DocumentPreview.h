#pragma once

#include <QCoroTask>
#include <QJsonObject>

class QWidget;

namespace kivo {

class AppState;

// Opens a billing document (a record as the server or the local store gives
// it, see core/BillingDocument.h) for the user to read and share, over the
// context's window; completes when it is closed. Every place that opens a
// document goes through here.
QCoro::Task<void> showPreview(QWidget *context, AppState &state, QJsonObject document);

} // namespace kivo
