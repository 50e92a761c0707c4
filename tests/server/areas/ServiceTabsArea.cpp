// Service tabs: a few open tables of the demo shop with the public order link
// a waiter shows as a QR code, and the demo bar ("Demo Bar") with its drinks
// and food, two counter stations, a waiter (the demo cashier), a counter
// login and a few tables with their lines. Tables are opened, listed, read,
// closed; lines are cancelled, changed and marked given; the owner clears an
// unpaid table; a table opened offline arrives by the sync push.

#include "server/DemoFigures.h"
#include "server/DemoRouter.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace kivo::test::demo {

namespace {


// The given minutes before now, within the demo businesses' own day (UTC+3):
// in the first hour after their midnight the times shrink in proportion, so
// the tables seeded for today stay in today's list at any hour, in order.
QString minutesAgoToday(const QDateTime &now, int minutes)
{
    // Example: at 00:30 local time 1800 seconds have passed, so 50 minutes becomes 1800 x 50 / 60
    // = 1500 seconds and 20 minutes becomes 600, giving 00:05 and 00:20. From 01:00 on the plain
    // minutes are the smaller value and apply unchanged. This holds for up to 60 minutes; a larger
    // number could reach back past midnight.
    const qint64 sinceMidnight = (now.toSecsSinceEpoch() + 3 * 3600) % 86400;
    const qint64 back = std::min<qint64>(qint64(minutes) * 60, sinceMidnight * minutes / 60);
    return isoUtc(now.addSecs(-back));
}

// An unknown user gives an empty name rather than an error, so a table can still be opened for an
// attendant id the store does not have.
QString userName(DemoStore &store, const QString &userId)
{
    const User *user = store.userById(userId);
    return user ? user->fullName : QString();
}

// Totals, counts and payment state worked out from the lines and payments.
void recompute(QJsonObject &tab)
{
    // Cancelled lines stay in the array but count for nothing. Pending lines are owed just like
    // given ones: 2 lagers pending at 3000 and 1 chips given at 4000 make a total of 10000, with
    // one line given and one waiting.
    double total = 0;
    int given = 0;
    int waiting = 0;
    for (const QJsonValue &value : tab.value("lines").toArray()) {
        const QJsonObject line = value.toObject();
        const QString status = textOf(line.value("line_status"));
        if (status == QLatin1String("cancelled"))
            continue;
        total += numberOf(line.value("line_total"));
        if (status == QLatin1String("given"))
            ++given;
        else if (status == QLatin1String("pending"))
            ++waiting;
    }
    double paid = 0;
    for (const QJsonValue &value : tab.value("payments").toArray())
        paid += numberOf(value.toObject().value("amount"));
    tab.insert("total_amount", total);
    tab.insert("amount_paid", paid);
    // Never below zero, so a table whose lines were cancelled after a payment shows nothing owed
    // rather than a negative balance.
    tab.insert("balance", std::max(0.0, total - paid));
    tab.insert("given_count", given);
    tab.insert("waiting_count", waiting);
    // "cleared" is a decision of the owner and cannot be worked out from lines and payments, so it
    // must survive. The figures above are still refreshed, but the status and lock are left alone.
    if (textOf(tab.value("payment_status")) == QLatin1String("cleared"))
        return;
    QString status = QStringLiteral("unpaid");
    // Something must have been paid, or a new table with total 0 and paid 0 would count as paid
    // and lock at once. The margin of 0.001 forgives rounding in the sums. With 1000 paid of 3000
    // the status is "partially_paid" and the balance 2000.
    if (paid > 0 && paid + 0.001 >= total)
        status = QStringLiteral("paid");
    else if (paid > 0)
        status = QStringLiteral("partially_paid");
    tab.insert("payment_status", status);
    // The lock is only ever set here, not taken back. Because cancelling or reducing a line also
    // ends in recompute, a lower total can lock a partly paid table.
    if (status == QLatin1String("paid"))
        tab.insert("is_locked", true);
}

// Builds a seeded line with the product's name and price copied in, so a later change to the
// product does not alter the line. A given line gets its creation time as given_at and the counter
// login as the giver.
QJsonObject lineRow(const QString &id, const QString &tabId, const QJsonObject &product, double quantity,
                    const QString &status, const QJsonObject &counter, const QString &at)
{
    const double price = numberOf(product.value("selling_price"));
    QJsonObject line{{"id", id},
                     {"tab_id", tabId},
                     {"product_id", product.value("id")},
                     {"product_name", product.value("name")},
                     {"quantity", quantity},
                     {"unit_price", price},
                     {"line_total", quantity * price},
                     {"line_status", status},
                     {"target_counter_id", counter.value("id")},
                     {"target_counter_name", counter.value("name")},
                     {"created_at", at}};
    if (status == QLatin1String("given")) {
        line.insert("given_at", at);
        line.insert("given_by", QString::fromLatin1(kDemoCounterUserId));
    }
    return line;
}

// The common shape of a bar table, used for the seeds and by openTab. It has no totals or counts
// yet, so callers add lines and payments and then run recompute before storing it. The view token
// follows from the id, which keeps seeded links the same on each start.
QJsonObject tabRow(const QString &id, const QString &label, const QString &attendant, const QString &attendantName,
                   const QString &at)
{
    return QJsonObject{{"id", id},
                       {"label", label},
                       {"status", "open"},
                       {"payment_status", "unpaid"},
                       {"is_locked", false},
                       {"attendant_user_id", attendant},
                       {"attendant_name", attendantName},
                       {"lines", QJsonArray()},
                       {"payments", QJsonArray()},
                       {"created_at", at},
                       {"updated_at", at},
                       {"view_token", QStringLiteral("vt") + id}};
}

// These rows have "table_label" and no "label". That difference is what listTabs and
// unpaidTablesFigures use to leave them out, so adding a "label" here would make them appear as
// bar tables.
void seedShopTabs(DemoStore &store)
{
    std::vector<QJsonObject> &tabs = store.records(QString::fromLatin1(kDemoBusinessId), kServiceTabs);
    tabs.push_back(QJsonObject{{"id", "tab_demo_1"}, {"table_label", "Table 1"}, {"status", "open"}, {"view_token", "vt7Qm2demo1"}});
    tabs.push_back(QJsonObject{{"id", "tab_demo_2"}, {"table_label", "Table 2"}, {"status", "open"}, {"view_token", "vt9Kx4demo2"}});
}

// Seeds the bar in order of need: users before the members that name them, products and counters
// before the lines that copy from them. The tables come last, as finished copies.
void seedBar(DemoStore &store)
{
    const QString barId = QString::fromLatin1(kDemoBarId);
    const QString owner = QString::fromLatin1(kDemoOwnerUserId);
    const QString waiter = QString::fromLatin1(kDemoStaffUserId);
    const QString counterUser = QString::fromLatin1(kDemoCounterUserId);
    if (!store.userById(counterUser))
        store.addUser(counterUser, QStringLiteral("Neema Counter"), QString::fromLatin1(kDemoCounterLogin.identifier),
                      QStringLiteral("+255712000003"), QString::fromLatin1(kDemoCounterLogin.password));
    Business &bar = store.addBusiness(barId, QString::fromLatin1(kDemoBarName), QStringLiteral("bar"), QStringLiteral("TZS"),
                                      QStringLiteral("TZ"), QStringLiteral("Africa/Dar_es_Salaam"));
    // The three members cover the different rights: the owner has the wildcard, the waiter works
    // with tables and own sales, and the counter login has the counter permission alone.
    bar.members.push_back({owner, QStringLiteral("owner"), {QStringLiteral("*")}});
    bar.members.push_back({waiter, QStringLiteral("staff"), {QStringLiteral("service_tabs"), QStringLiteral("my_sales")}});
    bar.members.push_back({counterUser, QStringLiteral("staff"), {QStringLiteral("service_counter")}});

    const auto product = [](const char *id, const char *name, const char *category, double price, double cost, double rezor) {
        return QJsonObject{{"id", id}, {"name", name}, {"category_id", category}, {"selling_price", price},
                           {"cost_price", cost}, {"rezor", rezor}, {"low_rezor_threshold", 5},
                           {"low_rezor_threshold_type", "number"}, {"is_active", true}};
    };
    const QJsonObject lager = product("bp_lager", "Safari Lager 500 ml", "c_drinks", 3000, 2200, 96);
    const QJsonObject soda = product("bp_soda", "Soda 350 ml", "c_drinks", 1000, 700, 48);
    const QJsonObject water = product("bp_water", "Drinking water 500 ml", "c_drinks", 700, 400, 60);
    const QJsonObject chips = product("bp_chips", "Chips mayai", "c_food", 4000, 2500, 30);
    const QJsonObject chicken = product("bp_chicken", "Grilled chicken quarter", "c_food", 8000, 5000, 20);
    bar.records[QStringLiteral("products")] = {lager, soda, water, chips, chicken};

    const QJsonObject mainBar{{"id", "ctr_main_bar"}, {"name", "Main Bar"}, {"is_active", true}};
    const QJsonObject kitchen{{"id", "ctr_kitchen"}, {"name", "Kitchen"}, {"is_active", true}};
    bar.records[kCounters] = {mainBar, kitchen};

    // Tables of today: two open (one waiting at the counter), one paid and closed.
    const QDateTime now = serverNowUtc();
    const QString earlier = minutesAgoToday(now, 50);
    const QString recent = minutesAgoToday(now, 20);
    const QString waiterName = userName(store, waiter);

    // Table 1 owes 10000 with the lagers still pending, so it can neither be closed nor asked to
    // pay until the counter gives them or the line is cancelled.
    QJsonObject table1 = tabRow(QStringLiteral("tab_bar_1"), QStringLiteral("Table 1"), waiter, waiterName, recent);
    table1.insert("payment_intent", "pay_later");
    table1.insert("payment_intent_label", "Not paid");
    table1.insert("lines", QJsonArray{lineRow("tl_bar_1a", "tab_bar_1", lager, 2, "pending", mainBar, recent),
                                      lineRow("tl_bar_1b", "tab_bar_1", chips, 1, "given", kitchen, recent)});
    recompute(table1);

    // Three sodas make 3000 and 1000 is paid, so recompute leaves it "partially_paid" with 2000
    // owed and nothing waiting.
    QJsonObject table2 = tabRow(QStringLiteral("tab_bar_2"), QStringLiteral("Table 2"), waiter, waiterName, earlier);
    table2.insert("payment_intent", "cash");
    table2.insert("lines", QJsonArray{lineRow("tl_bar_2a", "tab_bar_2", soda, 3, "given", mainBar, earlier)});
    table2.insert("payments", QJsonArray{QJsonObject{{"id", "tp_bar_2a"}, {"tab_id", "tab_bar_2"}, {"amount", 1000},
                                                     {"payment_method", "cash"}, {"created_at", earlier}}});
    recompute(table2);

    // The payment of 8000 covers the one line, so recompute marks the table paid and locked. Its
    // attendant is the owner, so it is missing from the waiter's own list unless scope=all is
    // asked for.
    QJsonObject vip = tabRow(QStringLiteral("tab_bar_3"), QStringLiteral("VIP"), owner, userName(store, owner), earlier);
    vip.insert("lines", QJsonArray{lineRow("tl_bar_3a", "tab_bar_3", chicken, 1, "given", kitchen, earlier)});
    vip.insert("payments", QJsonArray{QJsonObject{{"id", "tp_bar_3a"}, {"tab_id", "tab_bar_3"}, {"amount", 8000},
                                                  {"payment_method", "cash"}, {"created_at", earlier}}});
    vip.insert("status", "closed");
    recompute(vip);

    bar.records[kServiceTabs] = {table1, table2, vip};
}

// Goes by the last update and falls back to the creation time, so a table opened yesterday and
// changed today belongs to today. Without a period, or with a time that cannot be read, the table
// is kept rather than hidden.
bool inQueryPeriod(const QJsonObject &tab, const QUrlQuery &query)
{
    if (query.queryItemValue("period").isEmpty())
        return true;
    const auto [first, last] = periodDays(query);
    const int offsetSeconds = query.queryItemValue("utc_offset_minutes").toInt() * 60;
    QString at = textOf(tab.value("updated_at"));
    if (at.isEmpty())
        at = textOf(tab.value("created_at"));
    const QDateTime time = QDateTime::fromString(at, Qt::ISODate);
    if (!time.isValid())
        return true;
    // The day is taken on the caller's clock: with an offset of 180 minutes, 22:30 UTC on the 4th
    // is 01:30 on the 5th. A missing offset reads as 0, which means UTC days. Both ends of the
    // period are included.
    const QDate day = time.toUTC().addSecs(offsetSeconds).date();
    return day >= first && day <= last;
}

// Takes the tab by value, so dropping the lines for a shorter reply does not touch the stored
// table.
QJsonObject shownTab(QJsonObject tab, bool withLines)
{
    if (!withLines)
        tab.remove("lines");
    return tab;
}

// Lists the caller's own tables unless scope is exactly "all", and sends the lines unless
// include_lines is exactly "false". The filters combine, and the total counts what passed them,
// not all stored tables.
Reply listTabs(DemoCall &call)
{
    const bool mine = call.query.queryItemValue("scope") != QLatin1String("all");
    const QString status = call.query.queryItemValue("status");
    const bool withLines = call.query.queryItemValue("include_lines") != QLatin1String("false");
    QJsonArray items;
    for (const QJsonObject &tab : call.records(kServiceTabs)) {
        if (!tab.contains("label"))
            continue; // the shop's QR-only tables
        if (mine && textOf(tab.value("attendant_user_id")) != call.user->id)
            continue;
        if (!status.isEmpty() && status != QLatin1String("all") && textOf(tab.value("status")) != status)
            continue;
        if (!inQueryPeriod(tab, call.query))
            continue;
        items.append(shownTab(tab, withLines));
    }
    return jsonReply(200, QJsonObject{{"items", items}, {"total", items.size()}});
}

// Answers 201 for a new table and 200 with the stored one when the client id is already known, so
// a retry does not open a second table. The label is checked first and is needed even on a retry.
Reply openTab(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    const QString label = textOf(body.value("label")).trimmed();
    if (label.isEmpty())
        return detailReply(422, QStringLiteral("Enter a table or customer name"));
    const QString clientId = textOf(body.value("client_id")).trimmed();
    std::vector<QJsonObject> &tabs = call.records(kServiceTabs);
    // A table opened offline keeps the id the device gave it.
    if (!clientId.isEmpty()) {
        if (QJsonObject *known = findRecord(tabs, clientId))
            return jsonReply(200, *known);
    }
    QString attendant = textOf(body.value("attendant_user_id"));
    // The caller becomes the attendant unless the request names another, which decides whose
    // default list the table appears in.
    if (attendant.isEmpty())
        attendant = call.user->id;
    const QString now = nowIso();
    QJsonObject tab = tabRow(clientId.isEmpty() ? newId(QStringLiteral("tab_")) : clientId, label, attendant,
                             userName(call.store, attendant), now);
    tab.insert("client_id", clientId);
    // Replaces the token tabRow derived from the id, so the public link of a newly opened table
    // cannot be worked out from its id.
    tab.insert("view_token", randomHex(6));
    recompute(tab);
    // Appending can move the records in memory, so pointers from findRecord or findLine must not
    // be kept across this call.
    tabs.push_back(tab);
    return jsonReply(201, tab);
}

Reply readTab(DemoCall &call)
{
    const QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
    if (!tab)
        return detailReply(404, QStringLiteral("Tab not found"));
    return jsonReply(200, *tab);
}

// Only waiting lines stop a close; the balance is not looked at. A table closed with money owed
// keeps its payment status and still appears in unpaidTablesFigures.
Reply closeTab(DemoCall &call)
{
    QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
    if (!tab)
        return detailReply(404, QStringLiteral("Tab not found"));
    if (numberOf(tab->value("waiting_count")) > 0)
        return detailReply(409, QStringLiteral("Give or cancel waiting items before closing"));
    tab->insert("status", "closed");
    tab->insert("updated_at", nowIso());
    return jsonReply(200, *tab);
}

// The owner check comes before the lookup, so other members get 403 whether or not the table
// exists. Lines, payments and balance stay as they were; the "cleared" status is what takes the
// table off the unpaid list, and the lock stops further line changes.
Reply clearUnpaid(DemoCall &call)
{
    if (!isOwner(*call.member))
        return detailReply(403, QStringLiteral("Only the owner can clear an unpaid table"));
    QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
    if (!tab)
        return detailReply(404, QStringLiteral("Tab not found"));
    tab->insert("payment_status", "cleared");
    tab->insert("is_locked", true);
    // With no note in the body the value is undefined, and inserting that into a QJsonObject
    // removes the key instead of storing an empty one.
    tab->insert("cleared_note", call.bodyObject().value("note"));
    tab->insert("updated_at", nowIso());
    return jsonReply(200, *tab);
}

// The tab holding a line, and the line's place in it.
struct FoundLine {
    // Points into the business's stored records and is null when no line matched. It holds only
    // while no table is added or removed, so use it within the same request.
    QJsonObject *tab = nullptr;
    qsizetype index = -1;
};

// Line routes carry no tab id, so each table of the business is searched in turn and the first
// match wins. Tables without a "lines" key read as an empty array and are passed over.
FoundLine findLine(DemoCall &call, const QString &lineId)
{
    for (QJsonObject &tab : call.records(kServiceTabs)) {
        const QJsonArray lines = tab.value("lines").toArray();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (textOf(lines.at(i).toObject().value("id")) == lineId)
                return FoundLine{&tab, i};
        }
    }
    return {};
}

