// The service menu page on the scripted transport: the cards, who may change
// the menu, the add and edit dialog with what it sends, offline saves,
// refusals, held answers, and the product catalogue card.

#include "features/services/ServiceCatalogScreen.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "features/catalog/CatalogScreen.h"
#include "features/services/ServiceBookingsScreen.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>
#include <QUuid>

using namespace kivo;
using namespace kivo::test;

namespace {

// The list is read and new services are posted at this path; an edit is put to it with "/" and the
// row's id added. Tests script it before building the page, and the saving tests then compare
// three places: the requests sent, the records kept on the device and the sync queue.
const QString kCatalogOfferings = QStringLiteral("/api/v1/service-offerings");

// Carries two things the edit dialog has no field for, an inactive flag and a colour, so the edit
// test can see what becomes of them in the kept copy.
QJsonObject catalogHaircut()
{
    return QJsonObject{{"id", "so_cut"}, {"name", "Haircut"}, {"category", "Hair"}, {"price", 15000},
                       {"duration_minutes", 30}, {"is_active", false}, {"colour", "teal"}};
}

// The half in the price shows that a fraction survives formatting. The row has no is_active key,
// yet it must still be listed.
QJsonObject catalogFacial()
{
    return QJsonObject{{"id", "so_facial"}, {"name", "Facial"}, {"category", "Skin care"}, {"price", 35000.5},
                       {"duration_minutes", 60}};
}

// A body that is not a JSON object comes back as an empty object, so a wrong body shows up as a
// failed comparison.
QJsonObject catalogSentBody(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Shows the menu page for a given role and rows, and works it through real clicks and key presses.
// Helpers look cards up by name in the page's model, so names within a test should differ: the
// first match wins.
struct MenuFixture {
    explicit MenuFixture(const std::optional<QString> &role = QStringLiteral("owner"),
                         const QJsonArray &rows = QJsonArray{catalogHaircut(), catalogFacial()})
    {
        // Three cases: no role argument leaves the profile unset, an empty one sets a profile
        // without a role key, and other text is stored as the role. This comes before the page is
        // built, so the page starts with it.
        if (role) {
            QJsonObject profile;
            if (!role->isEmpty())
                profile.insert("role", *role);
            f.setProfile(profile);
        }
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        f.http().on("GET", kCatalogOfferings, FakeAnswer::json(200, rows));
        page = f.show(new ServiceCatalogScreen(f.state()));
        f.settle();
    }

    // An unknown name gives an empty object rather than a failure; callers that need the row check
    // for it themselves.
    QJsonObject shown(const QString &name) const
    {
        for (const QJsonObject &row : page->model()->rows()) {
            if (row.value("name").toString() == name)
                return row;
        }
        return QJsonObject();
    }

    QStringList names() const
    {
        QStringList names;
        for (const QJsonObject &row : page->model()->rows())
            names << row.value("name").toString();
        return names;
    }

    // Clicks the middle of the card as a user would, then settles so that a dialog or message it
    // causes is there on return.
    void clickCard(const QString &name)
    {
        const int row = page->model()->rowOfId(rowIdText(shown(name)));
        // A fatal check in a helper leaves the helper, not the calling test, so later lines of the
        // test still run.
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect cell = page->listView()->visualRect(page->model()->index(row));
        // The list's viewport receives the mouse, and visualRect gives its position in viewport
        // coordinates.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, cell.center());
        f.settle();
    }

    // May return null when no dialog opened, so callers check the pointer before using it.
    AppForm *openNew()
    {
        f.click("addServiceButton");
        return page->serviceDialog();
    }

    void type(AppForm *form, const QString &field, const QString &text)
    {
        auto *line = form->findChild<QLineEdit *>(field);
        ASSERT_NE(line, nullptr) << field.toStdString();
        // Selecting all and pressing Backspace clears the default text first. Typing alone would
        // not do for an empty text, which sends no keys: "" must leave the field blank, not at its
        // default of 30.
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }

    // Fills a new service and saves it.
    void addService(const QString &name, const QString &price, const QString &duration = QStringLiteral("30"))
    {
        AppForm *form = openNew();
        ASSERT_NE(form, nullptr);
        type(form, "serviceNameField", name);
        type(form, "servicePriceField", price);
        type(form, "serviceDurationField", duration);
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
    }

    ScreenFixture f;
    ServiceCatalogScreen *page = nullptr;
};

} // namespace

TEST(ServiceCatalogScreen, ListsTheMenuAsCardsAndOffersTheProducts)
{
    MenuFixture m;
    // Order matters as well as content: the tiles below are read by position.
    ASSERT_EQ(m.names(), (QStringList{"Haircut", "Facial"}));
    const RecordTile cut = m.page->model()->tileAt(0);
    EXPECT_EQ(cut.subtitle, QString::fromUtf8("Hair • 30 minutes"));
    EXPECT_EQ(cut.trailing, "TZS 15,000");
    EXPECT_EQ(cut.trailingIcon, "edit");
    // The price 35000.5 keeps its fraction as sent, without padding to two digits, while 15000
    // above shows none.
    EXPECT_EQ(m.page->model()->tileAt(1).trailing, "TZS 35,000.5");
    EXPECT_TRUE(m.f.shows("serviceList"));
    EXPECT_FALSE(m.f.shows("pageEmpty"));
    EXPECT_TRUE(m.f.shows("manageProductsCard"));

    // With no services: the first-service text, and the products card stays.
    MenuFixture empty("owner", QJsonArray());
    // An empty menu has its own view, separate from failure, and an owner can still add from it.
    EXPECT_EQ(empty.page->view(), ShellPage::View::Empty);
    EXPECT_EQ(empty.f.textOf("pageEmptyText"),
              "Add your first service\nUse Add service below. You can sell it from the Sell menu.");
    EXPECT_FALSE(empty.f.shows("serviceList"));
    EXPECT_TRUE(empty.f.shows("manageProductsCard"));
    EXPECT_TRUE(empty.f.find<QPushButton>("addServiceButton")->isEnabled());
}

// Editing is granted to exactly "owner" and "manager". The match is case-sensitive, so "Owner" may
// not edit, and a missing role or profile reads as "staff", the side without rights.
TEST(ServiceCatalogScreen, OnlyOwnersAndManagersChangeTheMenu)
{
    const struct {
        std::optional<QString> role; // nothing: no remembered profile; "": a profile without a role
        const char *readRole;
        bool edits;
    } cases[] = {
        {QStringLiteral("owner"), "owner", true},     {QStringLiteral("manager"), "manager", true},
        {QStringLiteral("staff"), "staff", false},    {QStringLiteral("cashier"), "cashier", false},
        {QStringLiteral("Owner"), "Owner", false},    {QString(), "staff", false},
        {std::nullopt, "staff", false},
    };
    for (const auto &c : cases) {
        const std::string label = c.role ? c.role->toStdString() : "(no profile)";
        MenuFixture m(c.role);
        EXPECT_EQ(m.page->role(), c.readRole) << label;
        EXPECT_EQ(m.page->mayEdit(), c.edits) << label;
        EXPECT_EQ(m.f.find<QPushButton>("addServiceButton")->isEnabled(), c.edits) << label;
        // The edit icon must be present exactly when the role may edit, so a card never invites a
        // tap that does nothing.
        EXPECT_EQ(m.page->model()->tileAt(0).trailingIcon.isEmpty(), !c.edits) << label;
        // The card is clicked for read-only roles too: hiding the icon is not enough, the tap
        // itself must open nothing.
        m.clickCard("Haircut");
        EXPECT_EQ(m.page->serviceDialog() != nullptr, c.edits) << label;
        // Dismissing the dialog lets the check below show that opening and cancelling an edit
        // sends nothing.
        if (AppForm *form = m.page->serviceDialog())
            form->reject();
        m.f.settle();
        EXPECT_TRUE(m.f.http().requestsTo("PUT", kCatalogOfferings + "/so_cut").empty()) << label;
    }
}

TEST(ServiceCatalogScreen, ANewServiceIsSentWithItsDurationReadAsWholeMinutes)
{
    // Text that is not a whole number falls back to 30 minutes: "4.5" is sent as 30, neither cut
    // to 4 nor rounded to 5. An emptied field is treated the same way.
    const struct {
        const char *typed;
        int sent;
    } cases[] = {{"45", 45}, {"4.5", 30}, {"abc", 30}, {"", 30}};
    for (const auto &c : cases) {
        MenuFixture m;
        m.f.http().on("POST", kCatalogOfferings, FakeAnswer::json(201, QJsonObject{{"id", "so_srv"}, {"name", "Massage"}}));
        AppForm *form = m.openNew();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->title(), "Add Service");
        EXPECT_EQ(form->confirmButton()->text(), "Save Service");
        EXPECT_EQ(form->text("serviceCategoryField"), "General");
        EXPECT_EQ(form->text("serviceDurationField"), "30");
        // The spaces around the name are typed on purpose; the body checked below has "Massage"
        // without them.
        m.type(form, "serviceNameField", "  Massage ");
        m.type(form, "servicePriceField", "25000");
        m.type(form, "serviceDurationField", c.typed);
        // Counted before saving, so the first load of the page is not mistaken for the read that
        // follows a save.
        const size_t readsBefore = m.f.http().requestsTo("GET", kCatalogOfferings).size();
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        m.f.settle();

        const auto posts = m.f.http().requestsTo("POST", kCatalogOfferings);
        ASSERT_EQ(posts.size(), 1u) << c.typed;
        // Compares the whole object, so an extra key would fail too. The typed price and duration
        // arrive as numbers, and the untouched category goes out as its default, "General".
        EXPECT_EQ(catalogSentBody(posts[0]), (QJsonObject{{"name", "Massage"}, {"category", "General"}, {"price", 25000},
                                                   {"duration_minutes", c.sent}}))
            << c.typed;
        EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
        EXPECT_EQ(m.page->serviceDialog(), nullptr);
        EXPECT_GT(m.f.http().requestsTo("GET", kCatalogOfferings).size(), readsBefore) << "the list is read again";
        // Once the server has accepted the service, no local copy is kept beside the one the list
        // reads.
        EXPECT_TRUE(m.f.state().database().localRecordsFor("b1", "service_offering").isEmpty());
    }
}

