#include "sync/OfflineKit.h"
#include "sync/OfflineKitCache.h"
#include "sync/OfflineValueRead.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "core/ProcessCaches.h"
#include "database/AppDatabase.h"
#include "database/Table.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineStores.h"
#include "sync/OfflineValues.h"
#include "sync/RowCompare.h"
#include "sync/WriteRoad.h"
#include "core/JsonRows.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QSet>
#include <QTimer>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace kivo {

namespace kit {

namespace {

QString cacheKeyOf(const SessionScope &scope, const QString &path, const QueryParams &query)
{
    return offlineApiCacheKey(scope.userId, scope.businessId, buildRequestUrl(scope.baseUrl, path, query));
}

} // namespace

std::optional<QJsonValue> readCache(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query)
{
    try {
        return readOfflineApiCacheEntry(state.prefs(), cacheKeyOf(scope, path, query));
    } catch (...) {
        // An unreadable kept copy counts as none: the read goes on without it.
        qCWarning(lcSync, "kept copy of %s unreadable: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
        return std::nullopt;
    }
}

std::optional<QByteArray> readCacheBytes(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query)
{
    std::optional<QByteArray> bytes = state.prefs().getUtf8(cacheKeyOf(scope, path, query));
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QString> readCacheText(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query)
{
    std::optional<QString> text = state.prefs().getString(cacheKeyOf(scope, path, query));
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

void writeCache(AppState &state, const SessionScope &scope, const QString &path, const QueryParams &query,
                const QList<QJsonObject> &rows)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    writeOfflineApiCache(state, scope.baseUrl, scope.businessId, array, path, scope.userId, query);
}

} // namespace kit

namespace {

constexpr int kReadTimeoutMs = 12'000;

// The finance list store takes part only for a finance path read without a
// query for a known business.
bool usesFinanceStore(const QString &businessId, const QString &path, const QueryParams &query)
{
    return !businessId.isEmpty() && isFinanceListPath(path) && query.empty();
}

bool isTrue(const QJsonValue &value) { return value.isBool() && value.toBool(); }

void startBackgroundRefresh(AppState &state, const QString &path, const QueryParams &query, const QString &businessId)
{
    runDetached(refreshOfflineList(state, path, query, businessId));
}

[[noreturn]] void stateGone()
{
    throw std::runtime_error("The application closed before the answer arrived.");
}

// The ids of the records of a business that a queued operation still
// waits to send.
// (Without a readable queue: none, and the answer stands as it came.)
QSet<QString> queuedEntityIds(AppState &state, const QString &businessId)
{
    QSet<QString> ids;
    try {
        const Condition pending = Condition::equals(QStringLiteral("business_id"), businessId)
            && Condition::equals(QStringLiteral("status"), kit::kQueuePending);
        for (const SyncQueueData &row : state.database().syncQueue.select(pending))
            ids.insert(row.entityId.trimmed());
    } catch (...) {
        qCWarning(lcSync, "the sync queue could not be read for a list answer: %s",
                  qPrintable(failureText(std::current_exception())));
    }
    return ids;
}

// A server answer may have left before a write made on this device reached
// the list (a loan given offline while the read was on its way): the kept
// rows of records still waiting in the queue are laid over the answer, as
// the kept-copy reads do, so that the answer does not take them away until
// the push has delivered them. Only rows marked pending_offline take part.
QList<QJsonObject> withQueuedRowsKept(const QSet<QString> &queued, const QList<QJsonObject> &kept,
                                      const QList<QJsonObject> &answer)
{
    QList<QJsonObject> waitingRows;
    QHash<QString, QJsonObject> waiting;
    for (const QJsonObject &row : kept) {
        const QString id = rowIdText(row).trimmed();
        if (isTrue(row.value(kit::kPendingOffline)) && !id.isEmpty() && queued.contains(id) && !waiting.contains(id)) {
            waiting.insert(id, row);
            waitingRows.append(row);
        }
    }
    if (waiting.isEmpty())
        return answer;
    QSet<QString> listed;
    for (const QJsonObject &row : answer)
        listed.insert(rowIdText(row).trimmed());
    QList<QJsonObject> merged;
    merged.reserve(answer.size() + waitingRows.size());
    for (const QJsonObject &row : waitingRows)
        if (!listed.contains(rowIdText(row).trimmed()))
            merged.append(row);
    for (const QJsonObject &row : answer) {
        const auto it = waiting.constFind(rowIdText(row).trimmed());
        merged.append(it == waiting.constEnd() ? row : overlaidRecord(row, *it));
    }
    return merged;
}

// Whether the client kept an answer of a list as the bytes that came (see
// the API client's keeping of GET answers): a JSON list, of any size.
bool keptAsAnswered(const ApiResponse &response)
{
    return response.data.isArray() && !response.raw.isEmpty();
}

// The rows the device keeps of a finance list: the store's own list, or
// (when it follows the kept answer) that answer's rows without the deleted
// ones.
QList<QJsonObject> financeRowsKept(AppState &state, const SessionScope &scope, const QString &path, const QString &businessId)
{
    if (OfflineFinanceStore::holdsList(state, businessId, path))
        return OfflineFinanceStore::loadList(state, businessId, path);
    const std::optional<QJsonValue> entry = kit::readCache(state, scope, path, QueryParams());
    if (!entry)
        return {};
    try {
        return OfflineFinanceStore::withoutDeleted(state, businessId, path, rowsFrom(*entry));
    } catch (const RowsTypeError &) {
        return {};
    }
}

// The finance store takes the rows of the kept copy (the cache entry of the
// path read without a query) when it does not hold them already: a page
// opened offline does not write its whole list again. Once the store was
// found (or made) to hold the copy's rows, a mark of both texts answers the
// next time without decoding or comparing the lists. True when it wrote.
bool storeTakesKeptCopy(AppState &state, const SessionScope &scope, const QString &path, const QString &businessId)
{
    // A store that follows the kept copy holds nothing to bring up to date.
    if (!OfflineFinanceStore::holdsList(state, businessId, path))
        return false;
    const std::optional<QString> text = kit::readCacheText(state, scope, path, QueryParams());
    if (!text || OfflineFinanceStore::mirrors(state, businessId, path, *text))
        return false;
    const std::optional<QJsonValue> entry = decodeKeptText(*text);
    if (!entry)
        return false;
    const QList<QJsonObject> rows = OfflineFinanceStore::withoutDeleted(state, businessId, path, rowsFrom(*entry));
    if (rows.isEmpty())
        return false;
    const bool lacking = rows != OfflineFinanceStore::loadList(state, businessId, path);
    if (lacking)
        OfflineFinanceStore::saveList(state, businessId, path, rows);
    OfflineFinanceStore::markMirrors(state, businessId, path, *text);
    return lacking;
}

// What a list read keeps of its answer (or of its failure) and gives back.
QList<QJsonObject> keepFetchedRows(AppState &state, const SessionScope &scope, const QString &path, const QString &businessId,
                                   const QueryParams &query, const std::optional<ApiResponse> &response, std::exception_ptr failure)
{
    const bool financeStore = usesFinanceStore(businessId, path, query);

    if (response && !response->servedFromOfflineCache()) {
        const QList<QJsonObject> answered = rowsFrom(response->data);
        QList<QJsonObject> rows = answered;
        // The kept copy is read only while the queue holds something.
        const QSet<QString> queued =
            scope.signedIn() && scope.business() == businessId ? queuedEntityIds(state, businessId) : QSet<QString>();
        if (!queued.isEmpty()) {
            QList<QJsonObject> kept;
            if (financeStore) {
                kept = financeRowsKept(state, scope, path, businessId);
            } else if (const auto entry = kit::readCache(state, scope, path, query)) {
                try {
                    kept = rowsFrom(*entry);
                } catch (const RowsTypeError &) {
                    // An unreadable copy holds nothing to keep.
                }
            }
            rows = withQueuedRowsKept(queued, kept, rows);
        }
        if (financeStore)
            rows = OfflineFinanceStore::withoutDeleted(state, businessId, path, rows);
        // The client kept the answer's bytes as they came, off the UI thread:
        // rows that are the answer's own (nothing laid over them, nothing
        // left out) are not written again, and the finance store drops its
        // own copy of them, so that reads take the kept answer.
        if (rows.isSharedWith(answered) && keptAsAnswered(*response)
            && (!financeStore || OfflineFinanceStore::followKeptCopy(state, businessId, path))) {
            writeOfflineApiCacheTime(state, scope.baseUrl, scope.businessId, path, scope.userId, query);
            return rows;
        }
        if (financeStore)
            OfflineFinanceStore::saveList(state, businessId, path, rows);
        kit::writeCache(state, scope, path, query, rows);
        return rows;
    }

    if (failure && !isConnectionFailure(failure))
        std::rethrow_exception(failure);

    // The server could not be reached: the kept copy. An answer that the
    // client made up from the offline cache is that copy; it is not written
    // back, so that its saved-at time keeps telling how old it is.
    const std::optional<QJsonValue> entry =
        response ? std::optional<QJsonValue>(response->data) : kit::readCache(state, scope, path, query);
    if (!entry) {
        if (!businessId.isEmpty() && isFinanceListPath(path))
            return OfflineFinanceStore::loadList(state, businessId, path);
        return {};
    }
    QList<QJsonObject> rows = rowsFrom(*entry);
    if (financeStore) {
        rows = OfflineFinanceStore::withoutDeleted(state, businessId, path, rows);
        storeTakesKeptCopy(state, scope, path, businessId);
    }
    return rows;
}

} // namespace

// ---- Rows

QList<QJsonObject> rowsFrom(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    return strictRows(value);
}

QList<QJsonObject> rowsOfListOrItems(const QJsonValue &value)
{
    if (value.isObject())
        return rowsFrom(value.toObject().value(QStringLiteral("items")));
    return rowsFrom(value);
}

namespace {

// The rows of the last large list read on this thread, beside the list they
// came from. A page opened again is given the same decoded list (the kept
// copy is decoded once per text), which compares equal at once (one shared
// buffer), so its rows are not made again; a list that differs is read anew.
// Holding the list keeps its buffer from being freed and reused.
constexpr qsizetype kRowsReusedFrom = 512;

struct RowsOfArray {
    QJsonArray array;
    QList<QJsonObject> rows;
};

thread_local RowsOfArray lastRowsOfArray;

} // namespace

QList<QJsonObject> strictRows(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isArray())
        throw RowsTypeError("The answer is not a list of records.");
    const QJsonArray array = value.toArray();
    const bool large = array.size() >= kRowsReusedFrom;
    if (large && lastRowsOfArray.array.size() == array.size() && lastRowsOfArray.array == array) {
        // An equal list in another buffer (the kept copy written from the
        // answer these rows were made of) is held from now on, so that the
        // next read of it compares equal at once instead of value by value.
        lastRowsOfArray.array = array;
        return lastRowsOfArray.rows;
    }
    QList<QJsonObject> rows;
    rows.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            throw RowsTypeError("The answer lists something that is not a record.");
        rows.append(item.toObject());
    }
    if (large) {
        static const bool forgettable = (registerProcessCache([] { lastRowsOfArray = RowsOfArray(); }), true);
        Q_UNUSED(forgettable);
        lastRowsOfArray = RowsOfArray{array, rows};
    }
    return rows;
}

