/*
 * Builds the product list used with or without a connection, and finds a product in it by a
 * scanned code. loadProductsForOfflineUse starts from the kept catalogue and waits for the server
 * only when that is empty; otherwise an unfiltered load sends a refresh off in the background.
 * applyLocalProductChanges then lays the device's product records and quantity changes over the
 * list, filters it and sorts it. These coroutines can outlive the AppState, so they watch it
 * through a QPointer across their waits and hold the HTTP client by shared_ptr.
 */
#include "sync/OfflineProducts.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "database/AppDatabase.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineStores.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValueRead.h"
#include "sync/OfflineValues.h"

#include <QPointer>

#include <QHash>
#include <algorithm>
#include <vector>

namespace kivo {

namespace {

// Set separately for sending and for receiving, so one request may take longer than this in all.
constexpr int kProductRequestTimeoutMs = 10000;
// Serves both as the page size of the second attempt and as the size at or below which a refusal
// is final.
constexpr int kSmallestRefusedLimit = 100;

// One answer of the product list, with the limit it was asked with and
// whether the client made it up from the offline API cache.
struct ProductPage {
    QList<QJsonObject> rows;
    int limit = 0;
    bool fromCache = false;
};

// The network request and the lookup in the offline API cache both build their parameters here, so
// they describe the same request.
QueryParams productQuery(int limit, const QString &query)
{
    QueryParams params;
    if (!query.isEmpty())
        params.emplace_back(QStringLiteral("q"), query);
    params.emplace_back(QStringLiteral("limit"), QString::number(limit));
    return params;
}

// The client and the query are taken by value because the coroutine's frame must own them while it
// is suspended.
QCoro::Task<ProductPage> getProductPage(std::shared_ptr<HttpClient> client, int limit, QString query)
{
    const QueryParams params = productQuery(limit, query);
    RequestOptions options;
    options.sendTimeoutMs = kProductRequestTimeoutMs;
    options.receiveTimeoutMs = kProductRequestTimeoutMs;
    const QString path = kProductsPath;
    const ApiResponse response = co_await client->get(path, params, options);
    ProductPage page;
    page.rows = strictRows(response.data);
    // The limit this request was really sent with, which after a refusal is the smaller one; the
    // catalogue is later told this figure.
    page.limit = limit;
    page.fromCache = response.servedFromOfflineCache();
    co_return page;
}

// A server that only refuses the size of the page.
bool refusesLimit(const ApiError &error)
{
    // Without a status there is no server answer to judge, so a smaller page is not tried.
    if (!error.status)
        return false;
    if (*error.status == 422)
        return true;
    // A 400 can mean many things, so its body must mention the limit; a 422 is taken as a refusal
    // of the size without looking at the body.
    return *error.status == 400 && bodyTextForm(error.body).toLower().contains(QLatin1String("limit"));
}

QCoro::Task<ProductPage> fetchProductPage(std::shared_ptr<HttpClient> client, int limit, QString query)
{
    try {
        co_return co_await getProductPage(client, limit, query);
    } catch (const ApiError &error) {
        // A page of 500 refused with 422 is asked for again with 100. A refused page of 100 or
        // fewer is thrown on, since the second request would be no smaller.
        if (limit <= kSmallestRefusedLimit || !refusesLimit(error))
            throw;
    }
    // The limit was refused: ask once more with the smallest page (a handler
    // cannot await, so the second request is made here).
    co_return co_await getProductPage(client, kSmallestRefusedLimit, query);
}

// The product list of a first load. When the device keeps an answer of the
// same request (a catalogue that was empty, as a business that sells only
// services has) the offline kit's bounded read gives that answer after a
// moment on a silent server instead of waiting for the request to give up;
// the server's later answer is kept and shown by the page that read it.
QCoro::Task<ProductPage> firstProductPage(AppState &state, std::shared_ptr<HttpClient> client, QString query)
{
    const QString path = kProductsPath;
    const QueryParams params = productQuery(kProductCatalogueLimit, query);
    // With no kept answer there is nothing to show on a silent server, so the ordinary request
    // with its own retry is used.
    if (!readOfflineApiCache(state, path, params))
        co_return co_await fetchProductPage(std::move(client), kProductCatalogueLimit, query);
    try {
        const OfflineValue read = co_await loadOfflineValueTold(state, path, params);
        ProductPage page;
        // A read that brings no value counts as an empty list rather than a failure.
        page.rows = strictRows(read.value.value_or(QJsonValue(QJsonArray())));
        page.limit = kProductCatalogueLimit;
        page.fromCache = read.fromDevice;
        co_return page;
    } catch (const ApiError &error) {
        // The bounded read does not go through fetchProductPage, so the second attempt with a
        // smaller page has to be repeated in this function.
        if (!refusesLimit(error))
            throw;
    }
    co_return co_await getProductPage(std::move(client), kSmallestRefusedLimit, query);
}

// Keeps an unfiltered answer in the catalogue. Only a live answer may say
// which products the server no longer has.
void storeCatalogue(AppState &state, const QString &businessId, const ProductPage &page)
{
    // An empty answer leaves the kept catalogue as it is, so it cannot wipe the products the
    // device can still show.
    if (page.rows.isEmpty())
        return;
    if (page.fromCache)
        OfflineProductCatalog::save(state, businessId, page.rows);
    else
        OfflineProductCatalog::saveServerList(state, businessId, page.rows, page.limit);
}

bool fallsBackToCatalogue(std::exception_ptr failure)
{
    if (isConnectionFailure(failure))
        return true;
    // An exception_ptr can be examined only by throwing it again and catching it by type.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        // A refused request may still be served from the kept catalogue. Other server answers that
        // do not count as a connection failure go to the caller.
        return error.status && (*error.status == 400 || *error.status == 422);
    } catch (...) {
        qCDebug(lcSync, "product list failure is not a server answer: %s", qPrintable(failureText(failure)));
        return false;
    }
}


// Stored fields are cleaned in the same way as the scanned text, so an invisible mark saved with a
// barcode does not spoil the match.
QString productField(const QJsonObject &product, const char *key)
{
    return normalizeScannedProductCode(jsonText(product, QString::fromLatin1(key)));
}

bool sameCode(const QString &field, const QString &code)
{
    return !field.isEmpty() && field.compare(code, Qt::CaseInsensitive) == 0;
}

QString nameSortText(const QJsonObject &product)
{
    const QJsonValue name = product.value(QStringLiteral("name"));
    // A nameless product sorts as the word "null", among the lower-case names, instead of ahead of
    // everything as an empty text would.
    if (name.isUndefined() || name.isNull())
        return QStringLiteral("null");
    return valueText(name);
}

} // namespace

