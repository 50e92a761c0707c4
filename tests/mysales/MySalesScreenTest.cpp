/*
 * Opens the My Sales screen in a test window against scripted HTTP answers and a local database,
 * then reads its labels, rows, sheets, dialogs and requests. Answers and offline sales must be in
 * place before open(), because opening the page loads the report at once. The page puts the
 * device's own unsynced sales ahead of the server's and adds their totals to the headline figure.
 * The tests then click, let the page settle and look at what was sent and shown.
 */
#include "features/reports/MySalesScreen.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "mysales/MySalesTestSupport.h"
#include "net/ApiPaths.h"
#include "support/ScreenFixture.h"
#include "support/VisibleTexts.h"
#include "ui/BottomSheet.h"
#include "ui/Chip.h"
#include "ui/RecordList.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QLabel>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The fixture's clock, the dates in the reports and the expected queries all rest on this day;
// changing it means changing the date texts below too.
const QDate kScreenToday(2024, 3, 6);

using Query = std::vector<std::pair<QString, QString>>;

// 06:00 UTC is 09:00 in the local time of these tests, so the sale falls on kScreenToday. The id
// is also the part of the void path that names the sale.
QJsonObject serverSale(const QString &id, double total)
{
    return QJsonObject{{"id", id}, {"receipt_number", "RCT-" + id}, {"total", total},
                       {"created_at", "2024-03-06T06:00:00Z"}, {"items", QJsonArray{QJsonObject{{"product_name", "Soda"}, {"quantity", 2}}}}};
}

// The sales total stays at 1,000 whatever rows are passed; only the count follows them. That is
// why the figures expected below are 1,000 plus the device's sales, and not the sum of the rows.
QJsonObject ownReport(QJsonArray sales = {})
{
    return QJsonObject{{"seller_name", "Neema"}, {"start_date", "2024-03-06"}, {"end_date", "2024-03-06"},
                       {"summary", QJsonObject{{"sales_total", 1000}, {"sales_count", sales.size()}, {"items_sold", 2}}},
                       {"recent_sales", sales}};
}

struct PageFixture {
    PageFixture()
    {
        // Three in the afternoon leaves the offline sales made at 11:00 and 12:00 in the past, on
        // the same day.
        f.clock().setNow(QDateTime(kScreenToday, QTime(15, 0), Qt::LocalTime));
        f.state().currencyProvider.setForBusiness(QStringLiteral("TZS"));
    }
    // The pages are closed here, before the members are destroyed, so that no page outlives the
    // state it was built on.
    ~PageFixture() { f.closePages(); }

    // Returns once the first load has settled. It may be called again after closePages(), and page
    // then points to the new screen.
    MySalesScreen *open()
    {
        page = f.show(new MySalesScreen(f.state()));
        f.settle();
        return page;
    }
    Query lastQuery()
    {
        // With no request sent an empty query comes back, so the comparison fails in plain words
        // and back() is not called on an empty list.
        const auto sent = f.http().requestsTo("GET", kMySalesPath);
        return sent.empty() ? Query{} : requestQuery(sent.back());
    }
    RecordTileView *recent() { return f.find<RecordTileView>("mySalesRecentList"); }
    // The cast is unchecked: it holds as long as the recent list is given a RecordListModel.
    RecordListModel *recentModel() { return static_cast<RecordListModel *>(recent()->model()); }
    void clickRow(int row)
    {
        RecordTileView *view = recent();
        // The rectangle is in viewport coordinates, so the row must be scrolled into view for the
        // click to reach it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
        f.settle();
    }
    void clickRowButton(int row)
    {
        RecordTileView *view = recent();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(view->model()->index(row, 0)).center());
        f.settle();
    }
    // The items the open sale sheet lists ("2 × Sugar").
    QStringList sheetItems()
    {
        // A missing sheet and a sheet without the list both give an empty result; sheetText tells
        // the two apart.
        BottomSheet *sheet = BottomSheet::openSheet(&f.window);
        auto *list = sheet ? sheet->findChild<RecordTileView *>("saleSheetItems") : nullptr;
        if (!list)
            return {};
        auto *model = static_cast<RecordListModel *>(list->model());
        QStringList items;
        // Each entry is the tile's subtitle followed by its title, for example "Qty 2" and "Sugar"
        // as "Qty 2 Sugar".
        for (int row = 0; row < model->rowCount(); ++row)
            items << model->tileAt(row).subtitle + " " + model->tileAt(row).title;
        return items;
    }
    // The two marks keep a closed sheet apart from a label that was not made, and both apart from
    // a label whose text is empty.
    QString sheetText(const QString &name)
    {
        BottomSheet *sheet = BottomSheet::openSheet(&f.window);
        if (!sheet)
            return QStringLiteral("<no sheet>");
        auto *label = sheet->findChild<QLabel *>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    ScreenFixture f;
    // Null until open() has run.
    MySalesScreen *page = nullptr;
};

} // namespace

