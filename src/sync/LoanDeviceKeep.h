#pragma once

// The device copies of the lending writes (a borrower's registration, a loan's
// disbursement, a repayment) on the write road (sync/WriteRoad.h).
//
// Each of them is one queued creation plus the finance lists that show it at
// once (the loans, the borrowers, the finance entries). The pages build the
// queued payload and the rows; what is written here runs inside the write's
// transaction and files everything under the business captured when the user
// confirmed, even when another business is open by then.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace kivo {

class AppState;
class DeviceKeep;
struct SessionScope;

// One finance list item: the list's path and the row it puts in.
using FinanceListItem = std::pair<QString, QJsonObject>;

// A lending write that could not reach the server.
struct LendingKeep {
    QString entityType; // "borrower", "loan", "loan_payment"
    QString entityId;   // the record's id on this device ("offline_loan_…")
    QJsonObject payload; // the queued creation's payload, as the push sends it
    // The rows shown meanwhile, put into their finance lists in this order.
    QList<FinanceListItem> listItems;
};

// Queues the creation ("create", entityType, entityId, payload) under the
// write's operation id and puts the list items into the finance lists of the
// write's business. Gives the entity id.
QString keepLendingWrite(DeviceKeep &keep, const LendingKeep &write);

// After the server took a lending write: its rows into the finance lists of
// the session the write was confirmed in. Signed out at confirmation: nothing.
void keepFinanceListItems(AppState &state, const SessionScope &scope, const QList<FinanceListItem> &items);

} // namespace kivo
