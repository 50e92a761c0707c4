// Stock work: goods received into stock, online and pushed from devices that
// recorded them offline.

#include "server/DemoRouter.h"

#include <QDateTime>

namespace kivo::test::demo {

namespace {

// Adds a received quantity to a product's stock and logs a movement of it. The online route and
// applyPushedRezor both end here, so the checks are the same for either. A product holding 12 that
// receives 5 is left at 17, and the reply carries that 17 next to a movement of quantity 5. The
// checks come first, so a refused receipt changes nothing.
Reply rezorIn(DemoCall &call)
{
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The stock receipt must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const double quantity = numberOf(body.value("quantity"));
    if (quantity <= 0)
        return detailReply(422, QStringLiteral("Enter a quantity greater than zero"));
    QJsonObject *product = findRecord(call.records(QStringLiteral("products")), textOf(body.value("product_id")));
    if (!product)
        return detailReply(404, QStringLiteral("No such product"));
    const double rezor = numberOf(product->value("rezor")) + quantity;
    // product points at the stored row, so this insert is itself the save; nothing writes the row
    // back later.
    product->insert("rezor", rezor);
    QJsonObject movement{{"id", newId(QStringLiteral("m_"))},
                         {"product_id", product->value("id")},
                         {"type", "rezor_in"},
                         {"quantity", quantity},
                         {"unit_cost", body.value("unit_cost")},
                         {"note", body.value("note")},
                         {"user_id", call.user ? call.user->id : QString()},
                         {"created_at", serverNowUtc().toString(Qt::ISODateWithMs)}};
    // Copied over when the sender gave one, so other movements have no device_id key.
    if (body.contains("device_id"))
        movement.insert("device_id", body.value("device_id"));
    call.records(QStringLiteral("rezor_movements")).push_back(movement);
    return jsonReply(201, QJsonObject{{"movement", movement}, {"product_id", product->value("id")}, {"rezor", rezor}});
}

Reply applyPushedRezor(DemoCall &call, const PushedOperation &op)
{
    // Creation is the one action accepted here; others get 422 before anything is forwarded.
    if (op.action != QLatin1String("create"))
        return detailReply(422, QStringLiteral("Unknown stock action"));
    return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/inventory/rezor-in"), op.payload);
}

} // namespace

void addInventoryArea(DemoRouter &router)
{
    router.post(QStringLiteral("/api/v1/inventory/rezor-in"), rezorIn);
    router.onPushed(QStringLiteral("rezor"), applyPushedRezor);
}

} // namespace kivo::test::demo
