#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kivo {

// One column of a partial row: absent, or present with a value. For a nullable
// column T is std::optional<...>, so "present and null" differs from absent:
//     companion.referenceId = std::nullopt;   // present, writes NULL
//     companion.referenceId = {};             // absent
template<typename T>
class Value {
public:
    Value() = default;
    template<typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Value> && std::is_constructible_v<T, U &&>)
    Value(U &&value) : m_value(std::in_place, std::forward<U>(value))
    {
    }

    bool present() const { return m_value.has_value(); }
    // The value; only call when present().
    const T &value() const { return *m_value; }

private:
    std::optional<T> m_value;
};

// Column values ready for a statement: (SQL column name, value to bind).
using ColumnValues = std::vector<std::pair<QString, QVariant>>;

namespace rowdetail {
// Text for a NOT NULL column: a null QString is stored as "".
QVariant text(const QString &value);
QVariant nullableText(const std::optional<QString> &value);
// Whole seconds since the epoch; an invalid date-time is refused naming the field.
QVariant dateTime(const QDateTime &value, const char *field);
QString textFrom(const QVariant &v);
std::optional<QString> nullableTextFrom(const QVariant &v);
QDateTime dateTimeFrom(const QVariant &v);

template<typename T, typename Convert>
void add(ColumnValues &out, const QString &column, const Value<T> &v, Convert convert)
{
    if (v.present())
        out.emplace_back(column, convert(v.value()));
}
} // namespace rowdetail

// Row records: one per table, one field per column in column order. Date-times
// are read back as local date-times of the stored whole second. Two rows are
// equal when every field is; toJson() gives the fields under their names
// (date-times as milliseconds since the epoch, nullable fields null when empty);
// toString() gives "Name(field: value, ...)".

struct LocalProduct {
    QString id;
    QString businessId;
    QString name;
    QString sku;
    std::optional<QString> barcode;
    double sellingPrice = 0;
    double costPrice = 0;
    qint64 version = 0;
    QDateTime updatedAt;

    static LocalProduct fromColumns(const QVariantList &values);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const LocalProduct &) const = default;
};

struct LocalRezorMovement {
    QString id;
    QString businessId;
    QString productId;
    QString type;
    double quantity = 0;
    std::optional<QString> referenceId;
    QDateTime createdAt;

    static LocalRezorMovement fromColumns(const QVariantList &values);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const LocalRezorMovement &) const = default;
};

struct LocalSale {
    QString id;
    QString businessId;
    QString receiptNumber;
    double total = 0;
    QDateTime createdAt;

    static LocalSale fromColumns(const QVariantList &values);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const LocalSale &) const = default;
};

struct LocalRecord {
    QString id;
    QString businessId;
    QString kind;
    QString payloadJson;
    QDateTime createdAt;

    static LocalRecord fromColumns(const QVariantList &values);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const LocalRecord &) const = default;
};

struct SyncQueueData {
    QString operationId;
    QString businessId;
    QString entityType;
    QString entityId;
    QString action;
    qint64 baseVersion = 0;
    QString payloadJson;
    QString status;
    std::optional<QString> error;
    QDateTime createdAt;

    static SyncQueueData fromColumns(const QVariantList &values);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const SyncQueueData &) const = default;
};

size_t qHash(const LocalProduct &row, size_t seed = 0);
size_t qHash(const LocalRezorMovement &row, size_t seed = 0);
size_t qHash(const LocalSale &row, size_t seed = 0);
size_t qHash(const LocalRecord &row, size_t seed = 0);
size_t qHash(const SyncQueueData &row, size_t seed = 0);

// Partial rows (companions) for inserts and updates. An insert writes the
// present columns and lets absent ones take their defaults; it is refused when
// a NOT NULL column without a default is absent. An update writes only the
// present columns. rowId is SQLite's implicit row id; leave it absent.

struct LocalRezorMovementsCompanion {
    Value<QString> id;
    Value<QString> businessId;
    Value<QString> productId;
    Value<QString> type;
    Value<double> quantity;
    Value<std::optional<QString>> referenceId;
    Value<QDateTime> createdAt;
    Value<qint64> rowId;

    static LocalRezorMovementsCompanion insert(QString id, QString businessId, QString productId, QString type,
                                               double quantity, QDateTime createdAt,
                                               Value<std::optional<QString>> referenceId = {});
    ColumnValues columnValues() const;
};

struct LocalSalesCompanion {
    Value<QString> id;
    Value<QString> businessId;
    Value<QString> receiptNumber;
    Value<double> total;
    Value<QDateTime> createdAt;
    Value<qint64> rowId;

    static LocalSalesCompanion insert(QString id, QString businessId, QString receiptNumber, double total,
                                      QDateTime createdAt);
    ColumnValues columnValues() const;
};

struct LocalRecordsCompanion {
    Value<QString> id;
    Value<QString> businessId;
    Value<QString> kind;
    Value<QString> payloadJson;
    Value<QDateTime> createdAt;
    Value<qint64> rowId;

    static LocalRecordsCompanion insert(QString id, QString businessId, QString kind, QString payloadJson,
                                        QDateTime createdAt);
    ColumnValues columnValues() const;
};

struct SyncQueueCompanion {
    Value<QString> operationId;
    Value<QString> businessId;
    Value<QString> entityType;
    Value<QString> entityId;
    Value<QString> action;
    Value<qint64> baseVersion;
    Value<QString> payloadJson;
    Value<QString> status;
    Value<std::optional<QString>> error;
    Value<QDateTime> createdAt;
    Value<qint64> rowId;

    // status and error stay absent, so "pending" and NULL apply.
    static SyncQueueCompanion insert(QString operationId, QString businessId, QString entityType, QString entityId,
                                     QString action, QString payloadJson, QDateTime createdAt,
                                     Value<qint64> baseVersion = {});
    ColumnValues columnValues() const;
};

} // namespace kivo