// QJsonObject hands out arrays by value, so the changed line must be put into a copy and the whole
// array written back. Running recompute here means that cancelling, changing and giving a line all
// leave the totals right.
void replaceLine(QJsonObject &tab, qsizetype index, const QJsonObject &line)
{
    QJsonArray lines = tab.value("lines").toArray();
    lines.replace(index, line);
    tab.insert("lines", lines);
    tab.insert("updated_at", nowIso());
    recompute(tab);
}

// Covers cleared tables through the flag and paid ones through either test. Keep it the same as
// tabIsLocked in ServiceTabOrdersArea.cpp.
bool lockedTab(const QJsonObject &tab)
{
    return tab.value("is_locked").toBool() || textOf(tab.value("payment_status")) == QLatin1String("paid");
}

// The line is kept with the status "cancelled" so it can still be shown, while recompute leaves it
// out of the total and the waiting count. Cancelling the last pending line is thus one way to make
// a table ready to close.
Reply cancelLine(DemoCall &call)
{
    const FoundLine found = findLine(call, call.param(0));
    if (!found.tab)
        return detailReply(404, QStringLiteral("Line not found"));
    if (lockedTab(*found.tab))
        return detailReply(409, QStringLiteral("This order is paid and locked."));
    QJsonObject line = found.tab->value("lines").toArray().at(found.index).toObject();
    line.insert("line_status", "cancelled");
    replaceLine(*found.tab, found.index, line);
    return jsonReply(200, line);
}

