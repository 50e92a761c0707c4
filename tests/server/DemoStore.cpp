/*
 * Holds the demo server's accounts, businesses, sign-in tokens and answered writes in memory,
 * starting from one shop with an owner and a cashier. Accounts and businesses are found by
 * scanning their deques, while tokens and answered writes are looked up in maps. A request's token
 * leads to a user id and from there to the user; a business id leads to the record lists that
 * areas read and change in place. Lookups that find nothing give nullptr, except the one for
 * record lists, which throws.
 */
#include "server/DemoStore.h"

#include "core/PasswordHash.h"
#include "server/DemoApiServer.h"
#include "server/DemoRouter.h"

#include <stdexcept>

namespace kivo::test::demo {

// Disabled members are returned too, so a caller that cares must check active itself. The pointer
// leads into the members vector and must not be kept across an addition to it.
const Member *Business::member(const QString &userId) const
{
    for (const Member &m : members) {
        if (m.userId == userId)
            return &m;
    }
    return nullptr;
}

DemoStore::DemoStore()
{
    // The demo world every area builds on: the shop, its owner and its cashier.
    addUser(QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("Amina Juma"), QString::fromLatin1(kDemoOwnerLogin.identifier),
            QStringLiteral("+255712000001"), QString::fromLatin1(kDemoOwnerLogin.password));
    addUser(QString::fromLatin1(kDemoStaffUserId), QStringLiteral("Baraka Mushi"), QString::fromLatin1(kDemoStaffLogin.identifier),
            QStringLiteral("+255712000002"), QString::fromLatin1(kDemoStaffLogin.password));

    // The reference is to the stored business, so the members pushed below land in the store
    // itself.
    Business &shop = addBusiness(QString::fromLatin1(kDemoBusinessId), QString::fromLatin1(kDemoBusinessName),
                                 QStringLiteral("retail_shop"), QStringLiteral("TZS"), QStringLiteral("TZ"),
                                 QStringLiteral("Africa/Dar_es_Salaam"));
    shop.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    QStringList cashier;
    for (const char *permission : kDemoStaffPermissions)
        cashier.append(QString::fromLatin1(permission));
    shop.members.push_back({QString::fromLatin1(kDemoStaffUserId), QStringLiteral("staff"), cashier});
}

User &DemoStore::addUser(const QString &id, const QString &fullName, const QString &email, const QString &phone,
                         const QString &password)
{
    // The salt is drawn first because the hash is computed from it; only the salt and the hash are
    // stored, not the password.
    User user{id, fullName, email, phone, randomHex(16), {}};
    user.hash = saltedPasswordHash(user.salt, password);
    users.push_back(user);
    return users.back();
}

Business &DemoStore::addBusiness(const QString &id, const QString &name, const QString &type, const QString &currency,
                                 const QString &countryCode, const QString &timezone)
{
    Business business;
    business.id = id;
    business.name = name;
    business.type = type;
    business.currency = currency;
    business.settings = QJsonObject{{"country_code", countryCode},
                                    {"language_code", "en"},
                                    {"currency_code", currency},
                                    {"currency_override", false},
                                    {"timezone", timezone}};
    businesses.push_back(business);
    return businesses.back();
}

User *DemoStore::userById(const QString &id)
{
    for (User &user : users) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

Business *DemoStore::businessById(const QString &id)
{
    for (Business &business : businesses) {
        if (business.id == id)
            return &business;
    }
    return nullptr;
}

// An unknown token and a token whose user id no longer matches an account both give nullptr.
User *DemoStore::userByToken(const QString &token)
{
    if (token.isEmpty())
        return nullptr;
    const auto session = tokens.find(token);
    return session == tokens.end() ? nullptr : userById(session->second);
}

// Each sign-in adds a token and leaves the user's earlier ones working, so several sessions can
// exist at once.
QString DemoStore::signIn(const User &user)
{
    const QString token = randomHex(32);
    tokens[token] = user.id;
    return token;
}

// The list returned is the stored one, and it stays in place when other collections are created.
// Adding a record to it can move its rows, so pointers to single records do not survive that.
std::vector<QJsonObject> &DemoStore::records(const QString &businessId, const QString &collection)
{
    Business *business = businessById(businessId);
    if (!business)
        throw std::out_of_range("no business " + businessId.toStdString());
    return business->records[collection];
}

const RememberedWrite *DemoStore::rememberedWrite(const QString &id) const
{
    const auto it = m_written.find(id);
    return it == m_written.end() ? nullptr : &it->second;
}

// A second write under the same id replaces the remembered answer. Writes without an id are not
// kept, as they would otherwise all share the empty key.
void DemoStore::rememberWrite(const QString &id, RememberedWrite write)
{
    if (!id.isEmpty())
        m_written.insert_or_assign(id, std::move(write));
}

} // namespace kivo::test::demo
