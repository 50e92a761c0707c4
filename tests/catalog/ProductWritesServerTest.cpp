// The demo server's product writes: only the owner and managers change
// products, a SKU or barcode another product uses is refused with 409, and
// the sync push applies product updates and deletes.

#include "core/AppState.h"
#include "net/ApiError.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "sync/OfflineKit.h"
#include "sync/BackgroundSync.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// One signed-in session against the given server. Each instance carries its own app, so two of
// them with different logins act as separate clients of one shared server.
struct SignedIn {
    SignedIn(const DemoApiServer &server, const DemoLogin &login) : signIn(server, DemoSignInOptions{.login = login})
    {
        // A failed sign-in is reported but does not stop the test, because the ASSERT macros
        // return from the function and cannot be used in a constructor.
        EXPECT_TRUE(signIn.signedIn) << signIn.signInError.toStdString();
    }

    // Gives the HTTP status whether the call returns or throws ApiError, so a table can expect 201
    // and 409 in the same way. An error that carries no status becomes -1, which matches no
    // expected status; other exceptions pass through.
    int write(const QString &method, const QString &path, const QJsonObject &body)
    {
        try {
            const ApiBody sent(body);
            return await(app.state->api().send(method, path, sent, RequestOptions())).status;
        } catch (const ApiError &e) {
            return e.status.value_or(-1);
        }
    }

    // Fetches the product list on each call, so checks see what the server holds after a write. An
    // id that is not listed gives an empty object, which is how a deleted product shows.
    QJsonObject product(const QString &id)
    {
        for (const QJsonValue &row : await(app.state->api().get("/api/v1/products")).data.toArray()) {
            if (row.toObject().value("id").toString() == id)
                return row.toObject();
        }
        return QJsonObject();
    }

    DemoSignIn signIn;
    // Refers into signIn, so it must stay declared after it: members are initialised in
    // declaration order.
    TestApp &app = signIn.app;
};

} // namespace

TEST(ProductWritesServer, RolesAndDuplicateCodes)
{
    DemoApiServer server;
    SignedIn owner(server, kDemoOwnerLogin);
    SignedIn cashier(server, kDemoStaffLogin);
    // The rows run in order against one server, so each sees what the earlier ones stored. The
    // cashier's refused "TEA" must leave nothing behind, or the owner's "TEA" in the last row
    // would get 409 instead of 201.
    const struct {
        const char *what;
        SignedIn *who;
        const char *method;
        const char *path;
        QJsonObject body;
        int status;
    } cases[] = {
        {"cashier may not add", &cashier, "POST", "/api/v1/products", QJsonObject{{"name", "Tea"}, {"sku", "TEA"}}, 403},
        {"cashier may not edit", &cashier, "PUT", "/api/v1/products/p_soap", QJsonObject{{"name", "Soap"}}, 403},
        {"cashier may not delete", &cashier, "DELETE", "/api/v1/products/p_soap", QJsonObject(), 403},
        {"taken SKU, any letter case", &owner, "POST", "/api/v1/products", QJsonObject{{"name", "Sugar"}, {"sku", "sug-1kg"}}, 409},
        {"taken barcode", &owner, "POST", "/api/v1/products",
         QJsonObject{{"name", "Sugar"}, {"sku", "SUGAR-2"}, {"barcode", "6201234500028"}}, 409},
        {"edit to another product's barcode", &owner, "PUT", "/api/v1/products/p_soap",
         QJsonObject{{"name", "Bar soap"}, {"sku", "SOAP-BAR"}, {"barcode", "6201234500011"}}, 409},
        {"edit keeping its own codes", &owner, "PUT", "/api/v1/products/p_soap",
         QJsonObject{{"name", "Bar soap"}, {"sku", "SOAP-BAR"}, {"barcode", "6201234500042"}, {"selling_price", 1300}}, 200},
        {"new codes", &owner, "POST", "/api/v1/products", QJsonObject{{"name", "Tea"}, {"sku", "TEA"}}, 201},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.who->write(c.method, c.path, c.body), c.status) << c.what;
    // A status of 200 alone would not show that the edit was stored, so the new price is read
    // back.
    EXPECT_EQ(owner.product("p_soap").value("selling_price").toDouble(), 1300);
}

TEST(ProductWritesServer, PushAppliesUpdatesAndDeletes)
{
    DemoApiServer server;
    SignedIn owner(server, kDemoOwnerLogin);
    AppState &state = *owner.app.state;
    const QJsonObject change{{"name", "Soda 350 ml"}, {"sku", "SODA-350"}, {"selling_price", 1100}};
    enqueueOfflineMutation(state, "update", "p_soda", "product", change, QString("product"), change);
    const QJsonObject gone{{"id", "p_rice"}};
    enqueueOfflineMutation(state, "delete", "p_rice", "product", gone, QString("product"), gone);
    // The count covers both queued changes, the update and the delete.
    EXPECT_EQ(await(state.sync().pushPending()), 2);
    EXPECT_EQ(owner.product("p_soda").value("selling_price").toDouble(), 1100);
    EXPECT_EQ(owner.product("p_soda").value("rezor").toDouble(), 4); // stock is not the push's to change
    EXPECT_TRUE(owner.product("p_rice").isEmpty());
}
