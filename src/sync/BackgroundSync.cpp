#include "sync/BackgroundSync.h"
#include "sync/RefusedChanges.h"

#include <algorithm>
#include <utility>
#include "sync/WriteRoad.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "database/AppDatabase.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "sync/SyncService.h"
#include "sync/WriteSettle.h"

#include <vector>

namespace kivo {

namespace {

const QString kDeviceIdKey = QStringLiteral("kivo_device_id");

constexpr int kProductLimit = 500;

RequestOptions withTimeouts(int sendMs, int receiveMs)
{
    RequestOptions options;
    options.sendTimeoutMs = sendMs;
    options.receiveTimeoutMs = receiveMs;
    return options;
}

// A GET whose answer only fills the offline API cache (the client keeps
// every answer); never fails.
QCoro::Task<void> quietGet(std::shared_ptr<HttpClient> client, QString path, bool fast, QueryParams query)
{
    try {
        const int timeout = fast ? 10'000 : 20'000;
        const RequestOptions options = withTimeouts(timeout, timeout);
        co_await client->get(path, query, options);
    } catch (...) {
        // A failed read leaves the cached copy as it was.
        qCDebug(lcSync, "account pull: %s not read: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
    }
}

struct QuietRead {
    QString path;
    QueryParams query;
};

// Runs the reads at once and waits for all of them.
QCoro::Task<void> quietGetAll(std::shared_ptr<HttpClient> client, std::vector<QuietRead> reads)
{
    std::vector<QCoro::Task<void>> running;
    running.reserve(reads.size());
    for (const QuietRead &read : reads)
        running.push_back(quietGet(client, read.path, true, read.query));
    for (auto &task : running)
        co_await std::move(task);
}

bool isLiveAnswer(const ApiResponse &response) { return !response.servedFromOfflineCache(); }

// Keeps what a failed push says for the sync badge: a server that could not
// be reached is told apart from one that refused the push; a 401 ends the
// session instead (the sign-in page says why).
// request: the failure itself when it is a request's (read without a throw).
void recordPushFailure(AppState &state, const std::exception_ptr &error, const ApiError *request)
{
    if (request ? isConnectionFailure(*request) : isConnectionFailure(error)) {
        state.serverReachableProvider.set(false);
        return;
    }
    if (request && request->status == 401)
        return;
    state.lastPushFailureProvider.set(apiFailureDetail(error));
}

void recordPushFailure(AppState &state, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        recordPushFailure(state, error, &e);
        return;
    } catch (...) {
        // Not the server's answer (a local failure): recorded as it is.
    }
    recordPushFailure(state, error, nullptr);
}

// Logs why a step of a sync stopped and keeps it for the sync badge, so a
// refusal never ends a sync without a word.
void noteSyncFailure(AppState &state, const char *step, const std::exception_ptr &error)
{
    qCWarning(lcSync, "%s: %s", step, qPrintable(failureText(error)));
    recordPushFailure(state, error);
}

} // namespace

QString offlineDeviceId(AppState &state)
{
    const std::optional<QString> stored = state.prefs().getString(kDeviceIdKey);
    if (stored && !stored->isEmpty())
        return *stored;
    const QString id = newUuidV4();
    state.prefs().setString(kDeviceIdKey, id);
    return id;
}

BackgroundSync::BackgroundSync(AppState &state, QObject *parent) : QObject(parent), m_state(state)
{
    m_debounce = m_state.clock().createTimer(this);
    m_debounce->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] {
        if (m_debounceFull)
            runDetached(syncAccountOnline());
        else
            runDetached(syncOfflineRecords());
    });
    // The badge's count follows the queue and the session. Counted after the
    // writer's transaction has ended.
    m_state.database().setQueueObserver([this] {
        if (std::exchange(m_recountQueued, true))
            return;
        deferCall(this, [this] {
            m_recountQueued = false;
            refreshPendingCount();
        });
    });
    connect(&m_state.sessionProvider, &SessionController::changed, this, [this] {
        m_state.lastPushFailureProvider.set(std::nullopt);
        refreshPendingCount();
    });
    refreshPendingCount();
}

void BackgroundSync::refreshPendingCount()
{
    const auto &session = m_state.sessionProvider.state();
    int count = 0;
    if (session) {
        try {
            count = m_state.database().pendingCountFor(session->businessId, session->userId);
        } catch (...) {
            // An unreadable queue keeps the last count; the push says why.
            qCWarning(lcSync, "the sync queue could not be counted: %s", qPrintable(failureText(std::current_exception())));
            return;
        }
    }
    m_state.pendingSyncCountProvider.set(count);
    refreshRefusals();
}