Reply changeLine(DemoCall &call)
{
    const FoundLine found = findLine(call, call.param(0));
    if (!found.tab)
        return detailReply(404, QStringLiteral("Line not found"));
    if (lockedTab(*found.tab))
        return detailReply(409, QStringLiteral("This order is paid and locked."));
    const QJsonValue quantity = call.bodyObject().value("quantity");
    // The value must be a JSON number; a text such as "2" is refused, as are zero and negative
    // numbers. Removing a line is done by cancelling it, not by a quantity of 0.
    if (!quantity.isDouble() || !(quantity.toDouble() > 0))
        return detailReply(422, QStringLiteral("Enter a quantity greater than zero."));
    QJsonObject line = found.tab->value("lines").toArray().at(found.index).toObject();
    if (textOf(line.value("line_status")) == QLatin1String("cancelled"))
        return detailReply(409, QStringLiteral("This line is cancelled"));
    line.insert("quantity", quantity.toDouble());
    // recompute adds up the stored line_total, so it must change along with the quantity: from 2
    // to 3 at 3000 it goes from 6000 to 9000. The unit price stays the one the line was made with.
    line.insert("line_total", quantity.toDouble() * numberOf(line.value("unit_price")));
    replaceLine(*found.tab, found.index, line);
    return jsonReply(200, line);
}

