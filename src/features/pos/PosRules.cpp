/*
 * Turns product JSON, a cart and typed inputs into the figures a sale shows and the JSON body it
 * sends. PosCart holds only ids and quantities, so functions that need prices take a map of
 * products beside it. On the way to a sale, cartTotal feeds saleFigures, whose result goes to
 * confirmBlock and, with the lines from saleLines, to salePayload. salePayload recomputes nothing,
 * so its lines and figures must come from the same cart. Search runs apart from this:
 * ProductSearchIndex must be reset with the loaded products before filter can find them. Only the
 * cart and the index hold state.
 */
#include "features/pos/PosRules.h"
#include "core/PluralText.h"

#include "core/Json.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// A value's text read as a decimal; 0 when missing or unreadable.
double decimalOf(const QJsonValue &value)
{
    return valueNumberStrict(value).value_or(0.0);
}

// Lower-cased here because the queries are lower-cased too. The blanks keep neighbouring fields
// apart: name "Tea" with SKU "12" gives "tea 12 ...", which "a1" does not match but "a 1" does.
QString searchHaystack(const QJsonObject &product)
{
    return (jsonText(product, QStringLiteral("name")) + QLatin1Char(' ') + jsonText(product, QStringLiteral("sku"))
            + QLatin1Char(' ') + jsonText(product, QStringLiteral("barcode")) + QLatin1Char(' ') + rowIdText(product))
        .toLower();
}

// Blank text becomes a JSON null instead of an empty string, so the key is still present in the
// body.
QJsonValue textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace

QString posProductId(const QJsonObject &product)
{
    return rowIdText(product);
}

double posProductStock(const QJsonObject &product)
{
    return decimalOf(product.value(QStringLiteral("rezor")));
}

double posProductPrice(const QJsonObject &product)
{
    return decimalOf(product.value(QStringLiteral("selling_price")));
}

bool posProductOutOfStock(const QJsonObject &product)
{
    return posProductStock(product) <= 0;
}

// ---- Cart

double PosCart::quantity(const QString &productId) const
{
    for (const auto &[id, quantity] : m_entries) {
        if (id == productId)
            return quantity;
    }
    return 0;
}

// An existing entry is changed in place, so a new quantity never moves its line. The search for
// the id also keeps each product to one entry, which quantity() relies on when it stops at the
// first match.
void PosCart::set(const QString &productId, double quantity)
{
    for (auto &entry : m_entries) {
        if (entry.first == productId) {
            entry.second = quantity;
            return;
        }
    }
    m_entries.emplace_back(productId, quantity);
}

void PosCart::remove(const QString &productId)
{
    // Unlike setting 0, this gives up the product's place: added again, it goes to the end.
    std::erase_if(m_entries, [&productId](const auto &entry) { return entry.first == productId; });
}

void PosCart::clear()
{
    m_entries.clear();
}

double cartItemCount(const PosCart &cart)
{
    double count = 0;
    for (const auto &entry : cart.entries())
        count += entry.second;
    return count;
}

double cartTotal(const PosCart &cart, const QHash<QString, QJsonObject> &productsById)
{
    double total = 0;
    for (const auto &[id, quantity] : cart.entries()) {
        const auto found = productsById.constFind(id);
        // A product missing from the map adds nothing here, while saleLines still makes a line for
        // it at price 0; both give the same total.
        if (found != productsById.constEnd())
            total += quantity * posProductPrice(*found);
    }
    return total;
}

QStringList cartLineIds(const PosCart &cart)
{
    QStringList ids;
    for (const auto &[id, quantity] : cart.entries()) {
        if (quantity > 0)
            ids.append(id);
    }
    return ids;
}

std::optional<double> quantityAfterPlus(double current, double stock)
{
    // Also covers a product without stock: 0 in the cart against a stock of 0 stops here.
    if (current >= stock)
        return std::nullopt;
    return std::min(current + 1, stock);
}

double quantityAfterMinus(double current)
{
    // Fractions step down by whole units until the last part goes at once: 2.5, 1.5, 0.5, 0.
    return current <= 1 ? 0 : current - 1;
}

bool plusEnabled(double current, double stock)
{
    return stock > 0 && current < stock;
}

// ---- Texts

QString posQuantityText(double quantity)
{
    return numberText(quantity);
}