QString rowIdText(const QJsonObject &row) { return valueText(row.value(kit::kId)); }

bool isFinanceListPath(const QString &path) { return path.startsWith(kFinancePathPrefix); }

// ---- Cached reads

namespace {

// A read with the offline reads' time-outs: the answer, or why there is none.
struct ReadAttempt {
    std::optional<ApiResponse> response;
    std::exception_ptr failure;
    // The wait ended before the server answered; the request goes on and
    // its answer, when it comes, goes to the race's late handler.
    bool gaveUp = false;
};

// How long a read waits for the server before it takes what the device
// keeps: a page or form with a kept copy opens from it after a second and a
// half; without one, a read waits at most two seconds and then goes on as
// if the server could not be reached.
constexpr qint64 kKeptCopyWaitMs = 1500;
constexpr qint64 kReadBoundMs = 2000;

// What a read's late handler does with an answer that came after the read
// stopped waiting: it keeps it, and tells whether it changed what the device
// shows.
using LateAnswer = std::function<bool(const ReadAttempt &)>;

// A late answer that changed what the device shows is held for a moment for
// the reads of the same request that its news starts (the pages reading
// again because of it): they take it at once instead of asking a server that
// may be slow again. Each answer is taken once, so that a later read (after
// a write) asks the server. So one late answer shows once, and a page's
// reload never starts a new wait that gives up again.
constexpr qint64 kLateAnswerHeldMs = 1500;

class LateAnswerShelf : public QObject {
public:
    explicit LateAnswerShelf(QObject *parent) : QObject(parent) { setObjectName(name()); }

    static LateAnswerShelf &of(AppState &state)
    {
        if (QObject *shelf = state.findChild<QObject *>(name(), Qt::FindDirectChildrenOnly))
            return *static_cast<LateAnswerShelf *>(shelf);
        return *new LateAnswerShelf(&state);
    }

    void put(const QString &key, const ApiResponse &response, const QDateTime &now)
    {
        for (auto it = m_answers.begin(); it != m_answers.end();)
            it = it->at.msecsTo(now) > kLateAnswerHeldMs ? m_answers.erase(it) : std::next(it);
        m_answers.insert(key, Held{response, now});
    }

    std::optional<ApiResponse> take(const QString &key, const QDateTime &now)
    {
        const auto it = m_answers.find(key);
        if (it == m_answers.end())
            return std::nullopt;
        const Held held = *it;
        m_answers.erase(it);
        if (held.at.msecsTo(now) > kLateAnswerHeldMs)
            return std::nullopt;
        return held.response;
    }

private:
    static QString name() { return QStringLiteral("kivoLateAnswerShelf"); }

