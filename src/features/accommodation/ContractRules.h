#pragma once

#include "core/JsonRows.h"

// The rules of the bookings and tenancies page as plain functions: which
// contracts a status, house, room and search choice shows, the room view of
// a house, the text when nothing is shown, the contract card, the status
// text of a tenancy, and the figures of the create and payment dialogs.

#include "core/Accommodation.h"
#include "core/TextLookup.h"
#include "ui/RecordList.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace kivo {

// ---- The list and its filters

// What the page's choices are now: the status ("active", "inactive" or
// "all"), the house and room ("all" or an id) and the search text.
struct ContractFilters {
    QString status = QStringLiteral("active");
    QString house = QStringLiteral("all");
    QString room = QStringLiteral("all");
    QString search;
};

// The name of the house of that id among the units' houses; empty when none.
QString contractHouseName(const QList<AccommodationHouse> &houses, const QString &houseId);

// Whether a contract shows under the choices: its status against the status
// choice (open for "active", closed for "inactive", any for "all"), then the
// house, the room and the search.
bool contractVisible(const QJsonObject &contract, const ContractFilters &filters, const QString &houseName,
                     const QList<QJsonObject> &units);

// What the status, house and room choices read of one contract, worked out
// once per load so that a choice compares plain fields: whether it is closed
// (ended or completed), its property_id (trimmed; empty when missing or
// "null") and its unit_id as text. The house and room are read the first
// time a choice of house or room compares them (placeRead): most opens show
// every house and never need them.
struct ContractFacts {
    bool closed = false;
    bool placeRead = false;
    QString houseId;
    QString roomId;
};
// Every fact of a contract, its house and room read.
ContractFacts contractFacts(const QJsonObject &contract);
// The facts of the contract at place `at` of `contracts`, with its house and
// room read (once).
const ContractFacts &withContractPlace(ContractFacts &facts, const JsonRows &contracts, qsizetype at);

// The facts of many contracts by place: whether each is closed, a byte per
// contract (a list of tens of thousands of contracts is read at every
// open), and the house and room of each, read the first time a choice of
// house or room compares them.
class ContractFactList {
public:
    qsizetype size() const { return m_closed.size(); }
    bool closed(qsizetype at) const { return m_closed.at(at) != 0; }
    void reserve(qsizetype size) { m_closed.reserve(size); }
    void append(bool closed) { m_closed.append(char(closed ? 1 : 0)); }
    // Appends the facts at place `at` of another list.
    void appendFrom(const ContractFactList &other, qsizetype at);
    // The facts of the contract at place `at` of `contracts` (the rows
    // these are the facts of), its house and room read (once).
    const ContractFacts &withPlace(qsizetype at, const JsonRows &contracts);

private:
    QByteArray m_closed;
    // By place, from the first house or room read on (empty before).
    QList<ContractFacts> m_placed;
};

// The contracts of one mode and their facts (the house and room not read
// yet), by place, read in one pass over the fields the facts need (a
// contract read in place from an answer's bytes is not decoded). The rows are the given list itself when every
// contract is of the mode.
struct ContractRows {
    JsonRows rows;
    ContractFactList facts;
};
ContractRows contractRowsOfMode(const JsonRows &contracts, bool hotelMode);
// The fields contractRowsOfMode reads of every contract.
QList<QLatin1StringView> contractFactKeys();
// The rows and facts in their order, those whose id is the focus id first.
ContractRows contractRowsFocusedFirst(ContractRows rows, const QString &focusId);

// contractVisible without the search, for a contract of those facts: only a
// contract without a house id of its own is read again (its room's house or
// its property name decide).
// The contract is the one at place `at` of `contracts` (decoded only when
// its house must be found through its room or property name); its house and
// room are read into its facts when a house or room is chosen.
bool contractFactsShown(ContractFactList &facts, const JsonRows &contracts, qsizetype at, const ContractFilters &filters,
                        const QString &houseName, const QList<QJsonObject> &units);

