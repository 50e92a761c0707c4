/*
 * Turns a contract's JSON and a given day into the content of a rent invoice. The contract is
 * first reduced to a basis (start, end, rate, saved money), a number of months then turns that
 * basis into figures, and both together become the document body. The figures must come from the
 * same basis as the body, because the notes mix dates and money of the two. Those notes are also
 * read back from older documents to find months that are already invoiced, so writer and reader
 * share one text format.
 */
#include "features/accommodation/RentInvoiceRules.h"

#include "core/Accommodation.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/StoredText.h"
#include "features/accommodation/ContractRules.h"

#include <QJsonArray>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace kivo {

namespace {

std::optional<QDate> dayOf(const QJsonValue &value)
{
    const std::optional<QDateTime> when = accommodationDate(value);
    if (!when)
        return std::nullopt;
    // The day is taken in local time: a moment stored late in the evening in UTC can already be
    // the next calendar day here, and the rent periods count from that day.
    return when->toLocalTime().date();
}

// A customer field sent as the contract holds it: a missing one as null.
QJsonValue asHeld(const QJsonValue &value)
{
    // Qt drops a key whose value is undefined, so the null is what keeps the field in the body.
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Calendar months from one date's month to another's (days do not count).
int monthsFrom(const QDate &from, const QDate &to)
{
    // From 16 November 2025 to 3 January 2026 this is 12 + 1 - 11 = 2, although the second full
    // month is not over yet; callers that care about the day correct for it.
    return (to.year() - from.year()) * 12 + to.month() - from.month();
}

// The first day of the k-th rent period of an agreement.
QDate periodStart(const QDate &anchor, int k)
{
    // Counted from the anchor for each k, not from the period before, so a day shifted in one
    // month does not carry over to the following ones.
    return anchoredRentDate(anchor.startOfDay(), k).date();
}

} // namespace

QString rentInvoiceDate(const QDate &date, const QString &pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, pattern);
}

RentInvoiceBasis rentInvoiceBasis(const QJsonObject &contract, const QDate &today)
{
    RentInvoiceBasis basis;
    basis.anchor = dayOf(contract.value(QStringLiteral("start_date")));
    const std::optional<QDate> nextMonth = dayOf(contract.value(QStringLiteral("next_rent_month")));
    if (basis.anchor) {
        // The period of the unpaid month, or the one that holds today.
        int k = 0;
        if (nextMonth) {
            // The unpaid month's own day is ignored: with an agreement from 16 November 2025 and a
            // next rent month of 1 January 2026, k is 2 and the invoice starts on 16 January.
            k = monthsFrom(*basis.anchor, *nextMonth);
        } else {
            // The month count can be one too high when today lies before the agreement's day. From
            // 16 November 2025 to 3 January 2026 it gives 2, but that period starts on 16 January,
            // so k drops to 1 and the start is 16 December.
            k = monthsFrom(*basis.anchor, today);
            if (periodStart(*basis.anchor, k) > today)
                --k;
        }
        basis.start = periodStart(*basis.anchor, k);
    } else {
        basis.start = nextMonth.value_or(QDate(today.year(), today.month(), 1));
    }
    // Without an end the agreement ends where the invoice starts, which makes the default below
    // come out as one month.
    basis.agreementEnd = dayOf(contract.value(QStringLiteral("end_date"))).value_or(basis.start);
    basis.rate = accommodationAmount(contract.value(QStringLiteral("rate"))).value_or(0);
    basis.saved = accommodationAmount(contract.value(QStringLiteral("partial_next_month"))).value_or(0);
    return basis;
}

int rentInvoiceDefaultMonths(const RentInvoiceBasis &basis)
{
    if (basis.anchor) {
        // Finds the index of the start period again, so that the loop tests the same period starts
        // that rentInvoiceFigures will bill.
        const int k = monthsFrom(*basis.anchor, basis.start);
        // A period counts when it starts before the end, even if it runs past it. From 16 November
        // 2025, an end on 15 or 16 February 2026 gives 3 periods and one on 20 February gives 4.
        int periods = 0;
        // At most a century of periods: an end far away never loops long.
        while (periods < 1200 && periodStart(*basis.anchor, k + periods) < basis.agreementEnd)
            ++periods;
        return std::max(1, periods);
    }
    // The end's month itself is not counted: November 2025 to February 2026 is 12 + 2 - 11 = 3,
    // billed as November, December and January.
    const int months = (basis.agreementEnd.year() - basis.start.year()) * 12 + basis.agreementEnd.month()
                     - basis.start.month();
    return std::max(1, months);
}

int rentInvoiceMonths(const QString &text)
{
    return contractMonths(text);
}

