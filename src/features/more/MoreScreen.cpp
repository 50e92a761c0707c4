/*
 * Builds the tab of tappable rows that fits the member's role and runs the flow behind each row:
 * forms and dialogs, writes to the server, clearing of the stored sign-in and the update download.
 * A click starts a coroutine through runAction, and a flow that touches its page or dialog after a
 * wait first checks a ticket taken earlier, because that widget may be gone by then. Rows are
 * thrown away and rebuilt when the role or language changes, while the single badge label is moved
 * back to the page first and so survives. Writes end in a WriteOutcome, which the flow turns into
 * a notice, a message or a next dialog.
 */
#include "features/more/MoreScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/BuildPlatform.h"
#include "core/BusinessTypes.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/TextLookup.h"
#include "export/QrCode.h"
#include "features/more/LocalizedHelpGuide.h"
#include "features/more/MoreTeam.h"
#include "features/more/SupportMessagesScreen.h"
#include "features/more/UpdateCheck.h"
#include "features/shell/ShellNavigation.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/OfflineAuthStore.h"
#include "sync/SupportUnreadCount.h"
#include "ui/ScreenGuard.h"
#include "ui/AppForm.h"
#include "ui/BusySpinner.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Counted in QString units and applied twice by reportBug(): as the length limit of the two
// fields, and again with left() on the returned texts, so the message holds at most 2000 of each
// whatever the form lets through.
constexpr int kBugFieldLimit = 2000;
// Three minutes, so the message can stay up while the installer downloads. checkForWindowsUpdate()
// dismisses it by hand when the run ends sooner.
constexpr qint64 kDownloadingMessageMs = 180000;
// Long enough to read what was found and what to do about it.
constexpr qint64 kUpdateFoundMessageMs = 12000;

