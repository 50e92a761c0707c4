// The rules of the rental payments page: how a payment reads in the list,
// which tenancies can be paid, what picking a tenancy does to the payment
// type, and the body a payment sends.

#include "features/accommodation/AccommodationPaymentRules.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Passed to both list functions below. The expected wording, such as "Security deposit", is the
// English one, so changing this breaks those comparisons.
const QString kEn = QStringLiteral("en");

} // namespace

TEST(AccommodationPaymentRules, TheLineNamesTheKindTheDateAndTheMethodInWords)
{
    struct Case {
        // A QJsonValue rather than a QString, so that a row can also hold null to mean that the
        // payment has no type.
        QJsonValue type;
        QString method;
        QString line;
    };
    const Case cases[] = {
        {"deposit", "cash", "Security deposit • 2025-06-03 • Cash"},
        // Written as the contract card writes the same payment.
        {"rent", "mobile_money:M-Pesa", "Rent payment • 2025-06-03 • Mobile Money · M-Pesa"},
        {"advance", "bank:CRDB", "Rent payment • 2025-06-03 • Bank · CRDB"}, // any other type is rent
        {QJsonValue(), "cash", "Rent payment • 2025-06-03 • Cash"},         // a missing type too
    };
    for (const Case &c : cases) {
        QJsonObject payment{{"payment_date", "2025-06-03"}, {"method", c.method}};
        // The null row leaves the key out altogether, so it checks a payment with no payment_type
        // rather than one set to null.
        if (!c.type.isUndefined() && !c.type.isNull())
            payment.insert("payment_type", c.type);
        EXPECT_EQ(paymentListLine(payment, kEn), c.line) << c.line.toStdString();
    }
}

TEST(AccommodationPaymentRules, TheTileShowsTheNoteOnItsOwnLineTheAmountAndReverse)
{
    const QJsonObject noted{{"id", "pay1"},          {"occupant_name", "Asha"}, {"payment_type", "rent"},
                            {"payment_date", "2025-06-03"}, {"method", "cash"}, {"amount", 250000},
                            {"note", "  June, paid at the gate "}};
    const RecordTile tile = paymentListTile(noted, "TZS", kEn);
    EXPECT_EQ(tile.title, "Asha");
    EXPECT_EQ(tile.subtitle, "Rent payment • 2025-06-03 • Cash");
    // Stops the test here if the list is empty, since calling first() on an empty list is not
    // allowed.
    ASSERT_EQ(tile.lines.size(), 1);
    // The note reaches the tile with its outer spaces intact; trimming it would fail here.
    EXPECT_EQ(tile.lines.first().text, "  June, paid at the gate ");
    // The payment carries no currency, so "TZS" comes from the argument, and 250000 gains its
    // thousands separator.
    EXPECT_EQ(tile.trailing, "TZS 250,000");
    EXPECT_EQ(tile.button.label, "Reverse");
    EXPECT_FALSE(tile.pending);

    // Starts from the same payment, so only the absent note and the pending flag can explain a
    // different tile.
    QJsonObject plain = noted;
    plain.remove("note");
    plain.insert("pending_offline", true);
    const RecordTile bare = paymentListTile(plain, "TZS", kEn);
    EXPECT_TRUE(bare.lines.isEmpty());
    EXPECT_TRUE(bare.pending);
    EXPECT_EQ(bare.button.label, "Reverse"); // offered on every row; the page refuses it for a pending one
}

TEST(AccommodationPaymentRules, OnlyRentalTenanciesCanBePaidInTheirOrder)
{
    const QList<QJsonObject> contracts = {
        QJsonObject{{"id", "c1"}, {"mode", "rental"}}, QJsonObject{{"id", "c2"}, {"mode", "hotel"}},
        QJsonObject{{"id", "c3"}}, QJsonObject{{"id", "c4"}, {"mode", "rental"}}};
    // c3 has no mode and is dropped just as the hotel contract c2 is, which leaves c1 and then c4.
    const QList<QJsonObject> rentals = rentalTenancies(contracts);
    ASSERT_EQ(rentals.size(), 2);
    EXPECT_EQ(rentals[0].value("id").toString(), "c1");
    EXPECT_EQ(rentals[1].value("id").toString(), "c4");
}

TEST(AccommodationPaymentRules, PickingATenancyWithoutDepositSwitchesBackToRent)
{
    struct Case {
        QString current;
        QJsonValue deposit;
        bool takesDeposit;
        QString after;
    };
    // The deposit may be a number or numeric text: "150000" counts, while 0, "abc" and a missing
    // value do not. The last row shows that a tenancy with a deposit leaves a chosen "rent" alone.
    const Case cases[] = {
        {"deposit", 0, false, "rent"},          {"deposit", QJsonValue(), false, "rent"},
        {"deposit", "abc", false, "rent"},      {"deposit", "150000", true, "deposit"},
        {"deposit", 500, true, "deposit"},      {"rent", 500, true, "rent"},
    };
    for (const Case &c : cases) {
        QJsonObject tenancy{{"id", "c1"}};
        if (!c.deposit.isNull())
            tenancy.insert("deposit", c.deposit);
        // Names the failing row by its deposit; the row without one prints an empty label, and
        // both 500 rows print the same.
        const std::string label = c.deposit.toVariant().toString().toStdString();
        EXPECT_EQ(tenancyTakesDeposit(tenancy), c.takesDeposit) << label;
        EXPECT_EQ(paymentTypeAfterPick(c.current, tenancy), c.after) << label;
    }
}

TEST(AccommodationPaymentRules, ThePaymentSendsItsNoteAndFirstMonthButNeverAnExtension)
{
    struct Case {
        QString type;
        QString note;
    };
    // An empty note is still sent as "", and a padded one goes out untrimmed.
    for (const Case &c : {Case{"rent", ""}, Case{"deposit", "  key money "}}) {
        PaymentEntry entry;
        // Text with a separator, which the body must carry as the number 250000.
        entry.amountText = "250,000";
        entry.category = "mobile_money";
        entry.provider = "M-Pesa";
        entry.paymentType = c.type;
        entry.paymentDate = QDate(2025, 6, 3);
        entry.firstRentMonth = QDate(2025, 7, 1);
        const QJsonObject body = tenancyPaymentBody(QJsonValue("c1"), entry, c.note);
        // Compares the whole object, so an additional key fails the test as surely as a missing
        // one; key order does not matter. The parentheses around the expected object keep its
        // commas from splitting the macro's arguments.
        EXPECT_EQ(body, (QJsonObject{{"contract_id", "c1"},
                                     {"amount", 250000},
                                     {"payment_date", "2025-06-03"},
                                     {"method", "mobile_money:M-Pesa"},
                                     {"note", c.note},
                                     {"payment_type", c.type},
                                     {"rent_start_month", "2025-07-01"}}))
            << c.type.toStdString();
    }
}
