// Services: the demo owner's salon with its service menu, a few appointments
// today and two saved customers; the menu (owners and managers change it),
// appointments and their status, made online or pushed from devices that
// made them offline; the overview of a period computed from the appointments
// and sales, and the sale of a service with its receipt and, when not paid in
// full, the customer's debt.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace kivo::test::demo {

// The next receipt number of the business (SalesArea.cpp).
QString nextSaleDocumentNumber(DemoCall &call, const QString &series);
// Both of these functions are defined in another area, so they must be declared outside the
// unnamed namespace below; inside it they would name different functions, local to this one.
// sellService calls them for its receipt number and for its debt_id.
QJsonValue addSaleDebt(DemoCall &call, const QJsonObject &body, const QString &saleId, const QString &customerId,
                       const QString &customerName, double total, double paid);

namespace {

// Needed for seeding alone: the handlers reach the records of whichever business the call is for.
const QString kSalonId = QStringLiteral("b_demo_salon");
const QString kOfferings = QStringLiteral("service_offerings");
const QString kBookings = QStringLiteral("service_bookings");
const QString kServiceSales = QStringLiteral("service_sales");
// Every day boundary in this area is taken in this zone, not in a zone of the calling business.
// seedSalon also writes the same name out for the business it adds, so the two must change
// together.
const QByteArray kSalonZone = QByteArrayLiteral("Africa/Dar_es_Salaam");
// The exact texts changeStatus accepts. The dashboard gives "booked" and "completed" their own
// totals; the other three add to the number of appointments and to nothing else.
const QStringList kStatuses{QStringLiteral("booked"), QStringLiteral("in_progress"), QStringLiteral("completed"),
                            QStringLiteral("cancelled"), QStringLiteral("no_show")};

// Builds a menu row with the same keys that createOffering and readOffering write, so seeded and
// created services look alike to the other handlers.
QJsonObject offering(const QString &id, const QString &name, const QString &category, double price, int minutes)
{
    return QJsonObject{{"id", id},       {"name", name},
                       {"category", category}, {"price", price},
                       {"duration_minutes", minutes}, {"is_active", true}};
}

// Copies the service's name and price into the appointment, so a later change of the menu leaves
// it as it was. A haircut booked at 15000 still earns 15000 when completed after the menu price
// rises to 18000.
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

// The rows are built in order of need: the menu first, because the appointments copy their
// service's id, name and price from it.
void seedSalon(DemoStore &store)
{
    // Held by reference, so the members and records added below land in the store's own business
    // and not in a copy.
    Business &salon = store.addBusiness(kSalonId, QStringLiteral("Demo Salon"), QStringLiteral("salon_unisex"),
                                        QStringLiteral("TZS"), QStringLiteral("TZ"), QStringLiteral("Africa/Dar_es_Salaam"));
    // The role text is what opens the menu to this member; mayChangeMenu does not look at the
    // permissions.
    salon.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    QStringList cashier;
    for (const char *permission : kDemoStaffPermissions)
        cashier.append(QString::fromLatin1(permission));
    // With the role "staff" this member is refused by mayChangeMenu with a 403, whatever the
    // permission list holds.
    salon.members.push_back({QString::fromLatin1(kDemoStaffUserId), QStringLiteral("staff"), cashier});

    // These ids are fixed, unlike the ones newId gives, so they are the same after each seeding
    // and can be named in a request.
    const QJsonObject haircut = offering("so_seed_haircut", "Haircut", "Hair", 15000, 30);
    const QJsonObject braids = offering("so_seed_braids", "Braiding", "Hair", 45000, 120);
    const QJsonObject manicure = offering("so_seed_manicure", "Manicure", "Nails", 20000, 45);
    const QJsonObject facial = offering("so_seed_facial", "Facial", "Skin care", 35000, 60);
    salon.records[kOfferings] = {haircut, braids, manicure, facial};

    // Three appointments today, in the salon's local time.
    const QTimeZone zone(kSalonZone);
    // The day is taken in the salon's zone because it is three hours ahead of UTC: from 21:00 UTC
    // on, the salon is already in the next day, and a UTC date would put these appointments on
    // yesterday.
    const QDate today = serverNowUtc().toTimeZone(zone).date();
    // Gives a salon wall-clock time of today; 9:00 here is 06:00 UTC. It captures the zone and the
    // day by reference, so it must not outlive this function.
    const auto at = [&zone, &today](int hour, int minute) { return QDateTime(today, QTime(hour, minute), zone); };
    // One row per stage: completed, in progress and booked. From these rows alone, today's
    // dashboard gives 3 appointments, 1 waiting, 1 completed and 15000 of revenue.
    salon.records[kBookings] = {
        booking("sb_seed_1", haircut, "Neema Mwakyusa", "+255713000101", "Baraka", at(9, 0), "completed"),
        booking("sb_seed_2", facial, "Zawadi Kimaro", "+255713000102", "Halima", at(11, 30), "in_progress"),
        booking("sb_seed_3", braids, "Rehema Said", "", "", at(15, 0), "booked"),
    };
    // Names and phones repeat those of the first two appointments, but no id links them. The third
    // customer is not saved, so a debt sale to her is refused until a contact exists.
    salon.records[kContacts] = {
        QJsonObject{{"id", "c_salon_1"}, {"kind", "customer"}, {"name", "Neema Mwakyusa"}, {"phone", "+255713000101"}},
        QJsonObject{{"id", "c_salon_2"}, {"kind", "customer"}, {"name", "Zawadi Kimaro"}, {"phone", "+255713000102"}},
    };
}

// The id of a new record: the one a pushed operation names (so that records
// made offline keep their id), else a new one.
QString idFor(const QJsonObject &body, const QString &prefix)
{
    // Trimmed before the test, so an id made of spaces counts as none and gets a new one.
    const QString given = textOf(body.value("id")).trimmed();
    return given.isEmpty() ? newId(prefix) : given;
}

// Decides by role alone. Both menu handlers ask this first, so a member without the role gets 403
// even when the body is malformed or the service does not exist.
bool mayChangeMenu(const Member &member)
{
    return member.role == QLatin1String("owner") || member.role == QLatin1String("manager");
}

// Name, category, price and duration of a service body; a detail text when
// they cannot be taken.
QString readOffering(const QJsonObject &body, QJsonObject &into)
{
    // Both refusals come before the first insert, so a refused body leaves the target object
    // untouched.
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return QStringLiteral("Enter the service name");
    const double price = numberOf(body.value("price"));
    // Written as a negated comparison so that NaN is refused as well; with "price <= 0" it would
    // pass, as each comparison with NaN is false.
    if (!(price > 0))
        return QStringLiteral("The price must be greater than zero");
    const double minutes = numberOf(body.value("duration_minutes"));
    // Overwrites just these four keys. Whatever else the target holds, such as id and is_active,
    // stays, and updateOffering relies on that.
    into.insert("name", name);
    into.insert("category", textOf(body.value("category")).trimmed());
    into.insert("price", price);
    // An unusable duration is replaced and not refused: 45 stays 45, while 0, -10 and 12.5 become
    // 30.
    into.insert("duration_minutes", minutes >= 1 && std::floor(minutes) == minutes ? static_cast<int>(minutes) : 30);
    // The empty text means the body was accepted; both callers test for it.
    return {};
}

// Checks the role, then the shape of the body, then its values, and stores the row last, so a
// refused request adds nothing to the menu.
Reply createOffering(DemoCall &call)
{
    if (!mayChangeMenu(*call.member))
        return detailReply(403, QStringLiteral("Only the owner or a manager can change the service menu"));
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The service must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    // The id and the active flag are set here because readOffering does not supply them; is_active
    // from the body is not read.
    QJsonObject service{{"id", idFor(body, QStringLiteral("so_"))}, {"is_active", true}};
    const QString refused = readOffering(body, service);
    if (!refused.isEmpty())
        return detailReply(422, refused);
    call.records(kOfferings).push_back(service);
    return jsonReply(201, service);
}

// Replaces all four editable values at once, so the body must bring a name and a price even when
// just one of them changes.
Reply updateOffering(DemoCall &call)
{
    if (!mayChangeMenu(*call.member))
        return detailReply(403, QStringLiteral("Only the owner or a manager can change the service menu"));
    QJsonObject *service = findRecord(call.records(kOfferings), call.param(0));
    if (!service)
        return detailReply(404, QStringLiteral("Service not found"));
    // Edited as a copy and assigned back after readOffering accepts it. Appointments already made
    // keep the name and price they copied.
    QJsonObject changed = *service;
    const QString refused = readOffering(call.bodyObject(), changed);
    if (!refused.isEmpty())
        return detailReply(422, refused);
    *service = changed;
    return jsonReply(200, changed);
}

// The service must be on the menu at this moment, since its name and price are copied into the
// row; a price in the body is not read.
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
    // A text without Z or an offset is read by Qt as local time of the machine the server runs on,
    // so the sender should include one.
    const QDateTime start = QDateTime::fromString(textOf(body.value("starts_at")), Qt::ISODateWithMs);
    if (!start.isValid())
        return detailReply(422, QStringLiteral("Enter the start time"));
    // Each appointment starts as "booked", whatever status the body carries; changeStatus is the
    // way to move it on.
    QJsonObject row = booking(idFor(body, QStringLiteral("sb_")), *service, customer,
                              textOf(body.value("customer_phone")).trimmed(), textOf(body.value("staff_name")).trimmed(),
                              start, QStringLiteral("booked"));
    call.records(kBookings).push_back(row);
    return jsonReply(201, row);
}

