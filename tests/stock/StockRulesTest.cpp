// The stock screen's plain rules: totals and values, the search, the
// correction, the count's entries and the activity card's request.

#include "features/stock/StockRules.h"
#include "ui/MyActivityPerformance.h"

#include <QJsonArray>

using namespace kivo;

namespace {

// The id doubles as the name and, in upper case, as the sku. The figures are taken as JSON values
// so that a case can pass text or null in place of a number. No threshold keys are set; a test
// that needs them inserts them.
QJsonObject product(const char *id, const QJsonValue &rezor, const QJsonValue &cost, const QJsonValue &price)
{
    return QJsonObject{{"id", id}, {"name", id}, {"sku", QString::fromLatin1(id).toUpper()}, {"rezor", rezor},
                       {"cost_price", cost}, {"selling_price", price}};
}

} // namespace

TEST(StockRules, TotalsCoverEveryProductWithTheLowRule)
{
    QJsonObject plain = product("a", 10, 500, 800); // no threshold keys: low at 5 or less
    QJsonObject percent = product("b", 4, 100, 150);
    percent.insert("low_rezor_threshold_type", "percent");
    percent.insert("low_rezor_threshold", 10);
    percent.insert("low_rezor_reference_quantity", 50); // 10 % of 50 = 5
    // Product a with 10 is above its limit of 5 and b with 4 is below its own, so one product is
    // low.
    const RezorTotals totals = rezorTotals({plain, percent});
    EXPECT_EQ(totals.units, 14);
    EXPECT_EQ(totals.products, 2);
    EXPECT_EQ(totals.low, 1);
    EXPECT_EQ(totals.costValue, 10 * 500 + 4 * 100);
    EXPECT_EQ(totals.sellingValue, 10 * 800 + 4 * 150);
    // Selling value less cost value: 8000 + 600 against 5000 + 400 leaves 3200.
    EXPECT_EQ(totals.potentialProfit(), 8600 - 5400);

    // Text values are read as decimals, anything else as 0.
    const RezorTotals odd = rezorTotals({product("c", "2.5", "4", QJsonValue::Null), product("d", "lots", 3, 3)});
    // The stock "lots" counts as 0, so d adds nothing to the units or to either value although its
    // prices are 3. The null price of c leaves its 2.5 units out of the selling value only.
    EXPECT_EQ(odd.units, 2.5);
    EXPECT_EQ(odd.costValue, 10);
    EXPECT_EQ(odd.sellingValue, 0);
}

