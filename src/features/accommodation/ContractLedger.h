#pragma once

// A contract's cash history as the server keeps it: the read of its ledger
// and the reversal of one of its payments, shared by the contract card's
// cash history and the overview's.

#include "sync/WriteRoad.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kivo {

class AppState;

// Reads a contract's ledger from the server, or its kept copy when the server
// cannot be reached. Throws when neither answers with an object (no
// connection and nothing kept, or an error answer).
QCoro::Task<QJsonObject> readContractLedger(AppState &state, QString contractId);

// What became of a reversal asked from a cash history.
struct LedgerReversal {
    // The server took the reversal: the payment is gone, whatever the re-read
    // below gave.
    bool reversed = false;
    // The ledger read again after the reversal; none when that read failed.
    std::optional<QJsonObject> ledger;
    // Why the reversal, or the re-read after it, failed (the failure's own
    // words); empty when both worked or when the reversal was held.
    QString error;
    // The reversal's own outcome: a held one (waiting for the owner's
    // approval) is shown with the held notice, not as a failure.
    WriteOutcome write;
};

// The ledger without one payment (by its id; an empty id takes none out), its
// total lowered by the payment's amount: what a reversal the server took
// leaves when the ledger cannot be read again.
QJsonObject ledgerWithoutPayment(QJsonObject ledger, const QString &paymentId);

// Has the server reverse one payment (a reversal needs the server: nothing is
// queued), then reads the contract's ledger again. The reversal runs on the
// write road, so it completes even when the sheet that asked is gone;
// watched tells the road whether anyone still shows its outcome.
QCoro::Task<LedgerReversal> reverseLedgerPayment(AppState &state, QString contractId, QString paymentId,
                                                 WriteWatcher watched);

} // namespace kivo
