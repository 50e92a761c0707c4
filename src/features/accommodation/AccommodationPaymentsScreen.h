#pragma once

#include "ui/ListPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <vector>

class QPushButton;

namespace kivo {

// Every rent and deposit payment of a rental business in one list, newest
// as the server orders them, with the payments saved on this device laid
// over them. "Record Payment" records a payment for any tenancy (also
// offline); "Reverse" on a payment asks, then has the server reverse it.
// Opened by the overview as a sub-page; it has no menu of its own.
//
// Object names: the list "listView", "paymentsRecordButton"; the payment form
// "tenancyPaymentForm" with "paymentTenant", "paymentAmount", "paymentType",
// "paymentFirstMonth" and "paymentNote"; the result dialog
// "contractResultDialog" with "contractResultDone" and "contractResultReceipt".
class AccommodationPaymentsScreen : public ListPage {
    Q_OBJECT
public:
    AccommodationPaymentsScreen(AppState &state, bool hotelMode, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    QPushButton *recordButton() const { return m_record; }

    // Records a payment for a tenancy picked in the dialog.
    QCoro::Task<void> addPayment();
    // Asks, then reverses the payment on the server and reads the list again.
    QCoro::Task<void> reversePayment(QJsonObject payment);

protected:
    QCoro::Task<JsonRows> loadRowSet() override;
    bool acceptsRow(int sourceRow) const override;
    RecordTile present(const QJsonObject &row) const override;

private:
    const bool m_hotelMode;
    bool m_readServer = false; // the next load reads the server
    QPushButton *m_record = nullptr;
};

} // namespace kivo
