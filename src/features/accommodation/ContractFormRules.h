#pragma once

// The rules of the contract forms as plain functions: whether a new booking
// or tenancy has a place to go, how its dates follow each pick, what its
// price and summary cards say, the room choices, whether its payment goes
// with it; and which rent payment field fills which. The forms only show
// what these give.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kivo {

// ---- A new booking or tenancy

// The key of the text that stops a new contract before its form opens: no
// units of the mode, or units without a house; empty when there is a place.
QString contractNoPlaceTextKey(bool unitsEmpty, bool housesEmpty, bool hotelMode);

// The days of a new contract as its form holds them.
struct ContractStay {
    QDateTime start;
    QDateTime end;
    bool operator==(const ContractStay &) const = default;
};
// The stay after a start was picked (the start of that day): in a hotel the
// check-out moves to the next day when it is not after the check-in; in a
// rental business the end is the start plus the months.
ContractStay stayWithStart(ContractStay stay, const QDate &picked, bool hotelMode, int months);
// The stay after a check-out was picked (the start of that day).
ContractStay stayWithEnd(ContractStay stay, const QDate &picked);
// The stay after the months changed: the end is the start plus the months.
ContractStay stayWithMonths(ContractStay stay, int months);

// The texts of the form's price and summary cards for the unit and the stay.
struct ContractFormFigures {
    QString price;        // "<money> / night" or "<money> / month"
    QString summaryTitle; // nights selected, or the calculated range's title
    QString summaryLine;  // the estimate's line, or the date range
    QString summaryFigure;// the estimated total, or the months
    bool operator==(const ContractFormFigures &) const = default;
};
ContractFormFigures contractFormFigures(const QJsonObject &unit, const ContractStay &stay, bool hotelMode, int months,
                                        const QString &currency, const QString &language);

// The amount a booking's form suggests: the price at check-in times the
// nights, as typed into the amount field.
QString bookingSuggestedAmount(const QJsonObject &unit, const ContractStay &stay);

// The text of a room among the form's room choices: its name, marked when
// the room is occupied or an open stay of the contracts (those kept on this
// device among them) holds it between start and end.
QString contractRoomChoiceText(const QJsonObject &room, const QList<QJsonObject> &contracts, const QDate &start,
                              const QDate &end, const QString &language);

// The key of the text that refuses the occupant's name; empty for a valid name.
QString contractNameRefusalKey(const QString &name, bool hotelMode);

// Whether a booking's payment goes with it: a hotel booking, collected now,
// for an amount above 0.
bool bookingPaysNow(bool hotelMode, bool collectNow, const QString &amountText);

// ---- A payment of a contract

// What one payment field fills into the other after it changed: the months
// from the amount, the amount from the months; only for the rent of a
// rental contract.
struct RentPaymentFill {
    QString field;
    QString text;
    bool operator==(const RentPaymentFill &) const = default;
};
std::optional<RentPaymentFill> rentPaymentFill(const QString &changedField, const QString &text, double rate,
                                               bool hotelMode, const QString &paymentType);

// What a payment is for as the chooser gives it: "rent" when none is chosen.
QString rentPaymentType(const QString &chosen);

} // namespace kivo