RentInvoiceFigures rentInvoiceFigures(const RentInvoiceBasis &basis, int months)
{
    RentInvoiceFigures figures;
    figures.months = std::max(1, months);
    figures.expected = basis.rate * figures.months;
    // With a rate of 500 and 3 months, 1500 is expected. Savings of 200 leave 1300 needed and 200
    // paid; savings of 1800 leave 0 needed and 1500 paid, so the surplus does not appear as paid.
    figures.needed = std::max(0.0, figures.expected - basis.saved);
    figures.amountPaid = std::max(0.0, std::min(basis.saved, figures.expected));
    QStringList covered;
    if (basis.anchor) {
        // Periods of the agreement: from its day to the day before it.
        const int k = monthsFrom(*basis.anchor, basis.start);
        // The last day is the day before the first period that is not billed: 3 months from 16
        // November 2025 lead to 16 February 2026, so the invoice ends on 15 February.
        figures.end = periodStart(*basis.anchor, k + figures.months).addDays(-1);
        for (int i = 0; i < figures.months; ++i)
            figures.periodStarts << periodStart(*basis.anchor, k + i);
        // A period is named after the month it starts in, so 16 November to 15 December reads
        // "November 2025".
        for (const QDate &start : std::as_const(figures.periodStarts))
            covered << rentInvoiceDate(start, QStringLiteral("MMMM yyyy"));
        figures.monthsCovered = covered.join(QStringLiteral(", "));
        return figures;
    }
    // Counted from the 1st of the start month, so that a start late in a
    // month never spills into a shorter month's overflow.
    const QDate first(basis.start.year(), basis.start.month(), 1);
    figures.end = first.addMonths(figures.months).addDays(-1);
    for (int i = 0; i < figures.months; ++i)
        figures.periodStarts << first.addMonths(i);
    for (const QDate &start : std::as_const(figures.periodStarts))
        covered << rentInvoiceDate(start, QStringLiteral("MMMM yyyy"));
    figures.monthsCovered = covered.join(QStringLiteral(", "));
    return figures;
}

namespace {

// These openings must match the lines rentInvoiceBody writes, letter for letter. If one side
// changes alone, or is translated, older invoices are no longer recognised.
const QString kPropertyLine = QStringLiteral("Property: ");
const QString kUnitLine = QStringLiteral("Unit / room: ");
const QString kStartLine = QStringLiteral("Rent start date: ");
const QString kEndLine = QStringLiteral("Rent end date: ");

// The text after a line's opening words in a rent invoice's notes; nothing
// when no line opens with them.
std::optional<QString> noteLine(const QStringList &lines, const QString &opening)
{
    for (const QString &line : lines) {
        if (line.startsWith(opening))
            return line.mid(opening.size()).trimmed();
    }
    return std::nullopt;
}

QDate invoiceNoteDate(const QStringList &lines, const QString &opening)
{
    const std::optional<QString> text = noteLine(lines, opening);
    // Reads the date with the same English locale and pattern it was written with, whatever the
    // language in use. A missing or unreadable line gives an invalid date, which the caller skips.
    return text ? QLocale(QLocale::English, QLocale::UnitedStates).toDate(*text, QStringLiteral("d MMM yyyy")) : QDate();
}

} // namespace

