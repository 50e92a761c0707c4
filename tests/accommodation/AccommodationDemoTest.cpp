// The accommodation pages against the demo server, through the real HTTP
// client: the demo owner's rental business adds a property and a unit and
// schedules a unit's new price, and properties and units kept on a device
// are applied by the sync push.

#include "accommodation/AccommodationTestSupport.h"
#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationRules.h"
#include "features/accommodation/AccommodationSalesHub.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/accommodation/PropertiesScreen.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "sync/BackgroundSync.h"
#include "support/DemoSignIn.h"
#include "support/Loopback.h"
#include "sync/OfflineKit.h"
#include "sync/SyncService.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kNyumbaBusiness = QStringLiteral("b_demo_nyumba");

// Member order matters: the server is built first because the sign-in talks to it, and it is
// destroyed last, after the app that uses it. `app` and `window` are references into `demo`, so
// they hold nothing of their own and must be declared after it.
struct NyumbaFixture {
    DemoApiServer server{kDemoServerNow};
    DemoSignIn demo{server, DemoSignInOptions{.businessId = kNyumbaBusiness}};
    TestApp &app = demo.app;
    QWidget &window = demo.window;

    NyumbaFixture()
    {
        // A constructor cannot use the ASSERT macros, because they return from the function. A
        // failed sign-in is therefore recorded with its error text and the test body still runs.
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        app.state->currencyProvider.setForBusiness("TZS", kNyumbaBusiness);
    }

    AppState &state() { return *app.state; }

    // Blocks until the demo server has answered. An answer whose data is not a list turns into an
    // empty array, so callers must check that they found their record and not just loop over the
    // result.
    QJsonArray get(const QString &path) { return await(state().api().get(path)).data.toArray(); }
};

AppForm *waitForForm(QWidget &window)
{
    // The search covers the whole widget tree of the window. The result of the wait is dropped
    // because a timeout already shows as a null form, which each caller has to check before it
    // types.
    AppForm *form = nullptr;
    (void)waitUntil([&] { return (form = window.findChild<AppForm *>()) != nullptr; });
    return form;
}

// The form closed and its action has ended: a closed form is deleted later,
// and its page learns the outcome then.
bool formGone(QWidget &window)
{
    const bool gone = waitUntil([&] { return window.findChild<AppForm *>() == nullptr; });
    // Qt holds deferred deletions back until control returns to the event loop, so a plain
    // processEvents() may leave them waiting. They are delivered by hand here, and the next call
    // then runs whatever the deletion set off.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    processEvents();
    return gone;
}

int rowNamed(const RecordListModel *model, const QString &name)
{
    // The first match wins, and -1 means that the name is not listed. Callers test for >= 0 before
    // they use the result as a row.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->rowAt(row).value("name").toString() == name)
            return row;
    }
    return -1;
}

} // namespace

