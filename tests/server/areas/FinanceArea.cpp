// Money activity of finance businesses: the sacco "Demo Akiba" owned by the
// demo owner, with two branches (one main), about thirty entries over this
// and last month and the demo cashier as staff. Answers the entries list,
// new entries, corrections and removals (those of staff are held for the
// owner as "transactions.…" approval requests), the approval requests and
// their review, and the pushed offline entries.

#include "server/DemoRouter.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace kivo::test::demo {

namespace {

// Keeps finance entries and a queue of approval requests. Each write handler asks holdForOwner
// first: an owner or an approved call goes on to change the entries, while for others the write is
// filed with its method, path and body and answered with 202. When an owner approves, the router
// applies the stored write, and the request is removed once that succeeds or once it is rejected.
// Pushed entries are forwarded to the ordinary create route. The seed dates its entries around the
// server's current day.
const QString kAkibaId = QStringLiteral("b_demo_akiba");

QJsonObject entryRow(const QString &id, const QString &type, const QString &category, double amount, const QString &date,
                     const QString &branch, const QString &person)
{
    QJsonObject row{{"id", id},           {"entry_type", type}, {"category", category}, {"description", category},
                    {"amount", amount},   {"entry_date", date},
                    {"person_name", person.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(person)}};
    // An entry without a branch has no location_id key at all, whereas a missing person is stored
    // as an explicit null.
    if (!branch.isEmpty())
        row.insert("location_id", branch);
    return row;
}

void seedAkiba(DemoStore &store)
{
    // Makes a second seeding harmless: the business and its entries are not added twice.
    if (store.businessById(kAkibaId))
        return;
    Business &akiba = store.addBusiness(kAkibaId, QStringLiteral("Demo Akiba"), QStringLiteral("sacco"),
                                        QStringLiteral("TZS"), QStringLiteral("TZ"), QStringLiteral("Africa/Dar_es_Salaam"));
    akiba.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    akiba.members.push_back({QString::fromLatin1(kDemoStaffUserId), QStringLiteral("staff"), {QStringLiteral("transactions")}});
    store.records(kAkibaId, kLocations) = {QJsonObject{{"id", "loc_akiba_kati"}, {"name", "Akiba Kati"}, {"is_main", true}},
                                           QJsonObject{{"id", "loc_akiba_mbezi"}, {"name", "Mbezi"}, {"is_main", false}}};
    const QDate today = serverToday();
    // Starting from day 1 keeps the month arithmetic exact; going back a month from the 31st could
    // be cut to a shorter month's last day.
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate lastMonth = thisMonth.addMonths(-1);
    const char *types[] = {"contribution", "loan_repayment", "loan_disbursement", "expense"};
    const char *categories[] = {"Member contribution", "Loan repayment", "Savings", "Utilities"};
    const char *people[] = {"Asha Mrisho", "Juma Bakari", "", "Neema Joseph", "", "Halima Said"};
    std::vector<QJsonObject> &entries = store.records(kAkibaId, kEntries);
    for (int i = 0; i < 28; ++i) {
        // Half this month (up to today), half last month.
        const QDate month = i % 2 == 0 ? thisMonth : lastMonth;
        const int lastDay = i % 2 == 0 ? today.day() : month.daysInMonth();
        // The remainder keeps the offset below lastDay, so entries of this month never lie after
        // today. If today is the 12th, i = 4 gives 20 % 12 = 8 and so the 9th.
        const QDate day = month.addDays((i * 5) % lastDay);
        // Every third entry belongs to no branch, which gives branch filters something to leave
        // out.
        const QString branch = i % 3 == 0 ? QStringLiteral("loc_akiba_kati") : i % 3 == 1 ? QStringLiteral("loc_akiba_mbezi") : QString();
        // Even i means this month and also picks types 0 and 2, so this month gets contributions
        // and disbursements, and last month repayments and expenses. Amounts run from 5000 to
        // 35000 in steps of 5000.
        entries.push_back(entryRow(QStringLiteral("fe_akiba_%1").arg(i + 1), QString::fromLatin1(types[i % 4]),
                                   QString::fromLatin1(categories[i % 4]), 5000.0 * (1 + i % 7), dayText(day), branch,
                                   QString::fromLatin1(people[i % 6])));
    }
    entries.push_back(entryRow(QStringLiteral("fe_akiba_custom"), QStringLiteral("custom_out"), QStringLiteral("Other"), 12000,
                               dayText(today), QString(), QString()));
    // Written by an old client in another date form: never in any period.
    entries.push_back(entryRow(QStringLiteral("fe_akiba_old_form"), QStringLiteral("contribution"),
                               QStringLiteral("Member contribution"), 3000, QStringLiteral("12/03/2025"), QString(), QString()));
}

// Staff changes wait for the owner: the change is filed as an approval request.
std::optional<Reply> holdForOwner(DemoCall &call, const QString &action, const QJsonObject &proposed)
{
    // An empty result tells the handler to carry on. A call marked approved passes as well, so an
    // approved write is not filed a second time.
    if (isOwner(*call.member) || call.approved)
        return std::nullopt;
    const QString id = newId(QStringLiteral("apr_"));
    // write holds the whole request, so that it can be applied later without its sender. entry_id
    // is null for a new entry, whose path has no parameter.
    call.records(kApprovals).push_back(
        QJsonObject{{"id", id},
                    {"action_type", QStringLiteral("transactions.") + action},
                    {"requested_by", call.user ? call.user->fullName : QString()},
                    {"requested_by_user_id", call.user ? call.user->id : QString()},
                    {"write", QJsonObject{{"method", call.method}, {"path", call.path}, {"body", call.body}}},
                    {"entry_id", call.params.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(call.param(0))},
                    {"payload", proposed},
                    {"display", QJsonObject{{"Category", proposed.value("category")},
                                            {"Proposed amount", proposed.value("amount")}}}});
    // 202 says the change was accepted but not made; the handler returns this reply at once.
    return jsonReply(202, QJsonObject{{"pending_approval", true}, {"approval_id", id},
                                      {"message", QStringLiteral("Sent to the owner for approval.")}});
}

// Used for new and edited entries alike. Category and amount are required each time, while any
// other key missing from the body keeps the value the entry already has.
std::optional<Reply> takeFields(const QJsonObject &body, QJsonObject &entry)
{
    const QString category = textOf(body.value("category")).trimmed();
    const double amount = numberOf(body.value("amount"));
    if (category.isEmpty() || !(amount > 0) || !std::isfinite(amount))
        return detailReply(422, QStringLiteral("Enter a category and an amount greater than zero"));
    for (const char *key : {"entry_type", "category", "description", "person_name", "amount", "entry_date", "location_id"}) {
        // Values are stored as sent: the trimmed category and the parsed amount above serve the
        // check only.
        if (body.contains(QLatin1String(key)))
            entry.insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    return std::nullopt;
}

// Takes the body apart from the call, so that reviewRequest can pass a stored payload instead of
// the review's own body.
Reply createEntry(DemoCall &call, const QJsonObject &body)
{
    QJsonObject entry{{"id", newId(QStringLiteral("fe_"))}};
    if (const auto refused = takeFields(body, entry))
        return *refused;
    entry.insert("created_at", serverNowUtc().toString(Qt::ISODateWithMs));
    call.records(kEntries).push_back(entry);
    return jsonReply(201, entry);
}

Reply postEntry(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The entry must be a JSON object"));
    // The hold comes before the field checks, which sit in createEntry. A staff entry with a bad
    // amount is therefore filed first and its fields are judged only when it is applied.
    if (const auto held = holdForOwner(call, QStringLiteral("create"), call.bodyObject()))
        return *held;
    return createEntry(call, call.bodyObject());
}

Reply putEntry(DemoCall &call)
{
    // Looked up before the hold, so no request is filed for an entry that does not exist.
    QJsonObject *entry = findRecord(call.records(kEntries), call.param(0));
    if (!entry)
        return detailReply(404, QStringLiteral("Entry not found"));
    if (const auto held = holdForOwner(call, QStringLiteral("update"), call.bodyObject()))
        return *held;
    // Edited as a copy, so a refusal partway leaves the stored entry as it was.
    QJsonObject edited = *entry;
    if (const auto refused = takeFields(call.bodyObject(), edited))
        return *refused;
    *findRecord(call.records(kEntries), call.param(0)) = edited;
    return jsonReply(200, edited);
}

Reply deleteEntry(DemoCall &call)
{
    std::vector<QJsonObject> &rows = call.records(kEntries);
    QJsonObject *entry = findRecord(rows, call.param(0));
    if (!entry)
        return detailReply(404, QStringLiteral("Entry not found"));
    // A delete has no proposed values, so the entry itself is passed and the owner sees the
    // category and amount that would go.
    if (const auto held = holdForOwner(call, QStringLiteral("delete"), *entry))
        return *held;
    std::erase_if(rows, [&](const QJsonObject &row) { return textOf(row.value("id")) == call.param(0); });
    return jsonReply(200, QJsonObject{{"id", call.param(0)}, {"deleted", true}});
}

Reply reviewRequest(DemoCall &call)
{
    if (!isOwner(*call.member))
        return detailReply(403, QStringLiteral("Only the owner reviews approval requests"));
    std::vector<QJsonObject> &requests = call.records(kApprovals);
    QJsonObject *request = findRecord(requests, call.param(0));
    if (!request)
        return detailReply(404, QStringLiteral("Approval request not found"));
    const QString decision = textOf(call.bodyObject().value("decision"));
    if (decision != QLatin1String("approved") && decision != QLatin1String("rejected"))
        return detailReply(422, QStringLiteral("Decide approved or rejected"));
    // A copy, which stays valid whatever applying the write does to the list that request points
    // into.
    const QJsonObject taken = *request;
    if (decision == QLatin1String("approved")) {
        // The held write is applied as its requester made it; when it can no
        // longer be applied (the sale was voided meanwhile, say) the owner
        // hears why and the request stays to be rejected.
        if (taken.value("write").isObject()) {
            const Reply applied = call.router.applyHeld(call, taken);
            // Any answer outside 200 to 299 goes back to the owner and skips the removal below.
            if (applied.status < 200 || applied.status >= 300)
                return applied;
        } else if (textOf(taken.value("action_type")) == QLatin1String("transactions.create")) {
            // For a create request that has a payload but no stored write. It calls createEntry
            // directly, past the hold, which the reviewing owner would pass anyway.
            createEntry(call, taken.value("payload").toObject());
        }
    }
    // Reached by rejections and by approvals that went through. The row is found by id in a
    // freshly fetched list, not through the earlier pointer.
    std::erase_if(call.records(kApprovals), [&](const QJsonObject &row) { return textOf(row.value("id")) == call.param(0); });
    return jsonReply(200, QJsonObject{{"id", call.param(0)}, {"status", decision}});
}

} // namespace

void addFinanceArea(DemoRouter &router)
{
    router.seed(seedAkiba);
    router.get(QStringLiteral("/api/v1/finance/entries"), [](DemoCall &call) { return jsonReply(200, call.records(kEntries)); });
    router.post(QStringLiteral("/api/v1/finance/entries"), postEntry);
    router.put(QStringLiteral("/api/v1/finance/entries/{id}"), putEntry);
    router.del(QStringLiteral("/api/v1/finance/entries/{id}"), deleteEntry);
    router.get(QStringLiteral("/api/v1/approvals"), [](DemoCall &call) {
        // Members who are not owners get an empty list and not a 403, so a client can ask without
        // handling a refusal.
        if (!isOwner(*call.member))
            return jsonReply(200, QJsonArray());
        // The held write stays on the server's side.
        std::vector<QJsonObject> rows = call.records(kApprovals);
        // rows is a copy: the stored requests must keep write, because reviewRequest needs it to
        // apply the change.
        for (QJsonObject &row : rows)
            row.remove("write");
        return approvalRequestsReply(rows);
    });
    router.post(QStringLiteral("/api/v1/approvals/{id}/review"), reviewRequest);
    router.onPushed(QStringLiteral("finance_entry"), [](DemoCall &call, const PushedOperation &op) {
        if (op.action != QLatin1String("create"))
            return detailReply(422, QStringLiteral("Unknown finance entry action"));
        // Forwarding to the create route leads to postEntry, so a pushed entry meets the same hold
        // and the same checks as one sent online.
        return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/finance/entries"), op.payload);
    });
}

} // namespace kivo::test::demo
