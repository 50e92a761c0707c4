#pragma once

#include "database/LocalRows.h"
#include "database/Schema.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace kivo {

class AppDatabase;

// A WHERE condition built from column names and bound values (values never
// become SQL text). The default condition matches every row. QDateTime values
// are compared as the stored whole seconds.
//     Condition::equals("business_id", id) && Condition::equals("kind", "expense")
class Condition {
public:
    Condition() = default;

    static Condition equals(const QString &column, const QVariant &value);
    static Condition notEquals(const QString &column, const QVariant &value);
    static Condition lessThan(const QString &column, const QVariant &value);
    static Condition lessOrEqual(const QString &column, const QVariant &value);
    static Condition greaterThan(const QString &column, const QVariant &value);
    static Condition greaterOrEqual(const QString &column, const QVariant &value);
    // Matches no row when values is empty.
    static Condition isIn(const QString &column, const QVariantList &values);
    static Condition isNull(const QString &column);
    static Condition isNotNull(const QString &column);

    Condition operator&&(const Condition &other) const;
    Condition operator||(const Condition &other) const;
    Condition operator!() const;

    bool matchesAll() const { return m_sql.isEmpty(); }
    const QString &sql() const { return m_sql; }
    const QVariantList &arguments() const { return m_args; }
    // Columns the condition names (checked against the table it is used on).
    const QStringList &columns() const { return m_columns; }

private:
    static Condition compare(const QString &column, const char *op, const QVariant &value);
    QString m_sql;
    QVariantList m_args;
    QStringList m_columns;
};

// One ORDER BY term. Every select ends with the insertion order (row id) as a
// last term, so rows that tie on the given terms come in a fixed order.
struct OrderTerm {
    QString column;
    bool descending = false;

    static OrderTerm asc(QString column) { return OrderTerm{std::move(column), false}; }
    static OrderTerm desc(QString column) { return OrderTerm{std::move(column), true}; }
};

// One group of a sum with group-by; sum is empty when SQL's SUM gave NULL.
struct GroupSum {
    QVariant group;
    std::optional<double> sum;
};

// The statements every table offers. Column names are checked against the
// table (plus "rowid"); an unknown one is refused with InvalidData. Writes run
// inside a transaction (joining the caller's when one is open), so a failed
// write inside a caller's transaction rolls the whole transaction back.
class TableBase {
public:
    const TableSpec &spec() const { return m_spec; }
    QString name() const { return m_spec.name; }

    // Deletes the matching rows (every row when the condition is empty);
    // returns how many were deleted.
    int deleteWhere(const Condition &where);
    // How many rows match (every row when the condition is empty).
    qint64 countWhere(const Condition &where = {}) const;
    // SELECT group, SUM(sum) ... GROUP BY group, ordered by group.
    std::vector<GroupSum> sumGroupBy(const QString &sumColumn, const QString &groupColumn,
                                     const Condition &where = {}) const;
    // Only the named columns of the matching rows, as stored (a date-time is
    // its seconds since the epoch), in the given order then rowid: for a
    // reader of many rows that needs few of their fields.
    std::vector<QVariantList> selectColumns(const QStringList &columns, const Condition &where = {},
                                            const std::vector<OrderTerm> &orderBy = {}) const;

protected:
    TableBase(AppDatabase &db, const TableSpec &spec) : m_db(db), m_spec(spec) {}
    ~TableBase() = default;

    void insertValues(const ColumnValues &values);
    std::vector<QVariantList> selectValues(const Condition &where, const std::vector<OrderTerm> &orderBy,
                                           std::optional<qint64> limit) const;
    int updateValues(const ColumnValues &values, const Condition &where);

private:
    void checkColumn(const QString &column) const;
    std::vector<QVariantList> selectNamed(const QStringList &names, const Condition &where,
                                          const std::vector<OrderTerm> &orderBy, std::optional<qint64> limit) const;
    QString whereClause(const Condition &where) const;
    // key: the place of each value's column (1 + its index, 0 for rowid).
    QString insertSql(const ColumnValues &values, const QByteArray &key) const;

    AppDatabase &m_db;
    const TableSpec &m_spec;
    mutable QHash<QByteArray, QString> m_insertSql;
};

// A table read as typed rows.
template<typename Row>
class RowTable : public TableBase {
public:
    // The matching rows in the given order (then insertion order).
    std::vector<Row> select(const Condition &where = {}, const std::vector<OrderTerm> &orderBy = {},
                            std::optional<qint64> limit = std::nullopt) const
    {
        std::vector<Row> rows;
        for (const auto &values : selectValues(where, orderBy, limit))
            rows.push_back(Row::fromColumns(values));
        return rows;
    }

    // The first matching row in that order, or none.
    std::optional<Row> selectFirst(const Condition &where = {}, const std::vector<OrderTerm> &orderBy = {}) const
    {
        auto rows = select(where, orderBy, 1);
        if (rows.empty())
            return std::nullopt;
        return rows.front();
    }

protected:
    using TableBase::TableBase;
};

// A table written through its partial-row record.
template<typename Row, typename Companion>
class WritableTable : public RowTable<Row> {
public:
    // Plain insert: a present primary key that already exists fails with
    // Constraint; a missing required column fails with InvalidData naming the
    // field. Nothing is written on failure.
    void insert(const Companion &row) { this->insertValues(row.columnValues()); }
    // Writes the present columns of values into the matching rows; returns how
    // many rows matched. A partial row with no present column is refused.
    int update(const Companion &values, const Condition &where) { return this->updateValues(values.columnValues(), where); }

protected:
    using RowTable<Row>::RowTable;
};

class LocalProducts final : public RowTable<LocalProduct> {
public:
    explicit LocalProducts(AppDatabase &db) : RowTable(db, schema::localProducts()) {}
};

class LocalRezorMovements final : public WritableTable<LocalRezorMovement, LocalRezorMovementsCompanion> {
public:
    explicit LocalRezorMovements(AppDatabase &db) : WritableTable(db, schema::localRezorMovements()) {}
};

class LocalSales final : public WritableTable<LocalSale, LocalSalesCompanion> {
public:
    explicit LocalSales(AppDatabase &db) : WritableTable(db, schema::localSales()) {}
};

class LocalRecords final : public WritableTable<LocalRecord, LocalRecordsCompanion> {
public:
    explicit LocalRecords(AppDatabase &db) : WritableTable(db, schema::localRecords()) {}
};

class SyncQueue final : public WritableTable<SyncQueueData, SyncQueueCompanion> {
public:
    explicit SyncQueue(AppDatabase &db) : WritableTable(db, schema::syncQueue()) {}
};

} // namespace kivo
