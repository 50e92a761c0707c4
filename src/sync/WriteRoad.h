#pragma once

// The write road: the one way every write a user confirms reaches the server
// or the device's queue.
//
// A page confirms a write (a sale, a payment, a stock-in, a new contact …)
// by handing a ConfirmedWrite to the road and awaiting its WriteOutcome. The
// road, not the page, owns the write from then on:
// - it captures the session (user, business, server) and the write's
//   operation id at confirmation, and sends the request with that session's
//   credentials even if another business is open by the time it goes out;
//   the request carries the operation id as "Idempotency-Key";
// - the write is durable before its first attempt: a write with a device
//   copy (ConfirmedWrite::keep) writes its local records and its queued
//   operation, under the operation id, in one database transaction at
//   confirmation, held back from the push while the road sends it itself;
//   an online-only write stores its request in the outbox;
// - the answer settles the copy by its own operations, as the push settles
//   them (see WriteSettle.h): taken or held for the owner's approval, the
//   operations leave the queue with the local copies nothing else stands on,
//   and a taken write's afterSent puts the server's records in place;
//   refused, they go the same way. Nothing is put back from earlier rows, so
//   what another write, a read or a push changed meanwhile stays;
// - no answer within kKeptWriteDeadlineMs, or a server out of reach: the
//   copy stays for the push (Kept). An answer that comes later still settles
//   it at once (applied: removed; refused: marked refused, as a push would);
// - an online-only write keeps its stored request until it has an end; one
//   whose answer was lost goes again under its id at the next resume.
// It runs to its end whatever happens to the page: closed, left with Back,
// another business chosen. The page only shows the outcome, and only while
// it is watching (see run()); an outcome nobody watches any more is
// announced by unwatchedOutcome() so that the window can tell the user what
// became of the write. While writes run, running() is above zero and the
// window waits for them before it closes.
//
// Features describe their writes; they never open the database nor queue by
// hand. Writers that leave more than one record (a sale with its stock
// movements, debt and document) live in src/sync and are handed to the road
// as the write's keep function.

#include "net/ApiTypes.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivo {

class AppDatabase;
class AppState;
class HttpClient;
struct NextStepCopy;

// Who a write or a read belongs to, captured when it starts: kept copies,
// local records and queued operations are filed under it even when the
// session changes while the request waits.
struct SessionScope {
    QString baseUrl;
    std::optional<QString> userId;
    std::optional<QString> businessId;

    bool signedIn() const { return businessId.has_value(); }
    QString business() const { return businessId.value_or(QString()); }
};

// The scope of the session now (empty ids when signed out).
SessionScope currentScope(const AppState &state);

// The device copy of a write that could not reach the server, written inside
// one open database transaction under the business captured at confirmation.
class DeviceKeep {
public:
    DeviceKeep(AppState &state, const SessionScope &scope, QString operationId, QString failureNote);

    const QString &businessId() const { return m_businessId; }
    // The write's operation id: the Idempotency-Key its online attempt sent.
    const QString &operationId() const { return m_operationId; }
    // Why the write was kept (offlineFallbackNote of the failure).
    const QString &failureNote() const { return m_note; }
    // Now (the application's clock), local time and in UTC.
    QDateTime now() const;
    QDateTime nowUtc() const;

    // A local record with that id (any record with the same id is replaced),
    // marked "pending_offline" with "id" set.
    void keepRecord(const QString &kind, const QString &id, QJsonObject row);
    // The local records of one kind of the write's business, newest first.
    QList<QJsonObject> records(const QString &kind) const;
    // Queues one operation for the push under the write's business. The
    // first queued operation of a write takes the write's operation id; a
    // second one needs its own (given, or a new UUID). Returns its id.
    QString queue(const QString &action, const QString &entityType, const QString &entityId, const QJsonObject &payload,
                  qint64 baseVersion = 2, const QString &operationId = QString());
    // Queues, as queue() does, the body the write's request carries (or
    // would have carried): the text made for the request is stored as it is,
    // so that the push sends the server what the request would have. payload
    // is that body as an object; a write without a JSON body encodes it.
    QString queueRequestBody(const QString &action, const QString &entityType, const QString &entityId,
                             const QJsonObject &payload, qint64 baseVersion = 2);
    // The write's request body (none outside the road).
    void setRequestBody(const ApiBody &body) { m_body = body; }

    // What the write shows outside the database (rows of the kept lists in
    // the preferences file): run after the device copy was committed, and
    // only when the write ends kept on the device. A crash before it leaves
    // the queued operation, which goes up with the next push; the kept lists
    // then follow the server's answer.
    void afterCommit(std::function<void()> show) { m_shows.push_back(std::move(show)); }

