#pragma once

// The records and rules shared by every accommodation page (hotels with rooms
// let by the night, rental properties with units let by the month): the mode
// switch, the readers of ids, dates and amounts, the month arithmetic of rent
// dates, the label of a rent coverage month, the price on a contract's start
// day, booked nights, and the matchers that group units into houses and match
// contracts against a house, a room or a search text.
//
// Records stay JSON objects with the wire names; nothing here converts them
// into typed objects, so fields the server adds travel unchanged.

#include "core/JsonRows.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kivo {

// ---- Kinds: the entity types of the sync queue, also the local record kinds
// (the paths are in net/ApiPaths.h).
inline const QString kAccommodationPropertyKind = QStringLiteral("accommodation_property");
inline const QString kAccommodationUnitKind = QStringLiteral("accommodation_unit");
inline const QString kAccommodationContractKind = QStringLiteral("accommodation_contract");
inline const QString kAccommodationPaymentKind = QStringLiteral("accommodation_payment");

// ---- The mode switch: true for a hotel business, false for a rental one.

// Whether a business type runs in hotel mode ("hotel"; "rental_property" and
// anything else do not).
bool accommodationHotelMode(const QString &businessType);
// The property_type written for a new property: "hotel" or "rental_property".
QString accommodationPropertyType(bool hotelMode);
// The contract mode sent and used as list query: "hotel" or "rental".
QString accommodationContractMode(bool hotelMode);
// The price field of a unit: "nightly_rate" (hotel) or "monthly_rate" (rental).
QString accommodationRateField(bool hotelMode);

// ---- Readers

// The text form of an id: a number gives its decimal text, absent or null the
// empty text.
QString accommodationIdText(const QJsonValue &value);
// A date or instant of a record. An ISO-8601 calendar date with or without
// dashes, optionally followed by a time (after "T" or a blank) and a zone:
// without a zone it is local time (a date alone is local midnight), with "Z"
// or an offset an instant. A year and month alone, anything else, absent or
// null: none.
std::optional<QDateTime> accommodationDate(const QJsonValue &value);
// A money value or rate: a JSON number or a numeric text; none otherwise.
std::optional<double> accommodationAmount(const QJsonValue &value);
// A whole number typed into a count field (blanks around it allowed); the
// fall-back when the text holds no whole number ("ten", "2.5", "").
int accommodationWholeNumber(const QString &text, int fallback);
// A date as it travels: "yyyy-MM-dd" of the local calendar day.
QString accommodationDateText(const QDateTime &when);

// ---- Month arithmetic

// The same day n months later (or earlier with n negative), cut to the last
// day of the target month, at local midnight (the time of day is dropped).
QDateTime addMonths(const QDateTime &date, int n);
// The same result by its own month-length table (February 29 days in years
// divisible by 4 and not by 100, or by 400): the dates of rent periods
// anchored on a contract's start day.
QDateTime anchoredRentDate(const QDateTime &date, int n);

// The label of one month row of a contract ledger: "March 2024", followed by
// " (15/03/2024 – 15/04/2024)" when the covered period is known (the row's
// period_start and period_end, or else both computed from the contract start
// anchored on its day). A month that does not parse as a date is returned as
// written; a row without month reads "-".
QString rentCoveragePeriodLabel(const QJsonObject &monthRow, const QJsonValue &contractStart, const QString &language = QStringLiteral("en"));

// The price of a unit on a contract's start day: next_rate from the start's
// calendar day on when both next_rate and next_rate_date parse; otherwise the
// mode's price field, or 0 when it has none.
double selectedRateForStart(const QJsonObject &unit, const QDateTime &start, bool hotelMode);

// Whole days of elapsed time from check-in to check-out, any part day dropped,
// never less than 1.
int bookedNights(const QDateTime &checkIn, const QDateTime &checkOut);

// ---- Mode membership

// A unit belongs to hotel mode when its property_type is "hotel"; to rental
// mode otherwise (any other value or none).
bool accommodationUnitInMode(const QJsonObject &unit, bool hotelMode);
// A contract belongs to a mode when its mode is "hotel" or "rental"; one
// without mode belongs to neither.
bool accommodationContractInMode(const QJsonObject &contract, bool hotelMode);

// A contract is closed when its status is "ended" or "completed".
bool accommodationContractClosed(const QJsonObject &contract);

// ---- Houses, rooms and search

struct AccommodationHouse {
    QString id;
    QString name;
    bool operator==(const AccommodationHouse &) const = default;
};

// One house per property id, in the order the ids first appear among the
// units; units without property id (or with the text "null") give none. The
// name is the unit's property_name trimmed, "House" when empty.
QList<AccommodationHouse> accommodationHousesFromUnits(const QList<QJsonObject> &units);
// The units, in their order, whose property_id is the house id.
QList<QJsonObject> accommodationRoomsForHouse(const QList<QJsonObject> &units, const QString &houseId);
// Whether a contract belongs to a house: every contract for an empty id or
// "all"; else by its property_id, or by the property of its unit, or lastly
// by its property_name against the house name (a nameless house matches none).
bool accommodationContractInHouse(const QJsonObject &contract, const QString &houseId, const QString &houseName,
                                  const QList<QJsonObject> &units);
// Whether a contract is of a room: every contract for an empty id or "all".
bool accommodationContractInRoom(const QJsonObject &contract, const QString &roomId);
// Whether a search text (trimmed, any letter case) occurs in the contract's
// occupant, property, unit, phones, status and dates joined by blanks, so a
// search may span two neighbouring fields.
bool accommodationContractMatchesQuery(const QJsonObject &contract, const QString &query);
// The text a search is compared with: those fields joined by blanks, in lower case.
QString accommodationContractSearchText(const QJsonObject &contract);
// The same of the contract at a place of a list, read without decoding it,
// and the fields it is made of.
QString accommodationContractSearchText(const JsonRows &contracts, qsizetype at);
QList<QLatin1StringView> accommodationContractSearchKeys();

} // namespace kivo
