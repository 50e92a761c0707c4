// The appointments page on the scripted transport: the cards, recording an
// appointment (service choice, start times through the pickers, also across
// daylight saving), the status menu online and offline, refusals and held
// answers, and how the shell and the overview open the page.

#include "features/services/ServiceBookingsScreen.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "features/services/ServiceCatalogScreen.h"
#include "features/shell/PageRegistry.h"
#include "support/TimeZone.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/PageStack.h"
#include "ui/Surface.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QMenu>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// The client's connect time-out: a scripted connectTimeout failure arrives
// when the manual clock has gone this far; the client tries such a
// connection twice before the write counts as not sent.
constexpr qint64 kConnectTimeoutMs = 12000;

const QString kOfferings = QStringLiteral("/api/v1/service-offerings");
// Also the stem of the status route, which the tests build as this path, the booking's id and
// "/status".
const QString kBookings = QStringLiteral("/api/v1/service-bookings");

QJsonObject haircut()
{
    return QJsonObject{{"id", "so_cut"}, {"name", "Haircut"}, {"category", "Hair"}, {"price", 15000}, {"duration_minutes", 30}};
}

QJsonObject facial()
{
    return QJsonObject{{"id", "so_facial"}, {"name", "Facial"}, {"category", "Skin"}, {"price", 35000}, {"duration_minutes", 60}};
}

// 06:00 UTC is 9:00 AM in Dar es Salaam (UTC+3), the time the cards are expected to show. The
// price and service id agree with haircut().
QJsonObject neema()
{
    return QJsonObject{{"id", "sb_1"},          {"service_id", "so_cut"},        {"service_name", "Haircut"},
                       {"price", 15000},        {"customer_name", "Neema"},      {"customer_phone", "+255713000101"},
                       {"staff_name", "Halima"}, {"starts_at", "2024-03-06T06:00:00.000Z"}, {"status", "booked"}};
}

// Deliberately sparser than the other booking: no price, phone or staff, and a start without
// milliseconds, so the page also has to cope with a row of this shape.
QJsonObject zawadi()
{
    return QJsonObject{{"id", "sb_2"}, {"service_id", "so_facial"}, {"service_name", "Facial"}, {"customer_name", "Zawadi"},
                       {"starts_at", "2024-03-06T09:30:00Z"}, {"status", "in_progress"}};
}

// A body that is not a JSON object comes back as an empty object, so a malformed request shows up
// as a failed comparison.
QJsonObject sentBody(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The page on a fake transport with two services and two bookings unless a test passes its own.
// Tests script the answer to a write after construction and before the click that sends it, then
// drive the page through the helpers below, which settle the event loop where a request may
// follow.
struct BookingsFixture {
    explicit BookingsFixture(const QJsonArray &services = QJsonArray{haircut(), facial()},
                             const QJsonArray &bookings = QJsonArray{neema(), zawadi()})
    {
        // Both reads are scripted before the page is shown, because showing it starts them;
        // settle() then lets the answers arrive, so a test begins with a loaded page.
        f.http().on("GET", kOfferings, FakeAnswer::json(200, services));
        f.http().on("GET", kBookings, FakeAnswer::json(200, bookings));
        page = f.show(new ServiceBookingsScreen(f.state()));
        f.settle();
    }

    // An id that is not listed gives an empty object instead of a bad index.
    QJsonObject row(const QString &id) const
    {
        const int at = page->model()->rowOfId(id);
        return at < 0 ? QJsonObject() : page->model()->rowAt(at);
    }

    // In the order of the model's rows, so tests can check where a new appointment lands as well
    // as that it is there.
    QStringList customers() const
    {
        QStringList names;
        for (const QJsonObject &r : page->model()->rows())
            names << r.value("customer_name").toString();
        return names;
    }

    // Returns null when the page opened no dialog, which some tests expect; the others assert on
    // it before typing.
    AppForm *openAdd()
    {
        f.click("addBookingButton");
        return page->bookingDialog();
    }

    // Goes through real key events, as a user would, and replaces what the field held. ASSERT_NE
    // needs a function returning void and leaves only this helper, so the calling test runs on
    // after a failure here.
    void type(AppForm *form, const QString &field, const QString &text)
    {
        auto *line = form->findChild<QLineEdit *>(field);
        ASSERT_NE(line, nullptr) << field.toStdString();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }

    void save(AppForm *form)
    {
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
    }

    // Finds the entry by its object name, not its text, so a changed label does not break the
    // tests that use it. The settle at the end lets the request and its answer run through before
    // the caller looks at the result.
    void choose(const QString &id, const QString &status)
    {
        QMenu *menu = page->openStatusMenu(row(id), QPoint());
        ASSERT_NE(menu, nullptr);
        QAction *entry = menu->findChild<QAction *>("bookingStatus_" + status);
        ASSERT_NE(entry, nullptr) << status.toStdString();
        entry->trigger();
        menu->close();
        f.settle();
    }

    ScreenFixture f;
    ServiceBookingsScreen *page = nullptr;
};

} // namespace

