#pragma once

// The plain confirmed write of one record: sent to the server, or, when the
// server cannot be reached, kept on the device as the record (marked
// "pending_offline") and one queued operation under the write's operation id.
// A builder of a ConfirmedWrite (sync/WriteRoad.h): the write goes on the
// road like any other.
//
//     OfflineMutation m;
//     m.operationId = newOperationId(); // made once per confirmed action
//     m.action = "create"; m.entityId = newUuidV4(); m.entityType = "service_booking";
//     m.cachedListPath = "/api/v1/service-bookings"; m.localKind = "service_booking";
//     m.localRow = row; m.method = "POST"; m.path = "/api/v1/service-bookings"; m.payload = body;
//     const WriteOutcome outcome = co_await state.writes().run(confirmedWriteOf(m), watchedBy(ticket));

#include "sync/WriteRoad.h"

#include <QJsonObject>
#include <QString>

namespace kivo {

// One record's write. Every field is required but the operation id and the
// extra kept lists.
struct OfflineMutation {
    // Names the write for the server: sent as "Idempotency-Key" and kept as
    // the queued operation's id. Empty: a new one is made for the write.
    QString operationId;
    QString action;         // queued action: "create", "update", "extend", "end", "status", …
    QString entityId;       // the record's id; for a new record a UUID v4 made by the caller
    QString entityType;     // queued entity type: "accommodation_contract", "service_booking", …
    QString cachedListPath; // list path whose cached copy receives the saved row
    QString localKind;      // kind of the local record kept offline
    QJsonObject localRow;   // the row as the screen would show it
    QString method;         // "PUT", "PATCH" (any letter case) or anything else for POST
    QString path;           // request path; empty: kept with a record only this device has
    QJsonObject payload;    // request body and payload of the queued operation
    // Further kept lists that show the row (ConfirmedWrite::alsoListedIn).
    std::vector<KeptList> alsoListedIn;
};

// The confirmed write of the mutation: sent (the row overlaid with the
// server's answer goes into the kept lists), held (nothing changes here),
// refused (nothing kept), or kept on the device (the local record with
// updated_at, and the queued operation with base version 2).
ConfirmedWrite confirmedWriteOf(OfflineMutation mutation);

} // namespace kivo
