/*
 * Finds the handler for a request by method and path pattern, checks who is asking, and applies a
 * repeated write once. An HTTP request enters through handle, which resolves user, business and
 * member, answers a known key from memory, lets holdForOwner file the write for approval, and
 * otherwise runs the handler. Pushed batches arrive as an ordinary route and go through
 * applyPushed, which shares the same memory of answers under the operation ids. forward and
 * applyHeld re-enter through dispatch, which relies on the caller's checks and makes none of its
 * own. The helpers at the end read loosely typed JSON, build replies and tell the server's time,
 * which is kept per thread.
 */
#include "server/DemoRouter.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kivo::test::demo {

namespace {

// Parameters lose their names, so "/a/{id}" and "/a/{key}" compare as the same route in add;
// handlers get the values by position.
const QString kPlaceholder = QStringLiteral("{}");
const QString kApiPrefix = QStringLiteral("/api/v1/");

// Empty parts are dropped, so leading, trailing and doubled slashes make no difference: "/a//b/"
// gives a and b.
QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

QStringList patternSegments(const QString &pattern)
{
    QStringList segments = segmentsOf(pattern);
    for (QString &segment : segments) {
        // A parameter is a whole segment in braces; "x{id}" would be matched as literal text.
        if (segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}')))
            segment = kPlaceholder;
    }
    return segments;
}

// 202 is in the range, so the answer to a held write is remembered like that of an applied one.
bool isSuccess(const Reply &reply) { return reply.status >= 200 && reply.status < 300; }

// The approval rules held the write: 202, or a body flagged pending_approval.
bool isHeldReply(const Reply &reply)
{
    if (reply.status == 202)
        return true;
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    // The flag must be a JSON true; a text "true" or a 1 does not count. A body that is no object
    // reads as an empty one, hence as not held.
    return isSuccess(reply) && body.value("pending_approval") == QJsonValue(true);
}

// A pushed operation's result for a write held for the owner's approval.
QJsonObject heldResult(QJsonObject result, const Reply &held)
{
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(held.body)).object();
    result.insert("status", "pending_approval");
    // A value missing from the body is undefined, and inserting that leaves the key out of the
    // result.
    result.insert("approval_id", body.value("approval_id"));
    result.insert("message", body.value("message"));
    return result;
}

} // namespace

// ---- DemoCall

std::vector<QJsonObject> &DemoCall::records(const QString &collection) const
{
    // handle sets the business for member routes, so reaching this without one is a mistake in how
    // the route was registered.
    if (!business)
        throw std::logic_error("records() needs a member route");
    // An unknown collection is created empty. The reference leads into the store, so what is
    // changed through it is kept.
    return business->records[collection];
}

Reply DemoCall::forward(const QString &forwardMethod, const QString &forwardPath, const QJsonValue &forwardBody) const
{
    // The query starts empty and dispatch fills the params. The original request goes along, so
    // its headers can still be read by the inner handler.
    DemoCall inner{request, store, router, forwardMethod.toUpper(), forwardPath, QUrlQuery(), forwardBody, {}};
    inner.user = user;
    inner.business = business;
    inner.member = member;
    // Carried over so that a write already approved is not held again when its handler forwards
    // part of it.
    inner.approved = approved;
    inner.operationKey = operationKey;
    inner.deviceId = deviceId;
    return router.dispatch(inner);
}

// ---- DemoRouter

DemoRouter::DemoRouter()
{
    get(QStringLiteral("/health"),
        [](DemoCall &) { return jsonReply(200, QJsonObject{{"status", "ok"}, {"offline_mutation_sync", true}}); }, Access::open);
    // The handler captures this, so the router must stay at the same address for as long as its
    // routes are used.
    post(QStringLiteral("/api/v1/sync/push"), [this](DemoCall &call) { return syncPush(call); });
}

