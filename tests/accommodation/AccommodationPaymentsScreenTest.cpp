// The rental payments page as a person uses it, against a scripted server:
// the list, recording a payment for a picked tenancy (also offline and held
// for approval) and reversing a payment.

#include "accommodation/AccommodationTestSupport.h"
#include "core/AppState.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "support/FakeTransport.h"
#include "support/ScreenFixture.h"
#include "transport/TransportTestSupport.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// These paths are used both to script the answers and to look up the requests sent, so the two
// cannot drift apart.
const QString kContracts = QStringLiteral("/api/v1/accommodation/contracts");
const QString kPayments = QStringLiteral("/api/v1/accommodation/payments");
const QString kSettings = QStringLiteral("/api/v1/business/settings");

// An active agreement of rate 400. The deposit decides whether the form offers a payment type (0
// hides the choice), the mode whether the rental page may use it at all, and next_rent_month is
// the month expected back as rent_start_month.
QJsonObject tenancy(const QString &id, const QString &name, double deposit, const QString &mode = QStringLiteral("rental"))
{
    return QJsonObject{{"id", id},          {"occupant_name", name}, {"mode", mode},
                       {"status", "active"}, {"rate", 400},          {"deposit", deposit},
                       {"next_rent_month", "2024-04-01"}};
}

// A cash rent payment of 400. The pending flag is added only when asked for, so an ordinary row
// lacks the key altogether, as opposed to carrying false.
QJsonObject payment(const QString &id, const QString &name, bool pending = false)
{
    QJsonObject row{{"id", id},       {"occupant_name", name}, {"payment_type", "rent"}, {"payment_date", "2024-03-01"},
                    {"method", "cash"}, {"amount", 400}};
    if (pending)
        row.insert("pending_offline", true);
    return row;
}

QJsonObject paymentBodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

// A rental payments page already open on scripted answers. The constructor returns once the first
// read has settled, so a test may click or check at once, and it scripts later answers through
// f.http().
struct PaymentsFixture {
    ScreenFixture f;
    AccommodationPaymentsScreen *page = nullptr;

    PaymentsFixture(QJsonArray payments, QJsonArray tenancies)
    {
        // Currency, clock and answers are in place before the page is created, so its first read
        // meets them. The fixed day, 6 March 2024, is the payment date the form sends when nobody
        // changes it.
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        f.clock().setNow(localTime(2024, 3, 6, 10));
        f.http().on("GET", kPayments, FakeAnswer::json(200, payments));
        f.http().on("GET", kContracts, FakeAnswer::json(200, tenancies));
        f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
        page = new AccommodationPaymentsScreen(f.state(), false);
        f.show(page);
        f.settle();
    }
    // Pages are closed here, while the ScreenFixture they depend on is still whole; members are
    // destroyed only after this body has run.
    ~PaymentsFixture() { f.closePages(); }

    // Returns null when the click opens no form, which one test relies on; the others check the
    // pointer before typing into it.
    AppForm *openRecordForm()
    {
        f.click("paymentsRecordButton");
        return openForm(f.window);
    }
    // Settling after the click lets the request and its answer run to the end, so the caller can
    // check the outcome on the next line.
    void confirm(AppForm *form)
    {
        QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
        f.settle();
    }
    QWidget *resultDialog() { return f.window.findChild<QWidget *>("contractResultDialog"); }
    // Needs an open result dialog, so callers check resultDialog() first.
    void closeResult()
    {
        QTest::mouseClick(f.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);
        f.settle();
    }
    // Titles come in list order from the model, so comparing them checks both the content and the
    // order.
    QStringList titles() const
    {
        QStringList shown;
        for (int i = 0; i < page->model()->rowCount(); ++i)
            shown << page->model()->tileAt(i).title;
        return shown;
    }
};

} // namespace

