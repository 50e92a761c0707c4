// The setup page against a scripted server: the tiles of each type, the name,
// type and regional dialogs, the menu-order sheet and the danger zone.

#include "features/finance/FinanceLocationsScreen.h"
#include "features/finance/FinanceSetupScreen.h"
#include "features/setup/BusinessSetupScreen.h"
#include "features/setup/MenuOrderSheet.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/ShellNavigation.h"
#include "core/AppState.h"
#include "core/UserPrefs.h"
#include "support/ScreenFixture.h"
#include "ui/CountryPicker.h"
#include "ui/CurrencyPickerField.h"
#include "ui/PageStack.h"
#include "ui/TimeZonePickerField.h"
#include "ui/UserAction.h"
#include "ui/PickerSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QListView>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kProfile = QStringLiteral("/api/v1/business/profile");
const QString kSettings = QStringLiteral("/api/v1/business/settings");

// The baseline profile. Its id b1 is also the session's business, which appears in the deletion
// paths and in the keys of the device preferences. Tests vary the profile with insert(), which
// replaces a key that is already there.
QJsonObject ownerProfile(const QString &type = QStringLiteral("retail_shop"))
{
    return QJsonObject{{"id", "b1"}, {"name", "Duka Kuu"}, {"business_type", type}, {"role", "owner"}, {"modules", QJsonArray()}};
}

// A body that is not a JSON object gives an empty object, so a comparison with the expected fields
// then fails instead of crashing.
QJsonObject bodyOf(const TransportRequest &request)
{
    return QJsonDocument::fromJson(request.body.data()).object();
}

// A setup page in a page stack (sub-screens are pushed over it).
struct SetupFixture {
    ScreenFixture f;
    PageStack *stack = nullptr;
    BusinessSetupScreen *page = nullptr;

    // The type goes to the page and the profile to the shell state and the scripted GET, and the
    // two are not tied together. SetupFixture("bar") still has a profile that says retail_shop, so
    // a test that needs them to agree must pass both.
    explicit SetupFixture(const QString &type = QStringLiteral("retail_shop"), const QJsonObject &profile = ownerProfile())
    {
        // The profile as the shell's loader tells it; the name and type dialogs read it afresh.
        f.setProfile(profile);
        f.http().on("GET", kProfile, FakeAnswer::json(200, profile));
        page = new BusinessSetupScreen(f.state(), type);
        stack = f.show(new PageStack(page));
        f.settle();
    }
    // Looks through the whole window, so it also finds dialogs and sheets opened over the page. It
    // finds hidden widgets too and gives null when there is none; use f.shows() where visibility
    // matters.
    template<typename T = QWidget>
    T *find(const QString &name) { return f.window.findChild<T *>(name); }
};

TEST(BusinessSetupScreen, TilesFollowTheBusinessType)
{
    struct Case {
        const char *type;
        bool branches, financeSetup, counters;
    };
    // Only the type handed to the page changes between the cases; the profile stays the default
    // one. Microfinance, for example, expects finance setup but neither branches nor counters,
    // while a bar expects counters alone.
    const Case cases[] = {
        {"microfinance", false, true, false},
        {"custom", true, true, false},
        {"other", true, true, false},
        {"bar", false, false, true},
        {"retail_shop", true, false, false},
    };
    for (const Case &c : cases) {
        // A fresh fixture for each type, so no tile can be left over from the case before.
        SetupFixture s(QString::fromLatin1(c.type));
        SCOPED_TRACE(c.type);
        for (const char *always : {"setupOrderMenus", "setupBusinessName", "setupBusinessType", "setupRegional",
                                   "setupPaymentMethods"})
            EXPECT_TRUE(s.f.shows(QString::fromLatin1(always))) << always;
        EXPECT_EQ(s.f.shows("setupBranches"), c.branches);
        EXPECT_EQ(s.f.shows("setupFinanceSetup"), c.financeSetup);
        EXPECT_EQ(s.f.shows("setupCounterStations"), c.counters);
    }
}

