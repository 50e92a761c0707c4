#pragma once

#include "net/ApiPaths.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kivo {

// Marks the local record of a product created on this device until the sync
// push has created it on the server (the push removes the record).
inline const QString kCreatedOnDeviceKey = QStringLiteral("created_on_device");

// The SKU proposed for a product name: trimmed, upper case, every run of
// characters other than A-Z and 0-9 one "-", no "-" at either end.
// "Orange juice 500ml" gives "ORANGE-JUICE-500ML".
QString automaticSku(const QString &name);

// Whether the role (from the remembered business profile) may change products.
bool mayManageProducts(const QString &role);

// A stock or amount value read as a decimal: numbers and numeric text; 0 otherwise.
double decimalOf(const QJsonValue &value);

// Whether the product counts as low: its stock at or below its alert quantity.
bool productIsLow(const QJsonObject &product);

// The product card's subtitle: the SKU, " • " and the barcode, or the given
// "No barcode" text when it has none.
QString productSubtitle(const QJsonObject &product, const QString &noBarcode);

// Sum of the listed stock values.
double totalStockUnits(const QList<QJsonObject> &products);

// The question asked before saving unusual prices.
enum class PriceQuestion { None, NoProfit, Loss };
PriceQuestion priceQuestionFor(double cost, double selling);

// What the add/edit dialog holds when the user saves it.
struct ProductFormValues {
    QString name;
    QString sku;
    QString barcode;
    double selling = 0;
    double cost = 0;
    QString categoryId; // empty: none
    QString unitId;     // empty: none
    QString thresholdType = QStringLiteral("number");
    QString thresholdText;
    QJsonValue referenceQuantity = QJsonValue::Null;
};

// The request body of a product write (trimmed name, upper-case SKU, null
// for an empty barcode, category or unit, no threshold for type "none").
QJsonObject productRequestBody(const ProductFormValues &values);

// The row kept on the device for a product saved offline. A new product
// starts at stock 0; an edited one carries no stock, so that the catalogue's
// own stock stays under it (the unsynced movements are added once, when the
// list is built).
QJsonObject offlineProductRow(const QJsonObject &body, const QString &id, bool editing);

// The catalogue row to keep for a product saved offline: the catalogue's own
// row of that id (or the listed product) with the body laid over it, its
// stock that of the catalogue row (0 for a new product), never the listed
// stock with the device's movements in it, and no "pending_offline".
QJsonObject catalogueRowAfterOfflineSave(const QJsonObject &body, const QString &id,
                                         const std::optional<QJsonObject> &catalogueRow, bool editing);

// Whether the product exists only on this device: its create waits in the queue.
bool productOnlyOnDevice(const QJsonObject &product);

// The text of a refused save or delete, by HTTP status and answer body.
QString productSaveFailureText(int status, const QJsonValue &body, const QString &duplicateText,
                               const QString &forbiddenText, const QString &otherText);
QString productDeleteFailureText(const QJsonValue &body, const QString &otherText);

// Whether a scanned code is already used by another product than the edited
// one (editedId empty for a new product).
bool scannedCodeUsedElsewhere(const QList<QJsonObject> &candidates, const QString &code, const QString &editedId);

} // namespace kivo
