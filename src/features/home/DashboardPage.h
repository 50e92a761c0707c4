#pragma once

#include "ui/ShellPage.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kivo {

class LoadStateView;
struct DashboardFiguresRead;
template<typename T>
class PendingRead;

class ElidedLabel;
class IconLabel;
class PeriodChooser;
class RecordListModel;
struct RecordTile;
class RecordTileView;
class ResponsiveGridLayout;
class Surface;

// The home page of shops, bars and restaurants: the figures of one period
// (sales, profit or loss, expenses, products needing stock, business
// value), the owner's waiting approvals, open customer debts, tables served
// but not paid, the work-area cards that open the other menus, the
// low-stock list with a quick add-stock (also offline) and the state of the
// device's saved work.
//
// The period chips sit in the page's toolbar; a reload keeps the last
// figures on screen until the new ones arrive, and figures of a period no
// longer chosen are dropped.
class DashboardPage : public ShellPage {
    Q_OBJECT
public:
    explicit DashboardPage(AppState &state, QWidget *parent = nullptr);
    ~DashboardPage() override;

    const QString &period() const;
    // The figures shown now (empty before the first answer).
    const QJsonObject &figures() const { return m_figures; }
    // The open debts listed now.
    int shownDebtCount() const;
    // The columns of the work-area cards at the current width.
    int workAreaColumnsNow() const;

    // The choices of the page, also for tests.
    void pickPeriod(const QString &period);

protected:
    QCoro::Task<void> load() override;

private:
    struct ActionCard {
        QString name;
        QString opens; // the menu it opens; empty: the support inbox
        Surface *card = nullptr;
        ElidedLabel *detail = nullptr;
        QLabel *badge = nullptr;
    };
    struct MetricCard {
        QString opens;
        IconLabel *arrow = nullptr;
        Surface *card = nullptr;
        QLabel *value = nullptr;
        QLabel *title = nullptr;
        IconLabel *icon = nullptr;
    };

    void buildContent();
    QWidget *buildHeading(QWidget *body);
    QWidget *buildMetrics(QWidget *body);
    QWidget *buildUnpaidTables(QWidget *body);
    QWidget *buildApprovalsCard(QWidget *body);
    QWidget *buildDebtsSection(QWidget *body);
    void buildWorkArea(QVBoxLayout *column, QWidget *body);
    QWidget *buildLowStock(QWidget *body);
    QWidget *buildStatusCard(QWidget *body);
    void render();
    void renderMetrics();
    void renderUnpaidTables();
    void renderDebtsSection();
    void showDebts(const QList<QJsonObject> &debts);
    RecordTile debtTile(const QJsonObject &debt) const;
    void renderActionCards();
    void renderLowStock();
    void renderStatus();
    void renderSupportBadge();
    void open(const QString &label);
    // Shows the work-area cards, and the metric cards' way in, only for the
    // menus the member has in the shell (all outside a shell).
    void applyMenuAccess();
    bool menuAvailable(const QString &label) const;

    // The open debts of the section; without asking the server when the
    // figures beside them already found it silent (its kept copy then).
    QCoro::Task<void> loadDebts(ScreenGuard::Ticket ticket, bool askServer = true);
    // Reads the page again when the server gives a report the page waited
    // past its moment for.
    QCoro::Task<void> reloadWhenAnswered(ScreenGuard::Ticket ticket,
                                         std::shared_ptr<PendingRead<DashboardFiguresRead>> read);
    QCoro::Task<void> addRezor(QJsonObject product);
    QCoro::Task<void> clearUnpaidTable(QJsonObject tab);
    QCoro::Task<void> openSupportMessages();

    QString money(double amount) const;
    QString t(const QString &key) const;

    QJsonObject m_figures;
    bool m_hasFigures = false;
    // Whether this load still reads the open debts.
    bool m_debtsPending = false;

    PeriodChooser *m_period = nullptr;
    std::vector<MetricCard> m_metrics;
    QVBoxLayout *m_unpaidBox = nullptr;
    Surface *m_unpaidHead = nullptr;
    RecordListModel *m_unpaidTables = nullptr;
    RecordTileView *m_unpaidList = nullptr;
    Surface *m_approvals = nullptr;
    QLabel *m_approvalsText = nullptr;
    QWidget *m_debtsSection = nullptr;
    QPushButton *m_seeAllDebts = nullptr;
    LoadStateView *m_debtsStates = nullptr;
    RecordListModel *m_debts = nullptr;
    RecordTileView *m_debtsList = nullptr;
    ResponsiveGridLayout *m_actionGrid = nullptr;
    std::vector<ActionCard> m_actions;
    bool m_watchingMenus = false;
    QWidget *m_lowStockSection = nullptr;
    RecordListModel *m_lowStock = nullptr;
    RecordTileView *m_lowStockList = nullptr;
    Surface *m_status = nullptr;
    IconLabel *m_statusIcon = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusText = nullptr;
};

} // namespace kivo
