// Accommodation: the demo owner's rental business "Demo Nyumba" (two
// properties planned for 4 and 3 units, five units: one charity, one with a
// scheduled price, one occupied) and the hotel "Demo Lake Hotel" (one hotel,
// four rooms). Properties and units are added and changed online or pushed
// from devices that made them offline; a unit's price change dated after
// today is scheduled as its next price, otherwise it is the price from then.
//
// Both businesses hold bookings or tenancies in every state (upcoming,
// active, past their end, ended, completed; a charity stay; a deposit; money
// saved toward a month) with their payments. The server works out each
// contract's money and coverage (paid, balance, rent due, full months paid,
// paid-through date, next rent month, money toward it, deposit) from its
// payments whenever it answers. A contract pushed from a device gets a server
// id; a payment pushed with the contract's device id is applied to it.

#include "server/DemoRouter.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace kivo::test::demo {

// The next number of a receipt or invoice series of the business (the sales area's).
QString nextSaleDocumentNumber(DemoCall &call, const QString &series);

namespace {

// Both business ids are fixed, as are the ids of the seeded properties, units, contracts and
// payments, so a newly seeded store holds the same records under the same ids. Records made
// through the routes get theirs from newId or, for pushed properties and units, from the device.
const QString kNyumbaId = QStringLiteral("b_demo_nyumba");
const QString kLakeHotelId = QStringLiteral("b_demo_lake_hotel");
const QString kProperties = QStringLiteral("accommodation_properties");

// The fraction is cut off toward zero, never rounded: 2.9 bedrooms become 2 and 0.5 days become 0.
// extendContract relies on this when it refuses anything under one whole day or month.
int wholeOf(const QJsonValue &value) { return static_cast<int>(std::trunc(numberOf(value))); }

// The property's id, name and type are copied onto the unit, so a unit row can be answered without
// looking its property up. The price for that type of property is filled in and the other is
// passed as 0. A copied name goes stale when the property is renamed, which is why updateProperty
// writes it to the units again.
QJsonObject unitRow(const QString &id, const QJsonObject &property, const QString &name, int bedrooms, double monthly,
                    double nightly)
{
    return QJsonObject{{"id", id},
                       {"property_id", property.value("id")},
                       {"property_name", property.value("name")},
                       {"property_type", property.value("property_type")},
                       {"name", name},
                       {"bedrooms", bedrooms},
                       {"monthly_rate", monthly},
                       {"nightly_rate", nightly},
                       {"notes", ""},
                       {"is_charity", false},
                       {"status", "available"},
                       {"current_rate_date", serverToday().addMonths(-6).toString(Qt::ISODate)}};
}

Business &ownedBusiness(DemoStore &store, const QString &id, const QString &name, const QString &type)
{
    Business &business = store.addBusiness(id, name, type, QStringLiteral("TZS"), QStringLiteral("TZ"),
                                           QStringLiteral("Africa/Dar_es_Salaam"));
    business.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    return business;
}

// An invalid date becomes an empty string, so a payment whose date could not be read is stored
// with an empty payment_date. createPayment tests for that before it dates the receipt.
QString day(const QDate &date) { return date.toString(Qt::ISODate); }

// Unit and property names are copied from the unit row as it stands now, and so is the charity
// mark. The rate is stored on the contract, so a later change of the unit's price does not touch
// an agreement already made. No paid or balance field is stored: contractAnswer works those out.
QJsonObject contractSeed(const QString &id, const QJsonObject &unit, const QString &occupant, const QString &mode,
                         const QDate &start, const QDate &end, const QString &status, double rate, double deposit = 0)
{
    return QJsonObject{{"id", id},
                       {"unit_id", unit.value("id")},
                       {"unit_name", unit.value("name")},
                       {"property_id", unit.value("property_id")},
                       {"property_name", unit.value("property_name")},
                       {"occupant_name", occupant},
                       {"occupant_phone", "+255712000111"},
                       {"occupant_whatsapp_phone", "+255712000111"},
                       {"mode", mode},
                       {"start_date", day(start)},
                       {"end_date", day(end)},
                       {"deposit", deposit},
                       {"rate", rate},
                       {"status", status},
                       {"is_charity", unit.value("is_charity").toBool()}};
}

// The contract_id stored is the contract's own server id, whatever id the caller was given.
// contractAnswer and contractLedger match payments on exactly that field, so a payment kept under
// a device id would count toward nothing.
QJsonObject paymentSeed(const QString &id, const QJsonObject &contract, double amount, const QDate &paid,
                        const QString &method, const QString &type = QStringLiteral("rent"))
{
    return QJsonObject{{"id", id},
                       {"contract_id", contract.value("id")},
                       {"occupant_name", contract.value("occupant_name")},
                       {"amount", amount},
                       {"payment_date", day(paid)},
                       {"method", method},
                       {"payment_type", type}};
}

// The units are picked by position, so their order here must follow the order in which
// seedAccommodation pushes them, and they must already be in place when this runs. All dates are
// counted from today, which keeps each contract in its intended state whenever the store is
// seeded.
void seedContracts(Business &nyumba, Business &lake)
{
    const QDate today = serverToday();
    const std::vector<QJsonObject> &units = nyumba.records[kUnits];
    // u_a1, u_a2, u_a3 (charity), u_m1, u_m2
    const QJsonObject active = contractSeed("t_neema", units[1], "Neema Juma", "rental", today.addMonths(-5),
                                            today.addMonths(7), "active", 250000, 500000);
    const QJsonObject upcoming = contractSeed("t_baraka", units[4], "Baraka Said", "rental", today.addDays(10),
                                              today.addDays(10).addMonths(12), "upcoming", 200000);
    // This rental ran out a month ago but is still active, so it is overdue: settleAccommodation
    // does not close rentals, and its unit counts as available because holdsUnitOn refuses a day
    // past the end.
    const QJsonObject overdue = contractSeed("t_rehema", units[3], "Rehema Ally", "rental", today.addMonths(-13),
                                             today.addMonths(-1), "active", 600000);
    // This agreement and the completed one below are paid in full: 12 months at 350000 is the
    // 4200000 of pay_m1, and 12 months at 180000 is the 2160000 of pay_z1. createPayment therefore
    // refuses further money on both.
    const QJsonObject ended = contractSeed("t_musa", units[0], "Musa Kileo", "rental", today.addMonths(-20),
                                           today.addMonths(-8), "ended", 350000);
    const QJsonObject completed = contractSeed("t_zawadi", units[4], "Zawadi Mrema", "rental", today.addMonths(-30),
                                               today.addMonths(-18), "completed", 180000);
    const QJsonObject charity = contractSeed("t_upendo", units[2], "Upendo Charity", "rental", today.addMonths(-2),
                                             today.addMonths(10), "active", 0);
    nyumba.records[kContracts] = {active, upcoming, overdue, ended, completed, charity};
    nyumba.records[kPayments] = {
        paymentSeed("pay_n1", active, 250000, today.addMonths(-5), "cash"),
        paymentSeed("pay_n2", active, 250000, today.addMonths(-4), "mobile_money:M-Pesa"),
        paymentSeed("pay_n3", active, 250000, today.addMonths(-3), "mobile_money:M-Pesa"),
        paymentSeed("pay_n4", active, 100000, today.addMonths(-1), "cash"),
        paymentSeed("pay_n5", active, 200000, today.addMonths(-5), "bank:CRDB", "deposit"),
        paymentSeed("pay_r1", overdue, 600000, today.addMonths(-13), "cash"),
        paymentSeed("pay_m1", ended, 4200000, today.addMonths(-20), "bank:CRDB"),
        paymentSeed("pay_z1", completed, 2160000, today.addMonths(-30), "cash"),
    };
    // Each method names the providers it is offered through, and an empty list stands for a method
    // without any. A payment's method joins the two with a colon, as in "mobile_money:M-Pesa"
    // above, while plain "cash" has no second part.
    nyumba.settings.insert("payment_methods",
                           QJsonObject{{"cash", QJsonArray()}, {"card", QJsonArray()}, {"lipa_number", QJsonArray()},
                                       {"mobile_money", QJsonArray{"M-Pesa", "Tigo Pesa"}}, {"bank", QJsonArray{"CRDB"}},
                                       {"credit", QJsonArray()}});

    const std::vector<QJsonObject> &rooms = lake.records[kUnits];
    // Three nights at 60000 make 180000, of which 100000 is paid, so this stay owes 80000.
    const QJsonObject stay = contractSeed("h_amina", rooms[0], "Amina Hassan", "hotel", today.addDays(-1), today.addDays(2),
                                          "active", 60000);
    const QJsonObject soon = contractSeed("h_peter", rooms[2], "Peter Otieno", "hotel", today.addDays(5), today.addDays(7),
                                          "upcoming", 90000);
    // The check-out day was yesterday although the status still says active. The first
    // settleAccommodation turns this stay into a completed one, so a listing does not show it as
    // active.
    const QJsonObject late = contractSeed("h_joseph", rooms[1], "Joseph Mushi", "hotel", today.addDays(-4), today.addDays(-1),
                                          "active", 60000);
    const QJsonObject out = contractSeed("h_grace", rooms[1], "Grace Nyerere", "hotel", today.addDays(-10), today.addDays(-8),
                                         "ended", 60000);
    const QJsonObject done = contractSeed("h_salma", rooms[3], "Salma Kombo", "hotel", today.addDays(-20), today.addDays(-17),
                                          "completed", 90000);
    lake.records[kContracts] = {stay, soon, late, out, done};
    lake.records[kPayments] = {
        paymentSeed("pay_h1", stay, 100000, today.addDays(-1), "cash"),
        paymentSeed("pay_h2", late, 180000, today.addDays(-4), "card"),
        paymentSeed("pay_h3", out, 120000, today.addDays(-10), "mobile_money:M-Pesa"),
        paymentSeed("pay_h4", done, 270000, today.addDays(-20), "cash"),
    };
    lake.settings.insert("payment_methods",
                         QJsonObject{{"cash", QJsonArray()}, {"card", QJsonArray{"Visa"}}, {"lipa_number", QJsonArray()},
                                     {"mobile_money", QJsonArray{"M-Pesa"}}, {"bank", QJsonArray()}, {"credit", QJsonArray()}});
}

// Properties and units go in before the contracts because seedContracts copies ids and names out
// of the unit rows.
void seedAccommodation(DemoStore &store)
{
    Business &nyumba = ownedBusiness(store, kNyumbaId, QStringLiteral("Demo Nyumba"), QStringLiteral("rental_property"));
    const QJsonObject blockA{{"id", "p_block_a"}, {"name", "Block A"}, {"address", "Sinza, Dar es Salaam"},
                             {"property_type", "rental_property"}, {"room_count", 4}};
    const QJsonObject mikocheni{{"id", "p_mikocheni"}, {"name", "Mikocheni House"}, {"address", "Mikocheni B"},
                                {"property_type", "rental_property"}, {"room_count", 3}};
    // The units are pushed in the order A1, A2, A3, Main house, Annex. seedContracts reaches them
    // by index 0 to 4, so a new unit belongs at the end unless those indexes are changed with it.
    std::vector<QJsonObject> &units = nyumba.records[kUnits];
    units.push_back(unitRow("u_a1", blockA, "A1", 2, 350000, 0));
    QJsonObject occupied = unitRow("u_a2", blockA, "A2", 1, 250000, 0);
    occupied.insert("status", "occupied");
    occupied.insert("current_occupant", "Neema Juma");
    units.push_back(occupied);
    QJsonObject charity = unitRow("u_a3", blockA, "A3", 1, 0, 0);
    charity.insert("is_charity", true);
    units.push_back(charity);
    // The current price stays 600000 until the date in next_rate_date, a month from today. A
    // contract starting before that day is made at 600000, and one starting on it or later at
    // 650000.
    QJsonObject scheduled = unitRow("u_m1", mikocheni, "Main house", 3, 600000, 0);
    scheduled.insert("next_rate", 650000);
    scheduled.insert("next_rate_date", serverToday().addMonths(1).toString(Qt::ISODate));
    units.push_back(scheduled);
    units.push_back(unitRow("u_m2", mikocheni, "Annex", 1, 200000, 0));
    // The counts are added to copies because the rows above serve only to fill in the units.
    // room_count is the number planned and entered_units the number really added: 4 against 3 for
    // Block A, 3 against 2 for Mikocheni House.
    QJsonObject a = blockA;
    a.insert("entered_units", 3);
    QJsonObject m = mikocheni;
    m.insert("entered_units", 2);
    nyumba.records[kProperties] = {a, m};

    // The reference to the first business is still used after this second one is added, so
    // addBusiness has to leave references it returned earlier valid.
    Business &lake = ownedBusiness(store, kLakeHotelId, QStringLiteral("Demo Lake Hotel"), QStringLiteral("hotel"));
    const QJsonObject hotel{{"id", "p_lake_hotel"}, {"name", "Lake View Hotel"}, {"address", "Mwanza"},
                            {"property_type", "hotel"}, {"room_count", 4}, {"entered_units", 4}};
    lake.records[kProperties] = {hotel};
    lake.records[kUnits] = {unitRow("r_101", hotel, "101", 1, 0, 60000), unitRow("r_102", hotel, "102", 1, 0, 60000),
                            unitRow("r_201", hotel, "201", 2, 0, 90000), unitRow("r_202", hotel, "202", 2, 0, 90000)};
    seedContracts(nyumba, lake);
}

// The id of a new record: the one a pushed operation names (so that records
// made offline keep the id other records refer to), else a new one.
QString idFor(const QJsonObject &body, const QString &prefix)
{
    // An id of blanks counts as none and gets a new one. A given id is taken as it is, without a
    // check whether another record already has it.
    const QString given = textOf(body.value("id")).trimmed();
    return given.isEmpty() ? newId(prefix) : given;
}

Reply listOf(DemoCall &call, const QString &collection) { return jsonReply(200, call.records(collection)); }

// How many units each property has, kept on its row.
void countUnits(DemoCall &call)
{
    // The count is taken afresh from the unit rows instead of adding one, so it comes out right
    // whatever it was before. createUnit calls this after the new unit is stored; called earlier,
    // it would miss that unit.
    for (QJsonObject &property : call.records(kProperties)) {
        int entered = 0;
        for (const QJsonObject &unit : call.records(kUnits))
            entered += textOf(unit.value("property_id")) == textOf(property.value("id")) ? 1 : 0;
        property.insert("entered_units", entered);
    }
}

// A new property starts with entered_units at 0, and createUnit brings the number up to date as
// units arrive. The name is trimmed before the check, so a name of spaces is refused like an empty
// one.
Reply createProperty(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The property must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return detailReply(422, QStringLiteral("Enter the property name"));
    const QJsonObject property{{"id", idFor(body, QStringLiteral("p_"))},
                               {"name", name},
                               {"address", textOf(body.value("address")).trimmed()},
                               {"property_type", textOf(body.value("property_type"))},
                               {"room_count", wholeOf(body.value("room_count"))},
                               {"entered_units", 0}};
    call.records(kProperties).push_back(property);
    return jsonReply(201, property);
}

// The whole form is expected, not just the changed fields: address and room_count are overwritten
// from the body even when it leaves them out. The property's type and unit count are not touched.
Reply updateProperty(DemoCall &call)
{
    QJsonObject *property = findRecord(call.records(kProperties), call.param(0));
    if (!property)
        return detailReply(404, QStringLiteral("No such property"));
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("name")).trimmed();
    if (name.size() < 2)
        return detailReply(422, QStringLiteral("Enter the property name"));
    property->insert("name", name);
    property->insert("address", textOf(body.value("address")).trimmed());
    property->insert("room_count", wholeOf(body.value("room_count")));
    // Each unit carries its own copy of the property's name, so the new name has to be written to
    // all units of this property or the unit list would go on showing the old one.
    for (QJsonObject &unit : call.records(kUnits)) {
        if (textOf(unit.value("property_id")) == call.param(0))
            unit.insert("property_name", name);
    }
    return jsonReply(200, *property);
}

