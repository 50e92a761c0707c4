#include "sync/WriteRoad.h"
#include "sync/WriteNews.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "database/AppDatabase.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValues.h"

#include <QCoroSignal>
#include <QPointer>

namespace kivo {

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

QCoro::Task<void> pushThenEnd(QPointer<AppState> state, std::shared_ptr<BoundedWait> wait)
{
    try {
        if (state && state->sessionProvider.state())
            co_await state->sync().pushPending();
    } catch (const std::exception &e) {
        // The write goes out anyway; the queue is pushed again later.
        qCInfo(lcSync, "push before a write: %s", e.what());
    } catch (...) {
        qCInfo(lcSync, "push before a write failed");
    }
    wait->end();
}

QCoro::Task<void> pushAtMost(AppState &state, int ms)
{
    auto wait = std::make_shared<BoundedWait>();
    runDetached(pushThenEnd(QPointer<AppState>(&state), wait));
    if (wait->isEnded())
        co_return;
    state.clock().callLater(ms, wait.get(), [wait] { wait->end(); });
    co_await qCoro(wait.get(), &BoundedWait::ended);
}

} // namespace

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
    QString id = operationId;
    if (id.isEmpty() && !m_queuedOwnId) {
        id = m_operationId;
        m_queuedOwnId = true;
    }
    const std::optional<QString> note = m_note.isEmpty() ? std::nullopt : std::optional<QString>(m_note);
    // The operation belongs to the user who confirmed it, whoever is signed in now.
    return m_state.database().enqueue(action, m_businessId, entityId, entityType, payload, baseVersion, id, note,
                                      m_scope.userId.value_or(QString()));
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
    WriteOutcome outcome;
    try {
        // Everything drive() meets becomes the outcome; this is only the last guard.
        const WriteOutcome ended = co_await drive(std::move(write));
        outcome = ended;
    } catch (...) {
        outcome.end = WriteEnd::Refused;
        outcome.failure = std::current_exception();
    }
    finished(outcome, watched);
    // Figures of that path (an activity card, a page's totals) follow the write.
    if (outcome.saved() && !path.isEmpty())
        Q_EMIT WriteNews::of(*this).saved(path);
    co_return outcome;
}

void WriteRoad::finished(const WriteOutcome &outcome, const WriteWatcher &watched)
{
    --m_running;
    Q_EMIT runningChanged(m_running);
    if (watched && !watched())
        Q_EMIT unwatchedOutcome(outcome);
}

namespace {

// The device copy of a write whose request failed on the connection (or that
// changes a record only this device has: no failure, nothing sent).
WriteOutcome keepOnDevice(AppState &state, const SessionScope &scope, const ConfirmedWrite &write, WriteOutcome outcome,
                          std::exception_ptr failure)
{
    try {
        if (!scope.signedIn())
            throw OfflineSessionError();
        DeviceKeep keep(state, scope, outcome.operationId, offlineFallbackNote(failure));
        AppDatabase &db = state.database();
        const QString value = db.transaction([&] { return write.keep(keep); });
        outcome.keptValue = value;
        QJsonObject row = write.localRow;
        if (!write.entityId.isEmpty())
            row.insert(kId, write.entityId);
        if (!row.isEmpty()) {
            row.insert(kPendingOffline, true);
            row.insert(QStringLiteral("updated_at"), toIsoUtc(state.clock().nowUtc()));
        }
        outcome.row = row;
        if (!write.cachedListPath.isEmpty() && !row.isEmpty())
            upsertOfflineCachedRow(state, scope, write.cachedListPath, row);
    } catch (...) {
        // Neither sent nor kept: the user must learn it.
        outcome.end = WriteEnd::Refused;
        outcome.failure = std::current_exception();
        return outcome;
    }
    outcome.end = WriteEnd::Kept;
    outcome.failure = nullptr;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        outcome.mayHaveReachedServer = mayHaveReachedServer(error);
    } catch (...) {
        // isConnectionFailure holds only for an ApiError.
    }
    state.notifyLocalDataChanged(true);
    return outcome;
}

} // namespace

QCoro::Task<WriteOutcome> WriteRoad::drive(ConfirmedWrite write)
{
    AppState &state = m_state;
    WriteOutcome outcome;
    const SessionScope scope = write.scope ? *write.scope : currentScope(state);
    outcome.scope = scope;
    outcome.operationId = write.operationId.isEmpty() ? newOperationId() : write.operationId;
    if (write.path.isEmpty()) {
        // A change to a record that exists only on this device: it is kept
        // with that record and goes up with it.
        if (write.keep)
            co_return keepOnDevice(state, scope, write, outcome, nullptr);
        outcome.failure = std::make_exception_ptr(std::logic_error("A write without a request or a device copy."));
        co_return outcome;
    }

    std::shared_ptr<HttpClient> client;
    std::optional<ApiResponse> response;
    std::exception_ptr failure;
    try {
        // The client of the session of the confirmation: its credentials and
        // business go with the request even if the session changes meanwhile.
        client = write.client ? write.client : state.api().shared_from_this();
        outcome.client = client;
        if (write.pushQueueFirstMs > 0 && scope.signedIn())
            co_await pushAtMost(state, write.pushQueueFirstMs);
        RequestOptions options = withIdempotencyKey(write.options, outcome.operationId);
        if (!write.query.empty())
            options.query = write.query;
        const QString upper = write.method.toUpper();
        const ApiResponse answered = co_await client->send(upper, write.path, write.body, options);
        response = answered;
    } catch (...) {
        failure = std::current_exception();
    }

    if (response) {
        outcome.response = *response;
        if (isHeld(*response)) {
            // Held for the owner: nothing changes on this device.
            outcome.end = WriteEnd::Held;
            co_return outcome;
        }
        outcome.end = WriteEnd::Sent;
        outcome.row = overlaidRecord(write.localRow, response->data.toObject());
        outcome.row.insert(kPendingOffline, false);
        try {
            if (!write.cachedListPath.isEmpty())
                upsertOfflineCachedRow(state, scope, write.cachedListPath, outcome.row);
            if (write.afterSent)
                write.afterSent(state, scope, *response);
        } catch (...) {
            // The server has the write; only the device's copy of the answer is behind.
            qCWarning(lcSync).noquote() << "keeping the answer of a sent write failed:" << failureText(std::current_exception());
        }
        state.notifyLocalDataChanged(true);
        co_return outcome;
    }

    outcome.failure = failure;
    if (!write.keep || !isConnectionFailure(failure))
        co_return outcome; // refused, or needs a connection: nothing kept
    co_return keepOnDevice(state, scope, write, outcome, failure);
}

} // namespace kivo

#include "WriteRoad.moc"
