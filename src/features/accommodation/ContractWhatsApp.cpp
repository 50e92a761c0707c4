/*
 * Checks that a contract has a usable phone number, hands it to the page's share service with the
 * message, and reports a failure in a snack bar.
 */
#include "features/accommodation/ContractWhatsApp.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "export/ExportService.h"
#include "ui/ExportShare.h"
#include "ui/SnackBar.h"

namespace kivo {

void openContractWhatsApp(QWidget *page, AppState &state, const QJsonObject &contract, const QString &message)
{
    const QString phone = contract.value(QStringLiteral("occupant_whatsapp_phone")).toString().trimmed();
    // A phone that is missing or not a string reads as empty text and ends here too.
    if (whatsAppDigits(phone).isEmpty()) {
        showSnackBar(page, kivo::tr(state, QStringLiteral("no_whatsapp_number_is_recorded_edit_the_tenancy_and_add_one_with_its_country_code")));
        return;
    }
    if (!ExportShareHost::of(page).service().openWhatsAppChat(phone, message))
        showSnackBar(page, kivo::tr(state, QStringLiteral("could_not_open_whatsapp_on_this_device")));
}

} // namespace kivo
