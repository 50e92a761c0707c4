/*
 * Checks the business switcher at two levels: the rules for lists, titles, create requests and
 * failure texts are called directly, and a whole AppShell is driven against a fake HTTP server and
 * a fake clock. Shell tests share SwitcherFixture, which signs in on business b1, scripts the list
 * of businesses and leaves the shell unbuilt, so a test can still set delays or answers before
 * calling start(). After that a test acts through widgets or shell methods, moves the clock to let
 * delayed answers fall due, and runs processEvents() before looking at results. Scripting an
 * answer again for the same method and path replaces the earlier one, which is how a server goes
 * silent or changes its counts halfway through a test.
 */
#include "core/Session.h"
#include "database/AppDatabase.h"
#include "features/shell/AppShell.h"
#include "features/shell/BusinessSwitcher.h"
#include "features/shell/ShellContext.h"
#include "features/shell/ShellNavigation.h"
#include "net/ApiError.h"
#include "net/OfflineApiCache.h"
#include "support/TestApp.h"
#include "sync/BusinessDirectory.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/CurrencyPickerField.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"
#include <QListView>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>
#include "core/TextLookup.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Both the list (GET) and the creation (POST) use this path, so the fake server tells them apart
// by method.
const QString kBusinesses = QStringLiteral("/api/v1/businesses");

// Builds one entry as the list of businesses returns it. Leaving out the currency gives a row
// without that key, which makes a switch look for the currency in the business settings.
QJsonObject row(const QString &id, const QString &name, const QString &type, const QString &role,
                const QString &currency = {})
{
    QJsonObject r{{"id", id}, {"name", name}, {"business_type", type}, {"role", role}};
    if (!currency.isEmpty())
        r.insert("currency", currency);
    return r;
}

// Makes the profile that goes with a list row: the same id, name, type and role, with every
// permission granted. The currency is removed, so a currency seen after a switch must have come
// from the row or the settings and not from the profile.
QJsonObject profileOf(const QJsonObject &businessRow)
{
    QJsonObject p = businessRow;
    p.remove("currency");
    p.insert("permissions", QJsonArray{"*"});
    return p;
}

// The profile is taken by value because the coroutine may still be asleep long after the caller's
// temporary is gone. What it will answer is therefore settled when it is called, not when it
// wakes.
QCoro::Task<QJsonObject> profileAnswerAfter(Clock *clock, QJsonObject profile, qint64 delayMs)
{
    // With a delay of 0 the coroutine finishes without suspending, so the caller has its answer
    // without the clock being moved.
    if (delayMs > 0)
        co_await clock->sleep(delayMs);
    co_return profile;
}

// A shell on business b1 whose profile loaders answer, for the business of
// the session at the time of the call, the profile scripted for it after its
// delay. The list of businesses is read from the (fake) server.
struct SwitcherFixture {
    // Members are destroyed in reverse order, so the shell goes first, while the window it sits in
    // and the app state it refers to still exist. Keep app first and shell last.
    TestApp app;
    QWidget window;
    SnackBarHost *snacks = nullptr;
    // Keyed by business id and read at each loader call, so a test may change or add entries after
    // construction. An id without an entry gives an empty profile.
    QHash<QString, QJsonObject> profiles;
    // Milliseconds by business id, used by the fresh loader alone. An id that is not here counts
    // as 0 and answers at once.
    QHash<QString, qint64> freshDelays;
    // The window's layout makes the shell a child of the window, yet this pointer owns it. That
    // works because the shell is deleted before the window and takes itself off the window's
    // children.
    std::unique_ptr<AppShell> shell;

    // The rows serve twice: as the server's list and as the source of each business's profile.
    // They should include b1, the business the session opens on, unless a test wants it unlisted.
    explicit SwitcherFixture(const QList<QJsonObject> &rows)
    {
        QJsonArray list;
        for (const QJsonObject &r : rows) {
            list.append(r);
            profiles.insert(r.value("id").toString(), profileOf(r));
        }
        app.http->on("GET", kBusinesses, FakeAnswer::json(200, list));
        Session session{"token", "b1", "u1"};
        // The session must be in place before a shell is built, since the scripted loaders look up
        // the profile by the session's business.
        await(app.state->sessionProvider.set(session));
        window.resize(480, 800);
        // The layout belongs to the window through its parent argument; the start methods later
        // add the shell to it.
        new QVBoxLayout(&window);
        snacks = SnackBarHost::install(&window, app.clock);
        window.show();
    }

    // Reads through the current session without checking for one, so it needs the session that the
    // constructor sets.
    QString sessionBusiness() const { return app.state->sessionProvider.state()->businessId; }

    // The shell with the application's own profile loaders, which read the
    // (fake) server and what the device kept.
    AppShell &startWithRealLoaders()
    {
        shell = std::make_unique<AppShell>(*app.state, ShellServices::defaults());
        window.layout()->addWidget(shell.get());
        processEvents();
        return *shell;
    }

    // Replaces the two profile loaders and keeps the other default services. The safe loader
    // stands for the quick answer, the fresh one for the read that can be slow.
    AppShell &start()
    {
        ShellServices s = ShellServices::defaults();
        Clock *clock = &app.clock;
        // The lambdas hold this fixture and its clock by pointer, so they are valid as long as the
        // fixture lives.
        s.loadProfileSafe = [this, clock](AppState &) { return profileAnswerAfter(clock, profiles.value(sessionBusiness()), 0); };
        s.loadProfileFresh = [this, clock](AppState &) {
            // The business is read once, at the call. A read begun on b1 with a delay of 5000
            // still answers with b1's profile after a switch to b2, which is the late answer the
            // switch tests need.
            const QString b = sessionBusiness();
            return profileAnswerAfter(clock, profiles.value(b), freshDelays.value(b));
        };
        shell = std::make_unique<AppShell>(*app.state, s);
        window.layout()->addWidget(shell.get());
        // The window is already visible, and Qt shows a widget added to a visible window's layout
        // through a queued call, so events must run before sizes, positions and clicks mean
        // anything.
        processEvents();
        return *shell;
    }

