// The borrower register's rules: media types, the confirm rule, what a
// registration, documents upload and offline registration send and keep,
// and the figures of a borrower row (loans found by id or by name).

#include "features/microfinance/BorrowerRules.h"

#include "lending/LendingFixtures.h"

#include <QJsonDocument>

using namespace kivo;
using namespace kivo::test;

namespace {

// The ten text fields are the same for every form built here, with whatsapp_phone and address
// empty and requested_amount 0, so tests that count keys can rely on ten. The files vary.
BorrowerFormResult formWith(std::initializer_list<std::pair<BorrowerDocument, BorrowerFile>> files)
{
    BorrowerFormResult result;
    result.fields = rec(R"({"name":"Amina Juma","phone":"+255700000001","whatsapp_phone":"","id_number":"ID-77",
        "address":"","guarantor_name":"Said Ali","guarantor_phone":"+255700000002","guarantor_id_number":"G-9",
        "requested_amount":0,"description":"Shop stock"})");
    // The enum value is the index into the files array, so the order of the pairs does not matter,
    // a document named twice keeps its last file, and a slot that is not named stays as
    // constructed.
    for (const auto &[document, file] : files)
        result.files[size_t(document)] = file;
    return result;
}

// The three names take different routes through the media type rule: a lower-case extension, an
// upper-case one, and none at all. The photo starts with byte 0x89, which is not valid UTF-8 by
// itself, so a detour through text would damage it.
BorrowerFormResult threeFiles()
{
    return formWith({{BorrowerDocument::Photo, {QByteArray("\x89PNG-photo", 10), "me.png"}},
                     {BorrowerDocument::BorrowerId, {QByteArray("%PDF-id"), "SCAN.PDF"}},
                     {BorrowerDocument::GuarantorId, {QByteArray("jpeg-bytes"), "scan"}}});
}

// Returns the lines of the first row with exactly this name, spaces included. A missing row is
// recorded as a failure without stopping the test, and the empty list then fails the caller's
// comparison as well.
QStringList linesOf(const QList<BorrowerRow> &rows, const QString &name)
{
    for (const BorrowerRow &row : rows)
        if (row.borrower.value("name").toString() == name)
            return row.lines;
    ADD_FAILURE() << "no row for " << name.toStdString();
    return {};
}

} // namespace

