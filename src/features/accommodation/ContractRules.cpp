/*
 * Turns contract rows stored as JSON into the texts, cards, menus and filter results shown for
 * hotel bookings and for tenancies, and prepares new contracts. Lists are filtered along two
 * paths: over JsonRows, with a contract's closed state and place kept in ContractFacts for reuse,
 * or over plain QJsonObject lists that are read afresh. For a card, contractCardControls decides
 * which actions exist and are enabled, and its result feeds both the card's button and
 * contractMenuEntries. A new contract goes from room choice through contractCreateBody to
 * contractLocalRow, which extends that same body. Nothing is remembered between calls except in
 * the fact list a caller passes in, which contractFactsShown fills as it reads.
 */
#include "features/accommodation/ContractRules.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "core/BidiText.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/JsonFields.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "net/ApiError.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// The value of a house or room filter that stands for no restriction.
const QString kAll = QStringLiteral("all");

QString text(const QJsonObject &row, const char *key)
{
    return valueText(row.value(QLatin1String(key)));
}

// A missing or unreadable amount counts as 0 here. Where unknown must differ from zero, as with
// the balance in contractCardControls, accommodationAmount is called directly.
double amountOf(const QJsonObject &row, const char *key)
{
    return accommodationAmount(row.value(QLatin1String(key))).value_or(0);
}

