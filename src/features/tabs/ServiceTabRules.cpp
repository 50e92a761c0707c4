/*
 * Holds the rules for reading a tab and its lines: texts and colours for statuses, who may change
 * what, the table list, and the JSON for opening a tab. The functions are plain and take all they
 * need as arguments, so a screen asks them and acts on the answer. tabPaymentStatus and
 * isTabLocked are the base of most permission checks, with isTabClosedToChanges adding cleared
 * tabs for the action bar. For the list, mergeTabRows can combine server and device rows, and
 * filterTabs then narrows them by period and payment before handing them to sortTabs.
 */
#include "features/tabs/ServiceTabRules.h"

#include "core/StoredText.h"
#include "core/TextLookup.h"

#include "core/Json.h"
#include "core/Money.h"
#include "core/Periods.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/Theme.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

const QString kPaid = QStringLiteral("paid");
const QString kCleared = QStringLiteral("cleared");
const QString kGiven = QStringLiteral("given");
const QString kPending = QStringLiteral("pending");
const QString kCancelled = QStringLiteral("cancelled");
const QString kSeparator = QStringLiteral("  ·  ");

QString lineStatus(const QJsonObject &line) { return valueText(line.value(QStringLiteral("line_status"))); }

LineDecision refused(const QString &language, const QString &key)
{
    return LineDecision{LineVerdict::Refused, kivo::tr(language, key)};
}
// Turns the action down without a text, for lines where there is nothing useful to tell the user.
LineDecision silent() { return LineDecision{LineVerdict::Silent, QString()}; }

const QString kLockedText = QStringLiteral("this_order_is_paid_and_locked");

} // namespace

