#include "sync/WriteRoad.h"
#include "sync/WriteNews.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "database/AppDatabase.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValues.h"
#include "sync/WriteSettle.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace kivo {

// The next step of a confirmation, kept with its first step at confirmation.
struct NextStepCopy {
    ConfirmedWrite write; // as asked for a first step kept on the device
    QString operationId;
    QStringList leaders; // the first step's operations
    QStringList queuedIds;
    QString keptValue;
    bool made = false;
};

namespace {

const QString kId = QStringLiteral("id");
const QString kPendingOffline = QStringLiteral("pending_offline");

bool isHeld(const ApiResponse &response)
{
    if (response.status == 202)
        return true;
    const QJsonValue flag = response.data.toObject().value(QStringLiteral("pending_approval"));
    return flag.isBool() && flag.toBool();
}

// Ends a wait when the queue's push finished or the time ran out, whichever
// comes first.
class BoundedWait : public QObject {
    Q_OBJECT
public:
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        Q_EMIT ended();
    }
    bool isEnded() const { return m_ended; }

Q_SIGNALS:
    void ended();

private:
    bool m_ended = false;
};

// The queue's turn before a write: the push, or its end by the deadline.
struct QueueTurn : BoundedWait {
    // The push's failure when it proved the server out of reach: a
    // connection that failed before anything was sent (refused, host
    // unknown), and the server it was sent to.
    std::exception_ptr outOfReach;
    std::shared_ptr<const ApiError> outOfReachRequest; // that failure, read without a throw
    QString server;
};

// The push's failure, read where it is told as a value (no throw on the way).
void noteTurnFailure(QueueTurn &turn, const BackgroundSync::PushRun &run)
{
    // The write goes out anyway; the queue is pushed again later. A server
    // out of reach is already told by the sync badge.
    const ApiError *request = run.requestFailure.get();
    if (!request) {
        qCInfo(lcSync, "push before a write: %s", qPrintable(failureText(run.failure)));
        return;
    }
    const bool connection = isConnectionFailure(*request);
    if (connection && !mayHaveReachedServer(*request)) {
        turn.outOfReach = run.failure;
        turn.outOfReachRequest = run.requestFailure;
        turn.server = request->request.baseUrl;
    }
    if (connection)
        qCDebug(lcSync, "push before a write: %s", request->what());
    else
        qCInfo(lcSync, "push before a write: %s", request->what());
}

QCoro::Task<void> pushThenEnd(QPointer<AppState> state, std::shared_ptr<QueueTurn> turn)
{
    try {
        if (state && state->sessionProvider.state()) {
            const BackgroundSync::PushRun run = co_await state->sync().pushPendingRun();
            if (run.failure)
                noteTurnFailure(*turn, run);
        }
    } catch (const std::exception &e) {
        qCInfo(lcSync, "push before a write: %s", e.what());
    } catch (...) {
        qCInfo(lcSync, "push before a write failed");
    }
    turn->end();
}

// The timer belongs to this frame, and its callback reaches the wait through
// a plain pointer: a callback that owned the wait would own the timer's
// parent, and dropping it from the timer's own destruction would destroy the
// timer a second time.
QCoro::Task<void> endAfter(Clock &clock, int ms, BoundedWait &wait)
{
    std::unique_ptr<ClockTimer> timer(clock.createTimer());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, &wait, [w = &wait] { w->end(); });
    timer->start(ms);
    co_await qCoro(&wait, &BoundedWait::ended);
}

// Gives the queue's push at most ms; its outcome as far as it came.
QCoro::Task<std::shared_ptr<QueueTurn>> pushAtMost(AppState &state, int ms)
{
    auto turn = std::make_shared<QueueTurn>();
    runDetached(pushThenEnd(QPointer<AppState>(&state), turn));
    if (!turn->isEnded())
        co_await endAfter(state.clock(), ms, *turn);
    co_return turn;
}

// One request and the wait for it, which may end first (see sendWithin).
struct Sending : BoundedWait {
    std::optional<ApiResponse> response;
    std::exception_ptr failure;
    bool answered = false;
    // Ends when the request itself ended, answered or failed, however long
    // after the wait.
    BoundedWait requestEnded;
};

QCoro::Task<void> sendInto(std::shared_ptr<HttpClient> client, QString method, QString path, ApiBody body,
                           RequestOptions options, std::shared_ptr<Sending> sending)
{
    try {
        const ApiResponse answer = co_await client->send(method, path, body, options);
        sending->response = answer;
    } catch (...) {
        sending->failure = std::current_exception();
    }
    if (!sending->isEnded())
        sending->answered = true;
    sending->end();
    sending->requestEnded.end();
}

// Sends the request and waits for its end, or at most deadlineMs (0: as
// long as the client's time-outs allow). The request goes on after the wait
// ended; its end is told by the sending's requestEnded.
QCoro::Task<std::shared_ptr<Sending>> sendWithin(AppState &state, std::shared_ptr<HttpClient> client, QString method,
                                                 QString path, ApiBody body, RequestOptions options, int deadlineMs)
{
    auto sending = std::make_shared<Sending>();
    runDetached(sendInto(std::move(client), std::move(method), std::move(path), std::move(body), std::move(options), sending));
    if (!sending->isEnded()) {
        if (deadlineMs > 0)
            co_await endAfter(state.clock(), deadlineMs, *sending);
        else
            co_await qCoro(static_cast<BoundedWait *>(sending.get()), &BoundedWait::ended);
    }
    co_return sending;
}

