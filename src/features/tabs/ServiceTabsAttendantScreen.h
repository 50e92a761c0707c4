#pragma once

#include "features/tabs/ServiceTabRules.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

class QLabel;
class QListView;
class QPushButton;

namespace kivo {

class PeriodChooser;
class RecordListModel;
class RecordTileView;
class StatusFilterBar;

// The tables (service tabs) of a period with a payment filter: a waiter's own
// tables on "My tables", every table on the counter's "Counter tables" page
// (counterTables), where the waiting lines are marked given as the list
// loads. Tables the device holds are merged in, so the list works offline;
// "Open Table" opens a new one, also without a connection (queued).
class ServiceTabsAttendantScreen : public ShellPage {
    Q_OBJECT
public:
    ServiceTabsAttendantScreen(AppState &state, bool counterTables, QWidget *parent = nullptr);

    bool counterTables() const { return m_counterTables; }
    const TabListFilter &filter() const { return m_filter; }
    RecordListModel *tabModel() const { return m_tabs; }

    void choosePeriod(const QString &periodKey);
    void choosePaymentFilter(const QString &filterKey);

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> openNewTab();
    QCoro::Task<void> openTab(QString tabId);

    bool m_counterTables;
    bool m_cloudChecked = false;
    // Lines this page had marked given: a mark the server took moves the sync
    // revision, which reloads the page; a line the server still lists as
    // pending is not marked again and again.
    QSet<QString> m_markedGiven;
    TabListFilter m_filter;
    PeriodChooser *m_chooser = nullptr;
    StatusFilterBar *m_paymentBar = nullptr;
    RecordListModel *m_tabs = nullptr;
    RecordTileView *m_list = nullptr;
    QPushButton *m_openTable = nullptr;
};

// Pushes the counter's own tables (every table, waiting lines given as the
// list loads) over the context's page; completes when it is closed.
QCoro::Task<void> showCounterTables(AppState &state, QWidget *context);

} // namespace kivo
