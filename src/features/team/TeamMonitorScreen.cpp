/*
 * Runs a team administration page as a column of cards filled by independent reads. load() takes
 * the viewer's role and business type from the kept profile, starts the reads for password resets,
 * held approvals and approval rules in the background, then waits for the member list. Those three
 * cards wait a short time for their read, show a notice if it is still out, and are redrawn when
 * it ends. Actions on a tile or menu run as coroutines that send a write, tell the user the result
 * and usually reload. A ticket taken before the first wait tells each coroutine whether it may
 * still touch the page.
 */
#include "features/team/TeamMonitorScreen.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/MenuCatalog.h"
#include "core/StockKey.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/ShellNavigation.h"
#include "features/team/InvitationQrPage.h"
#include "features/team/TeamAccessEditor.h"
#include "features/team/TeamRules.h"
#include "features/team/TeamTiles.h"
#include "features/team/TeamWidgets.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/ApprovalAlerts.h"
#include "ui/AppComponents.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/LoadStateView.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/PageWrites.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QEvent>
#include <QJsonArray>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

// The comparison is exact and case-sensitive, so an empty or unlisted type counts as no food
// business and keeps the counter stations card hidden.
bool isFoodBusiness(const QString &type)
{
    return type == QLatin1String("bar") || type == QLatin1String("restaurant") || type == QLatin1String("food_outlet");
}

// How long a card waits for its read before it shows that the server has not
// answered (a read whose device keeps a copy gives it sooner).
constexpr qint64 kCardPatienceMs = 1'800;

// A card's line that says why what it shows is not the server's.
QLabel *teamNoticeLabel(const QString &name, QWidget *parent)
{
    // The label starts empty and hidden; showResets() and showApprovals() set its text and
    // visibility on every call, so no old notice survives a redraw.
    QLabel *notice = roleLabel(QString(), TextRole::Caption, parent, theme::warning);
    notice->setObjectName(name);
    notice->setWordWrap(true);
    notice->hide();
    return notice;
}

// The rows of a list answer; an answer that is no list of objects holds none
// (logged).
QList<QJsonObject> rowsOfAnswer(const OfflineValue &answer, const char *what)
{
    // No value means there was neither an answer nor a kept copy. The caller tells that apart from
    // an empty list by the answer's fromDevice flag, not by the rows.
    if (!answer.value)
        return {};
    try {
        return rowsFrom(*answer.value);
    } catch (const std::exception &error) {
        // The exception stops here because the caller is a background coroutine for one card: a
        // badly shaped answer leaves that card without rows instead of ending the coroutine early.
        qCWarning(lcUi).noquote() << what << "not read:" << error.what();
        return {};
    }
}

// The kept rows of the approvals, read as the list read gives them (the copy
// at once, refreshed in the background when old), told as a value.
QCoro::Task<OfflineValue> keptApprovals(AppState &state)
{
    const QList<QJsonObject> rows = co_await loadOfflineList(state, kApprovalsPath);
    QJsonArray list;
    for (const QJsonObject &row : rows)
        list.append(row);
    // Wrapping the rows as a JSON array gives this route the same result type as
    // loadOfflineValueTold(), so startCards() can choose between the two in one expression. Only
    // the value is filled in; fromDevice keeps its default.
    OfflineValue answer;
    answer.value = QJsonValue(list);
    co_return answer;
}

} // namespace

// A null registry falls back to the standard one, so m_pages can be used without a check. The
// pointer is used long after construction, by openCounterStations(), so a registry that is passed
// in must outlive the page.
TeamMonitorScreen::TeamMonitorScreen(AppState &state, const PageRegistry *pages, QWidget *parent)
    : ShellPage(state, parent), m_pages(pages ? pages : &PageRegistry::standard())
{
    setObjectName(QStringLiteral("TeamMonitorScreen")); // the page class, as the shell names its pages
    setFailureTexts(text(QStringLiteral("could_not_load_team_users")), text(QStringLiteral("try_again")));
    // The widgets are built before any reload is hooked up, because load() and the show methods
    // write to the cards, labels and models without null checks.
    buildPage();
    watchRevision(state.activeProfileRevisionProvider);
    // A review or a user's change that ends later (an answer that came after
    // a restart) shows when it does.
    reloadAfterWritesTo(this, {kApprovalsPath, kMembersPath});
    // One whose answer was lost: read again once the server answers.
    reloadAfterLostAnswers(this);
}

TeamMonitorScreen::~TeamMonitorScreen() = default;

QString TeamMonitorScreen::text(const QString &key) const
{
    return kivo::tr(appState(), key);
}

// ---- Building the page

