// The rules behind the More tab, the support inbox and the update check.

#include "core/StoredText.h"
#include "net/WindowsUpdaterIo.h"
#include "features/more/MoreRules.h"
#include "net/ApiError.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

using T = MoreTile;

// Checks the plain functions behind the More screens by comparing inputs with expected results,
// mostly in tables, without a window or a server. Several checks sit on both sides of a limit,
// such as 99 and 100 unread messages or passwords of 7 and 8 characters, so moving a limit by one
// fails a test. Some functions are tested as a chain: bugReportMessage writes the text that
// shownStoredText translates, and readWindowsRelease parses the answer that updateVerdict judges.
// This list and the next are the expected tiles in screen order.
const std::vector<MoreTile> kOwnerTiles{T::TeamMembers, T::ChangePassword, T::HelpGuide,       T::Support,
                                        T::ReportBug,   T::CheckForUpdates, T::ForgetDevice, T::SignOut};
// Against the owner's list this one gains Language and lacks TeamMembers, HelpGuide and ReportBug.
const std::vector<MoreTile> kMemberTiles{T::Language,       T::ChangePassword, T::Support,
                                         T::CheckForUpdates, T::ForgetDevice,   T::SignOut};

TEST(MoreRules, TilesFollowTheRole)
{
    // Case and outer blanks do not matter, so "Owner " counts as the owner, but the whole word has
    // to match: "co-owner" gets the members' list.
    const struct {
        std::optional<QString> role;
        std::vector<MoreTile> tiles;
    } cases[] = {
        {QString("Owner "), kOwnerTiles},
        {QString("OWNER"), kOwnerTiles},
        {QString("manager"), kMemberTiles},
        {QString("staff"), kMemberTiles},
        {QString("co-owner"), kMemberTiles},
        {std::nullopt, {T::SignOut}}, // still loading
    };
    for (const auto &c : cases)
        EXPECT_EQ(moreTilesFor(c.role), c.tiles) << c.role.value_or("(loading)").toStdString();
}

TEST(MoreRules, BadgeLabel)
{
    // 99 is the last count shown exactly and 100 the first shown as "99+". Zero and negative
    // counts give an empty label.
    const std::pair<int, QString> cases[] = {{-1, ""}, {0, ""}, {1, "1"}, {7, "7"}, {99, "99"}, {100, "99+"}, {150, "99+"}};
    for (const auto &[count, label] : cases)
        EXPECT_EQ(supportBadgeText(count), label) << count;
}

TEST(MoreRules, NewPasswordNeedsEightCharactersAndTheSameConfirmation)
{
    // Neither text is trimmed: "abcdefgh " with its ninth character differs from "abcdefgh", and
    // eight blanks are long enough.
    const struct {
        QString password, confirmation;
        bool ok;
    } cases[] = {
        {"1234567", "1234567", false},   // 7 characters
        {"12345678", "12345679", false}, // differs from the confirmation
        {"abcdefgh", "abcdefgh ", false},
        {"abcdefgh", "abcdefgh", true},
        {"        ", "        ", true}, // blanks count as typed
    };
    for (const auto &c : cases)
        EXPECT_EQ(newPasswordAcceptable(c.password, c.confirmation), c.ok) << c.password.toStdString();
}

TEST(MoreRules, ContactMessageAndBugReportNeedEnoughText)
{
    // Lengths are taken after trimming. "ab   " leaves 2 characters and is refused as a subject,
    // while " abc " leaves 3 and passes.
    EXPECT_FALSE(supportMessageAcceptable("ab   ", "A long enough message"));
    EXPECT_FALSE(supportMessageAcceptable("Printer", "  hi  "));
    EXPECT_TRUE(supportMessageAcceptable(" abc ", "hello"));
    EXPECT_FALSE(bugReportAcceptable("abc"));
    // Six of these eight characters would not be enough to tell; trimmed, "abcd" has 4 and fails,
    // while "crash" with 5 passes.
    EXPECT_FALSE(bugReportAcceptable("  abcd  "));
    EXPECT_TRUE(bugReportAcceptable("crash"));
}

