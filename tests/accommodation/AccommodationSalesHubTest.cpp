// The accommodation sell page: its unit rules, and the page as a person uses
// it against a scripted server.

#include "accommodation/AccommodationTestSupport.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationSalesHub.h"
#include "features/accommodation/AccommodationSalesRules.h"
#include "features/pos/PosScreen.h"
#include "support/FakeTransport.h"
#include "support/ScreenFixture.h"
#include "ui/AppComponents.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"

#include <QComboBox>
#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Tests the sell page on two levels. The rule functions are called directly with hand-made unit
// objects, and the page itself runs inside a PageStack with its reads answered from a script.
// unitRow makes the units for both levels, and HubFixture scripts the answers, shows the page and
// lets it settle before a test reads tiles or clicks. One hotel flag decides which units are
// listed, which rate is printed and how the button is worded, so many cases come in pairs. An
// answer must be scripted before the step that triggers its read.
const QString kUnits = QStringLiteral("/api/v1/accommodation/units");
const QString kContracts = QStringLiteral("/api/v1/accommodation/contracts");
const QString kSettings = QStringLiteral("/api/v1/business/settings");

// Both rates are present in the row, so a wrong choice of rate shows up as 300,000 in place of
// 45,000 or the reverse. The id doubles as the unit's name, which is why unit H1 is later expected
// under the title "Block A • H1".
QJsonObject unitRow(const QString &id, const QJsonValue &propertyType, const QString &status = QStringLiteral("available"))
{
    QJsonObject unit{{"id", id},          {"property_id", "p1"},     {"property_name", "Block A"}, {"name", id},
                     {"status", status},  {"nightly_rate", 45000},   {"monthly_rate", 300000}};
    // Undefined leaves the key out, while a default QJsonValue() writes an explicit null. The
    // rules have to cope with both, so a caller can ask for either.
    if (!propertyType.isUndefined())
        unit.insert("property_type", propertyType);
    return unit;
}

// Reduces units to their ids in list order, so one comparison checks both which units were kept
// and how they are sorted.
QStringList ids(const QList<QJsonObject> &units)
{
    QStringList shown;
    for (const QJsonObject &unit : units)
        shown << unit.value("id").toString();
    return shown;
}

TEST(AccommodationSalesRules, EachModeKeepsItsUnitsInTheirOrder)
{
    // Hotel units are those typed exactly "hotel". A null type (n1), a missing one (u1) and an
    // empty one (x1) fall to the property side beside r1, so a unit with an incomplete type still
    // appears in one of the two modes.
    const QList<QJsonObject> units{unitRow("r1", "rental_property"), unitRow("h1", "hotel"), unitRow("n1", QJsonValue()),
                                   unitRow("u1", QJsonValue::Undefined), unitRow("h2", "hotel"), unitRow("x1", "")};
    EXPECT_EQ(ids(salesHubUnits(units, true)), (QStringList{"h1", "h2"}));
    EXPECT_EQ(ids(salesHubUnits(units, false)), (QStringList{"r1", "n1", "u1", "x1"}));
}

TEST(AccommodationSalesRules, TheButtonOfAnOccupiedUnitIsEnabledOnlyForHotels)
{
    struct Case {
        QString status;
        bool hotel;
        bool occupied;
        bool enabled;
    };
    // The status is compared with its case: "Occupied" and an empty status count as free. Of the
    // six cases just one is disabled, the occupied unit outside hotel mode; an occupied hotel room
    // keeps its button.
    const QList<Case> cases{
        {"occupied", true, true, true},   {"occupied", false, true, false}, {"available", true, false, true},
        {"available", false, false, true}, {"", false, false, true},         {"Occupied", false, false, true},
    };
    for (const Case &c : cases) {
        const QJsonObject unit = unitRow("u", c.hotel ? "hotel" : "rental_property", c.status);
        EXPECT_EQ(salesHubUnitOccupied(unit), c.occupied) << c.status.toStdString();
        EXPECT_EQ(salesHubButtonEnabled(unit, c.hotel), c.enabled) << c.status.toStdString() << " hotel " << c.hotel;
    }
}