TEST(AccommodationPaymentsScreen, ListsThePaymentsOrSaysThereAreNone)
{
    PaymentsFixture listed({payment("pay1", "Asha"), payment("pay2", "Juma")}, {});
    EXPECT_EQ(listed.titles(), (QStringList{"Asha", "Juma"}));
    EXPECT_EQ(listed.page->view(), ShellPage::View::Content);

    // The second page gets no payments, which must give the empty view with its text while the
    // record button stays in reach.
    PaymentsFixture none({}, {});
    EXPECT_EQ(none.page->view(), ShellPage::View::Empty);
    EXPECT_EQ(none.page->emptyText(), "No payments recorded yet");
    EXPECT_TRUE(none.f.window.findChild<QPushButton *>("paymentsRecordButton")->isVisible());
}

TEST(AccommodationPaymentsScreen, AFailedReadOffersRetry)
{
    PaymentsFixture p({}, {});
    // Setting the same route again replaces the answer the fixture gave, so the first read
    // succeeded and only the refresh fails.
    p.f.http().on("GET", kPayments, FakeAnswer::json(500, QJsonObject{{"detail", "Server down"}}));
    p.f.click("pageRefresh");
    p.f.settle();
    EXPECT_EQ(p.page->view(), ShellPage::View::Failure);
    EXPECT_EQ(p.page->failureText(), "Server down");
}

TEST(AccommodationPaymentsScreen, PickingATenancyWithoutDepositHidesTheChooserAndSendsRent)
{
    // Three agreements: c1 with a deposit, a hotel stay, and c2 without a deposit. Moving from c1
    // to c2 has to change which fields the form shows.
    PaymentsFixture p({}, {tenancy("c1", "Asha", 800), tenancy("h1", "Guest", 0, "hotel"), tenancy("c2", "Juma", 0)});
    // The document_id in this answer is what makes the result dialog offer a receipt; the deposit
    // test below answers without one.
    p.f.http().on("POST", kPayments,
                  FakeAnswer::json(201, QJsonObject{{"id", "pay9"}, {"amount", 400}, {"document_id", "d7"}}));
    AppForm *form = p.openRecordForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->field("paymentType")->isVisibleTo(form));
    // A deposit needs no first month to be chosen, so that field disappears.
    form->setPickerValue("paymentType", "deposit");
    EXPECT_FALSE(form->field("paymentFirstMonth")->isVisibleTo(form));
    // The deposit type is still picked when c2 is chosen. As c2 has no deposit, the chooser goes,
    // the month returns, and the form has to fall back to rent.
    form->setPickerValue("paymentTenant", "c2");
    EXPECT_FALSE(form->field("paymentType")->isVisibleTo(form));
    EXPECT_TRUE(form->field("paymentFirstMonth")->isVisibleTo(form));
    typeInto(form, "paymentAmount", "400");
    typeInto(form, "paymentNote", " March, late ");
    p.confirm(form);

    const auto posts = p.f.http().requestsTo("POST", kPayments);
    // Exactly one post: a single click on confirm must not record the payment twice.
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject sent = paymentBodyOf(posts.back());
    EXPECT_EQ(sent.value("contract_id").toString(), "c2");
    // Rent goes out although "deposit" was the last type picked; a hidden choice must not reach
    // the server.
    EXPECT_EQ(sent.value("payment_type").toString(), "rent");
    // The date is the fixture clock's day and the month is c2's next_rent_month; the test typed
    // neither.
    EXPECT_EQ(sent.value("payment_date").toString(), "2024-03-06");
    EXPECT_EQ(sent.value("rent_start_month").toString(), "2024-04-01");
    // The note is sent exactly as typed, with its leading and trailing spaces.
    EXPECT_EQ(sent.value("note").toString(), " March, late ");
    EXPECT_FALSE(sent.contains("extend_contract"));
    ASSERT_NE(p.resultDialog(), nullptr);
    EXPECT_NE(p.f.window.findChild<QPushButton *>("contractResultReceipt"), nullptr);
    p.closeResult();
}

