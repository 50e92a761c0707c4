// My sales: the retail shop's sales history as the seller, the counter or the
// owner reads it (the seller's own sales; the whole business with its team
// members, narrowed to one when asked), the payments taken, and voiding a
// sale, which puts its goods back in stock unless the shop's approval rules
// hold voids of sales for the owner.

#include "server/DemoFigures.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace kivo::test::demo {

namespace {

// The hours are widened to 64 bits before the multiplication, so a large count can't overflow an
// int. For example, 72 hours go back 259,200 seconds.
QString hoursAgo(int hours)
{
    return serverNowUtc().addSecs(-qint64(hours) * 3600).toString(Qt::ISODateWithMs);
}

// The shop's sales of the last days: two of today (one by the cashier, one by
// the owner) and one of three days ago by the cashier; one payment taken.
void seedHistory(DemoStore &store)
{
    const QString shop = QString::fromLatin1(kDemoBusinessId);
    const QString staff = QString::fromLatin1(kDemoStaffUserId);
    const QString owner = QString::fromLatin1(kDemoOwnerUserId);
    // Builds a sale of one line that is paid in full, since the total and the amount paid are the
    // same product: 2 at 3500 gives 7000 for both.
    const auto sale = [](const char *id, const char *receipt, const QString &by, int hours, const char *product,
                         double quantity, double price, const char *method) {
        return QJsonObject{{"id", id},
                           {"receipt_number", receipt},
                           {"total", quantity * price},
                           {"amount_paid", quantity * price},
                           {"payment_method", method},
                           {"recorded_by_user_id", by},
                           {"items", QJsonArray{QJsonObject{{"product_id", product}, {"quantity", quantity}, {"unit_price", price}}}},
                           {"created_at", hoursAgo(hours)}};
    };
    // Rows are appended without a look at what the list holds, so the seeder is meant to run once
    // for a store.
    std::vector<QJsonObject> &sales = store.records(shop, kSalesHistory);
    sales.push_back(sale("s_hist_1", "SALE-1001", staff, 0, "p_sugar", 2, 3500, "cash"));
    sales.push_back(sale("s_hist_2", "SALE-1002", owner, 0, "p_rice", 1, 17000, "mobile_money"));
    sales.push_back(sale("s_hist_3", "SALE-1003", staff, 72, "p_oil", 1, 6500, "cash"));
    // This payment is kept apart from the sales: My sales counts it as money received, but not as
    // a sale or in the sales total.
    store.records(shop, kSalePayments).push_back(QJsonObject{{"id", "pay_hist_1"},
                                                         {"label", "Amina Said"},
                                                         {"payment_method", "mobile_money"},
                                                         {"amount", 5000},
                                                         {"debt_id", "d_amina"},
                                                         {"recorded_by_user_id", staff},
                                                         {"created_at", hoursAgo(0)}});
}

// An id without a user still gets a name to show. My sales groups its team by this name, so the
// sales of unknown users come together in one row called Staff.
QString userName(DemoCall &call, const QString &userId)
{
    const User *user = call.store.userById(userId);
    return user ? user->fullName : QStringLiteral("Staff");
}

// Decides in My sales between the whole business and the caller's own sales, and whether the
// answer carries the team lists.
bool managesTeam(const Member &member)
{
    return isOwner(member) || member.role == QLatin1String("manager");
}

// The table orders My sales lists, with their figures.
struct TableOrders {
    QJsonArray all;
    QJsonArray paid;
    // Holds orders that are neither paid nor cleared; a cleared order appears in the full list
    // alone.
    QJsonArray unpaid;
    // Counts closed tables whatever their payment status, so a table can be completed and still
    // unpaid.
    int completed = 0;
    double paidTotal = 0; // taken on these tables within the period
    // Sums the balances of the unpaid orders only, which keeps it in step with that list.
    double unpaidBalance = 0;
    int givenItems = 0;
    // Keyed by the attendant's name, because the team rows it is merged into are keyed by name as
    // well.
    std::map<QString, int> byAttendant;
};

TableOrders tableOrders(DemoCall &call, const std::vector<QJsonObject> &takings, const QString &staffFilter,
                        const std::function<bool(const QJsonObject &)> &inPeriod)
{
    // The takings passed in are already limited to the period and to the seller asked for. They
    // decide which tables are listed, not how much each one took.
    std::set<QString> tookMoneyOn;
    for (const QJsonObject &taking : takings)
        tookMoneyOn.insert(textOf(taking.value("tab_id")));
    // What each table took in the period, whoever took it.
    std::map<QString, double> takenOn;
    // Here the takings of everybody count. If the seller took 5,000 on a table and a colleague
    // 3,000 in the same period, the table adds 8,000 to the paid total of that seller's view.
    for (const QJsonObject &taking : tableTakings(call)) {
        if (inPeriod(taking))
            takenOn[textOf(taking.value("tab_id"))] += numberOf(taking.value("total"));
    }
    TableOrders t;
    for (const QJsonObject &tab : call.records(kServiceTabs)) {
        const QString id = textOf(tab.value("id"));
        // A tab record without a label is not listed and adds to no figure.
        if (!tab.contains("label"))
            continue;
        // An empty filter stands for the whole business, so every table passes as own.
        const bool own = staffFilter.isEmpty() || textOf(tab.value("attendant_user_id")) == staffFilter;
        // A table is listed for either of two reasons: it is the seller's own and falls in the
        // period, or the seller took money on it in the period. A colleague's table opened last
        // week but paid to this seller today is therefore included.
        if (!(own && inPeriod(tab)) && tookMoneyOn.count(id) == 0)
            continue;
        const QString status = textOf(tab.value("payment_status"));
        // Closing and paying are separate states, so this comes from the status and not from the
        // payment status.
        const bool closed = textOf(tab.value("status")) == QLatin1String("closed");
        QJsonObject row{{"id", tab.value("id")},
                        {"label", tab.value("label")},
                        {"attendant_name", tab.value("attendant_name")},
                        {"payment_status", status},
                        {"balance", tab.value("balance")},
                        {"total_amount", tab.value("total_amount")},
                        {"completed", closed},
                        {"given_count", tab.value("given_count")},
                        {"waiting_count", tab.value("waiting_count")},
                        {"created_at", tab.value("created_at")},
                        {"updated_at", tab.value("updated_at")}};
        t.all.append(row);
        if (status == QLatin1String("paid"))
            t.paid.append(row);
        else if (status != QLatin1String("cleared"))
            t.unpaid.append(row);
        t.completed += closed ? 1 : 0;
        // A table without takings in the period has no entry yet; the lookup creates one at zero,
        // and the sum stays as it was.
        t.paidTotal += takenOn[id];
        if (status != QLatin1String("paid") && status != QLatin1String("cleared"))
            t.unpaidBalance += numberOf(tab.value("balance"));
        t.givenItems += tab.value("given_count").toInt();
        t.byAttendant[textOf(tab.value("attendant_name"))] += 1;
    }
    return t;
}

Reply mySales(DemoCall &call)
{
    const int offset = offsetMinutesOf(call.query);
    // The lambda below names first and last again in its capture list because C++17 does not let a
    // lambda capture structured bindings directly.
    const auto [first, last] = periodDays(call.query);
    const auto inPeriod = [&, first = first, last = last](const QJsonObject &record) {
        return madeWithin(record, first, last, offset);
    };
    // This choice steers the rest of the method: who may be asked about, whose name heads the
    // answer, and whether the team lists are added.
    const bool overview = managesTeam(*call.member);
    const bool counter = call.member->role == QLatin1String("counter");
    // Only an owner or manager can choose a person through the query, and choosing none leaves the
    // filter empty, which means everyone. Anyone else gets their own id here, whatever
    // staff_user_id they send.
    const QString staffFilter = overview ? call.query.queryItemValue("staff_user_id") : call.user->id;
    // The same test serves sales and payments, so both sides of the answer cover the same people
    // and days.
    const auto counted = [&](const QJsonObject &record) {
        const QString by = textOf(record.value("recorded_by_user_id"));
        return inPeriod(record) && (staffFilter.isEmpty() || by == staffFilter);
    };

    // Starts with the names of the catalogue and is filled up below with names found on the sale
    // lines.
    std::map<QString, QString> productNames;
    for (const QJsonObject &product : call.records(kProducts))
        productNames[textOf(product.value("id"))] = textOf(product.value("name"));

    QJsonArray recent;
    double total = 0;
    double items = 0;
    // Keyed by name and not by user id, since table orders bring only the attendant's name. Sales,
    // payments and tables of one person meet in one row this way; two people with the same name
    // would share it.
    std::map<QString, QJsonObject> team;
    // Keyed by seller and product, so the same product sold by two people gives two rows.
    std::map<std::pair<QString, QString>, QJsonObject> products;
    // This is a copy, so reversing and sorting it leaves the order of the stored sales alone.
    std::vector<QJsonObject> sales = keptSales(call);
    // Newest first; of two made at the same moment, the one kept last.
    std::reverse(sales.begin(), sales.end());
    // The sort has to be stable: the reversal above settles the order of sales with equal times,
    // and an unstable sort could undo it. Times are parsed before they are compared, so differing
    // text forms don't affect the order.
    std::stable_sort(sales.begin(), sales.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return QDateTime::fromString(textOf(a.value("created_at")), Qt::ISODate)
               > QDateTime::fromString(textOf(b.value("created_at")), Qt::ISODate);
    });
    // Payments taken on tables are money received, listed with the tables.
    std::vector<QJsonObject> takings;
    for (const QJsonObject &sale : sales) {
        if (!counted(sale))
            continue;
        // A table taking is set aside before any sales figure is touched. It enters the answer
        // later as a payment received and through the table orders, so it isn't counted as a sale
        // too.
        if (isTableTaking(sale)) {
            takings.push_back(sale);
            continue;
        }
        const QString by = textOf(sale.value("recorded_by_user_id"));
        const QString seller = userName(call, by);
        QJsonArray lines;
        double quantity = 0;
        for (const QJsonValue &value : sale.value("items").toArray()) {
            QJsonObject line = value.toObject();
            const QString productId = textOf(line.value("product_id"));
            // The catalogue's name wins; the name on the line is used only for an id the catalogue
            // doesn't hold.
            if (productNames.count(productId) == 0 && !textOf(line.value("name")).isEmpty())
                productNames[productId] = textOf(line.value("name")); // a service sold
            line.insert("product_name", productNames[productId]);
            lines.append(line);
            quantity += numberOf(line.value("quantity"));
            // The first line for a seller and product creates an empty row, and later lines add to
            // it. Two lines of sugar, 2 and then 1 at 3500, end as quantity 3 and total 10,500.
            QJsonObject &product = products[{seller, productId}];
            product.insert("product_name", productNames[productId]);
            product.insert("seller_name", seller);
            product.insert("quantity", numberOf(product.value("quantity")) + numberOf(line.value("quantity")));
            product.insert("total", numberOf(product.value("total"))
                                        + numberOf(line.value("quantity")) * numberOf(line.value("unit_price")));
        }
        recent.append(QJsonObject{{"id", sale.value("id")},
                                  {"receipt_number", sale.value("receipt_number")},
                                  {"total", sale.value("total")},
                                  {"created_at", sale.value("created_at")},
                                  {"items", lines},
                                  {"item_count", quantity},
                                  {"recorded_by", seller},
                                  {"payment_method", sale.value("payment_method")}});
        // The sales total uses the figure stored on each sale, while the product rows multiply
        // quantity by unit price, so the two need not agree when a sale's total differs from the
        // sum of its lines.
        total += numberOf(sale.value("total"));
        items += quantity;
        QJsonObject &member = team[seller];
        member.insert("name", seller);
        member.insert("sales_count", member.value("sales_count").toInt() + 1);
        member.insert("sales_total", numberOf(member.value("sales_total")) + numberOf(sale.value("total")));
        member.insert("items_sold", numberOf(member.value("items_sold")) + quantity);
    }

