#pragma once

// The rules of the billing documents page and of its create dialog, as plain
// functions: what a card shows, which products or contracts a document can
// be made from, what a line shows once an item is chosen, the checks of a
// new document, the request body and the texts of its outcome.

#include "ui/RecordList.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <exception>
#include <vector>

namespace kivo {

// ---- The list

// What a document card shows: "<number> • <customer>" over
// "<document type> • <status>" (in the language where the tables name the
// stored value, else the value as stored), the total
// as money text of the currency, the receipt or page icon, pending when made
// offline and not yet synced.
RecordTile documentTile(const QJsonObject &document, const QString &currencyCode, const QString &language);

// The list shown: the documents made on this device first (as the local
// store gives them, newest first), then the server's, neither merged nor
// de-duplicated: a sale made offline shows as its local copy until the sync
// applies it and deletes that copy.
QList<QJsonObject> documentsListRows(const QList<QJsonObject> &local, const QList<QJsonObject> &server);
// The hint under an empty documents list: a business that sells is told its
// sales receipts appear by themselves; one that does not (a house of worship,
// personal or community finance) only that it can create a document.
QString documentsEmptyHintKey(const QString &businessType);

// ---- Creating a document

// Where a new document's lines come from.
enum class DocumentItemsMode {
    Products, // products in stock
    Hotel,    // active bookings
    Rental,   // active tenancies
};

// Hotels pick bookings, rental properties pick tenancies, every other
// business picks products.
DocumentItemsMode documentItemsModeFor(const QString &businessType);
inline bool isAccommodationMode(DocumentItemsMode mode) { return mode != DocumentItemsMode::Products; }
// The "mode" query of the contracts list ("hotel" or "rental").
QString contractsModeQuery(DocumentItemsMode mode);

// The items a line can be made from: products whose stock ("rezor", read as
// a decimal, unreadable 0) is above 0; or contracts that are still active
// (status not "ended", "completed" or "cancelled") and not charity stays.
QList<QJsonObject> documentPickList(DocumentItemsMode mode, const QList<QJsonObject> &rows);

// The first item of the pick list whose "id" text is the id (nullptr when none).
const QJsonObject *findPickItem(const QList<QJsonObject> &pickList, const QString &id);

// The text of an item in a line's drop-down: "<name> • <stock> available", or
// "<occupant> • <property> / <unit>".
QString documentChoiceLabel(const QJsonObject &item, DocumentItemsMode mode, const QString &language);

// One line of the dialog as typed.
struct DocumentLineDraft {
    // The chosen item's id; empty until one is chosen.
    QString itemId;
    // Set when an item is chosen; not shown.
    QString description;
    QString quantity = QStringLiteral("1");
    // Filled from the chosen item ("#,##0.##"), not editable.
    QString unitPrice;
};

// Choosing an item in a line: its id, its description (the product's name,
// or "Hotel accommodation - <property> / <unit>", "Monthly rent - <property>
// / <unit>") and its unit price (selling price or rate, grouped "#,##0.##").
// The quantity is kept.
void chooseLineItem(DocumentLineDraft &line, const QJsonObject &item, DocumentItemsMode mode);

// The line under a line's quantity: "Select first" while nothing is chosen,
// else "Number of nights", "Number of months" or "Maximum <stock>".
QString documentQuantityHint(const QJsonObject *chosen, DocumentItemsMode mode, const QString &language);

// Everything the dialog holds when the user submits.
struct DocumentDraft {
    QString documentType = QStringLiteral("invoice");
    QString customerName;
    QString customerPhone;
    bool phoneUsesWhatsApp = true;
    QString whatsappNumber;
    QString address;
    QString taxNumber;
    QDate issueDate;
    QDate dueDate;
    QString discount;
    QString tax;
    QString amountPaid;
    QString notes;
    std::vector<DocumentLineDraft> lines;
};

// The checks of a draft, in the order they run; the first that fails is
// shown and nothing is sent.
enum class DraftProblem {
    None,
    Name,     // the trimmed name has fewer than 2 characters
    NoItem,   // no line has a chosen item
    Quantity, // a chosen line's quantity (read as an amount) is 0 or less
    Stock,    // products only: a chosen line's quantity is above its product's
              // stock (each line on its own; two lines of one product are not added)
};
DraftProblem documentDraftProblem(const DocumentDraft &draft, DocumentItemsMode mode, const QList<QJsonObject> &pickList);
// The text of a problem ("" for None).
QString draftProblemText(DraftProblem problem, DocumentItemsMode mode, const QString &language);
// The text of the first failing check, "" when the draft passes.
QString documentDraftError(const DocumentDraft &draft, DocumentItemsMode mode, const QList<QJsonObject> &pickList,
                           const QString &language);

// The body of POST /api/v1/documents: texts trimmed and sent as "" when
// empty; discount, tax and amount paid read as amounts (commas dropped,
// empty or unreadable 0); the WhatsApp number is the phone while the phone
// uses WhatsApp; one item per line with a chosen item, in line order.
QJsonObject documentRequestBody(const DocumentDraft &draft);

// The dialog's title for the mode.
QString documentDialogTitle(DocumentItemsMode mode, const QString &language);
// The red line shown when nothing can be picked.
QString emptyPickListText(DocumentItemsMode mode, const QString &language);
// The explanation under the document type.
QString documentTypeExplanation(const QString &documentType, const QString &language);

// What the dialog says when the create request failed: "Could not create: "
// and the server's detail; any other failure of the request (no answer, no
// detail) asks to check the connection; anything else (an answer that is not
// a document) asks to try again.
QString documentCreateFailureText(std::exception_ptr failure, const QString &language);

// "<document_type> <document_number> created successfully".
QString documentCreatedText(const QJsonObject &document, const QString &language);

} // namespace kivo
