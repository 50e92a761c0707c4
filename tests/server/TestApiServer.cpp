/*
 * Runs a real HTTP server on its own thread and answers requests with replies set up by a test.
 * Each request is turned into a Received, then answered from the first source that has something:
 * the answer remembered under its Idempotency-Key, the scripted replies for its method and path,
 * the fallback handler, and last a 404. Scripts, remembered answers and recorded requests are
 * shared between the test's thread and the library's threads, so one mutex guards them. Stopping
 * first wakes delayed answers, then ends the library's loop and joins the thread.
 */
#include "server/TestApiServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace kivo::test {

namespace {
// The character goes in as unsigned char because tolower is undefined for negative values other
// than EOF.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Builds the key of the reply table, such as "POST /api/v1/x". The method's case does not matter;
// the path must match exactly.
std::string replyKey(const std::string &method, const std::string &path)
{
    std::string m = method;
    std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return m + ' ' + path;
}
} // namespace

TestApiServer::Reply TestApiServer::Reply::json(int status, std::string body)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TestApiServer::Reply TestApiServer::Reply::text(int status, std::string body)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = "text/plain";
    return r;
}

// Changes a copy, so one reply can serve as the base of several and calls can be chained.
TestApiServer::Reply TestApiServer::Reply::after(int ms) const
{
    Reply r = *this;
    r.delayMs = ms;
    return r;
}

TestApiServer::Reply TestApiServer::Reply::cutOff() const
{
    Reply r = *this;
    r.cut = true;
    return r;
}