// The lines may belong to different tables. Unknown ids, locked tables and lines that are not
// pending are skipped without an error, so "updated" can be smaller than the number of ids sent.
Reply markGiven(DemoCall &call)
{
    const QJsonArray ids = call.bodyObject().value("line_ids").toArray();
    int updated = 0;
    for (const QJsonValue &id : ids) {
        // Looked up again for each id, so an id listed twice is seen as already given the second
        // time and is counted once.
        const FoundLine found = findLine(call, textOf(id));
        if (!found.tab || lockedTab(*found.tab))
            continue;
        QJsonObject line = found.tab->value("lines").toArray().at(found.index).toObject();
        if (textOf(line.value("line_status")) != QLatin1String("pending"))
            continue;
        line.insert("line_status", "given");
        line.insert("given_at", nowIso());
        line.insert("given_by", call.user->id);
        replaceLine(*found.tab, found.index, line);
        ++updated;
    }
    // The 409 means nothing changed at all. The push handler for lines in ServiceTabOrdersArea.cpp
    // relies on this code to treat a repeated mark_given as applied.
    if (updated == 0)
        return detailReply(409, QStringLiteral("No waiting lines to give"));
    return jsonReply(200, QJsonObject{{"updated", updated}});
}

} // namespace

// Totals, counts and payment state of a table worked out again from its
// lines and payments (the table orders area changes lines and payments too).
void recomputeServiceTab(QJsonObject &tab) { recompute(tab); }

