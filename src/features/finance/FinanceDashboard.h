#pragma once

#include "ui/ShellPage.h"

#include <QJsonObject>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kivo {

class AppRecordTile;
class PeriodChooser;
class RecordListModel;
class RecordTileView;

// The "Overview" page of the finance businesses, chosen by the business type
// alone: a microfinance business gets the microfinance dashboard (with the
// shell's open-menu callback); every other type the generic overview.
struct FinanceDashboard {
    static ShellPage *create(AppState &state, const QString &businessType,
                             std::function<void(const QString &)> openMenu, QWidget *parent = nullptr);
};

// The generic finance overview: for a chosen period the money in and out,
// the balance and the entry count, the monthly income or budget of the
// finance setup, and the top categories of each side. The figures are built
// on the device from the kept finance entries (never the server's summary);
// each load also reads the setup once (the copy waiting for the server, or
// the kept answer, against the server's). Later loads keep the figures on
// screen until the new ones are ready.
class GenericFinanceDashboard : public ShellPage {
    Q_OBJECT
public:
    explicit GenericFinanceDashboard(AppState &state, QString businessType, QWidget *parent = nullptr);

    const QString &businessType() const { return m_businessType; }
    // What the page shows now (empty before the first load ended).
    const QJsonObject &summary() const { return m_summary; }
    const QJsonObject &setup() const { return m_setup; }

protected:
    QCoro::Task<void> load() override;

private:
    void buildHeader();
    void buildFigures(QVBoxLayout *column, QWidget *body);
    void buildCategories(QVBoxLayout *column, QWidget *body);
    void buildPeriodFilter();
    void show(const QJsonObject &summary, const QJsonObject &setup);
    void showSetupCard();
    QCoro::Task<void> openSetup();

    QString m_businessType;
    PeriodChooser *m_period = nullptr;
    QWidget *m_filterHolder = nullptr;
    QWidget *m_filter = nullptr;
    QJsonObject m_summary;
    QJsonObject m_setup;
    bool m_shownOnce = false;

    QLabel *m_dateLine = nullptr;
    QLabel *m_entryCount = nullptr;
    QLabel *m_moneyIn = nullptr;
    QLabel *m_moneyOut = nullptr;
    QLabel *m_balance = nullptr;
    QVBoxLayout *m_setupHolder = nullptr;
    AppRecordTile *m_setupCard = nullptr;
    RecordListModel *m_incomeRows = nullptr;
    RecordListModel *m_expenseRows = nullptr;
    RecordTileView *m_incomeList = nullptr;
    RecordTileView *m_expenseList = nullptr;
};

} // namespace kivo