// The page is one scrolling column of cards, top to bottom: the counts, the
// business's menus, the counter stations, password resets, held approvals,
// approval rules, the guide, then the people and the card that adds one.
void TeamMonitorScreen::buildPage()
{
    auto *scroll = new QScrollArea(contentArea());
    scroll->setObjectName(QStringLiteral("teamScroll"));
    // The inner widget follows the width of the viewport, so the cards reflow with the window and
    // the column scrolls as one.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    contentLayout()->addWidget(scroll);
    // Created without a parent because QScrollArea::setWidget() takes ownership of it.
    auto *inner = new QWidget;
    scroll->setWidget(inner);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // The helper returns the card with pointers to the labels inside it. They are kept because
    // showMembers() rewrites the status line and the three role counts after each member read.
    const TeamHeaderCard header = makeTeamHeaderCard(appState());
    m_statusLine = header.statusLine;
    m_owners = header.owners;
    m_managers = header.managers;
    m_staff = header.staff;
    column->addWidget(header.card);

    m_menusCard = new TeamFoldCard(QStringLiteral("teamMenusCard"), QStringLiteral("menu"), inner);
    m_menusCard->setTitle(text(QStringLiteral("menus_for_this_business")));
    // The card's body layout is kept so that showMenusCatalog() can empty and refill it when the
    // business type changes.
    m_menusBody = m_menusCard->body();
    column->addWidget(m_menusCard);

    m_counterStations = makeTeamLinkCard(QStringLiteral("teamCounterStations"), QStringLiteral("storefront"),
                                         text(QStringLiteral("counter_stations")),
                                         text(QStringLiteral("bar_counter_kitchen_attendants_pick_when_adding_drinks")), inner);
    m_counterStations->setOnTap([this] { runAction(this, openCounterStations()); });
    // Hidden until load() knows the business type and role; it shows for an owner or manager of a
    // food business.
    m_counterStations->hide();
    column->addWidget(m_counterStations);

    column->addWidget(buildResetCard(inner));
    column->addWidget(buildApprovalsCard(inner));

    m_rulesCard = makeTeamLinkCard(QStringLiteral("teamRulesCard"), QStringLiteral("rule"),
                                   text(QStringLiteral("owner_approval_rules")), text(QStringLiteral("loading_rules")),
                                   inner, &m_rulesSubtitle);
    // m_rules is empty until a read has given known rules, and is emptied again when one fails. A
    // tap then does nothing, so the editor cannot open on an unknown list and save over the real
    // one.
    m_rulesCard->setOnTap([this] {
        if (m_rules)
            runAction(this, editApprovalRules());
    });
    m_rulesCard->hide();
    column->addWidget(m_rulesCard);

    column->addWidget(makeTeamGuideCard(appState()));
    column->addWidget(buildPeopleHeading(inner));
    column->addWidget(buildMemberList(inner));

    Surface *add = makeTeamLinkCard(QStringLiteral("teamAddUserCard"), QStringLiteral("person_add"),
                                    text(QStringLiteral("add_user")),
                                    text(QStringLiteral("create_an_account_choose_access_and_show_the_invitation_qr_code")),
                                    inner);
    add->setOnTap([this] { runAction(this, addUser()); });
    column->addWidget(add);
    // The stretch takes the spare height, so a short column stays packed at the top.
    column->addStretch();
}

// Password-reset requests (owner only; hidden without rows).
QWidget *TeamMonitorScreen::buildResetCard(QWidget *inner)
{
    m_resetCard = new TeamFoldCard(QStringLiteral("teamResetCard"), QStringLiteral("lock_reset"), inner);
    m_resetCard->setTint(theme::passwordResetTint);
    m_resetCard->setSubtitle(text(QStringLiteral("set_a_temporary_password_for_the_user")));
    // The model turns each JSON row into a painted tile through this callback. The rows themselves
    // stay in the model, which is how a click gets back from an index to the full request.
    m_resetModel = new RecordListModel([this](const QJsonObject &row) { return resetRequestTile(appState(), row); }, this);
    m_resetList = makeRecordTileView(m_resetModel, QStringLiteral("teamResetList"), m_resetCard);
    // resetUserPassword() takes the row by value. It waits on a dialog and a write, and a reload
    // in that time may replace the model's rows.
    connect(m_resetList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, resetUserPassword(m_resetModel->rowAt(index.row())));
    });
    m_resetNotice = teamNoticeLabel(QStringLiteral("teamResetNotice"), m_resetCard);
    m_resetCard->body()->addWidget(m_resetNotice);
    m_resetCard->body()->addWidget(m_resetList);
    // Hidden until showResets() has rows or a silent server to report, so a viewer who is not the
    // owner does not see it flash up.
    m_resetCard->hide();
    return m_resetCard;
}

// Held approvals: its own load state, so a failure shows with Retry here.
QWidget *TeamMonitorScreen::buildApprovalsCard(QWidget *inner)
{
    m_approvalsCard = new TeamFoldCard(QStringLiteral("teamApprovalsCard"), QStringLiteral("notifications"), inner);
    m_approvalsCard->setSubtitle(text(QStringLiteral("review_changes_submitted_by_staff")));
    // The callback reads m_members when a tile is made, not when the model is built. Since
    // approvals and members arrive in either order, showMembers() refreshes these tiles once the
    // names are there.
    m_approvalModel = new RecordListModel(
        [this](const QJsonObject &row) { return approvalRequestTile(appState(), row, m_members); }, this);
    // Made without a parent because it is handed to the LoadStateView below, which shows it as its
    // content in place of the loading, empty and failure states.
    m_approvalList = makeRecordTileView(m_approvalModel, QStringLiteral("teamApprovalList"), nullptr);
    m_approvalList->setVaryingHeights();
    m_approvalList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tile's first button approves and its second rejects. Both go through reviewRequest(), as
    // the menu's actions do, so the claim taken there covers all the ways to decide a request.
    connect(m_approvalList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, reviewRequest(m_approvalModel->rowAt(index.row()), QStringLiteral("approved")));
    });
    connect(m_approvalList, &RecordTileView::secondButtonClicked, this, [this](const QModelIndex &index) {
        runAction(this, reviewRequest(m_approvalModel->rowAt(index.row()), QStringLiteral("rejected")));
    });
    connect(m_approvalList, &QListView::clicked, this, [this](const QModelIndex &index) {
        openApprovalMenu(m_approvalModel->rowAt(index.row()), QCursor::pos());
    });
    // A right click can land below the last row, where indexAt() gives an invalid index; no menu
    // opens then. The position is in viewport coordinates and has to be mapped to the screen for
    // the popup.
    connect(m_approvalList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_approvalList->indexAt(pos);
        if (index.isValid())
            openApprovalMenu(m_approvalModel->rowAt(index.row()), m_approvalList->viewport()->mapToGlobal(pos));
    });
    m_approvalState = new LoadStateView(m_approvalList, QStringLiteral("teamApprovals"), m_approvalsCard);
    // The card ends under its rows, not under the room its loading skeleton took.
    m_approvalState->setFitsShownState(true);
    m_approvalState->setRetryText(text(QStringLiteral("retry")));
    // The flag must be set before reload(), because load() reads it to decide whether the kept
    // copy may be used. Without it, Retry could show the same kept list again.
    connect(m_approvalState, &LoadStateView::retryRequested, this, [this] {
        m_freshApprovals = true;
        reload();
    });
    m_approvalsNotice = teamNoticeLabel(QStringLiteral("teamApprovalsNotice"), m_approvalsCard);
    m_approvalsCard->body()->addWidget(m_approvalsNotice);
    m_approvalsCard->body()->addWidget(m_approvalState);
    m_approvalsCard->hide();
    return m_approvalsCard;
}

