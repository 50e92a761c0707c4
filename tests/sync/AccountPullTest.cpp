// The account pull and the account sync around it.

#include "SyncTestSupport.h"

#include "core/Preferences.h"
#include "sync/OfflineStores.h"

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kSettings = QStringLiteral("/api/v1/business/settings");
const QString kProfile = QStringLiteral("/api/v1/business/profile");
const QString kProducts = QStringLiteral("/api/v1/products");

// Each request as "METHOD path?query send/receive" (time-outs in seconds).
QStringList requestLines(const FakeTransport &http)
{
    // The lines keep the order in which the requests were sent, so comparing whole lists checks
    // the sequence as well as the content.
    QStringList out;
    for (const auto &request : http.requests()) {
        QStringList pairs;
        for (const auto &[name, value] : requestQuery(request))
            pairs << name + "=" + value;
        QString line = QString::fromLatin1(request.method) + " " + requestPath(request);
        if (!pairs.isEmpty())
            line += "?" + pairs.join("&");
        // Whole seconds by integer division: 12000 ms to send and 20000 ms to receive give "
        // 12/20".
        line += QStringLiteral(" %1/%2").arg(request.sendTimeoutMs / 1000).arg(request.receiveTimeoutMs / 1000);
        out << line;
    }
    return out;
}

void answerProfile(TestApp &app, const QString &type)
{
    app.http->on("GET", kProfile, FakeAnswer::json(200, QJsonObject{{"id", "b1"}, {"name", "Duka"}, {"business_type", type}}));
}

QJsonObject product(const QString &id, const QString &name) { return QJsonObject{{"id", id}, {"name", name}}; }

QStringList catalogueIds(TestApp &app, const QString &businessId)
{
    QStringList ids;
    for (const auto &p : OfflineProductCatalog::load(*app.state, businessId))
        ids << jsonText(p, "id");
    return ids;
}

} // namespace