void BackgroundSync::refreshRefusals()
{
    int unseen = 0;
    try {
        unseen = unseenRefusals(m_state);
    } catch (...) {
        qCWarning(lcSync, "the refused changes could not be counted: %s", qPrintable(failureText(std::current_exception())));
        return;
    }
    m_state.unseenRefusalsProvider.set(unseen);
}

QCoro::Task<BackgroundSync::PushOutcome> BackgroundSync::pushNow()
{
    // Counted before anything is sent: the announcement below may start the
    // push itself.
    const int refusedBefore = m_state.unseenRefusalsProvider.get();
    PushOutcome outcome;
    if (signInNeededToSend()) {
        outcome.kind = PushOutcome::Kind::signInNeeded;
        try {
            outcome.waiting = waitingOperationsOfUser(m_state).total();
        } catch (...) {
            outcome.waiting = m_state.pendingSyncCountProvider.get();
        }
        co_return outcome;
    }
    Q_EMIT userAskedToPush();
    const QPointer<BackgroundSync> alive(this);
    const PushRun run = co_await pushEveryBusiness();
    outcome.applied = run.applied;
    outcome.held = run.held;
    if (!run.failure) {
        outcome.kind = run.applied > 0 || run.held > 0 ? PushOutcome::Kind::sent : PushOutcome::Kind::nothingSent;
    } else {
        outcome.kind = isConnectionFailure(run.failure) ? PushOutcome::Kind::unreachable : PushOutcome::Kind::refused;
        outcome.failure = apiFailureDetail(run.failure);
    }
    if (alive) {
        try {
            outcome.waiting = waitingOperationsOfUser(m_state).total();
        } catch (...) {
            qCWarning(lcSync, "the waiting work could not be counted: %s", qPrintable(failureText(std::current_exception())));
            outcome.waiting = m_state.pendingSyncCountProvider.get();
        }
        outcome.changesRefused = std::max(0, m_state.unseenRefusalsProvider.get() - refusedBefore);
    }
    co_return outcome;
}

bool BackgroundSync::signInNeededToSend() const
{
    const auto &session = m_state.sessionProvider.state();
    return session && session->token.isEmpty();
}

bool BackgroundSync::userWorkWaits()
{
    const auto &session = m_state.sessionProvider.state();
    if (!session)
        return false;
    try {
        return !m_state.database().businessesWithPendingFor(session->userId).isEmpty();
    } catch (...) {
        qCWarning(lcSync, "the waiting work could not be counted: %s", qPrintable(failureText(std::current_exception())));
        return m_state.pendingSyncCountProvider.get() > 0;
    }
}

BackgroundSync::~BackgroundSync()
{
    m_state.database().setQueueObserver({});
}

QCoro::Task<int> BackgroundSync::pushPending()
{
    const PushRun run = co_await pushPendingRun();
    if (run.failure)
        std::rethrow_exception(run.failure);
    co_return run.applied;
}

QCoro::Task<BackgroundSync::PushRun> BackgroundSync::pushPendingRun()
{
    std::shared_ptr<HttpClient> client = m_state.api().shared_from_this();
    const QString businessId = QString::fromUtf8(client->header("X-Business-ID")).trimmed();
    return pushBusinessRun(businessId, std::move(client), true);
}

QCoro::Task<BackgroundSync::PushRun> BackgroundSync::pushBusinessRun(QString businessId, std::shared_ptr<HttpClient> client,
                                                                     bool open)
{
    const QPointer<BackgroundSync> alive(this);
    // Another business's queue on its way: this one goes after it, so that a
    // write waiting for its own business's queue never takes that push for it.
    while (alive && m_push.isRunning() && m_flightBusiness != businessId) {
        try {
            std::function<QCoro::Task<PushRun>()> join;
            co_await m_push.run(std::move(join));
        } catch (...) {
            // That push's failure is its own caller's.
        }
    }
    PushRun run;
    if (!alive)
        co_return run;
    std::function<QCoro::Task<PushRun>()> work = [this, businessId, client, open] {
        m_flightBusiness = businessId;
        return pushOnce(client, open);
    };
    run = co_await m_push.run(std::move(work));
    co_return run;
}

