// The rules of the contract forms: whether a new contract has a place, how
// its dates follow each pick, its price and summary cards, its room choices,
// its payment, and which rent payment field fills which.

#include "features/accommodation/ContractFormRules.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

const QString kFormLanguage = QStringLiteral("en");

// Midnight unless an hour is given. The hour matters below: a stay that starts at 10:00 and ends
// at midnight of a later day is shorter than its calendar days suggest.
QDateTime formDay(int y, int m, int d, int hour = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hour, 0));
}

QJsonObject formHotelRoom()
{
    return QJsonObject{{"id", "r1"}, {"name", "101"}, {"nightly_rate", 60000}, {"status", "available"}};
}

} // namespace

TEST(ContractFormRules, ANewContractNeedsAUnitInAHouse)
{
    struct Case {
        bool unitsEmpty;
        bool housesEmpty;
        bool hotel;
        QString key;
    };
    // An empty key means that the contract has a place. For a hotel both shortages share one text.
    // For a rental, no units at all asks for a property with a room or unit, while units without a
    // house ask for a house with a room.
    const Case cases[] = {
        {false, false, true, ""},
        {false, false, false, ""},
        {true, true, true, "add_a_hotel_and_at_least_one_room_before_creating_a_booking"},
        {false, true, true, "add_a_hotel_and_at_least_one_room_before_creating_a_booking"},
        {true, true, false, "add_a_rental_property_and_at_least_one_room_or_unit_before_creating_a_tenancy"},
        {false, true, false, "add_a_house_and_at_least_one_room_before_creating_a_tenancy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(contractNoPlaceTextKey(c.unitsEmpty, c.housesEmpty, c.hotel), c.key);
    }
}

TEST(ContractFormRules, TheDatesFollowEachPick)
{
    // The 10:00 start shows which end of the stay a pick touches: a picked day comes back as
    // midnight, and the end that was not picked keeps its hour.
    const ContractStay tonight{formDay(2024, 3, 6, 10), formDay(2024, 3, 7, 10)};
    const ContractStay threeNights{formDay(2024, 3, 6, 10), formDay(2024, 3, 9)};
    struct Case {
        const char *name;
        ContractStay got;
        ContractStay expected;
    };
    // A hotel's check-out moves only when the new check-in reaches it: 9 March against a check-out
    // on 7 March gives 10 March, while 7 March against 9 March leaves it. A rental's end is worked
    // out anew from the months, so 15 March plus 3 is 15 June and 31 January plus 1 is cut to 29
    // February. An invalid date stands for a picker closed without a choice.
    const Case cases[] = {
        {"a check-in on the check-out moves the check-out", stayWithStart(tonight, QDate(2024, 3, 9), true, 1),
         {formDay(2024, 3, 9), formDay(2024, 3, 10)}},
        {"a check-in before the check-out keeps it", stayWithStart(threeNights, QDate(2024, 3, 7), true, 1),
         {formDay(2024, 3, 7), formDay(2024, 3, 9)}},
        {"no day picked changes nothing", stayWithStart(tonight, QDate(), true, 1), tonight},
        {"a rental's end is the start plus the months", stayWithStart(tonight, QDate(2024, 3, 15), false, 3),
         {formDay(2024, 3, 15), formDay(2024, 6, 15)}},
        {"a month's end is cut to the shorter month", stayWithStart(tonight, QDate(2024, 1, 31), false, 1),
         {formDay(2024, 1, 31), formDay(2024, 2, 29)}},
        {"a check-out picked", stayWithEnd(tonight, QDate(2024, 3, 12)), {formDay(2024, 3, 6, 10), formDay(2024, 3, 12)}},
        {"no check-out picked", stayWithEnd(tonight, QDate()), tonight},
        {"the months changed", stayWithMonths(tonight, 12), {formDay(2024, 3, 6, 10), formDay(2025, 3, 6)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.start, c.expected.start);
        EXPECT_EQ(c.got.end, c.expected.end);
    }
}

TEST(ContractFormRules, TheCardsTellThePriceAndTheStay)
{
    // A rent of 400 with 450 scheduled from 1 April. The price follows the first day of the stay,
    // so one from 6 March shows 400 although it runs on past April.
    const QJsonObject flat{{"id", "u1"},           {"name", "A1"},      {"monthly_rate", 400},
                           {"next_rate", 450},     {"next_rate_date", "2024-04-01"}};
    struct Case {
        const char *name;
        QJsonObject unit;
        ContractStay stay;
        bool hotel;
        int months;
        ContractFormFigures expected;
    };
    // From 6 March 10:00 to 9 March 00:00 is 62 hours, which holds two whole nights: 2 × 60,000 =
    // 120,000. A check-out before the check-in would give a negative count and is raised to one
    // night, 60,000.
    const Case cases[] = {
        {"two nights counted by elapsed time", formHotelRoom(), {formDay(2024, 3, 6, 10), formDay(2024, 3, 9)}, true, 1,
         {"TZS 60,000\nper night", "2 nights selected", "Estimated booking total from the room price", "TZS 120,000"}},
        {"a check-out before the check-in is one night", formHotelRoom(), {formDay(2024, 3, 6, 10), formDay(2024, 3, 5)}, true, 1,
         {"TZS 60,000\nper night", "1 night selected", "Estimated booking total from the room price", "TZS 60,000"}},
        {"a tenancy's range and months", flat, {formDay(2024, 3, 6), formDay(2024, 6, 6)}, false, 3,
         {"TZS 400\nper month", "Calculated Contract Range", "6 Mar 2024 → 6 Jun 2024", "3 months"}},
        {"the rent in force on the start day", flat, {formDay(2024, 4, 1), formDay(2024, 5, 1)}, false, 1,
         {"TZS 450\nper month", "Calculated Contract Range", "1 Apr 2024 → 1 May 2024", "1 month"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ContractFormFigures got = contractFormFigures(c.unit, c.stay, c.hotel, c.months, "TZS", kFormLanguage);
        EXPECT_EQ(got.price, c.expected.price);
        EXPECT_EQ(got.summaryTitle, c.expected.summaryTitle);
        EXPECT_EQ(got.summaryLine, c.expected.summaryLine);
        EXPECT_EQ(got.summaryFigure, c.expected.summaryFigure);
    }
}

TEST(ContractFormRules, ABookingSuggestsItsWholePriceAndPaysOnlyAnAmount)
{
    EXPECT_EQ(bookingSuggestedAmount(formHotelRoom(), {formDay(2024, 3, 6, 10), formDay(2024, 3, 9)}), "120,000");
    // Two hours on one day hold no whole night, so the minimum of one night sets the suggestion.
    EXPECT_EQ(bookingSuggestedAmount(formHotelRoom(), {formDay(2024, 3, 6, 10), formDay(2024, 3, 6, 12)}), "60,000");
    struct Case {
        bool hotel;
        bool collect;
        QString amount;
        bool pays;
    };
    // Three things must hold for a payment: a hotel booking, the choice to collect, and an amount
    // above zero. An empty field counts as zero, and 0.5 is enough.
    const Case cases[] = {{true, true, "60,000", true},  {true, true, "0", false},  {true, true, "", false},
                          {true, false, "60,000", false}, {false, true, "400", false}, {true, true, "0.5", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount.toStdString());
        EXPECT_EQ(bookingPaysNow(c.hotel, c.collect, c.amount), c.pays);
    }
}

TEST(ContractFormRules, RoomChoicesAndTheOccupantsName)
{
    QJsonObject taken = formHotelRoom();
    taken.insert("status", "occupied");
    // The stay asked about covers 6 to 9 March. The first two checks have no bookings to look at,
    // so the room's own status alone decides there.
    const QDate from(2024, 3, 6);
    const QDate to(2024, 3, 9);
    EXPECT_EQ(contractRoomChoiceText(formHotelRoom(), {}, from, to, kFormLanguage), "101");
    EXPECT_EQ(contractRoomChoiceText(taken, {}, from, to, kFormLanguage), "101 (occupied)");
    // A booking kept on this device holds the room before the server has
    // marked it occupied; one that ended or lies on other days does not.
    const auto booking = [](const char *start, const char *end, const char *status) {
        return QJsonObject{{"id", "offline_b1"}, {"unit_id", "r1"}, {"start_date", start}, {"end_date", end},
                           {"status", status}, {"pending_offline", true}};
    };
    struct RoomCase {
        QJsonObject booking;
        QString shown;
    };
    // A booking from 7 to 8 March lies inside the stay and blocks the room. One that checks out on
    // 6 March leaves it free, since the day of leaving can be the next guest's day of arrival. An
    // ended booking doesn't count even where its days overlap.
    const RoomCase roomCases[] = {
        {booking("2024-03-07", "2024-03-08", "active"), "101 (occupied)"},
        {booking("2024-03-01", "2024-03-06", "active"), "101"},
        {booking("2024-03-07", "2024-03-12", "ended"), "101"},
    };
    for (const RoomCase &c : roomCases)
        EXPECT_EQ(contractRoomChoiceText(formHotelRoom(), {c.booking}, from, to, kFormLanguage), c.shown)
            << c.booking.value("start_date").toString().toStdString();
    struct Case {
        QString name;
        bool hotel;
        QString key;
    };
    // The length is taken without the outer spaces, so " J " is one letter and refused like "J",
    // while two letters pass. Hotel and rental differ in the text of the refusal, not in the rule.
    const Case cases[] = {{"J", true, "enter_the_guests_full_name"},
                          {" J ", false, "enter_the_tenants_full_name"},
                          {"", false, "enter_the_tenants_full_name"},
                          {"Al", true, ""},
                          {"Juma Ali", false, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(contractNameRefusalKey(c.name, c.hotel), c.key);
    }
}

TEST(ContractFormRules, ARentPaymentFillsMonthsFromTheAmountAndBack)
{
    struct Case {
        const char *name;
        QString field;
        QString text;
        double rate;
        bool hotel;
        QString type;
        std::optional<RentPaymentFill> fill;
    };
    // Whole months only: 1000 over 400 is 2.5 and fills "2". The other way, 3 × 400 is written
    // with its separator as "1,200". No value means that the other field is left as it stands,
    // which is not the same as clearing it.
    const Case cases[] = {
        {"amount to months", "paymentAmount", "1000", 400, false, "rent", RentPaymentFill{"paymentMonths", "2"}},
        {"months to amount", "paymentMonths", "3", 400, false, "rent", RentPaymentFill{"paymentAmount", "1,200"}},
        {"no rent, no months", "paymentAmount", "1000", 0, false, "rent", std::nullopt},
        {"a deposit fills nothing", "paymentAmount", "1000", 400, false, "deposit", std::nullopt},
        {"a hotel fills nothing", "paymentAmount", "1000", 400, true, "rent", std::nullopt},
        {"another field fills nothing", "paymentDate", "", 400, false, "rent", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rentPaymentFill(c.field, c.text, c.rate, c.hotel, c.type), c.fill);
    }
    // A payment without a type is rent, so older or partial rows need no special case.
    EXPECT_EQ(rentPaymentType(""), "rent");
    EXPECT_EQ(rentPaymentType("deposit"), "deposit");
}