// The contracts shown, in their order; those whose id is the focus id come
// first. The search texts, when given, are those of the contracts in their
// order (made once per load, so a keystroke only compares).
QList<QJsonObject> visibleContracts(const QList<QJsonObject> &contracts, const ContractFilters &filters,
                                    const QList<QJsonObject> &units, const QString &focusId = {},
                                    const QStringList &searchTexts = {});
// The contracts in their order, those whose id is the focus id first.
QList<QJsonObject> contractsFocusedFirst(const QList<QJsonObject> &contracts, const QString &focusId);
// The search text of each contract, in their order.
QStringList contractSearchTexts(const QList<QJsonObject> &contracts);

// The first open contract of a room that lies in the chosen house, among all
// contracts of the page (before any filter); none when the room has none.
std::optional<QJsonObject> activeContractForRoom(const QList<QJsonObject> &contracts, const QString &roomId,
                                                 const QString &houseId, const QString &houseName,
                                                 const QList<QJsonObject> &units);

// Whether the list shows every room of the chosen house: a house chosen, the
// room at "all", no search and the status not "inactive".
bool contractsShowRoomView(const ContractFilters &filters);

// One entry of the room view: a room with its open contract, or vacant.
struct ContractRoomEntry {
    QJsonObject room;
    std::optional<QJsonObject> contract;
};
QList<ContractRoomEntry> contractRoomEntries(const QList<QJsonObject> &contracts, const QList<QJsonObject> &units,
                                             const ContractFilters &filters, const QString &houseName);

// The key of the text shown when the list shows nothing, by the first choice
// that explains it (search, room, house, status).
QString contractsEmptyTextKey(const ContractFilters &filters, bool hotelMode);

// The contract a page opened on one contract focuses: the contract of that
// id among all contracts. An id that matches none opens nothing, rather than
// the status of some other occupant.
std::optional<QJsonObject> contractToFocus(const QList<QJsonObject> &contracts, const QString &focusId);

// ---- The contract card

// The controls a card offers and whether each can be used now.
struct ContractCardControls {
    // The menu entries by value: "ledger", "invoice", "edit", "extend", "end";
    // a closed contract has "closed" (never enabled) instead of the others
    // but the history.
    QStringList menu;
    bool cashBlock = false;       // the cash history block (rental, not charity, with payments)
    bool statusButton = false;    // "Tenancy status & share" (rental)
    bool paymentButton = false;   // not charity
    bool paymentEnabled = false;
    QString paymentLabelKey;      // "payment", "paid_in_full" or "pay_and_extend"
    bool extendButton = false;    // "Extend days" (hotel, not charity)
    bool extendEnabled = false;
};
ContractCardControls contractCardControls(const QJsonObject &contract, bool hotelMode);

// The menu text key of a card menu value in a mode.
QString contractMenuTextKey(const QString &value, bool hotelMode);

// One entry of a card's menu: its value and text key.
struct ContractMenuEntry {
    QString value;
    QString textKey;
    bool enabled = true;
    bool operator==(const ContractMenuEntry &) const = default;
};
// The card's menu in order: the menu entries, then the card's own buttons
// (payment, extend days, cash history, tenancy status). A text already in the
// menu is not listed again (the cash history block opens the same history as
// the menu's "ledger").
QList<ContractMenuEntry> contractMenuEntries(const ContractCardControls &controls, bool hotelMode);

// Whether a payment (a card's history row, a kept payment) pays the security
// deposit rather than rent.
bool contractPaymentIsDeposit(const QJsonObject &payment);
// The rent a tenancy has been paid: its "paid" less the deposit paid, never
// below 0. The card's "Paid so far" and the overview's paid rent count this.
double contractRentPaid(const QJsonObject &contract);

// What the card of a contract shows, painted as one record tile: occupant,
// where and when, the charity line, paid and still owed, the cash paid (at
// most eight payments), money saved toward the next month, the deposit, and
// the payment button. The card whose id is the highlighted one is tinted and
// marked as opened from the dashboard.
RecordTile contractCardTile(const QJsonObject &contract, bool hotelMode, const QString &currency,
                            const QString &highlightedId, const QString &language);

