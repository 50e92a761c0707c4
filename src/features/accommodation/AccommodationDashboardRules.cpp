/*
 * Turns the dashboard's summary and ledger JSON into the numbers, lists and texts that the page
 * and its sheets show, without touching a widget. A summary first goes through one of the two
 * enrich functions, which fill in figures the server left out, and dashboardFigures then reads the
 * result into plain numbers with fallbacks of its own. The agreement functions sort rows by mode
 * and month, while the rest prepares the lines, actions and texts of the detail and cash history
 * sheets. No state is kept between calls, and functions that depend on the current time take it as
 * a parameter.
 */
#include "features/accommodation/AccommodationDashboardRules.h"
#include "features/accommodation/AccommodationReportRules.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "core/Phone.h"
#include "core/Accommodation.h"

#include "core/DateText.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/TextLookup.h"
#include "ui/Theme.h"

#include <QJsonArray>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// An absent key and an explicit null both mean that the server gave no figure. A stored 0 is an
// answer and is kept.
bool missingOrNull(const QJsonObject &map, const QString &key)
{
    return !map.contains(key) || map.value(key).isNull();
}

// A calendar date or a date-time text, as the local date of now's zone.
QDateTime readDateTime(const QJsonValue &value)
{
    const QString text = valueText(value).trimmed();
    if (text.isEmpty())
        return {};
    QDateTime at = parseIsoDateTime(text);
    // A bare date that the first parser does not take becomes midnight in local time. The local
    // time spec matters: dashboardAgreements leaves the day of such a value as it is and converts
    // the others.
    if (!at.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            at = QDateTime(day, QTime(0, 0));
    }
    return at;
}

QDate readDate(const QJsonValue &value)
{
    const QString text = valueText(value).trimmed();
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    // Accepts a plain date or a date followed by a time, and takes the day as written, without
    // converting zones: "2024-03-05T23:30:00Z" gives 5 March everywhere. A valid day needs ten
    // characters, so by the time at(10) is reached the text is longer than that. "2024-03-051" is
    // refused.
    if (day.isValid() && (text.size() == 10 || text.at(10) == QLatin1Char('T') || text.at(10) == QLatin1Char(' ')))
        return day;
    return {};
}

QString money(const QString &currency, const QJsonValue &amount) { return formatMoney(currency, amount); }

} // namespace

// ---- The load

double monthExpensesTotal(const QList<QJsonObject> &expenses, const QDateTime &now)
{
    // The month is judged in the zone of now, not in the zone of the stored time. An expense made
    // at 22:30 UTC on 31 March is 00:30 on 1 April at UTC+2 and counts towards April there.
    const QTimeZone zone = now.timeZone();
    double total = 0;
    for (const QJsonObject &expense : expenses) {
        const QDateTime at = parseIsoDateTime(valueText(expense.value(QStringLiteral("created_at"))).trimmed());
        // An expense without a readable time cannot be placed in a month, so it is left out of the
        // total.
        if (!at.isValid())
            continue;
        const QDate local = at.toTimeZone(zone).date();
        if (local.year() == now.date().year() && local.month() == now.date().month())
            total += parseAmount(expense.value(QStringLiteral("amount")));
    }
    return total;
}

// Returns a copy of the summary with its gaps filled. The expense figure and the cash after
// expenses are replaced each time, while cash received, rent still due and total unpaid are worked
// out only if missing or null. For example, payments of 900, no rental cash figure and expenses of
// 200 give cash received 900 and cash left 700.
QJsonObject enrichDashboardSummary(QJsonObject summary, const QList<QJsonObject> &expenses, const QDateTime &now)
{
    const double spent = monthExpensesTotal(expenses, now);
    summary.insert(QStringLiteral("expenses_this_month"), spent);

    const double payments = parseAmount(summary.value(QStringLiteral("payments_this_month")));
    const double cashIn = missingOrNull(summary, QStringLiteral("rental_cash_this_month"))
                              ? payments
                              : parseAmount(summary.value(QStringLiteral("rental_cash_this_month")));
    summary.insert(QStringLiteral("rental_cash_this_month"), cashIn);
    summary.insert(QStringLiteral("rental_cash_after_expenses"), cashIn - spent);

    // Rent paid beyond what is expected does not turn into a negative debt: 1000 expected and 1200
    // covered gives 0 still due.
    if (missingOrNull(summary, QStringLiteral("rent_still_due_this_month"))) {
        const double expected = parseAmount(summary.value(QStringLiteral("expected_rent_this_month")));
        const double covered = parseAmount(summary.value(QStringLiteral("rent_covered_this_month")));
        summary.insert(QStringLiteral("rent_still_due_this_month"), expected > covered ? expected - covered : 0.0);
    }
    // Without a total from the server, the arrears of the listed tenants are added up; with no
    // tenants the total is 0.
    if (missingOrNull(summary, QStringLiteral("unpaid_rent_total"))) {
        double arrears = 0;
        for (const QJsonObject &row : asRows(summary.value(QStringLiteral("unpaid_rents"))))
            arrears += parseAmount(row.value(QStringLiteral("arrears")));
        summary.insert(QStringLiteral("unpaid_rent_total"), arrears);
    }
    return summary;
}

