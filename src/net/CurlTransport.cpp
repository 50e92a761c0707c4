#include "net/CurlTransport.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace kivo {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct CurlOutcome {
    std::optional<TransportResponse> response;
    std::optional<TransportError> error;
};

// One request on the worker thread.
struct Transfer {
    TransportRequest request;
    QPromise<CurlOutcome> promise;
    CURL *easy = nullptr;
    bool added = false;
    curl_slist *headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string url;
    QString host;
    QByteArray responseBody;
    HttpHeaders responseHeaders;
    QString statusMessage;
    SteadyClock::time_point startedAt;
    SteadyClock::time_point connectedAt;
    SteadyClock::time_point sentAt;
    SteadyClock::time_point lastActivity;
    bool connected = false;
    bool sent = false;
    bool allFamilies = false;
    bool tooLarge = false;  // the answer passed kMaxAnswerBytes
    int redirects = 0;      // redirects followed so far
};

void markSent(Transfer *t)
{
    if (t->sent)
        return;
    t->sent = true;
    t->sentAt = t->lastActivity = SteadyClock::now();
}

int onPrereq(void *clientp, char *, char *, int, int)
{
    auto *t = static_cast<Transfer *>(clientp);
    t->connected = true;
    t->connectedAt = t->lastActivity = SteadyClock::now();
    if (t->request.body.isEmpty())
        markSent(t);
    return CURL_PREREQFUNC_OK;
}

int onProgress(void *clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(clientp);
    if (t->connected && !t->sent && ulnow >= static_cast<curl_off_t>(t->request.body.size()))
        markSent(t);
    return 0;
}

size_t onHeader(char *data, size_t size, size_t count, void *userdata)
{
    auto *t = static_cast<Transfer *>(userdata);
    const size_t total = size * count;
    markSent(t);
    t->lastActivity = SteadyClock::now();
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(total)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a redirect): only the last one's headers count.
        t->responseHeaders.clear();
        const QList<QByteArray> parts = line.split(' ');
        t->statusMessage = parts.size() > 2 ? QString::fromLatin1(parts.mid(2).join(' ')) : QString();
    } else {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            t->responseHeaders.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return total;
}