TEST(AccommodationPaymentsScreen, ADepositStillSendsItsFirstRentMonth)
{
    // The test picks no tenant, so the form has to start with this single agreement already
    // chosen. Its deposit of 800 keeps the type chooser available.
    PaymentsFixture p({}, {tenancy("c1", "Asha", 800)});
    p.f.http().on("POST", kPayments, FakeAnswer::json(201, QJsonObject{{"id", "pay9"}, {"amount", 800}}));
    AppForm *form = p.openRecordForm();
    ASSERT_NE(form, nullptr);
    form->setPickerValue("paymentType", "deposit");
    typeInto(form, "paymentAmount", "800");
    p.confirm(form);
    const QJsonObject sent = paymentBodyOf(p.f.http().requestsTo("POST", kPayments).back());
    EXPECT_EQ(sent.value("payment_type").toString(), "deposit");
    // The month field is hidden for a deposit, as the test above shows, yet its value is still
    // sent.
    EXPECT_EQ(sent.value("rent_start_month").toString(), "2024-04-01");
    // An empty note and an absent key both read as "" here, so either form of the request passes.
    EXPECT_EQ(sent.value("note").toString(), "");
    EXPECT_FALSE(sent.contains("extend_contract"));
    // The answer names no receipt: none is offered.
    ASSERT_NE(p.resultDialog(), nullptr);
    EXPECT_EQ(p.f.window.findChild<QPushButton *>("contractResultReceipt"), nullptr);
    p.closeResult();
}

TEST(AccommodationPaymentsScreen, OfflineThePaymentIsListedAtOnceAndTheResultOffersOnlyDone)
{
    PaymentsFixture p({payment("pay1", "Juma")}, {tenancy("c1", "Asha", 0)});
    // The server cannot be reached, so instead of failing the payment has to go into the device's
    // queue.
    p.f.http().on("POST", kPayments, FakeAnswer::fail(FakeFailure::refused));
    AppForm *form = p.openRecordForm();
    ASSERT_NE(form, nullptr);
    typeInto(form, "paymentAmount", "400");
    p.confirm(form);
    ASSERT_NE(p.resultDialog(), nullptr);
    EXPECT_EQ(p.f.window.findChild<QPushButton *>("contractResultReceipt"), nullptr);
    // The whole text is compared: the amount in the business's currency, a blank line, then the
    // notice that the payment is only on this device so far.
    EXPECT_EQ(p.f.window.findChild<QLabel *>("contractResultMessage")->text(),
              "TZS 400\n\nSaved on this device. It will go to the server when it answers.");
    p.closeResult();
    // Only presence is checked, as the place of the waiting payment beside Juma's is not part of
    // this rule.
    EXPECT_TRUE(p.titles().contains("Asha"));
    // The queue is read for one business and one user. One entry of the payment type shows that
    // the payment was stored for sending and not merely drawn in the list.
    const std::vector<SyncQueueData> queued = p.f.state().database().pendingOperationsFor("b1", "u1");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, "accommodation_payment");
}

