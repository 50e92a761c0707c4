// The properties and the rooms-and-units pages, and every edit form of the area,
// as a person uses them, against a scripted server.

#include "database/AppDatabase.h"
#include "core/AppState.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationForms.h"
#include "ui/UserAction.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/accommodation/PropertiesScreen.h"
#include "features/shell/PageRegistry.h"
#include "core/BusinessMenus.h"
#include "support/FakeTransport.h"
#include "support/ScreenFixture.h"
#include "accommodation/AccommodationTestSupport.h"
#include "transport/TransportTestSupport.h"
#include "ui/AppForm.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kProperties = QStringLiteral("/api/v1/accommodation/properties");
const QString kUnits = QStringLiteral("/api/v1/accommodation/units");

// Three of four rooms are entered, which the card's text is checked against. Other tests use the
// id and name to tie units to this house.
const QJsonObject kBlockA{{"id", "p1"}, {"name", "Block A"}, {"address", "Sinza"}, {"property_type", "rental_property"},
                          {"room_count", 4}, {"entered_units", 3}};
const QJsonObject kBlockB{{"id", "p2"}, {"name", "Block B"}, {"address", "Mikocheni"},
                          {"property_type", "rental_property"}, {"room_count", 2}, {"entered_units", 1}};

// The unit takes its property's id and name, so grouping and filtering agree with the property
// list. It has no rate dates; tests that need a start date or a scheduled price insert them.
QJsonObject unit(const QString &id, const QJsonObject &property, const QString &name)
{
    return QJsonObject{{"id", id},       {"property_id", property.value("id")}, {"property_name", property.value("name")},
                       {"name", name},   {"bedrooms", 2},                        {"monthly_rate", 300000},
                       {"status", "available"}};
}

// A body that is not a JSON object comes back as an empty one. A check that a key is absent would
// then pass by itself, so tests also compare a value that must be there.
QJsonObject bodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

AppForm *openPageForm(ScreenFixture &f) { return kivo::test::openForm(f.window); }

// Clicks the real button, so a disabled one stays without effect, and then settles the fixture so
// that the request, its answer and the page's reaction are done before the test goes on.
void confirm(ScreenFixture &f, AppForm *form)
{
    QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    f.settle();
}

// The row is counted in the view's own model, so header rows count and filtered rows do not.
void clickButtonOfRow(ScreenFixture &f, RecordTileView *view, int row)
{
    const QRect rect = view->buttonRect(view->model()->index(row, 0));
    // An empty rectangle means that the row has no button. The ASSERT leaves this helper only and
    // not the test that called it, which is why callers check the form afterwards.
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    f.settle();
}

// The titles of the rows the list shows (after the page's filter).
QStringList titles(const ListPage *page)
{
    // Reads through the filter model and not the page's full model, so the result has the rows and
    // the order that a person sees.
    const QAbstractItemModel *shownRows = page->filterModel();
    QStringList shown;
    for (int i = 0; i < shownRows->rowCount(); ++i)
        shown << shownRows->index(i, 0).data(RecordListModel::TileRole).value<RecordTile>().title;
    return shown;
}

// Shows the properties page over a scripted list. The fixture member is declared before the page
// pointer, which does not own the page; the pages are closed through the fixture.
struct PropertiesFixture {
    ScreenFixture f;
    PropertiesScreen *page = nullptr;

    explicit PropertiesFixture(QJsonArray properties = {kBlockA}, bool hotel = false)
    {
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        // The answer must be in place before the page is shown, because showing it loads the list.
        f.http().on("GET", kProperties, FakeAnswer::json(200, properties));
        page = f.show(new PropertiesScreen(f.state(), hotel));
        f.settle();
    }
    // The pages are closed in the destructor's body, while the app state they refer to is still
    // alive; the members are destroyed only after that.
    ~PropertiesFixture() { f.closePages(); }
};

// Shows the units page, either for all houses or, when a property id is given, for that house
// alone. Both lists are scripted because the add form needs the properties as well as the units.
struct UnitsFixture {
    ScreenFixture f;
    AccommodationUnitsScreen *page = nullptr;

    UnitsFixture(QJsonArray units, bool hotel = false, QString propertyId = {}, QString propertyName = {},
                 QJsonArray properties = {kBlockA, kBlockB})
    {
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        // The clock is fixed at 10:00 on 6 March 2024, so a price dated 7 March is always a future
        // one, whatever day the tests run on.
        f.clock().setNow(localTime(2024, 3, 6, 10));
        f.http().on("GET", kUnits, FakeAnswer::json(200, units));
        f.http().on("GET", kProperties, FakeAnswer::json(200, properties));
        page = f.show(new AccommodationUnitsScreen(f.state(), hotel, propertyId, propertyName));
        f.settle();
    }
    ~UnitsFixture() { f.closePages(); }
};

} // namespace

TEST(PropertiesScreen, ACardShowsItsAddressAndTheRoomsEntered)
{
    PropertiesFixture p({kBlockA, kBlockB});
    ASSERT_EQ(p.page->model()->rowCount(), 2);
    const RecordTile tile = p.page->model()->tileAt(0);
    EXPECT_EQ(tile.title, "Block A");
    EXPECT_EQ(tile.subtitle, "Sinza");
    ASSERT_EQ(tile.lines.size(), 1);
    EXPECT_EQ(tile.lines[0].text, "3 of 4 rooms entered");
    EXPECT_EQ(tile.iconName, "apartment");
    EXPECT_EQ(p.f.textOf("addPropertyButton"), "Add property");
}

