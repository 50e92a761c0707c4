#pragma once

// The rules of a contract card's actions as plain functions: the cash
// history (its ledger copy, payment and month tiles, the rent history
// document), editing and ending an agreement, and extending it with its
// notice. The pages only show what these give.

#include "export/PdfDocument.h"
#include "ui/RecordList.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace kivo {

// ---- Documents: a list of elements first, then the PDF made from them

// One element of a contract document, top to bottom.
struct ContractDocElement {
    enum class Kind {
        Text,    // text in its size, bold or not, in the accent colour or black
        Gap,     // empty space of gap points
        Rule,    // a line across the page, in the accent colour or grey
        Table,   // rows; the first is the header (bold white on the accent colour)
        Message, // a tinted, rounded box: title (bold, accent) and text
        Foot,    // every element after this one stands at the foot of the page
    };
    Kind kind = Kind::Text;
    QString text;
    qreal size = 11;
    bool bold = false;
    bool accent = false;
    qreal gap = 0;
    QString title;                  // Message; on a Text, the document's title (the file's Title)
    std::vector<QStringList> rows;  // Table

    bool operator==(const ContractDocElement &) const = default;
};

// The accent colour of the contract documents.
QColor contractDocAccent();
// The document of the elements: A4, 2 cm margins on every side, flowing over
// as many pages as it needs; the elements after a Foot stand at the foot of
// the page.
PdfDocument contractDocument(const std::vector<ContractDocElement> &elements);

// ---- Cash history

// The ledger as the cash history shows it: start_date and end_date from the
// contract where the answer has none (missing or null), and the WhatsApp
// number merged.
QJsonObject ledgerForContract(QJsonObject ledger, const QJsonObject &contract);
// The contract's WhatsApp number (trimmed) in place of a blank one of the ledger.
QJsonObject mergeLedgerWhatsApp(QJsonObject ledger, const QJsonObject &contract);

// The "Total cash received" line: the total (0 when missing), with the count
// of payments when there is at least one.
QString ledgerTotalText(const QJsonObject &ledger, const QString &currency, const QString &language);
// "Applied to" and the rent months a payment covers ("MMM yyyy (money)"),
// each with its own amount or else the payment's; empty when no row names a
// month.
QString ledgerAppliedTo(const QJsonObject &payment, const QString &currency, const QString &language);
// One payment of the cash history: amount, then date, method, kind, the
// months it covers and its note; a delete button only for a payment with an id.
RecordTile ledgerPaymentTile(const QJsonObject &payment, const QString &currency, const QString &language);
// The icon and colour of a month's status ("paid", "partial", "unpaid", any other).
struct LedgerMonthLook {
    QString icon;
    QColor color;
};
LedgerMonthLook ledgerMonthLook(const QString &status);
// One month of the coverage: its label, "Covered <paid> of <due>" and the
// status in capitals in its colour.
RecordTile ledgerMonthTile(const QJsonObject &month, const QJsonValue &contractStart, const QString &currency,
                           const QString &language);

// What an export of a contract document hands the export service.
struct ContractExportTexts {
    QString baseName;
    QString text;
    QString subject;
    QString whatsAppPhone; // empty for none
};
// The rent history's: "rent-history-" and the occupant, or "tenant".
ContractExportTexts rentHistoryExport(const QJsonObject &ledger, const QString &language);
// The rent history document's elements.
std::vector<ContractDocElement> rentHistoryElements(const QJsonObject &ledger, const QString &currency,
                                                    const QString &language, const QDateTime &generatedAt);
QByteArray buildRentHistoryPdf(const QJsonObject &ledger, const QString &currency, const QString &language,
                               const QDateTime &generatedAt);

// ---- Editing and ending

// The text of a refused edit, end or extension: the server's detail, else
// "Could not update this agreement.".
QString agreementUpdateFailureText(std::exception_ptr failure, const QString &language);

