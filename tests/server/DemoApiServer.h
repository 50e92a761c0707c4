#pragma once

#include "server/TestApiServer.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kivo::test {

namespace demo {
class DemoStore;
}

// A sign-in of the demo server's seeded accounts. These are fixtures for
// trying the application on one's own machine (the README lists them); the
// server keeps only salted hashes of them.
struct DemoLogin {
    const char *identifier;
    const char *password;
};

// The owner of the demo shop (also reachable by phone "+255712000001").
inline constexpr DemoLogin kDemoOwnerLogin{"owner@demo.test", "owner-demo-1"};
// A cashier of the demo shop (also reachable by phone "+255712000002").
inline constexpr DemoLogin kDemoStaffLogin{"staff@demo.test", "staff-demo-1"};
inline constexpr const char *kDemoBusinessId = "b_demo_shop";
inline constexpr const char *kDemoBusinessName = "Demo Duka";
inline constexpr const char *kDemoOwnerUserId = "u_demo_owner";
inline constexpr const char *kDemoStaffUserId = "u_demo_staff";
// What the cashier may do in the demo shop.
inline constexpr const char *kDemoStaffPermissions[] = {"dashboard", "sales", "my_sales"};
// The demo bar of the same owner, where the cashier waits tables and a
// counter login serves the counter (also reachable by phone "+255712000003").
inline constexpr const char *kDemoBarId = "b_demo_bar";
inline constexpr const char *kDemoBarName = "Demo Bar";
inline constexpr DemoLogin kDemoCounterLogin{"counter@demo.test", "counter-demo-1"};
inline constexpr const char *kDemoCounterUserId = "u_demo_counter";
// The demo shop's co-owner (full control) and its manager, who signs in by phone.
inline constexpr DemoLogin kDemoCoOwnerLogin{"neema@demo.test", "coowner-demo-1"};
inline constexpr DemoLogin kDemoManagerLogin{"+255712000012", "manager-demo-1"};

// A stand-in API server for trying the client without a real one: a seeded
// retail shop with a few products, an owner and a cashier. It answers what
// sign-in, the business shell and the background sync ask, and keeps what
// the client writes (new accounts and businesses, settings, products, sync
// pushes) in memory until it stops. Listens on a loopback address only.
//
// A write is applied once: a request repeated under the same
// "Idempotency-Key" gets the first answer, and a pushed operation whose id
// was already applied (online under that key, or by an earlier push) is
// answered "applied" again; one held for the owner's approval is answered
// "pending_approval" until the owner approves it. Its areas (accounts, businesses, products, …)
// are one file each; server/DemoRouter.h says how to add one.
class DemoApiServer {
public:
    // Port 0 takes a free port; otherwise that port (isListening() tells
    // whether it could be bound).
    explicit DemoApiServer(std::string host = "127.0.0.1", int port = 0);
    // A server on a free loopback port whose clock stands at `now` (what it
    // seeds "today" and stamps on what it records) until setNow moves it;
    // without one the server runs on the real time.
    explicit DemoApiServer(const QDateTime &now);
    ~DemoApiServer();
    DemoApiServer(const DemoApiServer &) = delete;
    DemoApiServer &operator=(const DemoApiServer &) = delete;

    bool isListening() const { return m_server.port() > 0; }
    int port() const { return m_server.port(); }
    QString url() const { return m_server.url(); }

    // Receives one line per answered request ("GET /health 200"); set before
    // the first request. Called on the server's threads, one at a time.
    void setRequestLog(std::function<void(const std::string &)> log);

    // Releases the answers held back (holdWriteAnswers), then stops listening.
    void stop();

    // The server's time: the one it was given, or the real time.
    QDateTime now() const;
    // The time it was given (none when it runs on the real time).
    std::optional<QDateTime> fixedNow() const;
    // Moves a server given a time to another time.
    void setNow(const QDateTime &now);

    // For tests: the next request to method and path is handled as usual
    // (a write is applied), then its answer is lost: the connection closes
    // after the status line and headers. Several calls arm several requests.
    void cutNextAnswer(const std::string &method, const std::string &path);

    // For probes: the writes (requests other than GET) to paths starting with
    // pathPrefix are applied as usual, then their answer is held back holdMs
    // (a slow server); a negative holdMs holds it until releaseHeldAnswers()
    // or stop() (a server that takes the write and never answers). 0 answers
    // at once again. Answers already held keep waiting.
    void holdWriteAnswers(const std::string &pathPrefix, int holdMs);
    // Ends the answers held now (each is written out, to a connection that
    // may be gone) and holds no more.
    void releaseHeldAnswers();

    // For probes: runs `read` on the server's records under its lock.
    void withStore(const std::function<void(demo::DemoStore &)> &read);

    // For tests: keep the requests received from now on (off by default).
    void setRecording(bool on) { m_server.setRecording(on); }
    std::vector<TestApiServer::Received> received() const { return m_server.received(); }
    std::vector<TestApiServer::Received> receivedTo(const std::string &method, const std::string &path) const
    {
        return m_server.receivedTo(method, path);
    }

    struct State;

private:
    DemoApiServer(std::string host, int port, std::optional<QDateTime> now);

    std::unique_ptr<State> m_state;
    // Declared after the state: it stops before the state goes.
    TestApiServer m_server;
};

} // namespace kivo::test