QJsonObject enrichDashboardSummaryWithoutExpenses(QJsonObject summary, const QDateTime &now)
{
    QJsonObject enriched = enrichDashboardSummary(std::move(summary), {}, now);
    // These inserts must follow the enrichment, which has just written a total of 0 and a cash
    // figure based on it. Null marks both as unknown, while the figures that do not depend on
    // expenses stay filled in.
    enriched.insert(QStringLiteral("expenses_this_month"), QJsonValue::Null);
    enriched.insert(QStringLiteral("rental_cash_after_expenses"), QJsonValue::Null);
    return enriched;
}

// ---- Figures of the page

DashboardFigures dashboardFigures(const QJsonObject &summary)
{
    const auto figure = [&summary](const char *key) { return valueNumberStrict(summary.value(QLatin1String(key))); };
    DashboardFigures f;
    // Only an explicit null means that the expenses are not known. An absent key reads as
    // undefined, which isNull() does not match, so removing the key instead of setting null would
    // make the page show 0.
    f.expensesKnown = !summary.value(QStringLiteral("expenses_this_month")).isNull();
    f.expenses = figure("expenses_this_month").value_or(0);
    const QJsonValue cash = summary.value(QStringLiteral("rental_cash_this_month"));
    // The payments figure steps in only when the rental cash is absent or null. Rental cash that
    // is present but not a number becomes 0 and does not fall back to payments.
    f.cashIn = (cash.isNull() || cash.isUndefined() ? figure("payments_this_month") : valueNumberStrict(cash)).value_or(0);
    f.expectedRent = figure("expected_rent_this_month").value_or(0);
    f.covered = figure("rent_covered_this_month").value_or(0);
    f.stillDue = figure("rent_still_due_this_month").value_or(std::max(0.0, f.expectedRent - f.covered));
    // A total given in the summary wins, even when it is 0; the tenants' arrears are added up only
    // when there is none.
    if (const std::optional<double> unpaid = figure("unpaid_rent_total")) {
        f.unpaidTotal = *unpaid;
    } else {
        for (const QJsonObject &row : asRows(summary.value(QStringLiteral("unpaid_rents"))))
            f.unpaidTotal += valueNumberStrict(row.value(QStringLiteral("arrears"))).value_or(0);
    }
    // This may be negative: 300 collected and 450 spent leaves -150.
    f.cashLeft = figure("rental_cash_after_expenses").value_or(f.cashIn - f.expenses);
    f.productSales = figure("product_sales_this_month").value_or(0);
    f.totalIncome = figure("payments_this_month").value_or(0) + f.productSales;
    return f;
}

// Each listed booking gives one line, even when it has no names, so the lines match the entries
// one to one. Guest and unit are joined by a dot only when both are filled, and a missing value
// counts as 0.
QList<ExpectedBooking> hotelExpectedBookings(const QJsonObject &summary)
{
    QList<ExpectedBooking> lines;
    for (const QJsonObject &row : asRows(summary.value(QStringLiteral("expected_bookings")))) {
        QStringList names;
        for (const char *key : {"occupant_name", "unit_name"}) {
            const QString name = jsonText(row, QLatin1String(key)).trimmed();
            if (!name.isEmpty())
                names << name;
        }
        lines.append({names.join(QStringLiteral(" \u00B7 ")), valueNumberStrict(row.value(QStringLiteral("value"))).value_or(0)});
    }
    return lines;
}

// When the bookings are listed, the total is the sum of exactly the lines shown, so the two cannot
// disagree: lines of 80 and 120 give 200 whatever "expected_total" says. An empty list gives 0;
// the server's total is read only when there is no list.
double hotelExpectedTotal(const QJsonObject &summary)
{
    const QJsonValue listed = summary.value(QStringLiteral("expected_bookings"));
    if (!listed.isArray())
        return valueNumberStrict(summary.value(QStringLiteral("expected_total"))).value_or(0);
    double total = 0;
    for (const ExpectedBooking &line : hotelExpectedBookings(summary))
        total += line.value;
    return total;
}

