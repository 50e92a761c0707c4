// Microfinance lending: the lender "Demo Mikopo" owned by the demo owner,
// with two branches, six borrowers, eight loans and their repayments, and
// the loan settings. Answers the loans list and one loan with its payments,
// new loans (priced by the device's own loan arithmetic), repayments, the
// removal of a loan nothing was paid on, the loan settings, and the pushed
// offline loans and repayments (offline ids mapped to the server's).

#include "server/DemoRouter.h"

#include "core/LoanArithmetic.h"

#include <QDate>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace kivo::test::demo {

namespace {

// Holds at most one row as this area uses it: the seed and saveSettings replace the whole list,
// and the GET route reads its front.
const QString kSettings = QStringLiteral("loan_settings");

// The server's id of a record the device made offline (the id itself when
// it is not one of those).
QString serverIdOf(DemoCall &call, const QString &id)
{
    // The first match wins, so if an offline id was stored twice the older row decides. Returning
    // an unknown id unchanged lets callers pass server ids and offline ids alike.
    for (const QJsonObject &row : call.records(kOfflineIds)) {
        if (textOf(row.value("offline_id")) == id)
            return textOf(row.value("id"));
    }
    return id;
}

// An empty value on either side is not stored; a row with an empty offline id would make
// serverIdOf turn a missing id into some real record's id.
void rememberOfflineId(DemoCall &call, const QString &offlineId, const QString &id)
{
    if (!offlineId.isEmpty() && !id.isEmpty())
        call.records(kOfflineIds).push_back(QJsonObject{{"offline_id", offlineId}, {"id", id}});
}

// Period, cycles and dates fix the instalment and the next payment day.
void price(QJsonObject &loan)
{
    // Reads the terms and amount_paid from the loan and writes the derived amounts back into it.
    // Callers must set amount_paid first, because the balance is worked out from it below.
    const QString period = textOf(loan.value("repayment_period"));
    // At least 1, since the instalment divides by it; a count of 0 or a negative one is priced as
    // a single cycle.
    const int cycles = std::max(1, int(numberOf(loan.value("repayment_cycles"))));
    const bool oneTime = period == QLatin1String("one_time");
    const double principal = numberOf(loan.value("principal"));
    const double total = previewLoanTotalDue(principal, numberOf(loan.value("interest_rate")),
                                             textOf(loan.value("interest_rate_basis")), oneTime ? 1 : cycles,
                                             numberOf(loan.value("tax_rate")), numberOf(loan.value("extra_cost_amount")),
                                             numberOf(loan.value("extra_cost_rate")));
    loan.insert("total_due", money(total));
    // The fixed part plus a percentage of the principal: an amount of 2000 and a rate of 1 on
    // 500000 give 2000 + 5000 = 7000.
    loan.insert("calculated_extra_cost",
                money(numberOf(loan.value("extra_cost_amount")) + numberOf(loan.value("extra_cost_rate")) * principal / 100));
    // A one-time loan is due in one piece, so its instalment is the whole total even if
    // repayment_cycles says more than 1.
    loan.insert("installment_amount", money(oneTime ? total : total / cycles));
    const double paid = numberOf(loan.value("amount_paid"));
    loan.insert("amount_paid", money(paid));
    // Held at 0 when more was paid than is due, so a balance never goes negative.
    loan.insert("balance", money(std::max(0.0, total - paid)));
}

// Sets the status from the balance and the dates already in the loan, so it must run after price()
// or after a new balance is inserted. Run earlier, it would judge the old balance.
void settle(QJsonObject &loan)
{
    const double balance = numberOf(loan.value("balance"));
    // The small margin lets a remainder left by floating point arithmetic count as paid.
    if (balance <= 0.001) {
        loan.insert("status", "paid");
        // A paid loan expects no further payment, so the date is cleared to null and not left at
        // its last value.
        loan.insert("next_payment_date", QJsonValue::Null);
        return;
    }
    const QDate due = QDate::fromString(textOf(loan.value("due_date")), Qt::ISODate);
    const QDate next = QDate::fromString(textOf(loan.value("next_payment_date")), Qt::ISODate);
    // The next payment date counts before the final one: a loan due in 85 days whose next payment
    // was 5 days ago is overdue. The due date is used when there is no valid next date.
    const QDate payBy = next.isValid() ? next : due;
    // The comparison is strict, so a loan to be paid today is still active. With neither date
    // valid it is active too.
    loan.insert("status", payBy.isValid() && payBy < serverToday() ? "overdue" : "active");
}

QJsonObject borrowerRow(const char *id, const char *name, const char *phone, const char *location)
{
    return QJsonObject{{"id", id}, {"name", name}, {"phone", phone}, {"location_id", location}, {"status", "active"}};
}

// One row of the demo loan table, turned into a full loan record by seedMikopo.
struct LoanSeed {
    const char *id;
    int borrower; // index into the borrowers
    double principal, rate;
    const char *basis, *period;
    int cycles;
    // Days from today, negative for the past, so the demo loans keep the same ages and overdue
    // states whatever day they are seeded.
    int disbursedOffset, dueOffset, nextOffset;
    // The sum repaid so far; the seeding caps it at the loan's total.
    double paid;
};

// Fills the lender step by step, reusing what the store already has: the business, the branches
// and the borrowers are each added when absent.
void seedMikopo(DemoStore &store)
{
    Business *mikopo = store.businessById(kMikopoId);
    if (!mikopo) {
        mikopo = &store.addBusiness(kMikopoId, QStringLiteral("Demo Mikopo"), QStringLiteral("microfinance"),
                                    QStringLiteral("TZS"), QStringLiteral("TZ"), QStringLiteral("Africa/Dar_es_Salaam"));
        mikopo->members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    }
    // Loans already present mean the seeding is done; going on would add the same loan ids and
    // payments a second time.
    if (!store.records(kMikopoId, kLoans).empty())
        return;
    if (store.records(kMikopoId, kLocations).empty())
        store.records(kMikopoId, kLocations) = {QJsonObject{{"id", "loc_kariakoo"}, {"name", "Kariakoo"}},
                                                QJsonObject{{"id", "loc_mwenge"}, {"name", "Mwenge"}}};
    if (store.records(kMikopoId, kBorrowers).empty())
        store.records(kMikopoId, kBorrowers) = {
            borrowerRow("br_neema", "Neema Said", "+255713100001", "loc_kariakoo"),
            borrowerRow("br_juma", "Juma Hassan", "+255713100002", "loc_kariakoo"),
            borrowerRow("br_rehema", "Rehema Ally", "+255713100003", "loc_mwenge"),
            borrowerRow("br_musa", "Musa Kimaro", "+255713100004", "loc_mwenge"),
            borrowerRow("br_zawadi", "Zawadi Mtei", "", "loc_kariakoo"),
            borrowerRow("br_baraka", "Baraka Lema", "+255713100006", "loc_mwenge")};
    // The seeds refer to borrowers by position, 0 to 5, so the order of this list matters. If the
    // borrowers were there already, their order decides who gets which loan, and at() throws when
    // there are fewer than six.
    const std::vector<QJsonObject> borrowers = store.records(kMikopoId, kBorrowers);
    const LoanSeed seeds[] = {
        {"ln_neema_1", 0, 500000, 10, "per_period", "monthly", 3, -20, 70, 10, 0},
        {"ln_neema_2", 0, 200000, 15, "whole_loan", "weekly", 4, -10, 18, 4, 0},
        {"ln_juma_1", 1, 300000, 10, "whole_loan", "one_time", 1, -60, -5, -5, 0},
        {"ln_rehema_1", 2, 800000, 5, "per_period", "monthly", 6, -95, 85, -5, 100000},
        {"ln_musa_1", 3, 150000, 20, "whole_loan", "weekly", 6, -30, 12, 2, 0},
        {"ln_zawadi_1", 4, 250000, 12, "whole_loan", "monthly", 2, -75, -15, -15, 280000},
        {"ln_baraka_1", 5, 400000, 8, "per_period", "monthly", 4, -40, 80, 20, 90000},
        {"ln_baraka_2", 5, 100000, 10, "whole_loan", "one_time", 1, -5, 25, 25, 0},
    };
    // These three references stay in use through the whole loop, so the store must not move one
    // list when another is asked for.
    std::vector<QJsonObject> &loans = store.records(kMikopoId, kLoans);
    std::vector<QJsonObject> &repayments = store.records(kMikopoId, kRepayments);
    std::vector<QJsonObject> &entries = store.records(kMikopoId, kEntries);
    // Counts across all the loans, not per loan, so the payment ids stay unique: Rehema's two are
    // lp_seed_1 and lp_seed_2, and Zawadi's is lp_seed_3.
    int paymentNumber = 0;
    for (const LoanSeed &s : seeds) {
        const QJsonObject &borrower = borrowers.at(s.borrower);
        QJsonObject loan{{"id", s.id},
                         {"borrower_id", borrower.value("id")},
                         {"borrower_name", borrower.value("name")},
                         {"borrower_phone", borrower.value("phone")},
                         {"location_id", borrower.value("location_id")},
                         {"principal", s.principal},
                         {"interest_rate", s.rate},
                         {"interest_rate_basis", s.basis},
                         {"interest_method", "flat"},
                         {"tax_rate", 0},
                         {"extra_cost_amount", 0},
                         {"extra_cost_rate", 0},
                         {"repayment_period", s.period},
                         {"repayment_cycles", s.cycles},
                         {"disbursed_date", dayFromToday(s.disbursedOffset)},
                         {"due_date", dayFromToday(s.dueOffset)},
                         {"next_payment_date", dayFromToday(s.nextOffset)},
                         {"amount_paid", 0}};
        // Priced with nothing paid yet, because total_due is needed to cap the seeded payment. The
        // paid amount and the balance are replaced after the payments are made.
        price(loan);
        // A loan paid in full takes exactly its total; the others their seed.
        const double total = numberOf(loan.value("total_due"));
        // The cap keeps the payment rows from adding up to more than the loan's total.
        const double paid = std::min(s.paid, total);
        // Rehema paid twice; the others at most once.
        std::vector<double> parts;
        if (paid > 0 && QString::fromLatin1(s.id) == QLatin1String("ln_rehema_1"))
            parts = {paid / 2, paid / 2};
        else if (paid > 0)
            parts = {paid};
        // Payments fall 14 days apart, the first 14 days after disbursement: Rehema's loan, given
        // out 95 days ago, gets payments 81 and 67 days ago.
        int offset = s.disbursedOffset;
        for (double part : parts) {
            offset += 14;
            const QString paymentId = QStringLiteral("lp_seed_%1").arg(++paymentNumber);
            repayments.push_back(QJsonObject{{"id", paymentId}, {"loan_id", s.id}, {"amount", money(part)},
                                             {"payment_date", dayFromToday(offset)}});
            // Each repayment has a matching finance entry whose id is "fe_" plus the payment id,
            // the same pairing recordPayment makes.
            entries.push_back(QJsonObject{{"id", QStringLiteral("fe_") + paymentId},
                                          {"entry_type", "loan_repayment"},
                                          {"category", "Loan repayment"},
                                          {"description", QStringLiteral("Loan payment from ") + textOf(borrower.value("name"))},
                                          {"person_name", borrower.value("name")},
                                          {"location_id", borrower.value("location_id")},
                                          {"amount", money(part)},
                                          {"entry_date", dayFromToday(offset)}});
        }
        loan.insert("amount_paid", money(paid));
        loan.insert("balance", money(std::max(0.0, total - paid)));
        // Comes after the new balance, which decides between paid, overdue and active.
        settle(loan);
        loans.push_back(loan);
    }
    store.records(kMikopoId, kSettings) = {QJsonObject{{"default_loan_interest_rate", 10.0},
                                                       {"default_loan_tax_rate", 0},
                                                       {"late_penalty_rate", 5.0},
                                                       {"loan_due_reminder_days", 3}}};
}

// Takes the loan by value, so the payments go into a copy and the stored loan never carries the
// list. A loan without repayments gets an empty array, not a missing key.
QJsonObject withPayments(DemoCall &call, QJsonObject loan)
{
    QJsonArray payments;
    for (const QJsonObject &payment : call.records(kRepayments)) {
        if (payment.value("loan_id") == loan.value("id"))
            payments.append(payment);
    }
    loan.insert("payments", payments);
    return loan;
}

// Checks the whole request before storing anything, then completes the record in a fixed order:
// server fields, next payment date, price(), settle(). The POST route and pushed offline loans
// both come through here.
Reply createLoan(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    // A borrower registered offline may still be named by the device's id, so it is mapped before
    // the lookup.
    const QString borrowerId = serverIdOf(call, textOf(body.value("borrower_id")));
    QJsonObject *borrower = findRecord(call.records(kBorrowers), borrowerId);
    if (!borrower)
        return detailReply(422, QStringLiteral("Choose a registered borrower"));
    if (!(numberOf(body.value("principal")) > 0))
        return detailReply(422, QStringLiteral("The loan amount must be above 0"));
    const QDate disbursed = QDate::fromString(textOf(body.value("disbursed_date")), Qt::ISODate);
    const QDate due = QDate::fromString(textOf(body.value("due_date")), Qt::ISODate);
    // A return date equal to the disbursement date is refused as well, so the loan lasts at least
    // one day.
    if (!disbursed.isValid() || !due.isValid() || due <= disbursed)
        return detailReply(422, QStringLiteral("The return date must come after the disbursement date"));
    // Starts from everything the client sent; the inserts below then overwrite the id, the
    // borrower details and amount_paid, so the client's own values for those do not count.
    QJsonObject loan = body;
    loan.insert("id", newId(QStringLiteral("ln_")));
    loan.insert("borrower_id", borrowerId);
    loan.insert("borrower_name", borrower->value("name"));
    loan.insert("borrower_phone", borrower->value("phone"));
    loan.insert("location_id", borrower->value("location_id"));
    loan.insert("amount_paid", 0);
    const QString period = textOf(body.value("repayment_period"));
    const int cycles = std::max(1, int(numberOf(body.value("repayment_cycles"))));
    // A one-time loan is next paid on its due date. Otherwise the term is split evenly in whole
    // days: 91 days over 3 cycles puts the first payment 30 days after disbursement. A term
    // shorter than its cycles, such as 5 days over 10, would give 0, so 1 day is the least.
    const QDate next = period == QLatin1String("one_time") ? due : disbursed.addDays(std::max<qint64>(1, disbursed.daysTo(due) / cycles));
    loan.insert("next_payment_date", next.toString(Qt::ISODate));
    price(loan);
    settle(loan);
    call.records(kLoans).push_back(loan);
    return jsonReply(201, loan);
}

// Expects the server's loan id; the pushed handler maps an offline id before calling. All checks
// come before the first write, so a refused payment leaves no repayment, entry or changed loan
// behind.
Reply recordPayment(DemoCall &call, const QString &loanId, const QJsonObject &body)
{
    QJsonObject *loan = findRecord(call.records(kLoans), loanId);
    if (!loan)
        return detailReply(404, QStringLiteral("Loan not found"));
    const double amount = numberOf(body.value("amount"));
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!(amount > 0))
        return detailReply(422, QStringLiteral("The amount must be above 0"));
    const QString date = textOf(body.value("payment_date"));
    if (!QDate::fromString(date, Qt::ISODate).isValid())
        return detailReply(422, QStringLiteral("Give the payment date as yyyy-MM-dd"));
    // Relies on the status settle() stored. A payment larger than the balance is accepted while
    // the loan is open, and closes it.
    if (textOf(loan->value("status")) == QLatin1String("paid"))
        return detailReply(422, QStringLiteral("This loan is already paid"));
    const QString paymentId = newId(QStringLiteral("lp_"));
    // loan still points into the loans list here; adding to that list before the last use of the
    // pointer could leave it dangling.
    call.records(kRepayments).push_back(QJsonObject{{"id", paymentId}, {"loan_id", loanId}, {"amount", amount},
                                                    {"payment_date", date}});
    call.records(kEntries).push_back(QJsonObject{{"id", QStringLiteral("fe_") + paymentId},
                                                 {"entry_type", "loan_repayment"},
                                                 {"category", "Loan repayment"},
                                                 {"description", QStringLiteral("Loan payment from ") + textOf(loan->value("borrower_name"))},
                                                 {"person_name", loan->value("borrower_name")},
                                                 {"location_id", loan->value("location_id")},
                                                 {"amount", amount},
                                                 {"entry_date", date}});
    // On a total_due of 330000 with 100000 paid, a payment of 50000 makes amount_paid 150000 and
    // the balance 180000. An overpayment stays in amount_paid in full while the balance stops at
    // 0.
    const double paid = money(numberOf(loan->value("amount_paid")) + amount);
    loan->insert("amount_paid", paid);
    loan->insert("balance", money(std::max(0.0, numberOf(loan->value("total_due")) - paid)));
    settle(*loan);
    return jsonReply(200, *loan);
}

