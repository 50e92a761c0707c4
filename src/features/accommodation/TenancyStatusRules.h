#pragma once

// The tenancy status of one tenancy as plain data: its reference, the months
// of its ledger that still need payment, the lines of its dialog and the
// elements of its one-page document (read by tests before they become a PDF).

#include "export/PdfDocument.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kivo {

// "TS-" and the first 8 characters of the contract's id without "-", in
// capitals, padded with "0" on the right.
QString tenancyStatusReference(const QJsonValue &id);

// The months of a ledger whose status, in lower case, is "unpaid" or
// "partial".
int monthsNeedingPayment(const QJsonObject &ledger);

// The contract with "months_needing_payment" added; without a count (the
// ledger could not be read) the field is left out and shows "Not available".
QJsonObject tenancyStatusWork(const QJsonObject &contract, std::optional<int> monthsNeeding);

// One label and value of the dialog or the document.
struct TenancyStatusLine {
    QString label;
    QString value;
    bool bold = false;
};

// The dialog's lines, in order (a divider stands after the fifth), and the
// WhatsApp line when the contract has a WhatsApp number.
QList<TenancyStatusLine> tenancyStatusDialogLines(const QJsonObject &work, const QString &currency,
                                                  const QString &language, const QDate &today);

struct TenancyStatusSection {
    QString title;
    QList<TenancyStatusLine> rows;
};

// What the tenant still has to pay: never less than the rent due now (the
// server's figure, saved money already counted), and when nothing is due yet
// the rest of the next month's rent after the money saved toward it. The
// dialog, the document and the card read this one figure.
double tenancyAmountStillToPay(const QJsonObject &contract);

// The document's elements, top to bottom.
struct TenancyStatusSheet {
    QString propertyName;  // the header's title: the landlord's business (the property when it is not known)
    QString unitLine;      // "Unit / room: …"
    QString heading;       // "TENANCY\nSTATUS"
    QString title;         // "Tenancy status": the file's title
    QString generatedLine; // "Generated <time>" (no record id: the document is handed to the tenant)
    QList<TenancyStatusSection> sections;
    QString footer;
};
TenancyStatusSheet tenancyStatusSheet(const QJsonObject &work, const QString &currency, const QString &language,
                                      const QDateTime &now, const QString &businessName = {});

// The sheet laid out on one A4 page with 2 cm margins.
PdfDocument tenancyStatusPdf(const TenancyStatusSheet &sheet);

} // namespace kivo
