#pragma once

#include <optional>

#include "features/team/TeamData.h"
#include "features/team/TeamMemberForm.h"
#include "core/PendingRead.h"
#include "sync/OfflineValueRead.h"
#include "sync/WriteRoad.h"
#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace kivo {

class AppFormDialog;
class LoadStateView;
class PageRegistry;
class RecordListModel;
class RecordTileView;
class Surface;
class TeamFoldCard;

// The Users page: the people of the business with their roles and menus,
// their access, status and invitation codes; adding a user; and the owner's
// held approvals, approval rules and password-reset requests.
class TeamMonitorScreen : public ShellPage {
    Q_OBJECT
public:
    explicit TeamMonitorScreen(AppState &state, const PageRegistry *pages = nullptr, QWidget *parent = nullptr);
    ~TeamMonitorScreen() override;

    QString businessType() const { return m_businessType; }
    QString viewerRole() const { return m_viewerRole; }
    const QList<QJsonObject> &members() const { return m_members; }

    // The actions of a member card and of the page, as its buttons run them.
    QCoro::Task<void> editAccess(QJsonObject member);
    QCoro::Task<void> setMemberStatus(QJsonObject member, bool active);
    QCoro::Task<void> createInvitationFor(QJsonObject member);
    QCoro::Task<void> addUser();
    QCoro::Task<void> reviewRequest(QJsonObject request, QString decision);
    QCoro::Task<void> editApprovalRules();
    QCoro::Task<void> resetUserPassword(QJsonObject request);

    // The row menu of a member card (change access, disable or enable).
    QMenu *openMemberMenu(const QJsonObject &member, const QPoint &globalPos);
    // The row menu of an approval request (approve, reject).
    QMenu *openApprovalMenu(const QJsonObject &request, const QPoint &globalPos);

protected:
    QCoro::Task<void> load() override;

private:
    void buildPage();
    QWidget *buildResetCard(QWidget *inner);
    QWidget *buildApprovalsCard(QWidget *inner);
    QWidget *buildPeopleHeading(QWidget *inner);
    QWidget *buildMemberList(QWidget *inner);
    void showMembers(const QList<QJsonObject> &members);
    void showMenusCatalog();
    // Starts the reads of the reset, approvals and rules cards at once; each
    // card shows its own read when it ends, or after a moment without an
    // answer what the device keeps or that the server is not answering.
    void startCards(const ScreenGuard::Ticket &ticket, bool fromServer);
    QCoro::Task<void> showResetsWhenRead(ScreenGuard::Ticket ticket, std::shared_ptr<PendingRead<OfflineValue>> read);
    QCoro::Task<void> showApprovalsWhenRead(ScreenGuard::Ticket ticket, std::shared_ptr<PendingRead<OfflineValue>> read);
    QCoro::Task<void> showRulesWhenRead(ScreenGuard::Ticket ticket, std::shared_ptr<PendingRead<ApprovalRules>> read);
    // The password-reset card: the rows; silent, the server did not answer
    // (the rows are what the device keeps) and the card says so.
    void showResets(const QList<QJsonObject> &resets, bool silent);
    // The held approvals' card: the list (nothing: none known, the server
    // did not answer), or the failure of its read; silent as for the resets.
    void showApprovals(const std::optional<QList<QJsonObject>> &approvals, std::exception_ptr failure, bool silent);
    void showRules(const std::optional<ApprovalRules> &rules);
    QCoro::Task<void> showInvitation(QJsonObject answer, QString recipient);
    QCoro::Task<void> openCounterStations();
    // A change only the server makes, on the write road: a refusal or a held
    // answer is told here; true when the server took it and the page is open.
    // What must follow the server's taking it even after the page closed
    // belongs to the write (its afterSent).
    QCoro::Task<bool> ownerChangeTaken(ConfirmedWrite write, ScreenGuard::Ticket ticket);
    // A member's status or invitation on the write road: the held notice or
    // the refusal (the server's words, else the fallback text) is told here;
    // the server's answer when it took the write and the page is open.
    QCoro::Task<std::optional<QJsonObject>> memberWrite(ConfirmedWrite write, ScreenGuard::Ticket ticket,
                                                        QString fallbackKey);
    // What the page's member forms start from (the rules are read when one opens).
    TeamMemberForm::Start memberFormStart() const;
    // A member form's write that ended: the rules refused after it, then a
    // held or refused write, are told; true when the member's write was saved.
    bool tellMemberWrite(const WriteOutcome &outcome);
    QString text(const QString &key) const;
    bool viewerIsOwner() const { return m_viewerRole == QLatin1String("owner"); }

    const PageRegistry *m_pages = nullptr;
    QString m_businessType = QStringLiteral("retail_shop");
    QString m_viewerRole = QStringLiteral("staff");
    bool m_profileLoaded = false;
    QString m_catalogShownFor;
    bool m_freshApprovals = false;
    QList<QJsonObject> m_members;
    std::optional<ApprovalRules> m_rules;

    QLabel *m_statusLine = nullptr;
    QLabel *m_owners = nullptr;
    QLabel *m_managers = nullptr;
    QLabel *m_staff = nullptr;
    TeamFoldCard *m_menusCard = nullptr;
    QVBoxLayout *m_menusBody = nullptr;
    Surface *m_counterStations = nullptr;

    TeamFoldCard *m_resetCard = nullptr;
    RecordListModel *m_resetModel = nullptr;
    RecordTileView *m_resetList = nullptr;
    QLabel *m_resetNotice = nullptr;

    TeamFoldCard *m_approvalsCard = nullptr;
    RecordListModel *m_approvalModel = nullptr;
    RecordTileView *m_approvalList = nullptr;
    LoadStateView *m_approvalState = nullptr;
    QLabel *m_approvalsNotice = nullptr;

    Surface *m_rulesCard = nullptr;
    QLabel *m_rulesSubtitle = nullptr;

    RecordListModel *m_memberModel = nullptr;
    RecordTileView *m_memberList = nullptr;
};

} // namespace kivo
