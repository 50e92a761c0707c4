#pragma once

#include "features/stock/StockRules.h"
#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class MyActivityPerformance;
class LoadStateView;
class ModuleApprovalAlerts;

// The stock page: how many units the business holds across how many
// products, how many are low, what the stock is worth at buying cost and at
// selling price, the user's own stock activity, and a searchable product
// list. From it a user records goods received (online, or on the device when
// the server cannot be reached), corrects a product's quantity (online only),
// scans a product to receive it and starts a physical stock count.
//
// Object names: "rezorHeaderLine", "rezorLowBadge", "rezorCountButton",
// "rezorCostValue", "rezorSellingValue", "rezorPotentialProfit",
// "rezorSearch", "rezorSearchScan", "rezorListCount", "rezorScanButton",
// "rezorList" (painted rows with a "Revaz" button; a click on a row opens its actions),
// "rezorProducts" (the list's states, "no matching product" among them); the row
// menu "rezorRowMenu" with "rezorAddAction" and
// "rezorCorrectAction"; the dialogs' fields "rezorInQuantity",
// "rezorCorrectQuantity" and "rezorCorrectReason".
class RezorScreen : public ShellPage {
    Q_OBJECT
public:
    explicit RezorScreen(AppState &state, QWidget *parent = nullptr);
    ~RezorScreen() override;

    // Every product of the last load, and those the search lists.
    QList<QJsonObject> products() const;
    int listedCount() const;
    const RezorTotals &totals() const { return m_totals; }
    RecordTileView *listView() const { return m_view; }
    MyActivityPerformance *activityCard() const { return m_activity; }
    // Whether the value cards stand side by side (from 620 pixels of width).
    bool valueCardsSideBySide() const;

    QCoro::Task<void> rezorIn(QJsonObject product);
    QCoro::Task<void> correctRezor(QJsonObject product);
    QCoro::Task<void> scanProduct();
    // What a camera detection does here, and a code a handheld scanner typed
    // into the search: the product of the code is received (the stock-in
    // form opens), an unknown code says so.
    QCoro::Task<void> useScannedCode(QString scanned);
    QCoro::Task<void> startCount();
    // Opens the actions menu of a product.
    QMenu *openRowMenu(const QJsonObject &product, const QPoint &globalPos);

protected:
    QCoro::Task<void> load() override;

private:
    // The parts of the page, top to bottom.
    QWidget *buildTop();
    QWidget *buildValueCards();
    QWidget *buildSearchRow();
    QWidget *buildCountRow();
    void buildList(QVBoxLayout *column);
    // Takes the server's products into the kept catalogue, then reloads.
    QCoro::Task<void> reloadWithServerStock();
    void showTotals();
    void refilter();

    QList<QJsonObject> m_rows;
    RezorTotals m_totals;
    QLabel *m_headerLine = nullptr;
    QLabel *m_lowBadge = nullptr;
    QToolButton *m_countButton = nullptr;
    ModuleApprovalAlerts *m_approvals = nullptr;
    MyActivityPerformance *m_activity = nullptr;
    QWidget *m_valueCards = nullptr;
    QLabel *m_costValue = nullptr;
    QLabel *m_sellingValue = nullptr;
    QLabel *m_profit = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_listCount = nullptr;
    RecordTileView *m_view = nullptr;
    LoadStateView *m_listStates = nullptr;
    RecordListModel *m_model = nullptr;
    RecordFilterModel *m_filter = nullptr;
};

} // namespace kivo
