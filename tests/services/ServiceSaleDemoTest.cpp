// Selling a service against the demo server through the real HTTP client:
// the owner of the demo salon sells a facial part paid to a saved customer;
// the receipt is listed with the documents, the unpaid rest is the
// customer's debt, and the overview counts the sale.

#include "features/services/ServiceBusinessDashboard.h"
#include "features/services/ServiceSalesHub.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "ui/PickerSheet.h"
#include "ui/RecordList.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kSalon = QStringLiteral("b_demo_salon");

struct SalonOwner {
    SalonOwner() : demo(server, DemoSignInOptions{.businessId = kSalon}) { signedIn = demo.signedIn; }

    QJsonValue get(const QString &path, const QueryParams &query = {})
    {
        return await(app.state->api().get(path, query)).data;
    }

    DemoApiServer server;
    DemoSignIn demo;
    TestApp &app = demo.app;
    bool signedIn = false;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
};

// The debts of an answer to GET /api/v1/debts: a list, or an object holding one under "debts".
QJsonArray debtRows(const QJsonValue &answer)
{
    return answer.isArray() ? answer.toArray() : answer.toObject().value("debts").toArray();
}

} // namespace

TEST(ServiceSaleDemo, ASalePartPaidToASavedCustomerLeavesAReceiptAndTheirDebt)
{
    SalonOwner s;
    ASSERT_TRUE(s.signedIn);
    auto *hub = new ServiceSalesHub(*s.app.state);
    s.window.layout()->addWidget(hub);
    ASSERT_TRUE(waitUntil([&] { return hub->model()->rows().size() == 4; }));
    const int facial = hub->model()->rowOfId("so_seed_facial");
    ASSERT_GE(facial, 0);
    const QRect cell = hub->listView()->visualRect(hub->model()->index(facial));
    QTest::mouseClick(hub->listView()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(waitUntil([&] { return hub->saleForm() != nullptr; }));

    auto *paid = hub->saleForm()->findChild<QLineEdit *>("serviceSaleAmountPaid");
    paid->selectAll();
    QTest::keyClick(paid, Qt::Key_Backspace);
    QTest::keyClicks(paid, "10000");
    QTest::mouseClick(hub->saleForm()->findChild<QPushButton *>("serviceSaleCustomerRow"), Qt::LeftButton);
    PickerSheet *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = s.window.findChild<PickerSheet *>("serviceCustomerPicker")) != nullptr; }));
    picker->choose("0"); // Neema Mwakyusa
    auto *complete = hub->saleForm()->window()->findChild<QPushButton *>("dialogConfirmButton");
    ASSERT_TRUE(waitUntil([&] { return complete->isEnabled(); }));
    QTest::mouseClick(complete, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.snacks->currentText().startsWith("Sale saved."); }))
        << s.snacks->currentText().toStdString();
    const QString shown = s.snacks->currentText();
    const qsizetype at = shown.indexOf("RCT-");
    ASSERT_GE(at, 0) << shown.toStdString();
    const QString receipt = shown.mid(at, shown.indexOf(' ', at) - at);

    bool listed = false;
    for (const QJsonValue &document : s.get("/api/v1/documents").toArray())
        listed = listed || document.toObject().value("document_number").toString() == receipt;
    EXPECT_TRUE(listed) << receipt.toStdString();

    QJsonObject debt;
    for (const QJsonValue &row : debtRows(s.get("/api/v1/debts"))) {
        if (row.toObject().value("customer_id") == "c_salon_1")
            debt = row.toObject();
    }
    ASSERT_FALSE(debt.isEmpty());
    EXPECT_EQ(debt.value("customer_name"), "Neema Mwakyusa");
    EXPECT_EQ(valueNumber(debt.value("amount")), 35000);
    EXPECT_EQ(valueNumber(debt.value("amount_paid")), 10000);
    EXPECT_EQ(valueNumber(debt.value("balance")), 25000);
    // 7 days after 6 March 2024 on the test's clock.
    EXPECT_EQ(debt.value("due_date"), "2024-03-13");

    // The overview of today counts the sale and lists the day's appointments in order.
    auto *overview = new ServiceBusinessDashboard(*s.app.state, "salon_unisex");
    s.window.layout()->addWidget(overview);
    ASSERT_TRUE(waitUntil([&] { return overview->view() == ShellPage::View::Content; }));
    const QJsonObject day = s.get("/api/v1/services/dashboard", {{"period", "day"}}).toObject();
    EXPECT_EQ(valueNumber(day.value("service_revenue_total")), 35000);
    EXPECT_EQ(day.value("appointments_total"), 3);
    EXPECT_EQ(day.value("completed_total"), 1);
    QStringList customers;
    for (int i = 0; i < overview->scheduleModel()->rowCount(); ++i)
        customers << overview->scheduleModel()->tileAt(i).title;
    EXPECT_EQ(customers, (QStringList{"Neema Mwakyusa", "Zawadi Kimaro", "Rehema Said"}));
}
