#pragma once

// What the point of sale reads and writes besides its products: the best
// sellers, the quiet push of the queue, the sale's write and what a done
// sale tells.

#include "features/pos/PosRules.h"
#include "sync/OfflineSale.h"
#include "sync/WriteRoad.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QWidget;

namespace kivo {

class AppState;

// The best sellers of the business (GET "/api/v1/products/popular", 5 s
// time-outs); any failure gives none (logged): the products are then listed
// in name order without the heading.
QCoro::Task<QList<QJsonObject>> loadPosBestSellers(AppState &state);

// The shared push of the queue while signed in; a failure is logged only.
QCoro::Task<void> pushPosQueueQuietly(AppState &state);

// The sale on the write road: sent under one operation id, or kept on the
// device (the offline sale) when the server cannot be reached; sales made
// offline go up before it.
ConfirmedWrite posSaleWrite(const QJsonObject &payload, OfflineSaleInput offline);

// A sale that was sent or kept, as the cashier is told of it.
struct SaleDone {
    QString receipt;
    QString total; // formatted
    bool credit = false;
    QString message; // the dialog's text: where the receipt is
};
// The success bar with receipt and total, then the dialog that offers the
// receipt; "Get receipt" opens the documents while the page is open.
QCoro::Task<void> tellSaleDone(QWidget *page, AppState &state, SaleDone done, ScreenGuard::Ticket ticket);

} // namespace kivo
