#pragma once

// The rules of a rent invoice as plain functions: where it starts, how many
// whole months it covers by default, what it asks for, and the billing
// document body that the server files as an invoice.

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kivo {

// What an invoice of a tenancy starts from, read once from the contract. With
// an agreement start, the start is the day of the agreement in the first
// month not fully paid (or in the period that holds today).
struct RentInvoiceBasis {
    // The first month not fully paid (the contract's "next_rent_month", any
    // day of its month), else the 1st of the current month.
    QDate start;
    // The agreement's end ("end_date"), else the start.
    QDate agreementEnd;
    // The monthly rent ("rate"), 0 when absent.
    double rate = 0;
    // Money already saved toward the start month ("partial_next_month").
    double saved = 0;
    // The agreement's own start ("start_date"): rent periods run from its
    // day of the month to the day before it in the next month (16th to 15th),
    // as the rent history and the contract card count them; none when it
    // does not parse (then periods are calendar months).
    std::optional<QDate> anchor;
};
RentInvoiceBasis rentInvoiceBasis(const QJsonObject &contract, const QDate &today);

// The months the invoice offers at first: the periods from the start up to
// the agreement's end (whole calendar months from the start month to the end's
// month when the agreement start is not known), at least 1.
int rentInvoiceDefaultMonths(const RentInvoiceBasis &basis);

// The months typed in the invoice's field: a whole number, 1 when it is none
// or below 1.
int rentInvoiceMonths(const QString &text);

// What an invoice of a number of months asks for.
struct RentInvoiceFigures {
    int months = 1;
    double expected = 0; // rate × months
    double needed = 0;   // expected less the saved money, never below 0
    // What the invoice counts as paid: the saved money, but never more than
    // the rent it bills (an invoice never shows more paid than it asks).
    double amountPaid = 0;
    QDate end;            // the last day of the invoice's last period
    QString monthsCovered; // "November 2025, December 2025, January 2026"
    QList<QDate> periodStarts; // the first day of each period billed, in order
};
RentInvoiceFigures rentInvoiceFigures(const RentInvoiceBasis &basis, int months);

// A rent invoice already made for the same tenancy that bills some of the
// months a new one would bill: its number, its issue day and those months
// ("November 2025, December 2025").
struct InvoicedMonths {
    QString number;
    QDate issued;
    QString months;
};
// Looks through billing documents (the server's list, or what the device
// kept of it) for a rent invoice of the tenancy, read from what this
// application writes into a rent invoice (its notes' first line, property,
// unit and rent dates, and the occupant as the customer), whose period meets
// the new invoice's; void and cancelled documents bill nothing. The first
// found, or nothing.
std::optional<InvoicedMonths> rentMonthsAlreadyInvoiced(const QList<QJsonObject> &documents, const QJsonObject &contract,
                                                        const RentInvoiceFigures &figures);

// The key of the text that tells the invoice was made: it says the saved
// money was subtracted only when the invoice counts some as paid.
QString rentInvoiceResultTextKey(const RentInvoiceFigures &figures);

// The body of POST /api/v1/documents for the invoice: an "invoice" for the
// occupant, issued today and due at the start, with one line of the rent and
// notes that spell out the period and the money. It is due at the start of
// the period, but never before the day it is issued.
QJsonObject rentInvoiceBody(const QJsonObject &contract, const RentInvoiceBasis &basis, const RentInvoiceFigures &figures,
                            const QDate &today, const QString &currency);

// A date as the invoice writes it ("d MMM yyyy", "MMM yyyy" …), in English
// whatever the language.
QString rentInvoiceDate(const QDate &date, const QString &pattern);

} // namespace kivo
