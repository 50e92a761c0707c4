#pragma once

// The rules of lending (the loans and the microfinance screens), as plain
// functions: what a new loan sends and previews, how its agreed return date
// moves, what a repayment writes online and offline, which loans a screen
// lists, what the penalty settings send, how a borrower's payment history is
// gathered, and the texts of a borrower card. The loan arithmetic itself is
// core/LoanArithmetic.h.

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo {

// ---- New loan

// The cycles text read as a whole number (1 when it is not one), at least 1.
int loanCyclesFromText(const QString &text);

// The agreed return date of a new loan: the disbursement date plus n days
// (daily), 7n (weekly), 91n (quarterly) or 30n (monthly, one-time and any
// other period), counted in calendar days.
QDate agreedReturnDate(const QDate &disbursed, const QString &period, int cycles);

// The return date kept when the disbursement date moves: unchanged while it
// lies after the disbursement date, else the day after it. The earliest
// return date a picker offers is the same day after.
QDate returnDateAfterDisbursement(const QDate &disbursed, const QDate &returnDate);

// What the new-loan dialog holds.
struct NewLoanInput {
    QJsonObject borrower;
    QString principal;
    QString interestRate = QStringLiteral("0");
    QString taxRate = QStringLiteral("0");
    QString extraCost = QStringLiteral("0");
    QString extraCostRate = QStringLiteral("0");
    QString cycles = QStringLiteral("1");
    QDate disbursed;
    QDate returnDate;
    QString interestMethod = QStringLiteral("flat");
    QString period = QStringLiteral("monthly");
    QString basis = QStringLiteral("whole_loan");
};

struct LoanPreview {
    double total = 0;
    double perPayment = 0;
    // The payments as they are paid, in cents: each but the last is
    // perPayment to the cent, and the last takes the rest, so that together
    // they come to the total.
    double eachPaid = 0;
    double lastPaid = 0;
};

// The live preview: the total due (one cycle for a one-time loan) and the
// amount of each payment (the total for a one-time loan or a single cycle),
// with the last payment taking what the rounding of the others left.
LoanPreview newLoanPreview(const NewLoanInput &input);

// The body of POST /api/v1/finance/loans (also the queued payload).
QJsonObject newLoanBody(const NewLoanInput &input);

// The kept row of a loan created offline: the body plus the id, the
// borrower's name, phone and branch, the total as total due and balance,
// nothing paid, "active" and pending.
QJsonObject offlineLoanRow(const QJsonObject &body, const QJsonObject &borrower, const QString &loanId, double total);

// A borrower's entry in the borrower choice: the name, and " · " and the
// phone when it has one that is not blank.
QString borrowerChoiceLabel(const QJsonObject &borrower);

// ---- Records that exist only on this device

// A loan created offline and not yet pushed ("offline_…" id).
bool isDeviceOnlyLoan(const QJsonObject &loan);
// A borrower registered offline and not yet pushed ("offline_…" id).
bool isDeviceOnlyBorrower(const QJsonObject &borrower);

// ---- Repayment

// {amount, payment_date} as the server receives it.
QJsonObject loanPaymentBody(double amount, const QDate &paymentDate);
// The queued payload of an offline repayment: {loan_id, amount, payment_date}.
QJsonObject offlineLoanPaymentPayload(const QJsonObject &loan, double amount, const QDate &paymentDate);
// The finance entry kept after a repayment the server took ("local_<ms>").
QJsonObject onlineRepaymentEntry(const QJsonObject &loan, double amount, const QDate &paymentDate, qint64 nowMs);
// The pending finance entry of an offline repayment, under the payment's id.
QJsonObject offlineRepaymentEntry(const QJsonObject &loan, double amount, const QDate &paymentDate,
                                  const QString &paymentId);
// The kept loan after an offline repayment: amount paid up, balance down (not
// below 0), "paid" at a balance of 0.001 or less, else the status unchanged,
// and pending.
QJsonObject loanAfterOfflinePayment(const QJsonObject &loan, double amount);

// ---- Lists

// Whether the loan belongs to the branch (none: every loan does; a loan
// without a branch belongs to none).
bool loanInBranch(const QJsonObject &loan, const std::optional<QString> &branchId);
// The loans that are not "paid", of the branch when one is given, in order.
QList<QJsonObject> unpaidLoans(const QList<QJsonObject> &loans, const std::optional<QString> &branchId);

// ---- Penalty and reminder settings

// What a settings field starts with: a number's text form without a needless
// ".0" ("5"), a text as it stands, and nothing for a missing or null value.
QString loanSettingFieldText(const QJsonValue &value);
// The body written back: the default rates as read (0 when missing or null),
// the penalty text read as an amount ("2,5" is 25, nothing is 0) and the
// reminder text read as a whole number (7 when it is not one).
QJsonObject loanSettingsBody(const QJsonObject &answer, const QString &penaltyText, const QString &reminderText);

// ---- Payment history

// Equal after trimming both and ignoring letter case.
bool borrowerNamesMatch(const QString &a, const QString &b);

// The loan's payments made from the kept finance entries: the borrower's
// "loan_repayment" entries as {id, amount, payment_date, note, loan_id},
// newest first.
QList<QJsonObject> loanPaymentsFromEntries(const QJsonObject &loan, const QList<QJsonObject> &entries);

// One loan of a borrower with the payments its server answer listed.
struct LoanWithPayments {
    QJsonObject loan;
    QList<QJsonObject> serverPayments;
};

// The history rows of a borrower: each loan's server payments; only when no
// loan produced any, the repayments of the kept entries (so a repayment is
// never listed twice). A payment whose id, date and amount were met already
// is skipped. Each row carries loan_id, loan_principal, loan_label and
// loan_status of its loan; newest first.
QList<QJsonObject> borrowerPaymentHistory(const QString &currency, const QList<LoanWithPayments> &loans,
                                          const QList<QJsonObject> &entries);
// The sum of the rows' amounts.
double paymentHistoryTotal(const QList<QJsonObject> &rows);
// Whether the rows name more than one loan.
bool historySpansLoans(const QList<QJsonObject> &rows);

// ---- Borrower cards

// The texts of one borrower card of the loans screen.
struct BorrowerCardTexts {
    QString name;
    int loanCount = 0;
    QStringList lines;
    bool overdue = false;
};
BorrowerCardTexts borrowerCardTexts(const QString &language, const QString &currency, const QList<QJsonObject> &group);

// One card of the loans screen: a borrower's loans in display order, the
// card's texts and whether one of the loans waits to be pushed.
struct BorrowerCardRow {
    QList<QJsonObject> loans;
    BorrowerCardTexts texts;
    bool pending = false;
};

// The cards of the loans screen: one per borrower group of the unpaid loans
// of the branch (groupLoansByBorrower of unpaidLoans), in display order.
QList<BorrowerCardRow> borrowerCardRows(const QString &language, const QString &currency,
                                        const QList<QJsonObject> &loans, const std::optional<QString> &branchId);

} // namespace kivo