// Amounts may arrive as JSON numbers or as text, and both end up as a finite number. Anything
// unreadable, NaN or infinite becomes 0, so callers can add and compare without checking.
double tabDecimal(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    bool ok = false;
    const double parsed = valueText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

int tabCount(const QJsonValue &value)
{
    bool ok = false;
    // toInt takes whole numbers only, so the text "3" gives 3 while "3.5" or "abc" gives 0.
    const int parsed = valueText(value).trimmed().toInt(&ok);
    return ok ? parsed : 0;
}

QList<QJsonObject> tabRows(const QJsonValue &value)
{
    return rowsOfListOrItems(value);
}

QString paymentStatusText(const QString &paymentStatus, const QString &language)
{
    // The comparison is exact, so a status in other letter case is not matched here and goes to
    // shownKnownValue at the end.
    if (paymentStatus == kPaid)
        return kivo::tr(language, QStringLiteral("paid"));
    if (paymentStatus == QLatin1String("partially_paid"))
        return kivo::tr(language, QStringLiteral("partially_paid"));
    if (paymentStatus == kCleared)
        return kivo::tr(language, QStringLiteral("tab_status_cleared"));
    if (paymentStatus == QLatin1String("unpaid"))
        return kivo::tr(language, QStringLiteral("unpaid"));
    return shownKnownValue(language, paymentStatus);
}

QColor paymentStatusColor(const QString &paymentStatus)
{
    if (paymentStatus == kPaid)
        return theme::tabPaid;
    if (paymentStatus == QLatin1String("partially_paid"))
        return theme::tabPartiallyPaid;
    if (paymentStatus == kCleared)
        return theme::tabCleared;
    // Unpaid is also the colour for a status that is not recognised.
    return theme::tabUnpaid;
}

QString paymentIntentText(const QString &paymentIntent, const QString &language)
{
    if (paymentIntent == QLatin1String("cash"))
        return kivo::tr(language, QStringLiteral("tab_intent_paid_now"));
    if (paymentIntent == QLatin1String("pay_later"))
        return kivo::tr(language, QStringLiteral("tab_intent_not_paid"));
    if (paymentIntent == QLatin1String("ready_to_pay"))
        return kivo::tr(language, QStringLiteral("tab_intent_ready_to_pay"));
    // An unknown intent gives empty text rather than a guess, unlike lineStatusText, which falls
    // back to pending.
    return QString();
}

QString lineStatusText(const QString &status, const QString &language)
{
    if (status == kGiven)
        return kivo::tr(language, QStringLiteral("tab_line_given"));
    if (status == kCancelled)
        return kivo::tr(language, QStringLiteral("cancelled"));
    return kivo::tr(language, QStringLiteral("tab_line_pending"));
}

QString tabPaymentStatus(const QJsonObject &tab)
{
    const QJsonValue v = tab.value(QStringLiteral("payment_status"));
    // A tab without a status counts as unpaid, so isTabLocked does not lock it on that ground. An
    // empty text is not replaced and comes back as it is.
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("unpaid");
    return valueText(v);
}

bool isTabLocked(const QJsonObject &tab)
{
    // Either sign is enough: the flag locks a tab whatever its payment status, and "paid" locks it
    // even when the flag is missing.
    return tab.value(QStringLiteral("is_locked")).toBool(false) || tabPaymentStatus(tab) == kPaid;
}

bool isTabClosedToChanges(const QJsonObject &tab)
{
    // Cleared is added here and not in isTabLocked, so the line rules, which ask isTabLocked, do
    // not treat "cleared" alone as a lock.
    return isTabLocked(tab) || tabPaymentStatus(tab) == kCleared;
}

LineDecision lineEditDecision(const QJsonObject &line, const QJsonObject &tab, bool counterMode, const QString &language)
{
    // The lock is tested before the line, so on a paid tab even a cancelled line answers with the
    // locked text instead of silence.
    if (isTabLocked(tab))
        return refused(language, kLockedText);
    const QString status = lineStatus(line);
    if (status == kCancelled)
        return silent();
    // The two modes split the lines between them: the counter works on given lines and the waiter
    // on pending ones, so no line can be edited from both sides at once.
    if (counterMode && status != kGiven)
        return refused(language, QStringLiteral("counter_can_only_edit_drinks_already_approved_given"));
    if (!counterMode && status != kPending)
        return refused(language, QStringLiteral("after_counter_approves_a_drink_only_counter_can_edit_it"));
    return {};
}

// Runs the same order of checks as lineEditDecision, but a waiter is refused with a text only for
// a given line. Any other status that is not pending is silent.
LineDecision lineCancelDecision(const QJsonObject &line, const QJsonObject &tab, bool counterMode, const QString &language)
{
    if (isTabLocked(tab))
        return refused(language, kLockedText);
    const QString status = lineStatus(line);
    if (status == kCancelled)
        return silent();
    if (counterMode && status != kGiven)
        return refused(language, QStringLiteral("counter_can_only_change_drinks_already_approved_given_waiting_drinks_stay_with_the_waiter"));
    if (!counterMode && status == kGiven)
        return refused(language, QStringLiteral("this_drink_is_already_approved_by_counter_only_counter_can_change_it"));
    if (!counterMode && status != kPending)
        return silent();
    return {};
}

bool lineOffersChanges(const QJsonObject &line, const QJsonObject &tab, bool counterMode)
{
    if (isTabLocked(tab))
        return false;
    const QString status = lineStatus(line);
    // Agrees with the two decisions above: true exactly where neither of them refuses or stays
    // silent. A cancelled line offers nothing in either mode.
    return counterMode ? status == kGiven : status == kPending;
}

std::optional<QString> addItemsRefusal(const QJsonObject &tab, bool counterMode, const QString &language)
{
    if (counterMode)
        return kivo::tr(language, QStringLiteral("use_counter_tables_to_add_items"));
    if (isTabLocked(tab))
        return kivo::tr(language, kLockedText);
    // Items are sent to a path built from the tab's id, so a tab without one cannot take them.
    if (valueText(tab.value(QStringLiteral("id"))).trimmed().isEmpty())
        return kivo::tr(language, QStringLiteral("this_table_has_no_id_close_and_open_it_again"));
    return std::nullopt;
}

// paymentLabel and lockedText are never both set: the first needs an open tab with a balance above
// 0, the second a closed one. An open tab with nothing owed gets neither, and a waiter can still
// add items or close the table.
TabActionBar tabActionBar(const QJsonObject &tab, bool counterMode)
{
    TabActionBar bar;
    const bool closed = isTabClosedToChanges(tab);
    const double balance = tabDecimal(tab.value(QStringLiteral("balance")));
    bar.addItems = !counterMode && !closed;
    if (!closed && balance > 0) {
        if (counterMode)
            bar.paymentLabel = QStringLiteral("accept_payment");
        else if (valueText(tab.value(QStringLiteral("payment_intent"))) == QLatin1String("ready_to_pay"))
            bar.paymentLabel = QStringLiteral("waiting_for_counter");
        else
            bar.paymentLabel = QStringLiteral("tell_counter_paying");
    }
    if (closed)
        bar.lockedText = tabPaymentStatus(tab) == kCleared ? QStringLiteral("cleared_locked") : QStringLiteral("paid_locked");
    bar.closeTable = !counterMode && !closed;
    return bar;
}

QString lineTitle(const QJsonObject &line)
{
    return figureText(line.value(QStringLiteral("quantity"))) + QStringLiteral(" × ")
        + valueText(line.value(QStringLiteral("product_name")));
}

// The parts come in a fixed order: money, status, counter name, then the notes. A given line seen
// by a waiter on a paid tab therefore ends with both the waiter note and the paid note.
QString lineSubtitle(const QJsonObject &line, const QJsonObject &tab, bool counterMode, const QString &money,
                     const QString &language)
{
    const QString status = lineStatus(line);
    QString text = money + kSeparator + lineStatusText(status, language);
    const QString counter = valueText(line.value(QStringLiteral("target_counter_name")));
    if (!counter.isEmpty())
        text += kSeparator + counter;
    if (status == kGiven && !counterMode)
        text += kSeparator + kivo::tr(language, QStringLiteral("locked_for_waiter"));
    if (status == kPending && counterMode)
        text += kSeparator + kivo::tr(language, QStringLiteral("waiting_waiter_only"));
    if (isTabLocked(tab))
        text += kSeparator + kivo::tr(language, QStringLiteral("paid_locked"));
    return text;
}

QString quantityFieldText(const QJsonValue &quantity)
{
    QString text = valueText(quantity);
    // JSON 2.0 is read back as a whole number; a text "2.0" keeps its zeros.
    static const QRegularExpression trailingZeros(QStringLiteral("\\.0+$"));
    // Only a fraction made wholly of zeros goes: "2.0" becomes "2", while "2.50" and "10" stay,
    // since the pattern needs a dot followed by nothing but zeros.
    text.remove(trailingZeros);
    return text;
}

QStringList pendingLineIdsToMarkGiven(const QList<QJsonObject> &tabs)
{
    QStringList ids;
    for (const QJsonObject &tab : tabs) {
        if (tab.value(QStringLiteral("is_locked")).toBool(false))
            continue;
        const QJsonValue statusValue = tab.value(QStringLiteral("payment_status"));
        // Lower-cased here, so "PAID" also skips the tab; the checks built on tabPaymentStatus
        // above compare the case as sent. A missing status becomes empty text and the tab is still
        // looked through.
        const QString status = (statusValue.isUndefined() || statusValue.isNull()) ? QString() : valueText(statusValue).toLower();
        if (status == kPaid || status == kCleared)
            continue;
        for (const QJsonValue &lineValue : tab.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject line = lineValue.toObject();
            if (lineStatus(line) == kPending)
                ids << valueText(line.value(QStringLiteral("id")));
        }
    }
    return ids;
}

// True only for a device copy with unsent work whose paid amount is strictly higher. With 500 on
// the device and 300 on the server it is ahead; at 500 and 500 the server's row stands.
bool localTabIsAhead(const QJsonObject &local, const QJsonObject &serverRow)
{
    return local.value(QStringLiteral("pending_offline")).toBool(false)
        && tabDecimal(local.value(QStringLiteral("amount_paid"))) > tabDecimal(serverRow.value(QStringLiteral("amount_paid")));
}

QList<QJsonObject> mergeTabRows(const QList<QJsonObject> &serverRows, const QList<QJsonObject> &localTabs)
{
    QList<QJsonObject> rows = serverRows;
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString id = valueText(rows.at(i).value(QStringLiteral("id")));
        // If the server repeats an id, the first row is the one that device tabs are matched with;
        // the later ones stay in the list unchanged.
        if (!index.contains(id))
            index.insert(id, i);
    }
    for (const QJsonObject &local : localTabs) {
        const QString id = valueText(local.value(QStringLiteral("id")));
        const auto found = index.constFind(id);
        if (found == index.constEnd()) {
            // The size before appending is the position the new row will get. Indexing it means a
            // second device tab with the same id is compared with this row and not added again.
            index.insert(id, rows.size());
            rows.append(local);
            continue;
        }
        const QJsonObject &server = rows.at(*found);
        if (!localTabIsAhead(local, server))
            continue;
        QJsonObject merged = server;
        // The device's values win for each key they have, and keys known only to the server
        // survive. The label is the exception, put back from the server below unless it is missing
        // or null there.
        for (auto it = local.begin(); it != local.end(); ++it)
            merged.insert(it.key(), it.value());
        const QJsonValue serverLabel = server.value(QStringLiteral("label"));
        if (!serverLabel.isUndefined() && !serverLabel.isNull())
            merged.insert(QStringLiteral("label"), serverLabel);
        // server refers into rows, so the row may be replaced only after its last use above.
        rows[*found] = merged;
    }
    return rows;
}