// Any of the known statuses may follow any other, also backwards. The dashboard counts from the
// rows on each request, so a completed appointment set back to "booked" leaves the revenue and
// joins the waiting ones again.
Reply changeStatus(DemoCall &call)
{
    QJsonObject *row = findRecord(call.records(kBookings), call.param(0));
    if (!row)
        return detailReply(404, QStringLiteral("Appointment not found"));
    const QString status = textOf(call.bodyObject().value("status")).trimmed();
    // The match is case-sensitive after trimming: " completed " is taken, "Completed" is refused.
    if (!kStatuses.contains(status))
        return detailReply(422, QStringLiteral("Unknown appointment status"));
    // Written into the stored row through the pointer. The other fields stay, among them the
    // booked price that completing the appointment earns.
    row->insert("status", status);
    return jsonReply(200, *row);
}

// The salon's local date of an ISO-8601 instant (invalid when it is none).
QDate salonDate(const QJsonValue &instant)
{
    QDateTime at = QDateTime::fromString(textOf(instant), Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(textOf(instant), Qt::ISODate);
    // The instant moves to the salon's zone before its date is taken: 21:30 UTC on the 4th is
    // 00:30 on the 5th there. An invalid date lies in no period and equals no day, so such rows
    // drop out of the dashboard.
    return at.isValid() ? at.toTimeZone(QTimeZone(kSalonZone)).date() : QDate();
}

// The salon's local days of the period the query names, both ends included;
// nothing when a custom range is not two dates.
std::optional<std::pair<QDate, QDate>> salonPeriodDays(const QUrlQuery &query)
{
    const QDate today = serverNowUtc().toTimeZone(QTimeZone(kSalonZone)).date();
    // A missing or unknown period is not refused; it falls through to the last return and means
    // today.
    const QString period = query.queryItemValue("period");
    if (period == QLatin1String("yesterday"))
        return std::pair{today.addDays(-1), today.addDays(-1)};
    // dayOfWeek is 1 for Monday and 7 for Sunday, so on a Wednesday this adds 1 - 3 = -2 days and
    // gives Monday. The week ends today, so appointments on its later days are not counted yet;
    // month and year end today as well.
    if (period == QLatin1String("week"))
        return std::pair{today.addDays(1 - today.dayOfWeek()), today};
    if (period == QLatin1String("month"))
        return std::pair{QDate(today.year(), today.month(), 1), today};
    if (period == QLatin1String("year"))
        return std::pair{QDate(today.year(), 1, 1), today};
    // The one period that may reach into the future. The same date twice is a range of one day; an
    // end before the start is refused.
    if (period == QLatin1String("custom")) {
        const QDate first = QDate::fromString(query.queryItemValue("start_date"), Qt::ISODate);
        const QDate last = QDate::fromString(query.queryItemValue("end_date"), Qt::ISODate);
        if (!first.isValid() || !last.isValid() || last < first)
            return std::nullopt;
        return std::pair{first, last};
    }
    return std::pair{today, today};
}

// The overview of a period: appointments starting in it by status, the
// revenue of completed services (the services sold and the appointments
// completed, at their booked price), the service and product sales made in
// it, and today's appointments in order of their start.
Reply dashboard(DemoCall &call)
{
    // Settled before any record is read, so a bad custom range answers 422 and no partial totals.
    const std::optional<std::pair<QDate, QDate>> days = salonPeriodDays(call.query);
    if (!days)
        return detailReply(422, QStringLiteral("Choose a start and an end date"));
    // Compares whole salon days, so a record late on the last day still belongs to the period.
    // Appointments are tested by their start, sales by the moment they were recorded.
    const auto inPeriod = [&days](const QJsonValue &instant) {
        const QDate date = salonDate(instant);
        return date.isValid() && date >= days->first && date <= days->second;
    };
    int appointments = 0;
    int waiting = 0;
    int completed = 0;
    // A completed appointment earns the price it was booked at.
    double earned = 0;
    for (const QJsonObject &row : call.records(kBookings)) {
        if (!inPeriod(row.value("starts_at")))
            continue;
        const QString status = textOf(row.value("status"));
        // Counted before the status is looked at, so cancelled and missed appointments are part of
        // this total.
        ++appointments;
        // changeStatus accepts no status containing "waiting", so for rows it has set, "booked" is
        // the one that counts here.
        if (status == QLatin1String("booked") || status.contains(QLatin1String("waiting")))
            ++waiting;
        if (status == QLatin1String("completed")) {
            ++completed;
            earned += numberOf(row.value("price"));
        }
    }
    // Sales count at their total and not at what was paid, so a sale of 25000 with 10000 paid adds
    // the full 25000. Voided sales add nothing.
    double services = 0;
    for (const QJsonObject &sale : call.records(kServiceSales)) {
        if (inPeriod(sale.value("created_at")) && textOf(sale.value("status")) != QLatin1String("voided"))
            services += numberOf(sale.value("total"));
    }
    // Reported apart: product sales are not part of revenue_total.
    double products = 0;
    for (const QJsonObject &sale : call.records(kSales)) {
        if (inPeriod(sale.value("created_at")) && textOf(sale.value("status")) != QLatin1String("voided"))
            products += numberOf(sale.value("total"));
    }
    // The schedule shows today whatever period was asked for, so it can list appointments that the
    // totals above leave out.
    const QDate today = serverNowUtc().toTimeZone(QTimeZone(kSalonZone)).date();
    // Holds copies, so the sorting below does not reorder the stored appointments.
    std::vector<QJsonObject> schedule;
    for (const QJsonObject &row : call.records(kBookings)) {
        if (salonDate(row.value("starts_at")) == today)
            schedule.push_back(row);
    }
    // Compares parsed instants, not texts. The stable sort keeps appointments with the same start
    // in the order they were stored.
    std::stable_sort(schedule.begin(), schedule.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return QDateTime::fromString(textOf(a.value("starts_at")), Qt::ISODateWithMs)
            < QDateTime::fromString(textOf(b.value("starts_at")), Qt::ISODateWithMs);
    });
    QJsonArray scheduleRows;
    for (const QJsonObject &row : schedule)
        scheduleRows.append(row);
    // With service sales of 20000 and a completed appointment booked at 15000, revenue_total is
    // 35000 and service_revenue_total 20000.
    return jsonReply(200, QJsonObject{{"revenue_total", money(services + earned)},
                                      {"appointments_total", appointments},
                                      {"waiting_total", waiting},
                                      {"completed_total", completed},
                                      {"service_revenue_total", money(services)},
                                      {"product_revenue_total", money(products)},
                                      {"schedule", scheduleRows}});
}

