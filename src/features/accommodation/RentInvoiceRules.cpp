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
    return when->toLocalTime().date();
}

// A customer field sent as the contract holds it: a missing one as null.
QJsonValue asHeld(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Calendar months from one date's month to another's (days do not count).
int monthsFrom(const QDate &from, const QDate &to)
{
    return (to.year() - from.year()) * 12 + to.month() - from.month();
}

// The first day of the k-th rent period of an agreement.
QDate periodStart(const QDate &anchor, int k)
{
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
            k = monthsFrom(*basis.anchor, *nextMonth);
        } else {
            k = monthsFrom(*basis.anchor, today);
            if (periodStart(*basis.anchor, k) > today)
                --k;
        }
        basis.start = periodStart(*basis.anchor, k);
    } else {
        basis.start = nextMonth.value_or(QDate(today.year(), today.month(), 1));
    }
    basis.agreementEnd = dayOf(contract.value(QStringLiteral("end_date"))).value_or(basis.start);
    basis.rate = accommodationAmount(contract.value(QStringLiteral("rate"))).value_or(0);
    basis.saved = accommodationAmount(contract.value(QStringLiteral("partial_next_month"))).value_or(0);
    return basis;
}

int rentInvoiceDefaultMonths(const RentInvoiceBasis &basis)
{
    if (basis.anchor) {
        const int k = monthsFrom(*basis.anchor, basis.start);
        int periods = 0;
        // At most a century of periods: an end far away never loops long.
        while (periods < 1200 && periodStart(*basis.anchor, k + periods) < basis.agreementEnd)
            ++periods;
        return std::max(1, periods);
    }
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
    figures.needed = std::max(0.0, figures.expected - basis.saved);
    figures.amountPaid = std::max(0.0, std::min(basis.saved, figures.expected));
    QStringList covered;
    if (basis.anchor) {
        // Periods of the agreement: from its day to the day before it.
        const int k = monthsFrom(*basis.anchor, basis.start);
        figures.end = periodStart(*basis.anchor, k + figures.months).addDays(-1);
        for (int i = 0; i < figures.months; ++i)
            covered << rentInvoiceDate(periodStart(*basis.anchor, k + i), QStringLiteral("MMMM yyyy"));
        figures.monthsCovered = covered.join(QStringLiteral(", "));
        return figures;
    }
    // Counted from the 1st of the start month, so that a start late in a
    // month never spills into a shorter month's overflow.
    const QDate first(basis.start.year(), basis.start.month(), 1);
    figures.end = first.addMonths(figures.months).addDays(-1);
    for (int i = 0; i < figures.months; ++i)
        covered << rentInvoiceDate(first.addMonths(i), QStringLiteral("MMMM yyyy"));
    figures.monthsCovered = covered.join(QStringLiteral(", "));
    return figures;
}

QJsonObject rentInvoiceBody(const QJsonObject &contract, const RentInvoiceBasis &basis, const RentInvoiceFigures &figures,
                            const QDate &today, const QString &currency)
{
    const QString property = valueText(contract.value(QStringLiteral("property_name")));
    const QString unit = valueText(contract.value(QStringLiteral("unit_name")));
    const QString startMonth = rentInvoiceDate(basis.start, QStringLiteral("MMM yyyy"));
    const auto money = [&currency](double amount) { return formatMoney(currency, QJsonValue(amount)); };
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
