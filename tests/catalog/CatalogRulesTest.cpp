// The plain rules of the product catalogue: automatic SKU, the price
// question, refusal texts, low-stock colour, and the rows kept offline.

#include "features/catalog/CatalogRules.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;

// Every run of characters other than A-Z, a-z and 0-9 becomes one hyphen, hyphens at the ends are
// dropped and the rest is upper-cased. In "Café au lait" the é and the space after it are one such
// run, so the result is CAF-AU-LAIT. A name without a usable character gives an empty SKU.
TEST(CatalogRules, AutomaticSku)
{
    const struct {
        const char *name;
        const char *sku;
    } cases[] = {
        {"Orange juice 500ml", "ORANGE-JUICE-500ML"},
        {"  fresh milk 1L ", "FRESH-MILK-1L"},
        {"Café au lait", "CAF-AU-LAIT"},
        {"--Soap  (bar)--", "SOAP-BAR"},
        {"a/b\\c", "A-B-C"},
        {"", ""},
        {"***", ""},
        {"x", "X"},
    };
    // The names are read as UTF-8 because of the é, which Latin-1 would split into two characters;
    // the expected SKUs are plain ASCII.
    for (const auto &c : cases)
        EXPECT_EQ(automaticSku(QString::fromUtf8(c.name)), QString::fromLatin1(c.sku)) << c.name;
}

