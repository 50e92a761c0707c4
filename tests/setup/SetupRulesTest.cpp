// The rules of the setup screen as plain functions: tiles by business type,
// the business name, the regional settings dialog, the danger zone and the
// menu-order sheet.

#include "features/setup/MenuOrderSheet.h"
#include "features/setup/SetupRules.h"
#include "core/Json.h"
#include "net/ApiError.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace kivo;

namespace {

// Wraps a refusal in the exception_ptr form that the failure-text functions take, so a test can
// hand one over without throwing and catching. Only the kind, status and body are set.
// make_exception_ptr keeps its own copy, so the local error may go out of scope.
std::exception_ptr serverAnswer(int status, const QJsonValue &body)
{
    ApiError error(ApiErrorKind::badResponse, ApiRequest());
    error.status = status;
    error.body = body;
    return std::make_exception_ptr(error);
}

// The other kind of failure: no status and no body are set, so there is no server detail to show
// and the callers below expect their general text.
std::exception_ptr noAnswer()
{
    return std::make_exception_ptr(ApiError(ApiErrorKind::connectionError, ApiRequest()));
}

TEST(SetupRules, TilesFollowTheBusinessType)
{
    struct Case {
        const char *type;
        SetupTiles tiles; // branches, finance setup, counter stations
    };
    const Case cases[] = {
        {"microfinance", {false, true, false}},
        {"custom", {true, true, false}},
        {"other", {true, true, false}},
        {"bar", {false, false, true}},
        {"restaurant", {false, false, true}},
        {"food_outlet", {false, false, true}},
        {"retail_shop", {true, false, false}},
        {"pharmacy", {true, false, false}},
        {"sacco", {false, true, false}},
        {"church", {false, true, false}},
        {"hotel", {false, false, false}},
        {"bus_transport", {false, false, false}},
        // Compared exactly: a type written another way gets none of them.
        {"Bar", {false, false, false}},
    };
    for (const Case &c : cases) {
        const SetupTiles got = setupTilesFor(QString::fromLatin1(c.type));
        EXPECT_EQ(got, c.tiles) << c.type << " gave " << got.branches << got.financeSetup << got.counterStations;
    }
}

TEST(SetupRules, ANameNeedsTwoCharactersAfterTrimming)
{
    // A missing value means there is nothing to send. The length is counted after trimming: "  A
    // " is five characters as typed but one once trimmed, so it is refused, while "  Duka Kuu  "
    // goes out without its outer spaces.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"A", std::nullopt}, {"  A  ", std::nullopt}, {"", std::nullopt},
        {"AB", QStringLiteral("AB")}, {"  Duka Kuu  ", QStringLiteral("Duka Kuu")},
    };
    for (const auto &[typed, sent] : cases)
        EXPECT_EQ(businessNameToSend(QString::fromUtf8(typed)), sent) << typed;

    // A textual detail is shown word for word whatever the language: the language here is "sw" and
    // the English detail still comes back.
    EXPECT_EQ(businessNameFailureText(serverAnswer(422, QJsonObject{{"detail", "Name taken"}}), "sw"), "Name taken");
    // A detail that is not a text (a list of field errors) is not shown.
    EXPECT_EQ(businessNameFailureText(serverAnswer(422, QJsonObject{{"detail", QJsonArray{"x"}}}), "en"),
              "Could not update the business name.");
    EXPECT_EQ(businessNameFailureText(noAnswer(), "en"), "Could not update the business name.");
    // Comparing with the translation lookup alone would also pass if that lookup handed back the
    // English sentence, so the next check requires the Swahili text to differ from it.
    EXPECT_EQ(businessNameFailureText(noAnswer(), "sw"), tr(QStringLiteral("sw"), QStringLiteral("could_not_update_the_business_name")));
    EXPECT_NE(businessNameFailureText(noAnswer(), "sw"), "Could not update the business name.");
}

