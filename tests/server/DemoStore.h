#pragma once

#include "server/TestApiServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace kivo::test::demo {

using Reply = TestApiServer::Reply;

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
    bool active = true; // false: disabled by the business
};

struct Business {
    QString id;
    QString name;
    QString type;
    QString currency;
    QJsonArray modules;
    QJsonObject settings;
    // When the owner asked for the business to be removed: ISO-8601 UTC, empty when not asked.
    QString deletionScheduledAt;
    std::vector<Member> members;
    // The records of every area, by collection name ("products", "units", …),
    // in the order they were added.
    std::map<QString, std::vector<QJsonObject>> records;
    // Pushed operations that no area applies, kept as they came.
    std::vector<QJsonObject> syncedOperations;

    const Member *member(const QString &userId) const;
};

// One answered write, remembered under the id the device gave it (its
// Idempotency-Key, or the operation id of a pushed operation).
struct RememberedWrite {
    QString method; // empty for a pushed operation that no route applied
    QString path;
    Reply reply;
};

// The demo server's data, shared by every area: accounts and sign-ins,
// businesses with their members and records, and the writes already applied.
// Built with the demo shop, its owner and its cashier (DemoApiServer.h);
// areas add their seed records on top. Not thread-safe: the server runs one
// request at a time against it.
class DemoStore {
public:
    DemoStore();

    // Deques: adding an account or a business leaves references to the others valid.
    std::deque<User> users;
    std::deque<Business> businesses;
    std::map<QString, QString> tokens; // access token -> user id

    User &addUser(const QString &id, const QString &fullName, const QString &email, const QString &phone,
                  const QString &password);
    Business &addBusiness(const QString &id, const QString &name, const QString &type, const QString &currency,
                          const QString &countryCode, const QString &timezone);
    User *userById(const QString &id);
    Business *businessById(const QString &id);
    // The user a bearer token was given to (nullptr when unknown).
    User *userByToken(const QString &token);
    // A new access token for the user.
    QString signIn(const User &user);

    // The records of one collection of a business (created empty when
    // missing). Throws std::out_of_range for an unknown business.
    std::vector<QJsonObject> &records(const QString &businessId, const QString &collection);

    // ---- Writes that must not be applied twice.
    //
    // Every write the device sends carries one id from its first attempt to
    // its last push: the Idempotency-Key of an online request and the
    // operation id of a pushed operation are the same UUID. One table holds
    // both, so a write applied online and then pushed again (its answer was
    // lost) is recognised.
    const RememberedWrite *rememberedWrite(const QString &id) const;
    void rememberWrite(const QString &id, RememberedWrite write);
    std::size_t rememberedWriteCount() const { return m_written.size(); }

private:
    std::map<QString, RememberedWrite> m_written;
};

} // namespace kivo::test::demo