TEST(BorrowerRules, MediaTypeFromTheFileName)
{
    // The photo flag matters for PDF: "scan.pdf" is application/pdf as an ID file but image/jpeg
    // as a photo. The bare name "pdf" counts as its own extension, while "a.b.PNG" goes by what
    // follows the last dot, in either case. An unlisted extension such as gif falls back to
    // image/jpeg.
    struct Case {
        const char *name;
        bool photo;
        const char *mime;
    } cases[] = {
        {"SCAN.PDF", false, "application/pdf"}, {"scan.pdf", true, "image/jpeg"}, {"scan", false, "image/jpeg"},
        {"a.b.PNG", true, "image/png"},         {"face.webp", false, "image/webp"}, {"face.jpeg", true, "image/jpeg"},
        {"pdf", false, "application/pdf"},      {"x.gif", false, "image/jpeg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(borrowerFileMime(c.name, c.photo), QString::fromLatin1(c.mime)) << c.name;
}

TEST(BorrowerRules, DocumentSlots)
{
    // A photo slot must not offer PDF, in line with the media type rule, which does not report a
    // photo as a PDF.
    EXPECT_FALSE(borrowerDocumentExtensions(BorrowerDocument::Photo).contains("pdf"));
    EXPECT_TRUE(borrowerDocumentExtensions(BorrowerDocument::BorrowerId).contains("pdf"));
    EXPECT_TRUE(borrowerDocumentExtensions(BorrowerDocument::GuarantorId).contains("pdf"));
    EXPECT_EQ(borrowerDocumentTooLargeKey(BorrowerDocument::Photo), "photo_too_large");
    EXPECT_EQ(borrowerDocumentTooLargeKey(BorrowerDocument::GuarantorId), "id_file_too_large");
    // The limit is 2 MiB inclusive: 2 × 1024 × 1024 = 2097152 bytes fits, and one byte more does
    // not.
    EXPECT_TRUE(borrowerFileFits(2097152));
    EXPECT_FALSE(borrowerFileFits(2097153));
    // The id is percent-encoded as a single path segment. Left as it is, the slash in "br/1 x"
    // would split it into two segments and address another resource.
    EXPECT_EQ(borrowerPhotoPath("br/1 x"), "/api/v1/finance/borrowers/br%2F1%20x/photo");
}

TEST(BorrowerRules, ConfirmNeedsEveryDocumentAndTheRequiredTexts)
{
    // Several values sit right at the shortest accepted length: "ID" and "G9" have two characters,
    // and " 12345 " has five once trimmed. Raising a minimum by one would therefore break this
    // case.
    const BorrowerFormCheck valid{"Amina", "ID", "Said", " 12345 ", "G9", true, true, true};
    EXPECT_TRUE(borrowerFormCanConfirm(valid));
    EXPECT_TRUE(borrowerFormMissingKeys(valid).isEmpty());
    // Each thing missing keeps the form grey and is named.
    struct Case {
        const char *what;
        std::function<void(BorrowerFormCheck &)> change;
        const char *missing;
    } cases[] = {
        {"guarantor phone of 4 after trimming", [](BorrowerFormCheck &c) { c.guarantorPhone = "  1234 "; },
         "guarantor_phone_required"},
        {"one-letter name", [](BorrowerFormCheck &c) { c.name = " A "; }, "borrower_full_name"},
        {"short ID number", [](BorrowerFormCheck &c) { c.idNumber = "1"; }, "borrower_id_number_required"},
        {"short guarantor name", [](BorrowerFormCheck &c) { c.guarantorName = " S"; }, "guarantor_name_required"},
        {"short guarantor ID", [](BorrowerFormCheck &c) { c.guarantorIdNumber = ""; }, "guarantor_id_number_required"},
        {"no photo", [](BorrowerFormCheck &c) { c.photo = false; }, "passport_photo_required"},
        {"no borrower ID", [](BorrowerFormCheck &c) { c.borrowerId = false; }, "borrower_id_upload_required"},
        {"no guarantor ID", [](BorrowerFormCheck &c) { c.guarantorId = false; }, "guarantor_id_upload_required"},
    };
    // Every case starts from a fresh copy of the valid form and spoils one thing, so the list must
    // hold exactly one key. A rule that also complained about a neighbouring field would fail
    // here.
    for (const Case &c : cases) {
        BorrowerFormCheck check = valid;
        c.change(check);
        EXPECT_FALSE(borrowerFormCanConfirm(check)) << c.what;
        EXPECT_EQ(borrowerFormMissingKeys(check), QStringList{QString::fromLatin1(c.missing)}) << c.what;
    }
    // Typed details but no files: the photo and both ID files are named, in the form's order.
    BorrowerFormCheck noFiles = valid;
    noFiles.photo = noFiles.borrowerId = noFiles.guarantorId = false;
    // QStringList equality compares positions too, so this pins the order of the keys as well as
    // their presence.
    EXPECT_EQ(borrowerFormMissingKeys(noFiles),
              (QStringList{"passport_photo_required", "borrower_id_upload_required", "guarantor_id_upload_required"}));
}

TEST(BorrowerRules, PrefillAndHeldDocuments)
{
    // The three flags hold a real true, the text "true" and the number 1. Only the JSON boolean
    // counts as a held document; the other two must read as not held, so the user is asked for the
    // file.
    const QJsonObject existing = rec(R"({"name":"Neema","requested_amount":250000.5,"phone":null,
        "has_photo":true,"has_borrower_id":"true","has_guarantor_id":1})");
    const QHash<QString, QString> texts = borrowerFormPrefill(existing);
    EXPECT_EQ(texts.value("name"), "Neema");
    // The amount keeps its fraction and gets no thousands separators, so the text can go straight
    // into an input field.
    EXPECT_EQ(texts.value("requested_amount"), "250000.5");
    // A null field and an absent one both prefill as empty text. QHash::value also returns an
    // empty string for an unknown key, so these checks hold whether or not the key is in the hash.
    EXPECT_EQ(texts.value("phone"), "");
    EXPECT_EQ(texts.value("address"), "");
    EXPECT_TRUE(borrowerHoldsDocument(existing, BorrowerDocument::Photo));
    EXPECT_FALSE(borrowerHoldsDocument(existing, BorrowerDocument::BorrowerId));
    EXPECT_FALSE(borrowerHoldsDocument(existing, BorrowerDocument::GuarantorId));
}

TEST(BorrowerRules, RegistrationSendsThePayloadAndThreeParts)
{
    const BorrowerFormResult form = threeFiles();
    const QJsonObject body = borrowerBodyWithLocation(form, "loc_kariakoo");
    // Ten fields from formWith plus location_id make 11. The amount of 0 and the empty texts are
    // sent along, not dropped.
    EXPECT_EQ(body.size(), 11);
    EXPECT_EQ(body.value("location_id").toString(), "loc_kariakoo");
    EXPECT_EQ(body.value("requested_amount").toDouble(), 0.0);
    const MultipartForm multipart = borrowerRegistrationForm(body, form);
    // ASSERT stops the test here, because the next lines index into the vector and would read out
    // of bounds if it were empty.
    ASSERT_EQ(multipart.fields.size(), 1u);
    EXPECT_EQ(multipart.fields[0].first, "payload");
    // The payload is parsed before it is compared, so key order and spacing in the JSON text are
    // free to change.
    EXPECT_EQ(QJsonDocument::fromJson(multipart.fields[0].second.toUtf8()).object(), body);
    ASSERT_EQ(multipart.files.size(), 3u);
    // Parts are expected in the order photo, borrower ID, guarantor ID. The last type is
    // image/jpeg because its file is called "scan", which has no extension to go by.
    const char *parts[] = {"photo", "borrower_id", "guarantor_id"};
    const char *types[] = {"image/png", "application/pdf", "image/jpeg"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(multipart.files[i].field, parts[i]);
        EXPECT_EQ(multipart.files[i].contentType, QByteArray(types[i]));
    }
    EXPECT_EQ(multipart.files[1].fileName, "SCAN.PDF");
    EXPECT_EQ(multipart.files[0].data, QByteArray("\x89PNG-photo", 10));
}

TEST(BorrowerRules, DocumentsUploadCarriesOnlyChosenFiles)
{
    const MultipartForm multipart = borrowerDocumentsForm(formWith({{BorrowerDocument::Photo, {"jpg", "new.jpg"}}}));
    // Unlike a registration, this upload has no "payload" part: the texts that formWith filled in
    // must not travel with it.
    EXPECT_TRUE(multipart.fields.empty());
    ASSERT_EQ(multipart.files.size(), 1u);
    EXPECT_EQ(multipart.files[0].field, "photo");
    // This form has all its texts but no files, so typed details alone must not count as a chosen
    // file.
    EXPECT_FALSE(formWith({}).anyFileChosen());
}

TEST(BorrowerRules, OfflineRegistrationQueuesTheFilesInBase64)
{
    const BorrowerFormResult form = threeFiles();
    const QJsonObject body = borrowerBodyWithLocation(form, "loc_mwenge");
    const QJsonObject payload = offlineBorrowerPayload(body, form);
    // JSON strings cannot carry arbitrary bytes, hence the Base64. Reading the photo as text
    // instead would lose its 0x89 byte.
    EXPECT_EQ(payload.value("photo_data_base64").toString(), QString::fromLatin1(QByteArray("\x89PNG-photo", 10).toBase64()));
    EXPECT_EQ(payload.value("photo_mime").toString(), "image/png");
    // The photo is queued with data and type but no file name, whereas the borrower's ID file also
    // keeps its name.
    EXPECT_FALSE(payload.contains("photo_name"));
    EXPECT_EQ(payload.value("borrower_id_mime").toString(), "application/pdf");
    EXPECT_EQ(payload.value("borrower_id_name").toString(), "SCAN.PDF");
    EXPECT_EQ(QByteArray::fromBase64(payload.value("guarantor_id_data_base64").toString().toLatin1()), QByteArray("jpeg-bytes"));
    EXPECT_EQ(payload.value("guarantor_id_mime").toString(), "image/jpeg");
    EXPECT_EQ(payload.value("location_id").toString(), "loc_mwenge");

    const QString id = offlineBorrowerId("5b0c7c1e-0000-4000-8000-000000000001");
    // The row is what the device lists until the sync. It carries the photo's data but leaves out
    // the ID file's, for which has_borrower_id stands in.
    const QJsonObject row = offlineBorrowerRow(body, form, id);
    EXPECT_EQ(row.value("id").toString(), "offline_borrower_5b0c7c1e-0000-4000-8000-000000000001");
    EXPECT_EQ(row.value("status").toString(), "active");
    EXPECT_TRUE(row.value("has_photo").toBool() && row.value("has_borrower_id").toBool() && row.value("has_guarantor_id").toBool());
    // Compared as a QJsonValue because toBool() also gives false for an absent key. This way the
    // key has to be there and hold a boolean.
    EXPECT_EQ(row.value("has_contract"), QJsonValue(false));
    EXPECT_EQ(row.value("photo_data_base64"), payload.value("photo_data_base64"));
    EXPECT_FALSE(row.contains("borrower_id_data_base64"));
    EXPECT_TRUE(row.value("pending_offline").toBool());
    EXPECT_TRUE(isBorrowerWaitingToSync(row));
    EXPECT_FALSE(isBorrowerWaitingToSync(rec(R"({"id":"br_1"})")));
}

TEST(BorrowerRules, OpenLoansByIdOrByNameEarliestFirst)
{
    // Each loan tests one route: l1 matches by id, l2 has the earliest date but is paid, l3
    // matches by name after trimming and ignoring case, l4 carries another borrower's id but the
    // same name, and l5 has a numeric id.
    const QList<QJsonObject> loans = recs({
        R"({"id":"l1","borrower_id":"b1","status":"active","next_payment_date":"2026-03-10"})",
        R"({"id":"l2","borrower_id":"b1","status":"paid","next_payment_date":"2026-01-01"})",
        R"({"id":"l3","borrower_name":"  NEEMA said ","status":"overdue","next_payment_date":null,"due_date":"2026-02-01"})",
        R"({"id":"l4","borrower_id":"b2","borrower_name":"Neema Said","status":"active","due_date":"2026-02-20"})",
        R"({"id":"l5","borrower_id":7,"status":"active","next_payment_date":"2026-01-05"})",
    });
    const BorrowerLoanIndex index(loans);
    const auto ids = [&index](const char *borrower) {
        QStringList out;
        for (const QJsonObject &loan : index.openLoans(rec(borrower)))
            out << loan.value("id").toString();
        return out;
    };
    // l3 has a null next_payment_date, so its due_date of 1 February counts. That puts it before
    // l4 (20 February) and l1 (10 March).
    EXPECT_EQ(ids(R"({"id":"b1","name":"Neema Said"})"), QStringList({"l3", "l4", "l1"}));
    EXPECT_EQ(ids(R"({"id":"b9","name":"Someone"})"), QStringList());
    // The number 7 matches the text "7". The empty name must match nothing, otherwise l1, which is
    // active and has no borrower_name, would turn up here too.
    EXPECT_EQ(ids(R"({"id":"7","name":""})"), QStringList({"l5"}));

    // Letters beyond ASCII match in either case too, also after plain
    // capitals ("ZAWADI Ñ").
    const BorrowerLoanIndex accented(recs({
        R"({"id":"l6","borrower_name":" ÉLODIE Ñandú ","status":"active","due_date":"2026-02-01"})",
        R"({"id":"l7","borrower_name":"élodie ñandú","status":"active","due_date":"2026-01-01"})",
        R"({"id":"l8","borrower_name":"ZAWADI ÑANDÚ","status":"active","due_date":"2026-01-01"})",
    }));
    const auto accentedIds = [&accented](const char *borrower) {
        QStringList out;
        for (const QJsonObject &loan : accented.openLoans(rec(borrower)))
            out << loan.value("id").toString();
        return out;
    };
    // l6 differs from the borrower's name in case and outer spaces, l7 in case alone. Both match,
    // and l7 comes first because it is due in January.
    EXPECT_EQ(accentedIds(R"({"id":"b8","name":"Élodie Ñandú"})"), QStringList({"l7", "l6"}));
    EXPECT_EQ(accentedIds(R"({"id":"b9","name":" zawadi ñandú"})"), QStringList({"l8"}));
}

TEST(BorrowerRules, RowFiguresAndLines)
{
    const QList<QJsonObject> borrowers = recs({
        R"({"id":"b1","name":"Late Larry","phone":" +255 1 ","location_id":"loc_a","id_number":"ID-1","guarantor_name":"Gina"})",
        R"({"id":"b2","name":"Paid Paula","phone":"  ","location_id":"loc_b"})",
        R"({"id":"b3","name":"   ","location_id":"loc_a"})",
        R"({"id":"b4","name":"Name Only"})",
    });
    const QList<QJsonObject> loans = recs({
        R"({"id":"l1","borrower_id":"b1","status":"overdue","installment_amount":300,"next_payment_date":"2026-03-01","days_overdue":4})",
        R"({"id":"l2","borrower_id":"b2","status":"paid","installment_amount":100})",
        R"({"id":"l3","borrower_name":" name ONLY ","status":"active","installment_amount":50,"next_payment_date":null})",
    });
    const QList<QJsonObject> locations = recs({R"({"id":"loc_a","name":"Kariakoo"})", R"({"id":"loc_b","name":"Mwenge"})"});
    const BorrowerLoanIndex index(loans);
    // The input holds pointers to the lists and the index, so these locals must outlive every
    // borrowerRows call below. The same input is reused with one setting changed at a time.
    BorrowerRowsInput input;
    input.borrowers = &borrowers;
    input.loans = &index;
    input.locations = &locations;
    input.rate = 2.5;
    input.currency = "TZS";
    input.today = QDate(2026, 3, 5);
    const QList<BorrowerRow> rows = borrowerRows(input);
    ASSERT_EQ(rows.size(), 4);

    EXPECT_TRUE(rows[0].overdue);
    // 2.5% of the 300 instalment is 300 × 2.5 / 100 = 7.5, charged once and not for each of the 4
    // overdue days.
    EXPECT_DOUBLE_EQ(rows[0].lateFine, 7.5);
    // The phone is shown with its spaces as stored; trimming only decides whether there is a line
    // at all, as Paula's blank phone shows by giving none.
    EXPECT_EQ(linesOf(rows, "Late Larry"),
              QStringList({" +255 1 ", "Kariakoo", "Overdue by 4 days · 1 Mar 2026", "Next amount: TZS 300",
                           "Late fine (2.5%): TZS 7.5", "ID: ID-1", "Guarantor: Gina"}));
    EXPECT_EQ(linesOf(rows, "Paid Paula"), QStringList({"Mwenge", "No active loan"}));
    EXPECT_TRUE(rows[1].openLoans.isEmpty());
    // A name of nothing but spaces has no first letter to show, so the row falls back to a
    // question mark.
    EXPECT_EQ(rows[2].letter, "?");
    EXPECT_EQ(rows[3].letter, "N");
    // Linked by name only, without a payment date: a next amount but no timing line.
    EXPECT_EQ(linesOf(rows, "Name Only"), QStringList({"Next amount: TZS 50"}));

    // The same lines in the user's language.
    input.language = "sw";
    EXPECT_EQ(linesOf(borrowerRows(input), "Late Larry"),
              QStringList({" +255 1 ", "Kariakoo", "Imechelewa kwa siku 4 · 1 Mac 2026", "Kiasi kijacho: TZS 300",
                           "Faini ya kuchelewa (2.5%): TZS 7.5", "Kitambulisho: ID-1", "Mdhamini: Gina"}));
    EXPECT_EQ(linesOf(borrowerRows(input), "Paid Paula"), QStringList({"Mwenge", "Hakuna mkopo unaoendelea"}));
    // Back to English before the next check: it looks for the words "Late fine", which a Swahili
    // row would lack whatever the rate.
    input.language = "en";

    // A zero rate removes the fine line but must not clear the overdue mark, which comes from the
    // loan and not from the fine.
    input.rate = 0;
    EXPECT_EQ(borrowerRows(input)[0].lines.filter("Late fine").size(), 0);
    EXPECT_TRUE(borrowerRows(input)[0].overdue);

    // The branch filter compares location_id. "Name Only" has none, so it drops out, while the
    // borrower with the blank name stays because its location matches.
    input.branchId = QStringLiteral("loc_a");
    QStringList names;
    for (const BorrowerRow &row : borrowerRows(input))
        names << row.borrower.value("name").toString();
    EXPECT_EQ(names, QStringList({"Late Larry", "   "}));
}

TEST(BorrowerRules, LateFineRateText)
{
    // Whole rates get one decimal, so 5 becomes "5.0", and further decimals are kept without
    // rounding, as in 12.75.
    const std::pair<double, const char *> rates[] = {{5, "5.0"}, {2.5, "2.5"}, {12.75, "12.75"}, {0, "0.0"}, {10, "10.0"}};
    for (const auto &[rate, text] : rates)
        EXPECT_EQ(lateFineRateText(rate), QString::fromLatin1(text)) << rate;
    // The rate may arrive as text. Unreadable text and a missing key both give 0, the rate at
    // which no fine line is drawn.
    EXPECT_EQ(latePenaltyRate(rec(R"({"late_penalty_rate":"2.5"})")), 2.5);
    EXPECT_EQ(latePenaltyRate(rec(R"({"late_penalty_rate":"n/a"})")), 0.0);
    EXPECT_EQ(latePenaltyRate(QJsonObject()), 0.0);
}
