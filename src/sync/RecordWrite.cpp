/*
 * Turns one record's mutation into a confirmed write: the request fields are copied out first, and
 * the keep step holds the mutation for storing on the device.
 */
#include "sync/RecordWrite.h"

#include "core/Json.h"

namespace kivo {

ConfirmedWrite confirmedWriteOf(OfflineMutation mutation)
{
    ConfirmedWrite write;
    write.operationId = mutation.operationId;
    const QString upper = mutation.method.toUpper();
    // "patch" becomes "PATCH"; "DELETE" or an empty method becomes "POST".
    write.method = (upper == QLatin1String("PUT") || upper == QLatin1String("PATCH")) ? upper : QStringLiteral("POST");
    write.path = mutation.path;
    write.body = ApiBody(mutation.payload);
    write.cachedListPath = mutation.cachedListPath;
    write.alsoListedIn = mutation.alsoListedIn;
    write.localRow = mutation.localRow;
    write.entityId = mutation.entityId;
    // This moves the mutation away, so every copy from it must come earlier.
    write.keep = [m = std::move(mutation)](DeviceKeep &keep) {
        if (!m.localKind.isEmpty()) {
            QJsonObject record = m.localRow;
            record.insert(QStringLiteral("updated_at"), toIsoUtc(keep.nowUtc()));
            keep.keepRecord(m.localKind, m.entityId, record);
        }
        keep.queue(m.action, m.entityType, m.entityId, m.payload);
        return m.entityId;
    };
    return write;
}

} // namespace kivo
