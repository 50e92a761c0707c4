#pragma once

// The dialogs of the More tab's team tile: the members with their
// invitation rows and the invitation's QR code.

#include <QJsonObject>
#include <QList>

class QWidget;

namespace kivo {

class AppFormDialog;
class AppState;
class RecordListModel;
class RecordTileView;

// The members as painted rows ("teamMemberList"): name, contact and role,
// an owner marked, the others with the QR mark (a click invites them).
RecordTileView *makeTeamMembersList(AppState &state, const QList<QJsonObject> &rows, QWidget *content);

// The invitation's QR code for a contact, with how and how long it works
// ("teamInvitationDialog", "invitationContact", "invitationQr", Done).
AppFormDialog *makeTeamInvitationDialog(AppState &state, const QJsonObject &answer, const QString &contact,
                                        QWidget *page);

} // namespace kivo
