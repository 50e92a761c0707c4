#include "features/team/TeamMonitorScreen.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Countries.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/MenuCatalog.h"
#include "core/Phone.h"
#include "core/StockKey.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/ShellNavigation.h"
#include "features/team/InvitationQrPage.h"
#include "features/team/TeamAccessEditor.h"
#include "features/team/TeamRules.h"
#include "features/team/TeamWidgets.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/AppComponents.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/LoadStateView.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

const QColor kOwnerAmber{0xFF, 0xA0, 0x00};
const QColor kResetPurple{0x6A, 0x1B, 0x9A};

bool isFoodBusiness(const QString &type)
{
    return type == QLatin1String("bar") || type == QLatin1String("restaurant") || type == QLatin1String("food_outlet");
}

void setHeightOfRows(RecordTileView *view)
{
    int height = 0;
    const int rows = view->model()->rowCount();
    for (int row = 0; row < rows; ++row)
        height += view->sizeHintForIndex(view->model()->index(row, 0)).height();
    view->setFixedHeight(height + 2 * view->frameWidth() + 4);
}

// Measures a list's rows again when its width changes: rows whose text wraps
// are taller when narrow, so a height measured before the page had its width
// would leave empty space (or cut rows) once it has.
class RowsFollowWidth : public QObject {
public:
    explicit RowsFollowWidth(RecordTileView *view) : QObject(view), m_view(view) { view->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Resize) {
            const int width = m_view->width();
            if (width != m_width) {
                m_width = width;
                setHeightOfRows(m_view);
            }
        }
        return false;
    }

private:
    RecordTileView *m_view;
    int m_width = -1;
};

// A painted list inside the page's scrolling column: as tall as all its rows,
// at the width it has now and whenever that width changes.
void fitAllRows(RecordTileView *view)
{
    if (!view->findChild<RowsFollowWidth *>(QString(), Qt::FindDirectChildrenOnly))
        new RowsFollowWidth(view);
    setHeightOfRows(view);
}

