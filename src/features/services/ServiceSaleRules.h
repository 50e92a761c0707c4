#pragma once

// The rules of the service business overview and of selling a service, as
// plain functions: reading the overview's answer, the schedule cards, the
// overview's query, the figures and reactions of the sale dialog and the body
// of a service sale.

#include "core/PaymentMethods.h"
#include "net/ApiPaths.h"
#include "net/ApiTypes.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kivo {

// ---- Shared by the service pages

// The elements of a decoded answer that must be a list of objects, as
// copies. Anything else (null, an object, a list holding a number) throws
// JsonTypeError.
QList<QJsonObject> serviceRows(const QJsonValue &value);

// The text key of the overview's title for a business type ("salon_men" is
// "Men's salon"); every type without a title of its own, "services" and
// "salon_unisex" included, gives "Service business".
QString serviceBusinessTitleKey(const QString &businessType);
// The key of the service menu's introduction: examples of the family's own
// services (treatments for a spa or a women's salon, haircuts for a
// barbershop), none for other service businesses.
QString serviceMenuIntroKey(const QString &businessType);

// ---- Overview

// What the overview shows of the summary answer.
struct ServiceDashboardFigures {
    QJsonValue revenue;
    // Counts, as the text of the value sent.
    QString appointments;
    QString waiting;
    QString completed;
    QJsonValue serviceRevenue;
    QJsonValue productRevenue;
    QList<QJsonObject> schedule;
};

// Reads the summary: "appointments_total" (else "appointments_today"),
// "waiting_total" (else "waiting_today"), "schedule" (else "today"). An answer
// that is not an object, or a schedule that is not a list of objects, throws
// JsonTypeError.
ServiceDashboardFigures readServiceDashboard(const QJsonValue &answer);

// The query of the overview: "period" with the key as it is ("yesterday"
// too); for "custom" also "start_date" and "end_date", the local calendar
// dates of the range. Nothing else.
QueryParams serviceDashboardQuery(const QString &period, const QDateTime &customStart, const QDateTime &customEnd);

// The tone of an appointment's status: done when the text contains
// "complete", waiting when it contains "waiting", otherwise under way.
enum class ScheduleTone { Done, Waiting, UnderWay };
ScheduleTone scheduleTone(const QString &status);
// The colour of the status label, avatar and tint: green when done, orange
// when waiting, blue when under way.
QColor scheduleColor(const QString &status);

// The status as shown: a booking state in the language, as the appointments
// page names it ("in_progress" reads "In progress"); any other value with
// every "_" replaced by a blank.
QString scheduleStatusText(const QString &status, const QString &language);

// The start of an appointment in local time as "h:mm a" ("9:05 AM", its
// marker in the language: "9:05 ص"); "—" when the value is not a date-time.
QString scheduleTimeText(const QJsonValue &startsAt, const QString &language = QStringLiteral("en"));

// ---- Sale dialog

// What the sale dialog holds while it is open.
struct ServiceSaleDraft {
    QString quantity = QStringLiteral("1");
    QString discount = QStringLiteral("0");
    QString amountPaid;
    QString customerName;
    QString phone;
    // The phone shown came with a picked customer (not typed by hand).
    bool phoneFromPick = false;
    QString whatsapp;
    // The phone is also the WhatsApp number.
    bool phoneIsWhatsapp = false;
    QString staff;
    QString category = QStringLiteral("cash");
    std::optional<QString> provider;
    std::optional<QString> savedCustomerId;
    QDate promisedDate;
    QString note;
};

// A new draft for a service: the amount paid is its price, the promised
// payment date seven days after now (local).
ServiceSaleDraft newServiceSaleDraft(const QJsonObject &service, const QDateTime &now);

struct ServiceSaleFigures {
    double price = 0;
    double subtotal = 0;
    double discount = 0;
    double total = 0;
    bool discountTooLarge = false;
    // The amount paid, held between 0 and the total, is below the total, or
    // the category is credit: the dialog shows the debt form.
    bool debtSale = false;
};
ServiceSaleFigures serviceSaleFigures(const QJsonObject &service, const ServiceSaleDraft &draft);

// Whether the confirmed sale is a debt sale: the amount paid as entered is
// below the total, or the category is credit.
bool serviceSaleIsDebt(const QJsonObject &service, const ServiceSaleDraft &draft);

// A saved customer is chosen (an id that is not blank).
bool hasSavedCustomer(const ServiceSaleDraft &draft);

// "Complete sale" may be pressed: the discount is not too large, a category is
// chosen and, for a debt sale, a saved customer is chosen.
bool serviceSaleCompletable(const QJsonObject &service, const ServiceSaleDraft &draft);

// Reactions of the dialog.
// The quantity or the discount changed: unless the category is credit, the
// amount paid becomes the new total.
void serviceQuantityOrDiscountChanged(ServiceSaleDraft &draft, const QJsonObject &service);
// A category was chosen: its first provider; credit drops the saved customer
// and the name and sets the amount paid to "0", any other category sets it to
// the total.
void serviceCategoryChosen(ServiceSaleDraft &draft, const QJsonObject &service, const PaymentMethodConfig &config,
                           const QString &category);
// A name was typed: it replaces a chosen customer.
void serviceCustomerNameTyped(ServiceSaleDraft &draft, const QString &name);
// A phone was typed by hand.
void servicePhoneTyped(ServiceSaleDraft &draft, const QString &phone);
// A saved customer was picked: its id and name, and its phone when it has one
// (a phone from an earlier pick is cleared otherwise, a typed one stays).
void serviceCustomerPicked(ServiceSaleDraft &draft, const QJsonObject &customer);

// The body of POST "/api/v1/service-sales".
QJsonObject serviceSaleBody(const QJsonObject &service, const ServiceSaleDraft &draft);

// The receipt number of the sale's answer; throws JsonTypeError when the
// answer holds no object "receipt".
QString serviceSaleReceiptNumber(const QJsonValue &answer);

} // namespace kivo
