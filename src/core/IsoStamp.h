#pragma once

// An ISO-8601 date or date-time read into its fields without building a
// QDateTime: a list that only needs each row's calendar day then never asks
// the system for local time (with TZ unset, each local conversion consults
// the zone file).
//
// Accepted: "yyyy-MM-dd", then optionally "T" or a space and "HH:mm",
// optional ":ss" and a fraction after "." or "," (1 to 9 digits), then
// optional spaces and a zone: "Z", "z", "+HH", "+HHmm" or "+HH:mm" (or "-").
// Surrounding white space is ignored.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace kivo {

struct IsoStamp {
    enum class Zone { Local, Utc, Offset };

    QDate date;
    QTime time;
    Zone zone = Zone::Local;
    int offsetSeconds = 0; // east of UTC, for Zone::Offset

    // The stamp as a QDateTime: local time without a zone, UTC for "Z",
    // a fixed offset otherwise.
    QDateTime toDateTime() const;
    // The calendar day: the written date for a local time, the UTC date for
    // a time with a zone.
    QDate calendarDay() const;
};

// The stamp of an ISO-8601 text, or nothing when it is not one (including
// impossible dates and times such as 2026-02-30 or 24:00).
std::optional<IsoStamp> parseIsoStamp(const QString &text);

} // namespace kivo
