#pragma once

// What the open business's profile tells a page about the member: the role
// and the business type. The profile loader puts each profile it reads into
// the application state (AppState::activeProfileProvider); pages read it
// here instead of asking the server, and watch
// AppState::activeProfileRevisionProvider to reload when it changes.

#include "core/Session.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kivo {

class AppState;

struct MemberAccess {
    // A profile of the session's business, read for the session's user.
    bool known = false;
    // The role as the profile gives it (each page reads it by its own rule);
    // empty while unknown (no profile, or a profile without a role text).
    QString role;
    // The profile's business type; empty while unknown.
    QString businessType;
    // The whole profile; empty while unknown.
    QJsonObject profile;

    // Owner-only actions are shown only once the role is known to be exactly "owner".
    bool isOwner() const;
    // Owners and managers ("owner" or "manager", exactly) correct and delete records.
    bool managesRecords() const;
};

// The access the profile gives in the session: unknown without a session and
// for a profile of another business or of another user (a profile that names
// no user counts for the session's).
MemberAccess memberAccessOf(const std::optional<QJsonObject> &profile, const std::optional<Session> &session);

// The access the state's profile gives in the state's session.
MemberAccess memberAccess(const AppState &state);

// Puts a profile the loader has read into the state, stamped with the
// session's user when it names none. A profile of another business or user
// (an answer that arrived after a switch or a sign-out) is not taken: false.
bool publishActiveProfile(AppState &state, const QJsonObject &profile);

} // namespace kivo
