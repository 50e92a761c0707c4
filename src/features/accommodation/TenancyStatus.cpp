/*
 * Shows where a tenancy stands and lets the user pass that on by WhatsApp or as an exported PDF.
 * The ledger is read first to count the months that need payment, the count is joined with the
 * contract into one object, and dialog, message and PDF are all fed from that object. The work is
 * a coroutine that pauses for the ledger and for the dialog, and after each of these pauses the
 * ticket decides whether the page may still be used.
 */
#include "features/accommodation/TenancyStatus.h"
#include "features/accommodation/AccommodationForms.h"

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/accommodation/ContractLedger.h"
#include "features/accommodation/ContractSummaryLine.h"
#include "features/accommodation/ContractWhatsApp.h"
#include "features/accommodation/TenancyStatusRules.h"
#include "net/ConnectionFailure.h"
#include "ui/AppComponents.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Tokens passed from the dialog's buttons to showTenancyStatus; they are compared there and not
// shown to the user.
const QString kExport = QStringLiteral("export");
const QString kWhatsApp = QStringLiteral("whatsapp");

// The dialog: "export", "whatsapp" or empty when closed.
QCoro::Task<QString> askTenancyStatus(QWidget *page, AppState &state, const QJsonObject &work)
{
    const QString language = state.languageProvider().state();
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    const QList<TenancyStatusLine> shown =
        tenancyStatusDialogLines(work, state.currencyProvider.code(), language, state.clock().now().date());
    for (int i = 0; i < shown.size(); ++i) {
        // The divider goes above the sixth line, so its place depends on the order in which
        // tenancyStatusDialogLines returns them. With five lines or fewer there is none.
        if (i == 5)
            addContractSummaryDivider(lines);
        addContractSummaryLine(lines, shown.at(i).label, shown.at(i).value, shown.at(i).bold);
    }
    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("tenancy_status_for_name_title"),
                                              {{QStringLiteral("name"), valueText(work.value(QStringLiteral("occupant_name")))}}),
                                     QStringLiteral("assignment"), content, page);
    dialog->setObjectName(QStringLiteral("tenancyStatusDialog"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("close")));
    QPushButton *exportButton = makeOutlinedButton(kivo::tr(state, QStringLiteral("download_share")), nullptr,
                                                   QStringLiteral("download"));
    exportButton->setObjectName(QStringLiteral("tenancyStatusExport"));
    dialog->addAction(exportButton);
    QObject::connect(exportButton, &QPushButton::clicked, dialog, [dialog] { dialog->finish(kExport); });
    QPushButton *chat = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("open_whatsapp")));
    chat->setObjectName(QStringLiteral("tenancyStatusWhatsApp"));
    chat->setIcon(materialIcon(QStringLiteral("chat"), colorScheme().onPrimary, 18));
    QObject::connect(chat, &QPushButton::clicked, dialog, [dialog] { dialog->finish(kWhatsApp); });
    const QVariant result = co_await dialog->run();
    // Closing without a choice gives an invalid result, which becomes an empty text and matches
    // neither token.
    co_return result.isValid() ? result.toString() : QString();
}

} // namespace

// The contract is taken by value because the coroutine outlives the call that starts it; the state
// is a reference and has to live until the end.
QCoro::Task<void> showTenancyStatus(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject contract)
{
    // Empty means the count is unknown, which is not the same as zero months.
    std::optional<int> monthsNeeding;
    try {
        QCoro::Task<QJsonObject> reading = readContractLedger(state, accommodationIdText(contract.value(QStringLiteral("id"))));
        const QJsonObject ledger = co_await std::move(reading);
        monthsNeeding = monthsNeedingPayment(ledger);
    } catch (const std::exception &error) {
        // The status still opens; its count reads "Not available".
        qCWarning(lcUi, "tenancy status: ledger not read: %s", qPrintable(apiFailureDiagnostic(error)));
    }
    // Reached after a failed read as well as a good one, since the catch falls through. The page
    // may have closed during the wait, and the dialog needs it as its parent.
    if (!ticket)
        co_return;
    const QJsonObject work = tenancyStatusWork(contract, monthsNeeding);
    QCoro::Task<QString> asking = askTenancyStatus(page, state, work);
    const QString result = co_await std::move(asking);
    if (!ticket)
        co_return;
    const QString occupant = valueText(work.value(QStringLiteral("occupant_name")));
    if (result == kWhatsApp) {
        openContractWhatsApp(page, state, work,
                             kivo::tr(state, QStringLiteral("tenancy_status_ready_message"),
                                      {{QStringLiteral("property"), valueText(work.value(QStringLiteral("property_name")))},
                                       {QStringLiteral("unit"), valueText(work.value(QStringLiteral("unit_name")))}}));
        co_return;
    }
    if (result != kExport)
        co_return;
    const QString currency = state.currencyProvider.code();
    const QString language = state.languageProvider().state();
    AppState *app = &state;
    ExportShareRequest request;
    request.baseName = QStringLiteral("tenancy-status-") + occupant;
    const QString business = landlordBusinessName(state);
    // Currency, language and business name are copied in, so the PDF keeps the values of the
    // moment the export was chosen. The clock is read through the state when the PDF is built, so
    // the state must still exist then.
    request.buildPdf = pdfBuilder([work, currency, language, app, business] {
        return tenancyStatusPdf(tenancyStatusSheet(work, currency, language, app->clock().now(), business));
    });
    request.shareText = kivo::tr(state, QStringLiteral("tenancy_status_share_text"), {{QStringLiteral("name"), occupant}});
    request.subject = kivo::tr(state, QStringLiteral("tenancy_status_for_name_title"), {{QStringLiteral("name"), occupant}});
    request.whatsAppPhone = valueText(work.value(QStringLiteral("occupant_whatsapp_phone"))).trimmed();
    // Nothing has paused since the last ticket check, so the page is still open when the export
    // starts.
    co_await runExportShare(page, std::move(request));
}

} // namespace kivo
