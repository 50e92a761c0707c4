// The member's role and the business type come from the state's profile:
// only a profile of the session's business and user counts, an unknown role
// shows nothing an owner or a manager alone may do, and pages hear of every
// change through the profile revision.

#include "core/MemberAccess.h"

#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const Session kAnn{QStringLiteral("tok"), QStringLiteral("b1"), QStringLiteral("u1")};

} // namespace

TEST(MemberAccess, TheRoleCountsOnlyForTheSessionsBusinessAndUser)
{
    struct Case {
        const char *name;
        std::optional<QJsonObject> profile;
        std::optional<Session> session;
        bool known;
        QString role;
        bool owner;
        bool manages;
    };
    const QJsonObject owner{{"id", "b1"}, {"user_id", "u1"}, {"role", "owner"}, {"business_type", "hotel"}};
    const Case cases[] = {
        {"no profile yet", std::nullopt, kAnn, false, "", false, false},
        {"signed out", owner, std::nullopt, false, "", false, false},
        {"owner", owner, kAnn, true, "owner", true, true},
        {"manager", QJsonObject{{"id", "b1"}, {"role", "manager"}}, kAnn, true, "manager", false, true},
        {"cashier", QJsonObject{{"id", "b1"}, {"role", "cashier"}}, kAnn, true, "cashier", false, false},
        {"another business", QJsonObject{{"id", "b2"}, {"role", "owner"}}, kAnn, false, "", false, false},
        {"another user", QJsonObject{{"id", "b1"}, {"user_id", "u2"}, {"role", "owner"}}, kAnn, false, "", false, false},
        {"no role", QJsonObject{{"id", "b1"}, {"name", "Duka"}}, kAnn, true, "", false, false},
        {"null role", QJsonObject{{"id", "b1"}, {"role", QJsonValue()}}, kAnn, true, "", false, false},
        {"role in other letters", QJsonObject{{"id", "b1"}, {"role", "Owner "}}, kAnn, true, "Owner ", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MemberAccess access = memberAccessOf(c.profile, c.session);
        EXPECT_EQ(access.known, c.known);
        EXPECT_EQ(access.role, c.role);
        EXPECT_EQ(access.isOwner(), c.owner);
        EXPECT_EQ(access.managesRecords(), c.manages);
    }
    EXPECT_EQ(memberAccessOf(owner, kAnn).businessType, "hotel");
}

TEST(MemberAccess, APublishedProfileMovesTheRevisionAndASessionElsewhereForgetsIt)
{
    TestApp app;
    AppState &state = *app.state;
    await(state.sessionProvider.set(kAnn));
    const int start = state.activeProfileRevisionProvider.get();

    // An answer for another business (a late one after a switch) is not taken.
    EXPECT_FALSE(publishActiveProfile(state, QJsonObject{{"id", "b2"}, {"role", "owner"}}));
    EXPECT_EQ(state.activeProfileRevisionProvider.get(), start);
    EXPECT_FALSE(memberAccess(state).known);

    // Taken for the session's user, and told once.
    ASSERT_TRUE(publishActiveProfile(state, QJsonObject{{"id", "b1"}, {"role", "owner"}}));
    EXPECT_EQ(state.activeProfileRevisionProvider.get(), start + 1);
    EXPECT_EQ(state.activeProfileProvider.get()->value("user_id"), QJsonValue("u1"));
    EXPECT_TRUE(memberAccess(state).isOwner());
    publishActiveProfile(state, QJsonObject{{"id", "b1"}, {"role", "owner"}});
    EXPECT_EQ(state.activeProfileRevisionProvider.get(), start + 1);

    // Another user of the same business never inherits the owner's role.
    await(state.sessionProvider.set(Session{QStringLiteral("tok2"), QStringLiteral("b1"), QStringLiteral("u2")}));
    EXPECT_FALSE(state.activeProfileProvider.get().has_value());
    EXPECT_EQ(state.activeProfileRevisionProvider.get(), start + 2);
    EXPECT_FALSE(memberAccess(state).isOwner());
}