// What a write sends, to know the same write confirmed again.
QString fingerprintOf(const SessionScope &scope, const ConfirmedWrite &write)
{
    QStringList parts{scope.baseUrl, scope.userId.value_or(QString()), scope.business(), write.method.toUpper(), write.path};
    for (const auto &[key, value] : write.query)
        parts << key + QLatin1Char('=') + value;
    parts << QString::fromUtf8(write.body.data());
    return parts.join(QChar(0x1f));
}

} // namespace

// A write with a device copy and a next step: the next step as asked for a
// first step kept on the device, to be kept with it at confirmation. None
// when it has no device copy of its own.
std::shared_ptr<NextStepCopy> nextStepKeptWith(
    const std::function<std::optional<ConfirmedWrite>(const WriteOutcome &)> &then, const ConfirmedWrite &write)
{
    if (!then || !write.keep || write.path.isEmpty() || !write.scope || !write.scope->signedIn())
        return nullptr;
    WriteOutcome first;
    first.end = WriteEnd::Kept;
    first.scope = *write.scope;
    first.row = write.localRow;
    if (!write.entityId.isEmpty())
        first.row.insert(QStringLiteral("id"), write.entityId);
    first.row.insert(QStringLiteral("pending_offline"), true);
    std::optional<ConfirmedWrite> next;
    try {
        next = then(first);
    } catch (...) {
        qCWarning(lcSync).noquote() << "building a write's next step failed:" << failureText(std::current_exception());
    }
    if (!next || !next->keep)
        return nullptr;
    auto step = std::make_shared<NextStepCopy>();
    step->operationId = next->operationId.isEmpty() ? newOperationId() : next->operationId;
    step->write = std::move(*next);
    return step;
}

SessionScope currentScope(const AppState &state)
{
    SessionScope scope;
    scope.baseUrl = state.apiBaseUrlProvider.url();
    if (const auto &session = state.sessionProvider.state()) {
        scope.userId = session->userId;
        scope.businessId = session->businessId;
    }
    return scope;
}

// ---- DeviceKeep

DeviceKeep::DeviceKeep(AppState &state, const SessionScope &scope, QString operationId, QString failureNote)
    : m_state(state), m_scope(scope), m_businessId(scope.business()), m_operationId(std::move(operationId)),
      m_note(std::move(failureNote))
{
}

QDateTime DeviceKeep::now() const { return m_state.clock().now(); }

QDateTime DeviceKeep::nowUtc() const { return m_state.clock().nowUtc(); }

AppDatabase &DeviceKeep::database() const { return m_state.database(); }

void DeviceKeep::keepRecord(const QString &kind, const QString &id, QJsonObject row)
{
    row.insert(kId, id);
    row.insert(kPendingOffline, true);
    m_state.database().upsertLocalRecord(m_businessId, id, kind, row);
}

QList<QJsonObject> DeviceKeep::records(const QString &kind) const
{
    return m_state.database().localRecordsFor(m_businessId, kind);
}

QString DeviceKeep::queue(const QString &action, const QString &entityType, const QString &entityId,
                          const QJsonObject &payload, qint64 baseVersion, const QString &operationId)
{
    return queueEncoded(action, entityType, entityId, payload, QByteArray(), baseVersion, operationId);
}

QString DeviceKeep::queueRequestBody(const QString &action, const QString &entityType, const QString &entityId,
                                     const QJsonObject &payload, qint64 baseVersion)
{
    const bool madeFromObject = !m_body.isNone() && m_body.jsonValue().isObject();
    return queueEncoded(action, entityType, entityId, payload, madeFromObject ? m_body.data() : QByteArray(), baseVersion,
                        QString());
}

QString DeviceKeep::queueEncoded(const QString &action, const QString &entityType, const QString &entityId,
                                 const QJsonObject &payload, const QByteArray &payloadJson, qint64 baseVersion,
                                 const QString &operationId)
{
    QString id = operationId;
    if (id.isEmpty() && !m_queuedOwnId) {
        id = m_operationId;
        m_queuedOwnId = true;
    }
    const std::optional<QString> note = m_note.isEmpty() ? std::nullopt : std::optional<QString>(m_note);
    // The operation belongs to the user who confirmed it, whoever is signed in now.
    const QString queued = m_state.database().enqueueEncoded(action, m_businessId, entityId, entityType,
                                                             AppDatabase::EncodedPayload{payload, payloadJson},
                                                             baseVersion, id, note, m_scope.userId.value_or(QString()));
    if (!m_queued.contains(queued))
        m_queued << queued;
    // A change to a record whose create may be on the server already, its
    // answer not read: it names the record by the device's id, so it waits
    // behind the create until the server's id is known.
    if (action != QLatin1String("create") && !entityId.isEmpty()) {
        AppDatabase &db = m_state.database();
        const std::optional<SyncQueueData> create = db.syncQueue.selectFirst(
            Condition::equals(QStringLiteral("business_id"), m_businessId)
            && Condition::equals(QStringLiteral("entity_id"), entityId)
            && Condition::equals(QStringLiteral("action"), QStringLiteral("create"))
            && Condition::equals(QStringLiteral("status"), QStringLiteral("pending"))
            && Condition::notEquals(QStringLiteral("operation_id"), queued));
        if (create && (db.isHeldBack(create->operationId) || db.mayHaveLeft(create->operationId)))
            db.holdBehind(create->operationId, {queued});
    }
    return queued;
}

