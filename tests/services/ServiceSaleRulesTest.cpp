// The rules of the service overview and of selling a service: titles, the
// strict reading of lists and of the overview's answer, the schedule's
// colours and times, the overview's query, and the sale dialog's figures,
// reactions and body.

#include "features/services/ServiceSaleRules.h"

#include "core/JsonTypeError.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "support/TimeZone.h"
#include "ui/Theme.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

QJsonObject ruleHaircut()
{
    return QJsonObject{{"id", "so_cut"}, {"name", "Haircut"}, {"price", 15000}};
}

// The order of the providers matters: choosing the category takes the first one, so M-Pesa is what
// the tests below expect.
PaymentMethodConfig mobileConfig()
{
    PaymentMethodConfig config = emptyPaymentMethods();
    config.setProviders(QStringLiteral("mobile_money"), {QStringLiteral("M-Pesa"), QStringLiteral("Airtel Money")});
    return config;
}

} // namespace

// The type is matched exactly, with its case, so "SPA" is not "spa". Types without a title of
// their own, such as "salon_unisex", and an empty type get the general title instead of a blank.
TEST(ServiceSaleRules, TitleOfEachBusinessType)
{
    const struct {
        const char *type;
        const char *title;
    } cases[] = {
        {"salon_men", "Men's salon"},   {"salon_women", "Women's salon"}, {"barbershop", "Barbershop"},
        {"spa", "Spa & beauty"},        {"car_wash", "Car wash"},         {"laundry", "Laundry"},
        {"repair_shop", "Repair shop"}, {"gym", "Gym & fitness"},         {"services", "Service business"},
        {"salon_unisex", "Service business"}, {"", "Service business"},   {"SPA", "Service business"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kivo::tr(QStringLiteral("en"), serviceBusinessTitleKey(QString::fromLatin1(c.type))),
                  QString::fromUtf8(c.title))
            << c.type;
}

// One element that is not an object refuses the whole list; it is not skipped, so rows cannot go
// missing unnoticed. An empty list is valid, but null or an absent value is refused and not read
// as "no rows".
TEST(ServiceSaleRules, RowsMustBeAListOfObjects)
{
    const QJsonArray two{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}};
    const QList<QJsonObject> rows = serviceRows(two);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value("id"), "b");
    EXPECT_TRUE(serviceRows(QJsonArray()).isEmpty());

    const QJsonValue refused[] = {QJsonValue(), QJsonValue(QJsonValue::Undefined), QJsonObject{{"id", "a"}},
                                  QJsonValue("rows"), QJsonArray{QJsonObject{}, 3}, QJsonArray{QJsonValue()}};
    for (const QJsonValue &value : refused)
        EXPECT_THROW(serviceRows(value), JsonTypeError) << int(value.type());
}

// Each figure is chosen by itself, so one answer can mix both kinds: appointments come from the
// total, 7, while waiting has a null total, which counts as missing, and takes today's 3. The
// figures are returned as text.
TEST(ServiceSaleRules, TheOverviewReadsTotalsElseTodaysAndScheduleBeforeToday)
{
    const QJsonObject full{{"revenue_total", 55000},
                           {"appointments_total", 7},
                           {"appointments_today", 2},
                           {"waiting_total", QJsonValue()},
                           {"waiting_today", 3},
                           {"completed_total", 4},
                           {"service_revenue_total", 40000},
                           {"product_revenue_total", 15000.5},
                           {"schedule", QJsonArray{QJsonObject{{"customer_name", "Neema"}}}},
                           {"today", QJsonArray{QJsonObject{{"customer_name", "Old"}}, QJsonObject{}}}};
    const ServiceDashboardFigures f = readServiceDashboard(full);
    EXPECT_EQ(f.appointments, "7");
    EXPECT_EQ(f.waiting, "3");
    EXPECT_EQ(f.completed, "4");
    EXPECT_EQ(parseAmount(f.productRevenue), 15000.5);
    // One row, not three: today's list is left out when there is a schedule, and the two are not
    // joined.
    ASSERT_EQ(f.schedule.size(), 1);
    EXPECT_EQ(f.schedule[0].value("customer_name"), "Neema");

    const ServiceDashboardFigures older = readServiceDashboard(
        QJsonObject{{"appointments_today", 2}, {"today", QJsonArray{QJsonObject{{"customer_name", "Old"}}}}});
    EXPECT_EQ(older.appointments, "2");
    // A figure with neither key is empty text and not "0", so unknown and none stay apart.
    EXPECT_EQ(older.waiting, "");
    ASSERT_EQ(older.schedule.size(), 1);
    EXPECT_EQ(older.schedule[0].value("customer_name"), "Old");

    // Not an object, or a schedule that is not a list of objects, cannot be shown.
    const QJsonValue refused[] = {QJsonArray(), QJsonValue(), QJsonObject{},
                                  QJsonObject{{"schedule", QJsonObject{}}}, QJsonObject{{"today", QJsonArray{1}}}};
    // The empty object is refused because it has neither list. Missing figures are tolerated, as
    // the older answer above shows, but one of the two lists has to be there.
    for (const QJsonValue &value : refused)
        EXPECT_THROW(readServiceDashboard(value), JsonTypeError);
}