QString posCountText(double count)
{
    return formatDecimal(count, 2);
}

QString posPlainAmountText(double amount)
{
    return moneyInputText(amount);
}

QString cartHeadingCount(double itemCount)
{
    // Cut, not rounded: 2.9 shows as 2, and 0.75 leaves the heading without a number.
    const double whole = std::trunc(itemCount);
    if (whole == 0)
        return QString();
    return formatDecimal(whole, 2);
}

QString reviewButtonText(const QString &language, double itemCount, const QString &total)
{
    return trCount(language, QStringLiteral("review_many_items"), posCountText(itemCount), {{QStringLiteral("total"), total}});
}

// ---- Search

void ProductSearchIndex::reset(const QList<QJsonObject> &products)
{
    m_rows.clear();
    m_rows.reserve(products.size());
    for (const QJsonObject &product : products) {
        Row row;
        row.product = product;
        row.haystack = searchHaystack(product);
        const QString barcode = jsonText(product, QStringLiteral("barcode"));
        // Judged on the normalized barcode, the same form in which filter() judges the query.
        row.numericBarcode = isDigitCode(normalizeScannedProductCode(barcode));
        for (const QString &field : {barcode, jsonText(product, QStringLiteral("sku")), rowIdText(product)}) {
            // Compared with the trimmed field, so that blanks around a code alone do not mark the
            // row.
            if (normalizeScannedProductCode(field) != field.trimmed())
                row.oddCodes = true;
        }
        m_rows.push_back(std::move(row));
    }
}

QList<QJsonObject> ProductSearchIndex::filter(const QString &query) const
{
    const QString t = query.trimmed().toLower();
    QList<QJsonObject> kept;
    if (t.isEmpty()) {
        kept.reserve(static_cast<qsizetype>(m_rows.size()));
        for (const Row &row : m_rows)
            kept.append(row.product);
        return kept;
    }
    const QString code = normalizeScannedProductCode(query);
    // A code equal to a field (ignoring case) is already found by the text
    // search; only numeric codes (digits compared without separators and a
    // leading zero) and codes with invisible marks need the code rule.
    const bool numericCode = isDigitCode(code);
    // True when normalizing changed more than outer blanks and letter case. The text search then
    // looked for something other than the code, so every row it missed goes to the code rule.
    const bool oddQuery = code.toLower() != t;
    for (const Row &row : m_rows) {
        if (row.haystack.contains(t)) {
            kept.append(row.product);
            continue;
        }
        // A cheap test from flags set in reset(), so that an ordinary text query skips the code
        // comparison for most rows. A new matching rule in productMatchesScannedCode must be let
        // through here too, or filter() and filterProducts will differ.
        const bool mayMatch = (numericCode && row.numericBarcode) || oddQuery || row.oddCodes;
        if (mayMatch && productMatchesScannedCode(row.product, query))
            kept.append(row.product);
    }
    return kept;
}

QList<QJsonObject> filterProducts(const QList<QJsonObject> &whole, const QString &query)
{
    const QString t = query.trimmed().toLower();
    if (t.isEmpty())
        return whole;
    QList<QJsonObject> kept;
    for (const QJsonObject &product : whole) {
        if (searchHaystack(product).contains(t) || productMatchesScannedCode(product, query))
            kept.append(product);
    }
    return kept;
}

// A stable split: list A, B, C, D with best sellers D and B gives B, D, A, C. Best sellers that
// are not in the list are not added.
QList<QJsonObject> orderBestSellersFirst(const QList<QJsonObject> &list, const QList<QJsonObject> &bestSellers)
{
    QSet<QString> best;
    for (const QJsonObject &product : bestSellers)
        best.insert(posProductId(product));
    if (best.isEmpty())
        return list;
    QList<QJsonObject> first;
    QList<QJsonObject> rest;
    for (const QJsonObject &product : list)
        (best.contains(posProductId(product)) ? first : rest).append(product);
    first.append(rest);
    return first;
}

// ---- Sale

QString receivedAmountText(const QString &received, bool typed, const QString &category, double due)
{
    // Tested before the category, so a typed down payment survives a switch to credit.
    if (typed)
        return received;
    if (category == QLatin1String("credit"))
        return QStringLiteral("0");
    return posPlainAmountText(due);
}