QWidget *TeamMonitorScreen::buildPeopleHeading(QWidget *inner)
{
    auto *heading = new QWidget(inner);
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 8, 0, 0);
    QLabel *people = teamBoldLabel(text(QStringLiteral("people_and_access")), TextRole::Title, heading);
    people->setObjectName(QStringLiteral("teamPeopleHeading"));
    headingRow->addWidget(people, 1);
    auto *refresh = new QToolButton(heading);
    refresh->setObjectName(QStringLiteral("teamRefreshButton"));
    refresh->setIcon(materialIcon(QStringLiteral("refresh"), theme::accent));
    refresh->setToolTip(text(QStringLiteral("refresh_users")));
    refresh->setAutoRaise(true);
    // Sets the same flag as Retry, so the refresh button reads the held approvals from the server
    // even when the device keeps a list.
    connect(refresh, &QToolButton::clicked, this, [this] {
        m_freshApprovals = true;
        reload();
    });
    headingRow->addWidget(refresh);
    return heading;
}

// One painted tile per member; the QR code is the tile's button, a click
// on another member's card opens what can be done to them.
QWidget *TeamMonitorScreen::buildMemberList(QWidget *inner)
{
    // The business type is read from the member field when a tile is made, so load() has to settle
    // m_businessType before showMembers() sets the rows.
    m_memberModel = new RecordListModel(
        [this](const QJsonObject &member) { return teamMemberTile(appState(), member, m_businessType); }, this);
    m_memberList = makeRecordTileView(m_memberModel, QStringLiteral("teamMemberList"), inner);
    m_memberList->setVaryingHeights();
    m_memberList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_memberList->setToolTip(text(QStringLiteral("show_owner_invitation_qr_code")));
    // A disabled member's button does nothing, in step with openMemberMenu(), where the invitation
    // action is greyed out for such a member.
    connect(m_memberList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        const QJsonObject member = m_memberModel->rowAt(index.row());
        if (memberIsActive(member))
            runAction(this, createInvitationFor(member));
    });
    // A plain click has no position of its own in this signal, so the menu opens at the cursor.
    // For an owner openMemberMenu() returns null and nothing appears.
    connect(m_memberList, &QListView::clicked, this, [this](const QModelIndex &index) {
        openMemberMenu(m_memberModel->rowAt(index.row()), QCursor::pos());
    });
    connect(m_memberList, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_memberList->indexAt(pos);
        if (index.isValid())
            openMemberMenu(m_memberModel->rowAt(index.row()), m_memberList->viewport()->mapToGlobal(pos));
    });
    return m_memberList;
}

