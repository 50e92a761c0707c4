#pragma once

// The rules of sending items to a table and of its payment actions, as plain
// functions: the cart of the add-items screen and the bodies it sends, the
// rows and tab written when the items are added without a connection, the
// amount a counter keys in when it takes a payment, and when a waiter may
// tell the counter that the customer is paying.

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "sync/OfflineTabWrites.h"

namespace kivo {

// ---- The cart of the add-items screen

// Product id → quantity, in the order the products were first added. A
// quantity that drops to 0 or below takes the product out. No upper limit.
class TabItemsCart {
public:
    double quantity(const QString &productId) const { return m_quantities.value(productId, 0.0); }
    // Sets the quantity; 0 or below (or not a number) removes the product.
    void set(const QString &productId, double quantity);
    void add(const QString &productId, double delta) { set(productId, quantity(productId) + delta); }
    // The minus button: one less, and a product at 1 or less leaves the cart.
    void minusOne(const QString &productId);
    void clear();
    bool isEmpty() const { return m_order.isEmpty(); }
    const QStringList &ids() const { return m_order; }

private:
    QStringList m_order;
    QHash<QString, double> m_quantities;
};

// A product's price: its `selling_price` parsed (0 when missing or not a number).
double tabProductPrice(const QJsonObject &product);

// Sum over the cart entries whose product is known of quantity × price.
double tabCartTotal(const TabItemsCart &cart, const QHash<QString, QJsonObject> &known);

// The body of POST …/service-tabs/<id>/lines: `items` (one per cart entry,
// in cart order, each with its own client id from newId), `payment_intent`,
// `items_already_given` and, only when there is one, `target_counter_id`.
QJsonObject addItemsBody(const TabItemsCart &cart, const QHash<QString, QJsonObject> &known, const QString &intent,
                         bool itemsAlreadyGiven, const std::optional<QString> &targetCounterId,
                         const std::function<QString()> &newId);

// The ids of the lines the server created that are still "pending": from a
// JSON object answer's `created_lines` (a list, or a map whose `items` is the
// list); empty ids are left out; any other shape gives none.
QStringList createdPendingLineIds(const QJsonValue &answer);

// The rows and the table written when items are added without a connection
// (offlineTabLineRows, defaultLocalTab, tabWithOfflineItems,
// addItemsQueuedPayload) are the device writer's: sync/OfflineTabWrites.h.

// The ids of the lines of a line-creation body (its items' client ids).
QStringList addItemsClientIds(const QJsonObject &body);

// ---- Payments

// A tab's balance: `balance` parsed, unreadable as 0.
double tabBalance(const QJsonObject &tab);

// The balance as a money field shows it ("10,000", "12.5"), as the amount
// field starts and as the over-payment refusal ends.
QString balanceFieldText(double balance);

// What a keyed-in amount means for a balance: every "," removed, trimmed
// and parsed (unreadable as 0). Not above 0: "enter_a_valid_payment_amount".
// Above the balance + 0.001: "payment_cannot_be_more_than_the_balance_amount"
// with the balance. Otherwise the amount, unchanged.
struct PaymentAmountCheck {
    std::optional<double> amount;
    QString refusalKey; // empty when accepted
    QString balance;    // for the over-payment refusal
};
PaymentAmountCheck checkPaymentAmount(const QString &typed, double balance);

// Why a waiter may not tell the counter that the customer is paying, as a
// text key, or nothing when they may: already paid, items still waiting (or
// none given yet; counts taken from the lines when they do not parse), or
// already sent as ready to pay.
std::optional<QString> requestPaymentRefusal(const QJsonObject &tab);

// The tab as the device shows it after asking the counter to take the
// payment: payment_intent "ready_to_pay" with its label.
QJsonObject tabReadyToPay(const QJsonObject &tab);

} // namespace kivo