void DeviceKeep::runShows()
{
    const std::vector<std::function<void()>> shows = std::exchange(m_shows, {});
    for (const auto &show : shows) {
        try {
            show();
        } catch (...) {
            // The queued operation holds the write; only what the lists show meanwhile is behind.
            qCWarning(lcSync).noquote() << "showing a kept write failed:" << failureText(std::current_exception());
        }
    }
}

// ---- WriteOutcome

QJsonObject WriteOutcome::answer() const { return response.data.toObject(); }

void WriteOutcome::rethrowRefusal() const
{
    if (end == WriteEnd::Refused && failure)
        std::rethrow_exception(failure);
}

// ---- WriteRoad

WriteRoad &AppState::writes()
{
    if (!m_writes)
        m_writes = std::make_shared<WriteRoad>(*this);
    return *m_writes;
}

WriteRoad::WriteRoad(AppState &state, QObject *parent) : QObject(parent), m_state(state) {}

WriteRoad::~WriteRoad() = default;

QCoro::Task<WriteOutcome> WriteRoad::run(ConfirmedWrite write, WriteWatcher watched)
{
    ++m_running;
    Q_EMIT runningChanged(m_running);
    const QString path = write.path;
    const auto then = std::move(write.then);
    if (!write.scope)
        write.scope = currentScope(m_state);
    const std::shared_ptr<NextStepCopy> nextStep = nextStepKeptWith(then, write);
    WriteOutcome outcome;
    try {
        // Everything drive() meets becomes the outcome; this is only the last guard.
        const WriteOutcome ended = co_await drive(std::move(write), nextStep);
        outcome = ended;
    } catch (...) {
        outcome.end = WriteEnd::Refused;
        outcome.failure = std::current_exception();
    }
    if (nextStep && nextStep->made) {
        QCoro::Task<std::shared_ptr<const WriteOutcome>> next = endNextStep(then, outcome, nextStep, watched);
        outcome.next = co_await std::move(next);
    } else if (then && outcome.saved()) {
        QCoro::Task<std::shared_ptr<const WriteOutcome>> next = runNext(then, outcome, watched);
        outcome.next = co_await std::move(next);
    }
    finished(outcome, watched);
    // Figures of that path (an activity card, a page's totals) follow the write.
    if (outcome.saved() && !path.isEmpty())
        Q_EMIT WriteNews::of(*this).saved(path);
    else if (outcome.refused() && outcome.mayHaveReachedServer && !path.isEmpty())
        Q_EMIT WriteNews::of(*this).answerLost(path);
    co_return outcome;
}

QCoro::Task<std::shared_ptr<const WriteOutcome>> WriteRoad::runNext(
    std::function<std::optional<ConfirmedWrite>(const WriteOutcome &)> then, WriteOutcome first, WriteWatcher watched)
{
    std::optional<ConfirmedWrite> next;
    try {
        next = then(first);
    } catch (...) {
        // The first step stands; the next one is told as refused.
        qCWarning(lcSync).noquote() << "building a write's next step failed:" << failureText(std::current_exception());
        WriteOutcome refused;
        refused.failure = std::current_exception();
        refused.scope = first.scope;
        co_return std::make_shared<const WriteOutcome>(refused);
    }
    if (!next)
        co_return std::shared_ptr<const WriteOutcome>();
    // The same confirmation: the session and the client of the first step.
    next->scope = first.scope;
    next->client = first.client;
    QCoro::Task<WriteOutcome> running = run(std::move(*next), std::move(watched));
    const WriteOutcome ended = co_await std::move(running);
    co_return std::make_shared<const WriteOutcome>(ended);
}

void WriteRoad::finished(const WriteOutcome &outcome, const WriteWatcher &watched)
{
    --m_running;
    Q_EMIT runningChanged(m_running);
    if (watched && !watched())
        Q_EMIT unwatchedOutcome(outcome);
}

