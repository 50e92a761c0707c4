// The demo server's router and shared store, called directly: routing and
// access, stand-ins, and writes that are applied once.

#include "server/DemoRouter.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo::test;
using namespace kivo::test::demo;

namespace {

// A router with one small area of its own ("notes") over a fresh store, and
// an owner signed in to the demo shop.
struct RouterFixture {
    DemoRouter router;
    DemoStore store;
    // Sent as the bearer token by `request()`. It is filled at the end of the constructor, so a
    // request built earlier would carry an empty one.
    QString token;
    // Counts runs of the create handler, not rows. Read next to `noteCount()`, it tells a replayed
    // answer (no new run) from a handler that ran again.
    int notesCreated = 0;

    // The create route captures `this` to raise the counter, so the fixture must stay where it was
    // built: a copy's router would still count on the first object.
    RouterFixture()
    {
        router.get("/api/v1/notes", [](DemoCall &call) { return jsonReply(200, call.records("notes")); });
        router.post("/api/v1/notes", [this](DemoCall &call) {
            ++notesCreated;
            QJsonObject note = call.bodyObject();
            // A caller's id is kept, which lets a test name the note in a later PUT or push. The
            // handler does not look for an existing row with that id, so a create that ran twice
            // shows up as two rows.
            if (!note.contains("id"))
                note.insert("id", newId("n_"));
            call.records("notes").push_back(note);
            return jsonReply(201, note);
        });
        router.put("/api/v1/notes/{id}", [](DemoCall &call) {
            // Points into the store's own list, so the insert below changes the stored note
            // itself. Null means no note has that id and becomes the 404.
            QJsonObject *note = findRecord(call.records("notes"), call.param(0));
            if (!note)
                return detailReply(404, "No such note");
            note->insert("text", call.bodyObject().value("text"));
            return jsonReply(200, *note);
        });
        // A pushed note goes through the same POST handler as one made online, with the entity id
        // as its id. Both ways in therefore raise the same counter and fill the same list.
        router.onPushed("note", [](DemoCall &call, const PushedOperation &op) {
            QJsonObject note = op.payload;
            note.insert("id", op.entityId);
            return call.forward("POST", "/api/v1/notes", note);
        });
        token = store.signIn(*store.userById(kDemoOwnerUserId));
    }

    // Builds a request that passes the access checks and leaves sending to the caller, so a test
    // can spoil one part of it first. Without a key there is no idempotency header, and a body
    // that is not an object is left empty.
    Received request(const std::string &method, const std::string &path, const QJsonValue &body = QJsonValue::Undefined,
                     const std::string &key = {}) const
    {
        Received r;
        r.method = method;
        r.path = path;
        r.headers.emplace("authorization", "Bearer " + token.toStdString());
        r.headers.emplace("x-business-id", kDemoBusinessId);
        if (!key.empty())
            r.headers.emplace("idempotency-key", key);
        if (body.isObject())
            r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact).toStdString();
        return r;
    }

    Reply send(const Received &r) { return router.handle(r, store); }

    // Anything that does not parse to an object comes back as an array, empty if the reply was not
    // JSON at all. An array size of 0 alone therefore does not prove a good reply.
    QJsonValue bodyOf(const Reply &reply) const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body));
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }

    // Looks straight into the store, past the router, so the count does not depend on the GET
    // route or on a remembered answer.
    std::size_t noteCount() { return store.records(kDemoBusinessId, "notes").size(); }

    // Pushes a single operation and returns its entry in `results`. A missing entry gives an empty
    // object, whose status reads as "" and fails the caller's comparison.
    QJsonObject pushOne(const QString &operationId, const QString &type, const QString &entityId, const QJsonObject &payload)
    {
        const QJsonObject operation{{"operation_id", operationId}, {"entity_type", type}, {"entity_id", entityId},
                                    {"action", "create"},          {"base_version", 2},   {"payload", payload}};
        const QJsonObject push{{"device_id", "d1"}, {"operations", QJsonArray{operation}}};
        const Reply reply = send(request("POST", "/api/v1/sync/push", push));
        // The push as a whole answers 200 even when its operation is rejected; the verdict is in
        // the entry's status. EXPECT is used because ASSERT cannot return from a function that has
        // a value to give.
        EXPECT_EQ(reply.status, 200);
        return bodyOf(reply).toObject().value("results").toArray().at(0).toObject();
    }
};

} // namespace