Reply createUnit(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The unit must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    // The property must exist first, since the unit takes its name and type from that row. A unit
    // made offline can therefore be applied only after its property; pushed properties keep their
    // device id, so the property_id sent with the unit still finds it.
    const QJsonObject *property = findRecord(call.records(kProperties), textOf(body.value("property_id")));
    if (!property)
        return detailReply(422, QStringLiteral("No such property"));
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return detailReply(422, QStringLiteral("Enter the unit name"));
    QJsonObject unit = unitRow(idFor(body, QStringLiteral("u_")), *property, name, wholeOf(body.value("bedrooms")),
                               numberOf(body.value("monthly_rate")), numberOf(body.value("nightly_rate")));
    unit.insert("notes", textOf(body.value("notes")));
    unit.insert("is_charity", body.value("is_charity").toBool());
    // unitRow dates the price six months back, which suits the seeded units. A unit added now has
    // had its price only since today.
    unit.insert("current_rate_date", serverToday().toString(Qt::ISODate));
    call.records(kUnits).push_back(unit);
    countUnits(call);
    return jsonReply(201, unit);
}

// One rate and one effective date come in, and the date decides where the rate goes. All checks
// run before the first insert, so a refused change leaves the unit as it was.
Reply updateUnit(DemoCall &call)
{
    QJsonObject *unit = findRecord(call.records(kUnits), call.param(0));
    if (!unit)
        return detailReply(404, QStringLiteral("No such unit"));
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return detailReply(422, QStringLiteral("Enter the unit name"));
    const QDate effective = QDate::fromString(textOf(body.value("effective_date")), Qt::ISODate);
    if (!effective.isValid())
        return detailReply(422, QStringLiteral("Choose when the new price starts"));
    unit->insert("name", name);
    unit->insert("bedrooms", wholeOf(body.value("bedrooms")));
    unit->insert("notes", textOf(body.value("notes")));
    unit->insert("is_charity", body.value("is_charity").toBool());
    // The type copied from the property decides which price field the single rate stands for:
    // nightly for a hotel, monthly for anything else.
    const bool hotel = textOf(unit->value("property_type")) == QLatin1String("hotel");
    const double rate = numberOf(body.value("rate"));
    // A later date leaves the current price alone and replaces any price already scheduled, so a
    // unit has at most one next price. An effective date of today counts as current.
    if (effective > serverToday()) {
        unit->insert("next_rate", rate);
        unit->insert("next_rate_date", effective.toString(Qt::ISODate));
    } else {
        unit->insert(hotel ? "nightly_rate" : "monthly_rate", rate);
        unit->insert("current_rate_date", effective.toString(Qt::ISODate));
        // A price that applies now also drops the scheduled one. If next_rate stayed behind,
        // createContract would still choose it for agreements starting on or after its date.
        unit->remove("next_rate");
        unit->remove("next_rate_date");
    }
    return jsonReply(200, *unit);
}

