#pragma once

// The demo server's router: one small file per area of the API.
//
// How to add an area
// ------------------
// An area (products, sales, debts, tabs, loans, …) is ONE new file
// tests/server/areas/<Name>Area.cpp that defines one function,
// kivo::test::demo::add<Name>Area(DemoRouter &). Nothing else is edited: the
// build globs tests/server/areas/*.cpp and generates the call of every
// add<Name>Area, in file-name order (tests/CMakeLists.txt). A file named
// LoansArea.cpp must define addLoansArea, or the link fails and says so.
//
//     #include "server/DemoRouter.h"
//
//     namespace kivo::test::demo {
//
//     void addLoansArea(DemoRouter &router)
//     {
//         // Seed records, added to the demo shop when the server starts.
//         router.seed([](DemoStore &store) {
//             store.records(kDemoBusinessId, "loans").push_back(QJsonObject{{"id", "l_1"}, {"amount", 50000}});
//         });
//         // Routes: "{name}" matches one path segment, read with call.param(0).
//         router.get("/api/v1/finance/loans", [](DemoCall &call) { return jsonReply(200, call.records("loans")); });
//         router.post("/api/v1/finance/loans", [](DemoCall &call) {
//             QJsonObject loan = call.bodyObject();
//             loan.insert("id", newId("l_"));
//             call.records("loans").push_back(loan);
//             return jsonReply(201, loan);
//         });
//         // Operations queued offline and sent by the sync push: apply them
//         // through the area's own routes.
//         router.onPushed("loan", [](DemoCall &call, const PushedOperation &op) {
//             return call.forward("POST", "/api/v1/finance/loans", op.payload);
//         });
//     }
//
//     } // namespace kivo::test::demo
//
// What the router does for every area:
// - Access: a route is for members of the business named by "X-Business-ID"
//   unless registered as Access::signedIn (any signed-in user) or
//   Access::open. Without a valid bearer token: 401; without the header: 400;
//   not a member: 403. A body that is not JSON: 422.
// - Writes are applied once: a request other than GET that carries an
//   "Idempotency-Key" already answered with 2xx gets that first answer again
//   (the handler does not run); the same key on another method or path gets
//   422. A pushed operation whose id was already applied, online or by an
//   earlier push, is answered "applied" without running its applier; when
//   it creates a record under a device id, that id is kept as another name
//   of the record the first write made (knownId).
// - Approval rules: a write registered with hold() that a member other than
//   an owner makes, while the business's approval rules name its group, is
//   not applied: it is filed as an approval request (action type, display,
//   the requester's name and the write itself) and answered 202; pushed, it
//   is answered "pending_approval", and pushed again under the same id (or
//   the Idempotency-Key of the held online attempt) it is not filed twice.
//   The owner's review applies the held write as its requester made it (its
//   id then answered as applied), or drops it.
// - GET "/health" and POST "/api/v1/sync/push" are built in; the push runs
//   each operation through the applier of its entity type (a type without
//   one is kept as it came and answered "applied"); an applier's answer
//   other than 2xx rejects the operation with the answer's "detail".
// - Two areas registering the same method and path is an error at start-up,
//   except that a stand-in (standIn) gives way to a real route: an area that
//   serves a list the shell asks for before its feature exists registers a
//   stand-in, and the feature's own area later replaces it without an edit.
// - Everything runs under one lock: a handler sees and changes the store alone.

#include "server/DemoApiServer.h"
#include "server/DemoCollections.h"
#include "server/DemoStore.h"

#include <QDateTime>
#include <QJsonValue>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivo::test::demo {

using Received = TestApiServer::Received;

// Who may call a route.
enum class Access {
    open,     // anyone
    signedIn, // a valid bearer token
    member,   // a valid bearer token and membership of the "X-Business-ID" business
};

class DemoRouter;

// One request as a handler sees it.
struct DemoCall {
    const Received &request;
    DemoStore &store;
    const DemoRouter &router;
    QString method; // upper case
    QString path;
    QUrlQuery query;
    QJsonValue body; // undefined when there is none
    QStringList params; // the "{…}" segments of the route, in order
    User *user = nullptr;         // set for signedIn and member routes
    Business *business = nullptr; // set for member routes
    const Member *member = nullptr;
    // The write was approved by the owner (or is part of one that was): the
    // approval rules do not hold it again.
    bool approved = false;
    // The id the device gave the write (its Idempotency-Key, or the pushed
    // operation's id) and, for a pushed create, the device's id of the
    // record; kept with a held write, so that its approval makes the record
    // under both names, as the write itself would have.
    QString operationKey = QString();
    QString deviceId = QString();

    QString param(int index) const { return params.value(index); }
    QJsonObject bodyObject() const { return body.toObject(); }
    QString header(const char *name) const { return QString::fromStdString(request.header(name)); }
    // The records of the caller's business (member routes only).
    std::vector<QJsonObject> &records(const QString &collection) const;
    // Runs another route as the same caller (no access check, no
    // de-duplication); 404 when none matches.
    Reply forward(const QString &method, const QString &path, const QJsonValue &body) const;
};

// One operation of a sync push.
struct PushedOperation {
    QString operationId;
    QString entityType;
    QString entityId;
    QString action;
    QJsonObject payload;
    QJsonObject raw; // the operation as it came
};

using Handler = std::function<Reply(DemoCall &)>;
// Applies one pushed operation; 2xx means applied.
using PushApplier = std::function<Reply(DemoCall &, const PushedOperation &)>;
using Seeder = std::function<void(DemoStore &)>;

