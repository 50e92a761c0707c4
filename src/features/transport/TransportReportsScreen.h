#pragma once

#include "ui/ScreenGuard.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

class QLabel;
class QListView;
class QVBoxLayout;

namespace kivo {

class PeriodChooser;
class RecordListModel;

// The reports page of a transport business: for the chosen period, the money
// received and the units booked on the trips that depart in it, compared
// with the same number of days just before, and the period's trips. The
// trips come from the server (or the copy of the last answer kept on this
// device); everything else is computed here (TransportRules.h).
class TransportReportsScreen : public ShellPage {
    Q_OBJECT
public:
    explicit TransportReportsScreen(AppState &state, QWidget *parent = nullptr);

    const QString &periodKey() const;
    QDateTime customStart() const;
    QDateTime customEnd() const;
    RecordListModel *tripModel() const { return m_trips; }

protected:
    QCoro::Task<void> load() override;

private:
    PeriodChooser *m_period = nullptr;
    QLabel *m_revenue = nullptr;
    QLabel *m_booked = nullptr;
    QVBoxLayout *m_comparisonSlot = nullptr;
    QWidget *m_comparison = nullptr;
    RecordListModel *m_trips = nullptr;
    QListView *m_tripView = nullptr;
};

} // namespace kivo
