/*
 * Checks the accommodation rules as plain functions over JSON, with no page, server or database.
 * Text typed into a form goes through a body builder, and the body then becomes the row that the
 * device shows before the server has answered, so several tests follow the same values through
 * both steps. The hotel flag decides the property type and which rate field holds the price. The
 * later tests turn a flat list of units into grouped rows with headers and then filter those rows
 * by house, in the order the units page needs.
 */
#include "features/accommodation/AccommodationRules.h"

#include "transport/TransportTestSupport.h"

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::localTime;

TEST(AccommodationPageRules, PropertyBodiesReadTheCountAndTrimOnlyOnEdit)
{
    // An add sends the text as typed, spaces included. A room count that is no number, such as
    // "ten", becomes 0 instead of stopping the add.
    const QJsonObject added = propertyAddBody(" Block C ", " Sinza ", "ten", true);
    EXPECT_EQ(added, (QJsonObject{{"name", " Block C "}, {"address", " Sinza "}, {"property_type", "hotel"},
                                  {"room_count", 0}}));
    // An edit trims the name and address, and " 6 " is read as 6.
    const QJsonObject edited = propertyEditBody(" Block C ", " Sinza ", " 6 ", false);
    EXPECT_EQ(edited, (QJsonObject{{"name", "Block C"}, {"address", "Sinza"}, {"property_type", "rental_property"},
                                   {"room_count", 6}}));
    const QJsonObject row = propertyLocalRow(added, "p-1");
    EXPECT_EQ(row.value("id").toString(), "p-1");
    EXPECT_EQ(row.value("entered_units").toInt(), 0);
    // The length is checked after trimming: " A " leaves one letter and is refused, while two
    // letters are enough.
    EXPECT_FALSE(propertyNameValid(" A "));
    EXPECT_TRUE(propertyNameValid("AB"));
}