QString occupancyText(const QJsonObject &summary)
{
    return occupancyPercentText(summary.value(QStringLiteral("occupancy_percent")));
}

double occupancyFraction(const QJsonObject &summary)
{
    // The argument is a QJsonValue, so this calls the overload of the same name for a single value
    // and not this function again.
    return occupancyFraction(summary.value(QStringLiteral("occupancy_percent")));
}

// ---- Months and agreement lists

QString dashboardMonthLabel(const QDate &day, const QString &language) { return dateText(language, day, QStringLiteral("MMMM yyyy")); }

// Going back to the first before adding a month keeps the result on a first day: 31 January gives
// 1 February, and any day in December gives 1 January of the next year.
QDate firstOfNextMonth(const QDate &day) { return QDate(day.year(), day.month(), 1).addMonths(1); }

// Only the exact text "hotel" marks a hotel row; a missing or different mode counts as rental. The
// order of the rows is kept.
QList<QJsonObject> endingForMode(const QList<QJsonObject> &rows, bool hotelMode)
{
    QList<QJsonObject> kept;
    for (const QJsonObject &row : rows) {
        const bool hotel = valueText(row.value(QStringLiteral("mode"))) == QLatin1String("hotel");
        if (hotel == hotelMode)
            kept.append(row);
    }
    return kept;
}

DashboardAgreements dashboardAgreements(const QJsonObject &summary, bool hotelMode, const QDateTime &now)
{
    DashboardAgreements lists;
    lists.thisMonth = endingForMode(asRows(summary.value(QStringLiteral("ending_this_month"))), hotelMode);
    QList<QJsonObject> next = asRows(summary.value(QStringLiteral("ending_next_month")));
    // When the server lists nothing for next month, the rows are picked from its 30-day list. On
    // 10 March the range runs from 1 April up to but not including 1 May, so an end on 31 March is
    // dropped and one on 5 April is kept. The test comes before the filter by mode, so a list
    // holding only rows of the other mode does not start this fallback.
    if (next.isEmpty()) {
        const QDate first = firstOfNextMonth(now.date());
        const QDate after = first.addMonths(1);
        for (const QJsonObject &row : asRows(summary.value(QStringLiteral("ending_next_30_days")))) {
            const QDateTime end = readDateTime(row.value(QStringLiteral("end_date")));
            if (!end.isValid())
                continue;
            // A bare date is a local day; a time with a zone is put into now's zone.
            const QDate day = end.timeSpec() == Qt::LocalTime ? end.date() : end.toTimeZone(now.timeZone()).date();
            if (day >= first && day < after)
                next.append(row);
        }
    }
    lists.nextMonth = endingForMode(next, hotelMode);
    lists.overdue = endingForMode(asRows(summary.value(QStringLiteral("overdue_agreements"))), hotelMode);
    return lists;
}

int daysRemaining(const QJsonObject &row)
{
    const QJsonValue value = row.value(QStringLiteral("days_remaining"));
    // A whole number is taken as it is and a text such as "7" is parsed; a fraction such as 3.5,
    // or anything unreadable, gives 0.
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) && d == std::trunc(d) ? static_cast<int>(d) : 0;
    }
    bool ok = false;
    const int days = valueText(value).trimmed().toInt(&ok);
    return ok ? days : 0;
}

QString endingChipText(const AppState &state, int days)
{
    // A negative count means the end has passed. The text itself says overdue, so -3 is handed on
    // as 3.
    if (days < 0)
        return trCount(state, QStringLiteral("days_overdue_short"), std::abs(days));
    if (days == 0)
        return kivo::tr(state, QStringLiteral("today"));
    return trCount(state, QStringLiteral("days_left"), days);
}

QString overdueDaysText(const AppState &state, int days)
{
    return trCount(state, QStringLiteral("days_overdue_long"), std::abs(days));
}

QString endingDateText(const QJsonObject &row, const QString &language)
{
    const QJsonValue value = row.value(QStringLiteral("end_date"));
    const QDateTime end = readDateTime(value);
    // A date that cannot be read is shown as it was stored, so the user still sees what the record
    // holds.
    if (!end.isValid())
        return valueText(value);
    return dateText(language, end.date(), QStringLiteral("ddd d MMM"));
}

// ---- The detail sheet

