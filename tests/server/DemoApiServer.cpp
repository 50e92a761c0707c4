#include "server/DemoApiServer.h"

#include "core/PasswordHash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace kivo::test {

namespace {

using Reply = TestApiServer::Reply;
using Received = TestApiServer::Received;

constexpr int kProductLimit = 500;

Reply jsonReply(int status, const QJsonValue &value)
{
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return Reply::json(status, text.toStdString());
}

Reply detailReply(int status, const QString &detail)
{
    return jsonReply(status, QJsonObject{{QStringLiteral("detail"), detail}});
}

// The text of a JSON text or number; anything else is empty.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return {};
}

double numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double n = value.toString().trimmed().toDouble(&ok);
    return ok ? n : 0.0;
}

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = static_cast<char>(random->bounded(256));
    return QString::fromLatin1(raw.toHex());
}


bool isCurrencyCode(const QString &code)
{
    if (code.size() != 3)
        return false;
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); });
}

bool isOwner(const QString &role) { return role == QLatin1String("owner"); }

struct User {
    QString id;
    QString fullName;
    QString email;
    QString phone;
    QString salt;
    QString hash;
};

struct Member {
    QString userId;
    QString role;
    QStringList permissions;
};

struct Business {
    QString id;
    QString name;
    QString type;
    QString currency;
    QJsonArray modules;
    QJsonObject settings;
    std::vector<Member> members;
    std::vector<QJsonObject> products;
    QJsonArray categories;
    QJsonArray units;
    // Operations pushed from devices that the server keeps as they came.
    std::vector<QJsonObject> syncedOperations;

    const Member *member(const QString &userId) const
    {
        for (const Member &m : members) {
            if (m.userId == userId)
                return &m;
        }
        return nullptr;
    }
};

// One authenticated request.
struct Call {
    const Received &request;
    QString method;
    QString path;
    QUrlQuery query;
    QJsonValue body;
    User *user = nullptr;
    Business *business = nullptr;
    const Member *member = nullptr;
};

} // namespace

struct DemoApiServer::State {
    std::mutex mutex;
    std::function<void(const std::string &)> log;
    // Deques: a new account or business leaves the others where they are.
    std::deque<User> users;
    std::deque<Business> businesses;
    std::map<QString, QString> tokens; // access token -> user id
    std::set<QString> appliedOperations;

    State() { seed(); }

    Reply handle(const Received &request);

private:
    void seed();
    User &addUser(const QString &id, const QString &fullName, const QString &email, const QString &phone,
                  const QString &password);
    Business &addBusiness(const QString &id, const QString &name, const QString &type, const QString &currency,
                          const QString &countryCode, const QString &timezone);
    User *userById(const QString &id);
    Business *businessById(const QString &id);
    QJsonObject authAnswer(const User &user, const Business &business);
    QJsonObject businessRow(const Business &business, const Member &member) const;
    QJsonObject profile(const Business &business, const Member &member) const;
    static bool mayEditProducts(const Member &member);

    Reply login(const QJsonObject &body);
    Reply registerAccount(const QJsonObject &body);
    Reply me(const Call &call);
    Reply listBusinesses(const Call &call);
    Reply createBusiness(const Call &call);
    Reply businessCall(Call &call);
    Reply updateSettings(Call &call);
    Reply listProducts(const Call &call);
    Reply writeProduct(Call &call, const QString &id);
    Reply dashboard(const Call &call);
    Reply syncPush(Call &call);
    QJsonObject applyOperation(Call &call, const QJsonObject &operation);
};