TEST(ServiceBookingsScreen, CardsShowCustomerServiceStartStaffAndStatus)
{
    // Three shapes of staff are told apart: a name is shown, a missing key reads "Staff not
    // assigned", and an empty text leaves the whole part out, separator included. Each copy gets
    // its own id, because the rows are looked up by it, and its own status, so that four of the
    // labels are covered too.
    QJsonObject noStaffKey = neema();
    noStaffKey.insert("id", "sb_3");
    noStaffKey.remove("staff_name");
    noStaffKey.insert("status", "no_show");
    QJsonObject emptyStaff = neema();
    emptyStaff.insert("id", "sb_4");
    emptyStaff.insert("staff_name", "");
    emptyStaff.insert("status", "cancelled");
    QJsonObject unreadable = neema();
    unreadable.insert("id", "sb_5");
    // A start that cannot be read as a time must show as a dash and leave the rest of the card
    // intact.
    unreadable.insert("starts_at", "after lunch");
    unreadable.insert("status", "completed");
    BookingsFixture b(QJsonArray{haircut()}, QJsonArray{neema(), noStaffKey, emptyStaff, unreadable});

    ASSERT_EQ(b.page->view(), ShellPage::View::Content);
    const struct {
        const char *id;
        const char *subtitle;
        const char *status;
    } cases[] = {
        {"sb_1", "6 Mar, 9:00 AM  ·  Halima", "Booked"},
        {"sb_3", "6 Mar, 9:00 AM  ·  Staff not assigned", "Did not come"},
        {"sb_4", "6 Mar, 9:00 AM", "Cancelled"},
        {"sb_5", "\u2014  ·  Halima", "Completed"},
    };
    for (const auto &c : cases) {
        const RecordTile tile = b.page->model()->tileAt(b.page->model()->rowOfId(c.id));
        EXPECT_EQ(tile.title, QString::fromUtf8("Neema • Haircut")) << c.id;
        EXPECT_EQ(tile.subtitle, QString::fromUtf8(c.subtitle)) << c.id;
        EXPECT_EQ(tile.trailing, QString::fromUtf8(c.status)) << c.id;
    }

    // A click on a card opens its status menu.
    const QRect cell = b.page->listView()->visualRect(b.page->listView()->model()->index(0, 0));
    // An item view takes its mouse events on the viewport, and visualRect() gives the cell in the
    // viewport's coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(b.page->listView()->viewport(), Qt::LeftButton, {}, cell.center());
    b.f.settle();
    auto *menu = b.f.window.findChild<QMenu *>("bookingStatusMenu");
    ASSERT_NE(menu, nullptr);
    menu->close();

    // An empty list still offers the add button, since this is where the first appointment is
    // made.
    BookingsFixture none(QJsonArray{haircut()}, QJsonArray());
    EXPECT_EQ(none.page->emptyText(), "No appointments yet\nBookings and walk-ins appear here.");
    EXPECT_TRUE(none.f.shows("addBookingButton"));
}

