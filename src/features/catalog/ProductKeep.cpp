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

} // namespace kivo