TEST(PropertiesScreen, EmptyListInvitesTheFirstPropertyOfTheMode)
{
    // Each mode gets a fresh fixture, because the mode is fixed when the page is built.
    for (const bool hotel : {true, false}) {
        PropertiesFixture p(QJsonArray{}, hotel);
        EXPECT_EQ(p.page->view(), ShellPage::View::Empty);
        EXPECT_EQ(p.page->emptyText(), hotel ? "Add your first hotel to begin entering rooms."
                                             : "Add your first property to begin entering units.");
    }
}

TEST(PropertiesScreen, AddedOfflineItIsListedWithNoRoomsEntered)
{
    PropertiesFixture p(QJsonArray{});
    // A refused connection is not a refusal by the server: nothing answered, so the add is kept on
    // the device and queued. An error answer, such as a 422, keeps nothing.
    p.f.http().on("POST", kProperties, FakeAnswer::fail(FakeFailure::refused));
    p.f.click("addPropertyButton");
    AppForm *form = openPageForm(p.f);
    ASSERT_NE(form, nullptr);
    typeInto(form, "propertyName", "Block C ");
    typeInto(form, "propertyRoomCount", "3");
    confirm(p.f, form);
    const auto posts = p.f.http().requestsTo("POST", kProperties);
    // Any number of attempts is accepted and the last one is read, so the test does not depend on
    // whether a failed request is tried again.
    ASSERT_FALSE(posts.empty());
    const QJsonObject sent = bodyOf(posts.back());
    // The space after the name is still there because an add sends the text as typed.
    EXPECT_EQ(sent.value("name").toString(), "Block C ");
    EXPECT_FALSE(sent.contains("id"));
    const auto queued = p.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].entityType, "accommodation_property");
    EXPECT_EQ(queued[0].action, "create");
    ASSERT_EQ(p.page->model()->rowCount(), 1);
    const RecordTile tile = p.page->model()->tileAt(0);
    // The row comes from the device's own copy. It is marked pending, and 0 of 3 rooms gives a
    // progress of 0.
    EXPECT_TRUE(tile.pending);
    EXPECT_EQ(tile.lines[0].text, "0 of 3 rooms entered");
    EXPECT_DOUBLE_EQ(tile.progress, 0.0);
}

TEST(PropertiesScreen, AnAddHeldForApprovalShowsTheNoticeAndListsNothing)
{
    PropertiesFixture p(QJsonArray{});
    // Status 202 means that the request was taken but not carried out. The form closes and the
    // server's message is shown.
    p.f.http().on("POST", kProperties, FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}));
    p.f.click("addPropertyButton");
    AppForm *form = openPageForm(p.f);
    ASSERT_NE(form, nullptr);
    typeInto(form, "propertyName", "Block C");
    confirm(p.f, form);
    EXPECT_EQ(p.f.snackText(), "Waiting for the owner");
    EXPECT_EQ(openPageForm(p.f), nullptr);
    EXPECT_EQ(p.page->model()->rowCount(), 0);
    // Nothing may be kept or queued here: the request already waits with the server, and a queued
    // copy would send the same property a second time.
    EXPECT_TRUE(p.f.state().database().localRecordsFor("b1", "accommodation_property").isEmpty());
    EXPECT_TRUE(p.f.state().database().syncQueue.select().empty());
}

TEST(PropertiesScreen, ARefusedAddShowsTheDetailOrItsOwnText)
{
    struct Case {
        FakeAnswer answer;
        QString shown;
    };
    // The server's own detail is shown when the answer has one. A plain-text 500 has none, so the
    // person reads the form's general sentence and not the raw text.
    const Case cases[] = {
        {FakeAnswer::json(422, QJsonObject{{"detail", "Name taken"}}), "Name taken"},
        {FakeAnswer::text(500, "Internal Server Error"), "Could not save the property."},
    };
    for (const Case &c : cases) {
        PropertiesFixture p(QJsonArray{});
        p.f.http().on("POST", kProperties, c.answer);
        p.f.click("addPropertyButton");
        AppForm *form = openPageForm(p.f);
        ASSERT_NE(form, nullptr);
        typeInto(form, "propertyName", "Block C");
        confirm(p.f, form);
        // The same form must still be open, so the person can correct the name without typing
        // everything again.
        ASSERT_EQ(openPageForm(p.f), form);
        EXPECT_EQ(form->formError(), c.shown);
        EXPECT_TRUE(p.f.state().database().localRecordsFor("b1", "accommodation_property").isEmpty());
    }
}

TEST(PropertiesScreen, EditRefusesAOneLetterNameAndSendsNothing)
{
    PropertiesFixture p;
    // The button on the card opens the edit form, filled from the listed row: its room count reads
    // "4".
    clickButtonOfRow(p.f, p.page->listView(), 0);
    AppForm *form = openPageForm(p.f);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text("propertyRoomCount"), "4");
    typeInto(form, "propertyName", "A");
    confirm(p.f, form);
    EXPECT_EQ(form->formError(), "Enter a valid property or hotel name.");
    // The name is checked before anything is sent, so the server never sees the one-letter name.
    EXPECT_TRUE(p.f.http().requestsTo("PUT", "/api/v1/accommodation/properties/p1").empty());

    p.f.http().on("PUT", "/api/v1/accommodation/properties/p1", FakeAnswer::json(200, kBlockA));
    // The refused form is still open and is used again, which shows that a refusal does not block
    // the next save.
    typeInto(form, "propertyName", "Block A2");
    typeInto(form, "propertyRoomCount", "ten");
    confirm(p.f, form);
    const auto puts = p.f.http().requestsTo("PUT", "/api/v1/accommodation/properties/p1");
    // Exactly one request proves that the refused save did not go out late. The room count "ten"
    // was sent as 0.
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(bodyOf(puts[0]).value("room_count").toInt(), 0);
    EXPECT_EQ(p.f.snackText(), "Property updated successfully");
}