QCoro::Task<BackgroundSync::PushRun> BackgroundSync::pushOnce(std::shared_ptr<HttpClient> client, bool open)
{
    const QString deviceId = offlineDeviceId(m_state);
    const QString businessId = QString::fromUtf8(client->header("X-Business-ID")).trimmed();
    const auto &session = m_state.sessionProvider.state();
    const QString userId = session ? session->userId : QString();
    const int refusedBefore = m_state.unseenRefusalsProvider.get();
    SyncService service(m_state.database(), client, deviceId, userId);
    const QPointer<BackgroundSync> alive(this);
    const SyncService::Result pushed = co_await service.pushPendingForResult();
    PushRun run{pushed.applied, pushed.failure, pushed.requestFailure, pushed.held};
    if (alive && !service.renamed().isEmpty())
        renameInKeptLists(m_state, businessId, service.renamed());
    if (run.failure) {
        run.applied = 0;
        run.held = 0;
        const ApiError *request = run.requestFailure.get();
        if (alive) {
            recordPushFailure(m_state, run.failure, request);
            // A server out of reach changed nothing in the queue: its count
            // and refusals stand (every change of the queue recounts them).
            if (!(request && isConnectionFailure(*request)))
                refreshPendingCount();
        }
        co_return run;
    }
    const int applied = run.applied;
    if (!alive)
        co_return run;
    // Another business's push that went through says nothing of why the open
    // one's was refused.
    if (open)
        m_state.lastPushFailureProvider.set(std::nullopt);
    refreshPendingCount();
    // Sales, receipts and purchases made on the device count their goods
    // through local movements until the server has them; the push has just
    // removed some, so the kept catalogue needs the server's stock now, or
    // the screens would show the stock from before those sales and receipts.
    if (applied > 0 && service.movementsRemoved() > 0)
        co_await refreshProductCatalogFromApi(&m_state, client, businessId, kProductCatalogueLimit);
    // Refusals apply nothing, yet the pages must show the refused mark on
    // their records; a held write's copies are gone from them.
    const bool refusedMore = m_state.unseenRefusalsProvider.get() > refusedBefore;
    if (alive && (applied > 0 || run.held > 0 || refusedMore))
        m_state.notifyLocalDataChanged(true);
    co_return run;
}

QCoro::Task<BackgroundSync::PushRun> BackgroundSync::pushEveryBusiness()
{
    PushRun run;
    try {
        std::function<QCoro::Task<PushRun>()> work = [this] { return pushEveryOnce(); };
        run = co_await m_pushEverywhere.run(std::move(work));
    } catch (...) {
        run = PushRun{};
        run.failure = std::current_exception();
    }
    co_return run;
}

namespace {

bool outOfReach(const BackgroundSync::PushRun &run)
{
    return run.requestFailure && isConnectionFailure(*run.requestFailure);
}

} // namespace

QCoro::Task<BackgroundSync::PushRun> BackgroundSync::pushEveryOnce()
{
    const std::optional<Session> session = m_state.sessionProvider.state();
    PushRun total;
    // Without a token the server refuses the push and ends the session:
    // the user is asked to sign in instead (signInNeededToSend).
    if (!session || session->token.isEmpty())
        co_return total;
    const auto add = [&total](PushRun run) {
        total.applied += run.applied;
        total.held += run.held;
        if (run.failure && !total.failure) {
            total.failure = run.failure;
            total.requestFailure = run.requestFailure;
        }
    };
    const auto attempt = [](QCoro::Task<PushRun> push) -> QCoro::Task<PushRun> {
        PushRun run;
        try {
            run = co_await std::move(push);
        } catch (...) {
            run = PushRun{};
            run.failure = std::current_exception();
        }
        co_return run;
    };
    const QPointer<BackgroundSync> alive(this);
    const PushRun here = co_await attempt(pushPendingRun());
    add(here);
    if (!alive || outOfReach(here))
        co_return total;

    QStringList businesses;
    try {
        businesses = m_state.database().businessesWithPendingFor(session->userId);
    } catch (...) {
        qCWarning(lcSync, "the waiting work of other businesses could not be read: %s",
                  qPrintable(failureText(std::current_exception())));
        co_return total;
    }
    for (const QString &businessId : std::as_const(businesses)) {
        // Only while the same user stays signed in with the same token.
        const auto &now = m_state.sessionProvider.state();
        if (!alive || !now || now->userId != session->userId || now->token != session->token)
            break;
        std::shared_ptr<HttpClient> open = m_state.api().shared_from_this();
        if (QString::fromUtf8(open->header("X-Business-ID")).trimmed() == businessId)
            continue;
        std::shared_ptr<HttpClient> client = open->withHeader("X-Business-ID", businessId.toUtf8());
        const PushRun run = co_await attempt(pushBusinessRun(businessId, std::move(client), false));
        add(run);
        if (!alive || outOfReach(run))
            break;
        if (run.failure)
            qCWarning(lcSync, "the waiting work of business %s was not taken: %s", qPrintable(businessId),
                      qPrintable(failureText(run.failure)));
    }
    co_return total;
}

