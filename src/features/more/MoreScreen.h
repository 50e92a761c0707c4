#pragma once

#include "core/PackageInfo.h"
#include "net/WindowsUpdaterIo.h"
#include "features/more/MoreRules.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kivo {

class AppFormDialog;

// What the More tab uses of the platform; tests replace single entries.
struct MoreServices {
    // Version and build of the running program (empty version: unreadable).
    std::function<PackageInfo(AppState &)> packageInfo;
    // The operating system named in bug reports.
    std::function<QString()> platformName;
    // Folders, signature check and process start of the installer download.
    std::function<InstallerIo()> installerIo;
    // Forgets the offline sign-in of this device.
    std::function<QCoro::Task<void>(AppState &)> clearOfflineSignIn;

    static MoreServices defaults();
};

// Opens the support inbox as a shell sub-page over the context and, once it
// is closed, brings the unread count up to date (the home dashboard uses it too).
QCoro::Task<void> openSupportMessages(QWidget *context, AppState &state);

// The account tab: the tiles the person's role gives (team, password,
// language, support with its unread badge, bug report, help guide), the
// update check, forgetting this device and signing out. While the business
// profile loads only a spinner and "Sign out" show.
class MoreScreen : public ShellPage {
    Q_OBJECT
public:
    explicit MoreScreen(AppState &state, MoreServices services = MoreServices::defaults(), QWidget *parent = nullptr);

    // The tiles shown now, in order.
    std::vector<MoreTile> shownTiles() const { return m_tiles; }
    // The unread badge's text ("" while hidden).
    QString supportBadgeLabel() const;

    // The actions of the tiles.
    QCoro::Task<void> manageTeam();
    QCoro::Task<void> addMember();
    QCoro::Task<void> showTeamInvitation(QJsonObject answer, QString contact);
    QCoro::Task<void> changePassword();
    QCoro::Task<void> choosePersonalLanguage();
    QCoro::Task<void> forgetThisDevice();
    QCoro::Task<void> signOut();
    QCoro::Task<void> reportBug();
    QCoro::Task<void> checkForWindowsUpdate();
    QCoro::Task<void> openHelpGuide();

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> inviteMember(AppFormDialog *dialog, QJsonObject member);
    void showTiles();
    void updateBadge();
    QWidget *makeTile(MoreTile tile);
    void closeProgress();

    MoreServices m_services;
    // The role the tiles were made for; none before the first load.
    std::optional<QString> m_role;
    std::vector<MoreTile> m_tiles;
    QWidget *m_tilesBox = nullptr;
    QVBoxLayout *m_tilesLayout = nullptr;
    QLabel *m_badge = nullptr;
    QWidget *m_progress = nullptr; // the update check's progress, while it is shown
    bool m_updateRunning = false;
};

} // namespace kivo
