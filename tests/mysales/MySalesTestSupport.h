#pragma once

// Offline sales for the My sales tests, made through the point of sale's own
// offline path (the cart, its lines and payload, and writeOfflineSale), so
// the page reads them exactly as the point of sale stores them.

#include "core/AppState.h"
#include "database/AppDatabase.h"
#include "features/pos/PosRules.h"
#include "sync/OfflineSale.h"

#include <QHash>
#include <QJsonObject>
#include <QUuid>

#include <utility>
#include <vector>

namespace kivo::test {

// The shop's products as the point of sale knows them: "Sugar" and "Rice"
// have names, "pX" has none.
inline QHash<QString, QJsonObject> mySalesProducts()
{
    return {{"pSugar", QJsonObject{{"id", "pSugar"}, {"name", "Sugar"}, {"selling_price", 2000}, {"rezor", 50}}},
            {"pRice", QJsonObject{{"id", "pRice"}, {"name", "Rice"}, {"selling_price", 3000}, {"rezor", 50}}},
            {"pX", QJsonObject{{"id", "pX"}, {"selling_price", 500}, {"rezor", 50}}}};
}

// A cash sale of the cart made offline at `when` (local time) in the
// business; returns the sale id.
inline QString makeOfflineSale(AppState &state, const QString &businessId, const QDateTime &when,
                               const std::vector<std::pair<QString, double>> &cartLines)
{
    const QHash<QString, QJsonObject> products = mySalesProducts();
    PosCart cart;
    for (const auto &[id, quantity] : cartLines)
        cart.set(id, quantity);
    const std::vector<SaleLine> lines = saleLines(cart, products);
    const double total = cartTotal(cart, products);
    const SaleFigures figures = saleFigures(total, "0", QString::number(total), "cash");
    SaleInputs inputs;
    OfflineSaleInput sale;
    sale.businessId = businessId;
    sale.saleId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sale.operationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sale.payload = salePayload(lines, figures, inputs, "dev-1");
    sale.lines = lines;
    sale.due = figures.due;
    sale.productsById = products;
    sale.now = when;
    writeOfflineSale(state.database(), sale);
    return sale.saleId;
}

// The sync push applied the sale: its queued operation is no longer pending.
inline void markSalePushed(AppState &state, const QString &saleId)
{
    SyncQueueCompanion done;
    done.status = QStringLiteral("applied");
    state.database().syncQueue.update(done, Condition::equals(QStringLiteral("entity_id"), saleId));
}

} // namespace kivo::test