size_t onWrite(char *data, size_t size, size_t count, void *userdata)
{
    auto *t = static_cast<Transfer *>(userdata);
    const size_t total = size * count;
    // The answer is held in memory: one larger than the limit ends the
    // transfer here (returning less than given makes libcurl stop).
    if (static_cast<qint64>(t->responseBody.size()) + static_cast<qint64>(total) > kMaxAnswerBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->responseBody.append(data, static_cast<qsizetype>(total));
    t->lastActivity = SteadyClock::now();
    return total;
}

constexpr int kMaxRedirects = 5;

bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString answerTooLargeText()
{
    return QStringLiteral("The answer is larger than %1 MiB").arg(kMaxAnswerBytes / (1024 * 1024));
}

qint64 elapsedMs(SteadyClock::time_point since, SteadyClock::time_point now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

// The process-wide libcurl worker: one multi handle (and so one pool of
// kept-alive connections) on one thread.
class CurlEngine {
public:
    static std::shared_ptr<CurlEngine> instance()
    {
        static std::mutex mutex;
        static std::weak_ptr<CurlEngine> current;
        std::lock_guard lock(mutex);
        auto engine = current.lock();
        if (!engine) {
            static std::once_flag globalInit;
            std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
            engine = std::make_shared<CurlEngine>();
            current = engine;
        }
        return engine;
    }

    CurlEngine()
    {
        m_multi = curl_multi_init();
        m_thread = std::thread([this] { run(); });
    }

    ~CurlEngine()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.join();
        curl_multi_cleanup(m_multi);
    }

    QFuture<CurlOutcome> start(TransportRequest request)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        transfer->promise.start();
        QFuture<CurlOutcome> future = transfer->promise.future();
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
        return future;
    }

private:
    void run()
    {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                incoming.swap(m_incoming);
            }
            for (auto &transfer : incoming) {
                Transfer *t = transfer.get();
                m_active.push_back(std::move(transfer));
                begin(t);
            }
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int queued = 0;
            while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer *t = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
                const CURLcode code = message->data.result;
                if (t)
                    complete(t, code);
            }
            checkDeadlines();
            // Short waits while transfers run, so that deadlines and cancellations are seen at once.
            curl_multi_poll(m_multi, nullptr, 0, m_active.empty() ? 1000 : 10, nullptr);
        }
        std::deque<std::unique_ptr<Transfer>> left;
        {
            std::lock_guard lock(m_mutex);
            left.swap(m_incoming);
        }
        for (auto &transfer : left)
            m_active.push_back(std::move(transfer));
        while (!m_active.empty()) {
            Transfer *t = m_active.front().get();
            fail(t, TransportError(ApiErrorKind::cancel, t->connected, ApiErrorCause::none, {}, QStringLiteral("The request was cancelled")));
        }
    }

    void configure(Transfer *t)
    {
        CURL *e = t->easy;
        const TransportRequest &r = t->request;
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");

        // Redirects are never followed by libcurl itself: a GET follows them
        // in complete(), and only within its own origin.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        const QByteArray &method = r.method;
        if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (method != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.constData());
        }

        curl_slist *list = nullptr;
        for (const auto &[name, value] : r.headers) {
            const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
            list = curl_slist_append(list, line.constData());
        }
        // No "Expect: 100-continue" round trip, and no made-up content type.
        list = curl_slist_append(list, "Expect:");
        if (headerValue(r.headers, "Content-Type").isEmpty())
            list = curl_slist_append(list, "Content-Type:");
        t->headerList = list;
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

        if (r.connectTimeoutMs > 0)
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeoutMs));
        curl_easy_setopt(e, CURLOPT_IPRESOLVE, r.ipv4First && !t->allFamilies ? CURL_IPRESOLVE_V4 : CURL_IPRESOLVE_WHATEVER);
        // libcurl sends a request again on a new connection when a reused one
        // closes before any answer; for a write the server may already have
        // applied it. A request other than GET therefore always opens its own
        // connection (which libcurl never retries) and closes it afterwards,
        // so such a failure reaches the caller instead.
        if (r.freshConnection || method != "GET") {
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        }
        curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 45L);
        // An answer announcing more than the limit fails before its body.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onPrereq);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    }

    void begin(Transfer *t)
    {
        t->url = t->request.url.toStdString();
        t->host = QUrl(t->request.url).host();
        // An IPv6 address has no IPv4 form: it goes straight to every family.
        t->allFamilies = t->host.contains(QLatin1Char(':'));
        t->startedAt = t->lastActivity = SteadyClock::now();
        t->easy = curl_easy_init();
        if (!t->easy) {
            fail(t, TransportError(ApiErrorKind::unknown, false, ApiErrorCause::other, QStringLiteral("Could not start the HTTP transfer")));
            return;
        }
        configure(t);
        if (curl_multi_add_handle(m_multi, t->easy) != CURLM_OK) {
            fail(t, TransportError(ApiErrorKind::unknown, false, ApiErrorCause::other, QStringLiteral("Could not start the HTTP transfer")));
            return;
        }
        t->added = true;
    }

    // Sends the same GET to the redirect's target; false when the transfer
    // could not be started again.
    bool restartAt(Transfer *t, const QString &target)
    {
        curl_multi_remove_handle(m_multi, t->easy);
        t->added = false;
        ++t->redirects;
        t->url = target.toStdString();
        t->responseBody.clear();
        t->responseHeaders.clear();
        t->statusMessage.clear();
        t->errorBuffer[0] = '\0';
        t->connected = t->sent = false;
        t->startedAt = t->lastActivity = SteadyClock::now();
        curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
        if (curl_multi_add_handle(m_multi, t->easy) != CURLM_OK)
            return false;
        t->added = true;
        return true;
    }

    void complete(Transfer *t, CURLcode code)
    {
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            if (t->request.method == "GET" && isRedirectStatus(status) && t->redirects < kMaxRedirects) {
                char *location = nullptr;
                curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location);
                const QString target = location ? QString::fromUtf8(location) : QString();
                // Any other target (another host, port or scheme) is not
                // followed: the redirect answer itself goes to the caller.
                if (!target.isEmpty() && redirectStaysInOrigin(QString::fromStdString(t->url), target)) {
                    if (restartAt(t, target))
                        return;
                    fail(t, TransportError(ApiErrorKind::unknown, false, ApiErrorCause::other, QStringLiteral("Could not start the HTTP transfer")));
                    return;
                }
            }
            CurlOutcome outcome;
            TransportResponse response;
            response.status = static_cast<int>(status);
            response.statusMessage = t->statusMessage;
            response.headers = std::move(t->responseHeaders);
            response.body = std::move(t->responseBody);
            outcome.response = std::move(response);
            finish(t, std::move(outcome));
            return;
        }
        if ((code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) && t->request.ipv4First && !t->allFamilies) {
            // No IPv4 address: look the host up again in every address family.
            curl_multi_remove_handle(m_multi, t->easy);
            t->added = false;
            t->allFamilies = true;
            t->errorBuffer[0] = '\0';
            curl_easy_setopt(t->easy, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_WHATEVER);
            if (curl_multi_add_handle(m_multi, t->easy) == CURLM_OK) {
                t->added = true;
                return;
            }
        }
        CurlFailureFacts facts;
        // The write callback's refusal of an oversized answer shows as a write error.
        facts.code = t->tooLarge ? CURLE_FILESIZE_EXCEEDED : code;
        facts.host = t->host;
        facts.errorText = QString::fromUtf8(t->errorBuffer);
        if (code == CURLE_COULDNT_RESOLVE_PROXY) {
            const qsizetype at = facts.errorText.lastIndexOf(QLatin1String(": "));
            if (at >= 0)
                facts.host = facts.errorText.mid(at + 2).trimmed();
        }
        long osErrno = 0;
        curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osErrno);
        facts.osErrno = osErrno;
        facts.connected = t->connected;
        facts.sent = t->sent;
        facts.connectTimeoutMs = t->request.connectTimeoutMs;
        facts.sendTimeoutMs = t->request.sendTimeoutMs;
        facts.receiveTimeoutMs = t->request.receiveTimeoutMs;
        fail(t, curlFailure(facts));
    }

    void checkDeadlines()
    {
        const auto now = SteadyClock::now();
        std::vector<std::pair<Transfer *, TransportError>> expired;
        for (const auto &transfer : m_active) {
            Transfer *t = transfer.get();
            const TransportRequest &r = t->request;
            if (r.cancel && r.cancel->isCancelled()) {
                expired.emplace_back(t, TransportError(ApiErrorKind::cancel, t->connected, ApiErrorCause::none, {}, QStringLiteral("The request was cancelled")));
            } else if (!t->connected) {
                if (r.connectTimeoutMs > 0 && elapsedMs(t->startedAt, now) >= r.connectTimeoutMs)
                    expired.emplace_back(t, TransportError(ApiErrorKind::connectionTimeout, false, ApiErrorCause::none, {},
                                                           QStringLiteral("The connection took longer than %1 ms").arg(r.connectTimeoutMs)));
            } else if (!t->sent) {
                if (r.sendTimeoutMs > 0 && elapsedMs(t->connectedAt, now) >= r.sendTimeoutMs)
                    expired.emplace_back(t, TransportError(ApiErrorKind::sendTimeout, true, ApiErrorCause::none, {},
                                                           QStringLiteral("Sending the request took longer than %1 ms").arg(r.sendTimeoutMs)));
            } else if (r.receiveTimeoutMs > 0 && elapsedMs(std::max(t->sentAt, t->lastActivity), now) >= r.receiveTimeoutMs) {
                expired.emplace_back(t, TransportError(ApiErrorKind::receiveTimeout, true, ApiErrorCause::none, {},
                                                       QStringLiteral("The answer took longer than %1 ms to arrive").arg(r.receiveTimeoutMs)));
            }
        }
        for (auto &[t, error] : expired)
            fail(t, error);
    }

    void fail(Transfer *t, TransportError error)
    {
        CurlOutcome outcome;
        outcome.error = std::move(error);
        finish(t, std::move(outcome));
    }

    void finish(Transfer *t, CurlOutcome outcome)
    {
        if (t->easy) {
            if (t->added)
                curl_multi_remove_handle(m_multi, t->easy);
            curl_easy_cleanup(t->easy);
            t->easy = nullptr;
        }
        if (t->headerList) {
            curl_slist_free_all(t->headerList);
            t->headerList = nullptr;
        }
        t->promise.addResult(std::move(outcome));
        t->promise.finish();
        std::erase_if(m_active, [t](const auto &p) { return p.get() == t; });
    }

    std::mutex m_mutex;
    std::deque<std::unique_ptr<Transfer>> m_incoming;
    bool m_stopping = false;
    CURLM *m_multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> m_active; // worker thread only
    std::thread m_thread;
};