// The colour depends on a part of the status, with case, and completion is tested before waiting:
// "incomplete_waiting" holds both and gets the success colour. Anything unmatched, like
// "Completed" with a capital, gets the info colour. Booking states are shown in translated words;
// other statuses have their underscores turned into spaces and keep their case.
TEST(ServiceSaleRules, ScheduleColourAndStatusText)
{
    const struct {
        const char *status;
        QColor color;
        const char *shown;
    } cases[] = {
        {"in_progress", theme::info, "In progress"},
        {"booked", theme::info, "Booked"},
        {"completed", theme::success, "Completed"},
        {"incomplete_waiting", theme::success, "incomplete waiting"},
        {"waiting", theme::warning, "waiting"},
        {"checked_in_waiting_room", theme::warning, "checked in waiting room"},
        {"Completed", theme::info, "Completed"},
        {"", theme::info, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scheduleColor(QString::fromLatin1(c.status)), c.color) << c.status;
        EXPECT_EQ(scheduleStatusText(QString::fromLatin1(c.status), "en"), QString::fromLatin1(c.shown)) << c.status;
    }
    // The booking states read as the appointments page names them in the language.
    EXPECT_EQ(scheduleStatusText("in_progress", "sw"), "Inaendelea");
    EXPECT_EQ(scheduleStatusText("no_show", "sw"), "Hakuja");
}

