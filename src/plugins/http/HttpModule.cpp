// The HTTP module: libcurl's request engine and the installer download (see
// HttpModule.h). The rules of the transport (time-outs, redirects, fresh
// connections for writes, the answer limit) are described in
// net/CurlTransport.h; this file carries them out.

#include "plugins/http/HttpModule.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace kivo::httpmodule {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One request on the worker thread.
struct Transfer {
    Request request;
    std::function<void(Outcome)> done;
    CURL *easy = nullptr;
    // True while easy is in the multi handle; finish() removes the handle only then.
    bool added = false;
    // libcurl does not copy this list, so it must outlive the transfer; finish() frees it after
    // the easy handle.
    curl_slist *headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The address now being fetched. It changes with each redirect, so the next target is checked
    // against the latest hop.
    std::string url;
    QString host;
    QByteArray responseBody;
    Headers responseHeaders;
    QString statusMessage;
    SteadyClock::time_point startedAt;
    SteadyClock::time_point connectedAt;
    SteadyClock::time_point sentAt;
    // Moved on by each header line and body chunk; the receive time-out counts from here.
    SteadyClock::time_point lastActivity;
    bool connected = false;
    bool sent = false;
    // Set once the request may use IPv6 as well; it also keeps the fallback in complete() from
    // running twice.
    bool allFamilies = false;
    bool tooLarge = false;  // the answer passed kMaxAnswerBytes
    int redirects = 0;      // redirects followed so far
};

// Moves the transfer from its sending to its receiving phase. Several callbacks may report the
// same moment, so only the first call sets the times.
void markSent(Transfer *t)
{
    if (t->sent)
        return;
    t->sent = true;
    t->sentAt = t->lastActivity = SteadyClock::now();
}

// libcurl calls this once the connection is ready and before the request goes out, which ends the
// connect phase for checkDeadlines(). Without a body there is no upload to wait for, so the
// request counts as sent at once.
int onPrereq(void *clientp, char *, char *, int, int)
{
    auto *t = static_cast<Transfer *>(clientp);
    t->connected = true;
    t->connectedAt = t->lastActivity = SteadyClock::now();
    if (t->request.body.isEmpty())
        markSent(t);
    return CURL_PREREQFUNC_OK;
}

// Notices the end of an upload: a body of 1000 bytes counts as sent once ulnow reaches 1000.
// Returning anything but 0 here could abort the transfer.
int onProgress(void *clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<Transfer *>(clientp);
    if (t->connected && !t->sent && ulnow >= static_cast<curl_off_t>(t->request.body.size()))
        markSent(t);
    return 0;
}

// Runs once for each header line. A server may answer before it has read the whole body, so the
// first line also ends the sending phase; otherwise the send time-out could still strike while the
// answer arrives.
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
        // "HTTP/1.1 404 Not Found" splits into four parts and gives "Not Found"; "HTTP/2 200" has
        // only two and gives an empty message.
        const QList<QByteArray> parts = line.split(' ');
        t->statusMessage = parts.size() > 2 ? QString::fromLatin1(parts.mid(2).join(' ')) : QString();
    } else {
        // Splitting at the first colon keeps later ones in the value. The blank line that ends the
        // headers has no colon and is skipped.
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
        // libcurl will report this stop as a plain write error; the flag lets complete() tell it
        // from other failures.
        t->tooLarge = true;
        return 0;
    }
    t->responseBody.append(data, static_cast<qsizetype>(total));
    t->lastActivity = SteadyClock::now();
    return total;
}

// Five redirects are followed; a sixth redirect answer goes to the caller as it is.
constexpr int kMaxRedirects = 5;

// Other 3xx answers, such as 304, go to the caller unchanged.
bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The steady clock does not jump when the system time is set, so time-outs keep their length.
// Parts of a millisecond are dropped.
qint64 elapsedMs(SteadyClock::time_point since, SteadyClock::time_point now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

// A header with an empty value counts as absent; names match in any case.
bool hasHeader(const Headers &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(), [&name](const auto &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0 && !header.second.isEmpty();
    });
}

