#pragma once

// The rules of the counter board and the counter stations, as plain
// functions: which query each board sends, how the boards are rebuilt from
// the device's tables when the server cannot be reached, the waiter chips,
// the texts and chips of a table's card, the amount rules of the payment
// dialog with the counter approval body, giving lines on the device, and
// the station editor's draft.
//
// Boards are named "waiting", "paid" and "unpaid". A board group is one
// table as one board shows it, with the lines that board shows
// (CounterGroup).

#include "net/ApiPaths.h"
#include "net/ApiTypes.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineTabWrites.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo {

class Clock;

inline const QString kWaitingBoard = QStringLiteral("waiting");
inline const QString kPaidBoard = QStringLiteral("paid");
inline const QString kUnpaidBoard = QStringLiteral("unpaid");

// The period the board shows: a period key and the custom range.
struct CounterPeriod {
    QString period = QStringLiteral("day");
    QDateTime customStart;
    QDateTime customEnd;
};

// One table as a board shows it, the same whether the server sent it or the
// device rebuilt it. The server's group is kept as it came; a table rebuilt
// on the device is kept as stored (shared, not copied) with what the board
// worked out beside it: the lines it shows, the payment figures, the line
// counts and the money received in the period. value() reads the group as
// one map in which those stand over the table's own fields.
struct CounterGroup {
    CounterGroup() = default;
    // A group as the server sends it ("tab_id", its figures and its lines).
    CounterGroup(QJsonObject group);

    QJsonObject table;
    // The table's id ("tab_id" of the server's group, "id" of a kept table).
    QJsonValue id;
    // The lines the board shows, when not the table's own "lines".
    std::optional<QJsonArray> lines;
    // "payment_status", "amount_paid" and "balance" worked out again.
    std::optional<ServiceTabPayment> payment;
    // "given_count" and "waiting_count" where the table has none (or null).
    std::optional<ServiceTabLineCounts> counts;
    // "amount_received_in_period", with "received_by" "You".
    std::optional<double> received;

    // The id as text.
    QString tabId() const;
    // The group's field: "tab_id", the worked-out ones above, else the table's.
    QJsonValue value(QLatin1String key) const;
    QJsonValue value(const QString &key) const;

    friend bool operator==(const CounterGroup &a, const CounterGroup &b);
    friend bool operator!=(const CounterGroup &a, const CounterGroup &b) { return !(a == b); }
};

// The group records of a server's answer, each taken as a board's group as it came.
QList<CounterGroup> counterGroupsOf(const QList<QJsonObject> &groups);

// ---- Loading

// The query of one board: "board", the period's query, and for the Unpaid
// board the chosen waiter's "attendant_user_id" (when not empty).
QueryParams counterBoardQuery(const Clock &clock, const QString &board, const CounterPeriod &period,
                              const std::optional<QString> &waiter);
// The Paid board's query for servers without the counter board:
// "board" = "resolved" and the period's query.
QueryParams resolvedBoardQuery(const Clock &clock, const CounterPeriod &period);
// Whether a failure status means the server has no counter board (404, 405, 422).
bool counterBoardMissingStatus(int status);

// The distinct line ids of the groups, in order; empty ids and "null" are left out.
QStringList counterLineIds(const QList<CounterGroup> &groups);
// The line ids of one group, in order, leaving out empty ids and "null".
QStringList groupLineIds(const CounterGroup &group);
// The number of ids not among the known ones.
int newLineCount(const QStringList &ids, const QSet<QString> &known);
// "New table request — 1 item is waiting at the counter." / "… — n items are …".
QString newRequestText(int count, const QString &language);

// A board rebuilt from the device's tables (as stored, newest first).
// Waiting: open tables in the period with pending lines (those lines only).
// Unpaid: open tables with a positive balance, not paid, of the chosen
// waiter, with given lines (those only), whatever the period.
// Paid: open and closed tables with money received in the period (or, when
// none of their payments is dated in it, changed in it and not unpaid),
// with "amount_received_in_period" and "received_by" "You".
// A table without a time counts as changed now. Each group reads as the
// table normalised (normalizeServiceTabLocal) with "tab_id" its id.
QList<CounterGroup> offlineCounterBoard(const Clock &clock, const QString &board, const CounterPeriod &period,
                                       const std::optional<QString> &waiter, const QList<QJsonObject> &localTabs);
