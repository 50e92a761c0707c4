// Ending and extending an agreement from its card. Each change goes
// through the offline kit's write road with one operation id per
// confirmation, so it also works without a connection; a contract whose
// create still waits in the sync queue is never changed through the server
// by its device id.

#include "features/accommodation/AccommodationContractsScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationRules.h"
#include "features/accommodation/ContractActionRules.h"
#include "features/accommodation/ContractSummaryLine.h"
#include "features/accommodation/ContractWhatsApp.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "ui/AppForm.h"
#include "ui/DialogService.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

QString modeText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey)
{
    return accommodationModeText(state, hotelMode, hotelKey, rentalKey);
}

QString shortDay(const AppState &state, const QDate &day)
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

} // namespace

bool AccommodationContractsScreen::refuseQueuedContract(const QJsonObject &contract)
{
    const QString id = accommodationIdText(contract.value(QStringLiteral("id")));
    if (!accommodationIdIsLocal(id) && !createWaitsInQueue(appState(), kAccommodationContractKind, id))
        return false;
    showSnackBar(this, kivo::tr(appState(), QStringLiteral("agreement_still_waiting_to_sync")));
    return true;
}

QCoro::Task<std::optional<WriteOutcome>> AccommodationContractsScreen::saveContractChange(ConfirmedWrite write)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString language = state.languageProvider().state();
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome saved = co_await std::move(writing);
    if (!ticket)
        co_return std::nullopt;
    if (saved.refused()) {
        showSnackBar(this, agreementUpdateFailureText(saved.failure, language), 6000);
        co_return std::nullopt;
    }
    if (showHeldNotice(this, saved))
        co_return std::nullopt;
    co_return saved;
}

// ---- Ending

QCoro::Task<void> AccommodationContractsScreen::endContract(QJsonObject contract)
{
    if (formOpen() || refuseQueuedContract(contract))
        co_return;
    const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date")));
    if (!start)
        co_return; // a start that does not parse cannot be ended
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool hotel = m_hotelMode;
    const QString id = accommodationIdText(contract.value(QStringLiteral("id")));

    DatePickRequest pick;
    pick.title = modeText(state, hotel, "check_out", "end_date");
    pick.initial = contractEndPickerStart(start->date(), state.clock().now().date());
    pick.firstDate = start->date();
    pick.lastDate = QDate(2040, 1, 1);
    FormClaim claim = claimForm();
    const std::optional<QDate> day = co_await DialogService::of(this).pickDate(this, pick);
    if (!day || !ticket)
        co_return;
    ConfirmRequest ask;
    ask.title = modeText(state, hotel, "check_out_guest_question", "tenant_moved_out_question");
    ask.message = modeText(state, hotel, "the_room_becomes_available_after_checkout", "mark_this_tenant_as_moved_out");
    ask.confirmLabel = modeText(state, hotel, "check_out", "confirm_moved_out");
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
    claim.release();
    if (!confirmed || !ticket)
        co_return;

    const QJsonObject body = contractEndBody(*day, hotel);
    QJsonObject local = contractWithBody(contract, body);
    local.insert(QStringLiteral("status"), QStringLiteral("ended"));
    ConfirmedWrite write = accommodationWrite(newOperationId(), QStringLiteral("end"), id, kAccommodationContractKind,
                                              kAccommodationContractsPath, accommodationContractEndPath(id), local, body);
    write.method = QStringLiteral("POST");
    QCoro::Task<std::optional<WriteOutcome>> saving = saveContractChange(std::move(write));
    const std::optional<WriteOutcome> saved = co_await std::move(saving);
    if (!saved || !ticket)
        co_return;
    reload();
}

// ---- Extending

