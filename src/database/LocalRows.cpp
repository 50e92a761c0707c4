/*
 * Converts local database rows between the variants SQLite works with and typed row structs, and
 * gives those structs JSON, text and hash forms. A read passes a list of column values in fixed
 * positions to a struct's fromColumns; a write starts from a companion, whose columnValues pairs
 * column names with converted variants. Both directions share the small converters in rowdetail,
 * which decide how null text and times are represented. Apart from the date check on the write
 * side, which throws, conversions fall back to defaults for missing values. No state is kept
 * between calls.
 */
#include "database/LocalRows.h"

#include "core/Json.h"
#include "database/DatabaseError.h"

#include <QHashFunctions>
#include <QStringList>

namespace kivo {

namespace rowdetail {

// For columns that must hold text: a null QString becomes an empty string, so NULL is written only
// through nullableText.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QVariant nullableText(const std::optional<QString> &value)
{
    // An absent value becomes a null variant that still has the QString type. An optional that
    // holds a null QString is not absent: it goes through text and is written as an empty string.
    return value ? text(*value) : QVariant(QMetaType(QMetaType::QString));
}

QVariant dateTime(const QDateTime &value, const char *field)
{
    // An invalid date-time has no meaningful second count, so it is refused here, before a made-up
    // time could reach the database. The field name is there only for the message.
    if (!value.isValid())
        throw DatabaseError(DatabaseErrorKind::InvalidData,
                            QStringLiteral("%1 is not a valid date-time").arg(QString::fromLatin1(field)));
    // Columns keep whole seconds, so the fraction is lost: 12:00:00.750 is read back as 12:00:00,
    // and a row compared with its stored copy can differ by that much.
    return QVariant(value.toSecsSinceEpoch());
}

QString textFrom(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

std::optional<QString> nullableTextFrom(const QVariant &v)
{
    // Only NULL becomes an absent value; a stored empty string comes back as a present, empty one,
    // which keeps the two apart across a write and a read.
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

QDateTime dateTimeFrom(const QVariant &v)
{
    // The argument is in seconds, matching dateTime, and the result is in local time. A null or
    // missing variant converts to 0 and so gives the start of 1970, not an invalid date-time.
    return QDateTime::fromSecsSinceEpoch(v.toLongLong());
}

} // namespace rowdetail

namespace {

using namespace rowdetail;

// A constructor's address cannot be taken, so this and integer give the columnValues methods a
// plain function to pass as the converter.
QVariant real(double v) { return QVariant(v); }
QVariant integer(qint64 v) { return QVariant(v); }

// Builds "Name(a: 1, b: x)".
class TextForm {
public:
    explicit TextForm(const char *name) : m_name(QString::fromLatin1(name)) {}
    TextForm &add(const char *field, const QString &value)
    {
        m_parts << QString::fromLatin1(field) + QStringLiteral(": ") + value;
        return *this;
    }
    // An absent value prints as the bare word null, and values are not quoted, so the text "null"
    // looks the same. Output is for people to read, not for parsing.
    TextForm &add(const char *field, const std::optional<QString> &value)
    {
        return add(field, value ? *value : QStringLiteral("null"));
    }
    TextForm &add(const char *field, double value) { return add(field, doubleText(value)); }
    // Integer fields must be passed as qint64: a plain int converts equally well to double and to
    // qint64, and the call would not compile.
    TextForm &add(const char *field, qint64 value) { return add(field, QString::number(value)); }
    // This ISO form has no milliseconds, so two times that differ only there print alike.
    TextForm &add(const char *field, const QDateTime &value) { return add(field, value.toString(Qt::ISODate)); }
    QString text() const { return m_name + QLatin1Char('(') + m_parts.join(QStringLiteral(", ")) + QLatin1Char(')'); }

private:
    QString m_name;
    QStringList m_parts;
};

// An absent value is written as an explicit JSON null, so the key stays in the object.
QJsonValue jsonOf(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
// JSON carries milliseconds while the column carries seconds: a stored 1700000000 is read and then
// written here as 1700000000000. The two numbers must not be exchanged without scaling.
QJsonValue jsonOf(const QDateTime &v) { return QJsonValue(v.toMSecsSinceEpoch()); }

// Absent values hash to a fixed mix of the seed, so two absent values always agree under the same
// seed.
size_t hashOf(const std::optional<QString> &v, size_t seed)
{
    return v ? qHash(*v, seed) : (seed ^ size_t(0x9e3779b9));
}

} // namespace

// ---- LocalProduct

LocalProduct LocalProduct::fromColumns(const QVariantList &v)
{
    // Position alone decides the field, so the query's column order must match: 4 is the nullable
    // barcode, 7 the version, 8 the time. QVariantList::value returns an invalid variant past the
    // end, so a short list yields empty text, zeros and the 1970 time instead of failing.
    return LocalProduct{textFrom(v.value(0)), textFrom(v.value(1)), textFrom(v.value(2)),
                        textFrom(v.value(3)), nullableTextFrom(v.value(4)), v.value(5).toDouble(),
                        v.value(6).toDouble(), v.value(7).toLongLong(), dateTimeFrom(v.value(8))};
}

QJsonObject LocalProduct::toJson() const
{
    return QJsonObject{{"id", id}, {"businessId", businessId}, {"name", name}, {"sku", sku},
                       {"barcode", jsonOf(barcode)}, {"sellingPrice", sellingPrice}, {"costPrice", costPrice},
                       {"version", version}, {"updatedAt", jsonOf(updatedAt)}};
}

QString LocalProduct::toString() const
{
    return TextForm("LocalProduct")
        .add("id", id).add("businessId", businessId).add("name", name).add("sku", sku).add("barcode", barcode)
        .add("sellingPrice", sellingPrice).add("costPrice", costPrice).add("version", version)
        .add("updatedAt", updatedAt).text();
}

size_t qHash(const LocalProduct &r, size_t seed)
{
    // Equal rows must hash alike, so a field may be mixed in only if equality compares it too. The
    // optional goes through hashOf first and enters as a number.
    return qHashMulti(seed, r.id, r.businessId, r.name, r.sku, hashOf(r.barcode, seed), r.sellingPrice, r.costPrice,
                      r.version, r.updatedAt);
}

// ---- LocalRezorMovement

LocalRezorMovement LocalRezorMovement::fromColumns(const QVariantList &v)
{
    // Only position 5, the reference, can come back absent; NULL in the other text columns is read
    // as an empty string.
    return LocalRezorMovement{textFrom(v.value(0)), textFrom(v.value(1)), textFrom(v.value(2)),
                              textFrom(v.value(3)), v.value(4).toDouble(), nullableTextFrom(v.value(5)),
                              dateTimeFrom(v.value(6))};
}

QJsonObject LocalRezorMovement::toJson() const
{
    return QJsonObject{{"id", id}, {"businessId", businessId}, {"productId", productId}, {"type", type},
                       {"quantity", quantity}, {"referenceId", jsonOf(referenceId)}, {"createdAt", jsonOf(createdAt)}};
}

QString LocalRezorMovement::toString() const
{
    return TextForm("LocalRezorMovement")
        .add("id", id).add("businessId", businessId).add("productId", productId).add("type", type)
        .add("quantity", quantity).add("referenceId", referenceId).add("createdAt", createdAt).text();
}

size_t qHash(const LocalRezorMovement &r, size_t seed)
{
    return qHashMulti(seed, r.id, r.businessId, r.productId, r.type, r.quantity, hashOf(r.referenceId, seed),
                      r.createdAt);
}

// ---- LocalSale

LocalSale LocalSale::fromColumns(const QVariantList &v)
{
    return LocalSale{textFrom(v.value(0)), textFrom(v.value(1)), textFrom(v.value(2)), v.value(3).toDouble(),
                     dateTimeFrom(v.value(4))};
}

QJsonObject LocalSale::toJson() const
{
    return QJsonObject{{"id", id}, {"businessId", businessId}, {"receiptNumber", receiptNumber}, {"total", total},
                       {"createdAt", jsonOf(createdAt)}};
}

QString LocalSale::toString() const
{
    return TextForm("LocalSale")
        .add("id", id).add("businessId", businessId).add("receiptNumber", receiptNumber).add("total", total)
        .add("createdAt", createdAt).text();
}

size_t qHash(const LocalSale &r, size_t seed)
{
    return qHashMulti(seed, r.id, r.businessId, r.receiptNumber, r.total, r.createdAt);
}

// ---- LocalRecord

LocalRecord LocalRecord::fromColumns(const QVariantList &v)
{
    return LocalRecord{textFrom(v.value(0)), textFrom(v.value(1)), textFrom(v.value(2)), textFrom(v.value(3)),
                       dateTimeFrom(v.value(4))};
}

QJsonObject LocalRecord::toJson() const
{
    // The payload goes out as a JSON string holding JSON text, not as a nested object, so a reader
    // has to parse it a second time.
    return QJsonObject{{"id", id}, {"businessId", businessId}, {"kind", kind}, {"payloadJson", payloadJson},
                       {"createdAt", jsonOf(createdAt)}};
}

QString LocalRecord::toString() const
{
    return TextForm("LocalRecord")
        .add("id", id).add("businessId", businessId).add("kind", kind).add("payloadJson", payloadJson)
        .add("createdAt", createdAt).text();
}

size_t qHash(const LocalRecord &r, size_t seed)
{
    return qHashMulti(seed, r.id, r.businessId, r.kind, r.payloadJson, r.createdAt);
}

// ---- SyncQueueData

SyncQueueData SyncQueueData::fromColumns(const QVariantList &v)
{
    // Position 8, the error, is the one nullable text here, so no error and an empty error stay
    // distinct. The base version at 5 reads as 0 when the column is NULL.
    return SyncQueueData{textFrom(v.value(0)), textFrom(v.value(1)), textFrom(v.value(2)),
                         textFrom(v.value(3)), textFrom(v.value(4)), v.value(5).toLongLong(),
                         textFrom(v.value(6)), textFrom(v.value(7)), nullableTextFrom(v.value(8)),
                         dateTimeFrom(v.value(9))};
}

QJsonObject SyncQueueData::toJson() const
{
    return QJsonObject{{"operationId", operationId}, {"businessId", businessId}, {"entityType", entityType},
                       {"entityId", entityId}, {"action", action}, {"baseVersion", baseVersion},
                       {"payloadJson", payloadJson}, {"status", status}, {"error", jsonOf(error)},
                       {"createdAt", jsonOf(createdAt)}};
}

QString SyncQueueData::toString() const
{
    return TextForm("SyncQueueData")
        .add("operationId", operationId).add("businessId", businessId).add("entityType", entityType)
        .add("entityId", entityId).add("action", action).add("baseVersion", baseVersion)
        .add("payloadJson", payloadJson).add("status", status).add("error", error).add("createdAt", createdAt)
        .text();
}

size_t qHash(const SyncQueueData &r, size_t seed)
{
    return qHashMulti(seed, r.operationId, r.businessId, r.entityType, r.entityId, r.action, r.baseVersion,
                      r.payloadJson, r.status, hashOf(r.error, seed), r.createdAt);
}

// ---- Companions

LocalRezorMovementsCompanion LocalRezorMovementsCompanion::insert(QString id, QString businessId, QString productId,
                                                                  QString type, double quantity, QDateTime createdAt,
                                                                  Value<std::optional<QString>> referenceId)
{
    // The row id is left as default construction made it. Nothing is checked here: an invalid
    // createdAt is accepted and refused only when columnValues converts it.
    LocalRezorMovementsCompanion c;
    c.id = std::move(id);
    c.businessId = std::move(businessId);
    c.productId = std::move(productId);
    c.type = std::move(type);
    c.quantity = quantity;
    // This parameter is already a Value around an optional, so the caller's choice is handed on
    // unchanged.
    c.referenceId = std::move(referenceId);
    c.createdAt = std::move(createdAt);
    return c;
}

ColumnValues LocalRezorMovementsCompanion::columnValues() const
{
    ColumnValues out;
    add(out, QStringLiteral("id"), id, text);
    add(out, QStringLiteral("business_id"), businessId, text);
    add(out, QStringLiteral("product_id"), productId, text);
    add(out, QStringLiteral("type"), type, text);
    add(out, QStringLiteral("quantity"), quantity, real);
    add(out, QStringLiteral("reference_id"), referenceId, nullableText);
    // The converter takes one argument but dateTime needs two, so the lambda supplies the field
    // name. An invalid time throws InvalidData with "createdAt is not a valid date-time", naming
    // the field and not the column.
    add(out, QStringLiteral("created_at"), createdAt, [](const QDateTime &d) { return dateTime(d, "createdAt"); });
    // SQLite's own row number, addressed by its built-in name, separate from the text id above.
    add(out, QStringLiteral("rowid"), rowId, integer);
    return out;
}

LocalSalesCompanion LocalSalesCompanion::insert(QString id, QString businessId, QString receiptNumber, double total,
                                                QDateTime createdAt)
{
    LocalSalesCompanion c;
    c.id = std::move(id);
    c.businessId = std::move(businessId);
    c.receiptNumber = std::move(receiptNumber);
    c.total = total;
    c.createdAt = std::move(createdAt);
    return c;
}

ColumnValues LocalSalesCompanion::columnValues() const
{
    ColumnValues out;
    add(out, QStringLiteral("id"), id, text);
    add(out, QStringLiteral("business_id"), businessId, text);
    add(out, QStringLiteral("receipt_number"), receiptNumber, text);
    add(out, QStringLiteral("total"), total, real);
    add(out, QStringLiteral("created_at"), createdAt, [](const QDateTime &d) { return dateTime(d, "createdAt"); });
    add(out, QStringLiteral("rowid"), rowId, integer);
    return out;
}

LocalRecordsCompanion LocalRecordsCompanion::insert(QString id, QString businessId, QString kind, QString payloadJson,
                                                    QDateTime createdAt)
{
    LocalRecordsCompanion c;
    c.id = std::move(id);
    c.businessId = std::move(businessId);
    c.kind = std::move(kind);
    c.payloadJson = std::move(payloadJson);
    c.createdAt = std::move(createdAt);
    return c;
}

ColumnValues LocalRecordsCompanion::columnValues() const
{
    ColumnValues out;
    add(out, QStringLiteral("id"), id, text);
    add(out, QStringLiteral("business_id"), businessId, text);
    add(out, QStringLiteral("kind"), kind, text);
    add(out, QStringLiteral("payload_json"), payloadJson, text);
    add(out, QStringLiteral("created_at"), createdAt, [](const QDateTime &d) { return dateTime(d, "createdAt"); });
    add(out, QStringLiteral("rowid"), rowId, integer);
    return out;
}

SyncQueueCompanion SyncQueueCompanion::insert(QString operationId, QString businessId, QString entityType,
                                              QString entityId, QString action, QString payloadJson,
                                              QDateTime createdAt, Value<qint64> baseVersion)
{
    // Status, error and row id are not parameters, so they keep their default-constructed state
    // unless the caller sets them on the result before columnValues runs.
    SyncQueueCompanion c;
    c.operationId = std::move(operationId);
    c.businessId = std::move(businessId);
    c.entityType = std::move(entityType);
    c.entityId = std::move(entityId);
    c.action = std::move(action);
    c.baseVersion = baseVersion;
    c.payloadJson = std::move(payloadJson);
    c.createdAt = std::move(createdAt);
    return c;
}

ColumnValues SyncQueueCompanion::columnValues() const
{
    ColumnValues out;
    add(out, QStringLiteral("operation_id"), operationId, text);
    add(out, QStringLiteral("business_id"), businessId, text);
    add(out, QStringLiteral("entity_type"), entityType, text);
    add(out, QStringLiteral("entity_id"), entityId, text);
    add(out, QStringLiteral("action"), action, text);
    add(out, QStringLiteral("base_version"), baseVersion, integer);
    add(out, QStringLiteral("payload_json"), payloadJson, text);
    add(out, QStringLiteral("status"), status, text);
    // The only column here converted with nullableText, so an error can be written as NULL, for
    // instance to clear an earlier one.
    add(out, QStringLiteral("error"), error, nullableText);
    add(out, QStringLiteral("created_at"), createdAt, [](const QDateTime &d) { return dateTime(d, "createdAt"); });
    add(out, QStringLiteral("rowid"), rowId, integer);
    return out;
}

} // namespace kivo
