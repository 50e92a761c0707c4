// Support and account upkeep: the person's support inbox and new messages,
// the change of password, and the published Windows release with an
// installer served by this server.

#include "core/PasswordHash.h"
#include "server/DemoRouter.h"

#include <QDateTime>

namespace kivo::test::demo {

namespace {

// Serves a small set of routes, each by a handler that reads a DemoCall and returns a Reply, with
// addSupportArea tying paths, access levels and starting data together. The two message handlers
// share one list of records, which the seed step fills with an answered and an open message. The
// password handler rewrites the signed-in user's salt and hash in place. The release handler hands
// out a link to the path under which the installer handler is registered.
const QString kMessages = QStringLiteral("support_messages");
// A build newer than any running one, so the demo always offers a download.
constexpr int kDemoWindowsBuild = 999999;
// Used both for the route and for the link in appRelease, so the two cannot drift apart. The
// leading slash is needed because the link joins it straight onto the host.
const char *const kInstallerPath = "/downloads/Kivo-Revaz-Windows-Setup.exe";

Reply supportMessages(DemoCall &call)
{
    // The list also holds messages of other users, so rows are picked by user_id. They keep the
    // order in which they were added, and no match gives an empty array.
    std::vector<QJsonObject> mine;
    for (const QJsonObject &row : call.records(kMessages)) {
        if (textOf(row.value("user_id")) == call.user->id)
            mine.push_back(row);
    }
    return jsonReply(200, mine);
}

Reply sendSupportMessage(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    const QString subject = textOf(body.value("subject")).trimmed();
    const QString message = textOf(body.value("message")).trimmed();
    // Both texts are trimmed first, so a subject of only spaces is refused as well.
    if (subject.isEmpty() || message.isEmpty())
        return detailReply(422, QStringLiteral("Enter a subject and a message"));
    // The author comes from the session, so a user_id in the body has no effect. The keys match
    // the seeded rows, with the reply fields null while the message is open.
    const QJsonObject row{{"id", newId(QStringLiteral("sm_"))},
                          {"user_id", call.user->id},
                          {"subject", subject},
                          {"message", message},
                          {"status", "open"},
                          {"reply", QJsonValue::Null},
                          {"replied_at", QJsonValue::Null},
                          {"created_at", serverNowUtc().toString(Qt::ISODate)}};
    call.records(kMessages).push_back(row);
    return jsonReply(201, row);
}

Reply changePassword(DemoCall &call)
{
    const QJsonObject body = call.bodyObject();
    const QString current = textOf(body.value("current_password"));
    const QString next = textOf(body.value("new_password"));
    // The typed password is hashed with the stored salt before comparing. This runs before the
    // length check, so a wrong current password gives 400 even when the new one is too short.
    if (!sameDigest(saltedPasswordHash(call.user->salt, current), call.user->hash))
        return detailReply(400, QStringLiteral("The current password is not correct"));
    if (next.size() < 8)
        return detailReply(422, QStringLiteral("The new password must have at least 8 characters"));
    // The salt must be replaced first, because the next line hashes with it. In the other order
    // the stored hash would belong to the old salt and the new password would never match.
    call.user->salt = randomHex(16);
    call.user->hash = saltedPasswordHash(call.user->salt, next);
    return jsonReply(200, QJsonObject{{"message", "Your password was changed."}});
}

Reply appRelease(DemoCall &call)
{
    // The installer is served by this same server, at the address the client used.
    const QString host = call.header("Host");
    // The Host header is used as sent, so a port in it stays in the link.
    return jsonReply(200, QJsonObject{{"minimum_build", 0},
                                      {"message", QJsonValue::Null},
                                      {"windows_latest_build", kDemoWindowsBuild},
                                      {"windows_update_url", QStringLiteral("http://") + host + QString::fromLatin1(kInstallerPath)}});
}

Reply installer(DemoCall &)
{
    // Not a real program: the client must refuse to start it.
    Reply reply = Reply::text(200, "MZ demo installer without a publisher signature\n");
    // Replaces the content type set by Reply::text, so the body is delivered as binary data.
    reply.contentType = "application/octet-stream";
    return reply;
}

} // namespace

void addSupportArea(DemoRouter &router)
{
    router.seed([](DemoStore &store) {
        auto &rows = store.records(QString::fromLatin1(kDemoBusinessId), kMessages);
        // Both rows belong to the demo owner, so supportMessages returns them to that user alone.
        rows.push_back(QJsonObject{{"id", "sm_demo_1"},
                                   {"user_id", QString::fromLatin1(kDemoOwnerUserId)},
                                   {"subject", "Receipt printer"},
                                   {"message", "How do I print a receipt after a sale?"},
                                   {"status", "answered"},
                                   {"reply", "Open the sale in My sales and choose Print. Any printer set up on the computer works."},
                                   {"replied_at", "2026-12-01T09:30:00Z"},
                                   {"created_at", "2026-11-30T16:05:00Z"}});
        rows.push_back(QJsonObject{{"id", "sm_demo_2"},
                                   {"user_id", QString::fromLatin1(kDemoOwnerUserId)},
                                   {"subject", "Second branch"},
                                   {"message", "Can one account keep two shops?"},
                                   {"status", "open"},
                                   {"reply", QJsonValue::Null},
                                   {"replied_at", QJsonValue::Null},
                                   {"created_at", "2026-12-10T11:00:00Z"}});
    });
    router.get(QStringLiteral("/api/v1/support/messages"), supportMessages);
    router.post(QStringLiteral("/api/v1/support/messages"), sendSupportMessage);
    router.post(QStringLiteral("/api/v1/auth/change-password"), changePassword, Access::signedIn);
    // Open access works here because neither this handler nor the installer reads call.user,
    // unlike the handlers above.
    router.get(QStringLiteral("/api/v1/app-release"), appRelease, Access::open);
    router.get(QString::fromLatin1(kInstallerPath), installer, Access::open);
}

} // namespace kivo::test::demo
