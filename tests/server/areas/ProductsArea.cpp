// Products, their categories and units: the shop's seeded catalogue, the
// product list with search, and product changes made online or pushed from
// devices that made them offline.

#include "server/DemoRouter.h"

#include <algorithm>

namespace kivo::test::demo {

namespace {

// Serves both as the limit when a request names none and as the highest one it may name.
constexpr int kProductLimit = 500;

void seedCatalogue(DemoStore &store)
{
    const QString shop = QString::fromLatin1(kDemoBusinessId);
    // Categories and units are assigned, replacing what was there, while the products further down
    // are appended. The ids given here are the ones the seeded products refer to.
    store.records(shop, QStringLiteral("categories")) = {QJsonObject{{"id", "c_groceries"}, {"name", "Groceries"}},
                                                         QJsonObject{{"id", "c_household"}, {"name", "Household"}},
                                                         QJsonObject{{"id", "c_drinks"}, {"name", "Drinks"}}};
    store.records(shop, QStringLiteral("units")) = {QJsonObject{{"id", "un_piece"}, {"name", "Piece"}},
                                                    QJsonObject{{"id", "un_packet"}, {"name", "Packet"}},
                                                    QJsonObject{{"id", "un_bottle"}, {"name", "Bottle"}}};
    // The seeds below are filled in by position, so the order of these fields must match the order
    // of the values in each row.
    struct Seed {
        const char *id, *name, *sku, *barcode, *category, *unit;
        double price, cost, rezor;
    };
    // The quantities fall on both sides of the threshold of 5 that each product gets: soap with 3
    // and soda with 4 lie under it, the other four above. Each price is higher than its cost.
    const Seed seeds[] = {
        {"p_sugar", "Sugar 1 kg", "SUG-1KG", "6201234500011", "c_groceries", "un_packet", 3500, 2900, 40},
        {"p_rice", "Rice 5 kg", "RICE-5KG", "6201234500028", "c_groceries", "un_packet", 17000, 14500, 12},
        {"p_oil", "Cooking oil 1 L", "OIL-1L", "6201234500035", "c_groceries", "un_bottle", 6500, 5400, 18},
        {"p_soap", "Bar soap", "SOAP-BAR", "6201234500042", "c_household", "un_piece", 1200, 900, 3},
        {"p_water", "Drinking water 500 ml", "WATER-500", "6201234500059", "c_drinks", "un_bottle", 600, 350, 120},
        {"p_soda", "Soda 350 ml", "SODA-350", "6201234500066", "c_drinks", "un_bottle", 1000, 700, 4},
    };
    std::vector<QJsonObject> &products = store.records(shop, kProducts);
    for (const Seed &s : seeds) {
        products.push_back(QJsonObject{{"id", s.id},
                                       {"name", s.name},
                                       {"sku", s.sku},
                                       {"barcode", s.barcode},
                                       {"category_id", s.category},
                                       {"unit_id", s.unit},
                                       {"selling_price", s.price},
                                       {"cost_price", s.cost},
                                       {"rezor", s.rezor},
                                       {"low_rezor_threshold", 5},
                                       {"low_rezor_threshold_type", "number"},
                                       {"low_rezor_reference_quantity", QJsonValue::Null},
                                       {"is_active", true}});
    }
}

// Only the owner and managers change the catalogue.
bool mayEditProducts(const Member &member)
{
    return isOwner(member) || member.role == QLatin1String("manager");
}

// Whether another product than `exceptId` already has the SKU (ignoring
// letter case) or the barcode of the body.
bool usesTakenCode(const std::vector<QJsonObject> &products, const QJsonObject &body, const QString &exceptId)
{
    // Codes are compared without the spaces around them. A code that is missing or blank in the
    // body takes no part, so any number of products can go without one.
    const QString sku = textOf(body.value("sku")).trimmed();
    const QString barcode = textOf(body.value("barcode")).trimmed();
    for (const QJsonObject &p : products) {
        // An update names its own product here; otherwise sending back an unchanged SKU would
        // count as a clash with itself.
        if (textOf(p.value("id")) == exceptId)
            continue;
        if (!sku.isEmpty() && textOf(p.value("sku")).trimmed().compare(sku, Qt::CaseInsensitive) == 0)
            return true;
        if (!barcode.isEmpty() && textOf(p.value("barcode")).trimmed() == barcode)
            return true;
    }
    return false;
}

Reply listProducts(DemoCall &call)
{
    int limit = kProductLimit;
    if (call.query.hasQueryItem("limit")) {
        bool ok = false;
        limit = call.query.queryItemValue("limit").toInt(&ok);
        // A limit outside the range is refused, not cut to fit: 0, 501 and text that is no number
        // all answer 422.
        if (!ok || limit < 1 || limit > kProductLimit)
            return detailReply(422, QStringLiteral("limit must be between 1 and %1").arg(kProductLimit));
    }
    // The search text and the product text are both put in lower case, so letter case doesn't
    // matter.
    const QString q = call.query.queryItemValue("q", QUrl::FullyDecoded).trimmed().toLower();
    QJsonArray rows;
    for (const QJsonObject &product : call.records(kProducts)) {
        // Counts the rows that matched, not the products looked at, so a match late in the
        // catalogue is still found while there is room.
        if (rows.size() >= limit)
            break;
        // The four fields become one text with spaces between them, which reads "sugar 1 kg
        // sug-1kg 6201234500011 p_sugar" for the sugar. Part of a name, code or id is enough to
        // find it, and a search with a space can reach across two neighbouring fields.
        const QString haystack = QStringList{textOf(product.value("name")), textOf(product.value("sku")),
                                             textOf(product.value("barcode")), textOf(product.value("id"))}
                                     .join(QLatin1Char(' '))
                                     .toLower();
        if (q.isEmpty() || haystack.contains(q))
            rows.append(product);
    }
    return jsonReply(200, rows);
}

Reply createProduct(DemoCall &call)
{
    if (!mayEditProducts(*call.member))
        return detailReply(403, QStringLiteral("You do not have permission to change products"));
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The product must be a JSON object"));
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("name")).trimmed();
    if (name.isEmpty())
        return detailReply(422, QStringLiteral("Enter the product name"));
    // The sender may choose the id, so a product made offline can keep the id it was given on the
    // device.
    const QString given = textOf(body.value("id")).trimmed();
    // This has to come before the check of codes: a repeated create would otherwise meet its own
    // stored SKU and be answered with 409. The stored product is returned unchanged with 200, and
    // the body is not merged into it.
    if (!given.isEmpty() && findRecord(call.records(kProducts), given))
        return jsonReply(200, *findRecord(call.records(kProducts), given)); // a create pushed again
    if (usesTakenCode(call.records(kProducts), body, QString()))
        return jsonReply(409, QJsonObject{{"detail", QJsonValue::Null}});
    // The body is the base, so further fields it carries are kept. The lines below then settle the
    // ones the shop relies on: the id, the trimmed name, a quantity of zero when none was sent,
    // and an active product.
    QJsonObject product = body;
    product.remove("pending_offline");
    product.insert("id", given.isEmpty() ? newId(QStringLiteral("p_")) : given);
    product.insert("name", name);
    if (!product.contains("rezor"))
        product.insert("rezor", 0);
    product.insert("is_active", true);
    call.records(kProducts).push_back(product);
    return jsonReply(201, product);
}

Reply updateProduct(DemoCall &call)
{
    if (!mayEditProducts(*call.member))
        return detailReply(403, QStringLiteral("You do not have permission to change products"));
    // The search comes first, but a body that is no object is answered with 422 before a missing
    // product is with 404.
    QJsonObject *existing = findRecord(call.records(kProducts), call.param(0));
    if (!call.body.isObject())
        return detailReply(422, QStringLiteral("The product must be a JSON object"));
    if (!existing)
        return detailReply(404, QStringLiteral("No such product"));
    const QJsonObject body = call.bodyObject();
    if (usesTakenCode(call.records(kProducts), body, call.param(0)))
        return jsonReply(409, QJsonObject{{"detail", QJsonValue::Null}});
    // Merges the body into the stored product: fields it leaves out keep their values, and a null
    // it sends is stored as null. A body with selling_price 3600 and rezor 99 changes the price
    // alone. The id is kept so that other records still find the product.
    for (auto it = body.begin(); it != body.end(); ++it) {
        // The quantity in stock changes only through stock work.
        if (it.key() != QLatin1String("id") && it.key() != QLatin1String("rezor") && it.key() != QLatin1String("pending_offline"))
            existing->insert(it.key(), it.value());
    }
    return jsonReply(200, *existing);
}

Reply deleteProduct(DemoCall &call)
{
    if (!mayEditProducts(*call.member))
        return detailReply(403, QStringLiteral("You do not have permission to change products"));
    std::vector<QJsonObject> &products = call.records(kProducts);
    const QString id = call.param(0);
    // findRecord gives a pointer, but erasing needs an iterator, hence the separate search.
    const auto existing = std::find_if(products.begin(), products.end(),
                                       [&id](const QJsonObject &p) { return textOf(p.value("id")) == id; });
    if (existing == products.end())
        return detailReply(404, QStringLiteral("No such product"));
    // Erasing shifts the products after this one, so pointers into the list from before this line
    // must not be used afterwards. The id in the answer is a copy taken earlier.
    products.erase(existing);
    return jsonReply(200, QJsonObject{{"id", id}, {"deleted", true}});
}

// Turns a pushed change into the matching request on the product routes, so the checks there need
// no second copy here.
Reply applyPushedProduct(DemoCall &call, const PushedOperation &op)
{
    const QString itemPath = QStringLiteral("/api/v1/products/") + op.entityId;
    if (op.action == QLatin1String("create")) {
        QJsonObject product = op.payload;
        // An id in the payload wins; the operation's own entity id fills in only when the payload
        // has none. Passing it on is what lets createProduct recognise a create pushed again.
        if (!product.contains("id"))
            product.insert("id", op.entityId);
        return call.forward(QStringLiteral("POST"), QStringLiteral("/api/v1/products"), product);
    }
    // Updates and deletes put the id into the path, where a slash would start another segment and
    // name a different address. Creates are dealt with above, as they don't use that path.
    if (op.entityId.isEmpty() || op.entityId.contains(QLatin1Char('/')))
        return detailReply(422, QStringLiteral("The operation names no product"));
    if (op.action == QLatin1String("update"))
        return call.forward(QStringLiteral("PUT"), itemPath, op.payload);
    if (op.action == QLatin1String("delete"))
        return call.forward(QStringLiteral("DELETE"), itemPath, QJsonValue());
    return detailReply(422, QStringLiteral("Unknown product action"));
}

} // namespace

void addProductsArea(DemoRouter &router)
{
    router.seed(seedCatalogue);
    router.get(QStringLiteral("/api/v1/categories"),
               [](DemoCall &call) { return jsonReply(200, call.records(QStringLiteral("categories"))); });
    router.get(QStringLiteral("/api/v1/units"), [](DemoCall &call) { return jsonReply(200, call.records(QStringLiteral("units"))); });
    router.get(QStringLiteral("/api/v1/products"), listProducts);
    router.post(QStringLiteral("/api/v1/products"), createProduct);
    // PUT and PATCH share one handler, so a PUT merges its fields as well and does not replace the
    // whole product.
    router.put(QStringLiteral("/api/v1/products/{id}"), updateProduct);
    router.patch(QStringLiteral("/api/v1/products/{id}"), updateProduct);
    router.del(QStringLiteral("/api/v1/products/{id}"), deleteProduct);
    // Pushed operations for products arrive through this registration instead of a route of their
    // own.
    router.onPushed(QStringLiteral("product"), applyPushedProduct);
}

} // namespace kivo::test::demo
