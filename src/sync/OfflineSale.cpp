/*
 * Turns one sale into the rows the device keeps for it and queues its operation. Two entry points
 * share the row writing: one takes the business, time, operation id and user from its input, the
 * other takes them from the write road. Both work out the receipt number first, because the local
 * sale and the document must carry the same one, and then write rows and operation in one
 * transaction. The debt and the document are built from the same input by separate functions that
 * write nothing themselves.
 */
#include "sync/OfflineSale.h"

#include "core/Json.h"
#include "core/Async.h"
#include "database/AppDatabase.h"
#include "sync/JsonText.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/WriteRoad.h"
#include "core/BillingDocument.h"

#include <QJsonArray>

#include <algorithm>

namespace kivo {

namespace {

// Used both as the queued operation's entity type and as the movement type, so a change here
// alters both.
const QString kSaleEntityType = QStringLiteral("sale");

// The comparison is exact, letter case included. It decides whether a debt is kept and whether the
// document can be an invoice.
bool isCreditPayload(const QJsonObject &payload)
{
    return valueText(payload.value(QStringLiteral("payment_method"))) == QLatin1String("credit");
}

// Without a usable number in the payload nothing counts as paid, so the whole due stays open.
double amountPaidOf(const OfflineSaleInput &sale)
{
    return valueNumberStrict(sale.payload.value(QStringLiteral("amount_paid"))).value_or(0.0);
}

// A record is refused as a whole, as the database refuses a payload, when a
// number of it has no JSON form.
[[noreturn]] void throwNoJsonForm()
{
    // Thrown inside the callers' transaction, so rows already inserted for the sale are undone
    // with it.
    throw DatabaseError(DatabaseErrorKind::Encoding, QStringLiteral("the payload holds a number that has no JSON form"));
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
    // An id starting "a1b2c3d4" ends the number in "A1B2C3". It depends on nothing but id and
    // date, so the same pair gives the same number again.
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
    // With 100 due and 30 paid the balance is 70 and the status "partial"; with 120 paid the
    // balance stops at 0 instead of going to -20.
    debt.insert(QStringLiteral("balance"), std::max(sale.due - paid, 0.0));
    debt.insert(QStringLiteral("due_date"), sale.payload.value(QStringLiteral("credit_due_date")));
    debt.insert(QStringLiteral("notes"), sale.payload.value(QStringLiteral("credit_note")));
    debt.insert(QStringLiteral("status"), paid > 0 ? QStringLiteral("partial") : QStringLiteral("unpaid"));
    debt.insert(QStringLiteral("pending_offline"), true);
    return debt;
}

QByteArray offlineSaleDocumentJson(const OfflineSaleInput &sale, const QString &receiptNumber)
{
    const double paid = amountPaidOf(sale);
    const QString name = sale.customerName.trimmed();
    QByteArray items = "[";
    for (const SaleLine &line : sale.lines) {
        // A product id not found in productsById looks up an empty object; an empty name is
        // replaced by "Product" so that the line still has a description.
        const QString productName = jsonText(sale.productsById.value(line.productId), QStringLiteral("name"));
        JsonObjectText item;
        item.addText(QLatin1StringView("description"), productName.isEmpty() ? QStringLiteral("Product") : productName);
        item.addNumber(QLatin1StringView("quantity"), line.quantity);
        item.addNumber(QLatin1StringView("unit_price"), line.unitPrice);
        item.addNumber(QLatin1StringView("line_total"), line.quantity * line.unitPrice);
        item.addText(QLatin1StringView("product_id"), line.productId);
        // Finite inputs are not enough: quantity times price can itself overflow to infinity.
        if (!item.allFinite())
            throwNoJsonForm();
        // The text starts as "[", so a size of 1 means no item has been added and no comma is due.
        if (items.size() > 1)
            items += ',';
        items += item.take();
    }
    items += ']';
    JsonObjectText document;
    document.addText(QLatin1StringView("id"), QString(kOfflineSaleDocumentPrefix + sale.saleId));
    document.addText(QLatin1StringView("document_number"), receiptNumber);
    // A credit sale of 100 with 30 paid is an invoice; with 100 paid it is a receipt, as is a sale
    // with any other payment method.
    document.addText(QLatin1StringView("document_type"),
                 isCreditPayload(sale.payload) && paid < sale.due ? QStringLiteral("invoice") : QStringLiteral("receipt"));
    document.addText(QLatin1StringView("customer_name"), name.isEmpty() ? QStringLiteral("Walk-in customer") : name);
    document.addValue(QLatin1StringView("customer_phone"), sale.payload.value(QStringLiteral("customer_phone")));
    document.addNumber(QLatin1StringView("total"), sale.due);
    document.addNumber(QLatin1StringView("amount_paid"), paid);
    document.addNumber(QLatin1StringView("balance_due"), std::max(sale.due - paid, 0.0));
    document.addText(QLatin1StringView("status"), paid >= sale.due ? QStringLiteral("paid") : QStringLiteral("unpaid"));
    // Taken from the local time, like the date in the receipt number, so the two agree.
    document.addText(QLatin1StringView("issue_date"), sale.now.date().toString(QStringLiteral("yyyy-MM-dd")));
    document.addBool(QLatin1StringView("pending_offline"), true);
    document.addJson(QLatin1StringView("items"), items);
    if (!document.allFinite())
        throwNoJsonForm();
    return document.take();
}

namespace {

// The sale's rows but its queued operation: the local sale, its movements,
// the debt of a credit sale and the document.
void writeOfflineSaleRows(AppDatabase &db, const OfflineSaleInput &sale, const QString &number, const QDateTime &createdAt)
{
    // Must run inside a transaction: the document is built last and can still throw after the rows
    // before it are written.
    db.localSales.insert(LocalSalesCompanion::insert(sale.saleId, sale.businessId, number, sale.due, createdAt));
    // Each movement is named after the sale and its line: the sale's
    // movements sit side by side in the table's key order, so keeping them
    // changes one page of it rather than one page a line.
    for (std::size_t i = 0; i < sale.lines.size(); ++i) {
        // The numbering starts at 1, so the first line's movement id ends in "-m1". A quantity of
        // 3 is stored as -3, and two lines for the same product stay two movements.
        const SaleLine &line = sale.lines[i];
        db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert(
            sale.saleId + QStringLiteral("-m") + QString::number(i + 1), sale.businessId, line.productId,
            kSaleEntityType, -line.quantity, createdAt, std::optional<QString>(sale.saleId)));
    }
    // The debt shares the sale's id under its own kind. It is written for a credit sale even when
    // nothing is left to pay.
    if (isCreditPayload(sale.payload))
        db.saveLocalRecord(sale.businessId, sale.saleId, kCustomerDebtLocalKind, offlineSaleDebt(sale));
    db.saveLocalRecordJson(sale.businessId, kOfflineSaleDocumentPrefix + sale.saleId, kDocumentRecordKind,
                           offlineSaleDocumentJson(sale, number));
}

} // namespace

QString writeOfflineSale(AppDatabase &db, const OfflineSaleInput &sale)
{
    const QString number = offlineReceiptNumber(sale.saleId, sale.now.date());
    db.transaction([&] {
        writeOfflineSaleRows(db, sale, number, sale.now.toUTC());
        // Queued in the same transaction as the rows, so neither a sale without its operation nor
        // an operation without its sale remains after a failure.
        db.enqueue(QStringLiteral("create"), sale.businessId, sale.saleId, kSaleEntityType, sale.payload, 0,
                   sale.operationId, std::nullopt, sale.ownerId);
    });
    return number;
}

// Takes the sale by value because it overwrites the business and the time, whatever the caller put
// there. The input's operation id and owner are not read on this path.
QString keepOfflineSale(DeviceKeep &keep, OfflineSaleInput sale)
{
    sale.businessId = keep.businessId();
    // The moment once, in UTC for the rows and in local time for the
    // receipt's date and number.
    const QDateTime createdAt = keep.nowUtc();
    // Must be set before the number is made. At 22:30 UTC in a zone three hours ahead it is
    // already 01:30 the next day, and the receipt carries that later date.
    sale.now = createdAt.toLocalTime();
    AppDatabase &db = keep.database();
    const QString number = offlineReceiptNumber(sale.saleId, sale.now.date());
    db.transaction([&] {
        writeOfflineSaleRows(db, sale, number, createdAt);
        // Under the write's operation id and its user; held back from the
        // push while the road sends the sale itself.
        keep.queueRequestBody(QStringLiteral("create"), kSaleEntityType, sale.saleId, sale.payload, 0);
    });
    return number;
}

} // namespace kivo