// Registers a route or settles a clash with the one already there. Patterns clash when they differ
// at most in the names of their parameters. A real route beats a standIn whichever is added first,
// and of two standIn routes the first stays.
void DemoRouter::add(const QString &method, const QString &pattern, Handler handler, Access access, bool standIn)
{
    Route route{method.toUpper(), patternSegments(pattern), pattern, std::move(handler), access, standIn};
    for (Route &existing : m_routes) {
        if (existing.method != route.method || existing.segments != route.segments)
            continue;
        if (standIn)
            return; // a real route is already there
        if (existing.standIn) {
            // Replaced in place, so the route keeps its position in the order match searches.
            existing = std::move(route);
            return;
        }
        // Thrown while the areas are being registered, so a clash shows at start and not as a
        // wrong answer later.
        throw std::logic_error("demo server: two areas answer " + route.method.toStdString() + ' ' + pattern.toStdString());
    }
    m_routes.push_back(std::move(route));
}

void DemoRouter::route(const QString &method, const QString &pattern, Handler handler, Access access)
{
    add(method, pattern, std::move(handler), access, false);
}

void DemoRouter::get(const QString &pattern, Handler handler, Access access)
{
    add(QStringLiteral("GET"), pattern, std::move(handler), access, false);
}

void DemoRouter::post(const QString &pattern, Handler handler, Access access)
{
    add(QStringLiteral("POST"), pattern, std::move(handler), access, false);
}

void DemoRouter::put(const QString &pattern, Handler handler, Access access)
{
    add(QStringLiteral("PUT"), pattern, std::move(handler), access, false);
}

void DemoRouter::patch(const QString &pattern, Handler handler, Access access)
{
    add(QStringLiteral("PATCH"), pattern, std::move(handler), access, false);
}

void DemoRouter::del(const QString &pattern, Handler handler, Access access)
{
    add(QStringLiteral("DELETE"), pattern, std::move(handler), access, false);
}

void DemoRouter::standIn(const QString &method, const QString &pattern, Handler handler, Access access)
{
    add(method, pattern, std::move(handler), access, true);
}

// Seeders run in the order they were added, so one may build on the records of those before it.
void DemoRouter::seed(Seeder seeder) { m_seeders.push_back(std::move(seeder)); }

void DemoRouter::hold(const QString &method, const QString &pattern, HoldRule rule)
{
    // Rules are not checked for clashes: holdForOwner takes the first that matches and whose group
    // is switched on.
    m_holds.push_back(Hold{method.toUpper(), patternSegments(pattern), std::move(rule)});
}

void DemoRouter::onPushed(const QString &entityType, PushApplier applier)
{
    // emplace leaves an existing entry alone and reports it, so a second applier for the same key
    // is refused instead of replacing the first.
    if (!m_appliers.emplace(entityType, std::move(applier)).second)
        throw std::logic_error("demo server: two areas apply pushed " + entityType.toStdString());
}

void DemoRouter::onPushed(const QString &entityType, const QString &action, PushApplier applier)
{
    // Shares one map with the plain entity types, under a key such as "product/create".
    // applyPushed looks for this key first, so an applier for one action can sit beside a general
    // one for the type.
    onPushed(entityType + QLatin1Char('/') + action, std::move(applier));
}

void DemoRouter::seedStore(DemoStore &store) const
{
    for (const Seeder &seeder : m_seeders)
        seeder(store);
}

// Returns the first route that fits, in the order of registration, so "/sales/summary" has to be
// registered before "/sales/{id}" to be reached. Literal segments compare with case. The params
// are written on a match and left alone otherwise.
const DemoRouter::Route *DemoRouter::match(const QString &method, const QString &path, QStringList *params) const
{
    const QStringList segments = segmentsOf(path);
    for (const Route &route : m_routes) {
        if (route.method != method || route.segments.size() != segments.size())
            continue;
        QStringList found;
        bool same = true;
        for (int i = 0; i < segments.size() && same; ++i) {
            // For "/products/{id}" the path "/products/p_1" puts "p_1" in the params.
            if (route.segments[i] == kPlaceholder)
                found.append(segments[i]);
            else
                same = route.segments[i] == segments[i];
        }
        if (same) {
            *params = found;
            return &route;
        }
    }
    return nullptr;
}

