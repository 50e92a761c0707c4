// The borrower register of "Demo Mikopo": the borrowers list, registration
// with the photo and both identity documents in one multipart request (the
// files kept in memory, the record's `has_` flags set), editing the details,
// uploading newly chosen documents, the photo as raw bytes, and the pushed
// offline registrations (files decoded from base64, the offline id mapped to
// the server's so that a loan pushed after it finds its borrower).

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QJsonDocument>

#include <array>

namespace kivo::test::demo {

namespace {

// The documents are kept in a record list of their own, so the borrowers list can be answered from
// its records without carrying the file contents.
const QString kFiles = QStringLiteral("borrower_files");
// 2 x 1024 x 1024 bytes. A file of exactly this size is accepted, and one byte more is refused.
constexpr qsizetype kFileLimit = 2097152;

// These names are used in several places at once: as multipart field names, as the "part" of a
// stored row, after "has_" in the borrower record, and as the start of the offline payload keys.
// "photo" gives has_photo and photo_data_base64, so renaming one changes all of them.
const std::array<const char *, 3> kParts{"photo", "borrower_id", "guarantor_id"};
// The fields a client may set, used for both creating and editing. The id, status, branch and has_
// flags are left out, so an edit that sends them leaves them unchanged.
const std::array<const char *, 10> kFormKeys{"name",           "phone",           "whatsapp_phone",      "id_number",
                                             "address",        "guarantor_name",  "guarantor_phone",     "guarantor_id_number",
                                             "requested_amount", "description"};

// A document on its way from a request to the store. Multipart uploads and offline payloads are
// both turned into this form, so the code after that point is the same for both.
struct DocumentFile {
    QString part;
    QString fileName;
    QString mime;
    QByteArray bytes;
};

// Keeps a document of a borrower (replacing one of the same part).
void keepFile(DemoCall &call, const QString &borrowerId, const DocumentFile &file)
{
    std::vector<QJsonObject> &files = call.records(kFiles);
    // The old row goes before the new one is added, which leaves one row per borrower and part.
    // photoOf returns the first match, so a leftover row would keep the old photo showing.
    std::erase_if(files, [&](const QJsonObject &row) {
        return textOf(row.value("borrower_id")) == borrowerId && textOf(row.value("part")) == file.part;
    });
    // The row is a JSON object, which cannot hold raw bytes, so the content is stored as base64
    // text and photoOf decodes it again.
    files.push_back(QJsonObject{{"borrower_id", borrowerId},
                                {"part", file.part},
                                {"file_name", file.fileName},
                                {"mime", file.mime},
                                {"data_base64", QString::fromLatin1(file.bytes.toBase64())}});
}

// The document parts of a multipart request; a refusal text when one is wrong.
QString documentParts(const Received &request, std::vector<DocumentFile> &out)
{
    // Fields with other names, such as "payload", are passed over. When a file is too large,
    // earlier ones may already be in the output, so a caller must drop the whole list on a
    // refusal, as both callers do.
    for (const TestApiServer::Part &part : request.parts) {
        const QString name = QString::fromStdString(part.name);
        if (std::find(kParts.begin(), kParts.end(), name) == kParts.end())
            continue;
        if (qsizetype(part.content.size()) > kFileLimit)
            return QStringLiteral("%1 is larger than 2 MB").arg(name);
        out.push_back(DocumentFile{name, QString::fromStdString(part.fileName), QString::fromStdString(part.contentType),
                                   QByteArray::fromStdString(part.content)});
    }
    // An empty text means that nothing was refused, including when the request held no documents.
    // Whether documents are required is for the caller to decide.
    return {};
}

// A new borrower from the details and all three documents.
Reply createBorrower(DemoCall &call, const QJsonObject &details, const std::vector<DocumentFile> &files)
{
    // The length is taken after trimming, so "A " counts as one character and is refused. All
    // checks come before anything is stored, so a refusal leaves no files and no borrower.
    if (textOf(details.value("name")).trimmed().size() < 2)
        return detailReply(422, QStringLiteral("Give the borrower's full name"));
    if (textOf(details.value("location_id")).trimmed().isEmpty())
        return detailReply(422, QStringLiteral("Every borrower must belong to a branch"));
    for (const char *part : kParts) {
        const bool present = std::any_of(files.begin(), files.end(),
                                         [part](const DocumentFile &file) { return file.part == QLatin1String(part); });
        if (!present)
            return detailReply(422, QStringLiteral("The %1 document is required").arg(QLatin1String(part)));
    }
    QJsonObject borrower;
    // A field missing from the details stays missing in the record: its value is undefined, and
    // inserting an undefined value into a QJsonObject adds no key.
    for (const char *key : kFormKeys)
        borrower.insert(QLatin1String(key), details.value(QLatin1String(key)));
    // Must follow the loop, which has just copied this field as it was sent. It is replaced by a
    // number, so the list holds a numeric amount even when the client sent text.
    borrower.insert("requested_amount", numberOf(details.value("requested_amount")));
    borrower.insert("location_id", details.value("location_id"));
    const QString id = newId(QStringLiteral("br_"));
    borrower.insert("id", id);
    borrower.insert("status", "active");
    // The flags can be set without looking at the files again, because a missing document was
    // refused above.
    for (const char *part : kParts)
        borrower.insert(QStringLiteral("has_") + QLatin1String(part), true);
    borrower.insert("has_contract", false);
    borrower.insert("created_at", serverNowUtc().toString(Qt::ISODateWithMs));
    for (const DocumentFile &file : files)
        keepFile(call, id, file);
    call.records(kBorrowers).push_back(borrower);
    return jsonReply(201, borrower);
}

// Reads the details from the "payload" field and the documents from the other fields, in two
// passes, so the fields may come in any order. If "payload" is repeated, the last one counts.
Reply registerWithDocuments(DemoCall &call)
{
    QJsonObject details;
    bool hasPayload = false;
    for (const TestApiServer::Part &part : call.request.parts) {
        if (part.name != "payload")
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(part.content));
        if (!doc.isObject())
            return detailReply(422, QStringLiteral("payload must be a JSON object"));
        details = doc.object();
        hasPayload = true;
    }
    if (!hasPayload)
        return detailReply(422, QStringLiteral("The payload field is missing"));
    std::vector<DocumentFile> files;
    const QString refused = documentParts(call.request, files);
    if (!refused.isEmpty())
        return detailReply(413, refused);
    return createBorrower(call, details, files);
}

// A partial edit: fields absent from the body keep their values, but the name has to be sent with
// each edit, even when something else is changing.
Reply updateBorrower(DemoCall &call)
{
    // Points into the stored records, so the inserts below change the register itself and need no
    // writing back.
    QJsonObject *borrower = findRecord(call.records(kBorrowers), call.param(0));
    if (!borrower)
        return detailReply(404, QStringLiteral("Borrower not found"));
    const QJsonObject body = call.bodyObject();
    if (textOf(body.value("name")).trimmed().size() < 2)
        return detailReply(422, QStringLiteral("Give the borrower's full name"));
    for (const char *key : kFormKeys) {
        if (body.contains(QLatin1String(key)))
            borrower->insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    return jsonReply(200, *borrower);
}

// Adds or replaces documents of an existing borrower. All files are read and measured before the
// first is kept, so one that is too large refuses the whole upload and leaves the earlier
// documents in place.
Reply uploadDocuments(DemoCall &call)
{
    QJsonObject *borrower = findRecord(call.records(kBorrowers), call.param(0));
    if (!borrower)
        return detailReply(404, QStringLiteral("Borrower not found"));
    std::vector<DocumentFile> files;
    const QString refused = documentParts(call.request, files);
    if (!refused.isEmpty())
        return detailReply(413, refused);
    if (files.empty())
        return detailReply(422, QStringLiteral("Choose at least one document"));
    const QString id = textOf(borrower->value("id"));
    for (const DocumentFile &file : files) {
        keepFile(call, id, file);
        borrower->insert(QStringLiteral("has_") + file.part, true);
    }
    return jsonReply(200, *borrower);
}

// Serves the photo alone; the two identity documents have no route here that returns their bytes.
// An unknown borrower and one without a photo both end in the same 404.
Reply photoOf(DemoCall &call)
{
    const QString id = call.param(0);
    for (const QJsonObject &file : call.records(kFiles)) {
        if (textOf(file.value("borrower_id")) == id && textOf(file.value("part")) == QLatin1String("photo")) {
            // Filled in by hand instead of through jsonReply, because the body is the image
            // itself. The content type is the one given when the photo was uploaded.
            Reply reply;
            reply.status = 200;
            reply.body = QByteArray::fromBase64(file.value("data_base64").toString().toLatin1()).toStdString();
            reply.contentType = file.value("mime").toString().toStdString();
            return reply;
        }
    }
    return detailReply(404, QStringLiteral("This borrower has no photo"));
}

// An offline registration: the files come base64-encoded in the payload.
Reply applyPushedBorrower(DemoCall &call, const PushedOperation &op)
{
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Borrowers are only created offline"));
    std::vector<DocumentFile> files;
    // A document missing from the payload is skipped here and refused later by createBorrower,
    // which names it in its 422.
    for (const char *part : kParts) {
        const QString stem = QLatin1String(part);
        const QJsonValue data = op.payload.value(stem + QStringLiteral("_data_base64"));
        if (!data.isString())
            continue;
        // With this option a bad character fails the decoding. By default Qt skips such
        // characters, and a damaged file would be stored as if it were whole.
        const auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return detailReply(422, QStringLiteral("%1 is not base64").arg(stem));
        // The limit applies to the decoded bytes, as for a multipart upload. Base64 text is about
        // a third longer, so measuring the text would refuse files that the other route accepts.
        if (decoded.decoded.size() > kFileLimit)
            return detailReply(413, QStringLiteral("%1 is larger than 2 MB").arg(stem));
        files.push_back(DocumentFile{stem, textOf(op.payload.value(stem + QStringLiteral("_name"))),
                                     textOf(op.payload.value(stem + QStringLiteral("_mime"))), decoded.decoded});
    }
    const Reply reply = createBorrower(call, op.payload, files);
    // Whole-number division: 201 gives 2, while 422 gives 4. The offline id is mapped only when a
    // borrower was created, and the new id is read back from the reply because createBorrower
    // returns nothing else.
    if (reply.status / 100 == 2) {
        const QString id = textOf(QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object().value("id"));
        call.records(kOfflineIds).push_back(QJsonObject{{"offline_id", op.entityId}, {"id", id}});
    }
    return reply;
}

} // namespace

// The {id} in a path is what the handlers read as call.param(0). Pushed registrations arrive by
// their entity name, "borrower", instead of a path.
void addBorrowersArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/finance/borrowers"), [](DemoCall &call) { return jsonReply(200, call.records(kBorrowers)); });
    router.post(QStringLiteral("/api/v1/finance/borrowers/with-documents"), registerWithDocuments);
    router.patch(QStringLiteral("/api/v1/finance/borrowers/{id}"), updateBorrower);
    router.post(QStringLiteral("/api/v1/finance/borrowers/{id}/documents"), uploadDocuments);
    router.get(QStringLiteral("/api/v1/finance/borrowers/{id}/photo"), photoOf);
    router.onPushed(QStringLiteral("borrower"), applyPushedBorrower);
}

} // namespace kivo::test::demo
