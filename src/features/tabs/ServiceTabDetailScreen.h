#pragma once

#include "net/ApiTypes.h"
#include "sync/WriteRoad.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kivo {

class RecordListModel;
struct LineDecision;
class RecordTileView;

// One table (service tab): its name, waiter, states and amounts, its lines,
// and what the working mode allows: add items, change a line's quantity,
// cancel a line, close the table, show the order QR. Read from the server,
// with the device's copy when the server cannot be reached or no longer
// knows the table. The action bar appears once the table has loaded.
//
// Modes: a waiter (counterMode and counterTables false), the counter's own
// tables (counterTables: items added are already given), the counter taking
// a payment (counterMode: only given lines change, nothing is added).
class ServiceTabDetailScreen : public ShellPage {
    Q_OBJECT
public:
    ServiceTabDetailScreen(AppState &state, QString tabId, bool counterMode, bool counterTables,
                           QWidget *parent = nullptr);

    const QString &tabId() const { return m_tabId; }
    bool counterMode() const { return m_counterMode; }
    bool counterTables() const { return m_counterTables; }
    // The tab shown now; empty before the first load succeeded.
    const QJsonObject &tab() const { return m_tab; }
    bool hasTab() const { return m_hasTab; }
    // The tab's lines, one painted tile each.
    RecordListModel *lineModel() const { return m_lineModel; }

    // Shows an updated tab without reading the server (after a payment
    // action that already has the server's answer).
    void showUpdatedTab(const QJsonObject &tab);

protected:
    QCoro::Task<void> load() override;

private:
    // The page's parts, built once by the constructor in this order.
    void buildHeading(QVBoxLayout *column, QWidget *body);
    void buildLines(QVBoxLayout *column, QWidget *body);
    void buildActionBar();
    void showTab(const QJsonObject &tab);
    void rebuildLines();
    void rebuildActionBar();
    void say(const QString &text);
    // Refuses a server call for what exists only on this device.
    bool refuseDeviceOnly(const QJsonObject &line);
    // Whether an action on a line may go on: a refusal is said, and a line
    // only on this device is refused.
    bool lineActionAllowed(const LineDecision &decision, const QJsonObject &line);

    QCoro::Task<void> addDrinks();
    // The payment button: in counter mode the counter takes a payment; in
    // the other modes the waiter tells the counter the customer is paying.
    QCoro::Task<void> collectPayment();
    QCoro::Task<void> requestPayment();
    // Runs a payment write on the write road with the payment button
    // waiting until it ends.
    QCoro::Task<WriteOutcome> writePayment(ConfirmedWrite write);
    // Whether a payment's write went through or was kept while the page is
    // open; a held write or a refusal is told here.
    bool paymentWentOn(const WriteOutcome &outcome, const ScreenGuard::Ticket &ticket);
    QCoro::Task<void> closeTab();
    QCoro::Task<void> cancelLine(QJsonObject line);
    QCoro::Task<void> editLineQuantity(QJsonObject line);
    QCoro::Task<void> showOrderQr();
    // Runs a change that needs the server (nothing is kept on the device) on
    // the write road: a failure is told in a snack bar, a held answer by the
    // held notice. True when the server took the change and the page is
    // still open.
    QCoro::Task<bool> takenByServer(ConfirmedWrite write);

    QString m_tabId;
    bool m_counterMode;
    bool m_counterTables;
    QJsonObject m_tab;
    bool m_hasTab = false;
    // A payment (or payment request) confirmed here is on its way.
    bool m_paying = false;

    QLabel *m_label = nullptr;
    QLabel *m_waiter = nullptr;
    QWidget *m_chips = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    QWidget *m_customerQr = nullptr;
    QLabel *m_noLines = nullptr;
    RecordListModel *m_lineModel = nullptr;
    RecordTileView *m_lines = nullptr;
    QWidget *m_actionBar = nullptr;
    QHBoxLayout *m_actionLayout = nullptr;
};

// Pushes the detail of a tab over the context's page; completes when it closes.
QCoro::Task<void> showServiceTabDetail(AppState &state, QWidget *context, QString tabId, bool counterMode,
                                       bool counterTables);

} // namespace kivo