// The sale of a service: recorded with its receipt (listed with the
// documents) and, when not paid in full, a debt of the saved customer, the
// same record a credit sale at the point of sale leaves.
Reply sellService(DemoCall &call)
{
    // From here to the check for a saved customer nothing is written, so a refused sale uses up no
    // receipt number and leaves no receipt behind.
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The sale must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QJsonObject *service = findRecord(call.records(kOfferings), textOf(body.value("service_id")));
    if (!service)
        return detailReply(422, QStringLiteral("Choose a service of the menu"));
    const double quantity = numberOf(body.value("quantity"));
    // Fractions such as 0.5 are accepted; the negated comparison also refuses NaN.
    if (!(quantity > 0))
        return detailReply(422, QStringLiteral("The number of services must be above zero"));
    // The price comes from the menu; one sent in the body is not read.
    const double price = numberOf(service->value("price"));
    // Two haircuts at 15000 make a subtotal of 30000; a discount of 5000 leaves a total of 25000,
    // and 10000 paid leaves a balance of 15000.
    const double subtotal = money(quantity * price);
    const double discount = numberOf(body.value("discount"));
    // A discount equal to the subtotal is allowed and gives a total of zero. The check also keeps
    // the total from going below zero, which the clamp below needs for its upper bound.
    if (discount < 0 || discount > subtotal)
        return detailReply(422, QStringLiteral("Discount cannot be more than the subtotal"));
    const double total = money(subtotal - discount);
    // Paying 30000 for a total of 25000 is recorded as 25000, and a negative payment as 0, so the
    // balance cannot be negative.
    const double paid = std::clamp(numberOf(body.value("amount_paid")), 0.0, total);
    const double balance = money(total - paid);
    const QString method = textOf(body.value("payment_method"));
    const QString customerId = textOf(body.value("customer_id")).trimmed();
    // An id that matches no contact is treated like no customer at all: fine for a sale paid in
    // full, refused for a debt.
    const QJsonObject *customer = customerId.isEmpty() ? nullptr : findRecord(call.records(kContacts), customerId);
    // Choosing "credit" needs a saved customer even when everything is paid, and any open balance
    // turns the sale into a credit sale, whatever method was sent.
    const bool credit = method == QLatin1String("credit") || balance > 0;
    if (credit && !customer)
        return detailReply(422, QStringLiteral("Choose a saved customer for a debt sale"));

    // Two forms of the same moment: the UTC instant is stored on the sale, where the dashboard
    // turns it into a salon day, and the salon's date goes on the receipt.
    const QString now = serverNowUtc().toString(Qt::ISODateWithMs);
    const QString today = serverNowUtc().toTimeZone(QTimeZone(kSalonZone)).date().toString(Qt::ISODate);
    const QString typedName = textOf(body.value("customer_name")).trimmed();
    // A saved customer's own name wins over the typed one.
    const QString customerName = customer ? textOf(customer->value("name"))
                                          : (typedName.isEmpty() ? QStringLiteral("Walk-in customer") : typedName);
    // Taken once and written into both the receipt and the sale, so the two carry the same number.
    const QString receiptNumber = nextSaleDocumentNumber(call, QStringLiteral("RCT-"));
    // One line for the one service; line_total is before the discount, which the receipt shows
    // separately.
    const QJsonArray lines{QJsonObject{{"description", service->value("name")},
                                       {"quantity", quantity},
                                       {"unit_price", price},
                                       {"line_total", subtotal}}};
    // The status follows the balance, not the payment method: of 25000, paying 10000 gives
    // "partially_paid", 0 gives "unpaid" and 25000 "paid", even under "credit". The due date comes
    // from the body when something is owed, else it is today.
    const QJsonObject receipt{{"id", newId(QStringLiteral("d_"))},
                              {"document_number", receiptNumber},
                              {"document_type", "receipt"},
                              {"customer_name", customerName},
                              {"customer_phone", textOf(body.value("customer_phone"))},
                              {"issue_date", today},
                              {"due_date", balance > 0 ? textOf(body.value("credit_due_date")) : today},
                              {"notes", "Automatically created from a completed transaction."},
                              {"items", lines},
                              {"subtotal", subtotal},
                              {"discount", discount},
                              {"tax", 0},
                              {"total", total},
                              {"amount_paid", paid},
                              {"balance_due", balance},
                              {"status", balance > 0 ? (paid > 0 ? "partially_paid" : "unpaid") : "paid"},
                              {"business_name", call.business->name}};
    call.records(kDocuments).push_back(receipt);

    // Built after the receipt because it refers to it by document_id. When part is owed, the
    // stored method is "credit", not the one the first part was paid with.
    QJsonObject sale{{"id", newId(QStringLiteral("ss_"))},
                     {"service_id", service->value("id")},
                     {"service_name", service->value("name")},
                     {"quantity", quantity},
                     {"total", total},
                     {"amount_paid", paid},
                     {"payment_method", credit ? QStringLiteral("credit") : method},
                     {"customer_name", customerName},
                     {"customer_phone", textOf(body.value("customer_phone"))},
                     {"customer_whatsapp_phone", textOf(body.value("customer_whatsapp_phone"))},
                     {"staff_name", textOf(body.value("staff_name"))},
                     {"receipt_number", receiptNumber},
                     {"document_id", receipt.value("id")},
                     {"recorded_by_user_id", call.user ? call.user->id : QString()},
                     {"created_at", now}};
    QJsonObject answer{{"id", sale.value("id")}, {"receipt", receipt}};
    // Called for sales paid in full too, with the total and the paid amount to judge by. It needs
    // the sale's id, so it comes after the sale is built, and before the push, which stores a copy
    // that a later insert would not reach.
    const QJsonValue debtId = addSaleDebt(call, body, sale.value("id").toString(), customerId, customerName, total, paid);
    sale.insert("debt_id", debtId);
    answer.insert("debt_id", debtId);
    call.records(kServiceSales).push_back(sale);
    return jsonReply(201, answer);
}

} // namespace

