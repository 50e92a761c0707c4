#include "features/tabs/CounterBoardRules.h"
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

bool usableId(const QString &id) { return !id.isEmpty() && id != kNull; }

// A stored ISO-8601 time as it was written (no conversion to local time:
// only its instant is compared); invalid when it does not parse.
QDateTime storedTime(const QString &text)
{
    // The form the device and the server write ("2026-03-04T15:00:00.000Z",
    // with or without the milliseconds) is read field by field; anything
    // else goes through Qt's reader.
    if ((text.size() == 24 || text.size() == 20) && text.at(10) == QLatin1Char('T') && text.endsWith(QLatin1Char('Z'))) {
        if (const std::optional<IsoStamp> stamp = parseIsoStamp(text))
            return stamp->toDateTime();
    }
    if (text.trimmed().isEmpty())
        return {};
    return QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
}

QJsonArray linesWithStatus(const QList<QJsonObject> &lines, const QString &status)
{
    QJsonArray kept;
    for (const QJsonObject &line : lines) {
        if (textAt(line, "line_status") == status)
            kept.append(line);
    }
    return kept;
}

} // namespace

// ---- Loading

QueryParams counterBoardQuery(const Clock &clock, const QString &board, const CounterPeriod &period,
                              const std::optional<QString> &waiter)
{
    QueryParams query{{QStringLiteral("board"), board}};
    for (const auto &entry : periodQuery(clock, period.period, period.customStart, period.customEnd))
        query.push_back(entry);
    if (board == kUnpaidBoard && waiter && !waiter->isEmpty())
        query.push_back({QStringLiteral("attendant_user_id"), *waiter});
    return query;
}

QueryParams resolvedBoardQuery(const Clock &clock, const CounterPeriod &period)
{
    return counterBoardQuery(clock, QStringLiteral("resolved"), period, std::nullopt);
}

bool counterBoardMissingStatus(int status) { return status == 404 || status == 405 || status == 422; }

