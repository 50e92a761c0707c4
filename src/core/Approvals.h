#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace kivo {

// A write the server keeps for the owner's approval answers 202, or with a
// body whose `pending_approval` is true. Gives the notice to show for such an
// answer (the body's `message`, else "Sent to the owner for approval."), or
// nothing when the answer is an ordinary success.
std::optional<QString> heldForApprovalNotice(int status, const QJsonValue &body);

// The two looks of the approval banner: the general screens and the finance screens.
enum class ApprovalBannerStyle { general, finance };

// The module an approval request belongs to: its `action_type` up to the first ".".
QString approvalModuleKey(const QJsonObject &request);

// The requests of a module, in the order given. Module keys are compared as
// the stock key does ("stock" and "rezor" are one module). Rows that are not
// objects are skipped; anything but a list gives none.
QList<QJsonObject> approvalRequestsForModule(const QJsonValue &rows, const QString &moduleKey);

// "3 expenses approvals waiting", "1 expenses approval waiting"; "_" in the
// module key reads as a blank. Other languages name the module by its menu
// name in that language ("Idhini 3 zinasubiri (Matumizi)").
QString approvalBannerTitle(int count, const QString &moduleKey, const QString &language);

// Whether a display label names money in the given look ("Unit price" is
// money in the general look only, "Principal" in the finance look only).
bool isApprovalMoneyLabel(const QString &label, ApprovalBannerStyle style);

} // namespace kivo
