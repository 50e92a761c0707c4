/*
 * Checks the product list a device shows when it may have no connection: catalogue rows are merged
 * with local records and rezor changes, then filtered by search text and sorted by name. Scanned
 * codes are matched against the same rows. The later tests run the loading path on a fake server
 * and a manual clock: the kept catalogue answers first, the server is asked at once only when
 * nothing is kept, and a refused page size is retried with a smaller one. Answers that are delayed
 * arrive only when the clock is advanced, so the order of steps in those tests matters.
 */
#include "OfflineFixtures.h"

#include "database/AppDatabase.h"
#include "net/ApiError.h"
#include "net/HttpClient.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValues.h"

#include <gtest/gtest.h>
#include <optional>

using namespace kivo;
using namespace kivo::test;

namespace {

// The rezor is a QJsonValue so that a row can carry it as text or as a number. A code left out is
// a null QString and its key is omitted; an empty but non-null string would still write the key.
QJsonObject product(const QString &id, const QString &name, const QJsonValue &rezor, const QString &barcode = {},
                    const QString &sku = {})
{
    QJsonObject p{{"id", id}, {"name", name}, {"rezor", rezor}, {"selling_price", 1500}};
    if (!barcode.isNull())
        p.insert("barcode", barcode);
    if (!sku.isNull())
        p.insert("sku", sku);
    return p;
}

// The catalogue kept on the device.
QList<QJsonObject> catalogue()
{
    // The rows are deliberately out of name order, and "sugar" holds its rezor as text, so the
    // tests using this list also cover sorting and the reading of text figures.
    return {product("p1", "sugar", "3", "012345678905", "SUG-1"), product("p2", "Bread", 10),
            product("p5", "Cake", 4)};
}

// Going through QVariant turns text and numbers alike into strings, so "3" and 3 compare equal
// here; a missing key gives an empty string.
QStringList field(const QList<QJsonObject> &products, const char *key)
{
    QStringList out;
    for (const QJsonObject &p : products)
        out << p.value(QString::fromLatin1(key)).toVariant().toString();
    return out;
}

} // namespace

TEST(OfflineProducts, CatalogueWithWorkDoneOnTheDevice)
{
    TestApp app;
    signIn(app);
    AppDatabase &db = app.state->database();
    // Takes 5 from a rezor of 3, which must stop at 0 instead of showing -2.
    db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert("m1", kBusiness, "p1", "sale", -5, app.clock.now(),
                                                                        std::optional<QString>("sale-1")));
    // This movement belongs to another business, so the 10 of "Bread" must stay as it is.
    db.localRezorMovements.insert(LocalRezorMovementsCompanion::insert("m2", "biz-2", "p2", "sale", -7, app.clock.now()));
    // A product that exists only as a local record: it is absent from the catalogue and must still
    // be listed, with its pending_offline flag intact.
    QJsonObject apple = product("p9", "Apple", 2);
    apple.insert("pending_offline", true);
    db.saveLocalRecord(kBusiness, "p9", "product", apple);
    // The deletion marker carries nothing but the id and the flag, and that is enough to take
    // "Cake" out of the list.
    db.saveLocalRecord(kBusiness, "p5", "product", QJsonObject{{"id", "p5"}, {"pending_delete", true}});

    const QList<QJsonObject> list = applyLocalProductChanges(*app.state, catalogue(), "");
    EXPECT_EQ(field(list, "name"), (QStringList{"Apple", "Bread", "sugar"}));
    EXPECT_EQ(field(list, "rezor"), (QStringList{"2", "10", "0"}));
    EXPECT_TRUE(list[0].value("pending_offline").toBool());
    EXPECT_FALSE(list[1].contains("pending_offline"));
    EXPECT_EQ(list[2].value("selling_price").toInt(), 1500);

    // Once the invisible marks are stripped, the code has 13 digits against the 12 of the barcode;
    // the one extra leading zero is accepted. The product comes back with its barcode as stored.
    const auto found = firstProductMatchingCode(list, QStringLiteral("\uFEFF0012345678905\u200B"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->value("barcode").toString(), "012345678905");
}