QLabel *boldLabel(const QString &text, TextRole role, QWidget *parent)
{
    QLabel *label = roleLabel(text, role, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The result of the add-user dialog.
struct AddUserResult {
    QJsonObject created;
    QString recipient;
    QString successMessage;
    // The user was added but the approval rules were refused: why.
    QString rulesRefused;
};

} // namespace

TeamMonitorScreen::TeamMonitorScreen(AppState &state, const PageRegistry *pages, QWidget *parent)
    : ShellPage(state, parent), m_pages(pages ? pages : &PageRegistry::standard())
{
    setObjectName(QStringLiteral("TeamMonitorScreen")); // the page class, as the shell names its pages
    setFailureTexts(text(QStringLiteral("could_not_load_team_users")), text(QStringLiteral("try_again")));
    buildPage();
    watchRevision(state.activeProfileRevisionProvider);
}

TeamMonitorScreen::~TeamMonitorScreen() = default;

QString TeamMonitorScreen::text(const QString &key) const
{
    return kivo::tr(appState(), key);
}

// ---- Building the page

void TeamMonitorScreen::buildPage()
{
    auto *scroll = new QScrollArea(contentArea());
    scroll->setObjectName(QStringLiteral("teamScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    contentLayout()->addWidget(scroll);
    auto *inner = new QWidget;
    scroll->setWidget(inner);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    column->addWidget(buildHeaderCard());

    m_menusCard = new TeamFoldCard(QStringLiteral("teamMenusCard"), QStringLiteral("menu"), inner);
    m_menusCard->setTitle(text(QStringLiteral("menus_for_this_business")));
    m_menusBody = m_menusCard->body();
    column->addWidget(m_menusCard);

    m_counterStations = makeTeamLinkCard(QStringLiteral("teamCounterStations"), QStringLiteral("storefront"),
                                         text(QStringLiteral("counter_stations")),
                                         text(QStringLiteral("bar_counter_kitchen_attendants_pick_when_adding_drinks")), inner);
    m_counterStations->setOnTap([this] { runAction(this, openCounterStations()); });
    m_counterStations->hide();
    column->addWidget(m_counterStations);

    // Password-reset requests (owner only; hidden without rows).
    m_resetCard = new TeamFoldCard(QStringLiteral("teamResetCard"), QStringLiteral("lock_reset"), inner);
    m_resetCard->setTint(kResetPurple);
    m_resetCard->setSubtitle(text(QStringLiteral("set_a_temporary_password_for_the_user")));
    const QString resetLabel = text(QStringLiteral("reset"));
    m_resetModel = new RecordListModel([resetLabel, this](const QJsonObject &row) {
        RecordTile tile;
        tile.title = jsonText(row, QStringLiteral("full_name"));
        tile.subtitle = resetRequestSubtitle(row, appState().languageProvider().state());
        tile.iconName = QStringLiteral("lock_reset");
        tile.button.label = resetLabel;
        return tile;
    }, this);
    m_resetList = makeRecordTileView(m_resetModel, QStringLiteral("teamResetList"), m_resetCard);
    connect(m_resetList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, resetUserPassword(m_resetModel->rowAt(index.row())));
    });
    m_resetCard->body()->addWidget(m_resetList);
    m_resetCard->hide();
    column->addWidget(m_resetCard);

    // Held approvals: its own load state, so a failure shows with Retry here.
    m_approvalsCard = new TeamFoldCard(QStringLiteral("teamApprovalsCard"), QStringLiteral("notifications"), inner);
    m_approvalsCard->setSubtitle(text(QStringLiteral("review_changes_submitted_by_staff")));
    m_approvalModel = new RecordListModel([this](const QJsonObject &row) {
        AppState &state = appState();
        RecordTile tile;
        // A request says what it has: its action, else its module and action.
        tile.title = approvalRequestTitle(row);
        const QString record = approvalRecordId(row);
        tile.subtitle = approvalRequestDetails(row,
            kivo::tr(state, QStringLiteral("requested_by_name"),
                     {{QStringLiteral("name"), approvalRequesterName(row, m_members)}}),
            record.isEmpty() ? QString()
                             : kivo::tr(state, QStringLiteral("approval_record_line"), {{QStringLiteral("id"), record}}),
            state.languageProvider().state());
        tile.wrap = true;
        tile.iconName = QStringLiteral("pending_actions");
        tile.button.iconName = QStringLiteral("check");
        tile.button.label = kivo::tr(state, QStringLiteral("approve_and_apply"));
        // The refusal beside the approval, never hidden in a menu.
        tile.secondButton.iconName = QStringLiteral("close");
        tile.secondButton.label = kivo::tr(state, QStringLiteral("reject"));
        tile.secondButton.look = TileButton::Look::Outlined;
        tile.secondButton.ink = theme::danger;
        return tile;
    }, this);
    m_approvalList = makeRecordTileView(m_approvalModel, QStringLiteral("teamApprovalList"), nullptr);
    m_approvalList->setVaryingHeights();
    m_approvalList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_approvalList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, reviewRequest(m_approvalModel->rowAt(index.row()), QStringLiteral("approved")));
    });
    connect(m_approvalList, &RecordTileView::secondButtonClicked, this, [this](const QModelIndex &index) {
        runAction(this, reviewRequest(m_approvalModel->rowAt(index.row()), QStringLiteral("rejected")));
    });
    connect(m_approvalList, &QListView::clicked, this, [this](const QModelIndex &index) {
        openApprovalMenu(m_approvalModel->rowAt(index.row()), QCursor::pos());
    });
    connect(m_approvalList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_approvalList->indexAt(pos);
        if (index.isValid())
            openApprovalMenu(m_approvalModel->rowAt(index.row()), m_approvalList->viewport()->mapToGlobal(pos));
    });
    m_approvalState = new LoadStateView(m_approvalList, QStringLiteral("teamApprovals"), m_approvalsCard);
    m_approvalState->setRetryText(text(QStringLiteral("retry")));
    connect(m_approvalState, &LoadStateView::retryRequested, this, [this] {
        m_freshApprovals = true;
        reload();
    });
    m_approvalsCard->body()->addWidget(m_approvalState);
    m_approvalsCard->hide();
    column->addWidget(m_approvalsCard);

    m_rulesCard = makeTeamLinkCard(QStringLiteral("teamRulesCard"), QStringLiteral("rule"),
                                   text(QStringLiteral("owner_approval_rules")), text(QStringLiteral("loading_rules")),
                                   inner, &m_rulesSubtitle);
    m_rulesCard->setOnTap([this] {
        if (m_rules)
            runAction(this, editApprovalRules());
    });
    m_rulesCard->hide();
    column->addWidget(m_rulesCard);

    column->addWidget(buildGuideCard());

    auto *heading = new QWidget(inner);
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 8, 0, 0);
    QLabel *people = boldLabel(text(QStringLiteral("people_and_access")), TextRole::Title, heading);
    people->setObjectName(QStringLiteral("teamPeopleHeading"));
    headingRow->addWidget(people, 1);
    auto *refresh = new QToolButton(heading);
    refresh->setObjectName(QStringLiteral("teamRefreshButton"));
    refresh->setIcon(materialIcon(QStringLiteral("refresh"), theme::accent));
    refresh->setToolTip(text(QStringLiteral("refresh_users")));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] {
        m_freshApprovals = true;
        reload();
    });
    headingRow->addWidget(refresh);
    column->addWidget(heading);

    // One painted tile per member; the QR code is the tile's button, a click
    // on another member's card opens what can be done to them.
    const QString qrOwnerTip = text(QStringLiteral("show_owner_invitation_qr_code"));
    m_memberModel = new RecordListModel([this](const QJsonObject &member) {
        AppState &state = appState();
        RecordTile tile;
        const bool active = memberIsActive(member);
        const bool owner = memberIsOwner(member);
        tile.title = jsonText(member, QStringLiteral("full_name"));
        tile.badgeText = tile.title.left(1).toUpper();
        tile.accent = owner ? kOwnerAmber : theme::accent;
        const QString contact = memberContactText(member);
        tile.subtitle = contact.isEmpty() ? kivo::tr(state, QStringLiteral("no_contact")) : contact;
        const QString menus = memberMenusText(
            member, menuAccessLabels(m_businessType), kivo::tr(state, QStringLiteral("all_menus")),
            kivo::tr(state, QStringLiteral("no_menus")),
            [&state](const QString &label) { return kivo::tr(state, menuNameTextKey(label)); });
        const QString roleKey = QStringLiteral("team_role_") + memberRole(member);
        const QString roleName = kivo::tr(state, roleKey);
        const QString status = active ? (roleName == roleKey ? shownKnownValue(state.languageProvider().state(),
                                                                                 jsonText(member, QStringLiteral("role")))
                                                              : roleName).toUpper()
                                      : kivo::tr(state, QStringLiteral("team_member_disabled"));
        tile.addLine(status + QStringLiteral(" \u2022 ") + menus);
        tile.dimmed = !active;
        const bool ownRow = jsonBool(member, QStringLiteral("is_current_user"));
        if (!(owner && ownRow)) {
            tile.button.iconName = QStringLiteral("qr_code_2");
            tile.button.look = TileButton::Look::Tonal;
            tile.button.enabled = active;
        }
        if (owner)
            tile.trailingIcon = QStringLiteral("verified");
        return tile;
    }, this);
    m_memberList = makeRecordTileView(m_memberModel, QStringLiteral("teamMemberList"), inner);
    m_memberList->setVaryingHeights();
    m_memberList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_memberList->setToolTip(qrOwnerTip);
    connect(m_memberList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        const QJsonObject member = m_memberModel->rowAt(index.row());
        if (memberIsActive(member))
            runAction(this, createInvitationFor(member));
    });
    connect(m_memberList, &QListView::clicked, this, [this](const QModelIndex &index) {
        openMemberMenu(m_memberModel->rowAt(index.row()), QCursor::pos());
    });
    connect(m_memberList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_memberList->indexAt(pos);
        if (index.isValid())
            openMemberMenu(m_memberModel->rowAt(index.row()), m_memberList->viewport()->mapToGlobal(pos));
    });
    column->addWidget(m_memberList);

    Surface *add = makeTeamLinkCard(QStringLiteral("teamAddUserCard"), QStringLiteral("person_add"),
                                    text(QStringLiteral("add_user")),
                                    text(QStringLiteral("create_an_account_choose_access_and_show_the_invitation_qr_code")),
                                    inner);
    add->setOnTap([this] { runAction(this, addUser()); });
    column->addWidget(add);
    column->addStretch();
}