namespace {

// Runs a write's keep in one database transaction; the preferences store
// takes no write until it committed (see Preferences::KeepWindow).
template<typename Keep>
QString keepInTransaction(AppState &state, Keep &&keep)
{
    // Made once and kept in the preferences: made before the window opens.
    offlineDeviceId(state);
    const Preferences::KeepWindow window(state.prefs());
    return state.database().transaction(std::forward<Keep>(keep));
}

// The shown row of a write, into the kept lists that show it; with
// replacedId in the place of the device's row shown before (a kept write
// whose late answer came: the list shows it once).
void showInKeptLists(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, const QJsonObject &row,
                     const QString &replacedId = QString())
{
    if (!write.cachedListPath.isEmpty())
        upsertOfflineCachedRow(state, scope, KeptList{write.cachedListPath, {}}, row, replacedId);
    for (const KeptList &list : write.alsoListedIn)
        upsertOfflineCachedRow(state, scope, list, row, replacedId);
}

// The shown row of a kept write, into the list it is shown in.
void showKeptRow(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, WriteOutcome &outcome)
{
    QJsonObject row = write.localRow;
    if (!write.entityId.isEmpty())
        row.insert(kId, write.entityId);
    if (!row.isEmpty()) {
        row.insert(kPendingOffline, true);
        row.insert(QStringLiteral("updated_at"), toIsoUtc(state.clock().nowUtc()));
    }
    outcome.row = row;
    if (!row.isEmpty() && write.listKeptRow)
        showInKeptLists(state, scope, write, row);
}

// What a failed attempt tells, read with one look at its failure.
struct FailureFacts {
    bool connection = false; // isConnectionFailure: the server was not reached, or did not answer
    bool reached = false;    // mayHaveReachedServer: the request may have arrived all the same
    QString note;            // offlineFallbackNote: why a kept write waits
};

FailureFacts factsOf(const ApiError &error)
{
    FailureFacts facts;
    facts.connection = isConnectionFailure(error);
    facts.reached = mayHaveReachedServer(error);
    facts.note = offlineFallbackNote(error);
    return facts;
}

FailureFacts factsOf(const std::exception_ptr &failure)
{
    FailureFacts facts;
    if (!failure)
        return facts;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        return factsOf(error);
    } catch (...) {
        // Only a request failure is a connection failure.
        qCDebug(lcSync).noquote() << "a write failed before its request:" << failureText(failure);
    }
    return facts;
}

// The device copy of a write whose request failed on the connection (or that
// changes a record only this device has: no failure, nothing sent).
WriteOutcome keepOnDevice(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, WriteOutcome outcome,
                          const FailureFacts &failure)
{
    try {
        if (!scope.signedIn())
            throw OfflineSessionError();
        DeviceKeep keep(state, scope, outcome.operationId, failure.note);
        keep.setRequestBody(write.body);
        const QString value = keepInTransaction(state, [&] {
            QString kept = write.keep(keep);
            if (failure.reached)
                state.database().markMayHaveLeft(keep.queuedIds());
            return kept;
        });
        outcome.keptValue = value;
        keep.runShows();
        showKeptRow(state, scope, write, outcome);
    } catch (...) {
        // Neither sent nor kept: the user must learn it.
        outcome.end = WriteEnd::Refused;
        outcome.failure = std::current_exception();
        return outcome;
    }
    outcome.end = WriteEnd::Kept;
    outcome.failure = nullptr;
    outcome.mayHaveReachedServer = failure.reached;
    state.notifyLocalDataChanged(true);
    return outcome;
}

// The device copy made before the first attempt: committed at confirmation,
// held back from the push while the road sends the write itself, and then
// settled by its own operations when the answer comes (see WriteSettle.h),
// or left for the push when none came.
class FirstCopy {
public:
    // expectedNote: why the copy would wait if the attempt fails as the last
    // kept write's did; it is written with the copy, so that a note the same
    // as it costs no second commit.
    // next: the confirmation's next step, kept with this one and held
    // behind it; nullptr for none.
    FirstCopy(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, const QString &operationId,
              const QString &expectedNote, NextStepCopy *next)
        : m_state(state), m_keep(state, scope, operationId, expectedNote), m_note(expectedNote), m_hasNext(next != nullptr)
    {
        m_keep.setRequestBody(write.body);
        if (next)
            m_nextKeep.emplace(state, scope, next->operationId, expectedNote);
        m_value = keepInTransaction(state, [&] {
            // A copy kept earlier for this confirmation gives way to this one.
            if (!write.replacesQueued.isEmpty())
                removeWaiting(state, QueuedWrite{scope.business(), write.replacesQueued});
            QString value = write.keep(m_keep);
            if (next) {
                m_nextKeep->setRequestBody(next->write.body);
                next->keptValue = next->write.keep(*m_nextKeep);
            }
            // Written with the copy: from here on its request may be on the
            // server, and a restart still knows it (and what waits behind
            // it). When the server was out of reach a moment ago, the
            // request most likely never goes: marked only if it does.
            AppDatabase &db = state.database();
            m_markedLeft = !expectedNote.startsWith(QLatin1String("did not reach the server"));
            if (m_markedLeft)
                db.markMayHaveLeft(m_keep.queuedIds());
            if (next && !m_keep.queuedIds().isEmpty())
                db.holdBehind(m_keep.queuedIds().first(), m_nextKeep->queuedIds());
            return value;
        });
        AppDatabase &db = state.database();
        db.holdBack(m_keep.queuedIds());
        db.markOnItsWay(m_keep.queuedIds());
        if (next && !m_keep.queuedIds().isEmpty()) {
            next->leaders = m_keep.queuedIds();
            next->queuedIds = m_nextKeep->queuedIds();
            next->made = true;
        }
    }

    // The confirmation's next step was kept with this copy: the road ends it.
    bool hasNext() const { return m_hasNext; }