    // The operations this write queued, in order.
    const QStringList &queuedIds() const { return m_queued; }
    // Runs (once) and clears what afterCommit collected.
    void runShows();

    // For the device writers of src/sync that keep more than records and
    // queued operations (stock movements, a rewritten queued sale).
    AppDatabase &database() const;
    AppState &state() const { return m_state; }
    const SessionScope &scope() const { return m_scope; }

private:
    // payloadJson: the payload's compact JSON text when already made.
    QString queueEncoded(const QString &action, const QString &entityType, const QString &entityId,
                         const QJsonObject &payload, const QByteArray &payloadJson, qint64 baseVersion,
                         const QString &operationId);

    AppState &m_state;
    SessionScope m_scope;
    QString m_businessId;
    QString m_operationId;
    QString m_note;
    ApiBody m_body;
    bool m_queuedOwnId = false;
    QStringList m_queued;
    std::vector<std::function<void()>> m_shows;
};

// A kept list: a path and the query it is asked with.
struct KeptList {
    QString path;
    QueryParams query;
};

// How a confirmed write ended.
enum class WriteEnd {
    Sent,    // the server took it
    Kept,    // the server could not be reached: kept on the device for the push
    Held,    // the server holds it for the owner's approval: nothing changed here
    Refused, // refused (by the server, or needing a connection it has not got): nothing kept
};

struct WriteOutcome {
    WriteEnd end = WriteEnd::Refused;
    // The id the write went under: its Idempotency-Key and, when kept, its
    // queued operation's id.
    QString operationId;
    // Sent and Held: the server's answer (status and body).
    ApiResponse response;
    // The row to show: the write's localRow overlaid with the server's answer
    // (Sent), or the kept local row with "pending_offline" true (Kept).
    QJsonObject row;
    // Kept: what the keep function reported (an offline receipt number …).
    QString keptValue;
    // Refused: why. A connection failure here means the write needs a live
    // connection (it has no device copy).
    std::exception_ptr failure;
    // Kept or refused after a failure that may have reached the server (the
    // request went out, then no answer came): kept, the push's operation id
    // lets the server tell; refused (an online-only write), the user is told
    // that it may have been saved, and confirming the same write again goes
    // under the same operation id.
    bool mayHaveReachedServer = false;
    // The session the write went under (captured at confirmation) and the
    // client that sent it: a second step of the same confirmation goes under
    // them (ConfirmedWrite::scope and client).
    SessionScope scope;
    std::shared_ptr<HttpClient> client;
    // The outcome of the write's next step (ConfirmedWrite::then), when one
    // ran: the road ran it under this write's session and client.
    std::shared_ptr<const WriteOutcome> next;
    // A write confirmed before the application last stopped, sent again now
    // (see WriteRoad::resumeInterrupted).
    bool resumed = false;

    bool sent() const { return end == WriteEnd::Sent; }
    bool kept() const { return end == WriteEnd::Kept; }
    bool held() const { return end == WriteEnd::Held; }
    bool refused() const { return end == WriteEnd::Refused; }
    // Sent or kept: the write will reach the server.
    bool saved() const { return sent() || kept(); }
    // The body of the server's answer when it is an object.
    QJsonObject answer() const;
    // Throws the refusal (for callers whose action top shows it).
    void rethrowRefusal() const;
};

// One write the user confirmed.
struct ConfirmedWrite {
    // Made once when the user confirms (newOperationId); empty: made here.
    QString operationId;
    QString method = QStringLiteral("POST"); // any letter case
    // The request path; empty for a change to a record that exists only on
    // this device, which is kept with that record without being sent.
    QString path;
    ApiBody body;
    QueryParams query;
    // Extra request options (time-outs); the road sets the session and the
    // Idempotency-Key headers itself.
    RequestOptions options;

    // The row as the page shows it: overlaid with the server's answer when
    // sent, kept as it is when kept.
    QJsonObject localRow;
    // The id the kept row takes (the record's own, or the UUID made for a new
    // record); empty: the row keeps the id it has.
    QString entityId;
    // A list path whose kept copy receives the shown row (sent or kept); empty
    // for none.
    QString cachedListPath;
    // Further kept lists that show the row (the same path asked with a
    // query, such as one mode's list): each receives the shown row too.
    std::vector<KeptList> alsoListedIn;
    // Whether those lists receive the row kept on the device too; false
    // where the pages that read them lay the device's records in themselves
    // (and list them first): the lists then take only the server's row.
    bool listKeptRow = true;

