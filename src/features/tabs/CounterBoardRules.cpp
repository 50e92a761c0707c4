/*
 * Works out what a counter board shows and turns it into texts, colours, queries and request
 * bodies. offlineCounterBoard filters the tables stored on the device into CounterGroups, each
 * holding the stored table with the worked-out values beside it. CounterGroup::value lays those
 * values over the table's own fields, so the card functions read such a group just as they read
 * one that counterGroupsOf made from a plain record. The payment dialog helpers compare a typed
 * amount with the balance, and the station functions turn a counter record into a draft and the
 * draft into a request body. Nothing is remembered between calls.
 */
#include "features/tabs/CounterBoardRules.h"
#include "core/PluralText.h"
#include "core/StoredText.h"

#include "core/TextLookup.h"

#include "core/Clock.h"
#include "core/IsoStamp.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/Periods.h"
#include "features/tabs/ServiceTabRules.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/Theme.h"
#include "ui/ThemeTabs.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

const QString kNull = QStringLiteral("null");

QString textAt(const QJsonObject &record, const char *key) { return valueText(record.value(QLatin1String(key))); }
QString textAt(const CounterGroup &group, const char *key) { return valueText(group.value(QLatin1String(key))); }

// The word "null" counts as no id, like the empty text, so such lines stay out of groupLineIds and
// of what is counted from it.
bool usableId(const QString &id) { return !id.isEmpty() && id != kNull; }

