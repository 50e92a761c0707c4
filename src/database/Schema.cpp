/*
 * Describes the tables of the local database as data and turns each description into SQL. Each
 * table function builds one TableSpec on its first call and returns the same object from then on,
 * so references and column pointers taken from it stay valid while the program runs.
 * TableSpec::createSql writes the CREATE TABLE text from the spec, while the table code looks
 * names up through TableSpec::column and quotes them with schema::quoted. The order of the columns
 * in a spec matters, because it sets both the layout of a new table and the positions of the
 * values in a full row read.
 */
#include "database/Schema.h"

#include <QStringList>

namespace kivo {

namespace {
ColumnSpec col(const char *name, const char *field, ColumnType type, bool nullable = false, const char *defaultSql = "")
{
    // An omitted defaultSql arrives here as an empty text, which hasDefault() reads as no default;
    // such a column is required unless it is nullable.
    return ColumnSpec{QString::fromLatin1(name), QString::fromLatin1(field), type, nullable, QString::fromLatin1(defaultSql)};
}
} // namespace

// The match is exact, including case. The pointer leads into this spec's own vector, and
// TableBase::insertValues subtracts columns.data() from it to get the column's position.
const ColumnSpec *TableSpec::column(const QString &columnName) const
{
    for (const auto &c : columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

QString TableSpec::createSql() const
{
    QStringList parts;
    for (const auto &c : columns) {
        QString part = schema::quoted(c.name) + QLatin1Char(' ') + schema::sqlType(c.type)
            + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        // The default goes into the statement as it stands, so a text default must carry its own
        // SQL quotes. cost_price becomes "cost_price" REAL NOT NULL DEFAULT 0.0, and barcode,
        // nullable without a default, becomes "barcode" TEXT NULL.
        if (c.hasDefault())
            part += QStringLiteral(" DEFAULT ") + c.defaultSql;
        parts << part;
    }
    // The key columns are TEXT, so none of them stands in for SQLite's implicit rowid; reads can
    // still use rowid as an order of its own.
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(schema::quoted(primaryKey));
    // IF NOT EXISTS leaves a table already in the file untouched, so a column added to a spec does
    // not reach an existing table through this statement.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2);").arg(schema::quoted(name), parts.join(QStringLiteral(", ")));
}

namespace schema {

QString sqlType(ColumnType type)
{
    switch (type) {
    case ColumnType::Text: return QStringLiteral("TEXT");
    case ColumnType::Real: return QStringLiteral("REAL");
    // Date-times share INTEGER with plain numbers, so the file does not tell the two apart; only
    // the ColumnType in the spec does.
    case ColumnType::Integer:
    case ColumnType::DateTime: return QStringLiteral("INTEGER");
    }
    // Reached only by a value outside the enumerators, since each of the four returns above.
    return QStringLiteral("TEXT");
}

QString quoted(const QString &identifier)
{
    QString inner = identifier;
    // A double quote inside a name is doubled, as SQL asks, so that it does not end the identifier
    // early: a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

const TableSpec &localProducts()
{
    // TableBase::selectValues returns values in this order, so barcode is at position 4 of a row.
    // Moving a column here moves its value for whoever reads the row by position.
    static const TableSpec spec{
        QStringLiteral("local_products"), QStringLiteral("LocalProduct"), QStringLiteral("id"),
        {
            col("id", "id", ColumnType::Text),
            col("business_id", "businessId", ColumnType::Text),
            col("name", "name", ColumnType::Text),
            col("sku", "sku", ColumnType::Text),
            col("barcode", "barcode", ColumnType::Text, true),
            col("selling_price", "sellingPrice", ColumnType::Real),
            col("cost_price", "costPrice", ColumnType::Real, false, "0.0"),
            col("version", "version", ColumnType::Integer, false, "1"),
            col("updated_at", "updatedAt", ColumnType::DateTime),
        }};
    return spec;
}

const TableSpec &localRezorMovements()
{
    static const TableSpec spec{
        QStringLiteral("local_rezor_movements"), QStringLiteral("LocalRezorMovement"), QStringLiteral("id"),
        {
            col("id", "id", ColumnType::Text),
            col("business_id", "businessId", ColumnType::Text),
            col("product_id", "productId", ColumnType::Text),
            col("type", "type", ColumnType::Text),
            col("quantity", "quantity", ColumnType::Real),
            col("reference_id", "referenceId", ColumnType::Text, true),
            col("created_at", "createdAt", ColumnType::DateTime),
        }};
    return spec;
}

const TableSpec &localSales()
{
    static const TableSpec spec{
        QStringLiteral("local_sales"), QStringLiteral("LocalSale"), QStringLiteral("id"),
        {
            col("id", "id", ColumnType::Text),
            col("business_id", "businessId", ColumnType::Text),
            col("receipt_number", "receiptNumber", ColumnType::Text),
            col("total", "total", ColumnType::Real),
            col("created_at", "createdAt", ColumnType::DateTime),
        }};
    return spec;
}

const TableSpec &localRecords()
{
    static const TableSpec spec{
        QStringLiteral("local_records"), QStringLiteral("LocalRecord"), QStringLiteral("id"),
        {
            col("id", "id", ColumnType::Text),
            col("business_id", "businessId", ColumnType::Text),
            col("kind", "kind", ColumnType::Text),
            col("payload_json", "payloadJson", ColumnType::Text),
            col("created_at", "createdAt", ColumnType::DateTime),
        }};
    return spec;
}

const TableSpec &syncQueue()
{
    // An insert may omit base_version, status and error, which then become 0, pending and NULL.
    // The inner quotes in the status default are part of the SQL literal.
    static const TableSpec spec{
        QStringLiteral("sync_queue"), QStringLiteral("SyncQueueData"), QStringLiteral("operation_id"),
        {
            col("operation_id", "operationId", ColumnType::Text),
            col("business_id", "businessId", ColumnType::Text),
            col("entity_type", "entityType", ColumnType::Text),
            col("entity_id", "entityId", ColumnType::Text),
            col("action", "action", ColumnType::Text),
            col("base_version", "baseVersion", ColumnType::Integer, false, "0"),
            col("payload_json", "payloadJson", ColumnType::Text),
            col("status", "status", ColumnType::Text, false, "'pending'"),
            col("error", "error", ColumnType::Text, true),
            col("created_at", "createdAt", ColumnType::DateTime),
        }};
    return spec;
}

const TableSpec &syncQueueOwners()
{
    // With operation_id as the primary key, an operation has at most one owner row.
    static const TableSpec spec{
        QStringLiteral("sync_queue_owners"), QStringLiteral("SyncQueueOwner"), QStringLiteral("operation_id"),
        {
            col("operation_id", "operationId", ColumnType::Text),
            col("user_id", "userId", ColumnType::Text),
        }};
    return spec;
}

const TableSpec &writeOutbox()
{
    // Only body_json and query_json may be left out of an insert; the other columns are NOT NULL
    // without a default, so insertValues refuses a row that lacks one.
    static const TableSpec spec{
        QStringLiteral("write_outbox"), QStringLiteral("WriteOutboxRow"), QStringLiteral("operation_id"),
        {
            col("operation_id", "operationId", ColumnType::Text),
            col("business_id", "businessId", ColumnType::Text),
            col("user_id", "userId", ColumnType::Text),
            col("base_url", "baseUrl", ColumnType::Text),
            col("method", "method", ColumnType::Text),
            col("path", "path", ColumnType::Text),
            col("body_json", "bodyJson", ColumnType::Text, true),
            col("query_json", "queryJson", ColumnType::Text, true),
            col("created_at", "createdAt", ColumnType::DateTime),
        }};
    return spec;
}

const TableSpec &syncQueueMarks()
{
    // A row given only its operation_id is valid: may_have_left starts at 0 and waits_behind at
    // NULL.
    static const TableSpec spec{
        QStringLiteral("sync_queue_marks"), QStringLiteral("SyncQueueMark"), QStringLiteral("operation_id"),
        {
            col("operation_id", "operationId", ColumnType::Text),
            col("may_have_left", "mayHaveLeft", ColumnType::Integer, false, "0"),
            col("waits_behind", "waitsBehind", ColumnType::Text, true),
        }};
    return spec;
}

const std::vector<const TableSpec *> &allTables()
{
    // The pointers lead to the static specs above, so this list owns nothing; a new table needs
    // its function added here to be part of it.
    static const std::vector<const TableSpec *> tables{&localProducts(), &localRezorMovements(), &localSales(),
                                                       &localRecords(), &syncQueue(), &syncQueueOwners(),
                                                       &writeOutbox(), &syncQueueMarks()};
    return tables;
}

} // namespace schema
} // namespace kivo