Reply voidLoan(DemoCall &call)
{
    std::vector<QJsonObject> &loans = call.records(kLoans);
    const QString id = call.param(0);
    // Searches by iterator because erase() needs one.
    const auto found = std::find_if(loans.begin(), loans.end(),
                                    [&id](const QJsonObject &loan) { return textOf(loan.value("id")) == id; });
    if (found == loans.end())
        return detailReply(404, QStringLiteral("Loan not found"));
    // Refusing here keeps repayments and their finance entries from pointing at a loan that is
    // gone.
    if (numberOf(found->value("amount_paid")) > 0)
        return detailReply(422, QStringLiteral("A loan with payments cannot be removed"));
    loans.erase(found);
    return jsonReply(200, QJsonObject{{"status", "voided"}, {"id", id}});
}

// Replaces the settings as a whole: the four keys are all required, and other keys in the body are
// dropped. A missing key reads as undefined, which is not a number, so it gets 422 too.
Reply saveSettings(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    QJsonObject settings;
    for (const char *key : {"default_loan_interest_rate", "default_loan_tax_rate", "late_penalty_rate", "loan_due_reminder_days"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (!value.isDouble())
            return detailReply(422, QStringLiteral("%1 must be a number").arg(QLatin1String(key)));
        settings.insert(QLatin1String(key), value);
    }
    // Reached once all keys have passed, so a refused request leaves the earlier settings as they
    // were.
    call.records(kSettings) = {settings};
    return jsonReply(200, settings);
}

// Reads a finished reply back as JSON. A body that is not a JSON object gives an empty object, so
// a lookup in it finds no id.
QJsonObject bodyOf(const Reply &reply)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
}

} // namespace