// ---- Contracts and payments

// Whole months from one day to another, counting a month only once its day
// has come again.
int monthsBetween(const QDate &from, const QDate &to)
{
    // The second test is for months too short to have the day: 31 January to 28 February, in a
    // year without a 29th, counts as 1 month, because the 28th is that month's last day. 20
    // January to 15 March is 2 calendar months less 1, so 1.
    int months = (to.year() - from.year()) * 12 + (to.month() - from.month());
    if (to.day() < from.day() && to.daysInMonth() > to.day())
        --months;
    return months;
}

// Callers count from the agreement's start each time instead of stepping month by month. From 31
// January, 2 months give 31 March, whereas one step at a time would stick at the 28th after
// February.
QDate addMonthsKept(const QDate &start, int n)
{
    // QDate::addMonths cuts to the month's last day like the client does.
    return start.addMonths(n);
}

// A contract as the server answers it: its own fields and the money and
// coverage worked out from its payments.
QJsonObject contractAnswer(const QJsonObject &contract, const std::vector<QJsonObject> &payments)
{
    QJsonObject row = contract;
    // The device's id is for matching pushed records inside the server. It is taken off the copy
    // only, so the stored contract keeps it and later pushes still find it.
    row.remove("device_id");
    const QString id = textOf(contract.value("id"));
    double rentPaid = 0;
    double depositPaid = 0;
    QJsonArray history;
    for (const QJsonObject &payment : payments) {
        // A reversed payment stays stored but counts for nothing: it is left out of the sums and
        // of the history. Since the totals are worked out anew for each answer, marking a payment
        // reversed is enough to correct all of them.
        if (textOf(payment.value("contract_id")) != id || payment.value("reversed").toBool())
            continue;
        const double amount = numberOf(payment.value("amount"));
        // Deposit money is kept apart so that it never buys rent months. A payment of any other
        // type, or of none, counts as rent.
        if (textOf(payment.value("payment_type")) == QLatin1String("deposit"))
            depositPaid += amount;
        else
            rentPaid += amount;
        history.append(QJsonObject{{"payment_date", payment.value("payment_date")},
                                   {"method", payment.value("method")},
                                   {"amount", amount},
                                   {"payment_type", payment.value("payment_type")}});
    }
    const bool hotel = textOf(contract.value("mode")) == QLatin1String("hotel");
    const bool charity = contract.value("is_charity").toBool();
    // A charity stay is worked out at rate 0 whatever rate is stored, so it owes no rent. The
    // divisions by rate further on have to guard against that 0.
    const double rate = charity ? 0 : numberOf(contract.value("rate"));
    const QDate start = QDate::fromString(textOf(contract.value("start_date")), Qt::ISODate);
    const QDate end = QDate::fromString(textOf(contract.value("end_date")), Qt::ISODate);
    const double deposit = numberOf(contract.value("deposit"));
    const double depositRemaining = std::max(0.0, deposit - depositPaid);
    row.insert("paid", rentPaid + depositPaid);
    row.insert("deposit_paid", depositPaid);
    row.insert("deposit_remaining", depositRemaining);
    row.insert("payment_history", history);
    if (hotel) {
        // At least one night is charged. daysTo gives 0 for equal or unreadable dates, which would
        // otherwise make the stay free.
        const qint64 nights = std::max<qint64>(1, start.daysTo(end));
        // Unlike a rental's balance, this is not cut at 0: 200000 paid on a stay of 180000 gives
        // -20000. The hotel answer ends here, without rent_due_now or any of the month fields.
        row.insert("balance", rate * static_cast<double>(nights) - rentPaid);
        return row;
    }
    // Only whole months count. 850000 at 250000 is 3.4, so 3 months, and the 100000 left over
    // becomes partial_next_month. At rate 0 there are no paid months and any rent received is all
    // partial.
    const int months = rate > 0 ? static_cast<int>(std::floor(rentPaid / rate)) : 0;
    const double partial = rentPaid - months * rate;
    // Rent months run from the agreement's own day: the next one unpaid
    // starts that day of its month.
    const QDate next = addMonthsKept(start, months);
    row.insert("full_months_paid", months);
    // The last covered day is the one before the next unpaid month: an agreement from 15 March
    // with 3 months paid is covered through 14 June, and the next month starts on 15 June. With no
    // full month paid the field is null.
    row.insert("paid_through_date", months > 0 ? QJsonValue(day(next.addDays(-1))) : QJsonValue());
    row.insert("next_rent_month", day(next));
    row.insert("partial_next_month", partial);
    // Due now: every agreed month that has begun by today, none before the
    // tenant moves in and none past the agreement's end, so never more than
    // the rent still owed on the agreement.
    const QDate today = serverToday();
    const int agreed = std::max(1, monthsBetween(start, end));
    // The month now running counts as begun, hence the 1 added. Five months after the start, 6
    // months are due: at 250000 that is 1500000, less 850000 paid, so 650000 is due now. For the
    // seeded overdue rental 14 months have begun, but the cap keeps it at the 12 agreed.
    const int due = today < start ? 0 : std::min(agreed, monthsBetween(start, today) + 1);
    row.insert("rent_due_now", std::max(0.0, due * rate - rentPaid));
    // The balance looks at the whole agreement and not only at what is due today, and adds the
    // unpaid deposit: 12 months at 250000 less 850000, plus 300000, is 2450000. Rent paid beyond
    // the agreement is cut to 0 first, so it cannot pay off the deposit.
    row.insert("balance", std::max(0.0, agreed * rate - rentPaid) + depositRemaining);
    return row;
}