TEST(OfflineProducts, ScannedCodeMatching)
{
    struct Case {
        QString barcode, sku, id;
        QString code;
        bool expected;
    };
    // One leading zero may be extra on either side of a 12-digit barcode, but two may not, and the
    // sku "12345" does not match "012345". Separators are ignored between digits, while letters
    // still count: "LOT-001" must not shrink to "001". Case is ignored, and barcode, sku and id
    // can each match. A code that is empty after stripping matches nothing, even where the fields
    // are empty too.
    const std::vector<Case> cases = {
        {"012345678905", "", "p1", QStringLiteral("\uFEFF0012345678905\u200B"), true},
        {"012345678905", "", "p1", QStringLiteral(" \u200E012345678905\u200F "), true},
        {"0012345678905", "", "p1", "012345678905", true},
        {"5901234-123457", "", "p1", "5901234 123457", true},
        {"5 901234 123457", "", "p1", "5901234123457", true},
        {"012345678905", "", "p1", "00012345678905", false},
        {"012345678905", "", "p1", "012345678906", false},
        {"SKU-001", "", "p1", "LOT-001", false},
        {"LOT-001", "", "p1", "001", false},
        {"001", "", "p1", "LOT-001", false},
        {"ABC-123", "", "p1", "abc-123", true},
        {"", "SUG-1", "p1", "sug-1", true},
        {"", "", "Prod-7", "prod-7", true},
        {"", "", "p1", "", false},
        {"", "", "", QStringLiteral("\uFEFF"), false},
        {"", "12345", "p1", "012345", false},
    };
    for (const Case &c : cases) {
        const QJsonObject p{{"id", c.id}, {"barcode", c.barcode}, {"sku", c.sku}, {"name", "x"}};
        EXPECT_EQ(productMatchesScannedCode(p, c.code), c.expected)
            << c.barcode.toStdString() << " / " << c.sku.toStdString() << " vs " << c.code.toStdString();
    }
    // Spaces and invisible marks go even when they are mixed, but the hyphen and the capital
    // letter stay, so ignoring case is left to the matching.
    EXPECT_EQ(normalizeScannedProductCode(QStringLiteral(" \uFEFF A-1 \u200B ")), "A-1");
    EXPECT_EQ(digitsOnly("5-90 x12"), "59012");
}

