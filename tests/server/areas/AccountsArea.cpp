// Accounts: sign-in, registration, the signed-in user, and a forgotten
// password: a staff member's request goes to the owners of each business
// the person works in, who resolve it on their Users page.

#include "core/PasswordHash.h"
#include "server/DemoRouter.h"

#include <algorithm>

namespace kivo::test::demo {

namespace {

// An account may lack an email or a phone number, and the store then holds an empty text. The
// answers built here send JSON null for it, so a client can tell a missing value from a given one.
QJsonValue textOrNull(const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// The answer shared by login and registerAccount, so that a new owner is signed in by registering,
// with no second request. Building it calls store.signIn, so call it once the request has been
// accepted, not to preview an answer.
QJsonObject authAnswer(DemoStore &store, const User &user, const Business &business)
{
    return QJsonObject{{"access_token", store.signIn(user)},
                       {"token_type", "bearer"},
                       {"business_id", business.id},
                       {"user_id", user.id},
                       {"full_name", user.fullName},
                       {"email", textOrNull(user.email)},
                       {"phone", textOrNull(user.phone)}};
}

// Decides by an "@" whether the identifier is an email or a phone number, finds the user, checks
// the password, and then looks for a business to sign in to. The identifier is trimmed but the
// password is not, since spaces may be part of it.
Reply login(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    const QString identifier = textOf(body.value("identifier")).trimmed();
    const QString password = textOf(body.value("password"));
    if (identifier.isEmpty() || password.isEmpty())
        return detailReply(422, QStringLiteral("Enter your email or phone number and your password"));

    const User *found = nullptr;
    if (identifier.contains(QLatin1Char('@'))) {
        for (const User &user : call.store.users) {
            if (!user.email.isEmpty() && user.email.compare(identifier, Qt::CaseInsensitive) == 0)
                found = &user;
        }
    } else {
        const QString digits = digitsOf(identifier);
        // A local number names no country: the client retries it in international form.
        if (!identifier.startsWith(QLatin1Char('+')) && digits.startsWith(QLatin1Char('0')))
            return detailReply(422, QStringLiteral("Enter the phone number in international format with its country code"));
        for (const User &user : call.store.users) {
            // The empty check matters: an identifier without digits would otherwise equal the
            // empty digits of a user who has no phone number.
            if (!digits.isEmpty() && digitsOf(user.phone) == digits)
                found = &user;
        }
    }
    // The same answer whether the account or the password was wrong.
    if (!found || !sameDigest(saltedPasswordHash(found->salt, password), found->hash))
        return detailReply(401, QStringLiteral("Incorrect email, phone number or password"));

    // The first business in store order that lists the user is the one signed in to, and its id
    // goes out as business_id. A person in several businesses gets one of them here. The 403 below
    // is reached only after the password has matched.
    for (const Business &business : call.store.businesses) {
        if (business.member(found->id))
            return jsonReply(200, authAnswer(call.store, *found, business));
    }
    return detailReply(403, QStringLiteral("This account has no active business"));
}

// Creates a user, a business and the membership that joins them. All refusals come before the
// first write, so a refused registration leaves neither a user nor a business behind.
Reply registerAccount(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    const QString email = textOf(body.value("email")).trimmed();
    const QString phone = textOf(body.value("phone")).trimmed();
    const QString password = textOf(body.value("password"));
    const QString fullName = textOf(body.value("full_name")).trimmed();
    const QString businessName = textOf(body.value("business_name")).trimmed();
    // Upper case is applied before isCurrencyCode checks the value, so "tzs" is checked and stored
    // as "TZS".
    const QString currency = textOf(body.value("currency")).trimmed().toUpper();
    if (fullName.isEmpty() || businessName.isEmpty())
        return detailReply(422, QStringLiteral("Enter the owner name and business name"));
    if (email.isEmpty() && phone.isEmpty())
        return detailReply(422, QStringLiteral("Enter an email address, a phone number, or both"));
    if (password.size() < 8)
        return detailReply(422, QStringLiteral("The password must have at least 8 characters"));
    if (!isCurrencyCode(currency))
        return detailReply(422, QStringLiteral("Choose a currency"));
    // One shared contact is enough for a conflict. The empty checks keep two users who both gave
    // no email, or both gave no phone number, from counting as the same person.
    for (const User &user : call.store.users) {
        const bool sameEmail = !email.isEmpty() && user.email.compare(email, Qt::CaseInsensitive) == 0;
        const bool samePhone = !phone.isEmpty() && digitsOf(user.phone) == digitsOf(phone);
        if (sameEmail || samePhone)
            return detailReply(409, QStringLiteral("An account with this email or phone number already exists"));
    }

    const User &user = call.store.addUser(newId(QStringLiteral("u_")), fullName, email, phone, password);
    const QString type = textOf(body.value("business_type")).trimmed();
    const QString country = textOf(body.value("country_code")).trimmed().toUpper();
    const QString timezone = textOf(body.value("timezone")).trimmed();
    // Business type, country and timezone are optional and fall back to a retail shop in Tanzania.
    // The currency has no fallback and was required above.
    Business &business = call.store.addBusiness(newId(QStringLiteral("b_")), businessName,
                                                type.isEmpty() ? QStringLiteral("retail_shop") : type, currency,
                                                country.isEmpty() ? QStringLiteral("TZ") : country,
                                                timezone.isEmpty() ? QStringLiteral("Africa/Dar_es_Salaam") : timezone);
    // addBusiness is given no user, so the owner is joined to the business here. Without this
    // entry the account could not sign in later: login answers 403 when no business lists the
    // user.
    business.members.push_back({user.id, QStringLiteral("owner"), {QStringLiteral("*")}});
    return jsonReply(201, authAnswer(call.store, user, business));
}

// The account an email or a phone number names (a local phone number
// starting with 0 matches the same number with its country code).
User *accountNamed(DemoStore &store, const QString &identifier)
{
    if (identifier.contains(QLatin1Char('@'))) {
        for (User &user : store.users) {
            if (!user.email.isEmpty() && user.email.compare(identifier, Qt::CaseInsensitive) == 0)
                return &user;
        }
        return nullptr;
    }
    // For example "0712345678" is local and becomes "712345678", which the stored "255712345678"
    // ends with. A number given with "+" or with its country code has to match all digits instead.
    QString digits = digitsOf(identifier);
    const bool local = !identifier.startsWith(QLatin1Char('+')) && digits.startsWith(QLatin1Char('0'));
    if (local)
        digits = digits.mid(1);
    // The length is checked after the leading 0 is dropped, so "012345" leaves five digits and
    // names nobody. Without a minimum, a lone "0" would leave an empty text, which every phone
    // number ends with.
    if (digits.size() < 6)
        return nullptr;
    for (User &user : store.users) {
        const QString phone = digitsOf(user.phone);
        if (!phone.isEmpty() && (local ? phone.endsWith(digits) : phone == digits))
            return &user;
    }
    return nullptr;
}

// Leaves a request in each business where the person is an active member but not an owner. An
// unknown identifier leaves user null, so the loop finds no member and both flags stay false.
Reply forgotPassword(DemoCall &call)
{
    const QString identifier = textOf(call.bodyObject().value("identifier")).trimmed();
    if (identifier.isEmpty())
        return detailReply(422, QStringLiteral("Enter your email or phone number"));
    User *user = accountNamed(call.store, identifier);
    bool sentToOwner = false;
    bool owner = false;
    for (Business &business : call.store.businesses) {
        const Member *member = user ? business.member(user->id) : nullptr;
        if (!member || !member->active)
            continue;
        if (isOwner(*member)) {
            owner = true;
            continue;
        }
        // Set before the check for a waiting request, so that asking twice gives the same answer
        // as asking once, although nothing is added the second time.
        sentToOwner = true;
        // Taken by reference, so the request pushed below lands in the business's own records.
        std::vector<QJsonObject> &requests = business.records[kPasswordResets];
        // Each business holds at most one waiting request per user from here, however often the
        // person asks.
        const bool waiting = std::any_of(requests.begin(), requests.end(), [&](const QJsonObject &request) {
            return textOf(request.value("user_id")) == user->id;
        });
        if (waiting)
            continue;
        requests.push_back(QJsonObject{{"id", newId(QStringLiteral("reset_"))},
                                       {"user_id", user->id},
                                       {"full_name", user->fullName},
                                       {"role", member->role},
                                       {"email", user->email},
                                       {"phone", user->phone},
                                       {"requested_at", nowIso()}});
    }
    // Staff membership is answered first: someone who owns one business and works in another is
    // told that the request was sent, because one was.
    if (sentToOwner)
        return jsonReply(200, QJsonObject{{"message", "Your request was sent to your business owner, who will give you a "
                                                      "temporary password."}});
    if (owner)
        return jsonReply(200, QJsonObject{{"message", "This demo server sends no email. The demo sign-ins are in the README."}});
    // The same answer whether the account exists or not.
    return jsonReply(200, QJsonObject{{"message", "If an account uses this email or phone number, its request was sent."}});
}

// Reads call.user without a null check, so its route must stay registered with Access::signedIn.
// The user's id goes out under both "id" and "user_id".
Reply me(DemoCall &call)
{
    return jsonReply(200, QJsonObject{{"id", call.user->id},
                                      {"user_id", call.user->id},
                                      {"full_name", call.user->fullName},
                                      {"email", textOrNull(call.user->email)},
                                      {"phone", textOrNull(call.user->phone)}});
}

} // namespace

void addAccountsArea(DemoRouter &router)
{
    // These three are open because the caller has no access token yet: login and register are
    // where one is obtained, and a forgotten password prevents signing in.
    router.post(QStringLiteral("/api/v1/auth/login"), login, Access::open);
    router.post(QStringLiteral("/api/v1/auth/register"), registerAccount, Access::open);
    router.post(QStringLiteral("/api/v1/auth/forgot-password"), forgotPassword, Access::open);
    // Team invitations belong to the users' area, which replaces this.
    router.standIn(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/enroll"),
                   [](DemoCall &) { return detailReply(404, QStringLiteral("This demo server has no team invitations")); },
                   Access::open);
    router.get(QStringLiteral("/api/v1/me"), me, Access::signedIn);
}

} // namespace kivo::test::demo