// The red unread badge on the support tile.
class SupportBadge : public QLabel {
public:
    explicit SupportBadge(QWidget *parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("supportBadge"));
        setAlignment(Qt::AlignCenter);
        // A scheme may leave onPrimary unset, which gives an invalid colour; the snack bar's text
        // colour then takes its place.
        setTextColor(this, colorScheme().onPrimary.isValid() ? colorScheme().onPrimary : theme::snackText);
        setTextStyle(this, theme::text::countBadge);
        // One digit gets a 20 by 20 box, which paints as a circle. The side margins of 6 make
        // longer texts such as "99+" widen the label into a pill instead of touching the rounded
        // ends.
        setMinimumSize(20, 20);
        setContentsMargins(6, 0, 6, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the smoothed edge inside the widget. The radius is half the
        // inset height: a label 20 high gives a box of 19 and a radius of 9.5, so the ends are
        // full half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(path, theme::danger);
        // QLabel's own paint event opens another painter on this widget, and Qt allows one active
        // painter per device, so this one has to end first. The fill comes before the text because
        // the label draws on top of it.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// One tappable row of the tab: icon, title over subtitle, a chevron.
class MoreTileButton : public QPushButton {
public:
    // The button carries no text of its own; all that is seen sits in child widgets held by a
    // layout. Height, accessible name and mouse handling therefore have to be set by hand here.
    MoreTileButton(const QString &icon, const QString &title, const QString &subtitle, bool chevron, QWidget *parent)
        : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // A push button takes its size hint from its own text and icon, not from a layout placed
        // on it, and the vertical policy is fixed. Without this minimum the row would be as low as
        // an empty button: 52 for a title alone, 64 with a subtitle.
        setMinimumHeight(subtitle.isEmpty() ? 52 : 64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Screen readers would otherwise find a button without a name, since its text is empty.
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(14);
        // The box uses a grid so that two widgets can share cell 0, 0: the centred icon now and,
        // on the support tile, the badge that setBadge() lays over it.
        m_iconBox = new QWidget(this);
        auto *iconLayout = new QGridLayout(m_iconBox);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        auto *iconLabel = new QLabel(m_iconBox);
        iconLabel->setPixmap(materialIconPixmap(icon, 24, theme::accent, devicePixelRatioF()));
        iconLayout->addWidget(iconLabel, 0, 0, Qt::AlignCenter);
        row->addWidget(m_iconBox);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *titleLabel = roleLabel(title, TextRole::Subtitle, this);
        titleLabel->setObjectName(QStringLiteral("moreTileTitle"));
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            QLabel *sub = roleLabel(subtitle, TextRole::Caption, this, theme::mutedText);
            sub->setWordWrap(true);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        if (chevron) {
            auto *arrow = new QLabel(this);
            // Mirrored in a right-to-left application.
            arrow->setPixmap(materialIconPixmap(QStringLiteral("chevron_right"), 22, theme::mutedText, devicePixelRatioF()));
            row->addWidget(arrow);
        }
        // Runs after the labels are made, so it reaches the icon, the texts and the arrow. A press
        // on a label then passes through to the button; the plain icon box ignores presses, and
        // those travel up to the button as well.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Puts the badge over the icon's corner.
    void setBadge(QLabel *badge)
    {
        // The icon box becomes the badge's parent and would delete it together with the tile.
        // showTiles() relies on taking the badge back before it drops the old rows.
        badge->setParent(m_iconBox);
        // The cast holds because the constructor gives the icon box a grid layout and nothing
        // replaces it.
        static_cast<QGridLayout *>(m_iconBox->layout())->addWidget(badge, 0, 0, Qt::AlignTop | Qt::AlignRight);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

private:
    QWidget *m_iconBox = nullptr;
};

QWidget *thinDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // A plain frame line is painted in the foreground colour, so the divider's colour is set as a
    // text colour.
    setTextColor(line, theme::divider);
    return line;
}

// Clears the session, once more when the first try fails.
QCoro::Task<void> clearSessionWithRetry(AppState &state)
{
    // Success leaves at once. A failure is logged and falls through to the second try, and a
    // failure there is logged too, so neither reaches the caller and a sign-out goes on to its
    // end.
    try {
        co_await state.sessionProvider.clear();
        co_return;
    } catch (...) {
        qCWarning(lcUi).noquote() << "sign-out: clearing the session failed, trying again:"
                                  << actionErrorText(std::current_exception());
    }
    // The second try stands after the handler and not in it because C++ does not allow co_await
    // inside a catch block.
    try {
        co_await state.sessionProvider.clear();
    } catch (...) {
        // The in-memory session is already gone (the sign-in screen shows);
        // only its stored copy could not be removed.
        qCWarning(lcUi).noquote() << "sign-out: clearing the stored session failed:"
                                  << actionErrorText(std::current_exception());
    }
}

} // namespace

// Connects the page to the running platform. The services are plain callables passed to the
// constructor, so a caller can put others in their place; forgetThisDevice() and reportBug() turn
// to the same sources themselves when a callable they need is empty.
MoreServices MoreServices::defaults()
{
    MoreServices services;
    services.packageInfo = [](AppState &state) { return state.environment().package; };
    services.platformName = [] { return buildPlatformName(); };
    services.installerIo = [] { return InstallerIo::platform(); };
    services.clearOfflineSignIn = [](AppState &state) { return OfflineAuthStore::clear(state); };
    return services;
}

QCoro::Task<void> openSupportMessages(QWidget *context, AppState &state)
{
    // The context widget can be destroyed during the wait below, so its ticket is taken before the
    // sub-screen is pushed.
    const ScreenGuard contextGuard(context);
    const ScreenGuard::Ticket contextShown = contextGuard.ticket();
    auto *inbox = new SupportMessagesScreen(state);
    co_await pushShellSubScreen(context, inbox, kivo::tr(state, QStringLiteral("contact_kivo_support")));
    // Runs once the push has finished, because messages may have been read meanwhile. The flag is
    // true here, while the tab's own first refresh passes false and leaves a recent count alone.
    if (contextShown)
        co_await refreshSupportUnreadCount(state, true);
}

MoreScreen::MoreScreen(AppState &state, MoreServices services, QWidget *parent)
    : ShellPage(state, parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("MoreScreen"));
    contentLayout()->addWidget(thinDivider(contentArea()));

    m_tilesBox = new QWidget(contentArea());
    m_tilesLayout = new QVBoxLayout(m_tilesBox);
    m_tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_tilesLayout->setSpacing(0);
    contentLayout()->addWidget(m_tilesBox);
    contentLayout()->addStretch();

    // One badge serves every rebuild of the rows. It starts as a hidden child of the page, and
    // that parent is what updateBadge() takes to mean "not on a tile".
    m_badge = new SupportBadge(this);
    m_badge->hide();
    // Uses m_tilesLayout and m_badge, so both must exist by now. load() rebuilds the rows once it
    // has a role.
    showTiles();

    watchRevision(state.activeProfileRevisionProvider);
    connect(&state.supportUnreadCountProvider, &ProviderBase::changed, this, [this] { updateBadge(); });
    // Tile texts are looked up while a tile is built, so a new language needs new tiles; the role
    // and with it the list stay as they are.
    connect(&state.languageProvider(), &LanguageController::changed, this, [this] { showTiles(); });
    // After the first frame: the badge is refreshed when the last refresh is old.
    deferCall(this, [this] {
        runInBackground(this, refreshSupportUnreadCount(appState(), false), "support count on the More tab");
    });
}

QString MoreScreen::supportBadgeLabel() const
{
    // isHidden() asks about the badge's own state. isVisible() would also be false whenever a
    // parent is not on screen, for example while another tab is open, and the label would then
    // seem to be missing.
    return m_badge->isHidden() ? QString() : m_badge->text();
}

QCoro::Task<void> MoreScreen::load()
{
    // The tiles follow the member's role in the open business; until the
    // profile is known the person gets the list of a member, and the tab
    // reloads when the profile arrives.
    const MemberAccess access = memberAccess(appState());
    // An empty role is stored as "staff", so after the first load m_role is no longer the "no role
    // yet" that reduces the tab to sign-out.
    const QString role = access.role.isEmpty() ? QStringLiteral("staff") : access.role;
    // A reload with the same role leaves the existing buttons alone, so no tile is replaced
    // without need while someone is using it.
    if (role != m_role) {
        m_role = role;
        showTiles();
    }
    // Nothing here waits; this statement makes the function a coroutine, which its return type
    // requires.
    co_return;
}

// Rebuilds the rows from m_role. The order matters: rescue the badge, drop the old rows, build the
// new ones, then decide whether the badge shows.
void MoreScreen::showTiles()
{
    m_tiles = moreTilesFor(m_role);
    // Must come before the old rows go: the support tile owns the badge at this point and would
    // take it along when deleted, leaving m_badge dangling for updateBadge().
    m_badge->setParent(this);
    m_badge->hide();
    // takeAt() hands over the layout item, which is deleted here, but the item does not own its
    // widget. The widget goes through deleteLater() because a rebuild can start from a tile's own
    // action: saving a language on the Language tile changes the provider, which calls this
    // function.
    while (QLayoutItem *item = m_tilesLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // An owner's eight tiles come out as five rows, a divider, the update check, a divider, forget
    // device and sign-out. The list with sign-out alone gets no divider.
    for (MoreTile tile : m_tiles) {
        if (tile == MoreTile::CheckForUpdates || tile == MoreTile::ForgetDevice)
            m_tilesLayout->addWidget(thinDivider(m_tilesBox));
        m_tilesLayout->addWidget(makeTile(tile));
    }
    // Has to follow the loop, since only then is it known whether a support tile adopted the
    // badge.
    updateBadge();
}

// Maps a tile to its icon, texts and action, then builds one button from them. The button belongs
// to m_tilesBox; showTiles() puts it in the layout.
QWidget *MoreScreen::makeTile(MoreTile tile)
{
    AppState &state = appState();
    const auto text = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    QString icon, title, subtitle;
    bool chevron = true;
    // Holds what to start on a click, not a running task. The lambdas below are not coroutines
    // themselves; each returns the task of a named coroutine that keeps its own arguments, so
    // nothing suspended depends on a lambda's captures.
    std::function<QCoro::Task<void>()> action;
    // There is no default case, so a compiler that checks enum switches can point out a new tile
    // without an entry here.
    switch (tile) {
    case MoreTile::TeamMembers:
        icon = QStringLiteral("groups");
        title = text("team_members");
        subtitle = text("manage_staff_roles_and_invitation_qr_codes");
        action = [this] { return manageTeam(); };
        break;
    case MoreTile::ChangePassword:
        icon = QStringLiteral("lock_reset");
        title = text("change_password");
        subtitle = text("update_your_personal_sign_in_password");
        action = [this] { return changePassword(); };
        break;
    case MoreTile::HelpGuide:
        icon = QStringLiteral("menu_book");
        title = text("how_to_use_kivo_rezor");
        subtitle = text("simple_step_by_step_help_for_every_business_type");
        action = [this] { return openHelpGuide(); };
        break;
    case MoreTile::Support:
        icon = QStringLiteral("support_agent");
        title = text("contact_kivo_support");
        subtitle = text("send_us_a_message_and_see_our_reply_here");
        action = [this] { return openSupportMessages(this, appState()); };
        break;
    case MoreTile::ReportBug:
        icon = QStringLiteral("bug_report");
        title = text("report_a_bug");
        subtitle = text("tell_us_what_broke_in_kivo_rezor_on_this_device");
        action = [this] { return reportBug(); };
        break;
    case MoreTile::Language:
        icon = QStringLiteral("language");
        title = text("country_currency");
        subtitle = text("change_language");
        action = [this] { return choosePersonalLanguage(); };
        break;
    case MoreTile::CheckForUpdates:
        icon = QStringLiteral("system_update");
        title = text("check_for_updates");
        subtitle = text("download_the_latest_windows_installer_from_the_server");
        action = [this] { return checkForWindowsUpdate(); };
        break;
    case MoreTile::ForgetDevice:
        icon = QStringLiteral("phonelink_erase");
        title = text("forget_this_device");
        subtitle = text("clear_offline_unlock_you_will_need_internet_to_sign_in_again");
        // No chevron here or on sign-out: these rows end something instead of leading on to
        // another page or form.
        chevron = false;
        action = [this] { return forgetThisDevice(); };
        break;
    case MoreTile::SignOut:
        icon = QStringLiteral("logout");
        title = text("sign_out");
        chevron = false;
        action = [this] { return signOut(); };
        break;
    }
    auto *button = new MoreTileButton(icon, title, subtitle, chevron, m_tilesBox);
    button->setObjectName(moreTileName(tile));
    // At most one tile of a list is the support tile, so the badge has one place to go. In a list
    // without it the badge stays a hidden child of the page.
    if (tile == MoreTile::Support)
        button->setBadge(m_badge);
    // Each click calls the copied callable and so gets a fresh task. The page is the connection's
    // context, so no click is delivered once the page is gone.
    connect(button, &QPushButton::clicked, this, [this, action] { runAction(this, action()); });
    return button;
}

void MoreScreen::updateBadge()
{
    const QString label = supportBadgeText(appState().supportUnreadCountProvider.get());
    m_badge->setText(label);
    // The badge needs both a tile and a text. With 3 unread and a support tile it shows "3", with
    // 120 it shows "99+", with 0 the label is empty and it hides; without a support tile its
    // parent is still the page and it hides whatever the count.
    const bool onTile = m_badge->parentWidget() != this;
    m_badge->setVisible(onTile && !label.isEmpty());
}

// ---- Team

QCoro::Task<void> MoreScreen::manageTeam()
{
    // Taken before the first wait and tested after each one, since the dialogs below need this
    // page as their parent.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const ApiResponse answer = co_await state.api().get(kMembersPath);
    if (!ticket)
        co_return;
    const QList<QJsonObject> rows = asRows(answer.data);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    RecordTileView *list = makeTeamMembersList(state, rows, content);
    // Relies on makeTeamMembersList() giving the view a RecordListModel; with another kind of
    // model the static cast would be undefined behaviour when a row is clicked.
    auto *model = static_cast<RecordListModel *>(list->model());
    column->addWidget(list);

    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("team_members")), QStringLiteral("groups"), content, this);
    dialog->setObjectName(QStringLiteral("teamMembersDialog"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("close")));
    QPushButton *add = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("add_member")));
    add->setObjectName(QStringLiteral("teamAddMember"));
    // The form for a new member is not opened from here. The dialog ends with the word "add", and
    // the code after run() opens the form, so the two do not lie on top of each other.
    connect(add, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("add")); });
    // A member's row creates a new invitation for them (an owner's row has none).
    connect(list, &QListView::clicked, dialog, [this, model, dialog](const QModelIndex &index) {
        const QJsonObject row = model->rowAt(index.row());
        if (jsonText(row, QStringLiteral("role")) == QLatin1String("owner"))
            return;
        runAction(dialog, inviteMember(dialog, row));
    });

    // The result says what comes next: the text "add", a map with "answer" and "contact" from
    // inviteMember(), or something else when the person just closes. toMap() gives an empty map
    // for that last case, and the flow ends.
    const QVariant result = co_await dialog->run();
    if (!ticket)
        co_return;
    if (result.toString() == QLatin1String("add")) {
        co_await addMember();
        co_return;
    }
    const QVariantMap invitation = result.toMap();
    if (!invitation.isEmpty())
        co_await showTeamInvitation(QJsonObject::fromVariantMap(invitation.value(QStringLiteral("answer")).toMap()),
                                    invitation.value(QStringLiteral("contact")).toString());
}

