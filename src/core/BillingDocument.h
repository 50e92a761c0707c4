#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace kivo {

class AppState;

// A quotation, invoice or receipt: as the server lists it and answers a new
// one (GET and POST /api/v1/documents), or as the local record of kind
// "document" that an offline sale leaves on this device (id "doc_" + the
// sale's id, only total, amount_paid and balance_due as money, no due date).
// The list, the preview, the PDF and the share text read it through here.

// The local record kind of documents made on this device.
inline const QString kDocumentRecordKind = QStringLiteral("document");

// One line of a document.
struct DocumentLine {
    QString description;
    double quantity = 0;
    double unitPrice = 0;
    // Absent when the line does not carry it (quantity times unit price).
    std::optional<double> lineTotal;
    // Local records only: the product the line sold.
    QString productId;

    static DocumentLine fromJson(const QJsonObject &line);
};

// A document read defensively: texts missing or of another type are empty;
// money arrives as a number or a numeric text, and is absent (nullopt) when
// the record does not carry it or it does not read as a number.
struct BillingDocument {
    QString id;
    QString documentNumber;
    QString documentType; // "invoice", "receipt" or "quotation"
    QString status;       // the server's; "paid" or "unpaid" on a local record
    QString customerName;
    QString customerPhone;
    QString customerWhatsappPhone;
    QString customerAddress;
    QString customerTaxNumber;
    QString issueDate; // "yyyy-MM-dd"
    QString dueDate;   // "yyyy-MM-dd"; empty on local records
    QString notes;
    QString businessName;
    std::vector<DocumentLine> items;
    std::optional<double> subtotal;
    std::optional<double> discount;
    std::optional<double> tax;
    std::optional<double> total;
    std::optional<double> amountPaid;
    std::optional<double> balanceDue;
    // Made on this device and not yet applied by the server.
    bool pendingOffline = false;
    // The record as it came.
    QJsonObject raw;

    // Reads a record; items that are not objects are skipped.
    static BillingDocument fromJson(const QJsonObject &record);
    bool isReceipt() const { return documentType == QLatin1String("receipt"); }
};

// The rows of a list answer that must be a list of objects: each object is
// copied; null, an object, a text or a list holding anything but objects
// throws JsonTypeError, for the caller to treat.
QList<QJsonObject> billingRows(const QJsonValue &value);

// A document number as one percent-encoded URI component: UTF-8, everything
// but letters, digits and - _ . ! ~ * ' ( ) encoded ("INV 1/2" gives
// "INV%201%2F2").
QString encodeUriComponent(const QString &text);

// The icon of a document's cards: a long receipt for receipts, else a page.
QString documentIconName(const QString &documentType);

} // namespace kivo
