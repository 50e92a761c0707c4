/*
 * Checks the rules behind team management: counting members, describing and seeding menu access,
 * validating and building member bodies, and titling, summarising and seeding approvals. The tests
 * call free functions directly with hand-built JSON rows or small structs and compare the returned
 * text, list or body, so they share no fixture and can run in any order. Many of them loop over a
 * local table of cases and stream a label, so a failure tells which row broke. Some results feed
 * others: the international phone form goes into the new member body, and an entry's validity
 * depends on that phone as well as on the entry itself.
 */
#include "features/team/TeamData.h"
#include "features/team/TeamRules.h"
#include "core/TextLookup.h"

#include "core/Phone.h"
#include "net/ApiError.h"
#include "sync/WriteRoad.h"

#include <QJsonArray>
#include <QJsonDocument>
#include "core/BidiText.h"
#include "core/TextLookup.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Undefined leaves the key out of the row, which lets a test tell an absent field from an empty
// one. A plain {} argument is JSON null instead, so it still writes the key.
QJsonObject member(const QString &role, QJsonValue permissions, QJsonValue active = QJsonValue::Undefined)
{
    QJsonObject row{{"id", "m"}, {"full_name", "Asha"}, {"role", role}};
    if (!permissions.isUndefined())
        row.insert("permissions", permissions);
    if (!active.isUndefined())
        row.insert("is_active", active);
    return row;
}

// Fixes the texts for the full and the empty set, so the cases compare against known words while
// the single menu names still come from the labels of the business type.
QString menus(const QJsonObject &row, const QString &type = QStringLiteral("retail_shop"))
{
    return memberMenusText(row, menuAccessLabels(type), "All menus", "No menus", {});
}

} // namespace

TEST(TeamRules, CountsOwnersManagersStaffAndDisabled)
{
    // The viewer (owner), a co-owner and three staff of which one disabled.
    const QList<QJsonObject> rows{member("owner", QJsonArray{"*"}), member("owner", QJsonArray{"*"}),
                                  member("staff", QJsonArray{"sales"}), member("waiter", QJsonArray{}),
                                  member("staff", QJsonArray{"sales"}, false)};
    const TeamCounts counts = teamCounts(rows);
    // A role such as waiter falls under staff, and a disabled member keeps its place in the role
    // count. Both splits therefore add up to the five rows: 2 + 0 + 3 by role and 4 + 1 by state.
    EXPECT_EQ(counts, (TeamCounts{.owners = 2, .managers = 0, .staff = 3, .active = 4, .disabled = 1}));
    EXPECT_EQ(teamCounts({}), TeamCounts{});
    // Only false disables: a missing or non-boolean value counts as active.
    EXPECT_TRUE(memberIsActive(member("staff", {}, QJsonValue("false"))));
    EXPECT_FALSE(memberIsActive(member("staff", {}, false)));
}