TEST(PropertiesScreen, APropertyWaitingToSyncIsNotEditedThroughTheServer)
{
    PropertiesFixture p(QJsonArray{});
    // The failed add leaves a row that exists on the device alone, which is the state this test
    // needs.
    p.f.http().on("POST", kProperties, FakeAnswer::fail(FakeFailure::refused));
    p.f.click("addPropertyButton");
    AppForm *form = openPageForm(p.f);
    ASSERT_NE(form, nullptr);
    typeInto(form, "propertyName", "Block C");
    confirm(p.f, form);
    ASSERT_EQ(p.page->model()->rowCount(), 1);
    p.f.advance(4500); // past the "saved on this device" notice
    // The server does not know the property yet, so there is nothing there to change. The button
    // answers with a notice instead of a form.
    clickButtonOfRow(p.f, p.page->listView(), 0);
    EXPECT_EQ(openPageForm(p.f), nullptr);
    EXPECT_EQ(p.f.snackText(), "This record is still waiting to sync.");
}

TEST(PropertiesScreen, ACardOpensItsUnitsUnderItsName)
{
    for (const bool hotel : {true, false}) {
        ScreenFixture f;
        f.http().on("GET", kProperties, FakeAnswer::json(200, QJsonArray{kBlockA}));
        // The server answers with units of both houses, so the new page itself has to narrow them
        // down to Block A.
        f.http().on("GET", kUnits, FakeAnswer::json(200, QJsonArray{unit("u1", kBlockA, "A1"), unit("u2", kBlockB, "B1")}));
        auto *page = new PropertiesScreen(f.state(), hotel);
        // The page is put inside a stack because opening a card pushes a second page onto it; that
        // is why the depth is 2 after the click.
        auto *stack = f.show(new PageStack(page));
        f.settle();
        // The click lands near the card's top left corner, to hit the card itself and not its
        // button, which edits the property.
        const QRect rect = page->listView()->visualRect(page->model()->index(0, 0));
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(20, 10));
        f.settle();
        ASSERT_EQ(stack->depth(), 2);
        auto *frame = qobject_cast<SubPageFrame *>(stack->topPage());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title(), hotel ? "Block A • Rooms" : "Block A • Units");
        auto *units = qobject_cast<AccommodationUnitsScreen *>(frame->body());
        ASSERT_NE(units, nullptr);
        // One of the two units belongs to p1; the other must not be listed under Block A's name.
        EXPECT_EQ(units->units().size(), 1);
        // This test uses the fixture directly, so it closes the pages itself before the fixture
        // goes out of scope.
        f.closePages();
    }
}

TEST(AccommodationUnitsScreen, TheHouseDropDownAppearsWithTwoHousesAndFilters)
{
    // With one house there is nothing to choose between, so the filter is hidden. The house header
    // and the house name in each title are still shown.
    UnitsFixture one({unit("u1", kBlockA, "A1"), unit("u2", kBlockA, "A2")});
    EXPECT_FALSE(one.f.shows("unitHouseFilter"));
    EXPECT_EQ(titles(one.page), (QStringList{"Block A", "Block A • A1", "Block A • A2"}));

    // The houses are interleaved, so A2 has to move up beside A1 under Block A's header.
    UnitsFixture two({unit("u1", kBlockA, "A1"), unit("u2", kBlockB, "B1"), unit("u3", kBlockA, "A2")});
    ASSERT_TRUE(two.f.shows("unitHouseFilter"));
    auto *box = two.f.find<QComboBox>("unitHouseFilter");
    EXPECT_EQ(box->itemText(0), "All houses");
    EXPECT_EQ(titles(two.page), (QStringList{"Block A", "Block A • A1", "Block A • A2", "Block B", "Block B • B1"}));
    // Row 0 is Block A's header, and its trailing text is the number of units under it.
    EXPECT_EQ(two.page->model()->tileAt(0).trailing, "2");
    // Entry 0 is "All houses", so entry 2 is the second house, Block B.
    box->setCurrentIndex(2);
    // Changing the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the signal is sent by hand.
    emit box->activated(2);
    two.f.settle();
    // With a house chosen the header goes, and the title drops the house name: "B1" and not "Block
    // B • B1".
    EXPECT_EQ(titles(two.page), (QStringList{"B1"}));
}

TEST(AccommodationUnitsScreen, AReloadKeepsTheChosenHouseOnlyWhileItIsOneOfTwoOrMore)
{
    struct Case {
        const char *name;
        QJsonArray nextAnswer;
        QStringList expected;
        bool filterShown;
    };
    // Each case starts with Block B chosen and differs in what the next load brings. The choice
    // survives while Block B is one of at least two houses; otherwise the filter must be cleared
    // as it hides, or the list would stay narrowed with no way to widen it.
    const Case cases[] = {
        {"both houses still there", {unit("u1", kBlockA, "A1"), unit("u2", kBlockB, "B1"), unit("u4", kBlockB, "B2")},
         {"B1", "B2"}, true},
        {"the chosen house went", {unit("u1", kBlockA, "A1"), unit("u3", kBlockA, "A2")},
         {"Block A", "Block A • A1", "Block A • A2"}, false},
        // One house left: the filter hides and every unit shows under its header.
        {"only the chosen house left", {unit("u2", kBlockB, "B1")}, {"Block B", "Block B • B1"}, false},
    };
    for (const Case &c : cases) {
        UnitsFixture u({unit("u1", kBlockA, "A1"), unit("u2", kBlockB, "B1")});
        auto *box = u.f.find<QComboBox>("unitHouseFilter");
        box->setCurrentIndex(2);
        emit box->activated(2);
        u.f.settle();
        ASSERT_EQ(titles(u.page), (QStringList{"B1"})) << c.name;
        // This replaces the scripted answer, so the refresh below brings the new list while the
        // chosen house is still set.
        u.f.http().on("GET", kUnits, FakeAnswer::json(200, c.nextAnswer));
        u.f.click("pageRefresh");
        u.f.settle();
        EXPECT_EQ(titles(u.page), c.expected) << c.name;
        EXPECT_EQ(u.f.shows("unitHouseFilter"), c.filterShown) << c.name;
    }
}

