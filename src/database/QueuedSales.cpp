// The local sales read with their queued operations, in one read.

#include "database/AppDatabase.h"

#include <QScopeGuard>
#include <algorithm>
#include <sqlite3.h>
#include <tuple>

namespace kivo {

namespace {

// A text column as UTF-8 (the file's own encoding: nothing is converted on
// the way); NULL reads as an empty text.
QString queuedSaleText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

DatabaseError queuedSalesError(sqlite3 *db)
{
    return DatabaseError(DatabaseErrorKind::Statement, QStringLiteral("cannot read: ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

// One row of the read, its values as the list needs them.
struct QueuedSaleRow {
    QString id;
    double total = 0;
    qint64 createdAt = 0;
    bool pending = false;
    QString operation;
    qint64 sale = 0;       // the sale's rowid: the order sales of one second were made in
    qint64 queuePlace = 0; // the operation's rowid: its place in the queue
};

} // namespace

std::vector<QueuedLocalSale> AppDatabase::queuedSalesFor(const QString &businessId)
{
    ensureOpen();
    // Stepped on the driver's own connection as the writes are (the same
    // transaction), each value read as the row struct needs it, without a
    // variant per value on the way. The queue drives the read (each sale is
    // found by its key); the rows are put in order here, which costs less
    // than an ORDER BY in the query.
    sqlite3_stmt *stmt = writeStatement(
        QStringLiteral("SELECT s.id, s.total, s.created_at, q.status = 'pending', q.operation_id, s.rowid, q.rowid "
                       "FROM sync_queue q CROSS JOIN local_sales s ON s.id = q.entity_id AND s.business_id = q.business_id "
                       "WHERE q.business_id = ? AND q.entity_type = 'sale'"));
    const auto reset = qScopeGuard([stmt] {
        // Holds no read position in the file once read.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    });
    const QByteArray business = businessId.toUtf8();
    if (sqlite3_bind_text(stmt, 1, business.constData(), int(business.size()), SQLITE_STATIC) != SQLITE_OK)
        throw queuedSalesError(m_handle);
    std::vector<QueuedSaleRow> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rows.push_back(QueuedSaleRow{queuedSaleText(stmt, 0), sqlite3_column_double(stmt, 1), sqlite3_column_int64(stmt, 2),
                                     sqlite3_column_int64(stmt, 3) != 0, queuedSaleText(stmt, 4),
                                     sqlite3_column_int64(stmt, 5), sqlite3_column_int64(stmt, 6)});
    }
    if (rc != SQLITE_DONE)
        throw queuedSalesError(m_handle);
    // Newest first, sales of one second in the order made, a sale's operations
    // in queue order. The queue mostly gives them in that order or in its
    // reverse (sales queued as they were made): a pass checks for either
    // before sorting.
    const auto before = [](const QueuedSaleRow &a, const QueuedSaleRow &b) {
        return std::tuple(-a.createdAt, a.sale, a.queuePlace) < std::tuple(-b.createdAt, b.sale, b.queuePlace);
    };
    if (std::is_sorted(rows.rbegin(), rows.rend(), before))
        std::reverse(rows.begin(), rows.end());
    else if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::sort(rows.begin(), rows.end(), before);
    const QHash<QString, QString> &refused = refusedRecords(businessId);
    std::vector<QueuedLocalSale> sales;
    for (QueuedSaleRow &row : rows) {
        if (sales.empty() || sales.back().id != row.id) {
            QString refusal = refused.value(row.id);
            sales.push_back(QueuedLocalSale{std::move(row.id), row.total, QDateTime::fromSecsSinceEpoch(row.createdAt, Qt::UTC),
                                           std::move(refusal), false, {}});
        }
        QueuedLocalSale &sale = sales.back();
        sale.waiting = sale.waiting || row.pending;
        sale.operations.append(std::move(row.operation));
    }
    return sales;
}

} // namespace kivo
