#pragma once

#include "sync/WriteRoad.h"
#include "ui/DialogService.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace kivo {

class AppState;

// What the purchase form gave when confirmed: the quantity as typed, and
// what became of the write (none when the entry was refused before sending:
// a quantity or unit cost of 0 or less).
struct PurchaseFormResult {
    QString quantityText;
    std::optional<WriteOutcome> written;
};

// The purchase form over the page ("purchaseForm"; fields "purchaseProduct",
// "purchaseInvoice", "purchaseQuantity", "purchaseUnitCost"), starting on the
// first product with its buying price; picking another product brings its
// price. Its confirm runs the write on the write road (sent, or kept on the
// device with its stock movement and queued create). None when cancelled.
QCoro::Task<std::optional<PurchaseFormResult>> runPurchaseForm(AppState &state, QWidget *page,
                                                               QList<QJsonObject> products, WriteWatcher watched);

// The correction form of a purchase's first line ("purchaseCorrectionForm",
// the same fields); only the server corrects, so nothing is kept on the
// device. None when cancelled.
QCoro::Task<std::optional<WriteOutcome>> runPurchaseCorrectionForm(AppState &state, QWidget *page, QJsonObject row,
                                                                   QList<QJsonObject> products, WriteWatcher watched);

// The question after a recorded purchase: the quantity and total, the cost
// lines of the server's first cost update (when it sent one) and whether to
// view the receipt.
ConfirmRequest purchaseRecordedQuestion(const AppState &state, const QString &quantityText, const QJsonObject &answer);

} // namespace kivo