Reply DemoRouter::dispatch(DemoCall &call) const
{
    // Access is not looked at here: user, business and member must already be set by whoever built
    // the call.
    const Route *route = match(call.method, call.path, &call.params);
    if (!route)
        return detailReply(404, QStringLiteral("Not Found"));
    // Asked before the handler runs, so a held write changes nothing but the list of approvals.
    if (std::optional<Reply> held = holdForOwner(call))
        return *held;
    return route->handler(call);
}

// Files a member's write as an approval request when a rule of the business covers it. Gives the
// reply to send instead of running the handler, or nothing when the write may go ahead.
std::optional<Reply> DemoRouter::holdForOwner(DemoCall &call) const
{
    // Without the approved check, a write replayed by applyHeld would be filed again instead of
    // applied.
    if (call.approved || !call.business || !call.member || isOwner(*call.member))
        return std::nullopt;
    const QStringList segments = segmentsOf(call.path);
    for (const Hold &hold : m_holds) {
        if (hold.method != call.method || hold.segments.size() != segments.size())
            continue;
        bool same = true;
        for (int i = 0; i < segments.size() && same; ++i)
            same = hold.segments[i] == kPlaceholder || hold.segments[i] == segments[i];
        // A rule that fits the path still has no effect until the business has its group switched
        // on; the search then goes on to the next rule.
        if (!same || !approvalRuleOn(*call.business, hold.rule.group))
            continue;
        QJsonObject display;
        if (hold.rule.describe) {
            // The rule may fill in what the owner is shown, or answer the request itself. In that
            // case nothing is filed.
            if (std::optional<Reply> refused = hold.rule.describe(call, display))
                return refused;
        }
        QJsonArray order;
        for (const QString &label : hold.rule.lead) {
            // Labels the description did not fill in are left out. The order is stored as a list
            // of its own, and approvalRequestsReply writes these labels first.
            if (display.contains(label))
                order.append(label);
        }
        const QString id = newId(QStringLiteral("apr_"));
        // Under "write" the record keeps what applyHeld needs to run the request later: method,
        // path, body and the ids it came with. The query is not kept, so a held route must not
        // depend on it.
        call.business->records[kApprovals].push_back(
            QJsonObject{{"id", id},
                        {"action_type", hold.rule.actionType},
                        {"requested_by", call.user ? call.user->fullName : QString()},
                        {"requested_by_user_id", call.user ? call.user->id : QString()},
                        {"display", display},
                        {"display_lead", order},
                        {"status", "pending"},
                        {"created_at", nowIso()},
                        {"write",
                         QJsonObject{{"method", call.method},
                                     {"path", call.path},
                                     {"body", call.body},
                                     {"operation_id", call.operationKey},
                                     {"device_id", call.deviceId}}}});
        // Being a 2xx answer, it is remembered under the write's key: sent again, the write gets
        // the same approval id and is not filed twice.
        return jsonReply(202, QJsonObject{{"pending_approval", true},
                                          {"approval_id", id},
                                          {"message", QStringLiteral("Sent to the owner for approval.")}});
    }
    return std::nullopt;
}

// Runs the write stored in an approval request, once the owner has agreed, and gives the handler's
// reply.
Reply DemoRouter::applyHeld(DemoCall &owner, const QJsonObject &request) const
{
    const QJsonObject write = request.value("write").toObject();
    DemoCall inner{owner.request, owner.store, *this, textOf(write.value("method")).toUpper(), textOf(write.value("path")),
                   QUrlQuery(), write.value("body"), {}};
    inner.business = owner.business;
    // Applied as the requester made it (a sale keeps its seller); the owner's
    // name stands in for a requester who has left the business.
    inner.user = owner.store.userById(textOf(request.value("requested_by_user_id")));
    inner.member = inner.user && owner.business ? owner.business->member(inner.user->id) : nullptr;
    // User and member are replaced together, so the call does not mix one person's name with
    // another's membership.
    if (!inner.user || !inner.member) {
        inner.user = owner.user;
        inner.member = owner.member;
    }
    inner.approved = true;
    // The ids of the first attempt are restored, so the handler sees the write as it would have
    // without the hold.
    inner.operationKey = textOf(write.value("operation_id"));
    inner.deviceId = textOf(write.value("device_id"));
    const Reply reply = dispatch(inner);
    // The write's id now names what the owner's approval made: sent again,
    // it is answered as taken.
    if (isSuccess(reply) && !inner.operationKey.isEmpty()) {
        // The method and path of the first answer are kept, so handle still recognises the
        // repeated request by them. If the write fails now, the "pending_approval" answer stays in
        // memory.
        const RememberedWrite *first = owner.store.rememberedWrite(inner.operationKey);
        owner.store.rememberWrite(
            inner.operationKey,
            RememberedWrite{first ? first->method : QString(), first ? first->path : QString(), reply});
    }
    return reply;
}

