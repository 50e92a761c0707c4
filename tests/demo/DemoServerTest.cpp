// The demo server against the real client: sign-in, profile, shell and sync
// over libcurl on the loopback address the application is built against.

#include "core/AppState.h"
#include "database/AppDatabase.h"
#include "features/shell/AppShell.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"
#include "net/ApiError.h"
#include "net/CurlTransport.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DrainingTransport.h"
#include "support/Loopback.h"
#include "support/ManualClock.h"
#include "support/TestApp.h"
#include "sync/BackgroundSync.h"
#include "sync/BusinessProfileLoader.h"
#include "sync/OfflineKit.h"
#include "sync/SyncService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace kivo;
using namespace kivo::test;

namespace {

// The tests run the application against a demo server in the same process and compare what the
// client ends up holding with what the server answers, records or logs. Apart from the port test,
// they build a DemoFixture and sign in first, because the later reads, pushes and shell pages work
// under that session. Server hooks have an order to keep: recording and the request log are
// switched on before the requests they must show, and a lost answer is arranged just before the
// request it should hit. Exact lists and counts of businesses rely on a server whose data starts
// fresh with its fixture.
const QString kOwner = QString::fromLatin1(kDemoOwnerLogin.identifier);
const QString kOwnerPassword = QString::fromLatin1(kDemoOwnerLogin.password);
const QString kStaff = QString::fromLatin1(kDemoStaffLogin.identifier);
const QString kStaffPassword = QString::fromLatin1(kDemoStaffLogin.password);
const QString kShopId = QString::fromLatin1(kDemoBusinessId);

// A demo server on 127.0.0.1 at a free port and an application built against
// it, talking to it through libcurl.
struct DemoFixture {
    // Member order matters: the app is constructed from the server's address, so the server has to
    // exist first. Destruction runs in reverse, so the server also outlasts the app and is still
    // there while the destructor body drains the transport.
    DemoApiServer server;
    // Held here as well as by the app, so that the destructor can still reach it to drain.
    std::shared_ptr<DrainingTransport> live = std::make_shared<DrainingTransport>(makeCurlTransport());
    TestApp app;

    // The transport is set in the constructor body, before a test can make its first request, so
    // the traffic of the tests passes through the one that gets drained.
    DemoFixture() : app(demoUrl(server)) { app.transport = live; }
    // What a test's pages asked for and have not had back yet ends before the
    // application goes (an answer would resume them inside the next test).
    ~DemoFixture() { live->drain(); }

    // Static and handed the server, because it runs in the initializer of app, when the fixture is
    // not yet complete. It also means the proxy exceptions are in the environment before the
    // application is constructed. They stay set for the rest of the process.
    static QString demoUrl(const DemoApiServer &server)
    {
        // Loopback traffic never goes through a proxy of the environment.
        qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
        // Both spellings are set, since which of the two is looked up depends on the reader.
        qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
        return server.url();
    }

    AppState &state() { return *app.state; }

    // Signs in through the sign-in flow of the screen; gives its error line.
    QString signIn(const QString &identifier, const QString &password)
    {
        // The flow is local and must live until login has finished, because its error line is read
        // only afterwards. An empty result means no error; comparing it with QString() works for
        // null and empty alike, as Qt treats the two as equal.
        SignInFlow flow(state(), deviceSignInServices(state()));
        await(flow.login(identifier, password));
        return flow.errorText();
    }

    QJsonValue get(const QString &path)
    {
        return await(state().api().get(path)).data;
    }

    QStringList businessNames()
    {
        // Keeps the order of the server's rows, which the exact list comparisons depend on. If the
        // answer lacks the "businesses" array, the chained value() calls yield an empty array, so
        // a test sees an empty list and not a crash.
        QStringList names;
        for (const QJsonValue &row : get("/api/v1/businesses").toObject().value("businesses").toArray())
            names << row.toObject().value("name").toString();
        return names;
    }
};

// The operation ids of every push the server received, one list per push.
std::vector<QStringList> pushedOperationIds(const DemoApiServer &server)
{
    std::vector<QStringList> out;
    // Gives results for requests the server has recorded, so the tests that use this call
    // setRecording(true) before pushing.
    for (const auto &push : server.receivedTo("POST", "/api/v1/sync/push")) {
        QStringList ids;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(push.body)).object();
        for (const QJsonValue &op : body.value("operations").toArray())
            ids << op.toObject().value("operation_id").toString();
        // A push without readable operations still adds an empty list, so the size of the result
        // stays the number of pushes.
        out.push_back(ids);
    }
    return out;
}

