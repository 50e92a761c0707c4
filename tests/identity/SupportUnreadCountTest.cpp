#include "support/TestApp.h"

#include "core/Json.h"
#include "sync/SupportUnreadCount.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kMessages = QStringLiteral("/api/v1/support/messages");

QJsonObject message(const QJsonValue &reply, const QJsonValue &repliedAt = QJsonValue::Undefined)
{
    QJsonObject m{{"id", "m"}, {"body", "Hello"}};
    if (!reply.isUndefined())
        m.insert("reply", reply);
    if (!repliedAt.isUndefined())
        m.insert("replied_at", repliedAt);
    return m;
}

void signInApp(TestApp &app)
{
    const Session session{"tok-1", "b1", "u1"};
    await(app.state->sessionProvider.set(session));
}

} // namespace

TEST(SupportUnreadCount, CountsNonBlankRepliesAfterTheLastRead)
{
    const QDateTime lastRead = QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::UTC);
    const QJsonArray messages{
        message("Thanks, fixed", "2024-03-06T09:59:59Z"), // before the last read
        message("Exactly then", "2024-03-06T10:00:00Z"),  // at the same instant
        message("Later", "2024-03-06T10:00:01Z"),
        message("Later, in local time", "2024-03-06T13:00:01+03:00"),
        message("No time"),
        message("Bad time", "yesterday"),
        message("Number time", 5),
        message(42, "2024-03-07T08:00:00Z"),          // a reply written as a number
        message(QJsonArray{"a"}, "2024-03-07T08:00:00Z"), // any other value by its JSON text
        message("   ", "2024-03-07T08:00:00Z"),
        message(QJsonValue::Null, "2024-03-07T08:00:00Z"),
        message(QJsonValue::Undefined, "2024-03-07T08:00:00Z"),
        message(""),
    };
    struct Case {
        const char *name;
        std::optional<QDateTime> lastRead;
        int expected;
    };
    const Case cases[] = {
        {"inbox never opened", std::nullopt, 9},
        {"after the last read", lastRead.toLocalTime(), 7},
        {"last read in another zone, same instant", lastRead.toOffsetFromUtc(-5 * 3600), 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countUnreadSupportReplies(messages, c.lastRead), c.expected);
    }
}

TEST(SupportUnreadCount, MarkingReadStoresNowAndZero)
{
    TestApp app;
    EXPECT_FALSE(loadSupportLastReadAt(*app.state));
    EXPECT_EQ(loadCachedSupportUnreadCount(*app.state), 0);
    cacheSupportUnreadCount(*app.state, 3);
    EXPECT_EQ(loadCachedSupportUnreadCount(*app.state), 3);

    markSupportMessagesRead(*app.state);
    EXPECT_EQ(app.prefs->getString("kivo_support_last_read_at"), toIsoUtc(app.clock.now()));
    EXPECT_EQ(loadSupportLastReadAt(*app.state), app.clock.now());
    EXPECT_EQ(loadCachedSupportUnreadCount(*app.state), 0);

    for (const QString &stored : {QString(), QString("not a time")}) {
        app.prefs->setString("kivo_support_last_read_at", stored);
        EXPECT_FALSE(loadSupportLastReadAt(*app.state)) << stored.toStdString();
    }

    // A store that refuses writes keeps what it had.
    app.prefs->setFailWrites(true);
    EXPECT_NO_THROW(markSupportMessagesRead(*app.state));
    EXPECT_NO_THROW(cacheSupportUnreadCount(*app.state, 9));
    EXPECT_EQ(app.prefs->getString("kivo_support_last_read_at"), "not a time");
    EXPECT_EQ(loadCachedSupportUnreadCount(*app.state), 0);
}