TEST(SetupRules, RegionalDialogStartsFromTheSettings)
{
    // Without a country code: the US record, its first zone and currency.
    const RegionalValues none = regionalValuesFrom(QJsonObject(), "sw");
    // This has to be an ASSERT: the lines after it dereference the country, which is undefined
    // behaviour on an empty optional.
    ASSERT_TRUE(none.country.has_value());
    EXPECT_EQ(none.country->isoCode, "US");
    EXPECT_EQ(none.timeZone, countryByCode("US")->firstTimeZone());
    EXPECT_EQ(none.currency, "USD");
    EXPECT_EQ(none.language, "sw");
    EXPECT_FALSE(none.customCurrency);

    // Stored values are kept as they are.
    const QJsonObject stored{{"country_code", "TZ"}, {"language_code", "fr"}, {"currency_code", "EUR"},
                             {"currency_override", true}, {"timezone", " Africa/Nairobi "}};
    const RegionalValues kept = regionalValuesFrom(stored, "en");
    EXPECT_EQ(kept.country->isoCode, "TZ");
    // The language is the one the application is in, not the stored one:
    // saving the dialog for another reason keeps the language.
    EXPECT_EQ(kept.language, "en");
    // The application's language wins over the stored one ("ar" over "en"). The stored one counts
    // only when the application's code is not accepted: "xx" gives way to the stored "fr".
    EXPECT_EQ(regionalValuesFrom(QJsonObject{{"language_code", "en"}}, "ar").language, "ar");
    EXPECT_EQ(regionalValuesFrom(QJsonObject{{"language_code", "fr"}}, "xx").language, "fr");
    EXPECT_EQ(kept.currency, "EUR");
    EXPECT_TRUE(kept.customCurrency);
    // The stored zone had a space on each side. Trimming is the one change made to it, and it is
    // not swapped for a zone of the stored country, TZ.
    EXPECT_EQ(kept.timeZone, "Africa/Nairobi");

    // An unknown code: no country ("Select country"), and "US" / "UTC" are saved.
    const RegionalValues unknown = regionalValuesFrom(QJsonObject{{"country_code", "QQ"}}, "en");
    EXPECT_FALSE(unknown.country.has_value());
    EXPECT_EQ(unknown.currency, "USD");
    // The values hold no country here, so the body falls back to "US" and "UTC". That replaces the
    // "QQ" which was read instead of sending it back.
    const QJsonObject body = regionalSettingsBody(QJsonObject{{"country_code", "QQ"}}, unknown);
    EXPECT_EQ(body.value("country_code").toString(), "US");
    EXPECT_EQ(body.value("timezone").toString(), "UTC");
}

TEST(SetupRules, CountryCurrencyAndTheCustomSwitch)
{
    const Country kenya = *countryByCode("KE");
    struct Case {
        bool custom;
        QString currencyAfter;
    };
    // The same move from TZ to KE is run with the switch off and on. Off, the currency follows the
    // country and becomes KES; on, the hand-picked TZS survives. The time zone changes in both
    // runs, because the switch covers the currency alone.
    for (const Case &c : {Case{false, "KES"}, Case{true, "TZS"}}) {
        RegionalValues values = regionalValuesFrom(
            QJsonObject{{"country_code", "TZ"}, {"timezone", "Africa/Dar_es_Salaam"}, {"currency_code", "TZS"},
                        {"currency_override", c.custom}},
            "en");
        chooseRegionalCountry(values, kenya);
        EXPECT_EQ(values.country->isoCode, "KE");
        EXPECT_EQ(values.timeZone, kenya.firstTimeZone()) << c.custom;
        EXPECT_EQ(values.currency, c.currencyAfter) << c.custom;
    }

    // A zone the new country has stays.
    RegionalValues sameZone = regionalValuesFrom(QJsonObject{{"country_code", "KE"}}, "en");
    sameZone.timeZone = kenya.timeZones.last();
    chooseRegionalCountry(sameZone, kenya);
    EXPECT_EQ(sameZone.timeZone, kenya.timeZones.last());

    // Picking a currency by hand turns the switch on; turning it off puts the country's back.
    RegionalValues values = regionalValuesFrom(QJsonObject{{"country_code", "KE"}}, "en");
    chooseRegionalCurrency(values, "USD");
    EXPECT_TRUE(values.customCurrency);
    EXPECT_EQ(values.currency, "USD");
    // Turning the switch off does more than clear the flag: the currency is taken again from the
    // chosen country, so USD becomes KES. The country therefore has to be set in the values by
    // then.
    setRegionalCustomCurrency(values, false);
    EXPECT_FALSE(values.customCurrency);
    EXPECT_EQ(values.currency, "KES");

    // An empty choice is not a language and leaves the current one in place.
    chooseRegionalLanguage(values, QString());
    EXPECT_EQ(values.language, "en");
}

