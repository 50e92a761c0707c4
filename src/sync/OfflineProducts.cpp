#include "sync/OfflineProducts.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/HttpClient.h"
#include "sync/OfflineValues.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace kivo {

namespace {

constexpr int kProductRequestTimeoutMs = 10000;
constexpr int kSmallestRefusedLimit = 100;

QCoro::Task<QList<QJsonObject>> getProducts(std::shared_ptr<HttpClient> client, int limit, QString query)
{
    QueryParams params;
    if (!query.isEmpty())
        params.emplace_back(QStringLiteral("q"), query);
    params.emplace_back(QStringLiteral("limit"), QString::number(limit));
    RequestOptions options;
    options.sendTimeoutMs = kProductRequestTimeoutMs;
    options.receiveTimeoutMs = kProductRequestTimeoutMs;
    const QString path = QStringLiteral("/api/v1/products");
    const ApiResponse response = co_await client->get(path, params, options);
    co_return recordRows(response.data, QStringLiteral("the product list"));
}

// A server that only refuses the size of the page.
bool refusesLimit(const ApiError &error)
{
    if (!error.status)
        return false;
    if (*error.status == 422)
        return true;
    return *error.status == 400 && bodyTextForm(error.body).toLower().contains(QLatin1String("limit"));
}

bool isCodeSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_');
}

// Digits with optional separators and nothing else ("0 12345-67890 5").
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
    if (name.isUndefined() || name.isNull())
        return QStringLiteral("null");
    return valueText(name);
}

} // namespace

QString normalizeScannedProductCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.isEmpty())
        return code;
    code.remove(QChar(0xFEFF));
    code.remove(QChar(0x200B));
    code.remove(QChar(0x200E));
    code.remove(QChar(0x200F));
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
    return codeDigits == barcodeDigits || codeDigits == zero + barcodeDigits || barcodeDigits == zero + codeDigits;
}

QList<QJsonObject> buildOfflineProductList(const QList<QJsonObject> &base, const QList<QJsonObject> &localNewestFirst,
                                           const QMap<QString, double> &rezorDeltas, const QString &query)
{
    // Insertion-ordered map from id to product; removed entries leave a gap.
    std::vector<std::optional<QJsonObject>> entries;
    QHash<QString, size_t> indexById;
    for (const QJsonObject &product : base) {
        const QString id = recordId(product);
        const auto found = indexById.constFind(id);
        if (found != indexById.constEnd()) {
            entries[*found] = product;
        } else {
            indexById.insert(id, entries.size());
            entries.emplace_back(product);
        }
    }
    // Oldest first, so the newest record of a product decides.
    for (auto it = localNewestFirst.crbegin(); it != localNewestFirst.crend(); ++it) {
        const QJsonObject &record = *it;
        const QString id = recordId(record);
        const auto found = indexById.constFind(id);
        if (jsonBool(record, QStringLiteral("pending_delete"))) {
            if (found != indexById.constEnd()) {
                entries[*found].reset();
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
                                      + recordId(product))
                                         .toLower();
            if (!haystack.contains(search) && !productMatchesScannedCode(product, query))
                continue;
        }
        QJsonObject out = product;
        const double stock = valueNumber(product.value(QStringLiteral("rezor")));
        const double delta = rezorDeltas.value(recordId(product), 0.0);
        out.insert(QStringLiteral("rezor"), std::max(0.0, stock + delta));
        kept.append(out);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return nameSortText(a) < nameSortText(b);
    });
    return kept;
}

QList<QJsonObject> applyLocalProductChanges(AppState &state, const QList<QJsonObject> &base, const QString &query)
{
    const auto &session = state.sessionProvider.state();
    if (!session)
        return buildOfflineProductList(base, {}, {}, query);
    AppDatabase &db = state.database();
    const QList<QJsonObject> local = db.localRecordsFor(session->businessId, kProductLocalKind);
    const QMap<QString, double> deltas = db.rezorDeltasByProductId(session->businessId);
    return buildOfflineProductList(base, local, deltas, query);
}

QCoro::Task<QList<QJsonObject>> fetchProductsFromApi(std::shared_ptr<HttpClient> client, int limit, QString query)
{
    try {
        co_return co_await getProducts(client, limit, query);
    } catch (const ApiError &error) {
        if (limit <= kSmallestRefusedLimit || !refusesLimit(error))
            throw;
    }
    // The limit was refused: ask once more with the smallest page (a handler
    // cannot await, so the second request is made here).
    co_return co_await getProducts(client, kSmallestRefusedLimit, query);
}

std::optional<QJsonObject> firstProductMatchingCode(const QList<QJsonObject> &products, const QString &code)
{
    for (const QJsonObject &product : products) {
        if (productMatchesScannedCode(product, code))
            return product;
    }
    return std::nullopt;
}

} // namespace kivo
