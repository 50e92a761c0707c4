#pragma once

#include "ui/ShellPage.h"

#include <QJsonObject>

class QScrollArea;

namespace kivo {

class PeriodChooser;

// The business reports page of shops, food and service businesses: the
// period bar, the performance report of the period (the financial overview,
// the comparison with the previous period, the report choices, the figures,
// the inventory balance, the trend, the profit details, the top products and
// the payment methods) and, for each report kind, a preview sheet that prints
// or exports it as a PDF.
class ReportsScreen : public ShellPage {
    Q_OBJECT
public:
    explicit ReportsScreen(AppState &state, QWidget *parent = nullptr);

    const QJsonObject &report() const { return m_report; }
    PeriodChooser *periodChooser() const { return m_period; }

    // Opens the preview sheet of a report kind; completes when the sheet and
    // what it started (print or export) have finished.
    QCoro::Task<void> openReportPreview(QString kind);
    // Prints the report kind (printPreview) or hands it to the export service.
    QCoro::Task<void> downloadReport(QJsonObject report, QString kind, bool printPreview);

protected:
    QCoro::Task<void> load() override;

private:
    void showReport();

    PeriodChooser *m_period = nullptr;
    QScrollArea *m_scroll = nullptr;
    QJsonObject m_report;
};

} // namespace kivo