    QJsonArray payments;
    double received = 0;
    std::map<QString, double> byMethod;
    // Books one payment in four places at once: the list, the sum received, the sum by method and
    // the taker's team row. The amount is passed separately because table takings keep it under
    // total and other payments under amount.
    const auto receive = [&](const QJsonObject &payment, const QJsonValue &amount) {
        const QString taker = userName(call, textOf(payment.value("recorded_by_user_id")));
        QJsonObject row{{"id", payment.value("id")},
                        {"label", payment.value("label")},
                        {"payment_method", payment.value("payment_method")},
                        {"amount", amount},
                        {"recorded_by", taker},
                        {"created_at", payment.value("created_at")}};
        // These two fields are copied only when the record has them, so the other rows lack the
        // key instead of carrying an empty value.
        for (const char *key : {"attendant_name", "debt_id"}) {
            if (payment.contains(QLatin1String(key)))
                row.insert(QLatin1String(key), payment.value(QLatin1String(key)));
        }
        payments.append(row);
        received += numberOf(amount);
        byMethod[textOf(payment.value("payment_method"))] += numberOf(amount);
        // Someone who took money but sold nothing gets a team row here for the first time.
        QJsonObject &member = team[taker];
        member.insert("name", taker);
        member.insert("amount_received", numberOf(member.value("amount_received")) + numberOf(amount));
    };
    // The takings passed the test of person and period in the loop over the sales, so they are not
    // tested again; the other payments are tested in the next loop.
    for (const QJsonObject &taking : takings)
        receive(taking, taking.value("total"));
    for (const QJsonObject &payment : call.records(kSalePayments)) {
        if (counted(payment))
            receive(payment, payment.value("amount"));
    }
    // Newest first, as the sales.
    std::vector<QJsonValue> paymentRows(payments.begin(), payments.end());
    // Takings and payments were appended one group after the other, so they are put into one order
    // by time here. On equal times the stable sort leaves the takings first.
    std::stable_sort(paymentRows.begin(), paymentRows.end(), [](const QJsonValue &a, const QJsonValue &b) {
        return QDateTime::fromString(textOf(a.toObject().value("created_at")), Qt::ISODate)
               > QDateTime::fromString(textOf(b.toObject().value("created_at")), Qt::ISODate);
    });
    payments = QJsonArray();
    for (const QJsonValue &row : paymentRows)
        payments.append(row);
    // The methods come in the order of their names, as the map keeps them, and not by size.
    QJsonArray methods;
    for (const auto &[method, sum] : byMethod)
        methods.append(QJsonObject{{"method", method}, {"total", sum}});