QCoro::Task<void> BackgroundSync::syncOfflineRecords()
{
    try {
        co_await pushPending();
    } catch (...) {
        // A failed push leaves its rows pending for the next one; the push
        // has told the sync badge why.
        qCInfo(lcSync, "background push failed: %s", qPrintable(failureText(std::current_exception())));
    }
}

QCoro::Task<void> BackgroundSync::syncAccountOnline()
{
    return m_accountSync.run([this] { return accountSyncOnce(); });
}

QCoro::Task<void> BackgroundSync::accountSyncOnce()
{
    if (!m_state.sessionProvider.state())
        co_return;
    // A failure ends this run (the next one tries again) without recording a
    // sync time; it is logged and, when the server refused, the sync badge
    // says why.
    const QPointer<BackgroundSync> alive(this);
    int applied = 0;
    std::exception_ptr failure;
    try {
        applied = co_await pushPending();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (alive)
            noteSyncFailure(m_state, "account sync stopped: the push failed", failure);
        co_return;
    }
    if (!alive)
        co_return;
    // The server answers: online-only writes that a crash interrupted go now.
    co_await m_state.writes().resumeInterrupted();
    if (!alive)
        co_return;
    bool pulled = false;
    try {
        pulled = co_await pullAccountDataForOffline();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        noteSyncFailure(m_state, "account sync stopped: the pull failed", failure);
        co_return;
    }
    if (applied > 0 || pulled)
        m_state.markSyncedNow();
}

QCoro::Task<void> BackgroundSync::runBackgroundSyncWhenOnline()
{
    return m_backgroundSync.run([this] { return backgroundSyncOnce(); });
}

QCoro::Task<void> BackgroundSync::backgroundSyncOnce()
{
    if (!m_state.sessionProvider.state())
        co_return;
    m_state.backgroundSyncInProgressProvider.set(true);
    try {
        co_await syncAccountOnline();
    } catch (...) {
        // The queue keeps what was not pushed; the next run tries again.
        qCWarning(lcSync, "background sync failed: %s", qPrintable(failureText(std::current_exception())));
    }
    m_state.backgroundSyncInProgressProvider.set(false);
}

void BackgroundSync::scheduleBackgroundSync(bool full)
{
    m_debounce->stop();
    m_debounceFull = full;
    m_debounce->start(full ? 2'000 : 30'000);
}

void BackgroundSync::resetForBusinessSwitch() { m_debounce->stop(); }

bool BackgroundSync::isScheduled() const { return m_debounce->isActive(); }

namespace {

// The business's settings and currency, kept for the business asked for.
// True when the server answered live.
QCoro::Task<bool> pullSettings(AppState &state, std::shared_ptr<HttpClient> client, QString businessId)
{
    const QPointer<AppState> alive(&state);
    try {
        const RequestOptions options = withTimeouts(15'000, 15'000);
        const QueryParams noQuery;
        const ApiResponse settings = co_await client->get(kBusinessSettingsPath, noQuery, options);
        if (!alive)
            co_return false;
        const QString code = jsonText(settings.data.toObject(), QStringLiteral("currency_code")).trimmed();
        if (!code.isEmpty())
            state.currencyProvider.setForBusiness(code, businessId);
        // A copy the client served from its cache is not news from the server.
        co_return isLiveAnswer(settings);
    } catch (...) {
        // The rest of the pull goes on.
        qCDebug(lcSync, "account pull: settings not read: %s", qPrintable(failureText(std::current_exception())));
    }
    co_return false;
}

// The product catalogue, kept for the business asked for (an empty answer
// leaves the stored catalogue as it is). True when the server answered live.
QCoro::Task<bool> pullProducts(AppState &state, std::shared_ptr<HttpClient> client, QString businessId)
{
    const QPointer<AppState> alive(&state);
    try {
        const RequestOptions options = withTimeouts(12'000, 20'000);
        const QueryParams query{{QStringLiteral("limit"), QString::number(kProductLimit)}};
        const ApiResponse products = co_await client->get(kProductsPath, query, options);
        if (!alive || !isLiveAnswer(products))
            co_return false;
        const QList<QJsonObject> rows = strictRows(products.data);
        if (!rows.isEmpty())
            OfflineProductCatalog::saveServerList(state, businessId, rows, kProductLimit);
        co_return true;
    } catch (...) {
        // The catalogue stays as it was.
        qCDebug(lcSync, "account pull: products not read: %s", qPrintable(failureText(std::current_exception())));
    }
    co_return false;
}

} // namespace

