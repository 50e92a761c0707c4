#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QScrollArea;

namespace kivo {

class PeriodChooser;

// The performance report of a hotel or rental business for a chosen period:
// the server computes every figure (income, profit, expenses, outstanding,
// the comparison with the previous period, occupancy, the trend, the
// financial summary and, for rentals, when rent was paid against the months
// it covers); the page asks for one report and lays it out. Without a
// connection the copy the client kept of the same request serves.
class AccommodationReportsScreen : public ShellPage {
    Q_OBJECT
public:
    explicit AccommodationReportsScreen(AppState &state, bool hotelMode, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    PeriodChooser *periodChooser() const { return m_period; }
    // The report shown now (empty before the first answer).
    const QJsonObject &report() const { return m_report; }

protected:
    QCoro::Task<void> load() override;

private:
    void showReport();

    bool m_hotelMode = false;
    PeriodChooser *m_period = nullptr;
    QScrollArea *m_scroll = nullptr;
    QJsonObject m_report;
};

} // namespace kivo