TEST(ServiceBookingsScreen, TheStatusMenuSendsTheChosenStatusEvenTheCurrentOne)
{
    BookingsFixture b;
    b.f.http().on("PUT", kBookings + "/sb_1/status", FakeAnswer::json(200, QJsonObject{{"id", "sb_1"}}));

    QMenu *menu = b.page->openStatusMenu(b.row("sb_1"), QPoint());
    QStringList texts;
    QString checked;
    // Collects the labels in menu order and the checked entry by object name; the checked one must
    // be the booking's present status.
    for (QAction *entry : menu->actions()) {
        texts << entry->text();
        if (entry->isChecked())
            checked = entry->objectName();
    }
    EXPECT_EQ(texts, (QStringList{"Booked", "In progress", "Completed", "Cancelled", "Did not come"}));
    EXPECT_EQ(checked, "bookingStatus_booked");
    menu->close();

    // The second choice picks the status the list was loaded with. It must still go out as a
    // request of its own, because the user asked for it.
    b.choose("sb_1", "no_show");
    b.choose("sb_1", "booked");
    const auto puts = b.f.http().requestsTo("PUT", kBookings + "/sb_1/status");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(sentBody(puts[0]), (QJsonObject{{"status", "no_show"}}));
    EXPECT_EQ(sentBody(puts[1]), (QJsonObject{{"status", "booked"}}));
    // Two separate choices need two keys; under a shared key a server could take the second for a
    // repeat of the first and ignore it.
    EXPECT_NE(headerValue(puts[0].headers, "Idempotency-Key"), headerValue(puts[1].headers, "Idempotency-Key"));
    EXPECT_TRUE(b.f.state().database().syncQueue.select().empty());
}

TEST(ServiceBookingsScreen, OfflineANewStatusShowsAtOnce)
{
    BookingsFixture b;
    // A refused connection means the write never reached the server, which is the case that goes
    // to the queue; compare the test below, where the server does answer.
    b.f.http().on("PUT", kBookings + "/sb_1/status", FakeAnswer::fail(FakeFailure::refused));
    b.choose("sb_1", "no_show");

    EXPECT_EQ(b.customers(), (QStringList{"Neema", "Zawadi"}));
    const RecordTile tile = b.page->model()->tileAt(b.page->model()->rowOfId("sb_1"));
    EXPECT_EQ(tile.trailing, "Did not come");
    EXPECT_TRUE(tile.pending);
    // The queue holds only the change, {"status": "no_show"}, for the later push.
    const auto queued = b.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "status");
    EXPECT_EQ(queued[0].entityType, "service_booking");
    EXPECT_EQ(queued[0].entityId, "sb_1");
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson), (QJsonObject{{"status", "no_show"}}));
    // The local copy, unlike the queued payload, is the whole booking with the new status laid
    // over it. Were it only the change, the card would lose its customer and staff while waiting.
    const QList<QJsonObject> kept = b.f.state().database().localRecordsFor("b1", "service_booking");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].value("status"), "no_show");
    EXPECT_EQ(kept[0].value("staff_name"), "Halima");
}

TEST(ServiceBookingsScreen, RefusalsShowTheServersTextAndHeldAnswersChangeNothing)
{
    // Three answers that arrive but do not apply the change: a refusal with a plain text, a
    // validation error whose text sits in a list entry's msg, and a 202 that holds the write for
    // approval. In each the card must stay "Booked", with nothing kept locally or queued, as
    // queuing would send an answered write again.
    const struct {
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {FakeAnswer::json(409, QJsonObject{{"detail", "This appointment was closed"}}), "This appointment was closed"},
        {FakeAnswer::json(422, QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "bad status"}}}}}), "bad status"},
        {FakeAnswer::json(202, QJsonObject{{"message", "Waiting for the owner"}}), "Waiting for the owner"},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, so that no snack text or row from the last one can satisfy
        // the checks.
        BookingsFixture b;
        b.f.http().on("PUT", kBookings + "/sb_1/status", c.answer);
        b.choose("sb_1", "cancelled");
        EXPECT_EQ(b.f.snackText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(b.page->model()->tileAt(0).trailing, "Booked");
        EXPECT_TRUE(b.f.state().database().localRecordsFor("b1", "service_booking").isEmpty());
        EXPECT_TRUE(b.f.state().database().syncQueue.select().empty());
    }
}