    // The tables of the period: the seller's own (as attendant) or the ones
    // they took money on; every table in the business overview.
    const TableOrders tables = tableOrders(call, takings, staffFilter, inPeriod);
    // Adds the number of tables to the rows built from sales and payments; an attendant with
    // neither gets a row of their own.
    for (const auto &[attendant, count] : tables.byAttendant) {
        QJsonObject &member = team[attendant];
        member.insert("name", attendant);
        member.insert("table_orders_count", count);
    }

    // Table takings are not in this count. Sales of 7,000 and 17,000 alone give a count of 2 and
    // an average of 12,000; with no sales the average is set to 0 instead of dividing by zero.
    const qsizetype count = recent.size();
    QJsonObject answer{
        {"summary", QJsonObject{{"sales_total", total},
                                {"sales_count", count},
                                {"items_sold", items},
                                {"average_sale", count > 0 ? total / double(count) : 0.0},
                                {"amount_received", money(received)},
                                {"payments_received_count", payments.size()},
                                {"table_orders_count", tables.all.size()},
                                {"table_completed_count", tables.completed},
                                {"table_paid_count", tables.paid.size()},
                                {"table_unpaid_count", tables.unpaid.size()},
                                {"table_paid_total", money(tables.paidTotal)},
                                {"table_unpaid_balance", money(tables.unpaidBalance)},
                                {"table_given_items", tables.givenItems}}},
        {"recent_sales", recent},
        {"payments_received", payments},
        {"received_by_method", methods},
        {"service_orders", tables.all},
        {"service_orders_paid", tables.paid},
        {"service_orders_unpaid", tables.unpaid},
        {"seller_name", overview && staffFilter.isEmpty() ? call.business->name : userName(call, staffFilter)},
        {"start_date", first.toString(Qt::ISODate)},
        {"end_date", last.toString(Qt::ISODate)},
        {"is_business_overview", overview},
        {"is_counter_view", counter},
    };
    // Ranked lists come largest first.
    const auto largestFirst = [](std::vector<QJsonObject> rows, const char *field) {
        // The rows are passed by value, so the sort works on a copy. Equal figures keep the order
        // of the map they came from: by seller and product id for products, by name for the team.
        std::stable_sort(rows.begin(), rows.end(), [field](const QJsonObject &a, const QJsonObject &b) {
            return numberOf(a.value(QLatin1String(field))) > numberOf(b.value(QLatin1String(field)));
        });
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out.append(row);
        return out;
    };
    std::vector<QJsonObject> productList;
    for (const auto &entry : products)
        productList.push_back(entry.second);
    const QJsonArray productRows = largestFirst(productList, "total");
    answer.insert("products_by_person", productRows);
    if (overview) {
        // Every member of the business is offered, also one without sales, and the user_id is what
        // comes back as staff_user_id to narrow the overview. Callers without the overview get
        // neither this list nor the team's sales.
        QJsonArray options;
        for (const Member &member : call.business->members)
            options.append(QJsonObject{{"user_id", member.userId}, {"name", userName(call, member.userId)}});
        std::vector<QJsonObject> teamList;
        for (const auto &entry : team)
            teamList.push_back(entry.second);
        const QJsonArray teamRows = largestFirst(teamList, "sales_total");
        answer.insert("staff_options", options);
        answer.insert("team_sales", teamRows);
    }
    return jsonReply(200, answer);
}