TEST(DemoRouter, AnswersByRouteAndAccess)
{
    RouterFixture f;
    struct Case {
        const char *name;
        Received request;
        int status;
    };
    // Each variant starts as a valid request and has one thing spoiled, so the status expected of
    // it can be put down to that one thing.
    Received noToken = f.request("GET", "/api/v1/notes");
    noToken.headers.erase("authorization");
    Received noBusiness = f.request("GET", "/api/v1/notes");
    noBusiness.headers.erase("x-business-id");
    Received otherBusiness = f.request("GET", "/api/v1/notes");
    otherBusiness.headers.find("x-business-id")->second = "b_unknown";
    // Built without a body because `request()` only serialises objects; the broken text has to be
    // set by hand.
    Received notJson = f.request("POST", "/api/v1/notes");
    notJson.body = "{not json";
    // The cases share one fixture. That works because the only POST among them is refused and the
    // PUT matches no route, so no case leaves a note behind for the next.
    const Case cases[] = {
        {"member route", f.request("GET", "/api/v1/notes"), 200},
        {"open route without a token", [] { Received r; r.method = "GET"; r.path = "/health"; return r; }(), 200},
        {"no token", noToken, 401},
        {"no business chosen", noBusiness, 400},
        {"not a member", otherBusiness, 403},
        {"body that is not JSON", notJson, 422},
        {"unknown path under the API", f.request("GET", "/api/v1/nothing-here"), 404},
        {"known path, other method", f.request("DELETE", "/api/v1/notes"), 404},
        {"path outside the API", f.request("GET", "/elsewhere"), 404},
        {"placeholder takes one segment only", f.request("PUT", "/api/v1/notes/a/b", QJsonObject{{"text", "x"}}), 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.send(c.request).status, c.status);
    }
}

TEST(DemoRouter, PlaceholderSegmentReachesTheHandler)
{
    RouterFixture f;
    f.send(f.request("POST", "/api/v1/notes", QJsonObject{{"id", "n1"}, {"text", "old"}}));
    const Reply changed = f.send(f.request("PUT", "/api/v1/notes/n1", QJsonObject{{"text", "new"}}));
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(f.bodyOf(changed).toObject().value("text").toString(), "new");
    // The path fits the same route as n1, so this 404 comes from the handler's lookup, not from
    // routing.
    EXPECT_EQ(f.send(f.request("PUT", "/api/v1/notes/n2", QJsonObject{{"text", "new"}})).status, 404);
}

TEST(DemoRouter, StandInGivesWayToARealRouteAndTwoRealRoutesClash)
{
    for (const bool standInFirst : {true, false}) {
        SCOPED_TRACE(standInFirst ? "stand-in first" : "real route first");
        RouterFixture f;
        const auto standIn = [&] { f.router.standIn("GET", "/api/v1/debts", [](DemoCall &) { return jsonReply(200, QJsonArray()); }); };
        const auto real = [&] {
            f.router.get("/api/v1/debts", [](DemoCall &) { return jsonReply(200, QJsonArray{QJsonObject{{"id", "d1"}}}); });
        };
        if (standInFirst) {
            standIn();
            real();
        } else {
            real();
            standIn();
        }
        EXPECT_EQ(f.bodyOf(f.send(f.request("GET", "/api/v1/debts"))).toArray().size(), 1);
    }
    // The fixture has already registered GET notes and the "note" applier, so one more
    // registration of each is enough to clash.
    RouterFixture f;
    EXPECT_THROW(f.router.get("/api/v1/notes", [](DemoCall &) { return jsonReply(200, QJsonArray()); }), std::logic_error);
    EXPECT_THROW(f.router.onPushed("note", [](DemoCall &, const PushedOperation &) { return jsonReply(200, QJsonObject()); }),
                 std::logic_error);
}