QStringList counterLineIds(const QList<QJsonObject> &groups)
{
    QStringList ids;
    QSet<QString> seen;
    for (const QJsonObject &group : groups) {
        for (const QString &id : groupLineIds(group)) {
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
    }
    return ids;
}

QStringList groupLineIds(const QJsonObject &group)
{
    QStringList ids;
    for (const QJsonObject &line : tabRows(group.value(QStringLiteral("lines")))) {
        const QString id = textAt(line, "id");
        if (usableId(id))
            ids.append(id);
    }
    return ids;
}

int newLineCount(const QStringList &ids, const QSet<QString> &known)
{
    return static_cast<int>(std::count_if(ids.cbegin(), ids.cend(), [&known](const QString &id) { return !known.contains(id); }));
}

QString newRequestText(int count, const QString &language)
{
    if (count == 1)
        return kivo::tr(language, QStringLiteral("counter_new_request_one"));
    return kivo::tr(language, QStringLiteral("counter_new_request_many"), {{QStringLiteral("count"), QString::number(count)}});
}

QList<QJsonObject> offlineCounterBoard(const Clock &clock, const QString &board, const CounterPeriod &period,
                                       const std::optional<QString> &waiter, const QList<QJsonObject> &localTabs)
{
    const QDateTime now = clock.now();
    const PeriodBounds bounds = periodBounds(clock, period.period, period.customStart, period.customEnd);
    const bool waiterChosen = waiter && !waiter->isEmpty();
    QList<QJsonObject> groups;
    for (const QJsonObject &tab : localTabs) {
        // A table is read as normalizeServiceTabLocal leaves it, but only the
        // tables a board keeps are copied: the figures the boards filter on
        // are worked out from the stored table. Lines that are not a list of
        // records still fail here, whichever board is asked.
        const QJsonValue storedLines = tab.value(QStringLiteral("lines"));
        const QList<QJsonObject> lines = strictRows(storedLines);
        const QString status = tab.contains(QStringLiteral("status")) ? textAt(tab, "status") : QStringLiteral("open");
        if (status != QLatin1String("open") && board != kPaidBoard)
            continue;
        QString timeText = textAt(tab, "updated_at");
        if (timeText.isEmpty())
            timeText = textAt(tab, "created_at");
        QDateTime changed = storedTime(timeText);
        if (!changed.isValid())
            changed = now;
        const bool inPeriod = bounds.contains(changed);
        const ServiceTabPayment payment = serviceTabPayment(tab);
        const QString &paymentStatus = payment.status;

        QJsonArray shownLines;
        double received = 0;
        if (board == kWaitingBoard) {
            if (!inPeriod)
                continue;
            shownLines = linesWithStatus(lines, QStringLiteral("pending"));
            if (shownLines.isEmpty())
                continue;
        } else if (board == kUnpaidBoard) {
            if (!(payment.balance > 0) || paymentStatus == QLatin1String("paid"))
                continue;
            if (waiterChosen && textAt(tab, "attendant_user_id") != *waiter)
                continue;
            shownLines = linesWithStatus(lines, QStringLiteral("given"));
            if (shownLines.isEmpty())
                continue;
        } else {
            bool anyInPeriod = false;
            for (const QJsonObject &paymentRow : tabRows(tab.value(QStringLiteral("payments")))) {
                const QDateTime at = storedTime(textAt(paymentRow, "created_at"));
                const bool counts = at.isValid() ? bounds.contains(at) : paymentStatus != QLatin1String("unpaid");
                if (!counts)
                    continue;
                anyInPeriod = true;
                received += parseAmount(paymentRow.value(QStringLiteral("amount")));
            }
            if (!anyInPeriod && (paymentStatus == QLatin1String("unpaid") || !inPeriod))
                continue;
            if (!(received > 0))
                received = payment.paid;
            // The Paid board shows every line, as the normalised table has them.
        }

        // The Waiting and Unpaid boards keep the lines they show; the Paid
        // board every line, the stored list as it is (strictRows found each
        // a record, so it equals the list made anew from them).
        const std::optional<QJsonArray> keptLines = board != kPaidBoard ? std::optional(shownLines)
            : storedLines.isArray()                                     ? std::optional(storedLines.toArray())
                                                                        : std::nullopt;
        QJsonObject group = normalizedServiceTab(tab, lines, payment, keptLines);
        group.insert(QStringLiteral("tab_id"), tab.value(QStringLiteral("id")));
        if (board == kPaidBoard) {
            group.insert(QStringLiteral("amount_received_in_period"), received);
            group.insert(QStringLiteral("received_by"), QStringLiteral("You"));
        }
        groups.append(group);
    }
    return groups;
}

QList<QJsonObject> counterWaitersOf(const QList<QJsonObject> &groups)
{
    QStringList order;
    QHash<QString, QJsonObject> waiters;
    for (const QJsonObject &group : groups) {
        const QString id = textAt(group, "attendant_user_id");
        if (id.isEmpty())
            continue;
        if (!waiters.contains(id)) {
            order.append(id);
            waiters.insert(id, QJsonObject{{QStringLiteral("user_id"), id}, {QStringLiteral("unpaid_count"), 0}});
        }
        QJsonObject &waiter = waiters[id];
        waiter.insert(QStringLiteral("unpaid_count"), waiter.value(QStringLiteral("unpaid_count")).toInt() + 1);
        const QString name = textAt(group, "attendant_name");
        waiter.insert(QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Attendant") : name);
    }
    QList<QJsonObject> list;
    for (const QString &id : order)
        list.append(waiters.value(id));
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return textAt(a, "name") < textAt(b, "name");
    });
    return list;
}

// ---- A table's card

CounterAction counterHeaderAction(const QString &board, const QJsonObject &group)
{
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
    case CounterAction::Open:
        break;
    }
    return openLabel;
}

QList<CounterChip> counterGroupChips(const QJsonObject &group, const QString &language)
{
    QList<CounterChip> chips;
    const QString status = tabPaymentStatus(group);
    chips.append({QStringLiteral("status"), paymentStatusText(status, language), paymentStatusColor(status)});

    const QString intent = textAt(group, "payment_intent");
    QString intentText = shownStoredText(language, textAt(group, "payment_intent_label").trimmed());
    if (intentText.isEmpty())
        intentText = paymentIntentText(intent, language);
    if (!intentText.isEmpty()) {
        const bool settled = intent == QLatin1String("ready_to_pay") || intent == QLatin1String("cash");
        chips.append({QStringLiteral("intent"), intentText, settled ? theme::tabIntentSettled : theme::tabIntentLater});
    }

    QString method = textAt(group, "payment_method").trimmed();
    if (!group.contains(QStringLiteral("payment_method"))) {
        const QList<QJsonObject> payments = tabRows(group.value(QStringLiteral("payments")));
        if (!payments.isEmpty())
            method = textAt(payments.last(), "payment_method").trimmed();
    }
    if (!method.isEmpty())
        chips.append({QStringLiteral("method"), displayPaymentMethod(method), theme::tabPaymentMethod});
    return chips;
}

