#pragma once

#include "core/Accommodation.h"
#include "ui/ListPage.h"
#include "ui/RecordList.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;

namespace kivo {

class ElidedLabel;

// The rooms of a hotel business or the units of a rental business, grouped by
// their property, with price, occupancy and any scheduled price. Opened from
// a menu it lists every unit, each property's under a header row, with a
// house filter when there are two houses or more; opened from a property card
// only that property's units under a header with its name and count. Adds
// units and changes a unit's details and price from a chosen start day, also
// offline. The list ("unitList") has no search.
class AccommodationUnitsScreen : public ListPage {
    Q_OBJECT
public:
    AccommodationUnitsScreen(AppState &state, bool hotelMode, const QString &propertyId = {},
                             const QString &propertyName = {}, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    // The loaded units (only the property's when one was given), without
    // the group headers.
    QList<QJsonObject> units() const;

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;
    bool accepts(const QJsonObject &row) const override;
    void rowsLoaded() override;

private:
    QWidget *makeHeader();
    QCoro::Task<void> addUnit();
    QCoro::Task<void> editUnit(QJsonObject unit);
    void fillHouseFilter(const QList<AccommodationHouse> &houses);
    void chooseHouse(const QString &houseId);
    bool everyHouse() const;

    const bool m_hotelMode;
    const QString m_propertyId;
    const QString m_propertyName;
    QString m_houseFilter = QStringLiteral("all");
    QWidget *m_header = nullptr;
    QWidget *m_filterRow = nullptr;
    QComboBox *m_houseBox = nullptr;
    ElidedLabel *m_propertyHeader = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace kivo