QWidget *TeamMonitorScreen::buildHeaderCard()
{
    auto *card = new Surface;
    card->setObjectName(QStringLiteral("teamHeaderCard"));
    card->setRadius(theme::cardRadius);
    card->setFill(theme::fieldFill);
    card->setBorder(theme::cardBorder);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new IconLabel(QStringLiteral("groups"), 28, theme::accent, card));
    titleRow->addWidget(boldLabel(text(QStringLiteral("system_users")), TextRole::Title, card), 1);
    column->addLayout(titleRow);
    m_statusLine = roleLabel(QString(), TextRole::Caption, card);
    m_statusLine->setObjectName(QStringLiteral("teamStatusLine"));
    column->addWidget(m_statusLine);
    auto *counts = new QHBoxLayout;
    const auto countColumn = [&](const QString &name, const QString &label) {
        auto *box = new QVBoxLayout;
        QLabel *number = boldLabel(QStringLiteral("0"), TextRole::Money, card);
        number->setObjectName(name);
        number->setAlignment(Qt::AlignCenter);
        QLabel *caption = roleLabel(label, TextRole::Caption, card);
        caption->setAlignment(Qt::AlignCenter);
        box->addWidget(number);
        box->addWidget(caption);
        counts->addLayout(box, 1);
        return number;
    };
    m_owners = countColumn(QStringLiteral("teamOwnersCount"), text(QStringLiteral("team_owners")));
    m_managers = countColumn(QStringLiteral("teamManagersCount"), text(QStringLiteral("team_managers")));
    m_staff = countColumn(QStringLiteral("teamStaffCount"), text(QStringLiteral("staff")));
    column->addLayout(counts);
    return card;
}

QWidget *TeamMonitorScreen::buildGuideCard()
{
    auto *card = new TeamFoldCard(QStringLiteral("teamGuideCard"), QStringLiteral("help_outline"));
    card->setTitle(text(QStringLiteral("how_to_add_a_business_user")));
    card->setSubtitle(text(QStringLiteral("owner_setup_and_qr_scanning_instructions")));
    QVBoxLayout *body = card->body();
    const auto steps = [&](const QString &headingKey, const QString &prefix) {
        body->addWidget(boldLabel(text(headingKey), TextRole::Body, card));
        for (int number = 1; number <= 4; ++number) {
            auto *row = new QHBoxLayout;
            QLabel *circle = roleLabel(QString::number(number), TextRole::Caption, card, theme::accent);
            circle->setFixedWidth(22);
            circle->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
            row->addWidget(circle);
            auto *texts = new QVBoxLayout;
            const QString step = prefix + QString::number(number);
            texts->addWidget(boldLabel(text(step + QStringLiteral("_title")), TextRole::Body, card));
            QLabel *line = roleLabel(text(step + QStringLiteral("_text")), TextRole::Caption, card, theme::mutedText);
            line->setWordWrap(true);
            texts->addWidget(line);
            row->addLayout(texts, 1);
            body->addLayout(row);
        }
    };
    steps(QStringLiteral("on_the_owners_phone"), QStringLiteral("team_guide_owner_"));
    steps(QStringLiteral("on_the_employees_phone"), QStringLiteral("team_guide_employee_"));
    auto *note = new Surface(card);
    note->setFill(theme::infoSurface);
    note->setRadius(12);
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(12, 8, 12, 8);
    QLabel *noteText = roleLabel(
        text(QStringLiteral("security_the_qr_code_works_once_and_expires_after_24_hours_tap_the_qr_button_beside_a_user_to_create")),
        TextRole::Caption, note);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);
    body->addWidget(note);
    return card;
}

void TeamMonitorScreen::showMenusCatalog()
{
    if (m_catalogShownFor == m_businessType)
        return;
    m_catalogShownFor = m_businessType;
    while (QLayoutItem *item = m_menusBody->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    AppState &state = appState();
    m_menusCard->setSubtitle(trCount(state, QStringLiteral("team_menus_card_subtitle"),
                                     qint64(menuCatalogForBusinessType(m_businessType).size())));
    for (const auto &[group, options] : groupedMenuCatalog(m_businessType)) {
        m_menusBody->addWidget(boldLabel(trBusinessGroup(state.languageProvider().state(), menuSectionSlug(group)),
                                         TextRole::Caption, m_menusCard));
        for (const MenuPermissionOption &option : options) {
            QStringList opens;
            for (const QString &label : option.menuLabels)
                opens.append(kivo::tr(state, menuNameTextKey(label)));
            QLabel *line = roleLabel(kivo::tr(state, menuNameTextKey(option.menuLabel)) + QLatin1Char('\n')
                                         + kivo::tr(state, QStringLiteral("team_menu_shows"),
                                                    {{QStringLiteral("menus"), opens.join(QStringLiteral(", "))}}),
                                     TextRole::Caption, m_menusCard);
            line->setWordWrap(true);
            m_menusBody->addWidget(line);
        }
    }
}

void TeamMonitorScreen::showMembers(const QList<QJsonObject> &members)
{
    m_members = members;
    const TeamCounts counts = teamCounts(members);
    QString status = kivo::tr(appState(), QStringLiteral("team_active_disabled_line"),
                              {{QStringLiteral("active"), QString::number(counts.active)},
                               {QStringLiteral("disabled"), QString::number(counts.disabled)}});
    if (m_profileLoaded)
        status += QStringLiteral(" \u2022 ") + trBusinessType(appState().languageProvider().state(), m_businessType);
    m_statusLine->setText(status);
    m_owners->setText(QString::number(counts.owners));
    m_managers->setText(QString::number(counts.managers));
    m_staff->setText(QString::number(counts.staff));
    m_memberModel->setRows(members);
    // The requests name their requesters by the members' names.
    m_approvalModel->refreshTiles();
    if (m_approvalModel->rowCount() > 0)
        fitAllRows(m_approvalList);
    fitAllRows(m_memberList);
}

// ---- Loading

QCoro::Task<void> TeamMonitorScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    const bool fromServer = refreshAsked() || m_freshApprovals;
    m_freshApprovals = false;
    // The member's role and the business type come from the profile the
    // shell keeps; until it is known the page shows a shop and a staff view.
    const MemberAccess access = memberAccess(appState());
    if (!access.businessType.isEmpty())
        m_businessType = access.businessType;
    m_viewerRole = access.known ? access.role.trimmed().toLower() : QStringLiteral("staff");
    m_profileLoaded = access.known;
    m_counterStations->setVisible(isFoodBusiness(m_businessType)
                                  && (m_viewerRole == QLatin1String("owner") || m_viewerRole == QLatin1String("manager")));
    showMenusCatalog();

    const QList<QJsonObject> members = co_await loadOfflineListBlocking(appState(), kMembersPath);
    if (!ticket)
        co_return;
    showMembers(members);
    co_await loadCards(ticket, fromServer);
}