TEST(AccommodationUnitsScreen, OnlyAUnitsButtonOrEnterEditsIt)
{
    UnitsFixture u({unit("u1", kBlockA, "A1")});
    RecordTileView *view = u.page->listView();
    ASSERT_EQ(titles(u.page), (QStringList{"Block A", "Block A • A1"}));
    // Enter on the property's header row and a click on the unit's card open nothing.
    emit view->activated(view->model()->index(0, 0));
    u.f.settle();
    EXPECT_EQ(openPageForm(u.f), nullptr);
    // Row 1 is the unit, below its header. The click is kept near the corner so that it misses the
    // button.
    const QRect card = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.topLeft() + QPoint(20, 10));
    u.f.settle();
    EXPECT_EQ(openPageForm(u.f), nullptr);
    // The same row's button does open the form, so the two checks above did not pass just because
    // the row could not be edited.
    clickButtonOfRow(u.f, view, 1);
    AppForm *form = openPageForm(u.f);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(typedText(form, "unitName"), "A1");
}

TEST(AccommodationUnitsScreen, ACharityUnitShowsNoRentAndTheNextPriceIsShown)
{
    // The charity unit keeps its monthly rate of 300000 in the data, which shows that the card
    // hides the rent because of the flag and not because the rate is missing.
    QJsonObject charity = unit("u1", kBlockA, "A1");
    charity.insert("is_charity", true);
    QJsonObject scheduled = unit("u2", kBlockA, "A2");
    scheduled.insert("status", "occupied");
    scheduled.insert("current_occupant", "Neema");
    scheduled.insert("next_rate", 350000);
    scheduled.insert("next_rate_date", "2024-04-01");
    // Opening the page for one property leaves out the headers, so rows 0 and 1 are the two units
    // and their titles have no house name.
    UnitsFixture u({charity, scheduled}, false, "p1", "Block A");
    const RecordTile first = u.page->model()->tileAt(0);
    EXPECT_EQ(first.title, "A1");
    EXPECT_EQ(first.subtitle, "2 bedrooms • available • Charity");
    // Price and caption are joined so that a single comparison covers both.
    EXPECT_EQ(first.trailing + "\n" + first.trailingCaption, "CHARITY\nNo rent");
    const RecordTile second = u.page->model()->tileAt(1);
    EXPECT_EQ(second.iconName, "key");
    // An occupied unit with a scheduled price has two lines, the occupant first and the next price
    // last. The current price of TZS 300,000 stays on the right until that day.
    ASSERT_EQ(second.lines.size(), 2);
    EXPECT_EQ(second.lines[0].text, "Neema");
    EXPECT_EQ(second.lines[1].text, "Next: TZS 350,000 from 2024-04-01");
    EXPECT_EQ(second.trailing + "\n" + second.trailingCaption, "TZS 300,000\n/month");
}

TEST(AccommodationUnitsScreen, FromAPropertyCardOnlyItsUnitsAndAddStartsOnIt)
{
    // The scripted list also holds a unit of Block A. The header must count 2 and not 3, so the
    // count is taken after the page has narrowed the list.
    UnitsFixture u({unit("u1", kBlockA, "A1"), unit("u2", kBlockB, "B1"), unit("u3", kBlockB, "B2")}, false, "p2",
                   "Block B");
    EXPECT_FALSE(u.f.shows("unitHouseFilter"));
    EXPECT_EQ(u.f.textOf("unitPropertyHeader"), "Block B • 2 units");
    EXPECT_EQ(titles(u.page), (QStringList{"B1", "B2"}));

    u.f.http().on("POST", kUnits, FakeAnswer::json(201, unit("u9", kBlockB, "B3")));
    u.f.click("addUnitButton");
    AppForm *form = openPageForm(u.f);
    ASSERT_NE(form, nullptr);
    // The house the page was opened for is picked beforehand, and the body sent below takes its
    // property_id from that choice.
    EXPECT_EQ(form->pickerValue("unitProperty"), "p2");
    EXPECT_NE(form->findChild<QCheckBox *>("unitCharity"), nullptr);
    typeInto(form, "unitName", "B3");
    typeInto(form, "unitBedrooms", "abc");
    typeInto(form, "unitPrice", "250000");
    confirm(u.f, form);
    const auto posts = u.f.http().requestsTo("POST", kUnits);
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject sent = bodyOf(posts[0]);
    EXPECT_EQ(sent.value("property_id").toString(), "p2");
    // "abc" is sent as 1 bedroom, the same fallback that the rules give.
    EXPECT_EQ(sent.value("bedrooms").toInt(), 1);
    EXPECT_EQ(sent.value("monthly_rate").toDouble(), 250000);
    // An add sent straight to the server carries no id from the device.
    EXPECT_FALSE(sent.contains("id"));
}