    // The request goes out now: from here on it may be on the server.
    void leaving()
    {
        if (m_markedLeft)
            return;
        m_markedLeft = true;
        try {
            m_state.database().markMayHaveLeft(m_keep.queuedIds());
        } catch (...) {
            // The copy waits for the push all the same; only a change made meanwhile may rewrite it.
            qCWarning(lcSync).noquote() << "marking a request on its way failed:" << failureText(std::current_exception());
        }
    }

    // The request ended (answered or failed): its body is no longer on its way.
    void arrived() { m_state.database().markArrived(m_keep.queuedIds()); }



    QueuedWrite queued() const { return QueuedWrite{m_keep.businessId(), m_keep.queuedIds()}; }

    // No answer: the copy stays for the push, noting why. What waits behind
    // it keeps waiting (marked with the queue) until an answer or the push
    // settles it and what it names of it is known. A request refused before
    // anything was sent leaves nothing on the server: the copy is no longer
    // marked as possibly sent, and what waits behind it goes right after it
    // with the push, which brings the server the copy's own ids first.
    QString leaveForPush(const QString &note, bool neverLeft)
    {
        AppDatabase &db = m_state.database();
        try {
            const std::optional<QString> newNote = note != m_note ? std::optional<QString>(note) : std::nullopt;
            if (neverLeft && m_markedLeft) {
                db.markNotLeft(m_keep.queuedIds(), newNote);
                m_markedLeft = false;
            } else if (newNote) {
                db.noteWhyWaiting(m_keep.queuedIds(), note);
            }
            if (neverLeft)
                db.releaseFollowers(m_keep.queuedIds());
            m_note = note;
        } catch (...) {
            // Still marked as possibly sent: a later change waits behind it rather than rewriting it.
            qCInfo(lcSync).noquote() << "noting why a write was kept failed:" << failureText(std::current_exception());
        }
        db.release(m_keep.queuedIds());
        m_keep.runShows();
        if (m_nextKeep)
            m_nextKeep->runShows();
        return m_value;
    }

    // Why the copy waits, as written on its queued operations.
    const QString &note() const { return m_note; }

private:
    AppState &m_state;
    DeviceKeep m_keep;
    std::optional<DeviceKeep> m_nextKeep;
    QString m_value;
    QString m_note;
    bool m_hasNext = false;
    bool m_markedLeft = false; // marked with the queue as possibly sent
};

// Makes the device copy at confirmation. When it cannot be made the write is
// sent without one, and a failed request tries the copy again.
void makeFirstCopy(std::shared_ptr<FirstCopy> &copy, AppState &state, const SessionScope &scope,
                   const ConfirmedWrite &write, const QString &operationId, const QString &expectedNote,
                   NextStepCopy *next)
{
    try {
        copy = std::make_shared<FirstCopy>(state, scope, write, operationId, expectedNote, next);
    } catch (...) {
        qCWarning(lcSync).noquote() << "keeping a write before sending it failed:" << failureText(std::current_exception());
    }
}

// The least time a request with a device copy is given to be answered.
constexpr qint64 kMinimumRequestMs = 1500;

QString noAnswerNote(int ms)
{
    return QStringLiteral("may have reached the server: no answer within %1 s").arg(ms / 1000);
}

// The request of an online-only write, stored before its first attempt so
// that a crash leaves it to be sent again. False when it could not be stored
// (the write is sent all the same).
bool storeInOutbox(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, const QString &operationId)
{
    if (!scope.signedIn() || (!write.body.isNone() && write.body.jsonValue().isUndefined()))
        return false;
    try {
        AppDatabase::OutboxWrite stored;
        stored.operationId = operationId;
        stored.businessId = scope.business();
        stored.userId = scope.userId.value_or(QString());
        stored.baseUrl = scope.baseUrl;
        stored.method = write.method.toUpper();
        stored.path = write.path;
        if (!write.body.isNone())
            stored.bodyJson = QString::fromUtf8(write.body.data());
        if (!write.query.empty()) {
            QJsonArray pairs;
            for (const auto &[key, value] : write.query)
                pairs.append(QJsonArray{key, value});
            stored.queryJson = QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
        }
        state.database().saveOutboxWrite(stored);
        return true;
    } catch (...) {
        qCWarning(lcSync).noquote() << "storing a write before sending it failed:" << failureText(std::current_exception());
    }
    return false;
}

// Durable before the first attempt: the device copy of a write that has one,
// else the request itself in the outbox. Gives whether it went to the outbox.
bool makeDurable(std::shared_ptr<FirstCopy> &copy, AppState &state, const SessionScope &scope,
                 const ConfirmedWrite &write, const QString &operationId, const QString &lastNote, NextStepCopy *nextStep)
{
    if (write.keep && scope.signedIn()) {
        makeFirstCopy(copy, state, scope, write, operationId, lastNote, nextStep);
        return false;
    }
    return !write.keep && storeInOutbox(state, scope, write, operationId);
}