static bool isCodeSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_');
}

// Accepts ASCII digits with separators between them: "590-123" passes, "---" fails for want of a
// digit, and "59A" fails on its letter. Digits of other scripts are refused, in line with
// digitsOnly, which would drop them.
bool isDigitCode(const QString &text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (!isCodeSeparator(c))
            return false;
    }
    return digit;
}

QString normalizeScannedProductCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.isEmpty())
        return code;
    // These four are the byte order mark, the zero width space and the two direction marks. They
    // are invisible and do not count as white space, so trimming leaves them in place.
    code.remove(QChar(0xFEFF));
    code.remove(QChar(0x200B));
    code.remove(QChar(0x200E));
    code.remove(QChar(0x200F));
    // Removing a mark can uncover a space that stood behind it, so the ends are trimmed once more.
    return code.trimmed();
}

QString digitsOnly(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

bool productMatchesScannedCode(const QJsonObject &product, const QString &rawCode)
{
    const QString code = normalizeScannedProductCode(rawCode);
    if (code.isEmpty())
        return false;
    // Barcode, sku and id are each compared as text first, ignoring case. The looser comparison by
    // digits further down applies to the barcode alone.
    const QString barcode = productField(product, "barcode");
    if (sameCode(barcode, code) || sameCode(productField(product, "sku"), code)
        || sameCode(productField(product, "id"), code))
        return true;
    // Digit forms only compare numeric codes: "LOT-001" is no barcode "SKU-001".
    if (!isDigitCode(code) || !isDigitCode(barcode))
        return false;
    const QString codeDigits = digitsOnly(code);
    const QString barcodeDigits = digitsOnly(barcode);
    const QChar zero = QLatin1Char('0');
    // One leading zero may be missing on either side, so 123456789012 matches 0123456789012. A
    // difference of two zeros is no match.
    return codeDigits == barcodeDigits || codeDigits == zero + barcodeDigits || barcodeDigits == zero + codeDigits;
}

QList<QJsonObject> buildOfflineProductList(const QList<QJsonObject> &base, const QList<QJsonObject> &localNewestFirst,
                                           const QMap<QString, double> &rezorDeltas, const QString &query)
{
    // Insertion-ordered map from id to product; removed entries leave a gap.
    std::vector<std::optional<QJsonObject>> entries;
    // Positions are kept instead of pointers because the vector moves its elements as it grows.
    QHash<QString, size_t> indexById;
    for (const QJsonObject &product : base) {
        const QString id = rowIdText(product);
        const auto found = indexById.constFind(id);
        if (found != indexById.constEnd()) {
            // A repeated id in the base takes the later row but keeps the place of the first.
            entries[*found] = product;
        } else {
            indexById.insert(id, entries.size());
            entries.emplace_back(product);
        }
    }
    // Oldest first, so the newest record of a product decides.
    for (auto it = localNewestFirst.crbegin(); it != localNewestFirst.crend(); ++it) {
        // With a rename of B followed by its deletion, this order renames B and then removes it.
        // Taken newest first, the older rename would bring B back as an added product.
        const QJsonObject &record = *it;
        const QString id = rowIdText(record);
        const auto found = indexById.constFind(id);
        if (jsonBool(record, QStringLiteral("pending_delete"))) {
            if (found != indexById.constEnd()) {
                entries[*found].reset();
                // The id must leave the index together with the entry. A newer record of the same
                // product is then added afresh instead of being merged into an emptied entry.
                indexById.remove(id);
            }
            continue;
        }
        if (found != indexById.constEnd()) {
            QJsonObject merged = overlaidRecord(*entries[*found], record);
            merged.insert(QStringLiteral("pending_offline"), true);
            entries[*found] = merged;
        } else {
            QJsonObject added = record;
            added.insert(QStringLiteral("pending_offline"), true);
            indexById.insert(id, entries.size());
            entries.emplace_back(added);
        }
    }

    const QString search = query.trimmed().toLower();
    QList<QJsonObject> kept;
    for (const auto &entry : entries) {
        if (!entry)
            continue;
        const QJsonObject &product = *entry;
        if (!search.isEmpty()) {
            const QString haystack = (jsonText(product, QStringLiteral("name")) + QLatin1Char(' ')
                                      + jsonText(product, QStringLiteral("sku")) + QLatin1Char(' ')
                                      + jsonText(product, QStringLiteral("barcode")) + QLatin1Char(' ')
                                      + rowIdText(product))
                                         .toLower();
            // The second test finds what plain text search misses: "590-123" is not part of the
            // barcode "590123", yet the two match as codes.
            if (!haystack.contains(search) && !productMatchesScannedCode(product, query))
                continue;
        }
        QJsonObject out = product;
        const double stock = valueNumber(product.value(QStringLiteral("rezor")));
        const double delta = rezorDeltas.value(rowIdText(product), 0.0);
        // A value of 3 with a change of -5 gives 0, not -2. The field is written even for a
        // product that came without it.
        out.insert(QStringLiteral("rezor"), std::max(0.0, stock + delta));
        kept.append(out);
    }
    // The sort is stable, so products with equal names keep the order in which they were gathered.
    std::stable_sort(kept.begin(), kept.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return nameSortText(a) < nameSortText(b);
    });
    return kept;
}