// The contract of an id, also by the device id it was made under.
QJsonObject *contractById(DemoCall &call, const QString &given)
{
    // The id goes through knownId and is then compared with both ids a contract may carry. The
    // empty check keeps a blank id from matching a contract that has no device id. The pointer
    // leads into the contracts list, so it must not be used after a contract is added there.
    const QString id = knownId(call, given);
    for (QJsonObject &contract : call.records(kContracts)) {
        if (textOf(contract.value("id")) == id || (!id.isEmpty() && textOf(contract.value("device_id")) == id))
            return &contract;
    }
    return nullptr;
}

// Closed means ended or completed. A cancelled contract is not closed by this test, while
// holdsUnitOn rules it out on its own.
bool isClosed(const QJsonObject &contract)
{
    const QString status = textOf(contract.value("status"));
    return status == QLatin1String("ended") || status == QLatin1String("completed");
}

} // namespace

// Whether an agreement holds its unit on the day: open, begun, and not past
// its end (a rental past its end is overdue: listed for the owner to end, no
// longer occupying nor charged). Occupancy and the rent that counts for the
// month both follow this one rule.
bool holdsUnitOn(const QJsonObject &contract, const QDate &today)
{
    // Cancelled agreements are refused here too, next to the two closed states. The status
    // "upcoming" is not tested because the start date decides that anyway.
    const QString status = textOf(contract.value("status"));
    if (status == QLatin1String("ended") || status == QLatin1String("completed") || status == QLatin1String("cancelled"))
        return false;
    const QDate start = dateOf(contract.value("start_date"));
    const QDate end = dateOf(contract.value("end_date"));
    // Both the first and the last day count as held, so a guest leaving today still occupies the
    // room today. An agreement without a readable end date runs on with no limit, but one without
    // a readable start holds nothing.
    return start.isValid() && start <= today && (!end.isValid() || today <= end);
}

