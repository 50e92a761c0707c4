#pragma once

#include "ui/ListPage.h"
#include "ui/RecordList.h"

#include <QCoroTask>
#include <QJsonObject>

class QPushButton;

namespace kivo {

// The hotels (hotel mode) or rental properties of a business: each card shows
// how many of the planned rooms or units are entered, opens that property's
// rooms or units, and edits the property. Adding and editing work offline
// through the offline kit. The list ("propertyList") takes the search of
// every record list.
class PropertiesScreen : public ListPage {
    Q_OBJECT
public:
    PropertiesScreen(AppState &state, bool hotelMode, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;

private:
    QCoro::Task<void> addProperty();
    QCoro::Task<void> editProperty(QJsonObject row);
    QCoro::Task<void> openUnits(QJsonObject row);

    const bool m_hotelMode;
    QPushButton *m_add = nullptr;
};

// The card of one property.
RecordTile propertyTile(const AppState &state, const QJsonObject &property, bool hotelMode);

} // namespace kivo