// The sale a void names, among the recorded and the seeded sales.
QJsonObject *saleToVoid(DemoCall &call, const QString &id)
{
    // The id goes through knownId for the recorded sales, while the seeded ones are searched with
    // the id as it came. The result points into the stored list, or is null when neither list has
    // the sale.
    QJsonObject *sale = findRecord(call.records(kSales), knownId(call, id));
    return sale ? sale : findRecord(call.records(kSalesHistory), id);
}

// Describing a held void and carrying one out both ask this, so they refuse for the same reasons.
// No value means the void may go on, and the sale is then certain not to be null.
std::optional<Reply> voidRefusal(const QJsonObject *sale)
{
    if (!sale)
        return detailReply(404, QStringLiteral("Sale not found"));
    if (textOf(sale->value("status")) == QLatin1String("voided"))
        return detailReply(409, QStringLiteral("This sale was already voided."));
    return std::nullopt;
}

// What the owner reviews of a held void.
std::optional<Reply> describeVoid(DemoCall &call, QJsonObject &display)
{
    // Only reads the sale: stock and status stay as they are until voidSale runs.
    const QJsonObject *sale = saleToVoid(call, call.param(0));
    if (std::optional<Reply> refused = voidRefusal(sale))
        return refused;
    // The three keys set here are repeated as labels in the hold rule of addMySalesArea, so
    // renaming one means changing it in both places.
    display.insert("Receipt", sale->value("receipt_number"));
    display.insert("Sale total", sale->value("total"));
    display.insert("Sold by", userName(call, textOf(sale->value("recorded_by_user_id"))));
    return std::nullopt;
}