// Answers one HTTP request. The order matters: the body is parsed before sign-in, so broken JSON
// gets 422 even from a caller who is not signed in, and the key is looked up after the membership
// check, so a remembered answer goes to callers who passed it.
Reply DemoRouter::handle(const Received &request, DemoStore &store) const
{
    // Undefined marks a request with no body, which differs from an empty object.
    QJsonValue body(QJsonValue::Undefined);
    if (!request.body.empty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
        if (error.error != QJsonParseError::NoError)
            return detailReply(422, QStringLiteral("The request body is not JSON."));
        body = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }

    DemoCall call{request,
                  store,
                  *this,
                  QString::fromStdString(request.method).toUpper(),
                  QString::fromStdString(request.path),
                  QUrlQuery(QString::fromStdString(request.query)),
                  body,
                  {}};
    const Route *route = match(call.method, call.path, &call.params);

    // An unknown path takes the same checks as a member route, so a caller who is not signed in
    // gets 401 for it, and the 404 comes after them.
    if (!route || route->access != Access::open) {
        if (!call.path.startsWith(kApiPrefix))
            return detailReply(404, QStringLiteral("Not Found"));
        const std::string authorization = request.header("Authorization");
        const std::string bearer = "Bearer ";
        // rfind from position 0 tests whether the header starts with "Bearer ", with this exact
        // case; otherwise the token is empty.
        const QString token = authorization.rfind(bearer, 0) == 0
            ? QString::fromStdString(authorization.substr(bearer.size())).trimmed()
            : QString();
        call.user = store.userByToken(token);
        if (!call.user)
            return detailReply(401, QStringLiteral("Not authenticated"));
        // A route that is neither open nor for members stops after sign-in: its business stays
        // null, and records() would throw.
        if (!route || route->access == Access::member) {
            const QString businessId = call.header("X-Business-ID").trimmed();
            if (businessId.isEmpty())
                return detailReply(400, QStringLiteral("No business chosen"));
            call.business = store.businessById(businessId);
            call.member = call.business ? call.business->member(call.user->id) : nullptr;
            // A business that does not exist and one the user does not belong to get the same
            // answer.
            if (!call.member)
                return detailReply(403, QStringLiteral("You are not a member of this business"));
        }
        if (!route)
            return detailReply(404, QStringLiteral("Not Found"));
    }

    // A write sent again under the key of one already answered gets that
    // answer; it is not applied twice. Only answers 2xx are kept: a refused
    // or failed attempt applied nothing and may be tried again.
    const QString key = call.method == QLatin1String("GET") ? QString() : call.header("Idempotency-Key").trimmed();
    // A GET or a write without the header has an empty key and is neither looked up nor
    // remembered.
    if (!key.isEmpty()) {
        if (const RememberedWrite *first = store.rememberedWrite(key)) {
            // An empty method marks an answer remembered by a sync push, which knows no HTTP
            // request; it answers whichever request comes with that id.
            if (first->method.isEmpty() || (first->method == call.method && first->path == call.path))
                return first->reply;
            return detailReply(422, QStringLiteral("This Idempotency-Key was already used for another request"));
        }
    }
    // Set before the hold, which stores the key with the write so that applyHeld can update the
    // remembered answer.
    call.operationKey = key;
    std::optional<Reply> held = holdForOwner(call);
    // The route cannot be null here: the branch above has returned for an unknown path.
    Reply reply = held ? *held : route->handler(call);
    if (!key.isEmpty() && isSuccess(reply))
        store.rememberWrite(key, RememberedWrite{call.method, call.path, reply});
    return reply;
}