void DemoApiServer::State::seed()
{
    addUser(QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("Amina Juma"), QString::fromLatin1(kDemoOwnerLogin.identifier),
            QStringLiteral("+255712000001"), QString::fromLatin1(kDemoOwnerLogin.password));
    addUser(QString::fromLatin1(kDemoStaffUserId), QStringLiteral("Baraka Mushi"), QString::fromLatin1(kDemoStaffLogin.identifier),
            QStringLiteral("+255712000002"), QString::fromLatin1(kDemoStaffLogin.password));

    Business &shop = addBusiness(QString::fromLatin1(kDemoBusinessId), QString::fromLatin1(kDemoBusinessName),
                                 QStringLiteral("retail_shop"), QStringLiteral("TZS"), QStringLiteral("TZ"),
                                 QStringLiteral("Africa/Dar_es_Salaam"));
    shop.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    QStringList cashier;
    for (const char *permission : kDemoStaffPermissions)
        cashier.append(QString::fromLatin1(permission));
    shop.members.push_back({QString::fromLatin1(kDemoStaffUserId), QStringLiteral("staff"), cashier});

    shop.categories = QJsonArray{QJsonObject{{"id", "c_groceries"}, {"name", "Groceries"}},
                                 QJsonObject{{"id", "c_household"}, {"name", "Household"}},
                                 QJsonObject{{"id", "c_drinks"}, {"name", "Drinks"}}};
    shop.units = QJsonArray{QJsonObject{{"id", "un_piece"}, {"name", "Piece"}},
                            QJsonObject{{"id", "un_packet"}, {"name", "Packet"}},
                            QJsonObject{{"id", "un_bottle"}, {"name", "Bottle"}}};
    struct Seed {
        const char *id, *name, *sku, *barcode, *category, *unit;
        double price, cost, rezor;
    };
    const Seed seeds[] = {
        {"p_sugar", "Sugar 1 kg", "SUG-1KG", "6201234500011", "c_groceries", "un_packet", 3500, 2900, 40},
        {"p_rice", "Rice 5 kg", "RICE-5KG", "6201234500028", "c_groceries", "un_packet", 17000, 14500, 12},
        {"p_oil", "Cooking oil 1 L", "OIL-1L", "6201234500035", "c_groceries", "un_bottle", 6500, 5400, 18},
        {"p_soap", "Bar soap", "SOAP-BAR", "6201234500042", "c_household", "un_piece", 1200, 900, 3},
        {"p_water", "Drinking water 500 ml", "WATER-500", "6201234500059", "c_drinks", "un_bottle", 600, 350, 120},
        {"p_soda", "Soda 350 ml", "SODA-350", "6201234500066", "c_drinks", "un_bottle", 1000, 700, 4},
    };
    for (const Seed &s : seeds) {
        QJsonObject product;
        product.insert("id", s.id);
        product.insert("name", s.name);
        product.insert("sku", s.sku);
        product.insert("barcode", s.barcode);
        product.insert("category_id", s.category);
        product.insert("unit_id", s.unit);
        product.insert("selling_price", s.price);
        product.insert("cost_price", s.cost);
        product.insert("rezor", s.rezor);
        product.insert("low_rezor_threshold", 5);
        product.insert("low_rezor_threshold_type", "number");
        product.insert("low_rezor_reference_quantity", QJsonValue::Null);
        product.insert("is_active", true);
        shop.products.push_back(product);
    }
}

User &DemoApiServer::State::addUser(const QString &id, const QString &fullName, const QString &email, const QString &phone,
                                    const QString &password)
{
    User user{id, fullName, email, phone, randomHex(16), {}};
    user.hash = saltedPasswordHash(user.salt, password);
    users.push_back(user);
    return users.back();
}

Business &DemoApiServer::State::addBusiness(const QString &id, const QString &name, const QString &type,
                                            const QString &currency, const QString &countryCode, const QString &timezone)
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

