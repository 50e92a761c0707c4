#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QString>

class QLabel;

namespace kivo {

// The overview of a transport business: a heading naming the kind of
// business, the figures the server computes for it (fleet, trips today,
// units booked, revenue recorded) and a hint on how to start. Every load asks
// the server again; without a connection the last answer kept on this device
// is shown, and without one either the failure with Retry.
class TransportDashboard : public ShellPage {
    Q_OBJECT
public:
    TransportDashboard(AppState &state, QString businessType, QWidget *parent = nullptr);

    const QString &businessType() const { return m_businessType; }

protected:
    QCoro::Task<void> load() override;

private:
    const QString m_businessType;
    QLabel *m_fleet = nullptr;
    QLabel *m_tripsToday = nullptr;
    QLabel *m_booked = nullptr;
    QLabel *m_revenue = nullptr;
    QWidget *m_hint = nullptr;
};

} // namespace kivo
