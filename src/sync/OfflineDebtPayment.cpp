#include "sync/OfflineDebtPayment.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/SyncRefusal.h"
#include "database/AppDatabase.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/WriteRoad.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

const QString kSaleType = QStringLiteral("sale");
const QString kDocumentKind = QStringLiteral("document");

qint64 cents(double amount) { return std::llround(amount * 100.0); }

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
    const Condition open = saleRowsOf(session->businessId, debtId)
        && Condition::notEquals(QStringLiteral("status"), QStringLiteral("applied"));
    return state.database().syncQueue.selectFirst(open).has_value();
}

QJsonObject saleDocumentAfterPayment(const QJsonObject &document, double amountPaid)
{
    const double total = valueNumber(document.value(QStringLiteral("total")));
    QJsonObject out = document;
    out.insert(QStringLiteral("amount_paid"), amountPaid);
    out.insert(QStringLiteral("balance_due"), std::max(0.0, double(cents(total - amountPaid)) / 100.0));
    out.insert(QStringLiteral("status"), cents(amountPaid) >= cents(total) ? QStringLiteral("paid") : QStringLiteral("unpaid"));
    return out;
}

QString keepDebtPayment(DeviceKeep &keep, const DebtPaymentKeep &payment)
{
    const QString &businessId = keep.businessId();
    const QJsonValue paid = payment.debtAfter.value(QStringLiteral("amount_paid"));
    // A push under way has read the queue already: a sale it sends must not
    // change under it, or the payment would go nowhere.
    const bool pushRunning = keep.state().sync().isPushRunning();
    AppDatabase &db = keep.database();

    keep.keepRecord(kCustomerDebtLocalKind, payment.debtId, payment.debtAfter);
    const std::vector<SyncQueueData> pendingSales =
        db.syncQueue.select(saleRowsOf(businessId, payment.debtId)
                            && Condition::equals(QStringLiteral("status"), QStringLiteral("pending")));
    // A sale whose request may have left (the write road sends it now, or
    // sent it and read no answer, in this run or before a restart; or a push
    // carried it) may be on the server already: its body is never rewritten.
    // The payment becomes an operation of its own, waiting behind the sale
    // until the sale is settled and its debt is known by the server's id.
    QStringList leaders;
    for (const SyncQueueData &row : pendingSales) {
        if (db.isHeldBack(row.operationId) || db.mayHaveLeft(row.operationId))
            leaders << row.operationId;
    }
    // A sale the server holds for the owner's approval: the payment waits
    // with it until the server has the sale's debt.
    if (pendingSales.empty()) {
        if (const std::optional<SyncQueueData> held =
                db.syncQueue.selectFirst(saleRowsOf(businessId, payment.debtId)
                                         && Condition::equals(QStringLiteral("status"), QString(kHeldStatus))))
            leaders << held->operationId;
    }
    const QString documentId = QStringLiteral("doc_") + payment.debtId;
    const auto showOnDocument = [&] {
        for (const QJsonObject &document : keep.records(kDocumentKind)) {
            if (valueText(document.value(QStringLiteral("id"))) == documentId) {
                db.upsertLocalRecord(businessId, documentId, kDocumentKind,
                                     saleDocumentAfterPayment(document, paid.toDouble()));
                break;
            }
        }
    };
    if (!pendingSales.empty() && !pushRunning && leaders.isEmpty()) {
        for (const SyncQueueData &row : pendingSales) {
            QJsonObject payload = QJsonDocument::fromJson(row.payloadJson.toUtf8()).object();
            payload.insert(QStringLiteral("amount_paid"), paid);
            SyncQueueCompanion values;
            values.payloadJson = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
            db.syncQueue.update(values, Condition::equals(QStringLiteral("operation_id"), row.operationId)
                                            && Condition::equals(QStringLiteral("status"), QStringLiteral("pending")));
        }
        showOnDocument();
        return kRewroteQueuedSale;
    }
    const QJsonObject body{{QStringLiteral("debt_id"), payment.debtId},
                           {QStringLiteral("amount"), payment.amount},
                           {QStringLiteral("note"), payment.note.trimmed()}};
    const QString queued = keep.queue(QStringLiteral("create"), QStringLiteral("debt_payment"), newUuidV4(), body);
    // A push under way carries the sale: the payment waits for its answer too.
    if (leaders.isEmpty() && !pendingSales.empty())
        leaders << pendingSales.front().operationId;
    if (!leaders.isEmpty())
        db.holdBehind(leaders.front(), {queued});
    if (!pendingSales.empty())
        showOnDocument();
    return kQueuedDebtPayment;
}

} // namespace kivo