    // Keeps the order of the visible menus; tests use a label's position here as the index of its
    // navigation item.
    QStringList labels() const
    {
        QStringList out;
        for (const NavDestination &d : shell->visibleMenus())
            out << d.label;
        return out;
    }

    BottomSheet *sheet() const { return BottomSheet::openSheet(&window); }

    // Goes through the title as a user would. The result is null when the click opened no sheet,
    // which is what a member who cannot switch should get.
    BottomSheet *openSwitcher()
    {
        shell->businessTitle()->click();
        processEvents();
        return sheet();
    }

    // Null both when no sheet is open and when the open sheet has no such list.
    QListView *sheetList() const
    {
        BottomSheet *s = sheet();
        return s ? s->content()->findChild<QListView *>("businessSwitcherList") : nullptr;
    }

    // The tile the sheet shows for a business, when it lists it.
    std::optional<RecordTile> sheetRow(const QString &id) const
    {
        QListView *list = sheetList();
        auto *model = list ? qobject_cast<RecordListModel *>(list->model()) : nullptr;
        // A negative row means the model does not hold the id; both that and a closed sheet come
        // back as no tile.
        if (!model || model->rowOfId(id) < 0)
            return std::nullopt;
        return model->tileAt(model->rowOfId(id));
    }

    // A failed assertion here leaves this helper but not the calling test, which goes on with its
    // own checks.
    void tapRow(const QString &id)
    {
        QListView *list = sheetList();
        ASSERT_NE(list, nullptr);
        auto *model = qobject_cast<RecordListModel *>(list->model());
        const int at = model->rowOfId(id);
        ASSERT_GE(at, 0) << id.toStdString();
        const QRect rect = list->visualRect(model->index(at));
        // An item view takes its mouse events on the viewport, and visualRect() is in viewport
        // coordinates, so the click has to be sent there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        processEvents();
    }

    // Searches below the window at each call and gives null while no such dialog exists, so tests
    // can also use it to check that one has not opened yet.
    AppFormDialog *newBusinessDialog() const { return window.findChild<AppFormDialog *>("newBusinessDialog"); }
};

