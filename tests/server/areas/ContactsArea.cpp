// The business's customers and suppliers: the directory the sale pickers and
// the contacts pages read, with adds (also pushed from devices that made
// them offline), edits and removals.

#include "server/DemoRouter.h"

#include <optional>

namespace kivo::test::demo {

namespace {


// Turns blank text into JSON null, so "  " and "" are both stored as null and readers have one
// form of "not given" to test for.
QJsonValue textOrNull(const QJsonValue &value)
{
    const QString text = textOf(value).trimmed();
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The stored fields of a contact body, or a refusal.
std::optional<Reply> readContact(const QJsonObject &body, QJsonObject &into)
{
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return detailReply(422, QStringLiteral("Enter the contact's name"));
    // Compared exactly as sent, with no trimming or change of case, so "Customer" is refused.
    const QString kind = textOf(body.value("kind"));
    if (kind != QLatin1String("customer") && kind != QLatin1String("supplier"))
        return detailReply(422, QStringLiteral("The kind must be customer or supplier"));
    // Nothing is written to the target until both checks have passed. The callers still hand in a
    // fresh object instead of the stored contact, and copy it over once it is accepted.
    into.insert("kind", kind);
    into.insert("name", name);
    // All four keys are written whether or not the body has them. An edit that leaves out the
    // phone therefore sets it to null, and callers must send the full contact.
    for (const char *key : {"phone", "alternate_phone", "whatsapp_phone", "email"})
        into.insert(QLatin1String(key), textOrNull(body.value(QLatin1String(key))));
    return std::nullopt;
}

// Without a kind the whole directory is returned. A kind that matches no contact gives an empty
// list, not an error.
Reply listContacts(DemoCall &call)
{
    const QString kind = call.query.queryItemValue("kind");
    std::vector<QJsonObject> rows;
    for (const QJsonObject &contact : call.records(kContacts)) {
        if (kind.isEmpty() || textOf(contact.value("kind")) == kind)
            rows.push_back(contact);
    }
    return jsonReply(200, rows);
}

// The id is set before the body is read, and readContact does not touch it, so an id inside the
// body has no effect.
Reply addContact(DemoCall &call, const QString &id)
{
    QJsonObject contact{{"id", id}};
    if (const std::optional<Reply> refused = readContact(call.bodyObject(), contact))
        return *refused;
    std::vector<QJsonObject> &contacts = call.records(kContacts);
    // An id already in the list is overwritten and answered with 200; a new one is appended and
    // answered with 201.
    if (QJsonObject *existing = findRecord(contacts, id)) {
        *existing = contact;
        return jsonReply(200, contact);
    }
    contacts.push_back(contact);
    return jsonReply(201, contact);
}

Reply createContact(DemoCall &call)
{
    return addContact(call, newId(QStringLiteral("c_")));
}

Reply editContact(DemoCall &call)
{
    // Points into the stored list, so nothing may be added to or removed from the contacts before
    // the write through it below.
    QJsonObject *contact = findRecord(call.records(kContacts), call.param(0));
    if (!contact)
        return detailReply(404, QStringLiteral("No such contact"));
    // Starts from the id alone, so the result holds the id and what readContact writes, and other
    // fields of the old contact are dropped.
    QJsonObject edited{{"id", contact->value("id")}};
    if (const std::optional<Reply> refused = readContact(call.bodyObject(), edited))
        return *refused;
    *contact = edited;
    return jsonReply(200, edited);
}

Reply removeContact(DemoCall &call)
{
    // A call without a member gets an empty role, which fails the check below and ends in 403
    // instead of reading through a null pointer.
    const QString role = call.member ? call.member->role : QString();
    if (role != QLatin1String("owner") && role != QLatin1String("manager"))
        return detailReply(403, QStringLiteral("Only an owner or manager can remove contacts."));
    std::vector<QJsonObject> &contacts = call.records(kContacts);
    // erase_if leaves the size unchanged when no id matches, and that is how an unknown contact is
    // told from a removed one.
    const auto before = contacts.size();
    std::erase_if(contacts, [&call](const QJsonObject &c) { return textOf(c.value("id")) == call.param(0); });
    if (contacts.size() == before)
        return detailReply(404, QStringLiteral("No such contact"));
    return jsonReply(200, QJsonObject{{"deleted", true}});
}

// A contact added offline keeps the id the device gave it, so that a later
// sale queued against it finds it.
Reply applyPushedContact(DemoCall &call, const PushedOperation &op)
{
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown contact action"));
    // Trimming only tests for a blank id; a usable one is kept exactly as the device sent it,
    // since changing it would break the match with later operations.
    const QString id = op.entityId.trimmed().isEmpty() ? newId(QStringLiteral("c_")) : op.entityId;
    QJsonObject contact{{"id", id}};
    if (const std::optional<Reply> refused = readContact(op.payload, contact))
        return *refused;
    std::vector<QJsonObject> &contacts = call.records(kContacts);
    // A push that arrives twice replaces the contact instead of adding a second one. Unlike
    // addContact, the answer is 201 in both cases.
    if (QJsonObject *existing = findRecord(contacts, id))
        *existing = contact;
    else
        contacts.push_back(contact);
    return jsonReply(201, contact);
}

} // namespace

void addContactsArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/contacts"), listContacts);
    router.post(QStringLiteral("/api/v1/contacts"), createContact);
    router.put(QStringLiteral("/api/v1/contacts/{id}"), editContact);
    router.del(QStringLiteral("/api/v1/contacts/{id}"), removeContact);
    router.onPushed(QStringLiteral("contact"), applyPushedContact);
}

} // namespace kivo::test::demo
