#pragma once

// The rules of the properties and the rooms-and-units pages as plain
// functions: the bodies and local rows of their writes, and what a property
// or unit card shows. The records and date rules they build on are in
// core/Accommodation.h.

#include "core/Accommodation.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace kivo {

// ---- Properties

// The body of a new property: name and address as typed, the mode's
// property_type and the count text as a whole number (0 when it is none).
QJsonObject propertyAddBody(const QString &name, const QString &address, const QString &countText, bool hotelMode);
// The body of a property change: name and address trimmed, otherwise as above.
QJsonObject propertyEditBody(const QString &name, const QString &address, const QString &countText, bool hotelMode);
// The local row of a new property: the body with its device id and no units entered.
QJsonObject propertyLocalRow(const QJsonObject &body, const QString &id);
// Whether a changed property name is long enough (two characters, trimmed).
bool propertyNameValid(const QString &name);
// How far the planned rooms are entered: entered_units ÷ room_count held
// between 0 and 1; 0 when room_count is absent or 0.
double propertyEnteredFraction(const QJsonObject &property);
// A count as a card shows it: its text form, "0" when absent or null.
QString accommodationCountText(const QJsonValue &value);

// ---- Units

// What the add-unit dialog gives.
struct UnitEntry {
    QString name;
    QString bedroomsText;
    QString priceText;
    QString notes;
    bool charity = false;
};

// The body of a new unit: the property's id, name and notes as typed,
// bedrooms as a whole number (1 when none), the price in the mode's field and
// 0 in the other, and the charity flag (always false in hotel mode).
QJsonObject unitAddBody(const QJsonObject &property, const UnitEntry &entry, bool hotelMode);
// The local row of a new unit: the body with its device id, the property's
// name and type, and status "available".
QJsonObject unitAddLocalRow(const QJsonObject &body, const QString &id, const QJsonObject &property);

// The day the unit's present or next price starts: its next_rate_date when
// that field is present, else its current_rate_date; none when it does not
// parse.
std::optional<QDate> unitOwnStartDate(const QJsonObject &unit);

// The price the change dialog starts with: the scheduled next_rate when the
// unit has one (the start date shown is that price's own), else the mode's
// present price; none when neither is a number. Saving the dialog unchanged
// then keeps the scheduled price instead of replacing it with today's.
std::optional<double> unitEditStartPrice(const QJsonObject &unit, bool hotelMode);
// What the change dialog starts with, as typed text (the price as the money
// field would read it back).
UnitEntry unitEditEntry(const QJsonObject &unit, bool hotelMode);

// The body of a unit's change and new price: name and notes trimmed, bedrooms
// as above, the new rate, effective_date, previous_effective_date only when
// the unit had a start date, and the charity flag.
QJsonObject unitChangeBody(const UnitEntry &entry, const QDate &effective, const std::optional<QDate> &previous,
                           bool hotelMode);
// The unit's own copy after the change: the shown row overlaid with the body;
// a start after the moment of saving schedules the price (next_rate and
// next_rate_date, the present price kept), today or earlier makes it the
// mode's price from current_rate_date on.
QJsonObject unitChangedRow(const QJsonObject &shown, const QJsonObject &body, const QDate &effective,
                           const QDateTime &savedAt, bool hotelMode);

// ---- The units list

// The units as the list shows them: grouped by their property_name, the
// groups in the order their names first appear and each group's units in
// their order. With headers, each group opens with a header row that carries
// the name (unitGroupName) and how many units follow (unitGroupCount).
QList<QJsonObject> unitListRows(const QList<QJsonObject> &units, bool withHeaders);
// Whether a row of that list is a group's header.
bool unitRowIsHeader(const QJsonObject &row);
QString unitGroupName(const QJsonObject &header);
int unitGroupCount(const QJsonObject &header);
// Whether a row of that list shows for the house chosen: every row for every
// house ("all" or empty); for one house only its units (by property_id), no
// header.
bool unitRowShownForHouse(const QJsonObject &row, const QString &houseId);

// ---- Both

// Whether an edit dialog was saved as it was loaded: the body of what was
// typed equals the body of what the dialog started with. Such a save sends
// nothing (the record stays exactly as it was).
bool editBodyUnchanged(const QJsonObject &loaded, const QJsonObject &typed);

// The text of a server's refusal: the answer's "detail" when the answer is a
// JSON object that carries one as text, else empty (the page shows its own).
QString accommodationRefusalDetail(std::exception_ptr failure);

// Whether a record exists only on this device: its id begins "offline_".
// (Records whose create waits in the queue are found through the offline kit.)
bool accommodationIdIsLocal(const QString &id);

} // namespace kivo
