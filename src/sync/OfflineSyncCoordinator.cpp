#include "sync/OfflineSyncCoordinator.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/FinanceSetupKeep.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"

#include <algorithm>

namespace kivo {

namespace {

// How long a health check waits for the server.
constexpr int kProbeTimeoutMs = 5'000;

// Back online: a finance setup kept on the device while the server could not
// take it goes up now (sync/FinanceSetupKeep.h); without one nothing is sent.
void sendKeptSetup(AppState &state)
{
    if (state.sessionProvider.state())
        runDetached([](AppState &app) -> QCoro::Task<void> { co_await sendPendingFinanceSetup(app); }(state));
}

} // namespace

OfflineSyncCoordinator::OfflineSyncCoordinator(AppState &state, QObject *parent)
    : OfflineSyncCoordinator(state, state.connectivityMonitor(), parent)
{
}

OfflineSyncCoordinator::OfflineSyncCoordinator(AppState &state, ConnectivityMonitor &monitor, QObject *parent)
    : QObject(parent), m_state(state), m_monitor(&monitor)
{
    m_timer = m_state.clock().createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, [this] { runDetached(attempt()); });
}

OfflineSyncCoordinator::~OfflineSyncCoordinator() { dispose(); }

void OfflineSyncCoordinator::start()
{
    dispose();
    if (!m_monitor)
        return;
    m_started = true;
    m_online = m_state.connectivityOnlineProvider.get();
    m_subscriptions << connect(m_monitor.data(), &ConnectivityMonitor::changed, this,
                               [this](const ConnectivityState &state) { onConnectivityChanged(state); });
    // The count changes when work is queued, pushed or the session changes.
    m_subscriptions << connect(&m_state.pendingSyncCountProvider, &ProviderBase::changed, this, [this] { schedule(); });
    // Another business or another user: their waiting work decides.
    m_subscriptions << connect(&m_state.sessionProvider, &SessionController::changed, this, [this] { schedule(); });
    // A call that reached the server again: what waits goes at once.
    m_reachable = m_state.serverReachableProvider.get();
    m_subscriptions << connect(&m_state.serverReachableProvider, &ProviderBase::changed, this, [this] {
        const bool reachable = m_state.serverReachableProvider.get();
        if (reachable == std::exchange(m_reachable, reachable) || !reachable)
            return;
        serverAnsweredAfterLoss();
        sendKeptSetup(m_state);
        pushAtOnce();
    });
    // A write whose answer was lost: the server is asked until it answers.
    m_subscriptions << connect(&WriteNews::of(m_state.writes()), &WriteNews::answerLost, this, [this] {
        m_answerLost = true;
        resetBackoff();
    });
    BackgroundSync &sync = m_state.sync();
    m_subscriptions << connect(&sync, &BackgroundSync::userAskedToPush, this, [this] { resetBackoff(); });
    sync.refreshPendingCount();
    schedule();
    runDetached(queryCurrentState(this, m_monitor.data(), m_generation));
}

QCoro::Task<void> OfflineSyncCoordinator::queryCurrentState(QPointer<OfflineSyncCoordinator> self,
                                                            ConnectivityMonitor *monitor, quint64 generation)
{
    ConnectivityState state;
    try {
        state = co_await monitor->currentState();
    } catch (...) {
        // The next change of the connection is told by the monitor itself.
        qCWarning(lcSync, "connection state not read: %s", qPrintable(failureText(std::current_exception())));
        co_return;
    }
    if (!self || self->m_generation != generation || !self->m_started)
        co_return;
    // The first answer publishes the state; a network where none was assumed
    // restarts the waits.
    const bool online = isOnlineState(state);
    self->m_state.connectivityOnlineProvider.set(online);
    if (online != std::exchange(self->m_online, online) && online)
        self->resetBackoff();
}

void OfflineSyncCoordinator::dispose()
{
    ++m_generation;
    m_started = false;
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    if (m_timer)
        m_timer->stop();
}

bool OfflineSyncCoordinator::isPushScheduled() const { return m_timer && m_timer->isActive(); }

void OfflineSyncCoordinator::onConnectivityChanged(const ConnectivityState &state)
{
    m_online = isOnlineState(state);
    m_state.connectivityOnlineProvider.set(m_online);
    // A report of no network stops nothing: the tries go on, and the first
    // answer of the server says more than the platform does.
    if (!m_online)
        return;
    // A new network may reach the server where the old one did not.
    resetBackoff();
    sendKeptSetup(m_state);
}