// The unpaid tables the bar's home dashboard lists (DashboardArea adds them
// to its figures): tables with something owed that are neither paid nor
// cleared. Empty for a business without tables.
QJsonObject unpaidTablesFigures(DemoCall &call)
{
    double owed = 0;
    QJsonArray orders;
    bool hasTables = false;
    for (const QJsonObject &tab : call.records(kServiceTabs)) {
        hasTables = hasTables || tab.contains("label");
        const QString status = textOf(tab.value("payment_status"));
        const double balance = numberOf(tab.value("balance"));
        // The balance alone is not enough: a cleared table keeps its balance, and a table counted
        // as paid within the rounding margin may still show a tiny one. For the seeded bar this
        // leaves Table 1 with 10000 and Table 2 with 2000, so 12000 is owed in two orders.
        if (!tab.contains("label") || balance <= 0 || status == QLatin1String("paid") || status == QLatin1String("cleared"))
            continue;
        owed += balance;
        orders.append(QJsonObject{{"id", tab.value("id")},
                                  {"label", tab.value("label")},
                                  {"attendant_name", tab.value("attendant_name")},
                                  {"payment_status", status},
                                  {"balance", balance}});
    }
    // A business with tables but no debts still gets its figures, with 0 and an empty list.
    if (!hasTables)
        return {}; // a business without tables shows no such card
    return QJsonObject{{"outstanding_table_unpaid", owed}, {"outstanding_table_unpaid_orders", orders}};
}