TEST(BusinessDirectory, TitleRules)
{
    struct Case {
        const char *name;
        QList<QJsonObject> rows;
        bool available;
        QString title;
    };
    const QJsonObject staffHere = row("b1", "Duka", "retail_shop", "staff");
    // The spaces and the capital are deliberate: the role must still count as owner, or the second
    // case would come out as not available.
    const QJsonObject ownerHere = row("b1", "Duka", "retail_shop", " Owner ");
    const QJsonObject elsewhere = row("b2", "Baa", "bar", "staff");
    // The switcher is withheld in one case here, a known staff member with a single listed
    // business. An empty list, an unlisted session business or a missing role all leave it
    // available, and without a name for the open business the title falls back to the fixed text.
    const Case cases[] = {
        {"staff with one business", {staffHere}, false, "Duka"},
        {"owner with one business", {ownerHere}, true, "Duka"},
        {"staff with two businesses", {staffHere, elsewhere}, true, "Duka"},
        {"rows not loaded yet", {}, true, "Kivo Revaz"},
        {"session business not listed", {elsewhere}, true, "Kivo Revaz"},
        {"current row without role or name", {QJsonObject{{"id", "b1"}}}, true, "Kivo Revaz"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(businessSwitcherAvailable(c.rows, "b1"), c.available) << c.name;
        EXPECT_EQ(businessTitleName(c.rows, "b1"), c.title) << c.name;
    }
}

TEST(BusinessDirectory, CreateFormNeedsTwoLettersAndAThreeLetterCurrency)
{
    struct Case {
        QString name, currency;
        bool ok;
    };
    // Lengths are taken after trimming: " A " leaves one letter and fails, while " kes " leaves
    // three and passes although it is in lower case. Both a two-letter and a four-letter currency
    // are refused.
    const Case cases[] = {
        {"Ab", "TZS", true},   {" A ", "TZS", false}, {"  ", "TZS", false},  {"Kiosk Two", "TZ", false},
        {"Ab", " kes ", true}, {"Ab", "TZSX", false}, {"Ab", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canCreateBusiness(c.name, c.currency), c.ok) << c.name.toStdString() << "/" << c.currency.toStdString();

    // The request tidies what the form accepted: the name is trimmed and " tzs " becomes "TZS".
    // The country and the time zone are not arguments, yet they must be in the body.
    const QJsonObject body = newBusinessRequest("  Kiosk Two ", "kiosk_convenience", " tzs ", "sw");
    // Whole objects are compared, so an extra key fails the test just as a missing one does.
    EXPECT_EQ(body, (QJsonObject{{"name", "Kiosk Two"},
                                 {"business_type", "kiosk_convenience"},
                                 {"currency", "TZS"},
                                 {"country_code", "TZ"},
                                 {"language_code", "sw"},
                                 {"timezone", "Africa/Dar_es_Salaam"}}));
}

TEST(BusinessDirectory, EveryBusinessIconIsAGlyphOfTheIconFont)
{
    // The last entry is an unknown type, so the fallback icon is checked against the font as well.
    // A type given its own icon belongs in this list.
    const QStringList types = {"hotel",          "rental_property",   "bar",          "restaurant",     "retail_shop",
                               "hardware_store", "electronics_shop",  "clothing_boutique", "building_materials", "agrovet",
                               "kiosk_convenience", "bookshop_stationery", "food_outlet", "farm_poultry", "bus_transport",
                               "taxi_car_hire",  "delivery_logistics", "ferry_boat",  "personal_finance", "microfinance",
                               "church",         "mosque",            "sacco",        "custom",         "other",
                               "salon_men",      "salon_women",       "barbershop",   "spa",            "car_wash",
                               "laundry",        "repair_shop",       "gym",          "trucking",       "airline",
                               "services",       "salon_unisex",      "no_such_type"};
    for (const QString &type : types)
        EXPECT_TRUE(isMaterialIconName(businessIcon(type))) << type.toStdString() << " -> " << businessIcon(type).toStdString();
    EXPECT_EQ(businessIcon("kiosk_convenience"), "store_mall_directory");
    // This type has no icon of its own and shares the fallback with unknown types.
    EXPECT_EQ(businessIcon("salon_unisex"), businessIcon("no_such_type"));
}

TEST(BusinessDirectory, FailureTextOfACreateRefusal)
{
    // Without a status the error becomes a connection error, with one a bad response. It is
    // wrapped as an exception pointer because the function under test accepts any kind of
    // exception.
    const auto refusal = [](std::optional<int> status, QJsonValue body) {
        ApiError error;
        error.kind = status ? ApiErrorKind::badResponse : ApiErrorKind::connectionError;
        error.status = status;
        error.body = body;
        return std::make_exception_ptr(error);
    };
    // The server's "detail" is shown word for word. The next case carries its text under "message"
    // instead, which is not shown: the user gets the general text with the status 500 filled in.
    EXPECT_EQ(createBusinessFailureText(refusal(422, QJsonObject{{"detail", "Name already used"}})), "Name already used");
    // Without the server's words: what happened, in the application's language.
    EXPECT_EQ(createBusinessFailureText(refusal(500, QJsonObject{{"message", "boom"}})),
              tr(QStringLiteral("en"), QStringLiteral("server_could_not_complete_the_request"), {{QStringLiteral("status"), QStringLiteral("500")}}));
    // The body is plain text and not an object, so there is no detail to take, and 502 has a text
    // of its own, different from the one for 500.
    EXPECT_EQ(createBusinessFailureText(refusal(502, QString("Bad gateway"))), tr(QStringLiteral("en"), QStringLiteral("server_temporarily_unavailable")));
    EXPECT_EQ(createBusinessFailureText(refusal(std::nullopt, QJsonValue())), tr(QStringLiteral("en"), QStringLiteral("could_not_connect_to_server")));
    // An exception that is not an ApiError, here a thrown int, still gives a readable text.
    EXPECT_EQ(createBusinessFailureText(std::make_exception_ptr(42)), tr(QStringLiteral("en"), QStringLiteral("something_went_wrong")));
}

TEST(BusinessDirectory, ListFallsBackToTheCachedCopyOnlyWhenTheServerCannotBeReached)
{
    TestApp app;
    Session session{"token", "b1", "u1"};
    await(app.state->sessionProvider.set(session));

    // Nothing has been kept yet, so an unreachable server gives an empty list and not an
    // exception.
    app.http->on("GET", kBusinesses, FakeAnswer::fail(FakeFailure::refused));
    EXPECT_TRUE(await(loadBusinesses(*app.state)).isEmpty());

    // A 500 is an answer from a server that was reached, so it goes to the caller as an error and
    // does not fall back to a kept list.
    app.http->on("GET", kBusinesses, FakeAnswer::json(500, QJsonObject{{"detail", "down"}}));
    EXPECT_THROW(await(loadBusinesses(*app.state)), ApiError);

    // Here the list is wrapped in an object under "businesses", while other tests send a bare
    // array; both forms must be read. This successful read also leaves the copy that the next step
    // relies on.
    app.http->on("GET", kBusinesses, FakeAnswer::json(200, QJsonObject{{"businesses", QJsonArray{row("b1", "Duka", "retail_shop", "owner")}}}));
    EXPECT_EQ(await(loadBusinesses(*app.state)).size(), 1);
    app.http->on("GET", kBusinesses, FakeAnswer::fail(FakeFailure::refused));
    const QList<QJsonObject> cached = await(loadBusinesses(*app.state));
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached[0].value("name").toString(), "Duka");
}

TEST(BusinessDirectory, ListReadWithOneBusinessOpenServesTheUserInAnyOtherWhileTheServerIsSilent)
{
    TestApp app;
    await(app.state->sessionProvider.set(Session{"token", "b1", "u1"}));
    const QJsonArray list{row("b1", "Duka", "retail_shop", "owner"), row("b2", "Baa", "bar", "staff")};
    app.http->on("GET", kBusinesses, FakeAnswer::json(200, list));
    ASSERT_EQ(await(loadBusinesses(*app.state)).size(), 2);

    // In the bar, never read there, with the server silent.
    app.http->on("GET", kBusinesses, FakeAnswer::fail(FakeFailure::refused));
    await(app.state->sessionProvider.switchBusiness("b2"));
    // The copy was written while b1 was open and is read with b2 open, so it has to be found by
    // user and not by business.
    const QList<QJsonObject> kept = await(loadBusinesses(*app.state));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(keptBusinessName(*app.state), "Baa");
    EXPECT_EQ(businessTitleName(kept, "b2"), "Baa");
    // The same user owns b1 but is staff in b2; ownership is judged on the row of the business
    // asked about.
    EXPECT_FALSE(ownsCurrentBusiness(kept, "b2"));

    // Another user of the device never gets it.
    await(app.state->sessionProvider.set(Session{"token-2", "b2", "u2"}));
    // Same business b2, different user: the result is an empty list, as on a device that has read
    // nothing.
    EXPECT_TRUE(await(loadBusinesses(*app.state)).isEmpty());
}

TEST(BusinessSwitcher, TitleOpensTheSwitcherOnlyWhenItCan)
{
    // A staff member with one business: no arrow, no sheet.
    SwitcherFixture staff({row("b1", "Duka", "retail_shop", "staff")});
    AppShell &staffShell = staff.start();
    EXPECT_EQ(staffShell.titleText(), "Duka");
    EXPECT_EQ(staffShell.businessTitle()->iconName(), "storefront");
    EXPECT_FALSE(staffShell.businessTitle()->arrowShown());
    // The title can still be clicked, but the click opens nothing.
    EXPECT_EQ(staff.openSwitcher(), nullptr);

    // An owner with one business sees "Your business" and the add button.
    SwitcherFixture owner({row("b1", "Duka", "retail_shop", "owner", "TZS")});
    AppShell &ownerShell = owner.start();
    EXPECT_TRUE(ownerShell.businessTitle()->arrowShown());
    BottomSheet *sheet = owner.openSwitcher();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content()->findChild<QLabel *>("businessSwitcherTitle")->text(), "Your business");
    auto *add = sheet->content()->findChild<QPushButton *>("addAnotherBusiness");
    ASSERT_NE(add, nullptr);
    // As wide as its icon and text, so the icon stays beside the text in both directions.
    EXPECT_LE(add->width(), add->sizeHint().width() + 2);
    ASSERT_TRUE(owner.sheetRow("b1").has_value());
    // The open business is marked twice, by its icon and by the highlight.
    EXPECT_EQ(owner.sheetRow("b1")->trailingIcon, "check_circle");
    EXPECT_TRUE(owner.sheetRow("b1")->highlighted);
}