// The status text of a tenancy: "Tenant moved out" when ended; the status in
// capitals when the end date does not parse; else the days left until the
// end, "Agreement ends today", or the days since the end passed.
QString contractStatusText(const QJsonObject &contract, const QDate &today, const QString &language);

// ---- Creating a contract

// The months typed in the duration field: a whole number, 1 when it is none
// or below 1.
int contractMonths(const QString &text);
// The end of a new contract: the start plus one day in a hotel, the start
// plus the months in a rental business.
QDateTime contractDefaultEnd(const QDateTime &start, bool hotelMode, int months);
// "upcoming" when the start lies after the moment of saving, else "active".
QString newContractStatus(const QDateTime &start, const QDateTime &savedAt);

// What the create dialog gives.
struct ContractEntry {
    QJsonObject unit;
    QString name;
    QString phone;
    bool sameWhatsApp = true;
    QString whatsApp;
    bool useDeposit = false;
    QString depositText;
    QDateTime start;
    QDateTime end;
};
// The open contracts of a room whose stay shares a day with a new stay from
// start to end (a stay ends on its end day, so a check-out on the new
// check-in day is no overlap). Contracts whose dates do not parse are left out.
QList<QJsonObject> overlappingStays(const QList<QJsonObject> &contracts, const QString &unitId, const QDate &start,
                                    const QDate &end);
// Whether a room can take a new stay from start to end: it is not marked
// occupied and no open stay of it overlaps those days.
bool contractRoomFree(const QJsonObject &unit, const QList<QJsonObject> &contracts, const QDate &start, const QDate &end);
// The first room of a list that is free for the stay, else the first room;
// empty for no rooms.
QJsonObject firstFreeRoom(const QList<QJsonObject> &rooms, const QList<QJsonObject> &contracts, const QDate &start,
                          const QDate &end);
// The unit a new contract starts on: the preferred unit (a room the user
// chose), else the first free room of the preferred house, else the page's
// initial unit, else the first free unit (a taken room is never offered
// first while a free one exists). Empty when there are no units.
QJsonObject firstContractUnit(const QList<QJsonObject> &units, const QString &preferredUnitId,
                              const QString &preferredHouseId, const QString &initialUnitId,
                              const QList<QJsonObject> &contracts = {}, const QDate &start = {},
                              const QDate &end = {});
// Whether the trimmed name is long enough (two characters).
bool contractNameValid(const QString &name);
// The create body: unit, occupant and phones, mode, dates, deposit (0 in a
// hotel or when the deposit is not used).
QJsonObject contractCreateBody(const ContractEntry &entry, bool hotelMode);
// The device's copy of a new contract: the body with its id, the unit's
// names, the rate at start, the status and no money yet.
QJsonObject contractLocalRow(const QJsonObject &body, const QString &id, const ContractEntry &entry, bool hotelMode,
                             const QDateTime &savedAt);

// The text of a refused save of a contract: the server's detail, the screen's
// own text when the answer has none, or the connection text when the answer
// was no JSON object.
QString contractSaveFailureText(std::exception_ptr failure, const QString &language);

// The text of a refused payment: the server's detail or "Could not record the payment.".
QString paymentSaveFailureText(std::exception_ptr failure, const QString &language);

// ---- Recording a payment

// What the payment dialog gives.
struct PaymentEntry {
    QString amountText;
    QString category = QStringLiteral("cash");
    std::optional<QString> provider;
    QString paymentType = QStringLiteral("rent");
    bool extend = true;
    QDate paymentDate;
    QDate firstRentMonth;
};
// The body of a contract payment (hotel: rent, never extending, no first
// month; a deposit never extends).
QJsonObject contractPaymentBody(const QJsonValue &contractId, const PaymentEntry &entry, bool hotelMode);
// The device's copy of a payment: the body with its id and the occupant.
QJsonObject contractPaymentLocalRow(const QJsonObject &body, const QString &id, const QString &occupantName);