// What one attempt of a write's request came to.
struct Attempt {
    std::shared_ptr<HttpClient> client;
    std::optional<ApiResponse> response;
    std::exception_ptr failure;
    std::shared_ptr<const ApiError> requestFailure; // the failure when already read as a request's
    bool unanswered = false; // the deadline of a write with a device copy passed first
    // The request still on its way when the deadline passed.
    std::shared_ptr<Sending> stillSending;
};

// Sends the write's request once under the confirmation's client: its
// credentials and business go with it even if the session changes meanwhile.
// A write with a device copy waits at most until its deadline, which counts
// from the confirmation, the queue's turn included, leaving the request
// itself a moment at least.
QCoro::Task<Attempt> attemptWrite(AppState &state, const ConfirmedWrite &write, QString operationId, bool signedIn,
                                  std::shared_ptr<FirstCopy> copy)
{
    const bool withCopy = copy != nullptr;
    Attempt attempt;
    try {
        attempt.client = write.client ? write.client : state.api().shared_from_this();
        const QDateTime confirmed = state.clock().nowUtc();
        if (write.pushQueueFirstMs > 0 && signedIn) {
            const std::shared_ptr<QueueTurn> turn = co_await pushAtMost(state, write.pushQueueFirstMs);
            // The server the write goes to refused the push's connection a
            // moment ago: its own request would be refused the same way.
            if (turn->outOfReach && turn->server == attempt.client->baseUrl()) {
                attempt.failure = turn->outOfReach;
                attempt.requestFailure = turn->outOfReachRequest;
                co_return attempt;
            }
        }
        const qint64 waited = confirmed.msecsTo(state.clock().nowUtc());
        const int deadline =
            withCopy ? int(std::max<qint64>(kMinimumRequestMs, WriteRoad::kKeptWriteDeadlineMs - waited)) : 0;
        if (copy)
            copy->leaving();
        RequestOptions options = withIdempotencyKey(write.options, operationId);
        if (!write.query.empty())
            options.query = write.query;
        const std::shared_ptr<Sending> sent =
            co_await sendWithin(state, attempt.client, write.method.toUpper(), write.path, write.body, options, deadline);
        if (!sent->answered) {
            attempt.unanswered = true;
            attempt.stillSending = sent;
        }
        else if (sent->response)
            attempt.response = sent->response;
        else
            attempt.failure = sent->failure;
    } catch (...) {
        attempt.failure = std::current_exception();
    }
    co_return attempt;
}

// The server's ids of the write's device records, from its answer.
QHash<QString, QString> serverIdsOf(const ConfirmedWrite &write, const ApiResponse &response)
{
    if (write.serverIds)
        return write.serverIds(response);
    // A record made under a device id is, by default, the answer's "id".
    QHash<QString, QString> ids;
    const QString answered = valueText(response.data.toObject().value(kId));
    if (!write.entityId.isEmpty() && !answered.isEmpty())
        ids.insert(write.entityId, answered);
    return ids;
}

// A taken write's answer where the device shows it: the server's record in
// the kept lists that show the write's row, and the write's own bookkeeping.
QJsonObject showTaken(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, const ApiResponse &response)
{
    QJsonObject row = overlaidRecord(write.localRow, response.data.toObject());
    row.insert(kPendingOffline, false);
    // The device's row, when the write was kept before its answer came,
    // gives way to the server's.
    const QString shownId = valueText(row.value(kId));
    const QString replaced = !write.entityId.isEmpty() && write.entityId != shownId ? write.entityId : QString();
    try {
        showInKeptLists(state, scope, write, row, replaced);
        if (write.afterSent)
            write.afterSent(state, scope, response);
    } catch (...) {
        // The server has the write; only the device's copy of the answer is behind.
        qCWarning(lcSync).noquote() << "keeping the answer of a sent write failed:" << failureText(std::current_exception());
    }
    state.notifyLocalDataChanged(true);
    return row;
}

// The server answered: the device copy made at confirmation is settled by
// its operations; a held answer changes nothing more here, a taken one shows
// the server's record where the write's row is shown.
WriteOutcome settleAnswered(AppState &state, const SessionScope &scope, const ConfirmedWrite &write,
                            FirstCopy *copy, WriteOutcome outcome, const ApiResponse &response)
{
    outcome.response = response;
    const bool held = isHeld(response);
    if (copy)
        settleTaken(state, copy->queued(), held ? QHash<QString, QString>() : serverIdsOf(write, response), !copy->hasNext(),
                    held);
    if (held) {
        outcome.end = WriteEnd::Held;
        return outcome;
    }
    outcome.end = WriteEnd::Sent;
    outcome.row = showTaken(state, scope, write, response);
    return outcome;
}

// The server's words of a refusal, kept with the refused operation.
QString refusalWordsOf(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        const QString detail = serverRefusalDetail(error.body);
        if (!detail.isEmpty())
            return detail;
        return error.status ? QStringLiteral("HTTP %1").arg(*error.status) : QString();
    } catch (...) {
    }
    return QString();
}

