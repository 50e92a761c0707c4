// The writes that the owner's approval rules hold besides sales, voids and
// debt payments (their own areas name those): products, stock movements,
// purchases, expenses, loans, accommodation and transport. Each held request
// shows the figures of the proposed change, taken from the write's body.

#include "server/DemoRouter.h"

#include <utility>
#include <vector>

namespace kivo::test::demo {

namespace {

using Labels = std::vector<std::pair<const char *, const char *>>; // body field -> display label

// A rule whose display lists the body's fields that are there, each under its
// label, in the order given.
HoldRule fieldsRule(const QString &group, const QString &actionType, Labels labels)
{
    // Filled before the return statement moves labels into the lambda; afterwards the list would
    // be empty. A QJsonObject sorts its keys, so the display cannot carry the order of the labels,
    // and this list passes it on beside it.
    QStringList lead;
    for (const auto &entry : labels)
        lead << QLatin1String(entry.second);
    // The lambda owns its copy of the labels, because it runs when a request comes in, long after
    // the lists in addWriteHoldsArea are gone.
    return HoldRule{group, actionType, [labels = std::move(labels)](DemoCall &call, QJsonObject &display) {
                        const QJsonObject body = call.bodyObject();
                        for (const auto &[field, label] : labels) {
                            const QJsonValue value = body.value(QLatin1String(field));
                            // Fields that are absent, null or empty are left out, so a partial
                            // update shows only what it changes: a body with just a selling_price
                            // of 12000 gives the single line "Selling price".
                            if (!value.isUndefined() && !value.isNull() && !textOf(value).isEmpty())
                                display.insert(QLatin1String(label), value);
                        }
                        // With nothing to show from the body, the first path parameter names the
                        // record instead. Deletes and voids rely on this by passing no labels. A
                        // create has no path parameter, so its display may stay empty.
                        if (display.isEmpty() && !call.params.isEmpty())
                            display.insert("Record", call.param(0));
                        // An empty optional: the rule only fills in the display and gives no reply
                        // of its own.
                        return std::optional<Reply>();
                    },
                    lead};
}

} // namespace

// Each call ties a method and path to a rule made by fieldsRule, which names the approval group,
// the action and the body fields to show. Nothing is written here; the calls only register rules
// on the router. The field names must match the request bodies, since a misspelt one is silently
// left out of the display.
void addWriteHoldsArea(DemoRouter &router)
{
    // Shared by create and both updates; fieldsRule takes its list by value, so each rule gets a
    // copy and this one stays whole.
    const Labels product{{"name", "Name"}, {"selling_price", "Selling price"}, {"cost_price", "Unit cost"}, {"rezor", "Quantity"}};
    router.hold("POST", "/api/v1/products", fieldsRule("products", "products.create", product));
    router.hold("PUT", "/api/v1/products/{id}", fieldsRule("products", "products.update", product));
    // PUT and PATCH carry the same action, so one approval rule covers a full and a partial edit.
    router.hold("PATCH", "/api/v1/products/{id}", fieldsRule("products", "products.update", product));
    // No labels, so the display falls back to "Record" with the product's id from the path.
    router.hold("DELETE", "/api/v1/products/{id}", fieldsRule("products", "products.delete", {}));

    // The group is "stock" although the path says inventory. The delta is shown as it was sent, so
    // a removal of 4 sent as -4 keeps its minus sign.
    router.hold("POST", "/api/v1/inventory/adjust",
                fieldsRule("stock", "rezor.adjust", {{"product_id", "Product"}, {"quantity_delta", "Quantity"}, {"note", "Reason"}}));
    router.hold("POST", "/api/v1/inventory/rezor-in",
                fieldsRule("stock", "rezor.in", {{"product_id", "Product"}, {"quantity", "Quantity"}, {"unit_cost", "Unit cost"}}));

    const Labels purchase{{"supplier_name", "Supplier"}, {"invoice_number", "Invoice"}, {"total", "Total"}};
    router.hold("POST", "/api/v1/purchases", fieldsRule("purchases", "purchases.create", purchase));
    router.hold("PUT", "/api/v1/purchases/{id}", fieldsRule("purchases", "purchases.update", purchase));
    router.hold("DELETE", "/api/v1/purchases/{id}", fieldsRule("purchases", "purchases.delete", {}));

    const Labels expense{{"category", "Category"}, {"description", "Description"}, {"amount", "Amount"}};
    router.hold("POST", "/api/v1/expenses", fieldsRule("expenses", "expenses.create", expense));
    router.hold("PUT", "/api/v1/expenses/{id}", fieldsRule("expenses", "expenses.update", expense));
    router.hold("DELETE", "/api/v1/expenses/{id}", fieldsRule("expenses", "expenses.delete", {}));

    // Sales of services are held under the same group and action name, "sales.create", that a sale
    // of goods would suggest, not under one of their own.
    router.hold("POST", "/api/v1/service-sales",
                fieldsRule("sales", "sales.create", {{"customer_name", "Customer"}, {"payment_method", "Method"}, {"total", "Total"}}));

    router.hold("POST", "/api/v1/finance/loans",
                fieldsRule("loans", "loans.create", {{"borrower_name", "Borrower"}, {"principal", "Principal"}, {"due_date", "Due date"}}));
    // The loan's id is in the path, but it is shown only if the body gives neither amount nor
    // date; a payment of 50000 displays just "Amount".
    router.hold("POST", "/api/v1/finance/loans/{id}/payments",
                fieldsRule("loans", "loans.payment", {{"amount", "Amount"}, {"payment_date", "Date"}}));
    router.hold("POST", "/api/v1/finance/loans/{id}/void", fieldsRule("loans", "loans.void", {}));

    // A hotel's bookings and a landlord's tenancies share their routes: the
    // rule of either group holds them.
    const Labels contract{{"occupant_name", "Occupant"}, {"start_date", "Start"}, {"end_date", "End"}};
    const Labels payment{{"amount", "Amount"}, {"payment_date", "Date"}, {"method", "Method"}};
    // Each pass registers the same three routes under its own group, giving "tenancies.create" and
    // "bookings.create" for one path, and likewise for update and payment.
    for (const QString &group : {QStringLiteral("tenancies"), QStringLiteral("bookings")}) {
        router.hold("POST", "/api/v1/accommodation/contracts", fieldsRule(group, group + ".create", contract));
        router.hold("PUT", "/api/v1/accommodation/contracts/{id}", fieldsRule(group, group + ".update", contract));
        router.hold("POST", "/api/v1/accommodation/payments", fieldsRule(group, group + ".payment", payment));
    }
    // One list serves properties and units: whichever of the address and the two rates is not in
    // the body drops out of the display. Both routes share the action "properties.create".
    const Labels place{{"name", "Name"}, {"address", "Address"}, {"monthly_rate", "Monthly price"}, {"nightly_rate", "Nightly price"}};
    router.hold("POST", "/api/v1/accommodation/properties", fieldsRule("properties", "properties.create", place));
    router.hold("POST", "/api/v1/accommodation/units", fieldsRule("properties", "properties.create", place));

    router.hold("POST", "/api/v1/transport/bookings",
                fieldsRule("transport", "transport.create",
                           {{"customer_name", "Customer"}, {"seats_or_units", "Seats"}, {"amount_paid", "Amount"}}));
    // A new trip and a new booking share the action "transport.create", so one rule covers both,
    // and only the displayed fields tell them apart.
    router.hold("POST", "/api/v1/transport/trips",
                fieldsRule("transport", "transport.create", {{"origin", "From"}, {"destination", "To"}, {"price", "Price"}}));
}

} // namespace kivo::test::demo
