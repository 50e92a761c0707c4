// The team of a business: its members with roles, menus and status, new
// members with their invitation (enrolment with the invitation's token),
// people of the owner's other businesses, the shop's held approval requests
// and approval rules, and password-reset requests. The demo shop gets a
// co-owner, a manager and a disabled staff member; the demo bar's counter
// attendant is a person of the owner's second business.

#include "core/PasswordHash.h"
#include "server/DemoRouter.h"

namespace kivo::test::demo {

namespace {

// Keeps the people of a business and what they may do, working on the members list of the caller's
// business and on the users shared by all businesses. A person is one User, and each business that
// employs them holds a Member with its own role, permissions and active flag. Invitations, resets
// and approval rules are JSON records filed per business. Adding a member creates an invitation,
// and enroll later trades its token for a session. The handlers make their refusals before the
// first write, so a refused request leaves the data as it was.
const QString kInvitations = QStringLiteral("team_invitations");
// A reference, not a copy, so both names mean the same collection.
const QString &kResets = kPasswordResets;
// The token is appended directly after this prefix. The enroll handler compares the bare token, so
// a client has to cut the prefix off before sending it.
const QString kInvitationScheme = QStringLiteral("tallymora://join?token=");

// A default-made QJsonValue is null, so a missing email or phone reaches the client as null and
// not as an empty string.
QJsonValue textOrNull(const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

void seedTeam(DemoStore &store)
{
    const QString shopId = QString::fromLatin1(kDemoBusinessId);
    Business *shop = store.businessById(shopId);
    // The co-owner marks a shop that is already filled, so a second run adds no duplicates. The
    // shop itself must exist by now, or nothing is seeded.
    if (!shop || shop->member(QStringLiteral("u_demo_coowner")))
        return;
    store.addUser(QStringLiteral("u_demo_coowner"), QStringLiteral("Neema Juma"), QString::fromLatin1(kDemoCoOwnerLogin.identifier),
                  QStringLiteral("+255712000011"), QString::fromLatin1(kDemoCoOwnerLogin.password));
    store.addUser(QStringLiteral("u_demo_manager"), QStringLiteral("Daudi Mrema"), QString(),
                  QString::fromLatin1(kDemoManagerLogin.identifier), QString::fromLatin1(kDemoManagerLogin.password));
    store.addUser(QStringLiteral("u_demo_former"), QStringLiteral("Zawadi Kimaro"), QStringLiteral("zawadi@demo.test"),
                  QString(), QStringLiteral("former-demo-1"));
    // The values are user id, role, permissions and, where given, the active flag. An owner
    // carries the single permission "*" in place of a list of menus.
    shop->members.push_back({QStringLiteral("u_demo_coowner"), QStringLiteral("owner"), {QStringLiteral("*")}});
    shop->members.push_back({QStringLiteral("u_demo_manager"), QStringLiteral("manager"),
                             {QStringLiteral("dashboard"), QStringLiteral("sales"), QStringLiteral("catalog"),
                              QStringLiteral("reports")}});
    // The trailing false makes this member disabled, which gives the demo a case where invite
    // answers 409.
    shop->members.push_back({QStringLiteral("u_demo_former"), QStringLiteral("staff"), {QStringLiteral("sales")}, false});

    store.records(shopId, kApprovals)
        .push_back(QJsonObject{{"id", "apr_team_customer"},
                               {"action_type", "customers.create"},
                               {"display", QJsonObject{{"Name", "Rehema Ally"}, {"Phone", "+255713000100"}}},
                               {"requested_by", "Baraka Mushi"},
                               {"status", "pending"}});
    // Unlike the request above, this one has no display object, so the demo covers both shapes.
    store.records(shopId, kApprovals)
        .push_back(QJsonObject{{"id", "apr_team_expense"},
                               {"action_type", "expenses.delete"},
                               {"requested_by", "Baraka Mushi"},
                               {"status", "pending"}});
    // Assigned, not appended: the list holds one settings record, and the GET route reads only the
    // first.
    store.records(shopId, kApprovalSettings) = {QJsonObject{{"actions", QJsonArray{"expenses"}}}};
    // The id is what the resolve route takes in its path, while user_id leads resolveReset to the
    // account whose password changes.
    store.records(shopId, kResets)
        .push_back(QJsonObject{{"id", "reset_team_staff"},
                               {"user_id", QString::fromLatin1(kDemoStaffUserId)},
                               {"full_name", "Baraka Mushi"},
                               {"role", "staff"},
                               {"email", QString::fromLatin1(kDemoStaffLogin.identifier)},
                               {"phone", "+255712000002"}});
}

bool managesTeam(const DemoCall &call)
{
    return call.member->role == QLatin1String("owner") || call.member->role == QLatin1String("manager");
}

// Gives a pointer into the list itself, so changeAccess and changeStatus can edit the member in
// place. Adding a member may move the elements, so don't hold the pointer across a push_back.
Member *memberOf(Business &business, const QString &userId)
{
    for (Member &member : business.members) {
        if (member.userId == userId)
            return &member;
    }
    return nullptr;
}

QJsonObject memberRow(const DemoCall &call, const Member &member)
{
    // The name and contacts live in the user, the role and status in the member. If no user is
    // found, the row still goes out with the user id as its name and null contacts.
    const User *user = call.store.userById(member.userId);
    // Both id and user_id hold the user's id, so that is what the {id} in the member routes stands
    // for.
    return QJsonObject{{"id", member.userId},
                       {"user_id", member.userId},
                       {"full_name", user ? user->fullName : member.userId},
                       {"email", textOrNull(user ? user->email : QString())},
                       {"phone", textOrNull(user ? user->phone : QString())},
                       {"role", member.role},
                       {"permissions", QJsonArray::fromStringList(member.permissions)},
                       {"is_active", member.active},
                       {"is_current_user", member.userId == call.user->id}};
}

QStringList permissionsOf(const QJsonObject &body)
{
    QStringList permissions;
    // A missing or non-array value reads as an empty array, so the result is then a member without
    // permissions.
    for (const QJsonValue &value : body.value("permissions").toArray())
        permissions.append(textOf(value));
    return permissions;
}

QString roleOf(const QJsonObject &body)
{
    const QString role = textOf(body.value("role")).trimmed();
    // A missing or blank role means staff, the lowest of the seeded roles, so no one gains rights
    // by leaving the field out.
    return role.isEmpty() ? QStringLiteral("staff") : role;
}

// A new invitation for a member of the caller's business: works once.
QString newInvitation(DemoCall &call, const QString &userId)
{
    const QString token = randomHex(16);
    // The token doubles as the record's id, which is how enroll finds it. The list it sits in also
    // tells enroll which business sent the invitation.
    call.records(kInvitations).push_back(QJsonObject{{"id", token}, {"user_id", userId}, {"used", false}});
    return kInvitationScheme + token;
}

Reply members(DemoCall &call)
{
    QJsonArray rows;
    // Disabled members are listed too, told apart by is_active.
    for (const Member &member : call.business->members)
        rows.append(memberRow(call, member));
    return jsonReply(200, rows);
}

Reply createMember(DemoCall &call)
{
    if (!managesTeam(call))
        return detailReply(403, QStringLiteral("Only owners and managers add users"));
    const QJsonObject body = call.bodyObject();
    const QString name = textOf(body.value("full_name")).trimmed();
    const QString email = textOf(body.value("email")).trimmed();
    const QString phone = textOf(body.value("phone")).trimmed();
    const QString password = textOf(body.value("password"));
    const QString role = roleOf(body);
    // A name is required, but one of email and phone is enough.
    if (name.isEmpty() || (email.isEmpty() && phone.isEmpty()))
        return detailReply(422, QStringLiteral("Enter the name and an email or phone number"));
    if (password.size() < 8)
        return detailReply(422, QStringLiteral("The temporary password must have at least 8 characters"));
    // Managers pass the first check, so this second one keeps them from creating an owner.
    if (role == QLatin1String("owner") && !isOwner(*call.member))
        return detailReply(403, QStringLiteral("Only an owner adds a co-owner"));
    // The search covers the users of all businesses, not just this one. Someone who already has an
    // account is therefore refused here and joins through addExisting.
    for (const User &user : call.store.users) {
        // Empty contacts are left out of the comparison, or two people without an email would
        // count as the same person. Case is ignored.
        const bool sameEmail = !email.isEmpty() && user.email.compare(email, Qt::CaseInsensitive) == 0;
        // Only digits count, so "+255 712 000 011" matches a stored "+255712000011".
        const bool samePhone = !phone.isEmpty() && digitsOf(user.phone) == digitsOf(phone);
        if (sameEmail || samePhone)
            return detailReply(409, QStringLiteral("An account with this email or phone number already exists"));
    }
    const User &user = call.store.addUser(newId(QStringLiteral("u_")), name, email, phone, password);
    // For an owner the permissions in the body are ignored in favour of "*".
    const QStringList permissions = role == QLatin1String("owner") ? QStringList{QStringLiteral("*")} : permissionsOf(body);
    call.business->members.push_back({user.id, role, permissions});
    QJsonObject row = memberRow(call, call.business->members.back());
    // Added to this answer only: memberRow leaves it out, so later listings don't show the
    // invitation.
    row.insert("invitation_qr", newInvitation(call, user.id));
    return jsonReply(201, row);
}

// People of the caller's other businesses (as their owner) who are not in this one.
Reply otherPeople(DemoCall &call)
{
    QJsonArray people;
    // Keeps a person from appearing twice. Someone who works in the caller's businesses B and C is
    // added while B is read, with both names, and skipped when C is read.
    QStringList listed;
    for (const Business &business : call.store.businesses) {
        const Member *mine = business.member(call.user->id);
        // Passes over the current business, those the caller doesn't belong to and those where the
        // caller is not an owner.
        if (business.id == call.business->id || !mine || !isOwner(*mine))
            continue;
        for (const Member &member : business.members) {
            // The caller is a member of the current business, so this test drops the caller as
            // well.
            if (call.business->member(member.userId) || listed.contains(member.userId))
                continue;
            const User *user = call.store.userById(member.userId);
            // Without a user there is no name to offer, so the member is skipped, whereas
            // memberRow falls back to the id.
            if (!user)
                continue;
            listed.append(member.userId);
            QJsonArray names;
            for (const Business &other : call.store.businesses) {
                if (other.member(member.userId))
                    names.append(QJsonObject{{"name", other.name}});
            }
            people.append(QJsonObject{{"user_id", user->id},
                                      {"full_name", user->fullName},
                                      {"phone", textOrNull(user->phone)},
                                      {"businesses", names}});
        }
    }
    return jsonReply(200, people);
}

Reply addExisting(DemoCall &call)
{
    if (!managesTeam(call))
        return detailReply(403, QStringLiteral("Only owners and managers add users"));
    const QJsonObject body = call.bodyObject();
    const QString userId = textOf(body.value("user_id"));
    const User *user = call.store.userById(userId);
    if (!user)
        return detailReply(404, QStringLiteral("Person not found"));
    // Keeps one member row per person in a business. memberOf relies on this, since it stops at
    // the first match.
    if (call.business->member(userId))
        return detailReply(409, QStringLiteral("This person already works in this business"));
    const QString role = roleOf(body);
    call.business->members.push_back(
        {userId, role, role == QLatin1String("owner") ? QStringList{QStringLiteral("*")} : permissionsOf(body)});
    QJsonObject row = memberRow(call, call.business->members.back());
    // The user pointer is still good here, because only the members list has grown since the
    // lookup and not the users.
    row.insert("message", user->fullName + QStringLiteral(" now works in ") + call.business->name + QLatin1Char('.'));
    return jsonReply(201, row);
}

Reply changeAccess(DemoCall &call)
{
    Member *member = memberOf(*call.business, call.param(0));
    if (!member)
        return detailReply(404, QStringLiteral("Member not found"));
    // An owner's row is closed to everyone on this route, other owners included.
    if (!managesTeam(call) || isOwner(*member))
        return detailReply(403, QStringLiteral("You cannot change this member's access"));
    const QJsonObject body = call.bodyObject();
    const QString role = roleOf(body);
    // Managers may change access but not hand out ownership; that takes an owner.
    if (role == QLatin1String("owner") && !isOwner(*call.member))
        return detailReply(403, QStringLiteral("Only an owner makes a co-owner"));
    // Role and permissions are replaced, not merged. A body with only permissions turns a manager
    // into staff, and one without permissions leaves an empty list.
    member->role = role;
    member->permissions = role == QLatin1String("owner") ? QStringList{QStringLiteral("*")} : permissionsOf(body);
    return jsonReply(200, memberRow(call, *member));
}

Reply changeStatus(DemoCall &call)
{
    Member *member = memberOf(*call.business, call.param(0));
    if (!member)
        return detailReply(404, QStringLiteral("Member not found"));
    // Besides owners, callers are barred from their own row, so a manager cannot lock themselves
    // out.
    if (!managesTeam(call) || isOwner(*member) || member->userId == call.user->id)
        return detailReply(403, QStringLiteral("You cannot change this member's status"));
    const QJsonValue active = call.bodyObject().value("is_active");
    // Only a real JSON boolean is accepted. A missing value or the text "true" would read as false
    // in toBool below and disable the member by accident.
    if (!active.isBool())
        return detailReply(422, QStringLiteral("Say whether the member is active"));
    member->active = active.toBool();
    return jsonReply(200, memberRow(call, *member));
}

Reply invite(DemoCall &call)
{
    const Member *member = call.business->member(call.param(0));
    if (!member)
        return detailReply(404, QStringLiteral("Member not found"));
    if (!managesTeam(call))
        return detailReply(403, QStringLiteral("Only owners and managers invite users"));
    // A disabled member must be made active again before a new invitation can be issued.
    if (!member->active)
        return detailReply(409, QStringLiteral("This member is disabled"));
    return jsonReply(201, QJsonObject{{"invitation_qr", newInvitation(call, member->userId)}});
}

// Joins with an invitation's token: signs the invited person in to the business that invited them.
Reply enroll(DemoCall &call)
{
    const QString token = textOf(call.bodyObject().value("invitation_token")).trimmed();
    // The caller isn't signed in and so has no business yet. Every business is searched, and the
    // one whose list holds the token is the one being joined.
    for (Business &business : call.store.businesses) {
        for (QJsonObject &invitation : call.store.records(business.id, kInvitations)) {
            if (textOf(invitation.value("id")) != token)
                continue;
            if (invitation.value("used").toBool())
                return detailReply(410, QStringLiteral("This invitation was already used"));
            const User *user = call.store.userById(textOf(invitation.value("user_id")));
            // Covers a user or membership that is gone since the invitation was made.
            if (!user || !business.member(user->id))
                return detailReply(404, QStringLiteral("Invitation not found"));
            // The loop variable is a reference, so this marks the stored record. It comes after
            // the checks, so a refused attempt doesn't use the invitation up.
            invitation.insert("used", true);
            return jsonReply(200, QJsonObject{{"access_token", call.store.signIn(*user)},
                                              {"token_type", "bearer"},
                                              {"business_id", business.id},
                                              {"user_id", user->id},
                                              {"full_name", user->fullName},
                                              {"email", textOrNull(user->email)},
                                              {"phone", textOrNull(user->phone)}});
        }
    }
    return detailReply(404, QStringLiteral("Invitation not found or expired"));
}

Reply resetRequests(DemoCall &call)
{
    // Others get an empty list with status 200, not a refusal, while resolveReset does refuse
    // them.
    if (!isOwner(*call.member))
        return jsonReply(200, QJsonArray());
    return jsonReply(200, call.records(kResets));
}

Reply resolveReset(DemoCall &call)
{
    if (!isOwner(*call.member))
        return detailReply(403, QStringLiteral("Only the owner resets passwords"));
    // This must stay a reference, because the removal below has to reach the stored list.
    std::vector<QJsonObject> &requests = call.records(kResets);
    QJsonObject *request = findRecord(requests, call.param(0));
    if (!request)
        return detailReply(404, QStringLiteral("Reset request not found"));
    const QString password = textOf(call.bodyObject().value("temporary_password"));
    // A password that is too short leaves the request in the list, so the owner can try again.
    if (password.size() < 8)
        return detailReply(422, QStringLiteral("The temporary password must have at least 8 characters"));
    // The new hash uses the user's existing salt, which login needs to match. If the user no
    // longer exists, the request is still cleared.
    if (User *user = call.store.userById(textOf(request->value("user_id"))))
        user->hash = saltedPasswordHash(user->salt, password);
    // Erasing moves the remaining rows, so the request pointer must not be used after this.
    // Resolving the same id again gives 404.
    std::erase_if(requests, [&](const QJsonObject &row) { return textOf(row.value("id")) == call.param(0); });
    return jsonReply(200, QJsonObject{{"id", call.param(0)}, {"status", "resolved"}});
}

} // namespace

void addTeamArea(DemoRouter &router)
{
    router.seed(seedTeam);
    router.get(QStringLiteral("/api/v1/members"), members);
    router.post(QStringLiteral("/api/v1/members"), createMember);
    router.get(QStringLiteral("/api/v1/members/from-other-businesses"), otherPeople);
    router.post(QStringLiteral("/api/v1/members/from-existing"), addExisting);
    router.patch(QStringLiteral("/api/v1/members/{id}"), changeAccess);
    router.patch(QStringLiteral("/api/v1/members/{id}/status"), changeStatus);
    router.post(QStringLiteral("/api/v1/members/{id}/invitation"), invite);
    // Open because the invited person has no session yet; the token takes its place.
    router.post(QStringLiteral("/api/v1/auth/enroll"), enroll, Access::open);
    router.get(QStringLiteral("/api/v1/password-reset-requests"), resetRequests);
    router.post(QStringLiteral("/api/v1/password-reset-requests/{id}/resolve"), resolveReset);
    router.get(QStringLiteral("/api/v1/approval-settings"), [](DemoCall &call) {
        const std::vector<QJsonObject> &kept = call.records(kApprovalSettings);
        // Before any rules are saved the list is empty, and front() on it would be undefined, so
        // an empty set of actions is returned instead.
        return jsonReply(200, kept.empty() ? QJsonObject{{"actions", QJsonArray()}} : kept.front());
    });
    router.put(QStringLiteral("/api/v1/approval-settings"), [](DemoCall &call) {
        if (!isOwner(*call.member))
            return detailReply(403, QStringLiteral("Only the owner changes the approval rules"));
        // Only actions is kept from the body. If it is missing or not an array, an empty array is
        // stored, which clears the rules.
        const QJsonObject settings{{"actions", call.bodyObject().value("actions").toArray()}};
        // Replaces the whole list, so the record that the GET route reads from the front is the
        // newest and only one.
        call.records(kApprovalSettings) = {settings};
        return jsonReply(200, settings);
    });
}

} // namespace kivo::test::demo