// The member is taken by value because the click handler's row is gone by the time the write
// answers.
QCoro::Task<void> MoreScreen::inviteMember(AppFormDialog *dialog, QJsonObject member)
{
    AppState &state = appState();
    // The dialog has its own guard: it can be closed while the page behind it stays, so the page's
    // ticket would not tell whether the dialog still exists.
    const ScreenGuard dialogGuard(dialog);
    const ScreenGuard::Ticket dialogOpen = dialogGuard.ticket();
    ConfirmedWrite write;
    write.path = memberInvitationPath(valueText(member.value(QStringLiteral("id"))));
    // Watched while the members' dialog is open.
    QCoro::Task<WriteOutcome> inviting = state.writes().run(std::move(write), [dialogOpen] { return bool(dialogOpen); });
    const WriteOutcome outcome = co_await std::move(inviting);
    // The dialog is tested first because the notice is shown on it. When a held notice was shown
    // the flow stops and the dialog stays open.
    if (!dialogOpen || showHeldNotice(dialog, outcome))
        co_return;
    // Comes before answer() is read, so a refused write leaves by exception and does not close the
    // dialog with an empty invitation.
    outcome.rethrowRefusal(); // told on the dialog's window by the action's top
    QVariantMap result;
    // Travels through the dialog's QVariant result as a variant map; manageTeam() turns it back
    // into a JSON object.
    result.insert(QStringLiteral("answer"), outcome.answer().toVariantMap());
    result.insert(QStringLiteral("contact"), memberContact(member, kivo::tr(state, QStringLiteral("no_contact"))));
    dialog->finish(result);
}