// The engine and download() may come here from different threads; call_once makes the later ones
// wait until libcurl is ready.
void initCurlOnce()
{
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One libcurl multi handle (and so one pool of kept-alive connections) on one thread.
class CurlEngine final : public Engine {
public:
    CurlEngine()
    {
        initCurlOnce();
        m_multi = curl_multi_init();
        // The thread starts last, since run() uses the multi handle straight away.
        m_thread = std::thread([this] { run(); });
    }

    // The wakeup cuts the worker's poll short, and the join waits until run() has ended its
    // transfers; only then may the multi handle go. This must not run inside a done callback,
    // because the worker thread cannot join itself.
    ~CurlEngine() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.join();
        curl_multi_cleanup(m_multi);
    }

    // Only queues the request, so it can be called from any thread, including from a done
    // callback. The worker does the rest, and curl_multi_wakeup is the libcurl call that may be
    // made while another thread uses the multi handle.
    void start(Request request, std::function<void(Outcome)> done) override
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        transfer->done = std::move(done);
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }

private:
    // Each round takes in new requests, lets libcurl work, hands out finished transfers, checks
    // the deadlines and then waits. All easy handles and done callbacks are used on this thread
    // only.
    void run()
    {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                // The queue is emptied under the lock but worked through without it: begin() can
                // fail and call done, which may call start() and need the same mutex.
                incoming.swap(m_incoming);
            }
            for (auto &transfer : incoming) {
                Transfer *t = transfer.get();
                // The transfer must be in m_active before begin(), because a failed start ends in
                // finish(), which erases it from there.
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
                // The code is copied first: complete() may remove the easy handle, after which the
                // message is no longer valid.
                const CURLcode code = message->data.result;
                if (t)
                    complete(t, code);
            }
            // This comes after the finished transfers, so an answer that completes in this round
            // wins over a time-out due in the same round.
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
        // finish() erases the front entry each time, so the loop moves on and ends.
        while (!m_active.empty())
            end(m_active.front().get(), Ending::cancelled);
    }

    // Sets up the easy handle for its first run; restartAt() and the IPv4 fallback later change
    // single options and keep the rest. The error buffer, body and callback data are used in
    // place, so the Transfer must stay at one address until finish(), which its unique_ptr
    // ensures.
    void configure(Transfer *t)
    {
        CURL *e = t->easy;
        const Request &r = t->request;
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        // Keeps libcurl from using signals for its time-outs, which does not suit a program with
        // several threads.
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
            // Setting the post fields already makes the request a POST; for PUT, DELETE and others
            // only the method word is replaced, and the body goes out the same way.
            if (method != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
            // The explicit size lets the body contain zero bytes.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.constData());
        }

        curl_slist *list = nullptr;
        for (const auto &[name, value] : r.headers) {
            // In libcurl's list "X-Name;" sends the header with an empty value, while "X-Name:"
            // would leave it out.
            const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
            list = curl_slist_append(list, line.constData());
        }
        // No "Expect: 100-continue" round trip, and no made-up content type.
        list = curl_slist_append(list, "Expect:");
        if (!hasHeader(r.headers, "Content-Type"))
            list = curl_slist_append(list, "Content-Type:");
        t->headerList = list;
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

        if (r.connectTimeoutMs > 0)
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeoutMs));
        // An IPv4-first request starts with IPv4 addresses alone; complete() widens this when the
        // lookup finds none.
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
        // A connection idle for more than 45 seconds is not used again.
        curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 45L);
        // An answer announcing more than the limit fails before its body.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onPrereq);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, t);
        // libcurl calls the progress function only with this set to 0; without it the end of an
        // upload would go unnoticed until the answer starts.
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
        // The connect time-out counts from here, so time spent in the queue is not part of it.
        t->startedAt = t->lastActivity = SteadyClock::now();
        t->easy = curl_easy_init();
        if (!t->easy) {
            end(t, Ending::notStarted);
            return;
        }
        configure(t);
        if (curl_multi_add_handle(m_multi, t->easy) != CURLM_OK) {
            end(t, Ending::notStarted);
            return;
        }
        t->added = true;
    }

    // Sends the same GET to the redirect's target; false when the transfer
    // could not be started again.
    bool restartAt(Transfer *t, const QString &target)
    {
        // A handle must leave the multi handle before it can be added for another run. Its options
        // stay, so headers and callbacks serve the new address too.
        curl_multi_remove_handle(m_multi, t->easy);
        t->added = false;
        ++t->redirects;
        t->url = target.toStdString();
        // What the redirect answer brought is dropped, so that it does not mix with the next
        // answer.
        t->responseBody.clear();
        t->responseHeaders.clear();
        t->statusMessage.clear();
        t->errorBuffer[0] = '\0';
        // The phases start over, and each hop gets its full connect time-out again.
        t->connected = t->sent = false;
        t->startedAt = t->lastActivity = SteadyClock::now();
        curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
        if (curl_multi_add_handle(m_multi, t->easy) != CURLM_OK)
            return false;
        t->added = true;
        return true;
    }

    // Takes a transfer libcurl has finished and either starts it again (redirect, wider lookup) or
    // hands its outcome to finish(). Any HTTP status, 500 as well as 200, counts as an answer;
    // only libcurl's own errors are failures.
    void complete(Transfer *t, CURLcode code)
    {
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            if (t->request.method == "GET" && isRedirectStatus(status) && t->redirects < kMaxRedirects) {
                char *location = nullptr;
                // libcurl gives the target as a full address even when the server sent a relative
                // one. The text belongs to the easy handle, so it is copied before the restart.
                curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location);
                const QString target = location ? QString::fromUtf8(location) : QString();
                // Any other target (another host, port or scheme) is not
                // followed: the redirect answer itself goes to the caller.
                if (!target.isEmpty() && redirectStaysInOrigin(QString::fromStdString(t->url), target)) {
                    if (!restartAt(t, target))
                        end(t, Ending::notStarted);
                    return;
                }
            }
            Outcome outcome;
            outcome.ending = Ending::answer;
            outcome.status = static_cast<int>(status);
            outcome.statusMessage = t->statusMessage;
            outcome.headers = std::move(t->responseHeaders);
            outcome.body = std::move(t->responseBody);
            finish(t, std::move(outcome));
            return;
        }
        if ((code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) && t->request.ipv4First && !t->allFamilies) {
            // No IPv4 address: look the host up again in every address family.
            curl_multi_remove_handle(m_multi, t->easy);
            t->added = false;
            // startedAt stays as it was, so both lookups share one connect time-out. Should adding
            // the handle fail, the lookup error is reported below.
            t->allFamilies = true;
            t->errorBuffer[0] = '\0';
            curl_easy_setopt(t->easy, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_WHATEVER);
            if (curl_multi_add_handle(m_multi, t->easy) == CURLM_OK) {
                t->added = true;
                return;
            }
        }
        Outcome outcome;
        outcome.ending = Ending::curlFailure;
        // The write callback's refusal of an oversized answer shows as a write error.
        const CURLcode reported = t->tooLarge ? CURLE_FILESIZE_EXCEEDED : code;
        outcome.curlCode = reported;
        outcome.host = t->host;
        outcome.errorText = QString::fromUtf8(t->errorBuffer);
        // Here the proxy is the host that was not found, and its name is taken from the error
        // text: "Could not resolve proxy: proxy.local" gives "proxy.local".
        if (code == CURLE_COULDNT_RESOLVE_PROXY) {
            const qsizetype at = outcome.errorText.lastIndexOf(QLatin1String(": "));
            if (at >= 0)
                outcome.host = outcome.errorText.mid(at + 2).trimmed();
        }
        if (outcome.errorText.trimmed().isEmpty())
            outcome.errorText = QString::fromUtf8(curl_easy_strerror(reported));
        // Must be read before finish(), which frees the easy handle.
        long osErrno = 0;
        curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osErrno);
        outcome.osErrno = osErrno;
        outcome.connected = t->connected;
        outcome.sent = t->sent;
        finish(t, std::move(outcome));
    }

    // Checks each transfer against the time-out of its phase: connecting, sending or receiving. A
    // limit of 0 switches that check off, and cancellation is asked first.
    void checkDeadlines()
    {
        const auto now = SteadyClock::now();
        // Expired transfers are collected first, because end() erases from m_active and would
        // break the loop over it.
        std::vector<std::pair<Transfer *, Ending>> expired;
        for (const auto &transfer : m_active) {
            Transfer *t = transfer.get();
            const Request &r = t->request;
            if (r.cancelled && r.cancelled()) {
                expired.emplace_back(t, Ending::cancelled);
            } else if (!t->connected) {
                if (r.connectTimeoutMs > 0 && elapsedMs(t->startedAt, now) >= r.connectTimeoutMs)
                    expired.emplace_back(t, Ending::connectTimeout);
            } else if (!t->sent) {
                // This limits the whole upload, however steadily it moves.
                if (r.sendTimeoutMs > 0 && elapsedMs(t->connectedAt, now) >= r.sendTimeoutMs)
                    expired.emplace_back(t, Ending::sendTimeout);
            } else if (r.receiveTimeoutMs > 0 && elapsedMs(std::max(t->sentAt, t->lastActivity), now) >= r.receiveTimeoutMs) {
                expired.emplace_back(t, Ending::receiveTimeout);
            }
        }
        for (const auto &[t, ending] : expired)
            end(t, ending);
    }

    // Ends the transfer without an answer or a libcurl failure.
    void end(Transfer *t, Ending ending)
    {
        Outcome outcome;
        outcome.ending = ending;
        outcome.connected = t->connected;
        outcome.sent = t->sent;
        finish(t, std::move(outcome));
    }

    // Every transfer ends here. The easy handle leaves the multi handle before its cleanup, and
    // done runs without the mutex held, so it may start new requests. The last step destroys the
    // Transfer, so t must not be used after this call.
    void finish(Transfer *t, Outcome outcome)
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
        if (t->done)
            t->done(std::move(outcome));
        std::erase_if(m_active, [t](const auto &p) { return p.get() == t; });
    }

    // Guards m_incoming and m_stopping, the two members shared between callers and the worker.
    std::mutex m_mutex;
    std::deque<std::unique_ptr<Transfer>> m_incoming;
    bool m_stopping = false;
    CURLM *m_multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> m_active; // worker thread only
    std::thread m_thread;
};

