#pragma once

// What the accommodation pages' forms share: the write of a record and the
// page's own refusal text, the text of a field as typed,
// and the pieces of the payment dialogs (method fields, the payment's write,
// the result dialog).

#include "sync/WriteRoad.h"
#include "ui/AppForm.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

#include <exception>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;

namespace kivo {

class AppDecoratedField;
class AppForm;
struct FieldRules;
class AppState;
class PaymentMethodFields;
struct PaymentMethodConfig;
enum class FormOutcome;

// What a refused accommodation write shows in its open form: the server's
// "detail", else the fallback text.
FormRefusalText accommodationRefusal(const QString &fallback);

// The name of the open business as kept on the device (for the documents a
// landlord hands out); empty when it is not known.
QString landlordBusinessName(AppState &state);

// The country whose numbering rules a phone field follows: the open
// business's country as kept on the device, else "TZ".
QString businessPhoneRegion(AppState &state);
// The rules of an optional phone field: empty, or a valid number by the
// country's rules (core/Phone.h); else "Enter a valid phone number.".
FieldRules phoneFieldRules(AppState &state, const QString &helper);

// The text of one of two keys, by the mode: the hotel's or the rental's.
QString accommodationModeText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey);

// The house picker of a list page: the hotel's or house's icon and name
// ahead of an empty combo box with the given object name (box gives it).
QWidget *houseFilterRow(const AppState &state, bool hotelMode, const QString &boxName, QComboBox **box, QWidget *parent);

// Whether a record exists only on this device (made offline, its create still
// waiting in the sync queue): then it must not be changed through the server
// by its device id, and the page says so.
bool refuseWhileWaitingToSync(QWidget *page, AppState &state, const QString &kind, const QString &id);

// A switch of a form with its explaining line under it (none when empty),
// placed among the form's fields.
QCheckBox *addAccommodationSwitch(AppForm *form, const QString &name, const QString &title, const QString &line, bool on);

// The text of a form's line edit exactly as typed (AppForm::text trims).
QString typedText(const AppForm *form, const QString &name);

// The write of one accommodation record; the operation id is made once per
// form, so a second confirm after a refusal sends the same write again. A
// contract's row is also shown in the kept list of its mode.
ConfirmedWrite accommodationWrite(const QString &operationId, const QString &action, const QString &id, const QString &kind,
                                  const QString &listPath, const QString &path, const QJsonObject &localRow,
                                  const QJsonObject &body);

// The kept lists of one mode that show a contract besides the list of all
// contracts: its "mode" ("rental" or "hotel", blanks ignored) asked as a
// query; none for any other mode.
std::vector<KeptList> contractModeLists(const QJsonObject &contract);

// A create write of one accommodation record, sent with POST to the list path.
ConfirmedWrite accommodationCreateWrite(const QString &operationId, const QString &id, const QString &kind,
                                        const QString &path, const QJsonObject &localRow, const QJsonObject &body);

// The payment method chosen in a payment dialog, shared by its fields.
struct PaymentMethodChoice {
    QString category = QStringLiteral("cash");
    std::optional<QString> provider;
};
// Places the payment-method pair in a form, with its "Set up payment methods"
// button; each change is stored in the choice.
PaymentMethodFields *addPaymentMethodFields(AppForm *form, AppState &state, const PaymentMethodConfig &config,
                                            std::shared_ptr<PaymentMethodChoice> choice, bool includeCredit);

// The chooser of what a rental payment is for ("paymentType": "rent" shown as
// "Monthly rent", "deposit" as "Security deposit"), starting at rent.
AppDecoratedField *addPaymentTypeChooser(AppForm *form, const AppState &state);
// The first unpaid rent month of a rental payment ("paymentFirstMonth"),
// picked between 2020 and 2040; a picked day is kept as the 1st of its month.
AppDecoratedField *addFirstRentMonthField(AppForm *form, const AppState &state, const QDate &initial);

// Whether a contract exists only on this device: its create still waits in
// the sync queue, so its payments must go up after it, never ahead of it.
bool contractWaitsToSync(AppState &state, const QJsonObject &contract);

// What a refused payment shows in its open form.
FormRefusalText paymentRefusal(const QString &language);

// The write of a payment of a contract: kept with the contract when the
// contract waits to sync (its contract_id is then the device's id).
ConfirmedWrite paymentWrite(const QString &operationId, const QString &id, const QJsonObject &body,
                            const QString &occupant, bool contractQueued);

// The dialog after a saved payment: its text, "Done" and, for a payment the
// server took, the receipt button. True when the receipt was asked for.
QCoro::Task<bool> showPaymentResult(QWidget *parent, AppState &state, QString title, QString text, bool receipt,
                                    QString receiptKey);

} // namespace kivo