void TeamMonitorScreen::showMenusCatalog()
{
    // Every load() comes through here, so an unchanged type returns early. That saves rebuilding
    // the catalogue and keeps its widgets as the user left them.
    if (m_catalogShownFor == m_businessType)
        return;
    m_catalogShownFor = m_businessType;
    // takeAt() takes an item out of the layout but deletes neither it nor its widget, so both are
    // deleted here. Without the first delete the old entries would stay as children of the card,
    // beside the new ones. An item that holds no widget gives null, which delete accepts.
    while (QLayoutItem *item = m_menusBody->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_menusCard->setSubtitle(trCount(appState(), QStringLiteral("team_menus_card_subtitle"),
                                     qint64(menuCatalogForBusinessType(m_businessType).size())));
    addMenusCatalog(appState(), m_businessType, m_menusBody, m_menusCard);
}

void TeamMonitorScreen::showMembers(const QList<QJsonObject> &members)
{
    // Stored before anything is redrawn, because the approval tiles refreshed further down look up
    // their requesters in m_members.
    m_members = members;
    const TeamCounts counts = teamCounts(members);
    QString status = kivo::tr(appState(), QStringLiteral("team_active_disabled_line"),
                              {{QStringLiteral("active"), QString::number(counts.active)},
                               {QStringLiteral("disabled"), QString::number(counts.disabled)}});
    // Until the profile is known, m_businessType may be just the default, so the line shows the
    // counts alone rather than naming a type that may be wrong.
    if (m_profileLoaded)
        status += QStringLiteral(" \u2022 ") + trBusinessType(appState().languageProvider().state(), m_businessType);
    m_statusLine->setText(status);
    m_owners->setText(QString::number(counts.owners));
    m_managers->setText(QString::number(counts.managers));
    m_staff->setText(QString::number(counts.staff));
    m_memberModel->setRows(members);
    // The requests name their requesters by the members' names.
    m_approvalModel->refreshTiles();
    // Refreshed tiles may need another height, so the rows are fitted again. An empty approval
    // list is skipped, as its state view is then showing something else.
    if (m_approvalModel->rowCount() > 0)
        fitAllRows(m_approvalList);
    fitAllRows(m_memberList);
}

// ---- Loading

QCoro::Task<void> TeamMonitorScreen::load()
{
    // Taken before the first wait and tested after it. A load whose ticket no longer holds stops
    // without drawing, so it cannot write its rows over those of a later one.
    const ScreenGuard::Ticket ticket = loadTicket();
    // The flag is read and cleared before any wait. One set while this load is still running
    // therefore belongs to the next load and is not lost.
    const bool fromServer = refreshAsked() || m_freshApprovals;
    m_freshApprovals = false;
    // The member's role and the business type come from the profile the
    // shell keeps; until it is known the page shows a shop and a staff view.
    const MemberAccess access = memberAccess(appState());
    // An empty type leaves the last known one in place, so a profile that is briefly missing does
    // not rebuild the menus for another kind of business.
    if (!access.businessType.isEmpty())
        m_businessType = access.businessType;
    // The role is trimmed and lowercased because it is compared with exact lowercase names: "
    // Owner " becomes "owner". An unknown profile counts as staff, the view with the fewest cards.
    m_viewerRole = access.known ? access.role.trimmed().toLower() : QStringLiteral("staff");
    m_profileLoaded = access.known;
    m_counterStations->setVisible(isFoodBusiness(m_businessType)
                                  && (m_viewerRole == QLatin1String("owner") || m_viewerRole == QLatin1String("manager")));
    // Has to come after m_businessType is settled, since both the early return and the catalogue
    // depend on it.
    showMenusCatalog();

    // The cards read beside the team, each on its own: a silent server never
    // holds the team back behind them, nor one card behind another.
    startCards(ticket, fromServer);
    // This is the one read that load() itself waits for. An exception from it is not caught here
    // and so leaves load(), while a failure in a card's read is handled inside that card.
    const QList<QJsonObject> members = co_await loadOfflineListBlocking(appState(), kMembersPath);
    if (!ticket)
        co_return;
    showMembers(members);
}

// Does not wait for anything: each read is started, then handed to its own background coroutine.
// All of them carry the ticket of the load that started them, so they stop drawing together with
// it.
void TeamMonitorScreen::startCards(const ScreenGuard::Ticket &ticket, bool fromServer)
{
    AppState &state = appState();
    const QueryParams noQuery;
    // Password-reset requests: the owner's alone.
    if (viewerIsOwner()) {
        auto resets = startPendingRead(loadOfflineValueTold(state, kPasswordResetRequestsPath, noQuery));
        runInBackground(this, showResetsWhenRead(ticket, std::move(resets)), "loading the password-reset requests");
    } else {
        // Clears the rows as well as hiding the card, so requests shown earlier do not stay behind
        // if the viewer's role has changed since the last load.
        showResets({}, false);
    }
    // Held approvals: a kept copy shows at once unless the server's list is
    // asked for (after a review or a refresh); without one the server is read.
    const std::optional<QJsonValue> keptList = readOfflineApiCache(state, kApprovalsPath);
    // A kept value that is not an array cannot be shown as a list, so it is treated as if nothing
    // were kept and the server is read.
    const bool kept = keptList && keptList->isArray();
    // A usable copy on an ordinary load goes through keptApprovals(). After a review, Retry or a
    // refresh, fromServer is true and the other read is used even though a copy exists; the same
    // happens when no list is kept.
    auto approvals = startPendingRead(kept && !fromServer ? keptApprovals(state)
                                                          : loadOfflineValueTold(state, kApprovalsPath, noQuery));
    runInBackground(this, showApprovalsWhenRead(ticket, std::move(approvals)), "loading the held approvals");
    auto rules = startPendingRead(loadApprovalRules(state));
    runInBackground(this, showRulesWhenRead(ticket, std::move(rules)), "loading the approval rules");
}

// Ticket and read are taken by value, because startCards() has returned by the time this resumes
// and a reference to its arguments would dangle. The shared pointer lets the read be waited on
// twice.
QCoro::Task<void> TeamMonitorScreen::showResetsWhenRead(ScreenGuard::Ticket ticket,
                                                        std::shared_ptr<PendingRead<OfflineValue>> read)
{
    Clock &clock = appState().clock();
    // The first wait gives up after 1.8 seconds without ending the read. An answer after 1 second
    // is drawn directly; one after 5 seconds finds the notice already up since 1.8 seconds and
    // replaces it. The second wait ignores its result, and the code below relies on the read
    // having ended.
    if (!co_await awaitPendingRead(clock, read, kCardPatienceMs)) {
        if (!ticket)
            co_return;
        // A read that still waits has nothing kept to give: the card says so.
        showResets({}, true);
        co_await awaitPendingRead(clock, read, 0);
    }
    // Tested again after the wait: the page may have been reloaded or left while the read was out.
    if (!ticket)
        co_return;
    if (read->failure()) {
        // Any failure but a silent server hides the card.
        qCWarning(lcUi).noquote() << "password-reset requests not read:" << actionErrorText(read->failure());
        showResets({}, false);
        co_return;
    }
    // With the failure case gone, value() is set. Its fromDevice flag becomes the silent argument,
    // so kept rows appear together with the notice that the server has not answered.
    const OfflineValue &answer = *read->value();
    showResets(rowsOfAnswer(answer, "password-reset requests"), answer.fromDevice);
}

// Three outcomes. No rows and an answering server hides the card. No rows and a silent server
// shows the notice under a title without a count, since "0 requests" would claim something
// unknown. With rows, say 3, the title and badge say 3, and the notice is added if they came from
// the device.
void TeamMonitorScreen::showResets(const QList<QJsonObject> &resets, bool silent)
{
    AppState &state = appState();
    m_resetModel->setRows(resets);
    fitAllRows(m_resetList);
    m_resetCard->setTitle(resets.isEmpty() && silent
                              ? text(QStringLiteral("password_reset_requests"))
                              : trCount(state, QStringLiteral("password_reset_requests_count"), resets.size()));
    m_resetCard->setBadge(int(resets.size()));
    m_resetNotice->setText(text(QStringLiteral("password_reset_requests_not_read_server_silent")));
    m_resetNotice->setVisible(silent);
    m_resetList->setVisible(!resets.isEmpty());
    m_resetCard->setVisible(!resets.isEmpty() || silent);
    // The card is opened when it has something to tell; this method does not fold it again
    // otherwise, as it is hidden in that case.
    if (!resets.isEmpty() || silent)
        m_resetCard->setOpen(true);
}

// Follows the same two waits as showResetsWhenRead(), but a failure ends in a visible state with
// Retry instead of a hidden card.
QCoro::Task<void> TeamMonitorScreen::showApprovalsWhenRead(ScreenGuard::Ticket ticket,
                                                           std::shared_ptr<PendingRead<OfflineValue>> read)
{
    Clock &clock = appState().clock();
    if (!co_await awaitPendingRead(clock, read, kCardPatienceMs)) {
        if (!ticket)
            co_return;
        // No list, no failure and silent together mean "still waiting". showApprovals() turns that
        // into the silent-server text with Retry, and a late answer replaces it.
        showApprovals(std::nullopt, nullptr, true);
        co_await awaitPendingRead(clock, read, 0);
    }
    if (!ticket)
        co_return;
    if (read->failure()) {
        showApprovals(std::nullopt, read->failure(), false);
        co_return;
    }
    const OfflineValue &answer = *read->value();
    if (!answer.value) {
        // The server did not answer and the device keeps no list.
        showApprovals(std::nullopt, nullptr, true);
        co_return;
    }
    // A badly shaped list is kept as a failure rather than read as empty. Otherwise the card would
    // say that no approvals wait when that is not known.
    std::optional<QList<QJsonObject>> approvals;
    std::exception_ptr failure;
    try {
        approvals = rowsFrom(*answer.value);
    } catch (...) {
        failure = std::current_exception();
    }
    showApprovals(approvals, failure, answer.fromDevice);
}

// The arguments are judged in order: a failure or a missing list wins over everything else, and
// only then do the rows and the silent flag count. All callers pass at most one of list and
// failure.
void TeamMonitorScreen::showApprovals(const std::optional<QList<QJsonObject>> &approvals, std::exception_ptr failure,
                                      bool silent)
{
    AppState &state = appState();
    m_approvalsCard->show();
    m_approvalsNotice->setText(text(QStringLiteral("approval_requests_not_read_server_silent")));
    // The notice appears only above a list that is really shown. When there is none, the state
    // view below carries the same text, and showing both would say it twice.
    m_approvalsNotice->setVisible(silent && approvals && !failure);
    if (failure || !approvals) {
        // A failed read shows its failure with Retry; a silent server with
        // nothing kept says so, in the user's words, with Retry too.
        m_approvalModel->setRows({});
        // Rows, title, badge and tint are all reset, because an earlier load may have left a count
        // such as 4 that would now stand beside a failure message.
        m_approvalsCard->setTitle(text(QStringLiteral("review_changes_submitted_by_staff")));
        m_approvalsCard->setBadge(0);
        m_approvalsCard->setTint(theme::warning);
        m_approvalState->showFailure(failure ? actionErrorText(failure)
                                             : text(QStringLiteral("approval_requests_not_read_server_silent")));
        m_approvalsCard->setOpen(true);
        return;
    }
    m_approvalModel->setRows(*approvals);
    fitAllRows(m_approvalList);
    m_approvalsCard->setTitle(approvals->isEmpty()
                                  ? text(QStringLiteral("no_approvals_waiting"))
                                  : trCount(state, QStringLiteral("approval_requests_waiting"), approvals->size()));
    m_approvalsCard->setBadge(int(approvals->size()));
    // Green means the server said nothing is waiting. An empty list from the device keeps the
    // warning colour, because newer requests may exist that it does not hold.
    m_approvalsCard->setTint(approvals->isEmpty() && !silent ? theme::success : theme::warning);
    if (approvals->isEmpty())
        m_approvalState->showEmpty(text(QStringLiteral("no_approvals_waiting")));
    else
        m_approvalState->showContent();
    // For example, 2 rows open the card with badge 2, an empty list from the server folds it, and
    // an empty list from the device opens it so that the notice can be seen.
    m_approvalsCard->setOpen(!approvals->isEmpty() || silent);
}

QCoro::Task<void> TeamMonitorScreen::showRulesWhenRead(ScreenGuard::Ticket ticket,
                                                       std::shared_ptr<PendingRead<ApprovalRules>> read)
{
    Clock &clock = appState().clock();
    if (!co_await awaitPendingRead(clock, read, kCardPatienceMs)) {
        if (!ticket)
            co_return;
        // Not known but marked as from the device is the pair that showRules() reads as a silent
        // server. It also empties m_rules, so the editor stays shut until the late answer arrives.
        ApprovalRules unknown;
        unknown.known = false;
        unknown.fromDevice = true;
        showRules(unknown);
        co_await awaitPendingRead(clock, read, 0);
    }
    if (!ticket)
        co_return;
    if (read->failure()) {
        qCWarning(lcUi).noquote() << "approval rules not read:" << actionErrorText(read->failure());
        showRules(std::nullopt);
        co_return;
    }
    showRules(*read->value());
}

// Approval rules: the count of protected areas; "Loading rules…" and no
// editor after a failure; a silent server with nothing kept is said so.
void TeamMonitorScreen::showRules(const std::optional<ApprovalRules> &rules)
{
    const bool known = rules && rules->known;
    // Everything that edits rules depends on this field: the card's tap and editApprovalRules()
    // both stop when it is empty. Rules that are not known are dropped even when an object was
    // passed in.
    m_rules = known ? rules : std::nullopt;
    m_rulesCard->show();
    // Known rules show their number of keys, so 3 protected areas give the count text for 3 and an
    // empty list gives the one for 0, which differs from not knowing.
    if (known)
        m_rulesSubtitle->setText(trCount(appState(), QStringLiteral("protected_areas_count"), int(rules->keys.size())));
    else if (rules && rules->fromDevice)
        m_rulesSubtitle->setText(text(QStringLiteral("approval_rules_not_read_server_silent")));
    else
        m_rulesSubtitle->setText(text(QStringLiteral("loading_rules")));
}

// ---- Member cards

QMenu *TeamMonitorScreen::openMemberMenu(const QJsonObject &member, const QPoint &globalPos)
{
    if (memberIsOwner(member))
        return nullptr; // an owner's access is never edited here
    const bool active = memberIsActive(member);
    // The menu deletes itself on closing, so the returned pointer is good only while it is open.
    // Being a child of the page, it also goes with the page if that is destroyed first.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("teamMemberMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *invite = menu->addAction(materialIcon(QStringLiteral("qr_code_2"), theme::accent),
                                      buttonText(text(QStringLiteral("show_invitation_qr_code"))));
    invite->setObjectName(QStringLiteral("teamMemberInviteAction"));
    // For a disabled member the invitation and access actions stay visible but greyed out, which
    // leaves enabling the account as the one thing to do.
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
    // The member is captured by copy: the menu stays open while the page may reload, and the row
    // it came from can be replaced meanwhile.
    connect(invite, &QAction::triggered, this, [this, member] { runAction(this, createInvitationFor(member)); });
    connect(access, &QAction::triggered, this, [this, member] { runAction(this, editAccess(member)); });
    // The action asks for the opposite of the state the menu was opened with. If a reload changes
    // the member in between, the request still matches the label the user pressed.
    connect(status, &QAction::triggered, this,
            [this, member, active] { runAction(this, setMemberStatus(member, !active)); });
    // popup() returns at once and does not wait for a choice, so the actions must be connected
    // before it.
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<void> TeamMonitorScreen::setMemberStatus(QJsonObject member, bool active)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString name = jsonText(member, QStringLiteral("full_name"));
    // Only disabling asks first, since it takes access away; enabling goes straight to the write.
    if (!active) {
        ConfirmRequest ask;
        ask.title = text(QStringLiteral("disable_this_user"));
        ask.message = kivo::tr(state, QStringLiteral("team_user_will_lose_access"), {{QStringLiteral("name"), name}});
        ask.confirmLabel = text(QStringLiteral("disable_user"));
        ask.cancelLabel = text(QStringLiteral("cancel"));
        ask.destructive = true;
        const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
        // The ticket is tested along with the answer, because the dialog can stay open long enough
        // for the page to have gone.
        if (!ticket || !confirmed)
            co_return;
    }
    ConfirmedWrite write;
    write.method = QStringLiteral("PATCH");
    write.path = memberStatusPath(valueText(member.value(QStringLiteral("id"))));
    write.body = ApiBody(QJsonObject{{QStringLiteral("is_active"), active}});
    nameLostAnswer(write, QStringLiteral("lost_answer_user"));
    QCoro::Task<std::optional<QJsonObject>> writing =
        memberWrite(std::move(write), ticket, QStringLiteral("could_not_change_user_status"));
    // An empty result covers a page that is gone, a held change and a refusal. memberWrite() has
    // already told the user where there was something to tell, so nothing is added here.
    if (!co_await std::move(writing))
        co_return;
    reload();
    showSnackBar(this, kivo::tr(state, active ? QStringLiteral("team_user_enabled") : QStringLiteral("team_user_disabled"),
                                {{QStringLiteral("name"), name}}));
}