bool tabPassesPaymentFilter(const QJsonObject &tab, const QString &filter)
{
    const QString status = tabPaymentStatus(tab).toLower();
    const double balance = tabDecimal(tab.value(QStringLiteral("balance")));
    // Having nothing left to pay is enough here whatever the status, so a newly opened tab with a
    // balance of 0 shows under paid.
    if (filter == kPaid)
        return status == kPaid || balance <= 0;
    if (filter == QLatin1String("unpaid"))
        return status != kPaid && balance > 0.0001;
    return true;
}

QDateTime tabListTime(const QJsonObject &tab)
{
    const QJsonValue updated = tab.value(QStringLiteral("updated_at"));
    const bool hasUpdated = !updated.isUndefined() && !updated.isNull();
    const QString created = valueText(tab.value(QStringLiteral("created_at")));
    QDateTime time = parseIsoDateTime(hasUpdated ? valueText(updated) : created);
    // Covers an updated_at that is present but unreadable. The result can still be invalid when
    // created_at does not parse either, and callers must check for that.
    if (!time.isValid())
        time = parseIsoDateTime(created);
    return time;
}

QList<QJsonObject> sortTabs(QList<QJsonObject> tabs)
{
    // Stands in for an unreadable time, which puts such a tab behind the dated ones of its group.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
    struct Keyed {
        bool open;
        qint64 at;
        QJsonObject tab;
    };
    // The sort keys are worked out once per tab, which spares parsing dates again in each
    // comparison.
    std::vector<Keyed> keyed;
    keyed.reserve(tabs.size());
    for (QJsonObject &tab : tabs) {
        const QDateTime time = tabListTime(tab);
        // The tab is moved last on purpose: the items of a braced list are evaluated from left to
        // right, so its status is read before it is emptied.
        keyed.push_back({valueText(tab.value(QStringLiteral("status"))) == QLatin1String("open"),
                         (time.isValid() ? time : epoch).toMSecsSinceEpoch(), std::move(tab)});
    }
    // Open tabs come first, and within each group the latest time leads. The stable sort leaves
    // tabs with equal times in the order they arrived.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.open != b.open)
            return a.open;
        return a.at > b.at;
    });
    QList<QJsonObject> out;
    out.reserve(static_cast<qsizetype>(keyed.size()));
    for (Keyed &k : keyed)
        out.append(std::move(k.tab));
    return out;
}

