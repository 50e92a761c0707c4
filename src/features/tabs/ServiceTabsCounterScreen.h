#pragma once

#include "features/tabs/CounterBoardRules.h"
#include "sync/WriteRoad.h"
#include "ui/ShellPage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class Chip;

class AppState;
class ClockTimer;
class PeriodChooser;

// What one board load gave: the groups and, for the Unpaid board, the
// waiter chips (when the answer or the offline rebuild gave them).
struct CounterBoardLoad {
    QList<CounterGroup> groups;
    std::optional<QList<QJsonObject>> waiters;
    // The counter board's answer the groups were read from, as its bytes came
    // (or as the device kept them); empty when they came from elsewhere (an
    // older request, the device's tables).
    QByteArray answer;
    // The answer was the same bytes as the ones the board shows: it was not
    // read again (groups and waiters are left empty) and `answer` is the
    // board's own copy.
    bool unchanged = false;
};

// The session business's tables on this device, read when a board is first
// rebuilt from them and then shared by the boards of one load (the next
// load reads them anew).
class CounterDeviceTables {
public:
    const QList<QJsonObject> &of(AppState &state);

private:
    std::optional<QList<QJsonObject>> m_tables;
};

// Loads one board with its fall-backs: the counter board; on a connection
// failure the board rebuilt from the device's tables; on 404, 405 or 422
// the older requests (pending lines for Waiting, the "resolved" board for
// Paid, the device's tables for Unpaid, and the device's tables again when
// those fail). Any other failure is thrown.
// `shown` holds the answer the board shows now (empty for none): an answer
// of the same bytes when it comes is neither read nor kept again. A board
// rebuilt on the device reads its tables from `tables` when given.
QCoro::Task<CounterBoardLoad> loadCounterBoard(AppState &state, QString board, CounterPeriod period,
                                               std::optional<QString> waiter,
                                               std::shared_ptr<const QByteArray> shown = nullptr,
                                               std::shared_ptr<CounterDeviceTables> tables = nullptr);
// A board rebuilt from the session business's tables on this device (read
// from `tables` when given).
CounterBoardLoad offlineCounterBoardOf(AppState &state, const QString &board, const CounterPeriod &period,
                                       const std::optional<QString> &waiter, CounterDeviceTables *tables = nullptr);

class CounterBoardModel;
class RecordTileView;
// One board's place on the page: its tables in their load states.
struct CounterBoardView;

// The counter's working page: the tables waiting for items, those paid in
// the period and those given but unpaid, on three boards. The Waiting board
// is polled every 10 s and new requests are announced; items are given per
// table or by ticked lines (queued when offline); money is taken in the
// payment dialog; any table opens in counter mode.
class ServiceTabsCounterScreen : public ShellPage {
    Q_OBJECT
public:
    explicit ServiceTabsCounterScreen(AppState &state, QWidget *parent = nullptr);
    ~ServiceTabsCounterScreen() override;

    // Boards in tab order.
    static QStringList boards() { return {kWaitingBoard, kPaidBoard, kUnpaidBoard}; }

    const CounterPeriod &period() const { return m_period; }
    const QStringList &selectedLineIds() const;
    int waitingCount() const { return m_waitingCount; }
    QString currentBoard() const;
    QList<CounterGroup> groupsOf(const QString &board) const;
    const QList<QJsonObject> &waiters() const { return m_waiters; }
    const std::optional<QString> &chosenWaiter() const { return m_waiter; }
    // A board's tables (one painted tile each) and their list.
    CounterBoardModel *boardModel(const QString &board) const;
    RecordTileView *boardList(const QString &board) const;
    bool pollBusy() const { return *m_pollBusy; }

    void choosePeriod(const QString &periodKey);
    void chooseUnpaidWaiter(const std::optional<QString> &userId);
    // Shows a board without touching the selection (as a swipe would).
    void showBoard(const QString &board);
    // Shows a board from the tab bar: the selection is cleared.
    void tapBoardTab(const QString &board);
    void setLineSelected(const QString &lineId, bool selected);

    QCoro::Task<void> pollWaitingRequests();
    QCoro::Task<void> provideAll(CounterGroup group);
    QCoro::Task<void> markSelectedGiven();
    QCoro::Task<void> approvePaidNow(CounterGroup group);
    QCoro::Task<void> acceptUnpaidPayment(CounterGroup group);

protected:
    QCoro::Task<void> load() override;

private:
    // The parts of the page, top to bottom.
    void buildPeriodBar(QVBoxLayout *layout);
    QHBoxLayout *buildBoardTabs();
    void buildBoards();
    void buildWaiterBar();
    void buildBottomButtons(QVBoxLayout *layout);
    // `tables`: the device's tables shared by the boards of one load.
    QCoro::Task<void> loadBoardInto(QString board, ScreenGuard::Ticket ticket,
                                    std::shared_ptr<CounterDeviceTables> tables = nullptr);
    QCoro::Task<void> reloadUnpaid();
    QCoro::Task<CounterBoardLoad> loadWaiting(bool notifyNew, std::shared_ptr<CounterDeviceTables> tables = nullptr);
    QCoro::Task<void> openPayment(QString tabId);
    QCoro::Task<void> openCounterTables();
    void runGroupAction(const QString &board, const CounterGroup &group);
    // Runs a write of these tables on the write road; their actions wait,
    // showing it, until it ends.
    QCoro::Task<WriteOutcome> writeForTables(ConfirmedWrite write, QStringList tabIds);
    QCoro::Task<bool> approvedByServer(QString tabId, QJsonObject body, ScreenGuard::Ticket ticket);
    void setTabsBusy(const QStringList &tabIds, bool busy);
    // A board's answer: its tables, or its empty text. An answer the board
    // shows already changes nothing.
    void showGroups(const QString &board, CounterBoardLoad loaded, const QString &emptyText);
    void showTileTexts();
    void clearSelection();
    void updateFloatingButtons();
    void updateBadge();
    void updateWaiterBar();
    void refresh();
    CounterBoardView *viewOf(const QString &board) const;

    CounterPeriod m_period;
    std::optional<QString> m_waiter;
    QList<QJsonObject> m_waiters;
    // Tables with a write on its way, and whether a giving is.
    QSet<QString> m_busyTabs;
    bool m_giving = false;
    QSet<QString> m_knownWaiting;
    // The Waiting answer m_knownWaiting was taken from (empty when from elsewhere).
    QByteArray m_knownWaitingAnswer;
    int m_waitingCount = 0;
    bool m_waitingLoadedOnce = false;
    bool m_cloudChecked = false;
    // Shared with a running poll, so a poll outliving the page still clears it.
    std::shared_ptr<bool> m_pollBusy = std::make_shared<bool>(false);
    ClockTimer *m_pollTimer = nullptr;

    PeriodChooser *m_chooser = nullptr;
    QList<Chip *> m_tabButtons;
    QLabel *m_badge = nullptr;
    QStackedWidget *m_boardStack = nullptr;
    QList<CounterBoardView *> m_views;
    QWidget *m_waiterBar = nullptr;
    QWidget *m_floatingIdle = nullptr;
    QPushButton *m_provideSelected = nullptr;
};

} // namespace kivo
