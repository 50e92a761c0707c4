/*
 * Works out what the borrower register sends, keeps and shows, without widgets or network calls. A
 * form result becomes a JSON body, a multipart form, or the payload and row of an offline
 * registration. Loans go first into BorrowerLoanIndex, which leaves out the paid ones and chains
 * the rest by borrower id and by name key. borrowerRows then walks the borrowers once, asks the
 * index for the loans of each one it shows, takes the figures from the earliest loan and writes
 * the subtitle lines. Texts, branch names, letters and date lines shared between rows are prepared
 * or cached for that one call.
 */
#include "features/microfinance/BorrowerRules.h"

#include "core/DateText.h"
#include "core/IsoStamp.h"
#include "core/LoanRules.h"
#include "core/TextLookup.h"
#include "core/TextTemplates.h"

#include "core/Json.h"
#include "core/Money.h"
#include "core/LoanArithmetic.h"

#include <QLocale>

#include <QPair>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>

namespace kivo {

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kLocationId = QStringLiteral("location_id");
const QString kRequestedAmount = QStringLiteral("requested_amount");

// The trimmed, lower-cased text of a name (its loanValueText). Names are
// mostly plain ASCII, lower-cased here letter by letter in one pass; at the
// first other character the rest goes through QString::toLower (the letters
// lowered already stay as they are). The text is worked on in place when it
// is not shared.
QString nameKey(QString name)
{
    QString key = std::move(name).trimmed();
    const qsizetype size = key.size();
    const char16_t *text = reinterpret_cast<const char16_t *>(key.constData());
    char16_t *out = nullptr; // once a letter is lowered
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        // The moved key still holds what was lowered so far: "JOSÉ" is "josÉ" here, and toLower
        // finishes it.
        if (c >= 0x80)
            return std::move(key).toLower();
        if (c >= u'A' && c <= u'Z') {
            // data() detaches a shared text and may return a new buffer, so text is pointed at the
            // same one from then on. A key that is already lower case never gets here and stays
            // shared.
            if (!out) {
                out = reinterpret_cast<char16_t *>(key.data());
                text = out;
            }
            out[i] = char16_t(c + (u'a' - u'A'));
        }
    }
    return key;
}

QString nameKey(const QJsonValue &name) { return nameKey(loanValueText(name)); }

// The fields of a borrower that its row reads, by number.
enum BorrowerRowField { kRowId, kRowName, kRowPhone, kRowLocationId, kRowIdNumber, kRowGuarantorName };

const JsonFieldNames &borrowerRowFieldNames()
{
    // The order must follow BorrowerRowField, whose values are positions in this list:
    // kRowLocationId is 3, the fourth name. A field added to one needs its place in the other.
    static const JsonFieldNames names{"id", "name", "phone", "location_id", "id_number", "guarantor_name"};
    return names;
}

} // namespace

QString borrowerDocumentPart(BorrowerDocument document)
{
    switch (document) {
    case BorrowerDocument::Photo:
        return QStringLiteral("photo");
    case BorrowerDocument::BorrowerId:
        return QStringLiteral("borrower_id");
    case BorrowerDocument::GuarantorId:
        return QStringLiteral("guarantor_id");
    }
    return {};
}