// Registers the seed, the routes and the pushed operations. The functions above are local to this
// area, so this is the way the server reaches them.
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
    router.get(QStringLiteral("/api/v1/services/dashboard"), dashboard);
    router.post(QStringLiteral("/api/v1/service-sales"), sellService);

    // Made offline and pushed: created under the id the device gave, changed by it.
    router.onPushed(QStringLiteral("service_offering"), [offerings](DemoCall &call, const PushedOperation &op) {
        // The payload is copied because the operation is const, and the entity id overwrites any
        // id in it; idFor then keeps that id. Forwarding to the online route applies the same
        // checks and gives the same answers.
        if (op.action == QLatin1String("create")) {
            QJsonObject body = op.payload;
            body.insert("id", op.entityId);
            return call.forward(QStringLiteral("POST"), offerings, body);
        }
        // The id travels in the path, where updateOffering looks for it, so the payload goes on
        // unchanged.
        if (op.action == QLatin1String("update"))
            return call.forward(QStringLiteral("PUT"), offerings + QLatin1Char('/') + op.entityId, op.payload);
        return detailReply(422, QStringLiteral("Unknown service action"));
    });
    // Appointments know "create" and "status" but no "update": after creation, the status is the
    // one field this area changes. The path is captured by value because the handler runs after
    // this function has returned.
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
