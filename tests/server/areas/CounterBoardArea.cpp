// The counter's side of the bar's tables: the three boards of the counter
// (tables waiting for items, tables paid in a period, tables given but not
// paid, with their waiters), the waiting lines of older servers, the
// counter stations being added and changed, the team's members, and lines
// given offline arriving by the sync push.

#include "server/DemoFigures.h"
#include "server/DemoRouter.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace kivo::test::demo {

namespace {


// Keeps the lines in the order they have in the tab. The result is empty when none has the status,
// and the waiting and unpaid boards use that to leave the tab out.
QJsonArray linesWithStatus(const QJsonObject &tab, const QString &status)
{
    QJsonArray kept;
    for (const QJsonValue &value : tab.value("lines").toArray()) {
        if (textOf(value.toObject().value("line_status")) == status)
            kept.append(value);
    }
    return kept;
}

// The stations the lines were sent to, in order of first mention.
QJsonArray departmentsOf(const QJsonArray &lines)
{
    // A list and not a set, because the order matters: lines for Kitchen, Bar and Kitchen give
    // Kitchen, Bar. Lines that name no station are passed over.
    QStringList names;
    for (const QJsonValue &value : lines) {
        const QString name = textOf(value.toObject().value("target_counter_name"));
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return QJsonArray::fromStringList(names);
}

// Works on a copy, so the stored tab keeps its full lines. The group's lines and departments cover
// just the lines handed in, while fields such as the balance still describe the whole tab.
QJsonObject groupOf(const QJsonObject &tab, const QJsonArray &lines)
{
    QJsonObject group = tab;
    group.insert("tab_id", tab.value("id"));
    group.insert("lines", lines);
    group.insert("departments", departmentsOf(lines));
    return group;
}

// Decides by the caller's calendar day, not the UTC day. With utc_offset_minutes at 180, a payment
// at 22:30 UTC is moved by 10800 seconds to 01:30 and belongs to the next day. Without the
// parameter the offset is 0 and the UTC day counts.
bool inPeriod(const QString &at, const QUrlQuery &query)
{
    const QDateTime time = QDateTime::fromString(at, Qt::ISODate);
    // A missing or unreadable time falls in no period, so such a payment is not counted.
    if (!time.isValid())
        return false;
    const auto [first, last] = periodDays(query);
    const QDate day = time.toUTC().addSecs(qint64(query.queryItemValue("utc_offset_minutes").toInt()) * 60).date();
    // Both ends belong to the period, so a single day is asked for with first equal to last.
    return day >= first && day <= last;
}

// Service tab records without a label are not tables, and all three boards skip them.
bool isTable(const QJsonObject &tab) { return tab.contains("label"); }

// Serves both the waiting board and the older pending-lines route, so a change to the group's
// shape reaches both.
QJsonArray waitingGroups(DemoCall &call)
{
    QJsonArray groups;
    for (const QJsonObject &tab : call.records(kServiceTabs)) {
        if (!isTable(tab) || textOf(tab.value("status")) != QLatin1String("open"))
            continue;
        const QJsonArray pending = linesWithStatus(tab, QStringLiteral("pending"));
        if (!pending.isEmpty())
            groups.append(groupOf(tab, pending));
    }
    return groups;
}

// Goes by when the payments were made, not by the tab's status, so a table paid in part is listed
// too. With 5000 received yesterday and 3000 today, asking for today gives
// amount_received_in_period 3000.
QJsonArray paidGroups(DemoCall &call)
{
    QJsonArray groups;
    for (const QJsonObject &tab : call.records(kServiceTabs)) {
        if (!isTable(tab))
            continue;
        double received = 0;
        // Kept apart from the sum, so that a table whose payments in the period add up to 0 is
        // still listed.
        bool any = false;
        for (const QJsonValue &value : tab.value("payments").toArray()) {
            const QJsonObject payment = value.toObject();
            if (!inPeriod(textOf(payment.value("created_at")), call.query))
                continue;
            any = true;
            received += numberOf(payment.value("amount"));
        }
        if (!any)
            continue;
        // Takes the lines of every status, where the other two boards narrow them to pending or
        // given.
        QJsonObject group = groupOf(tab, tab.value("lines").toArray());
        group.insert("amount_received_in_period", received);
        group.insert("received_by", QStringLiteral("Counter"));
        groups.append(group);
    }
    return groups;
}

// Builds two results in one pass: the groups, narrowed to the chosen waiter, and the waiters with
// their counts, which are not narrowed.
QJsonObject unpaidBoard(DemoCall &call)
{
    const QString chosen = call.query.queryItemValue("attendant_user_id");
    QJsonArray groups;
    // QHash keeps no dependable order, so the ids are also listed in the order they first appear
    // and the rows are built from that list.
    QStringList order;
    QHash<QString, QJsonObject> waiters;
    for (const QJsonObject &tab : call.records(kServiceTabs)) {
        const QString status = textOf(tab.value("payment_status"));
        // A positive balance is not enough: a table marked paid or cleared is left out even if its
        // balance still shows an amount.
        if (!isTable(tab) || numberOf(tab.value("balance")) <= 0 || status == QLatin1String("paid")
            || status == QLatin1String("cleared"))
            continue;
        const QJsonArray given = linesWithStatus(tab, QStringLiteral("given"));
        if (given.isEmpty())
            continue;
        const QString waiter = textOf(tab.value("attendant_user_id"));
        // A table without a waiter is counted for nobody, but it still appears among the groups
        // when no waiter is chosen.
        if (!waiter.isEmpty()) {
            if (!waiters.contains(waiter)) {
                order.append(waiter);
                waiters.insert(waiter, QJsonObject{{"user_id", waiter}, {"name", tab.value("attendant_name")}, {"unpaid_count", 0}});
            }
            // The entry exists by now, and the reference makes the new count land in the hash and
            // not in a copy.
            QJsonObject &entry = waiters[waiter];
            entry.insert("unpaid_count", entry.value("unpaid_count").toInt() + 1);
        }
        // Comes after the counting on purpose. If A has 2 unpaid tables and B has 1, choosing B
        // gives one group but still lists A with 2 and B with 1, so the choice of waiters does not
        // shrink.
        if (!chosen.isEmpty() && waiter != chosen)
            continue;
        groups.append(groupOf(tab, given));
    }
    QJsonArray waiterRows;
    for (const QString &id : order)
        waiterRows.append(waiters.value(id));
    return QJsonObject{{"groups", groups}, {"waiters", waiterRows}};
}

// The names paid and resolved lead to the same board. A missing board parameter is refused like an
// unknown one.
Reply counterBoard(DemoCall &call)
{
    const QString board = call.query.queryItemValue("board");
    if (board == QLatin1String("waiting"))
        return jsonReply(200, QJsonObject{{"groups", waitingGroups(call)}});
    if (board == QLatin1String("paid") || board == QLatin1String("resolved"))
        return jsonReply(200, QJsonObject{{"groups", paidGroups(call)}});
    if (board == QLatin1String("unpaid"))
        return jsonReply(200, unpaidBoard(call));
    return detailReply(422, QStringLiteral("Unknown board"));
}

// A station as lists show it: the assigned people with their names.
QJsonObject shownCounter(DemoCall &call, QJsonObject counter)
{
    // A user the store does not know keeps a row, with the id standing as the name, so no assigned
    // id disappears from the list.
    const auto people = [&call](const QJsonValue &ids) {
        QJsonArray rows;
        for (const QJsonValue &id : ids.toArray()) {
            const User *user = call.store.userById(textOf(id));
            rows.append(QJsonObject{{"user_id", id}, {"full_name", user ? user->fullName : textOf(id)}});
        }
        return rows;
    };
    // The rows are added beside the id lists, which stay in place as their source. saveCounter
    // stores the result, so the names kept are those at the time of saving.
    counter.insert("assigned_users", people(counter.value("assigned_user_ids")));
    counter.insert("assigned_attendants", people(counter.value("assigned_attendant_ids")));
    return counter;
}

// Serves both adding and changing: a null pointer makes a new station and answers 201, otherwise
// the station pointed to is overwritten and answered with 200.
Reply saveCounter(DemoCall &call, QJsonObject *existing)
{
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return detailReply(422, QStringLiteral("Enter the station's name"));
    // A change starts from a copy of the stored station, so its id and the fields not set below
    // survive.
    QJsonObject counter = existing ? *existing : QJsonObject{{"id", newId(QStringLiteral("ctr_"))}};
    counter.insert("name", name);
    // This flag and both lists are written on every save. A body without is_active makes the
    // station active, and one without a list empties it, so an edit has to send all three.
    counter.insert("is_active", body.contains("is_active") ? body.value("is_active").toBool() : true);
    counter.insert("assigned_user_ids", body.value("assigned_user_ids").toArray());
    counter.insert("assigned_attendant_ids", body.value("assigned_attendant_ids").toArray());
    counter = shownCounter(call, counter);
    if (existing) {
        *existing = counter;
        return jsonReply(200, counter);
    }
    call.records(kCounters).push_back(counter);
    return jsonReply(201, counter);
}

// The user's id goes out as both id and user_id, and is_active is a constant true. A member whose
// user is not found shows the id as the name.
Reply members(DemoCall &call)
{
    QJsonArray rows;
    for (const Member &member : call.business->members) {
        const User *user = call.store.userById(member.userId);
        rows.append(QJsonObject{{"id", member.userId},
                                {"user_id", member.userId},
                                {"full_name", user ? user->fullName : member.userId},
                                {"role", member.role},
                                {"permissions", QJsonArray::fromStringList(member.permissions)},
                                {"is_active", true}});
    }
    return jsonReply(200, rows);
}

} // namespace

void addCounterBoardArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/service-tabs/counter-board"), counterBoard);
    router.get(QStringLiteral("/api/v1/service-tabs/pending-lines"),
               [](DemoCall &call) { return jsonReply(200, QJsonObject{{"groups", waitingGroups(call)}}); });
    router.post(QStringLiteral("/api/v1/service-counters"), [](DemoCall &call) { return saveCounter(call, nullptr); });
    router.patch(QStringLiteral("/api/v1/service-counters/{id}"), [](DemoCall &call) {
        // The pointer leads into the stored list. saveCounter appends only when it is given null,
        // so the pointer stays good until the station is written back.
        QJsonObject *counter = findRecord(call.records(kCounters), call.param(0));
        if (!counter)
            return detailReply(404, QStringLiteral("Station not found"));
        return saveCounter(call, counter);
    });
    // The team's list belongs to the users' area; this one stands in until it exists.
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/members"), members);

    // Lines given while the counter had no connection.
    router.onPushed(QStringLiteral("service_tab_line"), QStringLiteral("mark_given"),
                    [](DemoCall &call, const PushedOperation &op) {
                        // Handed to the online route instead of changing the lines here, so both
                        // ways of giving lines follow one set of rules. Replies other than 409 go
                        // back unchanged.
                        const Reply reply = call.forward(QStringLiteral("POST"),
                                                         QStringLiteral("/api/v1/service-tabs/lines/mark-given"), op.payload);
                        // Lines already given (by someone else meanwhile) leave nothing to do.
                        if (reply.status == 409)
                            return jsonReply(200, QJsonObject{{"updated", 0}});
                        return reply;
                    });
}

} // namespace kivo::test::demo
