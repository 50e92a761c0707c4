#pragma once

#include "ui/ScreenGuard.h"
#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QLabel;
class QListView;
class QPushButton;

namespace kivo {

class AppForm;
class LoadStateView;
class RecordListModel;
enum class FormOutcome;

// The working page of a transport business: its fleet, its scheduled trips
// and the booking of passengers or cargo on them. Both menus of the page load
// the vehicles and the trips; "Fleet & trips" (sellMode false) also shows the
// fleet with the add-vehicle and schedule-trip buttons, "Sell / collect"
// (sellMode true) a header card instead. Every trip can be booked in both.
//
// Every write goes through the offline kit: without a connection the record
// is kept on this device, listed at once and sent by the next sync push.
class TransportOperationsScreen : public ShellPage {
    Q_OBJECT
public:
    TransportOperationsScreen(AppState &state, bool sellMode, QWidget *parent = nullptr);

    bool sellMode() const { return m_sellMode; }
    RecordListModel *fleetModel() const { return m_fleet; }
    RecordListModel *tripModel() const { return m_trips; }
    QListView *tripView() const { return m_tripView; }

protected:
    QCoro::Task<void> load() override;

private:
    // The parts above the trips: the sell banner, or the fleet with its buttons.
    void buildSellBanner();
    void buildFleetPart(QVBoxLayout *layout);
    QCoro::Task<void> addVehicle();
    QCoro::Task<void> addTrip();
    QCoro::Task<void> book(QJsonObject trip);
    void showLists(const QList<QJsonObject> &vehicles, const QList<QJsonObject> &trips);

    const bool m_sellMode;
    RecordListModel *m_fleet = nullptr;
    RecordListModel *m_trips = nullptr;
    QLabel *m_fleetHeading = nullptr;
    QListView *m_fleetView = nullptr;
    QLabel *m_tripsHeading = nullptr;
    LoadStateView *m_tripStates = nullptr;
    QListView *m_tripView = nullptr;
};

} // namespace kivo
