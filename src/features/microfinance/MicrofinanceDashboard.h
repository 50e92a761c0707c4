#pragma once

#include "features/microfinance/MicrofinanceRules.h"
#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QVBoxLayout;

namespace kivo {

class ClockTimer;
class PeriodChooser;

// The columns of lending per month: disbursed (left) and collected (right)
// side by side on a common base line, each scaled to the largest value, with
// the month under them.
class LoanPerformanceChart : public QWidget {
    Q_OBJECT
public:
    explicit LoanPerformanceChart(QList<QJsonObject> rows, QWidget *parent = nullptr);
    const QList<QJsonObject> &rows() const { return m_rows; }
    // The height of a bar of the value (170 at the chart maximum).
    static double barHeight(double value, double maximum);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QJsonObject> m_rows;
};

// The overview of a microfinance business: the best figures it has at once
// (kept snapshot, cached answer, figures built on the device, or an empty
// placeholder), refreshed from the server when asked, with shortcuts to the
// lending menus.
//
// Opening never asks the server; the Refresh action (toolbar, F5), a period,
// range or branch change do. With nothing local, one check 3 s after the
// placeholder appears asks the server once when it is reachable. A change of
// the sync revision rebuilds the local figures 3 s after the last change,
// without asking the server.
class MicrofinanceDashboard : public ShellPage {
    Q_OBJECT
public:
    MicrofinanceDashboard(AppState &state, std::function<void(const QString &)> onOpenMenu, QWidget *parent = nullptr);

    const QJsonObject &dashboard() const { return m_dashboard; }
    bool showingLocal() const { return m_showingLocal; }
    bool emptyPlaceholder() const { return m_emptyPlaceholder; }
    QString period() const;
    // The chosen range while the custom period is chosen.
    std::optional<DashboardRange> customRange() const;
    // How many times the local figures were worked out.
    int localRuns() const { return m_localRuns; }

    void onPeriodChanged(const QString &periodKey);
    void openMenu(const QString &label);
    // The branch chosen in the picker (nullopt: all branches).
    void chooseBranch(const std::optional<QString> &branchId);

protected:
    QCoro::Task<void> load() override;

private:
    struct Choice {
        QString period;
        std::optional<DashboardRange> range;
        std::optional<QString> branch;
        bool operator==(const Choice &) const = default;
    };
    Choice currentChoice() const;
    std::optional<QString> selectedLocationId() const;

    QCoro::Task<void> bootstrap();
    QCoro::Task<void> applyLocalSnapshot();
    QCoro::Task<void> refreshFromNetwork(bool silent);
    QCoro::Task<void> refreshHandler();
    QCoro::Task<void> localThenRefresh();
    QCoro::Task<void> emptyRefresh();
    void scheduleEmptyDashboardRefresh();
    void showDashboard(QJsonObject data, bool local, bool placeholder);
    void fillBranches();
    // The page's parts, in order: the hero, the loans due, the quick menus,
    // the overdue alert, the portfolio, the performance chart and the
    // high-risk members.
    void render();
    void renderHero(QVBoxLayout *page);
    void renderDueList(QVBoxLayout *page);
    void renderQuickMenus(QVBoxLayout *page);
    void renderOverdueAlert(QVBoxLayout *page);
    void renderPortfolio(QVBoxLayout *page);
    void renderPerformance(QVBoxLayout *page);
    void renderHighRisk(QVBoxLayout *page);
    QString text(const char *key) const;
    QString moneyText(double value) const;
    double figure(const char *key) const;

    std::function<void(const QString &)> m_onOpenMenu;
    PeriodChooser *m_period = nullptr;
    QList<QJsonObject> m_branches;
    QJsonObject m_dashboard;
    bool m_showingLocal = true;
    bool m_emptyPlaceholder = true;
    bool m_bootstrapped = false;
    // The sync revision of the last reload.
    int m_seenRevision = 0;
    int m_localRuns = 0;
    ClockTimer *m_revisionDebounce = nullptr;
    ClockTimer *m_emptyRefreshTimer = nullptr;
    QComboBox *m_branch = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyHost = nullptr;
};

} // namespace kivo