TEST(AccommodationSalesRules, TheRateIsTheModesRateAfterTheCurrency)
{
    struct Case {
        QJsonObject unit;
        bool hotel;
        QString text;
    };
    // The mode reads its own key and does not borrow the other: a unit with only a monthly rate
    // shows "TZS 0" in hotel mode. A number sent as text is parsed, so "250000.5" becomes
    // "250,000.5" with its decimal kept, while "free" and null count as zero.
    const QList<Case> cases{
        {QJsonObject{{"nightly_rate", 45000}, {"monthly_rate", 300000}}, true, "TZS 45,000"},
        {QJsonObject{{"nightly_rate", 45000}, {"monthly_rate", 300000}}, false, "TZS 300,000"},
        {QJsonObject{{"monthly_rate", "250000.5"}}, false, "TZS 250,000.5"},
        {QJsonObject{{"monthly_rate", 300000}}, true, "TZS 0"},
        {QJsonObject{{"nightly_rate", "free"}}, true, "TZS 0"},
        {QJsonObject{{"monthly_rate", QJsonValue()}}, false, "TZS 0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(salesHubRateText(c.unit, c.hotel, "TZS"), c.text) << c.text.toStdString();
}

TEST(AccommodationSalesRules, TheTitleJoinsTheNamesThatAreThere)
{
    struct Case {
        QJsonObject unit;
        QString title;
    };
    // A name made of blanks counts as absent, so no bullet is left hanging after "Block A". With
    // neither name the title is empty.
    const QList<Case> cases{
        {QJsonObject{{"property_name", "Block A"}, {"name", "A1"}}, "Block A • A1"},
        {QJsonObject{{"name", "A1"}}, "A1"},
        {QJsonObject{{"property_name", "Block A"}, {"name", "  "}}, "Block A"},
        {QJsonObject{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(salesHubUnitTitle(c.unit), c.title) << c.title.toStdString();
}

// Holds a running page for one test. The stack takes the page and f shows the stack; the two raw
// pointers are for looking at them, and HubFixture deletes neither.
struct HubFixture {
    ScreenFixture f;
    AccommodationSalesHub *page = nullptr;
    PageStack *stack = nullptr;

    explicit HubFixture(bool hotel, const QJsonArray &units, FakeAnswer unitsAnswer = FakeAnswer::json(200, QJsonArray()))
    {
        // The currency is set before the page exists, so the prices it draws can carry TZS from
        // the start.
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        // unitsAnswer counts only when units is empty. A test of a failing read therefore passes
        // an empty array together with its error answer; with units given, the error would be
        // ignored.
        f.http().on("GET", kUnits, units.isEmpty() ? unitsAnswer : FakeAnswer::json(200, units));
        f.http().on("GET", kContracts, FakeAnswer::json(200, QJsonArray()));
        f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
        f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray()));
        // Built after the answers are registered, so a read finds its answer whenever the page
        // starts it.
        page = new AccommodationSalesHub(f.state(), hotel);
        stack = f.show(new PageStack(page));
        f.settle();
    }

    // Clicks where the view says the button is drawn, in viewport coordinates, so the view's own
    // hit testing is exercised. A failed ASSERT leaves this method but not the calling test, which
    // carries on to its next check.
    void clickButtonOfRow(int row)
    {
        RecordTileView *view = page->listView();
        const QRect rect = view->buttonRect(view->model()->index(row, 0));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        f.settle();
    }

    // Gives nullptr when the page on top is not a SubPageFrame, so callers test the result before
    // using it.
    SubPageFrame *topFrame() const { return qobject_cast<SubPageFrame *>(stack->topPage()); }
};

TEST(AccommodationSalesHub, EachModeShowsItsUnitsWithStateAndButton)
{
    // Two units for each mode, the first of each pair occupied, so row 0 shows the occupied look
    // and row 1 the free one.
    const QJsonArray units{unitRow("H1", "hotel", "occupied"), unitRow("H2", "hotel"),
                           unitRow("R1", "rental_property", "occupied"), unitRow("R2", QJsonValue::Undefined)};
    struct Case {
        bool hotel;
        QStringList titles;
        QStringList lines;
        QString button;
        QList<bool> enabled;
        QString title;
    };
    // The occupied notice takes the place of the rate on the same line, so row 0 shows no price.
    // The enabled lists differ only in that first row: true for the hotel, false for the property.
    const QList<Case> cases{
        {true, {"Block A • H1", "Block A • H2"}, {"Currently occupied", "TZS 45,000"}, "Book", {true, true},
         "Rooms and hotel sales"},
        {false, {"Block A • R1", "Block A • R2"}, {"Currently occupied", "TZS 300,000"}, "Contract", {false, true},
         "Property sales"},
    };
    for (const Case &c : cases) {
        HubFixture h(c.hotel, units);
        EXPECT_EQ(h.f.textOf("salesHubTitle"), c.title);
        EXPECT_EQ(h.f.textOf("salesHubUnitsHeading"), c.hotel ? "Rooms" : "Units");
        // Fatal on purpose: the loop below asks the model for each expected row and must not run
        // past its end.
        ASSERT_EQ(h.page->model()->rowCount(), c.titles.size());
        for (int row = 0; row < c.titles.size(); ++row) {
            const RecordTile tile = h.page->model()->tileAt(row);
            EXPECT_EQ(tile.title, c.titles[row]);
            EXPECT_EQ(tile.subtitle, c.lines[row]);
            EXPECT_EQ(tile.button.label, c.button);
            EXPECT_EQ(tile.button.enabled, c.enabled[row]) << row;
        }
        EXPECT_TRUE(h.f.shows("salesHubSellCard"));
    }
}

TEST(AccommodationSalesHub, ContractOpensTheContractsPageOnTheUnitWithItsFormOpen)
{
    for (const bool hotel : {false, true}) {
        HubFixture h(hotel, QJsonArray{unitRow("U7", hotel ? QJsonValue("hotel") : QJsonValue("rental_property"))});
        h.clickButtonOfRow(0);
        ASSERT_EQ(h.stack->depth(), 2);
        SubPageFrame *frame = h.topFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title(), hotel ? "New booking" : "New tenancy");
        auto *contracts = qobject_cast<AccommodationContractsScreen *>(frame->body());
        ASSERT_NE(contracts, nullptr);
        EXPECT_EQ(contracts->hotelMode(), hotel);
        // No second click comes before this, so the form has to be opened by the same press that
        // opened the contracts page.
        AppForm *form = openForm(h.f.window);
        ASSERT_NE(form, nullptr);
        // Compares the data of the selected entry, which carries the unit's id, and so proves the
        // pressed unit was chosen beforehand.
        EXPECT_EQ(form->findChild<QComboBox *>("contractFormRoom")->currentData().toString(), "U7");
        h.f.closePages();
    }
}

TEST(AccommodationSalesHub, TheDisabledContractOfAnOccupiedUnitOpensNothing)
{
    HubFixture h(false, QJsonArray{unitRow("R1", "rental_property", "occupied")});
    RecordTileView *view = h.page->listView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(view->model()->index(0, 0)).center());
    h.f.settle();
    // A depth of 1 leaves the hub alone on the stack; a press that worked would make it 2, as in
    // the test above.
    EXPECT_EQ(h.stack->depth(), 1);
    EXPECT_EQ(openForm(h.f.window), nullptr);
}

TEST(AccommodationSalesHub, TheSellCardOpensThePointOfSaleTitledSell)
{
    HubFixture h(true, QJsonArray{unitRow("H1", "hotel")});
    auto *card = h.f.find<AppRecordTile>("salesHubSellCard");
    ASSERT_NE(card, nullptr);
    // The press goes to the inner widget returned by card(), not to the tile found by name.
    QTest::mouseClick(card->card(), Qt::LeftButton);
    h.f.settle();
    ASSERT_EQ(h.stack->depth(), 2);
    SubPageFrame *frame = h.topFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Sell");
    EXPECT_NE(qobject_cast<PosScreen *>(frame->body()), nullptr);
}

TEST(AccommodationSalesHub, NoUnitOfTheModeSaysSoAndKeepsTheSellCard)
{
    // The read succeeds and brings one unit, but it belongs to the other mode. The empty text must
    // follow from the filtered list, not from an empty answer.
    HubFixture h(false, QJsonArray{unitRow("H1", "hotel")});
    EXPECT_EQ(h.page->model()->rowCount(), 0);
    EXPECT_EQ(h.f.textOf("pageEmptyText"), "No rooms available\nAdd the property and rooms first.");
    EXPECT_TRUE(h.f.shows("salesHubSellCard"));
}

TEST(AccommodationSalesHub, AFailedReadShowsRetryAndRetryShowsTheUnits)
{
    // The empty array lets the 500 through as the answer to the units read.
    HubFixture h(true, QJsonArray(), FakeAnswer::json(500, QJsonObject{{"detail", "Server trouble"}}));
    ASSERT_TRUE(h.f.shows("pageRetry"));
    EXPECT_EQ(h.page->model()->rowCount(), 0);
    // Scripting the same path again replaces the failure for the next read, so it has to happen
    // before the retry is clicked.
    h.f.http().on("GET", kUnits, FakeAnswer::json(200, QJsonArray{unitRow("H1", "hotel")}));
    h.f.click("pageRetry");
    EXPECT_FALSE(h.f.shows("pageRetry"));
    EXPECT_EQ(h.page->model()->rowCount(), 1);
}

} // namespace
