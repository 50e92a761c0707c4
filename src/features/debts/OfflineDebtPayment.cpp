/*
 * Records a debt payment on the device and arranges for it to reach the server by one of two
 * routes. If the sale behind the debt is still pending in the sync queue, the sale's payload takes
 * the new paid total; otherwise the payment gets its own queue entry. The local debt record is
 * updated on both routes, in the same transaction as the queue, and listeners are told afterwards.
 */
#include "features/debts/OfflineDebtPayment.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Async.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "features/debts/DebtRules.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineKit.h"

#include <QJsonDocument>

namespace kivo {

namespace {

const QString kSaleType = QStringLiteral("sale");
const QString kDocumentKind = QStringLiteral("document");

// The callers pass the debt's id as the sale id: a debt made by a sale on the device shares that
// sale's id.
Condition saleRowsOf(const QString &businessId, const QString &saleId)
{
    return Condition::equals(QStringLiteral("business_id"), businessId)
        && Condition::equals(QStringLiteral("entity_type"), kSaleType)
        && Condition::equals(QStringLiteral("entity_id"), saleId);
}

} // namespace

bool debtOfDeviceSale(AppState &state, const QString &debtId)
{
    const std::optional<Session> &session = state.sessionProvider.state();
    if (!session || debtId.isEmpty())
        return false;
    // Wider than the test used when saving: any row not yet applied counts here, while only
    // "pending" rows are rewritten there.
    const Condition open = saleRowsOf(session->businessId, debtId)
        && Condition::notEquals(QStringLiteral("status"), QStringLiteral("applied"));
    return state.database().syncQueue.selectFirst(open).has_value();
}

OfflineDebtPaymentOutcome saveOfflineDebtPayment(AppState &state, const QJsonObject &debt, double amount,
                                                 const QString &note, const QString &operationId,
                                                 const QString &failureNote)
{
    const std::optional<Session> &session = state.sessionProvider.state();
    // Thrown before anything is written, so a payment without a session leaves no trace.
    if (!session)
        throw OfflineSessionError();
    const QString businessId = session->businessId;
    const QString debtId = valueText(debt.value(QStringLiteral("id")));
    const QJsonObject updated = debtAfterOfflinePayment(debt, amount, note, state.clock().nowUtc());
    // The total of all payments, not just this one; the sale and its document both take this
    // figure.
    const QJsonValue paid = updated.value(QStringLiteral("amount_paid"));
    // A push under way has read the queue already: a sale it sends must not
    // change under it, or the payment would go nowhere.
    const bool pushRunning = state.sync().isPushRunning();
    AppDatabase &db = state.database();

    // One transaction keeps the debt record and the queue in step, so the debt cannot show a
    // payment that nothing will send.
    const OfflineDebtPaymentOutcome outcome = db.transaction([&] {
        db.upsertLocalRecord(businessId, debtId, kCustomerDebtLocalKind, updated);
        // An empty list during a push leads to the separate payment entry below.
        const std::vector<SyncQueueData> pendingSales =
            pushRunning ? std::vector<SyncQueueData>()
                        : db.syncQueue.select(saleRowsOf(businessId, debtId)
                                              && Condition::equals(QStringLiteral("status"), QStringLiteral("pending")));
        if (!pendingSales.empty()) {
            for (const SyncQueueData &row : pendingSales) {
                QJsonObject payload = QJsonDocument::fromJson(row.payloadJson.toUtf8()).object();
                // Replaces the figure instead of adding to it: 30 paid earlier and 20 now writes
                // 50, and writing it to several rows counts nothing twice.
                payload.insert(QStringLiteral("amount_paid"), paid);
                SyncQueueCompanion values;
                values.payloadJson = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
                // Only the payload is set, and the status is tested again so that a row that is no
                // longer pending stays as it is.
                db.syncQueue.update(values, Condition::equals(QStringLiteral("operation_id"), row.operationId)
                                                && Condition::equals(QStringLiteral("status"), QStringLiteral("pending")));
            }
            // For debt "s1" this is "doc_s1". When no local document has that id, the step changes
            // nothing.
            const QString documentId = QStringLiteral("doc_") + debtId;
            for (const QJsonObject &document : db.localRecordsFor(businessId, kDocumentKind)) {
                if (valueText(document.value(QStringLiteral("id"))) == documentId) {
                    db.upsertLocalRecord(businessId, documentId, kDocumentKind,
                                         saleDocumentAfterPayment(document, paid.toDouble()));
                    break;
                }
            }
            // Leaves before the enqueue below, because the sale already carries this money and a
            // second entry would count it twice.
            return OfflineDebtPaymentOutcome::RewroteQueuedSale;
        }
        // Unlike the sale's payload, this holds the single payment. An empty note stays empty
        // here; the default note goes only into the local history.
        const QJsonObject payload{{QStringLiteral("debt_id"), debtId},
                                  {QStringLiteral("amount"), amount},
                                  {QStringLiteral("note"), note.trimmed()}};
        // An empty failure note means there is no error to keep with the entry.
        const std::optional<QString> error = failureNote.isEmpty() ? std::nullopt : std::optional<QString>(failureNote);
        db.enqueue(QStringLiteral("create"), businessId, newUuidV4(), QStringLiteral("debt_payment"), payload, 2,
                   operationId, error);
        return OfflineDebtPaymentOutcome::QueuedPayment;
    });
    // Comes after the transaction so that listeners reading the data find the finished change; if
    // the transaction throws, nobody is notified.
    state.notifyLocalDataChanged(true);
    return outcome;
}

} // namespace kivo