    struct Held {
        ApiResponse response;
        QDateTime at;
    };
    QHash<QString, Held> m_answers;
};

// The request of a read as the shelf knows it: its session scope, its URL
// and whether it is read as bytes.
QString lateAnswerKey(const SessionScope &scope, const QString &path, const QueryParams &query, bool asBytes)
{
    return kit::cacheKeyOf(scope, path, query) + (asBytes ? QStringLiteral("|bytes") : QString());
}

// One request raced against the clock. The request belongs to the race, not
// to its waiter: an answer after the waiter gave up goes to `late`.
struct ReadRace {
    std::unique_ptr<detail::FlightSignal> settled = std::make_unique<detail::FlightSignal>();
    std::optional<ReadAttempt> attempt;
    bool gaveUp = false;
    QString key;
    LateAnswer late;
};

// A late answer that changed what the device shows: it is held for the reads
// it starts, and the pages hear of it (the late-answer revision first, so
// that a page can tell whether the sync revision's listeners read it again).
void tellLateAnswer(AppState &state, const QString &key, const ReadAttempt &attempt)
{
    if (attempt.response && !attempt.response->servedFromOfflineCache())
        LateAnswerShelf::of(state).put(key, *attempt.response, state.clock().nowUtc());
    state.lateAnswerRevisionProvider.bump();
    state.notifyLocalDataChanged(true);
}

QCoro::Task<void> sendRead(QPointer<AppState> state, QString path, QueryParams query, RequestOptions options,
                           std::shared_ptr<ReadRace> race)
{
    ReadAttempt attempt;
    try {
        attempt.response = co_await state->api().get(path, query, options);
    } catch (...) {
        attempt.failure = std::current_exception();
    }
    if (race->gaveUp) {
        if (state && race->late && race->late(attempt))
            tellLateAnswer(*state, race->key, attempt);
        co_return;
    }
    race->attempt = std::move(attempt);
    Q_EMIT race->settled->finished();
}

// The failure a read reports when it stopped waiting: taken as the server
// not being reached.
std::exception_ptr serverSilentFailure(const QString &path)
{
    ApiRequest request;
    request.method = QStringLiteral("GET");
    request.path = path;
    return std::make_exception_ptr(
        ApiError(ApiErrorKind::receiveTimeout, request, QStringLiteral("The server did not answer in time")));
}

// GET the path; with waitMs > 0, stop waiting after that long (a late answer
// goes to `late`).
// With asBytes, the answer's bytes are not decoded (the response's raw
// bytes; the client keeps no copy of them, and an answer made up from the
// kept copy carries that copy's bytes). Without keptAnswer, a server that
// cannot be reached gives the failure, never an answer made up from the
// kept copy.
// A read that waits takes the late answer of the same request held a moment
// ago (LateAnswerShelf) instead of asking again.
QCoro::Task<ReadAttempt> attemptRead(AppState &state, QString path, QueryParams query, qint64 waitMs = 0,
                                     LateAnswer late = {}, bool asBytes = false, bool keptAnswer = true)
{
    const QString key = lateAnswerKey(currentScope(state), path, query, asBytes);
    if (waitMs > 0) {
        if (std::optional<ApiResponse> held = LateAnswerShelf::of(state).take(key, state.clock().nowUtc())) {
            ReadAttempt taken;
            taken.response = std::move(held);
            co_return taken;
        }
    }
    RequestOptions options;
    options.sendTimeoutMs = kReadTimeoutMs;
    options.receiveTimeoutMs = kReadTimeoutMs;
    options.rawBytes = asBytes;
    if (!keptAnswer)
        options.extras.insert(kExtraNoKeptAnswer, true);
    auto race = std::make_shared<ReadRace>();
    race->key = key;
    race->late = std::move(late);
    runDetached(sendRead(QPointer<AppState>(&state), path, query, options, race));
    if (!race->attempt && waitMs > 0) {
        // The timer is this wait's own and its callback owns nothing.
        std::unique_ptr<ClockTimer> timer(state.clock().createTimer());
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, race->settled.get(), &detail::FlightSignal::finished);
        timer->start(waitMs);
        co_await qCoro(race->settled.get(), &detail::FlightSignal::finished);
        // This may run inside the timer's own signal: it goes later.
        timer->stop();
        timer.release()->deleteLater();
    } else if (!race->attempt) {
        co_await qCoro(race->settled.get(), &detail::FlightSignal::finished);
    }
    if (race->attempt)
        co_return *race->attempt;
    race->gaveUp = true;
    qCInfo(lcSync, "%s: no answer within %lld ms, the kept copy is shown", qPrintable(path), static_cast<long long>(waitMs));
    state.noteServerUnreachable();
    // The caller waits this long only when the device keeps a copy, which it
    // now gives.
    if (waitMs == kKeptCopyWaitMs)
        state.noteKeptCopyServed();
    deferCall(&state, [alive = QPointer<AppState>(&state)] {
        if (alive)
            alive->serverReachableProvider.set(false);
    });
    ReadAttempt silent;
    silent.failure = serverSilentFailure(path);
    silent.gaveUp = true;
    co_return silent;
}

// The rows of a kept list copy; an unreadable copy holds none.
QList<QJsonObject> rowsFromKept(const QJsonValue &entry)
{
    try {
        return rowsFrom(entry);
    } catch (const RowsTypeError &) {
        return {};
    }
}

// Whether the device keeps something to show for a list read.
bool keepsListCopy(AppState &state, const SessionScope &scope, const QString &path, const QString &businessId,
                   const QueryParams &query)
{
    if (!businessId.isEmpty() && isFinanceListPath(path) && !OfflineFinanceStore::loadList(state, businessId, path).isEmpty())
        return true;
    const std::optional<QJsonValue> entry = kit::readCache(state, scope, path, query);
    return entry && entry->isArray();
}

// Reads the server's rows: with bounded, waits at most kKeptCopyWaitMs when
// the device keeps a copy (else kReadBoundMs), then gives the kept copy; an
// answer that comes later is kept and, when it changes the list, the sync
// revision is bumped so that pages show it.
QCoro::Task<QList<QJsonObject>> fetchListRows(AppState &state, QString path, QString businessId, QueryParams query, bool bounded)
{
    QPointer<AppState> alive(&state);
    const SessionScope scope = currentScope(state);
    qint64 waitMs = 0;
    LateAnswer late;
    // What the device shows when the read stops waiting, to tell whether a
    // late answer changes it (the client keeps the answer's copy before it
    // reaches this read).
    auto shown = std::make_shared<QList<QJsonObject>>();
    if (bounded) {
        const bool kept = keepsListCopy(state, scope, path, businessId, query);
        waitMs = kept ? kKeptCopyWaitMs : kReadBoundMs;
        late = [alive, scope, path, businessId, query, shown](const ReadAttempt &attempt) {
            if (!alive || !attempt.response)
                return false;
            try {
                const QList<QJsonObject> after =
                    keepFetchedRows(*alive, scope, path, businessId, query, attempt.response, attempt.failure);
                return !sameRowsInAnyOrder(after, *shown);
            } catch (...) {
                qCDebug(lcSync, "late answer of %s not kept: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
                return false;
            }
        };
    }
    const ReadAttempt attempt = co_await attemptRead(state, path, query, waitMs, std::move(late));
    if (!alive)
        stateGone();
    QList<QJsonObject> rows = keepFetchedRows(state, scope, path, businessId, query, attempt.response, attempt.failure);
    if (attempt.gaveUp)
        *shown = rows;
    co_return rows;
}

} // namespace

QCoro::Task<QList<QJsonObject>> fetchOfflineList(AppState &state, QString path, QString businessId, QueryParams query)
{
    return fetchListRows(state, std::move(path), std::move(businessId), std::move(query), true);
}

