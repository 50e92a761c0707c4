#pragma once

#include "features/services/ServiceSaleRules.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

class QLabel;
class QListView;
class QPushButton;

namespace kivo {

class AppRecordTile;
class PeriodChooser;
class LoadStateView;
class RecordListModel;

// The overview of a salon, spa, car wash or other service business for the
// chosen period: the revenue of completed services, appointment counts,
// service and product sales, quick buttons to sell a service or open the
// appointments, and the schedule. It only reads; offline it shows the
// client's kept answer of the same request.
//
// Object names: the period bar "serviceDashboardPeriodBar" (chips
// "periodChip_<key>", "periodCustomChip"), "serviceDashboardTitle",
// "serviceDashboardRevenue", the tiles "serviceDashboardAppointments",
// "serviceDashboardWaiting", "serviceDashboardCompleted",
// "serviceDashboardServiceSales", "serviceDashboardProductSales", the quick
// buttons "serviceDashboardSellNow" and "serviceDashboardAppointment", the
// schedule "serviceDashboardSchedule" and its empty card
// "serviceDashboardNoAppointments".
class ServiceBusinessDashboard : public ShellPage {
    Q_OBJECT
public:
    ServiceBusinessDashboard(AppState &state, QString businessType, QWidget *parent = nullptr);
    ~ServiceBusinessDashboard() override;

    const QString &period() const;
    QDateTime customStart() const;
    QDateTime customEnd() const;
    RecordListModel *scheduleModel() const { return m_schedule; }

    // Chooses a preset period (the chosen one again asks again).
    void choosePeriod(const QString &periodKey);
    // The quick actions: the sell page and the appointments page as sub-screens.
    QCoro::Task<void> openSell();
    QCoro::Task<void> openAppointments();

protected:
    QCoro::Task<void> load() override;

private:
    void showFigures();
    void retranslate();

    QString m_businessType;
    std::optional<ServiceDashboardFigures> m_figures;

    PeriodChooser *m_period = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_revenueLabel = nullptr;
    QLabel *m_revenue = nullptr;
    QLabel *m_appointments = nullptr;
    QLabel *m_appointmentsLabel = nullptr;
    QLabel *m_waiting = nullptr;
    QLabel *m_waitingLabel = nullptr;
    QLabel *m_completed = nullptr;
    QLabel *m_completedLabel = nullptr;
    QLabel *m_serviceSales = nullptr;
    QLabel *m_serviceSalesLabel = nullptr;
    QLabel *m_productSales = nullptr;
    QLabel *m_productSalesLabel = nullptr;
    QLabel *m_quickHeading = nullptr;
    QPushButton *m_sellNow = nullptr;
    QPushButton *m_appointment = nullptr;
    QLabel *m_scheduleHeading = nullptr;
    RecordListModel *m_schedule = nullptr;
    QListView *m_scheduleView = nullptr;
    LoadStateView *m_scheduleStates = nullptr;
};

} // namespace kivo
