#include "core/ConnectionStatus.h"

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

} // namespace kivo