TEST(AccommodationDemo, APropertyAndAUnitAreAddedAndANewPriceIsScheduled)
{
    NyumbaFixture f;
    auto *properties = new PropertiesScreen(f.state(), false);
    f.window.layout()->addWidget(properties);
    // The row count is part of the condition so that a page that is idle but still empty does not
    // pass as loaded.
    ASSERT_TRUE(waitUntil([&] { return !properties->isLoading() && properties->model()->rowCount() == 2; }));
    EXPECT_EQ(properties->model()->tileAt(0).lines.at(0).text, "3 of 4 rooms entered");

    QTest::mouseClick(properties->findChild<QPushButton *>("addPropertyButton"), Qt::LeftButton);
    AppForm *added = waitForForm(f.window);
    ASSERT_NE(added, nullptr);
    typeInto(added, "propertyName", "Block C");
    typeInto(added, "propertyAddress", "Kinondoni");
    typeInto(added, "propertyRoomCount", "2");
    QTest::mouseClick(added->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(formGone(f.window));
    ASSERT_TRUE(waitUntil([&] { return rowNamed(properties->model(), "Block C") >= 0 && !properties->isLoading(); }));
    // The row is looked up by name again instead of being assumed to be the last one, so the test
    // does not depend on where the list puts a new property.
    const QString propertyId = rowIdText(properties->model()->rowAt(rowNamed(properties->model(), "Block C")));
    EXPECT_FALSE(propertyId.isEmpty());
    delete properties;

    auto *units = new AccommodationUnitsScreen(f.state(), false, propertyId, "Block C");
    f.window.layout()->addWidget(units);
    ASSERT_TRUE(waitUntil([&] { return !units->isLoading(); }));
    EXPECT_EQ(units->model()->rowCount(), 0);
    QTest::mouseClick(units->findChild<QPushButton *>("addUnitButton"), Qt::LeftButton);
    AppForm *unitForm = waitForForm(f.window);
    ASSERT_NE(unitForm, nullptr);
    // The page was opened for this one property, so the add form must start with it already
    // picked.
    EXPECT_EQ(unitForm->pickerValue("unitProperty"), propertyId);
    typeInto(unitForm, "unitName", "C1");
    typeInto(unitForm, "unitPrice", "400000");
    QTest::mouseClick(unitForm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(formGone(f.window));
    ASSERT_TRUE(waitUntil([&] { return units->model()->rowCount() == 1 && !units->isLoading(); }));
    // Not pending means that the server took the unit; a unit kept on the device would be marked
    // as waiting.
    EXPECT_FALSE(units->model()->tileAt(0).pending);

    // A new price from tomorrow: the reloaded card shows it as the next price.
    const QDate tomorrow(2024, 3, 7);
    RecordTileView *view = units->listView();
    // The index comes from the view's own model, which can be a filtered one, and not from the
    // page's record model.
    emit view->activated(view->model()->index(0, 0)); // Enter on the unit's card
    AppForm *change = waitForForm(f.window);
    ASSERT_NE(change, nullptr) << f.demo.snacks->currentText().toStdString();
    change->setDate("unitStartDate", tomorrow);
    typeInto(change, "unitPrice", "450000");
    QTest::mouseClick(change->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(formGone(f.window));
    const QString next = "Next: TZS 450,000 from " + tomorrow.toString(Qt::ISODate);
    ASSERT_TRUE(waitUntil(
        [&] {
            // The list is reloaded after the save, so row 0 may be missing or out of date for a
            // moment; it is read once the page is idle with its one row.
            if (units->model()->rowCount() != 1 || units->isLoading())
                return false;
            const RecordTile tile = units->model()->tileAt(0);
            return !tile.lines.isEmpty() && tile.lines.last().text == next;
        }))
        << units->model()->tileAt(0).lines.value(0).text.toStdString() << " | "
        << QJsonDocument(units->model()->rowAt(0)).toJson(QJsonDocument::Compact).toStdString();
    // Today's price stays at 400,000 while 450,000 waits for its day.
    EXPECT_EQ(units->model()->tileAt(0).trailing, "TZS 400,000");
    EXPECT_TRUE(f.state().database().localRecordsFor(kNyumbaBusiness, "accommodation_unit").isEmpty());
}

TEST(AccommodationDemo, TheSellPageShowsAVacantAndAnOccupiedUnit)
{
    NyumbaFixture f;
    auto *hub = new AccommodationSalesHub(f.state(), false);
    f.window.layout()->addWidget(hub);
    ASSERT_TRUE(waitUntil([&] { return !hub->isLoading() && hub->model()->rowCount() > 0; }));
    const int vacant = rowNamed(hub->model(), "A1");
    const int occupied = rowNamed(hub->model(), "A2");
    ASSERT_GE(vacant, 0);
    ASSERT_GE(occupied, 0);
    EXPECT_EQ(hub->model()->tileAt(vacant).title, "Block A • A1");
    EXPECT_EQ(hub->model()->tileAt(vacant).subtitle, "TZS 350,000");
    EXPECT_TRUE(hub->model()->tileAt(vacant).button.enabled);
    EXPECT_EQ(hub->model()->tileAt(occupied).subtitle, "Currently occupied");
    // An occupied unit stays listed, but its button is disabled so that it cannot be sold twice.
    EXPECT_FALSE(hub->model()->tileAt(occupied).button.enabled);
    delete hub;
}

TEST(AccommodationDemo, APropertyAndUnitKeptOfflineAreAppliedByThePush)
{
    NyumbaFixture f;
    const QJsonObject body = propertyAddBody("Block D", "Ubungo", "3", false);
    const QString propertyId = newUuidV4();
    // The property is queued before the unit, whose body carries the property's id. That id is
    // made on the device, so the unit can point to a property that the server has not seen yet.
    enqueueOfflineMutation(f.state(), "create", propertyId, kAccommodationPropertyKind, body,
                           kAccommodationPropertyKind, propertyLocalRow(body, propertyId));
    const QJsonObject property = propertyLocalRow(body, propertyId);
    const QJsonObject unitBody = unitAddBody(property, UnitEntry{"D1", "2", "300000", "", false}, false);
    const QString unitId = newUuidV4();
    enqueueOfflineMutation(f.state(), "create", unitId, kAccommodationUnitKind, unitBody, kAccommodationUnitKind,
                           unitAddLocalRow(unitBody, unitId, property));

    // One property and one unit make the two changes applied.
    EXPECT_EQ(await(f.state().sync().pushPending()), 2);

    QJsonObject pushed;
    for (const QJsonValue &p : f.get("/api/v1/accommodation/properties")) {
        if (p.toObject().value("id").toString() == propertyId)
            pushed = p.toObject();
    }
    // Finding the record under the device's own id shows that the server kept that id, which the
    // unit's body relies on.
    ASSERT_FALSE(pushed.isEmpty());
    EXPECT_EQ(pushed.value("room_count").toInt(), 3);
    // The local row started at 0 entered units; the server's count is 1 because the unit was
    // applied to this property.
    EXPECT_EQ(pushed.value("entered_units").toInt(), 1);
    bool unitThere = false;
    for (const QJsonValue &u : f.get("/api/v1/accommodation/units"))
        unitThere = unitThere || u.toObject().value("id").toString() == unitId;
    EXPECT_TRUE(unitThere);
}