// Gives one result per operation, in the order sent. The reply is 200 even when some are rejected,
// so a device has to read each status.
Reply DemoRouter::syncPush(DemoCall &call) const
{
    const QJsonObject body = call.bodyObject();
    if (!body.value("operations").isArray())
        return detailReply(422, QStringLiteral("operations must be a list"));
    QJsonArray results;
    // An item that is no object becomes an empty one and is rejected for having no id.
    for (const QJsonValue &item : body.value("operations").toArray())
        results.append(applyPushed(call, item.toObject()));
    return jsonReply(200, QJsonObject{{"results", results}});
}

// Applies one pushed operation, or repeats the outcome of an earlier attempt with the same id, and
// returns its result for the device.
QJsonObject DemoRouter::applyPushed(DemoCall &call, const QJsonObject &operation) const
{
    PushedOperation op;
    op.operationId = textOf(operation.value("operation_id")).trimmed();
    op.entityType = textOf(operation.value("entity_type")).trimmed();
    op.entityId = textOf(operation.value("entity_id")).trimmed();
    op.action = textOf(operation.value("action")).trimmed();
    op.payload = operation.value("payload").toObject();
    op.raw = operation;

    // The operation id goes back as it was sent, not trimmed, so the device can find its own
    // entry.
    QJsonObject result{{"operation_id", operation.value("operation_id")}, {"entity_id", op.entityId}};
    const auto rejected = [&result](const QString &why) {
        result.insert("status", "rejected");
        result.insert("conflict", QJsonObject{{"detail", why}});
        return result;
    };
    if (op.operationId.isEmpty())
        return rejected(QStringLiteral("The operation has no id"));
    // Sent again by a device that did not hear the answer, or applied online
    // under the same id before its answer was lost: applied once.
    if (const RememberedWrite *first = call.store.rememberedWrite(op.operationId)) {
        // Held for the owner's approval (online or by an earlier push): it
        // still waits for the review, filed once.
        if (isHeldReply(first->reply))
            return heldResult(result, first->reply);
        // A create the server took online (its answer was lost) and the
        // device pushed again: the device still names the record by its own
        // id, so that id names the record the first write made.
        if (op.action == QLatin1String("create") && !op.entityId.isEmpty()) {
            const QJsonObject made = QJsonDocument::fromJson(QByteArray::fromStdString(first->reply.body)).object();
            // From here on knownId turns the device's id into the server's, so later operations
            // that use the device's id can find the record.
            rememberDeviceId(call, op.entityId, textOf(made.value("id")));
            // The debt a credit sale opened is known by the sale's device id too.
            if (QJsonObject *debt = findRecord(call.records(kDebts), textOf(made.value("debt_id"))))
                debt->insert("offline_sale_id", op.entityId);
        }
        result.insert("status", "applied");
        return result;
    }

    Reply reply;
    // The call is shared by the whole batch, so both ids are set anew for each operation; a device
    // id left from an earlier create would be tied to the wrong record.
    call.operationKey = op.operationId;
    call.deviceId = op.action == QLatin1String("create") ? op.entityId : QString();
    // The applier for this type and action goes first, then the one for the type alone.
    auto applier = m_appliers.find(op.entityType + QLatin1Char('/') + op.action);
    if (applier == m_appliers.end())
        applier = m_appliers.find(op.entityType);
    if (applier == m_appliers.end()) {
        // With no applier the operation is kept as it came and answered as applied.
        call.business->syncedOperations.push_back(operation);
        reply = jsonReply(200, operation);
    } else {
        reply = applier->second(call, op);
        // Returns before the answer is remembered, so the device may send the same operation id
        // again and have it tried afresh.
        if (!isSuccess(reply))
            return rejected(detailOf(reply));
    }
    // Method and path stay empty, which lets handle give this answer to an online request under
    // the same id. A held answer is remembered too, so a later push reports it as pending.
    call.store.rememberWrite(op.operationId, RememberedWrite{{}, {}, reply});
    if (isHeldReply(reply))
        return heldResult(result, reply);
    result.insert("status", "applied");
    return result;
}

