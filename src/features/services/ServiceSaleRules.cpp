/*
 * Holds the sums and rules of selling a service, and reads the dashboard's answer into figures and
 * schedule texts. A sale lives in a ServiceSaleDraft: newServiceSaleDraft starts it, small
 * functions apply each kind of edit and keep dependent fields in step, serviceSaleCompletable
 * judges it and serviceSaleBody turns it into the request. Price, subtotal, discount and total are
 * worked out in serviceSaleFigures alone, and the others call it. Answers of the wrong shape end
 * in a JsonTypeError.
 */
#include "features/services/ServiceSaleRules.h"
#include "features/services/ServiceRules.h"
#include "core/TextLookup.h"
#include "core/DateText.h"

#include "core/Json.h"
#include "core/JsonTypeError.h"
#include "core/Money.h"
#include "ui/SavedCustomers.h"
#include "ui/Theme.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>

namespace kivo {

namespace {

// These names stand for the expected type in a JsonTypeError, and jsonKindName returns the same
// ones for the type found.
const QString kListType = QStringLiteral("List<dynamic>");
const QString kMapType = QStringLiteral("Map<String, dynamic>");

// Names the type found, for the error. A missing value and a null one both read "Null".
QString jsonKindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("Null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("num");
    case QJsonValue::String:
        return QStringLiteral("String");
    case QJsonValue::Array:
        return kListType;
    case QJsonValue::Object:
        return kMapType;
    }
    return QStringLiteral("dynamic");
}

// The first value that is present and not null.
QJsonValue firstPresent(const QJsonObject &o, const QString &key, const QString &fallback)
{
    const QJsonValue value = o.value(key);
    // Only missing and null give way to the fallback; a 0, an empty text or an empty list counts
    // as present. The result is undefined when neither key exists.
    return value.isUndefined() || value.isNull() ? o.value(fallback) : value;
}

// An absent count gives an empty text, which keeps "not told" apart from "0".
QString countText(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QString() : valueText(value);
}

} // namespace

// All or nothing: one element that is not an object fails the whole list, so [{}, 5] throws and
// returns no rows. A missing or null value throws as well, as it is no array.
QList<QJsonObject> serviceRows(const QJsonValue &value)
{
    if (!value.isArray())
        throw JsonTypeError(jsonKindName(value), kListType);
    QList<QJsonObject> rows;
    const QJsonArray list = value.toArray();
    rows.reserve(list.size());
    for (const QJsonValue &element : list) {
        if (!element.isObject())
            throw JsonTypeError(jsonKindName(element), kMapType);
        rows.append(element.toObject());
    }
    return rows;
}

QString serviceMenuIntroKey(const QString &businessType)
{
    if (businessType == QLatin1String("spa") || businessType == QLatin1String("salon_women")
        || businessType == QLatin1String("salon_unisex"))
        return QStringLiteral("add_massage_facial_nails_and_other_treatments_these_appear_on_sell_they_do_not_need_rezor");
    if (businessType == QLatin1String("barbershop") || businessType == QLatin1String("salon_men"))
        return QStringLiteral("add_haircuts_shaves_and_other_services_these_appear_on_sell_they_do_not_need_rezor");
    // Every other type, an empty one included, gets the general text.
    return QStringLiteral("add_your_services_these_appear_on_sell_they_do_not_need_rezor");
}

// A table rather than a built key, because spa, laundry and gym do not follow the "business_type_"
// pattern. A type not listed gets the general title.
QString serviceBusinessTitleKey(const QString &businessType)
{
    static const std::pair<const char *, const char *> titles[] = {
        {"salon_men", "business_type_salon_men"},   {"salon_women", "business_type_salon_women"},
        {"barbershop", "business_type_barbershop"}, {"spa", "spa_and_beauty"},
        {"car_wash", "business_type_car_wash"},     {"laundry", "laundry_title"},
        {"repair_shop", "business_type_repair_shop"}, {"gym", "gym_and_fitness"},
    };
    for (const auto &[type, key] : titles) {
        if (businessType == QLatin1String(type))
            return QString::fromLatin1(key);
    }
    return QStringLiteral("service_business");
}

// Each count prefers the key for the period and falls back to the one for today: with no
// waiting_total and waiting_today 3, waiting is "3". The money values are passed on as they came.
// If both schedule and today are absent, serviceRows throws and no figures are returned.
ServiceDashboardFigures readServiceDashboard(const QJsonValue &answer)
{
    if (!answer.isObject())
        throw JsonTypeError(jsonKindName(answer), kMapType);
    const QJsonObject o = answer.toObject();
    ServiceDashboardFigures figures;
    figures.revenue = o.value(QStringLiteral("revenue_total"));
    figures.appointments = countText(firstPresent(o, QStringLiteral("appointments_total"), QStringLiteral("appointments_today")));
    figures.waiting = countText(firstPresent(o, QStringLiteral("waiting_total"), QStringLiteral("waiting_today")));
    figures.completed = countText(o.value(QStringLiteral("completed_total")));
    figures.serviceRevenue = o.value(QStringLiteral("service_revenue_total"));
    figures.productRevenue = o.value(QStringLiteral("product_revenue_total"));
    figures.schedule = serviceRows(firstPresent(o, QStringLiteral("schedule"), QStringLiteral("today")));
    return figures;
}

