// Transport: the demo owner's coach company with two buses and a few trips
// over this month and the last, its vehicles, trips and bookings (made online
// or pushed from devices that made them offline) and the overview figures
// of today computed from them. A booking raises its trip's booked units and
// money received and lowers the units still available; a booking beyond the
// free units is refused.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kivo::test::demo {

namespace {

// Keeps vehicles, trips and bookings as three lists of JSON rows, linked by vehicle_id and
// trip_id. A trip copies its vehicle's name, registration number and capacity when it is made, and
// carries running totals that createBooking updates. The dashboard adds up those totals and
// doesn't read the bookings. Records pushed from devices are forwarded to the same POST routes as
// online ones, so they meet the same checks. A vehicle must exist before its trips, and a trip
// before its bookings.
const QString kCoachesId = QStringLiteral("b_demo_coaches");
const QString kVehicles = QStringLiteral("transport_vehicles");
const QString kTrips = QStringLiteral("transport_trips");
const QString kBookings = QStringLiteral("transport_bookings");

// Departures are stored in UTC, but this zone decides which day they fall on. At three hours
// ahead, 22:30 UTC is already 01:30 of the next day there.
QTimeZone coachesZone() { return QTimeZone(QByteArrayLiteral("Africa/Nairobi")); }

// Cuts off the fraction towards zero, so 2.9 becomes 2 and 0.9 becomes 0.
int wholeOf(const QJsonValue &value) { return static_cast<int>(std::trunc(numberOf(value))); }

QJsonObject tripRow(const QString &id, const QJsonObject &vehicle, const QString &from, const QString &to,
                    const QDateTime &departure, double price, int booked)
{
    const int capacity = wholeOf(vehicle.value("capacity"));
    // The available units and the revenue are derived here. Coach 1 with 60 seats, 40 booked and a
    // price of 1500 gives 20 available and 60000 revenue. The crew name is a default that
    // createTrip overwrites.
    return QJsonObject{{"id", id},
                       {"vehicle_id", vehicle.value("id")},
                       {"vehicle_name", vehicle.value("name")},
                       {"registration_number", vehicle.value("registration_number")},
                       {"capacity", capacity},
                       {"origin", from},
                       {"destination", to},
                       {"departure_at", isoUtc(departure)},
                       {"driver_or_crew", "Juma Otieno"},
                       {"price", price},
                       {"booked", booked},
                       {"available", capacity - booked},
                       {"revenue", booked * price},
                       {"status", "scheduled"}};
}

void seedCoaches(DemoStore &store)
{
    Business &coaches = store.addBusiness(kCoachesId, QStringLiteral("Demo Coaches"), QStringLiteral("bus_transport"),
                                          QStringLiteral("KES"), QStringLiteral("KE"), QStringLiteral("Africa/Nairobi"));
    coaches.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});

    const QJsonObject coach{{"id", "v_coach_1"}, {"name", "Coach 1"}, {"registration_number", "KBZ 123A"},
                            {"vehicle_type", "Bus"}, {"capacity", 60}};
    const QJsonObject shuttle{{"id", "v_coach_2"}, {"name", "Coach 2"}, {"registration_number", "KCD 456B"},
                              {"vehicle_type", "Bus"}, {"capacity", 33}};
    coaches.records[kVehicles] = {coach, shuttle};

    // Four trips this month (up to today) and four last month, in local time.
    const QTimeZone zone = coachesZone();
    // The day is taken in local time, since near midnight the UTC date can differ and put the
    // trips on the wrong day.
    const QDate today = serverNowUtc().toTimeZone(zone).date();
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate lastMonth = thisMonth.addMonths(-1);
    const auto at = [&zone](const QDate &day, int hour) { return QDateTime(day, QTime(hour, 0), zone); };
    std::vector<QJsonObject> &trips = coaches.records[kTrips];
    // The offsets from the first of the month give the 3rd, 10th, 17th and 24th, days that even
    // February has.
    trips.push_back(tripRow("t_seed_1", coach, "Nairobi", "Mombasa", at(lastMonth.addDays(2), 8), 1500, 40));
    trips.push_back(tripRow("t_seed_2", shuttle, "Nairobi", "Nakuru", at(lastMonth.addDays(9), 7), 800, 25));
    trips.push_back(tripRow("t_seed_3", coach, "Mombasa", "Nairobi", at(lastMonth.addDays(16), 9), 1500, 52));
    trips.push_back(tripRow("t_seed_4", shuttle, "Nairobi", "Kisumu", at(lastMonth.addDays(23), 6), 1200, 30));
    trips.push_back(tripRow("t_seed_5", coach, "Nairobi", "Mombasa", at(thisMonth, 8), 1500, 45));
    // The 5th of the month, or today if that is earlier, so the trip never lies on a later day. On
    // the 3rd of a month it falls on the 3rd.
    trips.push_back(tripRow("t_seed_6", shuttle, "Nakuru", "Nairobi", at(std::min(thisMonth.addDays(4), today), 14), 800, 18));
    // This trip and the next depart today on any run. After the 5th they are the only seeded ones
    // that do, so the dashboard starts at 2 trips, 12 units and 12 × 1300 = 15600 in revenue.
    trips.push_back(tripRow("t_seed_7", coach, "Nairobi", "Kisumu", at(today, 6), 1300, 12));
    trips.push_back(tripRow("t_seed_8", shuttle, "Nairobi", "Nakuru", at(today, 16), 800, 0));
}

