// Ending and extending an agreement from its card. Each change goes
// through the offline kit's write road with one operation id per
// confirmation, so it also works without a connection; a contract whose
// create still waits in the sync queue is never changed through the server
// by its device id (the page refuses it first).

#include "features/accommodation/ContractAgreementActions.h"

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/ContractActionRules.h"
#include "features/accommodation/ContractSummaryLine.h"
#include "features/accommodation/ContractWhatsApp.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/DialogService.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

QString agreementModeText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey)
{
    return accommodationModeText(state, hotelMode, hotelKey, rentalKey);
}

// Each day in the confirmation goes through here, so the start and the new end share one pattern
// and follow the screen's language.
QString agreementDay(const AppState &state, const QDate &day)
{
    return dateText(screenLanguage(state), day, QStringLiteral("d MMM yyyy"));
}

// A label and its value on one line of a confirmation, the value named.
QLabel *summaryLine(QVBoxLayout *column, const QString &label, const QString &value, bool bold, const QString &name)
{
    QLabel *shown = addContractSummaryLine(column, label, value, bold);
    shown->setObjectName(name);
    return shown;
}

// What the extension notice says: where the extension starts and ends, the
// message and the phone it can be shared with.
QWidget *extensionSavedContent(AppState &state, const QJsonObject &contract, const QDateTime &newEnd,
                               const QDateTime &previousEnd, const QString &message)
{
    // The mode is read from the contract itself, as no hotelMode is passed in.
    // showExtensionConfirmation picks the dialog's title by the same test, so title and content
    // speak of the same kind of agreement.
    const bool hotel = contractIsHotelStay(contract);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    summaryLine(column, kivo::tr(state, QStringLiteral("extension_starts")), agreementDay(state, previousEnd.date()), false,
                QStringLiteral("extensionStartsValue"));
    summaryLine(column, agreementModeText(state, hotel, "new_check_out", "new_agreement_ends"), agreementDay(state, newEnd.date()), true,
                QStringLiteral("extensionNewEndValue"));
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // A blank message is replaced by the standard sentence here, while the message handed on to
    // the export stays as it was passed in and goes to extensionNoticeElements.
    QLabel *said = roleLabel(extensionMessageText(message, screenLanguage(state), hotel), TextRole::Body, content);
    said->setObjectName(QStringLiteral("extensionMessageText"));
    said->setWordWrap(true);
    // Leading rather than left, so that the text starts at the right edge in a right-to-left
    // layout.
    said->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    column->addWidget(said);
    // Trimming only decides whether the line appears: a phone of nothing but spaces counts as
    // none. The text below shows the value as the contract holds it.
    const QString phone = valueText(contract.value(QStringLiteral("occupant_phone"))).trimmed();
    if (!phone.isEmpty()) {
        QLabel *share = roleLabel(kivo::tr(state, QStringLiteral("share_with_whatsapp_phone"),
                                           {{QStringLiteral("phone"), valueText(contract.value(QStringLiteral("occupant_phone")))}}),
                                  TextRole::Caption, content, theme::mutedText);
        share->setObjectName(QStringLiteral("extensionSharePhone"));
        share->setWordWrap(true);
        column->addWidget(share);
    }
    return content;
}

// The notice's dialog: "Done", "Download / share" ("export") and "Open WhatsApp" ("whatsapp").
AppFormDialog *extensionSavedDialog(AppState &state, bool hotelMode, QWidget *content, QWidget *page)
{
    auto *dialog = new AppFormDialog(agreementModeText(state, hotelMode, "stay_extension_saved", "contract_extension_saved"),
                                     QStringLiteral("event_available"), content, page);
    dialog->setObjectName(QStringLiteral("contractExtensionSaved"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("done")));
    QPushButton *exportButton = makeTextButton(kivo::tr(state, QStringLiteral("download_share")), dialog, QStringLiteral("download"));
    exportButton->setObjectName(QStringLiteral("extensionExport"));
    dialog->addAction(exportButton);
    // The string given to finish is the result showExtensionConfirmation compares after run(), so
    // both places must keep the same spelling. The dialog is also the connection's context object,
    // which drops the connection with the dialog and keeps the captured pointer from being used
    // after it.
    QObject::connect(exportButton, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("export")); });
    QPushButton *whatsApp = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("open_whatsapp")));
    whatsApp->setObjectName(QStringLiteral("extensionWhatsApp"));
    whatsApp->setIcon(materialIcon(QStringLiteral("chat"), colorScheme().onPrimary, 18));
    QObject::connect(whatsApp, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("whatsapp")); });
    return dialog;
}