// The state the server sends ("available", "occupied") is read in the
// user's language; a state the tables do not know is shown as sent.
TEST(AccommodationUnitsScreen, AUnitsStateReadsInTheUsersLanguage)
{
    // The texts are plain UTF-8 literals, so they are converted with fromUtf8 both when the row is
    // made and when the result is compared.
    struct Case {
        const char *language;
        const char *status;
        const char *subtitle;
    };
    // The French case sends a state that has no translation. The words around it are translated
    // and the state itself is shown unchanged.
    const Case cases[] = {
        {"en", "available", "2 bedrooms • available"},
        {"sw", "occupied", "Vyumba vya kulala 2 • kuna mkazi"},
        {"sw", "available", "Vyumba vya kulala 2 • wazi"},
        // Arabic keeps each inserted value in its own direction.
        {"ar", "occupied", "غرف النوم: \u20682\u2069 • \u2068مشغولة\u2069"},
        {"fr", "under_repair", "2 chambres à coucher • under_repair"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.status);
        QJsonObject row = unit("u1", kBlockA, "A1");
        row.insert("status", QString::fromUtf8(c.status));
        UnitsFixture u({row}, false, "p1", "Block A");
        u.f.state().languageProvider().set(QString::fromUtf8(c.language));
        // The language is switched after the first load, so the page is loaded again to build its
        // cards in the new language.
        u.page->reload();
        u.f.settle();
        EXPECT_EQ(u.page->model()->tileAt(0).subtitle, QString::fromUtf8(c.subtitle));
    }
}

TEST(AccommodationUnitsScreen, AUnitWithoutANameIsNotSent)
{
    UnitsFixture u({unit("u1", kBlockA, "A1")}, false);
    // With the app in Swahili, an English sentence in the notice could only have come from the
    // scripted 422 answer.
    u.f.state().languageProvider().set(QStringLiteral("sw"));
    u.f.http().on("POST", kUnits, FakeAnswer::json(422, QJsonObject{{"detail", "Enter the unit name"}}));
    u.f.click("addUnitButton");
    AppForm *form = openPageForm(u.f);
    ASSERT_NE(form, nullptr);
    // Spaces alone count as no name. The price is filled in below, so the name is the one thing
    // that keeps the button disabled.
    typeInto(form, "unitName", "   ");
    typeInto(form, "unitPrice", "250000");
    auto *save = form->findChild<QPushButton *>("dialogConfirmButton");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled()) << "the form asks for the name itself";
    // Qt ignores click() on a disabled button, so this must neither send the form nor close it.
    save->click();
    u.f.settle();
    EXPECT_TRUE(u.f.http().requestsTo("POST", kUnits).empty());
    EXPECT_NE(u.f.snackText(), "Enter the unit name");
}

// A room is never saved with a price of 0 the owner did not type: the price
// is asked for, unless the room is a charity room, whose price is hidden.
TEST(AccommodationUnitsScreen, ARoomWithoutItsPriceIsNotSentUnlessItIsACharityRoom)
{
    struct Case {
        bool hotel;
        bool charity;
        bool sent;
    };
    // There is no case for a hotel with a charity room, because the form has no charity box in
    // hotel mode.
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hotel ? "hotel" : "rental") + (c.charity ? ", charity" : ""));
        UnitsFixture u({unit("u1", kBlockA, "A1")}, c.hotel);
        u.f.http().on("POST", kUnits, FakeAnswer::json(201, unit("u9", kBlockA, "A9")));
        u.f.click("addUnitButton");
        AppForm *form = openPageForm(u.f);
        ASSERT_NE(form, nullptr);
        // With the name typed, the price is the one thing still missing, so the state of the
        // button depends on it alone.
        typeInto(form, "unitName", "A9");
        auto *save = form->findChild<QPushButton *>("dialogConfirmButton");
        ASSERT_NE(save, nullptr);
        EXPECT_FALSE(save->isEnabled());
        if (c.charity)
            form->findChild<QCheckBox *>("unitCharity")->setChecked(true);
        // Ticking the charity box is enough to enable the button, because the price is then no
        // longer asked for.
        EXPECT_EQ(save->isEnabled(), c.sent);
        confirm(u.f, form);
        EXPECT_EQ(u.f.http().requestsTo("POST", kUnits).size(), c.sent ? 1u : 0u);
        // The price field itself names the reason, so the person sees what is missing and not just
        // a disabled button.
        if (!c.sent) {
            EXPECT_EQ(form->field("unitPrice")->error(), "This field is required");
        }
    }
}

TEST(AccommodationUnitsScreen, HotelModeOffersNoCharityBox)
{
    UnitsFixture u({unit("u1", kBlockA, "101")}, true);
    u.f.click("addUnitButton");
    AppForm *form = openPageForm(u.f);
    ASSERT_NE(form, nullptr);
    // The box is left out of the form altogether in hotel mode; it is not merely hidden or
    // disabled.
    EXPECT_EQ(form->findChild<QCheckBox *>("unitCharity"), nullptr);
}

TEST(AccommodationUnitsScreen, AddWithoutPropertiesAsksForOneFirst)
{
    // Both lists are empty: a room has to belong to a property, so the form does not open and a
    // notice asks for the property first, in the words of the mode.
    UnitsFixture u(QJsonArray{}, true, QString(), QString(), QJsonArray{});
    EXPECT_EQ(u.page->emptyText(), "No hotel rooms entered yet.");
    u.f.click("addUnitButton");
    EXPECT_EQ(openPageForm(u.f), nullptr);
    EXPECT_EQ(u.f.snackText(), "Add a hotel first.");
}

