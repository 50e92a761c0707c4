#include "core/ModuleTips.h"

#include "core/StockKey.h"

namespace kivo {

namespace {

struct TipRow {
    const char *labels[3]; // unused places stay null
    const char *tip;
};

const TipRow kTips[] = {
    {{"sell", "sell / collect"}, "Tip: record sales and payments here. Use More for the full guide."},
    {{"products", "items", "services"}, "Tip: add your services or products here first \u2014 they appear on Sell."},
    {{"stock"}, "Tip: add stock when goods arrive. Selling reduces stock automatically."},
    {{"purchases"}, "Tip: record supplier purchases to increase stock and track costs."},
    {{"expenses", "expenditure", "property expenditure"}, "Tip: record rent, salaries, transport and other costs here."},
    {{"my tables"}, "Tip: open a table, add orders, then send to counter when ready to pay."},
    {{"counter"}, "Tip: mark pending orders as served when you deliver them."},
    {{"appointments"}, "Tip: book a customer, complete the visit, then collect payment."},
    {{"my sales"}, "Tip: review today's sales and reprint receipts when needed."},
    {{"customer debts"}, "Tip: record who owes money and log payments as they come in."},
    {{"borrowers"}, "Tip: register clients with phone and ID before disbursing loans."},
    {{"loans"}, "Tip: disburse a loan, set the return date, then record repayments."},
    {{"collections", "transactions"}, "Tip: record repayments, fees and other money activity here."},
    {{"fleet & trips"}, "Tip: add vehicles and trips first, then record collections."},
    {{"reports"}, "Tip: review profit, sales trends and financial progress."},
    {{"documents"}, "Tip: create invoices, receipts and statements for customers."},
    {{"customers"}, "Tip: save customer contacts for faster sales and debt tracking."},
    {{"suppliers"}, "Tip: save supplier contacts for purchases and payments."},
    {{"hotels", "properties"}, "Tip: add your property and units before taking bookings."},
    {{"rooms", "units"}, "Tip: set up rooms or units with prices before booking."},
    {{"bookings", "tenancies"}, "Tip: create agreements and record rent or guest payments."},
    {{"overview", "dashboard"}, "Tip: start here for today's summary. Open More for the full guide."},
    {{"setup"}, "Tip: rename the business, set currency, order menus and other defaults here."},
};

} // namespace

std::optional<QString> moduleTipFor(const QString &label)
{
    QString key = label.trimmed().toLower();
    // The goods-on-hand menu is labelled "Revaz"; its tip row is keyed by the
    // stock key, which may also be spelled "rezor".
    if (key == QLatin1String("revaz"))
        key = QStringLiteral("stock");
    for (const auto &row : kTips) {
        for (const char *l : row.labels) {
            if (l && sameStockKey(key, QString::fromUtf8(l)))
                return QString::fromUtf8(row.tip);
        }
    }
    return std::nullopt;
}

} // namespace kivo
