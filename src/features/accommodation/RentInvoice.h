#pragma once

// Billing a tenant ahead for rent: the invoice dialog of a tenancy, the
// invoice's creation on the server and the dialog that follows it.

#include "ui/ScreenGuard.h"

#include <QJsonObject>

#include <QCoroTask>

class QWidget;

namespace kivo {

class AppState;

// Asks how many months to bill from the tenancy's first month not fully paid
// (the dialog "rentInvoiceForm", months field "rentInvoiceMonths", summary
// lines of ContractSummaryLine), then has the server create the invoice (it
// needs the server: nothing is queued). A refusal or no connection shows the
// server's "detail" or "Could not create the rent invoice."; a held answer
// the held notice. Once created, the result dialog offers the billing
// documents page. The ticket is the page's: its outcome shows only while the
// page is open, while the write itself runs to its end.
QCoro::Task<void> createRentInvoice(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject contract);

} // namespace kivo