// The name is checked ahead of the price: a blank name closes the dialog silently even when the
// price is missing too. The price message appears only with a usable name.
TEST(ServiceCatalogScreen, ABlankNameOrAPriceNotAboveZeroSavesNothing)
{
    const struct {
        const char *name;
        const char *price;
        const char *message; // "": nothing shown
    } cases[] = {
        {"Massage", "0", "Enter a service price greater than zero."},
        {"Massage", "", "Enter a service price greater than zero."},
        {"   ", "5000", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        MenuFixture m;
        // The server would accept the service, so an empty request list proves that the page
        // itself held it back.
        m.f.http().on("POST", kCatalogOfferings, FakeAnswer::json(201, QJsonObject{{"id", "x"}}));
        m.addService(c.name, c.price);
        EXPECT_EQ(m.page->serviceDialog(), nullptr) << "the dialog has closed";
        EXPECT_EQ(m.f.snackText(), QString::fromUtf8(c.message)) << c.name << "/" << c.price;
        EXPECT_TRUE(m.f.http().requestsTo("POST", kCatalogOfferings).empty()) << c.name << "/" << c.price;
        // Nothing may be queued either, or the rejected input would go out with a later sync.
        EXPECT_TRUE(m.f.state().database().syncQueue.select().empty());
    }
}

TEST(ServiceCatalogScreen, AnEditSendsTheFourKeysByPutAndTheKeptCopyKeepsTheRest)
{
    MenuFixture m("manager");
    // A refused connection, unlike an error status, means the server gave no answer, which is what
    // sends the edit down the offline path.
    m.f.http().on("PUT", kCatalogOfferings + "/so_cut", FakeAnswer::fail(FakeFailure::refused));
    m.clickCard("Haircut");
    AppForm *form = m.page->serviceDialog();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Edit service");
    EXPECT_EQ(form->confirmButton()->text(), "Save Changes");
    EXPECT_EQ(form->text("serviceNameField"), "Haircut");
    EXPECT_EQ(form->text("serviceCategoryField"), "Hair");
    // The dialog shows the price grouped, 15,000, while the new one is typed without a comma; the
    // body below has the plain number 18000.
    EXPECT_EQ(form->text("servicePriceField"), "15,000");
    EXPECT_EQ(form->text("serviceDurationField"), "30");
    m.type(form, "serviceNameField", "Haircut and wash");
    m.type(form, "servicePriceField", "18000");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    m.f.settle();

    // Every attempt (the client tries a refused connection again) sends the same four keys.
    const auto puts = m.f.http().requestsTo("PUT", kCatalogOfferings + "/so_cut");
    // Guards the call to back() further down, which needs at least one attempt.
    ASSERT_FALSE(puts.empty());
    const QJsonObject four{{"name", "Haircut and wash"}, {"category", "Hair"}, {"price", 18000}, {"duration_minutes", 30}};
    for (const TransportRequest &put : puts)
        EXPECT_EQ(catalogSentBody(put), four);

    // Kept on the device: every other key of the row, active, waiting for the push.
    const QList<QJsonObject> kept = m.f.state().database().localRecordsFor("b1", "service_offering");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].value("id"), "so_cut");
    // The colour was never in the request, so it can only come from the original row: the kept
    // copy is that row with the edited keys laid over it.
    EXPECT_EQ(kept[0].value("colour"), "teal");
    // The row was sent with is_active false, so saving an edit turns it active in the kept copy,
    // although the request does not mention the key.
    EXPECT_EQ(kept[0].value("is_active"), true);
    EXPECT_EQ(kept[0].value("name"), "Haircut and wash");
    EXPECT_EQ(kept[0].value("pending_offline"), true);
    const auto queued = m.f.state().database().syncQueue.select();
    // However many attempts were made, they leave a single queued change.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "update");
    EXPECT_EQ(queued[0].entityType, "service_offering");
    EXPECT_EQ(queued[0].entityId, "so_cut");
    // The queue holds the four keys of the request, not the fuller kept row, so the later push
    // matches what was first tried.
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), four);
    // The queued operation reuses the key of the direct attempt. If that attempt did reach the
    // server after all, the push can be recognised as the same change instead of a second one.
    EXPECT_EQ(queued[0].operationId, QString::fromLatin1(headerValue(puts.back().headers, "Idempotency-Key")));

    // The card shows the change at once, in its place; a server record edited offline can be edited again.
    EXPECT_EQ(m.names(), (QStringList{"Haircut and wash", "Facial"}));
    EXPECT_TRUE(m.page->model()->tileAt(0).pending);
    m.clickCard("Haircut and wash");
    EXPECT_NE(m.page->serviceDialog(), nullptr);
}

