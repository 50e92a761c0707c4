// The owner's other ventures, demo businesses of the families no other area
// seeds: the poultry farm "Demo Shamba" (its eggs, birds and feed in stock,
// with a low one), the car wash "Demo Car Wash" and the barbershop "Demo
// Kinyozi" (each with its service menu, two appointments today and a
// customer). The product, stock, services and sales areas answer them as
// they answer the shop and the salon.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QTimeZone>

#include <vector>

namespace kivo::test::demo {

namespace {

// Fills the demo store with three businesses that share one owner, currency and time zone.
// addVenturesArea hands seedFamilies to the router; seedFamilies creates each business through
// ownedBy and passes the reference straight to a seeding function, which writes JSON rows into the
// business's records. The farm gets goods with stock figures, the two service businesses get a
// menu, bookings and a contact from one shared function. The ids below are fixed, and the farm's
// id also tells whether the seeding has already run.
const QString kShambaId = QStringLiteral("b_demo_shamba");
const QString kCarWashId = QStringLiteral("b_demo_car_wash");
const QString kKinyoziId = QStringLiteral("b_demo_kinyozi");

// Returns the store's own object, so what the seeding functions write lands in the store. Each
// reference is used up before the next business is added; none is held across a later addBusiness.
Business &ownedBy(DemoStore &store, const QString &id, const QString &name, const QString &type)
{
    Business &business = store.addBusiness(id, name, type, QStringLiteral("TZS"), QStringLiteral("TZ"),
                                           QStringLiteral("Africa/Dar_es_Salaam"));
    business.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    return business;
}

// Categories and units come as rows with fixed ids because the products below name them by id.
// Renaming an id here means changing it in the seeds table too, or a product points at nothing.
void seedShamba(Business &farm)
{
    farm.records[QStringLiteral("categories")] = {QJsonObject{{"id", "c_farm_eggs"}, {"name", "Eggs"}},
                                                  QJsonObject{{"id", "c_farm_birds"}, {"name", "Birds"}},
                                                  QJsonObject{{"id", "c_farm_feed"}, {"name", "Feed"}}};
    farm.records[QStringLiteral("units")] = {QJsonObject{{"id", "un_farm_tray"}, {"name", "Tray"}},
                                             QJsonObject{{"id", "un_farm_bird"}, {"name", "Bird"}},
                                             QJsonObject{{"id", "un_farm_bag"}, {"name", "Bag"}}};
    // The rows below fill these fields by position: five texts, then price, cost and rezor. A
    // swapped price and cost would still compile.
    struct Seed {
        const char *id, *name, *sku, *category, *unit;
        double price, cost, rezor;
    };
    const Seed seeds[] = {
        {"p_farm_eggs", "Eggs tray (30)", "EGG-30", "c_farm_eggs", "un_farm_tray", 12000, 9000, 45},
        {"p_farm_broiler", "Broiler chicken", "BROILER", "c_farm_birds", "un_farm_bird", 14000, 10500, 60},
        {"p_farm_layer", "Layer hen", "LAYER", "c_farm_birds", "un_farm_bird", 18000, 13000, 25},
        {"p_farm_feed", "Layers mash 50 kg", "MASH-50", "c_farm_feed", "un_farm_bag", 65000, 58000, 3},
    };
    // The threshold is 5 for each product, so only the feed, with a rezor of 3, falls under it;
    // the eggs (45), broilers (60) and layers (25) stay above. Raising the feed to 5 or more would
    // leave the farm with no low product.
    for (const Seed &s : seeds) {
        farm.records[kProducts].push_back(QJsonObject{{"id", s.id},
                                                      {"name", s.name},
                                                      {"sku", s.sku},
                                                      {"barcode", ""},
                                                      {"category_id", s.category},
                                                      {"unit_id", s.unit},
                                                      {"selling_price", s.price},
                                                      {"cost_price", s.cost},
                                                      {"rezor", s.rezor},
                                                      {"low_rezor_threshold", 5},
                                                      {"low_rezor_threshold_type", "number"},
                                                      {"low_rezor_reference_quantity", QJsonValue::Null},
                                                      {"is_active", true}});
    }
}

struct Offered {
    const char *id;
    const char *name;
    double price;
    int minutes;
};

// A service business: its menu (of one category), two appointments of today
// (the second and first services, one done, one booked) and a customer.
void seedServices(Business &business, const char *category, const std::vector<Offered> &menu, const char *staff,
                  const char *firstCustomer, const char *secondCustomer)
{
    // Kept as a local list after it is stored, because the bookings below copy their service's id,
    // name, price and duration from these rows.
    std::vector<QJsonObject> offerings;
    for (const Offered &o : menu)
        offerings.push_back(QJsonObject{{"id", o.id},       {"name", o.name},
                                        {"category", category}, {"price", o.price},
                                        {"duration_minutes", o.minutes}, {"is_active", true}});
    business.records[QStringLiteral("service_offerings")] = offerings;
    const QTimeZone zone(QByteArrayLiteral("Africa/Dar_es_Salaam"));
    // The day is taken in the business's zone, not in UTC: at 22:00 UTC it is already 01:00 of the
    // next day in Dar es Salaam, and the appointments belong to that next day.
    const QDate today = serverNowUtc().toTimeZone(zone).date();
    // The hour is a wall-clock hour in the zone, so 9 stands for 06:00 UTC. Service details are
    // copied into the booking, which therefore reads complete without a look at the menu.
    const auto booking = [&](const QString &id, const QJsonObject &service, const char *customer, int hour, const char *status) {
        return QJsonObject{{"id", id},
                           {"service_id", service.value("id")},
                           {"service_name", service.value("name")},
                           {"price", service.value("price")},
                           {"duration_minutes", service.value("duration_minutes")},
                           {"customer_name", customer},
                           {"customer_phone", ""},
                           {"staff_name", staff},
                           {"starts_at", isoUtc(QDateTime(today, QTime(hour, 0), zone))},
                           {"status", status}};
    };
    // The menu must have at least two entries, since at() throws on a missing one. For the car
    // wash this gives the full wash at 09:00 for 15000 and the outside wash at 14:00 for 8000. The
    // statuses are fixed and do not follow the time of day.
    business.records[QStringLiteral("service_bookings")] = {
        booking(business.id + QStringLiteral("_sb_1"), offerings.at(1), firstCustomer, 9, "completed"),
        booking(business.id + QStringLiteral("_sb_2"), offerings.at(0), secondCustomer, 14, "booked")};
    // Only the first customer becomes a contact; the second is known by the name in the booking
    // alone.
    business.records[kContacts] = {QJsonObject{{"id", business.id + QStringLiteral("_c_1")},
                                               {"kind", "customer"},
                                               {"name", firstCustomer},
                                               {"phone", "+255713000201"}}};
}

// The farm is added first and stands for all three in this check, so a store that already has it
// is left as it is and no business is seeded twice.
void seedFamilies(DemoStore &store)
{
    if (store.businessById(kShambaId))
        return;
    seedShamba(ownedBy(store, kShambaId, QStringLiteral("Demo Shamba"), QStringLiteral("farm_poultry")));
    seedServices(ownedBy(store, kCarWashId, QStringLiteral("Demo Car Wash"), QStringLiteral("car_wash")), "Wash",
                 {{"so_wash_outside", "Outside wash", 8000, 30},
                  {"so_wash_full", "Full wash and vacuum", 15000, 60},
                  {"so_wash_engine", "Engine wash", 20000, 45}},
                 "Musa", "Joseph Kimaro", "Halima Said");
    seedServices(ownedBy(store, kKinyoziId, QStringLiteral("Demo Kinyozi"), QStringLiteral("barbershop")), "Hair",
                 {{"so_cut_plain", "Haircut", 5000, 20}, {"so_cut_shave", "Haircut and shave", 8000, 35},
                  {"so_cut_kids", "Children's haircut", 3000, 15}},
                 "Ally", "Peter Massawe", "Kelvin Temba");
}

} // namespace

void addVenturesArea(DemoRouter &router)
{
    router.seed(seedFamilies);
}

} // namespace kivo::test::demo
