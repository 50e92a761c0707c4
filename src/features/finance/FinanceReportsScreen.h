#pragma once

#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class QComboBox;
class QScrollArea;

namespace kivo {

class PeriodChooser;

// The Reports page of the finance businesses. A lender ("microfinance") sees
// the microfinance report of the chosen branch and period; every other
// finance type the finance summary of the period. The report is the server's
// answer when it gives one; otherwise it is built from the finance lists kept
// on the device, else taken from the saved answer of the same request, else
// an empty report, so the page always shows figures. A general business that
// keeps entries on the device always builds its summary there.
//
// After the device's data changed (the sync revision moved) the page asks the
// server nothing more until the branch changes: the figures then come from the
// device.
class FinanceReportsScreen : public ShellPage {
    Q_OBJECT
public:
    FinanceReportsScreen(AppState &state, QString businessType, QWidget *parent = nullptr);

    bool isMicrofinance() const { return m_microfinance; }
    // The report shown now (normalised).
    const QJsonObject &report() const { return m_report; }
    // Whether loads ask the server nothing (set by a change of the device's data).
    bool localOnly() const { return m_localOnly; }

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<QJsonObject> obtainReport();
    QCoro::Task<void> loadLocations();
    QCoro::Task<void> openSheet(QString sheet);
    QCoro::Task<void> exportReport(QJsonObject report, bool printPreview);
    void fillBranches();
    void chooseBranch(const QString &value);
    void showReport(const QJsonObject &report);
    QString rangeLabel(const QJsonObject &report) const;
    std::optional<QString> selectedLocationId() const;

    QString m_businessType;
    bool m_microfinance = false;
    PeriodChooser *m_period = nullptr;
    QComboBox *m_branch = nullptr;
    QList<QJsonObject> m_branches;
    bool m_localOnly = false;
    // The server could not be reached while the shown report was obtained.
    bool m_serverUnreachable = false;
    int m_seenRevision = 0;
    QJsonObject m_report;
    QScrollArea *m_scroll = nullptr;
};

} // namespace kivo