TEST(DemoRouter, WriteRepeatedUnderItsKeyGetsTheFirstAnswer)
{
    RouterFixture f;
    const QJsonObject note{{"text", "Buy sugar"}};
    const Reply first = f.send(f.request("POST", "/api/v1/notes", note, "key-1"));
    ASSERT_EQ(first.status, 201);
    const Reply again = f.send(f.request("POST", "/api/v1/notes", note, "key-1"));
    EXPECT_EQ(again.status, 201);
    // The note was sent without an id, so a second run would call `newId` again. An equal body
    // shows that the first answer was given back.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(f.notesCreated, 1);
    EXPECT_EQ(f.noteCount(), 1u);

    // The same key on another request is refused; another key is another write.
    EXPECT_EQ(f.send(f.request("PUT", "/api/v1/notes/x", note, "key-1")).status, 422);
    EXPECT_EQ(f.send(f.request("POST", "/api/v1/notes", note, "key-2")).status, 201);
    EXPECT_EQ(f.noteCount(), 2u);

    // A refused attempt applied nothing: the same key may try again.
    EXPECT_EQ(f.send(f.request("PUT", "/api/v1/notes/n9", note, "key-3")).status, 404);
    // Creates the missing note without a key, so that the retry under key-3 can now succeed. Had
    // the earlier 404 been remembered, the retry would get it again.
    f.send(f.request("POST", "/api/v1/notes", QJsonObject{{"id", "n9"}, {"text", "x"}}));
    EXPECT_EQ(f.send(f.request("PUT", "/api/v1/notes/n9", note, "key-3")).status, 200);

    // A read names no write.
    EXPECT_EQ(f.send(f.request("GET", "/api/v1/notes", QJsonValue::Undefined, "key-2")).status, 200);
}

TEST(DemoRouter, PushedOperationIsAppliedOnceWhateverWayItCameFirst)
{
    struct Case {
        const char *name;
        bool firstOnline; // else first pushed
    };
    for (const Case c : {Case{"applied online, answer lost, then pushed", true}, Case{"pushed twice", false}}) {
        SCOPED_TRACE(c.name);
        RouterFixture f;
        const QJsonObject payload{{"text", "Count the stock"}};
        if (c.firstOnline) {
            // The online write must match what the push will describe: its id is the operation's
            // entity id, and its idempotency key is the operation id. That shared "op-1" is how
            // the push is recognised as a repeat.
            QJsonObject body = payload;
            body.insert("id", "n-1");
            ASSERT_EQ(f.send(f.request("POST", "/api/v1/notes", body, "op-1")).status, 201);
        } else {
            EXPECT_EQ(f.pushOne("op-1", "note", "n-1", payload).value("status").toString(), "applied");
        }
        // In both cases this is the second arrival of op-1. It must still report "applied", so the
        // device can settle the operation, while the handler count stays at 1.
        const QJsonObject result = f.pushOne("op-1", "note", "n-1", payload);
        EXPECT_EQ(result.value("operation_id").toString(), "op-1");
        EXPECT_EQ(result.value("status").toString(), "applied");
        EXPECT_EQ(f.notesCreated, 1);
        EXPECT_EQ(f.noteCount(), 1u);
    }
}

TEST(DemoRouter, PushAnswersEachOperationByItsApplier)
{
    RouterFixture f;
    // An applier's refusal rejects the operation with its detail.
    f.router.onPushed("fails", [](DemoCall &, const PushedOperation &) { return detailReply(409, "Stock too low"); });
    const QJsonObject refused = f.pushOne("op-r", "fails", "x", QJsonObject());
    EXPECT_EQ(refused.value("status").toString(), "rejected");
    EXPECT_EQ(refused.value("conflict").toObject().value("detail").toString(), "Stock too low");
    // Refused is not applied: it may be pushed again.
    EXPECT_EQ(f.store.rememberedWrite("op-r"), nullptr);

    // A type no area applies is kept as it came.
    EXPECT_EQ(f.pushOne("op-k", "expense", "e1", QJsonObject{{"amount", 5}}).value("status").toString(), "applied");
    // No applier ran, so the operation itself is what the business holds. Pushing op-k again must
    // leave this list at one entry.
    ASSERT_EQ(f.store.businessById(kDemoBusinessId)->syncedOperations.size(), 1u);
    EXPECT_EQ(f.pushOne("op-k", "expense", "e1", QJsonObject{{"amount", 5}}).value("status").toString(), "applied");
    EXPECT_EQ(f.store.businessById(kDemoBusinessId)->syncedOperations.size(), 1u);

    // The type has an applier, yet an empty operation id is rejected: without an id, a repeat
    // could not be told from a new operation.
    EXPECT_EQ(f.pushOne("", "note", "n1", QJsonObject()).value("status").toString(), "rejected");
}