TEST(AccommodationUnitsScreen, APriceChangeDatedTomorrowIsScheduled)
{
    QJsonObject dated = unit("u1", kBlockA, "A1");
    // The start date is added because the form begins with it and the change sends it back as the
    // previous date.
    dated.insert("current_rate_date", "2024-01-01");
    UnitsFixture u({dated}, false, "p1", "Block A");
    // The connection fails, so the change is kept on the device. The checks below follow it from
    // the request to the stored copy and then to the card.
    u.f.http().on("PUT", "/api/v1/accommodation/units/u1", FakeAnswer::fail(FakeFailure::refused));
    clickButtonOfRow(u.f, u.page->listView(), 0);
    AppForm *form = openPageForm(u.f);
    ASSERT_NE(form, nullptr);
    // No price is scheduled yet, so the form shows the day on which the current one began.
    EXPECT_EQ(form->date("unitStartDate"), QDate(2024, 1, 1));
    // One day after the fixture's clock, so the new price has to wait and must not replace
    // today's.
    form->setDate("unitStartDate", QDate(2024, 3, 7));
    typeInto(form, "unitPrice", "350000");
    typeInto(form, "unitBedrooms", "abc");
    confirm(u.f, form);
    const auto puts = u.f.http().requestsTo("PUT", "/api/v1/accommodation/units/u1");
    ASSERT_FALSE(puts.empty());
    const QJsonObject sent = bodyOf(puts.back());
    EXPECT_EQ(sent.value("effective_date").toString(), "2024-03-07");
    // The date shown before the edit travels with the new one, so the change still names the
    // period it started from.
    EXPECT_EQ(sent.value("previous_effective_date").toString(), "2024-01-01");
    EXPECT_EQ(sent.value("rate").toDouble(), 350000);
    EXPECT_EQ(sent.value("bedrooms").toInt(), 1);
    // Kept offline, the page's own message is the only one: nothing waits
    // behind it.
    EXPECT_EQ(u.f.snackText(), "Changes saved. The new price starts 7 Mar 2024.");
    u.f.advance(4500);
    EXPECT_EQ(u.f.snackText(), QString());
    // Kept offline: the unit's own copy schedules the price and keeps today's.
    const QList<QJsonObject> kept = u.f.state().database().localRecordsFor("b1", "accommodation_unit");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].value("next_rate_date").toString(), "2024-03-07");
    EXPECT_EQ(kept[0].value("monthly_rate").toDouble(), 300000);
    // One row, not two: the copy on the device takes the place of the server's row for the same
    // unit.
    ASSERT_EQ(u.page->model()->rowCount(), 1);
    EXPECT_EQ(u.page->model()->tileAt(0).lines.last().text, "Next: TZS 350,000 from 2024-03-07");
}

TEST(AccommodationPages, TheShellOpensBothPagesInTheirMode)
{
    ScreenFixture f;
    f.http().on("GET", kProperties, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kUnits, FakeAnswer::json(200, QJsonArray()));
    const PageRegistry &pages = PageRegistry::standard();
    // The registry gets the business type as well as the page's name, and the type sets the mode:
    // "hotel" gives a hotel page and "rental_property" a rental one. The page has no parent, so
    // the unique_ptr owns it; being declared after the fixture, it is destroyed before the state
    // it uses.
    std::unique_ptr<QWidget> hotels(pages.build(f.state(), "Hotels", "hotel", businessNavFlagsFor("hotel", {}), nullptr));
    auto *properties = qobject_cast<PropertiesScreen *>(hotels.get());
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->hotelMode());
    std::unique_ptr<QWidget> units(
        pages.build(f.state(), "Units", "rental_property", businessNavFlagsFor("rental_property", {}), nullptr));
    auto *unitsPage = qobject_cast<AccommodationUnitsScreen *>(units.get());
    ASSERT_NE(unitsPage, nullptr);
    EXPECT_FALSE(unitsPage->hotelMode());
}

TEST(AccommodationUnitsScreen, AUnitCanBeChangedRightAfterAnAdd)
{
    UnitsFixture u({unit("u1", kBlockA, "A1")}, false, "p1", "Block A");
    u.f.http().on("POST", kUnits, FakeAnswer::json(201, unit("u9", kBlockA, "A9")));
    u.f.click("addUnitButton");
    AppForm *form = openPageForm(u.f);
    ASSERT_NE(form, nullptr);
    typeInto(form, "unitName", "A9");
    typeInto(form, "unitPrice", "250000");
    confirm(u.f, form);
    // The add form must be gone first, or the last check would find the old form and pass without
    // an edit form.
    ASSERT_EQ(openPageForm(u.f), nullptr);
    // Enter on the unit's card, sent at once and without moving the clock past any notice from the
    // add. An add that had not ended properly would keep the page from starting the edit.
    emit u.page->listView()->activated(u.page->listView()->model()->index(0, 0));
    u.f.settle();
    EXPECT_NE(openPageForm(u.f), nullptr) << u.f.snackText().toStdString();
}

// ---- Every edit form of the area: saved unchanged it sends and keeps nothing; a
// change keeps what it did not touch (a unit's scheduled rent rise stays scheduled).