QList<QJsonObject> filterTabs(const Clock &clock, const QList<QJsonObject> &rows, const TabListFilter &filter)
{
    const PeriodBounds bounds = periodBounds(clock, filter.period, filter.customStart, filter.customEnd);
    QList<QJsonObject> kept;
    for (const QJsonObject &tab : rows) {
        const QDateTime time = tabListTime(tab);
        // A tab without a readable time is kept in every period, so it cannot vanish from the list
        // because of a bad date.
        if (time.isValid() && !bounds.contains(time))
            continue;
        if (!tabPassesPaymentFilter(tab, filter.payment))
            continue;
        kept.append(tab);
    }
    return sortTabs(std::move(kept));
}

QString noTablesText(const QString &paymentFilter, const QString &language)
{
    if (paymentFilter == kPaid)
        return kivo::tr(language, QStringLiteral("no_paid_tables_in_period"));
    if (paymentFilter == QLatin1String("unpaid"))
        return kivo::tr(language, QStringLiteral("no_unpaid_tables_in_period"));
    return kivo::tr(language, QStringLiteral("no_tables_in_period"));
}

TabListEntry tabListEntry(const QJsonObject &tab, const QString &currency, const QString &language)
{
    TabListEntry entry;
    entry.label = valueText(tab.value(QStringLiteral("label")));
    // Only the exact text "open" counts as open, so a tab with a missing status is shown as
    // closed.
    entry.closed = valueText(tab.value(QStringLiteral("status"))) != QLatin1String("open");
    const QString status = tabPaymentStatus(tab);
    entry.statusText = paymentStatusText(status, language);
    entry.statusColor = paymentStatusColor(status);
    entry.totals = kivo::tr(language, QStringLiteral("tab_totals_line"),
                            {{QStringLiteral("amount"), formatMoney(currency, tabDecimal(tab.value(QStringLiteral("total_amount"))))},
                             {QStringLiteral("given"), QString::number(tabCount(tab.value(QStringLiteral("given_count"))))},
                             {QStringLiteral("waiting"), QString::number(tabCount(tab.value(QStringLiteral("waiting_count"))))}});
    const double balance = tabDecimal(tab.value(QStringLiteral("balance")));
    // With nothing owed, or an overpaid tab below 0, the balance text is not set.
    if (balance > 0)
        entry.balance = kivo::tr(language, QStringLiteral("order_balance"), {{QStringLiteral("amount"), formatMoney(currency, balance)}});
    return entry;
}

