#pragma once

#include <QString>
#include <vector>

namespace kivo {

// Storage class of a column. Date-times are stored as INTEGER whole seconds
// since the Unix epoch.
enum class ColumnType { Text, Integer, Real, DateTime };

struct ColumnSpec {
    QString name;       // SQL column name ("business_id")
    QString field;      // field of the row record ("businessId")
    ColumnType type = ColumnType::Text;
    bool nullable = false;
    QString defaultSql; // SQL literal of the default; empty when there is none

    bool hasDefault() const { return !defaultSql.isEmpty(); }
    // A column an insert must give: NOT NULL without a default.
    bool required() const { return !nullable && !hasDefault(); }
};

struct TableSpec {
    QString name;       // SQL table name
    QString rowName;    // name of the row record
    QString primaryKey; // the single primary key column
    std::vector<ColumnSpec> columns; // in table order

    // The column with that SQL name, or nullptr.
    const ColumnSpec *column(const QString &columnName) const;
    // "CREATE TABLE IF NOT EXISTS ..." for this table.
    QString createSql() const;
};

namespace schema {

// The version kept in the file's user version.
inline constexpr int kVersion = 5;

const TableSpec &localProducts();
const TableSpec &localRezorMovements();
const TableSpec &localSales();
const TableSpec &localRecords();
const TableSpec &syncQueue();
// Who queued each operation: the signed-in user at the time. An operation
// without a row here was queued before this was kept (or with nobody signed
// in) and goes up with whoever signs in to its business.
const TableSpec &syncQueueOwners();
// Online-only writes on their way to the server: a confirmed write that has
// no device copy is stored here before its first attempt and removed when it
// has ended, so one that a crash interrupted is sent again at the next start
// under the same operation id.
const TableSpec &writeOutbox();
// What the device knows of a queued operation beyond its row, kept with the
// queue so that a restart does not forget it: that its request may have left
// (sent by the write road or carried by a push, no answer read: its body may
// be on the server, so it is never rewritten), and the operation it waits
// behind (a change naming a record whose create has not been settled yet).
const TableSpec &syncQueueMarks();
// The eight tables in the order a new file creates them.
const std::vector<const TableSpec *> &allTables();

// SQL type keyword of a column type.
QString sqlType(ColumnType type);
// An identifier in double quotes.
QString quoted(const QString &identifier);

} // namespace schema
} // namespace kivo
