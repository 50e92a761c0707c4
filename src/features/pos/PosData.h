#pragma once

// What the point of sale reads and writes besides its products: the best
// sellers, the quiet push of the queue, the sale's write and what a done
// sale tells.

#include "features/pos/PosRules.h"
#include "sync/OfflineSale.h"
#include "sync/WriteRoad.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QHash>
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

// The sale being put together when its page closed (another menu, Back, a
// business switch): its cart and the products of its lines. It is kept in
// memory for the signed-in user in that business, and the next point of
// sale page they open takes it back, so that leaving never drops a cart.
struct HeldPosSale {
    PosCart cart;
    QHash<QString, QJsonObject> productsById;
};
// Whose held sale a page keeps: the signed-in user in the current business
// ("" without a session, which keeps nothing). A page reads it once, when it
// opens, and keeps its sale under it even while a business switch goes on.
QString posSaleHolder(AppState &state);
// Keeps the sale as it is now (an empty cart keeps nothing).
void holdPosSale(AppState &state, const QString &holder, const PosCart &cart,
                 const QHash<QString, QJsonObject> &productsById);
// The sale kept for that holder (an empty one when none was), which is no
// longer kept.
HeldPosSale takeHeldPosSale(AppState &state, const QString &holder);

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
