#pragma once

#include "core/Accommodation.h"
#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;

namespace kivo {

// The rooms of a hotel business or the units of a rental business, grouped by
// their property, with price, occupancy and any scheduled price. Opened from
// a menu it lists every unit with a house filter when there are two houses or
// more; opened from a property card only that property's units under a header
// with its name and count. Adds units and changes a unit's details and price
// from a chosen start day, also offline.
class AccommodationUnitsScreen : public ShellPage {
    Q_OBJECT
public:
    AccommodationUnitsScreen(AppState &state, bool hotelMode, const QString &propertyId = {},
                             const QString &propertyName = {}, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    RecordListModel *model() const { return m_model; }
    RecordTileView *listView() const { return m_view; }
    // The loaded units (only the property's when one was given).
    const QList<QJsonObject> &units() const { return m_units; }

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> addUnit();
    QCoro::Task<void> editUnit(QJsonObject unit);
    void showUnits();
    void fillHouseFilter();
    RecordTile present(const QJsonObject &row) const;

    const bool m_hotelMode;
    const QString m_propertyId;
    const QString m_propertyName;
    QString m_houseFilter = QStringLiteral("all");
    QList<QJsonObject> m_units;
    QList<AccommodationHouse> m_houses;
    QWidget *m_filterRow = nullptr;
    QComboBox *m_houseBox = nullptr;
    QLabel *m_propertyHeader = nullptr;
    RecordListModel *m_model = nullptr;
    RecordTileView *m_view = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace kivo