Reply voidSale(DemoCall &call)
{
    QJsonObject *sale = saleToVoid(call, call.param(0));
    // This check must come before the stock is touched. Without it, voiding a sale of 2 sugar
    // twice would put 4 back.
    if (std::optional<Reply> refused = voidRefusal(sale))
        return *refused;
    std::vector<QJsonObject> &products = call.records(kProducts);
    // Each line returns its quantity to its product: 40 in stock and 2 on the line make 42. A line
    // whose product isn't in the catalogue, such as a service or a deleted product, is passed
    // over.
    for (const QJsonValue &value : sale->value("items").toArray()) {
        const QJsonObject item = value.toObject();
        if (QJsonObject *product = findRecord(products, textOf(item.value("product_id"))))
            product->insert("rezor", numberOf(product->value("rezor")) + numberOf(item.value("quantity")));
    }
    // This mark is what voidRefusal looks for on the next attempt. The sale stays in its list with
    // its lines and total, and its pointer is still valid because nothing was added to or removed
    // from the lists since it was found.
    sale->insert("status", "voided");
    sale->insert("voided_at", serverNowUtc().toString(Qt::ISODateWithMs));
    // Its receipt (or invoice) reads void: it stands for no money taken or owed.
    if (QJsonObject *document = findRecord(call.records(kDocuments), textOf(sale->value("document_id")))) {
        // The document keeps its other fields, the total among them; just its status, paid amount
        // and balance change.
        document->insert("status", "voided");
        document->insert("amount_paid", 0);
        document->insert("balance_due", 0);
    }
    return jsonReply(200, *sale);
}

} // namespace