QJsonObject openTabBody(const QString &label, const QString &clientId, const std::optional<QString> &userId)
{
    return QJsonObject{{QStringLiteral("label"), label},
                       {QStringLiteral("client_id"), clientId},
                       {QStringLiteral("attendant_user_id"), userId ? QJsonValue(*userId) : QJsonValue()}};
}

QJsonObject openTabQueuedPayload(const QString &label, const QString &clientId)
{
    return QJsonObject{{QStringLiteral("label"), label}, {QStringLiteral("client_id"), clientId}};
}

QJsonObject openTabLocalRow(const QString &label, const QString &clientId, const QString &userId, const QDateTime &nowUtc)
{
    const QString at = toIsoUtc(nowUtc);
    return QJsonObject{{QStringLiteral("id"), clientId},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("status"), QStringLiteral("open")},
                       {QStringLiteral("payment_status"), QStringLiteral("unpaid")},
                       {QStringLiteral("total_amount"), 0},
                       {QStringLiteral("amount_paid"), 0},
                       {QStringLiteral("balance"), 0},
                       {QStringLiteral("given_count"), 0},
                       {QStringLiteral("waiting_count"), 0},
                       {QStringLiteral("attendant_user_id"), userId},
                       {QStringLiteral("attendant_name"), QStringLiteral("You")},
                       {QStringLiteral("lines"), QJsonArray()},
                       {QStringLiteral("payments"), QJsonArray()},
                       {QStringLiteral("created_at"), at},
                       {QStringLiteral("updated_at"), at},
                       {QStringLiteral("pending_offline"), true}};
}

bool lineOnlyOnDevice(const QJsonObject &line)
{
    // Either sign will do: the flag, or an id with the prefix when the flag is missing.
    return line.value(QStringLiteral("pending_offline")).toBool(false)
        || valueText(line.value(QStringLiteral("id"))).startsWith(QLatin1String("offline_"));
}

QList<QJsonObject> activeCounters(const QJsonValue &answer)
{
    QList<QJsonObject> counters;
    for (const QJsonObject &row : tabRows(answer)) {
        const QJsonValue active = row.value(QStringLiteral("is_active"));
        // Only a JSON false drops the counter. A row with no is_active, or with a value that is
        // not a boolean, is kept.
        if (active.isBool() && !active.toBool())
            continue;
        counters.append(row);
    }
    return counters;
}

} // namespace kivo
