/*
 * Builds the two pieces of interface used to manage a team: a painted list of members and a dialog
 * that draws an invitation as a QR code. Both functions only construct widgets and return them.
 * Neither asks the server for anything or opens what it made, so the caller connects the list's
 * clicks and shows the dialog. The list turns each JSON row into a tile through a callback, while
 * the dialog reads a single value from the answer it is given.
 */
#include "features/more/MoreTeam.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "export/QrCode.h"
#include "features/more/MoreRules.h"
#include "ui/AppComponents.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

RecordTileView *makeTeamMembersList(AppState &state, const QList<QJsonObject> &rows, QWidget *content)
{
    // Both texts are looked up once and copied into the row callback, which therefore keeps no
    // reference to state. A list that is already built keeps the language it was made with.
    const QString noContact = kivo::tr(state, QStringLiteral("no_contact"));
    const QString language = state.languageProvider().state();
    auto *model = new RecordListModel([noContact, language](const QJsonObject &row) {
        RecordTile tile;
        tile.title = jsonText(row, QStringLiteral("full_name"));
        tile.subtitle = memberSubtitle(row, noContact, language);
        // Only the exact role text "owner" gets the verified mark; every other role text gets the
        // QR mark.
        const bool owner = jsonText(row, QStringLiteral("role")) == QLatin1String("owner");
        tile.trailingIcon = owner ? QStringLiteral("verified") : QStringLiteral("qr_code_2");
        return tile;
    }, content);
    model->setRows(rows);
    RecordTileView *list = makeRecordTileView(model, QStringLiteral("teamMemberList"), content,
                                              QAbstractItemView::SingleSelection);
    // Reserves room for at most five rows: two members reserve two tile heights plus 8, twelve
    // members reserve five plus 8. It is a minimum, so a layout may still give the list more.
    list->setMinimumHeight(qMin(int(rows.size()), 5) * RecordTileDelegate::kTileHeight + 8);
    list->setToolTip(kivo::tr(state, QStringLiteral("create_new_invitation_qr")));
    return list;
}

AppFormDialog *makeTeamInvitationDialog(AppState &state, const QJsonObject &answer, const QString &contact,
                                        QWidget *page)
{
    const QString qrText = valueText(answer.value(QStringLiteral("invitation_qr")));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    auto *person = new QLabel(content);
    person->setPixmap(materialIconPixmap(QStringLiteral("verified_user"), 40, theme::accent, content->devicePixelRatioF()));
    column->addWidget(person, 0, Qt::AlignCenter);
    QLabel *who = roleLabel(contact, TextRole::Subtitle, content);
    who->setObjectName(QStringLiteral("invitationContact"));
    who->setAlignment(Qt::AlignCenter);
    column->addWidget(who);
    auto *tile = new Surface(content);
    tile->setFill(theme::fieldFill);
    tile->setRadius(theme::cardRadius);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(12, 12, 12, 12);
    auto *qr = new QLabel(tile);
    qr->setObjectName(QStringLiteral("invitationQr"));
    qr->setFixedSize(230, 230);
    // Whatever encoding or drawing throws is only logged. The label keeps its fixed size and stays
    // blank, and the rest of the dialog is still built, so Done remains usable.
    try {
        qr->setPixmap(QPixmap::fromImage(QrCode::encode(qrText).toImage(230)).scaled(230, 230, Qt::KeepAspectRatio));
    } catch (...) {
        qCWarning(lcUi).noquote() << "invitation QR could not be drawn:" << actionErrorText(std::current_exception());
    }
    tileLayout->addWidget(qr, 0, Qt::AlignCenter);
    column->addWidget(tile, 0, Qt::AlignCenter);
    QLabel *how = roleLabel(kivo::tr(state, QStringLiteral("the_employee_should_install_kivo_rezor_tap_scan_team_invitation_and_scan_this_code")),
                            TextRole::Body, content);
    how->setWordWrap(true);
    how->setAlignment(Qt::AlignCenter);
    column->addWidget(how);
    QLabel *expiry = roleLabel(kivo::tr(state, QStringLiteral("for_security_this_qr_expires_after_24_hours_and_works_only_once")),
                               TextRole::Subtitle, content);
    expiry->setWordWrap(true);
    expiry->setAlignment(Qt::AlignCenter);
    column->addWidget(expiry);

    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("team_invitation_qr")), QStringLiteral("qr_code_2"),
                                     content, page);
    dialog->setObjectName(QStringLiteral("teamInvitationDialog"));
    QPushButton *done = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("done")));
    QObject::connect(done, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    return dialog;
}

} // namespace kivo