// A "*" anywhere in the list stands for the whole set, even after a named menu. A missing list
// reads like an empty one, and a key without a label is shown with its underscores turned into
// spaces, so "odd_key_here" becomes "odd key here".
TEST(TeamRules, MenusTextNamesEachMenuOrTheWholeSet)
{
    struct Case {
        QJsonValue permissions;
        QString shown;
    };
    const Case cases[] = {
        {QJsonArray{"*"}, "All menus"},
        {QJsonArray{"sales", "*"}, "All menus"},
        {QJsonArray{}, "No menus"},
        {QJsonValue::Undefined, "No menus"},
        {QJsonArray{"service_counter"}, "service counter"},
        {QJsonArray{"sales", "odd_key_here"}, "Sell, odd key here"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(menus(member("staff", c.permissions)), c.shown) << c.shown.toStdString();
}

// The sales key brings my_sales along. Keys the shop does not know are dropped, and when nothing
// is left, or nothing was stored, the editor starts from the dashboard alone rather than from an
// empty selection.
TEST(TeamRules, AnEditorStartsFromKnownMenusWithWhatOlderKeysImply)
{
    struct Case {
        QJsonValue permissions;
        QStringList start;
    };
    const Case cases[] = {
        {QJsonArray{"sales"}, {"sales", "my_sales"}},
        {QJsonArray{"service_counter", "nonsense"}, {"dashboard"}},
        {QJsonValue::Undefined, {"dashboard"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editStartPermissions(member("staff", c.permissions), "retail_shop"), c.start)
            << c.start.join(",").toStdString();
}

TEST(TeamRules, ANewUserStartsOnTheCashierOrTheTypesFirstPreset)
{
    struct Case {
        QString type;
        QString preset;
    };
    const Case cases[] = {{"retail_shop", "cashier"}, {"restaurant", "cashier"}, {"microfinance", "loan_officer"},
                          {"church", "recorder"}, {"sacco", "recorder"}};
    for (const Case &c : cases) {
        const StaffAccessPreset preset = startingPreset(c.type);
        EXPECT_EQ(preset.key, c.preset) << c.type.toStdString();
        // An empty preset would leave a new staff entry without menus, which the entry check
        // refuses.
        EXPECT_FALSE(preset.permissions.isEmpty()) << c.type.toStdString();
    }
}

// Spaces go and a leading 0 gives way to the dial code: 0722 000 111 with 254 becomes
// +254722000111. A number that already starts with the dial code is not prefixed twice, and text
// without digits gives an empty string, which counts as no phone.
TEST(TeamRules, APhoneTypedLocallyIsSentInInternationalForm)
{
    struct Case {
        QString dialCode, typed, sent;
    };
    const Case cases[] = {
        {"254", "0722 000 111", "+254722000111"},
        {"255", "0712 345 678", "+255712345678"},
        {"255", "255712345678", "+255712345678"},
        {"255", "call me", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(internationalPhone(c.dialCode, c.typed), c.sent) << c.typed.toStdString();
}

TEST(TeamRules, ANewUserNeedsANameAContactEightCharactersAndAccess)
{
    // The password is exactly eight characters, the shortest length accepted. The variants below
    // copy this entry, so a refusal can be traced to the field that was changed.
    const NewMemberEntry good{"  Asha  ", "asha@shop.test", "", "secret12", "staff", {"sales"}};
    struct Case {
        const char *why;
        NewMemberEntry entry;
        QString phone;
        bool valid;
    };
    NewMemberEntry shortPassword = good;
    shortPassword.password = "secret1";
    NewMemberEntry blanks = good;
    // Blanks count in a password but not in a name: eight spaces pass here, while the three spaces
    // of the name below leave it empty.
    blanks.password = "        ";
    NewMemberEntry noAt = good;
    noAt.email = "asha.shop.test";
    NewMemberEntry noName = good;
    noName.fullName = "   ";
    NewMemberEntry noMenus = good;
    noMenus.permissions = {};
    // Copied from the entry without menus, so the role alone makes the empty permission list
    // acceptable.
    NewMemberEntry coOwner = noMenus;
    coOwner.role = "owner";
    const Case cases[] = {
        {"complete", good, "", true},
        {"7 characters", shortPassword, "", false},
        {"8 blanks count", blanks, "", true},
        {"e-mail without @ and no phone", noAt, "", false},
        {"e-mail without @ but a phone", noAt, "+255712000000", true},
        {"no name", noName, "", false},
        {"no menus", noMenus, "", false},
        {"a co-owner needs no menus", coOwner, "", true},
    };
    // The phone is passed beside the entry, whose own phone field stays blank in these cases. A
    // phone here makes up for an unusable e-mail.
    for (const Case &c : cases)
        EXPECT_EQ(newMemberEntryValid(c.entry, c.phone), c.valid) << c.why;
}

TEST(TeamRules, TheNewMemberBodyCarriesWhatWasTyped)
{
    // The name is trimmed but the password is sent exactly as typed. An e-mail without @ goes out
    // as null instead of being left out, and the blank role becomes staff.
    NewMemberEntry entry{"  Asha Juma ", "not-an-email", "0722 000 111", "        ", "", {"sales", "my_sales"}};
    const QString phone = internationalPhone("254", entry.phone);
    const QJsonObject body = newMemberBody(entry, phone, "KE");
    EXPECT_EQ(body, (QJsonObject{{"full_name", "Asha Juma"},
                                 {"email", QJsonValue()},
                                 {"phone", "+254722000111"},
                                 {"country_code", "KE"},
                                 {"password", "        "},
                                 {"role", "staff"},
                                 {"permissions", QJsonArray{"sales", "my_sales"}}}));
    // The entry still holds its two menus, so this shows that the owner role replaces them with
    // "*" whatever was chosen.
    entry.role = "owner";
    entry.email = " asha@shop.test ";
    const QJsonObject owner = newMemberBody(entry, QString(), "KE");
    EXPECT_EQ(owner.value("permissions").toArray(), QJsonArray{"*"});
    EXPECT_EQ(owner.value("email").toString(), "asha@shop.test");
    EXPECT_TRUE(owner.value("phone").isNull());
    // Someone who already has an account is named by id only, and the body carries no name,
    // contact or password.
    EXPECT_EQ(existingMemberBody("u9", "manager", {"sales"}),
              (QJsonObject{{"user_id", "u9"}, {"role", "manager"}, {"permissions", QJsonArray{"sales"}}}));
}

TEST(TeamRules, APersonOfAnotherBusinessIsListedWithPhoneAndBusinesses)
{
    EXPECT_EQ(otherPersonLabel(QJsonObject{{"full_name", "Juma"}}), "Juma");
    // Empty values count as absent, so no stray dot or empty brackets follow the name.
    EXPECT_EQ(otherPersonLabel(QJsonObject{{"full_name", "Juma"}, {"phone", ""}, {"businesses", QJsonArray{}}}), "Juma");
    EXPECT_EQ(otherPersonLabel(QJsonObject{{"full_name", "Juma"},
                                           {"phone", "+255700"},
                                           {"businesses", QJsonArray{QJsonObject{{"name", "Bar"}}, QJsonObject{{"name", "Duka"}}}}}),
              "Juma \u00B7 +255700 (Bar, Duka)");
}

TEST(TeamRules, ApprovalRequestsAreTitledAndSummarised)
{
    struct Case {
        QString action, language, title;
    };
    // The module and the action read in the language; what the tables do
    // not know is shown as sent.
    const Case cases[] = {{"sales.create", "en", "Sales · Add"},
                          {"sales.void", "en", "Sales · Void"},
                          {"service_tabs.payment", "en", "Table orders and service floor · Payment"},
                          {"products.delete", "en", "Products · Delete"},
                          {"x.refund", "en", "x · refund"},
                          {"customers.create", "sw", "Wateja · Kuongeza"},
                          {"transactions.create", "fr", "Transactions · Ajout"},
                          {"sales.void", "ar", "المبيعات · إبطال"}};
    // Direction marks are stripped before comparing, so the expected titles can be written as
    // plain text, the Arabic one included.
    for (const Case &c : cases)
        EXPECT_EQ(withoutDirectionMarks(approvalRequestTitle(c.action, c.language)), c.title) << c.action.toStdString();
    // A code the server sends as a value reads in the language; a name as sent.
    const QJsonObject paid{{"display", QJsonObject{{"Method", "cash"}, {"Customer", "Cash Corner"}, {"Category", "Offering"}}}};
    // A value is translated only when the whole of it is a known code: "cash" is, while "Cash
    // Corner" stays although it begins with the same word. "Offering" is found under its finance
    // category key.
    const QString shown = approvalRequestDetails(paid, "Aliomba: Juma", {}, "sw");
    EXPECT_TRUE(shown.contains(": " + tr(QStringLiteral("sw"), QStringLiteral("cash")))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(": Cash Corner")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(": " + tr(QStringLiteral("sw"), QStringLiteral("finance_category_offering")))) << shown.toStdString();
    // The search is case sensitive, so the customer "Cash Corner" cannot trip it; only an
    // untranslated code would.
    EXPECT_FALSE(shown.contains(": cash")) << shown.toStdString();

    // Only the first three pairs are shown. QJsonObject keeps its keys sorted, so those are a, b
    // and c, and d and e are dropped.
    const QJsonObject five{{"display", QJsonObject{{"a", 1}, {"b", "two"}, {"c", 3.5}, {"d", 4}, {"e", 5}}}};
    EXPECT_EQ(approvalRequestDetails(five, "Requested by Juma"), "a: 1 \u00B7 b: two \u00B7 c: 3.5\nRequested by Juma");
    // Without display values the requester line stands alone, with no blank line before it.
    EXPECT_EQ(approvalRequestDetails(QJsonObject{}, "Requested by Juma"), "Requested by Juma");
    // The server's labels read in the user's language; its values as sent.
    const QJsonObject customer{{"display", QJsonObject{{"Name", "Juma"}, {"Phone", "+255700"}}}};
    // The expected labels are looked up through tr, so a change of wording in the language table
    // does not break this check.
    EXPECT_EQ(approvalRequestDetails(customer, "X", {}, "sw"),
              kivo::tr("sw", "name") + ": Juma \u00B7 " + kivo::tr("sw", "phone") + ": +255700\nX");
}

TEST(TeamRules, RulesEditorsKeepOnlyTheGroupsTheTypeOffers)
{
    // A repeated key is kept once, at its first place.
    const QStringList loaded = approvalRuleKeys(QJsonObject{{"actions", QJsonArray{"expenses", "transport", "expenses"}}});
    EXPECT_EQ(loaded, (QStringList{"expenses", "transport"}));
    // Transport is not offered to a retail shop, so it falls away even though it was loaded.
    EXPECT_EQ(offeredApprovalRules(loaded, "retail_shop"), QStringList{"expenses"});
    EXPECT_EQ(offeredApprovalRules({"rezor", "loans"}, "retail_shop"), QStringList{"rezor"}) << "stock and rezor are one group";
    EXPECT_TRUE(approvalRuleKeys(QJsonObject{}).isEmpty());

    // The comparison ignores order. The last pair has equal lengths but different keys, so
    // comparing sizes alone would miss the change.
    EXPECT_FALSE(approvalRulesDiffer({"sales", "debts"}, {"debts", "sales"}));
    EXPECT_TRUE(approvalRulesDiffer({"sales"}, {"sales", "debts"}));
    EXPECT_TRUE(approvalRulesDiffer({"sales", "loans"}, {"sales", "debts"}));
}

// The list is changed in place: keys outside the set go, those already chosen keep their position,
// and new ones are appended. In the first call expenses stays ahead of sales although the third
// argument puts sales first.
TEST(TeamRules, FollowingASetKeepsTheChosenOrder)
{
    QStringList ordered{"expenses"};
    followSet(ordered, {"expenses", "sales"}, {"sales", "expenses"});
    EXPECT_EQ(ordered, (QStringList{"expenses", "sales"}));
    // Expenses is no longer in the set and is removed. Zeta and alpha are absent from the order
    // list, so they follow it alphabetically.
    followSet(ordered, {"sales", "zeta", "alpha"}, {"sales"});
    EXPECT_EQ(ordered, (QStringList{"sales", "alpha", "zeta"}));
}

TEST(TeamRules, TemporaryPasswordsCountEveryCharacterTyped)
{
    EXPECT_FALSE(temporaryPasswordAccepted("1234567"));
    EXPECT_TRUE(temporaryPasswordAccepted("        "));
    // An empty e-mail is skipped, leaving neither a gap nor a second bullet before the phone.
    EXPECT_EQ(resetRequestSubtitle(QJsonObject{{"role", "staff"}, {"email", ""}, {"phone", "+255"}}, "en"), "Staff \u2022 +255");
    // The role reads in the language.
    EXPECT_EQ(resetRequestSubtitle(QJsonObject{{"role", "owner"}, {"email", ""}, {"phone", "+255"}}, "sw"),
              kivo::tr("sw", "team_role_owner") + QString::fromUtf8(" \u2022 +255"));
}

TEST(TeamRules, FailuresOfTeamWritesSayWhatTheServerSaid)
{
    ApiError refused;
    refused.kind = ApiErrorKind::badResponse;
    refused.status = 409;
    refused.body = QJsonObject{{"detail", "Email taken"}};
    // Has a status but no detail in its body, so the caller's fallback text must be used.
    ApiError bare;
    bare.kind = ApiErrorKind::badResponse;
    bare.status = 500;
    bare.body = QJsonObject{};
    ApiError offline;
    offline.kind = ApiErrorKind::connectionError;
    // The functions under test take an exception pointer. Wrapping the error by its own type lets
    // them recover it as an ApiError.
    const auto failure = [](const ApiError &e) { return std::make_exception_ptr(e); };
    EXPECT_EQ(createMemberFailureText(failure(refused), "offline", "fallback"), "Email taken");
    EXPECT_EQ(createMemberFailureText(failure(bare), "offline", "fallback"), "fallback");
    EXPECT_EQ(createMemberFailureText(failure(offline), "offline", "fallback"), "offline");
    // A status change has no separate offline text, so a lost connection gives the same fallback
    // as any failure without a detail.
    EXPECT_EQ(statusChangeFailureText(failure(offline), "Could not change user status."), "Could not change user status.");
    EXPECT_EQ(statusChangeFailureText(failure(refused), "Could not change user status."), "Email taken");
}

TEST(TeamRules, ARequestWithoutAnActionNamesItsModuleRecordAndRequester)
{
    struct Case {
        const char *name;
        QJsonObject request;
        QString title;
        QString record;
    };
    // An action_type takes precedence over the module, so "x" never reaches the title. The record
    // id may arrive as entity_id, record_id or entry_id, and a request with none of these gives
    // empty strings, not placeholders.
    const Case cases[] = {
        {"module and action", {{"module", "sales"}, {"action", "void"}, {"entity_id", "s9"}}, "Sales · Void", "s9"},
        {"action type wins", {{"action_type", "expenses.delete"}, {"module", "x"}, {"record_id", "e1"}}, "Expenses · Delete", "e1"},
        {"an entry", {{"module", "transactions"}, {"entry_id", "f2"}}, "Transactions", "f2"},
        {"nothing", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(approvalRequestTitle(c.request), c.title);
        EXPECT_EQ(approvalRecordId(c.request), c.record);
    }
    // The first member has only an id, while the second also has a user_id that differs from it. A
    // requester must be found through either field.
    const QList<QJsonObject> members{QJsonObject{{"id", "u3"}, {"full_name", "Baraka"}},
                                     QJsonObject{{"user_id", "usr_7"}, {"id", "m7"}, {"full_name", "Neema"}}};
    EXPECT_EQ(approvalRequesterName(QJsonObject{{"requested_by", "u3"}}, members), "Baraka");
    EXPECT_EQ(approvalRequesterName(QJsonObject{{"requested_by", "usr_7"}}, members), "Neema");
    // A requester that matches no member is shown as sent. In the next case the name sent with the
    // request wins over the member found by id, so Baraka is not used.
    EXPECT_EQ(approvalRequesterName(QJsonObject{{"requested_by", "Juma"}}, members), "Juma");
    EXPECT_EQ(approvalRequesterName(QJsonObject{{"requested_by", "u3"}, {"requested_by_name", "B. Mushi"}}, members),
              "B. Mushi");
    EXPECT_EQ(approvalRequestDetails(QJsonObject{}, "Requested by Juma", "Record: s9"), "Record: s9\nRequested by Juma");
    // The written order, when the answer gave one.
    const QJsonObject ordered{{"display", QJsonObject{{"Amount", 1}, {"Method", "cash"}, {"Table", "T4"}}},
                              {"display_order", QJsonArray{"Table", "Amount", "Method"}}};
    // Sorted keys would put Amount first and Table last; display_order overrides that. The code
    // "cash" still reads as "Cash" here.
    EXPECT_EQ(approvalRequestDetails(ordered, "Requested by Juma"),
              QString::fromUtf8("Table: T4 · Amount: 1 · Method: Cash\nRequested by Juma"));
}

// The code is trimmed and upper-cased before use. Empty, unknown, non-text and missing values all
// fall back to TZ.
TEST(TeamRules, ANewUsersPhoneTakesTheBusinessCountryElseTanzania)
{
    struct Case {
        QJsonObject settings;
        QString code;
    };
    const Case cases[] = {{{{"country_code", "ke"}}, "KE"},
                          {{{"country_code", " UG "}}, "UG"},
                          {{{"country_code", ""}}, "TZ"},
                          {{{"country_code", "zz"}}, "TZ"},
                          {{{"country_code", 5}}, "TZ"},
                          {{}, "TZ"}};
    for (const Case &c : cases)
        EXPECT_EQ(newMemberCountryCode(c.settings), c.code) << QJsonDocument(c.settings).toJson().toStdString();
}

// Rules the type does not offer are dropped first, then the groups belonging to the permissions
// are appended without repeats. Seeded groups follow the type's order, not the order of the
// permissions: expenses, sales comes out as sales, expenses.
TEST(TeamRules, ANewUsersApprovalsAreTheOfferedRulesThenThePresetsMenus)
{
    struct Case {
        const char *why;
        QStringList rules;
        QStringList permissions;
        QStringList approvals;
    };
    const Case cases[] = {
        {"nothing seeded", {"expenses"}, {}, {"expenses"}},
        {"a rule the shop does not offer", {"transport"}, {}, {}},
        {"a menu's group after the rules", {"expenses"}, {"sales"}, {"expenses", "sales"}},
        {"seeded groups in the type's order", {}, {"expenses", "sales"}, {"sales", "expenses"}},
        {"a menu off by default seeds nothing", {}, {"my_sales"}, {}},
        {"no repeat of a rule already on", {"sales"}, {"sales"}, {"sales"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(newMemberApprovals(c.rules, "retail_shop", c.permissions), c.approvals) << c.why;
}

TEST(TeamRules, RulesFollowAnAccessChangeOnlyWhenTheOwnerChangedKnownRules)
{
    struct Case {
        const char *why;
        bool owner;
        bool known;
        QStringList loaded, edited;
        bool written;
    };
    // The flag beside the loaded keys separates rules that were never read from rules read as
    // empty. Without it, an edit made on top of an unread list would overwrite what is stored.
    const Case cases[] = {
        {"changed by the owner", true, true, {"sales"}, {"sales", "expenses"}, true},
        {"a manager never writes rules", false, true, {"sales"}, {"sales", "expenses"}, false},
        {"unknown rules are never replaced", true, false, {}, {"sales"}, false},
        {"the same rules in another order", true, true, {"sales", "debts"}, {"debts", "sales"}, false},
    };
    for (const Case &c : cases) {
        const std::optional<ConfirmedWrite> write =
            approvalRulesWriteIfChanged(c.owner, ApprovalRules{c.loaded, c.known}, c.edited);
        // Stops the test on a mismatch, since the lines below read the write and must not do so
        // when it is empty.
        ASSERT_EQ(write.has_value(), c.written) << c.why;
        if (!write)
            continue;
        EXPECT_EQ(write->method, "PUT");
        EXPECT_EQ(write->path, "/api/v1/approval-settings");
        // The body holds the complete edited list in its edited order, not just the keys that were
        // added.
        EXPECT_EQ(write->body.jsonValue().toObject(), QJsonObject({{"actions", QJsonArray::fromStringList(c.edited)}}));
    }
}
