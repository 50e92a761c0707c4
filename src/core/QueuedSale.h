#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kivo {

// A sale made on this device that has operations in the sync queue, with
// what a list of sales needs first (its receipt number and payloads are read
// by its id and operations when its row is shown).
struct QueuedLocalSale {
    QString id;
    double total = 0;
    QDateTime createdAt; // UTC
    // The server's words when it refused the sale's queued operation.
    QString refusal;
    // Whether one of its queued operations still waits (status "pending").
    bool waiting = false;
    // Its queued operations in queue order.
    QStringList operations;
};

} // namespace kivo