// ---- Helpers

Reply jsonReply(int status, const QJsonValue &value)
{
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument takes an object or an array, so a value that is neither comes out as an empty
    // array.
    return Reply::json(status, text.toStdString());
}

Reply jsonReply(int status, const std::vector<QJsonObject> &rows)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    return jsonReply(status, array);
}

// Writes the approval requests as JSON text by hand, so that the labels named in "display_lead"
// come first in "display". The list of labels itself is not sent.
Reply approvalRequestsReply(const std::vector<QJsonObject> &requests)
{
    // QJsonObject sorts its keys: the display is written member by member.
    const auto member = [](const QString &key, const QJsonValue &value) {
        // Qt writes a one-member object and the braces are cut off, {"a":1} becoming "a":1, so the
        // escaping stays Qt's.
        const QByteArray one = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
        return one.mid(1, one.size() - 2); // without the braces
    };
    QByteArrayList rows;
    // Each request is taken by copy because take() below removes fields from it.
    for (QJsonObject request : requests) {
        // Read before take() removes the field; a request without a display is sent without one.
        const bool hasDisplay = request.contains(QStringLiteral("display"));
        const QJsonObject display = request.take(QStringLiteral("display")).toObject();
        const QJsonArray order = request.take(QStringLiteral("display_lead")).toArray();
        QByteArray text = QJsonDocument(request).toJson(QJsonDocument::Compact);
        if (hasDisplay) {
            QByteArrayList members;
            QStringList written;
            for (const QJsonValue &label : order) {
                // A label listed twice is written once, and one missing from the display is
                // skipped.
                if (display.contains(label.toString()) && !written.contains(label.toString())) {
                    members << member(label.toString(), display.value(label.toString()));
                    written << label.toString();
                }
            }
            // The labels not named in the lead follow in sorted order.
            for (auto it = display.begin(); it != display.end(); ++it) {
                if (!written.contains(it.key()))
                    members << member(it.key(), it.value());
            }
            const QByteArray displayText = "\"display\":{" + members.join(',') + '}';
            // Goes in right after the opening brace: {"id":"x"} becomes
            // {"display":{...},"id":"x"}. The comma is needed only when other fields follow.
            text.insert(1, request.isEmpty() ? displayText : displayText + ',');
        }
        rows << text;
    }
    return Reply::json(200, ('[' + rows.join(',') + ']').toStdString());
}

Reply detailReply(int status, const QString &detail) { return jsonReply(status, QJsonObject{{"detail", detail}}); }

QString detailOf(const Reply &reply)
{
    // Empty when the body is not a JSON object or has no text under "detail".
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object().value("detail").toString();
}

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // A numeric id compares equal to its text form: 12 reads as "12". Booleans, null, lists and
    // objects give an empty text.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return {};
}

double numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    // A number sent as text is accepted, so " 12.5 " reads as 12.5. Missing values and text such
    // as "12abc" read as 0, which callers cannot tell from a real 0.
    const double n = value.toString().trimmed().toDouble(&ok);
    return ok ? n : 0.0;
}

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        // Keeps ASCII digits alone, so "+255 712" becomes "255712".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    // bounded(256) gives 0 to 255, one full byte; the text is twice as long as the number of
    // bytes.
    for (int i = 0; i < bytes; ++i)
        raw[i] = static_cast<char>(random->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// The prefix is followed by 12 hex digits. The id is not checked against those already in use.
QString newId(const QString &prefix) { return prefix + randomHex(6); }

bool isCurrencyCode(const QString &code)
{
    if (code.size() != 3)
        return false;
    // Capital ASCII letters are required: "TZS" passes, "tzs" does not.
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); });
}