TEST(MoreRules, BugReportMessageHasNineLines)
{
    // Both typed texts are trimmed. The steps are then empty, so the last line reads "Not
    // provided" and the count of nine lines holds.
    const QString message = bugReportMessage("Windows", "1.2.0 (52)", "  It froze  ", "   ");
    EXPECT_EQ(message.split('\n'), QStringList({"Product: Kivo Revaz", "Platform: Windows", "Version: 1.2.0 (52)", "",
                                                "What happened:", "It froze", "", "Steps to reproduce:", "Not provided"}));
    EXPECT_TRUE(bugReportMessage("Linux", "x", "crash", " open the till ").endsWith("\nopen the till"));
    EXPECT_EQ(bugReportVersionText(PackageInfo{"1.2.0", 52}), "1.2.0 (52)");
    // Without a version name the build number 52 is not shown either.
    EXPECT_EQ(bugReportVersionText(PackageInfo{"", 52}), "unknown");
}

TEST(MoreRules, ASentBugReportReadsInTheLanguageButWhatWasTypedStays)
{
    // The support team receives English; the inbox shows the report's own
    // lines in the user's language.
    const QString message = bugReportMessage("Linux", "1.2.0 (52)", "Skrini ilikwama", "");
    // The fixed lines are translated one by one, including the stand-alone "Not provided" that the
    // empty steps produced. The typed Swahili line and the product name pass through unchanged.
    EXPECT_EQ(shownStoredText("sw", message).split('\n'),
              QStringList({"Programu: Kivo Revaz", "Mfumo: Linux", "Toleo: 1.2.0 (52)", "", "Kilichotokea:",
                           "Skrini ilikwama", "", "Hatua za kurudia tatizo:", "Haijatolewa"}));
    EXPECT_EQ(shownStoredText("fr", kBugReportSubject), QString::fromUtf8("Bogue : Kivo Revaz"));
    EXPECT_EQ(shownStoredText("en", message), message);
}

TEST(MoreRules, NewMemberPermissionsFollowTheRole)
{
    const QJsonObject manager = newMemberBody(" Ann ", "ann@shop.co", "temp-pass", "manager");
    // A manager starts with catalog and reports, and the sales permission that staff get is not
    // among them.
    EXPECT_EQ(manager.value("permissions").toArray(), QJsonArray({"catalog", "reports"}));
    EXPECT_EQ(manager.value("full_name").toString(), " Ann "); // as typed
    // An empty role is sent as "staff" with the same permissions, so the body has a role in both
    // cases.
    for (const QString role : {"staff", ""}) {
        const QJsonObject staff = newMemberBody("Bo", "", "x", role);
        EXPECT_EQ(staff.value("role").toString(), "staff");
        EXPECT_EQ(staff.value("permissions").toArray(), QJsonArray({"sales"}));
    }
}

