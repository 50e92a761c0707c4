#include "features/catalog/ProductKeep.h"

#include "core/Json.h"
#include "core/ListHelpers.h"
#include "sync/OfflineKit.h"
#include "features/catalog/CatalogRules.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "sync/WriteRoad.h"

#include <optional>

namespace kivo {

namespace {

// Puts a product the server saved into the business's catalogue, without
// the marks and the stock change that only the device's list carries.
void keepInCatalogue(AppState &state, const QString &businessId, QJsonObject product)
{
    const QString id = rowIdText(product);
    if (businessId.isEmpty() || id.isEmpty())
        return;
    std::optional<QJsonObject> kept;
    for (const QJsonObject &row : OfflineProductCatalog::load(state, businessId)) {
        if (rowIdText(row) == id)
            kept = row;
    }
    product.remove(QStringLiteral("pending_offline"));
    product.remove(QStringLiteral("pending_delete"));
    // The listed stock holds the device's unsynced movements; the catalogue
    // keeps the stock it had (or the server's, when the answer carries one).
    if (kept && kept->contains(QStringLiteral("rezor")))
        product.insert(QStringLiteral("rezor"), kept->value(QStringLiteral("rezor")));
    else if (!product.contains(QStringLiteral("rezor")))
        product.insert(QStringLiteral("rezor"), 0);
    const QList<QJsonObject> rows{product};
    OfflineProductCatalog::save(state, businessId, rows);
}

} // namespace

QString keepOfflineProduct(DeviceKeep &keep, const QJsonObject &body, const QString &id, bool editing)
{
    QJsonObject payload = body;
    if (!editing)
        payload.insert(QStringLiteral("id"), id);
    keep.keepRecord(kProductLocalKind, id, offlineProductRow(body, id, editing));
    keep.queue(editing ? QStringLiteral("update") : QStringLiteral("create"), QStringLiteral("product"), id, payload);
    // The catalogue lives in the preferences file: written once the queued
    // operation is committed, never inside its transaction.
    keep.afterCommit([&state = keep.state(), businessId = keep.businessId(), body, id, editing] {
        std::optional<QJsonObject> catalogueRow;
        for (const QJsonObject &row : OfflineProductCatalog::load(state, businessId)) {
            if (rowIdText(row) == id)
                catalogueRow = row;
        }
        const QList<QJsonObject> kept{catalogueRowAfterOfflineSave(body, id, catalogueRow, editing)};
        OfflineProductCatalog::save(state, businessId, kept);
    });
    return id;
}

void keepSentProduct(AppState &state, const QString &businessId, const QJsonObject &before, const QJsonObject &body,
                     const QJsonObject &answer)
{
    QJsonObject saved = before;
    for (auto it = body.begin(); it != body.end(); ++it)
        saved.insert(it.key(), it.value());
    for (auto it = answer.begin(); it != answer.end(); ++it)
        saved.insert(it.key(), it.value());
    keepInCatalogue(state, businessId, saved);
}

} // namespace kivo
