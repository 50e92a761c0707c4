#pragma once

#include "net/HttpTransport.h"

#include <memory>

namespace kivo {

// The transport of the application: libcurl, run on a worker thread of its
// own (one per process, shared by every client) and awaited from the UI
// thread. Connections are kept for reuse for 45 s when idle; TLS
// certificates are verified against the host; proxies come from the
// platform (the usual proxy environment variables).
//
// Time-outs: connecting (look-up, TCP and TLS) within the connect time-out;
// sending the request within the send time-out; then the answer must keep
// arriving, with no gap longer than the receive time-out.
std::shared_ptr<HttpTransport> makeCurlTransport();

// How a libcurl failure code is reported (exposed for tests).
struct CurlFailureFacts {
    int code = 0;          // CURLcode
    QString host;          // the host (or proxy host) the transfer went to
    QString errorText;     // libcurl's error buffer
    long osErrno = 0;      // the socket layer's errno, 0 when unknown
    bool connected = false; // the connection was open and the request about to go out
    bool sent = false;      // the whole request had been written
    int connectTimeoutMs = 0;
    int sendTimeoutMs = 0;
    int receiveTimeoutMs = 0;
};
TransportError curlFailure(const CurlFailureFacts &facts);

} // namespace kivo
