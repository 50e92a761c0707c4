// Accommodation: the demo owner's rental business "Demo Nyumba" (two
// properties planned for 4 and 3 units, five units: one charity, one with a
// scheduled price, one occupied) and the hotel "Demo Lake Hotel" (one hotel,
// four rooms). Properties and units are added and changed online or pushed
// from devices that made them offline; a unit's price change dated after
// today is scheduled as its next price, otherwise it is the price from then.

#include "server/DemoRouter.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace kivo::test::demo {

namespace {

const QString kNyumbaId = QStringLiteral("b_demo_nyumba");
const QString kLakeHotelId = QStringLiteral("b_demo_lake_hotel");
const QString kProperties = QStringLiteral("accommodation_properties");
const QString kUnits = QStringLiteral("accommodation_units");

int wholeOf(const QJsonValue &value) { return static_cast<int>(std::trunc(numberOf(value))); }

QDate todayInDar()
{
    return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(QByteArrayLiteral("Africa/Dar_es_Salaam"))).date();
}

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
                       {"current_rate_date", todayInDar().addMonths(-6).toString(Qt::ISODate)}};
}

Business &ownedBusiness(DemoStore &store, const QString &id, const QString &name, const QString &type)
{
    Business &business = store.addBusiness(id, name, type, QStringLiteral("TZS"), QStringLiteral("TZ"),
                                           QStringLiteral("Africa/Dar_es_Salaam"));
    business.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    return business;
}

void seedAccommodation(DemoStore &store)
{
    Business &nyumba = ownedBusiness(store, kNyumbaId, QStringLiteral("Demo Nyumba"), QStringLiteral("rental_property"));
    const QJsonObject blockA{{"id", "p_block_a"}, {"name", "Block A"}, {"address", "Sinza, Dar es Salaam"},
                             {"property_type", "rental_property"}, {"room_count", 4}};
    const QJsonObject mikocheni{{"id", "p_mikocheni"}, {"name", "Mikocheni House"}, {"address", "Mikocheni B"},
                                {"property_type", "rental_property"}, {"room_count", 3}};
    std::vector<QJsonObject> &units = nyumba.records[kUnits];
    units.push_back(unitRow("u_a1", blockA, "A1", 2, 350000, 0));
    QJsonObject occupied = unitRow("u_a2", blockA, "A2", 1, 250000, 0);
    occupied.insert("status", "occupied");
    occupied.insert("current_occupant", "Neema Juma");
    units.push_back(occupied);
    QJsonObject charity = unitRow("u_a3", blockA, "A3", 1, 0, 0);
    charity.insert("is_charity", true);
    units.push_back(charity);
    QJsonObject scheduled = unitRow("u_m1", mikocheni, "Main house", 3, 600000, 0);
    scheduled.insert("next_rate", 650000);
    scheduled.insert("next_rate_date", todayInDar().addMonths(1).toString(Qt::ISODate));
    units.push_back(scheduled);
    units.push_back(unitRow("u_m2", mikocheni, "Annex", 1, 200000, 0));
    QJsonObject a = blockA;
    a.insert("entered_units", 3);
    QJsonObject m = mikocheni;
    m.insert("entered_units", 2);
    nyumba.records[kProperties] = {a, m};

    Business &lake = ownedBusiness(store, kLakeHotelId, QStringLiteral("Demo Lake Hotel"), QStringLiteral("hotel"));
    const QJsonObject hotel{{"id", "p_lake_hotel"}, {"name", "Lake View Hotel"}, {"address", "Mwanza"},
                            {"property_type", "hotel"}, {"room_count", 4}, {"entered_units", 4}};
    lake.records[kProperties] = {hotel};
    lake.records[kUnits] = {unitRow("r_101", hotel, "101", 1, 0, 60000), unitRow("r_102", hotel, "102", 1, 0, 60000),
                            unitRow("r_201", hotel, "201", 2, 0, 90000), unitRow("r_202", hotel, "202", 2, 0, 90000)};
}

// The id of a new record: the one a pushed operation names (so that records
// made offline keep the id other records refer to), else a new one.
QString idFor(const QJsonObject &body, const QString &prefix)
{
    const QString given = textOf(body.value("id")).trimmed();
    return given.isEmpty() ? newId(prefix) : given;
}

Reply listOf(DemoCall &call, const QString &collection) { return jsonReply(200, call.records(collection)); }

// How many units each property has, kept on its row.
void countUnits(DemoCall &call)
{
    for (QJsonObject &property : call.records(kProperties)) {
        int entered = 0;
        for (const QJsonObject &unit : call.records(kUnits))
            entered += textOf(unit.value("property_id")) == textOf(property.value("id")) ? 1 : 0;
        property.insert("entered_units", entered);
    }
}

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
    unit.insert("current_rate_date", todayInDar().toString(Qt::ISODate));
    call.records(kUnits).push_back(unit);
    countUnits(call);
    return jsonReply(201, unit);
}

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
    const bool hotel = textOf(unit->value("property_type")) == QLatin1String("hotel");
    const double rate = numberOf(body.value("rate"));
    if (effective > todayInDar()) {
        unit->insert("next_rate", rate);
        unit->insert("next_rate_date", effective.toString(Qt::ISODate));
    } else {
        unit->insert(hotel ? "nightly_rate" : "monthly_rate", rate);
        unit->insert("current_rate_date", effective.toString(Qt::ISODate));
        unit->remove("next_rate");
        unit->remove("next_rate_date");
    }
    return jsonReply(200, *unit);
}

// A record made or changed offline and pushed: applied through the area's
// own routes under the id the device gave it.
PushApplier pushed(const QString &listPath)
{
    return [listPath](DemoCall &call, const PushedOperation &op) {
        QJsonObject body = op.payload;
        if (op.action == QLatin1String("create")) {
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

void addAccommodationArea(DemoRouter &router)
{
    router.seed(seedAccommodation);
    const QString properties = QStringLiteral("/api/v1/accommodation/properties");
    const QString units = QStringLiteral("/api/v1/accommodation/units");
    router.get(properties, [](DemoCall &call) { return listOf(call, kProperties); });
    router.post(properties, createProperty);
    router.put(properties + QStringLiteral("/{id}"), updateProperty);
    router.get(units, [](DemoCall &call) { return listOf(call, kUnits); });
    router.post(units, createUnit);
    router.put(units + QStringLiteral("/{id}"), updateUnit);
    router.onPushed(QStringLiteral("accommodation_property"), pushed(properties));
    router.onPushed(QStringLiteral("accommodation_unit"), pushed(units));
}

} // namespace kivo::test::demo
