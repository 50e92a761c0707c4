#pragma once

// The rules of the customers and suppliers directory, kept apart from the
// page so that they are tested on their own.

#include "net/ApiPaths.h"
#include "sync/WriteRoad.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace kivo {

// The directory a kind names: "supplier", or "customer" for any other value.
QString contactKindOf(const QString &kind);
// The local record kind of a contact added on this device ("contact_customer", "contact_supplier").
QString contactLocalKind(const QString &kind);

// What the add and edit dialog holds.
struct ContactInputs {
    QString name;
    QString phone;
    QString alternatePhone;
    QString whatsapp;
    QString email;
    // The phone number is also the WhatsApp number.
    bool phoneIsWhatsapp = false;
};

// The dialog's start values: each value as text (empty when missing or
// null); the WhatsApp flag is on when the WhatsApp number equals a non-empty
// phone number.
ContactInputs contactInputsOf(const QJsonObject &contact);

// The body sent to the server and queued offline: kind, name, phone,
// alternate_phone, whatsapp_phone, email; every text trimmed, empty ones
// null. The WhatsApp number is the phone when the flag is on and the phone
// is not empty, else the WhatsApp field when not empty (also when hidden),
// else null.
QJsonObject contactBody(const QString &kind, const ContactInputs &inputs);

// The card's second line: the phone, the WhatsApp number (through
// whatsappLine) and the e-mail, each left out when empty, joined by " · ";
// noDetails when none is left.
QString contactSubtitle(const QJsonObject &contact, const std::function<QString(const QString &)> &whatsappLine,
                        const QString &noDetails);

// A new contact's write (body: contactBody): sent, or kept on the device
// under a new id (the local record and the queued add in one transaction;
// the queued body carries no id, the entity id names it). Once the server
// names it, the kept list of its kind shows the server's row, and changes
// queued naming the device's id take the server's.
ConfirmedWrite newContactWrite(const QString &kind, const QJsonObject &body);

// A contact that so far exists only on this device: its queued add has not
// reached the server, so it cannot be edited or removed there by its id.
bool contactOnlyOnDevice(const QJsonObject &contact);

} // namespace kivo

namespace kivo {

// The server's "detail" of a refused write as one line (serverRefusalDetail
// of net/ConnectionFailure.h, for the pages that read the body themselves).
QString refusalDetailText(const QJsonValue &body);

} // namespace kivo
