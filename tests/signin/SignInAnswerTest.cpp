// A sign-in answer that names no session is refused: the user stays signed out.

#include "features/signin/SignInFlow.h"
#include "features/signin/SignInLogic.h"
#include "signin/SignInTestSupport.h"

#include "core/AppState.h"
#include "net/ConnectionFailure.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// Each answer is tried twice. Given straight to sessionFromAuthAnswer it must throw, and sent as a
// 200 reply to a whole login it must end like a failed sign-in, so a success status alone is not
// enough to sign in.
TEST(SignInAnswer, BlankSessionFieldsAreRefusedWithTheSignInFailureText)
{
    const QString failureText = "Could not sign in. Check your details and connection.";
    struct Case {
        const char *name;
        QJsonObject answer;
    };
    // One field is spoiled at a time while the other two stay valid, so each is shown to be
    // required by itself. Spaces count as blank, and a null token is refused like an empty one.
    const std::vector<Case> cases{
        {"empty access token", QJsonObject{{"access_token", ""}, {"business_id", "b1"}, {"user_id", "u1"}}},
        {"blank access token", QJsonObject{{"access_token", "  "}, {"business_id", "b1"}, {"user_id", "u1"}}},
        {"empty business id", QJsonObject{{"access_token", "tok-1"}, {"business_id", ""}, {"user_id", "u1"}}},
        {"empty user id", QJsonObject{{"access_token", "tok-1"}, {"business_id", "b1"}, {"user_id", ""}}},
        {"null access token", QJsonObject{{"access_token", QJsonValue::Null}, {"business_id", "b1"}, {"user_id", "u1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(sessionFromAuthAnswer(c.answer), InvalidAuthAnswer);

        // A new app and new services for each case, so an empty session or memory cannot be left
        // over from the case before.
        TestApp app;
        auto services = std::make_shared<TestSignInServices>();
        SignInFlow flow(*app.state, services);
        app.http->on("POST", kLoginPath, FakeAnswer::json(200, c.answer));
        await(flow.login("ann@shop.co", "pw"));

        EXPECT_EQ(flow.errorText(), failureText);
        EXPECT_FALSE(flow.isBusy());
        EXPECT_FALSE(app.state->sessionProvider.state());
        // Nothing is remembered for the offline sign-in either.
        EXPECT_TRUE(services->remembered.empty());
    }
}
