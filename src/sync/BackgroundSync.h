#pragma once

#include "core/Async.h"
#include "net/ApiTypes.h"

#include <exception>
#include <memory>

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace kivo {

class ApiError;
class AppState;
class HttpClient;
class ClockTimer;

// Keeps the device and the server in step without the user asking: pushes
// the queued offline operations, pulls what offline work needs into the
// offline API cache and the product catalogue, and records when the device
// last synced. One object per application state (AppState::sync()).
//
// Every push of the offline queue in the application goes through
// pushPending() here: a second caller while a push runs joins that push and
// receives its result instead of sending the same rows again.
class BackgroundSync : public QObject {
    Q_OBJECT
public:
    explicit BackgroundSync(AppState &state, QObject *parent = nullptr);
    ~BackgroundSync() override;

    // The single-flight push of the current business's queue: the number of
    // operations the server applied. A push that applied any bumps the sync
    // revision (forced) itself, so callers need not. Fails with the push's
    // error (see SyncService::pushPending); joined callers get the same error.
    QCoro::Task<int> pushPending();
    bool isPushRunning() const { return m_push.isRunning(); }

    // What one push came to, told without throwing: a failure travels as a
    // value, with a copy of the request's failure when it was one, so that
    // whoever only reads it (the write road before every write) need not
    // throw it again.
    struct PushRun {
        int applied = 0;
        std::exception_ptr failure;
        std::shared_ptr<const ApiError> requestFailure;
        // Operations the server holds for the owner's approval.
        int held = 0;
    };
    // The same single-flight push as pushPending(), its failure in the
    // result. Throws only when the push failed after the server had answered
    // (keeping the catalogue up to date).
    QCoro::Task<PushRun> pushPendingRun();

    // The push of every business of the signed-in user: the open business's
    // queue first (the shared push above), then the queue of each other
    // business in which the user's work waits, each under its own business
    // header and through the same single flight, so that no queue is ever
    // sent twice at once. A server out of reach ends it; a business whose push
    // the server refused does not hold the others back. Applied counts every
    // business's; the failure is the first one met. Single flight itself;
    // never throws.
    QCoro::Task<PushRun> pushEveryBusiness();
    // Whether any work of the signed-in user waits, in any of their
    // businesses on this device.
    bool userWorkWaits();
    // Signed in on the device without a server token: the server would
    // refuse every push, so none is tried until an online sign-in.
    bool signInNeededToSend() const;

    // What a push the user asked for came to.
    struct PushOutcome {
        // signInNeeded: the session was opened on the device without a
        // server token (an offline sign-in after a sign-out); nothing was
        // sent, and only an online sign-in lets the work go up.
        enum class Kind { sent, nothingSent, unreachable, refused, signInNeeded };
        Kind kind = Kind::nothingSent;
        int applied = 0;
        // Operations the server holds for the owner's approval.
        int held = 0;
        // Operations still waiting after it.
        int waiting = 0;
        // The failure text of a refused push.
        QString failure;
        // Changes the server refused in this push (each one's own answer).
        int changesRefused = 0;
    };
    // The user's own push (a tap on the sync badge): the push of every
    // business, told as an outcome (waiting counts what still waits in all of
    // them); never fails. Announces itself first (userAskedToPush),
    // so the retry of an unreachable server starts its waits again.
    QCoro::Task<PushOutcome> pushNow();

    // Counts the waiting operations of the signed-in user in their business
    // again (AppState::pendingSyncCountProvider); done by itself after every
    // queued operation, push and change of session.
    void refreshPendingCount();
    // Counts the refused changes not seen yet (refreshPendingCount does it too).
    void refreshRefusals();

    // The shared push; never fails.
    QCoro::Task<void> syncOfflineRecords();
    // Push, then pull (single flight); never fails. Without a session it does
    // nothing. A failed push skips the pull. The last sync time is recorded
    // when the push applied anything or the pull brought something.
    QCoro::Task<void> syncAccountOnline();
    // The account sync with the in-progress flag raised while it runs
    // (single flight); never fails. Without a session it does nothing.
    QCoro::Task<void> runBackgroundSyncWhenOnline();
    // Replaces the pending debounce: after 2 s (full) an account sync, after
    // 30 s (not full) a push; neither is awaited.
    void scheduleBackgroundSync(bool full);
    // Cancels the pending debounce; running pushes and syncs go on.
    void resetForBusinessSwitch();
    bool isScheduled() const;

    // Fills the offline API cache and the product catalogue with what offline
    // work on the current business needs: settings (and currency), profile,
    // categories and units; then by business family the products (limit
    // 500), open debts and sales dashboard, the microfinance lists and
    // dashboards, or the accommodation lists. Whether the server answered the
    // settings or the products (copies the client served from its cache do
    // not count); the last sync time is recorded when it did. False without a
    // session (nothing is sent). Fails only when the business profile read
    // fails for another reason than the connection.
    QCoro::Task<bool> pullAccountDataForOffline();

Q_SIGNALS:
    void userAskedToPush();

private:
    // The shared flight's push of one business's queue with the given client
    // (whose business header names it); a push of another business running
    // in the flight is waited for first, one of the same business is joined.
    QCoro::Task<PushRun> pushBusinessRun(QString businessId, std::shared_ptr<HttpClient> client, bool open);
    QCoro::Task<PushRun> pushOnce(std::shared_ptr<HttpClient> client, bool open);
    QCoro::Task<PushRun> pushEveryOnce();
    QCoro::Task<void> accountSyncOnce();
    QCoro::Task<void> backgroundSyncOnce();

    AppState &m_state;
    SingleFlight<PushRun> m_push;
    // The business whose queue the shared flight sends now.
    QString m_flightBusiness;
    SingleFlight<PushRun> m_pushEverywhere;
    SingleFlight<void> m_accountSync;
    SingleFlight<void> m_backgroundSync;
    ClockTimer *m_debounce = nullptr;
    bool m_debounceFull = false;
    // A recount after a change of the queue is on its way: further changes
    // before it runs join it.
    bool m_recountQueued = false;
};

// This installation's device id: a version 4 UUID made on first use and kept
// in the preference "kivo_device_id". Sent with every push and put into the
// payload of an offline stock receipt.
QString offlineDeviceId(AppState &state);

// The operations of the background sync on the application's shared object.
QCoro::Task<void> syncOfflineRecords(AppState &state);
QCoro::Task<void> syncAccountOnline(AppState &state);
QCoro::Task<void> runBackgroundSyncWhenOnline(AppState &state);
void scheduleBackgroundSync(AppState &state, bool full);
void resetBackgroundSyncForBusinessSwitch(AppState &state);
QCoro::Task<bool> pullAccountDataForOffline(AppState &state);

} // namespace kivo