TEST(AccommodationPaymentsScreen, AHeldPaymentShowsTheNoticeAndNoResult)
{
    PaymentsFixture p({}, {tenancy("c1", "Asha", 0)});
    // A 202 with pending_approval means the request was taken but no payment exists yet. The page
    // shows the server's message, opens no result dialog and adds no row.
    p.f.http().on("POST", kPayments, FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner."}, {"pending_approval", true}}));
    AppForm *form = p.openRecordForm();
    ASSERT_NE(form, nullptr);
    typeInto(form, "paymentAmount", "400");
    p.confirm(form);
    EXPECT_EQ(p.f.snackText(), "Waiting for the owner.");
    EXPECT_EQ(p.resultDialog(), nullptr);
    // This differs from the offline case, where the waiting payment is listed at once.
    EXPECT_TRUE(p.titles().isEmpty());
}

TEST(AccommodationPaymentsScreen, ARefusedPaymentKeepsTheDialogWithTheReason)
{
    PaymentsFixture p({}, {tenancy("c1", "Asha", 0)});
    // A refusal by the server is final for this request, so nothing is queued as done; the form
    // stays open with the server's reason, and what was typed can be corrected.
    p.f.http().on("POST", kPayments, FakeAnswer::json(422, QJsonObject{{"detail", "This agreement is closed"}}));
    AppForm *form = p.openRecordForm();
    ASSERT_NE(form, nullptr);
    typeInto(form, "paymentAmount", "400");
    p.confirm(form);
    EXPECT_EQ(form->formError(), "This agreement is closed");
    // The form is still open after the refusal, so it is cancelled and settled before the fixture
    // closes the page under it.
    QTest::mouseClick(form->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
    p.f.settle();
}

TEST(AccommodationPaymentsScreen, WithoutARentalTenancyTheButtonDoesNothing)
{
    // The only agreement is a hotel stay, which the rental page leaves out, so there is nobody to
    // take a payment for.
    PaymentsFixture p({}, {tenancy("h1", "Guest", 0, "hotel")});
    EXPECT_EQ(p.openRecordForm(), nullptr);
    // The click stops before the settings are read: no request is sent for a form that will not
    // open.
    EXPECT_TRUE(p.f.http().requestsTo("GET", kSettings).empty());
}

TEST(AccommodationPaymentsScreen, ReversingAsksThenReversesAndReadsTheListAgain)
{
    PaymentsFixture p({payment("pay1", "Asha"), payment("pay2", "Juma")}, {});
    p.f.http().on("POST", kPayments + "/pay1/reverse", FakeAnswer::json(200, QJsonObject{{"id", "pay1"}}));
    // The fixture has already loaded both payments. From here the list answers with Juma alone, so
    // the title check at the end passes only if the page reads again after the reversal.
    p.f.http().on("GET", kPayments, FakeAnswer::json(200, QJsonArray{payment("pay2", "Juma")}));
    p.f.dialogs->answerConfirm(true);
    runAction(p.page, p.page->reversePayment(payment("pay1", "Asha")));
    p.f.settle();
    // The question names the occupant of the row passed in, so the person can see whose payment is
    // about to be reversed.
    EXPECT_EQ(p.f.dialogs->lastConfirm.message,
              "This corrects the payment and its monthly credit for Asha. The tenancy history will remain.");
    EXPECT_EQ(p.f.http().requestsTo("POST", kPayments + "/pay1/reverse").size(), 1u);
    EXPECT_EQ(p.f.snackText(), "Payment reversed successfully.");
    EXPECT_EQ(p.titles(), (QStringList{"Juma"}));
}

TEST(AccommodationPaymentsScreen, AReversalThatCannotGoOrFailsSaysWhy)
{
    // One attempt at a reversal: the row passed in, the answer to the question, the server's
    // reply, the snack text expected and how many requests may go out.
    struct Case {
        QJsonObject row;
        bool confirmed;
        FakeAnswer answer;
        QString snack;
        size_t sent;
    };
    // In order: a payment still waiting on the device, stopped even though the person would
    // confirm; a declined question, which sends nothing and says nothing; a refusal with the
    // server's own reason; and a failure without a reason, which gets the page's own text.
    const Case cases[] = {
        {payment("pay1", "Asha", true), true, FakeAnswer::json(200, QJsonObject{}),
         "This payment has not reached the server yet.", 0},
        {payment("pay1", "Asha"), false, FakeAnswer::json(200, QJsonObject{}), "", 0},
        {payment("pay1", "Asha"), true, FakeAnswer::json(422, QJsonObject{{"detail", "Already reversed"}}),
         "Already reversed", 1},
        {payment("pay1", "Asha"), true, FakeAnswer::json(500, QJsonObject{}), "Could not reverse the payment.", 1},
    };
    for (const Case &c : cases) {
        // Each case has its own fixture, so the request counts and snack text of one cannot leak
        // into the next.
        PaymentsFixture p({payment("pay1", "Asha")}, {});
        p.f.http().on("POST", kPayments + "/pay1/reverse", c.answer);
        p.f.dialogs->answerConfirm(c.confirmed);
        runAction(p.page, p.page->reversePayment(c.row));
        p.f.settle();
        EXPECT_EQ(p.f.http().requestsTo("POST", kPayments + "/pay1/reverse").size(), c.sent) << c.snack.toStdString();
        EXPECT_EQ(p.f.snackText(), c.snack);
        // The payment stays listed in all four cases, as none of them reversed it.
        EXPECT_EQ(p.titles(), (QStringList{"Asha"}));
    }
}

// A payment with a note takes a line more than one without, wherever it
// stands: on the first screen or far down the list, each row shows at the
// height of its own tile (the rows below the first screen once shown).
TEST(AccommodationPaymentsScreen, EachPaymentTakesTheHeightOfItsOwnTile)
{
    QJsonArray rows;
    for (int i = 0; i < 80; ++i) {
        QJsonObject paid = payment(QStringLiteral("pay%1").arg(i), QStringLiteral("Tenant %1").arg(i));
        // Row 1 has a note between two rows without, on the first screen; rows 60 to 79 all have
        // one, so the end of the list is made of taller tiles.
        if (i == 1 || i >= 60)
            paid.insert("note", "Paid at the office by a brother");
        rows.append(paid);
    }
    PaymentsFixture listed(rows, {});
    auto *view = listed.f.window.findChild<RecordTileView *>("listView");
    ASSERT_NE(view, nullptr);
    // Works out the height from the tile's own data at the view's present width, apart from the
    // view, so it can be held against the height the view really gives the row.
    const auto ownHeight = [view](int row) {
        const RecordTile tile = view->model()->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>();
        return layoutRecordTile(tile, QRect(0, 0, view->viewport()->width(), RecordTileDelegate::kTileHeight), view->font(), false)
            .height;
    };
    // Guards the test itself: if a note did not make a tile taller, the comparisons below would
    // pass without proving anything.
    ASSERT_GT(ownHeight(1), ownHeight(0));
    for (int row : {0, 1, 2})
        EXPECT_EQ(view->visualRect(view->model()->index(row, 0)).height(), ownHeight(row)) << row;
    QScrollBar *bar = view->verticalScrollBar();
    // Goes to the end, where the rows were not on the first screen. Settling lets the view lay
    // them out before their heights are read.
    bar->setValue(bar->maximum());
    listed.f.settle();
    // The row in the middle of the viewport has neighbours on both sides, so the three rows
    // checked are ones the person can see.
    const QModelIndex shown = view->indexAt(QPoint(10, view->viewport()->height() / 2));
    ASSERT_TRUE(shown.isValid());
    // Row 60 is the first of the closing run of noted payments; from there on the tall tiles are
    // what the view must show.
    ASSERT_GE(shown.row(), 60);
    // The upper bound stops at 79, the last of the 80 rows, in case the middle row is already the
    // last one.
    for (int row = shown.row() - 1; row <= std::min(79, shown.row() + 1); ++row)
        EXPECT_EQ(view->visualRect(view->model()->index(row, 0)).height(), ownHeight(row)) << row;
}

// A long list of payments is read in place: the page decodes the payments
// it shows, yet lists every payment in the server's order, also from the
// kept copy when the server is gone.
TEST(AccommodationPaymentsScreen, ALongListDecodesOnlyThePaymentsItShows)
{
    QJsonArray rows;
    for (int i = 0; i < 500; ++i)
        rows.append(payment(QStringLiteral("pay%1").arg(i), QStringLiteral("Tenant %1").arg(i)));
    PaymentsFixture listed(rows, {});
    // The first pass uses the page the fixture opened from the server's answer. The second opens a
    // new page on the same state with the server gone, so its rows can only come from the copy
    // kept by the first.
    for (const bool kept : {false, true}) {
        if (kept) {
            listed.f.closePages();
            listed.f.http().on("GET", kPayments, FakeAnswer::fail(FakeFailure::refused));
            // closePages() has ended the earlier page, so the fixture's pointer is replaced before
            // anything uses it again.
            listed.page = new AccommodationPaymentsScreen(listed.f.state(), false);
            listed.f.show(listed.page);
            listed.f.settle();
        }
        AccommodationPaymentsScreen *page = listed.page;
        ASSERT_EQ(page->shownRowCount(), 500) << kept;
        // Decoded rows are counted before shownRowAt() is called below, so the checks themselves
        // cannot raise the count.
        int decoded = 0;
        for (qsizetype i = 0; i < page->loadedRows().size(); ++i)
            decoded += page->loadedRows().isDecoded(i) ? 1 : 0;
        // The bound of 60 out of 500 leaves room for the rows on screen and some around them, but
        // not for a page that decodes the whole list.
        EXPECT_LT(decoded, 60) << kept;
        // The first and the last payment show that the undecoded rows are still in the server's
        // order and complete.
        EXPECT_EQ(page->shownRowAt(0), rows.at(0).toObject()) << kept;
        EXPECT_EQ(page->shownRowAt(499), rows.at(499).toObject()) << kept;
    }
}

namespace {

// An answer of `count` payments whose bytes end with `tail` instead of the
// list's closing bracket.
QByteArray paymentsAnswer(int count, const QByteArray &tail)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonObject row = payment(QStringLiteral("pay%1").arg(i), QStringLiteral("Tenant %1").arg(i));
        // The padding makes the answer long: 1800 characters a row come to about 36 KB for 20
        // payments and over 9 MB for 5000, which is what sets the short and the long case apart.
        row.insert("notes", QString(1800, u'x'));
        rows.append(row);
    }
    QByteArray body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    // Compact JSON ends with the closing bracket and no line break, so cutting one byte removes
    // just that bracket. The tail "]" puts it back and gives a whole list again.
    body.chop(1);
    return body + tail;
}

} // namespace