QCoro::Task<TransportResponse> sendOn(std::shared_ptr<CurlEngine> engine, TransportRequest request)
{
    const QString transport = request.transport;
    QFuture<CurlOutcome> future = engine->start(std::move(request));
    CurlOutcome outcome = co_await future;
    if (outcome.error) {
        outcome.error->transport = transport;
        throw *outcome.error;
    }
    outcome.response->transport = transport;
    co_return std::move(*outcome.response);
}

class CurlTransport final : public HttpTransport {
public:
    CurlTransport() : m_engine(CurlEngine::instance()) {}
    QCoro::Task<TransportResponse> send(TransportRequest request) override { return sendOn(m_engine, std::move(request)); }

private:
    std::shared_ptr<CurlEngine> m_engine;
};

} // namespace

std::shared_ptr<HttpTransport> makeCurlTransport()
{
    return std::make_shared<CurlTransport>();
}

bool redirectStaysInOrigin(const QString &from, const QString &to)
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

TransportError curlFailure(const CurlFailureFacts &f)
{
    const auto code = static_cast<CURLcode>(f.code);
    QString text = f.errorText.trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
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
    case CURLE_OPERATION_TIMEDOUT:
        if (!f.connected)
            return TransportError(ApiErrorKind::connectionTimeout, false, ApiErrorCause::none, {},
                                  QStringLiteral("The connection took longer than %1 ms").arg(f.connectTimeoutMs));
        if (!f.sent)
            return TransportError(ApiErrorKind::sendTimeout, true, ApiErrorCause::none, {},
                                  QStringLiteral("Sending the request took longer than %1 ms").arg(f.sendTimeoutMs));
        return TransportError(ApiErrorKind::receiveTimeout, true, ApiErrorCause::none, {},
                              QStringLiteral("The answer took longer than %1 ms to arrive").arg(f.receiveTimeoutMs));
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
    default:
        break;
    }
    return TransportError(ApiErrorKind::unknown, f.connected, ApiErrorCause::other, text, text);
}

} // namespace kivo
