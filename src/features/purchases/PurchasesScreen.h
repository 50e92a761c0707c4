#pragma once

#include "core/PeriodRows.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QLabel;
class QListView;
class QMenu;
class QPushButton;

namespace kivo {

class ModuleApprovalAlerts;
class MoneyPageHeader;
class MyActivityPerformance;
class PeriodFilterBar;
class RecordListModel;

// The purchases page: the stock bought from suppliers in a chosen period with
// its total, the owner's approval requests for purchases, the user's own
// purchase activity and one card per purchase. Anyone records a purchase of
// one product (kept on the device when the server cannot be reached); owners
// and managers correct or void a purchase (online only).
//
// The whole list is loaded (the role is read from the business profile on
// every load) and the period only filters it on the device.
//
// Object names: "purchasesHeader" (its amount "moneyPageHeaderAmount" and
// caption "moneyPageHeaderCaption"), "purchasesPeriodBar" (chips
// "periodChip_<key>", "periodCustomChip"), "purchasesList", "purchasesEmptyCard",
// "newPurchaseButton"; the row menu "purchaseRowMenu" with "purchaseCorrectAction"
// and "purchaseVoidAction"; the form fields "purchaseProduct", "purchaseInvoice",
// "purchaseQuantity" and "purchaseUnitCost".
class PurchasesScreen : public ShellPage {
    Q_OBJECT
public:
    explicit PurchasesScreen(AppState &state, QWidget *parent = nullptr);
    ~PurchasesScreen() override;

    // Every row of the last load, and those of the period.
    const QList<QJsonObject> &loadedRows() const { return m_rows; }
    const QList<QJsonObject> &periodRows() const { return m_periodRows; }
    double periodTotal() const { return m_total; }
    bool canManage() const { return m_canManage; }
    const ListPeriod &period() const { return m_period; }
    MyActivityPerformance *activityCard() const { return m_activity; }

    void choosePeriod(const QString &periodKey);
    QCoro::Task<void> chooseCustomDates();
    QCoro::Task<void> addPurchase();
    QCoro::Task<void> editPurchase(QJsonObject row);
    QCoro::Task<void> voidPurchase(QJsonObject row);
    // The menu of a purchase (owners and managers); nullptr for anyone else.
    QMenu *openRowMenu(const QJsonObject &row, const QPoint &globalPos);

protected:
    QCoro::Task<void> load() override;

private:
    void showPeriod();

    ListPeriod m_period;
    bool m_canManage = false;
    QList<QJsonObject> m_rows;
    QList<QJsonObject> m_periodRows;
    double m_total = 0;
    MoneyPageHeader *m_header = nullptr;
    QLabel *m_amount = nullptr;
    QLabel *m_caption = nullptr;
    PeriodFilterBar *m_periodBar = nullptr;
    ModuleApprovalAlerts *m_approvals = nullptr;
    MyActivityPerformance *m_activity = nullptr;
    QListView *m_view = nullptr;
    RecordListModel *m_model = nullptr;
    QWidget *m_emptyCard = nullptr;
    QPushButton *m_newButton = nullptr;
};

} // namespace kivo