TEST(ServiceCatalogScreen, AServiceAddedOfflineFollowsTheServersAndIsOfferedForAppointments)
{
    MenuFixture m;
    m.f.http().on("POST", kCatalogOfferings, FakeAnswer::fail(FakeFailure::refused));
    m.addService("Pedicure", "12000", "40");
    // Rows known only to the device come after the server's, so the new service is at index 2.
    ASSERT_EQ(m.names(), (QStringList{"Haircut", "Facial", "Pedicure"}));
    const QJsonObject added = m.shown("Pedicure");
    EXPECT_EQ(added.value("pending_offline"), true);
    EXPECT_EQ(added.value("is_active"), true);
    EXPECT_EQ(added.value("duration_minutes"), 40);
    EXPECT_TRUE(m.page->model()->tileAt(2).pending);
    const auto queued = m.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "create");
    // The queue and the card must share one id, or the pushed service could not be matched to its
    // card.
    EXPECT_EQ(queued[0].entityId, rowIdText(added));
    // The server never answered, so the id is made on the device, and it has to be a valid UUID.
    EXPECT_FALSE(QUuid::fromString(queued[0].entityId).isNull());

    // Still only on this device: it cannot be edited by its id.
    m.f.advance(5000);
    m.clickCard("Pedicure");
    // Unlike the server record edited offline in the test above, this service has no record on the
    // server to put to, so the tap gives a message instead of the dialog.
    EXPECT_EQ(m.page->serviceDialog(), nullptr);
    EXPECT_EQ(m.f.snackText(), "This service is still waiting to sync.");
    EXPECT_TRUE(m.f.http().requestsTo("PUT", kCatalogOfferings + "/" + rowIdText(added)).empty());

    // The appointment dialog offers it: chosen there, its name and price go with the appointment.
    m.f.http().on("GET", "/api/v1/service-bookings", FakeAnswer::json(200, QJsonArray()));
    m.f.http().on("POST", "/api/v1/service-bookings", FakeAnswer::fail(FakeFailure::refused));
    // Built on the same state, so the bookings page reads the service from the shared local
    // database; the scripted server list does not contain it.
    auto *bookings = m.f.show(new ServiceBookingsScreen(m.f.state()));
    m.f.settle();
    runAction(bookings, bookings->add());
    m.f.settle();
    AppForm *form = bookings->bookingDialog();
    ASSERT_NE(form, nullptr);
    // The picker is set by id, which works only if the offline service is among its choices.
    form->setPickerValue("bookingServiceField", rowIdText(added));
    m.type(form, "bookingCustomerField", "Neema");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    m.f.settle();
    const QList<QJsonObject> booked = m.f.state().database().localRecordsFor("b1", "service_booking");
    ASSERT_EQ(booked.size(), 1);
    // The booking points at the device-made id and also carries its own name and price, 12000,
    // taken from the chosen service. The refused POST is why it can be read from local records.
    EXPECT_EQ(booked[0].value("service_id"), rowIdText(added));
    EXPECT_EQ(booked[0].value("service_name"), "Pedicure");
    EXPECT_EQ(booked[0].value("price"), 12000);
}