TEST(ServiceBookingsScreen, WithNoServicesThereIsNoDialog)
{
    // The braces matter: with parentheses, this line would declare a function named b instead of
    // building a fixture.
    BookingsFixture b{QJsonArray()};
    EXPECT_EQ(b.openAdd(), nullptr);
    EXPECT_EQ(b.f.snackText(), "Add a service before an appointment.");
    // The hint is a snack, not a dialog: the scripted dialogs must not have been called at all.
    EXPECT_TRUE(b.f.dialogs->calls.empty());
}

TEST(ServiceBookingsScreen, AnUntouchedStartIsHalfAnHourAfterTheAddBeganInUtc)
{
    BookingsFixture b;
    b.f.http().on("POST", kBookings, FakeAnswer::json(201, QJsonObject{{"id", "sb_srv"}}));
    // 6 March 2024, 10:00 in Dar es Salaam (UTC+3).
    AppForm *form = b.openAdd();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "New Appointment / Walk-In");
    EXPECT_EQ(form->confirmButton()->text(), "Save Appointment");
    // The first service of the list is chosen beforehand, so a form with only a customer typed in
    // can be saved.
    EXPECT_EQ(form->pickerValue("bookingServiceField"), "so_cut");
    auto *row = b.f.find<AppRecordTile>("bookingDateTimeRow");
    ASSERT_NE(row, nullptr);
    // The clock stands at 10:00 and the offered start is 30 minutes later, 10:30 local time, which
    // is the 07:30 UTC expected in the body.
    EXPECT_EQ(row->subtitleLabel()->text(), "6 Mar 2024, 10:30 AM");
    b.f.advance(90'000); // the dialog stays open a while: the start does not move
    form->setPickerValue("bookingServiceField", "so_facial");
    // The spaces around the name and phone are there to be trimmed; the body below has both
    // without them.
    b.type(form, "bookingCustomerField", "  Zawadi Kimaro ");
    b.type(form, "bookingPhoneField", " +255713000102 ");
    b.type(form, "bookingStaffField", "Halima");
    b.save(form);

    const auto posts = b.f.http().requestsTo("POST", kBookings);
    ASSERT_EQ(posts.size(), 1u);
    // Compares the whole object, so an extra field, such as a price or a status set by the client,
    // would fail the test.
    EXPECT_EQ(sentBody(posts[0]), (QJsonObject{{"service_id", "so_facial"},
                                               {"customer_name", "Zawadi Kimaro"},
                                               {"customer_phone", "+255713000102"},
                                               {"staff_name", "Halima"},
                                               {"starts_at", "2024-03-06T07:30:00.000Z"}}));
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_EQ(b.page->bookingDialog(), nullptr);
}