QCoro::Task<bool> BackgroundSync::pullAccountDataForOffline()
{
    const auto &session = m_state.sessionProvider.state();
    if (!session)
        co_return false;
    // Everything is asked of, and kept for, the business signed in now, also
    // when the session changes while the pull waits.
    const QString businessId = session->businessId;
    const std::shared_ptr<HttpClient> client = m_state.api().shared_from_this();
    const QPointer<AppState> alive(&m_state);
    bool pulled = false;

    // Settings and currency.
    QCoro::Task<bool> settings = pullSettings(m_state, client, businessId);
    if (co_await std::move(settings))
        pulled = true;
    if (!alive)
        co_return false;

    std::vector<QuietRead> basics{{kBusinessProfilePath, {}}, {kCategoriesPath, {}}, {kUnitsPath, {}}};
    co_await quietGetAll(client, std::move(basics));
    if (!alive || !m_state.sessionProvider.state() || m_state.sessionProvider.state()->businessId != businessId)
        co_return false;

    // The business family decides what else offline work needs. A failure
    // other than the connection ends the pull.
    const std::optional<QJsonObject> profile = co_await loadOfflineJson(m_state, kBusinessProfilePath);
    if (!alive)
        co_return false;
    const QString type = profile ? jsonText(*profile, QStringLiteral("business_type")).trimmed().toLower() : QString();

    if (type != QLatin1String("microfinance")) {
        QCoro::Task<bool> catalogue = pullProducts(m_state, client, businessId);
        if (co_await std::move(catalogue))
            pulled = true;
        if (!alive)
            co_return false;
        const QueryParams openDebts{{QStringLiteral("status"), QStringLiteral("open")}};
        co_await quietGet(client, kDebtsPath, false, openDebts);
        const QueryParams noQuery;
        co_await quietGet(client, kDashboardPath, false, noQuery);
    } else {
        const QString dashboard = kMicrofinanceDashboardPath;
        std::vector<QuietRead> finance{
            {kBorrowersPath, {}},
            {kLoansPath, {}},
            {kFinanceEntriesPath, {}},
            {dashboard, {{QStringLiteral("period"), QStringLiteral("month")}}},
            {dashboard, {{QStringLiteral("period"), QStringLiteral("year")}}},
            {dashboard, {{QStringLiteral("period"), QStringLiteral("all")}}},
        };
        co_await quietGetAll(client, std::move(finance));
    }

    if (type == QLatin1String("rental_property") || type == QLatin1String("hotel")) {
        const QString contracts = kAccommodationContractsPath;
        const QString mode = type == QLatin1String("hotel") ? QStringLiteral("hotel") : QStringLiteral("rental");
        std::vector<QuietRead> accommodation{
            {kAccommodationPropertiesPath, {}},
            {kAccommodationUnitsPath, {}},
            {contracts, {}},
            {contracts, {{QStringLiteral("mode"), mode}}},
            {kAccommodationPaymentsPath, {}},
            {kAccommodationDashboardPath, {}},
        };
        co_await quietGetAll(client, std::move(accommodation));
    }

    if (!alive)
        co_return false;
    if (pulled)
        m_state.markSyncedNow();
    co_return pulled;
}

BackgroundSync &AppState::sync()
{
    if (!m_sync)
        m_sync = std::make_shared<BackgroundSync>(*this);
    return *m_sync;
}

QCoro::Task<void> syncOfflineRecords(AppState &state) { return state.sync().syncOfflineRecords(); }
QCoro::Task<void> syncAccountOnline(AppState &state) { return state.sync().syncAccountOnline(); }
QCoro::Task<void> runBackgroundSyncWhenOnline(AppState &state) { return state.sync().runBackgroundSyncWhenOnline(); }
void scheduleBackgroundSync(AppState &state, bool full) { state.sync().scheduleBackgroundSync(full); }
void resetBackgroundSyncForBusinessSwitch(AppState &state) { state.sync().resetForBusinessSwitch(); }
QCoro::Task<bool> pullAccountDataForOffline(AppState &state) { return state.sync().pullAccountDataForOffline(); }

} // namespace kivo