TEST(BusinessSwitcher, SwitchShowsTheOtherBusinessAndDropsTheLateProfileOfTheFirst)
{
    SwitcherFixture f({row("b1", "Duka la Asha", "retail_shop", "owner", "TZS"), row("b2", "Baa Mpya", "bar", "owner", "KES")});
    f.freshDelays.insert("b1", 5000); // the fresh profile of the boot is slow
    // The row still says retail_shop. The changed type makes b1's late profile easy to recognise:
    // if it were applied after the switch, the type would read "restaurant" and not "bar".
    f.profiles["b1"].insert("business_type", "restaurant");
    AppShell &shell = f.start();
    ASSERT_EQ(shell.titleText(), "Duka la Asha");
    const QString pageKeyBefore = shell.pageKey();

    BottomSheet *sheet = f.openSwitcher();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content()->findChild<QLabel *>("businessSwitcherTitle")->text(), "Switch business");
    f.tapRow("b2");

    EXPECT_EQ(f.sheet(), nullptr);
    EXPECT_EQ(f.sessionBusiness(), "b2");
    EXPECT_EQ(f.snacks->currentText(), "Switched to Baa Mpya");
    // The profiles made by this fixture carry no currency, so KES must have come from the b2 row.
    EXPECT_EQ(f.app.state->currencyProvider.code(), "KES");
    EXPECT_EQ(shell.titleText(), "Baa Mpya");
    EXPECT_EQ(shell.businessTitle()->iconName(), "local_bar");
    EXPECT_TRUE(f.labels().contains("My tables") && f.labels().contains("Counter")) << f.labels().join(",").toStdString();
    // A page key that stayed the same would let a page of the first business pass for one of the
    // second.
    EXPECT_NE(shell.pageKey(), pageKeyBefore);

    // The first business's profile arrives after the switch: dropped.
    f.app.clock.advance(5000);
    processEvents();
    ASSERT_TRUE(shell.activeProfile().has_value());
    EXPECT_EQ(shell.activeProfile()->value("id").toString(), "b2");
    EXPECT_EQ(shell.activeProfile()->value("business_type").toString(), "bar");
    EXPECT_EQ(shell.titleText(), "Baa Mpya");
}

TEST(BusinessSwitcher, TwoQuickSwitchesEndOnTheSecondBusinessWithItsCurrency)
{
    // b3 has no currency on its row: the switch reads it from the settings,
    // which answer late, after the user already went on to b2.
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS"), row("b2", "Baa", "bar", "owner", "KES"),
                       row("b3", "Saluni", "salon_women", "owner")});
    f.app.http->on("GET", "/api/v1/business/settings", FakeAnswer::json(200, QJsonObject{{"currency_code", "UGX"}}).after(2000));
    AppShell &shell = f.start();

    // Neither switch is awaited before the next starts: the first is still waiting 2000 ms for the
    // settings when the second begins with its currency already on the row.
    auto first = shell.switchBusiness(row("b3", "Saluni", "salon_women", "owner"));
    auto second = shell.switchBusiness(row("b2", "Baa", "bar", "owner", "KES"));
    processEvents();
    // Now the settings answer UGX on behalf of the first switch. Applying it would overwrite KES
    // for a business that is no longer open.
    f.app.clock.advance(2000);
    processEvents();

    EXPECT_EQ(f.sessionBusiness(), "b2");
    EXPECT_EQ(shell.activeProfile()->value("id").toString(), "b2");
    EXPECT_EQ(f.app.state->currencyProvider.code(), "KES");
    EXPECT_EQ(shell.titleText(), "Baa");
}

