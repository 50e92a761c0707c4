/*
 * Turns the state of the connection and the sync queue into the colour, icon, label and tooltip of
 * an indicator. syncBadgeFor is the wider entry: with nothing waiting or wrong it hands over to
 * connectionStatusFor, which words the last sync through the two label functions. Otherwise it
 * builds the view itself, choosing colour and icon by one order of precedence and joining the
 * texts from parts. Nothing is stored between calls, and the caller passes in the current time.
 */
#include "core/ConnectionStatus.h"
#include "core/PluralText.h"

#include "core/DateText.h"
#include "core/TextLookup.h"


#include <algorithm>

namespace kivo {

namespace {

// Whole seconds since the last sync; a last sync in the future counts as now.
qint64 elapsedSeconds(const QDateTime &lastSync, const QDateTime &now)
{
    // Negative when the last sync lies ahead of now: the callers' first test, s < 60, then reads
    // it as just now, and it never counts as stale.
    return lastSync.secsTo(now);
}

QString localDate(const QString &language, const QDateTime &when, const QString &pattern)
{
    return dateText(language, when.toLocalTime(), pattern);
}

QString counted(const QString &language, const char *key, qint64 count)
{
    return trCount(language, QLatin1String(key), count);
}

} // namespace

QString lastSyncShortLabel(const QString &language, const std::optional<QDateTime> &lastSync, const QDateTime &now)
{
    if (!lastSync || !lastSync->isValid())
        return tr(language, QStringLiteral("sync_not_synced"));
    const qint64 s = elapsedSeconds(*lastSync, now);
    // Under a minute is "just now": never "0m ago".
    if (s < 60)
        return tr(language, QStringLiteral("sync_just_now"));
    // The divisions round down: 119 s gives 1 minute, 7199 s gives 1 hour and 90000 s (25 hours)
    // gives 1 day. From seven days on the date takes over.
    if (s < 60 * 60)
        return counted(language, "sync_minutes_ago_short", s / 60);
    if (s < 24 * 60 * 60)
        return counted(language, "sync_hours_ago_short", s / 3600);
    if (s < 7 * 24 * 60 * 60)
        return counted(language, "sync_days_ago_short", s / 86400);
    return localDate(language, *lastSync, QStringLiteral("d MMM"));
}

// Expects a valid lastSync, which connectionStatusFor checks before calling. There is no step for
// days here: from 24 hours on the text gives the date and time.
QString lastSyncRelativeText(const QString &language, const QDateTime &lastSync, const QDateTime &now)
{
    const qint64 s = elapsedSeconds(lastSync, now);
    if (s < 60)
        return tr(language, QStringLiteral("sync_synced_just_now"));
    if (s < 60 * 60)
        return counted(language, "sync_synced_minutes_ago", s / 60);
    if (s < 24 * 60 * 60)
        return counted(language, "sync_synced_hours_ago", s / 3600);
    return tr(language, QStringLiteral("sync_last_synced_on"),
              {{QStringLiteral("date"), localDate(language, lastSync, QStringLiteral("d MMM HH:mm"))}});
}

ConnectionStatusView connectionStatusFor(const QString &language, bool online, bool syncing,
                                         const std::optional<QDateTime> &lastSync, const QDateTime &now)
{
    const bool hasSync = lastSync && lastSync->isValid();
    ConnectionStatusView view;
    // Strictly more than the limit: 1800 s is still fresh, 1801 s is stale. A missing sync is not
    // stale, so an idle online device that has never synced shows green.
    view.stale = hasSync && elapsedSeconds(*lastSync, now) > kConnectionStaleAfterSeconds;

    // A running sync outranks being offline or stale. Staleness affects the colour and the
    // tooltip, not the icon.
    if (syncing)
        view.argb = kConnectionBlue;
    else if (!online || view.stale)
        view.argb = kConnectionAmber;
    else
        view.argb = kConnectionGreen;

    view.icon = syncing ? ConnectionStatusView::Icon::Spinner
                        : (online ? ConnectionStatusView::Icon::Online : ConnectionStatusView::Icon::Offline);

    if (syncing)
        view.label = tr(language, QStringLiteral("sync_syncing"));
    else if (online)
        view.label = lastSyncShortLabel(language, lastSync, now);
    else
        view.label = tr(language, QStringLiteral("sync_offline"));

    const QString dot = QStringLiteral(" • ");
    if (syncing) {
        view.tooltip = tr(language, QStringLiteral("sync_syncing_with_server"));
    } else if (!hasSync) {
        view.tooltip = tr(language, online ? QStringLiteral("sync_online_waiting_first")
                                           : QStringLiteral("sync_offline_work_saved"));
    } else {
        // The offline word brings its own dot and leads; the advice to refresh comes last, and
        // only while online.
        view.tooltip = (online ? QString() : tr(language, QStringLiteral("sync_offline")) + dot)
            + lastSyncRelativeText(language, *lastSync, now)
            + (view.stale && online ? dot + tr(language, QStringLiteral("sync_refresh_recommended")) : QString());
    }
    return view;
}

ConnectionStatusView syncBadgeFor(const QString &language, const SyncBadgeState &state, const QDateTime &now)
{
    const bool refused = state.refused > 0;
    const bool failed = state.pushFailure.has_value() || refused;
    const bool noNetwork = !state.online;
    // The network is up and the server does not answer: not "no network".
    const bool unreachable = state.online && !state.serverReachable;
    // Each count is clamped by itself, so a negative one cannot reduce the other: -1 here and 3
    // elsewhere make 3.
    const int waiting = std::max(0, state.waiting) + std::max(0, state.waitingElsewhere);
    // An offline device goes to the plain light only during a sync, which that light shows first
    // anyway. An unreachable server, a refusal or a waiting operation stays here even while
    // syncing.
    if (waiting <= 0 && !unreachable && !failed && (!noNetwork || state.syncing))
        return connectionStatusFor(language, state.online, state.syncing, state.lastSync, now);

    using Icon = ConnectionStatusView::Icon;
    const QString count = QString::number(waiting);
    ConnectionStatusView view;
    if (state.syncing) {
        view.argb = kConnectionBlue;
        view.icon = Icon::Spinner;
    } else if (noNetwork || unreachable) {
        view.argb = kConnectionAmber;
        view.icon = Icon::Offline;
    } else if (failed) {
        view.argb = kConnectionRed;
        view.icon = Icon::Failed;
    } else {
        // Only waiting operations lead here; the other causes were taken above or handed over.
        view.argb = kConnectionAmber;
        view.icon = Icon::Waiting;
    }

    // What is wrong, if anything, then how much waits.
    QString condition;
    // During a sync a waiting count replaces the word for it, and the general failure text
    // likewise gives way to a count. One of the parts is therefore present in every case that gets
    // this far.
    if (state.syncing)
        condition = waiting > 0 ? QString() : tr(language, QStringLiteral("sync_syncing"));
    else if (noNetwork)
        condition = tr(language, QStringLiteral("sync_badge_no_network"));
    else if (unreachable)
        condition = tr(language, QStringLiteral("sync_badge_server_not_answering"));
    else if (state.pushFailure && waiting <= 0 && !refused)
        condition = tr(language, QStringLiteral("sync_badge_failed"));
    QStringList label;
    if (!condition.isEmpty())
        label << condition;
    if (refused)
        label << trCount(language, QStringLiteral("sync_badge_refused"), state.refused);
    if (waiting > 0)
        label << trCount(language, QStringLiteral("sync_badge_waiting"), waiting);
    view.label = label.join(QStringLiteral(" · "));

    // At most one cause is told: network trouble hides the reason of a failed push, while the
    // counts below are added regardless.
    QStringList tip;
    if (noNetwork)
        tip << tr(language, QStringLiteral("sync_badge_tip_no_network"));
    else if (unreachable)
        tip << tr(language, QStringLiteral("sync_badge_tip_server_unreachable"));
    else if (state.pushFailure)
        tip << tr(language, QStringLiteral("sync_badge_tip_refused"), {{QStringLiteral("reason"), *state.pushFailure}});
    if (refused)
        tip << trCount(language, QStringLiteral("sync_badge_tip_refused_changes"), state.refused);
    // This is the total of both queues: with 2 here and 3 elsewhere it says 5, and the next line
    // says 3.
    if (waiting > 0)
        tip << tr(language, QStringLiteral("sync_badge_tip_waiting"), {{QStringLiteral("count"), count}});
    if (state.waitingElsewhere > 0)
        tip << tr(language, QStringLiteral("sync_badge_tip_waiting_elsewhere"),
                  {{QStringLiteral("count"), QString::number(state.waitingElsewhere)}});
    view.tooltip = tip.join(QLatin1Char('\n'));
    return view;
}

} // namespace kivo
