/*
 * Checks which tip belongs to a menu label and how the banner shows it. A label, with or without a
 * business type, leads to a text key or to nothing; the key is then turned into a sentence. The
 * banner repeats that lookup when its label or its business type changes, and shrinks to zero
 * height when there is no tip.
 */
#include "core/ModuleTips.h"
#include "core/TextLookup.h"
#include "ui/ModuleTipBanner.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace kivo;

TEST(ModuleTips, TipOfMenuLabel)
{
    const QString stockTip = "Tip: add stock when goods arrive. Selling reduces stock automatically.";
    // Labels are trimmed and compared without regard to case, and the stock tip is also found by
    // either spelling of its key. The match is on the whole label: "stock" has a tip, "Stocks" has
    // none.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"  Revaz ", stockTip},
        {"REVAZ", stockTip},
        {"rezor", stockTip},
        {"stock", stockTip},
        {"Stocks", std::nullopt},
        {"Users", std::nullopt},
        {"More", std::nullopt},
        {"Branches", std::nullopt},
        {"Operations", std::nullopt},
        {"", std::nullopt},
        {"Sell / collect", QString("Tip: record sales and payments here. Use More for the full guide.")},
        {"Property Expenditure", QString("Tip: record rent, salaries, transport and other costs here.")},
        {"Services", QString("Tip: add your services or products here first \u2014 they appear on Sell.")},
        {"fleet & trips", QString("Tip: add vehicles and trips first, then record collections.")},
        {"Transactions", QString("Tip: record repayments, fees and other money activity here.")},
        {"Overview", QString("Tip: start here for today's summary. Open More for the full guide.")},
    };
    for (const auto &[label, tip] : cases)
        EXPECT_EQ(moduleTipFor(label), tip) << label.toStdString();
}

TEST(ModuleTips, BannerFollowsTheLabel)
{
    QWidget host;
    // The banner is declared after its parent, so it is destroyed first and leaves the parent's
    // child list. In the other order the parent would try to delete an object on the stack.
    ModuleTipBanner banner("Users", &host);
    EXPECT_EQ(banner.tipText(), "");
    EXPECT_EQ(banner.maximumHeight(), 0); // takes no space

    banner.setLabel("Setup");
    EXPECT_EQ(banner.tipText(), "Tip: rename the business, set currency, order menus and other defaults here.");
    EXPECT_GT(banner.maximumHeight(), 0);
    EXPECT_FALSE(banner.findChild<QLabel *>("moduleTipText")->isHidden());

    // Going from a tip back to none must give the space back, not just clear the words.
    banner.setLabel("Stocks");
    EXPECT_EQ(banner.maximumHeight(), 0);
}

// A tip speaks of the business's own family: no lender's repayments for a
// church, no rent for a hotel, no customers for a mosque.
TEST(ModuleTips, TipsSpeakOfTheBusinessesOwnFamily)
{
    struct Case {
        // Plain C strings, so that the failure messages can print them without a conversion.
        const char *label;
        const char *type;
        QString text;
    };
    // The type changes the wording for Transactions, from offerings to repayments, but Sell reads
    // the same for a church as it does with no type. The rows for custom and personal_finance keep
    // two neutral texts apart.
    const Case cases[] = {
        {"Transactions", "church", "Tip: record offerings, contributions and spending here."},
        {"Transactions", "mosque", "Tip: record offerings, contributions and spending here."},
        {"Transactions", "personal_finance", "Tip: record what you earn and what you spend here."},
        {"Transactions", "custom", "Tip: record money coming in and going out here."},
        {"Transactions", "microfinance", "Tip: record repayments, fees and other money activity here."},
        {"Collections", "sacco", "Tip: record repayments, fees and other money activity here."},
        {"Bookings", "hotel", "Tip: book guests into rooms and record their payments."},
        {"Tenancies", "rental_property", "Tip: create tenancy agreements and record rent payments."},
        {"Documents", "church", "Tip: create receipts and statements for members and givers."},
        {"Documents", "retail_shop", "Tip: create invoices, receipts and statements for customers."},
        {"Sell", "church", "Tip: record sales and payments here. Use More for the full guide."},
    };
    for (const Case &c : cases) {
        const std::optional<QString> key = moduleTipKeyFor(c.label, c.type);
        ASSERT_TRUE(key.has_value()) << c.label;
        // The lookup gives a key and not a sentence, so the English text is fetched here to
        // compare the wording.
        EXPECT_EQ(kivo::tr("en", *key), c.text) << c.label << " / " << c.type;
    }
    // A business type does not create a tip for a menu that has none.
    EXPECT_FALSE(moduleTipKeyFor("Users", "church").has_value());

    QWidget host;
    ModuleTipBanner banner("Transactions", &host);
    // Before a type is set, the banner uses the lender's wording.
    EXPECT_EQ(banner.tipText(), "Tip: record repayments, fees and other money activity here.");
    // The label stays Transactions; setting the type alone must refresh the text.
    banner.setBusinessType("church");
    EXPECT_EQ(banner.tipText(), "Tip: record offerings, contributions and spending here.");
}