// How the approval rules hold one kind of write.
struct HoldRule {
    QString group;      // the approval group whose rule holds it ("sales", "debts", …)
    QString actionType; // the request's action type ("sales.create", "sales.void", …)
    // Fills the request's display (label -> value). A refusal is given when
    // the write would be refused anyway: it is answered at once, not held.
    std::function<std::optional<Reply>(DemoCall &, QJsonObject &display)> describe;
    // The display's labels the owner reads first, in this order (the amount,
    // say); its other labels follow in their sorted order.
    QStringList lead = {};
};

class DemoRouter {
public:
    DemoRouter();

    void route(const QString &method, const QString &pattern, Handler handler, Access access = Access::member);
    void get(const QString &pattern, Handler handler, Access access = Access::member);
    void post(const QString &pattern, Handler handler, Access access = Access::member);
    void put(const QString &pattern, Handler handler, Access access = Access::member);
    void patch(const QString &pattern, Handler handler, Access access = Access::member);
    void del(const QString &pattern, Handler handler, Access access = Access::member);
    // A route that gives way to a real route of the same method and pattern.
    void standIn(const QString &method, const QString &pattern, Handler handler, Access access = Access::member);

    void seed(Seeder seeder);
    // Lets the approval rules hold writes of this method and pattern.
    void hold(const QString &method, const QString &pattern, HoldRule rule);
    // Registers the applier of one entity type of the sync push (one per type).
    void onPushed(const QString &entityType, PushApplier applier);
    // Applies pushed operations of one entity type and one action only; it
    // wins over the entity type's applier for that action, so two areas can
    // share an entity type.
    void onPushed(const QString &entityType, const QString &action, PushApplier applier);

    // Runs every seeder, in registration order.
    void seedStore(DemoStore &store) const;
    // Answers one request.
    Reply handle(const Received &request, DemoStore &store) const;
    // Runs the route matching method and path for a caller already admitted
    // (holding it for the owner when the approval rules say so).
    Reply dispatch(DemoCall &call) const;
    // Applies a held approval request's write as its requester made it.
    Reply applyHeld(DemoCall &owner, const QJsonObject &request) const;

private:
    struct Route {
        QString method;
        QStringList segments; // "{}" for a placeholder
        QString pattern;
        Handler handler;
        Access access;
        bool standIn;
    };
    void add(const QString &method, const QString &pattern, Handler handler, Access access, bool standIn);
    const Route *match(const QString &method, const QString &path, QStringList *params) const;
    Reply syncPush(DemoCall &call) const;
    QJsonObject applyPushed(DemoCall &call, const QJsonObject &operation) const;

    struct Hold {
        QString method;
        QStringList segments;
        HoldRule rule;
    };
    std::optional<Reply> holdForOwner(DemoCall &call) const;

    std::vector<Route> m_routes;
    std::vector<Hold> m_holds;
    std::vector<Seeder> m_seeders;
    std::map<QString, PushApplier> m_appliers;
};

// Registers every area of tests/server/areas/ (generated by the build).
void addDemoAreas(DemoRouter &router);

// ---- Helpers for areas

Reply jsonReply(int status, const QJsonValue &value);
Reply jsonReply(int status, const std::vector<QJsonObject> &rows);
Reply detailReply(int status, const QString &detail);
// The approval requests as the server lists them: each request's "display"
// written in the order its "display_lead" names (which is not sent).
Reply approvalRequestsReply(const std::vector<QJsonObject> &requests);
// The "detail" of an answer body ("" when it has none).
QString detailOf(const Reply &reply);
// The text of a JSON text or number; anything else is empty.
QString textOf(const QJsonValue &value);
// A number, or a text holding one; anything else is 0.
double numberOf(const QJsonValue &value);
QString digitsOf(const QString &text);
QString randomHex(int bytes);
// A new record id: the prefix and 12 random hex digits.
QString newId(const QString &prefix);
bool isCurrencyCode(const QString &code);
bool isOwner(const Member &member);
// Whether the business's approval rules name the group.
bool approvalRuleOn(const Business &business, const QString &group);
// The id of the record a device knows under `id`: the record's own id when a
// de-duplicated create was made under that device id, else `id` itself.
QString knownId(DemoCall &call, const QString &id);
// Keeps `deviceId` as another name of the record `id`.
void rememberDeviceId(DemoCall &call, const QString &deviceId, const QString &id);
// The server's time inside a handler, an applier or a seeder: the time a
// test gave the server (DemoApiServer(QDateTime)), else the real time. Areas
// never read the real clock themselves.
QDateTime serverNowUtc();
// The server's today: the demo businesses' day (they all keep Dar es
// Salaam's time), not the day of the zone the server's process runs in.
QDate serverToday();
// Noon of the server's today as a local time, for code that takes the
// calendar day of a local "now" (the client's period rules).
QDateTime serverTodayAtNoon();
// Makes `now` the server's time on this thread while it lives (the server
// sets it around each request it handles and around its seeding).
class ServerTimeScope {
public:
    explicit ServerTimeScope(std::optional<QDateTime> now);
    ~ServerTimeScope();
    ServerTimeScope(const ServerTimeScope &) = delete;
    ServerTimeScope &operator=(const ServerTimeScope &) = delete;

private:
    std::optional<QDateTime> m_previous;
};
// The record of that id in the rows (nullptr when none).
QJsonObject *findRecord(std::vector<QJsonObject> &rows, const QString &id);
// An amount rounded to whole cents.
double money(double value);
// A day as the server writes it ("2025-03-01").
QString dayText(const QDate &day);
// The day of an ISO-8601 date or instant (invalid when it is none).
QDate dateOf(const QJsonValue &value);
// The server's today, the given number of days on, as the server writes it.
QString dayFromToday(int offset);
// An instant in UTC as the server writes it ("2025-03-01T09:30:00.000Z").
QString isoUtc(const QDateTime &at);
// The server's time as the server writes it.
QString nowIso();

} // namespace kivo::test::demo