TEST(OfflineProducts, SearchText)
{
    struct Case {
        QString query;
        QStringList names;
    };
    // The text is trimmed and compared without regard to case, and a hit in the name, sku, id or
    // barcode is enough. "0-12345-67890-5" reduces to the digits 012345678905, the barcode of
    // "sugar".
    const std::vector<Case> cases = {
        {"", {"Bread", "Cake", "sugar"}},
        {"  BRE ", {"Bread"}},
        {"sug-1", {"sugar"}},
        {"p5", {"Cake"}},
        // A barcode typed with separators still finds its product.
        {"0-12345-67890-5", {"sugar"}},
        {"tea", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(field(buildOfflineProductList(catalogue(), {}, {}, c.query), "name"), c.names) << c.query.toStdString();
}

TEST(OfflineProducts, NewestLocalRecordDecidesAndNamesSortByCodeUnits)
{
    QJsonObject added = product("p7", "Mango", 5);
    added.insert("pending_offline", true);
    const QJsonObject deletedAfterwards{{"id", "p7"}, {"pending_delete", true}};
    QJsonObject renamed{{"id", "p2"}, {"name", "apple bread"}, {"pending_offline", true}};

    // Newest first: p7 was added, then deleted; p2 was renamed.
    const QList<QJsonObject> list = buildOfflineProductList(catalogue(), {deletedAfterwards, renamed, added}, {}, "");
    // The deletion comes first in the records, so it wins and p7 stays out although an older
    // record adds it. "Cake" precedes "apple bread" because the capital C (67) is a lower code
    // unit than the small a (97).
    EXPECT_EQ(field(list, "id"), (QStringList{"p5", "p2", "p1"}));
    // The renaming record has no rezor of its own, so the catalogue's 10 must survive: a local
    // record is laid over the row, not put in its place.
    EXPECT_EQ(list[1].value("rezor").toDouble(), 10);

    // A product without a name sorts as "null".
    const QList<QJsonObject> unnamed = buildOfflineProductList(
        {product("a", "orange", 1), QJsonObject{{"id", "b"}}, product("c", "mango", 1), product("d", "Zebra", 1)}, {}, {}, "");
    // "Zebra" leads with its capital, and the nameless row falls between "mango" and "orange",
    // where "null" belongs.
    EXPECT_EQ(field(unnamed, "id"), (QStringList{"d", "c", "b", "a"}));

    // Stock changes made on the device are applied, never below 0.
    const QMap<QString, double> deltas{{"p1", 2.5}, {"p2", -12}};
    const QList<QJsonObject> moved = buildOfflineProductList(catalogue(), {}, deltas, "");
    // In name order: 10 - 12 is held at 0, "Cake" has no change and keeps 4, and the text "3" plus
    // 2.5 gives 5.5, so fractions are kept.
    EXPECT_EQ(field(moved, "rezor"), (QStringList{"0", "4", "5.5"}));
}

TEST(OfflineProducts, ServerListAndARefusedPageSize)
{
    const QJsonArray rows{product("p1", "sugar", 3), product("p2", "Bread", 10)};
    struct Case {
        std::string label;
        int limit;
        QString query;
        std::vector<FakeAnswer> answers;
        std::vector<QueryParams> sent;
        std::optional<int> failureStatus;
    };
    // A refused limit is retried once, with 100. A 422 counts as such a refusal whatever its
    // detail says, a 400 only if the detail speaks of the limit. No retry follows other errors, a
    // request that already asked for 100, or a second refusal; the caller then gets the status of
    // the last answer.
    const std::vector<Case> cases = {
        {"answered", 500, "", {FakeAnswer::json(200, rows)}, {{{"limit", "500"}}}, std::nullopt},
        {"search text first",
         500,
         "sug",
         {FakeAnswer::json(200, rows)},
         {{{"q", "sug"}, {"limit", "500"}}},
         std::nullopt},
        {"limit refused with 422",
         500,
         "sug",
         {FakeAnswer::json(422, QJsonObject{{"detail", "too many"}}), FakeAnswer::json(200, rows)},
         {{{"q", "sug"}, {"limit", "500"}}, {{"q", "sug"}, {"limit", "100"}}},
         std::nullopt},
        {"limit named in a 400",
         500,
         "",
         {FakeAnswer::json(400, QJsonObject{{"detail", "Limit must be at most 100"}}), FakeAnswer::json(200, rows)},
         {{{"limit", "500"}}, {{"limit", "100"}}},
         std::nullopt},
        {"another 400", 500, "", {FakeAnswer::json(400, QJsonObject{{"detail", "bad query"}})}, {{{"limit", "500"}}}, 400},
        {"422 at the smallest page", 100, "", {FakeAnswer::json(422, QJsonObject{})}, {{{"limit", "100"}}}, 422},
        {"server error", 500, "", {FakeAnswer::json(500, QJsonObject{})}, {{{"limit", "500"}}}, 500},
        {"refused twice",
         500,
         "",
         {FakeAnswer::json(422, QJsonObject{}), FakeAnswer::json(422, QJsonObject{})},
         {{{"limit", "500"}}, {{"limit", "100"}}},
         422},
    };
    for (const Case &c : cases) {
        TestApp app;
        signIn(app);
        app.http->onSequence("GET", "/api/v1/products", c.answers);
        std::optional<QList<QJsonObject>> list;
        std::optional<int> status;
        // Exactly one of the two optionals is filled: the list on success, the status when the
        // call throws.
        try {
            list = await(fetchProductsFromApi(app.state->api().shared_from_this(), c.limit, c.query));
        } catch (const ApiError &error) {
            status = error.status;
        }
        std::vector<QueryParams> sent;
        // The time limits must hold for the retry as well as for the first request, so they are
        // checked on every one that was sent.
        for (const TransportRequest &r : app.http->requests()) {
            EXPECT_EQ(r.sendTimeoutMs, 10000) << c.label;
            EXPECT_EQ(r.receiveTimeoutMs, 10000) << c.label;
            sent.push_back(requestQuery(r));
        }
        // Comparing the whole sequence also fixes the number of requests, so an unexpected extra
        // attempt fails the case.
        EXPECT_EQ(sent, c.sent) << c.label;
        EXPECT_EQ(status, c.failureStatus) << c.label;
        if (!c.failureStatus) {
            ASSERT_TRUE(list.has_value()) << c.label;
            EXPECT_EQ(field(*list, "id"), (QStringList{"p1", "p2"})) << c.label;
        }
    }

    TestApp app;
    app.http->on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray{1, 2}));
    // A 200 whose array holds numbers instead of objects is a failure of its own type, not an
    // ApiError and not an empty list.
    EXPECT_THROW(await(fetchProductsFromApi(app.state->api().shared_from_this(), 500, "")), RowsTypeError);
}