QCoro::Task<void> MoreScreen::addMember()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Without a claim the flow ends quietly and no form is made. A claim that was given is moved
    // into openForm() below together with the form.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("add_team_member")), QStringLiteral("person_add"), this,
                             kivo::tr(state, QStringLiteral("create")));
    form->setObjectName(QStringLiteral("addMemberForm"));
    form->addText(QStringLiteral("memberFullName"), kivo::tr(state, QStringLiteral("full_name")));
    form->addText(QStringLiteral("memberEmail"), kivo::tr(state, QStringLiteral("email")));
    AppDecoratedField *password =
        form->addText(QStringLiteral("memberTemporaryPassword"), kivo::tr(state, QStringLiteral("temporary_password")));
    // The field decorates an editor that need not be a line edit. The cast gives null for another
    // kind, and the echo mode is then left alone.
    if (auto *line = qobject_cast<QLineEdit *>(password->editor()))
        line->setEchoMode(QLineEdit::Password);
    std::vector<FormChoice> roles{{QStringLiteral("staff"), kivo::tr(state, QStringLiteral("staff")), {}},
                                  {QStringLiteral("manager"), kivo::tr(state, QStringLiteral("manager")), {}}};
    form->addPicker(QStringLiteral("memberRole"), kivo::tr(state, QStringLiteral("role")), roles, QStringLiteral("staff"));

    // The fields go as typed (not trimmed): read them from the editors.
    const auto typed = [form](const QString &name) {
        // A missing field or an editor of another kind reads as an empty text. The lambda keeps a
        // bare pointer to the form, so it may be called only while the form exists.
        AppDecoratedField *field = form->field(name);
        auto *line = field ? qobject_cast<QLineEdit *>(field->editor()) : nullptr;
        return line ? line->text() : QString();
    };
    // The address the invitation is shown for: the one sent.
    auto email = std::make_shared<QString>();
    // Reads the fields anew on every call, so a second attempt after a refusal sends the corrected
    // entries. Each call also overwrites *email; the shared pointer lets the code after the form
    // read the address of the last attempt when the editors may be gone.
    FormWriteBuild build = [form, typed, email]() -> std::optional<ConfirmedWrite> {
        *email = typed(QStringLiteral("memberEmail"));
        ConfirmedWrite write;
        write.path = kMembersPath;
        write.body = ApiBody(newMemberBody(typed(QStringLiteral("memberFullName")), *email,
                                           typed(QStringLiteral("memberTemporaryPassword")),
                                           form->pickerValue(QStringLiteral("memberRole"))));
        nameLostAnswer(write, QStringLiteral("lost_answer_user"));
        return write;
    };
    // A refusal is shown in the form, which stays open with what was typed.
    FormRefusalText refused = [form](std::exception_ptr failure) { return writeRefusedText(form, failure); };
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build), std::move(refused));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The order counts: the page must still be there, the form must have given an outcome, and
    // only then can it be dereferenced and shown on the page.
    if (!ticket || !outcome || !showFormWrite(this, *outcome))
        co_return;
    co_await showTeamInvitation(outcome->answer(), *email);
}