// The offset must be that of the picked day, not of today. New York moves to summer time on 8
// March 2026: 9:15 on the 7th is UTC-5 and gives 14:15, while 9:15 on the 14th is UTC-4 and gives
// 13:15. Dismissing either picker keeps the offered start, so a date picked without a time changes
// nothing.
TEST(ServiceBookingsScreen, PickedStartsAreSentAsThatLocalTimeInUtc)
{
    const struct {
        const char *zone;
        std::optional<QDate> date; // nothing: the date picker is dismissed
        std::optional<QTime> time; // nothing: the time picker is dismissed
        const char *row;
        const char *sent;
    } cases[] = {
        {"America/New_York", QDate(2026, 4, 2), QTime(16, 40), "2 Apr 2026, 4:40 PM", "2026-04-02T20:40:00.000Z"},
        {"America/New_York", QDate(2026, 3, 14), QTime(9, 15), "14 Mar 2026, 9:15 AM", "2026-03-14T13:15:00.000Z"},
        {"America/New_York", QDate(2026, 3, 7), QTime(9, 15), "7 Mar 2026, 9:15 AM", "2026-03-07T14:15:00.000Z"},
        {"America/New_York", std::nullopt, std::nullopt, "6 Mar 2026, 10:30 AM", "2026-03-06T15:30:00.000Z"},
        {"America/New_York", QDate(2026, 4, 2), std::nullopt, "6 Mar 2026, 10:30 AM", "2026-03-06T15:30:00.000Z"},
        {"Africa/Dar_es_Salaam", QDate(2026, 4, 2), QTime(16, 40), "2 Apr 2026, 4:40 PM", "2026-04-02T13:40:00.000Z"},
    };
    for (const auto &c : cases) {
        // Set before the fixture and the clock, since both the local time below and the page's
        // texts depend on it. Being declared first, it is also undone last, after the page is
        // gone.
        ScopedTimeZone zone(c.zone);
        BookingsFixture b;
        b.f.clock().setNow(QDateTime(QDate(2026, 3, 6), QTime(10, 0), Qt::LocalTime));
        // The request is recorded even though its connection is refused, so the body can still be
        // checked; there may be more than one attempt, hence the look at the last one below.
        b.f.http().on("POST", kBookings, FakeAnswer::fail(FakeFailure::refused));
        AppForm *form = b.openAdd();
        ASSERT_NE(form, nullptr);
        b.f.dialogs->answerDate(c.date);
        // A time is scripted only when a date is, because dismissing the date picker ends the
        // choice before a time is asked for.
        if (c.date)
            b.f.dialogs->answerTime(c.time);
        auto *row = b.f.find<AppRecordTile>("bookingDateTimeRow");
        QTest::mouseClick(row->card(), Qt::LeftButton);
        b.f.settle();
        // The picker opens on the day of the offered start and reaches from the day before to 730
        // days ahead. The leap day of 2028 is why that ends on 5 March and not on the 6th.
        EXPECT_EQ(b.f.dialogs->lastDate.initial, QDate(2026, 3, 6));
        EXPECT_EQ(b.f.dialogs->lastDate.firstDate, QDate(2026, 3, 5));
        EXPECT_EQ(b.f.dialogs->lastDate.lastDate, QDate(2028, 3, 5));
        if (c.date) {
            EXPECT_EQ(b.f.dialogs->lastTime.initial, QTime(10, 30));
        }
        EXPECT_EQ(row->subtitleLabel()->text(), QString::fromUtf8(c.row)) << c.zone;
        b.type(form, "bookingCustomerField", "Neema");
        b.save(form);

        const auto posts = b.f.http().requestsTo("POST", kBookings);
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(sentBody(posts.back()).value("starts_at").toString(), QString::fromLatin1(c.sent)) << c.zone << " " << c.row;
    }
}

TEST(ServiceBookingsScreen, ABlankCustomerOrCancelRecordsNothing)
{
    BookingsFixture b;
    b.f.http().on("POST", kBookings, FakeAnswer::json(201, QJsonObject{{"id", "x"}}));
    AppForm *form = b.openAdd();
    ASSERT_NE(form, nullptr);
    // A name of spaces counts as blank once trimmed. The dialog then closes without a message and
    // without a request, even with the staff filled in.
    b.type(form, "bookingCustomerField", "   ");
    b.type(form, "bookingStaffField", "Halima");
    b.save(form);
    EXPECT_EQ(b.page->bookingDialog(), nullptr);

    form = b.openAdd();
    ASSERT_NE(form, nullptr);
    b.type(form, "bookingCustomerField", "Neema");
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    b.f.settle();
    EXPECT_EQ(b.page->bookingDialog(), nullptr);

    // One check for both ways out, the blank save and the cancel: nothing sent, nothing said,
    // nothing queued.
    EXPECT_TRUE(b.f.http().requestsTo("POST", kBookings).empty());
    EXPECT_EQ(b.f.snackText(), "");
    EXPECT_TRUE(b.f.state().database().syncQueue.select().empty());
}