// The text is read with its own offset and then shown in the local zone: 12:30 at +03:00 is 09:30
// UTC, so 4:30 AM in New York. A number gives the dash, since only text is read as a time.
TEST(ServiceSaleRules, ScheduleTimeIsLocalElseADash)
{
    const struct {
        QJsonValue startsAt;
        const char *dar;
        const char *newYork;
    } cases[] = {
        {"2024-03-06T06:05:00Z", "9:05 AM", "1:05 AM"},
        {"2024-03-06T12:30:00.000+03:00", "12:30 PM", "4:30 AM"},
        {"2024-03-10T07:30:00Z", "10:30 AM", "3:30 AM"}, // New York has moved its clocks on
        {"tomorrow", "\u2014", "\u2014"},
        {"", "\u2014", "\u2014"},
        {QJsonValue(), "\u2014", "\u2014"},
        {1709705100, "\u2014", "\u2014"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scheduleTimeText(c.startsAt), QString::fromUtf8(c.dar)) << c.dar;
    // An Arabic screen reads its own marker beside the same digits.
    EXPECT_EQ(scheduleTimeText(QJsonValue("2024-03-06T12:30:00.000+03:00"), QStringLiteral("ar")), QString::fromUtf8("12:30 م"));
    // Set after the first loop because it lasts to the end of the test, and the checks above need
    // the zone the tests run in, three hours east of UTC. The cases hold unread values, so the
    // same ones serve both zones.
    ScopedTimeZone zone("America/New_York");
    for (const auto &c : cases)
        EXPECT_EQ(scheduleTimeText(c.startsAt), QString::fromUtf8(c.newYork)) << c.newYork;
}

// The range is passed in each time but left out unless the period is "custom". The dates are local
// days: 00:30 on 1 February is still 31 January in UTC three hours to the west, so converting
// first would send the wrong start.
TEST(ServiceSaleRules, TheQuerySendsThePeriodAsItIsAndDatesOnlyForACustomRange)
{
    const QDateTime start(QDate(2024, 2, 1), QTime(0, 30), Qt::LocalTime);
    const QDateTime end(QDate(2024, 2, 29), QTime(23, 45), Qt::LocalTime);
    const QueryParams yesterday{{"period", "yesterday"}};
    EXPECT_EQ(serviceDashboardQuery("yesterday", start, end), yesterday);
    const QueryParams week{{"period", "week"}};
    EXPECT_EQ(serviceDashboardQuery("week", start, end), week);
    const QueryParams custom{{"period", "custom"}, {"start_date", "2024-02-01"}, {"end_date", "2024-02-29"}};
    EXPECT_EQ(serviceDashboardQuery("custom", start, end), custom);
}

// The amount paid starts equal to the price, which is why a new draft is not a debt and can be
// completed without a customer. The promised date is filled in from the start, seven days on,
// although a cash sale does not send it.
TEST(ServiceSaleRules, ANewDraftIsACashSaleOfOneAtThePrice)
{
    const QDateTime now(QDate(2024, 3, 6), QTime(22, 0), Qt::LocalTime);
    const ServiceSaleDraft draft = newServiceSaleDraft(ruleHaircut(), now);
    EXPECT_EQ(draft.promisedDate, QDate(2024, 3, 13));
    const ServiceSaleFigures f = serviceSaleFigures(ruleHaircut(), draft);
    EXPECT_EQ(f.total, 15000);
    EXPECT_FALSE(f.debtSale);
    EXPECT_TRUE(serviceSaleCompletable(ruleHaircut(), draft));

    const QJsonObject body = serviceSaleBody(ruleHaircut(), draft);
    // The whole body is compared, so keys that are not listed must be absent: no customer id or
    // name, no due date and no note. Phone and staff texts are sent even when empty.
    const QJsonObject expected{{"service_id", "so_cut"},     {"quantity", 1},          {"discount", 0},
                               {"customer_phone", ""},       {"customer_whatsapp_phone", ""},
                               {"staff_name", ""},           {"payment_method", "cash"},
                               {"amount_paid", 15000}};
    EXPECT_EQ(body, expected);
}

// Each change does what the dialog does: it sets the typed text, then calls the reaction, which
// may rewrite the amount paid or drop the customer. A sale is a debt on credit or when less than
// the total is paid, and the debts here that lost their saved customer cannot be completed. A
// discount of 20,000 on 15,000 stops at a total of 0, which is no debt but cannot be completed
// either.
TEST(ServiceSaleRules, DialogReactions)
{
    const QDateTime now(QDate(2024, 3, 6), QTime(10, 0), Qt::LocalTime);
    const QJsonObject service = ruleHaircut();
    const PaymentMethodConfig config = mobileConfig();
    const struct {
        const char *what;
        std::function<void(ServiceSaleDraft &)> change;
        const char *amountPaid;
        double total;
        bool debt;
        bool completable;
        bool keepsCustomer;
    } cases[] = {
        {"quantity 2 with cash",
         [&](ServiceSaleDraft &d) { d.quantity = "2"; serviceQuantityOrDiscountChanged(d, service); }, "30,000", 30000,
         false, true, true},
        {"quantity 1.5 with mobile money",
         [&](ServiceSaleDraft &d) {
             serviceCategoryChosen(d, service, config, "mobile_money");
             d.quantity = "1.5";
             // Outside credit the amount follows the total, so 1.5 times 15000 puts "22,500" in
             // the field.
             serviceQuantityOrDiscountChanged(d, service);
         },
         "22,500", 22500, false, true, true},
        {"discount 5,000",
         [&](ServiceSaleDraft &d) { d.discount = "5,000"; serviceQuantityOrDiscountChanged(d, service); }, "10,000",
         10000, false, true, true},
        {"discount above the subtotal",
         [&](ServiceSaleDraft &d) { d.discount = "20,000"; serviceQuantityOrDiscountChanged(d, service); }, "0", 0,
         false, false, true},
        {"credit",
         [&](ServiceSaleDraft &d) { serviceCategoryChosen(d, service, config, "credit"); }, "0", 15000, true, false,
         false},
        {"quantity changed on credit keeps the amount",
         [&](ServiceSaleDraft &d) {
             serviceCategoryChosen(d, service, config, "credit");
             d.amountPaid = "1,000";
             d.quantity = "3";
             // On credit the amount is what the customer pays now, so a new quantity must not
             // overwrite it: the total becomes 45000 and the 1,000 stays.
             serviceQuantityOrDiscountChanged(d, service);
         },
         "1,000", 45000, true, false, false},
        {"credit then cash again pays the total",
         [&](ServiceSaleDraft &d) {
             serviceCategoryChosen(d, service, config, "credit");
             // Leaving credit fills in the full total again, but the customer dropped on the way
             // in does not come back.
             serviceCategoryChosen(d, service, config, "cash");
         },
         "15,000", 15000, false, true, false},
        {"amount lowered below the total",
         [&](ServiceSaleDraft &d) { d.amountPaid = "5,000"; }, "5,000", 15000, true, true, true},
        {"amount above the total", [&](ServiceSaleDraft &d) { d.amountPaid = "20,000"; }, "20,000", 15000, false,
         true, true},
        {"a typed name replaces the customer",
         [&](ServiceSaleDraft &d) { serviceCustomerNameTyped(d, "Walk In"); }, "15000", 15000, false, true, false},
    };
    for (const auto &c : cases) {
        ServiceSaleDraft draft = newServiceSaleDraft(service, now);
        // The customer is set before the change runs; otherwise a reaction that drops the customer
        // could not be told from one that leaves it alone.
        draft.savedCustomerId = QStringLiteral("c_1");
        draft.customerName = QStringLiteral("Neema");
        c.change(draft);
        const ServiceSaleFigures f = serviceSaleFigures(service, draft);
        // The text is compared as well as the figures: a new draft holds "15000" without a
        // separator, and reactions that rewrite the amount add one.
        EXPECT_EQ(draft.amountPaid, QString::fromLatin1(c.amountPaid)) << c.what;
        EXPECT_EQ(f.total, c.total) << c.what;
        EXPECT_EQ(f.debtSale, c.debt) << c.what;
        EXPECT_EQ(serviceSaleCompletable(service, draft), c.completable) << c.what;
        EXPECT_EQ(draft.savedCustomerId.has_value(), c.keepsCustomer) << c.what;
    }
}

// The provider is joined to the category with a colon in the body. Going back to cash must clear
// it, or a provider of mobile money would remain on a cash draft.
TEST(ServiceSaleRules, ChoosingACategoryTakesItsFirstProvider)
{
    ServiceSaleDraft draft = newServiceSaleDraft(ruleHaircut(), QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
    serviceCategoryChosen(draft, ruleHaircut(), mobileConfig(), "mobile_money");
    EXPECT_EQ(draft.provider, QString("M-Pesa"));
    EXPECT_EQ(serviceSaleBody(ruleHaircut(), draft).value("payment_method"), "mobile_money:M-Pesa");
    serviceCategoryChosen(draft, ruleHaircut(), mobileConfig(), "cash");
    EXPECT_EQ(draft.provider, std::nullopt);
}

TEST(ServiceSaleRules, ADebtSaleSendsCreditTheDueDateAndNoName)
{
    ServiceSaleDraft draft = newServiceSaleDraft(ruleHaircut(), QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
    draft.quantity = "2";
    serviceQuantityOrDiscountChanged(draft, ruleHaircut());
    // Set after the quantity reaction, which on a cash draft rewrites the amount to the total,
    // 30,000. The 20,000 left unpaid makes this a debt, so the body says "credit" although the
    // category was never changed from cash.
    draft.amountPaid = "10,000";
    serviceCustomerPicked(draft, QJsonObject{{"id", "c_neema"}, {"name", "Neema"}, {"phone", " 0713 000 101 "}});
    draft.phoneIsWhatsapp = true;
    // Ignored while phoneIsWhatsapp is on: the body repeats the trimmed phone number instead.
    draft.whatsapp = "0999";
    draft.note = "  Pays on Friday ";
    draft.staff = " Halima ";
    ASSERT_TRUE(serviceSaleCompletable(ruleHaircut(), draft));
    const QJsonObject expected{{"service_id", "so_cut"},
                               {"quantity", 2},
                               {"discount", 0},
                               {"customer_id", "c_neema"},
                               {"customer_phone", "0713 000 101"},
                               {"customer_whatsapp_phone", "0713 000 101"},
                               {"staff_name", "Halima"},
                               {"payment_method", "credit"},
                               {"amount_paid", 10000},
                               {"credit_due_date", "2024-03-13"},
                               {"credit_note", "Pays on Friday"}};
    EXPECT_EQ(serviceSaleBody(ruleHaircut(), draft), expected);

    // Paid in full with a name: the name goes, and so do the WhatsApp number typed apart.
    draft.amountPaid = "30,000";
    draft.phoneIsWhatsapp = false;
    // Typing a name drops the saved id, so the body identifies the customer by name or by id, not
    // both.
    serviceCustomerNameTyped(draft, "  Neema M ");
    const QJsonObject cash = serviceSaleBody(ruleHaircut(), draft);
    EXPECT_EQ(cash.value("customer_name"), "Neema M");
    EXPECT_EQ(cash.value("customer_whatsapp_phone"), "0999");
    EXPECT_FALSE(cash.contains("customer_id"));
    EXPECT_FALSE(cash.contains("credit_due_date"));
    // The note and the promised date are still in the draft; they are left out because the sale is
    // no longer a debt.
    EXPECT_FALSE(cash.contains("credit_note"));
}

// The draft has to know whether its phone came from a picked customer or was typed. A picked
// number belongs to the previous customer and must go when the next one has none, while a typed
// number is the user's own and stays. A phone of spaces counts as none.
TEST(ServiceSaleRules, APickedCustomerWithoutAPhoneClearsOnlyAPickedPhone)
{
    const QJsonObject withPhone{{"id", "c_1"}, {"name", "Neema"}, {"phone", "0713"}};
    const QJsonObject withoutPhone{{"id", "c_2"}, {"name", "Zawadi"}, {"phone", "  "}};
    const QJsonObject noName{{"id", 7}};
    ServiceSaleDraft draft;
    serviceCustomerPicked(draft, withPhone);
    serviceCustomerPicked(draft, withoutPhone);
    EXPECT_EQ(draft.phone, "");
    EXPECT_EQ(draft.savedCustomerId, QString("c_2"));
    EXPECT_EQ(draft.customerName, "Zawadi");

    servicePhoneTyped(draft, "0788");
    serviceCustomerPicked(draft, withoutPhone);
    EXPECT_EQ(draft.phone, "0788");
    serviceCustomerPicked(draft, noName);
    // A numeric id is kept as text, and a missing name empties the field, so "Zawadi" does not
    // stay beside another customer's id.
    EXPECT_EQ(draft.savedCustomerId, QString("7"));
    EXPECT_EQ(draft.customerName, "");
    EXPECT_EQ(draft.phone, "0788");
}

// An answer without a receipt object throws instead of giving an empty number, so a sale cannot be
// announced with a blank receipt.
TEST(ServiceSaleRules, TheReceiptNumberNeedsAReceiptObject)
{
    EXPECT_EQ(serviceSaleReceiptNumber(QJsonObject{{"receipt", QJsonObject{{"document_number", "RCT-0042"}}}}),
              "RCT-0042");
    const QJsonValue refused[] = {QJsonObject{}, QJsonObject{{"receipt", "RCT-1"}}, QJsonArray(), QJsonValue()};
    for (const QJsonValue &answer : refused)
        EXPECT_THROW(serviceSaleReceiptNumber(answer), JsonTypeError);
}

// The service menu's examples are the family's own: no massage for a barbershop.
TEST(ServiceSaleRules, TheServiceMenuIntroNamesTheFamilysOwnServices)
{
    struct Case {
        const char *type;
        const char *starts;
    };
    // Types of one family share a text, and a type without its own examples, or an empty one, gets
    // the general sentence. Just the start is compared, so the rest of the wording is free to
    // change.
    const Case cases[] = {{"spa", "Add massage, facial, nails"},
                          {"salon_women", "Add massage, facial, nails"},
                          {"barbershop", "Add haircuts, shaves"},
                          {"salon_men", "Add haircuts, shaves"},
                          {"car_wash", "Add the services you offer."},
                          {"", "Add the services you offer."}};
    for (const Case &c : cases)
        EXPECT_TRUE(kivo::tr("en", serviceMenuIntroKey(c.type)).startsWith(c.starts)) << c.type;
}