QCoro::Task<void> MoreScreen::showTeamInvitation(QJsonObject answer, QString contact)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    if (!ticket)
        co_return;
    AppFormDialog *dialog = makeTeamInvitationDialog(appState(), answer, contact, this);
    co_await dialog->run();
}

// ---- Password, language, device

QCoro::Task<void> MoreScreen::changePassword()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    FormRequest request;
    request.title = kivo::tr(state, QStringLiteral("change_password"));
    request.iconName = QStringLiteral("lock_reset");
    FormFieldRequest current;
    current.label = kivo::tr(state, QStringLiteral("current_password"));
    current.password = true;
    FormFieldRequest next;
    next.label = kivo::tr(state, QStringLiteral("new_password"));
    next.hint = kivo::tr(state, QStringLiteral("at_least_8_characters"));
    next.password = true;
    FormFieldRequest confirmation;
    confirmation.label = kivo::tr(state, QStringLiteral("confirm_new_password"));
    confirmation.password = true;
    // This order fixes the indexes used in the rest of the function: 0 is the current password, 1
    // the new one, 2 its confirmation.
    request.fields = {current, next, confirmation};
    request.confirmLabel = kivo::tr(state, QStringLiteral("change_password"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    // A short or unconfirmed new password keeps the dialog open, the refusal
    // under the field at fault.
    request.check = [refusal = kivo::tr(state, QStringLiteral("new_passwords_must_match_and_contain_at_least_8_characters"))](
                        const QStringList &values) -> std::optional<FormRefusal> {
        // value() returns an empty text for an index that is not there, so a short list is refused
        // here and does not stop the program as at() could.
        if (newPasswordAcceptable(values.value(1), values.value(2)))
            return std::nullopt;
        // Picks the field that shows the refusal. "abc" typed twice has 3 characters and marks
        // field 1; "longenough" confirmed as "longenouhg" is long enough and marks field 2.
        return FormRefusal{values.value(1).size() < 8 ? 1 : 2, refusal};
    };

    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, request);
    // The rule is checked again on what the dialog returned, so the request does not depend on the
    // dialog having run the check. The size test stands before at(), which needs a valid index.
    if (!ticket || !answer || answer->size() < 3 || !newPasswordAcceptable(answer->at(1), answer->at(2)))
        co_return;
    const QString newPassword = answer->at(1);
    const QJsonObject body{{QStringLiteral("current_password"), answer->at(0)},
                           {QStringLiteral("new_password"), newPassword}};
    ConfirmedWrite write;
    write.path = kChangePasswordPath;
    write.body = ApiBody(body);
    QCoro::Task<WriteOutcome> changing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(changing);
    // Covers both a held and a refused write. A held one gets its notice; otherwise the server's
    // own detail is shown, or the general text when there is none.
    if (!outcome.sent()) {
        // The offline sign-in keeps the password it had.
        if (ticket && !showHeldNotice(this, outcome))
            showSnackBar(this, answerDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_change_password"))));
        co_return;
    }
    // The ticket is not tested yet on purpose: the server has the new password by now, so the
    // offline copy below must follow even if the page has closed. The reference stays valid
    // because outcome lives until the function ends.
    const ApiResponse &changed = outcome.response;
    // Offline unlock follows the new password.
    if (const std::optional<Session> session = state.sessionProvider.state()) {
        const QString code = state.currencyProvider.code();
        // An empty code means that no currency is known, and it is passed on as no value instead
        // of an empty text.
        const std::optional<QString> currency = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        // A failure here is logged and not shown. The password did change on the server, so the
        // flow still ends with the success message.
        try {
            co_await OfflineAuthStore::updateRememberedPassword(state, currency, newPassword, *session);
        } catch (...) {
            qCWarning(lcUi).noquote() << "the offline sign-in keeps the old password:"
                                      << actionErrorText(std::current_exception());
        }
    }
    if (!ticket)
        co_return;
    // An answer that is not a JSON object becomes an empty one, so the lookup itself cannot fail.
    // A blank message is replaced by the app's own text.
    const QString message = valueText(changed.data.toObject().value(QStringLiteral("message")));
    showSnackBar(this, message.trimmed().isEmpty() ? kivo::tr(state, QStringLiteral("password_changed")) : message);
}

QCoro::Task<void> MoreScreen::choosePersonalLanguage()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString current = state.languageProvider().state();
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("choose_language")), QStringLiteral("language"), this,
                             kivo::tr(state, QStringLiteral("save")));
    form->setObjectName(QStringLiteral("languageForm"));
    // Each language is named in its own language, whatever the screen's.
    std::vector<FormChoice> languages;
    for (const Language &language : supportedLanguages())
        languages.push_back({language.code, language.name, {}});
    form->addPicker(QStringLiteral("languageChoice"), kivo::tr(state, QStringLiteral("language")), languages, current);
    // Nothing is sent: the choice is kept on this device.
    std::function<QString()> take = [form] { return form->pickerValue(QStringLiteral("languageChoice")); };
    QCoro::Task<std::optional<QString>> taking = form->takeEntries(std::move(take));
    const std::optional<QString> chosen = co_await std::move(taking);
    // Cancelling gives no value and changes nothing. An empty choice does count as a value and is
    // stored as "en" below.
    if (!chosen)
        co_return;
    // Every screen switches at once, whatever became of this page.
    state.languageProvider().set(chosen->isEmpty() ? QStringLiteral("en") : *chosen);
    (void)ticket;
}