TEST(BusinessSwitcher, ASilentServerDoesNotHoldASwitch)
{
    // b3 has no currency on its row and the server answers nothing at all:
    // the switch ends at once on the device's knowledge; the currency the
    // settings tell comes when (if) they answer.
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS"), row("b3", "Saluni", "salon_women", "owner")});
    AppShell &shell = f.start();
    // These are scripted after start(), so the shell has already read its list from a server that
    // answered.
    f.app.http->on("GET", "/api/v1/business/settings", FakeAnswer::fail(FakeFailure::noAnswer));
    f.app.http->on("GET", kBusinesses, FakeAnswer::fail(FakeFailure::noAnswer));
    f.freshDelays.insert("b3", 60'000);

    BottomSheet *sheet = f.openSwitcher();
    ASSERT_NE(sheet, nullptr);
    f.tapRow("b3");
    // A tenth of a second is far below the 60,000 ms of the fresh profile, so what follows must
    // have been shown without waiting for it.
    f.app.clock.advance(100);
    processEvents();
    EXPECT_EQ(f.sessionBusiness(), "b3");
    EXPECT_EQ(shell.titleText(), "Saluni");
    EXPECT_EQ(f.snacks->currentText(), "Switched to Saluni");
    // Lets the delayed profile arrive while the shell still exists to receive it.
    f.app.clock.advance(60'000);
    processEvents();
}

TEST(BusinessSwitcher, APageOpenedBeforeTheSwitchedBusinessProfileAnswersStaysOpenWhenItDoes)
{
    // On a slow server the profile of the business switched to answers (or
    // times out onto the kept copy) after the user opened another of its
    // pages: the answer leaves them on that page, by a tap or a page's link.
    for (const bool tapped : {true, false}) {
        SCOPED_TRACE(tapped ? "tapped in the bar" : "asked for by a page");
        SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS"), row("b2", "Baa", "bar", "owner", "KES")});
        f.freshDelays.insert("b2", 12'000);
        AppShell &shell = f.start();
        f.openSwitcher();
        f.tapRow("b2");
        ASSERT_EQ(f.sessionBusiness(), "b2");
        // The position is -1 if the menu is missing and 0 if it comes first. Requiring more than 0
        // makes sure the test really moves to a page other than the first.
        const int reports = static_cast<int>(f.labels().indexOf("Reports"));
        ASSERT_GT(reports, 0) << f.labels().join(",").toStdString();
        if (tapped)
            shell.navigation()->item(reports)->click();
        else
            navigateToMenu(&shell, "Reports");
        processEvents();
        ASSERT_EQ(shell.selectedMenuLabel(), "Reports");
        // QPointer turns null when the page is deleted, so the later check notices a page that was
        // rebuilt even if the new one got the same address.
        const QPointer<QWidget> page = shell.currentPage();

        // The full delay of b2's fresh profile, so it arrives with Reports open.
        f.app.clock.advance(12'000);
        processEvents();
        ASSERT_EQ(shell.activeProfile()->value("permissions").toArray(), QJsonArray{"*"});
        EXPECT_EQ(shell.selectedMenuLabel(), "Reports");
        EXPECT_EQ(shell.menuTitleText(), "Reports");
        EXPECT_TRUE(page);
        EXPECT_EQ(shell.currentPage(), page.data());
    }
}

TEST(BusinessSwitcher, ASwitchWhileTheServerHangsKeepsAWholeShellFromWhatTheDeviceKept)
{
    // The owner of the shop is a cashier at the bar. The bar's profile was
    // kept on this device on an earlier visit; the list of businesses was
    // last read while the shop was open.
    const QJsonObject shop = row("b1", "Duka la Asha", "retail_shop", "owner", "TZS");
    const QJsonObject bar = row("b2", "Baa Mpya", "bar", "staff", "KES");
    SwitcherFixture f({shop, bar});
    QJsonObject barProfile = profileOf(bar);
    barProfile.insert("permissions", QJsonArray{"dashboard", "sales"});
    // The copy is filed under server address, business, path and user. All four must match what
    // the real loader asks for, or the switch would find no profile for the bar.
    writeOfflineApiCache(*f.app.state, f.app.state->apiBaseUrlProvider.url(), QStringLiteral("b2"), barProfile,
                         QStringLiteral("/api/v1/business/profile"), QStringLiteral("u1"));
    f.app.http->on("GET", "/api/v1/business/profile", FakeAnswer::json(200, profileOf(shop)));
    AppShell &shell = f.startWithRealLoaders();
    f.app.clock.advance(1'000);
    processEvents();
    ASSERT_EQ(shell.titleText(), "Duka la Asha");

    // The server hangs: nothing it is asked is ever answered.
    f.app.http->clearAnswers();
    // A fallback for any path: after clearAnswers() no scripted answer is left, so each GET or
    // POST now hangs.
    for (const char *method : {"GET", "POST"})
        f.app.http->otherwise(method, [](const QString &) { return FakeAnswer::fail(FakeFailure::noAnswer); });
    f.openSwitcher();
    f.tapRow("b2");
    // Long past every time-out of the reads the switch starts.
    for (int i = 0; i < 6; ++i) {
        f.app.clock.advance(10'000);
        processEvents();
    }
    // The timed-out reads must have marked the server as unreachable by now.
    EXPECT_FALSE(f.app.state->serverReachableProvider.get());
    EXPECT_EQ(f.sessionBusiness(), "b2");
    EXPECT_EQ(shell.titleText(), "Baa Mpya");
    ASSERT_TRUE(shell.activeProfile().has_value());
    EXPECT_EQ(shell.activeProfile()->value("business_type").toString(), "bar");
    // The cashier's menus from the kept profile: more than the bare guess.
    EXPECT_GT(f.labels().size(), 2) << f.labels().join(",").toStdString();
    // The switcher still leads back, and a cashier is not offered a new business.
    BottomSheet *sheet = f.openSwitcher();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(f.sheetRow("b1").has_value());
    EXPECT_TRUE(f.sheetRow("b2").has_value());
    // Owning the shop does not help here: the offer depends on the role in the open business, and
    // in the bar that is staff.
    EXPECT_EQ(sheet->content()->findChild<QPushButton *>("addAnotherBusiness"), nullptr);
}

TEST(BusinessSwitcher, CreatingOfflineQueuesTheBusinessAndListsItAsPending)
{
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS")});
    // With the currency known for b1, the dialog has TZS chosen from the start.
    f.app.state->currencyProvider.setForBusiness("TZS", "b1");
    AppShell &shell = f.start();
    // From here on the server cannot be reached.
    f.app.http->on("GET", kBusinesses, FakeAnswer::fail(FakeFailure::refused));
    // The create is still attempted online first; the refusal is what sends it to the queue.
    f.app.http->on("POST", kBusinesses, FakeAnswer::fail(FakeFailure::refused));

    ASSERT_NE(f.openSwitcher(), nullptr);
    QTest::mouseClick(f.sheet()->content()->findChild<QPushButton *>("addAnotherBusiness"), Qt::LeftButton);
    processEvents();
    // The dialog waits on the clock after the sheet's button is pressed, so it must not exist yet;
    // 350 ms later it does.
    EXPECT_EQ(f.newBusinessDialog(), nullptr);
    f.app.clock.advance(350);
    processEvents();
    AppFormDialog *dialog = f.newBusinessDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<CurrencyPickerField *>("newBusinessCurrency")->selectedCode(), "TZS");
    auto *create = dialog->findChild<QPushButton *>("dialogConfirmButton");
    auto *name = dialog->findChild<QLineEdit *>("newBusinessName");
    // Three typed characters but one letter after trimming, so the button stays disabled; "Kiosk
    // Two" enables it.
    QTest::keyClicks(name, " K ");
    EXPECT_FALSE(create->isEnabled());
    name->clear();
    QTest::keyClicks(name, "Kiosk Two");
    EXPECT_TRUE(create->isEnabled());
    auto *type = dialog->findChild<QComboBox *>("newBusinessType");
    // Looks the type up by the key stored with the item, which does not depend on the language of
    // the visible text.
    type->setCurrentIndex(type->findData("kiosk_convenience", Qt::UserRole));
    QTest::mouseClick(create, Qt::LeftButton);
    processEvents();

    EXPECT_EQ(f.snacks->currentText(), "Business saved. Connect once to finish creating its secure workspace.");
    EXPECT_EQ(f.sessionBusiness(), "b1");

    const auto queued = f.app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].entityType, "business");
    // The new business has no id from the server yet, so the queued create is filed under the open
    // business and carries a made-up id of its own.
    EXPECT_EQ(queued[0].businessId, "b1");
    EXPECT_EQ(queued[0].baseVersion, 2);
    EXPECT_TRUE(queued[0].entityId.startsWith("offline_business_"));
    // The attempt and the queued create are one operation: a server that took
    // the attempt before its answer was lost sees the push's create as the same.
    const auto posts = f.app.http->requestsTo("POST", kBusinesses);
    ASSERT_FALSE(posts.empty());
    for (const auto &post : posts) // the client's own retries included
        EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, "Idempotency-Key")), queued[0].operationId);
    // The whole payload is compared. It holds no time zone, although the body sent online has one,
    // so adding it to the queue would fail here.
    EXPECT_EQ(QJsonDocument::fromJson(queued[0].payloadJson.toUtf8()).object(),
              (QJsonObject{{"name", "Kiosk Two"},
                           {"business_type", "kiosk_convenience"},
                           {"currency", "TZS"},
                           {"country_code", "TZ"},
                           {"language_code", "en"}}));

    // The list (from the cached copy) ends with the new business.
    ASSERT_EQ(shell.businessRows().size(), 2);
    const QJsonObject pending = shell.businessRows().last();
    EXPECT_EQ(pending.value("id").toString(), queued[0].entityId);
    EXPECT_TRUE(pending.value("pending_offline").toBool());
    EXPECT_EQ(pending.value("role").toString(), "owner");

    // Empties the message bar so that the last check can show that tapping the pending row raised
    // no message.
    f.snacks->clear();
    ASSERT_NE(f.openSwitcher(), nullptr);
    const std::optional<RecordTile> tile = f.sheetRow(queued[0].entityId);
    ASSERT_TRUE(tile.has_value());
    EXPECT_EQ(tile->trailingIcon, "cloud_upload");
    EXPECT_TRUE(tile->disabled);
    EXPECT_EQ(tile->subtitle, "Owner • Active · TZS");
    // The row is disabled: the sheet stays open, the session stays on b1 and nothing is announced.
    // Switching to an id the server does not know yet must not start.
    f.tapRow(queued[0].entityId);
    EXPECT_NE(f.sheet(), nullptr);
    EXPECT_EQ(f.sessionBusiness(), "b1");
    EXPECT_EQ(f.snacks->currentText(), "");
}