TEST(MySalesScreen, OpensOnTodayAndNarrowsTheOverviewToOneMember)
{
    PageFixture t;
    QJsonObject overview = ownReport();
    overview.insert("is_business_overview", true);
    // One id is a number and the other a text: the number 7 must give the chip name mySalesStaff_7
    // and the query value "7".
    overview.insert("staff_options", QJsonArray{QJsonObject{{"user_id", 7}, {"name", "Juma"}},
                                                QJsonObject{{"user_id", "u8"}, {"name", "Asha"}}});
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, overview));
    t.open();
    // 180 minutes is the three hours by which local time is ahead of UTC.
    EXPECT_EQ(t.lastQuery(), (Query{{"period", "day"}, {"utc_offset_minutes", "180"}}));
    EXPECT_EQ(t.f.textOf("mySalesTitle"), "Business sales performance");
    EXPECT_EQ(t.f.textOf("mySalesStaffAll"), "All Staff");

    t.f.click("mySalesStaff_7");
    EXPECT_EQ(t.lastQuery(), (Query{{"period", "day"}, {"utc_offset_minutes", "180"}, {"staff_user_id", "7"}}));
    EXPECT_TRUE(t.f.find<Chip>("mySalesStaff_7")->isSelected());
    t.f.click("periodChip_yesterday");
    // Yesterday goes out as a custom period that starts and ends on 5 March, and the chosen member
    // stays in the query when the period changes.
    EXPECT_EQ(t.lastQuery(), (Query{{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-03-05"},
                                    {"end_date", "2024-03-05"}, {"staff_user_id", "7"}}));
    t.f.click("mySalesStaffAll");
    // All Staff leaves staff_user_id out altogether instead of sending it empty, and the period is
    // kept.
    EXPECT_EQ(t.lastQuery(), (Query{{"period", "custom"}, {"utc_offset_minutes", "180"}, {"start_date", "2024-03-05"},
                                    {"end_date", "2024-03-05"}}));
}

TEST(MySalesScreen, TwoServerFailuresShowTheFailureAndRetry)
{
    PageFixture t;
    // This answer serves every request to the path, so a second attempt fails as well and the
    // failure view is reached.
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(500, QJsonObject{{"detail", "Report engine down"}}));
    MySalesScreen *page = t.open();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(page->failureText(), "Report engine down");
    EXPECT_TRUE(visibleTexts(&t.f.window).contains("Retry My Sales"));
    EXPECT_FALSE(visibleTexts(&t.f.window).contains("TZS 0")) << "not the zero report";
    EXPECT_TRUE(t.f.shows("mySalesPeriodBar")); // the header stays

    t.f.http().clearAnswers();
    // One reload uses up both answers: the 500 is followed by another request, which gets the
    // report, so a single failure does not reach the user. The old answer is cleared first,
    // leaving only this sequence to reply.
    t.f.http().onSequence("GET", kMySalesPath, {FakeAnswer::json(500, QJsonObject{}), FakeAnswer::json(200, ownReport())});
    page->reload();
    t.f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(t.f.textOf("mySalesFigure"), "TZS 1,000");
}

TEST(MySalesScreen, TheCounterViewShowsItsCollections)
{
    PageFixture t;
    QJsonObject counter = ownReport();
    counter.insert("is_counter_view", true);
    // insert replaces the whole summary, so no sales total is left and the figure must come from
    // amount_received.
    counter.insert("summary", QJsonObject{{"amount_received", 4500}, {"payments_received_count", 2}, {"items_sold", 3}});
    counter.insert("received_by_method", QJsonArray{QJsonObject{{"method", "cash"}, {"total", 4500}}});
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, counter));
    t.open();
    EXPECT_EQ(t.f.textOf("mySalesTitle"), "Counter collections");
    EXPECT_EQ(t.f.textOf("mySalesFigure"), "TZS 4,500");
    EXPECT_EQ(t.f.textOf("mySalesSecondCardLabel"), "Payments");
    EXPECT_EQ(t.f.textOf("mySalesSecondCardValue"), "2");
    EXPECT_EQ(t.f.textOf("mySalesCollectionsHeading"), "Amount you received");
    EXPECT_EQ(t.f.textOf("mySalesMethodLines"), "Cash: TZS 4,500");
    EXPECT_FALSE(t.f.shows("mySalesTables")); // no "My tables / orders"
    // The card's count of 2 comes from the summary, while the report has no payments_received
    // rows, so the list below it shows its empty text.
    EXPECT_TRUE(t.f.shows("mySalesPaymentsEmpty"));
    EXPECT_EQ(t.f.textOf("mySalesRecentHeading"), "Recent POS sales (if any)");
    EXPECT_TRUE(t.f.shows("mySalesRecentEmpty"));
}

