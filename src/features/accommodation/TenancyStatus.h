#pragma once

// Where one tenancy stands, as a dialog that can be exported as a one-page
// document or announced to the occupant on WhatsApp.

#include "ui/ScreenGuard.h"

#include <QJsonObject>

#include <QCoroTask>

class QWidget;

namespace kivo {

class AppState;

// Reads the contract's ledger for the months that still need payment (an
// unreadable ledger shows "Not available"), then shows the status dialog
// ("tenancyStatusDialog", its lines of ContractSummaryLine, buttons
// "tenancyStatusExport" and "tenancyStatusWhatsApp"). Export hands the
// document to the export and share flow as "tenancy-status-<occupant>";
// WhatsApp opens a chat telling the occupant that the status is ready.
QCoro::Task<void> showTenancyStatus(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject contract);

} // namespace kivo
