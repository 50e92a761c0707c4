#pragma once

#include "ui/RecordList.h"
#include "sync/MySalesData.h"
#include "ui/ShellPage.h"

#include <functional>

#include <QJsonObject>
#include <QList>
#include <QString>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace kivo {

class Chip;
class ModuleApprovalAlerts;
class PeriodChooser;
class SalesSummaryCard;

// My sales: what was sold and collected in a period, as the server answers
// it (the seller's own sales, a counter's collections, or the whole business
// with a team-member picker), with the sales this device made offline and not
// yet pushed put first. A tap on a sale opens its detail sheet; a synced sale
// can be voided (the server may hold the void for the owner's approval).
class MySalesScreen : public ShellPage {
    Q_OBJECT
public:
    explicit MySalesScreen(AppState &state, QWidget *parent = nullptr);

    // The report shown, without its recent sales.
    const QJsonObject &report() const { return m_report; }
    // The report's recent sales, read in place (decoded as they are shown).
    const JsonRows &recentSales() const { return m_sales; }
    // The device's sales the recent list shows before the report's own.
    const MySalesPendingSales &pendingSales() const { return m_pending; }
    const QString &selectedStaffId() const { return m_staffId; }

    // Narrows the business overview to one team member (empty: all staff) and loads again.
    void chooseStaff(const QString &userId);
    // Opens the detail sheet of a sale row.
    QCoro::Task<void> showSaleDetail(QJsonObject sale);
    // Asks, then voids the sale on the server.
    QCoro::Task<void> voidSale(QJsonObject sale);

protected:
    QCoro::Task<void> load() override;

private:
    struct ListSection {
        QLabel *heading = nullptr;
        RecordListModel *model = nullptr;
        RecordTileView *view = nullptr;
        QLabel *empty = nullptr;
    };
    ListSection addSection(QVBoxLayout *layout, const QString &name, std::function<RecordTile(const QJsonObject &)> presenter,
                           const QString &emptyKey);
    // Shows the rows; the list is sized for `listed` rows (all of them when
    // negative), the rows it will hold once the rest are given.
    static void fill(ListSection &section, JsonRows rows, qsizetype listed = -1);

    void buildContent();
    QWidget *buildHeadline(QWidget *column);
    QWidget *buildCollections(QWidget *column);
    void buildTables();
    void showReport();
    void showCollections(const QJsonObject &summary, bool counter);
    void showLists();
    void showRecent();
    JsonRows recentRows(qsizetype most) const;
    void showStaffChips();

    PeriodChooser *m_period = nullptr;
    QString m_staffId;
    QJsonObject m_report;
    JsonRows m_sales;
    MySalesPendingSales m_pending;
    bool m_overview = false;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_collectionsPlace = nullptr;
    QVBoxLayout *m_teamPlace = nullptr;
    QVBoxLayout *m_productsPlace = nullptr;
    ModuleApprovalAlerts *m_approvals = nullptr;
    QWidget *m_staffRow = nullptr;
    QHBoxLayout *m_staffLayout = nullptr;
    QList<Chip *> m_staffChips;

    QLabel *m_headIcon = nullptr;
    QLabel *m_headTitle = nullptr;
    QLabel *m_headLine = nullptr;
    QLabel *m_headFigure = nullptr;
    QLabel *m_headCaption = nullptr;
    QLabel *m_headPosSales = nullptr;
    SalesSummaryCard *m_itemsCard = nullptr;
    SalesSummaryCard *m_secondCard = nullptr;

    QWidget *m_collections = nullptr;
    QLabel *m_collectionsHeading = nullptr;
    SalesSummaryCard *m_receivedCard = nullptr;
    SalesSummaryCard *m_paymentsCard = nullptr;
    QLabel *m_methodLines = nullptr;
    ListSection m_payments;
    QWidget *m_tables = nullptr;
    SalesSummaryCard *m_tableCards[4] = {};
    ListSection m_paidOrders;
    ListSection m_unpaidOrders;

    ListSection m_team;
    ListSection m_products;
    ListSection m_recent;
    // Counts the fills of the recent list: the rest of a list given after
    // its first screen is dropped once a newer fill came.
    quint64 m_recentFills = 0;
};

} // namespace kivo
