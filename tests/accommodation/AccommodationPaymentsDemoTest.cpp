// The rental payments page against the demo server, through the real HTTP
// client: a payment recorded on the page is listed with its note, and its
// reversal takes it out of the list.

#include "accommodation/AccommodationTestSupport.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "support/FakeDialogService.h"
#include "ui/AppForm.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Whether the server lists a paid receipt of this amount among the billing
// documents (the one a "Get Receipt" would open).
bool serverListsReceiptOf(AppState &state, double amount)
{
    // The endpoint may answer with a bare array or with an object that holds the rows under
    // "documents". On an object toArray() gives an empty array, so that form is unwrapped in a
    // second step.
    const QJsonValue listed = await(state.api().get(QStringLiteral("/api/v1/documents"))).data;
    QJsonArray rows = listed.toArray();
    if (listed.isObject())
        rows = listed.toObject().value("documents").toArray();
    for (const QJsonValue &row : rows) {
        const QJsonObject document = row.toObject();
        // The totals are compared exactly as doubles, which holds for whole amounts such as 125000
        // because a double stores them without rounding.
        if (document.value("document_type").toString() == "receipt" && document.value("total").toDouble() == amount)
            return true;
    }
    return false;
}

// Gives the first row whose note matches exactly, or -1 when there is none. The waits below use
// the sign: >= 0 means listed, < 0 means gone.
int rowWithNote(const RecordListModel *model, const QString &note)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->rowAt(row).value("note").toString() == note)
            return row;
    }
    return -1;
}

} // namespace

TEST(AccommodationPaymentsDemo, APaymentRecordedOnThePageIsListedAndReversed)
{
    // The server is declared before the sign-in, so it is destroyed after it and outlives the
    // client that talks to it.
    DemoApiServer server;
    DemoSignIn demo(server, DemoSignInOptions{.businessId = QStringLiteral("b_demo_nyumba")});
    ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
    AppState &state = *demo.app.state;
    state.currencyProvider.setForBusiness("TZS", "b_demo_nyumba");
    // An open tenancy the server takes payments for.
    QString activeId;
    const QJsonArray contracts =
        await(state.api().get(QStringLiteral("/api/v1/accommodation/contracts"), QueryParams{{"mode", "rental"}}))
            .data.toArray();
    for (const QJsonValue &value : contracts) {
        if (value.toObject().value("status").toString() == "active") {
            activeId = value.toObject().value("id").toString();
            break;
        }
    }
    // Without an active contract the tenant picker below would be given an empty id, so the test
    // stops here.
    ASSERT_FALSE(activeId.isEmpty());

    auto *page = new AccommodationPaymentsScreen(state, false);
    demo.window.layout()->addWidget(page);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->model()->rowCount() > 0; }));

    QTest::mouseClick(page->recordButton(), Qt::LeftButton);
    AppForm *form = nullptr;
    // The predicate assigns form on each poll, so once the wait succeeds the pointer is the form
    // that was found.
    ASSERT_TRUE(waitUntil([&] { return (form = demo.window.findChild<AppForm *>()) != nullptr; }));
    form->setPickerValue("paymentTenant", activeId);
    typeInto(form, "paymentAmount", "125000");
    typeInto(form, "paymentNote", "Paid at the office");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return demo.window.findChild<QWidget *>("contractResultDialog") != nullptr; }));
    // The receipt is offered exactly when the server made one.
    EXPECT_EQ(demo.window.findChild<QPushButton *>("contractResultReceipt") != nullptr, serverListsReceiptOf(state, 125000));
    QTest::mouseClick(demo.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);

    int row = -1;
    // The row is looked up only once loading has ended, because && stops at isLoading(). An index
    // found in a list about to be replaced could point at another payment.
    ASSERT_TRUE(waitUntil(
        [&] { return !page->isLoading() && (row = rowWithNote(page->model(), "Paid at the office")) >= 0; }));
    // The row is kept as an object of its own, since the reversal below needs the payment after
    // the list has changed.
    const QJsonObject recorded = page->model()->rowAt(row);
    EXPECT_FALSE(recorded.value("pending_offline").toBool());
    EXPECT_EQ(recorded.value("amount").toDouble(), 125000);

    // The answer is set before the reversal starts, so it is ready when the page asks for
    // confirmation.
    demo.dialogs->answerConfirm(true);
    runAction(page, page->reversePayment(recorded));
    ASSERT_TRUE(waitUntil([&] { return demo.snacks->currentText() == "Payment reversed successfully."; }));
    ASSERT_TRUE(waitUntil(
        [&] { return !page->isLoading() && rowWithNote(page->model(), "Paid at the office") < 0; }));
    // Payments other than the reversed one must remain, so an emptied list does not pass as a
    // reversal.
    EXPECT_GT(page->model()->rowCount(), 0);
    // The page is deleted while the server and the app state still exist, and the deletions it
    // posted with deleteLater() are then carried out before those go out of scope.
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
