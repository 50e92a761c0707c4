#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kivo {

class AppDatabase;
struct SyncQueueData;
class ApiError;
class HttpClient;

// The server's answer to a push could not be used (no "results" list).
class SyncPushError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends the operations queued while the server could not be reached to the
// server in one request, writes the server's answer for each back into the
// queue and deletes the local copies of every operation the server applied.
// It pushes the operations of one business: the one named by the client's
// "X-Business-ID" header.
//
// Built for one push and then dropped; it keeps no state between pushes.
// Screens never push with it directly: every push of the application goes
// through the shared single-flight push, AppState::sync().pushPending().
class SyncService {
public:
    // The database must outlive the push; the client is kept alive by it.
    // Only the operations userId may send go up: theirs and those nobody owns
    // (an empty userId sends only those nobody owns).
    SyncService(AppDatabase &database, std::shared_ptr<HttpClient> client, QString deviceId, QString userId = {});

    // Pushes the pending rows of the business and returns how many results
    // the server answered "applied".
    // - No business header, or no pending row of the business: 0, nothing sent.
    // - GET "/health" must answer an object whose "offline_mutation_sync" is
    //   the JSON value true; any other answer gives 0 and nothing is sent.
    // - A failed request, an answer without a "results" list or a failed
    //   statement ends the push with that error (ApiError, SyncPushError,
    //   DatabaseError, ...).
    // - A result without a status (missing, null or empty) leaves its row
    //   pending, so the next push sends it again with the same operation id.
    // - Every result's write-back and the deletion of the applied operations'
    //   local copies are one transaction: when a write fails, every row stays
    //   pending with its local copies.
    // - A local copy that a still-pending operation also stands on (a later
    //   update of the same record) is kept until that one is applied too.
    QCoro::Task<int> pushPending();
    // The same push, its failure told as a value: the error pushPending()
    // throws, with a copy of it when it is a request's (read without a throw).
    struct Result {
        int applied = 0;
        // Operations the server holds for the owner's approval ("pending_approval").
        int held = 0;
        std::exception_ptr failure;
        std::shared_ptr<const ApiError> requestFailure;
    };
    QCoro::Task<Result> pushPendingForResult();
    // The local stock movements the last push's answer removed (their
    // operations applied): the kept stock figures need the server's now.
    qint64 movementsRemoved() const { return *m_movementsRemoved; }
    // The device ids the last push found the server's ids of (device id →
    // server id), whether or not it went through: the kept lists that name
    // them take the server's (renameInKeptLists).
    QHash<QString, QString> renamed() const { return *m_renamed; }

private:
    AppDatabase *m_database;
    std::shared_ptr<HttpClient> m_client;
    QString m_deviceId;
    QString m_userId;
    std::shared_ptr<qint64> m_movementsRemoved = std::make_shared<qint64>(0);
    std::shared_ptr<QHash<QString, QString>> m_renamed = std::make_shared<QHash<QString, QString>>();
};

// Deletes, inside the caller's transaction, the local copies of operations
// the server settled (applied, or taken for the owner's approval): for a
// "sale" its local sale, stock movements, debt and document; for a
// "debt_payment" the debt it names; for a table's items or payment the
// table's copy too; for a purchase or stock receipt its movements; else the
// record of the entity id. A copy that another pending operation still
// stands on stays until that one is settled too. Returns how many stock
// movements went. The push and the write road settle operations by this
// one rule.
qint64 removeLocalCopiesOf(AppDatabase &db, const QString &businessId, const std::vector<SyncQueueData> &settled);

} // namespace kivo
