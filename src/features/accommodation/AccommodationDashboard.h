#pragma once

#include "core/PendingRead.h"
#include "features/accommodation/DashboardMetricTile.h"
#include "sync/OfflineValueRead.h"
#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace kivo {

struct DashboardFigures;
namespace accdash {
struct LedgerSheet;

// The month's expenses as the overview reads them: the server's list, or the
// kept copy when the server does not answer, with the device's own expense
// records laid in; no rows when neither the server nor a kept copy gave the
// list (the expenses are then not known).
struct OverviewExpenses {
    std::optional<QList<QJsonObject>> rows;
    bool fromDevice = false;
};
} // namespace accdash

// The "Overview" of a hotel or rental business: occupancy, the month's money
// (in detail for rentals, short for hotels), the agreements ending this month
// and next, who owes rent and which agreements passed their end. Figures the
// server leaves out are worked out from the month's expenses and the rows.
// Each figure opens its page under the shell; a person opens the detail sheet
// (call, WhatsApp, cash history, the contract). The page itself writes
// nothing: a payment's reversal from the cash history is the only write.
//
// Every load reads the summary and the expenses again (page opened, currency
// or sync revision changed, Refresh); the figures shown stay until the new
// answer arrives, and a failed load shows its failure with Retry. A server
// that does not answer is given a moment: then the kept summary shows, with
// the figures that stand on expenses not read yet shown as missing until
// their read ends; with no summary kept the page says so, and a summary that
// comes later reads the page again.
//
// Object names: "accDashHeroTitle", "accDashHeroSubtitle", "accDashHeroLine",
// "accDashHeroStat0".."2" (rental), the tiles "accDashMetricProperties",
// "accDashMetricUnits", "accDashMetricOccupied", "accDashMetricAvailable",
// "accDashOccupancyValue", "accDashOccupancyBar", and the painted lists
// "accDashTodayList" (hotel), "accDashMoneyList", "accDashHouseList",
// "accDashEndingCountList" (rental), "accDashHotelMoneyList",
// "accDashHotelMonthList" (hotel), "accDashPartialList", "accDashEndingList",
// "accDashUnpaidList", "accDashOverdueList", with their headings
// "<list>Heading" and notes "<list>Note".
class AccommodationDashboard : public ShellPage {
    Q_OBJECT
public:
    AccommodationDashboard(AppState &state, bool hotelMode, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    // The enriched summary shown now (empty before the first answer).
    const QJsonObject &summary() const { return m_summary; }

    // The detail sheet of one person, then what its answer asks for.
    QCoro::Task<void> showAttentionDetails(QJsonObject row, bool isOverdue, bool isUnpaid, bool isPartial = false);
    // The cash history sheet of a row's contract.
    QCoro::Task<void> showDashboardLedger(QJsonObject row);

protected:
    QCoro::Task<void> load() override;

private:
    // The hero: the mode's title, its lines and, for rentals, three money boxes.
    void buildHero();
    // The occupancy card: the share of rooms taken and its bar.
    void buildOccupancy();
    // The lists, each shown in its mode.
    void buildSections();
    struct Section {
        QWidget *box = nullptr;
        QLabel *heading = nullptr;
        QLabel *note = nullptr;
        RecordListModel *model = nullptr;
        RecordTileView *view = nullptr;
    };
    Section addSection(const QString &name, bool withHeading, bool withNote);
    void setSectionRows(Section &section, QList<QJsonObject> rows);
    void show(const QJsonObject &summary);
    // Shows the server's summary enriched with the expenses (none: not read yet).
    void showWithExpenses(const std::optional<QList<QJsonObject>> &expenses);
    QCoro::Task<void> showExpensesWhenRead(ScreenGuard::Ticket ticket,
                                           std::shared_ptr<PendingRead<accdash::OverviewExpenses>> read);
    QCoro::Task<void> reloadWhenAnswered(ScreenGuard::Ticket ticket, std::shared_ptr<PendingRead<OfflineValue>> read);
    void showRental(const QJsonObject &summary);
    // The rental parts: the month's money, each house, the agreements ending,
    // the partly paid months and who still owes rent.
    void showRentalMoney(const DashboardFigures &figures, const QString &month);
    void showHouses(const QJsonObject &summary, const QString &month);
    void showEndingCounts(const QJsonObject &summary, const DashboardFigures &figures, const QString &month);
    void showPartialRent(const QJsonObject &summary);
    void showUnpaidRent(const QJsonObject &summary, const DashboardFigures &figures);
    void showHotel(const QJsonObject &summary);
    void showAgreements(const QJsonObject &summary);
    RecordTile present(const QJsonObject &item) const;
    void activate(const QJsonObject &entry);
    QCoro::Task<void> openLink(QString link);
    QCoro::Task<void> openContracts(QJsonObject row);
    QCoro::Task<void> reverseSheetPayment(std::shared_ptr<accdash::LedgerSheet> sheet, QWidget *sheetContent,
                                          QString contractId, QString code, QJsonObject payment);
    QString currency() const;
    QString modeText(const char *hotelKey, const char *rentalKey) const;

    const bool m_hotelMode;
    QJsonObject m_summary;
    // The summary as the server (or the kept copy) gave it, before enrichment.
    QJsonObject m_serverSummary;
    QLabel *m_heroTitle = nullptr;
    QLabel *m_heroSubtitle = nullptr;
    QLabel *m_heroLine = nullptr;
    QList<QLabel *> m_heroStats;
    DashboardMetricTile *m_properties = nullptr;
    DashboardMetricTile *m_units = nullptr;
    DashboardMetricTile *m_occupied = nullptr;
    DashboardMetricTile *m_available = nullptr;
    QLabel *m_occupancyValue = nullptr;
    QProgressBar *m_occupancyBar = nullptr;
    Section m_today;
    Section m_money;
    Section m_houses;
    Section m_endingCounts;
    Section m_hotelMoney;
    Section m_hotelMonth;
    Section m_partial;
    Section m_ending;
    Section m_unpaid;
    Section m_overdue;
    QVBoxLayout *m_column = nullptr;
};

} // namespace kivo
