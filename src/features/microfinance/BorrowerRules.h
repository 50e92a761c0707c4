#pragma once

// The rules of the borrower register, as plain functions: what the borrower
// form accepts and returns, what a registration, an edit and a documents
// upload send, what an offline registration queues and keeps, and what one
// row of the borrowers list shows (its loans found through an index built
// once per load).

#include "net/ApiPaths.h"
#include "net/ApiTypes.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kivo {

// ---- Documents

// Every document is at most this many bytes, that size included.
inline constexpr qint64 kBorrowerFileLimit = 2097152;

enum class BorrowerDocument { Photo, BorrowerId, GuarantorId };
inline constexpr std::array<BorrowerDocument, 3> kBorrowerDocuments{BorrowerDocument::Photo, BorrowerDocument::BorrowerId,
                                                                   BorrowerDocument::GuarantorId};

// The multipart part, form key stem ("photo", "borrower_id", "guarantor_id"),
// the extensions its picker offers, the text key when a file is too large and
// the record flag saying the server holds it.
QString borrowerDocumentPart(BorrowerDocument document);
QStringList borrowerDocumentExtensions(BorrowerDocument document);
QString borrowerDocumentTooLargeKey(BorrowerDocument document);
QString borrowerDocumentHeldFlag(BorrowerDocument document);

// Whether a file of that size may be chosen.
bool borrowerFileFits(qint64 size);

// The media type of a file from its name: after the last "." of the lower-cased
// name (the whole name without one), "png" is image/png, "webp" image/webp,
// "pdf" application/pdf for an ID document; anything else (and "pdf" for the
// photo) image/jpeg.
QString borrowerFileMime(const QString &fileName, bool isPhoto);

// One chosen file.
struct BorrowerFile {
    QByteArray bytes;
    QString name; // without folder
};

// The file part of a document: its bytes, file name and media type.
MultipartFile borrowerMultipartFile(BorrowerDocument document, const BorrowerFile &file);

// ---- Form

// The ten text keys of the form, in the order of the borrower body.
const QStringList &borrowerFormKeys();

// What the form returns: the ten form keys (texts trimmed; requested_amount
// the amount read from its text, 0 when empty or unreadable) and the files
// chosen in this opening of the form.
struct BorrowerFormResult {
    QJsonObject fields;
    std::array<std::optional<BorrowerFile>, 3> files; // indexed by BorrowerDocument

    const std::optional<BorrowerFile> &file(BorrowerDocument document) const { return files[size_t(document)]; }
    bool anyFileChosen() const;
};

// What the form's confirm button depends on.
struct BorrowerFormCheck {
    QString name;
    QString idNumber;
    QString guarantorName;
    QString guarantorPhone;
    QString guarantorIdNumber;
    // A file chosen in this opening, or held by the server, per document.
    bool photo = false;
    bool borrowerId = false;
    bool guarantorId = false;
};

// Enabled only with every document chosen or held, the trimmed ID number,
// guarantor name and guarantor ID number of at least 2 characters, the
// trimmed guarantor phone of at least 5, and the trimmed name of at least 2
// (so that confirming never closes the form without a result).
bool borrowerFormCanConfirm(const BorrowerFormCheck &check);
// What still keeps the form from being confirmed, as the text keys of the
// fields and documents in the form's order (empty when it can be confirmed).
QStringList borrowerFormMissingKeys(const BorrowerFormCheck &check);

// The field texts a form opens with for an existing borrower: each of the
// ten keys' text (requested_amount its number's text), empty when missing.
QHash<QString, QString> borrowerFormPrefill(const QJsonObject &existing);

// Whether the server holds the document: its flag is the boolean true.
bool borrowerHoldsDocument(const QJsonObject &existing, BorrowerDocument document);

// ---- What is sent and kept

// The ten form keys copied from the form result, in order.
QJsonObject borrowerBodyFromForm(const BorrowerFormResult &result);
// The body with `location_id` behind the ten keys.
QJsonObject borrowerBodyWithLocation(const BorrowerFormResult &result, const QString &locationId);