// Reads the menus as they are at the moment of the call; the tests therefore wait for the shell's
// profile and businesses before using it.
QStringList labelsOf(const AppShell &shell)
{
    QStringList labels;
    for (const NavDestination &menu : shell.visibleMenus())
        labels << menu.label;
    return labels;
}

} // namespace

TEST(DemoServer, ListensOnlyWhereAsked)
{
    DemoApiServer server;
    ASSERT_TRUE(server.isListening());
    EXPECT_TRUE(server.url().startsWith("http://127.0.0.1:"));
    // A second server on a port already taken does not share it.
    DemoApiServer second("127.0.0.1", server.port());
    // The first server is still in scope and holding the port here, which is what makes the second
    // one fail to listen.
    EXPECT_FALSE(second.isListening());
}

TEST(DemoServer, OwnerSignsInToTheDemoShopWithItsProfile)
{
    DemoFixture f;
    // The spaces around the identifier must not matter; the password is passed exactly as it is.
    EXPECT_EQ(f.signIn("  " + kOwner + " ", kOwnerPassword), QString());

    const auto &session = f.state().sessionProvider.state();
    // Fatal on purpose of what follows: the next lines dereference the optional.
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->businessId, kShopId);
    EXPECT_EQ(session->userId, QString::fromLatin1(kDemoOwnerUserId));
    EXPECT_FALSE(session->token.isEmpty());
    // The follow-up of the sign-in took the shop's currency from its settings.
    EXPECT_EQ(f.state().currencyProvider.code(), "TZS");

    const QJsonObject profile = await(loadBusinessProfileFresh(f.state()));
    EXPECT_EQ(profile.value("id").toString(), kShopId);
    EXPECT_EQ(profile.value("name").toString(), QString::fromLatin1(kDemoBusinessName));
    EXPECT_EQ(profile.value("business_type").toString(), "retail_shop");
    EXPECT_EQ(profile.value("role").toString(), "owner");
    // The owner's permissions are the single wildcard "*", where a staff profile lists its
    // permissions by name.
    EXPECT_EQ(profile.value("permissions").toArray(), QJsonArray{"*"});

    EXPECT_EQ(f.businessNames(), (QStringList{QString::fromLatin1(kDemoBusinessName), "Demo Nyumba", "Demo Lake Hotel", "Demo Akiba", "Demo Mikopo", "Demo Bar", "Demo Salon", "Demo Coaches", "Demo Shamba", "Demo Car Wash", "Demo Kinyozi", "Demo Kanisa"}));
    const QJsonArray products = f.get("/api/v1/products").toArray();
    // Without this check an empty list would pass, since the loop below would have nothing to
    // test.
    ASSERT_FALSE(products.isEmpty());
    for (const QJsonValue &product : products) {
        EXPECT_FALSE(product.toObject().value("id").toString().isEmpty());
        EXPECT_FALSE(product.toObject().value("name").toString().isEmpty());
    }
}

