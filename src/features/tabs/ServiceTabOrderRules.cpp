/*
 * Turns a cart, a keyed-in amount or a tab's JSON into request bodies, checked amounts and refusal
 * keys; nothing here sends, stores or draws. The cart keeps an id list for the order and a hash
 * for the quantities, and addItemsBody and tabCartTotal both walk that list. For payments,
 * tabBalance gives the figure that checkPaymentAmount and requestPaymentRefusal measure against.
 * Refusals come back as text keys, so the caller does the translating and showing.
 */
#include "features/tabs/ServiceTabOrderRules.h"

#include "core/Json.h"
#include "core/Money.h"
#include "features/tabs/ServiceTabRules.h"
#include "sync/OfflineServiceTabs.h"

#include <cmath>

namespace kivo {

namespace {

const QString kLines = QStringLiteral("lines");
const QString kLineStatus = QStringLiteral("line_status");

// A count as the server sends it; nothing when it does not parse.
std::optional<int> parsedCount(const QJsonValue &value)
{
    // A JSON number is cut towards zero, so 2.7 counts as 2.
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return static_cast<int>(value.toDouble());
    bool ok = false;
    const int parsed = valueText(value).trimmed().toInt(&ok);
    // An empty result differs from a count of 0: it makes requestPaymentRefusal count the lines
    // itself.
    return ok ? std::optional<int>(parsed) : std::nullopt;
}

int linesWithStatus(const QJsonObject &tab, const QString &status)
{
    int count = 0;
    for (const QJsonValue &line : tab.value(kLines).toArray()) {
        if (valueText(line.toObject().value(kLineStatus)) == status)
            ++count;
    }
    return count;
}

} // namespace

// ---- Cart

void TabItemsCart::set(const QString &productId, double quantity)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // lands in the removal branch; infinity needs the second test.
    if (!(quantity > 0) || !std::isfinite(quantity)) {
        m_order.removeAll(productId);
        m_quantities.remove(productId);
        return;
    }
    // The id joins the list only the first time, so changing a quantity keeps the product's place
    // and the list never holds an id twice.
    if (!m_quantities.contains(productId))
        m_order.append(productId);
    m_quantities.insert(productId, quantity);
}

void TabItemsCart::minusOne(const QString &productId)
{
    // An absent product reads as 0 and stays absent. A quantity of 2.5 becomes 1.5, then 0.5, and
    // the next press removes it.
    const double q = quantity(productId);
    set(productId, q > 1 ? q - 1 : 0);
}

void TabItemsCart::clear()
{
    m_order.clear();
    m_quantities.clear();
}

double tabProductPrice(const QJsonObject &product) { return tabDecimal(product.value(QStringLiteral("selling_price"))); }

double tabCartTotal(const TabItemsCart &cart, const QHash<QString, QJsonObject> &known)
{
    double total = 0;
    for (const QString &id : cart.ids()) {
        const auto product = known.constFind(id);
        // An entry missing from known adds nothing to the total but stays in the cart.
        if (product != known.constEnd())
            total += cart.quantity(id) * tabProductPrice(*product);
    }
    return total;
}

QJsonObject addItemsBody(const TabItemsCart &cart, const QHash<QString, QJsonObject> &known, const QString &intent,
                         bool itemsAlreadyGiven, const std::optional<QString> &targetCounterId,
                         const std::function<QString()> &newId)
{
    QJsonArray items;
    for (const QString &id : cart.ids()) {
        // Unlike in tabCartTotal, an unknown product is not skipped: the empty object gives it the
        // name "Item" and a unit price of 0.
        const QJsonObject product = known.value(id);
        QString name = valueText(product.value(QStringLiteral("name")));
        if (name.isEmpty())
            name = QStringLiteral("Item");
        items.append(QJsonObject{{QStringLiteral("product_id"), id},
                                 {QStringLiteral("quantity"), cart.quantity(id)},
                                 {QStringLiteral("client_id"), newId()},
                                 {QStringLiteral("product_name"), name},
                                 {QStringLiteral("unit_price"), tabProductPrice(product)}});
    }
    QJsonObject body{{QStringLiteral("items"), items},
                     {QStringLiteral("payment_intent"), intent},
                     {QStringLiteral("items_already_given"), itemsAlreadyGiven}};
    if (targetCounterId)
        body.insert(QStringLiteral("target_counter_id"), *targetCounterId);
    return body;
}

QStringList createdPendingLineIds(const QJsonValue &answer)
{
    if (!answer.isObject())
        return {};
    QJsonValue created = answer.toObject().value(QStringLiteral("created_lines"));
    if (created.isObject())
        created = created.toObject().value(QStringLiteral("items"));
    QStringList ids;
    // toArray gives an empty array for anything that is not a list, so an unexpected shape ends
    // here with no ids.
    for (const QJsonValue &line : created.toArray()) {
        const QJsonObject row = line.toObject();
        if (valueText(row.value(kLineStatus)) != QLatin1String("pending"))
            continue;
        const QString id = valueText(row.value(QStringLiteral("id")));
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QStringList addItemsClientIds(const QJsonObject &body)
{
    QStringList ids;
    for (const QJsonValue &item : body.value(QStringLiteral("items")).toArray())
        ids.append(valueText(item.toObject().value(QStringLiteral("client_id"))));
    return ids;
}

// ---- Payments

double tabBalance(const QJsonObject &tab) { return tabDecimal(tab.value(QStringLiteral("balance"))); }

QString balanceFieldText(double balance) { return moneyInputText(balance); }

PaymentAmountCheck checkPaymentAmount(const QString &typed, double balance)
{
    PaymentAmountCheck check;
    QString text = typed;
    text.remove(QLatin1Char(','));
    bool ok = false;
    double amount = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        amount = 0;
    if (!(amount > 0)) {
        check.refusalKey = QStringLiteral("enter_a_valid_payment_amount");
        return check;
    }
    // The margin absorbs rounding in the decimals: against a balance of 10, 10.0005 passes and
    // 10.01 is refused.
    if (amount > balance + 0.001) {
        check.refusalKey = QStringLiteral("payment_cannot_be_more_than_the_balance_amount");
        check.balance = balanceFieldText(balance);
        return check;
    }
    check.amount = amount;
    return check;
}

std::optional<QString> requestPaymentRefusal(const QJsonObject &tab)
{
    if (!(tabBalance(tab) > 0))
        return QStringLiteral("this_order_is_already_paid");
    // Each count falls back on its own. With given_count unreadable and two given lines, given is
    // 2, while a readable waiting_count is still used as sent.
    const int given = parsedCount(tab.value(QStringLiteral("given_count"))).value_or(linesWithStatus(tab, QStringLiteral("given")));
    const int waiting =
        parsedCount(tab.value(QStringLiteral("waiting_count"))).value_or(linesWithStatus(tab, QStringLiteral("pending")));
    // Asking for at least one given item also stops a tab with no lines.
    if (given < 1 || waiting > 0)
        return QStringLiteral("the_counter_must_provide_all_requested_items_before_you_can_request_payment");
    if (valueText(tab.value(QStringLiteral("payment_intent"))) == QLatin1String("ready_to_pay"))
        return QStringLiteral("already_sent_to_counter_as_ready_to_pay");
    return std::nullopt;
}

QJsonObject tabReadyToPay(const QJsonObject &tab)
{
    QJsonObject ready = tab;
    ready.insert(QStringLiteral("payment_intent"), QStringLiteral("ready_to_pay"));
    ready.insert(QStringLiteral("payment_intent_label"), QStringLiteral("Ready to pay"));
    return ready;
}

} // namespace kivo