TEST(StockRules, SearchLooksAtNameSkuAndBarcode)
{
    // Letter case is ignored, so "abc" finds "ABC-1", but the hyphen counts: "123" finds only the
    // barcode "ABC123". The null barcode must not turn into the text "null", which the search for
    // that word would then find.
    QJsonObject bySku{{"name", "Soap"}, {"sku", "ABC-1"}, {"barcode", QJsonValue::Null}};
    QJsonObject byBarcode{{"name", "Rice"}, {"sku", "RICE"}, {"barcode", "ABC123"}};
    // The id is the only place where "abc" occurs here, so a match would mean that ids are
    // searched too.
    QJsonObject byId{{"id", "abc"}, {"name", "Oil"}, {"sku", "OIL"}};
    const struct {
        const char *search;
        bool sku, barcode, id;
    } cases[] = {{"abc", true, true, false}, {"  ", true, true, true}, {"", true, true, true},
                 {" Rice ", false, true, false}, {"null", false, false, false}, {"123", false, true, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(rezorSearchMatches(bySku, c.search), c.sku) << c.search;
        EXPECT_EQ(rezorSearchMatches(byBarcode, c.search), c.barcode) << c.search;
        EXPECT_EQ(rezorSearchMatches(byId, c.search), c.id) << c.search;
    }
}

TEST(StockRules, CorrectionsSendOnlyARealChangeWithAReason)
{
    const QJsonObject twelve{{"id", 7}, {"rezor", 12}};
    using O = RezorCorrection::Outcome;
    // The delta is the typed quantity less the 12 in stock: "10" gives -2 and "0" gives -12.
    // Quantities are compared as numbers, so "12.0" is no change. The reason needs two characters
    // once trimmed, which lets "  ok  " through and stops "  x ". An empty quantity is refused,
    // not read as 0.
    const struct {
        const char *quantity;
        const char *reason;
        O outcome;
        double delta;
    } cases[] = {{"12", "count", O::Unchanged, 0},  {"12.0", "count", O::Unchanged, 0}, {"10", "count", O::Send, -2},
                 {"12.5", "ok", O::Send, 0.5},       {"0", "  ok  ", O::Send, -12},     {"10", "x", O::Invalid, 0},
                 {"10", "  x ", O::Invalid, 0},       {"-1", "count", O::Invalid, 0},    {"ten", "count", O::Invalid, 0},
                 {"1,000", "count", O::Invalid, 0},   {"", "count", O::Invalid, 0}};
    for (const auto &c : cases) {
        const RezorCorrection r = rezorCorrection(twelve, c.quantity, c.reason);
        EXPECT_EQ(r.outcome, c.outcome) << c.quantity << " / " << c.reason;
        if (c.outcome == O::Send) {
            EXPECT_EQ(r.payload.value("quantity_delta").toDouble(), c.delta) << c.quantity;
            // Compared as a JSON value, so an id turned into the text "7" would fail.
            EXPECT_EQ(r.payload.value("product_id"), QJsonValue(7)) << "the id as it comes";
            EXPECT_EQ(r.payload.value("note").toString(), QString::fromLatin1(c.reason).trimmed());
        }
    }
}

TEST(StockRules, CountEntriesSkipEmptyInputsAndReadOthersAsDecimals)
{
    const QJsonArray items{QJsonObject{{"product_id", 1}}, QJsonObject{{"product_id", "p2"}},
                           QJsonObject{{"product_id", "p3"}}, QJsonObject{{"product_id", "p4"}}};
    // Typed texts are keyed by the id as text, so the numeric id 1 is found under "1", while its
    // line below still carries the number.
    const QHash<QString, QString> typed{{"1", " 4 "}, {"p2", "   "}, {"p3", "abc"}, {"p4", "2.5"}};
    const QJsonArray lines = rezorCountEnteredLines(items, typed);
    // Only the blank entry of p2 drops out. "abc" stays in as a count of 0, and the lines keep the
    // order of the items, since the hash has none of its own.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toObject(), (QJsonObject{{"product_id", 1}, {"counted_quantity", 4}}));
    EXPECT_EQ(lines[1].toObject(), (QJsonObject{{"product_id", "p3"}, {"counted_quantity", 0}}));
    EXPECT_EQ(lines[2].toObject(), (QJsonObject{{"product_id", "p4"}, {"counted_quantity", 2.5}}));
    EXPECT_TRUE(rezorCountEnteredLines(items, {}).isEmpty());

    // A product not counted yet opens with an empty input; a "0" there would be taken as an
    // entered count.
    EXPECT_EQ(rezorCountInitialText(QJsonObject{{"counted_quantity", QJsonValue::Null}}), "");
    EXPECT_EQ(rezorCountInitialText(QJsonObject{{"counted_quantity", 3}}), "3");
    // The slash is encoded as well, so that an id holding one stays a single path segment.
    EXPECT_EQ(rezorCountPath("a/b c"), "/api/v1/rezor-counts/a%2Fb%20c");
    EXPECT_EQ(rezorCountCompletePath(12), "/api/v1/rezor-counts/12/complete");
}

TEST(StockRules, ActivityRequestsFollowThePeriodAndTheOffset)
{
    const QDate start(2024, 3, 1);
    const QDate end(2024, 3, 6);
    const struct {
        const char *kind;
        const char *period;
        int offset;
        const char *query;
    } cases[] = {
        {"purchases", "day", 180, "kind=purchases&period=day&utc_offset_minutes=180"},
        {"rezor", "week", -300, "kind=rezor&period=week&utc_offset_minutes=-300"},
        {"debts", "year", 330, "kind=debts&period=year&utc_offset_minutes=330"},
        {"expenses", "custom", 0, "kind=expenses&period=custom&utc_offset_minutes=0&start_date=2024-03-01&end_date=2024-03-06"},
    };
    for (const auto &c : cases) {
        QStringList parts;
        // The pairs are joined in the order they come, so the order of the parameters is checked
        // too. Both dates are passed in every case, but only "custom" may put them into the query.
        for (const auto &[key, value] : myActivityQuery(c.kind, c.period, c.offset, start, end))
            parts << key + QLatin1Char('=') + value;
        EXPECT_EQ(parts.join(QLatin1Char('&')), QString::fromLatin1(c.query));
    }
    EXPECT_TRUE(myActivityKind("rezor")->showsUnits);
    EXPECT_FALSE(myActivityKind("purchases")->showsUnits);
    // An unknown kind gives no value, so a result must be checked before it is dereferenced unless
    // the kind is known.
    EXPECT_FALSE(myActivityKind("sales").has_value());
}
