/*
 * An acceptor thread takes connections and gives each one a worker thread, which cuts requests out
 * of the byte stream, records them and calls the test's handler. The handler writes its answer
 * through a Connection, and its return value decides whether the worker waits for another request
 * or closes the socket. The test's own thread reads the record through received(), so the record
 * is guarded by a mutex. Both waiting loops wake every 50 ms to look at the stop flag, which lets
 * the destructor join the threads even while clients keep connections open.
 */
#pragma once

// A bare HTTP/1.1 server on a loopback address, written on plain sockets so
// that a test decides what happens on the wire: answer and keep the
// connection, close it without an answer, or stream a huge body.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kivo::test {

class RawHttpServer {
public:
    struct Request {
        std::string method;
        std::string target; // path and query, as sent
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
        int connection = 0;          // 1 for the first connection accepted, and so on
        int indexOnConnection = 0;   // 0 for the first request on its connection

        bool hasHeader(const std::string &name) const { return headers.count(name) > 0; }
        std::string header(const std::string &name) const
        {
            const auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
    };

    // One open connection, as the handler writes to it.
    class Connection {
    public:
        // The descriptor is only borrowed; serve() closes it through finish() once the handler
        // asks for that or the peer is gone.
        explicit Connection(int fd) : m_fd(fd) {}
        // False once the peer has gone.
        bool send(std::string_view bytes)
        {
            while (!bytes.empty()) {
                // send() may take only part of the bytes, so the loop goes on with the rest.
                // MSG_NOSIGNAL turns a write to a closed connection into an error return; without
                // it SIGPIPE could end the whole test process.
                const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                bytes.remove_prefix(static_cast<size_t>(n));
            }
            return true;
        }
        // A whole answer with a Content-Length and keep-alive.
        bool reply(int status, const std::string &body, const std::vector<std::pair<std::string, std::string>> &headers = {})
        {
            std::string head = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size())
                               + "\r\nConnection: keep-alive\r\n";
            // JSON is the default type. The name is compared exactly, so a handler that spells it
            // in another case gets both headers sent.
            if (std::none_of(headers.begin(), headers.end(), [](const auto &h) { return h.first == "Content-Type"; }))
                head += "Content-Type: application/json\r\n";
            for (const auto &[name, value] : headers)
                head += name + ": " + value + "\r\n";
            return send(head + "\r\n" + body);
        }

    private:
        int m_fd;
    };

    // Handles one request; returns whether the connection stays open for the next.
    using Handler = std::function<bool(const Request &, Connection &)>;

    explicit RawHttpServer(const std::string &host, Handler handler) : m_handler(std::move(handler))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // Port 0 lets the system pick a free port, so servers in parallel tests do not collide;
        // getsockname() below finds out which one it was.
        addr.sin_port = 0;
        ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        // When the address cannot be used the server stays without a thread and port() remains 0,
        // which a test can check.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 16) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_host = host;
        // Started last, when the listener, port and host are all set.
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~RawHttpServer()
    {
        // The order matters: the flag first, so that the loops end, then the acceptor, since it
        // alone adds to m_workers, and only then the workers. Joining the workers first could miss
        // one added meanwhile. A handler that is still running is waited for.
        m_stopping = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (auto &t : m_workers)
            t.join();
        ::close(m_listener);
    }

    int port() const { return m_port; }
    std::string url() const { return "http://" + m_host + ":" + std::to_string(m_port); }

    std::vector<Request> received() const
    {
        // Returns a copy made under the lock, so the caller can go through it while workers add
        // more requests.
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::vector<Request> receivedTo(const std::string &method, const std::string &path) const
    {
        std::vector<Request> out;
        // The query is left out of the comparison: a request for "/a?x=1" counts as one to "/a".
        // Without a "?" find() gives npos and the whole target is compared.
        for (const Request &r : received())
            if (r.method == method && r.target.substr(0, r.target.find('?')) == path)
                out.push_back(r);
        return out;
    }

private:
    void acceptLoop()
    {
        int connections = 0;
        while (!m_stopping) {
            pollfd p{m_listener, POLLIN, 0};
            // A time-out or an error goes back to the loop condition, so the stop flag is seen
            // within about 50 ms.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int number = ++connections;
            m_workers.emplace_back([this, fd, number] { serve(fd, number); });
        }
    }

    // Reads more bytes into buffer; false on close, error or stop.
    bool readMore(int fd, std::string &buffer)
    {
        while (!m_stopping) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    void serve(int fd, int number)
    {
        std::string buffer;
        Connection connection(fd);
        for (int index = 0;; ++index) {
            size_t end;
            // The buffer may already hold the next request, read together with the last one, so it
            // is searched before more is read. A connection that ends in the middle of a request
            // leaves no record of it.
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!readMore(fd, buffer))
                    return finish(fd);
            Request request;
            request.connection = number;
            request.indexOnConnection = index;
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            size_t lineEnd = head.find("\r\n");
            const std::string first = head.substr(0, lineEnd);
            // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is the first 3
            // characters and the target the 6 - 3 - 1 = 2 characters from position 4.
            const size_t sp1 = first.find(' ');
            const size_t sp2 = first.find(' ', sp1 + 1);
            request.method = first.substr(0, sp1);
            request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
            // lineEnd stands at the line break before the next header; the last header has no
            // break after it, so next becomes npos and ends the loop.
            while (lineEnd != std::string::npos) {
                const size_t next = head.find("\r\n", lineEnd + 2);
                const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
                const size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string name = line.substr(0, colon);
                    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
                    std::string value = line.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    // A header sent twice keeps only its last value.
                    request.headers[name] = value;
                }
                lineEnd = next;
            }
            // Only Content-Length tells how long a body is; a request without it is taken to have
            // none.
            const size_t length = request.hasHeader("content-length") ? std::stoul(request.header("content-length")) : 0;
            while (buffer.size() < length)
                if (!readMore(fd, buffer))
                    return finish(fd);
            request.body = buffer.substr(0, length);
            buffer.erase(0, length);
            {
                // Recorded before the handler runs, so a request that is dropped without an answer
                // still counts in received(). The lock is released before the handler is called,
                // which may therefore take its time or call received() itself.
                std::lock_guard lock(m_mutex);
                m_received.push_back(request);
            }
            if (!m_handler(request, connection))
                return finish(fd);
        }
    }

    static void finish(int fd)
    {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::string m_host;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers; // acceptor thread only, joined after it
    // Mutable because the const readers have to lock it too.
    mutable std::mutex m_mutex;
    std::vector<Request> m_received;
};

} // namespace kivo::test