TEST(ServiceBookingsScreen, AnAppointmentRecordedOfflineIsBookedLastAndWaitsForTheSync)
{
    BookingsFixture b;
    b.f.http().on("POST", kBookings, FakeAnswer::fail(FakeFailure::refused));
    AppForm *form = b.openAdd();
    ASSERT_NE(form, nullptr);
    b.type(form, "bookingCustomerField", "Rehema");
    b.save(form);

    // The new row comes after the two the server gave, not in order of start: its 10:30 lies
    // before the second booking's 12:30.
    ASSERT_EQ(b.customers(), (QStringList{"Neema", "Zawadi", "Rehema"}));
    const QJsonObject added = b.page->model()->rowAt(2);
    EXPECT_EQ(added.value("status"), "booked");
    // The service name and price are filled in from the chosen service for the card's sake. They
    // are not part of the queued payload checked below, which holds only what the create request
    // needs.
    EXPECT_EQ(added.value("service_name"), "Haircut");
    EXPECT_EQ(added.value("price"), 15000);
    EXPECT_EQ(added.value("pending_offline"), true);
    const auto queued = b.f.state().database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].entityId, rowIdText(added));
    // QJsonObject returns its keys sorted, so the expected list is alphabetical, not in the order
    // of the form.
    EXPECT_EQ(jsonObjectFromText(queued[0].payloadJson).keys(),
              (QStringList{"customer_name", "customer_phone", "service_id", "staff_name", "starts_at"}));

    // Its status cannot be changed by its id until the push has created it.
    b.f.advance(5000);
    // The row's id is the local one, the same as the queued entityId, and the server does not know
    // it yet. So the choice must send no PUT and add no second entry to the queue.
    b.choose(rowIdText(added), "completed");
    EXPECT_EQ(b.f.snackText(), "This appointment is still waiting to sync.");
    EXPECT_TRUE(b.f.http().requestsTo("PUT", kBookings + "/" + rowIdText(added) + "/status").empty());
    EXPECT_EQ(b.f.state().database().syncQueue.select().size(), 1u);
}

TEST(ServiceBookingsScreen, AFailedReadShowsItsTextWithRetry)
{
    ScreenFixture f;
    f.http().on("GET", kBookings, FakeAnswer::json(500, QJsonObject{{"detail", "Appointments are unavailable"}}));
    auto *page = f.show(new ServiceBookingsScreen(f.state()));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(page->failureText(), "Appointments are unavailable");
    // A failed read does not stop new appointments from being recorded.
    EXPECT_TRUE(f.shows("addBookingButton"));
    // Scripting the same route again replaces the earlier answer, so the retry gets a list where
    // the first read got the error.
    f.http().on("GET", kBookings, FakeAnswer::json(200, QJsonArray{neema()}));
    f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->shownRowCount(), 1);
}

TEST(ServiceBookingsScreen, TheShellAndTheOverviewOpenThePages)
{
    ScreenFixture f;
    f.http().on("GET", kOfferings, FakeAnswer::json(200, QJsonArray()));
    f.http().on("GET", kBookings, FakeAnswer::json(200, QJsonArray()));
    const PageRegistry &pages = PageRegistry::standard();
    // The pages built here are never put in a window, so the unique_ptr has to free them. The cast
    // shows which class the registry chose for the menu title.
    std::unique_ptr<QWidget> menu(pages.build(f.state(), "Services", "salon_unisex", businessNavFlagsFor("salon_unisex", {}), nullptr));
    EXPECT_NE(qobject_cast<ServiceCatalogScreen *>(menu.get()), nullptr);
    std::unique_ptr<QWidget> appointments(pages.build(f.state(), "Appointments", "car_wash", businessNavFlagsFor("car_wash", {}), nullptr));
    EXPECT_NE(qobject_cast<ServiceBookingsScreen *>(appointments.get()), nullptr);

    // The overview's Appointment button pushes the page titled "Appointments".
    auto *root = new QWidget;
    auto *stack = f.show(new PageStack(root));
    runAction(root, openServiceBookings(f.state(), root));
    f.settle();
    // The root and the pushed page make two. The page sits inside a frame that carries the title,
    // so the screen itself is the frame's body.
    ASSERT_EQ(stack->depth(), 2);
    auto *frame = qobject_cast<SubPageFrame *>(stack->topPage());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Appointments");
    EXPECT_NE(qobject_cast<ServiceBookingsScreen *>(frame->body()), nullptr);
}