// The id of a new record: the one a pushed operation names (so that records
// made offline keep the id other records refer to), else a new one.
QString idFor(const QJsonObject &body, const QString &prefix)
{
    // An id of only spaces counts as none and gets a generated one.
    const QString given = textOf(body.value("id")).trimmed();
    return given.isEmpty() ? newId(prefix) : given;
}

Reply listOf(DemoCall &call, const QString &collection) { return jsonReply(200, call.records(collection)); }

Reply createVehicle(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The vehicle must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return detailReply(422, QStringLiteral("Enter the vehicle name"));
    // These are the keys that tripRow reads from a vehicle, so renaming one here would leave gaps
    // in new trips.
    const QJsonObject vehicle{{"id", idFor(body, QStringLiteral("v_"))},
                              {"name", name},
                              {"registration_number", textOf(body.value("registration_number")).trimmed()},
                              {"vehicle_type", textOf(body.value("vehicle_type")).trimmed()},
                              {"capacity", wholeOf(body.value("capacity"))}};
    call.records(kVehicles).push_back(vehicle);
    return jsonReply(201, vehicle);
}

Reply createTrip(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The trip must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    // Points into the stored list, so it is valid only until a vehicle is added; this handler adds
    // none.
    const QJsonObject *vehicle = findRecord(call.records(kVehicles), textOf(body.value("vehicle_id")));
    if (!vehicle)
        return detailReply(422, QStringLiteral("No such vehicle"));
    const QString origin = textOf(body.value("origin")).trimmed();
    const QString destination = textOf(body.value("destination")).trimmed();
    if (origin.isEmpty() || destination.isEmpty())
        return detailReply(422, QStringLiteral("Enter where the trip starts and ends"));
    // The text is parsed before anything is stored, because the dashboard skips trips whose
    // departure it cannot read.
    const QDateTime departure = QDateTime::fromString(textOf(body.value("departure_at")), Qt::ISODateWithMs);
    if (!departure.isValid())
        return detailReply(422, QStringLiteral("Enter the departure time"));
    // Name, registration and capacity come from the stored vehicle, whatever the body says. With 0
    // booked, the trip starts with all seats available and no revenue.
    QJsonObject trip = tripRow(idFor(body, QStringLiteral("t_")), *vehicle, origin, destination, departure,
                               numberOf(body.value("price")), 0);
    // Replaces the default crew from tripRow, with an empty text if the body names none.
    trip.insert("driver_or_crew", textOf(body.value("driver_or_crew")).trimmed());
    call.records(kTrips).push_back(trip);
    return jsonReply(201, trip);
}

