/*
 * Reads a contract's cash history and reverses single payments in it. reverseLedgerPayment does
 * the write first and goes on to readContractLedger only when the write counts as sent, so its
 * result keeps the two outcomes apart. ledgerWithoutPayment edits a ledger the caller already
 * holds and asks nobody, for use when the second read gave none.
 */
#include "features/accommodation/ContractLedger.h"
#include "core/ShownError.h"
#include "core/TextLookup.h"

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "core/Money.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/UserAction.h"

#include <QJsonArray>

#include <stdexcept>

namespace kivo {

QCoro::Task<QJsonObject> readContractLedger(AppState &state, QString contractId)
{
    const QString path = accommodationContractLedgerPath(contractId);
    QCoro::Task<std::optional<QJsonObject>> reading = loadOfflineJson(state, path);
    const std::optional<QJsonObject> ledger = co_await std::move(reading);
    if (!ledger)
        throw ShownText(tr(state, QStringLiteral("no_connection_and_no_saved_cash_history")));
    co_return *ledger;
}

QJsonObject ledgerWithoutPayment(QJsonObject ledger, const QString &paymentId)
{
    QJsonArray kept;
    double removed = 0;
    for (const QJsonValue &item : ledger.value(QStringLiteral("payments")).toArray()) {
        const QJsonObject payment = item.toObject();
        // Only the row's id is trimmed here, so paymentId has to arrive trimmed, as deletePayment
        // passes it.
        if (!paymentId.isEmpty() && accommodationIdText(payment.value(QStringLiteral("id"))).trimmed() == paymentId) {
            removed += parseAmount(payment.value(QStringLiteral("amount")));
            continue;
        }
        kept.append(item);
    }
    ledger.insert(QStringLiteral("payments"), kept);
    // The total is rewritten only when an amount was taken out, so an unknown id leaves it as it
    // was. With 500 received and a payment of 120 removed, it becomes 380.
    if (removed != 0)
        ledger.insert(QStringLiteral("total_received"),
                      parseAmount(ledger.value(QStringLiteral("total_received"))) - removed);
    return ledger;
}

QCoro::Task<LedgerReversal> reverseLedgerPayment(AppState &state, QString contractId, QString paymentId,
                                                 WriteWatcher watched)
{
    LedgerReversal result;
    ConfirmedWrite write;
    write.path = accommodationPaymentReversePath(paymentId);
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), std::move(watched));
    result.write = co_await std::move(writing);
    if (!result.write.sent()) {
        // A held reversal has not happened yet: the payment stays listed.
        if (result.write.refused())
            result.error = actionErrorText(result.write.failure);
        co_return result;
    }
    result.reversed = true;
    // An exception let out here would lose reversed and write, and the caller could not tell that
    // the payment is gone.
    try {
        QCoro::Task<QJsonObject> reading = readContractLedger(state, contractId);
        result.ledger = co_await std::move(reading);
    } catch (...) {
        result.error = actionErrorText(std::current_exception());
    }
    co_return result;
}

} // namespace kivo
