// Branches and the lender's report against the demo server through the real
// HTTP client: the owner of "Demo Akiba" adds a branch and edits it; the owner
// of "Demo Mikopo", with nothing kept on the device, opens the report and sees
// the server's own figures.

#include "features/finance/FinanceLocationsScreen.h"
#include "features/finance/FinanceReportsScreen.h"

#include "core/AppState.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "ui/AppForm.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Returns a copy of the first row whose name matches exactly, with case and spaces counting. The
// empty optional lets callers poll it while the list is still loading.
std::optional<QJsonObject> branchNamed(const QList<QJsonObject> &rows, const QString &name)
{
    for (const QJsonObject &row : rows)
        if (row.value("name").toString() == name)
            return row;
    return std::nullopt;
}

AppForm *openForm(QWidget &window)
{
    // The form may appear only after the click or action has returned, so it is polled for. A
    // timeout gives null, and callers must assert on that before they touch a field.
    if (!waitUntil([&] { return window.findChild<AppForm *>("branchForm") != nullptr; }))
        return nullptr;
    return window.findChild<AppForm *>("branchForm");
}

} // namespace

TEST(FinanceReportsDemo, AddsAndEditsABranchThenShowsTheLendersReportFromTheServer)
{
    // One server outlives both sign-ins. The inner block ends the first device's session before
    // the lender signs in.
    DemoApiServer server(kDemoServerNow);
    {
        DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_akiba")});
        ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        auto *page = demo.show(new FinanceLocationsScreen(demo.state()));
        // "Mbezi" comes with the demo records, so seeing it proves that the list has loaded before
        // a branch is added.
        ASSERT_TRUE(waitUntil([&] { return branchNamed(page->branches(), "Mbezi").has_value(); }));

        QTest::mouseClick(demo.window.findChild<QPushButton *>("addBranchButton"), Qt::LeftButton);
        AppForm *form = openForm(demo.window);
        ASSERT_NE(form, nullptr);
        // The padding must be trimmed on the way: the wait below matches "Tegeta" exactly, so a
        // name kept with its spaces would time out.
        form->findChild<QLineEdit *>("branchName")->setText("  Tegeta  ");
        form->findChild<QLineEdit *>("branchCode")->setText("TG");
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return branchNamed(page->branches(), "Tegeta").has_value(); }));
        const QJsonObject added = *branchNamed(page->branches(), "Tegeta");
        EXPECT_EQ(added.value("code").toString(), "TG");
        // The address was never typed. isNull() holds for a JSON null only, so an empty string or
        // a missing key would fail here.
        EXPECT_TRUE(added.value("address").isNull());
        EXPECT_TRUE(added.value("summary").isObject());

        runAction(page, page->editBranch(added));
        form = openForm(demo.window);
        ASSERT_NE(form, nullptr);
        // Only the manager is typed. The code checked afterwards must therefore have survived the
        // edit.
        form->findChild<QLineEdit *>("branchManager")->setText("Halima Said");
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        // Each poll looks the row up again and accepts its absence, since the list may be
        // reloading.
        ASSERT_TRUE(waitUntil([&] {
            const auto edited = branchNamed(page->branches(), "Tegeta");
            return edited && edited->value("manager_name").toString() == "Halima Said";
        }));
        const QJsonObject edited = *branchNamed(page->branches(), "Tegeta");
        EXPECT_EQ(edited.value("code").toString(), "TG");
        // The same id shows that the branch was changed in place and not added a second time.
        EXPECT_EQ(edited.value("id"), added.value("id"));
    }

    DemoSignIn lender(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_mikopo")});
    ASSERT_TRUE(lender.signedIn) << lender.signInError.toStdString();
    auto *reports = lender.show(new FinanceReportsScreen(lender.state(), "microfinance"));
    ASSERT_TRUE(waitUntil([&] { return !reports->report().isEmpty() && !reports->isLoading(); }));
    // "offline_built" marks a report put together on the device and "offline" one shown from it,
    // so both keys must be absent from the server's own answer.
    EXPECT_FALSE(reports->report().contains("offline_built"));
    EXPECT_FALSE(reports->report().contains("offline"));
    // The direct request names the month, so the figures agree only if the page opened on that
    // same period.
    const QueryParams month{{"period", "month"}};
    const QJsonObject server_ = await(lender.state().api().get(kMicrofinanceReportsPath, month)).data.toObject();
    const QJsonObject shown = reports->report().value("summary").toObject();
    EXPECT_EQ(shown.value("outstanding_balance"), server_.value("summary").toObject().value("outstanding_balance"));
    // Equality alone would also pass if both sides lacked the figure or had zero.
    EXPECT_GT(shown.value("outstanding_balance").toDouble(), 0);
    EXPECT_EQ(shown.value("overdue_loans").toInt(), server_.value("summary").toObject().value("overdue_loans").toInt());
    EXPECT_GT(reports->report().value("overdue_loans").toArray().size(), 0);
}
