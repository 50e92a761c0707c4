/*
 * Builds the shared parts of the accommodation dialogs and turns what was entered into writes for
 * the server and the sync queue. Field helpers add rows to an AppForm and mostly hand back the
 * widget, while the write helpers stack up: paymentWrite calls accommodationCreateWrite, which
 * calls accommodationWrite, where the mutation is filled in. The payment method fields keep their
 * state in a shared PaymentMethodChoice, which their callbacks change and the form's owner reads
 * when it builds the body. A record whose create is still queued takes another road:
 * refuseWhileWaitingToSync stops a change to it, and contractWaitsToSync supplies the flag that
 * paymentWrite acts on.
 */
#include "features/accommodation/AccommodationForms.h"
#include "sync/OfflineKit.h"
#include "sync/RecordWrite.h"
#include "features/documents/DocumentPreview.h"
#include "features/documents/DocumentPreviewRules.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "core/Phone.h"
#include "core/ListHelpers.h"
#include "net/OfflineApiCache.h"
#include "sync/BusinessDirectory.h"

#include "core/Async.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationRules.h"
#include "features/accommodation/ContractRules.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "ui/AppForm.h"
#include "ui/PaymentMethodFields.h"
#include "ui/SnackBar.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"
#include "ui/ComboFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>

namespace kivo {

FormRefusalText accommodationRefusal(const QString &fallback)
{
    // The fallback is captured by copy because the closure runs after this function has returned,
    // when the caller's string may be gone.
    return [fallback](std::exception_ptr failure) {
        const QString detail = accommodationRefusalDetail(failure);
        return detail.isEmpty() ? fallback : detail;
    };
}

QString businessPhoneRegion(AppState &state)
{
    // Stays empty when there is no session, no kept reply or no matching row, or when reading
    // throws before it is set; the length test at the end covers all of these.
    QString region;
    try {
        const auto &session = state.sessionProvider.state();
        const std::optional<QJsonValue> kept = readOfflineApiCache(state, kBusinessesPath);
        if (session && kept) {
            if (const auto row = currentBusinessRow(businessRowsFromApi(*kept), session->businessId))
                region = valueText(row->value(QStringLiteral("country_code"))).trimmed().toUpper();
        }
    } catch (const std::exception &e) {
        // The failure ends here, so a phone field can still be built with the default region when
        // the kept businesses cannot be read.
        qCWarning(lcUi) << "business country not read:" << e.what();
    }
    // Only the length is tested: " ke " has already become "KE" and is used, while "KEN" or an
    // empty value gives "TZ".
    return region.size() == 2 ? region : QStringLiteral("TZ");
}

FieldRules phoneFieldRules(AppState &state, const QString &helper)
{
    FieldRules rules;
    rules.helper = helper;
    const QString region = businessPhoneRegion(state);
    const QString refusal = kivo::tr(state, QStringLiteral("enter_a_valid_phone_number"));
    // The closure holds copies of the region and the message, so the rules of an open form stay
    // the same if the business or language changes meanwhile. An empty result means the text is
    // accepted.
    rules.check = [region, refusal](const QString &text) { return phoneFieldValid(text, region) ? QString() : refusal; };
    return rules;
}

QString landlordBusinessName(AppState &state)
{
    const QString name = previewBusinessName(state, QJsonObject()).trimmed();
    // The preview's fallback name is turned into an empty string so that callers can tell an
    // unknown name from a real one. The comparison comes after trimming.
    return name == kFallbackBusinessName ? QString() : name;
}

QString accommodationModeText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey)
{
    return kivo::tr(state, QLatin1String(hotelMode ? hotelKey : rentalKey));
}

QWidget *houseFilterRow(const AppState &state, bool hotelMode, const QString &boxName, QComboBox **box, QWidget *parent)
{
    // The parent owns the row and the row owns the icon, label and combo box, so the pointer given
    // out through box lives only as long as the row. The box argument is written without a test
    // and must not be null.
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new IconLabel(hotelMode ? QStringLiteral("hotel") : QStringLiteral("house"), 20,
                                  colorScheme().primary, row));
    line->addWidget(roleLabel(accommodationModeText(state, hotelMode, "hotel", "house"), TextRole::Body, row));
    *box = new QComboBox(row);
    (*box)->setObjectName(boxName);
    keepComboInPlace(*box);
    line->addWidget(*box, 1);
    return row;
}

