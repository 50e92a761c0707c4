// What the business shell asks for on every start: the release check, and
// lists of areas this server does not serve yet, answered empty by stand-ins
// that give way when an area of their own registers the same route.

#include "server/DemoRouter.h"

namespace kivo::test::demo {

void addShellArea(DemoRouter &router)
{
    // The running build is always good enough for the demo (the support
    // area publishes the full release).
    router.standIn(QStringLiteral("GET"), QStringLiteral("/api/v1/app-release"),
                   [](DemoCall &) { return jsonReply(200, QJsonObject{{"minimum_build", 0}, {"message", QJsonValue::Null}}); },
                   Access::open);

    for (const char *path : {"/api/v1/approvals", "/api/v1/support/messages", "/api/v1/debts"})
        router.standIn(QStringLiteral("GET"), QString::fromLatin1(path), [](DemoCall &) { return jsonReply(200, QJsonArray()); });
}

} // namespace kivo::test::demo
