#pragma once

#include "ui/ListPage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <memory>

class QMenu;
class QPoint;
class QPushButton;

namespace kivo {

class AppForm;
class AppRecordTile;
struct OfflineMutation;

// The appointments and walk-ins of a service business: one card per
// appointment (customer, service, start, staff) with a menu of its statuses;
// every member who can open the page records appointments and changes their
// status, online or, when the server cannot be reached, on the device with a
// queued operation.
//
// Object names: "addBookingButton", the list of cards "bookingList", the status menu
// "bookingStatusMenu" with the entries "bookingStatus_<value>" (booked,
// in_progress, completed, cancelled, no_show); the dialog "bookingForm" with
// the fields "bookingServiceField", "bookingCustomerField",
// "bookingPhoneField", "bookingStaffField", the date-and-time row
// "bookingDateTimeRow" and its buttons "dialogConfirmButton",
// "dialogCancelButton".
class ServiceBookingsScreen : public ListPage {
    Q_OBJECT
public:
    explicit ServiceBookingsScreen(AppState &state, QWidget *parent = nullptr);
    ~ServiceBookingsScreen() override;

    // Records a new appointment for a service of the menu.
    QCoro::Task<void> add();
    // Changes an appointment's status (the current one is sent again too).
    QCoro::Task<void> changeStatus(QJsonObject booking, QString status);
    // Opens the status menu of an appointment.
    QMenu *openStatusMenu(const QJsonObject &booking, const QPoint &globalPos);

    // The dialog while an add runs (nullptr otherwise).
    AppForm *bookingDialog() const { return m_dialog; }
    // The start the dialog shows now (invalid when no dialog is open).
    QDateTime dialogStart() const { return m_draft ? m_draft->start : QDateTime(); }

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;

private:
    // The start of the appointment being recorded, shared with its pickers.
    struct Draft {
        QDateTime start;
        QDateTime openedAt;
        bool picking = false;
    };
    AppForm *makeBookingForm(const QList<QJsonObject> &services, const std::shared_ptr<Draft> &draft);
    QCoro::Task<void> writeAppointment(OfflineMutation mutation, ScreenGuard::Ticket ticket);
    QCoro::Task<void> pickStart(AppForm *form, AppRecordTile *row, std::shared_ptr<Draft> draft);

    QPushButton *m_add = nullptr;
    AppForm *m_dialog = nullptr;
    std::shared_ptr<Draft> m_draft;
};

// Shows the appointments page over the shell as a sub-screen titled
// "Appointments" (the service overview's Appointment button); completes when
// it closes.
QCoro::Task<void> openServiceBookings(AppState &state, QWidget *context);

} // namespace kivo