// The answer of a write kept on the device after its deadline, whenever it
// comes: the kept copy is settled at once by its operations, as the push
// would settle them, so nothing is shown twice and nothing waits for the
// next push. No answer at all leaves the copy to the push.
QCoro::Task<void> settleLateAnswer(QPointer<AppState> alive, SessionScope scope, ConfirmedWrite write,
                                   QueuedWrite queued, std::shared_ptr<Sending> sending)
{
    if (!sending->requestEnded.isEnded())
        co_await qCoro(&sending->requestEnded, &BoundedWait::ended);
    if (!alive)
        co_return;
    AppState &state = *alive;
    state.database().markArrived(queued.operationIds);
    try {
        if (sending->response) {
            const bool held = isHeld(*sending->response);
            settleTaken(state, queued, held ? QHash<QString, QString>() : serverIdsOf(write, *sending->response), true,
                        held);
            if (held)
                state.notifyLocalDataChanged(true);
            else
                showTaken(state, scope, write, *sending->response);
            qCInfo(lcSync, "a kept write's late answer settled it (HTTP %d)", sending->response->status);
            co_return;
        }
        const FailureFacts facts = factsOf(sending->failure);
        if (facts.connection) {
            // Still no answer: the push sends it under the same id, and what
            // waits behind it goes once the push settled it.
            co_return;
        }
        settleRefusedLate(state, queued, refusalWordsOf(sending->failure));
        state.notifyLocalDataChanged(true);
        state.sync().refreshRefusals();
    } catch (...) {
        qCWarning(lcSync).noquote() << "settling a kept write's late answer failed:" << failureText(std::current_exception());
    }
}

// No answer came within the deadline, or the server could not be reached:
// the copy made at confirmation goes up with the push (and a late answer
// settles it). Any other failure is the server's refusal: the copy goes.
WriteOutcome settleUnanswered(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, FirstCopy &copy,
                              WriteOutcome outcome, const Attempt &attempt, const FailureFacts &failure)
{
    if (attempt.unanswered || failure.connection) {
        outcome.keptValue = copy.leaveForPush(attempt.unanswered ? noAnswerNote(WriteRoad::kKeptWriteDeadlineMs) : failure.note,
                                              !attempt.unanswered && !failure.reached);
        showKeptRow(state, scope, write, outcome);
        outcome.end = WriteEnd::Kept;
        outcome.mayHaveReachedServer = attempt.unanswered || failure.reached;
        state.notifyLocalDataChanged(true);
        if (attempt.stillSending) {
            ConfirmedWrite answered = write;
            answered.keep = nullptr;
            answered.then = nullptr;
            runDetached(settleLateAnswer(QPointer<AppState>(&state), scope, std::move(answered), copy.queued(),
                                         attempt.stillSending));
        }
        return outcome;
    }
    settleRefusedAtOnce(state, copy.queued(), !copy.hasNext());
    outcome.failure = attempt.failure;
    return outcome;
}

} // namespace

QCoro::Task<std::shared_ptr<const WriteOutcome>> WriteRoad::endNextStep(
    std::function<std::optional<ConfirmedWrite>(const WriteOutcome &)> then, WriteOutcome first,
    std::shared_ptr<NextStepCopy> nextStep, WriteWatcher watched)
{
    AppState &state = m_state;
    const QueuedWrite kept{first.scope.business(), nextStep->queuedIds};
    if (first.kept()) {
        // Kept with the first: it goes up after it with the push.
        WriteOutcome next;
        next.end = WriteEnd::Kept;
        next.operationId = nextStep->operationId;
        next.scope = first.scope;
        next.client = first.client;
        next.keptValue = nextStep->keptValue;
        showKeptRow(state, first.scope, nextStep->write, next);
        co_return std::make_shared<const WriteOutcome>(next);
    }
    std::optional<ConfirmedWrite> next;
    if (first.sent()) {
        try {
            next = then(first);
        } catch (...) {
            qCWarning(lcSync).noquote() << "building a write's next step failed:" << failureText(std::current_exception());
        }
    }
    if (!next) {
        // Held or refused, the next step stands on nothing; taken but not
        // to be made again, its kept copy (naming the server's record) goes
        // up with the push.
        if (first.sent()) {
            state.database().releaseFollowers(nextStep->leaders);
        } else {
            settleRefusedAtOnce(state, kept);
            state.database().releaseFollowers(nextStep->leaders);
        }
        co_return std::shared_ptr<const WriteOutcome>();
    }
    // Made on the server's record, under the kept copy's id, replacing it.
    next->operationId = nextStep->operationId;
    next->replacesQueued = nextStep->queuedIds;
    next->scope = first.scope;
    next->client = first.client;
    QCoro::Task<WriteOutcome> running = run(std::move(*next), std::move(watched));
    const WriteOutcome ended = co_await std::move(running);
    state.database().releaseFollowers(nextStep->leaders);
    co_return std::make_shared<const WriteOutcome>(ended);
}

void WriteRoad::leaveOutbox(const QString &operationId)
{
    m_sending.remove(operationId);
    try {
        m_state.database().removeOutboxWrite(operationId);
    } catch (...) {
        qCWarning(lcSync).noquote() << "clearing a sent write failed:" << failureText(std::current_exception());
    }
}

