/*
 * Holds the open business on screen: a spinner until a profile is loaded, then a frame with title
 * bar, navigation and one page at a time. Loads, timers and revision signals change the shell's
 * fields and then call rebuild(), which works out the menus, the selected position, the badges and
 * the page from them. Coroutines take a guard ticket before waiting and drop their result when it
 * no longer holds, so an answer for an earlier business is not shown. The page is replaced when
 * its index, label or key changes, so a handler that wants a new page changes one of these before
 * rebuild().
 */
#include "features/shell/AppShell.h"
#include "sync/OfflineKit.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/BusinessTypes.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Preferences.h"
#include "core/ShellMenus.h"
#include "core/TextLookup.h"
#include "features/shell/BusinessSwitcher.h"
#include "features/shell/ConnectionStatusLight.h"
#include "features/shell/ShellNavigation.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/ShellContext.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/BusinessDirectory.h"
#include "sync/BusinessProfileLoader.h"
#include "sync/OfflineAuthStore.h"
#include "sync/OfflineSyncCoordinator.h"
#include "sync/SupportUnreadCount.h"
#include "ui/Icons.h"
#include "ui/ApprovalAlerts.h"
#include "ui/ModuleTipBanner.h"
#include "ui/PageStack.h"
#include "ui/SnackBar.h"
#include "ui/ShellPage.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Five minutes. The timer with this period refreshes approval counts for an owner and support
// replies for everyone.
constexpr qint64 kCountsPeriodMs = 300 * 1000;
// Thirty seconds, which is about the longest a member waits, beyond the load itself, before
// changed permissions reach the menus.
constexpr qint64 kMenuAccessPeriodMs = 30 * 1000;
constexpr qint64 kProgressMs = 400;

// A missing role or one that is not a text gives nothing, which keeps it apart from an empty text
// until normalizeMemberRole() judges it.
std::optional<QString> roleOf(const QJsonObject &profile)
{
    const QJsonValue role = profile.value(QStringLiteral("role"));
    if (role.isString())
        return role.toString();
    return std::nullopt;
}

// As a set, the permissions lose their order and duplicates, so a server that lists the same ones
// differently does not look like a change of access.
QSet<QString> permissionSetOf(const QJsonObject &profile)
{
    QSet<QString> set;
    for (const QJsonValue &item : jsonList(profile, QStringLiteral("permissions")))
        set.insert(valueText(item));
    return set;
}


} // namespace

// The constructor falls back to these one by one for services the caller left empty, so a caller
// may replace a single one.
ShellServices ShellServices::defaults()
{
    ShellServices services;
    services.loadProfileFresh = loadBusinessProfileFresh;
    services.loadProfileSafe = loadBusinessProfileSafe;
    // The kivo:: is needed: inside this member function the plain name would find the member
    // loadBusinesses instead of the free function.
    services.loadBusinesses = [](AppState &state) { return kivo::loadBusinesses(state); };
    services.loadCachedSupportUnread = loadCachedSupportUnreadCount;
    services.refreshSupportUnread = [](AppState &state, bool force) { return refreshSupportUnreadCount(state, force); };
    services.runBackgroundSync = [](AppState &state) { return runBackgroundSyncWhenOnline(state); };
    return services;
}

// --- LazyTabBody ------------------------------------------------------------

