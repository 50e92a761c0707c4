#pragma once

// What the Users page reads of the server and the approval-rules write its
// access editors share.

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace kivo {

class AppState;

// The business's approval rules as read.
struct ApprovalRules {
    QStringList keys;
    // False when nothing could be read (no connection and no kept copy): the
    // empty set then stands for "unknown", and nothing is saved over it.
    bool known = true;
};

// The rules of the approval settings: the server first, the kept copy without
// a connection, unknown and empty without either. Any other failure throws.
QCoro::Task<ApprovalRules> loadApprovalRules(AppState &state);

// After an access editor saved: writes the edited rules when the viewer is
// the owner, the loaded rules were known and the two differ. Never throws:
// a refusal gives the text to show (the rules were not saved and why), else
// an empty text.
QCoro::Task<QString> saveApprovalRulesIfChanged(AppState &state, bool viewerIsOwner, ApprovalRules loaded,
                                                QStringList edited);

// The body of the approval settings.
QJsonObject approvalSettingsBody(const QStringList &rules);

} // namespace kivo
