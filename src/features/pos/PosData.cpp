#include "features/pos/PosData.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/BackgroundSync.h"
#include "ui/DialogService.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"

namespace kivo {

namespace {

constexpr qint64 kPushWaitMs = 4000;
constexpr int kPopularTimeoutMs = 5000;

} // namespace

QCoro::Task<QList<QJsonObject>> loadPosBestSellers(AppState &state)
{
    try {
        const QueryParams query{{QStringLiteral("limit"), QStringLiteral("12")}};
        RequestOptions options;
        options.sendTimeoutMs = kPopularTimeoutMs;
        options.receiveTimeoutMs = kPopularTimeoutMs;
        const ApiResponse answer = co_await state.api().get(kPopularProductsPath, query, options);
        co_return asRows(answer.data);
    } catch (...) {
        qCInfo(lcUi, "best sellers not read: %s", qPrintable(failureText(std::current_exception())));
        co_return QList<QJsonObject>();
    }
}

QCoro::Task<void> pushPosQueueQuietly(AppState &state)
{
    try {
        if (state.sessionProvider.state())
            co_await state.sync().pushPending();
    } catch (const std::exception &e) {
        qCInfo(lcUi, "point of sale push: %s", e.what());
    } catch (...) {
        qCInfo(lcUi, "point of sale push failed");
    }
}

ConfirmedWrite posSaleWrite(const QJsonObject &payload, OfflineSaleInput offline)
{
    ConfirmedWrite write;
    // One id for this confirmation: the online request's Idempotency-Key and,
    // when the sale falls back to the queue, the queued operation's id.
    write.operationId = newOperationId();
    write.path = kSalesPath;
    write.body = ApiBody(payload);
    // Sales made offline go up before this one.
    write.pushQueueFirstMs = kPushWaitMs;
    // The debt of a credit sale is known on the device by the sale's id,
    // on the server by the debt id its answer gives.
    write.serverIds = [saleId = offline.saleId](const ApiResponse &answer) {
        QHash<QString, QString> ids;
        const QString debtId = valueText(answer.data.toObject().value(QStringLiteral("debt_id")));
        if (!debtId.isEmpty())
            ids.insert(saleId, debtId);
        return ids;
    };
    write.keep = [offline = std::move(offline)](DeviceKeep &keep) { return keepOfflineSale(keep, offline); };
    return write;
}

QCoro::Task<void> tellSaleDone(QWidget *page, AppState &state, SaleDone done, ScreenGuard::Ticket ticket)
{
    SnackBar bar;
    bar.text = kivo::tr(state, QStringLiteral("sale_completed_receipt_total"),
                        {{QStringLiteral("receipt"), done.receipt}, {QStringLiteral("total"), done.total}});
    bar.background = theme::success;
    showSnackBar(page, bar);
    ConfirmRequest dialog;
    dialog.title = kivo::tr(state, done.credit ? QStringLiteral("credit_sale_recorded") : QStringLiteral("sale_completed"));
    dialog.success = true;
    dialog.message = done.message;
    dialog.confirmLabel = kivo::tr(state, QStringLiteral("get_receipt"));
    dialog.cancelLabel = kivo::tr(state, QStringLiteral("done"));
    const bool getReceipt = co_await DialogService::of(page).confirm(page, dialog);
    if (getReceipt && ticket)
        co_await openPushedBillingDocuments(page, state, done.receipt);
}

} // namespace kivo