LazyTabBody::LazyTabBody(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Keeps the present page, with whatever is entered on it, while index, label and key are all
// unchanged. Otherwise the old page goes and the builder makes a new one. A builder that returns
// null leaves the body empty, and the next call tries again even with the same arguments.
void LazyTabBody::show(int index, const QString &label, const QString &cacheKey,
                       const std::function<QWidget *(int)> &builder)
{
    if (m_page && index == m_index && label == m_label && cacheKey == m_key)
        return;
    if (m_page) {
        m_page->hide();
        m_page->setParent(nullptr);
        // Deleted later, not at once, because the change of menu may have been asked for by this
        // very page, whose handler could still be running.
        m_page->deleteLater();
        m_page = nullptr;
    }
    m_index = index;
    m_label = label;
    m_key = cacheKey;
    m_page = builder(index);
    if (m_page) {
        m_page->setParent(this);
        layout()->addWidget(m_page);
        m_page->show();
    }
}

// The cast gives null for an empty body and for a page that is not a ShellPage; in both cases
// nothing happens.
void LazyTabBody::reloadCurrentPage()
{
    if (auto *page = qobject_cast<ShellPage *>(m_page))
        page->reload();
}

// --- AppShell ---------------------------------------------------------------

AppShell::AppShell(AppState &state, ShellServices services, QWidget *parent)
    : QWidget(parent), m_state(state), m_services(std::move(services)), m_bootGuard(this, state)
{
    // Made before the frame and the connections below, which listen to its destinationRequest.
    m_context = new ShellContext(this);
    const ShellServices fallback = ShellServices::defaults();
    if (!m_services.loadProfileFresh)
        m_services.loadProfileFresh = fallback.loadProfileFresh;
    if (!m_services.loadProfileSafe)
        m_services.loadProfileSafe = fallback.loadProfileSafe;
    if (!m_services.loadBusinesses)
        m_services.loadBusinesses = fallback.loadBusinesses;
    if (!m_services.loadCachedSupportUnread)
        m_services.loadCachedSupportUnread = fallback.loadCachedSupportUnread;
    if (!m_services.refreshSupportUnread)
        m_services.refreshSupportUnread = fallback.refreshSupportUnread;
    if (!m_services.runBackgroundSync)
        m_services.runBackgroundSync = fallback.runBackgroundSync;
    if (!m_services.pages)
        m_services.pages = &PageRegistry::standard();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frameOrSpinner = new QStackedWidget;
    m_stack = new PageStack(m_frameOrSpinner, this);
    outer->addWidget(m_stack);

    // The widgets come before the connections and the boot, since the handlers and rebuild() use
    // them without null checks.
    buildSpinner();
    buildFrame();
    // Start.
    connect(&m_context->destinationRequest, &ProviderBase::changed, this, &AppShell::openRequestedDestination);
    connect(&m_state.businessProfileRevisionProvider, &ProviderBase::changed, this, &AppShell::onProfileRevision);
    connect(&m_state.approvalRevisionProvider, &ProviderBase::changed, this, &AppShell::onApprovalRevision);
    connect(&m_state.navMenuOrderRevisionProvider, &ProviderBase::changed, this, &AppShell::onMenuOrderRevision);
    connect(&m_state.supportUnreadCountProvider, &ProviderBase::changed, this, &AppShell::rebuild);
    // Local data changes reach the open page as a reload; what the user has
    // entered on it stays.
    connect(&m_state.syncRevisionProvider, &ProviderBase::changed, this, [this] { m_body->reloadCurrentPage(); });
    // Starting from the current revisions means that changes made before the shell opened do not
    // count as new.
    m_seenProfileRevision = m_state.businessProfileRevisionProvider.get();
    m_seenApprovalRevision = m_state.approvalRevisionProvider.get();

    // While the shell is open, work saved offline goes up by itself once the server answers.
    m_syncCoordinator = new OfflineSyncCoordinator(m_state, this);
    m_syncCoordinator->start();

    // A QCoro task runs at once up to its first suspension, so part of the boot happens inside
    // this constructor. What rebuild() touches has to exist by this line.
    background(bootShell(), "starting the shell");

    m_countsTimer = m_state.clock().createTimer(this);
    connect(m_countsTimer, &ClockTimer::timeout, this, [this] {
        // Approval counts are read for an owner alone; support replies are refreshed for any role,
        // here without the force that the boot uses.
        if (isOwner())
            background(refreshApprovalCounts(), "refreshing approval counts");
        background(m_services.refreshSupportUnread(m_state, false), "refreshing support replies");
    });
    m_countsTimer->start(kCountsPeriodMs);

    m_menuAccessTimer = m_state.clock().createTimer(this);
    connect(m_menuAccessTimer, &ClockTimer::timeout, this, [this] { background(refreshAssignedMenus(), "refreshing menu access"); });
    m_menuAccessTimer->start(kMenuAccessPeriodMs);

    m_progressTimer = m_state.clock().createTimer(this);
    // Single shot: onNavSelected() starts it anew for each tap, and the timeout folds the progress
    // line back to height 0.
    m_progressTimer->setSingleShot(true);
    connect(m_progressTimer, &ClockTimer::timeout, this, [this] {
        m_tapProgress = false;
        m_progressLine->setFixedHeight(0);
    });
}

// Loading: a spinner only.
void AppShell::buildSpinner()
{
    m_spinner = new QWidget;
    m_spinner->setObjectName(QStringLiteral("shellSpinner"));
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    auto *busy = new QProgressBar(m_spinner);
    // An equal minimum and maximum makes Qt show a moving busy bar instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(120, 4);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(busy, 0, Qt::AlignCenter);
    spinnerLayout->addStretch();
    m_frameOrSpinner->addWidget(m_spinner);
}

// The business frame: the app bar, the rail, the page and the bottom navigation.
void AppShell::buildFrame()
{
    // The business frame. Its parts look their texts up before the frame is
    // in the window, so the frame names the application state itself.
    m_frame = new QWidget;
    setAppStateContext(m_frame, &m_state);
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *appBar = new QWidget(m_frame);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(12, 6, 8, 6);
    m_title = new BusinessTitle(appBar);
    connect(m_title, &QAbstractButton::clicked, this, [this] {
        // Whether the title can be tapped is decided in updateTitle(), which runs with each
        // rebuild that has a profile.
        if (m_title->isTappable())
            runAction(this, openBusinessSwitcher());
    });
    barRow->addWidget(m_title, 1);
    auto *refresh = new QToolButton(appBar);
    refresh->setObjectName(QStringLiteral("shellRefresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(materialIcon(QStringLiteral("refresh"), colorScheme().onSurface, 24));
    // Qualified because QObject::tr would otherwise be found first in a widget's member function.
    refresh->setToolTip(kivo::tr(m_state, QStringLiteral("refresh")));
    connect(refresh, &QToolButton::clicked, this, [this] { runAction(this, refreshEverything()); });
    barRow->addWidget(refresh);
    m_light = new ConnectionStatusLight(m_state, appBar);
    barRow->addWidget(m_light);
    column->addWidget(appBar);

    m_guide = new BusinessSwitchGuide(m_state.clock(), m_frame);
    column->addWidget(m_guide);

    m_progressLine = new QFrame(m_frame);
    // The line stays in the layout and is shown or hidden by its height alone: 3 after a tap, 0
    // otherwise.
    m_progressLine->setFixedHeight(0);
    m_progressLine->setStyleSheet(QStringLiteral("background: %1;").arg(colorScheme().primary.name()));
    column->addWidget(m_progressLine);
    // Under the bars: the rail (wide windows) beside the tip and the page.
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    // The rail and the bottom bar both exist for the whole life of the frame and report to the
    // same handler. rebuild() fills both alike, so placeNavigation() can swap them at any time
    // without losing the selection.
    m_rail = new BusinessNavigationRail(m_frame);
    connect(m_rail, &BusinessNavigationRail::menuSelected, this, &AppShell::onNavSelected);
    middle->addWidget(m_rail);
    auto *pageColumn = new QVBoxLayout;
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    m_tip = new ModuleTipBanner(QString(), m_frame);
    pageColumn->addWidget(m_tip);
    m_body = new LazyTabBody(m_frame);
    pageColumn->addWidget(m_body, 1);
    middle->addLayout(pageColumn, 1);
    column->addLayout(middle, 1);
    m_nav = new ScrollableBusinessNavigation(m_state.clock(), m_frame);
    connect(m_nav, &ScrollableBusinessNavigation::menuSelected, this, &AppShell::onNavSelected);
    column->addWidget(m_nav);
    placeNavigation();
    m_frameOrSpinner->addWidget(m_frame);
    // The spinner stays in front until rebuild() finds a profile.
    m_frameOrSpinner->setCurrentWidget(m_spinner);
}

AppShell::~AppShell()
{
    // Done here while the shell's members still exist; QObject deletes child objects later, after
    // those members are gone.
    m_syncCoordinator->dispose();
}

void AppShell::background(QCoro::Task<void> task, const char *what)
{
    runInBackground(this, std::move(task), what);
}

// Begins a new boot: the raised number changes pageKey(), so the page is built anew, and renewing
// the guard makes tickets of the earlier boot invalid. The label chosen before is forgotten, as it
// belonged to that boot.
ScreenGuard::Ticket AppShell::newGeneration()
{
    ++m_bootGeneration;
    m_chosenLabel.clear();
    return m_bootGuard.renew();
}

QString AppShell::sessionBusinessId() const
{
    return sessionBusinessIdOf(m_state);
}

// m_role is filled by rebuild(), so before the first profile this is false and owner-only reads
// are not made.
bool AppShell::isOwner() const
{
    return !m_role.isEmpty() && isOwnerRole(m_role);
}

// Names everything besides index and label that calls for a new page. Business 42 of type bar in
// boot 1 after two menu reloads gives "42:bar:1:2"; raising m_navReloadCounter makes it
// "42:bar:1:3", and LazyTabBody::show() then replaces the page.
QString AppShell::pageKey() const
{
    const QString type = m_activeProfile ? valueText(m_activeProfile->value(QStringLiteral("business_type"))) : QString();
    return sessionBusinessId() + QLatin1Char(':') + type + QLatin1Char(':') + QString::number(m_bootGeneration)
        + QLatin1Char(':') + QString::number(m_navReloadCounter);
}

QWidget *AppShell::currentPage() const
{
    return m_body->currentPage();
}

QString AppShell::titleText() const
{
    return m_title->name();
}

QString AppShell::menuTitleText() const
{
    return m_title->menuName();
}

// The profile is stored as it came; rebuild() normalizes its own copy each time.
void AppShell::setActiveProfile(const QJsonObject &profile)
{
    m_activeProfile = profile;
    rebuild();
}

// Shows something early and corrects it afterwards: the cached support count, then the profile
// from the safe loader, then the saved menu order, and last the fresh profile and the business
// list. The ticket is checked after the waits before anything more is changed.
QCoro::Task<void> AppShell::bootShell()
{
    const ScreenGuard::Ticket ticket = newGeneration();
    const QString b = ticket.businessId();

    m_state.supportUnreadCountProvider.set(m_services.loadCachedSupportUnread(m_state));
    background(m_services.refreshSupportUnread(m_state, true), "refreshing support replies");

    const QJsonObject profile = co_await m_services.loadProfileSafe(m_state);
    // A profile with another id than the business being booted is not shown; on a first boot the
    // spinner then stays.
    if (!ticket || valueText(profile.value(QStringLiteral("id"))) != b)
        co_return;
    setActiveProfile(profile);

    co_await loadNavMenuOrder(b);
    if (!ticket)
        co_return;

    // Started after the menu order is applied, because applying it clears m_chosenLabel. A menu
    // tapped while the fresh profile loads is therefore still remembered when it arrives.
    background(loadFreshAfterBoot(ticket), "loading the business profile");
    co_await reloadBusinessRows();
}

QCoro::Task<void> AppShell::loadFreshAfterBoot(ScreenGuard::Ticket ticket)
{
    const QJsonObject fresh = co_await m_services.loadProfileFresh(m_state);
    if (!ticket)
        co_return;
    // The start menu is chosen again, as the fresh profile may offer other menus. If the user has
    // picked one meanwhile, m_keepLabel brings rebuild() back to it, provided it is still offered.
    m_selectedIndex = 0;
    m_firstTabApplied = false;
    m_keepLabel = m_chosenLabel;
    setActiveProfile(fresh);
}

// Replaces the profile without starting a new boot, so the page key changes only if the business
// type does. An answer is dropped when the revision has moved on: a load begun for revision 5 that
// returns at revision 6 is left to the load for 6.
QCoro::Task<void> AppShell::reloadActiveProfile(int expectedRevision)
{
    const ScreenGuard::Ticket ticket = m_bootGuard.ticket();
    const QString b = ticket.businessId();
    if (b.isEmpty())
        co_return;
    const QJsonObject fresh = co_await m_services.loadProfileFresh(m_state);
    if (!ticket || m_state.businessProfileRevisionProvider.get() != expectedRevision
        || valueText(fresh.value(QStringLiteral("id"))).trimmed() != b)
        co_return;
    setActiveProfile(fresh);
}

// Run by the 30-second timer so that a member's changed role or permissions take effect while the
// shell is open. Owners, and a shell that has no role or business yet, are skipped before any
// request is made.
QCoro::Task<void> AppShell::refreshAssignedMenus()
{
    const ScreenGuard::Ticket ticket = m_bootGuard.ticket();
    if (m_role.isEmpty() || isOwner() || ticket.businessId().isEmpty())
        co_return;
    const QJsonObject old = normalizeBusinessProfile(m_activeProfile.value_or(QJsonObject()));
    const QJsonObject fresh = co_await m_services.loadProfileFresh(m_state);
    if (!ticket)
        co_return;

    const QSet<QString> oldPermissions = permissionSetOf(old);
    const QSet<QString> newPermissions = permissionSetOf(fresh);
    const bool sameRole = old.value(QStringLiteral("role")) == fresh.value(QStringLiteral("role"));
    // Equal size together with containment means equal sets. Containment alone would miss a
    // permission that was taken away.
    const bool samePermissions = oldPermissions.size() == newPermissions.size() && oldPermissions.contains(newPermissions);
    if (sameRole && samePermissions)
        co_return;

    m_selectedIndex = 0;
    m_firstTabApplied = false;
    m_chosenLabel.clear();
    // Forces a new page even when the first menu keeps its index and label, since the page on show
    // was built under the old access.
    ++m_navReloadCounter;
    setActiveProfile(fresh);
    if (SnackBarHost *host = SnackBarHost::of(this))
        host->showText(trContext(this, QStringLiteral("your_menu_access_has_been_updated")), 4000);
}

// Counts waiting approvals for the badges. Unless forced, approvalCountsDue() decides from the
// last successful read, the business and the time whether to ask at all.
QCoro::Task<void> AppShell::refreshApprovalCounts(bool force)
{
    const ScreenGuard::Ticket ticket = m_bootGuard.ticket();
    const QString businessId = ticket.businessId();
    if (!approvalCountsDue(force, m_lastCountsRead, businessId, m_state.clock().now()))
        co_return;

    if (!isOwner()) {
        // Counts may be left over from a time when the role was owner; they are cleared so that
        // their badges go away.
        if (!m_approvalCounts.isEmpty()) {
            m_approvalCounts.clear();
            m_countsLoaded = true;
            rebuild();
        }
        co_return;
    }

    // Reads are not single-flight (a review asks again at once): only the
    // newest one's answer is shown, never an older one that answers later.
    const ScreenGuard::Ticket newest = m_countsGuard.renew();
    QHash<QString, int> counts;
    bool ok = true;
    try {
        const ApiResponse response = co_await m_state.api().get(kApprovalsPath);
        // An answer that is not a list, or a list with an item that is not an object, counts as
        // failed as a whole. The partial counts gathered so far are then not shown.
        if (!response.data.isArray()) {
            ok = false;
        } else {
            for (const QJsonValue &item : response.data.toArray()) {
                if (!item.isObject()) {
                    ok = false;
                    break;
                }
                const QJsonValue type = item.toObject().value(QStringLiteral("action_type"));
                const QString text = type.isString() ? type.toString()
                    : (type.isNull() || type.isUndefined()) ? QStringLiteral("null")
                                                            : valueText(type);
                // Grouped by the part before the first dot: "sales.void", "sales.refund" and
                // "stock.adjust" give sales 2 and stock 1. A text without a dot counts under
                // itself, and a missing or null type under "null".
                counts[text.section(QLatin1Char('.'), 0, 0)] += 1;
            }
        }
    } catch (...) {
        // The counts shown stay as they were; the next refresh asks again.
        qCDebug(lcUi, "approval counts not refreshed: %s", qPrintable(actionErrorText(std::current_exception())));
        ok = false;
    }
    if (!ticket || !newest)
        co_return;
    // Set after a failure too. Otherwise the rebuild() below would schedule another read at once,
    // and an unreachable server would be asked in a loop. m_lastCountsRead moves on success alone.
    m_countsLoaded = true;
    if (ok) {
        m_approvalCounts = counts;
        m_lastCountsRead = ApprovalCountsRead{businessId, m_state.clock().now()};
    }
    rebuild();
}

// Reads the saved order, hidden labels and display names, and applies them only if they differ
// from those in use or m_menuOrderRead was reset. Applying them returns to the start menu and
// builds a new page.
QCoro::Task<void> AppShell::loadNavMenuOrder(std::optional<QString> expectedBusinessId)
{
    const QString businessId = expectedBusinessId.value_or(sessionBusinessId());
    UserPrefs &prefs = m_state.userPrefs();
    const std::optional<QStringList> order = prefs.navMenuOrder(businessId);
    const QSet<QString> hidden = prefs.navMenuHidden(businessId);
    const MenuAliases aliases = prefs.navMenuAliases(businessId);
    // The expected business may have been left since the caller noted it; its order must not be
    // applied to another one.
    if (sessionBusinessId() != businessId)
        co_return;
    // A re-read that finds the same order (the boot's own read, a refresh
    // after a sync) leaves the person on the menu they are on.
    if (m_menuOrderRead && order == m_savedOrder && hidden == m_savedHidden && aliases == m_aliases)
        co_return;
    m_menuOrderRead = true;
    m_savedOrder = order;
    m_savedHidden = hidden;
    m_aliases = aliases;
    ++m_navReloadCounter;
    // Back to the first menu, which for a cashier is the sales menu again.
    m_selectedIndex = 0;
    m_firstTabApplied = false;
    m_chosenLabel.clear();
    rebuild();
    co_return;
}

QCoro::Task<void> AppShell::refreshEverything()
{
    const ScreenGuard::Ticket ticket = m_bootGuard.ticket();
    // The user's own action: an unreachable server is tried again soon.
    Q_EMIT m_state.sync().userAskedToPush();
    // Waiting work is sent first, so that the counts and the profile read afterwards can reflect
    // it.
    co_await m_services.runBackgroundSync(m_state);
    if (!ticket)
        co_return;
    co_await refreshApprovalCounts(true);
    if (!ticket)
        co_return;
    background(reloadActiveProfile(m_state.businessProfileRevisionProvider.get()), "reloading the business profile");
    background(loadNavMenuOrder(), "loading the menu order");
    // Reloads the page in place. If the background loads above change the page key, rebuild()
    // replaces the page instead.
    m_body->reloadCurrentPage();
}

// Rebuilds at once from the profile in hand, keeping the chosen menu, then fetches the new one.
// The revision is handed to reloadActiveProfile() so that a later change makes this load's answer
// void.
void AppShell::onProfileRevision()
{
    const int revision = m_state.businessProfileRevisionProvider.get();
    if (revision == m_seenProfileRevision)
        return;
    m_seenProfileRevision = revision;
    m_selectedIndex = 0;
    m_keepLabel = m_chosenLabel;
    rebuild();
    // Deferred so that the loads start after the signal's other listeners have run.
    deferCall(this, [this, revision] {
        background(reloadActiveProfile(revision), "reloading the business profile");
        // The title names the business from the list: a rename shows there too.
        background(reloadBusinessRows(), "reloading the business list");
    });
}

void AppShell::onApprovalRevision()
{
    const int revision = m_state.approvalRevisionProvider.get();
    if (revision == m_seenApprovalRevision)
        return;
    m_seenApprovalRevision = revision;
    deferCall(this, [this] { background(refreshApprovalCounts(true), "refreshing approval counts"); });
}

// rebuild() compares the revision itself and queues the new read, so nothing more is needed here.
void AppShell::onMenuOrderRevision()
{
    rebuild();
}

// Opens a menu that a page asked for by label. A label that is not among the visible menus is
// dropped without a change of page.
void AppShell::openRequestedDestination()
{
    const std::optional<QString> request = m_context->destinationRequest.get();
    if (!request)
        return;
    const auto found = m_labelIndex.constFind(*request);
    const bool known = found != m_labelIndex.constEnd();
    const int index = known ? *found : -1;
    // Cleared before acting, so the same label can be asked for again later. The change signal
    // this causes comes back here and ends at the empty request. The index was copied beforehand
    // because listeners run during the set.
    m_context->destinationRequest.set(std::nullopt);
    if (!known)
        return;
    // A label still waiting to be resumed would overrule the requested index in rebuild().
    m_resumeLabel.clear();
    m_selectedIndex = index;
    m_chosenLabel = *request;
    rebuild();
    deferCall(this, [this] { background(refreshApprovalCounts(true), "refreshing approval counts"); });
}

QString AppShell::selectedMenuLabel() const
{
    // The cast turns a negative index into a very large number, so one comparison covers both ends
    // of the range.
    const auto at = static_cast<std::size_t>(m_selectedIndex);
    return at < m_visible.size() ? m_visible[at].label : QString();
}

// May be called before the profile is loaded. The label is kept, and each rebuild() returns to it
// while it is offered, until the user picks a menu or a requested destination opens.
void AppShell::resumeMenu(const QString &label)
{
    m_resumeLabel = label;
    if (m_activeProfile && m_labelIndex.contains(label))
        rebuild();
}

void AppShell::onNavSelected(int index)
{
    m_guide->userMoved();
    m_resumeLabel.clear();
    // Stopped first, so the timeout of an earlier tap cannot fold the line while this one is
    // handled. It starts again after rebuild(), so the 400 ms count from when the page is built.
    m_progressTimer->stop();
    m_selectedIndex = index;
    if (index >= 0 && index < static_cast<int>(m_visible.size()))
        m_chosenLabel = m_visible[static_cast<std::size_t>(index)].label;
    m_tapProgress = true;
    m_progressLine->setFixedHeight(3);
    rebuild();
    m_progressTimer->start(kProgressMs);
}

// The one place where state becomes what is seen. It may run often: an unchanged index, label and
// key leave the page alone, and the follow-up reads are deferred because they call rebuild()
// themselves.
void AppShell::rebuild()
{
    if (!m_activeProfile) {
        m_frameOrSpinner->setCurrentWidget(m_spinner);
        return;
    }
    m_frameOrSpinner->setCurrentWidget(m_frame);

    const int orderRevision = m_state.navMenuOrderRevisionProvider.get();
    if (orderRevision != m_seenMenuOrderRevision) {
        // Noted before the read is queued, so the rebuild() that the read causes does not queue
        // another.
        m_seenMenuOrderRevision = orderRevision;
        m_menuOrderRead = false; // the menus were changed: the next read applies
        deferCall(this, [this] { background(loadNavMenuOrder(), "loading the menu order"); });
    }

    const QJsonObject profile = normalizeBusinessProfile(*m_activeProfile);
    m_role = normalizeMemberRole(roleOf(profile));
    // However many rebuilds happen before the first counts arrive, one read at a time is waiting
    // to start.
    if (!m_countsLoaded && !m_countsScheduled) {
        m_countsScheduled = true;
        deferCall(this, [this] {
            m_countsScheduled = false;
            background(refreshApprovalCounts(), "refreshing approval counts");
        });
    }

    m_businessType = valueText(profile.value(QStringLiteral("business_type")));
    m_flags = businessNavFlagsForProfile(profile);
    m_visible = visibleBusinessMenus(profile, m_savedOrder, m_savedHidden);
    m_labelIndex = menuLabelIndex(m_visible);
    m_context->menuLabels.set(menuLabelsOf(m_visible));
    const MenuAccess access = menuAccessFromProfile(profile);
    m_selectedIndex = selectMenuIndex(m_selectedIndex, m_firstTabApplied, m_visible, access);
    // Later choices win: with 0 from selectMenuIndex(), a resumed label at 3 and a kept label at
    // 5, the result is 5. Labels are used because a menu's position can shift between profiles.
    // The kept label serves one rebuild, the resumed one stays.
    if (const auto resumed = m_labelIndex.constFind(m_resumeLabel); resumed != m_labelIndex.constEnd())
        m_selectedIndex = *resumed;
    if (const auto kept = m_labelIndex.constFind(m_keepLabel); kept != m_labelIndex.constEnd())
        m_selectedIndex = *kept;
    m_keepLabel.clear();

    const TextLookupFn lookup = [this](const QString &key) { return kivo::tr(m_state, key); };
    // Both lists run parallel to m_visible, so one index fits all three. Badges are looked up by
    // the original label, so a display name given by the user does not affect them.
    std::vector<NavMenu> menus;
    std::vector<int> badges;
    for (const NavDestination &d : m_visible) {
        // More (language, sign-out) stays in view in the rail however many menus there are.
        menus.push_back({displayMenuLabel(m_aliases, lookup, d.label), d.icon, d.label == QLatin1String("More")});
        badges.push_back(navBadgeCountFor(d.label, m_approvalCounts, m_state.supportUnreadCountProvider.get()));
    }
    const bool any = !m_visible.empty();
    const QString label = any ? m_visible[m_selectedIndex].label : QString();

    // Set before updateTitle(), which reads it.
    m_menuDisplayName = any ? menus[m_selectedIndex].name : QString();
    updateTitle();
    m_nav->setMenus(menus);
    m_nav->setBadgeCounts(badges);
    m_nav->setSelectedIndex(m_selectedIndex);
    m_rail->setMenus(menus);
    m_rail->setBadgeCounts(badges);
    m_rail->setSelectedIndex(m_selectedIndex);
    m_tip->setBusinessType(m_businessType);
    m_tip->setLabel(label);

    // The builder works from copies, so it does not depend on members that another rebuild() may
    // replace.
    const QString type = m_businessType;
    const BusinessNavFlags flags = m_flags;
    const std::vector<NavDestination> visible = m_visible;
    AppState &state = m_state;
    const PageRegistry *pages = m_services.pages;
    ShellContext *context = m_context;
    // A page may keep this function longer than the shell lives; the ticket is checked before the
    // context is touched. The request goes through destinationRequest, so it passes the same label
    // check as any other.
    const auto openMenu = [context, shellAlive = m_lifeGuard.ticket()](const QString &menu) {
        if (shellAlive)
            context->destinationRequest.set(menu);
    };
    m_body->show(m_selectedIndex, label, pageKey(), [&state, pages, type, flags, visible, openMenu](int index) -> QWidget * {
        if (index < 0 || index >= static_cast<int>(visible.size()))
            return nullptr;
        return pages->build(state, visible[index].label, type, flags, openMenu);
    });
}

// A window of 1280 by 800 gets the rail, one of 800 by 1280 the bottom bar; a square one counts as
// tall. Run once while the frame is built and again at each resize.
void AppShell::placeNavigation()
{
    // A window wider than tall (a laptop, a desktop) gets the rail and gives
    // the page the whole height; a tall one keeps the bar along the bottom.
    const bool wide = width() > height();
    m_rail->setVisible(wide);
    m_nav->setVisible(!wide);
}

void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNavigation();
}

// Name and icon come from the business list, not from the profile, so they follow when the list is
// reloaded. Without a row for the session's business the type is empty, and businessIcon() gets
// that.
void AppShell::updateTitle()
{
    const QString b = sessionBusinessId();
    const std::optional<QJsonObject> current = currentBusinessRow(m_businessRows, b);
    const QString type = current ? valueText(current->value(QStringLiteral("business_type"))) : QString();
    const bool canSwitch = businessSwitcherAvailable(m_businessRows, b);
    m_title->setBusiness(businessTitleName(m_businessRows, b), businessIcon(type), m_menuDisplayName, canSwitch);
    // Only a user who can open the switcher is told to tap the name.
    m_guide->setSwitchAvailable(canSwitch);
}

} // namespace kivo