TEST(SupportUnreadCount, RefreshIsThrottledUnlessForcedAndSharedWhileRunning)
{
    TestApp app;
    signInApp(app);
    const QJsonArray one{message("Reply", "2024-03-06T08:00:00Z")};
    const QJsonArray two{message("Reply", "2024-03-06T08:00:00Z"), message("Another")};
    app.http->on("GET", kMessages, FakeAnswer::json(200, one));
    const auto asked = [&] { return app.http->requestsTo("GET", kMessages).size(); };

    await(refreshSupportUnreadCount(*app.state));
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(app.state->supportUnreadCountProvider.get(), 1);
    EXPECT_EQ(loadCachedSupportUnreadCount(*app.state), 1);
    const TransportRequest sent = app.http->requestsTo("GET", kMessages).front();
    EXPECT_EQ(sent.sendTimeoutMs, 8000);
    EXPECT_EQ(sent.receiveTimeoutMs, 8000);

    app.http->on("GET", kMessages, FakeAnswer::json(200, two));
    app.clock.advanceSeconds(60);
    await(refreshSupportUnreadCount(*app.state));
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(app.state->supportUnreadCountProvider.get(), 1);

    await(refreshSupportUnreadCount(*app.state, true));
    EXPECT_EQ(asked(), 2u);
    EXPECT_EQ(app.state->supportUnreadCountProvider.get(), 2);

    // 119 s after the forced refresh the throttle still holds; at 120 s it does not.
    app.clock.advanceSeconds(119);
    await(refreshSupportUnreadCount(*app.state));
    EXPECT_EQ(asked(), 2u);
    app.clock.advanceSeconds(1);
    await(refreshSupportUnreadCount(*app.state));
    EXPECT_EQ(asked(), 3u);

    // Callers arriving while a refresh runs share it, forced or not.
    app.http->on("GET", kMessages, FakeAnswer::json(200, one).after(2000));
    auto first = refreshSupportUnreadCount(*app.state, true);
    auto second = refreshSupportUnreadCount(*app.state, true);
    auto third = refreshSupportUnreadCount(*app.state);
    app.clock.advance(2000);
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    EXPECT_EQ(asked(), 4u);
    EXPECT_EQ(app.state->supportUnreadCountProvider.get(), 1);
}

TEST(SupportUnreadCount, ShowsTheStoredCountWhenMessagesCannotBeRead)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
    };
    const Case cases[] = {
        {"server down", FakeAnswer::fail(FakeFailure::refused)},
        {"server error", FakeAnswer::json(500, QJsonObject{{"detail", "boom"}})},
        {"not a list", FakeAnswer::json(200, QJsonObject{{"messages", QJsonArray()}})},
        {"a message that is not an object", FakeAnswer::json(200, QJsonArray{message("Reply"), "text"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInApp(app);
        cacheSupportUnreadCount(*app.state, 4);
        app.http->on("GET", kMessages, c.answer);

        await(refreshSupportUnreadCount(*app.state, true));
        EXPECT_EQ(app.state->supportUnreadCountProvider.get(), 4);
        EXPECT_EQ(loadCachedSupportUnreadCount(*app.state), 4);

        // After the inbox was opened the stored count is 0, and that is what shows.
        markSupportMessagesRead(*app.state);
        await(refreshSupportUnreadCount(*app.state, true));
        EXPECT_EQ(app.state->supportUnreadCountProvider.get(), 0);
    }
}

TEST(SupportUnreadCount, RepliesAfterOpeningTheInboxAreCountedAgain)
{
    TestApp app;
    signInApp(app);
    const QString before = toIsoUtc(app.clock.nowUtc().addSecs(-3600));
    const QString after = toIsoUtc(app.clock.nowUtc().addSecs(1800));
    app.http->on("GET", kMessages, FakeAnswer::json(200, QJsonArray{message("Old reply", before)}));
    markSupportMessagesRead(*app.state);
    EXPECT_EQ(await(fetchSupportUnreadCount(*app.state)), 0);

    app.http->on("GET", kMessages,
                 FakeAnswer::json(200, QJsonArray{message("Old reply", before), message("New", after), message("Untimed")}));
    EXPECT_EQ(await(fetchSupportUnreadCount(*app.state)), 2);
    EXPECT_EQ(loadCachedSupportUnreadCount(*app.state), 2);
}