TEST(SetupRules, RegionalUpdateSendsBackEveryKeyItRead)
{
    const QJsonObject methods{{"bank", QJsonArray{"NMB"}}, {"mobile_money", QJsonArray{"M-Pesa"}}};
    // The payment methods and the receipt footer are not part of RegionalValues. They stand for
    // settings the dialog does not edit and that a save must not lose.
    const QJsonObject read{{"country_code", "TZ"}, {"payment_methods", methods}, {"receipt_footer", "Asante"}};
    RegionalValues values = regionalValuesFrom(read, "en");
    chooseRegionalCountry(values, *countryByCode("KE"));
    // The body starts from what was read and is overlaid with the dialog's values. Both arguments
    // are needed: without the first, the untouched keys would be missing from the update.
    const QJsonObject body = regionalSettingsBody(read, values);
    EXPECT_EQ(body.value("payment_methods").toObject(), methods);
    EXPECT_EQ(body.value("receipt_footer").toString(), "Asante");
    EXPECT_EQ(body.value("country_code").toString(), "KE");
    EXPECT_EQ(body.value("currency_code").toString(), "KES");
    EXPECT_EQ(body.value("timezone").toString(), "Africa/Nairobi");
    EXPECT_EQ(body.value("language_code").toString(), "en");
    // The default of true makes a missing key fail the check, so this proves that false is really
    // written to the body.
    EXPECT_FALSE(body.value("currency_override").toBool(true));
}

TEST(SetupRules, DangerZoneIsTheOwnersAndReadsTheScheduledDate)
{
    // The role is trimmed and compared without regard to case, so " Owner " counts. A manager gets
    // nothing even when a deletion date is present, and a role that is absent, null or a number is
    // treated as not the owner.
    const std::pair<QJsonObject, bool> roles[] = {
        {QJsonObject{{"role", "owner"}}, true},
        {QJsonObject{{"role", " Owner "}}, true},
        {QJsonObject{{"role", "manager"}, {"deletion_scheduled_at", "2027-01-13T10:00:00Z"}}, false},
        {QJsonObject{{"role", "staff"}}, false},
        {QJsonObject{}, false},
        {QJsonObject{{"role", QJsonValue::Null}}, false},
        {QJsonObject{{"role", 1}}, false},
    };
    for (const auto &[profile, shown] : roles)
        EXPECT_EQ(showsDangerZone(profile), shown) << jsonToText(profile).toStdString();

    // Text that is not a date, a value that is not text and a missing key all give an empty result
    // instead of an invalid date.
    EXPECT_FALSE(scheduledDeletion(QJsonObject{{"deletion_scheduled_at", "soon"}}));
    EXPECT_FALSE(scheduledDeletion(QJsonObject{{"deletion_scheduled_at", 5}}));
    EXPECT_FALSE(scheduledDeletion(QJsonObject{}));

    // Local time (the tests run in Africa/Dar_es_Salaam, UTC+3), full English form.
    const auto morning = scheduledDeletion(QJsonObject{{"deletion_scheduled_at", "2027-01-13T10:00:00Z"}});
    ASSERT_TRUE(morning);
    EXPECT_EQ(deletionDateText(*morning), "Wednesday, January 13, 2027");
    // 22:30 UTC is 01:30 the next day at UTC+3, so both the weekday and the day of the month move
    // on. The 10:00 case above is 13:00 local time and stays on the 13th. In another time zone
    // these expectations could differ.
    const auto lateNight = scheduledDeletion(QJsonObject{{"deletion_scheduled_at", "2027-01-13T22:30:00Z"}});
    ASSERT_TRUE(lateNight);
    EXPECT_EQ(deletionDateText(*lateNight), "Thursday, January 14, 2027");
}

