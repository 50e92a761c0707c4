// The owner's road through a large shop: the reports page against the demo
// server through the real HTTP client, with 10,000 sales and 2,000 products
// more in the shop's records. The page opens and its figures agree with the
// records: the month's sales grow by exactly what the sales add, and the stock
// valuation is the sum over every product, each product a row of its table.

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/ReportPeriod.h"
#include "core/TextLookup.h"
#include "features/reports/ReportsScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "server/DemoCollections.h"
#include "server/DemoStore.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "ui/ReportTable.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// This file's own namespace: an area's files are compiled together in batches,
// where helpers of one name in two files would clash.
namespace kivo::test::large_reports {

namespace {

const QString kShop = QString::fromLatin1(kDemoBusinessId);

struct Added {
    double sales = 0;
    double stockAtCost = 0;
};

// 2,000 products (stock 1 to 50 at costs 100 to 460) and 10,000 sales of
// them in this month's days.
Added addLargeRecords(DemoApiServer &server)
{
    Added added;
    server.withStore([&added](demo::DemoStore &store) {
        std::vector<QJsonObject> &products = store.records(kShop, demo::kProducts);
        for (int i = 0; i < 2000; ++i) {
            const double stock = 1 + i % 50;
            const double cost = 100 + (i % 37) * 10;
            products.push_back(QJsonObject{{"id", QStringLiteral("p_bulk_%1").arg(i)},
                                           {"name", QStringLiteral("Bulk item %1").arg(i, 4, 10, QLatin1Char('0'))},
                                           {"sku", QStringLiteral("BULK-%1").arg(i)},
                                           {"rezor", stock},
                                           {"cost_price", cost},
                                           {"selling_price", cost * 1.5},
                                           {"low_rezor_threshold_type", "none"}});
            added.stockAtCost += stock * cost;
        }
        std::vector<QJsonObject> &sales = store.records(kShop, demo::kSales);
        // From 2 March, 00:00 UTC, one every 30 seconds: within 1 to 6 March in any zone.
        const QDateTime first(QDate(2024, 3, 2), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 10000; ++i) {
            const int quantity = 1 + i % 3;
            const double price = 150 + (i % 37) * 15;
            sales.push_back(QJsonObject{
                {"id", QStringLiteral("s_bulk_%1").arg(i)},
                {"created_at", first.addSecs(qint64(i) * 30).toString(Qt::ISODate)},
                {"status", "completed"},
                {"payment_method", i % 2 == 0 ? "cash" : "mobile_money"},
                {"recorded_by_user_id", kDemoOwnerUserId},
                {"total", quantity * price},
                {"items", QJsonArray{QJsonObject{{"product_id", QStringLiteral("p_bulk_%1").arg(i % 2000)},
                                                 {"quantity", quantity},
                                                 {"unit_price", price}}}}});
            added.sales += quantity * price;
        }
    });
    return added;
}

QJsonObject monthReport(DemoSignIn &device)
{
    // The month as the page asks for it: in the device's zone.
    const QueryParams query{{"period", "month"}, {"utc_offset_minutes", QString::number(device.state().clock().utcOffsetMinutes())}};
    return await(device.state().api().get(QStringLiteral("/api/v1/reports/performance"), query)).data.toObject();
}

// The figure of the page's report line with that label.
QString lineValue(const QWidget &page, const QString &label)
{
    for (const QWidget *line : page.findChildren<QWidget *>("reportLine")) {
        const auto *name = line->findChild<QLabel *>("reportLineLabel");
        const auto *value = line->findChild<QLabel *>("reportLineValue");
        if (name && value && name->text() == label)
            return value->text();
    }
    return QString();
}

} // namespace

TEST(ReportsLargeDemo, TheMonthOfALargeShopOpensAndAgreesWithTheRecords)
{
    DemoApiServer server(kDemoServerNow);
    DemoSignIn device(server);
    ASSERT_TRUE(device.signedIn) << device.signInError.toStdString();
    device.state().currencyProvider.setForBusiness(QStringLiteral("TZS"), kShop);
    const QJsonObject before = monthReport(device);
    const double salesBefore = before.value("summary").toObject().value("sales").toDouble();
    const int countBefore = before.value("summary").toObject().value("sales_count").toInt();
    const double stockBefore = before.value("inventory").toObject().value("cost_value").toDouble();
    const int productsBefore = int(before.value("inventory_items").toArray().size());
    ASSERT_GT(productsBefore, 0);
    const Added added = addLargeRecords(server);

    auto *page = device.show(new ReportsScreen(device.state()));
    int loads = 0;
    QObject::connect(page, &ShellPage::loadFinished, &device.window, [&loads] { ++loads; });
    ASSERT_TRUE(waitUntil([&] { return loads == 1; }));
    ASSERT_EQ(page->view(), ShellPage::View::Content) << page->failureText().toStdString();
    const QJsonObject summary = page->report().value("summary").toObject();
    EXPECT_EQ(summary.value("sales_count").toInt(), countBefore + 10000);

    const auto *sales = device.window.findChild<QLabel *>("reportsSalesValue");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->text(), reportMoney("TZS", salesBefore + added.sales));
    const QString stockValue = reportMoney("TZS", stockBefore + added.stockAtCost);
    EXPECT_EQ(lineValue(*page, kivo::tr(device.state(), "rezor_value_at_cost")), stockValue);

    // The stock report: every product a row, the grand total their sum.
    QTest::mouseClick(device.window.findChild<QAbstractButton *>("reportChoice_inventory"), Qt::LeftButton);
    ReportTableView *table = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (table = device.window.findChild<ReportTableView *>("inventoryValuationTable")) != nullptr; }));
    EXPECT_EQ(table->model()->rowCount(), productsBefore + 2000);
    const auto *grand = device.window.findChild<QLabel *>("inventoryGrandValue");
    ASSERT_NE(grand, nullptr);
    EXPECT_EQ(grand->text(), stockValue);
}

} // namespace kivo::test::large_reports