TEST(OfflineProducts, CatalogueFirstAndTheServerOnlyWhenItIsEmpty)
{
    TestApp app;
    signIn(app);
    // The first use: no catalogue, a server that refuses the page of 500.
    const QJsonArray serverRows{product("p1", "sugar", 3, "012345678905"), product("p2", "Bread", 10)};
    app.http->onSequence("GET", "/api/v1/products",
                         {FakeAnswer::json(422, QJsonObject{{"detail", "limit"}}), FakeAnswer::json(200, serverRows)});
    const QList<QJsonObject> first = await(loadProductsForOfflineUse(*app.state));
    EXPECT_EQ(field(first, "name"), (QStringList{"Bread", "sugar"}));
    // The catalogue keeps the server's order, p1 before p2; sorting by name applies to the
    // returned list only.
    EXPECT_EQ(field(OfflineProductCatalog::load(*app.state, kBusiness), "id"), (QStringList{"p1", "p2"}));
    // Asserted rather than expected, because the next line reads the second request.
    ASSERT_EQ(app.http->requests().size(), 2u);
    EXPECT_EQ(requestQuery(app.http->requests()[1]), (QueryParams{{"limit", "100"}}));

    // From now on the catalogue answers at once; an unfiltered load refreshes
    // it in the background, a search asks nothing.
    app.http->clearRequests();
    // The delay holds the refresh back, so the loads below can only be answered from the kept
    // catalogue.
    app.http->on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray{product("p2", "Bread", 8)}).after(500));
    // A deletion not yet sent must hide p1 although the catalogue still holds it.
    app.state->database().saveLocalRecord(kBusiness, "p1", "product", QJsonObject{{"id", "p1"}, {"pending_delete", true}});
    const QList<QJsonObject> second = await(loadProductsForOfflineUse(*app.state));
    EXPECT_EQ(field(second, "name"), (QStringList{"Bread"}));
    // Still the kept 10: the server's 8 is on its way and must not delay this load.
    EXPECT_EQ(field(second, "rezor"), (QStringList{"10"}));
    const QList<QJsonObject> searched = await(loadProductsForOfflineUse(*app.state, "bre"));
    EXPECT_EQ(field(searched, "name"), (QStringList{"Bread"}));
    // Two loads but one request, the refresh started by the load without search text. It asks for
    // 500 again, even though the earlier load had to settle for 100.
    ASSERT_EQ(app.http->requests().size(), 1u);
    EXPECT_EQ(requestQuery(app.http->requests()[0]), (QueryParams{{"limit", "500"}}));
    // Moving the clock makes the delayed answer due, and the event loop then has to run for the
    // refresh to store it.
    app.clock.advance(500);
    processEvents();
    // The server's whole list (shorter than the page) is now the catalogue.
    EXPECT_EQ(field(OfflineProductCatalog::load(*app.state, kBusiness), "rezor"), (QStringList{"8"}));
}

