// A contract card's actions against the demo server, through the real HTTP
// client: a hotel stay is extended by two days, and a tenancy's payment is
// reversed from its cash history.

#include "core/AppState.h"
#include "core/Async.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "support/FakeDialogService.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

#include <QCoreApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Drives the contracts screen end to end: the fixture starts the demo server, signs in to one
// business, shows the screen and waits for its cards. A test then reads a contract straight from
// the server, scripts the dialog answers, runs a screen action and reads the contract again. The
// before and after reads are compared, so the checks cover what the server stored as well as what
// the dialogs show.
struct DemoActions {
    // Members are built in this order: demo is constructed with the server, and app and window
    // refer into demo, so moving them up would bind them too early.
    DemoApiServer server;
    DemoSignIn demo;
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    AccommodationContractsScreen *page = nullptr;

    DemoActions(const QString &businessId, bool hotel) : demo(server, DemoSignInOptions{.businessId = businessId})
    {
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        app.state->currencyProvider.setForBusiness("TZS", businessId);
        page = new AccommodationContractsScreen(*app.state, hotel);
        window.layout()->addWidget(page);
        // Also demands at least one contract, so a business whose list loads empty fails here
        // rather than later in a test.
        EXPECT_TRUE(waitUntil([this] { return !page->isLoading() && !page->contracts().isEmpty(); }));
    }
    // The page goes first, while the window and app state it uses still exist. Objects released
    // with deleteLater need the explicit flush, because no event loop is running to destroy them.
    ~DemoActions()
    {
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Asks the server anew on each call instead of reading the screen's rows. An unknown id gives
    // an empty object, which the tests check before using it.
    QJsonObject contract(const QString &mode, const QString &id)
    {
        const QJsonArray rows = await(app.state->api().get(QStringLiteral("/api/v1/accommodation/contracts"),
                                                            QueryParams{{"mode", mode}}))
                                    .data.toArray();
        for (const QJsonValue &row : rows) {
            if (row.toObject().value("id").toString() == id)
                return row.toObject();
        }
        return {};
    }
    // Waits until a visible dialog of that name turns up and returns nullptr if the wait runs out,
    // so callers must check the result.
    QDialog *dialog(const QString &name)
    {
        QDialog *found = nullptr;
        (void)waitUntil(
            [&] {
                for (QDialog *d : window.findChildren<QDialog *>(name))
                    if (d->isVisible())
                        found = d;
                return found != nullptr;
            });
        return found;
    }
};

} // namespace

TEST(ContractActionsDemo, AHotelStayIsExtendedByTwoDays)
{
    DemoActions f(QStringLiteral("b_demo_lake_hotel"), true);
    const QJsonObject stay = f.contract("hotel", "h_amina");
    ASSERT_FALSE(stay.isEmpty());
    const QDate end = QDate::fromString(stay.value("end_date").toString(), Qt::ISODate);
    f.demo.dialogs->answerForm(QStringList{"2", "See you soon"});
    runAction(f.page, f.page->extend(stay));
    QDialog *saved = f.dialog("contractExtensionSaved");
    ASSERT_NE(saved, nullptr);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The expected date is formatted in a fixed English locale, so the month name does not depend
    // on the machine running the test.
    EXPECT_EQ(saved->findChild<QLabel *>("extensionNewEndValue")->text(), english.toString(end.addDays(2), "d MMM yyyy"));
    EXPECT_EQ(f.contract("hotel", "h_amina").value("end_date").toString(), end.addDays(2).toString(Qt::ISODate));
    QTest::mouseClick(saved->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
}

TEST(ContractActionsDemo, ATenancysPaymentIsReversedFromItsCashHistory)
{
    DemoActions f(QStringLiteral("b_demo_nyumba"), false);
    const QJsonObject tenancy = f.contract("rental", "t_neema");
    ASSERT_FALSE(tenancy.isEmpty());
    const double paidBefore = tenancy.value("paid").toDouble();
    runAction(f.page, f.page->showLedger(tenancy));
    QDialog *sheet = f.dialog("contractLedgerSheet");
    ASSERT_NE(sheet, nullptr);
    auto *payments = sheet->findChild<RecordTileView *>("ledgerPayments");
    ASSERT_NE(payments, nullptr);
    ASSERT_EQ(payments->model()->rowCount(), 5);
    const QJsonObject first = payments->model()->index(0, 0).data(RecordListModel::RecordRole).toJsonObject();
    EXPECT_EQ(first.value("id").toString(), "pay_n1");
    EXPECT_FALSE(first.value("rent_months").toArray().isEmpty());
    auto *months = sheet->findChild<RecordTileView *>("ledgerMonths");
    ASSERT_NE(months, nullptr);
    EXPECT_GT(months->model()->rowCount(), 0);

    f.demo.dialogs->answerConfirm(true);
    // The delete button is located by its rectangle within the row, so the click goes to the
    // list's viewport at that point.
    QTest::mouseClick(payments->viewport(), Qt::LeftButton, {}, payments->buttonRect(payments->model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return f.demo.snacks->currentText() == "Payment TZS 250,000 deleted."; }))
        << f.demo.snacks->currentText().toStdString();
    EXPECT_EQ(payments->model()->rowCount(), 4);
    QTest::mouseClick(sheet->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
    // The drop equals the 250,000 named in the snack message, measured against the earlier read
    // rather than a fixed total.
    EXPECT_EQ(f.contract("rental", "t_neema").value("paid").toDouble(), paidBefore - 250000);
}