QCoro::Task<void> MoreScreen::forgetThisDevice()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    ConfirmRequest request;
    request.title = kivo::tr(state, QStringLiteral("forget_this_device"));
    request.message = kivo::tr(state, QStringLiteral("removes_the_saved_offline_unlock_for_this_phone_you_will_need_internet_to_sign_in_again_on_this_devi"));
    request.confirmLabel = kivo::tr(state, QStringLiteral("forget_device"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    request.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, request);
    if (!ticket || !confirmed)
        co_return;
    // The window outlives this tab, which goes with the session.
    QWidget *window = this->window();
    const ScreenGuard windowGuard(window);
    const ScreenGuard::Ticket windowShown = windowGuard.ticket();
    // Clearing the session can remove this page, so what the closing message needs, the window,
    // its ticket and this text, is kept in locals before the waits begin.
    const QString notForgotten = kivo::tr(state, QStringLiteral("device_could_not_be_forgotten"));
    bool forgotten = true;
    try {
        if (m_services.clearOfflineSignIn)
            co_await m_services.clearOfflineSignIn(state);
        else
            co_await OfflineAuthStore::clear(state);
    } catch (...) {
        // The failure is only noted here, since the session must still be cleared; the person is
        // told at the end.
        forgotten = false;
        qCWarning(lcUi).noquote() << "the offline sign-in could not be cleared:" << actionErrorText(std::current_exception());
    }
    // Runs whether or not the offline sign-in was cleared, so a storage error cannot keep the
    // person signed in. Telling them waits until this is done, on the window that is left.
    co_await clearSessionWithRetry(state);
    if (!forgotten && windowShown)
        showSnackBar(window, notForgotten);
}

