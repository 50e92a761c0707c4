// The local sales read with their queued operations, in one read.

#include "database/AppDatabase.h"

#include <algorithm>
#include <tuple>

namespace kivo {

std::vector<QueuedLocalSale> AppDatabase::queuedSalesFor(const QString &businessId)
{
    // The queue drives the read (each sale is found by its key); the rows are
    // put in order here, which costs less than an ORDER BY in the query.
    std::vector<QVariantList> rows = query(
        QStringLiteral("SELECT s.id, s.total, s.created_at, q.status = 'pending', q.operation_id, s.rowid, q.rowid "
                       "FROM sync_queue q CROSS JOIN local_sales s ON s.id = q.entity_id AND s.business_id = q.business_id "
                       "WHERE q.business_id = ? AND q.entity_type = 'sale'"),
        {businessId});
    // Newest first, sales of one second in the order made, a sale's operations in queue order.
    struct Place {
        qint64 createdAt, sale, operation;
        size_t row;
    };
    std::vector<Place> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        order.push_back(Place{rows[i].value(2).toLongLong(), rows[i].value(5).toLongLong(), rows[i].value(6).toLongLong(), i});
    std::sort(order.begin(), order.end(), [](const Place &a, const Place &b) {
        return std::tuple(-a.createdAt, a.sale, a.operation) < std::tuple(-b.createdAt, b.sale, b.operation);
    });
    const QHash<QString, QString> &refused = refusedRecords(businessId);
    std::vector<QueuedLocalSale> sales;
    for (const Place &place : order) {
        const QVariantList &row = rows[place.row];
        const QString id = row.value(0).toString();
        if (sales.empty() || sales.back().id != id) {
            sales.push_back(QueuedLocalSale{id, row.value(1).toDouble(), QDateTime::fromSecsSinceEpoch(place.createdAt, Qt::UTC),
                                           refused.value(id), false, {}});
        }
        QueuedLocalSale &sale = sales.back();
        sale.waiting = sale.waiting || row.value(3).toLongLong() != 0;
        sale.operations.append(row.value(4).toString());
    }
    return sales;
}

} // namespace kivo
