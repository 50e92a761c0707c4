/*
 * Serves the point of sale with what lies around its cart: the best sellers, the push of waiting
 * sales, the write of a sale and the message after it. A sale left unfinished is kept in an object
 * hung on AppState, under the key that posSaleHolder() makes; holdPosSale() puts it there and
 * takeHeldPosSale() takes it out again. The best sellers and the quiet push turn failures into log
 * lines, so their callers need no error handling for them.
 */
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

namespace {

// The held sales of this run of the application, by user and business.
class HeldPosSales : public QObject {
public:
    explicit HeldPosSales(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("heldPosSales")); }

    static HeldPosSales &of(AppState &state)
    {
        // The class has no Q_OBJECT, so the search tells it by its name alone, and no other direct
        // child of state may bear that name. When nothing is found, the new object becomes a child
        // of state and is deleted with it.
        auto *held = state.findChild<HeldPosSales *>(QStringLiteral("heldPosSales"), Qt::FindDirectChildrenOnly);
        return held ? *held : *new HeldPosSales(&state);
    }

    QHash<QString, HeldPosSale> sales;
};

} // namespace

QString posSaleHolder(AppState &state)
{
    const std::optional<Session> &session = state.sessionProvider.state();
    if (!session || session->businessId.isEmpty())
        return {};
    // User 7 in business 3 gives 7/3, so the same user has a separate kept cart in another
    // business.
    return session->userId + QLatin1Char('/') + session->businessId;
}

void holdPosSale(AppState &state, const QString &holder, const PosCart &cart,
                 const QHash<QString, QJsonObject> &productsById)
{
    if (holder.isEmpty())
        return;
    HeldPosSales &held = HeldPosSales::of(state);
    // An emptied cart also drops the sale kept earlier, which would otherwise come back on the
    // next page.
    if (cart.isEmpty()) {
        held.sales.remove(holder);
        return;
    }
    HeldPosSale sale;
    sale.cart = cart;
    // Copies the products of the cart's lines, not the whole list. A line whose product is not in
    // the map keeps its quantity without product data.
    for (const auto &[id, quantity] : cart.entries()) {
        if (productsById.contains(id))
            sale.productsById.insert(id, productsById.value(id));
    }
    held.sales.insert(holder, std::move(sale));
}

HeldPosSale takeHeldPosSale(AppState &state, const QString &holder)
{
    if (holder.isEmpty())
        return {};
    return HeldPosSales::of(state).sales.take(holder);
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
    // The page may have closed while the dialog was open, so the ticket is asked after the wait,
    // before page and state are used again.
    if (getReceipt && ticket)
        co_await openPushedBillingDocuments(page, state, done.receipt);
}

} // namespace kivo