TEST(BusinessSetupScreen, SubScreensArePushedWithTheirPageClassAndTitle)
{
    SetupFixture s("custom");
    s.f.click("setupFinanceSetup");
    // Two pages deep: the setup page and the one just pushed over it.
    ASSERT_EQ(s.stack->depth(), 2);
    auto *finance = s.stack->topPage()->findChild<FinanceSetupScreen *>();
    ASSERT_NE(finance, nullptr);
    EXPECT_EQ(finance->businessType(), "custom");
    EXPECT_TRUE(s.f.shows("financeSetupTitle"));
    EXPECT_EQ(s.f.textOf("financeSetupTitle"), "Finance setup");
    // Back to the setup page first, so that the next click lands on its tile and topPage() then
    // means the branches page.
    s.stack->pop();
    s.f.settle();

    // The branches page asks for its locations, so an answer has to be in place before the click.
    s.f.http().on("GET", "/api/v1/finance/locations", FakeAnswer::json(200, QJsonArray()));
    s.f.click("setupBranches");
    // Here the title is read from the frame around the screen, whereas the finance page above
    // shows its title in a label of its own.
    auto *branches = qobject_cast<SubPageFrame *>(s.stack->topPage());
    ASSERT_NE(branches, nullptr);
    EXPECT_NE(branches->findChild<FinanceLocationsScreen *>(), nullptr);
    EXPECT_EQ(branches->title(), "Branches");
}