// What the edit dialog starts with and gives.
struct ContractEditValues {
    QString name;
    QString phone;
    QString whatsApp;
    bool sameWhatsApp = false;
    QString depositText;
    bool useDeposit = false;
    QDate start;
    QDate end;
};
// The starting values of a contract; none when its start or end does not
// parse (such a contract cannot be edited).
std::optional<ContractEditValues> contractEditValues(const QJsonObject &contract);
// The end after the start moved: the day after the start when the start is
// on or after the end, else the end as it was.
QDate editEndAfterStartMoved(const QDate &start, const QDate &end);
// The body of an edit: names and phones as typed, the dates, the rate exactly
// as held and the deposit (0 for a booking or when the deposit is off).
QJsonObject contractEditBody(const QJsonObject &contract, const ContractEditValues &values, bool hotelMode);
// The contract with the fields of a body laid over it.
QJsonObject contractWithBody(QJsonObject contract, const QJsonObject &body);
// The first day an end may be picked: a guest's check-out is the day after
// check-in at the earliest (a stay has one night at least); a tenancy may end
// on its first day.
QDate contractEndFirstDay(const QDate &start, bool hotelMode);
// The money a guest still owes when checking out on that day: the nights up
// to it (one at least) at the booking's rate, less what was paid; the
// booking's balance when its start or rate is unknown; never below 0.
double checkOutMoneyOwed(const QJsonObject &contract, const QDate &day);
// Who leaves which room on which day, at the head of the check-out (or
// moved-out) confirmation: the user sees whom the confirmation ends.
QString contractEndNamedText(const QJsonObject &contract, const QDate &day, bool hotelMode, const QString &language);
// The check-out confirmation's text: the guest, room and day, the money
// still owed and what happens to it (or that nothing is owed), then that the
// room becomes available.
QString checkOutConfirmationText(const QJsonObject &contract, const QDate &day, const QString &currency,
                                 const QString &language);

// The day the end picker opens on: the start when today is before it, else today.
QDate contractEndPickerStart(const QDate &start, const QDate &today);
// The body of an end: the day and the note of the mode.
QJsonObject contractEndBody(const QDate &day, bool hotelMode);

// ---- Extending

// The count typed into the extension dialog; none when it is not a whole
// number of at least 1.
std::optional<int> extensionCount(const QString &text);
// The body of an extension: days in a hotel, months in a rental business.
QJsonObject extensionBody(int count, bool hotelMode);
// The end the extension starts from: the contract's end date, or now when it
// does not parse.
QDateTime extensionPreviousEnd(const QJsonObject &contract, const QDateTime &now);
// The new end: calendar days later in a hotel, months later (cut to the
// month's last day) in a rental business.
QDateTime extensionNewEnd(const QDateTime &previousEnd, int count, bool hotelMode);
// The end shown after saving: the saved row's end date when it parses (the
// server's wins), else the computed one.
QDateTime extensionShownEnd(const QJsonObject &savedRow, const QDateTime &computedEnd);
// The owner's message, or the standard sentence when it is blank.
QString extensionMessageText(const QString &message, const QString &language, bool hotelMode);
// Whether a contract is a hotel guest's stay (its "mode"): the extension's
// texts and notice speak of a stay and a check-out.
bool contractIsHotelStay(const QJsonObject &contract);
// The export of the extension notice and the WhatsApp message that it is ready.
ContractExportTexts extensionExport(const QJsonObject &contract, const QString &language);
QString extensionWhatsAppMessage(const QJsonObject &contract, const QString &language);
// The extension notice's elements (one page: a tenancy's agreement and
// owner, a hotel stay's check-out and hotel).
// Headed by the landlord's business (the product's name only when the
// business is not known).
std::vector<ContractDocElement> extensionNoticeElements(const QJsonObject &contract, const QDateTime &newEnd,
                                                        const QDateTime &previousEnd, const QString &message,
                                                        const QString &language, const QDateTime &generatedAt,
                                                        const QString &businessName = {});
QByteArray buildExtensionPdf(const QJsonObject &contract, const QDateTime &newEnd, const QDateTime &previousEnd,
                             const QString &message, const QString &language, const QDateTime &generatedAt,
                             const QString &businessName = {});

} // namespace kivo
