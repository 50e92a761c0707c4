// The local sales read with their queued operations, in one read of each
// table.

#include "database/AppDatabase.h"
#include "database/BoundStatement.h"

#include <algorithm>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace kivo {

namespace {

// A text column as the bytes SQLite holds (UTF-8, the file's own encoding),
// valid until the statement steps on; NULL reads as an empty text.
std::string_view queuedSaleBytes(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt, column))) : std::string_view();
}

// A local sale of the business: its id's bytes in the read's text store.
struct QueuedSaleOfBusiness {
    size_t idAt = 0;
    size_t idSize = 0;
    double total = 0;
    qint64 createdAt = 0;
    qint64 rowid = 0; // the order sales of one second were made in
};

// One queued operation of a sale, its values as the list needs them.
struct QueuedSaleRow {
    size_t sale = 0; // the sale's place in the sales read
    qint64 createdAt = 0;
    qint64 saleRowid = 0;
    qint64 queuePlace = 0; // the operation's rowid: its place in the queue
    bool pending = false;
    QString operation;
};

// The business's local sales: their ids appended to `ids`, the rest in `sales`.
void readSalesOfBusiness(const dbdetail::BoundStatement &read, std::string &ids, std::vector<QueuedSaleOfBusiness> &sales)
{
    while (read.nextRow()) {
        const std::string_view id = queuedSaleBytes(read.stmt, 0);
        sales.push_back(QueuedSaleOfBusiness{ids.size(), id.size(), sqlite3_column_double(read.stmt, 1),
                                             sqlite3_column_int64(read.stmt, 2), sqlite3_column_int64(read.stmt, 3)});
        ids.append(id);
    }
}

// The business's queued sale operations of the sales read, each with the
// values of its sale that order the list. Every operation of the business is
// stepped (the table has no index to skip the others): whether one of them was
// refused (a status other than "applied", "pending" or "pending_approval") is
// noted on the way, so that a queue without refusals is not read a second
// time for them.
void readOperationsOfSales(const dbdetail::BoundStatement &read, const std::unordered_map<std::string_view, size_t> &saleById,
                           const std::vector<QueuedSaleOfBusiness> &sales, std::vector<QueuedSaleRow> &rows,
                           bool &anyRefused)
{
    using namespace std::string_view_literals;
    while (read.nextRow()) {
        // A status of NULL is no refusal (as "NOT IN" in SQL reads it); its
        // type is asked before the text is read.
        const bool statusNull = sqlite3_column_type(read.stmt, 1) == SQLITE_NULL;
        const std::string_view status = queuedSaleBytes(read.stmt, 1);
        const bool pending = status == "pending"sv;
        if (!pending && !statusNull && status != "applied"sv && status != "pending_approval"sv)
            anyRefused = true;
        if (queuedSaleBytes(read.stmt, 4) != "sale"sv)
            continue;
        const auto found = saleById.find(queuedSaleBytes(read.stmt, 0));
        if (found == saleById.end())
            continue;
        const QueuedSaleOfBusiness &sale = sales[found->second];
        const std::string_view operation = queuedSaleBytes(read.stmt, 2);
        rows.push_back(QueuedSaleRow{found->second, sale.createdAt, sale.rowid, sqlite3_column_int64(read.stmt, 3), pending,
                                     QString::fromUtf8(operation.data(), qsizetype(operation.size()))});
    }
}

} // namespace

std::vector<QueuedLocalSale> AppDatabase::queuedSalesFor(const QString &businessId)
{
    ensureOpen();
    // Both tables are read once, each by a statement kept on the driver's own
    // connection as the writes are (the same transaction), and joined here by
    // the sale's id: a join in the query seeks the sale's key and then its
    // row for every queued operation, which costs more than reading the
    // business's sales in one pass. Each value is read as the row needs it,
    // without a variant per value on the way. Both reads, and the read of
    // the refusals, see one state of the file: one read transaction (or the
    // caller's transaction) holds them.
    std::string ids; // the sales' ids, one after another
    std::vector<QueuedSaleOfBusiness> sales;
    std::vector<QueuedSaleRow> rows;
    const QHash<QString, QString> &refused = transaction([&]() -> const QHash<QString, QString> & {
        const dbdetail::BoundStatement salesRead(
            writeStatement(QStringLiteral("SELECT id, total, created_at, rowid FROM local_sales WHERE business_id = ?")),
            {businessId});
        readSalesOfBusiness(salesRead, ids, sales);
        std::unordered_map<std::string_view, size_t> saleById;
        saleById.reserve(sales.size());
        for (size_t i = 0; i < sales.size(); ++i)
            saleById.emplace(std::string_view(ids).substr(sales[i].idAt, sales[i].idSize), i);
        rows.reserve(sales.size()); // mostly one operation per sale
        const dbdetail::BoundStatement queueRead(
            writeStatement(QStringLiteral("SELECT entity_id, status, operation_id, rowid, entity_type FROM sync_queue "
                                          "WHERE business_id = ?")),
            {businessId});
        bool anyRefused = false;
        readOperationsOfSales(queueRead, saleById, sales, rows, anyRefused);
        static const QHash<QString, QString> none;
        return anyRefused ? refusedRecords(businessId) : none;
    });
    // Newest first, sales of one second in the order made, a sale's operations
    // in queue order. The queue mostly gives them in that order or in its
    // reverse (sales queued as they were made): a pass checks for either
    // before sorting.
    const auto before = [](const QueuedSaleRow &a, const QueuedSaleRow &b) {
        return std::tuple(-a.createdAt, a.saleRowid, a.queuePlace) < std::tuple(-b.createdAt, b.saleRowid, b.queuePlace);
    };
    if (std::is_sorted(rows.rbegin(), rows.rend(), before))
        std::reverse(rows.begin(), rows.end());
    else if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::sort(rows.begin(), rows.end(), before);
    std::vector<QueuedLocalSale> listed;
    listed.reserve(rows.size());
    size_t last = sales.size(); // the sale of the last entry listed
    for (QueuedSaleRow &row : rows) {
        if (listed.empty() || row.sale != last) {
            const QueuedSaleOfBusiness &sale = sales[row.sale];
            QString id = QString::fromUtf8(ids.data() + sale.idAt, qsizetype(sale.idSize));
            QString refusal = refused.value(id);
            listed.push_back(QueuedLocalSale{std::move(id), sale.total, QDateTime::fromSecsSinceEpoch(sale.createdAt, Qt::UTC),
                                             std::move(refusal), false, {}});
            last = row.sale;
        }
        QueuedLocalSale &sale = listed.back();
        sale.waiting = sale.waiting || row.pending;
        sale.operations.append(std::move(row.operation));
    }
    return listed;
}

} // namespace kivo
