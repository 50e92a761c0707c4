#pragma once

#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <optional>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace kivo {

// One figure tile of the overview: an icon, the value in large bold type and
// its label under it, on a pale fill of its colour. Painted; a click opens
// the tile's page.
class DashboardMetricTile : public QAbstractButton {
    Q_OBJECT
public:
    DashboardMetricTile(const QString &label, const QString &iconName, const QColor &color, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const { return text(); }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_iconName;
    QColor m_color;
};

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
// answer arrives, and a failed load shows its failure with Retry.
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
    void showRental(const QJsonObject &summary);
    void showHotel(const QJsonObject &summary);
    void showAgreements(const QJsonObject &summary);
    RecordTile present(const QJsonObject &item) const;
    void activate(const QJsonObject &entry);
    QCoro::Task<void> openLink(QString link);
    QCoro::Task<void> openContracts(QJsonObject row);
    QString currency() const;
    QString modeText(const char *hotelKey, const char *rentalKey) const;

    const bool m_hotelMode;
    QJsonObject m_summary;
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