// Registers the seeding, the routes and the handlers for pushed offline work. The handlers depend
// on the routes' functions, so online and offline requests follow the same rules.
void addLoansArea(DemoRouter &router)
{
    router.seed(seedMikopo);

    router.get(QStringLiteral("/api/v1/finance/loans"), [](DemoCall &call) { return jsonReply(200, call.records(kLoans)); });
    router.post(QStringLiteral("/api/v1/finance/loans"), createLoan);
    // The single loan comes with its payments, unlike the rows of the list route above.
    router.get(QStringLiteral("/api/v1/finance/loans/{id}"), [](DemoCall &call) {
        QJsonObject *loan = findRecord(call.records(kLoans), call.param(0));
        if (!loan)
            return detailReply(404, QStringLiteral("Loan not found"));
        return jsonReply(200, withPayments(call, *loan));
    });
    router.post(QStringLiteral("/api/v1/finance/loans/{id}/payments"),
                [](DemoCall &call) { return recordPayment(call, call.param(0), call.bodyObject()); });
    router.post(QStringLiteral("/api/v1/finance/loans/{id}/void"), voidLoan);
    // Answers an empty object, not 404, when no settings are stored.
    router.get(QStringLiteral("/api/v1/finance/loan-settings"), [](DemoCall &call) {
        const std::vector<QJsonObject> &rows = call.records(kSettings);
        return jsonReply(200, rows.empty() ? QJsonObject() : rows.front());
    });
    router.put(QStringLiteral("/api/v1/finance/loan-settings"), saveSettings);

    // Lists the borrower, branch and finance areas own; theirs replace these.
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/finance/borrowers"),
                   [](DemoCall &call) { return jsonReply(200, call.records(kBorrowers)); });
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/finance/locations"),
                   [](DemoCall &call) { return jsonReply(200, call.records(kLocations)); });
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/finance/entries"),
                   [](DemoCall &call) { return jsonReply(200, call.records(kEntries)); });

    // A pushed loan goes through the normal POST route, and its reply is returned unchanged.
    router.onPushed(QStringLiteral("loan"), [](DemoCall &call, const PushedOperation &op) {
        const Reply reply = call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/finance/loans"), op.payload);
        // Integer division keeps the hundreds: 201 gives 2 and is remembered, 422 gives 4 and is
        // not, so a refused loan leaves no mapping.
        if (reply.status / 100 == 2)
            rememberOfflineId(call, op.entityId, textOf(bodyOf(reply).value("id")));
        return reply;
    });
    router.onPushed(QStringLiteral("loan_payment"), [](DemoCall &call, const PushedOperation &op) {
        // The payment may name its loan by the device's offline id, so the loan has to be pushed
        // first. Otherwise the id stays unmapped and recordPayment answers 404.
        const QString loanId = serverIdOf(call, textOf(op.payload.value("loan_id")));
        return recordPayment(call, loanId, op.payload);
    });
}

} // namespace kivo::test::demo
