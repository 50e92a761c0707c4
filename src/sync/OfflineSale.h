#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace kivo {

class AppDatabase;
class AppState;
class DeviceKeep;

// One line of a sale.
struct SaleLine {
    QString productId;
    double quantity = 0;
    double unitPrice = 0;
    QJsonObject toJson() const;
};

// The receipt number of a sale made offline: "OFF-", the local date as
// yyyyMMdd, "-" and the first 6 characters of the sale id in upper case.
QString offlineReceiptNumber(const QString &saleId, const QDate &localDate);

// The local kind of the receipt or invoice an offline sale leaves (its id is
// "doc_" and the sale's id).
inline const QString kOfflineSaleDocumentPrefix = QStringLiteral("doc_");

// One sale made while the server could not be reached.
struct OfflineSaleInput {
    QString businessId;
    // The sale's id (a version 4 UUID): the local sale, the movements'
    // reference, the debt's id and the queued operation's entity id.
    QString saleId;
    // The queued operation's id: the Idempotency-Key the online attempt sent.
    QString operationId;
    // The user the queued sale belongs to; empty: the user signed in now.
    QString ownerId;
    // The body the server would have received, queued unchanged.
    QJsonObject payload;
    std::vector<SaleLine> lines;
    double due = 0;
    // The customer name input (for a credit sale, the chosen customer's name).
    QString customerName;
    QHash<QString, QJsonObject> productsById;
    // Now, local time: the receipt number's date and, in UTC, every row's time.
    QDateTime now;
};

// The debt (CustomerDebt) and the document (BillingDocument, as its compact
// JSON text) records an offline sale keeps on the device. A document with a
// number that has no JSON form is refused with DatabaseError (Encoding).
QJsonObject offlineSaleDebt(const OfflineSaleInput &sale);
QByteArray offlineSaleDocumentJson(const OfflineSaleInput &sale, const QString &receiptNumber);

// Writes the sale in one database transaction: the local sale, one stock
// movement per line (minus its quantity, type "sale"), the customer debt
// when the payment method is "credit", the document, and the queued "create"
// of entity type "sale" with the payload and base version 0. All or nothing.
// Returns the offline receipt number.
QString writeOfflineSale(AppDatabase &db, const OfflineSaleInput &sale);

// The device copy of a sale on the write road: the sale written as above
// under the write's business and the time of keeping, its operation queued
// through the keep (the write's operation id and user, held back from the
// push while the road sends the sale) with the write's request body as its
// payload, byte for byte. Returns the offline receipt number.
QString keepOfflineSale(DeviceKeep &keep, OfflineSaleInput sale);

} // namespace kivo
