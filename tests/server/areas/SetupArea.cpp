// Business setup: the owner schedules the removal of a business 30 days
// ahead (confirming its name) and cancels it.

#include "server/DemoRouter.h"

#include <QDateTime>

namespace kivo::test::demo {

namespace {

// The business named in the path, when the caller is its member; 404 otherwise,
// 403 for a member who is not its owner.
Business *deletableBusiness(DemoCall &call, Reply *refusal)
{
    Business *business = call.store.businessById(call.param(0));
    const Member *member = business ? business->member(call.user->id) : nullptr;
    if (!member) {
        *refusal = detailReply(404, QStringLiteral("Business not found"));
        return nullptr;
    }
    if (!isOwner(*member)) {
        *refusal = detailReply(403, QStringLiteral("Only the owner can delete this business"));
        return nullptr;
    }
    return business;
}

Reply requestDeletion(DemoCall &call)
{
    Reply refusal;
    Business *business = deletableBusiness(call, &refusal);
    if (!business)
        return refusal;
    const QString typed = textOf(call.bodyObject().value("confirm_name")).trimmed();
    if (typed != business->name.trimmed())
        return detailReply(422, QStringLiteral("The name you typed does not match the business name"));
    const QDateTime when = serverNowUtc().addDays(30);
    business->deletionScheduledAt = when.toString(Qt::ISODate);
    return jsonReply(200, QJsonObject{{"deletion_scheduled_at", business->deletionScheduledAt},
                                      {"message", QStringLiteral("Deletion scheduled for %1").arg(when.date().toString(Qt::ISODate))}});
}

Reply cancelDeletion(DemoCall &call)
{
    Reply refusal;
    Business *business = deletableBusiness(call, &refusal);
    if (!business)
        return refusal;
    business->deletionScheduledAt.clear();
    return jsonReply(200, QJsonObject{{"message", QStringLiteral("Deletion cancelled")}});
}

} // namespace

void addSetupArea(DemoRouter &router)
{
    router.post(QStringLiteral("/api/v1/businesses/{id}/request-deletion"), requestDeletion, Access::signedIn);
    router.post(QStringLiteral("/api/v1/businesses/{id}/cancel-deletion"), cancelDeletion, Access::signedIn);
}

} // namespace kivo::test::demo
