#include "sync/OfflineSale.h"

#include "core/Json.h"
#include "core/Async.h"
#include "database/AppDatabase.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/WriteRoad.h"
#include "core/BillingDocument.h"

#include <QJsonArray>

#include <algorithm>

namespace kivo {

namespace {

const QString kSaleEntityType = QStringLiteral("sale");

bool isCreditPayload(const QJsonObject &payload)
{
    return valueText(payload.value(QStringLiteral("payment_method"))) == QLatin1String("credit");
}

double amountPaidOf(const OfflineSaleInput &sale)
{
    return valueNumberStrict(sale.payload.value(QStringLiteral("amount_paid"))).value_or(0.0);
}

} // namespace

QJsonObject SaleLine::toJson() const
{
    QJsonObject line;
    line.insert(QStringLiteral("product_id"), productId);
    line.insert(QStringLiteral("quantity"), quantity);
    line.insert(QStringLiteral("unit_price"), unitPrice);
    return line;
}

QString offlineReceiptNumber(const QString &saleId, const QDate &localDate)
{
    return QStringLiteral("OFF-") + localDate.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
        + saleId.left(6).toUpper();
}

QJsonObject offlineSaleDebt(const OfflineSaleInput &sale)
{
    const double paid = amountPaidOf(sale);
    const QString name = sale.customerName.trimmed();
    QJsonObject debt;
    debt.insert(QStringLiteral("id"), sale.saleId);
    debt.insert(QStringLiteral("customer_id"), sale.payload.value(QStringLiteral("customer_id")));
    debt.insert(QStringLiteral("customer_name"), name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name));
    debt.insert(QStringLiteral("customer_phone"), sale.payload.value(QStringLiteral("customer_phone")));
    debt.insert(QStringLiteral("original_amount"), sale.due);
    debt.insert(QStringLiteral("amount_paid"), paid);
    debt.insert(QStringLiteral("balance"), std::max(sale.due - paid, 0.0));
    debt.insert(QStringLiteral("due_date"), sale.payload.value(QStringLiteral("credit_due_date")));
    debt.insert(QStringLiteral("notes"), sale.payload.value(QStringLiteral("credit_note")));
    debt.insert(QStringLiteral("status"), paid > 0 ? QStringLiteral("partial") : QStringLiteral("unpaid"));
    debt.insert(QStringLiteral("pending_offline"), true);
    return debt;
}

QJsonObject offlineSaleDocument(const OfflineSaleInput &sale, const QString &receiptNumber)
{
    const double paid = amountPaidOf(sale);
    const QString name = sale.customerName.trimmed();
    QJsonArray items;
    for (const SaleLine &line : sale.lines) {
        const QString productName = jsonText(sale.productsById.value(line.productId), QStringLiteral("name"));
        QJsonObject item;
        item.insert(QStringLiteral("description"), productName.isEmpty() ? QStringLiteral("Product") : productName);
        item.insert(QStringLiteral("quantity"), line.quantity);
        item.insert(QStringLiteral("unit_price"), line.unitPrice);
        item.insert(QStringLiteral("line_total"), line.quantity * line.unitPrice);
        item.insert(QStringLiteral("product_id"), line.productId);
        items.append(item);
    }
    QJsonObject document;
    document.insert(QStringLiteral("id"), kOfflineSaleDocumentPrefix + sale.saleId);
    document.insert(QStringLiteral("document_number"), receiptNumber);
    document.insert(QStringLiteral("document_type"), isCreditPayload(sale.payload) && paid < sale.due
                                                         ? QStringLiteral("invoice")
                                                         : QStringLiteral("receipt"));
    document.insert(QStringLiteral("customer_name"), name.isEmpty() ? QStringLiteral("Walk-in customer") : name);
    document.insert(QStringLiteral("customer_phone"), sale.payload.value(QStringLiteral("customer_phone")));
    document.insert(QStringLiteral("total"), sale.due);
    document.insert(QStringLiteral("amount_paid"), paid);
    document.insert(QStringLiteral("balance_due"), std::max(sale.due - paid, 0.0));
    document.insert(QStringLiteral("status"), paid >= sale.due ? QStringLiteral("paid") : QStringLiteral("unpaid"));
    document.insert(QStringLiteral("issue_date"), sale.now.date().toString(QStringLiteral("yyyy-MM-dd")));
    document.insert(QStringLiteral("pending_offline"), true);
    document.insert(QStringLiteral("items"), items);
    return document;
}

namespace {

// The sale's rows but its queued operation: the local sale, its movements,
// the debt of a credit sale and the document.
void writeOfflineSaleRows(AppDatabase &db, const OfflineSaleInput &sale, const QString &number)
{
    const QDateTime createdAt = sale.now.toUTC();
    db.localSales.insert(LocalSalesCompanion::insert(sale.saleId, sale.businessId, number, sale.due, createdAt));
    for (const SaleLine &line : sale.lines) {
        db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(
            newUuidV4(), sale.businessId, line.productId, kSaleEntityType, -line.quantity, createdAt,
            std::optional<QString>(sale.saleId)));
    }
    if (isCreditPayload(sale.payload))
        db.saveLocalRecord(sale.businessId, sale.saleId, kCustomerDebtLocalKind, offlineSaleDebt(sale));
    db.saveLocalRecord(sale.businessId, kOfflineSaleDocumentPrefix + sale.saleId, kDocumentRecordKind,
                       offlineSaleDocument(sale, number));
}

} // namespace

QString writeOfflineSale(AppDatabase &db, const OfflineSaleInput &sale)
{
    const QString number = offlineReceiptNumber(sale.saleId, sale.now.date());
    db.transaction([&] {
        writeOfflineSaleRows(db, sale, number);
        db.enqueue(QStringLiteral("create"), sale.businessId, sale.saleId, kSaleEntityType, sale.payload, 0,
                   sale.operationId, std::nullopt, sale.ownerId);
    });
    return number;
}

QString keepOfflineSale(DeviceKeep &keep, OfflineSaleInput sale)
{
    sale.businessId = keep.businessId();
    sale.now = keep.now();
    AppDatabase &db = keep.database();
    const QString number = offlineReceiptNumber(sale.saleId, sale.now.date());
    db.transaction([&] {
        writeOfflineSaleRows(db, sale, number);
        // Under the write's operation id and its user; held back from the
        // push while the road sends the sale itself.
        keep.queueRequestBody(QStringLiteral("create"), kSaleEntityType, sale.saleId, sale.payload, 0);
    });
    return number;
}

} // namespace kivo
