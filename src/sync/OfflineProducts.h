#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace kivo {

class AppState;
class HttpClient;

// The local kind of products added, changed or deleted on the device.
inline const QString kProductLocalKind = QStringLiteral("product");
// How many products a catalogue refresh asks the server for.
inline constexpr int kProductCatalogueLimit = 500;
// How long a page waits for the server's products before it shows what the
// device has (or says that it has none yet).
inline constexpr qint64 kProductsPatienceMs = 1'800;

// A scanned or typed code as the matching compares it: trimmed, without the
// invisible marks U+FEFF, U+200B, U+200E and U+200F, trimmed again.
QString normalizeScannedProductCode(const QString &text);

// The characters 0 to 9 of the text, in order.
QString digitsOnly(const QString &text);

// Digits with optional separators (blanks, "-", ".", "_") and nothing else ("0 12345-67890 5").
bool isDigitCode(const QString &text);

// Whether a code names the product: equal, ignoring letter case, to its
// barcode, SKU or id; or, when both the code and the barcode consist only of
// digits and separators (blanks, "-", ".", "_"), equal to the barcode digit
// for digit, or differing only by one leading zero.
bool productMatchesScannedCode(const QJsonObject &product, const QString &code);

// The product list offline work shows, from the catalogue rows (`base`), the
// session business's local product records (newest first), the stock change
// of the movements made on the device per product id, and a search text:
// - local records are laid over the catalogue by id (a newer record over an
//   older one): a record marked "pending_delete" removes the product, any
//   other record overlays (or adds) the product, marked "pending_offline";
// - with a search text, a product stays when its name, SKU, barcode and id
//   contain it (ignoring case) or when the search text names it as a code;
// - each product's "rezor" is its stock plus its change, never below 0;
// - the list is sorted by name (code-unit order; an absent name as "null").
QList<QJsonObject> buildOfflineProductList(const QList<QJsonObject> &base, const QList<QJsonObject> &localNewestFirst,
                                           const QMap<QString, double> &rezorDeltas, const QString &query);

// buildOfflineProductList with the business's local product records and
// stock movements (none without a business id).
QList<QJsonObject> applyLocalProductChanges(AppState &state, const std::optional<QString> &businessId,
                                            const QList<QJsonObject> &base, const QString &query);
// The same for the business signed in now.
QList<QJsonObject> applyLocalProductChanges(AppState &state, const QList<QJsonObject> &base, const QString &query);

// The first product of the list that the code names (productMatchesScannedCode).
std::optional<QJsonObject> firstProductMatchingCode(const QList<QJsonObject> &products, const QString &code);

// The server's products: GET "/api/v1/products" with "q" (only when the
// query is not empty) and "limit", 10 s send and receive time-outs. A server
// that refuses a limit above 100 (HTTP 422, or 400 naming the limit) is asked
// once more with 100. Every other failure, and an answer that is not a list
// of records, reaches the caller.
QCoro::Task<QList<QJsonObject>> fetchProductsFromApi(std::shared_ptr<HttpClient> client, int limit, QString query);

// Refreshes the business's product catalogue from the server (no search
// text): a live answer shorter than the page is the whole list and replaces
// the catalogue, a full page or an answer the client took from the offline
// API cache is merged into it by id; an empty answer changes nothing. Never
// fails: a failed refresh leaves the catalogue as it was. `state` must be
// the application's long-lived state; the refresh stops quietly when it is gone.
QCoro::Task<void> refreshProductCatalogFromApi(AppState *state, std::shared_ptr<HttpClient> client, QString businessId,
                                               int limit);

// The product list of the point of sale, the catalogue, stock, purchases and
// the tabs' add-items screen. It answers from the business's product
// catalogue when that holds anything (refreshing it in the background when
// there is no search text; a search never asks the server) and otherwise
// from the server (limit 500, stored in the catalogue when unfiltered); then
// the work done on the device is laid over it (applyLocalProductChanges).
// A first load fails only when the server cannot give the list and the
// catalogue is still empty afterwards: a connection failure or an HTTP 400 /
// 422 first looks at the catalogue again; any other failure is thrown as is.
QCoro::Task<QList<QJsonObject>> loadProductsForOfflineUse(AppState &state, QString query);
QCoro::Task<QList<QJsonObject>> loadProductsForOfflineUse(AppState &state);

// The product a scanned or typed code names: first among the products found
// with the code as search text, then in the whole list; none when nothing
// matches or the list cannot be had. Never fails.
QCoro::Task<std::optional<QJsonObject>> findProductByScannedCode(AppState &state, QString text);

} // namespace kivo