// The digits at a fixed place of a text long enough to hold them, or -1.
int boardStampDigits(QStringView text, qsizetype at, int count)
{
    // "2026" read from place 0 goes 2, 20, 202, 2026. The callers ask for at most four digits, so
    // the value cannot overflow.
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        // Only the ASCII digits pass; a sign, a space or a digit of another script gives -1, which
        // the caller's range checks refuse.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The form the device and the server write, "2026-03-04T15:00:00.000Z" or
// "2026-03-04T15:00:00Z", as milliseconds since the epoch, read at fixed
// places; nothing for any other text or an impossible date or time.
std::optional<qint64> writtenStampMs(QStringView text)
{
    // The length picks the form and is also what keeps the fixed places read below inside the
    // text.
    const bool withMs = text.size() == 24;
    if (!withMs && text.size() != 20)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':'
        || text.back() != u'Z' || (withMs && text[19] != u'.'))
        return std::nullopt;
    const int year = boardStampDigits(text, 0, 4);
    const int month = boardStampDigits(text, 5, 2);
    const int day = boardStampDigits(text, 8, 2);
    const int hour = boardStampDigits(text, 11, 2);
    const int minute = boardStampDigits(text, 14, 2);
    const int second = boardStampDigits(text, 17, 2);
    const int ms = withMs ? boardStampDigits(text, 20, 3) : 0;
    // Also catches the -1 of an unreadable part. QDate::isValid refuses month 13 or 30 February; a
    // second of 60 is refused here and left to the other readers.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59 || ms < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01
    constexpr qint64 kMsPerDay = 86400000;
    // Whole days since the epoch plus the time of day. For 1970-01-02T00:00:01Z that is 1 *
    // 86400000 + 1000 = 86401000. The time of day stays below 86400000, so it fits an int.
    return (QDate(year, month, day).toJulianDay() - kEpochJulianDay) * kMsPerDay
        + ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

// A stored ISO-8601 time as milliseconds since the epoch; nothing when it
// does not parse. Only the instant is compared with a period's bounds, so
// no QDateTime is built for the written form; other forms with "Z" go
// through the ISO reader, anything else through Qt's.
std::optional<qint64> storedInstantMs(const QString &text)
{
    if (const std::optional<qint64> written = writtenStampMs(text))
        return written;
    // Reached when the length fits but the fixed-place reader refused the text. The length test
    // has to come first, since at(10) needs a text that long; if this reader fails too, Qt's gets
    // its turn.
    if ((text.size() == 24 || text.size() == 20) && text.at(10) == QLatin1Char('T') && text.endsWith(QLatin1Char('Z'))) {
        if (const std::optional<IsoStamp> stamp = parseIsoStamp(text))
            return stamp->toDateTime().toMSecsSinceEpoch();
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A text without "Z" or an offset is read by Qt as local time, so its instant depends on the
    // device's time zone.
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

// The stored lines of a table checked as strictRows checks them (null or
// missing: none; anything but a list of records throws RowsTypeError),
// without copying them out.
QJsonArray checkedBoardLines(const QJsonValue &storedLines)
{
    if (storedLines.isNull() || storedLines.isUndefined())
        return {};
    if (!storedLines.isArray())
        throw RowsTypeError("The answer is not a list of records.");
    QJsonArray lines = storedLines.toArray();
    // The const view keeps the loop from detaching the array, which would copy the stored lines.
    for (const QJsonValueConstRef line : std::as_const(lines)) {
        if (!line.isObject())
            throw RowsTypeError("The answer lists something that is not a record.");
    }
    return lines;
}

// One pass over a table's lines: the lines in state `shown` (when asked) and
// the counts of given and pending lines the normalised table carries.
struct BoardLinePass {
    QJsonArray shown;
    ServiceTabLineCounts counts;
};

// With shown null only the counts are made. The counts cover the whole list even when one state is
// shown: for pending, given, given with "given" asked, two lines are shown and the counts are 2
// given and 1 waiting.
BoardLinePass boardLinePass(const QJsonArray &lines, const QString *shown)
{
    BoardLinePass pass;
    const QLatin1String statusKey("line_status");
    for (const QJsonValueConstRef value : lines) {
        const QJsonObject line = value.toObject();
        const QString status = valueText(line.value(statusKey));
        const bool given = status == QLatin1String("given");
        const bool pending = !given && status == QLatin1String("pending");
        // A bool adds 1 or 0. A line in some other state adds to neither count and is never shown.
        pass.counts.given += given;
        pass.counts.waiting += pending;
        if (shown && (given || pending) && status == *shown)
            pass.shown.append(line);
    }
    return pass;
}

} // namespace

// ---- A board's group

CounterGroup::CounterGroup(QJsonObject group) : table(std::move(group)), id(table.value(QLatin1String("tab_id"))) {}

QString CounterGroup::tabId() const { return valueText(id); }

// Looks among the worked-out values first and in the table last, so the stored table never has to
// be rewritten. If the table stores a balance of 500 and the payment worked out 300, this gives
// 300. A key found nowhere comes back undefined.
QJsonValue CounterGroup::value(QLatin1String key) const
{
    // Kept apart from the table because a stored table has its id under "id", while a board's
    // group has it under "tab_id".
    if (key == QLatin1String("tab_id"))
        return id;
    if (lines && key == QLatin1String("lines"))
        return *lines;
    if (payment) {
        // An amount paid the table already stores as this number reads the same.
        if (key == QLatin1String("payment_status"))
            return payment->status;
        if (key == QLatin1String("amount_paid"))
            return payment->paid;
        if (key == QLatin1String("balance"))
            return payment->balance;
    }
    if (counts) {
        const bool given = key == QLatin1String("given_count");
        if (given || key == QLatin1String("waiting_count")) {
            // The other way round from the payment: a count the table carries itself wins, and the
            // worked-out one only fills a gap.
            const QJsonValue own = table.value(key);
            if (!own.isNull() && !own.isUndefined())
                return own;
            return given ? counts->given : counts->waiting;
        }
    }
    if (received) {
        if (key == QLatin1String("amount_received_in_period"))
            return *received;
        // Goes with the received sum: a group that carries one names "You" whatever the table
        // stores.
        if (key == QLatin1String("received_by"))
            return QStringLiteral("You");
    }
    return table.value(key);
}

// The temporary Latin-1 bytes live until the call has returned, and the result keeps no view of
// them.
QJsonValue CounterGroup::value(const QString &key) const { return value(QLatin1String(key.toLatin1())); }

// Compares the parts and not what value() gives, so two groups that read alike but hold a value in
// different places count as different.
bool operator==(const CounterGroup &a, const CounterGroup &b)
{
    const auto samePayment = [](const std::optional<ServiceTabPayment> &x, const std::optional<ServiceTabPayment> &y) {
        // With one side missing this is false, with both missing true.
        if (!x || !y)
            return !x == !y;
        return x->status == y->status && x->paid == y->paid && x->balance == y->balance && x->paidAsStored == y->paidAsStored;
    };
    const auto sameCounts = [](const std::optional<ServiceTabLineCounts> &x, const std::optional<ServiceTabLineCounts> &y) {
        if (!x || !y)
            return !x == !y;
        return x->given == y->given && x->waiting == y->waiting;
    };
    // The short parts are compared first, so a difference there saves walking the lines and the
    // table.
    return a.id == b.id && a.received == b.received && samePayment(a.payment, b.payment)
        && sameCounts(a.counts, b.counts) && a.lines == b.lines && a.table == b.table;
}

QList<CounterGroup> counterGroupsOf(const QList<QJsonObject> &groups)
{
    QList<CounterGroup> list;
    list.reserve(groups.size());
    // Such a group carries nothing worked out, so value() passes on what the record holds.
    for (const QJsonObject &group : groups)
        list.append(CounterGroup(group));
    return list;
}

// ---- Loading

QueryParams counterBoardQuery(const Clock &clock, const QString &board, const CounterPeriod &period,
                              const std::optional<QString> &waiter)
{
    QueryParams query{{QStringLiteral("board"), board}};
    for (const auto &entry : periodQuery(clock, period.period, period.customStart, period.customEnd))
        query.push_back(entry);
    // The waiter narrows the Unpaid board only; for another board a chosen waiter is left out of
    // the query.
    if (board == kUnpaidBoard && waiter && !waiter->isEmpty())
        query.push_back({QStringLiteral("attendant_user_id"), *waiter});
    return query;
}

QueryParams resolvedBoardQuery(const Clock &clock, const CounterPeriod &period)
{
    return counterBoardQuery(clock, QStringLiteral("resolved"), period, std::nullopt);
}

// Not found, method not allowed and unprocessable content. Other failures, such as 401 or 500, say
// nothing about whether the board exists.
bool counterBoardMissingStatus(int status) { return status == 404 || status == 405 || status == 422; }

// A line held by several tables is listed once, at its first place. The set answers "seen before"
// quickly while the list keeps the order.
QStringList counterLineIds(const QList<CounterGroup> &groups)
{
    QStringList ids;
    QSet<QString> seen;
    for (const CounterGroup &group : groups) {
        for (const QString &id : groupLineIds(group)) {
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
    }
    return ids;
}

// In the order of the lines, with repeats kept; counterLineIds is the one that drops them.
QStringList groupLineIds(const CounterGroup &group)
{
    QStringList ids;
    for (const QJsonObject &line : tabRows(group.value(QLatin1String("lines")))) {
        const QString id = textAt(line, "id");
        if (usableId(id))
            ids.append(id);
    }
    return ids;
}

// Counts entries, so an unknown id listed twice counts twice. With a, b, c against a known a the
// answer is 2.
int newLineCount(const QStringList &ids, const QSet<QString> &known)
{
    return static_cast<int>(std::count_if(ids.cbegin(), ids.cend(), [&known](const QString &id) { return !known.contains(id); }));
}

QString newRequestText(int count, const QString &language)
{
    return trCount(language, QStringLiteral("counter_new_request"), count);
}

QList<CounterGroup> offlineCounterBoard(const Clock &clock, const QString &board, const CounterPeriod &period,
                                       const std::optional<QString> &waiter, const QList<QJsonObject> &localTabs)
{
    // The period's bounds are taken once and every table's time is compared
    // with them as a number; a table is read only as far as its board needs
    // to decide on it. A table the board keeps is shared as it is stored,
    // with what the board worked out beside it.
    const qint64 nowMs = clock.now().toMSecsSinceEpoch();
    const PeriodBounds bounds = periodBounds(clock, period.period, period.customStart, period.customEnd);
    const bool waiterChosen = waiter && !waiter->isEmpty();
    const bool waitingBoard = board == kWaitingBoard;
    const bool unpaidBoard = board == kUnpaidBoard;
    // Each name that is neither Waiting nor Unpaid is handled as the Paid board, "resolved"
    // included.
    const bool paidBoard = !waitingBoard && !unpaidBoard;
    const QString pendingStatus = QStringLiteral("pending");
    const QString givenStatus = QStringLiteral("given");
    // Points at the two texts above, which live as long as the function. Null means the Paid
    // board, where lines are not picked by state.
    const QString *shownStatus = waitingBoard ? &pendingStatus : unpaidBoard ? &givenStatus : nullptr;
    // Uses created_at only when updated_at is empty, not when it is unreadable. A time that cannot
    // be read counts as now, so the table shows in a period that includes the present.
    const auto changedInPeriod = [&](const QJsonObject &tab) {
        QString timeText = textAt(tab, "updated_at");
        if (timeText.isEmpty())
            timeText = textAt(tab, "created_at");
        return bounds.contains(storedInstantMs(timeText).value_or(nowMs));
    };

    QList<CounterGroup> groups;
    for (const QJsonObject &tab : localTabs) {
        // A table is read as normalizeServiceTabLocal leaves it. Lines that
        // are not a list of records fail here, whichever board is asked.
        const QJsonValue storedLines = tab.value(QLatin1String("lines"));
        // Nothing here catches the error, so one malformed table ends the whole board and not just
        // its own row.
        const QJsonArray lines = checkedBoardLines(storedLines);
        // The Paid board shows closed tables too: only the others read the state.
        if (!paidBoard) {
            const QJsonValue statusValue = tab.value(QLatin1String("status"));
            // A table with no status key counts as open.
            if (!statusValue.isUndefined() && valueText(statusValue) != QLatin1String("open"))
                continue;
        }

        std::optional<ServiceTabPayment> payment;
        double received = 0;
        if (waitingBoard) {
            if (!changedInPeriod(tab))
                continue;
        } else if (unpaidBoard) {
            // The period is not looked at on this board: a table stays for as long as something is
            // owed, however old it is.
            payment = serviceTabPayment(tab);
            // Written as "not above zero" so that a balance that is not a number is dropped too.
            if (!(payment->balance > 0) || payment->status == QLatin1String("paid"))
                continue;
            if (waiterChosen && textAt(tab, "attendant_user_id") != *waiter)
                continue;
        } else {
            payment = serviceTabPayment(tab);
            const bool unpaid = payment->status == QLatin1String("unpaid");
            bool anyInPeriod = false;
            for (const QJsonObject &paymentRow : tabRows(tab.value(QLatin1String("payments")))) {
                const std::optional<qint64> at = storedInstantMs(textAt(paymentRow, "created_at"));
                // A payment whose time cannot be read is counted unless the table is unpaid.
                const bool counts = at ? bounds.contains(*at) : !unpaid;
                if (!counts)
                    continue;
                anyInPeriod = true;
                received += parseAmount(paymentRow.value(QLatin1String("amount")));
            }
            // Without a payment in the period, a table stays only if something is paid on it and
            // it changed in the period.
            if (!anyInPeriod && (unpaid || !changedInPeriod(tab)))
                continue;
            // Falls back to all that was paid when no sum came from the payments. With 300 paid in
            // the period and 200 before it, received is 300; with no payments listed and 500 paid,
            // it is 500.
            if (!(received > 0))
                received = payment->paid;
        }

        // The Waiting and Unpaid boards keep the lines they show; the Paid
        // board every line, the stored list as it is (a missing one: none).
        BoardLinePass pass = boardLinePass(lines, shownStatus);
        // A table with nothing in the board's state is dropped, so one that owes money but has
        // only pending lines is not on the Unpaid board.
        if (shownStatus && pass.shown.isEmpty())
            continue;
        CounterGroup group;
        group.table = tab;
        group.id = tab.value(QLatin1String("id"));
        // On the Paid board a stored list needs no copy: lines stays unset and value() reads it
        // from the table. Only a missing list is replaced, by an empty one.
        if (shownStatus)
            group.lines = std::move(pass.shown);
        else if (!storedLines.isArray())
            group.lines = QJsonArray();
        // The Waiting board has not needed the payment until now, so it is worked out only for the
        // tables that are kept.
        group.payment = payment ? std::move(*payment) : serviceTabPayment(tab);
        group.counts = pass.counts;
        // Set on this board alone: its presence is what makes the card show a received line.
        if (paidBoard)
            group.received = received;
        groups.append(std::move(group));
    }
    return groups;
}

QList<QJsonObject> counterWaitersOf(const QList<CounterGroup> &groups)
{
    // Counted in plain records, each with its last group, whose name is the
    // only one read; the chips' maps are written once at the end.
    struct WaiterCount {
        QString id;
        QString name;
        int count = 0;
        qsizetype lastGroup = 0;
    };
    QList<WaiterCount> waiters;
    // Holds places in the list and not pointers, because the list may move in memory as it grows.
    QHash<QString, qsizetype> indexById;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString id = textAt(groups.at(i), "attendant_user_id");
        if (id.isEmpty())
            continue;
        // The first group of a waiter makes the entry with a count of 0, and the shared step below
        // counts that group like the later ones.
        auto found = indexById.constFind(id);
        if (found == indexById.cend()) {
            found = indexById.insert(id, waiters.size());
            waiters.append({id, QString(), 0, i});
        }
        WaiterCount &waiter = waiters[*found];
        ++waiter.count;
        waiter.lastGroup = i;
    }
    for (WaiterCount &waiter : waiters) {
        // The last group decides the name: if it has none, the waiter reads "Attendant" even when
        // an earlier group had one.
        const QString name = textAt(groups.at(waiter.lastGroup), "attendant_name");
        waiter.name = name.isEmpty() ? QStringLiteral("Attendant") : name;
    }
    // Waiters with equal names stay in the order they were first seen. The comparison goes by
    // character code, so capitals sort before small letters.
    std::stable_sort(waiters.begin(), waiters.end(), [](const WaiterCount &a, const WaiterCount &b) { return a.name < b.name; });
    QList<QJsonObject> list;
    list.reserve(waiters.size());
    for (const WaiterCount &waiter : std::as_const(waiters)) {
        list.append(QJsonObject{{QStringLiteral("name"), waiter.name},
                                {QStringLiteral("unpaid_count"), waiter.count},
                                {QStringLiteral("user_id"), waiter.id}});
    }
    return list;
}

// ---- A table's card

CounterAction counterHeaderAction(const QString &board, const CounterGroup &group)
{
    // An intent that is missing or not known here ends in the board's plain action: ProvideAll on
    // Waiting, AcceptPayment on Unpaid.
    const QString intent = textAt(group, "payment_intent");
    if (board == kWaitingBoard)
        return intent == QLatin1String("cash") ? CounterAction::ProvideAndTakePayment : CounterAction::ProvideAll;
    if (board == kUnpaidBoard)
        return intent == QLatin1String("ready_to_pay") ? CounterAction::AcceptPaid : CounterAction::AcceptPayment;
    return CounterAction::Open;
}

QString counterActionLabel(CounterAction action, const QString &openLabel, const QString &language)
{
    switch (action) {
    case CounterAction::ProvideAndTakePayment:
        return kivo::tr(language, QStringLiteral("counter_provide_and_take_payment"));
    case CounterAction::ProvideAll:
        return kivo::tr(language, QStringLiteral("counter_provide_all"));
    case CounterAction::AcceptPaid:
        return kivo::tr(language, QStringLiteral("counter_accept_paid"));
    case CounterAction::AcceptPayment:
        return kivo::tr(language, QStringLiteral("accept_payment"));
    // Open leaves the switch for the caller's label. With no default case, a compiler can warn
    // when a new action has no label.
    case CounterAction::Open:
        break;
    }
    return openLabel;
}

QList<CounterChip> counterGroupChips(const CounterGroup &group, const QString &language)
{
    QList<CounterChip> chips;
    const QJsonValue statusValue = group.value(QLatin1String("payment_status"));
    // A group without a payment status counts as unpaid, so the status chip is always there and
    // always first.
    const QString status = statusValue.isUndefined() || statusValue.isNull() ? QStringLiteral("unpaid") : valueText(statusValue);
    chips.append({QStringLiteral("status"), paymentStatusText(status, language), paymentStatusColor(status)});

    const QString intent = textAt(group, "payment_intent");
    // A label stored with the table goes before the text made from the intent, which is used only
    // when the label comes out empty.
    QString intentText = shownStoredText(language, textAt(group, "payment_intent_label").trimmed());
    if (intentText.isEmpty())
        intentText = paymentIntentText(intent, language);
    // "Not paid" beside "Unpaid" says one thing twice.
    const bool saysTheStatus = intent == QLatin1String("pay_later") && status == QLatin1String("unpaid");
    if (!intentText.isEmpty() && !saysTheStatus) {
        const bool settled = intent == QLatin1String("ready_to_pay") || intent == QLatin1String("cash");
        chips.append({QStringLiteral("intent"), intentText, settled ? theme::tabIntentSettled : theme::tabIntentLater});
    }

    QString method = textAt(group, "payment_method").trimmed();
    // The last payment's method is used only when the table lacks the key altogether. A key that
    // is there but blank means no method chip.
    if (!group.table.contains(QLatin1String("payment_method"))) {
        const QList<QJsonObject> payments = tabRows(group.value(QLatin1String("payments")));
        if (!payments.isEmpty())
            method = textAt(payments.last(), "payment_method").trimmed();
    }
    if (!method.isEmpty())
        chips.append({QStringLiteral("method"), paymentMethodText(language, method), theme::tabPaymentMethod});
    return chips;
}

QString counterWaiterLine(const CounterGroup &group, const QString &language)
{
    QString name = shownStoredText(language, textAt(group, "attendant_name"));
    if (name.isEmpty())
        name = QStringLiteral("—");
    QString text = kivo::tr(language, QStringLiteral("waiter_named"), {{QStringLiteral("name"), name}});
    // Anything but a list is passed over, and so are blank names. Bar and Kitchen are added as "
    // ·  Bar, Kitchen".
    const QJsonValue departments = group.value(QLatin1String("departments"));
    if (departments.isArray()) {
        QStringList names;
        for (const QJsonValue &value : departments.toArray()) {
            const QString department = valueText(value);
            if (!department.isEmpty())
                names.append(department);
        }
        if (!names.isEmpty())
            text += QStringLiteral("  ·  ") + names.join(QStringLiteral(", "));
    }
    return text;
}

std::optional<QString> counterReceivedLine(const CounterGroup &group, const QString &currency, const QString &language)
{
    const QJsonValue amount = group.value(QLatin1String("amount_received_in_period"));
    // Only a missing amount leaves the line out; a received sum of 0 still shows.
    if (amount.isUndefined() || amount.isNull())
        return std::nullopt;
    QString text = kivo::tr(language, QStringLiteral("counter_received_amount"),
                            {{QStringLiteral("amount"), formatMoney(currency, parseAmount(amount))}});
    const QString by = textAt(group, "received_by");
    if (!by.isEmpty())
        text += QStringLiteral("  ·  ") + shownStoredText(language, by);
    return text;
}

std::optional<QString> counterBalanceLine(const CounterGroup &group, const QString &currency, const QString &language)
{
    const QJsonValue balance = group.value(QLatin1String("balance"));
    // As with the received sum, a balance of 0 still gives a line.
    if (balance.isUndefined() || balance.isNull())
        return std::nullopt;
    return kivo::tr(language, QStringLiteral("counter_balance_and_paid"),
                    {{QStringLiteral("balance"), formatMoney(currency, parseAmount(balance))},
                     {QStringLiteral("paid"), formatMoney(currency, parseAmount(group.value(QLatin1String("amount_paid"))))}});
}

QString counterLineSubtitle(const QJsonObject &line, const QString &currency, const QString &language)
{
    QString text = formatMoney(currency, parseAmount(line.value(QStringLiteral("line_total"))));
    // The station is left out together with its separator, so a line without one reads total, then
    // status.
    const QString station = textAt(line, "target_counter_name");
    if (!station.isEmpty())
        text += QStringLiteral("  ·  ") + station;
    return text + QStringLiteral("  ·  ") + lineStatusText(textAt(line, "line_status"), language);
}

QString counterEmptyText(const QString &board, bool waiterChosen, const QString &language)
{
    if (board == kWaitingBoard)
        return kivo::tr(language, QStringLiteral("counter_empty_waiting"));
    if (board == kPaidBoard)
        return kivo::tr(language, QStringLiteral("counter_empty_paid"));
    // Both remaining texts serve the Unpaid board; the chosen waiter makes no difference on the
    // other two.
    if (waiterChosen)
        return kivo::tr(language, QStringLiteral("counter_empty_unpaid_for_waiter"));
    return kivo::tr(language, QStringLiteral("counter_empty_unpaid"));
}

QString counterWaiterChipText(const QJsonObject &waiter, const QString &language)
{
    // Reads the keys that counterWaitersOf writes, so a renamed key has to change in both.
    return shownStoredText(language, textAt(waiter, "name")) + QStringLiteral(" (") + QString::number(tabCount(waiter.value(QStringLiteral("unpaid_count"))))
        + QStringLiteral(")");
}

// ---- The payment dialog

std::optional<double> counterAmount(const QString &text)
{
    QString cleaned = text;
    // Commas are taken as thousands separators and never as a decimal sign: "1,250.50" gives
    // 1250.5, and "1,5" gives 15.
    cleaned.remove(QLatin1Char(','));
    cleaned = cleaned.trimmed();
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString counterBalanceText(double balance)
{
    // With nothing owed the field starts empty instead of showing a zero or negative amount.
    return balance > 0 ? moneyInputText(balance) : QString();
}

bool fullAmountChipSelected(bool leaveUnpaid, const QString &amountText, double balance)
{
    // The 0.001 allows for rounding in doubles: for a balance of 100, "99.9995" counts as full.
    // Text that is not a number becomes -1, which does not reach a balance of zero or more.
    return !leaveUnpaid && counterAmount(amountText).value_or(-1) >= balance - 0.001;
}

bool keyInChipSelected(bool leaveUnpaid, const QString &amountText, double balance)
{
    // Text that is not a number becomes the balance itself, which is not below it. So for a
    // balance of 100, "60" selects this chip, "100" the other one, and an empty field neither.
    return !leaveUnpaid && counterAmount(amountText).value_or(balance) < balance - 0.001;
}

QString keyInTappedText(const QString &amountText, double balance)
{
    // A full amount is cleared to make room for typing, while a part amount is kept: for a balance
    // of 100, "100" becomes empty and "40" stays.
    return counterAmount(amountText).value_or(0) >= balance ? QString() : amountText;
}

bool settlesBalance(double balance, double amount) { return balance <= amount + 0.001; }

QJsonObject counterApproveBody(const std::optional<QStringList> &lineIds, bool leaveUnpaid, double amount,
                               const QString &paymentMethod, double balance)
{
    QJsonObject body;
    // A missing list leaves the key out, while an empty list is sent as an empty array, so the two
    // stay distinct.
    if (lineIds)
        body.insert(QStringLiteral("line_ids"), QJsonArray::fromStringList(*lineIds));
    // Leaving the table unpaid, or an amount of 0 or less, sends no payment fields at all. For a
    // balance of 100, an amount of 40 sends the amount and method, and 100 adds take_full_balance.
    if (!leaveUnpaid && amount > 0) {
        body.insert(QStringLiteral("amount"), amount);
        body.insert(QStringLiteral("payment_method"), paymentMethod);
        if (settlesBalance(balance, amount))
            body.insert(QStringLiteral("take_full_balance"), true);
    }
    return body;
}

// ---- Giving lines on the device

// ---- Counter stations

QString teamMemberId(const QJsonObject &member)
{
    // Some records have the person under user_id and some only under id. user_id has to win, since
    // a record with both would otherwise give the wrong one of the two.
    const QString userId = textAt(member, "user_id");
    return userId.isEmpty() ? textAt(member, "id") : userId;
}

bool counterStationActive(const QJsonObject &counter)
{
    const QJsonValue active = counter.value(QStringLiteral("is_active"));
    // Only a real false makes a station inactive; a missing, null or text value leaves it active.
    return !(active.isBool() && !active.toBool());
}

QString counterStationSubtitle(const QJsonObject &counter, const QString &language)
{
    // An inactive station shows this one word and leaves its people out.
    if (!counterStationActive(counter))
        return kivo::tr(language, QStringLiteral("inactive"));
    const auto names = [&counter](const char *key) {
        QStringList list;
        for (const QJsonValue &value : counter.value(QLatin1String(key)).toArray())
            list.append(textAt(value.toObject(), "full_name"));
        return list;
    };
    const QStringList staff = names("assigned_users");
    const QStringList waiters = names("assigned_attendants");
    // An empty list has a meaning of its own, all staff here and any attendant below, so it gets
    // its own sentence and not a list of no names.
    const QString first = staff.isEmpty()
        ? kivo::tr(language, QStringLiteral("counter_staff_all"))
        : kivo::tr(language, QStringLiteral("counter_staff_named"), {{QStringLiteral("names"), staff.join(QStringLiteral(", "))}});
    const QString second = waiters.isEmpty()
        ? kivo::tr(language, QStringLiteral("counter_attendants_any"))
        : kivo::tr(language, QStringLiteral("counter_attendants_named"), {{QStringLiteral("names"), waiters.join(QStringLiteral(", "))}});
    return first + QLatin1Char('\n') + second;
}

// A person is staff or waiter, not both: turning one on takes the id off the other list. Turning
// it off does not put the id back there.
void CounterStationDraft::setStaff(const QString &id, bool on)
{
    if (on) {
        if (!staffIds.contains(id))
            staffIds.append(id);
        waiterIds.removeAll(id);
    } else {
        staffIds.removeAll(id);
    }
}

// The mirror of setStaff; the two have to change together to keep the lists apart.
void CounterStationDraft::setWaiter(const QString &id, bool on)
{
    if (on) {
        if (!waiterIds.contains(id))
            waiterIds.append(id);
        staffIds.removeAll(id);
    } else {
        waiterIds.removeAll(id);
    }
}

std::optional<QJsonObject> CounterStationDraft::body() const
{
    const QString trimmed = name.trimmed();
    // A name of spaces only counts as missing, and the caller gets no body to send.
    if (trimmed.isEmpty())
        return std::nullopt;
    // The four fields go in every time, empty lists included, so removing the last person is sent
    // as an empty array.
    return QJsonObject{{QStringLiteral("name"), trimmed},
                       {QStringLiteral("is_active"), active},
                       {QStringLiteral("assigned_user_ids"), QJsonArray::fromStringList(staffIds)},
                       {QStringLiteral("assigned_attendant_ids"), QJsonArray::fromStringList(waiterIds)}};
}

CounterStationDraft counterStationDraft(const std::optional<QJsonObject> &counter)
{
    CounterStationDraft draft;
    // No counter means a new station, which starts from the draft's own defaults.
    if (!counter)
        return draft;
    draft.name = textAt(*counter, "name");
    draft.active = counterStationActive(*counter);
    const auto ids = [&counter](const char *key) {
        QStringList list;
        for (const QJsonValue &value : counter->value(QLatin1String(key)).toArray())
            list.append(valueText(value));
        return list;
    };
    // Read from the same keys that body() writes, so an unchanged draft sends back the people it
    // was opened with.
    draft.staffIds = ids("assigned_user_ids");
    draft.waiterIds = ids("assigned_attendant_ids");
    return draft;
}

} // namespace kivo