TEST(MySalesScreen, APendingSaleComesFirstAndItsSheetShowsTheLocalItems)
{
    PageFixture t;
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, ownReport(QJsonArray{serverSale("s1", 1000)})));
    // Two sugar at 2,000 each make the 4,000 that is expected on the sheet and in the figure.
    const QString id = makeOfflineSale(t.f.state(), "b1", QDateTime(kScreenToday, QTime(11, 0), Qt::LocalTime), {{"pSugar", 2}});
    t.open();
    ASSERT_EQ(t.recentModel()->rowCount(), 2);
    const RecordTile pending = t.recentModel()->tileAt(0);
    EXPECT_TRUE(pending.pending);
    EXPECT_FALSE(pending.button.shown());
    EXPECT_EQ(pending.subtitle, "2 × Sugar");
    EXPECT_EQ(t.f.textOf("mySalesFigure"), "TZS 5,000"); // 1,000 from the server and the 4,000 sale

    t.clickRow(0);
    EXPECT_EQ(t.sheetItems(), QStringList{"Qty 2 Sugar"}); // read from the sale's queued payload when opened
    EXPECT_EQ(t.sheetText("saleSheetPayment"), "Payment: Offline");
    EXPECT_EQ(t.sheetText("saleSheetReceipt"), offlineReceiptNumber(id, kScreenToday));
    EXPECT_EQ(t.sheetText("saleSheetTotal"), "TZS 4,000");
    // Closes the sheet, as a dismissal without a result would, before the next step.
    BottomSheet::openSheet(&t.f.window)->finish(QVariant());
    t.f.settle();

    // A pending sale cannot be voided, whatever asks for it.
    t.f.http().clearRequests();
    // The tile has no button, so voidSale is called directly. No dialog call is recorded: the
    // refusal comes before the question is asked.
    runAction(t.page, t.page->voidSale(t.recentModel()->rowAt(0)));
    t.f.settle();
    EXPECT_EQ(t.f.snackText(), "Offline sales must sync first. Connect and wait for sync, then try again.");
    EXPECT_TRUE(t.f.dialogs->calls.empty());
}

TEST(MySalesScreen, ALongListShowsEverySaleInOrderOnceItsFirstScreenIsShown)
{
    // More sales than a screen of rows: the rest come after the first screen,
    // and the list ends with every sale once, the device's newest first.
    PageFixture t;
    QJsonArray sales;
    for (int i = 0; i < 40; ++i)
        sales.append(serverSale(QStringLiteral("s%1").arg(i), 100));
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, ownReport(sales)));
    const QString older = makeOfflineSale(t.f.state(), "b1", QDateTime(kScreenToday, QTime(11, 0), Qt::LocalTime), {{"pSugar", 1}});
    const QString newer = makeOfflineSale(t.f.state(), "b1", QDateTime(kScreenToday, QTime(12, 0), Qt::LocalTime), {{"pRice", 1}});
    t.open();

    // The device's sales come first, the later one on top; the server's then follow in the order
    // of its answer, without being sorted again.
    QStringList expected{newer, older};
    for (int i = 0; i < 40; ++i)
        expected << QStringLiteral("s%1").arg(i);
    QStringList ids;
    for (const QJsonObject &row : t.recentModel()->rows())
        ids << row.value("id").toString();
    EXPECT_EQ(ids, expected);
    // The list is as tall as 30 rows, whatever it held when first shown.
    RecordTileView *view = t.recent();
    // 42 rows are held, so the limit of 30 decides the height and the rest is reached by
    // scrolling.
    EXPECT_EQ(view->height(), 30 * view->sizeHintForRow(0) + 4);
    EXPECT_EQ(t.f.textOf("mySalesFigure"), "TZS 6,000"); // the server's 1,000 and the two sales of 2,000 and 3,000
}