TEST(AccommodationPageRules, EnteredFractionIsHeldBetweenEmptyAndFull)
{
    struct Case {
        QJsonObject property;
        double expected;
    };
    // A missing or zero room count gives 0 instead of a division by zero. Numbers sent as text are
    // read too, so "2" of "4" is 0.5, and 5 units in 3 rooms are held at 1.
    const Case cases[] = {
        {QJsonObject{{"room_count", 0}, {"entered_units", 2}}, 0},
        {QJsonObject{{"entered_units", 2}}, 0},
        {QJsonObject{{"room_count", 4}, {"entered_units", 1}}, 0.25},
        {QJsonObject{{"room_count", "4"}, {"entered_units", "2"}}, 0.5},
        {QJsonObject{{"room_count", 3}, {"entered_units", 5}}, 1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(propertyEnteredFraction(c.property), c.expected);
}

TEST(AccommodationPageRules, UnitAddBodyPutsThePriceInTheModesField)
{
    const QJsonObject property{{"id", "p1"}, {"name", "Block A"}, {"property_type", "rental_property"}};
    // "abc" is no bedroom count and falls back to 1, not 0. The grouping commas in "1,250,000" are
    // dropped, which gives 1250000.
    UnitEntry entry{" A4 ", "abc", "1,250,000", " quiet ", true};
    const QJsonObject rental = unitAddBody(property, entry, false);
    EXPECT_EQ(rental, (QJsonObject{{"property_id", "p1"}, {"name", " A4 "}, {"bedrooms", 1}, {"monthly_rate", 1250000},
                                   {"nightly_rate", 0}, {"notes", " quiet "}, {"is_charity", true}}));
    // The same entry in hotel mode moves the price to the nightly rate, sets the monthly one to 0
    // and does not carry the charity tick over.
    const QJsonObject hotel = unitAddBody(property, entry, true);
    EXPECT_EQ(hotel.value("nightly_rate").toDouble(), 1250000);
    EXPECT_EQ(hotel.value("monthly_rate").toDouble(), 0);
    EXPECT_FALSE(hotel.value("is_charity").toBool());
    // The unit's body has no property name, type or status, so the local row takes the first two
    // from the property and starts as available.
    const QJsonObject row = unitAddLocalRow(rental, "u-1", property);
    EXPECT_EQ(row.value("property_name").toString(), "Block A");
    EXPECT_EQ(row.value("property_type").toString(), "rental_property");
    EXPECT_EQ(row.value("status").toString(), "available");
}

TEST(AccommodationPageRules, PriceChangeSchedulesAFutureStartAndAppliesTodayAtOnce)
{
    // Saved on 6 March 2024 at 10:00 local time.
    const QDateTime savedAt = localTime(2024, 3, 6, 10);
    const QJsonObject shown{{"id", "u1"}, {"name", "A1"}, {"monthly_rate", 300000}, {"nightly_rate", 0},
                            {"current_rate_date", "2024-01-01"}};
    UnitEntry entry{"A1 ", "2", "350,000", "", false};
    struct Case {
        QDate effective;
        bool scheduled;
    };
    // Days are compared, not times: saved at 10:00 on 6 March, a start on 6 March has already
    // begun. Only the 7 March case is scheduled; 1 February applies at once and keeps its own past
    // date.
    for (const Case &c : {Case{QDate(2024, 3, 7), true}, Case{QDate(2024, 3, 6), false}, Case{QDate(2024, 2, 1), false}}) {
        // The shown unit has no scheduled price, so its own start date is 2024-01-01, and that is
        // sent as the previous date.
        const QJsonObject body = unitChangeBody(entry, c.effective, unitOwnStartDate(shown), false);
        EXPECT_EQ(body.value("effective_date").toString(), c.effective.toString(Qt::ISODate));
        EXPECT_EQ(body.value("previous_effective_date").toString(), "2024-01-01");
        EXPECT_EQ(body.value("rate").toDouble(), 350000);
        EXPECT_EQ(body.value("name").toString(), "A1");
        const QJsonObject row = unitChangedRow(shown, body, c.effective, savedAt, false);
        if (c.scheduled) {
            // A scheduled price leaves the current rate and its date alone and is stored beside
            // them as the next rate.
            EXPECT_EQ(row.value("monthly_rate").toDouble(), 300000);
            EXPECT_EQ(row.value("next_rate").toDouble(), 350000);
            EXPECT_EQ(row.value("next_rate_date").toString(), "2024-03-07");
            EXPECT_EQ(row.value("current_rate_date").toString(), "2024-01-01");
        } else {
            EXPECT_EQ(row.value("monthly_rate").toDouble(), 350000);
            EXPECT_FALSE(row.contains("next_rate_date"));
            EXPECT_EQ(row.value("current_rate_date").toString(), c.effective.toString(Qt::ISODate));
        }
    }
}

TEST(AccommodationPageRules, OwnStartDatePrefersTheScheduledDay)
{
    EXPECT_EQ(unitOwnStartDate(QJsonObject{{"next_rate_date", "2024-05-10"}, {"current_rate_date", "2024-01-01"}}),
              QDate(2024, 5, 10));
    EXPECT_EQ(unitOwnStartDate(QJsonObject{{"current_rate_date", "2024-01-01"}}), QDate(2024, 1, 1));
    // A scheduled date that cannot be read gives no date at all; it does not fall back to the
    // current one.
    EXPECT_EQ(unitOwnStartDate(QJsonObject{{"next_rate_date", "soon"}, {"current_rate_date", "2024-01-01"}}),
              std::nullopt);
    EXPECT_EQ(unitOwnStartDate(QJsonObject{}), std::nullopt);
    // Without a known start date the previous date is left out of the body, not sent empty.
    const QJsonObject body = unitChangeBody(UnitEntry{"A", "x", "1", "", false}, QDate(2024, 3, 6), std::nullopt, true);
    EXPECT_FALSE(body.contains("previous_effective_date"));
    EXPECT_EQ(body.value("bedrooms").toInt(), 1);
}

namespace {

QJsonObject listedUnit(const QString &id, const QString &propertyId, const QString &propertyName)
{
    return QJsonObject{{"id", id}, {"property_id", propertyId}, {"property_name", propertyName}};
}

// Each row as "<group>:<count>" for a header, its id for a unit.
QStringList rowNames(const QList<QJsonObject> &rows)
{
    QStringList names;
    for (const QJsonObject &row : rows)
        names << (unitRowIsHeader(row) ? unitGroupName(row) + ":" + QString::number(unitGroupCount(row))
                                       : row.value("id").toString());
    return names;
}

} // namespace

TEST(AccommodationPageRules, UnitsAreGroupedByPropertyInTheOrderNamesFirstAppear)
{
    // The houses are interleaved on purpose: b1, a1, b2 must come out as b1, b2, a1. Within a
    // house the units keep their order, and a unit without a property gets a group with an empty
    // name.
    const QList<QJsonObject> units{listedUnit("b1", "p2", "Block B"), listedUnit("a1", "p1", "Block A"),
                                   listedUnit("b2", "p2", "Block B"), listedUnit("x1", "", ""),
                                   listedUnit("a2", "p1", "Block A")};
    struct Case {
        QList<QJsonObject> units;
        bool withHeaders;
        QStringList expected;
    };
    // Without headers the units are still reordered by house, and an empty list yields no header.
    const Case cases[] = {
        {units, true, {"Block B:2", "b1", "b2", "Block A:2", "a1", "a2", ":1", "x1"}},
        {units, false, {"b1", "b2", "a1", "a2", "x1"}},
        {{}, true, {}},
        // A property id as a number is the same house.
        {{QJsonObject{{"id", "n1"}, {"property_id", 7}, {"property_name", "Seven"}}}, true, {"Seven:1", "n1"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rowNames(unitListRows(c.units, c.withHeaders)), c.expected) << c.expected.join(',').toStdString();
}

TEST(AccommodationPageRules, AHouseChoiceShowsOnlyItsUnitsAndNoHeaders)
{
    const QList<QJsonObject> rows = unitListRows({listedUnit("a1", "p1", "Block A"), listedUnit("b1", "p2", "Block B"),
                                                  QJsonObject{{"id", "n1"}, {"property_id", 7}, {"property_name", "Seven"}}},
                                                 true);
    struct Case {
        QString house;
        QStringList expected;
    };
    // Both "all" and an empty choice keep every row, headers included. One house keeps its units
    // without their header, "7" matches a property id sent as a number, and an unknown house
    // leaves nothing.
    const Case cases[] = {
        {"all", {"Block A:1", "a1", "Block B:1", "b1", "Seven:1", "n1"}},
        {"", {"Block A:1", "a1", "Block B:1", "b1", "Seven:1", "n1"}},
        {"p2", {"b1"}},
        {"7", {"n1"}},
        {"gone", {}},
    };
    for (const Case &c : cases) {
        QList<QJsonObject> shown;
        for (const QJsonObject &row : rows) {
            if (unitRowShownForHouse(row, c.house))
                shown << row;
        }
        EXPECT_EQ(rowNames(shown), c.expected) << c.house.toStdString();
    }
}