bool refuseWhileWaitingToSync(QWidget *page, AppState &state, const QString &kind, const QString &id)
{
    // Either sign is enough: an id of the local form, or a create for this record in the queue.
    // The id is tested first, which spares the queue lookup. True tells the caller to stop, as the
    // message has already been shown.
    if (!accommodationIdIsLocal(id) && !createWaitsInQueue(state, kind, id))
        return false;
    showSnackBar(page, kivo::tr(state, QStringLiteral("record_still_waiting_to_sync")));
    return true;
}

QCheckBox *addAccommodationSwitch(AppForm *form, const QString &name, const QString &title, const QString &line, bool on)
{
    // The check box and its caption share one container, so the form places them as a single row.
    auto *box = new QWidget(form);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *check = new QCheckBox(buttonText(title), box);
    check->setObjectName(name);
    // Set before the check box is returned, so a caller that connects to it afterwards gets no
    // signal for the starting value.
    check->setChecked(on);
    layout->addWidget(check);
    if (!line.isEmpty()) {
        QLabel *under = roleLabel(line, TextRole::Caption, box);
        under->setWordWrap(true);
        layout->addWidget(under);
    }
    form->addWidget(box);
    return check;
}

QString typedText(const AppForm *form, const QString &name)
{
    // The field is found by its object name. A name that matches no line edit reads as empty text,
    // just like a field left blank, so names here must match those given when the form was built.
    const auto *line = form->findChild<QLineEdit *>(name);
    return line ? line->text() : QString();
}

std::vector<KeptList> contractModeLists(const QJsonObject &contract)
{
    const QString mode = valueText(contract.value(QStringLiteral("mode"))).trimmed();
    // The match is exact after trimming: " hotel " gives the hotel list, while "Hotel" or a
    // missing mode gives none.
    if (mode != QLatin1String("rental") && mode != QLatin1String("hotel"))
        return {};
    // Path and query together name the kept list; the payments page loads its tenancies with the
    // same pair, mode=rental.
    return {KeptList{kAccommodationContractsPath, QueryParams{{QStringLiteral("mode"), mode}}}};
}

ConfirmedWrite accommodationWrite(const QString &operationId, const QString &action, const QString &id, const QString &kind,
                                  const QString &listPath, const QString &path, const QJsonObject &localRow,
                                  const QJsonObject &body)
{
    OfflineMutation m;
    m.operationId = operationId;
    m.action = action;
    m.entityId = id;
    m.entityType = kind;
    m.cachedListPath = listPath;
    m.localKind = kind;
    m.localRow = localRow;
    // Only the exact text "create" is sent as POST; every other action goes as PUT.
    m.method = action == QLatin1String("create") ? QStringLiteral("POST") : QStringLiteral("PUT");
    m.path = path;
    m.payload = body;
    // The mode is read from the local row, not from the body, so a contract's local row must carry
    // "mode" to appear in that mode's list.
    if (kind == kAccommodationContractKind)
        m.alsoListedIn = contractModeLists(localRow);
    return confirmedWriteOf(std::move(m));
}

PaymentMethodFields *addPaymentMethodFields(AppForm *form, AppState &state, const PaymentMethodConfig &config,
                                     std::shared_ptr<PaymentMethodChoice> choice, bool includeCredit)
{
    PaymentMethodFieldsSpec spec;
    spec.config = config;
    spec.category = choice->category;
    spec.provider = choice->provider;
    spec.includeCredit = includeCredit;
    spec.categoryDecoration = PaymentFieldDecoration{kivo::tr(state, QStringLiteral("payment_method")), QString()};
    spec.providerDecoration = PaymentFieldDecoration{kivo::tr(state, QStringLiteral("payment_provider_bank")), QString()};
    // Set once the fields are made; the fields call back only while they exist.
    auto fields = std::make_shared<PaymentMethodFields *>(nullptr);
    // A new category drops the old provider for the configured default of the new one, and
    // setChoice then shows the stored pair. The pointer sits in a shared holder because this
    // callback is made before the widget; until it is filled, a call only stores the choice.
    spec.onCategoryChanged = [choice, config, fields](const QString &category) {
        choice->category = category;
        choice->provider = defaultProviderFor(config, category);
        if (*fields)
            (*fields)->setChoice(choice->category, choice->provider);
    };
    spec.onProviderChanged = [choice](const std::optional<QString> &provider) { choice->provider = provider; };
    // The state is held as a plain pointer and not owned, so it must outlive the form.
    AppState *app = &state;
    // Called by the fields, which live inside the form.
    spec.onSetUpPaymentMethods = [form, app] { setUpPaymentMethodsNow(form, app); };
    auto *widget = new PaymentMethodFields(spec, form);
    widget->setObjectName(QStringLiteral("contractPaymentMethods"));
    *fields = widget;
    form->addRow(widget);
    return widget;
}