TEST(MySalesScreen, ALongListDecodesOnlyTheSalesItShows)
{
    // 500 sales from the answer and, the server gone, from the kept copy:
    // the list holds every sale after the device's own, and only the sales
    // on its screen are decoded.
    PageFixture t;
    QJsonArray sales;
    // Each sale gets its own id and total, so the checks of the first and last row would notice a
    // shift by one.
    for (int i = 0; i < 500; ++i)
        sales.append(serverSale(QStringLiteral("s%1").arg(i), 100 + i));
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, ownReport(sales)));
    const QString device = makeOfflineSale(t.f.state(), "b1", QDateTime(kScreenToday, QTime(11, 0), Qt::LocalTime), {{"pSugar", 1}});
    // The order matters: the first pass gets the server's answer, and the second finds the copy
    // which that load left behind.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "from the kept copy" : "from the answer");
        if (kept) {
            // The first page must go so that the next open() builds its list anew. The fixture
            // stays, and with it the database and the device's sale.
            t.f.closePages();
            t.f.http().clearAnswers();
            t.f.http().on("GET", kMySalesPath, FakeAnswer::fail(FakeFailure::refused));
        }
        MySalesScreen *page = t.open();
        RecordListModel *model = t.recentModel();
        ASSERT_EQ(model->rowCount(), 501);
        int decoded = 0;
        // Counted before rowAt reads rows 1 and 500 below, since reading a row may decode it and
        // would spoil the count.
        for (qsizetype i = 0; i < page->recentSales().size(); ++i)
            decoded += page->recentSales().isDecoded(i) ? 1 : 0;
        EXPECT_GT(decoded, 0);
        // A loose limit: above what a screen of rows needs, and far below the 500 sales from the
        // server.
        EXPECT_LT(decoded, 60);
        EXPECT_EQ(model->rowAt(0).value("id"), device);
        EXPECT_EQ(model->tileAt(0).subtitle, "1 × Sugar");
        EXPECT_EQ(model->rowAt(1), sales.at(0).toObject());
        // The device's sale takes row 0, so server sale 499 stands at row 500.
        EXPECT_EQ(model->rowAt(500), sales.at(499).toObject());
        EXPECT_EQ(t.f.textOf("mySalesFigure"), "TZS 3,000"); // the server's 1,000 and the device's sale of 2,000
    }
}

TEST(MySalesScreen, AnUnreadableKeptPayloadOrDocumentLeavesTheListAndSheetWhole)
{
    struct Case {
        const char *what;
        bool payloadBroken;
        bool documentBroken;
        QString subtitle;
        QStringList sheetItems;
    };
    // A sale's items are kept twice, in the queued payload and in a local document, and the names
    // come from the document. One readable text is enough to list the items; without the document
    // they are called Product. Only with both broken does the tile read "0 items".
    const Case cases[] = {
        {"the payload unreadable: the document names the items", true, false, "2 × Sugar", {"Qty 2 Sugar"}},
        {"both unreadable: no items", true, true, "0 items", {}},
        {"only the document unreadable: the payload's items, unnamed", false, true, "2 × Product", {"Qty 2 Product"}},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, so that texts broken in one do not carry over to the next.
        PageFixture t;
        t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, ownReport(QJsonArray{serverSale("s1", 1000)})));
        const QString id = makeOfflineSale(t.f.state(), "b1", QDateTime(kScreenToday, QTime(11, 0), Qt::LocalTime), {{"pSugar", 2}});
        AppDatabase &db = t.f.state().database();
        // The texts are broken before open(), so the page meets them on its first load.
        if (c.payloadBroken) {
            SyncQueueCompanion broken;
            broken.payloadJson = QStringLiteral("{\"items\": [");
            db.syncQueue.update(broken, Condition::equals(QStringLiteral("entity_id"), id));
        }
        if (c.documentBroken) {
            LocalRecordsCompanion broken;
            broken.payloadJson = QStringLiteral("not json");
            // The document's id is the sale's id with "doc_" in front, whereas the queue entry
            // above is found by entity_id.
            db.localRecords.update(broken, Condition::equals(QStringLiteral("id"), "doc_" + id));
        }
        t.open();
        ASSERT_EQ(t.recentModel()->rowCount(), 2) << c.what;
        EXPECT_EQ(t.recentModel()->tileAt(0).subtitle, c.subtitle) << c.what;
        EXPECT_EQ(t.recentModel()->tileAt(1).subtitle, "2 × Soda") << c.what;
        // 1,000 + 4,000 even with both texts broken: the sale's total does not need either of them
        // to be readable.
        EXPECT_EQ(t.f.textOf("mySalesFigure"), "TZS 5,000") << c.what;
        t.clickRow(0);
        EXPECT_EQ(t.sheetItems(), c.sheetItems) << c.what;
        EXPECT_EQ(t.sheetText("saleSheetNoItems") != "<none>", c.sheetItems.isEmpty()) << c.what;
        BottomSheet::openSheet(&t.f.window)->finish(QVariant());
        t.f.settle();
    }
}