TEST(BusinessSwitcher, CreatingOnlineSwitchesToTheNewBusinessAndShowsTheServersMessage)
{
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS")});
    // The creation answer doubles as a list row, with its own currency and a message for the user.
    // USD differs from the TZS in the request, so the test can tell which of the two the switch
    // applied.
    const QJsonObject created{{"id", "b9"},       {"name", "Duka Jipya"}, {"business_type", "retail_shop"},
                              {"role", "owner"},  {"currency", "USD"},     {"message", "Business created."}};
    f.app.http->on("POST", kBusinesses, FakeAnswer::json(201, created));
    // The fixture made profiles for its constructor rows alone; without this entry the new
    // business would load an empty profile.
    f.profiles.insert("b9", profileOf(created));
    AppShell &shell = f.start();

    // Called directly and not through the sheet, so the dialog is there after one round of events
    // without moving the clock.
    auto creating = shell.createBusiness();
    processEvents();
    AppFormDialog *dialog = f.newBusinessDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit *>("newBusinessName"), "  Duka Jipya ");
    QTest::mouseClick(dialog->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    processEvents();

    const auto posts = f.app.http->requestsTo("POST", kBusinesses);
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body).object();
    EXPECT_EQ(body.value("name").toString(), "Duka Jipya");
    EXPECT_EQ(body.value("business_type").toString(), "retail_shop");
    EXPECT_EQ(body.value("timezone").toString(), "Africa/Dar_es_Salaam");
    // The currency was not known yet: the open business's row gave it.
    EXPECT_EQ(body.value("currency").toString(), "TZS");

    EXPECT_EQ(f.sessionBusiness(), "b9");
    EXPECT_EQ(f.app.state->currencyProvider.code(), "USD");
    // Two messages are due, and they queue: the switch is announced first, and the server's words
    // follow once it is dismissed.
    EXPECT_EQ(f.snacks->currentText(), "Switched to Duka Jipya");
    f.snacks->dismiss();
    EXPECT_EQ(f.snacks->currentText(), "Business created.");
    // A create the server accepted must leave nothing to push later, or the business would be sent
    // a second time.
    EXPECT_TRUE(f.app.state->database().syncQueue.select().empty());
}

