/*
 * Checks the arithmetic and text rules of the point of sale as plain function calls, with no
 * window, database or server. Quantities step within the stock, the cart combines them with
 * product records found by id, and the result is a total and the lines of a sale. Sale figures are
 * worked out from a subtotal and the amounts as typed, and the same figures then feed both the
 * payload and the decision whether the sale may be confirmed. Most tests run a table of cases and
 * print the case's input on failure, so a new rule is usually one more row.
 */
#include "features/pos/PosRules.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Price and stock are taken as raw JSON values so that a test can also hand in a text or a null,
// as a record may hold.
QJsonObject ruleProduct(const QString &id, const QString &name, const QJsonValue &price, const QJsonValue &stock,
                    const QString &barcode = {}, const QString &sku = {})
{
    return QJsonObject{{"id", id}, {"name", name}, {"selling_price", price}, {"rezor", stock},
                       {"barcode", barcode}, {"sku", sku}};
}

QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &row : rows)
        ids.append(posProductId(row));
    return ids;
}

} // namespace

TEST(PosRules, PlusNeverGoesBeyondTheStock)
{
    struct Case {
        double current, stock;
        // Empty means that the tap is refused, which is different from a step that leads to a
        // quantity.
        std::optional<double> next;
    };
    const Case cases[] = {
        {0, 3, 1}, {2, 3, 3}, {3, 3, std::nullopt},   // three taps, then refused
        {2, 2.5, 2.5}, {2.5, 2.5, std::nullopt},       // a part unit left: up to the stock, never 3
        {0, 0, std::nullopt}, {0, -1, std::nullopt},   // out of stock
        {0, 0.4, 0.4},
    };
    for (const Case &c : cases) {
        // At 2 of 2.5 a full step would reach 3, so the result is cut to 2.5; at 2.5 nothing is
        // left and the next tap is refused.
        EXPECT_EQ(quantityAfterPlus(c.current, c.stock), c.next) << c.current << " of " << c.stock;
        // The button's state and the step must agree, or an enabled plus would do nothing.
        EXPECT_EQ(plusEnabled(c.current, c.stock), c.next.has_value()) << c.current << " of " << c.stock;
    }
}

TEST(PosRules, MinusDropsToZeroFromOneOrLess)
{
    // Minus takes off one whole unit and stops at 0: 1.5 gives 0.5, and 0.5 gives 0 rather than
    // -0.5.
    const std::pair<double, double> cases[] = {{2.5, 1.5}, {1.5, 0.5}, {0.5, 0}, {1, 0}, {3, 2}};
    for (const auto &[current, next] : cases)
        EXPECT_EQ(quantityAfterMinus(current), next) << current;
}

TEST(PosRules, CartKeepsTheOrderOfFirstAdditionAndTotals)
{
    QHash<QString, QJsonObject> byId{{"a", ruleProduct("a", "A", 5000, 10)}, {"b", ruleProduct("b", "B", "1,200", 10)},
                                     {"c", ruleProduct("c", "C", QJsonValue::Null, 10)}};
    PosCart cart;
    cart.set("b", 1);
    cart.set("a", 1.5);
    cart.set("c", 2);
    cart.set("b", 2); // an update keeps its place
    cart.set("x", 1); // a product not known counts 0
    EXPECT_EQ(cartLineIds(cart), (QStringList{"b", "a", "c", "x"}));
    // The count adds all lines, 2 + 1.5 + 2 + 1 = 6.5, the unknown product included. The total
    // below comes from one line alone, 1.5 x 5,000 = 7,500, because the text price, the null price
    // and the unknown product each count 0.
    EXPECT_DOUBLE_EQ(cartItemCount(cart), 6.5);
    // "1,200" is not a number as the record holds it: 0, as the Part reads it.
    EXPECT_DOUBLE_EQ(cartTotal(cart, byId), 7500);
    // Setting 0 takes the line out instead of keeping an empty one, and the others hold their
    // order.
    cart.set("c", 0);
    EXPECT_EQ(cartLineIds(cart), (QStringList{"b", "a", "x"}));
    const std::vector<SaleLine> lines = saleLines(cart, byId);
    // The unknown product still makes a sale line; it is not dropped for lack of a record.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].toJson(), (QJsonObject{{"product_id", "a"}, {"quantity", 1.5}, {"unit_price", 5000}}));
}

