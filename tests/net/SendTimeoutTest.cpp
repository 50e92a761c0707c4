// Large bodies get a send time-out that grows with their size, so an upload
// of documents or a sync push carrying files is not cut off on a slow link.

#include "net/HttpClient.h"

#include <gtest/gtest.h>

using namespace kivo;

TEST(SendTimeout, GrowsWithBodiesAboveOneMebibyte)
{
    struct Case {
        qint64 bytes;
        int expectedMs;
    } cases[] = {
        {0, 12000},
        {1 << 20, 12000},
        {(1 << 20) + 1, 13000},
        {(1 << 20) + (128 << 10), 13000},
        {(1 << 20) + (128 << 10) + 1, 14000},
        {qint64(25) * 1000 * 1000, 12000 + 183 * 1000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sendTimeoutForBody(12000, c.bytes), c.expectedMs) << c.bytes;
    EXPECT_EQ(sendTimeoutForBody(0, qint64(50) << 20), 0); // no time-out stays none
}

#include "core/AppState.h"
#include "support/FakeTransport.h"
#include "support/TestApp.h"

using namespace kivo::test;

TEST(SendTimeout, TheClientAppliesItUnlessTheRequestSetsOne)
{
    TestApp app;
    app.http->on("POST", "/api/v1/uploads", FakeAnswer::json(201, QJsonObject{{"ok", true}}));
    const ApiBody large = ApiBody::bytes(QByteArray(3 << 20, 'x'), "application/octet-stream");
    await(app.state->api().post(QStringLiteral("/api/v1/uploads"), large));
    const int configured = app.state->api().config().sendTimeoutMs;
    EXPECT_EQ(app.http->requests().back().sendTimeoutMs, sendTimeoutForBody(configured, 3 << 20));
    EXPECT_GT(app.http->requests().back().sendTimeoutMs, configured);

    RequestOptions own;
    own.sendTimeoutMs = 5000;
    await(app.state->api().post(QStringLiteral("/api/v1/uploads"), large, own));
    EXPECT_EQ(app.http->requests().back().sendTimeoutMs, 5000);
}
