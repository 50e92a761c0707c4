#pragma once

// The rules of the point of sale, apart from its widgets: the cart and its
// figures, the product search, the sale figures of the review and the body
// of a sale (sent to POST "/api/v1/sales" and queued when offline).

#include "sync/OfflineSale.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kivo {

// ---- Products

// A product's id as text: the key of the cart and of products by id.
QString posProductId(const QJsonObject &product);
// The product's "rezor" read as a decimal (0 when missing or unreadable).
double posProductStock(const QJsonObject &product);
// The product's "selling_price" read as a decimal (0 when missing or unreadable).
double posProductPrice(const QJsonObject &product);
// Out of stock: a stock of 0 or less.
bool posProductOutOfStock(const QJsonObject &product);

// ---- The cart: product id -> quantity, in the order products were first added.

class PosCart {
public:
    double quantity(const QString &productId) const;
    // Sets the quantity; a product not yet in the cart goes to its end. A
    // quantity of 0 or less keeps its place but leaves it out of the lines.
    void set(const QString &productId, double quantity);
    void remove(const QString &productId);
    void clear();
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<std::pair<QString, double>> &entries() const { return m_entries; }

private:
    std::vector<std::pair<QString, double>> m_entries;
};

// The sum of all cart quantities.
double cartItemCount(const PosCart &cart);
// The sum of quantity x selling price over the cart (0 for a product or price not known).
double cartTotal(const PosCart &cart, const QHash<QString, QJsonObject> &productsById);
// The product ids whose quantity is above 0, in cart order.
QStringList cartLineIds(const PosCart &cart);

// The quantity after one more unit of a product with that stock: one more,
// but never beyond the stock (stock 2.5 with 2 taken gives 2.5); nothing when
// the cart already holds the whole stock (or the product has none).
std::optional<double> quantityAfterPlus(double current, double stock);
// The quantity after one unit less: 0 from 1 or less.
double quantityAfterMinus(double current);
// Whether the plus control of a product adds anything.
bool plusEnabled(double current, double stock);

// ---- Texts of numbers

// A quantity in its shortest form, no needless fraction: 2 -> "2", 2.5 -> "2.5".
QString posQuantityText(double quantity);
// A count or a stock figure as "#,##0.##".
QString posCountText(double count);
// The amount written into the received field, as the user would type it
// (moneyInputText: 1500 -> "1,500", 12.5 -> "12.5").
QString posPlainAmountText(double amount);
// The number of the wide cart heading: the whole part of the item count
// ("1" for 1.5); empty while it is 0.
QString cartHeadingCount(double itemCount);
// The narrow review button's text: the item count in the language's form of
// the number (a part of an item reads as many) and the cart's total.
QString reviewButtonText(const QString &language, double itemCount, const QString &total);

// ---- Search

// The searchable form of the products of the whole list, built once when the
// list is loaded so that a keystroke only compares texts.
class ProductSearchIndex {
public:
    void reset(const QList<QJsonObject> &products);
    int size() const { return static_cast<int>(m_rows.size()); }
    // The products (of the list the index was built on, in its order) whose
    // name, SKU, barcode and id joined with blanks contain the trimmed,
    // lower-cased query, or that the query names as a code
    // (productMatchesScannedCode). An empty query gives every product.
    QList<QJsonObject> filter(const QString &query) const;

private:
    struct Row {
        QJsonObject product;
        QString haystack;
        // The barcode is a numeric code: its digits can match a scanned code.
        bool numericBarcode = false;
        // A code field holds invisible marks: the code matching must look.
        bool oddCodes = false;
    };
    std::vector<Row> m_rows;
};

// _filterProducts without an index: for one-off filtering and the tests.
QList<QJsonObject> filterProducts(const QList<QJsonObject> &whole, const QString &query);

// The shown list for an empty search: the best sellers first (in list order),
// then the others, each group in its loaded order.
QList<QJsonObject> orderBestSellersFirst(const QList<QJsonObject> &list, const QList<QJsonObject> &bestSellers);

// ---- Sale figures

struct SaleFigures {
    double subtotal = 0;
    double discount = 0;
    bool discountTooLarge = false;
    double due = 0;
    double received = 0;
    double paid = 0;
    double change = 0;
    double remaining = 0;
    bool partPaid = false;
    bool creditSale = false;
};

// The figures of the review from the cart total, the discount and received
// inputs (read with parseAmount) and the payment category.
SaleFigures saleFigures(double subtotal, const QString &discountInput, const QString &receivedInput,
                        const QString &category);

// What "Amount Received" holds while the sale changes: the amount the
// cashier typed (typed), else the amount due, or nothing ("0") for a sale on
// credit. Only a typed amount can leave part of a sale owing.
QString receivedAmountText(const QString &received, bool typed, const QString &category, double due);

// The sale lines of the cart: one per product with a quantity above 0, in
// cart order, priced at the product's selling price.
std::vector<SaleLine> saleLines(const PosCart &cart, const QHash<QString, QJsonObject> &productsById);

// What the user entered for a sale.
struct SaleInputs {
    QString customerName;
    QString customerPhone;
    QString customerTaxNumber;
    QString creditNote;
    QString category = QStringLiteral("cash");
    std::optional<QString> provider;
    std::optional<QString> savedCustomerId;
    QDate promisedDate;
};

// The body of a sale (SalePayload): items, discount, payment_method,
// customer_id (a saved customer), customer_name (not for a credit sale),
// customer_phone and customer_tax_number (null when blank), amount_paid,
// amount_received, device_id and, for a credit sale, credit_due_date and
// credit_note.
QJsonObject salePayload(const std::vector<SaleLine> &lines, const SaleFigures &figures, const SaleInputs &inputs,
                        const QString &deviceId);

// Why the review may not be confirmed: empty when it may.
enum class ConfirmBlock { None, NoLines, DiscountTooLarge, NoCategory, NoSavedCustomer };
ConfirmBlock confirmBlock(bool hasLines, const SaleFigures &figures, const QString &category,
                          const std::optional<QString> &savedCustomerId);

} // namespace kivo