// The extension notice as a document, handed to the export service.
QCoro::Task<void> exportExtensionNotice(QWidget *page, AppState &state, QJsonObject contract, QDateTime newEnd,
                                        QDateTime previousEnd, QString message)
{
    // Read once and used for both the share texts and the PDF, so the two cannot differ in
    // language.
    const QString language = screenLanguage(state);
    const ContractExportTexts texts = extensionExport(contract, language);
    // The time is taken when the export is asked for, not when the builder runs, so building the
    // document again from this request carries the same time.
    const QDateTime generatedAt = state.clock().now();
    ExportShareRequest request;
    request.baseName = texts.baseName;
    const QString business = landlordBusinessName(state);
    // Everything is captured by value, and the business name is looked up beforehand, so the
    // builder needs neither the page nor the app state whenever it is run.
    request.buildPdf = pdfBuilder([contract, newEnd, previousEnd, message, language, generatedAt, business] {
        return contractDocument(
            extensionNoticeElements(contract, newEnd, previousEnd, message, language, generatedAt, business));
    });
    request.shareText = texts.text;
    request.subject = texts.subject;
    request.whatsAppPhone = texts.whatsAppPhone;
    co_await runExportShare(page, std::move(request));
}

} // namespace

// ---- Ending

QCoro::Task<std::optional<QDate>> askContractEnd(QWidget *page, AppState &state, bool hotelMode, QJsonObject contract,
                                                 QDate start, ScreenGuard::Ticket pageOpen)
{
    // The contract is a by-value parameter because it is read again after the picker's wait; a
    // reference could point at something gone by then. The picked day and the confirmation are two
    // separate waits, and giving up at either one returns no day.
    DatePickRequest pick;
    pick.title = agreementModeText(state, hotelMode, "check_out", "end_date");
    // A guest stays at least one night: check-out is the day after check-in at the earliest.
    pick.firstDate = contractEndFirstDay(start, hotelMode);
    // The later of the two days, so the picker never opens before its first allowed day. For a
    // guest with check-in on 10 May and today also 10 May, the picker start is 10 May but the
    // first day is 11 May, so it opens on 11 May; with today 15 May it opens on 15 May. For a
    // tenancy starting on 10 May the first day is 10 May itself.
    pick.initial = std::max(pick.firstDate, contractEndPickerStart(start, state.clock().now().date()));
    pick.lastDate = QDate(2040, 1, 1);
    const std::optional<QDate> day = co_await DialogService::of(page).pickDate(page, pick);
    // The page may have closed while the picker was open, so the ticket is tested before the page
    // is used again as the parent of the confirmation.
    if (!day || !pageOpen)
        co_return std::nullopt;
    ConfirmRequest ask;
    ask.title = agreementModeText(state, hotelMode, "check_out_guest_question", "tenant_moved_out_question");
    // The text depends on the picked day, which is why the question comes second: a guest's names
    // the money owed up to that day, a tenant's says who leaves which room and when, then a blank
    // line and the moved-out sentence.
    ask.message = hotelMode ? checkOutConfirmationText(contract, *day, state.currencyProvider.code(), screenLanguage(state))
                            : contractEndNamedText(contract, *day, false, screenLanguage(state)) + QStringLiteral("\n\n")
                                  + kivo::tr(state, QStringLiteral("mark_this_tenant_as_moved_out"));
    ask.confirmLabel = agreementModeText(state, hotelMode, "check_out", "confirm_moved_out");
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    // Ending a stay is not undone from here: the keyboard starts on Cancel.
    ask.destructive = true;
    const bool confirmed = co_await DialogService::of(page).confirm(page, ask);
    if (!confirmed)
        co_return std::nullopt;
    co_return day;
}

// Only builds the write; sending it is left to the caller. A new operation id is made on every
// call, so call this once per confirmation and reuse the result for a retry, otherwise the same
// ending goes out under two ids.
ConfirmedWrite contractEndWrite(const QJsonObject &contract, const QDate &day, bool hotelMode)
{
    const QString id = accommodationIdText(contract.value(QStringLiteral("id")));
    const QJsonObject body = contractEndBody(day, hotelMode);
    // Two versions of the change are handed over: the body for the request and this full contract
    // with the body's fields laid over it. The status is set on the local copy alone, so that it
    // reads as ended without an answer from the server.
    QJsonObject local = contractWithBody(contract, body);
    local.insert(QStringLiteral("status"), QStringLiteral("ended"));
    ConfirmedWrite write = accommodationWrite(newOperationId(), QStringLiteral("end"), id, kAccommodationContractKind,
                                              kAccommodationContractsPath, accommodationContractEndPath(id), local, body);
    // accommodationWrite is not told the method, so it is set afterwards; the end path is an
    // action on the contract, not an update of its fields.
    write.method = QStringLiteral("POST");
    return write;
}

// ---- Extending