QCoro::Task<void> TeamMonitorScreen::editAccess(QJsonObject member)
{
    // The same rule as in openMemberMenu(), repeated so that it also holds for a caller that does
    // not come through the menu.
    if (memberIsOwner(member))
        co_return;
    // Claimed before the first wait, since the rules are read before any dialog is visible and a
    // second press could otherwise start another form in that gap. The claim is then moved into
    // openForm().
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    const TeamMemberForm::Start start = memberFormStart();
    // The rules are read anew instead of using m_rules, which may be empty or as old as the last
    // load.
    const ApprovalRules loaded = co_await loadApprovalRules(appState());
    if (!ticket)
        co_return;
    TeamMemberForm::Start read = start;
    read.rules = loaded;
    TeamMemberForm *form = TeamMemberForm::access(appState(), read, member, this);
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, form->build(), form->refusalText());
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The return value is not needed here, because nothing follows the message; addUser() uses it
    // to decide whether to go on to the invitation.
    if (outcome)
        tellMemberWrite(*outcome);
}

// Fills in what the page already knows. The rules are left for the caller, as both callers have to
// wait for a read to get them.
TeamMemberForm::Start TeamMonitorScreen::memberFormStart() const
{
    TeamMemberForm::Start start;
    start.businessType = m_businessType;
    start.viewerIsOwner = viewerIsOwner();
    return start;
}