void addMySalesArea(DemoRouter &router)
{
    router.seed(seedHistory);
    router.get(QStringLiteral("/api/v1/reports/my-sales"), mySales);
    router.post(QStringLiteral("/api/v1/sales/{id}/void"), voidSale);
    // The method and path repeat those of the void route above, so the rule names the same
    // request. The labels at the end are the keys describeVoid fills in.
    router.hold(QStringLiteral("POST"), QStringLiteral("/api/v1/sales/{id}/void"),
                HoldRule{QStringLiteral("sales"), QStringLiteral("sales.void"), describeVoid,
                         {QStringLiteral("Sale total"), QStringLiteral("Receipt"), QStringLiteral("Sold by")}});
    // The shop's approval rules, until an area of their own serves them.
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/approval-settings"), [](DemoCall &call) {
        // Before any rules were saved, the answer is an empty list of actions, so a reader finds
        // the same shape either way.
        const std::vector<QJsonObject> &kept = call.records(kApprovalSettings);
        return jsonReply(200, kept.empty() ? QJsonObject{{"actions", QJsonArray()}} : kept.front());
    });
    router.standIn(QStringLiteral("PUT"), QStringLiteral("/api/v1/approval-settings"), [](DemoCall &call) {
        // Narrower than the team overview: a manager sees the whole business but can't change
        // these rules.
        if (!isOwner(*call.member))
            return detailReply(403, QStringLiteral("Only the owner changes the approval rules"));
        // Only the actions are taken from the body, and a missing or wrongly typed value becomes
        // an empty array.
        const QJsonObject settings{{"actions", call.bodyObject().value("actions").toArray()}};
        // Saving replaces the whole list with one record, which is why reading can simply take the
        // first.
        call.records(kApprovalSettings) = {settings};
        return jsonReply(200, settings);
    });
}

} // namespace kivo::test::demo