TEST(BusinessSwitchGuide, HidesAfterSevenSecondsOfBeingShownAndStaysHidden)
{
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS"), row("b2", "Baa", "bar", "owner", "KES")});
    AppShell &shell = f.start();
    BusinessSwitchGuide *guide = shell.switchGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isGuideVisible());
    EXPECT_LT(guide->y(), shell.navigation()->y());
    // Tests both sides of the limit: still visible at 6999 ms, hidden at 6999 + 1 = 7000.
    f.app.clock.advance(6999);
    EXPECT_TRUE(guide->isGuideVisible());
    f.app.clock.advance(1);
    EXPECT_FALSE(guide->isGuideVisible());

    // A business switch does not bring it back.
    await(shell.switchBusiness(row("b2", "Baa", "bar", "owner", "KES")));
    f.app.clock.advance(10000);
    // The same guide object lives on through the switch, so its hidden state lives on too; a newly
    // made one would start visible.
    EXPECT_EQ(shell.switchGuide(), guide);
    EXPECT_FALSE(guide->isGuideVisible());
}

TEST(BusinessSwitchGuide, ATimedOutHintKeepsItsRoomUntilTheUserMovesToAnotherPage)
{
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS"), row("b2", "Baa", "bar", "owner", "KES")});
    AppShell &shell = f.start();
    BusinessSwitchGuide *guide = shell.switchGuide();
    ASSERT_NE(guide, nullptr);
    processEvents();
    const int height = guide->height();
    // Measured in shell coordinates, so a move of the guide shows up as well as a change of its
    // height.
    const int bottom = guide->mapTo(&shell, QPoint(0, height)).y(); // where what lies below it begins
    ASSERT_GT(height, 0);

    f.app.clock.advance(7000);
    processEvents();
    EXPECT_FALSE(guide->isGuideVisible());
    // Nothing under it moves by itself: its room stays, and no fold runs.
    EXPECT_TRUE(guide->keepsItsRoom());
    EXPECT_EQ(guide->height(), height);
    EXPECT_EQ(guide->mapTo(&shell, QPoint(0, guide->height())).y(), bottom);
    // The fold runs as an animation that is a child of the guide, so finding none means that no
    // fold has started.
    EXPECT_EQ(guide->findChild<QPropertyAnimation *>(), nullptr);
    const QLabel *text = guide->findChild<QLabel *>("businessSwitchGuideText");
    ASSERT_NE(text, nullptr);
    // The text is gone while the height stays, which leaves an empty space of the same size.
    EXPECT_FALSE(text->isVisible());

    // The user opens another page: now it folds away.
    Q_EMIT shell.navigation()->menuSelected(1);
    processEvents();
    EXPECT_FALSE(guide->keepsItsRoom());
    // The test stops once the fold has begun, so it makes no claim about the height at the end.
    EXPECT_NE(guide->findChild<QPropertyAnimation *>(), nullptr);
}

TEST(BusinessSwitchGuide, IsNotShownToAMemberWhoCannotSwitch)
{
    // A cashier of one business has no switcher: nothing to tap.
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "staff", "TZS")});
    AppShell &shell = f.start();
    EXPECT_FALSE(shell.businessTitle()->isTappable());
    // Two separate questions: whether the guide means to be shown, and whether its widget is on
    // screen. A guide in a window that is not open yet answers yes to the first and no to the
    // second.
    EXPECT_FALSE(shell.switchGuide()->isGuideVisible());
    EXPECT_FALSE(shell.switchGuide()->isVisible());

    // The owner of one business may add another: told to tap the name.
    SwitcherFixture owner({row("b1", "Duka", "retail_shop", "owner", "TZS")});
    AppShell &ownerShell = owner.start();
    EXPECT_TRUE(ownerShell.switchGuide()->isGuideVisible());
    EXPECT_TRUE(ownerShell.switchGuide()->isVisible());
}