// The question rests on comparing the two prices once the cost is above zero: equal prices ask
// NoProfit, and half a unit more (1000.5 against 1000) already asks Loss. A negative cost is
// treated like a missing one.
TEST(CatalogRules, PriceQuestion)
{
    const struct {
        double cost, selling;
        PriceQuestion expected;
    } cases[] = {
        {0, 1000, PriceQuestion::None},     // no buying cost never asks
        {0, 0.5, PriceQuestion::None},
        {900, 1000, PriceQuestion::None},   // a profit
        {1000, 1000, PriceQuestion::NoProfit},
        {1000.5, 1000, PriceQuestion::Loss},
        {1200, 1000, PriceQuestion::Loss},
        {-5, 1000, PriceQuestion::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(priceQuestionFor(c.cost, c.selling), c.expected) << c.cost << " / " << c.selling;
}

// For 409 and 422 the server's own detail is shown, but only when it is text; null, an array or a
// body that is no object falls back to the given wording. For 403 the detail is ignored and the
// fixed text wins.
TEST(CatalogRules, SaveAndDeleteFailureTexts)
{
    // Three distinct markers, so that a failing case tells which fallback was chosen.
    const QString dup = "DUP", forbidden = "FORBIDDEN", other = "OTHER";
    const struct {
        int status;
        QJsonValue body;
        QString expected;
    } cases[] = {
        {409, QJsonObject{{"detail", "SKU taken"}}, "SKU taken"},
        {409, QJsonObject{{"detail", QJsonValue::Null}}, dup},
        {409, QJsonObject{{"detail", QJsonArray{"x"}}}, dup},
        {409, QJsonValue("plain text"), dup},
        {403, QJsonObject{{"detail", "Not allowed for you"}}, forbidden},
        {403, QJsonValue(), forbidden},
        {422, QJsonObject{{"detail", "Bad price"}}, "Bad price"},
        {500, QJsonObject(), other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(productSaveFailureText(c.status, c.body, dup, forbidden, other), c.expected) << c.status;
    EXPECT_EQ(productDeleteFailureText(QJsonObject{{"detail", "In use"}}, other), "In use");
    // The number 5 is not text, so the fallback is used instead of "5".
    EXPECT_EQ(productDeleteFailureText(QJsonObject{{"detail", 5}}, other), other);
}

// Stock is low when it is at or below the threshold. For "percent" the threshold is taken from the
// reference quantity, or from the product's own stock when there is none: 10% of 100 is 10, so a
// stock of 8 is low, while 10% of 8 is 0.8 and it is not.
TEST(CatalogRules, LowStock)
{
    const struct {
        const char *what;
        QJsonObject product;
        bool low;
    } cases[] = {
        {"missing threshold counts as 5: stock 5 is low", QJsonObject{{"rezor", 5}}, true},
        {"missing threshold: 5.5 is not low", QJsonObject{{"rezor", 5.5}}, false},
        {"text threshold", QJsonObject{{"rezor", 8}, {"low_rezor_threshold", "10"}}, true},
        {"type none never low, even at 0",
         QJsonObject{{"rezor", 0}, {"low_rezor_threshold_type", "none"}, {"low_rezor_threshold", 50}}, false},
        {"percent of own stock: 10% of 8 is 0.8",
         QJsonObject{{"rezor", 8}, {"low_rezor_threshold_type", "percent"}, {"low_rezor_threshold", 10}}, false},
        {"percent of the reference",
         QJsonObject{{"rezor", 8},
                     {"low_rezor_threshold_type", "percent"},
                     {"low_rezor_threshold", 10},
                     {"low_rezor_reference_quantity", 100}},
         true},
        {"stock that is no number counts as 0", QJsonObject{{"rezor", "lots"}, {"low_rezor_threshold", 0}}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(productIsLow(c.product), c.low) << c.what;
}

TEST(CatalogRules, SubtitleAndTotals)
{
    EXPECT_EQ(productSubtitle(QJsonObject{{"sku", "SOAP"}, {"barcode", QJsonValue::Null}}, "No barcode"),
              QString::fromUtf8("SOAP • No barcode"));
    EXPECT_EQ(productSubtitle(QJsonObject{{"sku", "SOAP"}, {"barcode", "123"}}, "No barcode"),
              QString::fromUtf8("SOAP • 123"));
    // Numeric text counts as its number, while other text and a missing value count as 0: 2.5 + 3
    // + 0 + 0 = 5.5.
    const QList<QJsonObject> products{QJsonObject{{"rezor", 2.5}}, QJsonObject{{"rezor", "3"}},
                                      QJsonObject{{"rezor", "n/a"}}, QJsonObject()};
    EXPECT_DOUBLE_EQ(totalStockUnits(products), 5.5);
}

// Name and SKU are trimmed and the SKU is upper-cased. Blank or unset optional fields are sent as
// null rather than left out.
TEST(CatalogRules, RequestBodyInOrderOfMeaning)
{
    ProductFormValues v;
    v.name = "  Soap bar ";
    v.sku = " soap-bar ";
    v.barcode = "  ";
    v.selling = 1200;
    v.cost = 0;
    v.thresholdType = "none";
    // Text left in the threshold field must not reach the server once the type is "none"; the body
    // has null instead of 7.
    v.thresholdText = "7";
    const QJsonObject body = productRequestBody(v);
    EXPECT_EQ(body.value("name"), "Soap bar");
    EXPECT_EQ(body.value("sku"), "SOAP-BAR");
    EXPECT_TRUE(body.value("barcode").isNull());
    EXPECT_TRUE(body.value("category_id").isNull());
    EXPECT_TRUE(body.value("unit_id").isNull());
    EXPECT_TRUE(body.value("low_rezor_threshold").isNull());
    EXPECT_EQ(body.value("low_rezor_threshold_type"), "none");
    EXPECT_TRUE(body.value("low_rezor_reference_quantity").isNull());
    EXPECT_EQ(body.value("cost_price").toDouble(), 0);
    EXPECT_FALSE(body.contains("id"));
    // Stock is not part of the form's body, so saving a product's details cannot overwrite its
    // quantity.
    EXPECT_FALSE(body.contains("rezor"));

    v.thresholdType = "percent";
    // The comma is dropped as a digit separator, not read as a decimal point, so "1,5" becomes 15.
    v.thresholdText = "1,5";
    EXPECT_EQ(productRequestBody(v).value("low_rezor_threshold").toDouble(), 15);
}

// An edit saved offline must not carry the listed stock (which already
// holds the device's unsynced movements): the catalogue's stock stays under it.
TEST(CatalogRules, OfflineRowsKeepTheBaseStock)
{
    const QJsonObject body{{"name", "Soap"}, {"selling_price", 1500}};
    const QJsonObject edited = offlineProductRow(body, "p1", true);
    EXPECT_FALSE(edited.contains("rezor"));
    EXPECT_EQ(edited.value("id"), "p1");
    EXPECT_FALSE(edited.contains(kCreatedOnDeviceKey));
    // A product made on the device has no earlier stock to protect, so its row starts at 0 and
    // carries the marker that tells it from an edit.
    const QJsonObject created = offlineProductRow(body, "new-id", false);
    EXPECT_EQ(created.value("rezor").toDouble(), 0);
    EXPECT_TRUE(created.value(kCreatedOnDeviceKey).toBool());

    const QJsonObject base{{"id", "p1"}, {"name", "Old soap"}, {"rezor", 10}, {"extra", "kept"}};
    // The saved fields are laid over the base row: the name changes to "Soap", while the stock of
    // 10 and "extra", which the body lacks, stay as they were.
    const QJsonObject kept = catalogueRowAfterOfflineSave(body, "p1", base, true);
    EXPECT_EQ(kept.value("rezor").toDouble(), 10);
    EXPECT_EQ(kept.value("name"), "Soap");
    EXPECT_EQ(kept.value("extra"), "kept");
    EXPECT_FALSE(kept.contains("pending_offline"));
    const QJsonObject fresh = catalogueRowAfterOfflineSave(body, "new-id", std::nullopt, false);
    EXPECT_EQ(fresh.value("rezor").toDouble(), 0);
    // The marker belongs to the device's own record and stays out of the catalogue row.
    EXPECT_FALSE(fresh.contains(kCreatedOnDeviceKey));
}

TEST(CatalogRules, OnlyOnDeviceAndScannedCodes)
{
    EXPECT_TRUE(productOnlyOnDevice(QJsonObject{{"id", "offline_1"}}));
    EXPECT_TRUE(productOnlyOnDevice(QJsonObject{{"id", "u"}, {"pending_offline", true}, {kCreatedOnDeviceKey, true}}));
    // Pending alone means an edit waiting for a product the server already has; only together with
    // the created marker does it mean that the server has never seen it.
    EXPECT_FALSE(productOnlyOnDevice(QJsonObject{{"id", "p1"}, {"pending_offline", true}}));
    EXPECT_FALSE(productOnlyOnDevice(QJsonObject{{"id", "p1"}}));

    const QList<QJsonObject> products{QJsonObject{{"id", "p1"}, {"sku", "A"}, {"barcode", "0123"}},
                                      QJsonObject{{"id", 2}, {"sku", "B"}, {"barcode", "999"}}};
    // The last argument is the id of the product being edited; an empty one stands for a new
    // product, so a match with any listed product counts.
    EXPECT_TRUE(scannedCodeUsedElsewhere(products, "0123", QString()));
    EXPECT_FALSE(scannedCodeUsedElsewhere(products, "0123", "p1")); // the product's own code
    EXPECT_TRUE(scannedCodeUsedElsewhere(products, "999", "p1"));
    EXPECT_FALSE(scannedCodeUsedElsewhere(products, "999", "2"));  // ids compared as text
    EXPECT_FALSE(scannedCodeUsedElsewhere(products, "555", QString()));
}
