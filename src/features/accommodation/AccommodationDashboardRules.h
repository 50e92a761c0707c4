#pragma once

// The rules of the accommodation overview and its two sheets as plain
// functions: the load's enrichment of the server's month summary, the
// figures the page reads from it, the agreement lists of each mode, the
// texts of the person cards, and the lines of the detail and cash history
// sheets.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QStringList>

#include <optional>

namespace kivo {

class AppState;

// ---- The load

// The sum of parseAmount(amount) over the expenses whose "created_at", read
// as a date-time and put into now's time zone, falls in now's year and month.
// Expenses without a readable "created_at" are left out.
double monthExpensesTotal(const QList<QJsonObject> &expenses, const QDateTime &now);

// The summary with the figures the page needs and the server may leave out:
// "expenses_this_month" (always the device's sum), "rental_cash_this_month"
// ("payments_this_month" when the server sends none), "rental_cash_after_expenses"
// (always), "rent_still_due_this_month" (expected minus covered, never below
// 0, when missing) and "unpaid_rent_total" (the rows' arrears, when missing).
// Amounts read here take thousands commas (parseAmount).
QJsonObject enrichDashboardSummary(QJsonObject summary, const QList<QJsonObject> &expenses, const QDateTime &now);
// The same while the month's expenses are not read yet: "expenses_this_month"
// and "rental_cash_after_expenses" are null (not known), never 0.
QJsonObject enrichDashboardSummaryWithoutExpenses(QJsonObject summary, const QDateTime &now);

// ---- Figures of the page

// The figures as the page reads them: each a number, or a text that holds
// only a number (valueNumberStrict). Unlike parseAmount a thousands comma
// makes a text no number ("1,500"): such a figure counts as 0 or falls back.
struct DashboardFigures {
    // False while the month's expenses are not read: the expenses and the
    // cash left after them are then not known (shown as missing).
    bool expensesKnown = true;
    double expenses = 0;
    double cashIn = 0;
    double expectedRent = 0;
    double covered = 0;
    double stillDue = 0;
    double unpaidTotal = 0;
    double cashLeft = 0;
    double productSales = 0;
    // Hotel: the month's payments plus product sales.
    double totalIncome = 0;
};
DashboardFigures dashboardFigures(const QJsonObject &summary);

// One booking still open that the hotel's expected value counts: who and
// which room, and what the booking is worth (paid plus still owed).
struct ExpectedBooking {
    QString label; // "<occupant> · <room>"
    double value = 0;
};
// The bookings the server lists under "expected_bookings", in its order
// (a row whose value is no number counts 0).
QList<ExpectedBooking> hotelExpectedBookings(const QJsonObject &summary);
// The hotel's expected value: the sum of the bookings listed, so that the
// total is the lines shown; without a list, the server's "expected_total".
double hotelExpectedTotal(const QJsonObject &summary);

// "87.5%": the summary's occupancy as occupancyPercentText shows it ("—"
// alone when it is missing or impossible).
QString occupancyText(const QJsonObject &summary);
// The bar's share, occupancy ÷ 100 (0 when it is missing or impossible).
double occupancyFraction(const QJsonObject &summary);

// ---- Months and agreement lists

// "April 2025": the full month name and the year, in English.
QString dashboardMonthLabel(const QDate &day, const QString &language = QStringLiteral("en"));
// The first day of the month after the day's (December → January next year).
QDate firstOfNextMonth(const QDate &day);

// The rows of the mode: in hotel mode those whose "mode" is "hotel", in
// rental mode every other row (rows without a mode too). Order kept.
QList<QJsonObject> endingForMode(const QList<QJsonObject> &rows, bool hotelMode);

struct DashboardAgreements {
    QList<QJsonObject> thisMonth;
    QList<QJsonObject> nextMonth;
    QList<QJsonObject> overdue;
};
// This month's, next month's and the overdue agreements of the mode. Next
// month's list falls back to the "ending_next_30_days" rows whose end date
// lies in the next month (as local dates of now's zone) when the server's
// "ending_next_month" is empty or missing.
DashboardAgreements dashboardAgreements(const QJsonObject &summary, bool hotelMode, const QDateTime &now);

// "days_remaining" as a whole number; 0 when it is none.
int daysRemaining(const QJsonObject &row);
// The ending card's chip: "Today", "1 day left", "2 days left", "3d overdue".
QString endingChipText(const AppState &state, int days);
// The overdue card's count: "3 days overdue" (the sign dropped).
QString overdueDaysText(const AppState &state, int days);
// The end date as "Sat 5 Apr"; the text unchanged when it is no date.
QString endingDateText(const QJsonObject &row, const QString &language = QStringLiteral("en"));

// ---- The detail sheet

// The phone to call and the WhatsApp number of a row: the WhatsApp number is
// "occupant_whatsapp_phone" when the row holds one that is not null (an empty
// one stays empty), else the phone. Both trimmed.
struct AttentionContact {
    QString phone;
    QString whatsApp;
};
AttentionContact attentionContact(const QJsonObject &row);
// The tel: link of a stored phone: "tel:" and its digits ("+" kept in
// front), nothing else of the stored text; an empty URL when it has no digit.
QUrl phoneCallUrl(const QString &phone);

// The ledger's month rows whose status is "unpaid" or "partial".
int openLedgerMonths(const QJsonObject &ledger);

// The first line of the sheet.
QString attentionIntro(const AppState &state, const QJsonObject &row, bool isOverdue, bool isUnpaid,
                       bool isPartial = false);
// The newest payment of a ledger's payments: the one with the latest
// "payment_date" (the first of equals); the first row when no date reads.
QJsonObject latestLedgerPayment(const QList<QJsonObject> &payments);

struct DetailLine {
    QString label;
    QString value;
    bool bold = false;
    QColor color; // the normal colour when invalid
};
// The lines of the sheet, in order, each only when it applies; the ledger
// lines only when a ledger was read.
QList<DetailLine> attentionDetailLines(const AppState &state, const QJsonObject &row, bool isOverdue, bool isUnpaid,
                                       const std::optional<QJsonObject> &ledger, const QString &currency,
                                       bool hotelMode = false);

// The sheet's actions after "Close", as the answers they give: "call",
// "whatsapp", "ledger" (rental only) and "tenancies".
QStringList attentionActions(const AttentionContact &contact, bool hotelMode);

// ---- The cash history sheet

inline constexpr int kLedgerPaymentsShown = 12;
inline constexpr int kLedgerMonthsShown = 8;

// "Total cash: TZS 1,500 · 3 payment(s)" (the count of every payment, no
// count when there are none).
QString ledgerTotalLine(const AppState &state, const QJsonObject &ledger, const QString &currency);
// The first rows of a ledger list, at most `limit`.
QList<QJsonObject> ledgerRows(const QJsonObject &ledger, const QString &key, int limit);
// A payment's second line: its date as "5 Apr 2025" (the text unchanged when
// it is no date), " · ", and its method's name.
QString ledgerPaymentLine(const QJsonObject &payment, const QString &language = QStringLiteral("en"));
// A month row's month as "Apr 2025"; the text unchanged when it is no date.
QString ledgerMonthText(const QJsonObject &month, const QString &language = QStringLiteral("en"));
// The payment's id trimmed; a payment without one cannot be deleted.
QString ledgerPaymentId(const QJsonObject &payment);

} // namespace kivo