// An appointment confirmed while the connection is still trying belongs to the
// write road: closing the page, or opening another business, before the
// answer neither loses it nor files it elsewhere. Meanwhile the add button
// waits, showing it, so a second appointment cannot start over it.
TEST(ServiceBookingsScreen, AnAppointmentOutlivesItsPageAndStaysWithItsBusiness)
{
    for (const bool closePage : {true, false}) {
        SCOPED_TRACE(closePage ? "page closed" : "business switched");
        BookingsFixture b;
        b.f.http().on("POST", kBookings, FakeAnswer::fail(FakeFailure::connectTimeout));
        AppForm *form = b.openAdd();
        ASSERT_NE(form, nullptr);
        b.type(form, "bookingCustomerField", "Neema");
        // The connection neither succeeds nor fails until the manual clock moves, so the write is
        // still open when save() returns and the button can be checked in its waiting state.
        b.save(form);
        auto *add = b.f.find<QPushButton>("addBookingButton");
        EXPECT_FALSE(add->isEnabled());
        EXPECT_EQ(add->text(), "Saving…");
        // A click on the disabled button must do nothing, so no dialog appears over the running
        // write.
        b.f.click("addBookingButton");
        EXPECT_EQ(b.page->bookingDialog(), nullptr);

        // After the delete b.page dangles, so what follows reads only the transport and the
        // database.
        if (closePage)
            delete b.page;
        else
            b.f.signIn("b2");
        b.f.settle();
        // One advance for each connection attempt: the second begins only when the first has timed
        // out, and only after both does the write go to the queue.
        b.f.advance(kConnectTimeoutMs);
        b.f.advance(kConnectTimeoutMs);

        // One write, its connection tried twice, every attempt under the key
        // that became the queued operation's id.
        const auto posts = b.f.http().requestsTo("POST", kBookings);
        ASSERT_EQ(posts.size(), 2u);
        const auto queued = b.f.state().database().syncQueue.select();
        ASSERT_EQ(queued.size(), 1u);
        // Still the business in which the appointment was confirmed, even in the pass that has
        // signed in to "b2" meanwhile; the empty list for "b2" at the end checks the other side.
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "service_booking");
        for (const auto &attempt : posts)
            EXPECT_EQ(QString::fromLatin1(headerValue(attempt.headers, "Idempotency-Key")), queued[0].operationId);
        const QList<QJsonObject> kept = b.f.state().database().localRecordsFor("b1", "service_booking");
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].value("id").toString(), queued[0].entityId);
        EXPECT_TRUE(b.f.state().database().localRecordsFor("b2", "service_booking").isEmpty());
    }
}

TEST(ServiceBookingsScreen, AnAnsweredAppointmentIsSentOnceAndQueuesNothing)
{
    BookingsFixture b;
    // The answer comes 500 ms late, which leaves time for a second click while the first write is
    // under way.
    b.f.http().on("POST", kBookings, FakeAnswer::json(201, QJsonObject{{"id", "sb_9"}, {"customer_name", "Neema"}}).after(500));
    AppForm *form = b.openAdd();
    ASSERT_NE(form, nullptr);
    b.type(form, "bookingCustomerField", "Neema");
    b.save(form);
    // Falls inside those 500 ms and must not start another appointment; the single POST counted
    // below shows it did not.
    b.f.click("addBookingButton");
    b.f.advance(500);
    EXPECT_EQ(b.f.http().requestsTo("POST", kBookings).size(), 1u);
    EXPECT_TRUE(b.f.state().database().syncQueue.select().empty());
    auto *add = b.f.find<QPushButton>("addBookingButton");
    // Once the answer is in, the button has to come back with its usual text, or no further
    // appointment could be added from this page.
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(add->text(), "Appointment");
}
