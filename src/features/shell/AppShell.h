#pragma once

#include "core/BusinessMenus.h"
#include "core/ShellMenus.h"
#include "core/UserPrefs.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QFrame;
class QStackedWidget;

namespace kivo {

class AppState;
class BusinessSwitchGuide;
class BusinessTitle;
class ClockTimer;
class ConnectionStatusLight;
class ModuleTipBanner;
class OfflineSyncCoordinator;
class PageRegistry;
class PageStack;
class ShellContext;
class ScrollableBusinessNavigation;
class BusinessNavigationRail;

// What the shell asks of the rest of the application. The defaults talk to
// the server through the shared HTTP client; tests replace single entries.
struct ShellServices {
    // The profile of the session's business, fresh from the server.
    std::function<QCoro::Task<QJsonObject>(AppState &)> loadProfileFresh;
    // The profile from wherever it can be had at once (never fails for lack
    // of a connection).
    std::function<QCoro::Task<QJsonObject>(AppState &)> loadProfileSafe;
    // The user's businesses, with those created offline on this device.
    std::function<QCoro::Task<QList<QJsonObject>>(AppState &)> loadBusinesses;
    // The remembered count of unread support replies, and its refresh.
    std::function<int(AppState &)> loadCachedSupportUnread;
    std::function<QCoro::Task<void>(AppState &, bool force)> refreshSupportUnread;
    // Pushes and pulls pending work when the device is online.
    std::function<QCoro::Task<void>(AppState &)> runBackgroundSync;
    // The pages of the menus; unset means every page the application has.
    const PageRegistry *pages = nullptr;

    static ShellServices defaults();
};

// The page area: shows only the page of the selected menu. A page is kept
// while the same menu stays selected under the same key; another menu, a
// new label at the index or a new key builds the page anew.
class LazyTabBody : public QWidget {
    Q_OBJECT
public:
    explicit LazyTabBody(QWidget *parent = nullptr);

    void show(int index, const QString &label, const QString &cacheKey, const std::function<QWidget *(int)> &builder);
    QWidget *currentPage() const { return m_page; }
    // Asks the shown page to load its data again (pages built on the page base).
    void reloadCurrentPage();

private:
    QWidget *m_page = nullptr;
    int m_index = -1;
    QString m_label;
    QString m_key;
};

// The signed-in frame of one business: the bar with the business and the
// selected menu, the connection light and refresh, the page of the selected
// menu and the bottom bar. It loads the business profile, keeps the menus and
// approval badges current on timers, and drops answers that arrive for an
// earlier start or another business.
class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(AppState &state, ShellServices services = ShellServices::defaults(), QWidget *parent = nullptr);
    ~AppShell() override;

    // State, readable for the screens around it.
    const std::optional<QJsonObject> &activeProfile() const { return m_activeProfile; }
    int selectedIndex() const { return m_selectedIndex; }
    QString role() const { return m_role; }
    const QHash<QString, int> &approvalCounts() const { return m_approvalCounts; }
    bool countsLoaded() const { return m_countsLoaded; }
    int bootGeneration() const { return m_bootGeneration; }
    int navigationReloadCounter() const { return m_navReloadCounter; }
    const std::vector<NavDestination> &visibleMenus() const { return m_visible; }
    const QList<QJsonObject> &businessRows() const { return m_businessRows; }
    bool tapProgress() const { return m_tapProgress; }
    // The key that, when it changes, builds the page area anew.
    QString pageKey() const;
    QWidget *currentPage() const;
    PageStack *pageStack() const { return m_stack; }
    // The bottom bar (windows taller than wide) and the rail (wider than tall);
    // both hold the same menus, one of them is shown.
    ScrollableBusinessNavigation *navigation() const { return m_nav; }
    BusinessNavigationRail *rail() const { return m_rail; }
    ConnectionStatusLight *connectionLight() const { return m_light; }
    BusinessTitle *businessTitle() const { return m_title; }
    BusinessSwitchGuide *switchGuide() const { return m_guide; }
    // What the shell shares with the pages inside it.
    ShellContext *context() const { return m_context; }
    // The business name and the selected menu's name shown in the title.
    QString titleText() const;
    QString menuTitleText() const;

    // The canonical label of the menu shown now (empty before the menus are known).
    QString selectedMenuLabel() const;
    // Shows the menu of a canonical label as soon as the business has it, and
    // keeps to it through the boot's refreshes until the user picks a menu or
    // another business (a shell built anew after a language change resumes
    // where the user was).
    void resumeMenu(const QString &label);

    QCoro::Task<void> refreshApprovalCounts(bool force = false);
    QCoro::Task<void> refreshAssignedMenus();
    QCoro::Task<void> refreshEverything();
    void onNavSelected(int index);

