#pragma once

// What the Users page reads of the server and the approval-rules write its
// access forms share.

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace kivo {

class AppState;
struct ConfirmedWrite;
struct WriteOutcome;

// The business's approval rules as read.
struct ApprovalRules {
    QStringList keys;
    // False when nothing could be read (no connection and no kept copy): the
    // empty set then stands for "unknown", and nothing is saved over it.
    bool known = true;
    // The server did not answer: what is known is the device's kept copy.
    bool fromDevice = false;
};

// The rules of the approval settings: the server first, the kept copy when
// the server cannot be reached or does not answer in time, unknown and empty
// without either. Any other failure throws.
QCoro::Task<ApprovalRules> loadApprovalRules(AppState &state);

// What the form for a new user starts from, read before it opens.
struct NewMemberStart {
    // The business's country (its dial code goes before a local phone).
    QString countryCode = QStringLiteral("TZ");
    // The people of the owner's other businesses (none when unreadable).
    QList<QJsonObject> people;
    ApprovalRules rules;
};
// Reads the business's country, the people of the other businesses and the
// approval rules. An unreadable country or people list is logged and left at
// its default; the rules read as loadApprovalRules reads them.
QCoro::Task<NewMemberStart> loadNewMemberStart(AppState &state);

// After an access form saved: the write of the edited rules when the viewer
// is the owner, the loaded rules were known and the two differ; else nothing.
std::optional<ConfirmedWrite> approvalRulesWriteIfChanged(bool viewerIsOwner, const ApprovalRules &loaded,
                                                          const QStringList &edited);
// The access was saved but the rules that followed it (the write's next
// step) were refused: the text that says so (logged); else an empty text.
QString approvalRulesRefusalText(AppState &state, const WriteOutcome &accessWrite);

// The body of the approval settings.
QJsonObject approvalSettingsBody(const QStringList &rules);

} // namespace kivo
