#pragma once

// The painted rows and the fixed cards of the Users page: how a member, a
// held approval and a password-reset request look as tiles, the page's
// header with its counts and the guide to adding a user.

#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace kivo {

class AppState;
class RecordTileView;

// A member's card: initial, name, contact, role (or "disabled") and menus,
// the QR button (none on the viewer's own owner row), owners marked.
RecordTile teamMemberTile(AppState &state, const QJsonObject &member, const QString &businessType);
// A held request: what it asks, its details and requester, Approve and Reject.
RecordTile approvalRequestTile(AppState &state, const QJsonObject &request, const QList<QJsonObject> &members);
// A password-reset request with its Reset button.
RecordTile resetRequestTile(AppState &state, const QJsonObject &request);

// A bold label that wraps.
QLabel *teamBoldLabel(const QString &text, TextRole role, QWidget *parent);

// A painted list inside the page's scrolling column: as tall as all its rows,
// at the width it has now and whenever that width changes.
void fitAllRows(RecordTileView *view);

// The page's header: "System users", the status line and the counts.
struct TeamHeaderCard {
    QWidget *card = nullptr;
    QLabel *statusLine = nullptr; // "teamStatusLine"
    QLabel *owners = nullptr;     // "teamOwnersCount"
    QLabel *managers = nullptr;   // "teamManagersCount"
    QLabel *staff = nullptr;      // "teamStaffCount"
};
TeamHeaderCard makeTeamHeaderCard(AppState &state);

// The folded guide to adding a user ("teamGuideCard"): the owner's steps,
// the employee's steps and the note on the QR code.
QWidget *makeTeamGuideCard(AppState &state);

// The menus the business type offers, by group: each menu with the menus
// it shows, as lines of the menus card's body.
void addMenusCatalog(AppState &state, const QString &businessType, QVBoxLayout *body, QWidget *card);

// The owner's approval rules as tick boxes ("approvalRule:<group>"), one per
// group the type offers, their boxes on the side the text ends; a tick adds
// or removes the group in `edited` (stock and rezor one group).
QWidget *makeApprovalRulesEditor(AppState &state, const QString &businessType, std::shared_ptr<QStringList> edited,
                                 Qt::LayoutDirection direction);

} // namespace kivo