Engine *createEngine() { return new CurlEngine(); }

// A short write, as on a full disk, returns 0, which makes libcurl stop with a write error.
size_t writeToFile(char *data, size_t size, size_t count, void *userdata)
{
    auto *file = static_cast<QFile *>(userdata);
    const qint64 bytes = qint64(size * count);
    return file->write(data, bytes) == bytes ? size * count : 0;
}

QString download(const QString &url, const QString &path, int connectTimeoutMs, int receiveTimeoutMs)
{
    QFile file(path);
    // The file is opened before any network work, so an unwritable path fails without a request.
    // What it held before is lost even if the download fails later.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("the installer could not be written to %1 (%2).").arg(path, file.errorString());

    initCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl) {
        file.close();
        file.remove();
        return QStringLiteral("the download could not be started.");
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Only the web's own schemes, for the address and for every redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Unlike the engine, this follows redirects to other hosts too, up to ten.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    // The answer must keep arriving: less than one byte a second for the
    // whole receive time-out ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds here, and 0 would switch the check off: 1500 ms becomes 1, and
    // 500 ms is raised to 1.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, receiveTimeoutMs / 1000)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Read before the cleanup frees the handle; without any answer the status stays 0.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    QString failure;
    if (code != CURLE_OK) {
        // The error buffer has the fuller text but can be empty; then the general text for the
        // code is used.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        failure = QStringLiteral("the download failed (%1).").arg(detail.trimmed());
    } else if (status < 200 || status > 299) {
        failure = QStringLiteral("the download failed (HTTP %1).").arg(status);
    } else if (!file.flush()) {
        failure = QStringLiteral("the installer could not be written to %1 (%2).").arg(path, file.errorString());
    }
    // The file is closed before a failed download is deleted, so no partial installer is left
    // under its name.
    file.close();
    if (!failure.isEmpty())
        QFile::remove(path);
    return failure;
}

} // namespace

} // namespace kivo::httpmodule

// The static table is built at the first call and outlives every caller. Its values are matched to
// Api's fields by position, so the order must follow the struct.
extern "C" Q_DECL_EXPORT const kivo::httpmodule::Api *kivo_http_module()
{
    static const kivo::httpmodule::Api api{kivo::httpmodule::kInterfaceVersion, &kivo::httpmodule::createEngine,
                                           &kivo::httpmodule::download};
    return &api;
}
