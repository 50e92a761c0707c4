// Businesses: the list of the user's businesses, new businesses (also pushed
// from devices that made them offline), the profile, the name and settings.

#include "server/DemoRouter.h"

namespace kivo::test::demo {

namespace {

// Shared by listBusinesses and createBusiness, so a new business is answered in the shape the list
// gives it. The role comes from the member and not the business, which is why two users see
// different rows for one business.
QJsonObject businessRow(const Business &business, const Member &member)
{
    return QJsonObject{{"id", business.id},
                       {"name", business.name},
                       {"business_type", business.type},
                       {"currency", business.currency},
                       {"role", member.role}};
}

// The fuller answer that reading, updating and renaming all give. The id goes out under both
// business_id and id, so a change to one key has to be made to the other.
QJsonObject profile(const Business &business, const Member &member)
{
    QJsonObject p{{"business_id", business.id},
                  {"id", business.id},
                  {"name", business.name},
                  {"business_type", business.type},
                  {"currency", business.currency},
                  {"modules", business.modules},
                  {"role", member.role},
                  {"permissions", QJsonArray::fromStringList(member.permissions)}};
    // The key is left out altogether when no deletion is scheduled, so its presence alone tells a
    // reader that one is.
    if (!business.deletionScheduledAt.isEmpty())
        p.insert("deletion_scheduled_at", business.deletionScheduledAt);
    return p;
}

Reply ownersOnly() { return detailReply(403, QStringLiteral("Only the owner can change this")); }

// Works from call.user and the memberships in the store, not from call.business or call.member,
// because the list spans businesses.
Reply listBusinesses(DemoCall &call)
{
    QJsonArray rows;
    for (const Business &business : call.store.businesses) {
        if (const Member *member = business.member(call.user->id))
            rows.append(businessRow(business, *member));
    }
    return jsonReply(200, QJsonObject{{"businesses", rows}});
}

// Both refusals come before addBusiness, so a bad body leaves nothing behind in the store. The
// name is trimmed before it is measured: " A " becomes "A", has size 1 and is refused.
Reply createBusiness(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("name")).trimmed();
    const QString currency = textOf(body.value("currency")).trimmed().toUpper();
    const QString type = textOf(body.value("business_type")).trimmed();
    if (name.size() < 2)
        return detailReply(422, QStringLiteral("The business name must have at least 2 characters"));
    if (!isCurrencyCode(currency))
        return detailReply(422, QStringLiteral("Choose a currency"));
    // Country, timezone and type may be left empty: the addBusiness call below then puts in TZ,
    // Africa/Dar_es_Salaam and retail_shop. Name and currency have no such fallback.
    const QString country = textOf(body.value("country_code")).trimmed().toUpper();
    const QString timezone = textOf(body.value("timezone")).trimmed();
    // Kept as a reference, so that the language and the owner added below go into the business
    // addBusiness returned and not into a copy.
    Business &business = call.store.addBusiness(newId(QStringLiteral("b_")), name,
                                                type.isEmpty() ? QStringLiteral("retail_shop") : type, currency,
                                                country.isEmpty() ? QStringLiteral("TZ") : country,
                                                timezone.isEmpty() ? QStringLiteral("Africa/Dar_es_Salaam") : timezone);
    const QString language = textOf(body.value("language_code")).trimmed();
    if (!language.isEmpty())
        business.settings.insert("language_code", language);
    // Has to come before the row is built, which reads this entry back through members.back().
    // listBusinesses goes by membership, so the maker needs an entry here to see the business.
    business.members.push_back({call.user->id, QStringLiteral("owner"), {QStringLiteral("*")}});
    QJsonObject row = businessRow(business, business.members.back());
    row.insert("message", name + QStringLiteral(" is ready."));
    return jsonReply(201, row);
}

// A partial update even for PUT: a type that is missing or blank and modules that are not an array
// keep their old values. The answer is the whole profile, whether or not something changed.
Reply updateProfile(DemoCall &call)
{
    if (!isOwner(*call.member))
        return ownersOnly();
    const QJsonObject body = call.bodyObject();
    const QString type = textOf(body.value("business_type")).trimmed();
    if (!type.isEmpty())
        call.business->type = type;
    // The list is replaced, not merged, so an empty array removes all modules.
    if (body.value("modules").isArray())
        call.business->modules = body.value("modules").toArray();
    return jsonReply(200, profile(*call.business, *call.member));
}

// Holds a new name to the same rule as createBusiness, at least 2 characters after trimming; the
// two checks should change together.
Reply rename(DemoCall &call)
{
    if (!isOwner(*call.member))
        return ownersOnly();
    const QString name = textOf(call.bodyObject().value("name")).trimmed();
    if (name.size() < 2)
        return detailReply(422, QStringLiteral("The business name must have at least 2 characters"));
    call.business->name = name;
    return jsonReply(200, profile(*call.business, *call.member));
}

// Merges the body into the stored settings key by key, for PUT as for PATCH: keys the body leaves
// out stay as they were, and an empty object changes nothing.
Reply updateSettings(DemoCall &call)
{
    if (!isOwner(*call.member))
        return ownersOnly();
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The settings must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QString currency = textOf(body.value("currency_code")).trimmed().toUpper();
    // Checked only when the key was sent, so other settings can be changed without naming a
    // currency. It stands before the loop so that a refused currency leaves the other settings
    // unwritten too.
    if (body.contains("currency_code") && !isCurrencyCode(currency))
        return detailReply(422, QStringLiteral("Choose a currency"));
    for (auto it = body.begin(); it != body.end(); ++it)
        call.business->settings.insert(it.key(), it.value());
    // The loop above stored the code just as it was sent. This overwrites it with the trimmed,
    // upper-case form, so " usd " ends as "USD", and copies it to business.currency, which the
    // list rows and the profile read.
    if (!currency.isEmpty()) {
        call.business->settings.insert("currency_code", currency);
        call.business->currency = currency;
    }
    return jsonReply(200, call.business->settings);
}

} // namespace

void addBusinessesArea(DemoRouter &router)
{
    router.get(QStringLiteral("/api/v1/businesses"), listBusinesses, Access::signedIn);
    router.post(QStringLiteral("/api/v1/businesses"), createBusiness, Access::signedIn);

    const QString profilePath = QStringLiteral("/api/v1/business/profile");
    // Reading the profile or the settings has no owner check; updateProfile, rename and
    // updateSettings each make their own.
    router.get(profilePath, [](DemoCall &call) { return jsonReply(200, profile(*call.business, *call.member)); });
    router.put(profilePath, updateProfile);
    router.patch(profilePath, updateProfile);

    router.put(QStringLiteral("/api/v1/business/name"), rename);
    router.patch(QStringLiteral("/api/v1/business/name"), rename);

    const QString settingsPath = QStringLiteral("/api/v1/business/settings");
    router.get(settingsPath, [](DemoCall &call) { return jsonReply(200, call.business->settings); });
    router.put(settingsPath, updateSettings);
    router.patch(settingsPath, updateSettings);

    // A business made offline.
    router.onPushed(QStringLiteral("business"), [](DemoCall &call, const PushedOperation &op) {
        if (op.action != QLatin1String("create"))
            return detailReply(422, QStringLiteral("Unknown business action"));
        // Going through the POST route gives a pushed business the same checks, defaults and owner
        // entry as one made online. Only the payload is passed on, and createBusiness makes the
        // id.
        return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/businesses"), op.payload);
    });
}

} // namespace kivo::test::demo