TEST(BusinessSwitchGuide, TimerStartsWhenFirstShownAndTheCloseButtonHidesAtOnce)
{
    TestApp app;
    QWidget window;
    // The guide is a child of the window and is deleted with it.
    auto *guide = new BusinessSwitchGuide(app.clock, &window);
    app.clock.advance(10000); // not shown yet: the time does not count
    EXPECT_TRUE(guide->isGuideVisible());
    window.show();
    processEvents();
    // Three of the seven seconds have passed, so the hiding below is the button's doing and not
    // the timer's.
    app.clock.advance(3000);
    EXPECT_TRUE(guide->isGuideVisible());
    auto *close = guide->findChild<QToolButton *>("hideSwitchGuide");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), "Hide Guide");
    close->click();
    EXPECT_FALSE(guide->isGuideVisible());
    // Runs well past the seven seconds: the leftover timer must not bring the guide back.
    app.clock.advance(10000);
    EXPECT_FALSE(guide->isGuideVisible());
}

} // namespace

// A business scheduled for deletion never reads as active in the switcher:
// the open business takes its date from its profile (the list has none).
TEST(BusinessSwitcherRows, ABusinessScheduledForDeletionSaysSo)
{
    const QList<QJsonObject> rows{
        QJsonObject{{"id", "b1"}, {"name", "Duka"}, {"role", "owner"}, {"currency", "TZS"}},
        QJsonObject{{"id", "b2"}, {"name", "Hotel"}, {"role", "owner"}, {"currency", "TZS"}},
    };
    const QJsonObject leaving{{"business_id", "b1"}, {"deletion_scheduled_at", "2026-08-01T00:00:00Z"}};
    // The date is merged into the row whose id is given; the Hotel row passes through unchanged
    // and still reads as active.
    const QList<QJsonObject> shown = businessRowsWithProfile(rows, "b1", leaving);
    EXPECT_EQ(businessRowStatusText(shown[0], "en"), "Owner • Deletion scheduled · TZS");
    EXPECT_EQ(businessRowStatusText(shown[1], "en"), "Owner • Active · TZS");
    // A cancelled deletion reads as active again.
    const QList<QJsonObject> kept = businessRowsWithProfile(shown, "b1", QJsonObject{{"business_id", "b1"}});
    EXPECT_EQ(businessRowStatusText(kept[0], "en"), "Owner • Active · TZS");
    // With no profile loaded, the row is judged on what the list itself says.
    EXPECT_EQ(businessRowStatusText(businessRowsWithProfile(rows, "b1", std::nullopt)[0], "en"), "Owner • Active · TZS");
}

namespace {

// Each entry has its own id, counted from 1, and an action type that the shell counts under
// "purchases", so the badge should equal the count.
QJsonArray purchaseApprovals(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", QString::number(i + 1)}, {"action_type", "purchases.create"}});
    return list;
}

QString purchasesBadge(const SwitcherFixture &f)
{
    const int at = static_cast<int>(f.labels().indexOf("Purchases"));
    // A missing menu gives a text no badge would show, so a failed comparison tells it apart from
    // an empty badge.
    return at < 0 ? QStringLiteral("<no Purchases menu>") : f.shell->navigation()->item(at)->badgeText();
}

} // namespace

TEST(BusinessSwitcher, TheWaitingCountsAreTheNewBusinesssAtOnceAfterASwitch)
{
    // Two shops owned by the same user, switched between within the two
    // minutes in which the counts are not asked for again unless forced.
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS"), row("b2", "Duka Mpya", "retail_shop", "owner", "TZS")});
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, purchaseApprovals(11)));
    AppShell &shell = f.start();
    processEvents();
    EXPECT_EQ(purchasesBadge(f), "11");

    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, purchaseApprovals(1)));
    // Five seconds is well inside the two minutes, so the count can change from 11 to 1 only if
    // the switch forces a read.
    f.app.clock.advance(5000);
    await(shell.switchBusiness(row("b2", "Duka Mpya", "retail_shop", "owner", "TZS")));
    processEvents();
    EXPECT_EQ(f.sessionBusiness(), "b2");
    EXPECT_EQ(shell.approvalCounts().value("purchases"), 1);
    EXPECT_EQ(purchasesBadge(f), "1");

    // Back to the first shop a moment later: its counts are read again too.
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, purchaseApprovals(2)));
    f.app.clock.advance(5000);
    await(shell.switchBusiness(row("b1", "Duka", "retail_shop", "owner", "TZS")));
    processEvents();
    EXPECT_EQ(purchasesBadge(f), "2");
}

TEST(BusinessSwitcher, AReviewsCountsAnswerIsNotReplacedByAnOlderReadThatAnswersLater)
{
    SwitcherFixture f({row("b1", "Duka", "retail_shop", "owner", "TZS")});
    f.app.http->on("GET", "/api/v1/approvals", FakeAnswer::json(200, purchaseApprovals(3)));
    AppShell &shell = f.start();
    processEvents();
    ASSERT_EQ(purchasesBadge(f), "3");

    // A read started before the owner rejected two requests answers slowly;
    // the one the rejections asked for answers at once.
    f.app.http->onSequence("GET", "/api/v1/approvals",
                           {FakeAnswer::json(200, purchaseApprovals(3)).after(4000), FakeAnswer::json(200, purchaseApprovals(1))});
    // Forced, because the counts were read a moment ago at the start and an ordinary refresh would
    // be skipped. It must run before the bump to take the slow answer.
    auto older = shell.refreshApprovalCounts(true);
    processEvents();
    // Tells the shell that approvals changed, which makes it start a newer read of its own.
    f.app.state->approvalRevisionProvider.bump();
    processEvents();
    EXPECT_EQ(purchasesBadge(f), "1");
    // The older read now answers 3. It began before the one that answered 1, so its result must be
    // dropped.
    f.app.clock.advance(4000);
    processEvents();
    // A task can be moved but not copied. Waiting for it makes sure the older read has fully ended
    // before the badge is checked again.
    await(std::move(older));
    EXPECT_EQ(purchasesBadge(f), "1");
}