// The registration: the text field "payload" (the body as JSON text) and the
// chosen files as "photo", "borrower_id" and "guarantor_id".
MultipartForm borrowerRegistrationForm(const QJsonObject &body, const BorrowerFormResult &result);
// The documents upload of an edit: one part per chosen file, no text field.
MultipartForm borrowerDocumentsForm(const BorrowerFormResult &result);

// The queued payload of an offline registration: the body, then
// photo_data_base64 and photo_mime, and for each ID document its
// _data_base64, _mime and _name.
QJsonObject offlineBorrowerPayload(const QJsonObject &body, const BorrowerFormResult &result);
// The kept borrower of an offline registration: the body, the offline id,
// "active", the three document flags true, no contract, the photo in base64
// and pending_offline.
QJsonObject offlineBorrowerRow(const QJsonObject &body, const BorrowerFormResult &result, const QString &offlineId);
// "offline_borrower_" followed by the UUID.
QString offlineBorrowerId(const QString &uuid);

// A borrower that exists only on this device: never edited by its local id.
bool isBorrowerWaitingToSync(const QJsonObject &borrower);

// ---- Rows of the borrowers list

// The unpaid loans of a load, found by borrower id text and by trimmed,
// lower-cased borrower name. Built once per load; asking is a lookup.
class BorrowerLoanIndex {
public:
    BorrowerLoanIndex() = default;
    explicit BorrowerLoanIndex(const QList<QJsonObject> &loans);

    // The borrower's open loans: the unpaid loans whose borrower_id text is
    // the borrower's id text, or whose borrower_name matches the borrower's
    // name (trimmed, letter case ignored); by the text of next_payment_date
    // (due_date where it is missing or null), earliest first.
    QList<QJsonObject> openLoans(const QJsonObject &borrower) const;

    // The same for a borrower whose id text (loanValueText) and name key
    // (trimmed, lower-cased) are read already; with firstDateText, also the
    // text of the first loan's next_payment_date (due_date where it is
    // missing or null), as the order reads it.
    QList<QJsonObject> openLoans(const QString &idText, const QString &nameKey,
                                 QString *firstDateText = nullptr) const;

private:
    QList<QJsonObject> m_all;  // the loans of the load (a shared copy)
    QList<int> m_loans;        // the unpaid ones, as positions in m_all, in order
    QList<QString> m_sortKeys; // per unpaid loan
    // Per key, 1 + the last loan with it; per loan, 1 + the loan before it
    // with the same key (0: none): a chain per key without a list of its own.
    QHash<QString, int> m_lastById;
    QHash<QString, int> m_lastByName;
    QList<int> m_previousById;
    QList<int> m_previousByName;
};

// The loan settings' late penalty rate (0 when missing or unreadable).
double latePenaltyRate(const QJsonObject &settings);

// "5.0", "2.5", "12.75": the rate in its shortest form, with one decimal at
// least (a rate is a figure with decimals, written "5.0%").
QString lateFineRateText(double rate);

// The first character of the trimmed name, upper-cased; "?" for no name.
QString borrowerAvatarLetter(const QString &name);

// What one borrower row shows and does.
struct BorrowerRow {
    QJsonObject borrower;
    QList<QJsonObject> openLoans;
    int daysOverdue = 0;
    bool overdue = false;
    double lateFine = 0;
    QStringList lines; // the subtitle, one entry per line
    QString letter;
};

// Where the rows come from.
struct BorrowerRowsInput {
    const QList<QJsonObject> *borrowers = nullptr;
    const BorrowerLoanIndex *loans = nullptr;
    const QList<QJsonObject> *locations = nullptr;
    double rate = 0;
    std::optional<QString> branchId; // none: every branch
    QString currency;
    QDate today;
    QString language = QStringLiteral("en"); // of the lines' texts
};

// The borrowers of the branch (every borrower when none), in their order,
// each with its loan figures and subtitle lines.
QList<BorrowerRow> borrowerRows(const BorrowerRowsInput &input);

// Whether the borrower belongs to the branch (none: every borrower does).
bool borrowerInBranch(const QJsonObject &borrower, const std::optional<QString> &branchId);

} // namespace kivo