// A text that cannot be read as a date is returned as stored, so the line still shows something.
// The day is taken after the change to local time: 23:00 UTC already belongs to the next day two
// hours further east.
QString shownDay(const QString &stored, const QString &language)
{
    const std::optional<QDateTime> when = accommodationDate(QJsonValue(stored));
    if (!when)
        return stored;
    return dateText(language, when->toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

// Applies the status filter to the closed state, not to the stored status word. Any filter value
// other than "active" or "inactive", an empty one included, lets every contract through.
bool statusShown(bool closed, const QString &status)
{
    if (status == QLatin1String("active"))
        return !closed;
    if (status == QLatin1String("inactive"))
        return closed;
    return true;
}

const QLatin1StringView kStatusKey("status");

// Whether the contract at a place of a list is closed (ended or completed),
// its state read as `status` (the key "status").
bool closedAt(const JsonRows &contracts, qsizetype at, const JsonRows::Key &status = kStatusKey)
{
    // A plain text is looked up once for both states.
    if (const std::optional<QByteArrayView> plain = contracts.plainText(at, status))
        return *plain == QByteArrayView("ended") || *plain == QByteArrayView("completed");
    // Reached when the row offers no plain text for the state, so the two closing words are asked
    // for one after the other.
    return contracts.isText(at, status, QLatin1StringView("ended"))
        || contracts.isText(at, status, QLatin1StringView("completed"));
}

// An empty choice restricts as little as "all", so a filter that was never set hides nothing.
bool isAllChoice(const QString &choice)
{
    return choice.isEmpty() || choice == kAll;
}

} // namespace

// ---- The list and its filters

ContractFacts contractFacts(const QJsonObject &contract)
{
    // The single contract is wrapped as a list of one, so that the code reading whole lists also
    // serves it, at place 0.
    const JsonRows row{contract};
    ContractFacts facts;
    facts.closed = closedAt(row, 0);
    withContractPlace(facts, row, 0);
    return facts;
}

// Copies one contract's facts to the end of this list. The list of places stays either empty or as
// long as the list itself, so one index fits both. If three contracts without places are followed
// by one from a list that has them, three blank places are made first and the copied one lands at
// index 3.
void ContractFactList::appendFrom(const ContractFactList &other, qsizetype at)
{
    // Places are kept for every contract from the first one read on.
    if (!other.m_placed.isEmpty() && m_placed.size() != size())
        m_placed.resize(size());
    m_closed.append(other.m_closed.at(at));
    // If the other list has no places while this one does, a blank place is added to keep the
    // indexes aligned; withPlace fills it when it is asked for.
    if (!m_placed.isEmpty() || !other.m_placed.isEmpty())
        m_placed.append(other.m_placed.isEmpty() ? ContractFacts{} : other.m_placed.at(at));
}

// Reads a contract's place on first request and keeps it for later filter passes. The rows must be
// the ones these facts were made from, in the same order, because the index is used for both. The
// returned reference points into m_placed, so it must not be held while the list grows.
const ContractFacts &ContractFactList::withPlace(qsizetype at, const JsonRows &contracts)
{
    if (m_placed.size() != size())
        m_placed.resize(size());
    ContractFacts &facts = m_placed[at];
    // Entries made by resizing are blank and do not know the closed state, so it is copied in from
    // the list.
    facts.closed = closed(at);
    return withContractPlace(facts, contracts, at);
}

// Fills in the house and room ids once; placeRead makes any later call return at once without
// touching the rows.
const ContractFacts &withContractPlace(ContractFacts &facts, const JsonRows &contracts, qsizetype at)
{
    if (facts.placeRead)
        return facts;
    QString house = contracts.text(at, QLatin1StringView("property_id")).trimmed();
    // A house id that reads as the word "null" is treated as missing. The empty houseId then tells
    // contractFactsShown to find the house another way.
    if (house != QLatin1String("null"))
        facts.houseId = std::move(house);
    facts.roomId = contracts.text(at, QLatin1StringView("unit_id"));
    facts.placeRead = true;
    return facts;
}

// These are the keys read straight from the rows: mode and status when the list is narrowed to one
// mode, id when the focused contract is moved first, and the house and room ids when a place is
// read.
QList<QLatin1StringView> contractFactKeys()
{
    return {QLatin1StringView("id"), QLatin1StringView("mode"), QLatin1StringView("status"), QLatin1StringView("property_id"),
            QLatin1StringView("unit_id")};
}

// Keeps the contracts of one mode and notes for each whether it is closed, in a single pass. The
// facts grow with each kept row, so they match the kept rows one to one at the end.
ContractRows contractRowsOfMode(const JsonRows &contracts, bool hotelMode)
{
    const QString modeText = accommodationContractMode(hotelMode);
    const QByteArray modeLatin1 = modeText.toLatin1();
    // This view points into modeLatin1, so that array has to stay a named variable living as long
    // as the loop; a temporary would leave the view dangling.
    const QLatin1StringView mode(modeLatin1);
    ContractRows kept;
    kept.facts.reserve(contracts.size());
    // The rows are copied only from the first contract of another mode on.
    bool dropped = false;
    const JsonRows::Key modeKey = contracts.key(QLatin1StringView("mode"));
    const JsonRows::Key statusKey = contracts.key(kStatusKey);
    for (qsizetype i = 0; i < contracts.size(); ++i) {
        if (!contracts.isText(i, modeKey, mode)) {
            if (!dropped) {
                kept.rows.reserve(contracts.size());
                // The rows passed so far were kept but not yet copied, so they are caught up here.
                // With modes hotel, hotel, tenancy, hotel and hotel wanted, rows 0 and 1 are
                // copied at i = 2, row 2 is skipped and row 3 is appended below.
                for (qsizetype before = 0; before < i; ++before)
                    kept.rows.appendFrom(contracts, before);
            }
            dropped = true;
            continue;
        }
        if (dropped)
            kept.rows.appendFrom(contracts, i);
        kept.facts.append(closedAt(contracts, i, statusKey));
    }
    // No row was left out, so the whole list is taken over as it is.
    if (!dropped)
        kept.rows = contracts;
    return kept;
}

// Decides from the kept facts whether a contract passes the status, room and house filters, with
// the cheapest tests first. The search text plays no part here, unlike in contractVisible. The
// facts are not const because a place may be read and stored on the way.
bool contractFactsShown(ContractFactList &facts, const JsonRows &contracts, qsizetype at, const ContractFilters &filters,
                        const QString &houseName, const QList<QJsonObject> &units)
{
    if (!statusShown(facts.closed(at), filters.status))
        return false;
    // With neither a room nor a house chosen, the place is not needed and is not read.
    if (isAllChoice(filters.room) && isAllChoice(filters.house))
        return true;
    const ContractFacts &placed = facts.withPlace(at, contracts);
    if (!isAllChoice(filters.room) && placed.roomId != filters.room)
        return false;
    if (isAllChoice(filters.house))
        return true;
    // A contract that names its house is decided by that id alone. One without it is fetched as a
    // whole object and matched with the help of the house's name and the units, the costliest test
    // and therefore the last.
    if (!placed.houseId.isEmpty())
        return placed.houseId == filters.house;
    return accommodationContractInHouse(contracts.at(at), filters.house, houseName, units);
}

// Returns the name of the first house with this id, or an empty text if there is none.
QString contractHouseName(const QList<AccommodationHouse> &houses, const QString &houseId)
{
    for (const AccommodationHouse &house : houses) {
        if (house.id == houseId)
            return house.name;
    }
    return {};
}

// The test for a single JSON object: status, house, room and search must all agree. It reads the
// object anew each time and keeps nothing.
bool contractVisible(const QJsonObject &contract, const ContractFilters &filters, const QString &houseName,
                     const QList<QJsonObject> &units)
{
    return statusShown(accommodationContractClosed(contract), filters.status)
        && accommodationContractInHouse(contract, filters.house, houseName, units)
        && accommodationContractInRoom(contract, filters.room)
        && accommodationContractMatchesQuery(contract, filters.search);
}

// Makes one search text for each contract, in list order, so that repeated searches need not build
// them again. visibleContracts pairs text and contract by index, so the texts must be remade
// whenever the list changes.
QStringList contractSearchTexts(const QList<QJsonObject> &contracts)
{
    QStringList texts;
    texts.reserve(contracts.size());
    for (const QJsonObject &contract : contracts)
        texts.append(accommodationContractSearchText(contract));
    return texts;
}

// Moves the contracts with the focused id to the front and keeps the order within both groups: ids
// 4, 7, 9 with focus 7 become 7, 4, 9. A blank focus, or one that matches nothing, returns the
// rows untouched.
ContractRows contractRowsFocusedFirst(ContractRows rows, const QString &focusId)
{
    const QString focus = focusId.trimmed();
    if (focus.isEmpty())
        return rows;
    // Facts are carried along when there is one for each row. Otherwise, as when
    // contractsFocusedFirst passes none, the reordered result has no facts, since an index into
    // them would mean nothing.
    const bool withFacts = rows.facts.size() == rows.rows.size();
    QList<qsizetype> focused;
    QList<qsizetype> others;
    for (qsizetype i = 0; i < rows.rows.size(); ++i)
        (accommodationIdText(rows.rows.field(i, QLatin1StringView("id"))) == focus ? focused : others).append(i);
    if (focused.isEmpty())
        return rows;
    ContractRows ordered;
    ordered.rows.reserve(rows.rows.size());
    for (const QList<qsizetype> *part : {&focused, &others}) {
        for (const qsizetype i : *part) {
            ordered.rows.appendFrom(rows.rows, i);
            if (withFacts)
                ordered.facts.appendFrom(rows.facts, i);
        }
    }
    return ordered;
}

// Reuses the row version with an empty fact list, so both kinds of list follow the same order
// rule.
QList<QJsonObject> contractsFocusedFirst(const QList<QJsonObject> &contracts, const QString &focusId)
{
    return contractRowsFocusedFirst({contracts, {}}, focusId).rows.toList();
}

QList<QJsonObject> visibleContracts(const QList<QJsonObject> &contracts, const ContractFilters &filters,
                                    const QList<QJsonObject> &units, const QString &focusId,
                                    const QStringList &searchTexts)
{
    // The name is looked up for a particular house; for "all" the units need not be gathered into
    // houses.
    const QString houseName = filters.house == kAll ? QString()
                                                    : contractHouseName(accommodationHousesFromUnits(units), filters.house);
    // Prepared texts are accepted on their count alone, so they must come from this same list in
    // this same order. With another count, an empty list of texts for example, contractVisible
    // does the search itself.
    const bool indexed = searchTexts.size() == contracts.size();
    const QString wanted = filters.search.trimmed().toLower();
    ContractFilters rest = filters;
    if (indexed)
        rest.search.clear(); // compared below with the texts made beforehand
    QList<QJsonObject> shown;
    for (qsizetype i = 0; i < contracts.size(); ++i) {
        const QJsonObject &contract = contracts.at(i);
        // The wanted text is lower case and contains() respects case, so this match relies on the
        // prepared texts being in lower case too.
        if (indexed && !wanted.isEmpty() && !searchTexts.at(i).contains(wanted))
            continue;
        if (contractVisible(contract, rest, houseName, units))
            shown.append(contract);
    }
    return contractsFocusedFirst(shown, focusId);
}

// Finds the contract that holds a room: the first one in list order that is not closed, names this
// room and belongs to the house. If several qualify, the order of the list decides.
std::optional<QJsonObject> activeContractForRoom(const QList<QJsonObject> &contracts, const QString &roomId,
                                                 const QString &houseId, const QString &houseName,
                                                 const QList<QJsonObject> &units)
{
    for (const QJsonObject &contract : contracts) {
        if (accommodationIdText(contract.value(QStringLiteral("unit_id"))) == roomId
            && !accommodationContractClosed(contract)
            && accommodationContractInHouse(contract, houseId, houseName, units))
            return contract;
    }
    return std::nullopt;
}

// The view by rooms needs one particular house and nothing that narrows it further. A chosen room,
// a search that is more than spaces, or the "inactive" status switches back to the plain list.
bool contractsShowRoomView(const ContractFilters &filters)
{
    return filters.house != kAll && filters.room == kAll && filters.search.trimmed().isEmpty()
        && filters.status != QLatin1String("inactive");
}

// Gives one entry for each room of the house, including rooms without an open contract, whose
// contract is then nullopt. The list of contracts is scanned again for each room.
QList<ContractRoomEntry> contractRoomEntries(const QList<QJsonObject> &contracts, const QList<QJsonObject> &units,
                                             const ContractFilters &filters, const QString &houseName)
{
    QList<ContractRoomEntry> entries;
    for (const QJsonObject &room : accommodationRoomsForHouse(units, filters.house))
        entries.append({room, activeContractForRoom(contracts, accommodationIdText(room.value(QStringLiteral("id"))),
                                                    filters.house, houseName, units)});
    return entries;
}

// Picks the text for an empty list by the narrowest filter in force: search first, then room,
// house and status. A search inside a chosen room thus reports that nothing matched, not that the
// room has no booking.
QString contractsEmptyTextKey(const ContractFilters &filters, bool hotelMode)
{
    if (!filters.search.trimmed().isEmpty())
        return hotelMode ? QStringLiteral("no_matching_bookings") : QStringLiteral("no_matching_tenancies");
    if (filters.room != kAll)
        return hotelMode ? QStringLiteral("this_room_has_no_booking_tap_new_booking_to_add_one")
                         : QStringLiteral("this_room_has_no_tenancy_tap_new_contract_to_add_one");
    if (filters.house != kAll)
        return hotelMode ? QStringLiteral("no_bookings_in_this_hotel_yet") : QStringLiteral("no_tenancies_in_this_house_yet");
    if (filters.status == QLatin1String("inactive"))
        return hotelMode ? QStringLiteral("no_completed_bookings_yet")
                         : QStringLiteral("no_inactive_or_moved_out_tenancies_yet");
    return hotelMode ? QStringLiteral("no_active_bookings_yet") : QStringLiteral("no_active_tenancies_yet");
}

// The focus is trimmed before it is compared, and a blank one finds nothing, so it cannot match a
// contract whose id reads as empty.
std::optional<QJsonObject> contractToFocus(const QList<QJsonObject> &contracts, const QString &focusId)
{
    const QString focus = focusId.trimmed();
    if (focus.isEmpty())
        return std::nullopt;
    for (const QJsonObject &contract : contracts) {
        if (accommodationIdText(contract.value(QStringLiteral("id"))) == focus)
            return contract;
    }
    return std::nullopt;
}

// ---- The contract card

ContractCardControls contractCardControls(const QJsonObject &contract, bool hotelMode)
{
    ContractCardControls controls;
    const bool closed = accommodationContractClosed(contract);
    const bool charity = contract.value(QStringLiteral("is_charity")).toBool();
    if (!hotelMode)
        controls.menu.append(QStringLiteral("ledger"));
    if (closed) {
        // This entry stands for a notice, not an action: contractMenuEntries adds it disabled. It
        // takes the place of edit, extend and end.
        controls.menu.append(QStringLiteral("closed"));
    } else {
        if (!hotelMode)
            controls.menu.append(QStringLiteral("invoice"));
        controls.menu << QStringLiteral("edit") << QStringLiteral("extend") << QStringLiteral("end");
    }
    controls.cashBlock = !hotelMode && !charity && !contract.value(QStringLiteral("payment_history")).toArray().isEmpty();
    controls.statusButton = !hotelMode;
    controls.paymentButton = !charity;
    if (hotelMode) {
        // A balance that is missing or unreadable is unknown: payment stays possible.
        const std::optional<double> balance = accommodationAmount(contract.value(QStringLiteral("balance")));
        // An unknown balance is not settled, so its button says "payment" and not "paid in full".
        // A balance below zero counts as settled.
        const bool settled = balance && *balance <= 0;
        controls.paymentLabelKey = settled ? QStringLiteral("paid_in_full") : QStringLiteral("payment");
        // A guest who checked out still owing keeps the booking's payment:
        // the server takes it up to what is owed. A closed booking whose
        // balance is unknown takes none.
        controls.paymentEnabled = closed ? (balance && *balance > 0) : !settled;
        controls.extendButton = !charity;
        controls.extendEnabled = !closed;
    } else {
        controls.paymentLabelKey = QStringLiteral("pay_and_extend");
        controls.paymentEnabled = !closed;
    }
    // Cleared last because the branches above set it without looking at charity; an enabled
    // payment therefore implies that its button exists.
    if (!controls.paymentButton)
        controls.paymentEnabled = false;
    return controls;
}

// The mode changes the wording of extend and end alone. Any value not named here, "closed" among
// them, gets the text of a closed agreement.
QString contractMenuTextKey(const QString &value, bool hotelMode)
{
    if (value == QLatin1String("ledger"))
        return QStringLiteral("view_cash_rent_history");
    if (value == QLatin1String("invoice"))
        return QStringLiteral("create_rent_invoice");
    if (value == QLatin1String("edit"))
        return QStringLiteral("edit_agreement");
    if (value == QLatin1String("extend"))
        return hotelMode ? QStringLiteral("extend_by_days") : QStringLiteral("extend_by_months");
    if (value == QLatin1String("end"))
        return hotelMode ? QStringLiteral("check_out_guest") : QStringLiteral("tenant_moved_out");
    return QStringLiteral("agreement_closed_history_kept");
}

// Builds the full menu from the controls, in display order: the menu values first, then the
// actions that also have a button or block of their own.
QList<ContractMenuEntry> contractMenuEntries(const ContractCardControls &controls, bool hotelMode)
{
    QList<ContractMenuEntry> entries;
    QStringList keys;
    const auto add = [&entries, &keys](const QString &value, const QString &key, bool enabled) {
        // Entries are told apart by their text, not their value, and the first one wins. A tenancy
        // with payments has both "ledger" and "cash_history" under view_cash_rent_history, so
        // "ledger" stays and the later one is dropped.
        if (keys.contains(key))
            return;
        keys << key;
        entries.append({value, key, enabled});
    };
    for (const QString &value : controls.menu)
        add(value, contractMenuTextKey(value, hotelMode), value != QLatin1String("closed"));
    if (controls.paymentButton)
        add(QStringLiteral("payment"), controls.paymentLabelKey, controls.paymentEnabled);
    // "Extend days" starts the same extension as "Extend by days": one entry
    // for the one action (the button's stays, disabled, once the menu has none).
    if (controls.extendButton && !controls.menu.contains(QStringLiteral("extend")))
        add(QStringLiteral("extend_days"), QStringLiteral("extend_days"), controls.extendEnabled);
    if (controls.cashBlock)
        add(QStringLiteral("cash_history"), QStringLiteral("view_cash_rent_history"), true);
    if (controls.statusButton)
        add(QStringLiteral("tenancy_status"), QStringLiteral("tenancy_status_share"), true);
    return entries;
}

// A payment of any other type, or without one, falls among the rent payments in addRentCashLines.
bool contractPaymentIsDeposit(const QJsonObject &payment)
{
    return valueText(payment.value(QStringLiteral("payment_type"))) == QLatin1String("deposit");
}

// The paid total includes the deposit, so the deposit is taken off: 1500 paid with 500 of it as
// deposit gives 1000 of rent. The result stops at 0 if the deposit is recorded as larger than the
// total.
double contractRentPaid(const QJsonObject &contract)
{
    return std::max(0.0, amountOf(contract, "paid") - amountOf(contract, "deposit_paid"));
}

namespace {

// One group of a tenancy card's cash lines: a heading that counts the
// payments, the first eight of them, then how many more.
void addPaymentGroup(RecordTile &tile, const QList<QJsonObject> &payments, const QString &headingKey, bool first,
                     const QString &currency, const QString &language)
{
    // The heading counts all payments of the group, not just those listed. The reference is
    // finished with before the next line is added, as a growing list may move its lines.
    TileLine &head = tile.addLine(tr(language, headingKey, {{QStringLiteral("count"), QString::number(payments.size())}}),
                                  TextRole::Body);
    head.strong = true;
    if (first)
        head.caption = tr(language, QStringLiteral("details"));
    for (qsizetype i = 0; i < payments.size() && i < 8; ++i) {
        const QJsonObject &payment = payments.at(i);
        // Right to left, each part is set apart and the line starts with
        // a right-to-left mark: the line reads from the right (amount,
        // day, method) and a day stays beside its month, never drawn
        // with the amount's digits.
        const bool rightToLeft = isRightToLeftLanguage(language);
        // In a language read from left to right the part is returned unchanged, so those lines
        // carry no direction marks.
        const auto part = [rightToLeft](const QString &shown) { return rightToLeft ? ownDirection(shown) : shown; };
        QString line = (rightToLeft ? QString(QChar(0x200F)) : QString()) + QStringLiteral("• ")
            + part(formatMoney(currency, payment.value(QStringLiteral("amount"))));
        const QString date = text(payment, "payment_date").trimmed();
        // A payment without a day leaves out the separator as well, so no two dots stand side by
        // side.
        if (!date.isEmpty())
            line += QStringLiteral(" · ") + part(shownDay(date, language));
        line += QStringLiteral(" · ") + part(paymentMethodText(language, text(payment, "method")));
        tile.addLine(line);
    }
    // With 11 payments, eight are listed and this line counts 3 more; with exactly 8 it is not
    // added.
    if (payments.size() > 8)
        tile.addLine(tr(language, QStringLiteral("more_payments_count"),
                        {{QStringLiteral("count"), QString::number(payments.size() - 8)}}));
}

// A tenancy card's cash lines: the rent paid in cash and, apart from it, the
// security deposit paid (a deposit is no rent payment), then the money saved
// toward the next month.
void addRentCashLines(RecordTile &tile, const QJsonObject &contract, const QString &currency, const QString &language)
{
    QList<QJsonObject> rent;
    QList<QJsonObject> deposits;
    for (const QJsonValue &item : contract.value(QStringLiteral("payment_history")).toArray()) {
        // An entry that is not an object is wrapped in one instead of being skipped, so it still
        // counts as a payment, among the rent, though it has no amount, day or method under the
        // keys that are read.
        const QJsonObject row = item.isObject() ? item.toObject() : QJsonObject{{QStringLiteral("value"), item}};
        (contractPaymentIsDeposit(row) ? deposits : rent).append(row);
    }
    if (rent.isEmpty() && deposits.isEmpty()) {
        tile.addLine(tr(language, QStringLiteral("cash_history_no_payments_yet")), TextRole::Caption, theme::neutral).strong =
            true;
    }
    if (!rent.isEmpty())
        addPaymentGroup(tile, rent, QStringLiteral("cash_paid_count"), true, currency, language);
    // The "details" caption belongs to the first heading on the card. Without rent payments that
    // is the deposit's heading, hence rent.isEmpty() as the flag.
    if (!deposits.isEmpty())
        addPaymentGroup(tile, deposits, QStringLiteral("security_deposit_paid_count"), rent.isEmpty(), currency, language);
    const double partial = amountOf(contract, "partial_next_month");
    // With a rate of 800 and 300 saved, the line shows 300 for the next month and its caption the
    // 500 still needed. Nothing saved means no line.
    if (partial > 0) {
        TileLine &saved = tile.addLine(tr(language, QStringLiteral("money_saved_toward_month"),
                                          {{QStringLiteral("money"), formatMoney(currency, QJsonValue(partial))},
                                           {QStringLiteral("month"), text(contract, "next_rent_month")}}));
        saved.caption = tr(language, QStringLiteral("money_still_needed"),
                           {{QStringLiteral("money"),
                             formatMoney(currency, QJsonValue(amountOf(contract, "rate") - partial))}});
    }
}

// A tenancy card's security deposit: still needed, or fully paid.
void addDepositLine(RecordTile &tile, const QJsonObject &contract, const QString &currency, const QString &language)
{
    const double remaining = amountOf(contract, "deposit_remaining");
    if (remaining > 0)
        tile.addLine(tr(language, QStringLiteral("security_deposit_still_needed_money"),
                        {{QStringLiteral("money"), formatMoney(currency, QJsonValue(remaining))}}),
                     TextRole::Caption, theme::warning);
    else
        tile.addLine(tr(language, QStringLiteral("security_deposit_fully_paid")), TextRole::Caption, theme::success);
}

} // namespace

// Builds the whole card for either mode. Lines are added from top to bottom, so the order of the
// steps is the order on screen: dates and status, charity note, money paid, cash lines, deposit.
RecordTile contractCardTile(const QJsonObject &contract, bool hotelMode, const QString &currency,
                            const QString &highlightedId, const QString &language)
{
    RecordTile tile;
    tile.wrap = true;
    tile.iconName = hotelMode ? QStringLiteral("luggage") : QStringLiteral("person");
    tile.title = text(contract, "occupant_name");
    tile.pending = contract.value(QStringLiteral("pending_offline")).toBool();
    const QString status = text(contract, "status");
    const QString where = text(contract, "property_name") + QStringLiteral(" • ") + text(contract, "unit_name");

    // The check for an empty id keeps a card without a usable id from being highlighted when
    // nothing was asked for.
    if (!highlightedId.isEmpty() && accommodationIdText(contract.value(QStringLiteral("id"))) == highlightedId) {
        tile.highlighted = true;
        tile.tint = theme::accent;
        tile.chips.append({tr(language, QStringLiteral("opened_from_needs_attention")), theme::accentDark});
    }

    const bool charity = contract.value(QStringLiteral("is_charity")).toBool();
    if (hotelMode) {
        tile.subtitle = where;
        const QString shownStatus =
            status == QLatin1String("ended") ? tr(language, QStringLiteral("checked_out")) : shownKnownValue(language, status);
        tile.addLine(leftToRightIn(language, text(contract, "start_date") + QStringLiteral(" → ") + text(contract, "end_date"))
                     + QStringLiteral(" • ") + shownStatus);
    } else {
        // The paid-through date is shown once at least one full month is paid; before that a text
        // says that no full month has been paid yet.
        const bool paidMonths = amountOf(contract, "full_months_paid") > 0;
        tile.subtitle = where;
        tile.addLine(tr(language, QStringLiteral("contract_started_on"), {{QStringLiteral("date"), text(contract, "start_date")}})
                     + QStringLiteral(" • ")
                     + (paidMonths ? tr(language, QStringLiteral("contract_paid_through"),
                                        {{QStringLiteral("date"), text(contract, "paid_through_date")}})
                                   : tr(language, QStringLiteral("no_full_month_paid_yet"))));
        // A tenant who has moved out has no next month to pay, so the line ends with that fact
        // instead of a month and status.
        tile.addLine(status == QLatin1String("ended")
                         ? tr(language, QStringLiteral("moved_out"))
                         : tr(language, QStringLiteral("contract_next_unpaid_month"),
                              {{QStringLiteral("month"), text(contract, "next_rent_month")},
                               {QStringLiteral("status"), shownKnownValue(language, status)}}));
    }

    if (charity)
        tile.addLine(tr(language, QStringLiteral("charity_stay_no_rent_required_excluded_from_income_and_unpaid_rent")),
                     TextRole::Caption, theme::neutral)
            .strong = true;

    if (!charity) {
        // A tenancy's "paid so far" is its rent, as the overview counts it;
        // the deposit has its own line.
        const QString paid = formatMoney(currency, QJsonValue(hotelMode ? amountOf(contract, "paid") : contractRentPaid(contract)));
        tile.addLine(tr(language, hotelMode ? QStringLiteral("contract_paid_money") : QStringLiteral("contract_paid_so_far_money"),
                        {{QStringLiteral("money"), paid}}),
                     TextRole::Body)
            .ruleAbove = true;
        tile.trailing = hotelMode
            ? tr(language, QStringLiteral("amount_remaining_money"),
                 {{QStringLiteral("money"), formatMoney(currency, QJsonValue(amountOf(contract, "balance")))}})
            : tr(language, QStringLiteral("rent_due_now_money"),
                 {{QStringLiteral("money"), formatMoney(currency, QJsonValue(amountOf(contract, "rent_due_now")))}});
    }

    if (!hotelMode && !charity)
        addRentCashLines(tile, contract, currency, language);
    // The deposit line depends on a deposit above 0, so a tenancy without one is not told that it
    // is fully paid. It also applies to a charity stay, whose rent lines are left out.
    if (!hotelMode && amountOf(contract, "deposit") > 0)
        addDepositLine(tile, contract, currency, language);

    const ContractCardControls controls = contractCardControls(contract, hotelMode);
    // The button follows the same controls as the menu, so the two agree on label and state. For a
    // charity stay the tile's button is left as it was created.
    if (controls.paymentButton) {
        tile.button.label = tr(language, controls.paymentLabelKey);
        tile.button.iconName = QStringLiteral("credit_card");
        tile.button.enabled = controls.paymentEnabled;
    }
    tile.trailingIcon = QStringLiteral("more_vert");
    tile.dimmed = accommodationContractClosed(contract);
    return tile;
}

// Describes how a tenancy stands relative to its agreed end. Having moved out outranks any date,
// and without a readable end date the stored status is shown in capitals.
QString contractStatusText(const QJsonObject &contract, const QDate &today, const QString &language)
{
    const QString status = text(contract, "status");
    if (status == QLatin1String("ended"))
        return tr(language, QStringLiteral("tenant_moved_out"));
    const std::optional<QDateTime> end = accommodationDate(contract.value(QStringLiteral("end_date")));
    if (!end)
        return shownKnownValue(language, status).toUpper();
    // Counts calendar days, not hours: on 10 March an end on 15 March gives 5 and one on 7 March
    // gives -3. The sign selects the text, and the last case negates the number so that it reads
    // as 3 days ago.
    const qint64 days = today.daysTo(end->toLocalTime().date());
    if (days > 0)
        return trCount(language, QStringLiteral("days_remaining_until_agreement_end"), days, {{QStringLiteral("days"), QString::number(days)}});
    if (days == 0)
        return tr(language, QStringLiteral("agreement_ends_today"));
    return trCount(language, QStringLiteral("agreement_end_date_passed_days_ago"), -days, {{QStringLiteral("days"), QString::number(-days)}});
}

// ---- Creating a contract

int contractMonths(const QString &text)
{
    // A number below 1 is raised to 1, so the end date worked out from it lies after the start:
    // "6" stays 6 and "0" becomes 1.
    return std::max(1, accommodationWholeNumber(text, 1));
}

// A booking starts out as one night and ignores the number of months.
QDateTime contractDefaultEnd(const QDateTime &start, bool hotelMode, int months)
{
    return hotelMode ? start.addDays(1) : addMonths(start, months);
}

QString newContractStatus(const QDateTime &start, const QDateTime &savedAt)
{
    // Full times are compared, not days: a contract starting later today is still upcoming, while
    // one starting at the very moment of saving is active.
    return start > savedAt ? QStringLiteral("upcoming") : QStringLiteral("active");
}

// Finds the open contracts of a unit whose days collide with the wanted ones. The end day is not
// part of a stay, so one guest may arrive on the day another leaves.
QList<QJsonObject> overlappingStays(const QList<QJsonObject> &contracts, const QString &unitId, const QDate &start,
                                    const QDate &end)
{
    QList<QJsonObject> found;
    // Without valid dates or a unit there is nothing to compare and no overlap is reported, so
    // contractRoomFree then goes by the unit's status alone.
    if (!start.isValid() || !end.isValid() || unitId.isEmpty())
        return found;
    for (const QJsonObject &contract : contracts) {
        if (accommodationContractClosed(contract) || accommodationIdText(contract.value(QStringLiteral("unit_id"))) != unitId)
            continue;
        const std::optional<QDateTime> from = accommodationDate(contract.value(QStringLiteral("start_date")));
        const std::optional<QDateTime> to = accommodationDate(contract.value(QStringLiteral("end_date")));
        if (!from || !to)
            continue;
        const QDate fromDay = from->toLocalTime().date();
        // A stay that ends on its first day, or earlier, is stretched to one day; otherwise it
        // would cover no day and could not collide with a stay starting on that day.
        const QDate toDay = std::max(to->toLocalTime().date(), fromDay.addDays(1));
        // For a stay from the 1st to the 5th, a wish for the 5th to the 8th fails on 5 < 5 and
        // does not collide, while the 4th to the 6th passes both tests and does.
        if (fromDay < end && start < toDay)
            found.append(contract);
    }
    return found;
}

// A unit marked "occupied" is not free for any dates, even if no contract overlaps them.
bool contractRoomFree(const QJsonObject &unit, const QList<QJsonObject> &contracts, const QDate &start, const QDate &end)
{
    if (valueText(unit.value(QStringLiteral("status"))) == QLatin1String("occupied"))
        return false;
    return overlappingStays(contracts, accommodationIdText(unit.value(QStringLiteral("id"))), start, end).isEmpty();
}

QJsonObject firstFreeRoom(const QList<QJsonObject> &rooms, const QList<QJsonObject> &contracts, const QDate &start,
                          const QDate &end)
{
    for (const QJsonObject &room : rooms) {
        if (contractRoomFree(room, contracts, start, end))
            return room;
    }
    // With no free room the first one is returned all the same, so the form has something
    // selected. A result is therefore no proof that the room is free; the object is empty just
    // when the list is.
    return rooms.isEmpty() ? QJsonObject() : rooms.first();
}

// Chooses the room a new contract starts with, in order of preference: the named unit, a room of
// the named house, the initial unit, then the first free room of all.
QJsonObject firstContractUnit(const QList<QJsonObject> &units, const QString &preferredUnitId,
                              const QString &preferredHouseId, const QString &initialUnitId,
                              const QList<QJsonObject> &contracts, const QDate &start, const QDate &end)
{
    if (units.isEmpty())
        return {};
    const auto byId = [&units](const QString &id) -> std::optional<QJsonObject> {
        if (id.isEmpty())
            return std::nullopt;
        for (const QJsonObject &unit : units) {
            if (accommodationIdText(unit.value(QStringLiteral("id"))) == id)
                return unit;
        }
        return std::nullopt;
    };
    // A unit named by id is taken without asking whether it is free.
    if (const std::optional<QJsonObject> preferred = byId(preferredUnitId))
        return *preferred;
    if (preferredUnitId.isEmpty() && !preferredHouseId.isEmpty() && preferredHouseId != kAll) {
        const QList<QJsonObject> rooms = accommodationRoomsForHouse(units, preferredHouseId);
        if (!rooms.isEmpty())
            return firstFreeRoom(rooms, contracts, start, end);
    }
    // The house and the initial unit count when no unit was named. If a named unit is not found,
    // both are passed over and the choice falls to the first free room of all units.
    if (preferredUnitId.isEmpty()) {
        if (const std::optional<QJsonObject> initial = byId(initialUnitId))
            return *initial;
    }
    return firstFreeRoom(units, contracts, start, end);
}

bool contractNameValid(const QString &name)
{
    // Spaces around the name do not count towards the two characters: " A " is refused and "Al"
    // accepted.
    return name.trimmed().size() >= 2;
}

QJsonObject contractCreateBody(const ContractEntry &entry, bool hotelMode)
{
    // Trimmed once up front because the number may be sent twice, also as the WhatsApp number when
    // the entry says they are the same.
    const QString phone = entry.phone.trimmed();
    return QJsonObject{{QStringLiteral("unit_id"), entry.unit.value(QStringLiteral("id"))},
                       {QStringLiteral("occupant_name"), entry.name.trimmed()},
                       {QStringLiteral("occupant_phone"), phone},
                       {QStringLiteral("occupant_whatsapp_phone"), entry.sameWhatsApp ? phone : entry.whatsApp.trimmed()},
                       {QStringLiteral("mode"), accommodationContractMode(hotelMode)},
                       {QStringLiteral("start_date"), accommodationDateText(entry.start)},
                       {QStringLiteral("end_date"), accommodationDateText(entry.end)},
                       {QStringLiteral("deposit"), !hotelMode && entry.useDeposit ? parseAmount(entry.depositText) : 0.0}};
}

// Makes the row that represents the new contract in the list, starting from the body so that both
// hold the same values. The fields added are ones the filters and the card read, such as the house
// id, names, rate and status.
QJsonObject contractLocalRow(const QJsonObject &body, const QString &id, const ContractEntry &entry, bool hotelMode,
                             const QDateTime &savedAt)
{
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("unit_name"), text(entry.unit, "name"));
    row.insert(QStringLiteral("property_id"), entry.unit.value(QStringLiteral("property_id")));
    row.insert(QStringLiteral("property_name"), text(entry.unit, "property_name"));
    row.insert(QStringLiteral("rate"), selectedRateForStart(entry.unit, entry.start, hotelMode));
    row.insert(QStringLiteral("status"), newContractStatus(entry.start, savedAt));
    // Nothing has been paid on a new contract, so the totals start at 0 and the history empty; a
    // tenancy's card then shows that there are no payments yet.
    row.insert(QStringLiteral("paid"), 0);
    row.insert(QStringLiteral("deposit_paid"), 0);
    row.insert(QStringLiteral("payment_history"), QJsonArray());
    return row;
}