// Returns true when the write met no setback, so the caller may go on. Refused rules are told
// separately and do not by themselves make it false, as the member's own change went through.
bool TeamMonitorScreen::tellMemberWrite(const WriteOutcome &outcome)
{
    // The access was saved but the rules were refused: said, never silent.
    const QString rulesRefused = approvalRulesRefusalText(appState(), outcome);
    if (!rulesRefused.isEmpty())
        showSnackBar(this, rulesRefused);
    return !showWriteSetback(this, outcome);
}

// ---- Invitations

QCoro::Task<void> TeamMonitorScreen::createInvitationFor(QJsonObject member)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    ConfirmedWrite write;
    // The method and body are left at the defaults of ConfirmedWrite; the member's id in the path
    // says whom the invitation is for.
    write.path = memberInvitationPath(valueText(member.value(QStringLiteral("id"))));
    QCoro::Task<std::optional<QJsonObject>> writing =
        memberWrite(std::move(write), ticket, QStringLiteral("could_not_create_the_qr_code"));
    const std::optional<QJsonObject> answer = co_await std::move(writing);
    // An empty object would still count as a success here; a missing one means memberWrite()
    // stopped the action.
    if (!answer)
        co_return;
    const QString contact = memberContactText(member);
    // A member without contact text gets a general label, so the QR page is not shown for a blank
    // recipient.
    const QString recipient = contact.isEmpty() ? text(QStringLiteral("team_member")) : contact;
    co_await showInvitation(*answer, recipient);
}

