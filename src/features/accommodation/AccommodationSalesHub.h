#pragma once

#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QLabel;

namespace kivo {

// The sell page of a hotel or rental business: the rooms or units of the
// mode, each with a button that starts a booking or tenancy on it in the
// contracts page, and a card that opens the point of sale for everything else
// the business sells. The page writes nothing itself.
//
// Object names: the title "salesHubTitle", the heading "salesHubUnitsHeading",
// the list "salesHubUnitList", the point of sale card "salesHubSellCard".
class AccommodationSalesHub : public ShellPage {
    Q_OBJECT
public:
    explicit AccommodationSalesHub(AppState &state, bool hotelMode, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    RecordListModel *model() const { return m_model; }
    RecordTileView *listView() const { return m_view; }

    // Opens the contracts page on the unit with its create dialog open.
    QCoro::Task<void> startContract(QJsonObject unit);
    // Opens the point of sale titled "Sell".
    QCoro::Task<void> openPointOfSale();

protected:
    QCoro::Task<void> load() override;

private:
    RecordTile present(const QJsonObject &unit) const;

    const bool m_hotelMode;
    QLabel *m_heading = nullptr;
    RecordListModel *m_model = nullptr;
    RecordTileView *m_view = nullptr;
};

} // namespace kivo
