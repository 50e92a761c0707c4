/*
 * Turns contact records into dialog values and back into request bodies, and builds the write for
 * a new contact. contactInputsOf and contactBody stand on either side of the form: missing or null
 * text becomes empty on the way in, and blank text becomes null on the way out. newContactWrite
 * takes the finished body and prepares both the request and the closure that stores the same
 * contact on the device, tied together by one id.
 */
#include "features/contacts/ContactRules.h"

#include "core/Async.h"
#include "core/Json.h"
#include "net/ConnectionFailure.h"
#include "sync/OfflineKit.h"

#include <QStringList>

namespace kivo {

namespace {

QString textOrEmpty(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isNull() || v.isUndefined() ? QString() : valueText(v);
}

QJsonValue textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace

QString contactKindOf(const QString &kind)
{
    // The match is exact and case-sensitive: "Supplier" with a capital gives "customer".
    return kind == QLatin1String("supplier") ? QStringLiteral("supplier") : QStringLiteral("customer");
}

QString contactLocalKind(const QString &kind)
{
    return QStringLiteral("contact_") + contactKindOf(kind);
}

ContactInputs contactInputsOf(const QJsonObject &contact)
{
    ContactInputs in;
    in.name = textOrEmpty(contact, "name");
    in.phone = textOrEmpty(contact, "phone");
    in.alternatePhone = textOrEmpty(contact, "alternate_phone");
    in.whatsapp = textOrEmpty(contact, "whatsapp_phone");
    in.email = textOrEmpty(contact, "email");
    // The numbers are compared as stored, without trimming. Without the empty check, a contact
    // with neither number would open with the box ticked, since two empty texts are equal.
    in.phoneIsWhatsapp = !in.phone.isEmpty() && in.whatsapp == in.phone;
    return in;
}

ConfirmedWrite newContactWrite(const QString &kind, const QJsonObject &body)
{
    // One id serves the entity id, the listed row and the kept record; separate ids would break
    // the link between the queued add and the record it belongs to.
    const QString id = newUuidV4();
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = kContactsPath;
    write.body = ApiBody(body);
    write.entityId = id;
    write.localRow = body;
    write.localRow.insert(QStringLiteral("id"), id);
    // The same path and kind query as ContactsScreen::loadRows uses, so both name the same list.
    write.alsoListedIn = {KeptList{kContactsPath, QueryParams{{QStringLiteral("kind"), contactKindOf(kind)}}}};
    // While kept, the lists show the local record, first.
    write.listKeptRow = false;
    // Captures copies, because the closure can run after this function has returned.
    write.keep = [id, body, kind](DeviceKeep &keep) {
        QJsonObject row = body;
        row.insert(QStringLiteral("id"), id);
        keep.keepRecord(contactLocalKind(kind), id, row);
        keep.queue(QStringLiteral("create"), QStringLiteral("contact"), id, body);
        return id;
    };
    return write;
}

QJsonObject contactBody(const QString &kind, const ContactInputs &inputs)
{
    const QString phone = inputs.phone.trimmed();
    QJsonValue whatsapp = QJsonValue::Null;
    if (inputs.phoneIsWhatsapp && !phone.isEmpty())
        whatsapp = phone;
    else if (!inputs.whatsapp.trimmed().isEmpty())
        whatsapp = inputs.whatsapp.trimmed();
    return QJsonObject{{QStringLiteral("kind"), contactKindOf(kind)},
                       {QStringLiteral("name"), inputs.name.trimmed()},
                       {QStringLiteral("phone"), textOrNull(phone)},
                       {QStringLiteral("alternate_phone"), textOrNull(inputs.alternatePhone)},
                       {QStringLiteral("whatsapp_phone"), whatsapp},
                       {QStringLiteral("email"), textOrNull(inputs.email)}};
}

QString contactSubtitle(const QJsonObject &contact, const std::function<QString(const QString &)> &whatsappLine,
                        const QString &noDetails)
{
    QStringList parts;
    const QString phone = textOrEmpty(contact, "phone");
    const QString whatsapp = textOrEmpty(contact, "whatsapp_phone");
    const QString email = textOrEmpty(contact, "email");
    if (!phone.isEmpty())
        parts << phone;
    if (!whatsapp.isEmpty())
        parts << whatsappLine(whatsapp);
    if (!email.isEmpty())
        parts << email;
    return parts.isEmpty() ? noDetails : parts.join(QStringLiteral(" · "));
}

bool contactOnlyOnDevice(const QJsonObject &contact)
{
    // Either sign is enough, so a row without the mark is still caught by its id.
    return contact.value(QStringLiteral("pending_offline")).toBool()
        || valueText(contact.value(QStringLiteral("id"))).startsWith(QLatin1String("offline_"));
}

} // namespace kivo

namespace kivo {

QString refusalDetailText(const QJsonValue &body)
{
    return serverRefusalDetail(body);
}

} // namespace kivo