TEST(OfflineProducts, FirstLoadFailures)
{
    struct Case {
        std::string label;
        FakeAnswer answer;
        // Whether rows are saved after the load has found the catalogue empty but before its
        // answer arrives.
        bool catalogueFilledMeanwhile;
        bool fails;
    };
    // Kept rows stand in for the server when it cannot be reached or answers 400, but a 500 is
    // reported even though rows are there. The 400 says nothing of a limit, so it leads to no
    // second request.
    const std::vector<Case> cases = {
        {"unreachable, nothing kept", FakeAnswer::fail(FakeFailure::refused), false, true},
        {"unreachable, kept meanwhile", FakeAnswer::fail(FakeFailure::connectTimeout), true, false},
        {"bad request, kept meanwhile", FakeAnswer::json(400, QJsonObject{{"detail", "bad"}}), true, false},
        {"server error, kept meanwhile", FakeAnswer::json(500, QJsonObject{{"detail", "boom"}}), true, true},
    };
    for (const Case &c : cases) {
        TestApp app;
        signIn(app);
        // The delay leaves a gap between the start of the load and its answer, in which the
        // catalogue can be filled.
        app.http->on("GET", "/api/v1/products", c.answer.after(100));
        // A QCoro task starts running when called, so the catalogue is looked up here, before the
        // save below. Saving first would test the ordinary answer from the catalogue instead.
        QCoro::Task<QList<QJsonObject>> load = loadProductsForOfflineUse(*app.state);
        if (c.catalogueFilledMeanwhile)
            OfflineProductCatalog::save(*app.state, kBusiness, {product("p2", "Bread", 10)});
        // Long enough for the connection attempts to time out.
        app.clock.advance(60000);
        std::optional<QList<QJsonObject>> list;
        bool failed = false;
        // A failure inside the task is held by it and thrown only here, when it is awaited.
        try {
            list = await(std::move(load));
        } catch (const ApiError &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.label;
        if (!c.fails) {
            ASSERT_TRUE(list.has_value()) << c.label;
            EXPECT_EQ(field(*list, "name"), (QStringList{"Bread"})) << c.label;
        }
    }
}

TEST(OfflineProducts, ScannedCodeFindsItsProductOrNothing)
{
    TestApp app;
    signIn(app);
    OfflineProductCatalog::save(*app.state, kBusiness, catalogue());
    // With the server refusing connections, the lookups below depend on the kept catalogue, and a
    // failed request must not disturb them.
    app.http->on("GET", "/api/v1/products", FakeAnswer::fail(FakeFailure::refused));

    const auto sugar = await(findProductByScannedCode(*app.state, QStringLiteral("\uFEFF0012345678905\u200B")));
    ASSERT_TRUE(sugar.has_value());
    EXPECT_EQ(sugar->value("id").toString(), "p1");
    EXPECT_FALSE(await(findProductByScannedCode(*app.state, "999")).has_value());
    // Nothing is left of this code after stripping, so it must find no product instead of matching
    // an empty field.
    EXPECT_FALSE(await(findProductByScannedCode(*app.state, QStringLiteral(" \u200B "))).has_value());

    // Nothing kept and no server: nothing found, and no failure.
    TestApp empty;
    signIn(empty);
    empty.http->on("GET", "/api/v1/products", FakeAnswer::fail(FakeFailure::refused));
    // Loading the list in this state throws an ApiError, as the first case of FirstLoadFailures
    // shows; the lookup has to turn that into an empty result.
    EXPECT_FALSE(await(findProductByScannedCode(*empty.state, "012345678905")).has_value());
}