AttentionContact attentionContact(const QJsonObject &row)
{
    AttentionContact contact;
    contact.phone = valueText(row.value(QStringLiteral("occupant_phone"))).trimmed();
    const QJsonValue whatsApp = row.value(QStringLiteral("occupant_whatsapp_phone"));
    // The phone number stands in only when no WhatsApp value is stored. An empty text is kept as
    // empty, and then attentionActions offers no chat.
    contact.whatsApp = whatsApp.isNull() || whatsApp.isUndefined() ? contact.phone : valueText(whatsApp).trimmed();
    return contact;
}

int openLedgerMonths(const QJsonObject &ledger)
{
    int open = 0;
    for (const QJsonObject &month : asRows(ledger.value(QStringLiteral("months")))) {
        const QString status = valueText(month.value(QStringLiteral("status")));
        if (status == QLatin1String("unpaid") || status == QLatin1String("partial"))
            ++open;
    }
    return open;
}

QString attentionIntro(const AppState &state, const QJsonObject &row, bool isOverdue, bool isUnpaid, bool isPartial)
{
    // The order of these tests decides when several flags are set: a passed end comes before
    // unpaid rent, and unpaid rent before a partly paid month.
    if (isOverdue)
        return trCount(state, QStringLiteral("agreement_ended_days_ago"), std::abs(daysRemaining(row)),
                       {{QStringLiteral("days"), QString::number(std::abs(daysRemaining(row)))}});
    if (isUnpaid)
        return kivo::tr(state, QStringLiteral("this_tenant_still_has_rent_due"));
    // A partly paid tenancy is listed for its rent, not for its end (which
    // may be months away).
    if (isPartial)
        return kivo::tr(state, QStringLiteral("this_tenant_has_paid_part_of_the_rent"));
    return kivo::tr(state, QStringLiteral("booking_ending_soon"));
}

QJsonObject latestLedgerPayment(const QList<QJsonObject> &payments)
{
    if (payments.isEmpty())
        return {};
    // Payments are ordered by their day and time; two of one day (a day
    // without a time) are told apart by when they were recorded, and failing
    // that the one listed later (the ledger lists them as they were recorded).
    const auto recordedAt = [](const QJsonObject &payment) -> std::optional<QDateTime> {
        for (const char *key : {"created_at", "recorded_at"}) {
            if (const std::optional<QDateTime> when = accommodationDate(payment.value(QLatin1String(key))))
                return when;
        }
        return std::nullopt;
    };
    std::optional<QDateTime> newest;
    std::optional<QDateTime> newestRecorded;
    // Starting from the first payment gives a result even when no payment has a readable date.
    QJsonObject latest = payments.first();
    for (const QJsonObject &payment : payments) {
        const std::optional<QDateTime> when = accommodationDate(payment.value(QStringLiteral("payment_date")));
        if (!when)
            continue;
        const std::optional<QDateTime> recorded = recordedAt(payment);
        // On an equal date the later entry in the list wins, unless both have a recorded time and
        // its own is earlier. If the first was recorded at 10:00 and the second at 09:00, the
        // first stays; if either time is missing, the second is taken.
        const bool later = !newest || *when > *newest
                           || (*when == *newest && !(recorded && newestRecorded && *recorded < *newestRecorded));
        if (later) {
            newest = when;
            newestRecorded = recorded;
            latest = payment;
        }
    }
    return latest;
}