TEST(DemoServer, SignInChecksTheAccountAndPassword)
{
    struct Case {
        const char *name;
        QString identifier;
        QString password;
        QString userId; // empty: refused
    };
    const Case cases[] = {
        {"staff by e-mail, any letter case", "Staff@Demo.TEST", kStaffPassword, QString::fromLatin1(kDemoStaffUserId)},
        {"staff by local phone (retried with the country code)", "0712 000 002", kStaffPassword,
         QString::fromLatin1(kDemoStaffUserId)},
        {"owner by international phone", "+255 712 000 001", kOwnerPassword, QString::fromLatin1(kDemoOwnerUserId)},
        {"owner with the staff password", kOwner, kStaffPassword, {}},
        {"owner with the password in another case", kOwner, kOwnerPassword.toUpper(), {}},
        {"unknown account", "nobody@demo.test", kOwnerPassword, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and application for each case, so a session left by an accepted sign-in
        // cannot make a later refusal look like a success.
        DemoFixture f;
        const QString error = f.signIn(c.identifier, c.password);
        const auto &session = f.state().sessionProvider.state();
        if (c.userId.isEmpty()) {
            EXPECT_FALSE(session.has_value());
            EXPECT_FALSE(error.isEmpty());
        } else {
            EXPECT_EQ(error, QString());
            // A failure here leaves the whole test, so the remaining cases do not run.
            ASSERT_TRUE(session.has_value());
            EXPECT_EQ(session->userId, c.userId);
            EXPECT_EQ(session->businessId, kShopId);
        }
    }
}

TEST(DemoServer, StaffGetsTheCashierPermissionsAndMenus)
{
    DemoFixture f;
    ASSERT_EQ(f.signIn(kStaff, kStaffPassword), QString());

    const QJsonObject profile = await(loadBusinessProfileFresh(f.state()));
    EXPECT_EQ(profile.value("role").toString(), "staff");
    QStringList permissions;
    for (const QJsonValue &p : profile.value("permissions").toArray())
        permissions << p.toString();
    // Joining the list checks content, order and number of the permissions in one comparison.
    EXPECT_EQ(permissions.join(", ").toStdString(), "dashboard, sales, my_sales");

    // The shell built on the demo server shows the cashier's menus only.
    QWidget window;
    new QVBoxLayout(&window);
    // Adding the shell to the layout makes the window its parent, although it lives on the stack.
    // It must be declared after the window, so that it is destroyed first and detaches itself;
    // otherwise the window would delete a stack object. The fixture comes before both because the
    // shell uses its state.
    AppShell shell(f.state());
    window.layout()->addWidget(&shell);
    window.show();
    // The profile and the business rows arrive after the shell is constructed, and the role, title
    // and menus checked below depend on them.
    ASSERT_TRUE(waitUntil([&] { return shell.activeProfile().has_value() && !shell.businessRows().isEmpty(); }));
    EXPECT_EQ(shell.role(), "staff");
    EXPECT_EQ(shell.titleText(), QString::fromLatin1(kDemoBusinessName));
    const QStringList labels = labelsOf(shell);
    EXPECT_TRUE(labels.contains("Sell")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("My sales")) << labels.join(", ").toStdString();
    for (const char *ownerMenu : {"Setup", "Users", "Revaz", "Purchases", "Expenses"})
        EXPECT_FALSE(labels.contains(ownerMenu)) << ownerMenu;
    // The selected index counts within the visible menus, so it is resolved against that list and
    // not a full set of menus.
    EXPECT_EQ(shell.visibleMenus().at(shell.selectedIndex()).label.toStdString(), "Sell");
}

TEST(DemoServer, OwnerShellShowsTheOwnerMenus)
{
    DemoFixture f;
    ASSERT_EQ(f.signIn(kOwner, kOwnerPassword), QString());
    QWidget window;
    new QVBoxLayout(&window);
    // Declared after the window for the same reason as in the cashier's test: the stack object has
    // to go before its parent.
    AppShell shell(f.state());
    window.layout()->addWidget(&shell);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return shell.activeProfile().has_value() && !shell.businessRows().isEmpty(); }));
    EXPECT_EQ(shell.role(), "owner");
    const QStringList labels = labelsOf(shell);
    // Tests presence only, so further menus do not make this fail.
    for (const char *menu : {"Dashboard", "Sell", "Products", "Setup", "More"})
        EXPECT_TRUE(labels.contains(menu)) << menu;
}