    // Opens the business switcher (what a tap on the title does when the
    // user has several businesses or owns this one).
    QCoro::Task<void> openBusinessSwitcher();
    // Makes the row's business the active one: session, currency, profile,
    // menus and counts. Never fails; a failure ends the switch silently.
    QCoro::Task<void> switchBusiness(QJsonObject row);
    // Asks for a new business and creates it on the server (then switches to
    // it), or, when the server cannot be reached, keeps it for the sync push.
    QCoro::Task<void> createBusiness();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Loading: a spinner only.
    void buildSpinner();
    // The business frame: the app bar, the rail, the page and the bottom navigation.
    void buildFrame();
    void placeNavigation();
    QCoro::Task<void> bootShell();
    QCoro::Task<void> loadFreshAfterBoot(ScreenGuard::Ticket ticket);
    QCoro::Task<ScreenGuard::Ticket> switchBusinessSteps(QJsonObject row);
    QCoro::Task<void> readCurrencyAfterSwitch(QString businessId, ScreenGuard::Ticket ticket);
    QCoro::Task<void> loadFreshAfterSwitch(ScreenGuard::Ticket ticket);
    QCoro::Task<void> createBusinessSteps();
    QCoro::Task<void> reloadBusinessRows();
    void updateTitle();
    QCoro::Task<void> reloadActiveProfile(int expectedRevision);
    QCoro::Task<void> loadNavMenuOrder(std::optional<QString> expectedBusinessId = std::nullopt);
    void openRequestedDestination();
    void onProfileRevision();
    void onApprovalRevision();
    void onMenuOrderRevision();
    void setActiveProfile(const QJsonObject &profile);
    void rebuild();
    // Starts shell work the user did not ask for; a failure is logged.
    void background(QCoro::Task<void> task, const char *what);
    // A new boot generation: answers of the earlier one are dropped.
    ScreenGuard::Ticket newGeneration();
    QString sessionBusinessId() const;
    bool isOwner() const;

    AppState &m_state;
    ShellServices m_services;

    int m_selectedIndex = 0;
    std::optional<QJsonObject> m_activeProfile;
    QList<QJsonObject> m_businessRows;
    int m_seenProfileRevision = 0;
    int m_seenApprovalRevision = 0;
    QHash<QString, int> m_approvalCounts;
    bool m_countsLoaded = false;
    QString m_role;
    ClockTimer *m_countsTimer = nullptr;
    ClockTimer *m_menuAccessTimer = nullptr;
    QHash<QString, int> m_labelIndex;
    bool m_firstTabApplied = false;
    QString m_resumeLabel;
    // The menu the person opened since this business was opened, and the one
    // the next rebuild keeps when its menus still hold it: a profile that
    // answers late (a slow server after a switch) never takes them off it.
    QString m_chosenLabel;
    QString m_keepLabel;
    bool m_tapProgress = false;
    ClockTimer *m_progressTimer = nullptr;
    std::optional<ApprovalCountsRead> m_lastCountsRead;
    std::optional<QStringList> m_savedOrder;
    QSet<QString> m_savedHidden;
    bool m_menuOrderRead = false; // the saved order of this business was read once
    MenuAliases m_aliases;
    int m_seenMenuOrderRevision = -1;
    int m_navReloadCounter = 0;
    int m_bootGeneration = 0;
    // Tickets of the current boot generation (renewed with it); they also go
    // invalid when the session's business changes.
    ScreenGuard m_bootGuard;
    // Never renewed: its tickets tell whether the shell (and so its context) exists.
    ScreenGuard m_lifeGuard{this};
    // Renewed by each read of the approval counts: the newest read's answer wins.
    ScreenGuard m_countsGuard{this};
    bool m_countsScheduled = false;
    bool m_rebuildScheduled = false;

    std::vector<NavDestination> m_visible;
    BusinessNavFlags m_flags;
    QString m_businessType;

    PageStack *m_stack = nullptr;
    QStackedWidget *m_frameOrSpinner = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_frame = nullptr;
    BusinessTitle *m_title = nullptr;
    BusinessSwitchGuide *m_guide = nullptr;
    QString m_menuDisplayName;
    ConnectionStatusLight *m_light = nullptr;
    QFrame *m_progressLine = nullptr;
    ModuleTipBanner *m_tip = nullptr;
    LazyTabBody *m_body = nullptr;
    ScrollableBusinessNavigation *m_nav = nullptr;
    BusinessNavigationRail *m_rail = nullptr;
    OfflineSyncCoordinator *m_syncCoordinator = nullptr;
    ShellContext *m_context = nullptr;
};

} // namespace kivo
