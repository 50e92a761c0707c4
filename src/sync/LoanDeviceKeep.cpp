#include "sync/LoanDeviceKeep.h"

#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"

namespace kivo {

QString keepLendingWrite(DeviceKeep &keep, const LendingKeep &write)
{
    keep.queue(QStringLiteral("create"), write.entityType, write.entityId, write.payload);
    keepFinanceListItems(keep.state(), keep.scope(), write.listItems);
    return write.entityId;
}

void keepFinanceListItems(AppState &state, const SessionScope &scope, const QList<FinanceListItem> &items)
{
    for (const FinanceListItem &item : items)
        upsertOfflineFinanceListItem(state, scope, item.first, item.second);
}

} // namespace kivo