namespace {

const QString kEditProperties = QStringLiteral("/api/v1/accommodation/properties");
const QString kEditUnits = QStringLiteral("/api/v1/accommodation/units");
const QString kEditContracts = QStringLiteral("/api/v1/accommodation/contracts");

const QJsonObject kEditProperty{{"id", "p1"},         {"name", "Block A"},   {"address", "Sinza"},
                            {"property_type", "rental_property"}, {"room_count", 4}, {"entered_units", 3}};

// A rented unit whose rent rises next month.
QJsonObject editScheduledUnit()
{
    // At the tests' date of 6 March the unit is between its two prices: 600000 has applied since
    // 16 January and 650000 is due on 16 April. An edit form has to choose which of the two it
    // shows and saves.
    return QJsonObject{{"id", "u1"},
                       {"property_id", "p1"},
                       {"property_name", "Block A"},
                       {"name", "A1"},
                       {"bedrooms", 2},
                       {"monthly_rate", 600000},
                       {"nightly_rate", 0},
                       {"current_rate_date", "2024-01-16"},
                       {"next_rate", 650000},
                       {"next_rate_date", "2024-04-16"},
                       {"notes", "Corner unit"},
                       {"status", "occupied"}};
}

QJsonObject editTenancy()
{
    // Every field that the edit form could lose has a value here: a deposit, a WhatsApp number and
    // both dates.
    return QJsonObject{{"id", "c1"},
                       {"occupant_name", "Neema Mushi"},
                       {"occupant_phone", "+255712000111"},
                       {"occupant_whatsapp_phone", "+255712000111"},
                       {"unit_id", "u1"},
                       {"unit_name", "A1"},
                       {"property_id", "p1"},
                       {"property_name", "Block A"},
                       {"mode", "rental"},
                       {"rate", 600000},
                       {"deposit", 1200000},
                       {"status", "active"},
                       {"start_date", "2024-01-16"},
                       {"end_date", "2025-01-16"}};
}

QJsonObject editBooking()
{
    // Starts from the tenancy, so the id, the unit and the guest stay the same. The deposit of 0
    // and the empty WhatsApp number check that an unset field is not taken for a change when the
    // form is saved untouched. The stay from 5 to 8 March includes the tests' current day.
    QJsonObject row = editTenancy();
    row.insert("mode", "hotel");
    row.insert("rate", 60000);
    row.insert("deposit", 0);
    row.insert("occupant_whatsapp_phone", "");
    row.insert("start_date", "2024-03-05");
    row.insert("end_date", "2024-03-08");
    return row;
}

// One edit form to test: its name for failure messages, the path that a save would be sent to, and
// the steps that open it.
struct EditCase {
    const char *form;
    QString putPath;
    // Shows the page on the fixture and opens the edit form of its one record.
    std::function<void(ScreenFixture &)> open;
};

// Works on pages without header rows, where row 0 is the record itself. As in any helper, the
// ASSERT ends this function and not the test.
void editClickFirstRow(ScreenFixture &f, RecordTileView *view)
{
    const QRect rect = view->buttonRect(view->model()->index(0, 0));
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    f.settle();
}

// The order is relied on elsewhere: one test takes the first case as the unit and another takes
// index 2 as the tenancy. Add new cases at the end.
std::vector<EditCase> editCases()
{
    const auto contractCase = [](const char *name, QJsonObject row, bool hotel) {
        // The row and the mode are captured by value, because the returned case is run long after
        // this lambda and its arguments are gone.
        return EditCase{name, kEditContracts + "/c1", [row, hotel](ScreenFixture &f) {
                            f.http().on("GET", kEditContracts, FakeAnswer::json(200, QJsonArray{row}));
                            f.http().on("GET", kEditUnits, FakeAnswer::json(200, QJsonArray{}));
                            auto *page = f.show(new AccommodationContractsScreen(f.state(), hotel));
                            f.settle();
                            // The edit action is started directly with the row, so these cases do
                            // not depend on how the contracts page lays out its cards.
                            runAction(page, page->editContract(row));
                            f.settle();
                        }};
    };
    return {
        {"unit with a scheduled rent rise", kEditUnits + "/u1",
         [](ScreenFixture &f) {
             f.http().on("GET", kEditUnits, FakeAnswer::json(200, QJsonArray{editScheduledUnit()}));
             // The page is opened for property p1 so that no house header takes row 0, which the
             // click below expects to be the unit.
             auto *page = f.show(new AccommodationUnitsScreen(f.state(), false, "p1", "Block A"));
             f.settle();
             editClickFirstRow(f, page->listView());
         }},
        {"property", kEditProperties + "/p1",
         [](ScreenFixture &f) {
             f.http().on("GET", kEditProperties, FakeAnswer::json(200, QJsonArray{kEditProperty}));
             auto *page = f.show(new PropertiesScreen(f.state(), false));
             f.settle();
             editClickFirstRow(f, page->listView());
         }},
        contractCase("tenancy with a deposit", editTenancy(), false),
        contractCase("hotel booking", editBooking(), true),
    };
}

// Must run before a page is shown: the currency affects how prices are written, and the fixed
// clock decides that the rent rise of 16 April is still ahead.
void editPrepare(ScreenFixture &f)
{
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    f.clock().setNow(localTime(2024, 3, 6, 10));
}

void editConfirm(ScreenFixture &f, AppForm *form)
{
    QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    f.settle();
}

} // namespace