TEST(SetupRules, TheConfirmedNameMustBeTheBusinessesName)
{
    // Both names are trimmed before comparing, but case and the full length still matter. An empty
    // business name accepts whatever was typed.
    const struct {
        const char *business;
        const char *typed;
        bool matches;
    } cases[] = {
        {"Duka Kuu", "Duka Kuu", true},
        {"Duka Kuu", "  Duka Kuu ", true},
        {" Duka Kuu ", "Duka Kuu", true},
        {"Duka Kuu", "duka kuu", false},
        {"Duka Kuu", "Duka", false},
        {"Duka Kuu", "", false},
        {"", "anything", true}, // the server judges a name the device does not know
    };
    for (const auto &c : cases)
        EXPECT_EQ(deletionNameMatches(QString::fromUtf8(c.business), QString::fromUtf8(c.typed)), c.matches)
            << c.business << " / " << c.typed;
}

// What went through reads in the user's language, with the day when the
// answer names it.
TEST(SetupRules, DeletionDoneTexts)
{
    const QString done = QStringLiteral("Deletion scheduled in 30 days");
    // The date takes precedence over the server's message and over the prepared text. Without a
    // date, as in the last check, the prepared text is returned and the server's message is still
    // left out.
    EXPECT_EQ(deletionDoneText(QJsonObject{{"deletion_scheduled_at", "2027-01-13T10:00:00Z"}, {"message", "server words"}},
                               done, QStringLiteral("en")),
              "Will be removed on Wednesday, January 13, 2027");
    EXPECT_TRUE(deletionDoneText(QJsonObject{{"deletion_scheduled_at", "2027-01-13T10:00:00Z"}}, done, QStringLiteral("sw"))
                    .startsWith("Itaondolewa tarehe "));
    EXPECT_EQ(deletionDoneText(QJsonObject{{"message", "server words"}}, done, QStringLiteral("en")), done);
}

