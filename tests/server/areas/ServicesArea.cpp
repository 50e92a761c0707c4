// Services: the demo owner's salon with its service menu, a few appointments
// today and two saved customers; the menu (owners and managers change it),
// appointments and their status, made online or pushed from devices that
// made them offline.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace kivo::test::demo {

namespace {

const QString kSalonId = QStringLiteral("b_demo_salon");
const QString kOfferings = QStringLiteral("service_offerings");
const QString kBookings = QStringLiteral("service_bookings");
const QString kContacts = QStringLiteral("contacts");
const QStringList kStatuses{QStringLiteral("booked"), QStringLiteral("in_progress"), QStringLiteral("completed"),
                            QStringLiteral("cancelled"), QStringLiteral("no_show")};

QString isoUtc(const QDateTime &at) { return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'); }

QJsonObject offering(const QString &id, const QString &name, const QString &category, double price, int minutes)
{
    return QJsonObject{{"id", id},       {"name", name},
                       {"category", category}, {"price", price},
                       {"duration_minutes", minutes}, {"is_active", true}};
}

QJsonObject booking(const QString &id, const QJsonObject &service, const QString &customer, const QString &phone,
                    const QString &staff, const QDateTime &start, const QString &status)
{
    return QJsonObject{{"id", id},
                       {"service_id", service.value("id")},
                       {"service_name", service.value("name")},
                       {"price", service.value("price")},
                       {"customer_name", customer},
                       {"customer_phone", phone},
                       {"staff_name", staff},
                       {"starts_at", isoUtc(start)},
                       {"status", status}};
}

void seedSalon(DemoStore &store)
{
    Business &salon = store.addBusiness(kSalonId, QStringLiteral("Demo Salon"), QStringLiteral("salon_unisex"),
                                        QStringLiteral("TZS"), QStringLiteral("TZ"), QStringLiteral("Africa/Dar_es_Salaam"));
    salon.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    QStringList cashier;
    for (const char *permission : kDemoStaffPermissions)
        cashier.append(QString::fromLatin1(permission));
    salon.members.push_back({QString::fromLatin1(kDemoStaffUserId), QStringLiteral("staff"), cashier});

    const QJsonObject haircut = offering("so_seed_haircut", "Haircut", "Hair", 15000, 30);
    const QJsonObject braids = offering("so_seed_braids", "Braiding", "Hair", 45000, 120);
    const QJsonObject manicure = offering("so_seed_manicure", "Manicure", "Nails", 20000, 45);
    const QJsonObject facial = offering("so_seed_facial", "Facial", "Skin care", 35000, 60);
    salon.records[kOfferings] = {haircut, braids, manicure, facial};

    // Three appointments today, in the salon's local time.
    const QTimeZone zone(QByteArrayLiteral("Africa/Dar_es_Salaam"));
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    const auto at = [&zone, &today](int hour, int minute) { return QDateTime(today, QTime(hour, minute), zone); };
    salon.records[kBookings] = {
        booking("sb_seed_1", haircut, "Neema Mwakyusa", "+255713000101", "Baraka", at(9, 0), "completed"),
        booking("sb_seed_2", facial, "Zawadi Kimaro", "+255713000102", "Halima", at(11, 30), "in_progress"),
        booking("sb_seed_3", braids, "Rehema Said", "", "", at(15, 0), "booked"),
    };
    salon.records[kContacts] = {
        QJsonObject{{"id", "c_salon_1"}, {"kind", "customer"}, {"name", "Neema Mwakyusa"}, {"phone", "+255713000101"}},
        QJsonObject{{"id", "c_salon_2"}, {"kind", "customer"}, {"name", "Zawadi Kimaro"}, {"phone", "+255713000102"}},
    };
}

// The id of a new record: the one a pushed operation names (so that records
// made offline keep their id), else a new one.
QString idFor(const QJsonObject &body, const QString &prefix)
{
    const QString given = textOf(body.value("id")).trimmed();
    return given.isEmpty() ? newId(prefix) : given;
}

bool mayChangeMenu(const Member &member)
{
    return member.role == QLatin1String("owner") || member.role == QLatin1String("manager");
}

// Name, category, price and duration of a service body; a detail text when
// they cannot be taken.
QString readOffering(const QJsonObject &body, QJsonObject &into)
{
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return QStringLiteral("Enter the service name");
    const double price = numberOf(body.value("price"));
    if (!(price > 0))
        return QStringLiteral("The price must be greater than zero");
    const double minutes = numberOf(body.value("duration_minutes"));
    into.insert("name", name);
    into.insert("category", textOf(body.value("category")).trimmed());
    into.insert("price", price);
    into.insert("duration_minutes", minutes >= 1 && std::floor(minutes) == minutes ? static_cast<int>(minutes) : 30);
    return {};
}

Reply createOffering(DemoCall &call)
{
    if (!mayChangeMenu(*call.member))
        return detailReply(403, QStringLiteral("Only the owner or a manager can change the service menu"));
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The service must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    QJsonObject service{{"id", idFor(body, QStringLiteral("so_"))}, {"is_active", true}};
    const QString refused = readOffering(body, service);
    if (!refused.isEmpty())
        return detailReply(422, refused);
    call.records(kOfferings).push_back(service);
    return jsonReply(201, service);
}

Reply updateOffering(DemoCall &call)
{
    if (!mayChangeMenu(*call.member))
        return detailReply(403, QStringLiteral("Only the owner or a manager can change the service menu"));
    QJsonObject *service = findRecord(call.records(kOfferings), call.param(0));
    if (!service)
        return detailReply(404, QStringLiteral("Service not found"));
    QJsonObject changed = *service;
    const QString refused = readOffering(call.bodyObject(), changed);
    if (!refused.isEmpty())
        return detailReply(422, refused);
    *service = changed;
    return jsonReply(200, changed);
}

Reply createBooking(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The appointment must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QJsonObject *service = findRecord(call.records(kOfferings), textOf(body.value("service_id")));
    if (!service)
        return detailReply(422, QStringLiteral("Choose a service of the menu"));
    const QString customer = textOf(body.value("customer_name")).trimmed();
    if (customer.isEmpty())
        return detailReply(422, QStringLiteral("Enter the customer's name"));
    const QDateTime start = QDateTime::fromString(textOf(body.value("starts_at")), Qt::ISODateWithMs);
    if (!start.isValid())
        return detailReply(422, QStringLiteral("Enter the start time"));
    QJsonObject row = booking(idFor(body, QStringLiteral("sb_")), *service, customer,
                              textOf(body.value("customer_phone")).trimmed(), textOf(body.value("staff_name")).trimmed(),
                              start, QStringLiteral("booked"));
    call.records(kBookings).push_back(row);
    return jsonReply(201, row);
}

Reply changeStatus(DemoCall &call)
{
    QJsonObject *row = findRecord(call.records(kBookings), call.param(0));
    if (!row)
        return detailReply(404, QStringLiteral("Appointment not found"));
    const QString status = textOf(call.bodyObject().value("status")).trimmed();
    if (!kStatuses.contains(status))
        return detailReply(422, QStringLiteral("Unknown appointment status"));
    row->insert("status", status);
    return jsonReply(200, *row);
}

} // namespace

void addServicesArea(DemoRouter &router)
{
    router.seed(seedSalon);
    const QString offerings = QStringLiteral("/api/v1/service-offerings");
    const QString bookings = QStringLiteral("/api/v1/service-bookings");
    router.get(offerings, [](DemoCall &call) { return jsonReply(200, call.records(kOfferings)); });
    router.post(offerings, createOffering);
    router.put(offerings + QStringLiteral("/{id}"), updateOffering);
    router.get(bookings, [](DemoCall &call) { return jsonReply(200, call.records(kBookings)); });
    router.post(bookings, createBooking);
    router.put(bookings + QStringLiteral("/{id}/status"), changeStatus);

    // Made offline and pushed: created under the id the device gave, changed by it.
    router.onPushed(QStringLiteral("service_offering"), [offerings](DemoCall &call, const PushedOperation &op) {
        if (op.action == QLatin1String("create")) {
            QJsonObject body = op.payload;
            body.insert("id", op.entityId);
            return call.forward(QStringLiteral("POST"), offerings, body);
        }
        if (op.action == QLatin1String("update"))
            return call.forward(QStringLiteral("PUT"), offerings + QLatin1Char('/') + op.entityId, op.payload);
        return detailReply(422, QStringLiteral("Unknown service action"));
    });
    router.onPushed(QStringLiteral("service_booking"), [bookings](DemoCall &call, const PushedOperation &op) {
        if (op.action == QLatin1String("create")) {
            QJsonObject body = op.payload;
            body.insert("id", op.entityId);
            return call.forward(QStringLiteral("POST"), bookings, body);
        }
        if (op.action == QLatin1String("status"))
            return call.forward(QStringLiteral("PUT"), bookings + QLatin1Char('/') + op.entityId + QStringLiteral("/status"),
                                op.payload);
        return detailReply(422, QStringLiteral("Unknown appointment action"));
    });
}

} // namespace kivo::test::demo