QCoro::Task<WriteOutcome> WriteRoad::drive(ConfirmedWrite write, std::shared_ptr<NextStepCopy> nextStep)
{
    AppState &state = m_state;
    WriteOutcome outcome;
    const SessionScope scope = write.scope ? *write.scope : currentScope(state);
    outcome.scope = scope;
    outcome.resumed = write.resumed;
    outcome.operationId = write.operationId.isEmpty() ? newOperationId() : write.operationId;
    if (write.path.isEmpty()) {
        // A change to a record that exists only on this device: it is kept
        // with that record and goes up with it.
        if (write.keep)
            co_return keepOnDevice(state, scope, write, outcome, FailureFacts());
        outcome.failure = std::make_exception_ptr(std::logic_error("A write without a request or a device copy."));
        co_return outcome;
    }

    // The same online-only write confirmed again after its answer was lost
    // goes under the operation id of the first, so the server takes it once.
    const QString fingerprint = write.keep ? QString() : fingerprintOf(scope, write);
    if (!fingerprint.isEmpty())
        outcome.operationId = m_lostAnswers.value(fingerprint, outcome.operationId);

    // A server out of reach a moment ago most likely still is: a device copy
    // carries that reason from the start.
    std::shared_ptr<FirstCopy> copy;
    const bool inOutbox = makeDurable(copy, state, scope, write, outcome.operationId,
                                      m_lastWait.server == scope.baseUrl ? m_lastWait.note : QString(), nextStep.get());
    if (inOutbox)
        m_sending.insert(outcome.operationId);

    const QString operationId = outcome.operationId;
    const bool signedIn = scope.signedIn();
    QCoro::Task<Attempt> attempting = attemptWrite(state, write, operationId, signedIn, copy);
    const Attempt attempt = co_await std::move(attempting);
    outcome.client = attempt.client;
    if (copy && !attempt.stillSending)
        copy->arrived();
    const FailureFacts facts = attempt.requestFailure ? factsOf(*attempt.requestFailure) : factsOf(attempt.failure);
    // The outbox keeps an online-only write until it has an end: an answer,
    // or a refusal. One whose answer was lost stays stored and goes again
    // under its id at the next resume; one that never left is told as such
    // and dropped.
    if (inOutbox) {
        if (!attempt.response && facts.connection && facts.reached)
            m_sending.remove(outcome.operationId);
        else
            leaveOutbox(outcome.operationId);
    }
    if (!fingerprint.isEmpty())
        m_lostAnswers.remove(fingerprint);

    if (attempt.response) {
        m_lastWait = {};
        co_return settleAnswered(state, scope, write, copy.get(), std::move(outcome), *attempt.response);
    }

    if (copy) {
        WriteOutcome ended = settleUnanswered(state, scope, write, *copy, std::move(outcome), attempt, facts);
        m_lastWait = ended.end == WriteEnd::Kept ? LastWait{scope.baseUrl, copy->note()} : LastWait{};
        co_return ended;
    }

    outcome.failure = attempt.failure;
    if (!write.keep || !facts.connection) {
        // Refused, or needs a connection: nothing kept. An online-only write
        // whose request may have reached the server is told so (see
        // actionErrorText), and confirmed again it keeps its operation id.
        if (!write.keep && facts.connection && facts.reached) {
            outcome.mayHaveReachedServer = true;
            if (!fingerprint.isEmpty())
                m_lostAnswers.insert(fingerprint, outcome.operationId);
        }
        co_return outcome;
    }
    co_return keepOnDevice(state, scope, write, outcome, facts);
}

QCoro::Task<void> WriteRoad::resumeInterrupted()
{
    if (m_resuming)
        co_return;
    const SessionScope scope = currentScope(m_state);
    if (!scope.signedIn() || !scope.userId)
        co_return;
    m_resuming = true;
    std::vector<AppDatabase::OutboxWrite> stored;
    try {
        stored = m_state.database().outboxWritesFor(scope.baseUrl, scope.business(), *scope.userId);
    } catch (...) {
        qCWarning(lcSync).noquote() << "reading the interrupted writes failed:" << failureText(std::current_exception());
    }
    for (const AppDatabase::OutboxWrite &row : stored) {
        if (m_sending.contains(row.operationId))
            continue; // on its way now, not interrupted
        ConfirmedWrite write;
        write.operationId = row.operationId;
        write.method = row.method;
        write.path = row.path;
        write.scope = scope;
        if (row.bodyJson) {
            const QJsonDocument doc = QJsonDocument::fromJson(row.bodyJson->toUtf8());
            write.body = doc.isArray() ? ApiBody(doc.array()) : ApiBody(doc.object());
        }
        if (row.queryJson) {
            for (const QJsonValue &pair : QJsonDocument::fromJson(row.queryJson->toUtf8()).array())
                write.query.emplace_back(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
        }
        write.resumed = true;
        const WriteOutcome outcome = co_await run(std::move(write), [] { return false; });
        if (outcome.refused() && isConnectionFailure(outcome.failure) && !outcome.mayHaveReachedServer) {
            // Still no connection: stored again for the next start.
            try {
                m_state.database().saveOutboxWrite(row);
            } catch (...) {
                qCWarning(lcSync).noquote() << "keeping an interrupted write failed:" << failureText(std::current_exception());
            }
            break;
        }
    }
    m_resuming = false;
}

} // namespace kivo

#include "WriteRoad.moc"
