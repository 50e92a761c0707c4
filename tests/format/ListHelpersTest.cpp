/*
 * Checks the helpers that turn loosely shaped JSON into lists of row objects, work out a product's
 * alert quantity and build the business type dropdown. Every test passes literal values straight
 * to free functions and shares no state with the others. In the row tests a bare array, or an
 * array under "businesses", gives one row per element, while the other shapes tried give an empty
 * list.
 */
#include "core/Json.h"
#include "core/ListHelpers.h"

#include <QJsonArray>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kivo;

TEST(ListHelpers, AsRows)
{
    const QJsonObject shop{{"id", "b1"}, {"name", "Shop"}};
    // The 7 is not an object, yet it must not be dropped: it becomes a row of its own under
    // "value", so two elements give two rows.
    const QList<QJsonObject> rows = asRows(QJsonObject{{"businesses", QJsonArray{shop, 7}}});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], shop);
    EXPECT_EQ(rows[1], QJsonObject({{"value", 7}}));

    EXPECT_EQ(asRows(QJsonArray{"x", QJsonValue()}),
              (QList<QJsonObject>{QJsonObject{{"value", "x"}}, QJsonObject{{"value", QJsonValue()}}}));
    // Only an array under "businesses" is unwrapped. The same array under "items" gives nothing,
    // and so does a single object in place of the array.
    EXPECT_TRUE(asRows(QJsonObject{{"items", QJsonArray{shop}}}).isEmpty());
    EXPECT_TRUE(asRows(QJsonObject{{"businesses", shop}}).isEmpty());
    EXPECT_TRUE(asRows(7).isEmpty());
    EXPECT_TRUE(asRows(QJsonValue()).isEmpty());

    QList<QJsonObject> businesses = businessRowsFromApi(QJsonArray{shop});
    businesses.append(QJsonObject{{"id", "b2"}});
    EXPECT_EQ(businesses.size(), 2);
    EXPECT_EQ(businesses[0], shop);
}

TEST(ListHelpers, TheFirstRowsAndTheCountAgreeWithTheWholeList)
{
    // Each value's first rows are the head of its whole list, its count the
    // whole list's size, whatever shape it has.
    const QJsonObject shop{{"id", "b1"}};
    const QJsonValue values[] = {QJsonArray{shop, 7, "x", QJsonValue()}, QJsonObject{{"businesses", QJsonArray{shop, 7, shop}}},
                                 QJsonObject{{"businesses", shop}}, QJsonArray{}, QJsonValue(7), QJsonValue()};
    // The loop has to bind by reference, because the trace below finds the index by subtracting
    // the array's address from the element's.
    for (const QJsonValue &value : values) {
        SCOPED_TRACE(int(&value - values));
        const QList<QJsonObject> all = asRows(value);
        EXPECT_EQ(rowCountOf(value), all.size());
        // The limits cover zero, cuts near the start, the exact size and past the end. For the
        // four-element array the last limit is 9 and must still give 4 rows; std::min keeps
        // first() within the list.
        for (const qsizetype most : {qsizetype(0), qsizetype(1), qsizetype(2), all.size(), all.size() + 5})
            EXPECT_EQ(asRows(value, most), all.first(std::min(most, all.size())));
    }
}

TEST(ListHelpers, LowRezorAlertQuantity)
{
    struct Case {
        const char *product;
        double expected;
    };
    // With "percent" the result is a share of the reference quantity, or of "rezor" when the
    // reference is absent or null: 10 % of 50 is 5, 10 % of "30" is 3, and with neither it is 0.
    // Otherwise the threshold counts as it stands, numeric text included, and an absent or
    // unreadable one gives 5. "none" gives -1, which stays distinct from a real threshold of 0.
    const Case cases[] = {
        {R"({})", 5},
        {R"({"low_rezor_threshold_type":"percent","low_rezor_threshold":10,"low_rezor_reference_quantity":50})", 5},
        {R"({"low_rezor_threshold_type":"percent","low_rezor_threshold":10,"rezor":"30"})", 3},
        {R"({"low_rezor_threshold_type":"percent","low_rezor_threshold":10,"low_rezor_reference_quantity":null,"rezor":40})", 4},
        {R"({"low_rezor_threshold_type":"percent","low_rezor_threshold":"10"})", 0},
        {R"({"low_rezor_threshold_type":"percent","rezor":200})", 10}, // default 5 %
        {R"({"low_rezor_threshold_type":"none","low_rezor_threshold":8})", -1},
        {R"({"low_rezor_threshold":"3.5"})", 3.5},
        {R"({"low_rezor_threshold_type":"number","low_rezor_threshold":12})", 12},
        {R"({"low_rezor_threshold_type":"units","low_rezor_threshold":0})", 0},
        {R"({"low_rezor_threshold":"a few"})", 5},
        {R"({"low_rezor_threshold":null})", 5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(productLowRezorAlertQuantity(jsonObjectFromText(c.product)), c.expected) << c.product;
}

TEST(BusinessTypeDropdown, HeadersAreNeverTypeKeysAndGroupsKeepTheirOrder)
{
    const auto items = kivo::businessTypeDropdownItems("en");
    // The assertion ends the test here on an empty list, since first() below needs at least one
    // item.
    ASSERT_FALSE(items.isEmpty());
    EXPECT_TRUE(items.first().isHeader);
    EXPECT_EQ(items.first().value, "__Shops & inventory");
    EXPECT_EQ(items.first().label, "Shops & inventory");
    // The type keys are gathered in a full pass first, so each header is compared with the keys
    // after it as well as those before it.
    QSet<QString> typeKeys;
    for (const auto &item : items)
        if (!item.isHeader)
            typeKeys.insert(item.value);
    for (const auto &item : items) {
        if (item.isHeader) {
            EXPECT_TRUE(item.value.startsWith("__"));
            EXPECT_FALSE(typeKeys.contains(item.value));
        }
    }
    EXPECT_TRUE(typeKeys.contains("retail_shop"));
    // Labels are translated: the French group header differs from the English one.
    EXPECT_NE(kivo::businessTypeDropdownItems("fr").first().label, "Shops & inventory");
}