void OfflineSyncCoordinator::pushAtOnce()
{
    if (!m_started || !m_timer)
        return;
    m_delayMs = kFirstRetryMs;
    // A try on its way now goes on; when it ends, the waits start at 5 s.
    if (m_attempting) {
        m_answeredDuringTry = true;
        return;
    }
    if (!m_state.sessionProvider.state() || m_state.sync().signInNeededToSend() || !m_state.sync().userWorkWaits())
        return;
    m_timer->stop();
    runDetached(attempt());
}

void OfflineSyncCoordinator::resetBackoff()
{
    m_delayMs = kFirstRetryMs;
    if (m_timer)
        m_timer->stop();
    schedule();
}

void OfflineSyncCoordinator::schedule(qint64 waitMs)
{
    if (!m_started || !m_timer)
        return;
    if (m_attempting)
        return;
    const auto &session = m_state.sessionProvider.state();
    // A session opened without a server token sends nothing: the shell asks
    // the user to sign in once the server answers.
    const bool wanted = session && !m_state.sync().signInNeededToSend()
        && (m_answerLost || m_state.pendingSyncCountProvider.get() > 0 || m_state.sync().userWorkWaits());
    if (!wanted) {
        m_timer->stop();
        return;
    }
    if (m_timer->isActive())
        return;
    m_timer->start(waitMs < 0 ? m_delayMs : waitMs);
}

QCoro::Task<void> OfflineSyncCoordinator::attempt()
{
    if (!m_started)
        co_return;
    m_attempting = true;
    m_answeredDuringTry = false;
    const QPointer<OfflineSyncCoordinator> self(this);
    const quint64 generation = m_generation;
    const QDateTime began = m_state.clock().now();
    const BackgroundSync::PushRun run = co_await m_state.sync().pushEveryBusiness();
    // The queue keeps what was not sent; the next try sends it.
    if (run.failure)
        qCInfo(lcSync, "the queued work could not be sent yet: %s", qPrintable(failureText(run.failure)));
    if (!self)
        co_return;
    bool silent = run.requestFailure && isConnectionFailure(*run.requestFailure);
    // After a lost answer with nothing queued (or a push that never asked
    // the server), a health check tells whether the server answers again.
    if (m_answerLost && !silent) {
        const bool answered = co_await askServerAnswers(m_state);
        if (!self)
            co_return;
        if (answered)
            serverAnsweredAfterLoss();
        else
            silent = true;
    }
    m_attempting = false;
    if (m_generation != generation)
        co_return;
    // The server answered after the try had begun (a page's read while the
    // push waited for its own answer): the next try need not wait long.
    const bool answeredMeanwhile = std::exchange(m_answeredDuringTry, false);
    // A server that did not answer is asked again soon (a health check costs
    // little, and the work should go within seconds of its return); one that
    // answered and took nothing is left alone longer.
    const qint64 longest = silent ? kLongestSilentRetryMs : kLongestRetryMs;
    if (run.applied > 0 || answeredMeanwhile)
        m_delayMs = kFirstRetryMs;
    else
        m_delayMs = std::min(m_delayMs * 2, longest);
    // The wait counts from when this try began: a try that itself waited out
    // a connection that never opened (a server that takes no connection while
    // it hangs) is not followed by a whole wait more, or the work of a server
    // back just after the try's last attempt to connect would wait both.
    const qint64 tookMs = std::max<qint64>(0, began.msecsTo(m_state.clock().now()));
    schedule(std::max<qint64>(0, m_delayMs - tookMs));
}

void OfflineSyncCoordinator::serverAnsweredAfterLoss()
{
    if (!std::exchange(m_answerLost, false))
        return;
    qCInfo(lcSync, "the server answers again after a lost answer: the pages read again");
    Q_EMIT WriteNews::of(m_state.writes()).serverAnsweredAfterLoss();
}

QCoro::Task<bool> askServerAnswers(AppState &state)
{
    try {
        RequestOptions options;
        options.sendTimeoutMs = kProbeTimeoutMs;
        options.receiveTimeoutMs = kProbeTimeoutMs;
        const QString path = kHealthPath;
        const QueryParams noQuery;
        co_await state.api().get(path, noQuery, options);
        co_return true;
    } catch (...) {
        // Any answer of the server, even a refusal, says that it answers.
        const std::exception_ptr failure = std::current_exception();
        qCDebug(lcSync, "the server still does not answer: %s", qPrintable(failureText(failure)));
        co_return !isConnectionFailure(failure);
    }
}

} // namespace kivo
