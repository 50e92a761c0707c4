// Microfinance overview and operations records of "Demo Mikopo": the
// dashboard of each period and branch worked out from the seeded loans,
// borrowers and finance entries (with the repayments falling due, the
// high-risk members and six months of lending), and the operational records
// (three kinds, one past its due date) with adding and editing.

#include "server/DemoFigures.h"

#include "sync/LoanDashboardSnapshots.h"
#include "sync/LoanOfflineBuilders.h"

#include <QDate>
#include <QJsonArray>

namespace kivo::test::demo {

namespace {

// Seeding, listing and saving all reach the records through this one key, so a change here moves
// all three together.
const QString kRecords = QStringLiteral("finance_records");

// Copies the store's rows into the list type the dashboard builder is called with. Because these
// are copies, the dashboard may narrow them to a branch without touching the store.
QList<QJsonObject> listOf(const std::vector<QJsonObject> &rows)
{
    return QList<QJsonObject>(rows.begin(), rows.end());
}

void seedRecords(DemoStore &store)
{
    std::vector<QJsonObject> &records = store.records(kMikopoId, kRecords);
    // A list that already holds rows is left as it is, so seeding again neither doubles the
    // records nor overwrites edited ones.
    if (!records.empty())
        return;
    // Due dates are counted from today, so the collateral is ten days past its date and the rent
    // twenty days ahead of it whenever the tests run. The group has a null due date, which gives
    // readers a record without one.
    records = {
        QJsonObject{{"id", "rec_group_upendo"}, {"record_type", "borrower_group"}, {"location_id", "loc_kariakoo"},
                    {"name", "Upendo women group"}, {"reference", "GRP-01"}, {"amount", 0}, {"due_date", QJsonValue()},
                    {"status", "active"}, {"notes", QJsonValue()}, {"details", QJsonObject{{"members", 12}}}},
        QJsonObject{{"id", "rec_collateral_bajaji"}, {"record_type", "collateral"}, {"location_id", "loc_mwenge"},
                    {"name", "Bajaji T123 ABC"}, {"reference", QJsonValue()}, {"amount", 4500000},
                    {"due_date", dayFromToday(-10)}, {"status", "active"}, {"notes", "Kept at the branch"},
                    {"details", QJsonObject()}},
        QJsonObject{{"id", "rec_bill_rent"}, {"record_type", "bill"}, {"location_id", "loc_kariakoo"},
                    {"name", "Office rent"}, {"reference", "INV-77"}, {"amount", 350000}, {"due_date", dayFromToday(20)},
                    {"status", "pending"}, {"notes", QJsonValue()}, {"details", QJsonObject()}},
    };
}

// The repayments falling due within the dashboard's period (its first and
// last day, both included): one row per unpaid loan whose next payment date
// lies inside it.
QJsonArray upcomingRepayments(const QList<QJsonObject> &loans, const QDate &first, const QDate &last)
{
    QJsonArray rows;
    for (const QJsonObject &loan : loans) {
        // Only the status decides here: a loan with another status still gets a row when its
        // balance is zero.
        if (textOf(loan.value("status")) == QLatin1String("paid"))
            continue;
        // The first ten characters are the yyyy-MM-dd part, so a stored date with a time after it
        // is read the same way as a plain date. A missing or unreadable date gives an invalid one,
        // and the loan is skipped.
        const QDate due = QDate::fromString(textOf(loan.value("next_payment_date")).left(10), Qt::ISODate);
        if (!due.isValid() || due < first || due > last)
            continue;
        const double instalment = plainMoney(loan.value("installment_amount"));
        const double balance = plainMoney(loan.value("balance"));
        // The amount never exceeds what is still owed: an instalment of 50,000 on a balance of
        // 20,000 gives 20,000. A loan without a positive instalment asks for its whole balance.
        rows.append(QJsonObject{{"borrower_id", loan.value("borrower_id")},
                                {"borrower_name", loan.value("borrower_name")},
                                {"borrower_phone", loan.value("borrower_phone")},
                                {"amount", instalment > 0 ? std::min(instalment, balance) : balance},
                                {"due_date", due.toString(Qt::ISODate)}});
    }
    return rows;
}

// Lending and collections of the last six months, oldest first, each month
// listed also when nothing happened in it.
QJsonArray sixMonths(const QList<QJsonObject> &entries)
{
    QJsonArray rows;
    // Five months back plus the current one makes six. addMonths shortens the day where a month
    // lacks it, so from 31 July this is the last day of February, and adding 0 to 5 months still
    // names February to July with no month skipped.
    const QDate first = serverToday().addMonths(-5);
    for (int i = 0; i < 6; ++i) {
        const QDate month(first.addMonths(i).year(), first.addMonths(i).month(), 1);
        const QString key = month.toString(QStringLiteral("yyyy-MM"));
        double disbursed = 0;
        double collected = 0;
        for (const QJsonObject &entry : entries) {
            // The list of entries is read again for each month. An entry whose date can't be
            // parsed belongs to no month and is left out of both sums.
            const QDateTime when = parseLooseDate(entry.value("entry_date"));
            if (!when.isValid() || when.date().toString(QStringLiteral("yyyy-MM")) != key)
                continue;
            // Just these two entry types count; other finance entries add nothing to either sum.
            const QString type = textOf(entry.value("entry_type"));
            if (type == QLatin1String("loan_disbursement"))
                disbursed += plainMoney(entry.value("amount"));
            else if (type == QLatin1String("loan_repayment"))
                collected += plainMoney(entry.value("amount"));
        }
        rows.append(QJsonObject{{"month", key}, {"disbursed", disbursed}, {"collected", collected}});
    }
    return rows;
}

Reply dashboard(DemoCall &call)
{
    const QString period = call.query.queryItemValue("period").isEmpty() ? QStringLiteral("month")
                                                                          : call.query.queryItemValue("period");
    const QString branchText = call.query.queryItemValue("location_id");
    // A missing or empty location_id becomes no branch at all, which stands for the whole business
    // in the builder call, the answer and the narrowing below.
    const std::optional<QString> branch = branchText.isEmpty() ? std::nullopt : std::optional<QString>(branchText);
    // A missing or malformed date makes an invalid QDateTime, which goes to the builder as it is
    // instead of being refused.
    const QDateTime start(QDate::fromString(call.query.queryItemValue("start_date"), Qt::ISODate), QTime(0, 0));
    const QDateTime end(QDate::fromString(call.query.queryItemValue("end_date"), Qt::ISODate), QTime(0, 0));

    // Loans and entries are not const because they are cut down to the branch further on; the
    // builder still gets them whole, together with the branch.
    QList<QJsonObject> loans = listOf(call.records("loans"));
    QList<QJsonObject> entries = listOf(call.records("finance_entries"));
    const QList<QJsonObject> borrowers = listOf(call.records("borrowers"));
    std::optional<QJsonObject> built = microfinanceDashboardFromLists(borrowers, loans, entries, branch, period, start,
                                                                      end, serverTodayAtNoon());
    // When the builder returns nothing, the empty dashboard takes its place, and the fields added
    // below go into either one.
    QJsonObject answer = built ? *built : emptyMicrofinanceDashboard(period);
    answer.remove("offline_built");
    answer.remove("offline_empty");
    answer.insert("location_id", branch ? QJsonValue(*branch) : QJsonValue());
    // The requests waiting for the owner, as the approvals list holds them.
    answer.insert("pending_approval_requests", waitingApprovals(call));
    // The two lists added below are worked out here and not by the builder, so they need their own
    // narrowing to the branch.
    if (branch) {
        QList<QJsonObject> kept;
        for (const QJsonObject &row : loans) {
            if (textOf(row.value("location_id")) == *branch)
                kept.append(row);
        }
        loans = kept;
        // The assignment above shares its data with this list; clearing detaches it and leaves the
        // loans intact, so the list can be reused for the entries.
        kept.clear();
        for (const QJsonObject &row : entries) {
            if (textOf(row.value("location_id")) == *branch)
                kept.append(row);
        }
        entries = kept;
    }
    // The period is read back from the answer and not from the query, so the repayments cover the
    // same days as the dashboard's own figures. If either end can't be read, both become today and
    // the window is a single day.
    QDate first = QDate::fromString(textOf(answer.value("period_start")).left(10), Qt::ISODate);
    QDate last = QDate::fromString(textOf(answer.value("period_end")).left(10), Qt::ISODate);
    if (!first.isValid() || !last.isValid())
        first = last = serverToday();
    answer.insert("upcoming_repayments", upcomingRepayments(loans, first, last));
    // These months are counted back from today whatever period was asked for; only the branch
    // affects them.
    answer.insert("loan_performance", sixMonths(entries));
    return jsonReply(200, answer);
}

// The body becomes the whole record. The id goes in after the copy, so one sent in the body can't
// replace the one chosen by the caller, and details always ends up an object, also when it was
// missing or null.
QJsonObject recordFrom(const QJsonObject &body, const QString &id)
{
    QJsonObject record = body;
    record.insert("id", id);
    if (!record.value("details").isObject())
        record.insert("details", QJsonObject());
    return record;
}

// Adds when the id is empty and edits otherwise; both ways share the check of the name.
Reply saveRecord(DemoCall &call, const QString &id)
{
    const QJsonObject body = call.bodyObject();
    // The length is taken after trimming, so a single letter with spaces around it is refused with
    // 422.
    if (textOf(body.value("name")).trimmed().size() < 2)
        return jsonReply(422, QJsonObject{{"detail", "A record needs a name of at least two characters"}});
    std::vector<QJsonObject> &records = call.records(kRecords);
    if (id.isEmpty()) {
        const QJsonObject record = recordFrom(body, newId(QStringLiteral("rec_")));
        records.push_back(record);
        return jsonReply(201, record);
    }
    // The pointer leads into the stored list, so the assignment below changes the record in place.
    // An edit replaces rather than merges: a field the body leaves out is gone afterwards.
    QJsonObject *found = findRecord(records, id);
    if (!found)
        return jsonReply(404, QJsonObject{{"detail", "Record not found"}});
    *found = recordFrom(body, id);
    return jsonReply(200, *found);
}

} // namespace

void addMicrofinanceArea(DemoRouter &router)
{
    router.seed(seedRecords);
    router.get(QStringLiteral("/api/v1/finance/microfinance/dashboard"), dashboard);
    router.get(QStringLiteral("/api/v1/finance/records"), [](DemoCall &call) { return jsonReply(200, call.records(kRecords)); });
    // The empty id is what tells saveRecord to add a record; the route for editing passes the id
    // from its path instead.
    router.post(QStringLiteral("/api/v1/finance/records"), [](DemoCall &call) { return saveRecord(call, QString()); });
    router.put(QStringLiteral("/api/v1/finance/records/{id}"),
               [](DemoCall &call) { return saveRecord(call, call.param(0)); });
}

} // namespace kivo::test::demo