QList<DetailLine> attentionDetailLines(const AppState &state, const QJsonObject &row, bool isOverdue, bool isUnpaid,
                                       const std::optional<QJsonObject> &ledger, const QString &currency, bool hotelMode)
{
    QList<DetailLine> lines;
    const auto text = [&row](const char *key) { return valueText(row.value(QLatin1String(key))); };
    const auto add = [&lines, &state](const char *labelKey, const QString &value, bool bold = false, QColor color = {}) {
        lines.append(DetailLine{kivo::tr(state, QLatin1String(labelKey)), value, bold, color});
    };
    add("house_room", text("property_name") + QStringLiteral(" / ") + text("unit_name"));
    if (!text("start_date").isEmpty())
        add("started", text("start_date"));
    if (!text("end_date").isEmpty())
        add(isOverdue ? "ended" : "ends", text("end_date"));
    if (!text("status").isEmpty())
        add("status", shownKnownValue(screenLanguage(state), text("status")));
    if (row.contains(QStringLiteral("rate")) && !row.value(QStringLiteral("rate")).isNull())
        add(hotelMode ? "nightly_rate" : "monthly_rent", money(currency, row.value(QStringLiteral("rate"))));
    // Unpaid rows carry their amounts under "rent_due", "rent_paid" and "arrears"; the other rows
    // use "paid" and "balance". The flag must match the kind of row, or the lines would read the
    // wrong keys.
    if (isUnpaid) {
        add("rent_due_so_far", money(currency, row.value(QStringLiteral("rent_due"))));
        add("paid_toward_due", money(currency, row.value(QStringLiteral("rent_paid"))));
        add("still_unpaid", money(currency, row.value(QStringLiteral("arrears"))), true, theme::danger);
    } else {
        add("debt_paid_so_far", money(currency, row.value(QStringLiteral("paid"))));
        add("balance", money(currency, row.value(QStringLiteral("balance"))), true);
    }
    // Without a ledger these lines are left out, so cash that is not known does not appear as 0.
    if (ledger) {
        add("cash_received", money(currency, ledger->value(QStringLiteral("total_received"))));
        add("open_months", QString::number(openLedgerMonths(*ledger)));
        const QList<QJsonObject> payments = asRows(ledger->value(QStringLiteral("payments")));
        if (!payments.isEmpty())
            add("latest_payment", money(currency, latestLedgerPayment(payments).value(QStringLiteral("amount"))));
    }
    const AttentionContact contact = attentionContact(row);
    if (!contact.phone.isEmpty())
        add("phone", contact.phone);
    // The WhatsApp line appears only when it differs from the phone, which also covers the case
    // where it was taken over from the phone.
    if (!contact.whatsApp.isEmpty() && contact.whatsApp != contact.phone)
        add("whatsapp", contact.whatsApp);
    return lines;
}

QStringList attentionActions(const AttentionContact &contact, bool hotelMode)
{
    QStringList actions;
    // A stored text without a digit ("abc") is no number to call or chat with.
    if (!phoneLinkDigits(contact.phone).isEmpty())
        actions << QStringLiteral("call");
    if (!phoneLinkDigits(contact.whatsApp).isEmpty())
        actions << QStringLiteral("whatsapp");
    // The cash history belongs to rentals, so a hotel guest is not offered it. The "tenancies"
    // action is added in both modes, so the list is never empty.
    if (!hotelMode)
        actions << QStringLiteral("ledger");
    actions << QStringLiteral("tenancies");
    return actions;
}

// ---- The cash history sheet

QString ledgerTotalLine(const AppState &state, const QJsonObject &ledger, const QString &currency)
{
    const QString total = money(currency, ledger.value(QStringLiteral("total_received")));
    const qsizetype count = asRows(ledger.value(QStringLiteral("payments"))).size();
    // With no payments a text without a count is used, so the line does not speak of 0 payments.
    if (count == 0)
        return kivo::tr(state, QStringLiteral("total_cash_amount"), {{QStringLiteral("amount"), total}});
    return trCount(state, QStringLiteral("total_cash_amount_with_payments"), count, {{QStringLiteral("amount"), total}});
}

// Takes the first rows in the ledger's own order; a list shorter than the limit is returned whole.
QList<QJsonObject> ledgerRows(const QJsonObject &ledger, const QString &key, int limit)
{
    return asRows(ledger.value(key)).mid(0, limit);
}

QString ledgerPaymentLine(const QJsonObject &payment, const QString &language)
{
    const QJsonValue value = payment.value(QStringLiteral("payment_date"));
    const QDate day = readDate(value);
    const QString date = day.isValid() ? dateText(language, day, QStringLiteral("d MMM yyyy")) : valueText(value);
    return date + QStringLiteral(" · ") + paymentMethodText(language, valueText(payment.value(QStringLiteral("method"))));
}

QString ledgerMonthText(const QJsonObject &month, const QString &language)
{
    const QJsonValue value = month.value(QStringLiteral("month"));
    QDate day = readDate(value);
    // A month is often written without a day: "2024-03" is too short for readDate and is parsed
    // here as 1 March 2024. Text that fits neither form is shown unchanged.
    if (!day.isValid())
        day = QDate::fromString(valueText(value).trimmed(), QStringLiteral("yyyy-MM"));
    return day.isValid() ? dateText(language, day, QStringLiteral("MMM yyyy")) : valueText(value);
}

QString ledgerPaymentId(const QJsonObject &payment) { return valueText(payment.value(QStringLiteral("id"))).trimmed(); }

QUrl phoneCallUrl(const QString &phone)
{
    const QString digits = phoneLinkDigits(phone);
    // A number without digits gives an empty QUrl, which a caller can test for before opening it.
    if (digits.isEmpty())
        return {};
    QUrl call;
    call.setScheme(QStringLiteral("tel"));
    call.setPath(digits);
    return call;
}

} // namespace kivo