User *DemoApiServer::State::userById(const QString &id)
{
    for (User &user : users) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

Business *DemoApiServer::State::businessById(const QString &id)
{
    for (Business &business : businesses) {
        if (business.id == id)
            return &business;
    }
    return nullptr;
}

QJsonObject DemoApiServer::State::authAnswer(const User &user, const Business &business)
{
    const QString token = randomHex(32);
    tokens[token] = user.id;
    QJsonObject answer{{"access_token", token},
                       {"token_type", "bearer"},
                       {"business_id", business.id},
                       {"user_id", user.id},
                       {"full_name", user.fullName}};
    answer.insert("email", user.email.isEmpty() ? QJsonValue() : QJsonValue(user.email));
    answer.insert("phone", user.phone.isEmpty() ? QJsonValue() : QJsonValue(user.phone));
    return answer;
}

QJsonObject DemoApiServer::State::businessRow(const Business &business, const Member &member) const
{
    return QJsonObject{{"id", business.id},
                       {"name", business.name},
                       {"business_type", business.type},
                       {"currency", business.currency},
                       {"role", member.role}};
}

QJsonObject DemoApiServer::State::profile(const Business &business, const Member &member) const
{
    QJsonObject answer{{"business_id", business.id},
                       {"id", business.id},
                       {"name", business.name},
                       {"business_type", business.type},
                       {"currency", business.currency},
                       {"modules", business.modules},
                       {"role", member.role},
                       {"permissions", QJsonArray::fromStringList(member.permissions)}};
    return answer;
}

bool DemoApiServer::State::mayEditProducts(const Member &member)
{
    return isOwner(member.role) || member.role == QLatin1String("manager") || member.permissions.contains(QStringLiteral("*"))
        || member.permissions.contains(QStringLiteral("products"));
}

Reply DemoApiServer::State::handle(const Received &request)
{
    const QString method = QString::fromStdString(request.method).toUpper();
    const QString path = QString::fromStdString(request.path);

    if (method == QLatin1String("GET") && path == QLatin1String("/health"))
        return jsonReply(200, QJsonObject{{"status", "ok"}, {"offline_mutation_sync", true}});
    // The running build is always good enough for the demo.
    if (method == QLatin1String("GET") && path == QLatin1String("/api/v1/app-release"))
        return jsonReply(200, QJsonObject{{"minimum_build", 0}, {"message", QJsonValue::Null}});

    QJsonValue body;
    if (!request.body.empty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
        if (error.error != QJsonParseError::NoError)
            return detailReply(422, QStringLiteral("The request body is not JSON."));
        body = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }

    if (method == QLatin1String("POST")) {
        if (path == QLatin1String("/api/v1/auth/login"))
            return login(body.toObject());
        if (path == QLatin1String("/api/v1/auth/register"))
            return registerAccount(body.toObject());
        if (path == QLatin1String("/api/v1/auth/forgot-password"))
            return jsonReply(200, QJsonObject{{"message", "This demo server sends no messages. The demo sign-ins are in the README."}});
        if (path == QLatin1String("/api/v1/auth/enroll"))
            return detailReply(404, QStringLiteral("This demo server has no team invitations"));
    }
    if (!path.startsWith(QLatin1String("/api/v1/")))
        return detailReply(404, QStringLiteral("Not Found"));

    const std::string authorization = request.header("Authorization");
    const std::string bearer = "Bearer ";
    const auto token = authorization.rfind(bearer, 0) == 0 ? QString::fromStdString(authorization.substr(bearer.size())).trimmed()
                                                            : QString();
    const auto session = tokens.find(token);
    User *user = session == tokens.end() ? nullptr : userById(session->second);
    if (!user)
        return detailReply(401, QStringLiteral("Not authenticated"));

    Call call{request, method, path, QUrlQuery(QString::fromStdString(request.query)), body, user};
    if (path == QLatin1String("/api/v1/me") && method == QLatin1String("GET"))
        return me(call);
    if (path == QLatin1String("/api/v1/businesses")) {
        if (method == QLatin1String("GET"))
            return listBusinesses(call);
        if (method == QLatin1String("POST"))
            return createBusiness(call);
    }

    const QString businessId = QString::fromStdString(request.header("X-Business-ID")).trimmed();
    if (businessId.isEmpty())
        return detailReply(400, QStringLiteral("No business chosen"));
    call.business = businessById(businessId);
    call.member = call.business ? call.business->member(user->id) : nullptr;
    if (!call.member)
        return detailReply(403, QStringLiteral("You are not a member of this business"));
    return businessCall(call);
}

Reply DemoApiServer::State::login(const QJsonObject &body)
{
    const QString identifier = textOf(body.value("identifier")).trimmed();
    const QString password = textOf(body.value("password"));
    if (identifier.isEmpty() || password.isEmpty())
        return detailReply(422, QStringLiteral("Enter your email or phone number and your password"));

    const User *found = nullptr;
    if (identifier.contains(QLatin1Char('@'))) {
        for (const User &user : users) {
            if (!user.email.isEmpty() && user.email.compare(identifier, Qt::CaseInsensitive) == 0)
                found = &user;
        }
    } else {
        const QString digits = digitsOf(identifier);
        // A local number names no country: the client retries it in international form.
        if (!identifier.startsWith(QLatin1Char('+')) && digits.startsWith(QLatin1Char('0')))
            return detailReply(422, QStringLiteral("Enter the phone number in international format with its country code"));
        for (const User &user : users) {
            if (!digits.isEmpty() && digitsOf(user.phone) == digits)
                found = &user;
        }
    }
    // The same answer whether the account or the password was wrong.
    if (!found || !sameDigest(saltedPasswordHash(found->salt, password), found->hash))
        return detailReply(401, QStringLiteral("Incorrect email, phone number or password"));

    for (const Business &business : businesses) {
        if (business.member(found->id))
            return jsonReply(200, authAnswer(*found, business));
    }
    return detailReply(403, QStringLiteral("This account has no active business"));
}

Reply DemoApiServer::State::registerAccount(const QJsonObject &body)
{
    const QString email = textOf(body.value("email")).trimmed();
    const QString phone = textOf(body.value("phone")).trimmed();
    const QString password = textOf(body.value("password"));
    const QString fullName = textOf(body.value("full_name")).trimmed();
    const QString businessName = textOf(body.value("business_name")).trimmed();
    const QString currency = textOf(body.value("currency")).trimmed().toUpper();
    if (fullName.isEmpty() || businessName.isEmpty())
        return detailReply(422, QStringLiteral("Enter the owner name and business name"));
    if (email.isEmpty() && phone.isEmpty())
        return detailReply(422, QStringLiteral("Enter an email address, a phone number, or both"));
    if (password.size() < 8)
        return detailReply(422, QStringLiteral("The password must have at least 8 characters"));
    if (!isCurrencyCode(currency))
        return detailReply(422, QStringLiteral("Choose a currency"));
    for (const User &user : users) {
        const bool sameEmail = !email.isEmpty() && user.email.compare(email, Qt::CaseInsensitive) == 0;
        const bool samePhone = !phone.isEmpty() && digitsOf(user.phone) == digitsOf(phone);
        if (sameEmail || samePhone)
            return detailReply(409, QStringLiteral("An account with this email or phone number already exists"));
    }

    const User &user = addUser(QStringLiteral("u_") + randomHex(6), fullName, email, phone, password);
    const QString type = textOf(body.value("business_type")).trimmed();
    const QString country = textOf(body.value("country_code")).trimmed().toUpper();
    const QString timezone = textOf(body.value("timezone")).trimmed();
    Business &business = addBusiness(QStringLiteral("b_") + randomHex(6), businessName,
                                     type.isEmpty() ? QStringLiteral("retail_shop") : type, currency,
                                     country.isEmpty() ? QStringLiteral("TZ") : country,
                                     timezone.isEmpty() ? QStringLiteral("Africa/Dar_es_Salaam") : timezone);
    business.members.push_back({user.id, QStringLiteral("owner"), {QStringLiteral("*")}});
    return jsonReply(201, authAnswer(user, business));
}

Reply DemoApiServer::State::me(const Call &call)
{
    QJsonObject answer{{"id", call.user->id}, {"user_id", call.user->id}, {"full_name", call.user->fullName}};
    answer.insert("email", call.user->email.isEmpty() ? QJsonValue() : QJsonValue(call.user->email));
    answer.insert("phone", call.user->phone.isEmpty() ? QJsonValue() : QJsonValue(call.user->phone));
    return jsonReply(200, answer);
}

Reply DemoApiServer::State::listBusinesses(const Call &call)
{
    QJsonArray rows;
    for (const Business &business : businesses) {
        if (const Member *member = business.member(call.user->id))
            rows.append(businessRow(business, *member));
    }
    return jsonReply(200, QJsonObject{{"businesses", rows}});
}

Reply DemoApiServer::State::createBusiness(const Call &call)
{
    const QJsonObject body = call.body.toObject();
    const QString name = textOf(body.value("name")).trimmed();
    const QString currency = textOf(body.value("currency")).trimmed().toUpper();
    const QString type = textOf(body.value("business_type")).trimmed();
    if (name.size() < 2)
        return detailReply(422, QStringLiteral("The business name must have at least 2 characters"));
    if (!isCurrencyCode(currency))
        return detailReply(422, QStringLiteral("Choose a currency"));
    const QString country = textOf(body.value("country_code")).trimmed().toUpper();
    const QString timezone = textOf(body.value("timezone")).trimmed();
    Business &business = addBusiness(QStringLiteral("b_") + randomHex(6), name, type.isEmpty() ? QStringLiteral("retail_shop") : type,
                                     currency, country.isEmpty() ? QStringLiteral("TZ") : country,
                                     timezone.isEmpty() ? QStringLiteral("Africa/Dar_es_Salaam") : timezone);
    const QString language = textOf(body.value("language_code")).trimmed();
    if (!language.isEmpty())
        business.settings.insert("language_code", language);
    business.members.push_back({call.user->id, QStringLiteral("owner"), {QStringLiteral("*")}});
    QJsonObject row = businessRow(business, business.members.back());
    row.insert("message", name + QStringLiteral(" is ready."));
    return jsonReply(201, row);
}

Reply DemoApiServer::State::businessCall(Call &call)
{
    Business &business = *call.business;
    const Member &member = *call.member;
    const QString &path = call.path;
    const bool get = call.method == QLatin1String("GET");
    const bool put = call.method == QLatin1String("PUT") || call.method == QLatin1String("PATCH");
    const Reply ownersOnly = detailReply(403, QStringLiteral("Only the owner can change this"));

    if (path == QLatin1String("/api/v1/business/profile")) {
        if (get)
            return jsonReply(200, profile(business, member));
        if (put) {
            if (!isOwner(member.role))
                return ownersOnly;
            const QJsonObject body = call.body.toObject();
            const QString type = textOf(body.value("business_type")).trimmed();
            if (!type.isEmpty())
                business.type = type;
            if (body.value("modules").isArray())
                business.modules = body.value("modules").toArray();
            return jsonReply(200, profile(business, member));
        }
    }
    if (path == QLatin1String("/api/v1/business/name") && put) {
        if (!isOwner(member.role))
            return ownersOnly;
        const QString name = textOf(call.body.toObject().value("name")).trimmed();
        if (name.size() < 2)
            return detailReply(422, QStringLiteral("The business name must have at least 2 characters"));
        business.name = name;
        return jsonReply(200, profile(business, member));
    }
    if (path == QLatin1String("/api/v1/business/settings")) {
        if (get)
            return jsonReply(200, business.settings);
        if (put) {
            if (!isOwner(member.role))
                return ownersOnly;
            return updateSettings(call);
        }
    }
    if (get && (path == QLatin1String("/api/v1/approvals") || path == QLatin1String("/api/v1/support/messages")
                || path == QLatin1String("/api/v1/debts")))
        return jsonReply(200, QJsonArray());
    if (get && path == QLatin1String("/api/v1/categories"))
        return jsonReply(200, business.categories);
    if (get && path == QLatin1String("/api/v1/units"))
        return jsonReply(200, business.units);
    if (get && path == QLatin1String("/api/v1/reports/dashboard"))
        return dashboard(call);
    if (path == QLatin1String("/api/v1/products")) {
        if (get)
            return listProducts(call);
        if (call.method == QLatin1String("POST"))
            return writeProduct(call, QString());
    }
    if (path.startsWith(QLatin1String("/api/v1/products/")) && (put || call.method == QLatin1String("DELETE"))) {
        const QString id = path.mid(QStringLiteral("/api/v1/products/").size());
        if (!id.isEmpty() && !id.contains(QLatin1Char('/')))
            return writeProduct(call, id);
    }
    if (path == QLatin1String("/api/v1/sync/push") && call.method == QLatin1String("POST"))
        return syncPush(call);
    return detailReply(404, QStringLiteral("Not Found"));
}

Reply DemoApiServer::State::updateSettings(Call &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The settings must be a JSON object"));
    const QJsonObject body = call.body.toObject();
    const QString currency = textOf(body.value("currency_code")).trimmed().toUpper();
    if (body.contains("currency_code") && !isCurrencyCode(currency))
        return detailReply(422, QStringLiteral("Choose a currency"));
    for (auto it = body.begin(); it != body.end(); ++it)
        call.business->settings.insert(it.key(), it.value());
    if (!currency.isEmpty()) {
        call.business->settings.insert("currency_code", currency);
        call.business->currency = currency;
    }
    return jsonReply(200, call.business->settings);
}

Reply DemoApiServer::State::listProducts(const Call &call)
{
    int limit = kProductLimit;
    if (call.query.hasQueryItem("limit")) {
        bool ok = false;
        limit = call.query.queryItemValue("limit").toInt(&ok);
        if (!ok || limit < 1 || limit > kProductLimit)
            return detailReply(422, QStringLiteral("limit must be between 1 and %1").arg(kProductLimit));
    }
    const QString q = call.query.queryItemValue("q", QUrl::FullyDecoded).trimmed().toLower();
    QJsonArray rows;
    for (const QJsonObject &product : call.business->products) {
        if (rows.size() >= limit)
            break;
        const QString haystack = QStringList{textOf(product.value("name")), textOf(product.value("sku")),
                                             textOf(product.value("barcode")), textOf(product.value("id"))}
                                     .join(QLatin1Char(' '))
                                     .toLower();
        if (q.isEmpty() || haystack.contains(q))
            rows.append(product);
    }
    return jsonReply(200, rows);
}

Reply DemoApiServer::State::writeProduct(Call &call, const QString &id)
{
    if (!mayEditProducts(*call.member))
        return detailReply(403, QStringLiteral("You do not have permission to change products"));
    std::vector<QJsonObject> &products = call.business->products;
    const auto existing = std::find_if(products.begin(), products.end(),
                                       [&id](const QJsonObject &p) { return !id.isEmpty() && textOf(p.value("id")) == id; });
    if (call.method == QLatin1String("DELETE")) {
        if (existing == products.end())
            return detailReply(404, QStringLiteral("No such product"));
        products.erase(existing);
        return jsonReply(200, QJsonObject{{"id", id}, {"deleted", true}});
    }
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The product must be a JSON object"));
    const QJsonObject body = call.body.toObject();
    if (id.isEmpty()) {
        const QString name = textOf(body.value("name")).trimmed();
        if (name.isEmpty())
            return detailReply(422, QStringLiteral("Enter the product name"));
        QJsonObject product = body;
        product.remove("pending_offline");
        const QString given = textOf(body.value("id")).trimmed();
        product.insert("id", given.isEmpty() ? QStringLiteral("p_") + randomHex(6) : given);
        product.insert("name", name);
        if (!product.contains("rezor"))
            product.insert("rezor", 0);
        product.insert("is_active", true);
        products.push_back(product);
        return jsonReply(201, product);
    }
    if (existing == products.end())
        return detailReply(404, QStringLiteral("No such product"));
    for (auto it = body.begin(); it != body.end(); ++it) {
        // The quantity in stock changes only through stock work.
        if (it.key() != QLatin1String("id") && it.key() != QLatin1String("rezor") && it.key() != QLatin1String("pending_offline"))
            existing->insert(it.key(), it.value());
    }
    return jsonReply(200, *existing);
}

Reply DemoApiServer::State::dashboard(const Call &call)
{
    double inventory = 0;
    QJsonArray low;
    for (const QJsonObject &product : call.business->products) {
        const double rezor = numberOf(product.value("rezor"));
        inventory += rezor * numberOf(product.value("cost_price"));
        const QString type = textOf(product.value("low_rezor_threshold_type"));
        const double threshold = numberOf(product.value("low_rezor_threshold"));
        if (type != QLatin1String("none") && type != QLatin1String("percent") && rezor <= threshold) {
            low.append(QJsonObject{{"id", product.value("id")},
                                   {"name", product.value("name")},
                                   {"rezor", rezor},
                                   {"cost_price", product.value("cost_price")},
                                   {"threshold", threshold},
                                   {"threshold_type", "number"}});
        }
    }
    // The demo records no sales or expenses: the money of every period is 0.
    return jsonReply(200, QJsonObject{{"sales_total", 0},
                                      {"cash_total", 0},
                                      {"cash_received_total", 0},
                                      {"collections_total", 0},
                                      {"expense_total", 0},
                                      {"cost_of_goods", 0},
                                      {"gross_profit", 0},
                                      {"net_profit", 0},
                                      {"outstanding_customer_debt", 0},
                                      {"pending_approvals", 0},
                                      {"product_count", static_cast<int>(call.business->products.size())},
                                      {"inventory_cost_value", inventory},
                                      {"low_rezor_count", low.size()},
                                      {"low_rezor_items", low}});
}

Reply DemoApiServer::State::syncPush(Call &call)
{
    const QJsonObject body = call.body.toObject();
    if (!body.value("operations").isArray())
        return detailReply(422, QStringLiteral("operations must be a list"));
    QJsonArray results;
    for (const QJsonValue &item : body.value("operations").toArray())
        results.append(applyOperation(call, item.toObject()));
    return jsonReply(200, QJsonObject{{"results", results}});
}

QJsonObject DemoApiServer::State::applyOperation(Call &call, const QJsonObject &operation)
{
    const QString operationId = textOf(operation.value("operation_id")).trimmed();
    const QString type = textOf(operation.value("entity_type")).trimmed();
    const QString action = textOf(operation.value("action")).trimmed();
    const QString entityId = textOf(operation.value("entity_id")).trimmed();
    const QJsonObject payload = operation.value("payload").toObject();
    QJsonObject result{{"operation_id", operation.value("operation_id")}, {"entity_id", entityId}};
    const auto rejected = [&result](const QString &why) {
        result.insert("status", "rejected");
        result.insert("conflict", QJsonObject{{"detail", why}});
        return result;
    };
    if (operationId.isEmpty())
        return rejected(QStringLiteral("The operation has no id"));
    // A device that did not hear the answer sends the operation again: it is
    // applied once.
    if (appliedOperations.count(operationId)) {
        result.insert("status", "applied");
        return result;
    }

    if (type == QLatin1String("business") && action == QLatin1String("create")) {
        Call create{call.request, QStringLiteral("POST"), QStringLiteral("/api/v1/businesses"), {}, payload, call.user};
        const Reply created = createBusiness(create);
        if (created.status != 201)
            return rejected(QJsonDocument::fromJson(QByteArray::fromStdString(created.body)).object().value("detail").toString());
    } else if (type == QLatin1String("product")) {
        Call write{call.request, {}, {}, {}, payload, call.user, call.business, call.member};
        QString id;
        if (action == QLatin1String("create")) {
            write.method = QStringLiteral("POST");
            QJsonObject product = payload;
            if (!product.contains("id"))
                product.insert("id", entityId);
            write.body = product;
        } else if (action == QLatin1String("update")) {
            write.method = QStringLiteral("PUT");
            id = entityId;
        } else if (action == QLatin1String("delete")) {
            write.method = QStringLiteral("DELETE");
            id = entityId;
        } else {
            return rejected(QStringLiteral("Unknown product action"));
        }
        const Reply written = writeProduct(write, id);
        if (written.status >= 300)
            return rejected(QJsonDocument::fromJson(QByteArray::fromStdString(written.body)).object().value("detail").toString());
    } else {
        call.business->syncedOperations.push_back(operation);
    }
    appliedOperations.insert(operationId);
    result.insert("status", "applied");
    return result;
}

DemoApiServer::DemoApiServer(std::string host, int port)
    : m_state(std::make_unique<State>()), m_server(std::move(host), port)
{
    m_server.setRecording(false);
    State *state = m_state.get();
    m_server.setFallback([state](const Received &request) -> std::optional<Reply> {
        std::lock_guard lock(state->mutex);
        Reply reply = state->handle(request);
        if (state->log)
            state->log(request.method + ' ' + request.path + ' ' + std::to_string(reply.status));
        return reply;
    });
}

DemoApiServer::~DemoApiServer() { m_server.stop(); }

void DemoApiServer::setRequestLog(std::function<void(const std::string &)> log)
{
    std::lock_guard lock(m_state->mutex);
    m_state->log = std::move(log);
}

} // namespace kivo::test