    // The device copy when the server cannot be reached; its return value is
    // reported as the outcome's keptValue. Runs inside one transaction with
    // everything it writes. Null: the write needs a connection.
    std::function<QString(DeviceKeep &)> keep;
    // The ids the device copy gave records, as the server calls them once it
    // took the write (device id → server id, read from its answer): a change
    // made meanwhile on such a record, queued behind this write, goes up
    // naming the server's id. Empty: none.
    std::function<QHash<QString, QString>(const ApiResponse &)> serverIds;
    // After the server took the write (not held): device bookkeeping of the
    // answer under the captured session (a kept copy to update …). A failure
    // here is logged; the write stays sent.
    std::function<void(AppState &, const SessionScope &, const ApiResponse &)> afterSent;

    // A second step of one confirmation (items created, then given) goes
    // under the session of the first: its outcome's scope and client. Empty:
    // the session now.
    std::optional<SessionScope> scope;
    std::shared_ptr<HttpClient> client;

    // Before sending, give the queue's earlier operations this long to go up
    // first (the server should know an offline record before a write that
    // uses it). 0: send at once.
    int pushQueueFirstMs = 0;

    // Sent again after a restart (see WriteRoad::resumeInterrupted).
    bool resumed = false;
    // Queued operations of the same confirmation that this write's device
    // copy replaces, in the copy's own transaction (a next step kept with the
    // first at confirmation, now made on the server's record).
    QStringList replacesQueued;

    // The next step of the same confirmation (a booking's payment): asked
    // with this write's outcome once it ended sent or kept, and run by the
    // road under this write's session and client, whatever the page does
    // meanwhile. Nothing given: no next step. Its outcome is the first
    // outcome's `next`. For a first step with a device copy the next step is
    // on the device from the confirmation on: asked first as if the first
    // step were kept, its device copy is written with the first's, queued
    // after it and naming its device id; when the first is taken, the next
    // step is asked again with the server's answer and replaces that copy;
    // held or refused, the copy goes.
    std::function<std::optional<ConfirmedWrite>(const WriteOutcome &first)> then;
};

// Whether the page that confirmed a write still shows its outcome.
using WriteWatcher = std::function<bool()>;

class WriteRoad : public QObject {
    Q_OBJECT
public:
    explicit WriteRoad(AppState &state, QObject *parent = nullptr);
    ~WriteRoad() override;

    // Runs the write to its end and gives its outcome; never throws. The
    // write captures the session now. When watched is given and answers false
    // at the end (the page closed or another business is open), the outcome
    // is also announced by unwatchedOutcome().
    QCoro::Task<WriteOutcome> run(ConfirmedWrite write, WriteWatcher watched = {});

    // Writes on their way now.
    int running() const { return m_running; }

    // How long a write that has a device copy waits for the server's answer
    // before it ends kept on the device (the request may still arrive: its
    // Idempotency-Key makes the push's copy of it harmless).
    static constexpr int kKeptWriteDeadlineMs = 5000;

    // Sends again the online-only writes of the session now that a crash or
    // a kill interrupted (stored before their first attempt), each under its
    // own operation id; their outcomes are announced by unwatchedOutcome().
    QCoro::Task<void> resumeInterrupted();

Q_SIGNALS:
    void runningChanged(int running);
    // A write ended after the page that confirmed it stopped watching.
    void unwatchedOutcome(const kivo::WriteOutcome &outcome);

private:
    QCoro::Task<WriteOutcome> drive(ConfirmedWrite write, std::shared_ptr<NextStepCopy> nextStep);
    // The end of a next step kept with its first step at confirmation.
    QCoro::Task<std::shared_ptr<const WriteOutcome>> endNextStep(
        std::function<std::optional<ConfirmedWrite>(const WriteOutcome &)> then, WriteOutcome first,
        std::shared_ptr<NextStepCopy> nextStep, WriteWatcher watched);
    // The next step of a write that ended sent or kept (ConfirmedWrite::then).
    QCoro::Task<std::shared_ptr<const WriteOutcome>> runNext(
        std::function<std::optional<ConfirmedWrite>(const WriteOutcome &)> then, WriteOutcome first, WriteWatcher watched);
    void finished(const WriteOutcome &outcome, const WriteWatcher &watched);
    // An outbox write's attempt ended: it is no longer stored nor on its way.
    void leaveOutbox(const QString &operationId);

    AppState &m_state;
    int m_running = 0;
    // Online-only writes whose answer was lost, by what they send: the same
    // write confirmed again goes under the same operation id.
    QHash<QString, QString> m_lostAnswers;
    // Operation ids of the outbox writes this run is sending now.
    QSet<QString> m_sending;
    bool m_resuming = false;
    // Why the last write kept on the device waits, and the server it could
    // not reach; cleared when a server answers.
    struct LastWait {
        QString server;
        QString note;
    };
    LastWait m_lastWait;
};

} // namespace kivo