QCoro::Task<std::optional<ExtensionAsked>> askContractExtension(QWidget *page, AppState &state, bool hotelMode)
{
    FormRequest ask;
    ask.title = agreementModeText(state, hotelMode, "extend_hotel_stay", "extend_rental_contract");
    ask.iconName = QStringLiteral("event_repeat");
    ask.objectName = QStringLiteral("contractExtensionDialog");
    FormFieldRequest count;
    count.label = agreementModeText(state, hotelMode, "additional_days", "additional_months");
    count.initial = QStringLiteral("1");
    count.objectName = QStringLiteral("extensionCount");
    FormFieldRequest message;
    message.label = kivo::tr(state, QStringLiteral("message_to_customer"));
    message.hint = kivo::tr(state, QStringLiteral("your_own_words_will_appear_in_the_extension_pdf"));
    message.initial = agreementModeText(state, hotelMode, "your_stay_has_been_extended_thank_you",
                                        "your_tenancy_agreement_has_been_extended_thank_you");
    message.multiline = true;
    message.objectName = QStringLiteral("extensionMessage");
    // The order here fixes the indexes used below: 0 is the count, in the check, the refusal and
    // the answer, and 1 is the message. Moving or adding a field means changing them all.
    ask.fields = {count, message};
    ask.confirmLabel = kivo::tr(state, QStringLiteral("extend"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    // Nothing to extend by: the dialog says so under the count and stays open.
    ask.check = [refusal = agreementModeText(state, hotelMode, "enter_at_least_1_day", "enter_at_least_1_month")](
                    const QStringList &values) -> std::optional<FormRefusal> {
        // Typed text such as "0", "1.5" or nothing at all gives no count and is refused, while "1"
        // passes. value(0) gives an empty string if the list is short, which is refused as well.
        if (extensionCount(values.value(0)))
            return std::nullopt;
        // The 0 ties the refusal to the count field.
        return FormRefusal{0, refusal};
    };
    const std::optional<QStringList> answer = co_await DialogService::of(page).form(page, ask);
    if (!answer)
        co_return std::nullopt;
    // The dialog answers with the raw strings, so the count is parsed again by the same function
    // the check used.
    const std::optional<int> added = extensionCount(answer->value(0));
    if (!added)
        co_return std::nullopt; // the dialog's check lets no such answer through
    // Trimming turns a message of only spaces into an empty one, for which extensionMessageText
    // gives the standard sentence.
    co_return ExtensionAsked{*added, answer->value(1).trimmed()};
}

// The request carries the count, while the local copy carries the finished end date. The caller
// must therefore have worked out newEnd from this same count and mode: one month added to 31
// January gives the last day of February, and a different count would leave the local date at odds
// with the request. As with ending, each call makes a new operation id.
ConfirmedWrite contractExtendWrite(const QJsonObject &contract, int count, const QDateTime &newEnd, bool hotelMode)
{
    const QString id = accommodationIdText(contract.value(QStringLiteral("id")));
    QJsonObject local = contract;
    // Only the end date changes, so the status and the other fields of the local copy stay as they
    // were.
    local.insert(QStringLiteral("end_date"), accommodationDateText(newEnd));
    ConfirmedWrite write = accommodationWrite(newOperationId(), QStringLiteral("extend"), id, kAccommodationContractKind,
                                              kAccommodationContractsPath, accommodationContractExtendPath(id), local,
                                              extensionBody(count, hotelMode));
    write.method = QStringLiteral("POST");
    return write;
}

// Runs the notice's dialog and then does what its button asked for. The contract, dates and
// message are taken by value because they are needed after the dialog's wait, for the WhatsApp
// message or the export.
QCoro::Task<void> showExtensionConfirmation(QWidget *page, AppState &state, ScreenGuard::Ticket pageOpen,
                                            QJsonObject contract, QDateTime newEnd, QDateTime previousEnd,
                                            QString message)
{
    QWidget *content = extensionSavedContent(state, contract, newEnd, previousEnd, message);
    AppFormDialog *dialog = extensionSavedDialog(state, contractIsHotelStay(contract), content, page);
    const QVariant result = co_await dialog->run();
    // Both follow-up actions use the page, so nothing more happens once it has closed, whichever
    // button was pressed.
    if (!pageOpen)
        co_return;
    const QString chosen = result.toString();
    if (chosen == QLatin1String("whatsapp")) {
        openContractWhatsApp(page, state, contract, extensionWhatsAppMessage(contract, screenLanguage(state)));
        co_return;
    }
    // Any other result, such as the one from "Done", ends here with nothing further to do; the
    // extension itself does not depend on this choice.
    if (chosen != QLatin1String("export"))
        co_return;
    QCoro::Task<void> exporting = exportExtensionNotice(page, state, contract, newEnd, previousEnd, message);
    co_await std::move(exporting);
}

} // namespace kivo
