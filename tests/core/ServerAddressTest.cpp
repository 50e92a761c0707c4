/*
 * Checks how the server address and the LAN token are cleaned, stored and forgotten, and which
 * addresses count as local. The address lives in the preferences and is dropped when it equals the
 * default, while the token goes to the secure store. Values written straight to a store reach the
 * app state through restart(), so tests that look at the state call it first.
 */
#include "support/TestApp.h"

#include "core/ServerAddress.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {
const QString kDefault = QStringLiteral("https://api.kivorevaz.app");
}

TEST(ServerAddress, LoadsStoredAddressTrimmedOrFallsBackToDefault)
{
    struct Case {
        // No value means the key is never written, unlike the row that stores an empty text; both
        // end at the default.
        std::optional<QString> stored;
        QString expected;
    };
    const Case cases[] = {
        {QString("  https://10.0.0.5:8443///  "), "https://10.0.0.5:8443"},
        {QString("http://shop.local:8000/"), "http://shop.local:8000"},
        {QString("10.0.0.5:8443"), kDefault},
        {QString(""), kDefault},
        {std::nullopt, kDefault},
    };
    for (const auto &c : cases) {
        TestApp app(kDefault);
        if (c.stored)
            app.prefs->setString("kivo_api_base_url", *c.stored);
        EXPECT_EQ(loadApiBaseUrl(*app.prefs, kDefault), c.expected);
        app.restart();
        EXPECT_EQ(app.state->apiBaseUrlProvider.url(), c.expected);
    }
}

TEST(ServerAddress, LocalNetworkAddresses)
{
    // Parsing only: nothing connects to these addresses.
    struct Case {
        QString url;
        bool lan;
    };
    // For the 172 block, a second number of 31 is still local and 32 is not. A named host over
    // plain http counts as local, but not when it is the default's own host.
    const Case cases[] = {
        {"https://10.0.0.5:8443", true},
        {"https://192.168.1.20", true},
        {"https://172.16.0.1", true},
        {"https://172.31.0.1", true},
        {"https://172.32.0.1", false},
        {"http://localhost:8000", true},
        {"https://127.0.0.1", true},
        {"http://shop.example.com", true},
        {"http://api.kivorevaz.app", false},
        {"https://shop.example.com", false},
        {"not a url at all", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLanApiBaseUrl(c.url, kDefault), c.lan) << c.url.toStdString();
}

TEST(ServerAddress, SaveRemovesDefaultAndKeepsOthers)
{
    TestApp app(kDefault);
    saveApiBaseUrl(*app.prefs, " https://10.0.0.5:8443// ", kDefault);
    EXPECT_EQ(app.prefs->getString("kivo_api_base_url"), QString("https://10.0.0.5:8443"));
    // The trailing slash is removed before the comparison with the default, so this save deletes
    // the key left by the save above.
    saveApiBaseUrl(*app.prefs, kDefault + "/", kDefault);
    EXPECT_FALSE(app.prefs->contains("kivo_api_base_url"));
}

TEST(ServerAddress, LanTokenIsTrimmedAndKeptInSecureStore)
{
    TestApp app(kDefault);
    await(saveLanToken(app.secure, "  lan-1  "));
    EXPECT_EQ(await(loadLanToken(app.secure)), QString("lan-1"));
    EXPECT_EQ(app.secure.entries().value("kivo_lan_token"), "lan-1");
    // A blank token removes the entry, so loading gives no value rather than an empty text.
    await(saveLanToken(app.secure, "   "));
    EXPECT_FALSE(await(loadLanToken(app.secure)));
}

TEST(ServerAddress, UseCloudForgetsAddressAndToken)
{
    TestApp app(kDefault);
    app.prefs->setString("kivo_api_base_url", "https://10.0.0.5:8443");
    await(saveLanToken(app.secure, "lan-1"));
    app.restart();
    int changes = 0;
    // Connected after the restart, so the count covers useCloud() alone: forgetting both the
    // address and the token must signal once.
    QObject::connect(&app.state->apiBaseUrlProvider, &ApiBaseUrlController::changed, [&] { ++changes; });
    await(app.state->apiBaseUrlProvider.useCloud());
    EXPECT_EQ(app.state->apiBaseUrlProvider.url(), kDefault);
    EXPECT_FALSE(app.prefs->contains("kivo_api_base_url"));
    EXPECT_FALSE(app.secure.entries().contains("kivo_lan_token"));
    EXPECT_EQ(changes, 1);
}