TEST(SetupRules, DeletionFailureTexts)
{
    const QString fallback = QStringLiteral("Could not schedule deletion");
    struct Case {
        std::exception_ptr error;
        std::optional<QString> text;
    };
    // A 404 gets a fixed text in place of its detail, a 422 shows its detail, and an answer
    // without a detail gets the fallback. An error that is not an ApiError yields no text at all,
    // which the caller must handle apart. The checks after the loop pick rows by position, so keep
    // the first three in this order.
    const Case cases[] = {
        {serverAnswer(404, QJsonObject{{"detail", "Business missing"}}), kBusinessNotFoundText},
        {serverAnswer(422, QJsonObject{{"detail", "The name does not match"}}), QStringLiteral("The name does not match")},
        {serverAnswer(500, QJsonValue()), fallback},
        {noAnswer(), fallback},
        {std::make_exception_ptr(std::runtime_error("disk full")), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deletionFailureText(c.error, fallback), c.text);
    // With the device's own words for a refused name, a 422 reads in them;
    // other refusals are unchanged.
    const QString mismatch = QStringLiteral("Jina halilingani");
    EXPECT_EQ(deletionFailureText(cases[1].error, fallback, mismatch), mismatch);
    EXPECT_EQ(deletionFailureText(cases[0].error, fallback, mismatch), kBusinessNotFoundText);
    EXPECT_EQ(deletionFailureText(cases[2].error, fallback, mismatch), fallback);

    // The id is percent-encoded as one path segment: the space becomes %20 and the slash %2F. A
    // raw slash would split the id in two and address another path.
    EXPECT_EQ(businessCancelDeletionPath("b 1/x"), "/api/v1/businesses/b%201%2Fx/cancel-deletion");
}

TEST(MenuOrderRules, SheetStartsFromTheSavedPreferences)
{
    const QStringList labels{"Dashboard", "Sell", "Products", "Customers", "Users"};
    const QStringList defaultHidden{"Sell", "Products", "Customers"};
    struct Case {
        const char *what;
        std::optional<QStringList> savedOrder;
        QSet<QString> savedHidden;
        QStringList order;
        QSet<QString> hidden;
    };
    // A label's presence in the saved order marks it as already known to the user. In the second
    // case Sell is hidden by default but was saved, so it stays visible; Products and Customers
    // were not saved, so they are appended in the order of the labels and start hidden. In the
    // third case all three defaults were saved, so only the saved hidden Sell is hidden.
    const Case cases[] = {
        {"first opening: every default-hidden menu unticked", std::nullopt, {}, labels, {"Sell", "Products", "Customers"}},
        {"saved order: unknown dropped, new ones after, only missing defaults hidden",
         QStringList{"Users", "Gone", "Sell", "Dashboard"}, {}, {"Users", "Sell", "Dashboard", "Products", "Customers"},
         {"Products", "Customers"}},
        {"saved hidden labels stay hidden; unknown ones are dropped", QStringList{"Sell", "Products", "Customers"},
         {"Sell", "Gone"}, {"Sell", "Products", "Customers", "Dashboard", "Users"}, {"Sell"}},
    };
    for (const Case &c : cases) {
        const MenuOrderState state = menuOrderStart(labels, defaultHidden, c.savedOrder, c.savedHidden, {});
        EXPECT_EQ(state.order, c.order) << c.what;
        EXPECT_EQ(state.hidden, c.hidden) << c.what;
    }

    // Display names are filtered like the order: "Gone" is not a menu of this bar, so its name is
    // dropped.
    const MenuAliases names{{"Sell", "Uza"}, {"Gone", "Old"}};
    const MenuOrderState named = menuOrderStart(labels, {}, std::nullopt, {}, names);
    EXPECT_EQ(named.names, (MenuAliases{{"Sell", "Uza"}}));
}

TEST(MenuOrderRules, HidingKeepsDashboardAndOneMenuVisible)
{
    MenuOrderState state = menuOrderStart({"Dashboard", "Sell", "Users"}, {}, std::nullopt, {}, {});
    struct Step {
        const char *label;
        HideOutcome outcome;
        QSet<QString> hidden;
    };
    // The steps share one state and build on each other, so their order matters. The call is a
    // toggle: the second "Sell" shows the menu again and the third hides it once more. A refused
    // step must leave the hidden set as it was.
    const Step steps[] = {
        {"Dashboard", HideOutcome::Essential, {}},
        {"Sell", HideOutcome::Changed, {"Sell"}},
        {"Users", HideOutcome::Changed, {"Sell", "Users"}},
        // Dashboard is the last one shown and cannot go anyway.
        {"Sell", HideOutcome::Changed, {"Users"}},
        {"Sell", HideOutcome::Changed, {"Users", "Sell"}},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(toggleMenuHidden(state, s.label), s.outcome) << s.label;
        EXPECT_EQ(state.hidden, s.hidden) << s.label;
    }

    // With Overview hidden from the start, Loans is the only visible menu and its toggle is
    // refused. Overview itself answers Essential even while it is hidden.
    MenuOrderState lastOne = menuOrderStart({"Overview", "Loans"}, {}, std::nullopt, {"Overview"}, {});
    EXPECT_EQ(toggleMenuHidden(lastOne, "Loans"), HideOutcome::KeepOneVisible);
    EXPECT_EQ(lastOne.hidden, QSet<QString>{"Overview"});
    EXPECT_EQ(toggleMenuHidden(lastOne, "Overview"), HideOutcome::Essential);
    EXPECT_EQ(hideOutcomeTextKey(HideOutcome::KeepOneVisible), "keep_one_menu_visible");
    EXPECT_EQ(hideOutcomeTextKey(HideOutcome::Essential), "menu_cannot_hide_essential");
}

TEST(MenuOrderRules, MovesLandWhereTheRowWasDropped)
{
    const QStringList five{"A", "B", "C", "D", "E"};
    struct Case {
        int from;
        int to;
        bool moved;
        QStringList order;
    };
    // The target is a gap counted before the row is taken out, from 0 to the list's size. Moving 1
    // to 3 puts B in front of D, so it ends at index 2; moving 3 to 1 puts D at index 1 exactly. A
    // move onto itself succeeds without a change, and indexes out of range are refused with the
    // list untouched.
    const Case cases[] = {
        {0, 5, true, {"B", "C", "D", "E", "A"}},
        {4, 0, true, {"E", "A", "B", "C", "D"}},
        {1, 3, true, {"A", "C", "B", "D", "E"}},
        {3, 1, true, {"A", "D", "B", "C", "E"}},
        {2, 2, true, five},
        {5, 0, false, five},
        {0, 6, false, five},
        {-1, 2, false, five},
    };
    for (const Case &c : cases) {
        QStringList order = five;
        EXPECT_EQ(moveMenu(order, c.from, c.to), c.moved) << c.from << "->" << c.to;
        EXPECT_EQ(order, c.order) << c.from << "->" << c.to;
    }
}

TEST(MenuOrderRules, RenamingSetsOrRemovesTheDisplayName)
{
    struct Case {
        std::optional<QString> result;
        QString name;
    };
    // An empty optional and an empty string differ: the first keeps the old name, the second
    // removes it. Typing the menu's own label also removes it, since after trimming there is
    // nothing to rename.
    const Case cases[] = {
        {QStringLiteral("Ghala"), QStringLiteral("Ghala")},
        {QStringLiteral("  Ghala  "), QStringLiteral("Ghala")},
        {QStringLiteral("  Revaz  "), QString()},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},          // "Use original"
        {std::nullopt, QStringLiteral("Old")}, // dismissed
    };
    for (const Case &c : cases) {
        // Every case starts with the name "Old", so a name that was kept can be told from one that
        // was removed.
        MenuOrderState state = menuOrderStart({"Revaz", "Sell"}, {}, std::nullopt, {}, {{"Revaz", "Old"}});
        renameMenu(state, "Revaz", c.result);
        EXPECT_EQ(menuDisplayName(state, "Revaz"), c.name) << c.result.value_or("(dismissed)").toStdString();
    }
}