// The waiter chips of the Unpaid board from its groups: one per waiter id,
// with the number of groups and the name of the waiter's last group
// ("Attendant" when missing), sorted by name.
QList<QJsonObject> counterWaitersOf(const QList<CounterGroup> &groups);

// ---- A table's card

enum class CounterAction { ProvideAndTakePayment, ProvideAll, AcceptPaid, AcceptPayment, Open };
// The one button of a group's header on a board.
CounterAction counterHeaderAction(const QString &board, const CounterGroup &group);
// Its label ("Open" is the caller's looked-up text).
QString counterActionLabel(CounterAction action, const QString &openLabel, const QString &language);

struct CounterChip {
    QString name; // "status", "intent" or "method"
    QString text;
    QColor color;
};
// The pills under a group's label: payment status always, then the intent
// and the payment method when they have a text.
QList<CounterChip> counterGroupChips(const CounterGroup &group, const QString &language);

// "Waiter: <name>" and, when the group names stations, "  ·  " and them.
QString counterWaiterLine(const CounterGroup &group, const QString &language);
// "Received <money>[  ·  <by>]", or nothing without "amount_received_in_period".
std::optional<QString> counterReceivedLine(const CounterGroup &group, const QString &currency, const QString &language);
// "Balance <money>  ·  Paid <money>", or nothing without "balance".
std::optional<QString> counterBalanceLine(const CounterGroup &group, const QString &currency, const QString &language);
// A line row's second line: money, the station, the line's state.
QString counterLineSubtitle(const QJsonObject &line, const QString &currency, const QString &language);
// The text of an empty board.
QString counterEmptyText(const QString &board, bool waiterChosen, const QString &language);
// "<name> (<count>)", a name the application stored ("Attendant") in the language.
QString counterWaiterChipText(const QJsonObject &waiter, const QString &language);

// ---- The payment dialog

// A typed amount: commas removed, trimmed, parsed; nothing when it does not parse.
std::optional<double> counterAmount(const QString &text);
// The amount field's first text: the balance as a money field shows it when above 0.
QString counterBalanceText(double balance);
bool fullAmountChipSelected(bool leaveUnpaid, const QString &amountText, double balance);
bool keyInChipSelected(bool leaveUnpaid, const QString &amountText, double balance);
// The amount text after "Key in amount" is tapped: emptied when it covers the balance.
QString keyInTappedText(const QString &amountText, double balance);
// Whether an amount settles the balance (to within 0.001).
bool settlesBalance(double balance, double amount);
// The counter approval body: "line_ids" when given, and with money received
// "amount", "payment_method" and, when it settles the balance, "take_full_balance".
QJsonObject counterApproveBody(const std::optional<QStringList> &lineIds, bool leaveUnpaid, double amount,
                               const QString &paymentMethod, double balance);

// ---- Giving lines on the device: tabsWithLinesGiven (sync/OfflineTabWrites.h)

// ---- Counter stations

// A team member's id: "user_id", else "id".
QString teamMemberId(const QJsonObject &member);
// A station without "is_active" is active.
bool counterStationActive(const QJsonObject &counter);
// "Inactive", else "Counter staff: all" / "Counter: …" and "Attendants: any" / "Attendants: …".
QString counterStationSubtitle(const QJsonObject &counter, const QString &language);

// What the station editor holds. Ticking a member on one side unticks them
// on the other; each list keeps the order in which ids were added.
struct CounterStationDraft {
    QString name;
    bool active = true;
    QStringList staffIds;
    QStringList waiterIds;

    void setStaff(const QString &id, bool on);
    void setWaiter(const QString &id, bool on);
    // The body of POST / PATCH, or nothing when the trimmed name is empty.
    std::optional<QJsonObject> body() const;
};
CounterStationDraft counterStationDraft(const std::optional<QJsonObject> &counter);

} // namespace kivo
