/*
 * Finds the one-line hint for a menu label in a fixed table, and gives either its English text or
 * the text key under which it is translated. Both label-only lookups go through the same row
 * search, so text and key come from the same row. The lookup that also takes a business type
 * starts from the general key and replaces it for some families. A label without a row gives
 * nullopt in all three. The table is constant and the functions keep no state, so calls may come
 * in any order.
 */
#include "core/ModuleTips.h"

#include "core/StockKey.h"

namespace kivo {

namespace {

struct TipRow {
    // A row with fewer than three labels leaves the rest null by aggregate initialisation, and the
    // search has to skip them. A fourth label needs a larger array.
    const char *labels[3]; // unused places stay null
    const char *tip;
    const char *key; // the tip's text key
};

// Labels are written in lower case because the search lowers the menu label before comparing.
const TipRow kTips[] = {
    {{"sell", "sell / collect"}, "Tip: record sales and payments here. Use More for the full guide.", "module_tip_sell"},
    {{"products", "items", "services"}, "Tip: add your services or products here first \u2014 they appear on Sell.", "module_tip_products"},
    {{"stock"}, "Tip: add stock when goods arrive. Selling reduces stock automatically.", "module_tip_stock"},
    {{"purchases"}, "Tip: record supplier purchases to increase stock and track costs.", "module_tip_purchases"},
    {{"expenses", "expenditure", "property expenditure"}, "Tip: record rent, salaries, transport and other costs here.", "module_tip_expenses"},
    {{"my tables"}, "Tip: open a table, add orders, then send to counter when ready to pay.", "module_tip_my_tables"},
    {{"counter"}, "Tip: mark pending orders as served when you deliver them.", "module_tip_counter"},
    {{"appointments"}, "Tip: book a customer, complete the visit, then collect payment.", "module_tip_appointments"},
    {{"my sales"}, "Tip: review today's sales and reprint receipts when needed.", "module_tip_my_sales"},
    {{"customer debts"}, "Tip: record who owes money and log payments as they come in.", "module_tip_customer_debts"},
    {{"borrowers"}, "Tip: register clients with phone and ID before disbursing loans.", "module_tip_borrowers"},
    {{"loans"}, "Tip: disburse a loan, set the return date, then record repayments.", "module_tip_loans"},
    {{"collections", "transactions"}, "Tip: record repayments, fees and other money activity here.", "module_tip_collections"},
    {{"fleet & trips"}, "Tip: add vehicles and trips first, then record collections.", "module_tip_fleet_trips"},
    {{"reports"}, "Tip: review profit, sales trends and financial progress.", "module_tip_reports"},
    {{"documents"}, "Tip: create invoices, receipts and statements for customers.", "module_tip_documents"},
    {{"customers"}, "Tip: save customer contacts for faster sales and debt tracking.", "module_tip_customers"},
    {{"suppliers"}, "Tip: save supplier contacts for purchases and payments.", "module_tip_suppliers"},
    {{"hotels", "properties"}, "Tip: add your property and units before taking bookings.", "module_tip_properties"},
    {{"rooms", "units"}, "Tip: set up rooms or units with prices before booking.", "module_tip_rooms"},
    {{"bookings", "tenancies"}, "Tip: create agreements and record rent or guest payments.", "module_tip_bookings"},
    {{"overview", "dashboard"}, "Tip: start here for today's summary. Open More for the full guide.", "module_tip_overview"},
    {{"setup"}, "Tip: rename the business, set currency, order menus and other defaults here.", "module_tip_setup"},
};

} // namespace

namespace {

// Returns the first matching row, or null when there is none. The pointer is into the constant
// table, so callers neither free it nor need to copy the row. For example, " Revaz " becomes
// "revaz", then "stock", and ends at the row of module_tip_stock.
const TipRow *tipRowFor(const QString &label)
{
    QString key = label.trimmed().toLower();
    // The goods-on-hand menu is labelled "Revaz"; its tip row is keyed by the
    // stock key, which may also be spelled "rezor".
    if (key == QLatin1String("revaz"))
        key = QStringLiteral("stock");
    for (const auto &row : kTips) {
        for (const char *l : row.labels) {
            if (l && sameStockKey(key, QString::fromUtf8(l)))
                return &row;
        }
    }
    return nullptr;
}

} // namespace

std::optional<QString> moduleTipFor(const QString &label)
{
    const TipRow *row = tipRowFor(label);
    if (!row)
        return std::nullopt;
    // The tip is read as UTF-8 because some texts hold a dash outside ASCII; the keys are plain
    // ASCII, so Latin-1 is enough for them.
    return QString::fromUtf8(row->tip);
}

std::optional<QString> moduleTipKeyFor(const QString &label)
{
    const TipRow *row = tipRowFor(label);
    if (!row)
        return std::nullopt;
    return QString::fromLatin1(row->key);
}

std::optional<QString> moduleTipKeyFor(const QString &label, const QString &businessType)
{
    const std::optional<QString> general = moduleTipKeyFor(label);
    // Past this point the key is present, so the comparisons below may dereference it.
    if (!general)
        return general;
    const QString type = businessType.trimmed().toLower();
    if (type.isEmpty())
        return general; // the business's type not known yet
    const bool worship = type == QLatin1String("church") || type == QLatin1String("mosque");
    // The cases test the tip key, not the label, so "Collections" and "Transactions" are treated
    // alike. These literals must match the table's keys, or the general tip would be returned
    // instead.
    if (*general == QLatin1String("module_tip_collections")) {
        // Repayments and fees are a lender's words.
        if (worship)
            return QStringLiteral("module_tip_transactions_worship");
        if (type == QLatin1String("personal_finance"))
            return QStringLiteral("module_tip_transactions_personal");
        // Microfinance and sacco keep the general lending tip; a type such as "restaurant" gets
        // the money-in-and-out one.
        if (type != QLatin1String("microfinance") && type != QLatin1String("sacco"))
            return QStringLiteral("module_tip_transactions_money_in_out");
    }
    // Types other than these two keep the general bookings key, which covers both rent and guest
    // payments.
    if (*general == QLatin1String("module_tip_bookings")) {
        if (type == QLatin1String("hotel"))
            return QStringLiteral("module_tip_bookings_hotel");
        if (type == QLatin1String("rental_property"))
            return QStringLiteral("module_tip_tenancies");
    }
    if (*general == QLatin1String("module_tip_documents") && worship)
        return QStringLiteral("module_tip_documents_worship");
    return general;
}

} // namespace kivo