// Here the server did answer, so nothing is kept or queued for any of these cases. Refusals show
// its detail; held answers, a 202 or a 200 with pending_approval, show its message or, without
// one, a standard text.
TEST(ServiceCatalogScreen, ARefusalShowsTheServersTextAndAHeldAnswerStoresNothing)
{
    const struct {
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {FakeAnswer::json(422, QJsonObject{{"detail", "A service with this name exists"}}), "A service with this name exists"},
        {FakeAnswer::json(403, QJsonObject{{"detail", "Only the owner or a manager can change the service menu"}}),
         "Only the owner or a manager can change the service menu"},
        {FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}), "Waiting for the owner"},
        {FakeAnswer::json(200, QJsonObject{{"pending_approval", true}}), "Sent to the owner for approval."},
    };
    for (const auto &c : cases) {
        MenuFixture m;
        m.f.http().on("POST", kCatalogOfferings, c.answer);
        // Taken before saving; an unchanged number afterwards means other pages were not told of a
        // change that has not happened.
        const int revision = m.f.state().syncRevisionProvider.get();
        m.addService("Massage", "25000");
        EXPECT_EQ(m.f.snackText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(m.names(), (QStringList{"Haircut", "Facial"}));
        EXPECT_TRUE(m.f.state().database().localRecordsFor("b1", "service_offering").isEmpty());
        // This is the difference from a lost connection: queueing a refused or held service would
        // send it a second time.
        EXPECT_TRUE(m.f.state().database().syncQueue.select().empty());
        EXPECT_EQ(m.f.state().syncRevisionProvider.get(), revision) << c.shown;
    }
}