TEST(MoreRules, MemberContact)
{
    // What decides is whether the row holds an e-mail string, not whether it has content. A null
    // or absent e-mail falls through to the phone, and the given fallback text comes last.
    const struct {
        QJsonObject row;
        QString contact;
    } cases[] = {
        {{{"email", "a@b.co"}, {"phone", "+255"}}, "a@b.co"},
        {{{"email", ""}, {"phone", "+255"}}, ""}, // an e-mail, even empty, wins
        {{{"email", QJsonValue::Null}, {"phone", "+255"}}, "+255"},
        {{{"phone", "+255"}}, "+255"},
        {{{"full_name", "Bo"}}, "No contact"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(memberContact(c.row, "No contact"), c.contact);
    // The role is named in the language; a role the tables do not know stays as stored.
    EXPECT_EQ(memberSubtitle({{"role", "manager"}}, "No contact", "en"), QString::fromUtf8("No contact \u2022 Manager"));
    // The subtitle is the contact, a bullet and the role, so the phone number stands first here.
    EXPECT_EQ(memberSubtitle({{"role", "owner"}, {"phone", "+255"}}, "-", "sw"), QString::fromUtf8("+255 \u2022 Mmiliki"));
    EXPECT_EQ(memberSubtitle({{"role", "auditor"}}, "-", "sw"), QString::fromUtf8("- \u2022 auditor"));
    EXPECT_EQ(memberInitial({{"full_name", "amina"}}), "A");
    // An empty name has no first character to take, and the result is empty too.
    EXPECT_EQ(memberInitial({{"full_name", ""}}), "");
}

TEST(MoreRules, SupportRowStateAndReply)
{
    EXPECT_TRUE(supportMessageAnswered({{"status", "answered"}}));
    // Only "answered" is accepted in these cases; a closed message does not count as answered.
    EXPECT_FALSE(supportMessageAnswered({{"status", "closed"}}));
    // A reply of blanks and a null reply both read as no reply.
    EXPECT_EQ(supportReplyText({{"reply", "   "}}), "");
    EXPECT_EQ(supportReplyText({{"reply", QJsonValue::Null}}), "");
    EXPECT_EQ(supportReplyText({{"reply", "Done."}}), "Done.");
}

TEST(MoreRules, FailureTextIsTheServersDetailOrTheFallback)
{
    ApiError refused;
    refused.status = 400;
    // The blanks around the detail are trimmed before it is shown.
    refused.body = QJsonObject{{"detail", " Wrong current password "}};
    EXPECT_EQ(answerDetailOr(std::make_exception_ptr(refused), "fallback"), "Wrong current password");
    ApiError listDetail;
    listDetail.status = 422;
    // Here the detail is a list and not a string, so there is no sentence to show and the fallback
    // is used.
    listDetail.body = QJsonObject{{"detail", QJsonArray{QJsonObject{{"msg", "x"}}}}};
    EXPECT_EQ(answerDetailOr(std::make_exception_ptr(listDetail), "fallback"), "fallback");
    EXPECT_EQ(answerDetailOr(std::make_exception_ptr(ApiError()), "fallback"), "fallback");
    // The text of an exception that is not an ApiError stays hidden: the result is "fallback", not
    // "x".
    EXPECT_EQ(answerDetailOr(std::make_exception_ptr(std::runtime_error("x")), "fallback"), "fallback");
}

TEST(UpdateRules, ReleaseVerdict)
{
    // An offer needs a whole build number above zero, a web address that is not blank and a build
    // above the running one. So 52.5 counts as not published although it is above 1. The string
    // "52" is read as a number: against running build 53 it gives UpToDate. An equal build, 52
    // against 52, is no update either.
    const struct {
        QJsonObject answer;
        qint64 running;
        UpdateVerdict verdict;
    } cases[] = {
        {{{"windows_latest_build", 0}, {"windows_update_url", "https://x.test/s.exe"}}, 1, UpdateVerdict::NotPublished},
        {{{"windows_latest_build", 60}, {"windows_update_url", "   "}}, 1, UpdateVerdict::NotPublished},
        {{{"windows_latest_build", 60}}, 1, UpdateVerdict::NotPublished},
        {{{"windows_latest_build", 52.5}, {"windows_update_url", "https://x.test/s.exe"}}, 1, UpdateVerdict::NotPublished},
        {{{"windows_latest_build", 52}, {"windows_update_url", "https://x.test/s.exe"}}, 52, UpdateVerdict::UpToDate},
        {{{"windows_latest_build", "52"}, {"windows_update_url", "https://x.test/s.exe"}}, 53, UpdateVerdict::UpToDate},
        {{{"windows_latest_build", 53}, {"windows_update_url", "https://x.test/s.exe"}}, 52, UpdateVerdict::Offer},
        {{{"windows_latest_build", 1}, {"windows_update_url", "https://x.test/s.exe"}}, 0, UpdateVerdict::Offer},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updateVerdict(readWindowsRelease(c.answer), c.running), c.verdict)
            << QJsonDocument(c.answer).toJson(QJsonDocument::Compact).toStdString();
    // The address is trimmed on reading, so blanks around it do not reach the download.
    EXPECT_EQ(readWindowsRelease({{"windows_update_url", "  https://x.test/s.exe "}}).installerUrl, "https://x.test/s.exe");
}

} // namespace