std::optional<InvoicedMonths> rentMonthsAlreadyInvoiced(const QList<QJsonObject> &documents, const QJsonObject &contract,
                                                        const RentInvoiceFigures &figures)
{
    // The tenancy is recognised by these three names, not by an id, and both sides are trimmed
    // before they are compared.
    const QString occupant = valueText(contract.value(QStringLiteral("occupant_name"))).trimmed();
    const QString property = valueText(contract.value(QStringLiteral("property_name"))).trimmed();
    const QString unit = valueText(contract.value(QStringLiteral("unit_name"))).trimmed();
    for (const QJsonObject &document : documents) {
        const QString status = valueText(document.value(QStringLiteral("status"))).trimmed().toLower();
        if (valueText(document.value(QStringLiteral("document_type"))) != QLatin1String("invoice")
            || status == QLatin1String("void") || status == QLatin1String("voided") || status == QLatin1String("cancelled")
            || valueText(document.value(QStringLiteral("customer_name"))).trimmed() != occupant)
            continue;
        const QStringList lines = valueText(document.value(QStringLiteral("notes"))).split(QLatin1Char('\n'));
        // A missing property or unit line is an empty optional, which differs even from an empty
        // name, so a contract without a unit does not match notes that lack the line.
        if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(stored::rentalInvoice)
            || noteLine(lines, kPropertyLine) != property || noteLine(lines, kUnitLine) != unit)
            continue;
        const QDate from = invoiceNoteDate(lines, kStartLine);
        const QDate to = invoiceNoteDate(lines, kEndLine);
        if (!from.isValid() || !to.isValid())
            continue;
        // The new invoice's periods that fall inside the one already made.
        QStringList months;
        for (qsizetype i = 0; i < figures.periodStarts.size(); ++i) {
            const QDate start = figures.periodStarts.at(i);
            // A period ends the day before the next one starts; the last has no successor and
            // takes the invoice's own end.
            const QDate end = i + 1 < figures.periodStarts.size() ? figures.periodStarts.at(i + 1).addDays(-1) : figures.end;
            // Both ranges include their last day. An invoice up to 15 December does not meet a
            // period from 16 December, while one up to 16 December does.
            if (start <= to && from <= end)
                months << rentInvoiceDate(start, QStringLiteral("MMMM yyyy"));
        }
        if (months.isEmpty())
            continue;
        InvoicedMonths found;
        found.number = valueText(document.value(QStringLiteral("document_number"))).trimmed();
        // The first ten characters are the date part of an ISO timestamp; the time after it would
        // make the parse fail.
        found.issued = QDate::fromString(valueText(document.value(QStringLiteral("issue_date"))).left(10), Qt::ISODate);
        found.months = months.join(QStringLiteral(", "));
        return found;
    }
    return std::nullopt;
}

QString rentInvoiceResultTextKey(const RentInvoiceFigures &figures)
{
    return figures.amountPaid > 0 ? QStringLiteral("rent_invoice_created_text") : QStringLiteral("rent_invoice_made_text");
}

QJsonObject rentInvoiceBody(const QJsonObject &contract, const RentInvoiceBasis &basis, const RentInvoiceFigures &figures,
                            const QDate &today, const QString &currency)
{
    const QString property = valueText(contract.value(QStringLiteral("property_name")));
    const QString unit = valueText(contract.value(QStringLiteral("unit_name")));
    const QString startMonth = rentInvoiceDate(basis.start, QStringLiteral("MMM yyyy"));
    const auto money = [&currency](double amount) { return formatMoney(currency, QJsonValue(amount)); };
    // The marker has to stay the first line, because rentMonthsAlreadyInvoiced rejects notes that
    // open with anything else.
    const QStringList notes{
        QString::fromLatin1(stored::rentalInvoice),
        QStringLiteral("Property: ") + property,
        QStringLiteral("Unit / room: ") + unit,
        QStringLiteral("Rent start date: ") + rentInvoiceDate(basis.start, QStringLiteral("d MMM yyyy")),
        QStringLiteral("Rent end date: ") + rentInvoiceDate(figures.end, QStringLiteral("d MMM yyyy")),
        QStringLiteral("Months covered: ") + figures.monthsCovered,
        QStringLiteral("Expected rent: ") + money(figures.expected),
        QStringLiteral("Already saved toward ") + startMonth + QStringLiteral(": ") + money(basis.saved),
        QStringLiteral("Amount needed: ") + money(figures.needed),
        QStringLiteral("Agreement currently ends: ") + rentInvoiceDate(basis.agreementEnd, QStringLiteral("d MMM yyyy")),
        QString::fromLatin1(stored::rentInvoiceNotPaid),
    };
    const QString description = QStringLiteral("Rent for ") + property + QStringLiteral(" / ") + unit + QStringLiteral(" (")
                              + startMonth + QStringLiteral(" - ") + rentInvoiceDate(figures.end, QStringLiteral("MMM yyyy"))
                              + QStringLiteral(")");
    // The whole rent is one item of quantity 1 at the full expected amount. The savings are not
    // taken off the price but sent as the amount paid, so they are subtracted once.
    return QJsonObject{
        {QStringLiteral("document_type"), QStringLiteral("invoice")},
        {QStringLiteral("customer_name"), asHeld(contract.value(QStringLiteral("occupant_name")))},
        {QStringLiteral("customer_phone"), asHeld(contract.value(QStringLiteral("occupant_phone")))},
        {QStringLiteral("customer_whatsapp_phone"), asHeld(contract.value(QStringLiteral("occupant_whatsapp_phone")))},
        {QStringLiteral("issue_date"), today.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("due_date"), std::max(basis.start, today).toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("amount_paid"), figures.amountPaid},
        {QStringLiteral("notes"), notes.join(QLatin1Char('\n'))},
        {QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("description"), description},
                                                         {QStringLiteral("quantity"), 1},
                                                         {QStringLiteral("unit_price"), figures.expected}}}},
    };
}

} // namespace kivo