// The first rent month a payment starts from: the 1st of the contract's
// next_rent_month, else of today.
QDate paymentFirstRentMonth(const QJsonObject &contract, const QDate &today);
// The months text from an amount text (floor of amount ÷ rate, ungrouped);
// none when the rate is 0 or less.
std::optional<QString> monthsForAmount(const QString &amountText, double rate);
// The amount text from a months text (months × rate, grouped); a months text
// that is no whole number counts as 0.
QString amountForMonths(const QString &monthsText, double rate);
// The coverage hint: "<n> full month(s) covered" or "<n> full month(s) +
// <money> toward the next month", exact for every amount the money field
// accepts; followed on a second line by the warning below when there is one.
QString paymentCoverageHint(const QString &amountText, double rate, const QString &currency, const QString &language);
// The most months one payment pays before the form warns that the amount
// looks mistyped.
inline constexpr int kMostPaidMonthsWithoutWarning = 36;
// The warning of an amount that pays more than kMostPaidMonthsWithoutWarning
// months of rent; none below it or without a rate.
std::optional<QString> paymentCoverageWarning(const QString &amountText, double rate, const QString &language);
// The most months of rent one payment can pay: a century. More is no
// tenancy's (a mistyped amount, or a date no calendar of the server holds).
inline constexpr int kMostRentMonthsOnePaymentPays = 1200;
// Why a rent amount is refused before it is sent: it pays more than
// kMostRentMonthsOnePaymentPays months at the rate; empty when it is taken
// (and without a rate).
QString rentAmountRefusal(const QString &amountText, double rate, const QString &language);
// Whether a payment moves the agreement's end: rent with the extension asked
// for, whose fully paid months then reach past the present end (the end only
// ever moves on). A deposit, a part of a month or months already inside the
// agreement move nothing.
bool paymentMovesAgreementEnd(const QJsonObject &contract, const QJsonObject &paymentBody);
// The result dialog's title key: the extension is named only when the
// payment moves the end.
QString paymentResultTitleKey(const QJsonObject &contract, const QJsonObject &paymentBody, bool hotelMode);
// The text of the result dialog after a saved payment.
QString paymentResultText(const QJsonObject &saved, const QString &currency, const QString &language);
// The contracts as they stand with the payments kept on this device that the
// server has not had yet (pending_offline): each adds its amount to "paid"
// (and to "deposit_paid" for a deposit), lowers "balance" and, for rent,
// "rent_due_now" (never below 0), and joins "payment_history", so a card shows
// a payment the moment it is kept. A booking without a balance (made on this
// device) gets one: its price for the nights less what was paid. A tenancy's
// rent also moves its month coverage as the server counts it: the money
// saved toward the next month and the rent kept fill whole months at the
// rate, which move "full_months_paid", "next_rent_month" (on the
// agreement's day of the month) and "paid_through_date" (the day before it),
// and what is left is the new "partial_next_month". Payments of other
// contracts, and payments the server already has, change nothing.
// A payment whose request may have left (its answer lost) is marked
// kPaymentMayHaveLeft: it counts only while the contract's history holds no
// payment of its date, amount, method and kind not already matched, since
// the server that took it counts it in its own figures.
JsonRows contractsWithKeptPayments(JsonRows contracts, const QList<QJsonObject> &keptPayments);
// The mark of a kept payment whose request may have left (a field of the
// device's copy only, never sent).
inline const QString kPaymentMayHaveLeft = QStringLiteral("request_may_have_left");
// The contracts with the names their unit and house bear now: a contract
// keeps the names it was made with, so a renamed house or room reads its new
// name from the units list (matched by "unit_id"). Contracts of units not
// listed keep theirs; only the contracts whose names changed are decoded.
JsonRows contractsWithCurrentPlaceNames(JsonRows contracts, const QList<QJsonObject> &units);

// Whether the server made a receipt of a saved payment: the payment reached
// it (not kept on the device) and its answer names the receipt document
// ("document_id" or "receipt_id"). Only then is the receipt offered.
bool paymentHasReceipt(const QJsonObject &saved);

} // namespace kivo