TEST(ServiceCatalogScreen, TheProductsCardOpensTheCatalogueAsASubScreen)
{
    MenuFixture m;
    m.f.http().on("GET", "/api/v1/products", FakeAnswer::json(200, QJsonArray()));
    // The page shown as the first page of a stack, as the shell shows it.
    auto *stack = new PageStack(m.page);
    m.f.show(stack);
    m.f.settle();
    auto *card = m.f.find<AppRecordTile>("manageProductsCard");
    ASSERT_NE(card, nullptr);
    // The click goes to the tile's inner card, the widget that takes it, not to the tile around
    // it.
    QTest::mouseClick(card->card(), Qt::LeftButton);
    m.f.settle();
    ASSERT_EQ(stack->depth(), 2);
    auto *frame = qobject_cast<SubPageFrame *>(stack->topPage());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Manage Products");
    EXPECT_NE(qobject_cast<CatalogScreen *>(frame->body()), nullptr);
}

TEST(ServiceCatalogScreen, AFailedReadShowsItsTextWithRetryAndRefreshReadsAgain)
{
    // Built by hand because MenuFixture always scripts a 200 answer for the first read.
    ScreenFixture f;
    f.setProfile(QJsonObject{{"role", "owner"}});
    f.http().on("GET", kCatalogOfferings, FakeAnswer::json(500, QJsonObject{{"detail", "The menu could not be read"}}));
    auto *page = f.show(new ServiceCatalogScreen(f.state()));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(page->failureText(), "The menu could not be read");
    // Adding does not depend on the list having loaded, so the button stays through a failure.
    EXPECT_TRUE(f.shows("addServiceButton"));

    f.http().on("GET", kCatalogOfferings, FakeAnswer::json(200, QJsonArray{catalogHaircut()}));
    f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->model()->rows().size(), 1);

    const size_t reads = f.http().requestsTo("GET", kCatalogOfferings).size();
    f.click("pageRefresh");
    // The key press is meant for the list, so the list is given focus first.
    page->listView()->setFocus();
    QTest::keyClick(page->listView(), Qt::Key_F5);
    f.settle();
    // One read from the refresh button and one from F5, counted after the retry so that its read
    // is left out.
    EXPECT_EQ(f.http().requestsTo("GET", kCatalogOfferings).size(), reads + 2);
}
