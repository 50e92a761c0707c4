#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace kivo {

// What the connection light shows for one moment: its colour, icon, chip
// text and tooltip. Derived anew from the three shared values and the time.
struct ConnectionStatusView {
    enum class Icon { Spinner, Online, Offline, Waiting, Failed };

    quint32 argb = 0;
    Icon icon = Icon::Online;
    QString label;
    QString tooltip;
    bool stale = false;

    friend bool operator==(const ConnectionStatusView &, const ConnectionStatusView &) = default;
};

inline constexpr quint32 kConnectionBlue = 0xFF2563EB;
inline constexpr quint32 kConnectionAmber = 0xFFE2A100;
inline constexpr quint32 kConnectionGreen = 0xFF1B9E5A;
inline constexpr quint32 kConnectionRed = 0xFFD32F2F;

// A last sync older than this many seconds asks for a refresh.
inline constexpr qint64 kConnectionStaleAfterSeconds = 30 * 60;

// The chip's short text for the last sync in the language ("Just now", "5m
// ago", "3h ago", "2d ago", "4 Mar"), or "Not synced".
QString lastSyncShortLabel(const QString &language, const std::optional<QDateTime> &lastSync, const QDateTime &now);
// The tooltip's text for a last sync in the language ("Synced just now",
// "Synced 5 min ago", "Synced 3h ago", "Last synced 4 Mar 09:15").
QString lastSyncRelativeText(const QString &language, const QDateTime &lastSync, const QDateTime &now);

// The light in the language.
ConnectionStatusView connectionStatusFor(const QString &language, bool online, bool syncing,
                                         const std::optional<QDateTime> &lastSync, const QDateTime &now);

// Everything the sync badge tells.
struct SyncBadgeState {
    bool online = true;              // the device reports a network
    bool syncing = false;            // a sync runs now
    std::optional<QDateTime> lastSync;
    bool serverReachable = true;     // the last call reached the server
    int waiting = 0;                 // operations waiting in the queue (this business)
    std::optional<QString> pushFailure; // why the last push was refused
    int waitingElsewhere = 0;        // the user's operations waiting in other businesses
    int refused = 0;                 // changes the server refused at the push, not seen yet
};

// The badge in the given language. While anything waits (in this business or
// in the user's others) it reads the count ("2 waiting") and never a sync
// time; with nothing waiting and nothing wrong it is the light above. No
// network ("No network"), a network without an answering server ("Server not
// answering") and a refused push each have their own words, colour and
// tooltip, put before the count ("No network · 2 waiting"). Changes the
// server refused at the push and the user has not seen yet turn it red and
// are counted first ("1 refused · 2 waiting"); a tap lists them.
ConnectionStatusView syncBadgeFor(const QString &language, const SyncBadgeState &state, const QDateTime &now);

} // namespace kivo
