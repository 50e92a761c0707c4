#pragma once

#include "net/HttpTransport.h"
#include "plugins/http/HttpModule.h"

#include <memory>

namespace kivo {

// The transport of the application: libcurl, run on a worker thread of its
// own (one per process, shared by every client) and awaited from the UI
// thread. libcurl lives in the HTTP module (kivo-http.so, see
// plugins/http/HttpModule.h), opened on a pool thread by the first request
// of the process, so neither it nor the libraries it brings are loaded at
// start. Without the module every request fails with a connection error
// that names it (ApiErrorKind::connectionError, cause other). Connections are kept for reuse for 45 s when idle; TLS
// certificates are verified against the host; proxies come from the
// platform (the usual proxy environment variables).
//
// Time-outs: connecting (look-up, TCP and TLS) within the connect time-out;
// sending the request within the send time-out; then the answer must keep
// arriving, with no gap longer than the receive time-out.
//
// Requests other than GET go out on a connection of their own, closed after
// them, so that libcurl never sends a write a second time by itself.
// A GET follows up to 5 redirects (301, 302, 303, 307, 308) to the same
// scheme, host and port only; a redirect anywhere else is not followed and
// reaches the caller as the answer it is, so the session's headers never go
// to another host and https is never given up for http. An answer body
// larger than kMaxAnswerBytes ends the request with a failure ("The answer
// is larger than 64 MiB") instead of filling memory.
// moduleFile: the module's file name (another only in tests).
std::shared_ptr<HttpTransport> makeCurlTransport(const QString &moduleFile = QString::fromLatin1(httpmodule::kFileName));

inline constexpr qint64 kMaxAnswerBytes = httpmodule::kMaxAnswerBytes;

// The HTTP module's interface, opened once per process and file name (any
// thread); nullptr with the reason in *why when it cannot be opened.
const httpmodule::Api *httpModule(const QString &moduleFile, QString *why);

// Whether a redirect from one full address to another stays within the same
// scheme (http or https), host and port (exposed for tests).
bool redirectStaysInOrigin(const QString &from, const QString &to);

// How a libcurl failure code is reported (exposed for tests).
struct CurlFailureFacts {
    int code = 0;          // CURLcode
    QString host;          // the host (or proxy host) the transfer went to
    QString errorText;     // libcurl's error buffer, else the text of its code
    long osErrno = 0;      // the socket layer's errno, 0 when unknown
    bool connected = false; // the connection was open and the request about to go out
    bool sent = false;      // the whole request had been written
    int connectTimeoutMs = 0;
    int sendTimeoutMs = 0;
    int receiveTimeoutMs = 0;
};
TransportError curlFailure(const CurlFailureFacts &facts);

} // namespace kivo
