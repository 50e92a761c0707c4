#pragma once

// The rules of a document's preview, PDF and share that need no widgets:
// when the notes are shown, the rent period a rent invoice carries in its
// notes, the business name shown for a document made on this device, the
// perforated outline of the stamp badge and what the share hands over.

#include "ui/RecordList.h"

#include <QJsonObject>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <optional>

namespace kivo {

// The name printed for a document's business when it carries none.
inline const QString kFallbackBusinessName = QStringLiteral("Kivo Business");

// The notes are shown when, trimmed, they are not empty and are not the note
// the server writes on the receipts it makes for sales (compared in lower
// case, so other capitals or blanks around it do not matter).
bool showDocumentNotes(const QJsonObject &document);

// The rent period of a rent invoice: the dates after "Rent start date:" and
// after "Rent end date:" (each on its own line, first match, case-sensitive,
// trimmed; stored as "d MMM yyyy" in English) written in the language and
// joined by " - " as one period run. A date that does not read as one is
// shown as stored. None unless both are there and not empty.
std::optional<QString> rentalInvoicePeriod(const QJsonObject &document, const QString &language = QStringLiteral("en"));

// The business name shown in the preview header, the PDF header and author
// and the share text: the document's own, else the active business's (a
// document made offline on this device carries none), else "Kivo Business".
QString documentBusinessName(const QJsonObject &document, const QString &activeBusinessName);

// The stamp lines, shared by the preview's badge and the PDF's stamp: the
// document's business (else "Kivo Business") in capitals, "•  <KIND>  •"
// (the stored kind in capitals, "DOCUMENT" when missing), the number and the
// issue date as stored.
struct DocumentStampLines {
    QString business;
    QString kind;
    QString number;
    QString issueDate;
};
DocumentStampLines documentStampLines(const QJsonObject &document, const QString &language = QStringLiteral("en"));

// The perforated edge of the stamp badge: every 10 units along each edge a
// straight piece 5 long and a shallow notch 5 wide that bends 4 units inward,
// all within 0..width across and 0..height down.
class PostageStampClipper {
public:
    static QPainterPath path(const QSizeF &size);
};

// What "Download / Share" hands the export service: the document number as
// base name (the service cleans it), "<type> <number>" as subject,
// "<type> <number> from <business>", a line break and the verify link as
// text (the kind as stored, not translated), and the customer's WhatsApp
// number, trimmed (empty for none).
struct DocumentShare {
    QString baseName;
    QString subject;
    QString text;
    QString whatsAppPhone;
};
DocumentShare documentShare(const QJsonObject &document, const QString &businessName, const QString &verifyLink, const QString &language = QStringLiteral("en"));

// One line of the preview: the description over "<quantity as stored> ×
// <unit price>", the line total at the end (money of the currency, missing 0).
RecordTile documentLineTile(const QJsonObject &line, const QString &currencyCode, const QString &language);

// What a document of its kind says besides its lines: an invoice is billed
// to its customer with a due date, what was paid and what is still to pay; a
// quotation is a price offer, prepared for its customer, with no due date,
// nothing paid and nothing owed; a receipt names who paid and what was paid
// (and a balance only while one is left). A status that speaks of payment
// ("unpaid", "paid") is not shown on a quotation.
struct DocumentKindParts {
    // The text key over the customer's name.
    QString partyKey;
    bool dueDate = true;
    bool paid = true;
    bool balance = true;
    bool status = true;
};
DocumentKindParts documentKindParts(const QJsonObject &document);

} // namespace kivo
