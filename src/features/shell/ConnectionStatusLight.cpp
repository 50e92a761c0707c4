/*
 * Shows the sync state as a small chip and turns a tap or key press into a list of refused changes
 * or a push. Changes of the shared values, of the running writes and of the session, and a timer
 * started at the first show, lead to rebuild(), which gathers one SyncBadgeState, has
 * syncBadgeFor() derive the view and copies that view into the child widgets. Input goes through
 * tapped() to pushNow() and on to pushAndTell(), a static coroutine that holds guarded pointers
 * because the badge may be deleted while it waits.
 */
#include "features/shell/ConnectionStatusLight.h"
#include "sync/WriteRoad.h"
#include "features/shell/RefusedChangesSheet.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/TextLookup.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSyncCoordinator.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "core/Logging.h"
#include "ui/Icons.h"
#include "ui/ScreenGuard.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kivo {

namespace {

constexpr qint64 kTickMs = 30 * 1000;

// Builds a style sheet colour from the red, green and blue parts; the colour's own alpha is
// dropped for the given one. QColor(10, 20, 30) with 0.09 gives "rgba(10,20,30,0.09)".
QString rgba(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

SpinnerDot::SpinnerDot(QWidget *parent) : QWidget(parent)
{
    setFixedSize(12, 12);
}

void SpinnerDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SpinnerDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Angles count in sixteenths of a degree: the arc starts at twelve o'clock (90 * 16 = 1440)
    // and the negative span runs 270 degrees clockwise to nine o'clock, leaving the upper left
    // quarter open. The box is inset by 1 so that half of the 2 px pen still fits inside the 12 px
    // widget.
    p.drawArc(QRectF(1, 1, 10, 10), 90 * 16, -270 * 16);
}

ConnectionStatusLight::ConnectionStatusLight(AppState &state, QWidget *parent) : QFrame(parent), m_state(state)
{
    setObjectName(QStringLiteral("connectionStatusLight"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(5);
    m_spinner = new SpinnerDot(this);
    m_icon = new IconLabel(QStringLiteral("cloud_done"), 17, QColor(kConnectionGreen), this);
    m_label = new QLabel(this);
    setTextStyle(m_label, theme::text::statusLine);
    row->addWidget(m_spinner);
    row->addWidget(m_icon);
    row->addWidget(m_label);

    setCursor(Qt::PointingHandCursor);
    // Lets the keyboard reach the chip, which keyPressEvent() needs; a mouse click does not take
    // the focus.
    setFocusPolicy(Qt::TabFocus);
    // The providers have different types, so each is cast to the shared base to fit in one list. A
    // new value that rebuild() reads needs its signal connected here too, or the badge shows it
    // only at the next tick or other change.
    for (ProviderBase *provider : {static_cast<ProviderBase *>(&state.connectivityOnlineProvider),
                                   static_cast<ProviderBase *>(&state.backgroundSyncInProgressProvider),
                                   static_cast<ProviderBase *>(&state.lastSyncedAtProvider),
                                   static_cast<ProviderBase *>(&state.serverReachableProvider),
                                   static_cast<ProviderBase *>(&state.pendingSyncCountProvider),
                                   static_cast<ProviderBase *>(&state.lastPushFailureProvider),
                                   static_cast<ProviderBase *>(&state.unseenRefusalsProvider)})
        connect(provider, &ProviderBase::changed, this, &ConnectionStatusLight::rebuild);
    // A write on its way is work the server has not answered yet.
    connect(&state.writes(), &WriteRoad::runningChanged, this, &ConnectionStatusLight::rebuild);
    // Another business opened: what waits in the one left is still counted.
    connect(&state.sessionProvider, &SessionController::changed, this, &ConnectionStatusLight::rebuild);
    // The server answers again after an offline sign-in: only an online
    // sign-in lets the waiting work go up, and the user is told so.
    m_reachable = state.serverReachableProvider.get();
    connect(&state.serverReachableProvider, &ProviderBase::changed, this, [this] {
        const bool reachable = m_state.serverReachableProvider.get();
        // The exchange comes first so that the new value is stored on each path. Only a change
        // from false to true goes on: with false stored and true read it returns false, which
        // differs from true; with true stored and true read the handler stops here.
        if (reachable == std::exchange(m_reachable, reachable) || !reachable || !m_state.sync().signInNeededToSend())
            return;
        int waiting = 0;
        try {
            waiting = waitingOperationsOfUser(m_state).total();
        } catch (...) {
            // Caught here because an exception must not leave a Qt slot; the shared pending count
            // then stands in for the full one.
            qCWarning(lcUi, "the waiting work could not be counted: %s", qPrintable(failureText(std::current_exception())));
            waiting = m_state.pendingSyncCountProvider.get();
        }
        if (waiting > 0)
            askToSignInToSend(waiting);
    });
    // The connections report only later changes, so the first view is derived here.
    rebuild();
}

void ConnectionStatusLight::askToSignInToSend(int waiting)
{
    // The button's handler captures this pointer and the count, not the badge, because the badge
    // may be gone when the button is pressed.
    AppState *state = &m_state;
    SnackBar bar;
    bar.text = kivo::tr(m_state, QStringLiteral("sync_sign_in_to_send"), {{QStringLiteral("count"), QString::number(waiting)}});
    bar.durationMs = 30'000;
    bar.actionLabel = kivo::tr(m_state, QStringLiteral("sign_in"));
    // The sign-in page tells how many changes wait for the same account.
    bar.onAction = [state, waiting] {
        // The session may have ended while the snack bar was still up; then there is nothing left
        // to sign out of.
        if (!state->sessionProvider.state())
            return;
        // Set before the session is cleared, so the count is in place for whatever reacts to the
        // sign-out.
        state->serverSignOutProvider.set(waiting);
        runDetached(state->sessionProvider.clear());
    };
    showSnackBar(window(), bar);
}

ConnectionStatusLight::~ConnectionStatusLight() = default;

QString ConnectionStatusLight::labelText() const
{
    return m_label->text();
}

// The timer is made at the first show and kept for later ones. It goes on running while the chip
// is hidden, but its ticks then do nothing, so each show rebuilds at once to bring the relative
// time up to date.
void ConnectionStatusLight::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_tick) {
        m_tick = m_state.clock().createTimer(this);
        connect(m_tick, &ClockTimer::timeout, this, [this] {
            if (isVisible())
                rebuild();
        });
        m_tick->start(kTickMs);
    }
    rebuild();
}

// Reads each value afresh and keeps nothing from the previous view, so the signals may call it in
// any order and as often as they like.
void ConnectionStatusLight::rebuild()
{
    SyncBadgeState badge;
    badge.online = m_state.connectivityOnlineProvider.get();
    // A write the server has not answered yet is work under way: the badge
    // never shows a sync time over it.
    badge.syncing = m_state.backgroundSyncInProgressProvider.get() || m_state.writes().running() > 0;
    badge.lastSync = m_state.lastSyncedAtProvider.get();
    badge.serverReachable = m_state.serverReachableProvider.get();
    badge.waiting = m_state.pendingSyncCountProvider.get();
    try {
        // The user's work waiting in their other businesses on this device.
        badge.waitingElsewhere = waitingOperationsOfUser(m_state).elsewhere;
    } catch (...) {
        // The badge is still drawn from the other values; waitingElsewhere keeps what
        // SyncBadgeState starts with.
        qCWarning(lcUi, "the waiting work of other businesses could not be counted: %s",
                  qPrintable(failureText(std::current_exception())));
    }
    badge.pushFailure = m_state.lastPushFailureProvider.get();
    badge.refused = m_state.unseenRefusalsProvider.get();
    m_view = syncBadgeFor(m_state.languageProvider().state(), badge, m_state.clock().now());
    const QColor color = QColor::fromRgba(m_view.argb);
    m_spinner->setColor(color);
    // Spinner and icon share one place in the row: these two opposite conditions show exactly one
    // of them.
    m_spinner->setVisible(m_view.icon == ConnectionStatusView::Icon::Spinner);
    m_icon->setVisible(m_view.icon != ConnectionStatusView::Icon::Spinner);
    // Stays for each kind not named below, including Spinner, where the icon is hidden anyway.
    QString icon = QStringLiteral("cloud_done");
    if (m_view.icon == ConnectionStatusView::Icon::Offline)
        icon = QStringLiteral("cloud_off");
    else if (m_view.icon == ConnectionStatusView::Icon::Waiting)
        icon = QStringLiteral("cloud_upload");
    else if (m_view.icon == ConnectionStatusView::Icon::Failed)
        icon = QStringLiteral("sync_problem");
    m_icon->setIcon(icon, 17, color);
    m_label->setText(m_view.label);
    setToolTip(m_view.tooltip);
    const QColor text = palette().color(QPalette::WindowText);
    // Both rules select by the object name set in the constructor; if that name changes, the chip
    // loses its background, border and text colour.
    setStyleSheet(QStringLiteral("#connectionStatusLight { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                 "#connectionStatusLight QLabel { color: %3; background: transparent; }")
                      .arg(rgba(color, 0.09), rgba(color, 0.28), rgba(text, 0.85)));
}

void ConnectionStatusLight::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Dragging off the chip before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        runAction(this, tapped());
}

void ConnectionStatusLight::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        runAction(this, tapped());
        // Handled keys stop here; others go to the base class, so shortcuts and focus movement
        // keep working.
        return;
    }
    QFrame::keyPressEvent(event);
}