Reply createBooking(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The booking must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    // A pointer to the stored trip, not a copy, so the totals written at the end stay in the list.
    QJsonObject *trip = findRecord(call.records(kTrips), textOf(body.value("trip_id")));
    if (!trip)
        return detailReply(422, QStringLiteral("No such trip"));
    const QString customer = textOf(body.value("customer_name")).trimmed();
    if (customer.isEmpty())
        return detailReply(422, QStringLiteral("Enter the customer's name"));
    const int units = wholeOf(body.value("seats_or_units"));
    // Checked after the fraction is cut off, so half a seat counts as 0 and is refused, as are
    // negative numbers.
    if (units < 1)
        return detailReply(422, QStringLiteral("Book at least 1 seat or unit"));
    // A trip never takes more than its free seats or units.
    const int free = std::max(0, wholeOf(trip->value("capacity")) - wholeOf(trip->value("booked")));
    if (units > free)
        return detailReply(422, free == 0 ? QStringLiteral("This trip is full: no seats or units are left")
                                          : QStringLiteral("Only %1 seats or units are left on this trip").arg(free));
    const double paid = numberOf(body.value("amount_paid"));
    const QJsonObject booking{{"id", idFor(body, QStringLiteral("tb_"))},
                              {"trip_id", trip->value("id")},
                              {"customer_name", customer},
                              {"customer_phone", textOf(body.value("customer_phone")).trimmed()},
                              {"seats_or_units", units},
                              {"amount_paid", paid},
                              {"reference", textOf(body.value("reference")).trimmed()}};
    call.records(kBookings).push_back(booking);
    // The three totals must change together with the stored booking. Two seats on a 60-seat trip
    // with 40 booked give 42 booked and 18 available.
    const int booked = wholeOf(trip->value("booked")) + units;
    trip->insert("booked", booked);
    trip->insert("available", wholeOf(trip->value("capacity")) - booked);
    // Grows by the money paid, not by units times price. A deposit of 500 on a 1500 seat adds 500.
    trip->insert("revenue", numberOf(trip->value("revenue")) + paid);
    return jsonReply(201, booking);
}

Reply dashboard(DemoCall &call)
{
    const QTimeZone zone = coachesZone();
    const QDate today = serverNowUtc().toTimeZone(zone).date();
    // Every figure of the overview is today's: the trips departing today,
    // the units booked on them and the money recorded for them.
    int tripsToday = 0;
    int booked = 0;
    double revenue = 0;
    for (const QJsonObject &trip : call.records(kTrips)) {
        // The stored time is UTC, so it is moved to the local zone before its date is compared
        // with today.
        const QDateTime departure = QDateTime::fromString(textOf(trip.value("departure_at")), Qt::ISODateWithMs);
        if (!departure.isValid() || departure.toTimeZone(zone).date() != today)
            continue;
        ++tripsToday;
        booked += wholeOf(trip.value("booked"));
        revenue += numberOf(trip.value("revenue"));
    }
    // The vehicles figure counts the whole fleet, not only those out today. The bookings figure
    // counts units, so one booking of three seats adds 3.
    return jsonReply(200, QJsonObject{{"vehicles", static_cast<int>(call.records(kVehicles).size())},
                                      {"trips_today", tripsToday},
                                      {"bookings", booked},
                                      {"revenue", revenue}});
}

// A record made offline and pushed: created through the area's own route
// under the id the device gave it.
PushApplier pushedCreate(const QString &path)
{
    // The path is captured by value, because the returned function runs long after this call has
    // ended.
    return [path](DemoCall &call, const PushedOperation &op) {
        if (op.action != QLatin1String("create"))
            return detailReply(422, QStringLiteral("Unknown transport action"));
        QJsonObject body = op.payload;
        // The id from the operation replaces one in the payload, and idFor then keeps it. A
        // booking made offline can thus find its trip by the id the device used.
        if (!op.entityId.isEmpty())
            body.insert("id", op.entityId);
        // Forwarding means the create handler's own refusals come back as the result, such as "No
        // such trip" when a booking is pushed before its trip.
        return call.forward(QStringLiteral("POST"), path, body);
    };
}

} // namespace

void addTransportArea(DemoRouter &router)
{
    router.seed(seedCoaches);
    // The list routes are wrapped in lambdas because listOf needs the collection name as a second
    // argument.
    router.get(QStringLiteral("/api/v1/transport/vehicles"), [](DemoCall &call) { return listOf(call, kVehicles); });
    router.post(QStringLiteral("/api/v1/transport/vehicles"), createVehicle);
    router.get(QStringLiteral("/api/v1/transport/trips"), [](DemoCall &call) { return listOf(call, kTrips); });
    router.post(QStringLiteral("/api/v1/transport/trips"), createTrip);
    router.get(QStringLiteral("/api/v1/transport/bookings"), [](DemoCall &call) { return listOf(call, kBookings); });
    router.post(QStringLiteral("/api/v1/transport/bookings"), createBooking);
    router.get(QStringLiteral("/api/v1/transport/dashboard"), dashboard);
    // Each path here must equal a POST route registered above, since the pushed record is
    // forwarded to it.
    router.onPushed(QStringLiteral("transport_vehicle"), pushedCreate(QStringLiteral("/api/v1/transport/vehicles")));
    router.onPushed(QStringLiteral("transport_trip"), pushedCreate(QStringLiteral("/api/v1/transport/trips")));
    router.onPushed(QStringLiteral("transport_booking"), pushedCreate(QStringLiteral("/api/v1/transport/bookings")));
}

} // namespace kivo::test::demo