// A long answer whose tail is not JSON ends as a short one of the same
// tail does (the failure or empty state it always met): the first payments
// shown meanwhile do not stay. A long whole answer lists every payment.
TEST(AccommodationPaymentsScreen, ALongAnswerShowsItsFirstPaymentsAndEndsAsAShortOneDoes)
{
    struct Case {
        const char *name;
        QByteArray tail;
    };
    // The first tail closes the list properly. The second adds a row whose value is no JSON, and
    // the third stops in the middle of a string, as a broken transfer would.
    const Case cases[] = {
        {"a whole list", "]"},
        {"a tail that is not JSON", ",{\"id\": oops]"},
        {"a cut answer", ",{\"id\": \"pay"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What remains of a page after it is gone: its final view, text and row count, and the row
        // counts its model had at each reset while still loading.
        struct Outcome {
            ShellPage::View view;
            QString text;
            int rows;
            QList<int> whileLoading;
        };
        // Opens a page in a fixture of its own and returns plain values, because page and fixture
        // end with the call. The long run therefore cannot be served from a copy kept by the short
        // one.
        const auto open = [&c](int count) {
            ScreenFixture f;
            f.http().on("GET", kPayments, FakeAnswer::text(200, QString::fromUtf8(paymentsAnswer(count, c.tail)),
                                                           "application/json"));
            f.http().on("GET", kContracts, FakeAnswer::json(200, QJsonArray()));
            auto *page = new AccommodationPaymentsScreen(f.state(), false);
            QList<int> whileLoading;
            // Connected before the page is shown, so no reset of the first load is missed. With
            // the page as context the connection ends with it.
            QObject::connect(page->model(), &QAbstractItemModel::modelReset, page, [&whileLoading, page] {
                if (page->isLoading())
                    whileLoading.append(page->model()->rowCount());
            });
            QSignalSpy loaded(page, &ShellPage::loadFinished);
            f.show(page);
            // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this
            // lambda has to return an Outcome.
            EXPECT_TRUE(QTest::qWaitFor([&loaded] { return !loaded.isEmpty(); }, 10000));
            f.settle();
            // Only one of the two texts applies: the failure's reason, or else the text of the
            // empty state.
            const QString text = page->view() == ShellPage::View::Failure ? page->failureText() : page->emptyText();
            return Outcome{page->view(), text, page->model()->rowCount(), whileLoading};
        };
        const Outcome shortOne = open(20);
        const Outcome longOne = open(5000);
        // A short answer shows no part of itself; a long one its first payments first.
        for (const int shown : shortOne.whileLoading)
            EXPECT_EQ(shown, shortOne.rows);
        // Checked first because first() below needs at least one entry.
        ASSERT_FALSE(longOne.whileLoading.isEmpty());
        // The first rows shown are a real part of the list: more than none, fewer than all 5000.
        EXPECT_GT(longOne.whileLoading.first(), 0);
        EXPECT_LT(longOne.whileLoading.first(), 5000);
        EXPECT_EQ(longOne.view, shortOne.view);
        EXPECT_EQ(longOne.text, shortOne.text);
        // Only the whole list keeps its 5000 rows. With a broken tail the long answer must end
        // with as many rows as the short one, so the payments shown early are taken away again.
        if (c.tail == "]") {
            EXPECT_EQ(longOne.rows, 5000);
        } else {
            EXPECT_EQ(longOne.rows, shortOne.rows);
        }
    }
}

// A page left right after it showed its first payments stops quietly, and
// opens again with every payment.
TEST(AccommodationPaymentsScreen, APageLeftRightAfterItsFirstPaymentsStopsQuietly)
{
    ScreenFixture f;
    f.http().on("GET", kPayments, FakeAnswer::text(200, QString::fromUtf8(paymentsAnswer(5000, "]")), "application/json"));
    f.http().on("GET", kContracts, FakeAnswer::json(200, QJsonArray()));
    // The list is the long one, so there is a moment when the first payments are shown and the
    // rest is still to come; the page is left at that point.
    ASSERT_TRUE(f.leaveAtFirstRows(new AccommodationPaymentsScreen(f.state(), false)));

    // A second page on the same state shows that the abandoned load left nothing behind that would
    // cut the next one short.
    auto *again = new AccommodationPaymentsScreen(f.state(), false);
    QSignalSpy loaded(again, &ShellPage::loadFinished);
    f.show(again);
    ASSERT_TRUE(QTest::qWaitFor([&loaded] { return !loaded.isEmpty(); }, 10000));
    EXPECT_EQ(again->shownRowCount(), 5000);
}

// A reload of a long list keeps every payment it shows until its own come:
// it never falls back to the first payments alone.
TEST(AccommodationPaymentsScreen, AReloadOfALongListKeepsEveryPaymentShown)
{
    ScreenFixture f;
    f.http().on("GET", kPayments, FakeAnswer::text(200, QString::fromUtf8(paymentsAnswer(5000, "]")), "application/json"));
    f.http().on("GET", kContracts, FakeAnswer::json(200, QJsonArray()));
    auto *page = new AccommodationPaymentsScreen(f.state(), false);
    QSignalSpy loaded(page, &ShellPage::loadFinished);
    f.show(page);
    // The spy counts finished loads: one after the page is shown, two after the reload below.
    ASSERT_TRUE(QTest::qWaitFor([&loaded] { return loaded.size() == 1; }, 10000));
    ASSERT_EQ(page->shownRowCount(), 5000);

    QList<int> whileLoading;
    // Connected only after the first load, so the partial rows of that load are not recorded and
    // the list describes the reload alone.
    QObject::connect(page->model(), &QAbstractItemModel::modelReset, page, [&whileLoading, page] {
        if (page->isLoading())
            whileLoading.append(page->model()->rowCount());
    });
    page->reload();
    ASSERT_TRUE(QTest::qWaitFor([&loaded] { return loaded.size() == 2; }, 10000));
    // Exactly one reset during the reload, and with all 5000 rows. A fall back to the first
    // payments would add a smaller number before it.
    EXPECT_EQ(whileLoading, QList<int>({5000}));
    EXPECT_EQ(page->shownRowCount(), 5000);
}