TEST(MenuOrderModel, RowsMoveAndShowNamesAndTicks)
{
    MenuOrderModel model(menuOrderStart({"Dashboard", "Sell", "Revaz", "Purchases", "Users"}, {"Purchases"},
                                        std::nullopt, {}, {}),
                         QStringLiteral("en"));
    // Dragging the first row below the last (the list asks to insert before row 5).
    ASSERT_TRUE(model.moveRow(QModelIndex(), 0, QModelIndex(), 5));
    EXPECT_EQ(model.index(4).data(MenuOrderModel::LabelRole).toString(), "Dashboard");
    EXPECT_EQ(model.state().order, (QStringList{"Sell", "Revaz", "Purchases", "Users", "Dashboard"}));

    // Menus are named in the model's language, never by their inner labels.
    const QModelIndex revaz = model.index(model.rowOfLabel("Revaz"));
    EXPECT_EQ(revaz.data(Qt::DisplayRole).toString(), "Stock");
    model.rename("Revaz", QStringLiteral("Ghala"));
    EXPECT_EQ(revaz.data(Qt::DisplayRole).toString(), "Ghala");
    EXPECT_EQ(revaz.data(MenuOrderModel::SubtitleRole).toString(), "Original: Stock");
    MenuOrderModel swahili(menuOrderStart({"Revaz"}, {}, std::nullopt, {}, {{"Revaz", "Ghala"}}), QStringLiteral("sw"));
    EXPECT_EQ(swahili.index(0).data(MenuOrderModel::SubtitleRole).toString(), "Asili: Stoku");

    EXPECT_EQ(model.index(model.rowOfLabel("Purchases")).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Dashboard cannot be hidden, so it gives no check state at all, rather than a ticked one.
    EXPECT_FALSE(model.index(model.rowOfLabel("Dashboard")).data(Qt::CheckStateRole).isValid());

    QStringList refusals;
    QObject::connect(&model, &MenuOrderModel::toggleRefused, [&](const QString &key) { refusals << key; });
    // A refused tick returns false and sends the text key through the signal. The accepted change
    // after it must send nothing, which is why exactly one key is expected at the end.
    EXPECT_FALSE(model.setData(model.index(model.rowOfLabel("Dashboard")), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(model.rowOfLabel("Purchases")), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.state().hidden.contains("Purchases"));
    EXPECT_EQ(refusals, QStringList{"menu_cannot_hide_essential"});
}

} // namespace