QCoro::Task<void> TeamMonitorScreen::showInvitation(QJsonObject answer, QString recipient)
{
    // Created without a parent and handed to pushShellSubScreen(), which puts it into the shell
    // under the title.
    auto *page = new InvitationQrPage(appState(), recipient, valueText(answer.value(QStringLiteral("invitation_qr"))));
    const QString title = text(QStringLiteral("invitation_qr_code"));
    co_await pushShellSubScreen(this, page, title);
}

QCoro::Task<void> TeamMonitorScreen::openCounterStations()
{
    ShellPageSpec spec;
    // The page is asked for by name through the registry, so this code needs no header of that
    // screen and an injected registry can supply another page for it.
    spec.page = QStringLiteral("ServiceCountersManageScreen");
    const QString title = text(QStringLiteral("counter_stations"));
    QWidget *child = m_pages->buildPage(appState(), std::move(spec), title);
    co_await pushShellSubScreen(this, child, title);
}

// ---- Adding a user

QCoro::Task<void> TeamMonitorScreen::addUser()
{
    // As in editAccess(), the claim comes before the first wait, so a second tap while the start
    // data is being read opens no second form.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    TeamMemberForm::Start start = memberFormStart();
    const NewMemberStart read = co_await loadNewMemberStart(state);
    if (!ticket)
        co_return;
    start.rules = read.rules;
    TeamMemberForm *form = TeamMemberForm::newMember(state, start, read, this);
    // Fetched before the form runs and shared, because it is read after the dialog has ended, when
    // the form widget may already be deleted.
    const std::shared_ptr<const TeamMemberSubmit> submitted = form->submitted();
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, form->build(), form->refusalText());
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // No outcome means the form ended without a write. A setback has been told by
    // tellMemberWrite() itself, so both cases stop quietly.
    if (!outcome || !tellMemberWrite(*outcome))
        co_return;
    const QJsonObject answer = outcome->answer();
    // Someone who already has an account needs no invitation. The server's own message is shown if
    // there is one, otherwise a text built from the name in the answer.
    if (submitted->existing) {
        const QString message = valueText(answer.value(QStringLiteral("message")));
        showSnackBar(this, !message.isEmpty() ? message
                                              : kivo::tr(state, QStringLiteral("team_added_to_business"),
                                                         {{QStringLiteral("name"),
                                                           valueText(answer.value(QStringLiteral("full_name")))}}));
        co_return;
    }
    // Without an answer body there is no invitation code to show, so the QR page is not opened on
    // an empty code.
    if (answer.isEmpty())
        co_return;
    // The invitation follows the page's refresh.
    co_await state.clock().sleep(250);
    // The quarter-second pause is another wait, so the ticket has to be tested again before a
    // sub-screen is pushed over the page.
    if (!ticket)
        co_return;
    co_await showInvitation(answer, submitted->recipient);
}