QCoro::Task<void> TeamMonitorScreen::loadCards(ScreenGuard::Ticket ticket, bool fromServer)
{
    AppState &state = appState();

    // Password-reset requests: the owner's alone; any failure hides the card.
    QList<QJsonObject> resets;
    if (viewerIsOwner()) {
        try {
            const QList<QJsonObject> rows = co_await loadOfflineList(state, kPasswordResetRequestsPath);
            resets = rows;
        } catch (const std::exception &error) {
            qCWarning(lcUi).noquote() << "password-reset requests not read:" << error.what();
        }
        if (!ticket)
            co_return;
    }
    m_resetModel->setRows(resets);
    fitAllRows(m_resetList);
    m_resetCard->setTitle(trCount(state, QStringLiteral("password_reset_requests_count"), resets.size()));
    m_resetCard->setBadge(int(resets.size()));
    m_resetCard->setVisible(!resets.isEmpty());
    if (!resets.isEmpty())
        m_resetCard->setOpen(true);

    // Held approvals: after a review or a refresh the server's list, not the kept copy.
    std::exception_ptr approvalsFailure;
    QList<QJsonObject> approvals;
    try {
        if (fromServer) {
            const QList<QJsonObject> rows = co_await loadOfflineListBlocking(state, kApprovalsPath);
            approvals = rows;
        } else {
            const QList<QJsonObject> rows = co_await loadOfflineList(state, kApprovalsPath);
            approvals = rows;
        }
    } catch (...) {
        approvalsFailure = std::current_exception();
    }
    if (!ticket)
        co_return;
    m_approvalsCard->show();
    if (approvalsFailure) {
        m_approvalModel->setRows({});
        m_approvalsCard->setTitle(text(QStringLiteral("review_changes_submitted_by_staff")));
        m_approvalsCard->setBadge(0);
        m_approvalsCard->setTint(theme::warning);
        m_approvalState->showFailure(actionErrorText(approvalsFailure));
        m_approvalsCard->setOpen(true);
    } else {
        m_approvalModel->setRows(approvals);
        fitAllRows(m_approvalList);
        m_approvalsCard->setTitle(
            approvals.isEmpty() ? text(QStringLiteral("no_approvals_waiting"))
                                : trCount(state, QStringLiteral("approval_requests_waiting"), approvals.size()));
        m_approvalsCard->setBadge(int(approvals.size()));
        m_approvalsCard->setTint(approvals.isEmpty() ? theme::success : theme::warning);
        if (approvals.isEmpty())
            m_approvalState->showEmpty(text(QStringLiteral("no_approvals_waiting")));
        else
            m_approvalState->showContent();
        m_approvalsCard->setOpen(!approvals.isEmpty());
    }

    // Approval rules: "Loading rules…" and no editor after a failure.
    std::optional<ApprovalRules> rules;
    try {
        const ApprovalRules read = co_await loadApprovalRules(state);
        rules = read;
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "approval rules not read:" << error.what();
    }
    if (!ticket)
        co_return;
    m_rules = rules;
    m_rulesCard->show();
    if (!rules) {
        m_rulesSubtitle->setText(text(QStringLiteral("loading_rules")));
    } else {
        const int count = int(rules->keys.size());
        m_rulesSubtitle->setText(trCount(state, QStringLiteral("protected_areas_count"), count));
    }
}

// ---- Member cards

QMenu *TeamMonitorScreen::openMemberMenu(const QJsonObject &member, const QPoint &globalPos)
{
    if (memberIsOwner(member))
        return nullptr; // an owner's access is never edited here
    const bool active = memberIsActive(member);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("teamMemberMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *invite = menu->addAction(materialIcon(QStringLiteral("qr_code_2"), theme::accent),
                                      buttonText(text(QStringLiteral("show_invitation_qr_code"))));
    invite->setObjectName(QStringLiteral("teamMemberInviteAction"));
    invite->setEnabled(active);
    QAction *access = menu->addAction(materialIcon(QStringLiteral("manage_accounts"), theme::accent),
                                      buttonText(text(QStringLiteral("change_role_and_access"))));
    access->setObjectName(QStringLiteral("teamMemberAccessAction"));
    access->setEnabled(active);
    QAction *status = menu->addAction(
        materialIcon(active ? QStringLiteral("person_off") : QStringLiteral("person_add"),
                     active ? theme::danger : theme::success),
        buttonText(text(active ? QStringLiteral("team_disable_user") : QStringLiteral("team_enable_user"))));
    status->setObjectName(QStringLiteral("teamMemberStatusAction"));
    connect(invite, &QAction::triggered, this, [this, member] { runAction(this, createInvitationFor(member)); });
    connect(access, &QAction::triggered, this, [this, member] { runAction(this, editAccess(member)); });
    connect(status, &QAction::triggered, this,
            [this, member, active] { runAction(this, setMemberStatus(member, !active)); });
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<void> TeamMonitorScreen::setMemberStatus(QJsonObject member, bool active)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString name = jsonText(member, QStringLiteral("full_name"));
    if (!active) {
        ConfirmRequest ask;
        ask.title = text(QStringLiteral("disable_this_user"));
        ask.message = kivo::tr(state, QStringLiteral("team_user_will_lose_access"), {{QStringLiteral("name"), name}});
        ask.confirmLabel = text(QStringLiteral("disable_user"));
        ask.cancelLabel = text(QStringLiteral("cancel"));
        ask.destructive = true;
        const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
        if (!ticket || !confirmed)
            co_return;
    }
    ConfirmedWrite write;
    write.method = QStringLiteral("PATCH");
    write.path = memberStatusPath(valueText(member.value(QStringLiteral("id"))));
    write.body = ApiBody(QJsonObject{{QStringLiteral("is_active"), active}});
    QCoro::Task<std::optional<QJsonObject>> writing =
        memberWrite(std::move(write), ticket, QStringLiteral("could_not_change_user_status"));
    if (!co_await std::move(writing))
        co_return;
    reload();
    showSnackBar(this, kivo::tr(state, active ? QStringLiteral("team_user_enabled") : QStringLiteral("team_user_disabled"),
                                {{QStringLiteral("name"), name}}));
}