// Registers the seeds, the routes and the push handler for whole tables. Adding lines, counter
// approval and payment requests are registered by addServiceTabOrdersArea.
void addServiceTabsArea(DemoRouter &router)
{
    router.seed(seedShopTabs);
    router.seed(seedBar);

    // The public read-only page of a tab, as a path on this server.
    router.get(QStringLiteral("/api/v1/service-tabs/{id}/view-link"), [](DemoCall &call) {
        // Works for the shop's QR tables and the bar's alike, since both carry a view_token. The
        // reply holds only a path, so the client puts its own server address in front.
        const QJsonObject *tab = findRecord(call.records(kServiceTabs), call.param(0));
        if (!tab)
            return detailReply(404, QStringLiteral("Tab not found"));
        const QString token = textOf(tab->value(QStringLiteral("view_token")));
        return jsonReply(200, QJsonObject{{"path", QStringLiteral("/api/v1/public/service-tabs/view/") + token},
                                          {"token", token}});
    });

    router.get(QStringLiteral("/api/v1/service-tabs"), listTabs);
    router.post(QStringLiteral("/api/v1/service-tabs"), openTab);
    router.get(QStringLiteral("/api/v1/service-tabs/{id}"), readTab);
    router.post(QStringLiteral("/api/v1/service-tabs/{id}/close"), closeTab);
    router.post(QStringLiteral("/api/v1/service-tabs/{id}/clear-unpaid"), clearUnpaid);
    router.post(QStringLiteral("/api/v1/service-tabs/lines/mark-given"), markGiven);
    router.post(QStringLiteral("/api/v1/service-tabs/lines/{id}/cancel"), cancelLine);
    router.patch(QStringLiteral("/api/v1/service-tabs/lines/{id}"), changeLine);
    router.get(QStringLiteral("/api/v1/service-counters"),
               [](DemoCall &call) { return jsonReply(200, call.records(kCounters)); });

    // A table opened offline.
    router.onPushed(QStringLiteral("service_tab"), [](DemoCall &call, const PushedOperation &op) {
        // Goes to a route of the table orders area, so that area has to be registered too. Its 409
        // for items still waiting is passed back as it is, because the request was not applied.
        if (op.action == QLatin1String("request_payment"))
            return call.forward(QStringLiteral("POST"),
                                QStringLiteral("/api/v1/service-tabs/") + textOf(op.payload.value("tab_id"))
                                    + QStringLiteral("/request-payment"),
                                QJsonObject());
        if (op.action != QLatin1String("create"))
            return detailReply(422, QStringLiteral("Unknown table action"));
        QJsonObject body = op.payload;
        // Without a client id openTab would make a new id on each push. Using the entity id keeps
        // the device's id for the table, so later pushed lines and payments find it and a repeated
        // push returns the same table.
        if (textOf(body.value("client_id")).isEmpty())
            body.insert("client_id", op.entityId);
        return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/service-tabs"), body);
    });
}

} // namespace kivo::test::demo