QueryParams serviceDashboardQuery(const QString &period, const QDateTime &customStart, const QDateTime &customEnd)
{
    QueryParams query{{QStringLiteral("period"), period}};
    // The dates are sent for a custom period only, as local calendar days: a start of 1 April
    // 23:00 UTC is sent as 2 April at UTC+2.
    if (period == QLatin1String("custom")) {
        query.emplace_back(QStringLiteral("start_date"), customStart.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
        query.emplace_back(QStringLiteral("end_date"), customEnd.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
    }
    return query;
}

// Looks for a part of the word, so "complete" and "completed" are both Done. Whatever matches
// neither test, an empty status included, is UnderWay.
ScheduleTone scheduleTone(const QString &status)
{
    if (status.contains(QLatin1String("complete")))
        return ScheduleTone::Done;
    if (status.contains(QLatin1String("waiting")))
        return ScheduleTone::Waiting;
    return ScheduleTone::UnderWay;
}

QColor scheduleColor(const QString &status)
{
    switch (scheduleTone(status)) {
    case ScheduleTone::Done:
        return theme::success;
    case ScheduleTone::Waiting:
        return theme::warning;
    case ScheduleTone::UnderWay:
        // Leaves the switch for the return below, which also ends the function for the compiler.
        break;
    }
    return theme::info;
}

QString scheduleStatusText(const QString &status, const QString &language)
{
    QString shown = status;
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    const auto &known = bookingStatuses();
    // Only the statuses of the appointment menu have a translation; any other is shown as it came
    // with spaces for underscores, so "waiting_payment" reads "waiting payment".
    const bool booking = std::any_of(known.begin(), known.end(), [&status](const BookingStatus &s) { return s.value == status; });
    return booking ? tr(language, bookingStatusTextKey(status)) : shown;
}

QString scheduleTimeText(const QJsonValue &startsAt, const QString &language)
{
    // A value that is not a string is treated like a date that does not parse, and both show the
    // dash.
    const QDateTime at = startsAt.isString() ? parseIsoDateTime(startsAt.toString()) : QDateTime();
    if (!at.isValid())
        return QStringLiteral("\u2014");
    return dateText(language, at.toLocalTime(), QStringLiteral("h:mm AP"));
}

ServiceSaleDraft newServiceSaleDraft(const QJsonObject &service, const QDateTime &now)
{
    ServiceSaleDraft draft;
    // Starts as the bare price; quantity and discount enter only when
    // serviceQuantityOrDiscountChanged works the amount out anew.
    draft.amountPaid = valueText(service.value(QStringLiteral("price")));
    // 604800 seconds are seven days, so a sale on 2 April proposes 9 April.
    draft.promisedDate = now.toLocalTime().addSecs(604800).date();
    return draft;
}

// Price 20, quantity 2, discount 5 and 30 paid give subtotal 40, total 35 and a debt sale, as 30
// is below 35. A discount of 50 would set discountTooLarge and bring the total to 0.
ServiceSaleFigures serviceSaleFigures(const QJsonObject &service, const ServiceSaleDraft &draft)
{
    ServiceSaleFigures f;
    f.price = parseAmount(service.value(QStringLiteral("price")));
    f.subtotal = parseAmount(draft.quantity) * f.price;
    f.discount = parseAmount(draft.discount);
    f.discountTooLarge = f.discount > f.subtotal;
    // Never below zero, which the clamp on the next line also relies on: its upper bound must not
    // lie under its lower one.
    f.total = std::max(f.subtotal - f.discount, 0.0);
    const double paid = std::clamp(parseAmount(draft.amountPaid), 0.0, f.total);
    // The credit category makes a debt sale even when the full total is paid.
    f.debtSale = paid < f.total || draft.category == QLatin1String("credit");
    return f;
}

// Compares the amount as typed, without the clamp. For amounts from zero up this agrees with
// debtSale, since anything above the total is no debt either way.
bool serviceSaleIsDebt(const QJsonObject &service, const ServiceSaleDraft &draft)
{
    const ServiceSaleFigures f = serviceSaleFigures(service, draft);
    return parseAmount(draft.amountPaid) < f.total || draft.category == QLatin1String("credit");
}

// An id made of blanks counts as no customer.
bool hasSavedCustomer(const ServiceSaleDraft &draft)
{
    return draft.savedCustomerId && !draft.savedCustomerId->trimmed().isEmpty();
}

bool serviceSaleCompletable(const QJsonObject &service, const ServiceSaleDraft &draft)
{
    const ServiceSaleFigures f = serviceSaleFigures(service, draft);
    if (f.discountTooLarge || draft.category.isEmpty())
        return false;
    // A debt must have a saved customer to stand against; a typed name is not enough. With total
    // 35 and 30 paid, the sale stays blocked until one is picked.
    return !f.debtSale || hasSavedCustomer(draft);
}

void serviceQuantityOrDiscountChanged(ServiceSaleDraft &draft, const QJsonObject &service)
{
    // Under credit the amount is left alone, so a part payment already entered survives. Otherwise
    // it follows the new total: at price 20 with no discount, going from 1 to 3 makes it 60.
    if (draft.category != QLatin1String("credit"))
        draft.amountPaid = formatAmount(serviceSaleFigures(service, draft).total);
}

// Credit starts with nothing paid and no customer, so one has to be picked anew from the saved
// ones. Any other category sets the amount back to the full total, replacing what was typed.
void serviceCategoryChosen(ServiceSaleDraft &draft, const QJsonObject &service, const PaymentMethodConfig &config,
                           const QString &category)
{
    draft.category = category;
    draft.provider = defaultProviderFor(config, category);
    if (category == QLatin1String("credit")) {
        draft.savedCustomerId.reset();
        draft.customerName.clear();
        draft.amountPaid = QStringLiteral("0");
    } else {
        draft.amountPaid = formatAmount(serviceSaleFigures(service, draft).total);
    }
}

void serviceCustomerNameTyped(ServiceSaleDraft &draft, const QString &name)
{
    draft.customerName = name;
    // Typing breaks the tie to the picked customer; otherwise the sale would go to that customer's
    // id under another name.
    draft.savedCustomerId.reset();
}

void servicePhoneTyped(ServiceSaleDraft &draft, const QString &phone)
{
    draft.phone = phone;
    // Marks the number as typed, which serviceCustomerPicked passes on to phoneAfterPick at the
    // next pick.
    draft.phoneFromPick = false;
}

// Sets the name directly, because serviceCustomerNameTyped would drop the id just stored. Whether
// the phone changes is left to phoneAfterPick, which gets the present number and whether it came
// from a pick.
void serviceCustomerPicked(ServiceSaleDraft &draft, const QJsonObject &customer)
{
    draft.savedCustomerId = valueText(customer.value(QStringLiteral("id")));
    draft.customerName = jsonText(customer, QStringLiteral("name"));
    const PickedPhone phone = phoneAfterPick(customer, draft.phone, draft.phoneFromPick);
    draft.phone = phone.phone;
    draft.phoneFromPick = phone.fromPick;
}

QJsonObject serviceSaleBody(const QJsonObject &service, const ServiceSaleDraft &draft)
{
    // Decided once, as it steers the name, the payment method and the credit fields below.
    const bool debt = serviceSaleIsDebt(service, draft);
    QJsonObject body;
    body.insert(QStringLiteral("service_id"), service.value(QStringLiteral("id")));
    body.insert(QStringLiteral("quantity"), parseAmount(draft.quantity));
    body.insert(QStringLiteral("discount"), parseAmount(draft.discount));
    if (hasSavedCustomer(draft))
        body.insert(QStringLiteral("customer_id"), *draft.savedCustomerId);
    // The typed name goes along only with a sale that is no debt; a debt is tied to the customer
    // by customer_id.
    const QString name = draft.customerName.trimmed();
    if (!debt && !name.isEmpty())
        body.insert(QStringLiteral("customer_name"), name);
    const QString phone = draft.phone.trimmed();
    // The phone keys are written even when empty, unlike customer_id and customer_name. When the
    // phone is marked as the WhatsApp number, it is sent under both keys and the separate entry is
    // ignored.
    body.insert(QStringLiteral("customer_phone"), phone);
    body.insert(QStringLiteral("customer_whatsapp_phone"), draft.phoneIsWhatsapp ? phone : draft.whatsapp.trimmed());
    body.insert(QStringLiteral("staff_name"), draft.staff.trimmed());
    // A debt is sent as "credit" whatever category was chosen: a cash sale of 35 with 30 paid goes
    // out as "credit" with amount_paid 30.
    body.insert(QStringLiteral("payment_method"),
                debt ? QStringLiteral("credit") : storedPaymentMethod(draft.category, draft.provider.value_or(QString())));
    body.insert(QStringLiteral("amount_paid"), parseAmount(draft.amountPaid));
    if (debt) {
        body.insert(QStringLiteral("credit_due_date"), draft.promisedDate.toString(QStringLiteral("yyyy-MM-dd")));
        body.insert(QStringLiteral("credit_note"), draft.note.trimmed());
    }
    return body;
}

QString serviceSaleReceiptNumber(const QJsonValue &answer)
{
    // An answer that is no object reads as an empty one here, so it ends in the same error as a
    // missing receipt.
    const QJsonValue receipt = answer.toObject().value(QStringLiteral("receipt"));
    if (!receipt.isObject())
        throw JsonTypeError(jsonKindName(receipt), kMapType, QStringLiteral("receipt"));
    return valueText(receipt.toObject().value(QStringLiteral("document_number")));
}

} // namespace kivo