QCoro::Task<void> TeamMonitorScreen::editAccess(QJsonObject member)
{
    if (memberIsOwner(member))
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString businessType = m_businessType;
    const bool owner = viewerIsOwner();
    const ApprovalRules loaded = co_await loadApprovalRules(state);
    if (!ticket)
        co_return;

    TeamAccessEditor::Start start;
    start.businessType = businessType;
    start.viewerIsOwner = owner;
    start.role = memberRole(member);
    start.permissions = editStartPermissions(member, businessType);
    start.preset = QStringLiteral("custom");
    start.approvals = offeredApprovalRules(loaded.keys, businessType);
    start.ownerNoticeKey = QStringLiteral("this_user_will_receive_full_owner_access_a_business_can_have_only_two_owners");
    auto *editor = new TeamAccessEditor(state, start);
    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("access_for_name"),
                                              {{QStringLiteral("name"), jsonText(member, QStringLiteral("full_name"))}}),
                                     QStringLiteral("manage_accounts"), editor, this);
    dialog->setObjectName(QStringLiteral("teamEditAccessDialog"));
    dialog->setMinimumWidth(480);
    QPushButton *cancel = dialog->addCancelAction(text(QStringLiteral("cancel")));
    QPushButton *save = dialog->addConfirmAction(text(QStringLiteral("save_access")));
    save->setObjectName(QStringLiteral("teamSaveAccessButton"));
    const auto updateSave = [editor, save] { save->setEnabled(editor->canSave()); };
    connect(editor, &TeamAccessEditor::changed, dialog, updateSave);
    updateSave();

    const QString memberId = valueText(member.value(QStringLiteral("id")));
    QPointer<AppFormDialog> guard(dialog);
    connect(save, &QPushButton::clicked, dialog, [this, guard, editor, save, cancel, memberId, loaded, owner, ticket] {
        runAction(this, [](TeamMonitorScreen *page, QPointer<AppFormDialog> dialog, TeamAccessEditor *editor,
                           QPushButton *save, QPushButton *cancel, QString memberId, ApprovalRules loaded, bool owner,
                           ScreenGuard::Ticket ticket) -> QCoro::Task<void> {
            AppState &state = page->appState();
            const QString role = editor->role();
            const QStringList approvals = editor->approvals();
            const QString savingText = kivo::tr(state, QStringLiteral("saving"));
            const QString saveText = save->text();
            setButtonText(save, savingText);
            save->setEnabled(false);
            cancel->setEnabled(false);
            ConfirmedWrite write;
            write.method = QStringLiteral("PATCH");
            write.path = memberPath(memberId);
            write.body = ApiBody(QJsonObject{
                {QStringLiteral("role"), role},
                {QStringLiteral("permissions"), QJsonArray::fromStringList(permissionsToSend(role, editor->permissions()))}});
            QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
            const WriteOutcome outcome = co_await std::move(writing);
            QString rulesRefused;
            if (outcome.sent()) {
                QCoro::Task<QString> savingRules = saveApprovalRulesIfChanged(state, owner, loaded, approvals);
                rulesRefused = co_await std::move(savingRules);
            }
            if (!ticket)
                co_return;
            // The access was saved but the rules were refused: said, never silent.
            if (!rulesRefused.isEmpty())
                showSnackBar(page, rulesRefused);
            if (outcome.refused()) {
                if (dialog) {
                    save->setText(saveText);
                    save->setEnabled(editor->canSave());
                    cancel->setEnabled(true);
                    showSnackBar(page, isConnectionFailure(outcome.failure)
                                           ? kivo::tr(state, QStringLiteral("offline_action_blocked"))
                                           : actionErrorText(outcome.failure));
                }
                co_return;
            }
            if (dialog)
                dialog->finish(true);
            if (!showHeldNotice(page, outcome))
                page->reload();
        }(this, guard, editor, save, cancel, memberId, loaded, owner, ticket));
    });
    co_await dialog->run();
}

// ---- Invitations

QCoro::Task<void> TeamMonitorScreen::createInvitationFor(QJsonObject member)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    ConfirmedWrite write;
    write.path = memberInvitationPath(valueText(member.value(QStringLiteral("id"))));
    QCoro::Task<std::optional<QJsonObject>> writing =
        memberWrite(std::move(write), ticket, QStringLiteral("could_not_create_the_qr_code"));
    const std::optional<QJsonObject> answer = co_await std::move(writing);
    if (!answer)
        co_return;
    const QString contact = memberContactText(member);
    const QString recipient = contact.isEmpty() ? text(QStringLiteral("team_member")) : contact;
    co_await showInvitation(*answer, recipient);
}

QCoro::Task<void> TeamMonitorScreen::showInvitation(QJsonObject answer, QString recipient)
{
    auto *page = new InvitationQrPage(appState(), recipient, valueText(answer.value(QStringLiteral("invitation_qr"))));
    const QString title = text(QStringLiteral("invitation_qr_code"));
    co_await pushShellSubScreen(this, page, title);
}

QCoro::Task<void> TeamMonitorScreen::openCounterStations()
{
    ShellPageSpec spec;
    spec.page = QStringLiteral("ServiceCountersManageScreen");
    const QString title = text(QStringLiteral("counter_stations"));
    QWidget *child = m_pages->buildPage(appState(), std::move(spec), title);
    co_await pushShellSubScreen(this, child, title);
}

// ---- Adding a user