TEST(DemoServer, PushedBusinessIsAppliedOnceAndListed)
{
    DemoFixture f;
    ASSERT_EQ(f.signIn(kOwner, kOwnerPassword), QString());
    AppDatabase &db = f.state().database();
    const QJsonObject payload{{"name", "Demo Kiosk"}, {"business_type", "kiosk_convenience"}, {"currency", "TZS"},
                              {"country_code", "TZ"}, {"language_code", "en"}};
    // This queues the business locally and sends nothing yet. The returned id is what the repeated
    // operation below has to carry to count as the same one.
    const QString operationId = db.enqueue("create", kShopId, "offline_business_1", "business", payload, 2);

    // The result is the number of operations that went through, here the one business.
    EXPECT_EQ(await(f.state().sync().pushPending()), 1);
    EXPECT_EQ(f.businessNames(), (QStringList{QString::fromLatin1(kDemoBusinessName), "Demo Nyumba", "Demo Lake Hotel", "Demo Akiba", "Demo Mikopo", "Demo Bar", "Demo Salon", "Demo Coaches", "Demo Shamba", "Demo Car Wash", "Demo Kinyozi", "Demo Kanisa", "Demo Kiosk"}));

    // A device that missed the answer sends the same operation again.
    QJsonObject operation{{"operation_id", operationId}, {"entity_type", "business"}, {"entity_id", "offline_business_1"},
                          {"action", "create"}, {"base_version", 2}, {"payload", payload}};
    // Built by hand and posted directly, because the queue has already settled this operation and
    // would not send it again.
    const QJsonObject again{{"device_id", "d1"}, {"operations", QJsonArray{operation}}};
    const ApiBody body(again);
    const QJsonObject answer = await(f.state().api().post("/api/v1/sync/push", body)).data.toObject();
    const QJsonObject result = answer.value("results").toArray().at(0).toObject();
    EXPECT_EQ(result.value("operation_id").toString(), operationId);
    // The repeat is answered "applied" like the first time, so a device that missed the first
    // answer can settle its row.
    EXPECT_EQ(result.value("status").toString(), "applied");
    // Twelve businesses at the start plus the kiosk make 13; applying the repeat as a new create
    // would give 14.
    EXPECT_EQ(f.businessNames().size(), 13);
}

TEST(DemoServer, TheRequestLogNamesEachPushedOperationWithItsAnswer)
{
    DemoFixture f;
    ASSERT_EQ(f.signIn(kOwner, kOwnerPassword), QString());
    // The callback appends and the test reads under the same lock, so the log does not depend on
    // which thread the server writes it from.
    std::vector<std::string> log;
    std::mutex logLock;
    // Installed after the sign-in, so the log starts with what follows it. The health request
    // expected at the end must therefore come later than the sign-in.
    f.server.setRequestLog([&](const std::string &line) {
        std::lock_guard<std::mutex> lock(logLock);
        log.push_back(line);
    });
    AppDatabase &db = f.state().database();
    const QJsonObject expense{{"category", "Transport"}, {"amount", 1500}, {"description", "fare"}};
    const QString applied = db.enqueue("create", kShopId, "offline_expense_1", "expense", expense, 0);
    // An operation the server cannot take (no applier for the kind) is named too.
    const QString refused = db.enqueue("create", kShopId, "offline_x_1", "no_such_kind", QJsonObject{}, 0);
    await(f.state().sync().pushPendingRun());

    std::lock_guard<std::mutex> lock(logLock);
    std::vector<std::string> pushes;
    // rfind with position 0 can match only at the start of the line, so it serves as a "starts
    // with" test.
    for (const std::string &line : log)
        if (line.rfind("POST /api/v1/sync/push ", 0) == 0)
            pushes.push_back(line);
    // Both queued operations must travel in a single push, so one log line has to name the two of
    // them.
    ASSERT_EQ(pushes.size(), 1u);
    const std::string &line = pushes.front();
    // The request answers 200 although one of its operations is refused: the outcome is given per
    // operation, not by the HTTP status.
    EXPECT_EQ(line.rfind("POST /api/v1/sync/push 200 business=" + kShopId.toStdString() + " ops=", 0), 0u) << line;
    EXPECT_NE(line.find("expense/create:" + applied.toStdString() + "=applied"), std::string::npos) << line;
    // Stops at the equals sign, so the wording of the refusal is left open.
    EXPECT_NE(line.find("no_such_kind/create:" + refused.toStdString() + "="), std::string::npos) << line;
    // A read stays one plain line: method, path and status.
    EXPECT_NE(std::find(log.begin(), log.end(), "GET /health 200"), log.end());
}