TEST(PosRules, CountTexts)
{
    EXPECT_EQ(posQuantityText(2), "2");
    EXPECT_EQ(posQuantityText(2.5), "2.5");
    EXPECT_EQ(posPlainAmountText(1500), "1,500");
    EXPECT_EQ(posPlainAmountText(10000.004), "10,000");
    EXPECT_EQ(posPlainAmountText(12.5), "12.5");
    // The heading counts whole units only: 1.5 shows as 1, and less than one shows nothing. The
    // count text further down keeps the fraction.
    EXPECT_EQ(cartHeadingCount(1.5), "1");
    EXPECT_EQ(cartHeadingCount(0.5), "");
    EXPECT_EQ(cartHeadingCount(1234), "1,234");
    EXPECT_EQ(posCountText(1.5), "1.5");
    // The singular is for exactly 1; 0.5 takes the plural as well.
    const std::pair<double, const char *> texts[] = {{1, "Review 1 item \u2022 TZS 5"},
                                                     {2, "Review 2 items \u2022 TZS 5"},
                                                     {0.5, "Review 0.5 items \u2022 TZS 5"},
                                                     {1.5, "Review 1.5 items \u2022 TZS 5"}};
    for (const auto &[count, text] : texts)
        EXPECT_EQ(reviewButtonText("en", count, "TZS 5"), QString::fromUtf8(text)) << count;
}