namespace {

// The server's answer of a refusal: its body, and whether there was an answer at all.
std::optional<QJsonValue> refusalBody(std::exception_ptr failure)
{
    // Rethrowing a null exception pointer is undefined behaviour, so the case without a failure
    // has to leave first.
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        // An ApiError without a response falls through to the end and counts as no answer, like
        // other standard exceptions. A type not derived from std::exception is not caught here and
        // reaches the caller.
        if (error.hasResponse())
            return error.body;
    } catch (const std::exception &) {
        // No answer of the server: the caller's own text.
    }
    return std::nullopt;
}

} // namespace

// Prefers the reason the server gave. An answer without a usable reason gets a general text, and a
// failure without an object as its body gets the text about checking the connection.
QString contractSaveFailureText(std::exception_ptr failure, const QString &language)
{
    const std::optional<QJsonValue> body = refusalBody(failure);
    if (body && body->isObject()) {
        const QString detail = detailOrFallback(*body, QString()).trimmed();
        return detail.isEmpty() ? tr(language, QStringLiteral("could_not_create_the_tenancy")) : detail;
    }
    return tr(language, QStringLiteral("could_not_create_the_tenancy_check_your_connection_and_try_again"));
}

// Shows the server's reason if there is one. Unlike for creating a contract, a single text covers
// all other cases, with or without an answer.
QString paymentSaveFailureText(std::exception_ptr failure, const QString &language)
{
    const std::optional<QJsonValue> body = refusalBody(failure);
    const QString detail = body && body->isObject() ? detailOrFallback(*body, QString()).trimmed() : QString();
    return detail.isEmpty() ? tr(language, QStringLiteral("could_not_record_the_payment")) : detail;
}

} // namespace kivo