QCoro::Task<void> MoreScreen::signOut()
{
    // The server token goes from everywhere on the device; the offline
    // sign-in keeps only what opens this user's data, so the person can
    // unlock offline later (and what they do then waits for an online sign-in).
    AppState &state = appState();
    // A failure to remove the kept token is logged and does not stop the sign-out; the session is
    // cleared in either case.
    try {
        co_await OfflineAuthStore::forgetServerToken(state);
    } catch (...) {
        qCWarning(lcUi).noquote() << "sign-out: the kept copy of the token could not be removed:"
                                  << actionErrorText(std::current_exception());
    }
    // Nothing of the page is used from here on, only the app state, so this flow needs no ticket
    // although the tab may vanish with the session.
    co_await clearSessionWithRetry(state);
}

// ---- Help guide and bug report

QCoro::Task<void> MoreScreen::openHelpGuide()
{
    // Without a page stack above this widget there is nowhere to show the guide, and the tap does
    // nothing.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto *guide = new LocalizedHelpGuideScreen(appState());
    // The title is asked of the screen after it is built, so the frame's heading belongs to the
    // guide that the screen really shows.
    auto *page = new SubPageFrame(guide->shownGuide().title, guide);
    page->setObjectName(QStringLiteral("helpGuidePage"));
    co_await stack->push(page);
}