QCoro::Task<void> AccommodationContractsScreen::extend(QJsonObject contract)
{
    if (formOpen() || refuseQueuedContract(contract))
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool hotel = m_hotelMode;
    const QString id = accommodationIdText(contract.value(QStringLiteral("id")));

    FormRequest ask;
    ask.title = modeText(state, hotel, "extend_hotel_stay", "extend_rental_contract");
    ask.iconName = QStringLiteral("event_repeat");
    ask.objectName = QStringLiteral("contractExtensionDialog");
    FormFieldRequest count;
    count.label = modeText(state, hotel, "additional_days", "additional_months");
    count.initial = QStringLiteral("1");
    count.objectName = QStringLiteral("extensionCount");
    FormFieldRequest message;
    message.label = kivo::tr(state, QStringLiteral("message_to_customer"));
    message.hint = kivo::tr(state, QStringLiteral("your_own_words_will_appear_in_the_extension_pdf"));
    message.initial = modeText(state, hotel, "your_stay_has_been_extended_thank_you",
                               "your_tenancy_agreement_has_been_extended_thank_you");
    message.multiline = true;
    message.objectName = QStringLiteral("extensionMessage");
    ask.fields = {count, message};
    ask.confirmLabel = kivo::tr(state, QStringLiteral("extend"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    // Nothing to extend by: the dialog says so under the count and stays open.
    ask.check = [refusal = modeText(state, hotel, "enter_at_least_1_day", "enter_at_least_1_month")](
                    const QStringList &values) -> std::optional<FormRefusal> {
        if (extensionCount(values.value(0)))
            return std::nullopt;
        return FormRefusal{0, refusal};
    };
    FormClaim claim = claimForm();
    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, ask);
    claim.release();
    if (!answer || !ticket)
        co_return;
    const std::optional<int> added = extensionCount(answer->value(0));
    if (!added)
        co_return; // the dialog's check lets no such answer through
    const QDateTime previousEnd = extensionPreviousEnd(contract, state.clock().now());
    const QDateTime newEnd = extensionNewEnd(previousEnd, *added, hotel);
    QJsonObject local = contract;
    local.insert(QStringLiteral("end_date"), accommodationDateText(newEnd));
    ConfirmedWrite write = accommodationWrite(newOperationId(), QStringLiteral("extend"), id, kAccommodationContractKind,
                                              kAccommodationContractsPath, accommodationContractExtendPath(id), local,
                                              extensionBody(*added, hotel));
    write.method = QStringLiteral("POST");
    QCoro::Task<std::optional<WriteOutcome>> saving = saveContractChange(std::move(write));
    const std::optional<WriteOutcome> saved = co_await std::move(saving);
    if (!saved || !ticket)
        co_return;
    reload();
    co_await showExtensionConfirmation(contract, extensionShownEnd(saved->row, newEnd), previousEnd,
                                       answer->value(1).trimmed());
}

QCoro::Task<void> AccommodationContractsScreen::showExtensionConfirmation(QJsonObject contract, QDateTime newEnd,
                                                                         QDateTime previousEnd, QString message)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString language = state.languageProvider().state();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    summaryLine(column, kivo::tr(state, QStringLiteral("extension_starts")), shortDay(state, previousEnd.date()), false,
                QStringLiteral("extensionStartsValue"));
    summaryLine(column, kivo::tr(state, QStringLiteral("new_agreement_ends")), shortDay(state, newEnd.date()), true,
                QStringLiteral("extensionNewEndValue"));
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    QLabel *said = roleLabel(extensionMessageText(message, language), TextRole::Body, content);
    said->setObjectName(QStringLiteral("extensionMessageText"));
    said->setWordWrap(true);
    said->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    column->addWidget(said);
    const QString phone = valueText(contract.value(QStringLiteral("occupant_phone"))).trimmed();
    if (!phone.isEmpty()) {
        QLabel *share = roleLabel(kivo::tr(state, QStringLiteral("share_with_whatsapp_phone"),
                                           {{QStringLiteral("phone"), valueText(contract.value(QStringLiteral("occupant_phone")))}}),
                                  TextRole::Caption, content, theme::mutedText);
        share->setObjectName(QStringLiteral("extensionSharePhone"));
        share->setWordWrap(true);
        column->addWidget(share);
    }

    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("contract_extension_saved")),
                                     QStringLiteral("event_available"), content, this);
    dialog->setObjectName(QStringLiteral("contractExtensionSaved"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("done")));
    QPushButton *exportButton = makeTextButton(kivo::tr(state, QStringLiteral("download_share")), dialog, QStringLiteral("download"));
    exportButton->setObjectName(QStringLiteral("extensionExport"));
    dialog->addAction(exportButton);
    connect(exportButton, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("export")); });
    QPushButton *whatsApp = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("open_whatsapp")));
    whatsApp->setObjectName(QStringLiteral("extensionWhatsApp"));
    whatsApp->setIcon(materialIcon(QStringLiteral("chat"), colorScheme().onPrimary, 18));
    connect(whatsApp, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("whatsapp")); });

    const QVariant result = co_await dialog->run();
    if (!ticket)
        co_return;
    const QString chosen = result.toString();
    if (chosen == QLatin1String("whatsapp")) {
        openContractWhatsApp(this, state, contract, extensionWhatsAppMessage(contract, language));
        co_return;
    }
    if (chosen != QLatin1String("export"))
        co_return;
    const ContractExportTexts texts = extensionExport(contract, language);
    const QDateTime generatedAt = state.clock().now();
    ExportShareRequest request;
    request.baseName = texts.baseName;
    const QString business = landlordBusinessName(state);
    request.buildPdf = pdfBuilder([contract, newEnd, previousEnd, message, language, generatedAt, business] {
        return contractDocument(
            extensionNoticeElements(contract, newEnd, previousEnd, message, language, generatedAt, business));
    });
    request.shareText = texts.text;
    request.subject = texts.subject;
    request.whatsAppPhone = texts.whatsAppPhone;
    co_await runExportShare(this, std::move(request));
}

} // namespace kivo