QCoro::Task<void> TeamMonitorScreen::addUser()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString businessType = m_businessType;
    const bool owner = viewerIsOwner();

    // The business's country gives the dial code; "TZ" when it cannot be read.
    QString countryCode = QStringLiteral("TZ");
    try {
        const ApiResponse settings = co_await state.api().get(kBusinessSettingsPath);
        const QString code = valueText(settings.data.toObject().value(QStringLiteral("country_code"))).trimmed();
        if (!code.isEmpty())
            countryCode = code;
    } catch (const std::exception &error) {
        qCInfo(lcUi).noquote() << "business settings not read for a new user:" << error.what();
    }
    if (!ticket)
        co_return;
    QList<QJsonObject> people;
    try {
        const ApiResponse answer = co_await state.api().get(kMembersFromOtherBusinessesPath);
        people = asRows(answer.data);
    } catch (const std::exception &error) {
        qCInfo(lcUi).noquote() << "people of other businesses not read:" << error.what();
    }
    if (!ticket)
        co_return;
    const Country country = countryByCode(countryCode).value_or(countryByCode(QStringLiteral("TZ")).value_or(Country{}));

    const StaffAccessPreset preset = startingPreset(businessType);
    const ApprovalRules loaded = co_await loadApprovalRules(state);
    if (!ticket)
        co_return;
    ApprovalGroupSet seeded;
    QStringList approvals = offeredApprovalRules(loaded.keys, businessType);
    for (const QString &key : approvals)
        seeded.insert(key);
    const PermissionSet permissions(preset.permissions.begin(), preset.permissions.end());
    seedApprovalForVisibleMenus(seeded, assignableMenusFor(businessType), permissions);
    QStringList groupOrder;
    for (const auto &group : approvalActionLabelsFor(businessType))
        groupOrder.append(group.first);
    followSet(approvals, seeded, groupOrder);

    // The dialog.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *infoBox = new Surface(content);
    infoBox->setFill(theme::infoSurface);
    infoBox->setRadius(12);
    auto *infoLayout = new QVBoxLayout(infoBox);
    infoLayout->setContentsMargins(12, 8, 12, 8);
    QLabel *info = roleLabel(QString(), TextRole::Caption, infoBox);
    info->setObjectName(QStringLiteral("teamAddUserInfo"));
    info->setWordWrap(true);
    infoLayout->addWidget(info);
    column->addWidget(infoBox);

    auto *modes = new QWidget(content);
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    QPushButton *newMode = makeOutlinedButton(text(QStringLiteral("create_new")), modes, QStringLiteral("person_add"));
    newMode->setObjectName(QStringLiteral("teamModeNew"));
    newMode->setCheckable(true);
    newMode->setChecked(true);
    QPushButton *existingMode =
        makeOutlinedButton(text(QStringLiteral("from_my_businesses")), modes, QStringLiteral("business_center"));
    existingMode->setObjectName(QStringLiteral("teamModeExisting"));
    existingMode->setCheckable(true);
    modeRow->addWidget(newMode);
    modeRow->addWidget(existingMode);
    modes->setVisible(!people.isEmpty());
    column->addWidget(modes);

    QLabel *error = boldLabel(QString(), TextRole::Body, content);
    error->setObjectName(QStringLiteral("teamAddUserError"));
    QPalette errorPalette = error->palette();
    errorPalette.setColor(QPalette::WindowText, theme::errorColor);
    error->setPalette(errorPalette);
    error->hide();
    column->addWidget(error);

    auto *personChoice = new QComboBox(content);
    personChoice->setObjectName(QStringLiteral("teamPersonChoice"));
    for (const QJsonObject &person : people)
        personChoice->addItem(otherPersonLabel(person), valueText(person.value(QStringLiteral("user_id"))));
    personChoice->setCurrentIndex(-1);
    AppDecoratedField *personField = appFieldDecoration(personChoice, text(QStringLiteral("select_person")));
    column->addWidget(personField);

    auto *newFields = new QWidget(content);
    auto *fieldsColumn = new QVBoxLayout(newFields);
    fieldsColumn->setContentsMargins(0, 0, 0, 0);
    const auto line = [&](const QString &name, const QString &labelKey, FieldDecoration decoration) {
        auto *edit = new QLineEdit(newFields);
        edit->setObjectName(name);
        fieldsColumn->addWidget(appFieldDecoration(edit, text(labelKey), decoration));
        return edit;
    };
    QLineEdit *nameEdit = line(QStringLiteral("teamNewName"), QStringLiteral("full_name"), {});
    QLineEdit *emailEdit = line(QStringLiteral("teamNewEmail"), QStringLiteral("email_optional"),
                                FieldDecoration{text(QStringLiteral("use_email_phone_number_or_both")), {}, nullptr});
    QLineEdit *phoneEdit = line(QStringLiteral("teamNewPhone"), QStringLiteral("phone_number_optional"),
                                FieldDecoration{kivo::tr(state, QStringLiteral("team_phone_helper"),
                                                         {{QStringLiteral("country"), country.name}}),
                                                {}, nullptr});
    phoneEdit->setPlaceholderText(text(QStringLiteral("07xxxxxxxx")));
    QLineEdit *passwordEdit = line(QStringLiteral("teamNewPassword"), QStringLiteral("temporary_password"),
                                   FieldDecoration{text(QStringLiteral("at_least_8_characters")), {}, nullptr});
    passwordEdit->setEchoMode(QLineEdit::Password);
    column->addWidget(newFields);

    TeamAccessEditor::Start start;
    start.businessType = businessType;
    start.viewerIsOwner = owner;
    start.role = QStringLiteral("staff");
    start.permissions = preset.permissions;
    start.preset = preset.key;
    start.approvals = approvals;
    start.ownerNoticeKey =
        QStringLiteral("a_co_owner_has_full_control_of_users_approvals_reports_and_settings_only_one_additional_owner_is_all");
    auto *editor = new TeamAccessEditor(state, start, content);
    column->addWidget(editor);

    auto *dialog = new AppFormDialog(text(QStringLiteral("add_a_new_user")), QStringLiteral("person_add"), content, this);
    dialog->setObjectName(QStringLiteral("teamAddUserDialog"));
    dialog->setMinimumWidth(480);
    QPushButton *cancel = dialog->addCancelAction(text(QStringLiteral("cancel")));
    QPushButton *confirm = dialog->addConfirmAction(text(QStringLiteral("create_user")));
    confirm->setObjectName(QStringLiteral("teamCreateUserButton"));

    auto existing = std::make_shared<bool>(false);
    const auto showMode = [=, this] {
        info->setText(text(*existing ? QStringLiteral("team_add_existing_info") : QStringLiteral("team_add_new_info")));
        personField->setVisible(*existing);
        newFields->setVisible(!*existing);
        newMode->setChecked(!*existing);
        existingMode->setChecked(*existing);
        setButtonText(confirm, text(*existing ? QStringLiteral("add_to_this_business") : QStringLiteral("create_user")));
    };
    const auto switchMode = [=](bool toExisting) {
        *existing = toExisting;
        error->hide();
        showMode();
    };
    connect(newMode, &QPushButton::clicked, dialog, [=] { switchMode(false); });
    connect(existingMode, &QPushButton::clicked, dialog, [=] { switchMode(true); });
    showMode();

    auto result = std::make_shared<AddUserResult>();
    QPointer<AppFormDialog> guard(dialog);
    const QString countryIso = country.isoCode;
    const QString dialCode = country.dialCode;
    connect(confirm, &QPushButton::clicked, dialog, [=, this] {
        runAction(this, [](TeamMonitorScreen *page, QPointer<AppFormDialog> dialog, std::shared_ptr<bool> existing,
                           TeamAccessEditor *editor, QComboBox *personChoice, QLineEdit *nameEdit, QLineEdit *emailEdit,
                           QLineEdit *phoneEdit, QLineEdit *passwordEdit, QLabel *error, QPushButton *confirm,
                           QPushButton *cancel, QString countryIso, QString dialCode, ApprovalRules loaded, bool owner,
                           std::shared_ptr<AddUserResult> result, ScreenGuard::Ticket ticket) -> QCoro::Task<void> {
            AppState &state = page->appState();
            const auto refuse = [error](const QString &message) {
                error->setText(message);
                error->show();
            };
            const QString role = editor->role();
            const QStringList permissions = editor->permissions();
            const QStringList approvals = editor->approvals();
            ConfirmedWrite write;
            NewMemberEntry entry;
            QString phone;
            if (*existing) {
                const QString userId = personChoice->currentData().toString();
                if (userId.isEmpty() || !editor->canSave()) {
                    refuse(kivo::tr(state, QStringLiteral("team_select_person_error")));
                    co_return;
                }
                write.path = kMembersFromExistingPath;
                write.body = ApiBody(existingMemberBody(userId, role, permissions));
            } else {
                entry.fullName = nameEdit->text();
                entry.email = emailEdit->text();
                entry.phone = phoneEdit->text();
                entry.password = passwordEdit->text();
                entry.role = role;
                entry.permissions = permissions;
                phone = internationalPhone(dialCode, entry.phone);
                if (!newMemberEntryValid(entry, phone)) {
                    refuse(kivo::tr(state, QStringLiteral("team_new_user_error")));
                    co_return;
                }
                write.path = kMembersPath;
                write.body = ApiBody(newMemberBody(entry, phone, countryIso));
            }
            error->hide();
            const QString idleText = confirm->text();
            setButtonText(confirm, kivo::tr(state, QStringLiteral("saving")));
            confirm->setEnabled(false);
            cancel->setEnabled(false);
            QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
            const WriteOutcome outcome = co_await std::move(writing);
            if (!dialog || !ticket)
                co_return; // closed meanwhile: the member appears at the next refresh
            if (outcome.refused()) {
                confirm->setText(idleText);
                confirm->setEnabled(true);
                cancel->setEnabled(true);
                const QString fallback = kivo::tr(state, *existing ? QStringLiteral("could_not_add_this_person")
                                                                   : QStringLiteral("could_not_create_this_user"));
                const QString offline = *existing ? fallback : kivo::tr(state, QStringLiteral("team_create_user_offline"));
                refuse(createMemberFailureText(outcome.failure, offline, fallback));
                co_return;
            }
            if (outcome.held()) {
                showHeldNotice(page, outcome);
                dialog->finish(false);
                co_return;
            }
            const QJsonObject answer = outcome.answer();
            if (*existing) {
                const QString message = valueText(answer.value(QStringLiteral("message")));
                result->successMessage =
                    !message.isEmpty() ? message
                                       : kivo::tr(state, QStringLiteral("team_added_to_business"),
                                                  {{QStringLiteral("name"), valueText(answer.value(QStringLiteral("full_name")))}});
            } else {
                result->created = answer;
                const QString email = newMemberEmail(entry);
                result->recipient = email.isEmpty() ? phone : email;
            }
            QCoro::Task<QString> savingRules = saveApprovalRulesIfChanged(state, owner, loaded, approvals);
            const QString rulesRefused = co_await std::move(savingRules);
            if (!rulesRefused.isEmpty() && ticket)
                result->rulesRefused = rulesRefused;
            if (dialog)
                dialog->finish(true);
        }(this, guard, existing, editor, personChoice, nameEdit, emailEdit, phoneEdit, passwordEdit, error, confirm,
                                  cancel, countryIso, dialCode, loaded, owner, result, ticket));
    });

    co_await dialog->run();
    if (!ticket)
        co_return;
    if (!result->rulesRefused.isEmpty())
        showSnackBar(this, result->rulesRefused);
    if (!result->successMessage.isEmpty()) {
        reload();
        showSnackBar(this, result->successMessage);
        co_return;
    }
    if (result->created.isEmpty())
        co_return;
    reload();
    co_await state.clock().sleep(250);
    if (!ticket)
        co_return;
    co_await showInvitation(result->created, result->recipient);
}