QCoro::Task<void> refreshOfflineList(AppState &state, QString path, QueryParams query, QString businessId)
{
    QPointer<AppState> alive(&state);
    try {
        // The client keeps a copy of its answer before the answer reaches
        // this read: the kept copy as it was is taken now (a decoded value
        // kept, no rows made of it yet).
        const bool financeStore = usesFinanceStore(businessId, path, query);
        // A finance store with a list of its own is written by this read
        // only; one that follows the kept copy shows that copy's rows.
        const bool storeList = financeStore && OfflineFinanceStore::holdsList(state, businessId, path);
        const std::optional<QJsonValue> cachedBefore = storeList ? std::nullopt : readOfflineApiCache(state, path, query);
        // In the background the answer is awaited as long as it takes.
        const SessionScope scope = currentScope(state);
        const ReadAttempt attempt = co_await attemptRead(state, path, query);
        if (!alive)
            co_return;
        // Without an answer of the server the device learned nothing: what it
        // keeps stands as it is, and no list is decoded or compared (a page
        // opened offline refreshes its list on every visit). Only a finance
        // store that lacks the rows of the client's copy takes them.
        const bool answered = attempt.response && !attempt.response->servedFromOfflineCache();
        if (!answered) {
            if (attempt.failure && !isConnectionFailure(attempt.failure))
                std::rethrow_exception(attempt.failure);
            if (financeStore && storeTakesKeptCopy(state, scope, path, businessId))
                alive->notifyLocalDataChanged(true);
            co_return;
        }
        // What the device showed, to tell whether the answer changes it.
        QList<QJsonObject> before;
        if (storeList)
            before = OfflineFinanceStore::loadList(state, businessId, path);
        else if (cachedBefore)
            before = financeStore ? OfflineFinanceStore::withoutDeleted(state, businessId, path, rowsFromKept(*cachedBefore))
                                  : rowsFrom(*cachedBefore);
        const QList<QJsonObject> after = keepFetchedRows(state, scope, path, businessId, query, attempt.response, attempt.failure);
        if (!sameRowsInAnyOrder(after, before))
            alive->notifyLocalDataChanged(true);
    } catch (...) {
        // A failed refresh leaves the kept copies as they were.
        qCDebug(lcSync, "background refresh of %s failed: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
    }
}

QCoro::Task<QList<QJsonObject>> loadOfflineList(AppState &state, QString path, QueryParams query, bool refreshInBackground)
{
    const QString businessId = currentScope(state).business();
    if (cacheModeForPath(path) == KivoCacheMode::networkFirst)
        co_return co_await fetchOfflineList(state, path, businessId, query);

    const bool financeStore = usesFinanceStore(businessId, path, query);
    if (financeStore) {
        QList<QJsonObject> stored = OfflineFinanceStore::loadList(state, businessId, path);
        if (!stored.isEmpty()) {
            if (refreshInBackground)
                startBackgroundRefresh(state, path, query, businessId);
            co_return stored;
        }
    }

    if (const auto cached = readOfflineApiCache(state, path, query)) {
        QList<QJsonObject> rows = rowsFrom(*cached);
        if (financeStore)
            rows = OfflineFinanceStore::withoutDeleted(state, businessId, path, rows);
        if (!rows.isEmpty()) {
            const auto age = offlineApiCacheAge(state, path, query);
            if (refreshInBackground || cacheNeedsRefresh(path, age))
                startBackgroundRefresh(state, path, query, businessId);
            co_return rows;
        }
    }

    // A finance list with nothing kept is read from the server (and kept)
    // when the device has a connection; without one there is nothing to show.
    if (financeStore && !refreshInBackground && !state.connectivityOnlineProvider.get())
        co_return QList<QJsonObject>();

    co_return co_await fetchOfflineList(state, path, businessId, query);
}

QCoro::Task<QList<QJsonObject>> loadOfflineList(AppState &state, QString path, QueryParams query)
{
    return loadOfflineList(state, std::move(path), std::move(query), false);
}

QCoro::Task<QList<QJsonObject>> loadOfflineList(AppState &state, QString path)
{
    return loadOfflineList(state, std::move(path), QueryParams(), false);
}

QCoro::Task<std::optional<QJsonValue>> loadOfflineValue(AppState &state, QString path, QueryParams query)
{
    const OfflineValue read = co_await loadOfflineValueTold(state, std::move(path), std::move(query));
    co_return read.value;
}

QCoro::Task<OfflineValue> loadOfflineValueTold(AppState &state, QString path, QueryParams query)
{
    QPointer<AppState> alive(&state);
    const SessionScope scope = currentScope(state);
    // With a kept answer the read waits a second and a half for the server,
    // else at most two seconds; an answer that comes later is kept by the
    // client and, when it differs, the pages that show it reload.
    // The late answer is compared with what the device keeps when the read
    // stops waiting (another read's answer may have come meanwhile).
    auto kept = std::make_shared<std::optional<QJsonValue>>(kit::readCache(state, scope, path, query));
    LateAnswer late = [alive, kept](const ReadAttempt &attempt) {
        return alive && attempt.response && !attempt.response->servedFromOfflineCache()
            && (!*kept || **kept != attempt.response->data);
    };
    const qint64 waitMs = *kept ? kKeptCopyWaitMs : kReadBoundMs;
    const ReadAttempt attempt = co_await attemptRead(state, path, query, waitMs, std::move(late));
    OfflineValue read;
    if (attempt.response) {
        read.value = attempt.response->data;
        read.fromDevice = attempt.response->servedFromOfflineCache();
        co_return read;
    }
    if (!isConnectionFailure(attempt.failure))
        std::rethrow_exception(attempt.failure);
    read.fromDevice = true;
    if (!alive)
        co_return read;
    read.value = kit::readCache(state, scope, path, query);
    if (attempt.gaveUp)
        *kept = read.value;
    co_return read;
}

QCoro::Task<std::optional<QJsonObject>> loadOfflineJson(AppState &state, QString path, QueryParams query)
{
    const std::optional<QJsonValue> value = co_await loadOfflineValue(state, std::move(path), std::move(query));
    if (value && value->isObject())
        co_return value->toObject();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> loadOfflineJson(AppState &state, QString path)
{
    return loadOfflineJson(state, std::move(path), QueryParams());
}

namespace {

// Whether every row has an id written as a plain text, none twice: such
// rows are their own merge when the device has no records of its own. Each
// id's hash is set in a table of twice as many places, placed by its low
// bits and marked by its high ones; an equal mark met on the way (the same
// id, or seldom another) says no, and the merge then looks closer. The
// table's places of a few rows ahead are asked for before they are needed
// (a table of 50,000 ids is not in the nearest cache).
bool idsPlainAndDistinct(const JsonRows &rows)
{
    size_t places = 16;
    while (places < size_t(2 * rows.size()))
        places *= 2;
    const size_t last = places - 1;
    // Zeros from the system, not written over again: 0 marks a free place.
    const std::unique_ptr<quint32[], decltype(&std::free)> taken(static_cast<quint32 *>(std::calloc(places, sizeof(quint32))),
                                                                 &std::free);
    if (!taken)
        throw std::bad_alloc();
    const size_t seed = QHashSeed::globalSeed();
    const JsonRows::Key idKey = rows.key(QLatin1StringView("id"));
    constexpr qsizetype kAhead = 16;
    std::array<size_t, kAhead> hashes{};
    for (qsizetype from = 0; from < rows.size(); from += kAhead) {
        const qsizetype count = std::min(kAhead, rows.size() - from);
        for (qsizetype j = 0; j < count; ++j) {
            const std::optional<QByteArrayView> id = rows.plainText(from + j, idKey);
            if (!id || id->isEmpty())
                return false;
            hashes[size_t(j)] = textBytesHash(*id, seed);
#if defined(__GNUC__)
            __builtin_prefetch(&taken[hashes[size_t(j)] & last], 1);
#endif
        }
        for (qsizetype j = 0; j < count; ++j) {
            const size_t hash = hashes[size_t(j)];
            const quint32 mark = std::max<quint32>(quint32(quint64(hash) >> 32), 1);
            size_t at = hash & last;
            for (; taken[at] != 0; at = (at + 1) & last) {
                if (taken[at] == mark)
                    return false;
            }
            taken[at] = mark;
        }
    }
    return true;
}

// The rows by id, each id in the place of its first appearance holding its
// last row (rows without an id dropped), with the device's records laid over
// the rows of their id or added after them. One look-up per row: its place
// (counted from 1; 0 for an id not seen yet). Rows read in place are not
// decoded: each row's id is read from its bytes.
JsonRows mergedRowsWithLocalRecords(const JsonRows &rows, const QList<QJsonObject> &local)
{
    if (local.isEmpty() && idsPlainAndDistinct(rows))
        return rows;
    JsonRows merged;
    merged.reserve(rows.size() + local.size());
    // By the UTF-8 bytes of each id text; an id written plainly is taken
    // where it lies in the answer (the rows outlive this look-up).
    QHash<QByteArray, qsizetype> placeOf;
    placeOf.reserve(rows.size() + local.size());
    const JsonRows::Key idKey = rows.key(QLatin1StringView("id"));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const std::optional<QByteArrayView> plain = rows.plainText(i, idKey);
        const QByteArray id = plain ? QByteArray::fromRawData(plain->data(), plain->size()) : rows.text(i, idKey).toUtf8();
        if (id.isEmpty())
            continue;
        qsizetype &place = placeOf[id];
        if (place == 0) {
            merged.appendFrom(rows, i);
            place = merged.size();
        } else {
            merged.replaceFrom(place - 1, rows, i);
        }
    }
    for (const QJsonObject &record : local) {
        const QByteArray id = rowIdText(record).trimmed().toUtf8();
        if (id.isEmpty())
            continue;
        qsizetype &place = placeOf[id];
        if (place == 0) {
            merged.append(overlaidRecord(QJsonObject(), record));
            place = merged.size();
        } else {
            merged.replace(place - 1, overlaidRecord(merged.at(place - 1), record));
        }
    }
    return merged;
}

QList<QJsonObject> mergedWithLocalRecords(const QList<QJsonObject> &rows, const QList<QJsonObject> &local)
{
    return mergedRowsWithLocalRecords(JsonRows(rows), local).toList();
}

// The last merge, beside the rows and records it was made of. The same rows
// (one shared buffer, as a list read again from an unchanged kept copy is)
// with equal records give the same merge, taken again instead of made anew;
// the records are few, so comparing them is cheap.
struct LastMerge {
    QList<QJsonObject> rows;
    QList<QJsonObject> local;
    QList<QJsonObject> merged;
};

thread_local LastMerge lastMerge;

QList<QJsonObject> rowsWithLocalRecords(const QList<QJsonObject> &rows, const QList<QJsonObject> &local)
{
    if (rows.size() < kRowsReusedFrom)
        return mergedWithLocalRecords(rows, local);
    if (rows.isSharedWith(lastMerge.rows) && local == lastMerge.local)
        return lastMerge.merged;
    static const bool forgettable = (registerProcessCache([] { lastMerge = LastMerge(); }), true);
    Q_UNUSED(forgettable);
    lastMerge = LastMerge{rows, local, mergedWithLocalRecords(rows, local)};
    return lastMerge.merged;
}

} // namespace

QCoro::Task<QList<QJsonObject>> loadOfflineEntityList(AppState &state, QString path, QString localKind, QueryParams query)
{
    QPointer<AppState> alive(&state);
    const SessionScope scope = currentScope(state);
    const QList<QJsonObject> rows = co_await loadOfflineList(state, path, query, true);
    if (!scope.signedIn())
        co_return rows;
    if (!alive)
        stateGone();
    const QList<QJsonObject> local = state.database().localRecordsFor(scope.business(), localKind);
    co_return rowsWithLocalRecords(rows, local);
}


namespace {

// The rows of a finance list without those deleted on this device, read in
// place (each id read from its row's bytes).
JsonRows rowsWithoutDeleted(AppState &state, const QString &businessId, const QString &path, const JsonRows &rows)
{
    const QSet<QString> deleted = OfflineFinanceStore::deletedIds(state, businessId, path);
    if (deleted.isEmpty())
        return rows;
    JsonRows kept;
    kept.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!deleted.contains(rows.text(i, QLatin1StringView("id")).trimmed()))
            kept.appendFrom(rows, i);
    return kept;
}

// Whether rows of the list's kept copy wait in the queue (marked
// pending_offline, their id queued): an answer that left before they went
// up is then laid over with them (withQueuedRowsKept). The copy is read in
// place, not decoded; a finance store's own list, or a copy that cannot be
// read so, counts as waiting when the queue holds anything of the business.
bool keptRowsWaitInQueue(AppState &state, const SessionScope &scope, const QString &path, const QString &businessId,
                         const QueryParams &query)
{
    if (!scope.signedIn() || scope.business() != businessId)
        return false;
    const QSet<QString> queued = queuedEntityIds(state, businessId);
    if (queued.isEmpty())
        return false;
    if (usesFinanceStore(businessId, path, query) && OfflineFinanceStore::holdsList(state, businessId, path))
        return true;
    const std::optional<QByteArray> kept = kit::readCacheBytes(state, scope, path, query);
    if (!kept)
        return false;
    const QLatin1StringView id("id");
    const QLatin1StringView pending("pending_offline");
    const std::optional<JsonRows> rows = JsonRows::fromJsonList(*kept, {id, pending});
    if (!rows)
        return true;
    for (qsizetype i = 0; i < rows->size(); ++i) {
        if (isTrue(rows->field(i, pending)) && queued.contains(rows->text(i, id).trimmed()))
            return true;
    }
    return false;
}

// Keeps a list answer read as bytes and gives its rows: the bytes are kept
// as they came (as the client keeps a decoded read's answer) and read in
// place; a finance list's store then follows them. While rows of the kept
// copy wait in the queue, when the bytes are not a list of records, or
// when a finance list leaves out rows deleted on this device (or its store
// cannot drop its own list), the answer is decoded and kept as
// keepFetchedRows keeps a decoded one.
JsonRows keepAnsweredBytes(AppState &state, const SessionScope &scope, const QString &path, const QString &businessId,
                           const QueryParams &query, const ApiResponse &response, const QList<QLatin1StringView> &keys)
{
    std::optional<JsonRows> rows = JsonRows::fromJsonList(response.raw, keys);
    const bool financeStore = usesFinanceStore(businessId, path, query);
    if (rows && !keptRowsWaitInQueue(state, scope, path, businessId, query)
        && (!financeStore || rowsWithoutDeleted(state, businessId, path, *rows).size() == rows->size())) {
        // The bytes as they came, as the client keeps a decoded read's answer;
        // a long copy (kept in a file of its own) with the index of its
        // records, so that reading it after a start need not find them again.
        bool keptBytes = false;
        try {
            // Made on the writer's thread: an index of megabytes is copied
            // there, not while the page waits.
            storeOfflineApiCacheBytes(state.prefs(), kit::cacheKeyOf(scope, path, query), response.raw,
                                      [kept = *rows] { return kept.savedIndex().value_or(QByteArray()); });
            keptBytes = true;
            writeOfflineApiCacheTime(state, scope.baseUrl, scope.businessId, path, scope.userId, query);
        } catch (...) {
            qCWarning(lcSync, "copy of %s not kept: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
        }
        // The finance store drops its own copy, so that reads take the kept
        // answer; while it keeps one, it takes the answer's rows.
        if (!financeStore || (keptBytes && OfflineFinanceStore::followKeptCopy(state, businessId, path)))
            return *rows;
    }
    // Decoded, the answer is kept as keepFetchedRows keeps it: laid over with
    // the rows of waiting writes read from the copy kept before it (so that
    // copy is not replaced with the answer first).
    ApiResponse decoded = response;
    decoded.data = decodeResponseBody(response.raw, response.header("Content-Type"));
    decoded.raw.clear();
    return JsonRows(keepFetchedRows(state, scope, path, businessId, query, decoded, nullptr));
}

// Asks the server for a list that a page shows from its kept copy (the
// answer's bytes, not kept as they come): the request starts now, under the
// session's scope now.
QCoro::Task<ReadAttempt> askForKeptList(AppState &state, QString path, QueryParams query)
{
    return attemptRead(state, std::move(path), std::move(query), 0, {}, true, false);
}

// Takes the server's answer to `asked` (askForKeptList, asked under `scope`)
// for a list that a page shows from its kept copy, as refreshOfflineList
// does, without decoding the kept copy: an answer of the same bytes changes
// nothing; another one is kept and compared as refreshOfflineList compares it.
QCoro::Task<void> refreshKeptRows(AppState &state, SessionScope scope, QCoro::Task<ReadAttempt> asked, QString path,
                                  QueryParams query, QString businessId, QByteArray kept)
{
    QPointer<AppState> alive(&state);
    try {
        const ReadAttempt attempt = co_await std::move(asked);
        if (!alive)
            co_return;
        if (!attempt.response || attempt.response->servedFromOfflineCache()) {
            if (attempt.failure && !isConnectionFailure(attempt.failure))
                std::rethrow_exception(attempt.failure);
            co_return;
        }
        if (attempt.response->raw == kept) {
            writeOfflineApiCacheTime(state, scope.baseUrl, scope.businessId, path, scope.userId, query);
            co_return;
        }
        const JsonRows after = keepAnsweredBytes(state, scope, path, businessId, query, *attempt.response, {});
        std::optional<JsonRows> before = JsonRows::fromJsonList(kept);
        if (before && usesFinanceStore(businessId, path, query))
            before = rowsWithoutDeleted(state, businessId, path, *before);
        if (!before || !sameRowsInAnyOrder(after.toList(), before->toList()))
            alive->notifyLocalDataChanged(true);
    } catch (...) {
        qCDebug(lcSync, "background refresh of %s failed: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
    }
}

// The kept copy of a list as bytes, with its rows read in place (none when
// the bytes are not a list of records).
struct KeptListCopy {
    QByteArray bytes;
    std::optional<JsonRows> rows;
};

// From this size on (a list of some thousands of records), a kept copy is
// read and its rows found on a worker thread; a shorter one takes the UI
// thread a millisecond or two, less than painting the page while it waits.
constexpr qsizetype kLongKeptBytes = 1024 * 1024;

// A worker's result, always taken up from the event loop, even when the
// worker was done at once: what the UI thread does right after starting the
// work (a write of the same copy, say) comes before it.
template <typename T>
QCoro::Task<T> laterResultOf(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    watcher.setFuture(future);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    co_return future.result();
}

// The result of a future that may end without one (nothing then), once it
// has ended, taken as laterResultOf takes one.
template <typename T>
QCoro::Task<std::optional<T>> firstResultOf(QFuture<std::optional<T>> future)
{
    QFutureWatcher<std::optional<T>> watcher;
    watcher.setFuture(future);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    co_return future.resultCount() > 0 ? future.resultAt(0) : std::nullopt;
}

// How many records of a long list are read first, so that its first screen
// shows before the whole list is indexed: enough for a screen of cards
// whichever of its choices a page shows.
constexpr qsizetype kFirstRecords = 200;

// One turn of the event loop, taken as a timer's: what waits for its turn
// (the paint of the rows just shown, the layout's next batch) comes first.
QCoro::Task<void> oneTurnOfEventLoop()
{
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await qCoro(&turn, &QTimer::timeout);
}

// Of a long kept copy in the file, the bytes read first for its first
// records (a few hundred of those records are a few hundred kilobytes).
constexpr qsizetype kFirstBytes = 512 * 1024;

// The size from which a list shows its first records before the whole list
// is read (about 15,000 records of a kind with many fields): a shorter list
// is read whole about as fast as its first screen lays out, and showing a
// first screen and then the whole list costs it more than it spares.
constexpr qsizetype kFirstRowsBytes = 8 * 1024 * 1024;

// Hands the first records of a long list's bytes (or of their head) to
// `first`, then lets the event loop paint them before the whole list is
// read; whether they were handed. Nothing without `first`, or when those
// records are not a list of objects (the whole read then meets what it
// meets).
QCoro::Task<bool> handFirstRows(QPointer<AppState> alive, QByteArray bytes, QList<QLatin1StringView> keys,
                                FirstRowsShown first)
{
    if (!first)
        co_return false;
    const std::optional<JsonRows> rows = JsonRows::firstOfJsonList(bytes, kFirstRecords, keys);
    if (!rows)
        co_return false;
    first(*rows);
    co_await oneTurnOfEventLoop();
    if (!alive)
        stateGone();
    co_return true;
}

// The rows of a long list's bytes, found on a worker thread while the UI
// thread goes on; its first records handed to `first` before.
QCoro::Task<std::optional<JsonRows>> rowsOfLongList(QPointer<AppState> alive, QByteArray bytes,
                                                    QList<QLatin1StringView> keys, FirstRowsShown first)
{
    if (bytes.size() >= kFirstRowsBytes)
        (void)co_await handFirstRows(alive, bytes, keys, std::move(first));
    QFuture<std::optional<JsonRows>> indexing = QtConcurrent::run([bytes, keys] { return JsonRows::fromJsonList(bytes, keys); });
    std::optional<JsonRows> rows = co_await laterResultOf(std::move(indexing));
    if (!alive)
        stateGone();
    co_return rows;
}

// The rows of a kept copy read from the index kept beside it, or found in
// its bytes when there is none or it does not fit them (nothing when they
// are not a list of records).
std::optional<JsonRows> rowsOfKeptCopy(const QByteArray &bytes, const QList<QLatin1StringView> &keys,
                                       std::optional<QByteArray> index)
{
    if (index) {
        if (std::optional<JsonRows> rows = JsonRows::fromSavedIndex(bytes, keys, std::move(*index)))
            return rows;
    }
    return JsonRows::fromJsonList(bytes, keys);
}

// The list's kept copy and its rows, nothing when there is none (or it is
// empty). A long copy still in the file only (the first read after a start)
// is read on a worker thread, and the rows of a long copy are found on one:
// the UI thread goes on meanwhile (a copy of 50,000 records is tens of
// megabytes). A copy written while the worker read the file is newer than
// what it read and is the one given. The first records of a long copy are
// handed to `first` before the whole copy is indexed (from the file, while
// the whole copy is read and indexed).
QCoro::Task<std::optional<KeptListCopy>> readKeptListCopy(AppState &state, SessionScope scope, QString path, QueryParams query,
                                                  QList<QLatin1StringView> keys, FirstRowsShown first = {})
{
    QPointer<AppState> alive(&state);
    const QString key = kit::cacheKeyOf(scope, path, query);
    const qint64 inFile = state.prefs().fileTextSize(key).value_or(0);
    if (inFile >= kLongKeptBytes) {
        std::shared_ptr<Preferences::FileReader> reader = state.prefs().fileReader();
        // One worker reads the head of the copy (for its first records, when
        // they are to show first), then the whole copy, and indexes it: the
        // UI thread hands the work over once, and shows the first records
        // while the rest is read.
        struct Read {
            std::optional<QByteArray> bytes;
            std::optional<JsonRows> rows;
        };
        const bool headFirst = first && inFile >= kFirstRowsBytes;
        auto heading = std::make_shared<QPromise<std::optional<QByteArray>>>();
        QFuture<std::optional<QByteArray>> head = heading->future();
        heading->start();
        QFuture<Read> reading = QtConcurrent::run([reader, key, keys, headFirst, heading] {
            if (headFirst)
                heading->addResult(reader->utf8Head(key, kFirstBytes));
            heading->finish();
            std::optional<Preferences::FileReader::TextWithCompanion> kept = reader->utf8WithCompanion(key);
            if (!kept)
                return Read{};
            Read read{kept->utf8, std::nullopt};
            if (!kept->utf8.isEmpty())
                read.rows = rowsOfKeptCopy(kept->utf8, keys, std::move(kept->companion));
            return read;
        });
        if (headFirst) {
            const std::optional<QByteArray> firstBytes = co_await firstResultOf(std::move(head));
            if (!alive)
                stateGone();
            if (firstBytes && state.prefs().textInFileOnly(key) && co_await handFirstRows(alive, *firstBytes, keys, first))
                first = {};
        }
        Read read = co_await laterResultOf(std::move(reading));
        if (!alive)
            stateGone();
        if (read.bytes && state.prefs().keepTextReadFromFile(key, *read.bytes)) {
            if (read.bytes->isEmpty())
                co_return std::nullopt;
            co_return KeptListCopy{std::move(*read.bytes), std::move(read.rows)};
        }
    }
    std::optional<QByteArray> bytes = kit::readCacheBytes(state, scope, path, query);
    if (!bytes)
        co_return std::nullopt;
    if (bytes->size() < kLongKeptBytes)
        co_return KeptListCopy{*bytes, JsonRows::fromJsonList(*bytes, keys)};
    std::optional<JsonRows> rows = co_await rowsOfLongList(alive, *bytes, keys, std::move(first));
    co_return KeptListCopy{std::move(*bytes), std::move(rows)};
}

// Reads a list with nothing kept of it as bytes, as fetchListRows reads it
// (waiting at most kReadBoundMs; a later answer is kept and shown). The
// first records of a long answer that is kept as it came are handed to
// `first` before the whole answer is read.
QCoro::Task<JsonRows> fetchRowsAsBytes(AppState &state, QString path, QString businessId, QueryParams query,
                                       QList<QLatin1StringView> keys, FirstRowsShown first = {})
{
    QPointer<AppState> alive(&state);
    const SessionScope scope = currentScope(state);
    // The copy kept when the read stops waiting (another read's answer may
    // have come meanwhile): a late answer of the same bytes changes nothing.
    auto kept = std::make_shared<std::optional<QByteArray>>();
    LateAnswer late = [alive, scope, path, businessId, query, kept](const ReadAttempt &attempt) {
        if (!alive || !attempt.response || attempt.response->servedFromOfflineCache())
            return false;
        try {
            const bool same = *kept && **kept == attempt.response->raw;
            return !keepAnsweredBytes(*alive, scope, path, businessId, query, *attempt.response, {}).isEmpty() && !same;
        } catch (...) {
            qCDebug(lcSync, "late answer of %s not kept: %s", qPrintable(path), qPrintable(failureText(std::current_exception())));
            return false;
        }
    };
    const ReadAttempt attempt = co_await attemptRead(state, path, query, kReadBoundMs, std::move(late), true);
    if (!alive)
        stateGone();
    if (attempt.gaveUp)
        *kept = kit::readCacheBytes(state, scope, path, query);
    if (attempt.response && !attempt.response->servedFromOfflineCache()) {
        // Rows of the kept copy laid over the answer would change its first records.
        if (first && attempt.response->raw.size() >= kFirstRowsBytes
            && !keptRowsWaitInQueue(state, scope, path, businessId, query))
            (void)co_await handFirstRows(alive, attempt.response->raw, keys, std::move(first));
        co_return keepAnsweredBytes(state, scope, path, businessId, query, *attempt.response, keys);
    }
    if (attempt.failure && !isConnectionFailure(attempt.failure))
        std::rethrow_exception(attempt.failure);
    // The server could not be reached: the kept copy, as the client made it up.
    if (attempt.response) {
        if (std::optional<JsonRows> rows = JsonRows::fromJsonList(attempt.response->raw, keys))
            co_return *rows;
        co_return JsonRows(rowsFromKept(decodeResponseBody(attempt.response->raw, QByteArray())));
    }
    co_return JsonRows();
}

} // namespace

QCoro::Task<JsonRows> loadOfflineEntityRows(AppState &state, QString path, QString localKind, QueryParams query,
                                            QList<QLatin1StringView> keys, FirstRowsShown firstRows)
{
    // The merge with the device's records reads every row's id.
    if (!keys.contains(QLatin1StringView("id")))
        keys.append(QLatin1StringView("id"));
    QPointer<AppState> alive(&state);
    const SessionScope scope = currentScope(state);
    const QString businessId = scope.business();
    // Lists the finance store keeps and lists read from the server first take the decoded road.
    if (cacheModeForPath(path) == KivoCacheMode::networkFirst || usesFinanceStore(businessId, path, query))
        co_return JsonRows(co_await loadOfflineEntityList(state, path, localKind, query));
    // The first records are merged with the device's records as the whole list is.
    FirstRowsShown first;
    if (firstRows) {
        first = [alive, scope, localKind, firstRows](const JsonRows &rows) {
            if (!scope.signedIn())
                firstRows(rows);
            else if (alive)
                firstRows(mergedRowsWithLocalRecords(rows, alive->database().localRecordsFor(scope.business(), localKind)));
        };
    }
    // A long kept copy whose first records show before the rest is read: the
    // server is asked while the copy is read, so that a server that cannot
    // be reached is known (and the page says it shows the device's copy) as
    // those first records show, not only once the whole copy is read.
    std::optional<QCoro::Task<ReadAttempt>> asked;
    if (first && state.prefs().fileTextSize(kit::cacheKeyOf(scope, path, query)).value_or(0) >= kFirstRowsBytes)
        asked.emplace(askForKeptList(state, path, query));
    std::optional<JsonRows> rows;
    if (std::optional<KeptListCopy> kept = co_await readKeptListCopy(state, scope, path, query, keys, first)) {
        rows = std::move(kept->rows);
        // A copy that is not a list of records is read as loadOfflineEntityList reads it.
        if (!rows)
            co_return JsonRows(co_await loadOfflineEntityList(state, path, localKind, query));
        if (rows->isEmpty()) {
            rows.reset();
        } else {
            const SessionScope askedScope = asked ? scope : currentScope(state);
            QCoro::Task<ReadAttempt> answer = asked ? std::move(*asked) : askForKeptList(state, path, query);
            runDetached(refreshKeptRows(state, askedScope, std::move(answer), path, query, businessId, std::move(kept->bytes)));
        }
    }
    if (!rows)
        rows = co_await fetchRowsAsBytes(state, path, businessId, query, keys, std::move(first));
    if (!scope.signedIn())
        co_return *rows;
    if (!alive)
        stateGone();
    co_return mergedRowsWithLocalRecords(*rows, state.database().localRecordsFor(scope.business(), localKind));
}

QCoro::Task<JsonRows> loadOfflineFinanceRows(AppState &state, QString path, QList<QLatin1StringView> keys)
{
    if (!keys.contains(QLatin1StringView("id")))
        keys.append(QLatin1StringView("id"));
    QPointer<AppState> alive(&state);
    const SessionScope scope = currentScope(state);
    const QString businessId = scope.business();
    const QueryParams noQuery;
    // A store that keeps a list of its own gives that list, decoded.
    if (cacheModeForPath(path) == KivoCacheMode::networkFirst || !usesFinanceStore(businessId, path, noQuery)
        || OfflineFinanceStore::holdsList(state, businessId, path))
        co_return JsonRows(co_await loadOfflineList(state, path, noQuery, true));
    if (std::optional<KeptListCopy> kept = co_await readKeptListCopy(state, scope, path, noQuery, keys)) {
        // A copy that is not a list of records is read as loadOfflineList reads it.
        if (!kept->rows)
            co_return JsonRows(co_await loadOfflineList(state, path, noQuery, true));
        JsonRows shown = rowsWithoutDeleted(state, businessId, path, *kept->rows);
        if (!shown.isEmpty()) {
            runDetached(refreshKeptRows(state, currentScope(state), askForKeptList(state, path, noQuery), path, noQuery,
                                        businessId, std::move(kept->bytes)));
            co_return shown;
        }
    }
    const JsonRows rows = co_await fetchRowsAsBytes(state, path, businessId, noQuery, keys);
    if (!alive)
        stateGone();
    co_return rowsWithoutDeleted(state, businessId, path, rows);
}

QCoro::Task<QList<QJsonObject>> loadOfflineEntityList(AppState &state, QString path, QString localKind)
{
    return loadOfflineEntityList(state, std::move(path), std::move(localKind), QueryParams());
}

QCoro::Task<QList<QJsonObject>> loadCachedList(AppState &state, QString localKind, QString path, QueryParams query)
{
    QPointer<AppState> alive(&state);
    const SessionScope scope = currentScope(state);
    QList<QJsonObject> rows;
    std::exception_ptr failure;
    // What the device keeps (its records, or the server's list as it came)
    // shows after a second and a half without an answer (two seconds when it
    // keeps neither); an answer that comes
    // later reloads the pages that show the list.
    const bool keptRecords =
        scope.signedIn() && !state.database().localRecordsFor(scope.business(), localKind).isEmpty();
    // The late answer is compared with what the device keeps when the read
    // stops waiting (another read's answer may have come meanwhile).
    auto kept = std::make_shared<std::optional<QJsonValue>>(kit::readCache(state, scope, path, query));
    const bool keptList = *kept && (*kept)->isArray();
    LateAnswer late = [alive, kept](const ReadAttempt &attempt) {
        return alive && attempt.response && !attempt.response->servedFromOfflineCache()
            && (!*kept || **kept != attempt.response->data);
    };
    const ReadAttempt attempt =
        co_await attemptRead(state, path, query, keptRecords || keptList ? kKeptCopyWaitMs : kReadBoundMs, std::move(late));
    try {
        if (attempt.failure)
            std::rethrow_exception(attempt.failure);
        rows = strictRows(attempt.response->data);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isConnectionFailure(failure))
        std::rethrow_exception(failure);
    if (attempt.gaveUp && alive) {
        // The kept copy of the server's rows, as the client gives it when
        // the server cannot be reached.
        *kept = kit::readCache(state, scope, path, query);
        if (*kept) {
            try {
                rows = rowsFrom(**kept);
            } catch (const RowsTypeError &) {
                // An unreadable copy holds nothing to show.
            }
        }
    }
    if (!scope.signedIn())
        co_return rows;
    if (!alive)
        stateGone();
    const QList<QJsonObject> local = state.database().localRecordsFor(scope.business(), localKind);
    co_return mergeLocalRecords(rows, local);
}

QList<QJsonObject> mergeLocalRecords(const QList<QJsonObject> &serverRows, const QList<QJsonObject> &local)
{
    QSet<QString> serverIds;
    for (const QJsonObject &row : serverRows)
        serverIds.insert(rowIdText(row));
    QHash<QString, QJsonObject> localById;
    for (const QJsonObject &record : local) {
        const QString id = rowIdText(record);
        if (!id.isEmpty() && !localById.contains(id))
            localById.insert(id, record);
    }

    QList<QJsonObject> merged;
    for (const QJsonObject &record : local) {
        const QString id = rowIdText(record);
        const bool onServer = !id.isEmpty() && serverIds.contains(id);
        if (!isTrue(record.value(kit::kPendingDelete)) && !onServer)
            merged.append(record);
    }
    for (const QJsonObject &row : serverRows) {
        const auto it = localById.constFind(rowIdText(row));
        if (it == localById.constEnd()) {
            merged.append(row);
            continue;
        }
        if (isTrue(it->value(kit::kPendingDelete)))
            continue;
        QJsonObject changed = overlaidRecord(row, *it);
        changed.insert(kit::kPendingOffline, true);
        merged.append(changed);
    }
    return merged;
}

QCoro::Task<QList<QJsonObject>> loadCachedList(AppState &state, QString localKind, QString path)
{
    return loadCachedList(state, std::move(localKind), std::move(path), QueryParams());
}

QCoro::Task<QList<QJsonObject>> loadOfflineListBlocking(AppState &state, QString path)
{
    const QString businessId = currentScope(state).business();
    return fetchOfflineList(state, std::move(path), businessId, QueryParams());
}

QList<QJsonObject> loadLocalFinanceList(AppState &state, const QString &path)
{
    const SessionScope scope = currentScope(state);
    if (!scope.signedIn())
        return {};
    const QString businessId = scope.business();
    QList<QJsonObject> rows = OfflineFinanceStore::loadList(state, businessId, path);
    if (!rows.isEmpty())
        return rows;
    const auto entry = kit::readCache(state, scope, path, QueryParams());
    if (!entry)
        return {};
    try {
        rows = rowsFrom(*entry);
    } catch (const RowsTypeError &) {
        return {};
    }
    return OfflineFinanceStore::withoutDeleted(state, businessId, path, rows);
}

} // namespace kivo
