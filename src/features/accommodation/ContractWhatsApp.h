#pragma once

// Opening a WhatsApp chat with a contract's occupant, as the extension notice
// and the tenancy status do.

#include <QJsonObject>
#include <QString>

class QWidget;

namespace kivo {

class AppState;

// Opens the chat with the contract's "occupant_whatsapp_phone" and the
// message. A number with fewer than 8 digits tells the user to add one; a
// chat that cannot be opened says so. The messages show on the page.
void openContractWhatsApp(QWidget *page, AppState &state, const QJsonObject &contract, const QString &message);

} // namespace kivo