// A missing header and an empty one both give an empty string; hasHeader tells them apart. Names
// are stored in lower case, hence the conversion before the lookup.
std::string TestApiServer::Received::header(const std::string &name) const
{
    const auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

bool TestApiServer::Received::hasHeader(const std::string &name) const { return headers.count(lower(name)) > 0; }

TestApiServer::TestApiServer(std::string host, int port) : m_host(std::move(host)), m_server(std::make_unique<httplib::Server>())
{
    const auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        Received r;
        r.method = req.method;
        r.path = req.path;
        // The query is cut from the raw target, so it keeps its percent-encoding.
        const auto q = req.target.find('?');
        r.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        for (const auto &[name, value] : req.headers)
            r.headers.emplace(lower(name), value);
        r.body = req.body;
        for (const auto &[name, file] : req.files)
            r.parts.push_back(Part{name, file.filename, file.content_type, file.content});
        // A GET is treated as having no key, so it is neither replayed nor remembered.
        const std::string key = r.method == "GET" ? std::string() : r.header("Idempotency-Key");
        std::optional<Reply> scripted = key.empty() ? std::nullopt : answeredUnder(key);
        if (!scripted) {
            scripted = next(r.method, r.path);
            // Only scripted 2xx answers are remembered. With the script 500, 200 and one key, the
            // first attempt gets 500, the retry gets 200, and later attempts get that 200 again
            // without using up another scripted reply. Fallback answers are not kept here.
            if (scripted && !key.empty() && scripted->status >= 200 && scripted->status < 300)
                remember(key, *scripted);
        }
        if (!scripted) {
            if (const Handler fallback = fallbackHandler())
                scripted = fallback(r);
        }
        const Reply reply = scripted ? std::move(*scripted) : Reply::json(404, R"({"detail":"Not Found"})");
        // Recorded before any delay, so a test can see the request while its client is still
        // waiting. The request is moved away here, so nothing below may read it.
        record(std::move(r));
        if (reply.delayMs > 0)
            hold(reply.delayMs);
        res.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            res.set_header(name, value);
        if (reply.cut) {
            // Announces a body, then gives up before its first byte: the
            // library closes the connection.
            const std::size_t length = std::max<std::size_t>(reply.body.size(), 1);
            // At least one byte is announced even for an empty body, so that there is always
            // something missing from the answer.
            res.set_content_provider(length, reply.contentType,
                                     [](std::size_t, std::size_t, httplib::DataSink &) { return false; });
        } else if (!reply.body.empty() || reply.status != 204) {
            res.set_content(reply.body, reply.contentType);
        }
    };
    const std::string any = ".*";
    m_server->Get(any, handler);
    m_server->Post(any, handler);
    m_server->Put(any, handler);
    m_server->Patch(any, handler);
    m_server->Delete(any, handler);
    // Each answer closes its connection ("Connection: close"): a client that kept
    // one open would hold stop() for the whole keep-alive wait, since the library
    // looks at its stop only between requests.
    m_server->set_keep_alive_max_count(1);
    m_server->set_keep_alive_timeout(1);
    // Without the library's SO_REUSEPORT: a second server on a taken port must fail.
    m_server->set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (port == 0)
        m_port = m_server->bind_to_any_port(m_host);
    else
        m_port = m_server->bind_to_port(m_host, port) ? port : 0;
    // A failed bind leaves port 0 and starts no thread; stop() then has nothing to join.
    if (m_port <= 0) {
        m_port = 0;
        return;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only works once the server runs: wait (two seconds at most)
    // for the thread just started to reach its accept loop.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
}

TestApiServer::~TestApiServer() { stop(); }

QString TestApiServer::url() const
{
    const bool v6 = m_host.find(':') != std::string::npos;
    const std::string host = v6 ? '[' + m_host + ']' : m_host;
    return QStringLiteral("http://%1:%2").arg(QString::fromStdString(host)).arg(m_port);
}

void TestApiServer::on(const std::string &method, const std::string &path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[replyKey(method, path)] = {std::move(reply)};
}

void TestApiServer::onSequence(const std::string &method, const std::string &path, std::vector<Reply> replies)
{
    std::lock_guard lock(m_mutex);
    m_replies[replyKey(method, path)] = std::move(replies);
}

void TestApiServer::setFallback(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

// Returns a copy so that the handler runs without the mutex held; it may therefore call this
// server's own methods without deadlock.
TestApiServer::Handler TestApiServer::fallbackHandler() const
{
    std::lock_guard lock(m_mutex);
    return m_fallback;
}

void TestApiServer::setRecording(bool on)
{
    std::lock_guard lock(m_mutex);
    m_recording = on;
}

// Replies are used up from the front, but the last one stays and repeats: a sequence of 503, 200
// answers 503, 200, 200 and so on. An empty sequence counts as no script, leaving the request to
// the fallback.
std::optional<TestApiServer::Reply> TestApiServer::next(const std::string &method, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    auto it = m_replies.find(replyKey(method, path));
    if (it == m_replies.end() || it->second.empty())
        return std::nullopt;
    Reply reply = it->second.front();
    if (it->second.size() > 1)
        it->second.erase(it->second.begin());
    return reply;
}

// The key alone decides; the method and path of the repeated request are not compared.
std::optional<TestApiServer::Reply> TestApiServer::answeredUnder(const std::string &key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_answeredKeys.find(key);
    if (it == m_answeredKeys.end())
        return std::nullopt;
    return it->second;
}

void TestApiServer::remember(const std::string &key, Reply reply)
{
    // What is replayed is the answer, not the way the first one travelled.
    reply.cut = false;
    reply.delayMs = 0;
    std::lock_guard lock(m_mutex);
    // emplace leaves an existing entry alone, so the first answer kept under a key stays.
    m_answeredKeys.emplace(key, std::move(reply));
}

void TestApiServer::record(Received r)
{
    std::lock_guard lock(m_mutex);
    if (m_recording)
        m_received.push_back(std::move(r));
}

// The wait releases the mutex, so other requests go on meanwhile. It ends early on stop(), and
// once stopping has begun it does not wait at all.
void TestApiServer::hold(int ms)
{
    std::unique_lock lock(m_mutex);
    m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

std::vector<TestApiServer::Received> TestApiServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

// Works on a snapshot, in order of arrival. The query is not part of the path compared.
std::vector<TestApiServer::Received> TestApiServer::receivedTo(const std::string &method, const std::string &path) const
{
    std::vector<Received> out;
    for (auto &r : received())
        if (replyKey(r.method, r.path) == replyKey(method, path))
            out.push_back(r);
    return out;
}

// The flag is set under the mutex so that a delayed answer cannot miss the wake-up between its
// check and its wait. Waking comes before the join, which would otherwise last as long as the
// longest delay. A repeated call is harmless, since the thread is no longer joinable.
void TestApiServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Binding to port 0 lets the system choose a free port, which is then read back. The socket is
// closed before returning, so the port is not reserved for the caller. Any failure to open, bind
// or read gives 0.
int unusedLoopbackPort(const std::string &host)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

} // namespace kivo::test
