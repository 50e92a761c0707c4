/*
 * Sends HTTP requests through a libcurl engine that lives in a separately loaded module, and turns
 * its outcomes into responses or transport errors. A transport's first request opens the module on
 * a pool thread and stores the engine in the transport's slot, where later requests find it. Each
 * request is copied into the module's form and handed to the engine, whose callback completes a
 * future that the coroutine awaits. Transports of the same module file share one engine through a
 * table of weak pointers; a mutex guards that table and another guards each slot. Outcomes without
 * an answer go through outcomeFailure(), and libcurl's own codes on to curlFailure().
 */
#include "net/CurlTransport.h"

#include "plugins/ModuleLoader.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

// Only the failure codes are taken from libcurl's header: the program does
// not link libcurl, its HTTP module does.
#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace kivo {

namespace {

// The process's engine of each module file, alive while a transport that
// has sent a request holds it (the last one gone stops its worker thread).
std::shared_ptr<httpmodule::Engine> sharedEngine(const QString &moduleFile, QString *why)
{
    // Done before the lock is taken, so a slow opening of one module does not hold up requests
    // that only need to find an engine.
    const httpmodule::Api *api = httpModule(moduleFile, why);
    if (!api)
        return nullptr;
    static std::mutex mutex;
    // Weak pointers keep the table from holding an engine alive. An entry whose engine is gone
    // gives null from lock() and is replaced below.
    static QHash<QString, std::weak_ptr<httpmodule::Engine>> engines;
    // Covers both the look-up and the creation; otherwise two threads could each start an engine
    // for the same file.
    std::lock_guard lock(mutex);
    std::shared_ptr<httpmodule::Engine> engine = engines.value(moduleFile).lock();
    if (!engine) {
        engine.reset(api->createEngine());
        engines.insert(moduleFile, engine);
    }
    return engine;
}

QString answerTooLargeText()
{
    return QStringLiteral("The answer is larger than %1 MiB").arg(kMaxAnswerBytes / (1024 * 1024));
}

// A transport's engine, set by its first request.
struct EngineSlot {
    // Set in the transport's constructor, before any request can share the slot, and only read
    // afterwards, so it is read without the mutex.
    QString moduleFile;
    // Guards engine, which several requests may read and set at the same time.
    std::mutex mutex;
    std::shared_ptr<httpmodule::Engine> engine;
};

// The result of an opening on the pool thread; why has a meaning only when engine is null.
struct OpenedEngine {
    std::shared_ptr<httpmodule::Engine> engine;
    QString why;
};

// The transport name is not passed on: sendThrough() puts it on the response or error itself.
httpmodule::Request moduleRequest(const TransportRequest &r)
{
    httpmodule::Request request;
    request.method = r.method;
    request.url = r.url;
    request.headers = r.headers;
    request.body = r.body;
    request.connectTimeoutMs = r.connectTimeoutMs;
    request.sendTimeoutMs = r.sendTimeoutMs;
    request.receiveTimeoutMs = r.receiveTimeoutMs;
    request.ipv4First = r.ipv4First;
    request.freshConnection = r.freshConnection;
    // The lambda holds its own copy of the cancel handle, not a reference to r, which may be gone
    // by the time the engine asks. Without a handle the function stays empty.
    if (r.cancel)
        request.cancelled = [cancel = r.cancel] { return cancel->isCancelled(); };
    return request;
}

// The second argument of each TransportError says whether the request may have gone out, which
// mayHaveReachedServer() later relies on. It is false for a connect time-out, true once sending
// had begun, and follows the connection's state for a cancelled request.
TransportError outcomeFailure(const httpmodule::Outcome &o, const TransportRequest &r)
{
    switch (o.ending) {
    case httpmodule::Ending::answer:
        break;
    case httpmodule::Ending::curlFailure: {
        CurlFailureFacts facts;
        facts.code = o.curlCode;
        facts.host = o.host;
        facts.errorText = o.errorText;
        facts.osErrno = o.osErrno;
        facts.connected = o.connected;
        facts.sent = o.sent;
        facts.connectTimeoutMs = r.connectTimeoutMs;
        facts.sendTimeoutMs = r.sendTimeoutMs;
        facts.receiveTimeoutMs = r.receiveTimeoutMs;
        return curlFailure(facts);
    }
    case httpmodule::Ending::cancelled:
        return TransportError(ApiErrorKind::cancel, o.connected, ApiErrorCause::none, {}, QStringLiteral("The request was cancelled"));
    case httpmodule::Ending::connectTimeout:
        return TransportError(ApiErrorKind::connectionTimeout, false, ApiErrorCause::none, {},
                              QStringLiteral("The connection took longer than %1 ms").arg(r.connectTimeoutMs));
    case httpmodule::Ending::sendTimeout:
        return TransportError(ApiErrorKind::sendTimeout, true, ApiErrorCause::none, {},
                              QStringLiteral("Sending the request took longer than %1 ms").arg(r.sendTimeoutMs));
    case httpmodule::Ending::receiveTimeout:
        return TransportError(ApiErrorKind::receiveTimeout, true, ApiErrorCause::none, {},
                              QStringLiteral("The answer took longer than %1 ms to arrive").arg(r.receiveTimeoutMs));
    case httpmodule::Ending::notStarted:
        break;
    }
    return TransportError(ApiErrorKind::unknown, false, ApiErrorCause::other, QStringLiteral("Could not start the HTTP transfer"));
}

// Opens the module (the first time in the process) and starts or finds its
// engine, on a pool thread, so the UI thread never waits for the dynamic
// loader and the libraries the module brings.
QFuture<OpenedEngine> openEngine(const QString &moduleFile)
{
    // The file name is captured by value because the job can run after this function has returned.
    return QtConcurrent::run([moduleFile] {
        OpenedEngine result;
        result.engine = sharedEngine(moduleFile, &result.why);
        return result;
    });
}

// Hands the request to the engine; the future ends with its outcome.
QFuture<httpmodule::Outcome> startOn(httpmodule::Engine &engine, const TransportRequest &request)
{
    // Shared so that the callback can be copied, which a QPromise by itself cannot be.
    auto promise = std::make_shared<QPromise<httpmodule::Outcome>>();
    promise->start();
    // Taken before the engine starts, because the callback may complete the promise from the
    // worker thread before start() returns.
    QFuture<httpmodule::Outcome> future = promise->future();
    engine.start(moduleRequest(request), [promise](httpmodule::Outcome outcome) {
        // The result must be added before finish(), since a finished promise accepts no more
        // results.
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    return future;
}

// A free function, not a member: the transport may be gone before the answer
// arrives; the engine is kept by the request. (Every awaited future is a
// named variable: GCC 12 destroys a temporary of a co_await expression twice.)
QCoro::Task<TransportOutcome> sendThrough(std::shared_ptr<EngineSlot> slot, TransportRequest request)
{
    // A share of its own keeps the engine running until this request has ended, even if the
    // transport is destroyed meanwhile.
    std::shared_ptr<httpmodule::Engine> engine;
    {
        // The lock has its own scope so that it is released before any co_await; held across a
        // suspension, it would block other requests of this transport.
        std::lock_guard lock(slot->mutex);
        engine = slot->engine;
    }
    if (!engine) {
        // The transport's first request.
        QFuture<OpenedEngine> opening = openEngine(slot->moduleFile);
        const OpenedEngine opened = co_await opening;
        // Nothing is stored in the slot on failure, so the next request tries the opening again.
        // The error says that nothing was sent.
        if (!opened.engine) {
            const QString text = QStringLiteral("The HTTP module is missing: %1").arg(opened.why);
            TransportError error(ApiErrorKind::connectionError, false, ApiErrorCause::other, text, text);
            error.transport = request.transport;
            co_return TransportOutcome{std::nullopt, std::move(error)};
        }
        std::lock_guard lock(slot->mutex);
        // Several requests may have found the slot empty and be opening at once. The first to
        // finish stores its engine, and the others use the stored one.
        if (!slot->engine)
            slot->engine = opened.engine;
        engine = slot->engine;
    }

    QFuture<httpmodule::Outcome> running = startOn(*engine, request);
    const httpmodule::Outcome outcome = co_await running;
    // An HTTP error status still counts as an answer here: a 404 goes back as a response, and the
    // client decides what it means.
    if (outcome.ending != httpmodule::Ending::answer) {
        TransportError error = outcomeFailure(outcome, request);
        error.transport = request.transport;
        co_return TransportOutcome{std::nullopt, std::move(error)};
    }
    TransportResponse response;
    response.status = outcome.status;
    response.statusMessage = outcome.statusMessage;
    response.headers = outcome.headers;
    response.body = outcome.body;
    response.transport = request.transport;
    co_return TransportOutcome{std::move(response), std::nullopt};
}

// Holds nothing but the slot, by shared pointer, so a running request does not depend on this
// object's life. Both ways of sending take the same path and differ only in whether a failure is
// thrown or returned.
class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(QString moduleFile) : m_slot(std::make_shared<EngineSlot>())
    {
        m_slot->moduleFile = std::move(moduleFile);
    }
    QCoro::Task<TransportResponse> send(TransportRequest request) override
    {
        return answerOrThrow(sendThrough(m_slot, std::move(request)));
    }
    QCoro::Task<TransportOutcome> sendForOutcome(TransportRequest request) override
    {
        return sendThrough(m_slot, std::move(request));
    }

private:
    std::shared_ptr<EngineSlot> m_slot;
};

} // namespace

const httpmodule::Api *httpModule(const QString &moduleFile, QString *why)
{
    const auto entry = reinterpret_cast<httpmodule::EntryPoint>(moduleEntryPoint(moduleFile, httpmodule::kEntryPoint, why));
    if (!entry)
        return nullptr;
    const httpmodule::Api *api = entry();
    // The version is checked before anything else in the table is used, because a module with
    // another interface may lay out the rest differently.
    if (!api || api->interfaceVersion != httpmodule::kInterfaceVersion) {
        if (why)
            *why = QStringLiteral("the module %1 was built for another version of the program").arg(moduleFile);
        return nullptr;
    }
    return api;
}

std::shared_ptr<HttpTransport> makeCurlTransport(const QString &moduleFile)
{
    // Neither the module nor an engine is opened here; that waits for the first request.
    return std::make_shared<CurlTransport>(moduleFile);
}

bool redirectStaysInOrigin(const QString &from, const QString &to)
{
    return httpmodule::redirectStaysInOrigin(from, to);
}

// Sorts libcurl's codes into kinds the client understands and records whether the request may have
// gone out. A blank error text is replaced by the code's number, as in "libcurl error 7".
TransportError curlFailure(const CurlFailureFacts &f)
{
    const auto code = static_cast<CURLcode>(f.code);
    QString text = f.errorText.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("libcurl error %1").arg(f.code);
    // Adds the system's reason to socket failures when an errno is known. requestFailureSnippet()
    // reads this ending back with a pattern, so its wording must stay in step.
    const auto socketText = [&] {
        if (f.osErrno == 0)
            return text;
        return text + QStringLiteral(" (OS Error: %1, errno = %2)").arg(QString::fromLocal8Bit(std::strerror(static_cast<int>(f.osErrno)))).arg(f.osErrno);
    };
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransportError(ApiErrorKind::connectionError, false, ApiErrorCause::socket,
                              QStringLiteral("Failed host lookup: '%1'").arg(f.host), QStringLiteral("The host could not be looked up"));
    case CURLE_COULDNT_CONNECT:
        return TransportError(ApiErrorKind::connectionError, false, ApiErrorCause::socket, socketText(),
                              QStringLiteral("The connection could not be opened"));
    // libcurl has one code for these time-outs, so the two flags tell the phase: not connected is
    // the connect time-out, connected but not fully sent is the send time-out, and both set is the
    // receive time-out.
    case CURLE_OPERATION_TIMEDOUT:
        if (!f.connected)
            return TransportError(ApiErrorKind::connectionTimeout, false, ApiErrorCause::none, {},
                                  QStringLiteral("The connection took longer than %1 ms").arg(f.connectTimeoutMs));
        if (!f.sent)
            return TransportError(ApiErrorKind::sendTimeout, true, ApiErrorCause::none, {},
                                  QStringLiteral("Sending the request took longer than %1 ms").arg(f.sendTimeoutMs));
        return TransportError(ApiErrorKind::receiveTimeout, true, ApiErrorCause::none, {},
                              QStringLiteral("The answer took longer than %1 ms to arrive").arg(f.receiveTimeoutMs));
    // These arise while the secure connection is being set up, before the request itself is
    // written, so it is reported as not sent.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return TransportError(ApiErrorKind::badCertificate, false, ApiErrorCause::other, text,
                              QStringLiteral("The server's certificate could not be verified"));
    case CURLE_SSL_CONNECT_ERROR:
        return TransportError(ApiErrorKind::connectionError, false, ApiErrorCause::other, text,
                              QStringLiteral("The secure connection could not be opened"));
    // Once the connection was open, the server may have acted on the request although no answer
    // came, so connected decides whether it counts as sent.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return TransportError(ApiErrorKind::connectionError, f.connected, ApiErrorCause::socket, socketText(),
                              QStringLiteral("The connection closed before the answer arrived"));
    case CURLE_FILESIZE_EXCEEDED:
        return TransportError(ApiErrorKind::unknown, f.connected, ApiErrorCause::other, answerTooLargeText(), answerTooLargeText());
    case CURLE_ABORTED_BY_CALLBACK:
        return TransportError(ApiErrorKind::cancel, f.connected, ApiErrorCause::none, {}, QStringLiteral("The request was cancelled"));
    // A code without a case keeps libcurl's text as both cause and message, so the log still shows
    // what happened.
    default:
        break;
    }
    return TransportError(ApiErrorKind::unknown, f.connected, ApiErrorCause::other, text, text);
}

} // namespace kivo