// What the business is owed now: for rentals the rent due now of every
// agreement (future months and tenants not yet moved in owe nothing yet);
// for hotels the unpaid balance of every booking, closed stays included
// until their debt is paid.
double accommodationOutstanding(const std::vector<QJsonObject> &contracts, bool hotel)
{
    // The rows must already carry the sums that contractAnswer adds, since stored contracts have
    // neither balance nor rent_due_now. The flag has to fit the rows as well: a hotel answer has
    // no rent_due_now.
    double owed = 0;
    for (const QJsonObject &contract : contracts) {
        if (textOf(contract.value("status")) == QLatin1String("cancelled"))
            continue;
        // A guest who paid too much has a negative balance. Cutting it at 0 keeps that credit from
        // hiding what another guest owes: -20000 and 80000 add up to 80000, not 60000.
        owed += std::max(0.0, numberOf(contract.value(hotel ? "balance" : "rent_due_now")));
    }
    return owed;
}

namespace {

// Brings the business's records up to today: a hotel stay ends on its
// check-out day (a stay whose day has passed is completed), a booking whose
// day has come is active, and a unit is occupied exactly while an agreement
// holds it (holdsUnitOn).
void settleAccommodation(DemoCall &call)
{
    // Contracts are settled before units, because the units' state is read from the occupants
    // collected in the first loop. Running it again on the same day changes nothing, so any route
    // that needs current states may call it.
    const QDate today = serverToday();
    std::map<QString, QString> occupants; // unit id -> occupant
    for (QJsonObject &contract : call.records(kContracts)) {
        if (isClosed(contract))
            continue;
        const QDate start = dateOf(contract.value("start_date"));
        const QDate end = dateOf(contract.value("end_date"));
        // The stay is completed on the day after check-out, as the end must lie before today. A
        // rental is never closed here; it waits for endContract.
        if (textOf(contract.value("mode")) == QLatin1String("hotel") && end.isValid() && end < today) {
            contract.insert("status", "completed");
            continue;
        }
        if (start.isValid() && start <= today && textOf(contract.value("status")) == QLatin1String("upcoming"))
            contract.insert("status", "active");
        // When two agreements hold the same unit on the same day, the one stored later gives the
        // occupant's name.
        if (holdsUnitOn(contract, today))
            occupants[textOf(contract.value("unit_id"))] = textOf(contract.value("occupant_name"));
    }
    for (QJsonObject &unit : call.records(kUnits)) {
        const auto held = occupants.find(textOf(unit.value("id")));
        if (held != occupants.end()) {
            unit.insert("status", "occupied");
            unit.insert("current_occupant", held->second);
        } else {
            // The else branch overwrites whatever the unit said before, so a unit is freed without
            // anyone having to release it. The occupant is removed as well, or the free unit would
            // still show a name.
            unit.insert("status", "available");
            unit.remove("current_occupant");
        }
    }
}

Reply listContracts(DemoCall &call)
{
    // Settling comes first so that the statuses answered below are today's.
    settleAccommodation(call);
    const QString mode = call.query.queryItemValue(QStringLiteral("mode"));
    std::vector<QJsonObject> rows;
    for (const QJsonObject &contract : call.records(kContracts)) {
        // Without a mode in the query all contracts are listed, rentals and hotel stays alike. The
        // sums are made for the answer and not stored.
        if (mode.isEmpty() || textOf(contract.value("mode")) == mode)
            rows.push_back(contractAnswer(contract, call.records(kPayments)));
    }
    return jsonReply(200, rows);
}

// The unit must exist, the name needs two characters and the end must lie after the start, so an
// agreement covers at least one day. Nothing is stored until all of these hold.
Reply createContract(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The contract must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    QJsonObject *unit = findRecord(call.records(kUnits), textOf(body.value("unit_id")));
    if (!unit)
        return detailReply(422, QStringLiteral("Choose a room or unit"));
    const QString name = textOf(body.value("occupant_name")).trimmed();
    if (name.size() < 2)
        return detailReply(422, QStringLiteral("Enter the occupant's full name"));
    const QDate start = QDate::fromString(textOf(body.value("start_date")), Qt::ISODate);
    const QDate end = QDate::fromString(textOf(body.value("end_date")), Qt::ISODate);
    if (!start.isValid() || !end.isValid() || end <= start)
        return detailReply(422, QStringLiteral("The end date must be after the start date"));
    const QString mode = textOf(body.value("mode"));
    const bool hotel = mode == QLatin1String("hotel");
    // The price on the start day: a scheduled price from its day on.
    double rate = numberOf(unit->value(hotel ? "nightly_rate" : "monthly_rate"));
    const QDate nextDate = QDate::fromString(textOf(unit->value("next_rate_date")), Qt::ISODate);
    // The start day chooses the price, not the day the contract is made. For the seeded main
    // house, an agreement starting on the date of the next price is made at 650000, and one
    // starting a day earlier at 600000.
    if (nextDate.isValid() && start >= nextDate)
        rate = numberOf(unit->value("next_rate"));
    // The contract always gets a new server id, even when a device sent it. A stay in a hotel
    // takes no deposit, so one in the body is ignored.
    QJsonObject contract = contractSeed(newId(QStringLiteral("c_")), *unit, name, mode, start, end,
                                        start > serverToday() ? QStringLiteral("upcoming") : QStringLiteral("active"), rate,
                                        hotel ? 0 : numberOf(body.value("deposit")));
    contract.insert("occupant_phone", textOf(body.value("occupant_phone")));
    contract.insert("occupant_whatsapp_phone", textOf(body.value("occupant_whatsapp_phone")));
    // Only a pushed contract brings this field. It is what lets contractById find the contract for
    // payments and changes that the device recorded under its own id.
    if (body.contains("device_id"))
        contract.insert("device_id", body.value("device_id"));
    call.records(kContracts).push_back(contract);
    // The new contract has to be in the list by now, so that a unit let from today shows as
    // occupied at once.
    settleAccommodation(call);
    return jsonReply(201, contractAnswer(contract, call.records(kPayments)));
}

// The payments still standing; a reversed payment is kept for the contract's
// history but no longer listed.
Reply listPayments(DemoCall &call)
{
    std::vector<QJsonObject> standing;
    for (const QJsonObject &payment : call.records(kPayments)) {
        if (!payment.value("reversed").toBool())
            standing.push_back(payment);
    }
    return jsonReply(200, standing);
}

// A reversal takes the payment out of the contract's paid months and balance,
// and its receipt no longer reads as paid: it is marked reversed, with
// nothing paid on it.
Reply reversePayment(DemoCall &call)
{
    QJsonObject *payment = findRecord(call.records(kPayments), call.param(0));
    if (!payment)
        return detailReply(404, QStringLiteral("No such payment"));
    // A second reversal is refused, so the note on the receipt keeps the date of the first.
    if (payment->value("reversed").toBool())
        return detailReply(422, QStringLiteral("This payment was already reversed"));
    payment->insert("reversed", true);
    // The receipt is reached through the document_id that createPayment stored on the payment.
    // Seeded payments carry none, so a missing receipt is allowed for and then only the payment is
    // marked. Its balance becomes 0 as well, so the receipt claims no debt; the debt shows on the
    // contract.
    if (QJsonObject *receipt = findRecord(call.records(kDocuments), textOf(payment->value("document_id")))) {
        receipt->insert("status", "reversed");
        receipt->insert("amount_paid", 0);
        receipt->insert("balance_due", 0);
        receipt->insert("notes", QStringLiteral("Payment reversed on %1.").arg(day(serverToday())));
    }
    return jsonReply(200, *payment);
}

// One payment writes two records: a receipt among the documents and the payment itself, which
// names that receipt. All checks come before either, so a refused payment leaves no record and
// asks for no receipt number.
Reply createPayment(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The payment must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    QJsonObject *contract = contractById(call, textOf(body.value("contract_id")));
    if (!contract)
        return detailReply(404, QStringLiteral("No such contract"));
    const double amount = numberOf(body.value("amount"));
    if (amount <= 0)
        return detailReply(422, QStringLiteral("Enter an amount greater than 0"));
    // A closed agreement that still owes money takes its payment, up to what
    // it owes; one that owes nothing takes none.
    if (isClosed(*contract)) {
        // What a closed agreement owes includes the unpaid part of its deposit, because
        // contractAnswer's balance does.
        const double owed = numberOf(contractAnswer(*contract, call.records(kPayments)).value("balance"));
        if (owed <= 0)
            return detailReply(422, QStringLiteral("This agreement is closed"));
        // The half cent of slack lets through a payment of the exact debt when the sums differ by
        // a rounding error. The message shows a whole amount without decimals, as 60000, and any
        // other with two, as 60000.50.
        if (amount > owed + 0.005)
            return detailReply(422, QStringLiteral("This agreement is closed: it owes %1 only")
                                        .arg(QString::number(owed, 'f', owed == std::floor(owed) ? 0 : 2)));
    }
    // Anything that is not exactly "deposit" is stored as rent, so contractAnswer and
    // contractLedger meet just these two types on payments made here.
    const QString type = textOf(body.value("payment_type")) == QLatin1String("deposit") ? QStringLiteral("deposit")
                                                                                       : QStringLiteral("rent");
    QJsonObject payment = paymentSeed(newId(QStringLiteral("pay_")), *contract, amount,
                                      QDate::fromString(textOf(body.value("payment_date")), Qt::ISODate),
                                      textOf(body.value("method")), type);
    if (body.contains("rent_start_month"))
        payment.insert("rent_start_month", body.value("rent_start_month"));
    payment.insert("note", textOf(body.value("note")));
    payment.insert("recorded_by_user_id", call.user ? call.user->id : QString());
    // The payment's receipt, where the billing documents list it.
    const QString unitName = textOf(contract->value("unit_name"));
    const QString what = type == QLatin1String("deposit") ? QStringLiteral("Security deposit")
                         : textOf(contract->value("mode")) == QLatin1String("hotel") ? QStringLiteral("Room stay")
                                                                                      : QStringLiteral("Rent");
    // A receipt needs a date even when the payment came without a readable one, so it falls back
    // to today. The payment itself keeps its empty date.
    const QString issued = dateOf(payment.value("payment_date")).isValid() ? textOf(payment.value("payment_date"))
                                                                            : day(serverToday());
    const QJsonObject receipt{
        {"id", newId(QStringLiteral("d_"))},
        {"document_number", nextSaleDocumentNumber(call, QStringLiteral("RCT-"))},
        {"document_type", "receipt"},
        {"customer_name", contract->value("occupant_name")},
        {"customer_phone", textOf(contract->value("occupant_phone"))},
        {"customer_whatsapp_phone", textOf(contract->value("occupant_whatsapp_phone"))},
        {"issue_date", issued},
        {"due_date", issued},
        {"notes", "Automatically created from a recorded payment."},
        {"items", QJsonArray{QJsonObject{{"description", unitName.isEmpty() ? what : what + QStringLiteral(" - ") + unitName},
                                         {"quantity", 1},
                                         {"unit_price", amount},
                                         {"line_total", amount}}}},
        {"subtotal", amount},
        {"discount", 0},
        {"tax", 0},
        {"total", amount},
        {"amount_paid", amount},
        {"balance_due", 0},
        {"status", "paid"},
        {"business_name", call.business ? call.business->name : QString()}};
    call.records(kDocuments).push_back(receipt);
    // The link must be set before the payment is stored, because the list keeps a copy. Set
    // afterwards it would be missing there, and a reversal could not find the receipt.
    payment.insert("document_id", receipt.value("id"));
    call.records(kPayments).push_back(payment);
    // Extending moves the agreement's end on to the end of the fully paid
    // months; it never brings the end nearer.
    if (type == QLatin1String("rent") && body.value("extend_contract").toBool()) {
        // The payment is already in the list here, so the months counted include the ones it has
        // just paid.
        const QJsonObject now = contractAnswer(*contract, call.records(kPayments));
        const int months = static_cast<int>(numberOf(now.value("full_months_paid")));
        const QDate start = QDate::fromString(textOf(contract->value("start_date")), Qt::ISODate);
        const QDate end = QDate::fromString(textOf(contract->value("end_date")), Qt::ISODate);
        const QDate paidTo = addMonthsKept(start, months);
        // With a start on 1 January, an end on 1 January a year later and 13 months paid, the end
        // moves to 1 February. With 12 months or fewer paid it stays where it is.
        if (months > 0 && (!end.isValid() || paidTo > end))
            contract->insert("end_date", day(paidTo));
    }
    return jsonReply(201, payment);
}

// ---- One contract: its ledger, its changes, its end and extension

// A contract's cash history: every standing payment with the rent months it
// covers, and each month of the agreement (up to today, or further while
// payments cover it) with what is paid of it. Rent payments fill the months
// in order from the start.
Reply contractLedger(DemoCall &call)
{
    const QJsonObject *contract = contractById(call, call.param(0));
    if (!contract)
        return detailReply(404, QStringLiteral("No such contract"));
    const QString id = textOf(contract->value("id"));
    const bool hotel = textOf(contract->value("mode")) == QLatin1String("hotel");
    const double rate = contract->value("is_charity").toBool() ? 0 : numberOf(contract->value("rate"));
    const QDate start = QDate::fromString(textOf(contract->value("start_date")), Qt::ISODate);
    const QDate end = QDate::fromString(textOf(contract->value("end_date")), Qt::ISODate);
    // The payments are walked once while rentSoFar keeps the rent placed up to then, so each
    // payment goes on where the one before stopped. They are taken in the order they are stored,
    // not sorted by date.
    std::vector<double> paidOf; // per month from the start
    QJsonArray payments;
    double total = 0;
    double rentSoFar = 0;
    for (const QJsonObject &payment : call.records(kPayments)) {
        if (textOf(payment.value("contract_id")) != id || payment.value("reversed").toBool())
            continue;
        const double amount = numberOf(payment.value("amount"));
        total += amount;
        QJsonObject row{{"id", payment.value("id")},
                        {"amount", amount},
                        {"method", payment.value("method")},
                        {"payment_type", payment.value("payment_type")},
                        {"note", payment.value("note")},
                        {"payment_date", payment.value("payment_date")}};
        QJsonArray months;
        // Deposits, hotel stays and agreements at rate 0 get an empty month list, though their
        // money still counts in the total. The rate must be above 0 because the loop divides by
        // it.
        if (!hotel && rate > 0 && textOf(payment.value("payment_type")) != QLatin1String("deposit")) {
            // The months this payment fills, each with the part it pays.
            double left = amount;
            while (left > 0.005) {
                // At 250000 a month with 100000 already placed, a payment of 400000 first puts
                // 150000 into month 0 and fills it, then 250000 into month 1. The small addition
                // moves on to the next month when rounding leaves the sum just short of a full
                // one.
                const int index = static_cast<int>(std::floor((rentSoFar + 1e-6) / rate));
                const double room = (index + 1) * rate - rentSoFar;
                const double part = std::min(left, room);
                if (static_cast<int>(paidOf.size()) <= index)
                    paidOf.resize(size_t(index) + 1, 0);
                paidOf[size_t(index)] += part;
                const QDate month = addMonthsKept(start, index);
                // The month is labelled by its first calendar day, although the rent month may
                // start later: one running from 15 March to 14 April is labelled 1 March.
                months.append(QJsonObject{{"month", day(QDate(month.year(), month.month(), 1))}, {"amount", part}});
                rentSoFar += part;
                left -= part;
            }
        }
        row.insert("rent_months", months);
        payments.append(row);
    }
    QJsonArray monthRows;
    if (!hotel && start.isValid()) {
        const QDate today = serverToday();
        const int agreed = end.isValid() ? std::max(1, monthsBetween(start, end)) : 1;
        const int due = today < start ? 0 : std::min(agreed, monthsBetween(start, today) + 1);
        // Months paid ahead are shown even when they are not yet due. Neema's agreement has 6
        // months due and money in 4, so 6 rows appear: three paid, one partial with 100000, and
        // two unpaid.
        const int shown = std::max(due, static_cast<int>(paidOf.size()));
        for (int i = 0; i < shown; ++i) {
            const double paid = i < static_cast<int>(paidOf.size()) ? paidOf[size_t(i)] : 0;
            const QDate from = addMonthsKept(start, i);
            // The slack of half a cent keeps a rounding error from turning a full month into a
            // partial one. At rate 0 each month reads as paid, with 0 due, which is how a charity
            // stay appears.
            const QString status = paid + 0.005 >= rate ? QStringLiteral("paid")
                                   : paid > 0          ? QStringLiteral("partial")
                                                       : QStringLiteral("unpaid");
            monthRows.append(QJsonObject{{"month", day(QDate(from.year(), from.month(), 1))},
                                         {"period_start", day(from)},
                                         {"period_end", day(addMonthsKept(start, i + 1).addDays(-1))},
                                         {"paid", paid},
                                         {"due", rate},
                                         {"status", status}});
        }
    }
    return jsonReply(200, QJsonObject{{"business_name", call.business ? call.business->name : QString()},
                                      {"occupant_name", contract->value("occupant_name")},
                                      {"property_name", contract->value("property_name")},
                                      {"unit_name", contract->value("unit_name")},
                                      {"start_date", contract->value("start_date")},
                                      {"end_date", contract->value("end_date")},
                                      {"occupant_whatsapp_phone", contract->value("occupant_whatsapp_phone")},
                                      {"total_received", total},
                                      {"months", monthRows},
                                      {"payments", payments}});
}

// The open contract a change names, or why there is none to change.
QJsonObject *openContract(DemoCall &call, std::optional<Reply> &refusal)
{
    // Either a contract comes back and refusal stays empty, or null comes back and refusal holds
    // the answer to send. Callers therefore read refusal only after a null.
    QJsonObject *contract = contractById(call, call.param(0));
    if (!contract) {
        refusal = detailReply(404, QStringLiteral("No such contract"));
        return nullptr;
    }
    const QString status = textOf(contract->value("status"));
    if (status == QLatin1String("ended") || status == QLatin1String("completed")) {
        refusal = detailReply(422, QStringLiteral("This agreement is closed"));
        return nullptr;
    }
    return contract;
}

// Corrects the occupant, phones, dates and deposit; the agreed rate stays.
Reply updateContract(DemoCall &call)
{
    // The contract is looked up without openContract, so a closed agreement can be corrected too.
    // Since money and coverage are derived, moving the dates changes the agreed months and the
    // balance in the very answer this returns.
    QJsonObject *contract = contractById(call, call.param(0));
    if (!contract)
        return detailReply(404, QStringLiteral("No such contract"));
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The contract must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("occupant_name")).trimmed();
    if (name.size() < 2)
        return detailReply(422, QStringLiteral("Enter the occupant's full name"));
    const QDate start = QDate::fromString(textOf(body.value("start_date")), Qt::ISODate);
    const QDate end = QDate::fromString(textOf(body.value("end_date")), Qt::ISODate);
    if (!start.isValid() || !end.isValid() || end <= start)
        return detailReply(422, QStringLiteral("The end date must be after the start date"));
    contract->insert("occupant_name", name);
    contract->insert("occupant_phone", textOf(body.value("occupant_phone")).trimmed());
    contract->insert("occupant_whatsapp_phone", textOf(body.value("occupant_whatsapp_phone")).trimmed());
    contract->insert("start_date", day(start));
    contract->insert("end_date", day(end));
    contract->insert("deposit", numberOf(body.value("deposit")));
    return jsonReply(200, contractAnswer(*contract, call.records(kPayments)));
}