AppDecoratedField *addPaymentTypeChooser(AppForm *form, const AppState &state)
{
    // The values "rent" and "deposit" are compared as text elsewhere and must not be translated or
    // renamed; only the titles follow the language.
    return form->addPicker(QStringLiteral("paymentType"), kivo::tr(state, QStringLiteral("what_is_this_payment_for")),
                           {{QStringLiteral("rent"), kivo::tr(state, QStringLiteral("monthly_rent")), {}},
                            {QStringLiteral("deposit"), kivo::tr(state, QStringLiteral("security_deposit")), {}}},
                           QStringLiteral("rent"));
}

AppDecoratedField *addFirstRentMonthField(AppForm *form, const AppState &state, const QDate &initial)
{
    const QString name = QStringLiteral("paymentFirstMonth");
    // The tile names the month (the rent month the tenancy card names, on
    // whatever day of it the agreement's months begin); what is sent is its 1st.
    FieldRules month;
    month.datePattern = QStringLiteral("MMMM yyyy");
    AppDecoratedField *field =
        form->addDate(name, kivo::tr(state, QStringLiteral("next_unpaid_rent_month")), initial, month);
    // Both bounds are the 1st of a month, so moving a picked day back to the 1st cannot leave the
    // range. January 2040 is the last month that can be picked.
    form->setDateBounds(name, QDate(2020, 1, 1), QDate(2040, 1, 1));
    QObject::connect(form, &AppForm::fieldChanged, form, [form, name](const QString &changed) {
        if (changed != name)
            return;
        // A rent month is always its 1st; setting the 1st changes nothing more.
        const QDate picked = form->date(name);
        // Picking 17 March sets 1 March; if that reports another change, the day is already 1 and
        // the handler stops. An invalid date is left alone.
        if (picked.isValid() && picked.day() != 1)
            form->setDate(name, QDate(picked.year(), picked.month(), 1));
    });
    return field;
}

ConfirmedWrite accommodationCreateWrite(const QString &operationId, const QString &id, const QString &kind,
                                        const QString &path, const QJsonObject &localRow, const QJsonObject &body)
{
    // The path serves twice, as the kept list that gains the row and as the address of the
    // request.
    return accommodationWrite(operationId, QStringLiteral("create"), id, kind, path, path, localRow, body);
}

bool contractWaitsToSync(AppState &state, const QJsonObject &contract)
{
    // The row's own flag is tested first; the queue is asked only when the flag is missing or
    // false.
    return contract.value(QStringLiteral("pending_offline")).toBool()
        || createWaitsInQueue(state, kAccommodationContractKind, accommodationIdText(contract.value(QStringLiteral("id"))));
}

FormRefusalText paymentRefusal(const QString &language)
{
    return [language](std::exception_ptr failure) { return paymentSaveFailureText(failure, language); };
}

ConfirmedWrite paymentWrite(const QString &operationId, const QString &id, const QJsonObject &body,
                            const QString &occupant, bool contractQueued)
{
    ConfirmedWrite write = accommodationCreateWrite(operationId, id, kAccommodationPaymentKind, kAccommodationPaymentsPath,
                                                    contractPaymentLocalRow(body, id, occupant), body);
    // Cleared only after the write is built, because the same path also names the kept list in
    // which the payment's local row is shown.
    if (contractQueued)
        write.path.clear();
    return write;
}

// The texts are taken by value because the coroutine is suspended while the dialog is open, and
// references to the caller's strings could dangle.
QCoro::Task<bool> showPaymentResult(QWidget *parent, AppState &state, QString title, QString text, bool receipt,
                                    QString receiptKey)
{
    auto *message = roleLabel(text, TextRole::Body);
    message->setObjectName(QStringLiteral("contractResultMessage"));
    message->setWordWrap(true);
    auto *dialog = new AppFormDialog(title, QStringLiteral("check_circle"), message, parent);
    dialog->setObjectName(QStringLiteral("contractResultDialog"));
    QPushButton *done = dialog->addCancelAction(kivo::tr(state, QStringLiteral("done")));
    done->setObjectName(QStringLiteral("contractResultDone"));
    if (receipt) {
        QPushButton *get = dialog->addConfirmAction(kivo::tr(state, receiptKey));
        get->setObjectName(QStringLiteral("contractResultReceipt"));
        QObject::connect(get, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    }
    const QVariant result = co_await dialog->run();
    // Only the receipt button finishes with true here; an invalid or false result counts as no
    // receipt wanted.
    co_return result.isValid() && result.toBool();
}

} // namespace kivo