TEST(DemoServer, SettingsSavedByTheOwnerAreKeptAndStaffCannotChangeThem)
{
    DemoFixture owner;
    ASSERT_EQ(owner.signIn(kOwner, kOwnerPassword), QString());
    // The whole settings object is read, changed in two fields and put back, so the other settings
    // return with the values they had.
    QJsonObject settings = owner.get("/api/v1/business/settings").toObject();
    settings.insert("currency_code", "kes");
    settings.insert("timezone", "Africa/Nairobi");
    const ApiBody saved(settings);
    await(owner.state().api().put("/api/v1/business/settings", saved));

    const QJsonObject reread = owner.get("/api/v1/business/settings").toObject();
    // Sent as "kes" and read back as "KES": the server stores the code in capitals.
    EXPECT_EQ(reread.value("currency_code").toString(), "KES");
    EXPECT_EQ(reread.value("timezone").toString(), "Africa/Nairobi");
    const QJsonArray rows = owner.get("/api/v1/businesses").toObject().value("businesses").toArray();
    ASSERT_EQ(rows.size(), 12);
    // The demo shop is the first row and takes its listed currency from the saved settings. The
    // second business keeps TZS, which shows that the change stays within one business.
    EXPECT_EQ(rows.at(0).toObject().value("currency").toString(), "KES");
    EXPECT_EQ(rows.at(1).toObject().value("currency").toString(), "TZS");

    // The cashier signs in to the same server.
    TestApp staffApp(owner.server.url());
    // A bare application and not a second DemoFixture, which would start a server of its own
    // without the owner's saved settings.
    staffApp.transport = makeCurlTransport();
    SignInFlow flow(*staffApp.state, deviceSignInServices(*staffApp.state));
    await(flow.login(kStaff, kStaffPassword));
    ASSERT_TRUE(staffApp.state->sessionProvider.state().has_value());
    const QJsonObject change{{"currency_code", "USD"}};
    const ApiBody refused(change);
    // Stays empty if the write goes through without an exception, so the comparison with 403 fails
    // in that case too.
    std::optional<int> status;
    try {
        await(staffApp.state->api().put("/api/v1/business/settings", refused));
    } catch (const ApiError &e) {
        status = e.status;
    }
    EXPECT_EQ(status, std::optional<int>(403));
    // The status alone would not prove that nothing was saved, so the owner reads the currency
    // again: still KES, not USD.
    EXPECT_EQ(owner.get("/api/v1/business/settings").toObject().value("currency_code").toString(), "KES");
}

