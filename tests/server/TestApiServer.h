#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kivo::test {

// A small HTTP API server on a loopback address and a random port, running on
// its own threads. Tests script answers per method and path and read back
// the requests it received.
//
//     TestApiServer server;                   // http://127.0.0.2:<port>
//     server.on("GET", "/api/v1/products", TestApiServer::Reply::json(200, R"([{"id":"p1"}])"));
//     ... server.received() ...
//
// A request without a scripted answer goes to the fallback handler when one
// is set; without one, or when it declines, it gets 404 {"detail":"Not Found"}.
//
// Like a server that de-duplicates writes, it answers a request other than
// GET that carries an "Idempotency-Key" it has already answered with a
// scripted 2xx reply with that same reply again, without taking the next
// scripted one. (A fallback handler keeps its own keys.)
class TestApiServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers;
        int delayMs = 0; // the answer is held back this long
        // The answer is lost: the connection closes after the status line
        // and headers, before the body (the client sees the connection drop
        // after its request went out).
        bool cut = false;

        static Reply json(int status, std::string body);
        static Reply text(int status, std::string body);
        Reply after(int ms) const;
        Reply cutOff() const;
    };

    struct Part {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string content;
    };

    struct Received {
        std::string method;
        std::string path;
        std::string query; // as sent, still encoded ("" when none)
        std::multimap<std::string, std::string> headers; // names in lower case
        std::string body;
        std::vector<Part> parts; // the fields and files of a multipart body, as the server parsed them

        std::string header(const std::string &name) const; // "" when absent
        bool hasHeader(const std::string &name) const;
    };

    // Answers a request that has no scripted reply; no answer declines it. Runs
    // on the server's threads, several at once.
    using Handler = std::function<std::optional<Reply>(const Received &)>;

    // Listens on host (a loopback address) at the port, or at a free port for
    // port 0. When the port cannot be bound, port() is 0 and nothing listens.
    explicit TestApiServer(std::string host = "127.0.0.2", int port = 0);
    ~TestApiServer();
    TestApiServer(const TestApiServer &) = delete;
    TestApiServer &operator=(const TestApiServer &) = delete;

    int port() const { return m_port; }
    // "http://<host>:<port>" (IPv6 hosts in brackets).
    QString url() const;

    // Every matching request gets this reply.
    void on(const std::string &method, const std::string &path, Reply reply);
    // Matching requests get these replies in turn; the last repeats.
    void onSequence(const std::string &method, const std::string &path, std::vector<Reply> replies);

    // Set before the first request arrives.
    void setFallback(Handler handler);
    // Whether requests are kept for received() (they are by default); a
    // long-running server turns it off.
    void setRecording(bool on);

    std::vector<Received> received() const;
    std::vector<Received> receivedTo(const std::string &method, const std::string &path) const;

    // Stops listening (also done by the destructor); held replies are released.
    void stop();

private:
    std::optional<Reply> next(const std::string &method, const std::string &path);
    std::optional<Reply> answeredUnder(const std::string &key) const;
    void remember(const std::string &key, Reply reply);
    Handler fallbackHandler() const;
    void record(Received r);
    // Holds a reply back; returns early when the server stops.
    void hold(int ms);

    std::string m_host;
    int m_port = 0;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    bool m_recording = true;
    Handler m_fallback;
    std::map<std::string, std::vector<Reply>> m_replies;
    std::map<std::string, Reply> m_answeredKeys; // Idempotency-Key -> first scripted 2xx reply
    std::vector<Received> m_received;
};

// A loopback port with nothing listening on it (a connection is refused).
int unusedLoopbackPort(const std::string &host = "127.0.0.2");

} // namespace kivo::test