QCoro::Task<void> MoreScreen::reportBug()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString platform = m_services.platformName ? m_services.platformName() : buildPlatformName();
    // Stays in place when reading the package information throws, so a report can still be written
    // and sent.
    QString version = QStringLiteral("unknown");
    try {
        version = bugReportVersionText(m_services.packageInfo ? m_services.packageInfo(state) : state.environment().package);
    } catch (...) {
        qCWarning(lcUi).noquote() << "package information unreadable:" << actionErrorText(std::current_exception());
    }

    FormRequest request;
    request.title = kivo::tr(state, QStringLiteral("report_a_bug"));
    request.iconName = QStringLiteral("bug_report");
    // The same version and platform texts go into the report's message below, so the person sees
    // beforehand what is sent along. With no version known the line begins "Kivo Revaz unknown".
    request.message = QStringLiteral("Kivo Revaz ") + version + QStringLiteral(" \u00B7 ") + platform;
    FormFieldRequest what;
    what.label = kivo::tr(state, QStringLiteral("what_happened"));
    what.hint = kivo::tr(state, QStringLiteral("what_did_you_expect_and_what_did_you_see"));
    what.multiline = true;
    what.maxLength = kBugFieldLimit;
    FormFieldRequest steps;
    steps.label = kivo::tr(state, QStringLiteral("steps_to_reproduce_optional"));
    steps.multiline = true;
    steps.maxLength = kBugFieldLimit;
    request.fields = {what, steps};
    request.confirmLabel = kivo::tr(state, QStringLiteral("send_report"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    // A report without a description keeps the dialog open with what was typed.
    request.check = [refusal = kivo::tr(state, QStringLiteral("please_describe_what_happened"))](
                        const QStringList &values) -> std::optional<FormRefusal> {
        // The text is cut before it is judged, so the check sees what would be sent: 2000 blanks
        // followed by words are refused. "crash" has 5 characters and passes, " boom " trims to 4
        // and does not.
        if (bugReportAcceptable(values.value(0).left(kBugFieldLimit)))
            return std::nullopt;
        return FormRefusal{0, refusal};
    };

    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, request);
    // The size test protects the two at() calls below, which need indexes 0 and 1.
    if (!ticket || !answer || answer->size() < 2)
        co_return;
    const QString whatHappened = answer->at(0).left(kBugFieldLimit);
    const QJsonObject body{{QStringLiteral("subject"), kBugReportSubject},
                           {QStringLiteral("message"),
                            bugReportMessage(platform, version, whatHappened, answer->at(1).left(kBugFieldLimit))}};
    ConfirmedWrite write;
    write.path = kSupportMessagesPath;
    write.body = ApiBody(body);
    QCoro::Task<WriteOutcome> sending = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(sending);
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    // A connection failure on a device that does have a network gets the text about the
    // connection. Other refusals show the server's detail, or the fallback that asks the person to
    // check their internet.
    if (outcome.refused())
        showSnackBar(this, isConnectionFailure(outcome.failure) && !deviceLacksNetwork(this, outcome.failure)
                               ? connectionFailureText(this, outcome.failure)
                               : answerDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_send_the_report_check_your_internet"))));
    else
        showSnackBar(this, kivo::tr(state, QStringLiteral("bug_report_sent_you_can_also_see_it_under_contact_kivo_support")));
}

// ---- Windows update

void MoreScreen::closeProgress()
{
    // Does nothing when no progress window is open, so it can be called at any time. The window is
    // deleted later by the event loop, while m_progress is emptied at once so that nobody reaches
    // a window on its way out.
    if (m_progress) {
        m_progress->close();
        m_progress->deleteLater();
    }
    m_progress = nullptr;
}

QCoro::Task<void> MoreScreen::checkForWindowsUpdate()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const auto failed = [&state](const QString &why) {
        return kivo::tr(state, QStringLiteral("could_not_check_for_updates_error"), {{QStringLiteral("error"), why}});
    };
    // Two downloads must never write the same installer file.
    if (m_updateRunning || installerDownloadRunning()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("update_download_already_running")));
        co_return;
    }
    // Set with no wait after the test above, so two quick clicks cannot both pass it. The flag
    // covers this page's whole check, questions included, while installerDownloadRunning() is
    // asked because a download is not tied to this page.
    m_updateRunning = true;
    // Cleared when the check ends, whatever business the session is in by then.
    const ScreenGuard alive(this);
    // Runs on every way out, early returns and exceptions alike. It has a ticket of its own
    // because the coroutine may end after the page was destroyed, and the flag must not be written
    // then.
    const auto finished = qScopeGuard([this, shown = alive.ticket()] {
        if (shown)
            m_updateRunning = false;
    });

    m_progress = openUpdateProgress(this, state);
    // The window may also go on its own while the check is waiting; m_progress is then emptied, so
    // closeProgress() does not touch it.
    connect(m_progress, &QObject::destroyed, this, [this] { m_progress = nullptr; });
    const ReleaseCheck check = co_await readOfferedRelease(state, m_services);
    if (!ticket)
        co_return;
    closeProgress();
    // No release means that the check itself failed, and check.why says how. A message still on
    // screen is dismissed first so that the reason is seen at once.
    if (!check.release) {
        if (SnackBarHost *host = SnackBarHost::of(this))
            host->dismiss();
        showSnackBar(this, failed(check.why));
        co_return;
    }
    // Two verdicts end here with a message; an offer leaves the switch and goes on to the
    // installer. With check.running at 41, for example, the up-to-date message names build 41.
    switch (updateVerdict(*check.release, check.running)) {
    case UpdateVerdict::NotPublished:
        showSnackBar(this, kivo::tr(state, QStringLiteral("no_windows_update_is_published_on_the_server_yet")));
        co_return;
    case UpdateVerdict::UpToDate:
        showSnackBar(this, kivo::tr(state, QStringLiteral("you_are_up_to_date_build"),
                                    {{QStringLiteral("build"), QString::number(check.running)}}));
        co_return;
    case UpdateVerdict::Offer:
        break;
    }
    // Asked after the verdict, so a build that cannot install still says that it is up to date or
    // that nothing is published.
    if (!updateCanBeInstalled(m_services)) {
        // This build cannot verify an installer, so it never runs one: it
        // says what it found and offers no download.
        showSnackBar(this, kivo::tr(state, QStringLiteral("newer_build_available_this_build_cannot_install_it"),
                                    {{QStringLiteral("latest"), QString::number(check.release->latestBuild)},
                                     {QStringLiteral("running"), QString::number(check.running)}}),
                     kUpdateFoundMessageMs);
        co_return;
    }
    const bool download =
        co_await DialogService::of(this).confirm(this, updateOffer(state, *check.release, check.running));
    // The ticket is checked again after the question, since the page can go while it is open.
    // Nothing has been downloaded up to this point.
    if (!download || !ticket)
        co_return;

    showSnackBar(this, kivo::tr(state, QStringLiteral("downloading_windows_update")), kDownloadingMessageMs);
    const InstallerRun run = co_await runUpdateInstaller(state, m_services, check.release->installerUrl);
    if (!ticket)
        co_return;
    // The downloading message would otherwise stay for the rest of its three minutes and stand in
    // the way of the result.
    if (SnackBarHost *host = SnackBarHost::of(this))
        host->dismiss();
    // An empty failure text is the sign of success, and run.path then names where the installer
    // was saved.
    if (!run.failure.isEmpty()) {
        // The check worked: the update was found, then not installed.
        showSnackBar(this, kivo::tr(state, QStringLiteral("update_found_but_not_installed_error"),
                                    {{QStringLiteral("error"), run.failure}}));
        co_return;
    }
    showSnackBar(this, kivo::tr(state, QStringLiteral("installer_opened_saved_to"), {{QStringLiteral("path"), run.path}}));
}

} // namespace kivo
