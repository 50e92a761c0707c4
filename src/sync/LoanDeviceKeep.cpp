#include "sync/LoanDeviceKeep.h"

#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"

namespace kivo {

QString keepLendingWrite(DeviceKeep &keep, const LendingKeep &write)
{
    keep.queue(QStringLiteral("create"), write.entityType, write.entityId, write.payload);
    // The lists live in the preferences file: written once the queued
    // operation is committed, never inside its transaction.
    keep.afterCommit([&state = keep.state(), scope = keep.scope(), items = write.listItems] {
        keepFinanceListItems(state, scope, items);
    });
    return write.entityId;
}

void keepFinanceListItems(AppState &state, const SessionScope &scope, const QList<FinanceListItem> &items)
{
    for (const FinanceListItem &item : items)
        upsertOfflineFinanceListItem(state, scope, item.first, item.second);
}

} // namespace kivo
