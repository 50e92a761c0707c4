#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace kivo {

// What the connection light shows for one moment: its colour, icon, chip
// text and tooltip. Derived anew from the three shared values and the time.
struct ConnectionStatusView {
    enum class Icon { Spinner, Online, Offline };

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

// A last sync older than this many seconds asks for a refresh.
inline constexpr qint64 kConnectionStaleAfterSeconds = 30 * 60;

// The chip's short text for the last sync ("Just now", "5m ago", "3h ago",
// "2d ago", "4 Mar"), or "Not synced".
QString lastSyncShortLabel(const std::optional<QDateTime> &lastSync, const QDateTime &now);
// The tooltip's text for a last sync ("Synced just now", "Synced 5 min ago",
// "Synced 3h ago", "Last synced 4 Mar 09:15").
QString lastSyncRelativeText(const QDateTime &lastSync, const QDateTime &now);

ConnectionStatusView connectionStatusFor(bool online, bool syncing, const std::optional<QDateTime> &lastSync,
                                         const QDateTime &now);

} // namespace kivo