// The guest checked out or the tenant moved out: the room is free again.
Reply endContract(DemoCall &call)
{
    std::optional<Reply> refusal;
    QJsonObject *contract = openContract(call, refusal);
    if (!contract)
        return *refusal;
    // The end date must be given and readable, but it may lie before or after today. It replaces
    // the agreed end, so the balance is then worked out on the time really used.
    const QDate end = QDate::fromString(textOf(call.bodyObject().value("end_date")), Qt::ISODate);
    if (!end.isValid())
        return detailReply(422, QStringLiteral("Choose the day the agreement ends"));
    contract->insert("end_date", day(end));
    contract->insert("status", "ended");
    contract->insert("end_note", textOf(call.bodyObject().value("note")));
    const QJsonObject ended = *contract;
    // The contract is closed by now, so settling passes over it and frees its unit, unless another
    // agreement holds that unit today.
    settleAccommodation(call);
    return jsonReply(200, contractAnswer(ended, call.records(kPayments)));
}

// Moves the end by whole months or days.
Reply extendContract(DemoCall &call)
{
    std::optional<Reply> refusal;
    QJsonObject *contract = openContract(call, refusal);
    if (!contract)
        return *refusal;
    const QJsonObject body = call.bodyObject();
    const int months = wholeOf(body.value("months"));
    const int days = wholeOf(body.value("days"));
    // Neither number may be negative, so this route cannot shorten an agreement, not even by
    // giving months forward and days back.
    if (months < 0 || days < 0 || months + days < 1)
        return detailReply(422, QStringLiteral("Extend by at least one day or month"));
    QDate end = QDate::fromString(textOf(contract->value("end_date")), Qt::ISODate);
    if (!end.isValid())
        end = serverToday();
    // Months are added before days. From 30 January, in a year without a 29 February, 1 month and
    // 1 day give 28 February and then 1 March; the other way round it would be 28 February.
    contract->insert("end_date", day(addMonthsKept(end, months).addDays(days)));
    return jsonReply(200, contractAnswer(*contract, call.records(kPayments)));
}