QString counterWaiterLine(const QJsonObject &group, const QString &language)
{
    QString name = shownStoredText(language, textAt(group, "attendant_name"));
    if (name.isEmpty())
        name = QStringLiteral("—");
    QString text = kivo::tr(language, QStringLiteral("waiter_named"), {{QStringLiteral("name"), name}});
    const QJsonValue departments = group.value(QStringLiteral("departments"));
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

std::optional<QString> counterReceivedLine(const QJsonObject &group, const QString &currency, const QString &language)
{
    const QJsonValue amount = group.value(QStringLiteral("amount_received_in_period"));
    if (amount.isUndefined() || amount.isNull())
        return std::nullopt;
    QString text = kivo::tr(language, QStringLiteral("counter_received_amount"),
                            {{QStringLiteral("amount"), formatMoney(currency, parseAmount(amount))}});
    const QString by = textAt(group, "received_by");
    if (!by.isEmpty())
        text += QStringLiteral("  ·  ") + shownStoredText(language, by);
    return text;
}

std::optional<QString> counterBalanceLine(const QJsonObject &group, const QString &currency, const QString &language)
{
    const QJsonValue balance = group.value(QStringLiteral("balance"));
    if (balance.isUndefined() || balance.isNull())
        return std::nullopt;
    return kivo::tr(language, QStringLiteral("counter_balance_and_paid"),
                    {{QStringLiteral("balance"), formatMoney(currency, parseAmount(balance))},
                     {QStringLiteral("paid"), formatMoney(currency, parseAmount(group.value(QStringLiteral("amount_paid"))))}});
}

QString counterLineSubtitle(const QJsonObject &line, const QString &currency, const QString &language)
{
    QString text = formatMoney(currency, parseAmount(line.value(QStringLiteral("line_total"))));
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
    if (waiterChosen)
        return kivo::tr(language, QStringLiteral("counter_empty_unpaid_for_waiter"));
    return kivo::tr(language, QStringLiteral("counter_empty_unpaid"));
}

QString counterWaiterChipText(const QJsonObject &waiter, const QString &language)
{
    return shownStoredText(language, textAt(waiter, "name")) + QStringLiteral(" (") + QString::number(tabCount(waiter.value(QStringLiteral("unpaid_count"))))
        + QStringLiteral(")");
}

// ---- The payment dialog

std::optional<double> counterAmount(const QString &text)
{
    QString cleaned = text;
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
    return balance > 0 ? moneyInputText(balance) : QString();
}

bool fullAmountChipSelected(bool leaveUnpaid, const QString &amountText, double balance)
{
    return !leaveUnpaid && counterAmount(amountText).value_or(-1) >= balance - 0.001;
}

bool keyInChipSelected(bool leaveUnpaid, const QString &amountText, double balance)
{
    return !leaveUnpaid && counterAmount(amountText).value_or(balance) < balance - 0.001;
}

QString keyInTappedText(const QString &amountText, double balance)
{
    return counterAmount(amountText).value_or(0) >= balance ? QString() : amountText;
}

bool settlesBalance(double balance, double amount) { return balance <= amount + 0.001; }

QJsonObject counterApproveBody(const std::optional<QStringList> &lineIds, bool leaveUnpaid, double amount,
                               const QString &paymentMethod, double balance)
{
    QJsonObject body;
    if (lineIds)
        body.insert(QStringLiteral("line_ids"), QJsonArray::fromStringList(*lineIds));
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
    const QString userId = textAt(member, "user_id");
    return userId.isEmpty() ? textAt(member, "id") : userId;
}

bool counterStationActive(const QJsonObject &counter)
{
    const QJsonValue active = counter.value(QStringLiteral("is_active"));
    return !(active.isBool() && !active.toBool());
}

QString counterStationSubtitle(const QJsonObject &counter, const QString &language)
{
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
    const QString first = staff.isEmpty()
        ? kivo::tr(language, QStringLiteral("counter_staff_all"))
        : kivo::tr(language, QStringLiteral("counter_staff_named"), {{QStringLiteral("names"), staff.join(QStringLiteral(", "))}});
    const QString second = waiters.isEmpty()
        ? kivo::tr(language, QStringLiteral("counter_attendants_any"))
        : kivo::tr(language, QStringLiteral("counter_attendants_named"), {{QStringLiteral("names"), waiters.join(QStringLiteral(", "))}});
    return first + QLatin1Char('\n') + second;
}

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
    if (trimmed.isEmpty())
        return std::nullopt;
    return QJsonObject{{QStringLiteral("name"), trimmed},
                       {QStringLiteral("is_active"), active},
                       {QStringLiteral("assigned_user_ids"), QJsonArray::fromStringList(staffIds)},
                       {QStringLiteral("assigned_attendant_ids"), QJsonArray::fromStringList(waiterIds)}};
}

CounterStationDraft counterStationDraft(const std::optional<QJsonObject> &counter)
{
    CounterStationDraft draft;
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
    draft.staffIds = ids("assigned_user_ids");
    draft.waiterIds = ids("assigned_attendant_ids");
    return draft;
}

} // namespace kivo