TEST(PosRules, SearchMatchesTextsAndCodes)
{
    const QList<QJsonObject> whole{ruleProduct("p1", "Sugar 1 kg", 3500, 4, "6201234500011", "SUG-1KG"),
                                   ruleProduct("p2", "Bar soap", 1200, 0, "0 6201234-500042", "SOAP"),
                                   ruleProduct("p3", "Rice", 17000, 2, "", "RICE-5")};
    // The index is filled once and asked many times, while the plain filter gets the list on each
    // call. Both must give the same rows in the same order.
    ProductSearchIndex index;
    index.reset(whole);
    struct Case {
        const char *query;
        QStringList ids;
    };
    const Case cases[] = {
        {"", {"p1", "p2", "p3"}},
        {"  SUGAR ", {"p1"}},
        {"sug-1", {"p1"}},
        {"p3", {"p3"}},
        {"06201234500011", {"p1"}},         // one leading zero more than the barcode
        {"6201234500042", {"p2"}},          // the barcode's digits without separators and its zero
        {"\u200B6201234500011", {"p1"}},   // an invisible mark before the code
        {"999", {}},
        {"xyz", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(idsOf(index.filter(QString::fromUtf8(c.query))), c.ids) << c.query;
        EXPECT_EQ(idsOf(filterProducts(whole, QString::fromUtf8(c.query))), c.ids) << c.query;
    }
}

TEST(PosRules, BestSellersComeFirstInListOrder)
{
    const QList<QJsonObject> list{ruleProduct("a", "A", 1, 1), ruleProduct("b", "B", 1, 1), ruleProduct("c", "C", 1, 1),
                                  ruleProduct("d", "D", 1, 1)};
    // The second list only says which products are best sellers. It names d before b, yet b comes
    // first because the order is that of the first list.
    EXPECT_EQ(idsOf(orderBestSellersFirst(list, {ruleProduct("d", "D", 1, 1), ruleProduct("b", "B", 1, 1)})),
              (QStringList{"b", "d", "a", "c"}));
    EXPECT_EQ(idsOf(orderBestSellersFirst(list, {})), (QStringList{"a", "b", "c", "d"}));
}

TEST(PosRules, SaleFigures)
{
    struct Case {
        double subtotal;
        const char *discount, *received, *category;
        double due, paid, change, remaining;
        bool tooLarge, credit;
    };
    // Paid is capped at what is due and the rest is change: 12,000 received on 10,000 gives 10,000
    // paid and 2,000 back. A sale is on credit when something remains or when credit is chosen,
    // even if paid in full. A discount above the subtotal brings the due amount to 0, not below,
    // and sets its flag. Empty texts count as 0.
    const Case cases[] = {
        {10000, "0", "10000", "cash", 10000, 10000, 0, 0, false, false},
        {10000, "0", "12,000", "cash", 10000, 10000, 2000, 0, false, false},
        {10000, "0", "4000", "cash", 10000, 4000, 0, 6000, false, true},       // part paid: credit
        {10000, "0", "10000", "credit", 10000, 10000, 0, 0, false, true},      // credit chosen, paid in full
        {10000, "12000", "0", "cash", 0, 0, 0, 0, true, false},                // discount above subtotal
        {10000, "1,500.50", "8499.5", "mobile_money", 8499.5, 8499.5, 0, 0, false, false},
        {10000, "", "", "cash", 10000, 0, 0, 10000, false, true},
    };
    for (const Case &c : cases) {
        const SaleFigures f = saleFigures(c.subtotal, c.discount, c.received, c.category);
        EXPECT_DOUBLE_EQ(f.due, c.due) << c.discount << " " << c.received;
        EXPECT_DOUBLE_EQ(f.paid, c.paid) << c.received;
        EXPECT_DOUBLE_EQ(f.change, c.change) << c.received;
        EXPECT_DOUBLE_EQ(f.remaining, c.remaining) << c.received;
        EXPECT_EQ(f.discountTooLarge, c.tooLarge) << c.discount;
        EXPECT_EQ(f.creditSale, c.credit) << c.received << " " << c.category;
    }
}

TEST(PosRules, AmountReceivedFollowsWhatIsDueUntilTyped)
{
    struct Case {
        const char *received;
        bool typed;
        const char *category;
        double due;
        QString expected;
    };
    // An amount that was not typed follows the sum due, except on credit, where it stays 0. A
    // typed amount is kept whether it is below or above the sum.
    const Case cases[] = {
        {"10,000", false, "cash", 15000, "15,000"},    // the sale grew
        {"10,000", false, "mobile_money", 4500.5, "4,500.5"},
        {"0", false, "cash", 8000, "8,000"},           // was never filled
        {"4,000", true, "cash", 15000, "4,000"},       // the cashier's own amount
        {"20,000", true, "cash", 15000, "20,000"},
        {"0", false, "credit", 15000, "0"},            // a credit sale pays nothing now
        {"3,000", true, "credit", 15000, "3,000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(receivedAmountText(c.received, c.typed, c.category, c.due), c.expected)
            << c.received << " " << c.typed << " " << c.category;
}

TEST(PosRules, SalePayloadCarriesWhatTheServerReads)
{
    const std::vector<SaleLine> lines{{"p1", 2, 5000}};
    SaleInputs in;
    in.customerName = "  Mama Neema ";
    // A phone of blanks only goes out as null, while the name above is sent trimmed.
    in.customerPhone = " ";
    in.customerTaxNumber = "TIN-1";
    // The date and the note are set for every case but expected only in the credit one, so a paid
    // sale must leave them out.
    in.promisedDate = QDate(2024, 4, 5);
    in.creditNote = "Call Friday";

    struct Case {
        const char *name;
        const char *received, *category;
        std::optional<QString> provider, customerId;
        QJsonObject expected;
    };
    const QJsonArray items{QJsonObject{{"product_id", "p1"}, {"quantity", 2}, {"unit_price", 5000}}};
    // A provider is ignored for cash. For mobile money it is trimmed first and then cut to 14
    // characters, so "Airtel Money T" remains. With change given, the amount paid stays at 10,000
    // and the amount received says 12,000.
    const Case cases[] = {
        {"cash paid in full", "10000", "cash", QString("M-Pesa"), std::nullopt,
         QJsonObject{{"items", items}, {"discount", 0}, {"payment_method", "cash"}, {"customer_name", "Mama Neema"},
                     {"customer_phone", QJsonValue::Null}, {"customer_tax_number", "TIN-1"}, {"amount_paid", 10000},
                     {"amount_received", 10000}, {"device_id", "dev-1"}}},
        {"change given", "12000", "cash", std::nullopt, std::nullopt,
         QJsonObject{{"items", items}, {"discount", 0}, {"payment_method", "cash"}, {"customer_name", "Mama Neema"},
                     {"customer_phone", QJsonValue::Null}, {"customer_tax_number", "TIN-1"}, {"amount_paid", 10000},
                     {"amount_received", 12000}, {"device_id", "dev-1"}}},
        {"provider cut to 14", "10000", "mobile_money", QString("  Airtel Money Tanzania "), std::nullopt,
         QJsonObject{{"items", items}, {"discount", 0}, {"payment_method", "mobile_money:Airtel Money T"},
                     {"customer_name", "Mama Neema"}, {"customer_phone", QJsonValue::Null},
                     {"customer_tax_number", "TIN-1"}, {"amount_paid", 10000}, {"amount_received", 10000},
                     {"device_id", "dev-1"}}},
        {"part paid becomes credit", "4000", "cash", std::nullopt, QString("c_amina"),
         QJsonObject{{"items", items}, {"discount", 0}, {"payment_method", "credit"}, {"customer_id", "c_amina"},
                     {"customer_phone", QJsonValue::Null}, {"customer_tax_number", "TIN-1"}, {"amount_paid", 4000},
                     {"amount_received", 4000}, {"device_id", "dev-1"}, {"credit_due_date", "2024-04-05"},
                     {"credit_note", "Call Friday"}}},
    };
    for (const Case &c : cases) {
        SaleInputs inputs = in;
        inputs.category = c.category;
        inputs.provider = c.provider;
        inputs.savedCustomerId = c.customerId;
        // With 4,000 received of 10,000 the figures say credit, and the payload follows them: the
        // method becomes credit although the category is cash, and the saved customer's id
        // replaces the name.
        const SaleFigures figures = saleFigures(10000, "0", c.received, c.category);
        EXPECT_EQ(salePayload(lines, figures, inputs, "dev-1"), c.expected) << c.name;
    }
}

TEST(PosRules, ConfirmNeedsLinesACategoryAndForCreditACustomer)
{
    const SaleFigures cash = saleFigures(100, "0", "100", "cash");
    // Paying 40 of 100 leaves 60 open, so this is a credit sale although the category passed is
    // cash.
    const SaleFigures credit = saleFigures(100, "0", "40", "cash");
    const SaleFigures tooMuch = saleFigures(100, "120", "0", "cash");
    EXPECT_EQ(confirmBlock(true, cash, "cash", std::nullopt), ConfirmBlock::None);
    EXPECT_EQ(confirmBlock(false, cash, "cash", std::nullopt), ConfirmBlock::NoLines);
    EXPECT_EQ(confirmBlock(true, tooMuch, "cash", std::nullopt), ConfirmBlock::DiscountTooLarge);
    EXPECT_EQ(confirmBlock(true, cash, "", std::nullopt), ConfirmBlock::NoCategory);
    // An id of blanks counts as no customer.
    EXPECT_EQ(confirmBlock(true, credit, "cash", QString(" ")), ConfirmBlock::NoSavedCustomer);
    EXPECT_EQ(confirmBlock(true, credit, "cash", QString("c_1")), ConfirmBlock::None);
}

TEST(PosRules, OfflineReceiptNumber)
{
    // The number is made of the date as year, month and day, and the first six characters of the
    // sale's id in capitals: 9f1c2a becomes 9F1C2A.
    EXPECT_EQ(offlineReceiptNumber("9f1c2a7e-1111-4000-8000-000000000000", QDate(2024, 3, 6)), "OFF-20240306-9F1C2A");
}