// A contract or payment made offline and pushed. A contract gets a server id
// and keeps the device's id, so that its payments find it.
Reply pushedContract(DemoCall &call, const PushedOperation &op)
{
    // The device's own id goes into the path. The routes look it up with contractById, which knows
    // a contract by that id as well as by its server id.
    const QString path = QStringLiteral("/api/v1/accommodation/contracts/") + op.entityId;
    if (op.action == QLatin1String("update"))
        return call.forward(QStringLiteral("PUT"), path, op.payload);
    if (op.action == QLatin1String("end") || op.action == QLatin1String("extend"))
        return call.forward(QStringLiteral("POST"), path + QLatin1Char('/') + op.action, op.payload);
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown contract action"));
    // A device may push the same contract again when it missed the first answer. Finding it
    // already stored, the server confirms it under the device's id and makes no second contract.
    if (!op.entityId.isEmpty() && contractById(call, op.entityId))
        return jsonReply(200, QJsonObject{{"id", op.entityId}}); // already applied
    QJsonObject body = op.payload;
    // The id goes in as device_id and not as id, unlike for properties and units, because
    // createContract gives each contract an id of the server's own.
    body.insert("device_id", op.entityId);
    return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/accommodation/contracts"), body);
}

Reply pushedPayment(DemoCall &call, const PushedOperation &op)
{
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown payment action"));
    QJsonObject body = op.payload;
    // The device may know the contract only by its own id, so the server's is put in its place. If
    // no contract is found the id goes on unchanged, and createPayment answers 404.
    if (const QJsonObject *contract = contractById(call, textOf(body.value("contract_id"))))
        body.insert("contract_id", contract->value("id"));
    return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/accommodation/payments"), body);
}