TEST(MySalesScreen, ASaleWithoutItemsOrDateStillShowsItsSheet)
{
    PageFixture t;
    const QJsonObject bare{{"id", "s9"}, {"receipt_number", "RCT-0009"}, {"total", 700}};
    t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, ownReport(QJsonArray{bare})));
    t.open();
    ASSERT_EQ(t.recentModel()->rowCount(), 1);
    EXPECT_EQ(t.recentModel()->tileAt(0).subtitle, "- items");
    t.clickRow(0);
    // The date label exists with empty text, unlike the payment label below, which is not made at
    // all.
    EXPECT_EQ(t.sheetText("saleSheetDate"), "");
    EXPECT_EQ(t.sheetText("saleSheetNoItems"), "No item details saved for this sale.");
    EXPECT_EQ(t.sheetText("saleSheetPayment"), "<none>"); // no payment method, no line
}

TEST(MySalesScreen, VoidingASaleIsAskedFirstAndTellsEachOutcome)
{
    struct Case {
        const char *name;
        // Three states: true and false are the two buttons, and none leaves the dialog without a
        // scripted answer.
        std::optional<bool> confirm; // none: dismissed
        std::optional<FakeAnswer> answer;
        QString snack;
        bool sent;
        bool reloaded;
    };
    // What decides a reload is whether the sale may have changed on the server. A refused
    // connection never got there, so the list is left alone although the fake counts the request
    // as sent; a connection closed without an answer leaves it open, so the list is read again. An
    // answer without a detail text falls back to the general message.
    const Case cases[] = {
        {"dismissed", std::nullopt, std::nullopt, "", false, false},
        {"cancelled", false, std::nullopt, "", false, false},
        {"held", true, FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Waiting for the owner."}}),
         "Waiting for the owner.", true, false},
        {"refused", true, FakeAnswer::json(409, QJsonObject{{"detail", "This sale was already voided."}}),
         "This sale was already voided.", true, false},
        {"refused without words", true, FakeAnswer::json(500, QJsonObject{}), "Could not remove the sale.", true, false},
        {"no connection", true, FakeAnswer::fail(FakeFailure::refused), "Could not remove the sale.", true, false},
        // The void went out and no answer came: it may have been made, and
        // the list reads the sales again.
        {"no answer", true, FakeAnswer::fail(FakeFailure::closed),
         "No answer came from the server: the void may have been saved. Check the record before trying again.", true, true},
        {"voided", true, FakeAnswer::json(200, QJsonObject{{"id", "s1"}, {"status", "voided"}}),
         "Sale removed and stock restored.", true, true},
    };
    for (const Case &c : cases) {
        PageFixture t;
        t.f.http().on("GET", kMySalesPath, FakeAnswer::json(200, ownReport(QJsonArray{serverSale("s1", 1000)})));
        if (c.answer)
            t.f.http().on("POST", "/api/v1/sales/s1/void", *c.answer);
        t.open();
        if (c.confirm)
            t.f.dialogs->answerConfirm(*c.confirm);
        // Taken after the first load, so that any higher number at the end means the void caused
        // another one.
        const std::size_t loads = t.f.http().requestsTo("GET", kMySalesPath).size();
        t.clickRowButton(0);
        ASSERT_EQ(t.f.dialogs->calls.size(), 1u) << c.name;
        EXPECT_EQ(t.f.dialogs->lastConfirm.title, "Remove this sale?");
        // It names the sale it removes, and opens on its safe choice.
        EXPECT_EQ(t.f.dialogs->lastConfirm.message,
                  "RCT-s1: 2 × Soda, " + t.recentModel()->tileAt(0).trailing
                      + ", sold 6 Mar 2024, 09:00.\n\nStock will be returned. If owner approval is required, the "
                        "request waits for the owner under Users.");
        EXPECT_TRUE(t.f.dialogs->lastConfirm.destructive);
        EXPECT_EQ(t.f.http().requestsTo("POST", "/api/v1/sales/s1/void").empty(), !c.sent) << c.name;
        EXPECT_EQ(t.f.snackText(), c.snack) << c.name;
        EXPECT_EQ(t.f.http().requestsTo("GET", kMySalesPath).size() > loads, c.reloaded) << c.name;
        // The scripted report still holds s1, so the row is there after a reload too; this checks
        // that no outcome empties or doubles the list.
        EXPECT_EQ(t.recentModel()->rowCount(), 1) << c.name;
    }
}