QList<QJsonObject> applyLocalProductChanges(AppState &state, const std::optional<QString> &businessId,
                                            const QList<QJsonObject> &base, const QString &query)
{
    // Without a business there are no local records to look up, so the base is only filtered and
    // sorted.
    if (!businessId)
        return buildOfflineProductList(base, {}, {}, query);
    AppDatabase &db = state.database();
    const QList<QJsonObject> local = db.localRecordsFor(*businessId, kProductLocalKind);
    const QMap<QString, double> deltas = db.rezorDeltasByProductId(*businessId);
    return buildOfflineProductList(base, local, deltas, query);
}

QList<QJsonObject> applyLocalProductChanges(AppState &state, const QList<QJsonObject> &base, const QString &query)
{
    const auto &session = state.sessionProvider.state();
    // This form uses the session of the moment; a load that has waited passes the business it
    // started with instead.
    return applyLocalProductChanges(state, session ? std::optional(session->businessId) : std::nullopt, base, query);
}

QCoro::Task<QList<QJsonObject>> fetchProductsFromApi(std::shared_ptr<HttpClient> client, int limit, QString query)
{
    const ProductPage page = co_await fetchProductPage(client, limit, query);
    co_return page.rows;
}

QCoro::Task<void> refreshProductCatalogFromApi(AppState *state, std::shared_ptr<HttpClient> client, QString businessId,
                                               int limit)
{
    // Taken before the first wait, while the pointer given is still valid; after the wait it tells
    // whether the state is still there.
    QPointer<AppState> alive(state);
    try {
        const QString noQuery;
        const ProductPage page = co_await fetchProductPage(client, limit, noQuery);
        if (alive) {
            // A live answer that changed the kept catalogue is told to the
            // pages that showed the kept one.
            const QString key = OfflineProductCatalog::key(businessId);
            // Read before storeCatalogue overwrites it. The stored texts are compared, so an
            // answer that leaves the catalogue unchanged raises no revision.
            const std::optional<QString> before = alive->prefs().getString(key);
            storeCatalogue(*alive, businessId, page);
            if (!page.fromCache && alive->prefs().getString(key) != before)
                alive->productCatalogRevisionProvider.bump();
        }
    } catch (...) {
        // A failed refresh leaves the catalogue as it was.
        qCInfo(lcSync, "product catalogue not refreshed: %s", qPrintable(failureText(std::current_exception())));
    }
}

