#include "core/ConnectionStatus.h"

#include "core/TextLookup.h"

#include <QLocale>

namespace kivo {

namespace {

// Whole seconds since the last sync; a last sync in the future counts as now.
qint64 elapsedSeconds(const QDateTime &lastSync, const QDateTime &now)
{
    return lastSync.secsTo(now);
}

QString englishDate(const QDateTime &when, const QString &pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when.toLocalTime(), pattern);
}

} // namespace

QString lastSyncShortLabel(const std::optional<QDateTime> &lastSync, const QDateTime &now)
{
    if (!lastSync || !lastSync->isValid())
        return QStringLiteral("Not synced");
    const qint64 s = elapsedSeconds(*lastSync, now);
    if (s < 45)
        return QStringLiteral("Just now");
    if (s < 60 * 60)
        return QStringLiteral("%1m ago").arg(s / 60);
    if (s < 24 * 60 * 60)
        return QStringLiteral("%1h ago").arg(s / 3600);
    if (s < 7 * 24 * 60 * 60)
        return QStringLiteral("%1d ago").arg(s / 86400);
    return englishDate(*lastSync, QStringLiteral("d MMM"));
}

QString lastSyncRelativeText(const QDateTime &lastSync, const QDateTime &now)
{
    const qint64 s = elapsedSeconds(lastSync, now);
    if (s < 45)
        return QStringLiteral("Synced just now");
    if (s < 60 * 60)
        return QStringLiteral("Synced %1 min ago").arg(s / 60);
    if (s < 24 * 60 * 60)
        return QStringLiteral("Synced %1h ago").arg(s / 3600);
    return QStringLiteral("Last synced ") + englishDate(lastSync, QStringLiteral("d MMM HH:mm"));
}

ConnectionStatusView connectionStatusFor(bool online, bool syncing, const std::optional<QDateTime> &lastSync,
                                         const QDateTime &now)
{
    const bool hasSync = lastSync && lastSync->isValid();
    ConnectionStatusView view;
    view.stale = hasSync && elapsedSeconds(*lastSync, now) > kConnectionStaleAfterSeconds;

    if (syncing)
        view.argb = kConnectionBlue;
    else if (!online || view.stale)
        view.argb = kConnectionAmber;
    else
        view.argb = kConnectionGreen;

    view.icon = syncing ? ConnectionStatusView::Icon::Spinner
                        : (online ? ConnectionStatusView::Icon::Online : ConnectionStatusView::Icon::Offline);

    if (syncing)
        view.label = QStringLiteral("Syncing");
    else if (online)
        view.label = lastSyncShortLabel(lastSync, now);
    else
        view.label = QStringLiteral("Offline");

    if (syncing) {
        view.tooltip = QStringLiteral("Syncing with server…");
    } else if (!hasSync) {
        view.tooltip = online ? QStringLiteral("Online — waiting for first sync")
                              : QStringLiteral("Offline — work is saved on this device");
    } else {
        view.tooltip = (online ? QString() : QStringLiteral("Offline • ")) + lastSyncRelativeText(*lastSync, now)
            + (view.stale && online ? QStringLiteral(" • refresh recommended") : QString());
    }
    return view;
}

ConnectionStatusView syncBadgeFor(const QString &language, const SyncBadgeState &state, const QDateTime &now)
{
    const bool failed = state.pushFailure.has_value();
    const bool unreachable = state.online && !state.serverReachable;
    if (state.waiting <= 0 && !unreachable && !failed)
        return connectionStatusFor(state.online, state.syncing, state.lastSync, now);

    using Icon = ConnectionStatusView::Icon;
    const QString count = QString::number(state.waiting);
    ConnectionStatusView view;
    if (state.syncing) {
        view.argb = kConnectionBlue;
        view.icon = Icon::Spinner;
    } else if (!state.online || unreachable) {
        view.argb = kConnectionAmber;
        view.icon = Icon::Offline;
    } else if (failed) {
        view.argb = kConnectionRed;
        view.icon = Icon::Failed;
    } else {
        view.argb = kConnectionAmber;
        view.icon = Icon::Waiting;
    }

    if (state.waiting > 0)
        view.label = tr(language, QStringLiteral("sync_badge_waiting"), {{QStringLiteral("count"), count}});
    else if (state.syncing)
        view.label = QStringLiteral("Syncing");
    else if (!state.online)
        view.label = QStringLiteral("Offline");
    else if (unreachable)
        view.label = tr(language, QStringLiteral("sync_badge_server_unreachable"));
    else
        view.label = tr(language, QStringLiteral("sync_badge_failed"));

    QStringList tip;
    if (!state.online)
        tip << tr(language, QStringLiteral("sync_badge_tip_no_network"));
    else if (unreachable)
        tip << tr(language, QStringLiteral("sync_badge_tip_server_unreachable"));
    else if (failed)
        tip << tr(language, QStringLiteral("sync_badge_tip_refused"), {{QStringLiteral("reason"), *state.pushFailure}});
    if (state.waiting > 0)
        tip << tr(language, QStringLiteral("sync_badge_tip_waiting"), {{QStringLiteral("count"), count}});
    view.tooltip = tip.join(QLatin1Char('\n'));
    return view;
}

} // namespace kivo