// A record made or changed offline and pushed: applied through the area's
// own routes under the id the device gave it.
PushApplier pushed(const QString &listPath)
{
    // The path is captured by value, since the router keeps this function and calls it long after
    // pushed has returned.
    return [listPath](DemoCall &call, const PushedOperation &op) {
        QJsonObject body = op.payload;
        if (op.action == QLatin1String("create")) {
            // The device's id is passed as the new record's id and idFor takes it over. A unit
            // pushed later can so name its property by the id the device already used.
            if (!op.entityId.isEmpty())
                body.insert("id", op.entityId);
            return call.forward(QStringLiteral("POST"), listPath, body);
        }
        if (op.action == QLatin1String("update"))
            return call.forward(QStringLiteral("PUT"), listPath + QLatin1Char('/') + op.entityId, body);
        return detailReply(422, QStringLiteral("Unknown accommodation action"));
    };
}

} // namespace

// Pushed operations are forwarded to the same paths that are registered here, so both ways in meet
// the same checks. A path changed here must also be changed in pushedContract and pushedPayment,
// which spell theirs out; pushed is handed its path.
void addAccommodationArea(DemoRouter &router)
{
    router.seed(seedAccommodation);
    const QString properties = QStringLiteral("/api/v1/accommodation/properties");
    const QString units = QStringLiteral("/api/v1/accommodation/units");
    router.get(properties, [](DemoCall &call) { return listOf(call, kProperties); });
    router.post(properties, createProperty);
    router.put(properties + QStringLiteral("/{id}"), updateProperty);
    // Occupancy depends on the day, so the units are settled before they are listed. Without this
    // a unit would keep its state from the last time something was settled.
    router.get(units, [](DemoCall &call) {
        settleAccommodation(call);
        return listOf(call, kUnits);
    });
    router.post(units, createUnit);
    router.put(units + QStringLiteral("/{id}"), updateUnit);
    router.onPushed(QStringLiteral("accommodation_property"), pushed(properties));
    router.onPushed(QStringLiteral("accommodation_unit"), pushed(units));
    const QString contracts = QStringLiteral("/api/v1/accommodation/contracts");
    const QString payments = QStringLiteral("/api/v1/accommodation/payments");
    router.get(contracts, listContracts);
    router.post(contracts, createContract);
    router.put(contracts + QStringLiteral("/{id}"), updateContract);
    router.get(contracts + QStringLiteral("/{id}/ledger"), contractLedger);
    router.post(contracts + QStringLiteral("/{id}/end"), endContract);
    router.post(contracts + QStringLiteral("/{id}/extend"), extendContract);
    router.get(payments, listPayments);
    router.post(payments, createPayment);
    router.post(payments + QStringLiteral("/{id}/reverse"), reversePayment);
    router.onPushed(QStringLiteral("accommodation_contract"), pushedContract);
    router.onPushed(QStringLiteral("accommodation_payment"), pushedPayment);
}

} // namespace kivo::test::demo