// ---- Approvals, rules and password resets

QMenu *TeamMonitorScreen::openApprovalMenu(const QJsonObject &request, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("teamApprovalMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *approve = menu->addAction(materialIcon(QStringLiteral("check"), theme::success),
                                       buttonText(text(QStringLiteral("approve_and_apply"))));
    approve->setObjectName(QStringLiteral("teamApproveAction"));
    QAction *reject = menu->addAction(materialIcon(QStringLiteral("close"), theme::danger), buttonText(text(QStringLiteral("reject"))));
    reject->setObjectName(QStringLiteral("teamRejectAction"));
    connect(approve, &QAction::triggered, this,
            [this, request] { runAction(this, reviewRequest(request, QStringLiteral("approved"))); });
    connect(reject, &QAction::triggered, this,
            [this, request] { runAction(this, reviewRequest(request, QStringLiteral("rejected"))); });
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<std::optional<QJsonObject>> TeamMonitorScreen::memberWrite(ConfirmedWrite write, ScreenGuard::Ticket ticket,
                                                                       QString fallbackKey)
{
    QCoro::Task<WriteOutcome> writing = appState().writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket || showHeldNotice(this, outcome))
        co_return std::nullopt;
    if (outcome.refused()) {
        showSnackBar(this, statusChangeFailureText(outcome.failure, text(fallbackKey)));
        co_return std::nullopt;
    }
    co_return outcome.answer();
}