// Not a coroutine itself: the branch is chosen at the call and the task of that branch is handed
// back.
QCoro::Task<void> ConnectionStatusLight::tapped()
{
    // Refusals not seen yet come first: the user learns which records the
    // server did not take before anything else is sent.
    if (m_state.unseenRefusalsProvider.get() > 0)
        return showRefusedChanges(this, m_state);
    return pushNow();
}

QCoro::Task<void> ConnectionStatusLight::pushNow()
{
    // The window outlives the shell's bar when the push ends the session.
    return pushAndTell(m_state, window(), this);
}

// Being static, it has no badge to fall back on after a wait: the window and the badge are
// QPointers, which turn null on deletion. The state is held by reference and must outlive the
// push.
QCoro::Task<void> ConnectionStatusLight::pushAndTell(AppState &state, QPointer<QWidget> window,
                                                     QPointer<ConnectionStatusLight> light)
{
    const ScreenGuard windowGuard(window);
    // Taken before the first wait and tested after each one; once it reads false the coroutine
    // ends without a message.
    const ScreenGuard::Ticket windowShown = windowGuard.ticket();
    // With changes pending this step is skipped, as the push itself contacts the server. After the
    // question the push below still runs.
    if (!state.serverReachableProvider.get() && state.pendingSyncCountProvider.get() == 0) {
        // Nothing to send: the tap asks the server at once whether it answers
        // again (an answer marks it reachable).
        co_await askServerAnswers(state);
        if (!windowShown)
            co_return;
    }
    const BackgroundSync::PushOutcome outcome = co_await state.sync().pushNow();
    if (!windowShown)
        co_return;
    using Kind = BackgroundSync::PushOutcome::Kind;
    // Handled before the switch because the message belongs to the badge; if the badge is gone,
    // nothing is shown.
    if (outcome.kind == Kind::signInNeeded) {
        if (light)
            light->askToSignInToSend(outcome.waiting);
        co_return;
    }
    const QString waiting = QString::number(outcome.waiting);
    SnackBar bar;
    switch (outcome.kind) {
    case Kind::sent:
        // Two applied and one held give both sentences joined by a space; none applied and one
        // held give the approval sentence alone.
        if (outcome.applied > 0)
            bar.text = trCount(state, QStringLiteral("sync_outcome_sent_plural"), outcome.applied);
        // Writes the server holds for the owner's approval are told as a held write is.
        if (outcome.held > 0) {
            const QString held = kivo::tr(state, QStringLiteral("sync_outcome_sent_for_approval"));
            bar.text = bar.text.isEmpty() ? held : bar.text + QLatin1Char(' ') + held;
        }
        bar.background = theme::success;
        break;
    case Kind::nothingSent:
        // Work that still waits after a push that sent nothing is told with its count; with none
        // waiting, the text says there was nothing to send.
        bar.text = outcome.waiting > 0
            ? kivo::tr(state, QStringLiteral("sync_outcome_not_taken"), {{QStringLiteral("count"), waiting}})
            : kivo::tr(state, QStringLiteral("sync_outcome_nothing"));
        break;
    case Kind::unreachable:
        bar.text = kivo::tr(state, QStringLiteral("sync_outcome_unreachable"), {{QStringLiteral("count"), waiting}});
        break;
    case Kind::refused:
        bar.text = kivo::tr(state, QStringLiteral("sync_outcome_refused"), {{QStringLiteral("reason"), outcome.failure}});
        break;
    case Kind::signInNeeded:
        break;
    }
    // Runs after the switch so that it overrides the colour chosen there. A push that sent three
    // changes and had one refused shows both sentences on the error colour; for the other kinds
    // the refusal text replaces theirs.
    if (outcome.changesRefused > 0) {
        // What went up is still told; the refusals are what the user must see.
        const QString refused = trCount(state, QStringLiteral("sync_outcome_changes_refused"), outcome.changesRefused);
        bar.text = outcome.kind == Kind::sent ? bar.text + QLatin1Char(' ') + refused : refused;
        bar.background = theme::errorColor;
    }
    showSnackBar(window, bar);
}

} // namespace kivo
