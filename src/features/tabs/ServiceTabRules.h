#pragma once

// The rules of the table (service tab) screens, as plain functions: the texts
// and colours of a tab's states, the lock, what each working mode may do,
// how the tables list merges the server's tabs with the device's copies,
// filters and sorts them, and the records written when a table is opened
// offline. The tables list, the tab detail, the add-items screen, the
// payment actions and the counter board all read them from here.
//
// Tabs, lines and payments are JSON objects with the wire names. Numbers may
// come as JSON numbers or as texts: every reader takes the value's text form
// and parses it, a missing or unreadable value reading as 0.

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "net/ApiPaths.h"
#include "sync/OfflineServiceTabs.h"

namespace kivo {

class Clock;

// Entity types of the sync queue for tabs: kServiceTabEntity,
// kServiceTabLineEntity and kServiceTabPaymentEntity (sync/OfflineServiceTabs.h).
// The page class of the add-items screen (opened from the tab detail).
inline const QString kServiceTabAddItemsPage = QStringLiteral("ServiceTabAddItemsScreen");

// ---- Reading values

// A decimal of a record: its text form parsed ("12.5", 12.5); missing,
// null or unreadable gives 0.
double tabDecimal(const QJsonValue &value);
// A count of a record: its text form parsed as a whole number; else 0.
int tabCount(const QJsonValue &value);

// The list rows of an answer: a list gives its elements, a map whose
// "items" is a list gives that list's elements; anything else none. An
// element that is not a map throws RowsTypeError.
QList<QJsonObject> tabRows(const QJsonValue &value);

// ---- States: texts and colours (English, shown without text lookup)

QString paymentStatusText(const QString &paymentStatus, const QString &language);
QColor paymentStatusColor(const QString &paymentStatus);
// "Paid now", "Not paid", "Ready to pay"; empty for any other intent.
QString paymentIntentText(const QString &paymentIntent, const QString &language);
// "Given", "Cancelled", else "Pending".
QString lineStatusText(const QString &lineStatus, const QString &language);
// The tab's payment status, a missing one reading as "unpaid".
QString tabPaymentStatus(const QJsonObject &tab);

// ---- The lock

// Locked for changes to its lines: `is_locked` true or payment status "paid".
bool isTabLocked(const QJsonObject &tab);
// Closed to changes on the detail's action bar: locked, or "cleared".
bool isTabClosedToChanges(const QJsonObject &tab);

// ---- Working modes

// The counter may edit or cancel only given lines; a waiter (also at the
// counter's tables) only pending ones.
enum class LineVerdict {
    Allowed, // go on (ask, then call the server)
    Silent,  // nothing happens
    Refused, // show the refusal text
};

struct LineDecision {
    LineVerdict verdict = LineVerdict::Allowed;
    QString text; // the refusal, for Refused
};

// Whether a line may have its quantity edited, in the detail's mode.
LineDecision lineEditDecision(const QJsonObject &line, const QJsonObject &tab, bool counterMode, const QString &language);
// Whether a line may be cancelled, in the detail's mode.
LineDecision lineCancelDecision(const QJsonObject &line, const QJsonObject &tab, bool counterMode, const QString &language);
// Whether a line shows its edit and cancel buttons.
bool lineOffersChanges(const QJsonObject &line, const QJsonObject &tab, bool counterMode);
// The refusal of "Add Items", or nothing when items may be added.
std::optional<QString> addItemsRefusal(const QJsonObject &tab, bool counterMode, const QString &language);

// What the detail's bottom bar holds, in this order.
struct TabActionBar {
    bool addItems = false;
    QString paymentLabel; // text key; empty: no payment button
    QString lockedText;   // text key; empty: no locked text
    bool closeTable = false;
};
TabActionBar tabActionBar(const QJsonObject &tab, bool counterMode);

// The second line of a line entry of the detail; money is the line total
// already formatted.
QString lineSubtitle(const QJsonObject &line, const QJsonObject &tab, bool counterMode, const QString &money, const QString &language);
// The first line: the quantity as received, " × ", the product name.
QString lineTitle(const QJsonObject &line);

// ---- Quantities

// The quantity as the edit field starts: its text form with a trailing run
// of a decimal point and zeros removed ("2.0" → "2", "2.50" stays "2.50").
QString quantityFieldText(const QJsonValue &quantity);

// ---- The tables list

// The ids of the pending lines to mark given when the counter's tables
// load: from tabs that are not locked and whose payment status (any letter
// case) is neither "paid" nor "cleared".
QStringList pendingLineIdsToMarkGiven(const QList<QJsonObject> &tabs);

// Whether a local tab holds a change the server has not seen yet that must
// win over the server's row: `pending_offline` true and more paid (strictly).
bool localTabIsAhead(const QJsonObject &local, const QJsonObject &serverRow);

// The server's rows combined with the device's tabs (normalised, newest
// first): a local tab the rows lack is added at the end; a local tab that is
// ahead (localTabIsAhead) replaces its row in place, overlaid on it, keeping
// the server's label (the local one when the server has none); otherwise
// the server's row stays.
QList<QJsonObject> mergeTabRows(const QList<QJsonObject> &serverRows, const QList<QJsonObject> &localTabs);

// Whether a tab is listed under a payment filter ("all", "unpaid", "paid").
bool tabPassesPaymentFilter(const QJsonObject &tab, const QString &filter);
// The time of a tab in the list: `updated_at`, else `created_at`; when that
// does not parse, `created_at`. Invalid when none parses.
QDateTime tabListTime(const QJsonObject &tab);
// Open tabs first, then the others; newest change first within each (a time
// that does not parse counts as 1970-01-01 UTC). Stable.
QList<QJsonObject> sortTabs(QList<QJsonObject> tabs);

struct TabListFilter {
    QString period = QStringLiteral("day");
    QDateTime customStart;
    QDateTime customEnd;
    QString payment = QStringLiteral("all");
};
// The rows in the period (a tab whose time does not parse stays) and under
// the payment filter, sorted.
QList<QJsonObject> filterTabs(const Clock &clock, const QList<QJsonObject> &rows, const TabListFilter &filter);

// The empty list's text for a payment filter.
QString noTablesText(const QString &paymentFilter, const QString &language);

// One tab of the list as it is painted.
struct TabListEntry {
    QString label;
    bool closed = false;
    QString statusText;
    QColor statusColor;
    QString totals;  // "Total … · Given n · Waiting m"
    QString balance; // "Balance …", empty when nothing is owed
};
TabListEntry tabListEntry(const QJsonObject &tab, const QString &currency, const QString &language);

// ---- Opening a table

// The body of POST /api/v1/service-tabs.
QJsonObject openTabBody(const QString &label, const QString &clientId, const std::optional<QString> &userId);
// The payload of the queued create: `label` and `client_id` only.
QJsonObject openTabQueuedPayload(const QString &label, const QString &clientId);
// The device's copy of a table opened offline.
QJsonObject openTabLocalRow(const QString &label, const QString &clientId, const QString &userId,
                            const QDateTime &nowUtc);

// ---- Records that exist only on this device

// A line added on this device that the server has not got yet.
bool lineOnlyOnDevice(const QJsonObject &line);

// ---- Counters

// The active counters of an answer (tabRows): those whose `is_active` is not
// false; a missing `is_active` counts as active.
QList<QJsonObject> activeCounters(const QJsonValue &answer);

} // namespace kivo