TEST(DemoServer, CreateWhoseAnswerWasLostIsAppliedOnceWhenPushed)
{
    DemoFixture f;
    ASSERT_EQ(f.signIn(kOwner, kOwnerPassword), QString());
    f.server.setRecording(true);
    // The server saves the product, then the connection drops before its answer.
    f.server.cutNextAnswer("POST", "/api/v1/products");

    const QJsonObject tea{{"id", "p_tea"}, {"name", "Tea leaves 250 g"}, {"selling_price", 2500}};
    // The same row serves as the request's payload and as the local copy, which stands in for the
    // product until a push confirms it.
    OfflineMutation m;
    m.action = "create";
    m.entityId = "p_tea";
    m.entityType = "product";
    m.cachedListPath = "/api/v1/products";
    m.localKind = "product";
    m.localRow = tea;
    m.method = "POST";
    m.path = "/api/v1/products";
    m.payload = tea;
    const WriteOutcome saved = await(f.state().writes().run(confirmedWriteOf(m)));
    EXPECT_TRUE(saved.kept());
    // The connection broke after the request was sent, so the client cannot tell whether it was
    // carried out. The write is kept in the queue and marked as uncertain.
    EXPECT_TRUE(saved.mayHaveReachedServer);

    const auto posts = f.server.receivedTo("POST", "/api/v1/products");
    ASSERT_EQ(posts.size(), 1u);
    const QString key = QString::fromStdString(posts[0].header("Idempotency-Key"));
    // The direct POST carries the later queue row's operation id as its idempotency key. This
    // shared id lets the server recognise the pushed create as the one it has already saved.
    EXPECT_EQ(key, saved.operationId);
    AppDatabase &db = f.state().database();
    const auto queued = db.syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].operationId, key);
    EXPECT_TRUE(queued[0].error.value_or("").startsWith("may have reached the server: ")) << queued[0].error.value_or("").toStdString();
    EXPECT_EQ(db.localRecordsFor(kShopId, "product").size(), 1);

    EXPECT_EQ(await(f.state().sync().pushPending()), 1);
    // One push holding one operation, under the key of the original POST.
    EXPECT_EQ(pushedOperationIds(f.server), (std::vector<QStringList>{{key}}));
    // A settled row stays in the queue with the status "applied", while its local copy is removed.
    EXPECT_EQ(db.syncQueue.select()[0].status, "applied");
    EXPECT_TRUE(db.localRecordsFor(kShopId, "product").isEmpty());
    // Counts matches instead of looking for one, because a second tea is exactly what a repeated
    // create would leave.
    int teas = 0;
    for (const QJsonValue &product : f.get("/api/v1/products").toArray())
        teas += product.toObject().value("id").toString() == "p_tea" ? 1 : 0;
    EXPECT_EQ(teas, 1);
}

TEST(DemoServer, PushWhoseAnswerWasLostIsSentAgainWithTheSameIds)
{
    DemoFixture f;
    ASSERT_EQ(f.signIn(kOwner, kOwnerPassword), QString());
    f.server.setRecording(true);
    const QJsonObject kiosk{{"name", "Demo Kiosk"}, {"business_type", "kiosk_convenience"}, {"currency", "TZS"}};
    const QJsonObject tea{{"name", "Tea leaves 250 g"}, {"selling_price", 2500}};
    // Each call adds a queue row and a local record, which is why two of each are expected before
    // the push succeeds.
    enqueueOfflineMutation(f.state(), "create", "offline_business_1", "business", kiosk, QString("business"), kiosk);
    enqueueOfflineMutation(f.state(), "create", "p_tea", "product", tea, QString("product"), tea);

    // The server applies both, then its answer is lost.
    f.server.cutNextAnswer("POST", "/api/v1/sync/push");
    // The lost answer reaches the caller as an ApiError, even though the server has applied both
    // operations.
    EXPECT_THROW(await(f.state().sync().pushPending()), ApiError);
    AppDatabase &db = f.state().database();
    // The rows must stay pending, or the next push would leave them out and the client would never
    // learn the outcome.
    for (const auto &row : db.syncQueue.select())
        EXPECT_EQ(row.status, "pending");
    EXPECT_EQ(db.localRecords.select().size(), 2u);

    EXPECT_EQ(await(f.state().sync().pushPending()), 2);
    const auto pushes = pushedOperationIds(f.server);
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].size(), 2);
    // Same ids in the same order. New ids on the second attempt would make the server see two
    // further creates.
    EXPECT_EQ(pushes[1], pushes[0]);
    EXPECT_TRUE(db.localRecords.select().empty());
    EXPECT_EQ(f.businessNames(), (QStringList{QString::fromLatin1(kDemoBusinessName), "Demo Nyumba", "Demo Lake Hotel", "Demo Akiba", "Demo Mikopo", "Demo Bar", "Demo Salon", "Demo Coaches", "Demo Shamba", "Demo Car Wash", "Demo Kinyozi", "Demo Kanisa", "Demo Kiosk"}));
    // Matched by name, since this payload, unlike the one in the test before, carries no id of its
    // own.
    int teas = 0;
    for (const QJsonValue &product : f.get("/api/v1/products").toArray())
        teas += product.toObject().value("name").toString() == "Tea leaves 250 g" ? 1 : 0;
    EXPECT_EQ(teas, 1);
}