TEST(BusinessSetupScreen, RenameSendsTwoOrMoreCharactersAndRaisesTheProfileRevision)
{
    SetupFixture s;
    s.f.http().on("PUT", "/api/v1/business/name", FakeAnswer::json(200, QJsonObject{{"name", "AB"}}));
    // The revision is compared with this starting value, so the test does not depend on where the
    // counter begins.
    const int revision = s.f.state().businessProfileRevisionProvider.get();

    struct Case {
        const char *typed;
        bool sent;
    };
    // Both cases run on the same page, so the request count adds up. " A " trims to one character
    // and is not sent, leaving 0 requests; " AB " trims to two and is sent, making 1.
    for (const Case &c : {Case{" A ", false}, Case{" AB ", true}}) {
        s.f.click("setupBusinessName");
        auto *field = s.find<QLineEdit>("businessNameField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "Duka Kuu");
        field->setText(QString::fromLatin1(c.typed));
        s.f.click("dialogConfirmButton");
        s.f.settle();
        EXPECT_EQ(s.f.http().requestsTo("PUT", "/api/v1/business/name").size(), c.sent ? 1u : 0u) << c.typed;
    }
    const auto sent = s.f.http().requestsTo("PUT", "/api/v1/business/name");
    ASSERT_EQ(sent.size(), 1u);
    // The spaces typed around the name are gone from the body.
    EXPECT_EQ(bodyOf(sent.front()), (QJsonObject{{"name", "AB"}}));
    // One step for the accepted name; the one that was too short must not have moved the revision.
    EXPECT_EQ(s.f.state().businessProfileRevisionProvider.get(), revision + 1);
    EXPECT_EQ(s.f.snackText(), "Business name updated.");

    // A refusal shows the server's detail and changes nothing.
    s.f.snackBars->clear();
    // Scripting the same method and path again replaces the earlier 200 answer from here on.
    s.f.http().on("PUT", "/api/v1/business/name", FakeAnswer::json(409, QJsonObject{{"detail", "That name is taken"}}));
    s.f.click("setupBusinessName");
    s.find<QLineEdit>("businessNameField")->setText("Duka Jipya");
    s.f.click("dialogConfirmButton");
    s.f.settle();
    EXPECT_EQ(s.f.snackText(), "That name is taken");
    EXPECT_EQ(s.f.state().businessProfileRevisionProvider.get(), revision + 1);
}

TEST(BusinessSetupScreen, ABusinessNameIsKeptAsTyped)
{
    SetupFixture s;
    s.f.http().on("PUT", "/api/v1/business/name", FakeAnswer::json(200, QJsonObject{{"name", "Duka la mama"}}));
    s.f.click("setupBusinessName");
    auto *field = s.find<QLineEdit>("businessNameField");
    ASSERT_NE(field, nullptr);
    field->clear();
    // Typed key by key rather than with setText(), so that a field that changes the text during
    // typing, for example by capitalising "la" or "mama", would be caught.
    QTest::keyClicks(field, "Duka la mama");
    EXPECT_EQ(field->text(), "Duka la mama");
    s.f.click("dialogConfirmButton");
    s.f.settle();
    const auto sent = s.f.http().requestsTo("PUT", "/api/v1/business/name");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(bodyOf(sent.front()), (QJsonObject{{"name", "Duka la mama"}}));
}

// A rename whose page closes while the request waits still reaches the
// server; the window tells what became of it, and only a name the server took
// moves the profile revision (a held rename changes nothing).
TEST(BusinessSetupScreen, ARenameOutlivesItsPageAndTheWindowTellsItsEnd)
{
    // "raised" tells whether the profile revision moves, and "told" is the exact snack bar text,
    // where an empty one means that nothing is said.
    struct Case {
        const char *name;
        FakeAnswer answer;
        bool raised;
        const char *told;
    };
    const Case cases[] = {
        {"taken", FakeAnswer::json(200, QJsonObject{{"name", "Duka Jipya"}}), true, ""},
        {"held", FakeAnswer::json(202, QJsonObject{{"pending_approval", true}, {"message", "Waiting for the owner."}}),
         false, "Waiting for the owner."},
        {"refused", FakeAnswer::json(403, QJsonObject{{"detail", "Only owners"}}), false,
         "A change was not saved: Only owners"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetupFixture s;
        // Connects the window to the app's running writes. Without it nobody would report the
        // outcome once the page is gone.
        announceUnwatchedWrites(&s.f.window, s.f.state().writes());
        // The answer is held back by 500 on the test's clock, so the page can be deleted while the
        // request is still open.
        s.f.http().on("PUT", "/api/v1/business/name", c.answer.after(500));
        const int revision = s.f.state().businessProfileRevisionProvider.get();
        s.f.click("setupBusinessName");
        s.find<QLineEdit>("businessNameField")->setText("Duka Jipya");
        s.f.click("dialogConfirmButton");
        s.f.settle();
        // Deleting the stack takes the setup page with it, so s.stack and s.page must not be used
        // below this point. The write still counts as running, which shows that the page does not
        // own it.
        delete s.stack;
        s.f.settle();
        EXPECT_EQ(s.f.state().writes().running(), 1);

        // Moves the clock to the moment the delayed answer is due, which ends the write.
        s.f.advance(500);
        EXPECT_EQ(s.f.state().writes().running(), 0);
        const auto sent = s.f.http().requestsTo("PUT", "/api/v1/business/name");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(bodyOf(sent.front()), (QJsonObject{{"name", "Duka Jipya"}}));
        EXPECT_EQ(s.f.state().businessProfileRevisionProvider.get(), revision + (c.raised ? 1 : 0));
        // An accepted rename ends silently, a held one shows the server's message as it is, and a
        // refused one gets "A change was not saved: " in front of the server's detail.
        EXPECT_EQ(s.f.snackText(), QString::fromLatin1(c.told));
    }
}

// Without modules in the profile, the modules heading says why nothing is under it.
TEST(BusinessSetupScreen, TheModulesHeadingNeverStandsOverNothing)
{
    // ownerProfile() has an empty modules list, which is the case under test.
    SetupFixture s("retail_shop", ownerProfile("retail_shop"));
    s.f.click("setupBusinessType");
    ASSERT_NE(s.find("businessTypeDialog"), nullptr);
    EXPECT_EQ(s.f.textOf("enabledModulesNone"), "No modules are listed: the menus follow the business type.");
    s.f.click("dialogCancelButton");
}

TEST(BusinessSetupScreen, ApplyingATypeSendsNoModulesAndAFailureKeepsTheDialogOpen)
{
    QJsonObject profile = ownerProfile("retail_shop");
    // Two modules are listed so that the dialog has something to show, and so that the empty list
    // sent later is clearly not a copy of the profile.
    profile.insert("modules", QJsonArray{"products", "expense_tracking"});
    SetupFixture s("retail_shop", profile);
    s.f.http().on("PUT", kProfile, FakeAnswer::json(500, QJsonObject{{"detail", "Type service is down"}}));
    const int revision = s.f.state().businessProfileRevisionProvider.get();

    s.f.click("setupBusinessType");
    auto *combo = s.find<QComboBox>("businessTypeField");
    ASSERT_NE(combo, nullptr);
    // The type's code is kept in the item's user role, apart from the text shown. The selection
    // below goes by that code too.
    EXPECT_EQ(combo->currentData(Qt::UserRole).toString(), "retail_shop");
    const auto *modules = s.find<QListView>("enabledModulesList");
    ASSERT_NE(modules, nullptr);
    ASSERT_EQ(modules->model()->rowCount(), 2);
    // The code expense_tracking is shown with a space in place of the underscore.
    EXPECT_EQ(modules->model()->index(1, 0).data().toString(), "expense tracking");
    EXPECT_EQ(s.find("enabledModulesNone"), nullptr);
    combo->setCurrentIndex(combo->findData("bar", Qt::UserRole));
    s.f.click("dialogConfirmButton");
    s.f.settle();
    // Still open, with the server's reason.
    ASSERT_NE(s.find("businessTypeDialog"), nullptr);
    EXPECT_EQ(s.f.textOf("formErrorLine"), "Type service is down");
    // The failed save must leave the revision alone, otherwise readers of the profile would be
    // told of a change that did not happen.
    EXPECT_EQ(s.f.state().businessProfileRevisionProvider.get(), revision);

    // The second try confirms the dialog that is still open, without choosing the type again, so
    // the selection must have survived the failure.
    s.f.http().on("PUT", kProfile, FakeAnswer::json(200, ownerProfile("bar")));
    s.f.click("dialogConfirmButton");
    s.f.settle();
    const auto sent = s.f.http().requestsTo("PUT", kProfile);
    ASSERT_EQ(sent.size(), 2u);
    // Both attempts are recorded, so back() is the accepted one. Modules go out as an empty list
    // although the profile names two.
    EXPECT_EQ(bodyOf(sent.back()), (QJsonObject{{"business_type", "bar"}, {"modules", QJsonArray()}}));
    EXPECT_EQ(s.f.state().businessProfileRevisionProvider.get(), revision + 1);
    EXPECT_EQ(s.find("businessTypeDialog"), nullptr);
}

TEST(BusinessSetupScreen, RegionalDialogFollowsTheCountryAndKeepsThePaymentMethods)
{
    SetupFixture s;
    // The test changes no payment method in this dialog. They are in the settings so that the PUT
    // can be checked for handing them back unchanged.
    const QJsonObject methods{{"bank", QJsonArray{"CRDB"}}};
    s.f.http().on("GET", kSettings,
                  FakeAnswer::json(200, QJsonObject{{"country_code", "TZ"}, {"timezone", "Africa/Dar_es_Salaam"},
                                                    {"currency_code", "TZS"}, {"payment_methods", methods}}));
    // The first save is made to fail, to show that the choices stay in the dialog and the app's
    // currency does not move.
    s.f.http().on("PUT", kSettings, FakeAnswer::json(422, QJsonObject{{"detail", "Unknown time zone"}}));

    s.f.click("setupRegional");
    auto *country = s.find<CountryPickerButton>("regionalCountryButton");
    ASSERT_NE(country, nullptr);
    EXPECT_EQ(country->nameText(), "Tanzania");
    s.f.click("regionalCountryButton");
    auto *chooser = s.find<PickerSheet>("countryChooser");
    ASSERT_NE(chooser, nullptr);
    // Picking the country is the only input. Currency and time zone must follow by themselves,
    // from TZS and Africa/Dar_es_Salaam to KES and Africa/Nairobi, with the custom currency switch
    // still off.
    chooser->choose("KE");
    s.f.settle();
    EXPECT_EQ(country->nameText(), "Kenya");
    EXPECT_EQ(s.find<CurrencyPickerField>("regionalCurrencyField")->selectedCode(), "KES");
    EXPECT_EQ(s.find<TimeZonePickerField>("regionalTimeZoneField")->selectedZone(), "Africa/Nairobi");
    EXPECT_FALSE(s.find<QCheckBox>("customCurrencySwitch")->isChecked());

    // A refused save keeps the dialog and says why.
    s.f.click("dialogConfirmButton");
    s.f.settle();
    ASSERT_NE(s.find("regionalDialog"), nullptr);
    EXPECT_EQ(s.f.textOf("formErrorLine"), "Unknown time zone");
    // The app's currency may change only after the server has accepted the settings.
    EXPECT_NE(s.f.state().currencyProvider.code(), "KES");

    // The answer carries no currency, so the KES expected below cannot have been read from a
    // currency field in it.
    s.f.http().on("PUT", kSettings, FakeAnswer::json(200, QJsonObject{{"country_code", "KE"}}));
    s.f.click("dialogConfirmButton");
    s.f.settle();
    // The refused attempt was recorded as well, so the last request is the one that counts.
    const QJsonObject body = bodyOf(s.f.http().requestsTo("PUT", kSettings).back());
    EXPECT_EQ(body.value("country_code").toString(), "KE");
    EXPECT_EQ(body.value("currency_code").toString(), "KES");
    EXPECT_EQ(body.value("timezone").toString(), "Africa/Nairobi");
    EXPECT_EQ(body.value("payment_methods").toObject(), methods);
    EXPECT_EQ(s.f.state().currencyProvider.code(), "KES");
    EXPECT_EQ(s.find("regionalDialog"), nullptr);
}

TEST(BusinessSetupScreen, DangerZoneForOwnersOnlyWithTheScheduledDate)
{
    // A manager with a valid deletion date: neither the delete button nor the card may appear, so
    // the role decides before the date does.
    QJsonObject managerProfile = ownerProfile();
    managerProfile.insert("role", "manager");
    managerProfile.insert("deletion_scheduled_at", "2027-01-13T10:00:00Z");
    SetupFixture manager("retail_shop", managerProfile);
    EXPECT_FALSE(manager.f.shows("setupDeleteBusiness"));
    EXPECT_FALSE(manager.f.shows("deletionScheduledCard"));

    // A date that cannot be read counts as no scheduled deletion, so the owner still gets the
    // delete button.
    QJsonObject unreadable = ownerProfile();
    unreadable.insert("deletion_scheduled_at", "next month");
    SetupFixture owner("retail_shop", unreadable);
    EXPECT_TRUE(owner.f.shows("setupDeleteBusiness"));

    QJsonObject scheduled = ownerProfile();
    scheduled.insert("deletion_scheduled_at", "2027-01-13T10:00:00Z");
    // With a readable date the button gives way to the card. 10:00 UTC is 13:00 in Dar es Salaam,
    // so the local day is still Wednesday the 13th.
    SetupFixture pending("retail_shop", scheduled);
    EXPECT_FALSE(pending.f.shows("setupDeleteBusiness"));
    EXPECT_EQ(pending.f.textOf("deletionScheduledText"), "Will be removed on Wednesday, January 13, 2027");
}

TEST(BusinessSetupScreen, DeletionAddressesTheSessionsBusinessWithTheTrimmedName)
{
    QJsonObject profile = ownerProfile();
    // The paths below are built with the session's b1. A request made with the profile's id would
    // miss them, and the request counts would show it.
    profile.insert("id", "someone-else"); // a profile id that names another record
    SetupFixture s("retail_shop", profile);
    const QString request = QStringLiteral("/api/v1/businesses/b1/request-deletion");
    const QString cancel = QStringLiteral("/api/v1/businesses/b1/cancel-deletion");

    // A 404 shows the "could not be found" text, whatever the body says.
    s.f.http().on("POST", request, FakeAnswer::json(404, QJsonObject{{"detail", "nope"}}));
    // Replies for the fake dialog are queued and must be there before the click that opens it. The
    // spaces around the name must not reach the server.
    s.f.dialogs->answerForm(QStringList{"  Duka Kuu  "});
    s.f.click("setupDeleteBusiness");
    EXPECT_EQ(s.f.dialogs->lastForm.fields.at(0).hint, "Duka Kuu");
    EXPECT_TRUE(s.f.dialogs->lastForm.destructive);
    EXPECT_EQ(s.f.snackText(), kBusinessNotFoundText);
    ASSERT_EQ(s.f.http().requestsTo("POST", request).size(), 1u);
    EXPECT_EQ(bodyOf(s.f.http().requestsTo("POST", request).front()), (QJsonObject{{"confirm_name", "Duka Kuu"}}));

    // Cancelling the dialog sends nothing.
    s.f.click("setupDeleteBusiness");
    // No reply was queued for this click, which the fake dialog treats as a cancel, so the count
    // stays at the one request from before.
    EXPECT_EQ(s.f.http().requestsTo("POST", request).size(), 1u);

    // A name that is not the business's is refused in the dialog, in the
    // user's language, and never sent; the corrected name is.
    s.f.http().on("POST", request, FakeAnswer::json(422, QJsonObject{{"detail", "Name mismatch (server words)"}}));
    s.f.snackBars->clear();
    s.f.dialogs->formRefusals.clear();
    // One click uses up both replies, because a refused form stays open and takes the next one.
    // "duka kuu" differs only in case and "Duka" is only part of the name; neither is accepted.
    s.f.dialogs->answerForm(QStringList{"duka kuu"});
    s.f.dialogs->answerForm(QStringList{"Duka"});
    s.f.click("setupDeleteBusiness");
    ASSERT_EQ(s.f.dialogs->formRefusals.size(), 2u);
    EXPECT_EQ(s.f.dialogs->formRefusals.at(0).field, 0);
    EXPECT_EQ(s.f.dialogs->formRefusals.at(0).text, "The name you typed does not match the business name.");
    // Still the single request from the 404 step, so the 422 scripted above has not been used yet.
    EXPECT_EQ(s.f.http().requestsTo("POST", request).size(), 1u);
    // A refusal the server gives anyway (the name changed meanwhile) reads
    // in the user's words, not the server's.
    s.f.dialogs->answerForm(QStringList{"Duka Kuu"});
    // The name now matches on the device, so the request does go out and meets the 422.
    s.f.click("setupDeleteBusiness");
    EXPECT_EQ(s.f.snackText(), "The name you typed does not match the business name.");
    EXPECT_EQ(s.f.http().requestsTo("POST", request).size(), 2u);

    // Accepted: the day of the removal in the user's words, a new profile
    // revision and, once the shell has read the profile again, the scheduled
    // card.
    QJsonObject later = profile;
    later.insert("deletion_scheduled_at", "2027-01-13T10:00:00Z");
    s.f.http().on("POST", request,
                  FakeAnswer::json(200, QJsonObject{{"message", "Removal on 13 January"},
                                                    {"deletion_scheduled_at", "2027-01-13T10:00:00Z"}}));
    const int revision = s.f.state().businessProfileRevisionProvider.get();
    s.f.snackBars->clear();
    s.f.dialogs->answerForm(QStringList{"Duka Kuu"});
    s.f.click("setupDeleteBusiness");
    s.f.settle();
    // The text is built from the date in the answer; the server's own message, "Removal on 13
    // January", is not shown.
    EXPECT_EQ(s.f.snackText(), "Will be removed on Wednesday, January 13, 2027");
    EXPECT_EQ(s.f.state().businessProfileRevisionProvider.get(), revision + 1);
    // This fixture has no shell to reload the profile when the revision moves, so the test plays
    // that part by hand. Without this line the card would not appear.
    s.f.setProfile(later);
    ASSERT_TRUE(s.f.shows("cancelDeletionButton"));

    // Cancelling goes to the session's business as well, and a 404 gives the same text as it did
    // for the request.
    s.f.http().on("POST", cancel, FakeAnswer::json(404, QJsonObject()));
    s.f.snackBars->clear();
    s.f.click("cancelDeletionButton");
    EXPECT_EQ(s.f.snackText(), kBusinessNotFoundText);
    s.f.http().on("POST", cancel, FakeAnswer::json(200, QJsonObject()));
    s.f.snackBars->clear();
    s.f.click("cancelDeletionButton");
    s.f.settle();
    EXPECT_EQ(s.f.snackText(), "Deletion cancelled");
    // Again in place of the shell: the profile without a date brings the delete button back.
    s.f.setProfile(profile);
    EXPECT_TRUE(s.f.shows("setupDeleteBusiness"));
}

TEST(BusinessSetupScreen, MenuOrderSheetStartsWithDefaultsAndSavesOnThisDevice)
{
    SetupFixture s("custom", ownerProfile("custom"));
    // The same preferences the sheet writes to, so what was saved can be read directly. Entries
    // are kept per business, here under b1.
    UserPrefs &prefs = s.f.state().userPrefs();
    // A hidden set kept on the device that also names Dashboard (the bar never hides it).
    prefs.setNavMenuHidden("b1", {"Dashboard"});
    const int revision = s.f.state().navMenuOrderRevisionProvider.get();

    s.f.click("setupOrderMenus");
    auto *sheet = s.find<MenuOrderSheet>("menuOrderSheet");
    ASSERT_NE(sheet, nullptr);
    // A custom organisation starts with its optional tools unticked.
    EXPECT_FALSE(s.find<QCheckBox>("showMenu_Sell")->isChecked());
    // The stored hidden set names neither Sell nor Customers, yet both start unticked: a set
    // holding only Dashboard does not override the defaults of a custom organisation.
    EXPECT_FALSE(s.find<QCheckBox>("showMenu_Customers")->isChecked());
    EXPECT_TRUE(s.find<QCheckBox>("showMenu_Users")->isChecked());
    // Dashboard gets no checkbox, so it cannot be hidden from here, and Users is left as the only
    // menu that counts as visible.
    EXPECT_EQ(s.find<QCheckBox>("showMenu_Dashboard"), nullptr);
    EXPECT_EQ(visibleMenuCount(sheet->model()->state()), 1);

    // Users is the last menu shown: it stays ticked.
    s.f.click("showMenu_Users");
    EXPECT_EQ(s.f.snackText(), "Keep at least one menu visible");
    EXPECT_TRUE(s.find<QCheckBox>("showMenu_Users")->isChecked());

    // With Sell ticked as well, Users is no longer the only visible menu.
    s.f.click("showMenu_Sell");
    EXPECT_TRUE(s.find<QCheckBox>("showMenu_Sell")->isChecked());
    // Rows are found by the menu's fixed label. A rename changes only the name shown, so "Sell"
    // stays the key for the order, the hidden set and the aliases.
    ASSERT_TRUE(sheet->model()->moveMenuRow(sheet->model()->rowOfLabel("Sell"), 0));
    sheet->model()->rename("Sell", QStringLiteral("Uza"));

    s.f.snackBars->clear();
    s.f.click("menuOrderSave");
    EXPECT_EQ(s.f.snackText(), "Menu order saved");
    EXPECT_EQ(s.f.state().navMenuOrderRevisionProvider.get(), revision + 1);
    // An empty optional means that no order was ever saved or that it was reset, which is
    // different from a saved empty list.
    const std::optional<QStringList> order = prefs.navMenuOrder("b1");
    ASSERT_TRUE(order);
    EXPECT_EQ(order->first(), "Sell");
    EXPECT_FALSE(prefs.navMenuHidden("b1").contains("Sell"));
    // Nobody touched Customers, but saving writes down its default state too.
    EXPECT_TRUE(prefs.navMenuHidden("b1").contains("Customers"));
    EXPECT_EQ(prefs.navMenuAliases("b1"), (MenuAliases{{"Sell", "Uza"}}));
    EXPECT_EQ(s.find("menuOrderSheet"), nullptr);

    // Reopening shows what was saved; Reset brings the defaults back.
    s.f.click("setupOrderMenus");
    EXPECT_TRUE(s.find<QCheckBox>("showMenu_Sell")->isChecked());
    s.f.snackBars->clear();
    // Reset takes effect at once: the stored order and aliases are gone without a click on Save.
    s.f.click("menuOrderReset");
    EXPECT_EQ(s.f.snackText(), "Reset to default order");
    EXPECT_FALSE(prefs.navMenuOrder("b1"));
    EXPECT_TRUE(prefs.navMenuAliases("b1").empty());
    s.f.click("setupOrderMenus");
    EXPECT_FALSE(s.find<QCheckBox>("showMenu_Sell")->isChecked());
}

TEST(BusinessSetupScreen, RenameDialogOfAMenu)
{
    SetupFixture s("retail_shop");
    s.f.click("setupOrderMenus");
    auto *sheet = s.find<MenuOrderSheet>("menuOrderSheet");
    ASSERT_NE(sheet, nullptr);

    // The widget name is built from the menu's fixed label, Revaz, while the field shows the name
    // the user sees, Stock.
    s.f.click("renameMenu_Revaz");
    auto *field = s.find<QLineEdit>("menuNameField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Stock");
    EXPECT_EQ(field->maxLength(), 30);
    // The menu's own name kept as it is stays no rename.
    s.f.click("dialogConfirmButton");
    // An empty subtitle is the sign that no rename is stored, since a renamed menu shows its
    // original name there.
    const QModelIndex unchanged = sheet->model()->index(sheet->model()->rowOfLabel("Revaz"));
    EXPECT_TRUE(unchanged.data(MenuOrderModel::SubtitleRole).toString().isEmpty());
    s.f.click("renameMenu_Revaz");
    field = s.find<QLineEdit>("menuNameField");
    ASSERT_NE(field, nullptr);
    field->setText("  Ghala ");
    s.f.click("dialogConfirmButton");
    // This index is read again after the name is put back. That works only while the row stays in
    // its place, because a plain QModelIndex does not follow moved rows.
    const QModelIndex revaz = sheet->model()->index(sheet->model()->rowOfLabel("Revaz"));
    EXPECT_EQ(revaz.data(Qt::DisplayRole).toString(), "Ghala");
    EXPECT_EQ(revaz.data(MenuOrderModel::SubtitleRole).toString(), "Original: Stock");

    s.f.click("renameMenu_Revaz");
    // The dialog opens with the current name, not the original one.
    EXPECT_EQ(s.find<QLineEdit>("menuNameField")->text(), "Ghala");
    // Takes effect without the confirm button, and clears both the new name and the subtitle.
    s.f.click("useOriginalName");
    EXPECT_EQ(revaz.data(Qt::DisplayRole).toString(), "Stock");
    EXPECT_TRUE(revaz.data(MenuOrderModel::SubtitleRole).toString().isEmpty());
}

} // namespace
