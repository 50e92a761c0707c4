/*
 * Works out what a contract form shows and suggests, from plain values and without touching a
 * widget, so each result depends on the arguments and the helpers called. The stay functions take
 * a ContractStay by value and give back the changed copy, which the caller then passes on to the
 * figures, the suggested amount and the room choices. Refusals come back as text keys, with an
 * empty string meaning that nothing stands in the way. The payment part links the amount and
 * months fields of a rent payment in both directions.
 */
#include "features/accommodation/ContractFormRules.h"

#include "core/Accommodation.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/PluralText.h"
#include "core/TextLookup.h"
#include "features/accommodation/ContractRules.h"

namespace kivo {

namespace {

QString contractFormDay(const QDateTime &when, const QString &language)
{
    return dateText(language, when.date(), QStringLiteral("d MMM yyyy"));
}

} // namespace

// ---- A new booking or tenancy

QString contractNoPlaceTextKey(bool unitsEmpty, bool housesEmpty, bool hotelMode)
{
    if (!unitsEmpty && !housesEmpty)
        return {};
    // A hotel gets one text for either lack, while a rental is told whether the unit or the house
    // is missing; units are looked at first.
    if (hotelMode)
        return QStringLiteral("add_a_hotel_and_at_least_one_room_before_creating_a_booking");
    return unitsEmpty ? QStringLiteral("add_a_rental_property_and_at_least_one_room_or_unit_before_creating_a_tenancy")
                      : QStringLiteral("add_a_house_and_at_least_one_room_before_creating_a_tenancy");
}

ContractStay stayWithStart(ContractStay stay, const QDate &picked, bool hotelMode, int months)
{
    // A cleared or unreadable date changes nothing, so the stay keeps its last valid days.
    if (!picked.isValid())
        return stay;
    stay.start = picked.startOfDay();
    // A tenancy's end is recalculated on each pick. A booking keeps its check-out while that is
    // still later: with a stay from the 10th to the 12th, a check-in on the 11th keeps the 12th,
    // but one on the 15th moves it to the 16th.
    if (!hotelMode)
        stay.end = addMonths(stay.start, months);
    else if (stay.end <= stay.start)
        stay.end = stay.start.addDays(1);
    return stay;
}

ContractStay stayWithEnd(ContractStay stay, const QDate &picked)
{
    if (picked.isValid())
        stay.end = picked.startOfDay();
    return stay;
}

ContractStay stayWithMonths(ContractStay stay, int months)
{
    stay.end = addMonths(stay.start, months);
    return stay;
}

ContractFormFigures contractFormFigures(const QJsonObject &unit, const ContractStay &stay, bool hotelMode, int months,
                                        const QString &currency, const QString &language)
{
    // One rate, the one for the start, is used for the whole stay.
    const double rate = selectedRateForStart(unit, stay.start, hotelMode);
    ContractFormFigures figures;
    figures.price = kivo::tr(language, hotelMode ? QStringLiteral("money_per_night") : QStringLiteral("money_per_month"),
                             {{QStringLiteral("money"), formatMoney(currency, QJsonValue(rate))}});
    if (hotelMode) {
        const int nights = bookedNights(stay.start, stay.end);
        figures.summaryTitle = trCount(language, QStringLiteral("nights_selected"), nights);
        figures.summaryLine = kivo::tr(language, QStringLiteral("estimated_booking_total_from_the_room_price"));
        // Three nights at a rate of 50 give 150.
        figures.summaryFigure = formatMoney(currency, QJsonValue(rate * nights));
        return figures;
    }
    figures.summaryTitle = kivo::tr(language, QStringLiteral("calculated_contract_range"));
    figures.summaryLine = kivo::tr(language, QStringLiteral("contract_date_range"),
                                   {{QStringLiteral("start"), contractFormDay(stay.start, language)},
                                    {QStringLiteral("end"), contractFormDay(stay.end, language)}});
    figures.summaryFigure = trCount(language, QStringLiteral("contract_months_count"), months);
    return figures;
}

QString bookingSuggestedAmount(const QJsonObject &unit, const ContractStay &stay)
{
    const double rate = selectedRateForStart(unit, stay.start, true);
    // Uses the same product as the summary figure of a hotel, so the suggested amount and the
    // shown total must change together.
    return formatAmount(QJsonValue(rate * bookedNights(stay.start, stay.end)));
}

QString contractRoomChoiceText(const QJsonObject &room, const QList<QJsonObject> &contracts, const QDate &start,
                              const QDate &end, const QString &language)
{
    const QString name = valueText(room.value(QStringLiteral("name")));
    // The room's own status, and the open stays over these dates (a booking
    // kept on this device has not changed the room's status yet).
    if (contractRoomFree(room, contracts, start, end))
        return name;
    return kivo::tr(language, QStringLiteral("room_name_occupied_short"), {{QStringLiteral("name"), name}});
}

QString contractNameRefusalKey(const QString &name, bool hotelMode)
{
    if (contractNameValid(name))
        return {};
    return hotelMode ? QStringLiteral("enter_the_guests_full_name") : QStringLiteral("enter_the_tenants_full_name");
}

bool bookingPaysNow(bool hotelMode, bool collectNow, const QString &amountText)
{
    // The text is parsed last, after both switches allow a payment; an amount of 0 counts as
    // paying later.
    return hotelMode && collectNow && parseAmount(QJsonValue(amountText)) > 0;
}

// ---- A payment of a contract

std::optional<RentPaymentFill> rentPaymentFill(const QString &changedField, const QString &text, double rate,
                                               bool hotelMode, const QString &paymentType)
{
    // Deposits and hotel payments have no months to keep in step, so neither field fills the
    // other.
    if (hotelMode || paymentType != QLatin1String("rent"))
        return std::nullopt;
    if (changedField == QLatin1String("paymentAmount")) {
        // When no months can be given for the amount, the months field is left as it is rather
        // than emptied.
        if (const std::optional<QString> months = monthsForAmount(text, rate))
            return RentPaymentFill{QStringLiteral("paymentMonths"), *months};
        return std::nullopt;
    }
    if (changedField == QLatin1String("paymentMonths"))
        return RentPaymentFill{QStringLiteral("paymentAmount"), amountForMonths(text, rate)};
    return std::nullopt;
}

QString rentPaymentType(const QString &chosen)
{
    return chosen.isEmpty() ? QStringLiteral("rent") : chosen;
}

} // namespace kivo