namespace {
// The zone of every demo business: their day is the server's day, whatever
// zone the server's process runs in.
const QByteArray kBusinessZone = QByteArrayLiteral("Africa/Dar_es_Salaam");
// The time of the server whose request or seeding runs on this thread.
thread_local std::optional<QDateTime> t_serverNow;
} // namespace

// The time given to the scope running on this thread, else the real clock. Code on another thread
// does not see that scope's time.
QDateTime serverNowUtc() { return t_serverNow ? t_serverNow->toUTC() : QDateTime::currentDateTimeUtc(); }

// The zone is three hours ahead of UTC, so at 22:30 UTC the business's day is already the next
// one.
QDate serverToday() { return serverNowUtc().toTimeZone(QTimeZone(kBusinessZone)).date(); }

// The day is the business's, while noon is read in the zone of the server's process.
QDateTime serverTodayAtNoon() { return QDateTime(serverToday(), QTime(12, 0), Qt::LocalTime); }

// The previous time is saved so that scopes can nest; an empty value puts the thread on the real
// clock.
ServerTimeScope::ServerTimeScope(std::optional<QDateTime> now) : m_previous(t_serverNow) { t_serverNow = std::move(now); }

// Scopes must end on the thread they began on, the last one first, or an older time would be put
// back.
ServerTimeScope::~ServerTimeScope() { t_serverNow = m_previous; }

bool isOwner(const Member &member) { return member.role == QLatin1String("owner"); }

bool approvalRuleOn(const Business &business, const QString &group)
{
    // Looked up with find, as the business is const; one with no approval settings has nothing
    // held.
    const auto settings = business.records.find(kApprovalSettings);
    if (settings == business.records.end())
        return false;
    for (const QJsonObject &rules : settings->second) {
        if (rules.value("actions").toArray().contains(group))
            return true;
    }
    return false;
}

// Turns an id made by a device into the server's own. An id that is not on record comes back
// unchanged, so callers may pass either kind.
QString knownId(DemoCall &call, const QString &id)
{
    if (id.isEmpty() || !call.business)
        return id;
    for (const QJsonObject &row : call.records(kOfflineIds)) {
        if (textOf(row.value("offline_id")) == id)
            return textOf(row.value("id"));
    }
    return id;
}

void rememberDeviceId(DemoCall &call, const QString &deviceId, const QString &id)
{
    // Skips pairs that say nothing new, so a repeated push does not add the same row again. The
    // business is tested before knownId, and records() below would throw without one.
    if (deviceId.isEmpty() || id.isEmpty() || deviceId == id || !call.business || knownId(call, deviceId) == id)
        return;
    call.records(kOfflineIds).push_back(QJsonObject{{"offline_id", deviceId}, {"id", id}});
}

// Rounds to two decimals: 16.666 becomes 16.67.
double money(double value) { return std::round(value * 100.0) / 100.0; }

QString dayText(const QDate &day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// Takes the day as written and drops the time, with no change of zone, unlike localDayOf.
QDate dateOf(const QJsonValue &value) { return QDate::fromString(textOf(value).left(10), Qt::ISODate); }

QString dayFromToday(int offset) { return serverToday().addDays(offset).toString(Qt::ISODate); }

// Milliseconds have a fixed three digits, so these texts sort in the order of their times.
QString isoUtc(const QDateTime &at) { return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'); }

QString nowIso() { return isoUtc(serverNowUtc()); }

QJsonObject *findRecord(std::vector<QJsonObject> &rows, const QString &id)
{
    // A record without an id reads as an empty text, so without this check an empty id would find
    // it.
    if (id.isEmpty())
        return nullptr;
    for (QJsonObject &row : rows) {
        // The pointer leads into the vector, so adding to or removing from it may leave the
        // pointer invalid.
        if (textOf(row.value("id")) == id)
            return &row;
    }
    return nullptr;
}

} // namespace kivo::test::demo
