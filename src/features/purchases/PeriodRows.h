#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace kivo {

class Clock;

// The period a money list (purchases, expenses) shows: a preset key ("day",
// "yesterday", "week", "month", "year") or "custom" with its two dates.
struct ListPeriod {
    QString key = QStringLiteral("day");
    QDate customStart;
    QDate customEnd;
};

// A row's figure: the value's text form read as a decimal; 0 when it is
// missing, not a number or not finite.
double decimalFigure(const QJsonValue &value);

// The rows whose "created_at" parses as a date-time and whose local date lies
// within the period (both ends included), in their order. The period's days
// are worked out once, so a list of thousands of rows is filtered quickly.
QList<QJsonObject> rowsOfPeriod(const Clock &clock, const QList<QJsonObject> &rows, const ListPeriod &period);

// The sum of one figure over the rows (decimalFigure of each).
double sumOfFigure(const QList<QJsonObject> &rows, const QString &field);

// A row that exists only on this device: recorded offline and not yet
// applied by the server ("pending_offline" true, or a local "offline_" id).
// Such a row is never sent to a server path by its id.
bool waitsToSync(const QJsonObject &row);

} // namespace kivo
