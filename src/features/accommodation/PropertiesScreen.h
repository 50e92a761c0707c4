#pragma once

#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>

class QPushButton;

namespace kivo {

class RecordListModel;
class RecordTileView;

// The hotels (hotel mode) or rental properties of a business: each card shows
// how many of the planned rooms or units are entered, opens that property's
// rooms or units, and edits the property. Adding and editing work offline
// through the offline kit.
class PropertiesScreen : public ShellPage {
    Q_OBJECT
public:
    PropertiesScreen(AppState &state, bool hotelMode, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    RecordListModel *model() const { return m_model; }
    RecordTileView *listView() const { return m_view; }

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> addProperty();
    QCoro::Task<void> editProperty(QJsonObject row);
    QCoro::Task<void> openUnits(QJsonObject row);

    const bool m_hotelMode;
    RecordListModel *m_model = nullptr;
    RecordTileView *m_view = nullptr;
    QPushButton *m_add = nullptr;
};

// The card of one property.
RecordTile propertyTile(const AppState &state, const QJsonObject &property, bool hotelMode);

} // namespace kivo