TEST(AccountPull, AsksForWhatTheBusinessFamilyWorksWithOffline)
{
    // The profile is read twice, and the two reads differ in their time-outs (10/10, then 12/12).
    // That difference keeps both lines when duplicates are removed below.
    const QStringList common{
        "GET /api/v1/business/settings 15/15",
        "GET /api/v1/business/profile 10/10",
        "GET /api/v1/categories 10/10",
        "GET /api/v1/units 10/10",
        "GET /api/v1/business/profile 12/12",
    };
    const QStringList shop{
        "GET /api/v1/products?limit=500 12/20",
        "GET /api/v1/debts?status=open 20/20",
        "GET /api/v1/reports/dashboard 20/20",
    };
    // Contracts are asked for twice, once plain and once for the mode. The query makes them two
    // distinct lines, so both must appear.
    const auto accommodation = [](const QString &mode) {
        return QStringList{
            "GET /api/v1/accommodation/properties 10/10",
            "GET /api/v1/accommodation/units 10/10",
            "GET /api/v1/accommodation/contracts 10/10",
            "GET /api/v1/accommodation/contracts?mode=" + mode + " 10/10",
            "GET /api/v1/accommodation/payments 10/10",
            "GET /api/v1/accommodation/dashboard 10/10",
        };
    };
    struct Case {
        const char *name;
        std::optional<QString> type; // none: the profile cannot be reached and nothing is cached
        QStringList then;
    };
    // The expected tail depends on the business type. Microfinance replaces the shop requests with
    // its own, while hotels and rental properties add theirs after the shop's. An unknown type
    // falls back to the shop list, and " Hotel " shows that case and surrounding spaces do not
    // matter.
    const std::vector<Case> cases{
        {"shop", QString("retail_shop"), shop},
        {"no profile at all", std::nullopt, shop},
        {"microfinance",
         QString("microfinance"),
         {
             "GET /api/v1/finance/borrowers 10/10",
             "GET /api/v1/finance/loans 10/10",
             "GET /api/v1/finance/entries 10/10",
             "GET /api/v1/finance/microfinance/dashboard?period=month 10/10",
             "GET /api/v1/finance/microfinance/dashboard?period=year 10/10",
             "GET /api/v1/finance/microfinance/dashboard?period=all 10/10",
         }},
        {"hotel, written loosely", QString(" Hotel "), shop + accommodation("hotel")},
        {"rental property", QString("rental_property"), shop + accommodation("rental")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        if (c.type)
            answerProfile(app, *c.type);
        else
            app.http->on("GET", kProfile, FakeAnswer::fail(FakeFailure::refused));
        // Settings answer live in every case, which is enough for the pull to return true even
        // where the profile cannot be reached.
        app.http->on("GET", kSettings, FakeAnswer::json(200, QJsonObject{{"currency_code", "TZS"}}));

        EXPECT_TRUE(await(pullAccountDataForOffline(*app.state)));
        QStringList lines = requestLines(*app.http);
        lines.removeDuplicates(); // a refused read is tried twice by the transport
        // Removing duplicates keeps the first occurrence of a line, so the order checked here is
        // that of the first attempts.
        EXPECT_EQ(lines, common + c.then);
    }
}

TEST(AccountPull, KeepsCurrencyAndCatalogueOfTheBusiness)
{
    TestApp app;
    signInTo(app, "b1");
    // The catalogue starts with a product the server does not list. Were the answer merged into
    // the stored products instead of replacing them, p0 would still be there after the first pull.
    OfflineProductCatalog::save(*app.state, "b1", {product("p0", "Old stock")});
    answerProfile(app, "retail_shop");
    // The code is cleaned before it is used: " kes " becomes "KES", both in the provider and in
    // the preferences.
    app.http->on("GET", kSettings, FakeAnswer::json(200, QJsonObject{{"currency_code", " kes "}}));
    // One answer for each of the two pulls below: first two products, then an empty list.
    app.http->onSequence("GET", kProducts,
                         {FakeAnswer::json(200, QJsonArray{product("p1", "Sugar"), product("p2", "Salt")}), FakeAnswer::json(200, QJsonArray{})});

    EXPECT_TRUE(await(pullAccountDataForOffline(*app.state)));
    EXPECT_EQ(app.state->currencyProvider.code(), "KES");
    // The currency is stored under a key that carries the business id, so another business on the
    // same device has its own entry.
    EXPECT_EQ(app.prefs->getString("currency_business_b1"), std::optional<QString>("KES"));
    // The server's full list is the catalogue now.
    EXPECT_EQ(catalogueIds(app, "b1"), (QStringList{"p1", "p2"}));

    // An empty product answer keeps what is stored, and still counts.
    EXPECT_TRUE(await(pullAccountDataForOffline(*app.state)));
    EXPECT_EQ(catalogueIds(app, "b1"), (QStringList{"p1", "p2"}));
}

TEST(AccountPull, CountsOnlyLiveAnswersOfSettingsOrProducts)
{
    struct Case {
        const char *name;
        FakeAnswer settings;
        FakeAnswer products;
        bool pulled;
    };
    const auto down = FakeAnswer::json(500, QJsonObject{{"detail", "down"}});
    // One live answer of the two is enough, and it may be empty: {} for settings and [] for
    // products both count. A product answer of status 200 that is an object does not count, even
    // with a list inside it, so with settings down that pull returns false.
    const std::vector<Case> cases{
        {"both answered", FakeAnswer::json(200, QJsonObject{}), FakeAnswer::json(200, QJsonArray{}), true},
        {"settings only", FakeAnswer::json(200, QJsonObject{}), down, true},
        {"products only", down, FakeAnswer::json(200, QJsonArray{product("p1", "Sugar")}), true},
        {"products not a list", down, FakeAnswer::json(200, QJsonObject{{"items", QJsonArray{}}}), false},
        {"neither", down, down, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        // The profile has to answer in each case, because a refusal from the server there would
        // throw before the products were asked for.
        answerProfile(app, "retail_shop");
        app.http->on("GET", kSettings, c.settings);
        app.http->on("GET", kProducts, c.products);
        EXPECT_EQ(await(pullAccountDataForOffline(*app.state)), c.pulled);
    }
}

TEST(AccountPull, CachedCopiesServedOfflineDoNotCountAsSynced)
{
    TestApp app;
    signInTo(app, "b1");
    answerProfile(app, "retail_shop");
    app.http->on("GET", kSettings, FakeAnswer::json(200, QJsonObject{{"currency_code", "TZS"}}));
    app.http->on("GET", kProducts, FakeAnswer::json(200, QJsonArray{product("p1", "Sugar")}));
    // This live pull fills the cache and sets the sync time that the offline pull is measured
    // against; without it the second half would prove nothing.
    ASSERT_TRUE(await(pullAccountDataForOffline(*app.state)));
    // Pending events are delivered before the provider is read, here and after the second pull.
    processEvents();
    const auto syncedAt = app.state->lastSyncedAtProvider.get();
    ASSERT_TRUE(syncedAt.has_value());

    // The server cannot be reached: the client answers from its cache.
    app.clock.advance(60'000);
    app.http->clearAnswers();
    for (const QString &path : {kSettings, kProfile, kProducts})
        app.http->on("GET", path, FakeAnswer::fail(FakeFailure::refused));
    // The pull does not throw here, since cached copies stand in for the answers, but it returns
    // false because none of them came from the server.
    EXPECT_FALSE(await(pullAccountDataForOffline(*app.state)));
    processEvents();
    EXPECT_EQ(app.state->lastSyncedAtProvider.get(), syncedAt);
    // Serving from the cache leaves the stored catalogue as it was.
    EXPECT_EQ(catalogueIds(app, "b1"), QStringList{"p1"});
}

TEST(AccountPull, ProfileRefusedByTheServerEndsThePull)
{
    TestApp app;
    signInTo(app, "b1");
    app.http->on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
    // A 403 is an answer from the server, unlike a refused connection. It makes the pull throw
    // instead of going on with the shop requests as it does for an unreachable profile.
    app.http->on("GET", kProfile, FakeAnswer::json(403, QJsonObject{{"detail", "Forbidden"}}));

    EXPECT_THROW(await(pullAccountDataForOffline(*app.state)), ApiError);
    // The products come after the profile in the pull, so a request for them would mean that the
    // refusal had been ignored.
    EXPECT_TRUE(app.http->requestsTo("GET", kProducts).empty());

    // The account sync swallows it: the catalogue is still not asked for
    // and nothing counts as synced.
    EXPECT_NO_THROW(await(syncAccountOnline(*app.state)));
    EXPECT_TRUE(app.http->requestsTo("GET", kProducts).empty());
    // Settings were answered with 200, yet a pull that ends in a refusal records no sync time.
    EXPECT_FALSE(app.state->lastSyncedAtProvider.get().has_value());
}

TEST(AccountSync, PushesFirstAndPullsOnlyAfterASuccessfulPush)
{
    struct Case {
        const char *name;
        FakeAnswer health;
        bool pulls;
    };
    const std::vector<Case> cases{
        {"push succeeds", healthAccepting(), true},
        {"push fails", FakeAnswer::json(500, QJsonObject{{"detail", "down"}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        // The push needs a queued operation to have something to send. The returned id goes into
        // the server's answer below, which ties the "applied" result to this operation.
        const QString op = app.state->database().enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        app.http->on("GET", kHealthPath, c.health);
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));
        answerProfile(app, "retail_shop");
        app.http->on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));

        await(syncAccountOnline(*app.state));
        // Paths are listed in sending order, so positions in the list show what came first.
        const QStringList paths = requestPaths(*app.http);
        ASSERT_FALSE(paths.isEmpty());
        // The health check opens the run in both cases; when it fails with 500, the run stops
        // before any pull request.
        EXPECT_EQ(paths.front(), kHealthPath);
        EXPECT_EQ(paths.contains(kSettings), c.pulls);
        if (c.pulls) {
            EXPECT_LT(paths.indexOf(kPushPath), paths.indexOf(kSettings));
        }
    }
}

// A run that the server refuses ends without a word to its caller, but never
// without a word to the user: the sync badge keeps the server's reason. No
// connection is told as an unreachable server instead, and a run that went
// through leaves no reason behind.
TEST(AccountSync, ARefusedRunLeavesTheServersReasonForTheSyncBadge)
{
    struct Case {
        const char *name;
        FakeAnswer health;
        FakeAnswer profile;
        std::optional<QString> reason;
        bool reachable;
    };
    const FakeAnswer profileOk = FakeAnswer::json(200, QJsonObject{{"id", "b1"}, {"business_type", "retail_shop"}});
    // The reason is the "detail" text of the refusing answer, whether the push's health check or
    // the pull's profile read was refused. With a refused connection there is no such text, so the
    // reason stays empty and the server is marked unreachable instead.
    const std::vector<Case> cases{
        {"push refused", FakeAnswer::json(500, QJsonObject{{"detail", "Sync is paused for maintenance"}}), profileOk,
         QString("Sync is paused for maintenance"), true},
        {"pull refused", healthAccepting(), FakeAnswer::json(403, QJsonObject{{"detail", "This business is suspended"}}),
         QString("This business is suspended"), true},
        {"no connection", FakeAnswer::fail(FakeFailure::refused), profileOk, std::nullopt, false},
        {"all answered", healthAccepting(), profileOk, std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        signInTo(app, "b1");
        const QString op = app.state->database().enqueue("create", "b1", "exp-1", "expense", QJsonObject{{"amount", 10}}, 2);
        app.http->on("GET", kHealthPath, c.health);
        app.http->on("POST", kPushPath, pushAnswer(QJsonArray{result(op, "applied")}));
        app.http->on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
        app.http->on("GET", kProfile, c.profile);

        EXPECT_NO_THROW(await(syncAccountOnline(*app.state)));
        // Despite its name, this provider also holds the reason of a refused pull, as the second
        // case shows.
        EXPECT_EQ(app.state->lastPushFailureProvider.get(), c.reason);
        // Statuses 500 and 403 still count as reachable, because the server did answer.
        EXPECT_EQ(app.state->serverReachableProvider.get(), c.reachable);
    }
}