QStringList borrowerDocumentExtensions(BorrowerDocument document)
{
    // The photo has no "pdf" here, in step with borrowerFileMime, which gives application/pdf to
    // ID documents alone.
    if (document == BorrowerDocument::Photo)
        return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")};
    return {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")};
}

QString borrowerDocumentTooLargeKey(BorrowerDocument document)
{
    return document == BorrowerDocument::Photo ? QStringLiteral("photo_too_large") : QStringLiteral("id_file_too_large");
}

QString borrowerDocumentHeldFlag(BorrowerDocument document)
{
    // Built from the part name, so renaming a part also renames the flag that
    // borrowerHoldsDocument looks up. offlineBorrowerRow writes the same flags as literals and
    // must be kept in step.
    return QStringLiteral("has_") + borrowerDocumentPart(document);
}

// The limit itself passes: 2097152 bytes fit, 2097153 do not. A negative size, which is no real
// file size, is turned down too.
bool borrowerFileFits(qint64 size) { return size >= 0 && size <= kBorrowerFileLimit; }

QString borrowerFileMime(const QString &fileName, bool isPhoto)
{
    const QString lower = fileName.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // "Scan.PDF" gives "pdf", "id.front.png" gives "png", a bare "webp" stands for itself, and
    // "photo." leaves an empty extension that ends as image/jpeg.
    const QString extension = dot >= 0 ? lower.mid(dot + 1) : lower;
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (extension == QLatin1String("pdf") && !isPhoto)
        return QStringLiteral("application/pdf");
    return QStringLiteral("image/jpeg");
}

MultipartFile borrowerMultipartFile(BorrowerDocument document, const BorrowerFile &file)
{
    MultipartFile part;
    part.field = borrowerDocumentPart(document);
    part.fileName = file.name;
    part.contentType = borrowerFileMime(file.name, document == BorrowerDocument::Photo).toLatin1();
    part.data = file.bytes;
    return part;
}

const QStringList &borrowerFormKeys()
{
    // Walked by borrowerFormPrefill and borrowerBodyFromForm, so a key added here is both
    // prefilled from the record and sent; any key but requested_amount goes out as trimmed text.
    static const QStringList keys{QStringLiteral("name"),           QStringLiteral("phone"),
                                  QStringLiteral("whatsapp_phone"), QStringLiteral("id_number"),
                                  QStringLiteral("address"),        QStringLiteral("guarantor_name"),
                                  QStringLiteral("guarantor_phone"), QStringLiteral("guarantor_id_number"),
                                  kRequestedAmount,                 QStringLiteral("description")};
    return keys;
}

bool BorrowerFormResult::anyFileChosen() const
{
    return std::any_of(files.begin(), files.end(), [](const auto &file) { return file.has_value(); });
}

bool borrowerFormCanConfirm(const BorrowerFormCheck &check)
{
    // Spaces around a text do not count: " A " has length 1 and fails a minimum of 2. The length
    // is in UTF-16 units.
    const auto atLeast = [](const QString &text, int n) { return text.trimmed().size() >= n; };
    return check.photo && check.borrowerId && check.guarantorId && atLeast(check.name, 2) && atLeast(check.idNumber, 2) &&
        atLeast(check.guarantorName, 2) && atLeast(check.guarantorPhone, 5) && atLeast(check.guarantorIdNumber, 2);
}

QStringList borrowerFormMissingKeys(const BorrowerFormCheck &check)
{
    const auto atLeast = [](const QString &text, int n) { return text.trimmed().size() >= n; };
    QStringList missing;
    // Adds the key only for an unmet condition. The eight conditions and minimum lengths are those
    // of borrowerFormCanConfirm; change both together, or the button and the list of what is
    // missing will disagree.
    const auto need = [&missing](bool given, const char *key) {
        if (!given)
            missing << QLatin1String(key);
    };
    need(check.photo, "passport_photo_required");
    need(atLeast(check.name, 2), "borrower_full_name");
    need(atLeast(check.idNumber, 2), "borrower_id_number_required");
    need(atLeast(check.guarantorName, 2), "guarantor_name_required");
    need(atLeast(check.guarantorPhone, 5), "guarantor_phone_required");
    need(atLeast(check.guarantorIdNumber, 2), "guarantor_id_number_required");
    need(check.borrowerId, "borrower_id_upload_required");
    need(check.guarantorId, "guarantor_id_upload_required");
    return missing;
}

QHash<QString, QString> borrowerFormPrefill(const QJsonObject &existing)
{
    QHash<QString, QString> texts;
    for (const QString &key : borrowerFormKeys())
        texts.insert(key, valueText(existing.value(key)));
    return texts;
}

bool borrowerHoldsDocument(const QJsonObject &existing, BorrowerDocument document)
{
    const QJsonValue flag = existing.value(borrowerDocumentHeldFlag(document));
    // Strictly a JSON true: a 1 or the text "true" counts as not held.
    return flag.isBool() && flag.toBool();
}

QJsonObject borrowerBodyFromForm(const BorrowerFormResult &result)
{
    QJsonObject body;
    for (const QString &key : borrowerFormKeys()) {
        const QJsonValue value = result.fields.value(key);
        // An amount that is already a number is taken as it stands; anything else goes through
        // parseAmount, so the body carries a number either way.
        if (key == kRequestedAmount)
            body.insert(key, value.isDouble() ? value.toDouble() : parseAmount(value));
        else
            body.insert(key, valueText(value).trimmed());
    }
    return body;
}

QJsonObject borrowerBodyWithLocation(const BorrowerFormResult &result, const QString &locationId)
{
    QJsonObject body = borrowerBodyFromForm(result);
    body.insert(kLocationId, locationId);
    return body;
}

MultipartForm borrowerRegistrationForm(const QJsonObject &body, const BorrowerFormResult &result)
{
    MultipartForm form;
    form.fields.emplace_back(QStringLiteral("payload"), jsonToText(body));
    for (BorrowerDocument document : kBorrowerDocuments) {
        if (const auto &file = result.file(document))
            form.files.push_back(borrowerMultipartFile(document, *file));
    }
    return form;
}

MultipartForm borrowerDocumentsForm(const BorrowerFormResult &result)
{
    MultipartForm form;
    for (BorrowerDocument document : kBorrowerDocuments) {
        if (const auto &file = result.file(document))
            form.files.push_back(borrowerMultipartFile(document, *file));
    }
    return form;
}

QJsonObject offlineBorrowerPayload(const QJsonObject &body, const BorrowerFormResult &result)
{
    QJsonObject payload = body;
    if (const auto &photo = result.file(BorrowerDocument::Photo)) {
        // JSON has no type for raw bytes, so files go in as base64, four characters for each three
        // bytes: a file at the limit of 2097152 bytes becomes 2796204 characters.
        payload.insert(QStringLiteral("photo_data_base64"), QString::fromLatin1(photo->bytes.toBase64()));
        payload.insert(QStringLiteral("photo_mime"), borrowerFileMime(photo->name, true));
    }
    for (BorrowerDocument document : {BorrowerDocument::BorrowerId, BorrowerDocument::GuarantorId}) {
        const auto &file = result.file(document);
        if (!file)
            continue;
        // The stem gives keys such as "borrower_id_data_base64" and "guarantor_id_mime". Only the
        // ID documents also keep their file name.
        const QString stem = borrowerDocumentPart(document);
        payload.insert(stem + QStringLiteral("_data_base64"), QString::fromLatin1(file->bytes.toBase64()));
        payload.insert(stem + QStringLiteral("_mime"), borrowerFileMime(file->name, false));
        payload.insert(stem + QStringLiteral("_name"), file->name);
    }
    return payload;
}

QJsonObject offlineBorrowerRow(const QJsonObject &body, const BorrowerFormResult &result, const QString &offlineId)
{
    QJsonObject row = body;
    row.insert(kId, offlineId);
    row.insert(QStringLiteral("status"), QStringLiteral("active"));
    // The flags are written whatever files the result holds. BorrowersScreen looks for a photo
    // only where has_photo is a JSON true, and then uses the base64 text added below before asking
    // the server.
    row.insert(QStringLiteral("has_photo"), true);
    row.insert(QStringLiteral("has_borrower_id"), true);
    row.insert(QStringLiteral("has_guarantor_id"), true);
    row.insert(QStringLiteral("has_contract"), false);
    if (const auto &photo = result.file(BorrowerDocument::Photo))
        row.insert(QStringLiteral("photo_data_base64"), QString::fromLatin1(photo->bytes.toBase64()));
    row.insert(QStringLiteral("pending_offline"), true);
    return row;
}

QString offlineBorrowerId(const QString &uuid) { return QStringLiteral("offline_borrower_") + uuid; }

bool isBorrowerWaitingToSync(const QJsonObject &borrower)
{
    // Either sign is enough: what isDeviceOnlyBorrower sees in the record, or the pending_offline
    // flag that offlineBorrowerRow sets.
    return isDeviceOnlyBorrower(borrower) || jsonBool(borrower, QStringLiteral("pending_offline"));
}

BorrowerLoanIndex::BorrowerLoanIndex(const QList<QJsonObject> &loans) : m_all(loans)
{
    m_loans.reserve(loans.size());
    m_sortKeys.reserve(loans.size());
    m_lastById.reserve(loans.size());
    m_lastByName.reserve(loans.size());
    m_previousById.reserve(loans.size());
    m_previousByName.reserve(loans.size());
    // Each field read in place, through one reader for the list.
    static const QCborValue paid(QLatin1StringView("paid"));
    LoanReader reader;
    for (qsizetype position = 0; position < m_all.size(); ++position) {
        reader.read(m_all.at(position));
        // Only a text reads "paid".
        if (reader.isText(LoanField::Status, paid))
            continue;
        // at numbers the unpaid loans, position all loans. With loan 0 paid and loans 1 and 2 both
        // for borrower "7", m_loans becomes [1, 2], m_previousById [0, 1] and m_lastById holds 2
        // for "7".
        const int at = int(m_loans.size());
        m_loans.append(int(position));
        // Only a missing or null next payment date falls back to the due date; an empty text is
        // kept as the sort key.
        JsonField next = reader[LoanField::NextPaymentDate];
        if (next.isMissingOrNull())
            next = reader[LoanField::DueDate];
        // Compared as text, which puts ISO dates in calendar order: "2024-09-30" comes before
        // "2024-10-01". An empty key comes before any date.
        m_sortKeys.append(loanValueText(next));
        // operator[] creates a missing key with 0, the end of a chain. The old value must go into
        // m_previousById before it is overwritten, or the earlier loans of the key would be lost.
        int &lastOfId = m_lastById[loanValueText(reader[LoanField::BorrowerId])];
        m_previousById.append(lastOfId);
        lastOfId = at + 1;
        int &lastOfName = m_lastByName[nameKey(loanValueText(reader[LoanField::BorrowerName]))];
        m_previousByName.append(lastOfName);
        lastOfName = at + 1;
    }
}

QList<QJsonObject> BorrowerLoanIndex::openLoans(const QJsonObject &borrower) const
{
    return openLoans(loanValueText(borrower.value(kId)), nameKey(borrower.value(kName)));
}

QList<QJsonObject> BorrowerLoanIndex::openLoans(const QString &idText, const QString &nameKey,
                                                QString *firstDateText) const
{
    QVarLengthArray<int, 16> found;
    // A key without loans gives 0 and the loop does not start. Links are one higher than
    // positions, hence the - 1. In the constructor's example, "7" goes 2, 1, 0 and finds entries 1
    // and 0.
    for (int link = m_lastById.value(idText); link != 0; link = m_previousById.at(link - 1))
        found.append(link - 1);
    for (int link = m_lastByName.value(nameKey); link != 0; link = m_previousByName.at(link - 1))
        found.append(link - 1);
    // In load order, each loan once (one may have both keys), then by date
    // text with ties in load order.
    std::sort(found.begin(), found.end());
    // unique drops only neighbours that are equal, so it relies on the sort just before it.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // A stable insertion sort: a borrower has a few loans, and
    // std::stable_sort would allocate a buffer for them.
    for (qsizetype i = 1; i < found.size(); ++i) {
        // With keys 2024-05-01, 2024-03-01 and 2024-05-01 for entries 0, 1 and 2, entry 1 moves in
        // front of 0 and entry 2 stays: [1, 0, 2]. The strict comparison stops at an equal date
        // and so keeps ties in load order.
        const int moving = found[i];
        qsizetype j = i;
        for (; j > 0 && m_sortKeys.at(moving) < m_sortKeys.at(found[j - 1]); --j)
            found[j] = found[j - 1];
        found[j] = moving;
    }
    QList<QJsonObject> loans;
    loans.reserve(found.size());
    // Two steps back: found holds numbers of unpaid loans, and m_loans turns them into positions
    // in m_all.
    for (int at : found)
        loans.append(m_all.at(m_loans.at(at)));
    // A borrower without open loans gets a null text, overwriting what the caller passed in.
    if (firstDateText)
        *firstDateText = found.isEmpty() ? QString() : m_sortKeys.at(found.front());
    return loans;
}

double latePenaltyRate(const QJsonObject &settings)
{
    return parseAmount(settings.value(QStringLiteral("late_penalty_rate")));
}

QString lateFineRateText(double rate) { return doubleText(rate); }

QString borrowerAvatarLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

bool borrowerInBranch(const QJsonObject &borrower, const std::optional<QString> &branchId)
{
    return !branchId || loanValueText(borrower.value(kLocationId)) == *branchId;
}

namespace {

// A text of the borrower list with one placeholder, split around it once:
// joining the parts with a value is the text with every placeholder
// replaced (TextTemplates fills each row's copy the same way).
QStringList rowTextParts(const QString &text, const QString &placeholder)
{
    // "Due {amount} now" becomes "Due " and " now". A text without the placeholder stays one part,
    // and joining then returns it unchanged.
    return text.split(placeholder);
}

// The parts joined with the value, in one text.
QString joinRowText(const QStringList &parts, const QString &value)
{
    if (parts.size() == 2)
        return parts.at(0) % value % parts.at(1);
    return parts.join(value);
}

// borrowerAvatarLetter for the rows of a list: the letter of a name that
// begins (once trimmed) with a plain ASCII character depends on that
// character alone, so it is written once per list and shared.
class RowAvatarLetters {
public:
    QString operator()(const QString &name)
    {
        const QStringView trimmed = QStringView(name).trimmed();
        // Emptiness is tested first because front() needs a character. From 0x80 up the character
        // has no place in the array.
        if (trimmed.isEmpty() || trimmed.front().unicode() >= 0x80)
            return borrowerAvatarLetter(name);
        QString &letter = m_ascii[trimmed.front().unicode()];
        // A null text means not written yet; borrowerAvatarLetter returns at least one character,
        // so a filled entry is never null.
        if (letter.isNull())
            letter = borrowerAvatarLetter(name);
        return letter;
    }

private:
    std::array<QString, 0x80> m_ascii;
};

// The branches' names by their id (the first of a repeated id).
QHash<QString, QString> branchNamesOf(const QList<QJsonObject> *locations)
{
    QHash<QString, QString> names;
    if (!locations)
        return names;
    for (const QJsonObject &location : *locations) {
        const QString id = loanValueText(location.value(kId));
        if (!names.contains(id))
            names.insert(id, valueText(location.value(kName)));
    }
    return names;
}

// The texts every borrower row fills, split around their placeholder once;
// the late fine's rate is the same on every row.
struct RowTexts {
    // In lateFine the rate is filled in before the split, which leaves {amount} as the place to
    // cut. A rate of 5 is written "5.0".
    RowTexts(TextTemplates &texts, double rate)
        : nextAmount(rowTextParts(texts(QStringLiteral("borrower_next_amount")), QStringLiteral("{amount}"))),
          lateFine(rowTextParts(
              texts(QStringLiteral("borrower_late_fine")).replace(QStringLiteral("{rate}"), lateFineRateText(rate)),
              QStringLiteral("{amount}"))),
          idNumber(rowTextParts(texts(QStringLiteral("borrower_id_number")), QStringLiteral("{id}"))),
          guarantor(rowTextParts(texts(QStringLiteral("borrower_guarantor")), QStringLiteral("{name}"))),
          noActiveLoan(texts(QStringLiteral("borrower_no_active_loan")))
    {
    }
    QStringList nextAmount;
    QStringList lateFine;
    QStringList idNumber;
    QStringList guarantor;
    QString noActiveLoan;
};

// loanDaysOverdue, loanInstallmentAmount and loanNextPaymentDay of a
// borrower's first open loan; the loan index has read its next payment date.
struct FirstLoanFigures {
    std::optional<QDate> next;
    int daysOverdue = 0;
    double installment = 0;
};

FirstLoanFigures firstLoanFigures(LoanReader &reader, const QJsonObject &loan, const QString &nextDateText,
                                  const QDate &today)
{
    FirstLoanFigures figures;
    reader.read(loan);
    // A text that is no date leaves next empty; the row then has no timing line, and days overdue
    // can come only from the stored number.
    if (const std::optional<IsoStamp> stamp = parseIsoStamp(nextDateText))
        figures.next = stamp->calendarDay();
    const std::optional<qint64> stored = loanWholeNumber(reader[LoanField::DaysOverdue]);
    // A stored count wins over the date and is held between 0 and the largest int, so -3 becomes
    // 0. Otherwise it is counted from the date: due 1 March and today 5 March gives 4, a due date
    // still to come gives 0.
    if (stored)
        figures.daysOverdue = static_cast<int>(std::clamp<qint64>(*stored, 0, std::numeric_limits<int>::max()));
    else if (figures.next)
        figures.daysOverdue = static_cast<int>(std::max<qint64>(figures.next->daysTo(today), 0));
    figures.installment = loanInstallmentAmount(reader);
    return figures;
}

// The payment timing and date line of a row. Many rows share a payment day:
// the line is written once per day and days overdue.
class TimingLines {
public:
    TimingLines(const BorrowerRowsInput &input, TextTemplates &texts) : m_input(input), m_texts(texts) {}

    // The returned reference points into m_lines and is good only until the next call, which may
    // insert and move entries; borrowerRows copies the line at once.
    const QString &operator()(const QDate &next, int daysOverdue)
    {
        const QPair<qint64, int> key(next.toJulianDay(), daysOverdue);
        auto line = m_lines.constFind(key);
        if (line == m_lines.constEnd()) {
            line = m_lines.insert(key, loanPaymentTimingLabel(next, daysOverdue, m_input.today, m_texts)
                                           + QStringLiteral(" · ")
                                           + dateText(m_input.language, next, QStringLiteral("d MMM yyyy")));
        }
        return *line;
    }

private:
    const BorrowerRowsInput &m_input;
    TextTemplates &m_texts;
    QHash<QPair<qint64, int>, QString> m_lines;
};

// The borrower's ID number and guarantor lines, where they are given.
void appendIdentityLines(QStringList &lines, JsonFieldReader &fields, const RowTexts &rowTexts)
{
    const QString idNumber = valueText(fields.field(kRowIdNumber));
    if (!idNumber.trimmed().isEmpty())
        lines << joinRowText(rowTexts.idNumber, idNumber);
    const QString guarantor = valueText(fields.field(kRowGuarantorName));
    if (!guarantor.trimmed().isEmpty())
        lines << joinRowText(rowTexts.guarantor, guarantor);
}

} // namespace

QList<BorrowerRow> borrowerRows(const BorrowerRowsInput &input)
{
    QList<BorrowerRow> rows;
    if (!input.borrowers)
        return rows;
    const QHash<QString, QString> branchNames = branchNamesOf(input.locations);
    TextTemplates texts(input.language);
    const RowTexts rowTexts(texts, input.rate);
    TimingLines timingLines(input, texts);
    // Without an index every borrower counts as having no open loans, through the same code below.
    const BorrowerLoanIndex none;
    const BorrowerLoanIndex &index = input.loans ? *input.loans : none;
    rows.reserve(input.borrowers->size());
    // Each field of a borrower and of its first loan read in place, through
    // one reader for the borrowers and one for their first loans.
    JsonFieldReader fields(borrowerRowFieldNames());
    LoanReader firstLoan;
    RowAvatarLetters letters;
    for (const QJsonObject &borrower : *input.borrowers) {
        fields.read(borrower);
        const QString locationId = loanValueText(fields.field(kRowLocationId));
        // borrowerInBranch, with the branch text kept for the branch line.
        if (input.branchId && locationId != *input.branchId)
            continue;
        BorrowerRow row;
        row.borrower = borrower;
        const JsonField name = fields.field(kRowName);
        QString nameText = loanValueText(name);
        // valueText and loanValueText agree on a text.
        row.letter = letters(name.isString() ? nameText : valueText(name));
        // The letter had to be taken before this, because the name text is moved into nameKey
        // here.
        QString firstDateText;
        row.openLoans =
            index.openLoans(loanValueText(fields.field(kRowId)), nameKey(std::move(nameText)), &firstDateText);
        // Points into row.openLoans, which must not change while the figures are being read.
        const QJsonObject *first = row.openLoans.isEmpty() ? nullptr : &row.openLoans.first();
        double installment = 0;
        std::optional<QDate> next;
        if (first) {
            const FirstLoanFigures figures = firstLoanFigures(firstLoan, *first, firstDateText, input.today);
            next = figures.next;
            row.daysOverdue = figures.daysOverdue;
            installment = figures.installment;
            // The rate is a percentage of one installment: 200 at a rate of 5 gives 10. It is set
            // for a loan that is not late too, but shown only when overdue and the rate is above
            // zero.
            row.lateFine = installment * input.rate / 100.0;
        }
        row.overdue = row.daysOverdue > 0;
        // Seven is the longest subtitle: phone, branch, timing, next amount, late fine, ID number
        // and guarantor.
        row.lines.reserve(7);

        const QString phone = valueText(fields.field(kRowPhone));
        if (!phone.trimmed().isEmpty())
            row.lines << phone;
        const auto branch = branchNames.constFind(locationId);
        if (branch != branchNames.constEnd())
            row.lines << branch.value();
        if (first) {
            if (next)
                row.lines << timingLines(*next, row.daysOverdue);
            row.lines << joinRowText(rowTexts.nextAmount, formatMoneyNumber(input.currency, installment));
            if (row.overdue && input.rate > 0)
                row.lines << joinRowText(rowTexts.lateFine, formatMoneyNumber(input.currency, row.lateFine));
        } else {
            row.lines << rowTexts.noActiveLoan;
        }
        appendIdentityLines(row.lines, fields, rowTexts);
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace kivo