QCoro::Task<bool> TeamMonitorScreen::ownerChangeTaken(ConfirmedWrite write, ScreenGuard::Ticket ticket,
                                                     std::function<void()> afterSent)
{
    AppState &state = appState();
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (outcome.sent() && afterSent)
        afterSent();
    if (!ticket)
        co_return false;
    if (outcome.refused()) {
        showSnackBar(this, isConnectionFailure(outcome.failure) ? text(QStringLiteral("offline_action_blocked"))
                                                                 : actionErrorText(outcome.failure));
        co_return false;
    }
    co_return !showHeldNotice(this, outcome);
}

QCoro::Task<void> TeamMonitorScreen::reviewRequest(QJsonObject request, QString decision)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // One review of a request at a time (its button and its menu both
    // offer it): a second press while the first is on its way sends nothing.
    const ChangeClaim claim = claimChange(approvalReviewPath(valueText(request.value(QStringLiteral("id")))));
    if (!claim)
        co_return;
    ConfirmedWrite write;
    write.path = approvalReviewPath(valueText(request.value(QStringLiteral("id"))));
    write.body = ApiBody(QJsonObject{{QStringLiteral("decision"), decision}});
    QCoro::Task<bool> change = ownerChangeTaken(std::move(write), ticket, [&state] {
        state.approvalRevisionProvider.bump(); // the shell's approval counts follow
    });
    const bool taken = co_await std::move(change);
    if (!taken)
        co_return;
    showSnackBar(this, text(decision == QLatin1String("approved") ? QStringLiteral("approved_and_applied_successfully")
                                                                   : QStringLiteral("request_rejected_no_records_changed")));
    m_freshApprovals = true;
    reload();
}

QCoro::Task<void> TeamMonitorScreen::editApprovalRules()
{
    if (!m_rules)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    auto edited = std::make_shared<QStringList>(offeredApprovalRules(m_rules->keys, m_businessType));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel *intro = roleLabel(
        text(QStringLiteral("when_enabled_staff_submissions_wait_here_until_the_owner_approves_them_managers_and_the_owner_can_wo")),
        TextRole::Body, content);
    intro->setWordWrap(true);
    column->addWidget(intro);
    for (const auto &[group, description] : approvalActionLabelsFor(m_businessType)) {
        auto *box = new QCheckBox(buttonText(kivo::tr(state, QStringLiteral("approval_area_") + group, {})), content);
        box->setObjectName(QStringLiteral("approvalRule:") + group);
        box->setLayoutDirection(layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
        const bool ticked = std::any_of(edited->begin(), edited->end(),
                                        [&group](const QString &key) { return sameStockKey(key, group); });
        box->setChecked(ticked);
        const QString key = group;
        connect(box, &QCheckBox::toggled, box, [edited, key](bool on) {
            edited->erase(std::remove_if(edited->begin(), edited->end(),
                                         [&key](const QString &k) { return sameStockKey(k, key); }),
                          edited->end());
            if (on)
                edited->append(key);
        });
        column->addWidget(box);
    }
    auto *dialog = new AppFormDialog(text(QStringLiteral("owner_approval_rules")), QStringLiteral("rule"), content, this);
    dialog->setObjectName(QStringLiteral("teamRulesDialog"));
    dialog->addCancelAction(text(QStringLiteral("cancel")));
    QPushButton *save = dialog->addConfirmAction(text(QStringLiteral("save_rules")));
    save->setObjectName(QStringLiteral("teamSaveRulesButton"));
    connect(save, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    const QVariant answer = co_await dialog->run();
    if (!ticket || !answer.toBool())
        co_return;

    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kApprovalSettingsPath;
    write.body = ApiBody(approvalSettingsBody(*edited));
    QCoro::Task<bool> change = ownerChangeTaken(std::move(write), ticket);
    const bool taken = co_await std::move(change);
    if (!taken)
        co_return;
    reload();
}

QCoro::Task<void> TeamMonitorScreen::resetUserPassword(QJsonObject request)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    FormRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("reset_password_for"),
                         {{QStringLiteral("name"), jsonText(request, QStringLiteral("full_name"))}});
    ask.iconName = QStringLiteral("lock_reset");
    ask.message = text(
        QStringLiteral("set_a_temporary_password_and_give_it_privately_to_this_user_they_should_change_it_after_signing_in"));
    FormFieldRequest field;
    field.label = text(QStringLiteral("temporary_password"));
    field.hint = text(QStringLiteral("at_least_8_characters"));
    field.password = true;
    field.objectName = QStringLiteral("teamTemporaryPassword");
    ask.fields.push_back(field);
    ask.confirmLabel = text(QStringLiteral("reset_password"));
    ask.cancelLabel = text(QStringLiteral("cancel"));
    ask.objectName = QStringLiteral("teamResetDialog");
    // A short password is never sent: the dialog stays open and says why
    // under the field.
    ask.check = [refusal = text(QStringLiteral("at_least_8_characters"))](
                    const QStringList &values) -> std::optional<FormRefusal> {
        if (temporaryPasswordAccepted(values.value(0)))
            return std::nullopt;
        return FormRefusal{0, refusal};
    };
    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, ask);
    if (!ticket || !answer || !temporaryPasswordAccepted(answer->value(0)))
        co_return;
    const std::optional<QString> typed = answer->value(0);

    ConfirmedWrite write;
    write.path = passwordResetResolvePath(valueText(request.value(QStringLiteral("id"))));
    write.body = ApiBody(QJsonObject{{QStringLiteral("temporary_password"), *typed}});
    QCoro::Task<bool> change = ownerChangeTaken(std::move(write), ticket);
    const bool taken = co_await std::move(change);
    if (!taken)
        co_return;
    showSnackBar(this, text(QStringLiteral("temporary_password_saved_tell_the_user_privately")));
    reload();
}

} // namespace kivo
