#pragma once

// What the application and its HTTP module (kivo-http.so) share. The module
// holds everything that uses libcurl: the request engine behind the HTTP
// client's transport (net/CurlTransport.h) and the installer download
// (net/WindowsUpdaterIo.h). libcurl brings some twenty-five libraries (TLS,
// Kerberos, LDAP, ...) that the application then loads only with its first
// request, not at start. Both sides are built from this tree together; they
// share plain types of the standard library and Qt Core only.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace kivo::httpmodule {

inline constexpr int kInterfaceVersion = 1;
inline constexpr const char kFileName[] = "kivo-http.so";
inline constexpr const char kEntryPoint[] = "kivo_http_module";

// The largest answer held in memory.
inline constexpr qint64 kMaxAnswerBytes = qint64(64) * 1024 * 1024;

// Whether a redirect from one full address to another stays within the same
// scheme (http or https), host and port, and names no user: the only
// redirects the engine follows.
inline bool redirectStaysInOrigin(const QString &from, const QString &to)
{
    const QUrl a(from);
    const QUrl b(to);
    if (!a.isValid() || !b.isValid() || b.isRelative())
        return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort)
           && b.userInfo().isEmpty();
}

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method; // upper case
    QString url;
    Headers headers;
    QByteArray body;
    int connectTimeoutMs = 0;
    int sendTimeoutMs = 0;
    int receiveTimeoutMs = 0;
    bool ipv4First = false;
    bool freshConnection = false;
    // Asked on the worker thread; true ends the request as cancelled. May be empty.
    std::function<bool()> cancelled;
};

// How a request ended.
enum class Ending {
    answer,         // an answer with any status: status, statusMessage, headers, body
    curlFailure,    // libcurl failed: curlCode and the facts below
    cancelled,
    connectTimeout, // the engine's own time-outs (see the transport's header)
    sendTimeout,
    receiveTimeout,
    notStarted,     // the transfer could not be set up
};

struct Outcome {
    Ending ending = Ending::notStarted;
    int status = 0;
    QString statusMessage;
    Headers headers; // of the last answer (after redirects)
    QByteArray body;
    int curlCode = 0;  // CURLcode; CURLE_FILESIZE_EXCEEDED for an answer over kMaxAnswerBytes
    QString host;      // the host (or proxy host) the transfer went to
    QString errorText; // libcurl's error buffer, else the text of its code
    long osErrno = 0;  // the socket layer's errno, 0 when unknown
    bool connected = false; // the connection was open and the request about to go out
    bool sent = false;      // the whole request had been written
};

// One worker thread with one pool of kept-alive connections. Destroying it
// ends the requests still running (as cancelled) and stops the thread.
class Engine {
public:
    virtual ~Engine() = default;
    // Starts the request; done is called once, on the worker thread.
    virtual void start(Request request, std::function<void(Outcome)> done) = 0;
};

struct Api {
    int interfaceVersion = kInterfaceVersion;
    // A new engine, owned by the caller.
    Engine *(*createEngine)() = nullptr;
    // Streams a GET of url into the file at path (created or truncated),
    // following redirects over http and https; blocks until it ends. Gives
    // an empty text on success, else why it failed, after deleting the file.
    QString (*download)(const QString &url, const QString &path, int connectTimeoutMs, int receiveTimeoutMs) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::httpmodule