// With subtotal 100 and discount 10, 90 is due. Receiving 120 gives paid 90 and change 30;
// receiving 50 gives paid 50, remaining 40 and a credit sale, even in the cash category.
SaleFigures saleFigures(double subtotal, const QString &discountInput, const QString &receivedInput,
                        const QString &category)
{
    SaleFigures f;
    f.subtotal = subtotal;
    f.discount = parseAmount(discountInput);
    // Kept as a flag because the next step raises a negative due to 0, after which the excess no
    // longer shows.
    f.discountTooLarge = f.subtotal < f.discount;
    // Never below 0, which std::clamp needs below: its upper bound must not be less than its lower
    // one.
    f.due = std::max(f.subtotal - f.discount, 0.0);
    f.received = parseAmount(receivedInput);
    f.paid = std::clamp(f.received, 0.0, f.due);
    f.change = std::max(f.received - f.due, 0.0);
    f.remaining = std::max(f.due - f.paid, 0.0);
    f.partPaid = f.paid < f.due;
    f.creditSale = category == QLatin1String("credit") || f.partPaid;
    return f;
}

std::vector<SaleLine> saleLines(const PosCart &cart, const QHash<QString, QJsonObject> &productsById)
{
    std::vector<SaleLine> lines;
    for (const auto &[id, quantity] : cart.entries()) {
        if (quantity <= 0)
            continue;
        // value() gives an empty object for an unknown id, so the line stays, at price 0.
        lines.push_back(SaleLine{id, quantity, posProductPrice(productsById.value(id))});
    }
    return lines;
}

QJsonObject salePayload(const std::vector<SaleLine> &lines, const SaleFigures &figures, const SaleInputs &inputs,
                        const QString &deviceId)
{
    QJsonArray items;
    for (const SaleLine &line : lines)
        items.append(line.toJson());
    QJsonObject body;
    body.insert(QStringLiteral("items"), items);
    body.insert(QStringLiteral("discount"), figures.discount);
    // A part-paid sale goes out as "credit" whatever category was chosen; the category and
    // provider count only when the sale is paid in full.
    body.insert(QStringLiteral("payment_method"),
                figures.creditSale ? QStringLiteral("credit")
                                   : storedPaymentMethod(inputs.category, inputs.provider.value_or(QString())));
    // Sent for paid sales too, whenever a saved customer is chosen.
    if (inputs.savedCustomerId && !inputs.savedCustomerId->trimmed().isEmpty())
        body.insert(QStringLiteral("customer_id"), *inputs.savedCustomerId);
    const QString name = inputs.customerName.trimmed();
    if (!figures.creditSale && !name.isEmpty())
        body.insert(QStringLiteral("customer_name"), name);
    body.insert(QStringLiteral("customer_phone"), textOrNull(inputs.customerPhone));
    body.insert(QStringLiteral("customer_tax_number"), textOrNull(inputs.customerTaxNumber));
    // The paid amount is capped at the amount due, while the received one is as entered: 120
    // handed over for 90 sends 90 and 120.
    body.insert(QStringLiteral("amount_paid"), figures.paid);
    body.insert(QStringLiteral("amount_received"), figures.received);
    body.insert(QStringLiteral("device_id"), deviceId);
    if (figures.creditSale) {
        body.insert(QStringLiteral("credit_due_date"), inputs.promisedDate.toString(QStringLiteral("yyyy-MM-dd")));
        body.insert(QStringLiteral("credit_note"), textOrNull(inputs.creditNote));
    }
    return body;
}

// Only the first reason found is returned, so the order decides which one is reported: an empty
// cart comes before a discount that is too large. The saved customer comes last and is needed for
// part-paid sales as well as for the credit category.
ConfirmBlock confirmBlock(bool hasLines, const SaleFigures &figures, const QString &category,
                          const std::optional<QString> &savedCustomerId)
{
    if (!hasLines)
        return ConfirmBlock::NoLines;
    if (figures.discountTooLarge)
        return ConfirmBlock::DiscountTooLarge;
    if (category.isEmpty())
        return ConfirmBlock::NoCategory;
    if (figures.creditSale && (!savedCustomerId || savedCustomerId->trimmed().isEmpty()))
        return ConfirmBlock::NoSavedCustomer;
    return ConfirmBlock::None;
}

} // namespace kivo