TEST(AccommodationEditForms, SavedUnchangedTheySendAndKeepNothing)
{
    for (const EditCase &c : editCases()) {
        SCOPED_TRACE(c.form);
        ScreenFixture f;
        editPrepare(f);
        // The save is given a successful answer on purpose, so a request sent by mistake would go
        // through and be found in the list of requests below.
        f.http().on("PUT", c.putPath, FakeAnswer::json(200, QJsonObject{{"id", "x"}}));
        c.open(f);
        AppForm *form = openForm(f.window);
        ASSERT_NE(form, nullptr);
        // Nothing was typed, so the form has to recognise its own starting values, dates and
        // amounts included, as no change at all.
        editConfirm(f, form);
        EXPECT_TRUE(f.http().requestsTo("PUT", c.putPath).empty());
        EXPECT_EQ(openForm(f.window), nullptr) << "the form closes";
        EXPECT_EQ(f.state().database().pendingCountFor("b1", "u1"), 0);
        f.closePages();
    }
}

TEST(AccommodationEditForms, AChangedUnitKeepsItsScheduledRentRise)
{
    ScreenFixture f;
    editPrepare(f);
    const QString put = kEditUnits + "/u1";
    f.http().on("PUT", put, FakeAnswer::json(200, editScheduledUnit()));
    // Index 0 is the unit with the scheduled rise. The temporary list lives until the call has
    // returned, which is long enough because the form belongs to the page and not to the case.
    editCases().front().open(f);
    AppForm *form = openForm(f.window);
    ASSERT_NE(form, nullptr);
    // The form shows the scheduled price and its day, not today's 600000. If it began with today's
    // values, a change of name alone would send 600000 and wipe out the rise.
    EXPECT_EQ(form->money("unitPrice"), 650000);
    EXPECT_EQ(form->date("unitStartDate"), QDate(2024, 4, 16));
    typeInto(form, "unitName", "A1 (corner)");
    editConfirm(f, form);
    const auto puts = f.http().requestsTo("PUT", put);
    ASSERT_EQ(puts.size(), 1u);
    const QJsonObject sent = QJsonDocument::fromJson(puts.back().body).object();
    EXPECT_EQ(sent.value("name").toString(), "A1 (corner)");
    // The name was the one thing typed, yet the body carries the whole unit: the rate and date of
    // the rise, the notes and the bedrooms must go back as they were.
    EXPECT_EQ(sent.value("rate").toDouble(), 650000);
    EXPECT_EQ(sent.value("effective_date").toString(), "2024-04-16");
    EXPECT_EQ(sent.value("notes").toString(), "Corner unit");
    EXPECT_EQ(sent.value("bedrooms").toInt(), 2);
    f.closePages();
}

TEST(AccommodationEditForms, AChangedTenancyKeepsItsDepositAndDates)
{
    ScreenFixture f;
    editPrepare(f);
    const QString put = kEditContracts + "/c1";
    f.http().on("PUT", put, FakeAnswer::json(200, editTenancy()));
    // Index 2 is the tenancy with a deposit, so the order of the cases must not change.
    editCases()[2].open(f);
    AppForm *form = openForm(f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "contractEditName", "Neema J. Mushi");
    editConfirm(f, form);
    const auto puts = f.http().requestsTo("PUT", put);
    ASSERT_EQ(puts.size(), 1u);
    const QJsonObject sent = QJsonDocument::fromJson(puts.back().body).object();
    EXPECT_EQ(sent.value("occupant_name").toString(), "Neema J. Mushi");
    // The update sends the full contract, so a field that the form failed to fill in would
    // overwrite the stored one. Deposit, dates and WhatsApp number must match the original.
    EXPECT_EQ(sent.value("deposit").toDouble(), 1200000);
    EXPECT_EQ(sent.value("start_date").toString(), "2024-01-16");
    EXPECT_EQ(sent.value("end_date").toString(), "2025-01-16");
    EXPECT_EQ(sent.value("occupant_whatsapp_phone").toString(), "+255712000111");
    f.closePages();
}

TEST(AccommodationEditForms, APhoneThatIsNoNumberIsRefused)
{
    struct Case {
        const char *form;
        const char *field;
        bool create;
    };
    // The phone field has a different name in the add form and in the edit form, and both must
    // apply the same check.
    const Case cases[] = {{"new tenancy", "contractPhone", true}, {"tenancy edit", "contractEditPhone", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        ScreenFixture f;
        editPrepare(f);
        f.http().on("GET", kEditContracts, FakeAnswer::json(200, QJsonArray{editTenancy()}));
        f.http().on("GET", kEditUnits, FakeAnswer::json(200, QJsonArray{editScheduledUnit()}));
        f.http().on("POST", kEditContracts, FakeAnswer::json(201, editTenancy()));
        f.http().on("PUT", kEditContracts + "/c1", FakeAnswer::json(200, editTenancy()));
        auto *page = f.show(new AccommodationContractsScreen(f.state(), false));
        f.settle();
        // The two forms are opened through their actions on the same page, so they share the
        // scripted lists and the fixed date.
        if (c.create)
            runAction(page, page->addContract({}, {}));
        else
            runAction(page, page->editContract(editTenancy()));
        f.settle();
        AppForm *form = openForm(f.window);
        ASSERT_NE(form, nullptr);
        // With the name filled in, the phone alone decides whether the button is enabled.
        if (c.create)
            typeInto(form, "contractName", "Juma Ally");
        typeInto(form, c.field, "abc");
        EXPECT_FALSE(form->confirmButton()->isEnabled());
        typeInto(form, c.field, "0712");
        EXPECT_FALSE(form->confirmButton()->isEnabled()) << "too short for the country";
        // Spaces between the digits are accepted. The button comes back without reopening the
        // form, so the check follows each change of the text.
        typeInto(form, c.field, "0712 345 678");
        EXPECT_TRUE(form->confirmButton()->isEnabled());
        f.closePages();
    }
}