// ---- Approvals, rules and password resets

QMenu *TeamMonitorScreen::openApprovalMenu(const QJsonObject &request, const QPoint &globalPos)
{
    // Built like the member menu: it frees itself on closing and its actions hold their own copy
    // of the request, so a reload while it is open does no harm.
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

// Sends a member change and reduces its outcome to "answer" or "nothing further to do". The
// arguments are values because the coroutine may resume after the caller's temporaries are gone.
QCoro::Task<std::optional<QJsonObject>> TeamMonitorScreen::memberWrite(ConfirmedWrite write, ScreenGuard::Ticket ticket,
                                                                       QString fallbackKey)
{
    QCoro::Task<WriteOutcome> writing = appState().writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // The ticket comes first, so that no message is shown on a page that has gone. A held change
    // has no final answer yet; its notice replaces the success message, and the caller stops.
    if (!ticket || showHeldNotice(this, outcome))
        co_return std::nullopt;
    // The fallback text is chosen by the caller, so the same path can speak of a failed status
    // change or of a failed QR code.
    if (outcome.refused()) {
        showSnackBar(this, statusChangeFailureText(outcome.failure, text(fallbackKey)));
        co_return std::nullopt;
    }
    co_return outcome.answer();
}

// The counterpart of memberWrite() for approvals, rules and password resets, whose callers need to
// know only whether the change was taken. It also reloads the page after an uncertain refusal,
// which memberWrite() does not.
QCoro::Task<bool> TeamMonitorScreen::ownerChangeTaken(ConfirmedWrite write, ScreenGuard::Ticket ticket)
{
    AppState &state = appState();
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return false;
    if (outcome.refused()) {
        showSnackBar(this, writeRefusedText(this, outcome));
        // The server may have taken it: the page reads it again.
        if (outcome.mayHaveReachedServer)
            reload();
        co_return false;
    }
    // A held change shows its notice and counts as not taken, so callers do not announce a success
    // that has not happened yet.
    co_return !showHeldNotice(this, outcome);
}

QCoro::Task<void> TeamMonitorScreen::reviewRequest(QJsonObject request, QString decision)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QString id = valueText(request.value(QStringLiteral("id")));
    // One review of a request at a time (its button and its menu both
    // offer it): a second press while the first is on its way sends nothing.
    const ChangeClaim claim = claimChange(approvalReviewPath(id));
    if (!claim)
        co_return;
    QCoro::Task<bool> change = ownerChangeTaken(approvalReviewWrite(id, decision), ticket);
    const bool taken = co_await std::move(change);
    if (!taken)
        co_return;
    showSnackBar(this, text(decision == QLatin1String("approved") ? QStringLiteral("approved_and_applied_successfully")
                                                                   : QStringLiteral("request_rejected_no_records_changed")));
    // Without the flag the reload could draw the kept list again, with the request that was just
    // decided still in it.
    m_freshApprovals = true;
    reload();
}

QCoro::Task<void> TeamMonitorScreen::editApprovalRules()
{
    // Tested here as well as in the tap handler, because the action may start after a reload has
    // emptied m_rules, which is dereferenced below.
    if (!m_rules)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // The editor changes this list in place while the dialog is open, and it is read after the
    // dialog has closed. Shared ownership keeps it alive across that wait; m_rules itself is
    // untouched, so cancelling leaves nothing to undo.
    auto edited = std::make_shared<QStringList>(offeredApprovalRules(m_rules->keys, m_businessType));
    QWidget *content = makeApprovalRulesEditor(state, m_businessType, edited, layoutDirection());
    auto *dialog = new AppFormDialog(text(QStringLiteral("owner_approval_rules")), QStringLiteral("rule"), content, this);
    dialog->setObjectName(QStringLiteral("teamRulesDialog"));
    dialog->addCancelAction(text(QStringLiteral("cancel")));
    QPushButton *save = dialog->addConfirmAction(text(QStringLiteral("save_rules")));
    save->setObjectName(QStringLiteral("teamSaveRulesButton"));
    // Saving ends the dialog with true. Any answer that does not convert to true, such as an empty
    // one, ends the action without a write.
    connect(save, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    const QVariant answer = co_await dialog->run();
    if (!ticket || !answer.toBool())
        co_return;

    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kApprovalSettingsPath;
    // The body is built from the whole edited list, not from the differences to the list the
    // dialog opened with.
    write.body = ApiBody(approvalSettingsBody(*edited));
    QCoro::Task<bool> change = ownerChangeTaken(std::move(write), ticket);
    const bool taken = co_await std::move(change);
    if (!taken)
        co_return;
    // The card's count is not changed by hand; the reload reads the rules again and showRules()
    // sets both the count and m_rules.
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
        // value(0) gives an empty string if the list has no entry, so the check cannot run out of
        // range. It uses the same test as the one after the dialog.
        if (temporaryPasswordAccepted(values.value(0)))
            return std::nullopt;
        // The 0 is the index of the field the message belongs to, here the only one in the dialog.
        return FormRefusal{0, refusal};
    };
    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, ask);
    // The password is tested once more after the dialog, so the rule on its length does not rest
    // on the dialog alone. An empty answer means the form was left without confirming.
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
    // Reached only when the change was taken. The reload then reads the requests again, which
    // updates or hides the reset card.
    showSnackBar(this, text(QStringLiteral("temporary_password_saved_tell_the_user_privately")));
    reload();
}

} // namespace kivo