QCoro::Task<QList<QJsonObject>> loadProductsForOfflineUse(AppState &state)
{
    const QString noQuery;
    co_return co_await loadProductsForOfflineUse(state, noQuery);
}

QCoro::Task<QList<QJsonObject>> loadProductsForOfflineUse(AppState &state, QString query)
{
    // The list is built for the business signed in when the load starts.
    const auto &session = state.sessionProvider.state();
    const std::optional<QString> businessId = session ? std::optional(session->businessId) : std::nullopt;
    QPointer<AppState> alive(&state);
    // Holding the client in the frame keeps it alive through the request even if the AppState goes
    // away meanwhile.
    std::shared_ptr<HttpClient> client = state.api().shared_from_this();

    QList<QJsonObject> base;
    if (businessId)
        base = OfflineProductCatalog::load(state, *businessId);

    if (base.isEmpty()) {
        std::exception_ptr failure;
        try {
            const ProductPage page = co_await firstProductPage(state, client, query);
            base = page.rows;
            // Only an unfiltered answer may become the catalogue; a search result stored there
            // would stand in for the full list on later loads.
            if (alive && businessId && query.isEmpty())
                storeCatalogue(state, *businessId, page);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The order matters: the business and the state must both be there before the
            // catalogue can be read below.
            if (!businessId || !alive || !fallsBackToCatalogue(failure))
                std::rethrow_exception(failure);
            // Another load may have filled the catalogue meanwhile.
            base = OfflineProductCatalog::load(state, *businessId);
            // With nothing kept either, the caller gets the original failure instead of an empty
            // list that would look like a business without products.
            if (base.isEmpty())
                std::rethrow_exception(failure);
        }
    } else if (query.isEmpty()) {
        // A filled base implies a business, so the id can be read without a test. A search does
        // not start a refresh, which keeps typing or scanning from sending one each time.
        runDetached(refreshProductCatalogFromApi(&state, client, *businessId, kProductCatalogueLimit));
    }

    // With the state gone its database cannot be reached, so the list goes out without the
    // device's own changes.
    if (!alive)
        co_return buildOfflineProductList(base, {}, {}, query);
    co_return applyLocalProductChanges(state, businessId, base, query);
}

QCoro::Task<std::optional<QJsonObject>> findProductByScannedCode(AppState &state, QString text)
{
    const QString code = normalizeScannedProductCode(text);
    if (code.isEmpty())
        co_return std::nullopt;
    QPointer<AppState> alive(&state);
    try {
        // With an empty catalogue this asks the server for the code alone; with a kept one it
        // filters that list on the device.
        const QList<QJsonObject> found = co_await loadProductsForOfflineUse(state, code);
        if (auto product = firstProductMatchingCode(found, code))
            co_return product;
    } catch (...) {
        // Look through the whole list instead.
        qCDebug(lcSync, "scanned code not searched: %s", qPrintable(failureText(std::current_exception())));
    }
    if (!alive)
        co_return std::nullopt;
    try {
        // The second pass reads the unfiltered list, because the server's own search may miss a
        // form accepted here, such as a barcode with an extra leading zero.
        const QList<QJsonObject> all = co_await loadProductsForOfflineUse(state);
        co_return firstProductMatchingCode(all, code);
    } catch (...) {
        // No list to look through: the code matches nothing.
        qCInfo(lcSync, "products not read for a scanned code: %s", qPrintable(failureText(std::current_exception())));
        co_return std::nullopt;
    }
}

std::optional<QJsonObject> firstProductMatchingCode(const QList<QJsonObject> &products, const QString &code)
{
    // The lists passed in by findProductByScannedCode are sorted by name, so when several products
    // match a code the first by name is returned.
    for (const QJsonObject &product : products) {
        if (productMatchesScannedCode(product, code))
            return product;
    }
    return std::nullopt;
}

} // namespace kivo
