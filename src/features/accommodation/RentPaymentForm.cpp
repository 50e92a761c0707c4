// The payment form of a booking or tenancy. The write goes on the write road
// with one operation id per form; a payment of a contract that waits to sync
// is kept with it and goes up after it.

#include "features/accommodation/RentPaymentForm.h"

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/ContractFormRules.h"
#include "features/accommodation/ContractRules.h"
#include "sync/OfflineKit.h"
#include "ui/PaymentMethodFields.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace kivo {

namespace {

QString rentPaymentTitle(const AppState &state, bool hotelMode, const QJsonObject &contract)
{
    return kivo::tr(state, hotelMode ? QStringLiteral("payment_for_occupant") : QStringLiteral("pay_rent_and_extend_for_occupant"),
                    {{QStringLiteral("name"), valueText(contract.value(QStringLiteral("occupant_name")))}});
}

} // namespace

// The title is built from the contract before it is moved into the member. The occupant, rate and
// queued flag are then read from m_contract, so that member must stay declared ahead of them.
// Language and currency are taken once and stay the same while the form is open.
RentPaymentForm::RentPaymentForm(AppState &state, bool hotelMode, QJsonObject contract, const PaymentMethodConfig &config,
                                 QWidget *parent)
    : AppForm(rentPaymentTitle(state, hotelMode, contract), QStringLiteral("payments"), parent,
              kivo::tr(state, hotelMode ? QStringLiteral("record_payment") : QStringLiteral("save_payment"))),
      m_hotel(hotelMode), m_language(state.languageProvider().state()), m_currency(state.currencyProvider.code()),
      m_contract(std::move(contract)), m_occupant(valueText(m_contract.value(QStringLiteral("occupant_name")))),
      m_rate(accommodationAmount(m_contract.value(QStringLiteral("rate"))).value_or(0)), m_operationId(newOperationId()),
      m_id(newUuidV4()), m_contractQueued(contractWaitsToSync(state, m_contract)),
      m_method(std::make_shared<PaymentMethodChoice>())
{
    setObjectName(QStringLiteral("contractPaymentForm"));
    const QDate today = state.clock().now().date();
    FieldRules amountRules;
    if (!m_hotel && m_rate > 0) {
        amountRules.helper = kivo::tr(m_language, QStringLiteral("monthly_rent_money"),
                                      {{QStringLiteral("money"), formatMoney(m_currency, QJsonValue(m_rate))}});
        // Rent no tenancy could be paid is refused here, with its reason.
        amountRules.check = [this](const QString &text) {
            // The type is read when the check runs, not when the field is added, so switching to a
            // deposit lifts the rent rule from an amount already typed.
            return m_type == QLatin1String("rent") ? rentAmountRefusal(text, m_rate, m_language) : QString();
        };
    }
    addMoney(QStringLiteral("paymentAmount"), kivo::tr(m_language, QStringLiteral("money_paid")), std::nullopt, amountRules);
    if (!m_hotel) {
        FieldRules monthsRules;
        monthsRules.helper = kivo::tr(m_language, QStringLiteral("enter_months_to_calculate_the_exact_amount"));
        addText(QStringLiteral("paymentMonths"), kivo::tr(m_language, QStringLiteral("full_months_being_paid")), {},
                monthsRules);
    }
    // What the payment is for, when the tenancy asks a deposit.
    if (!m_hotel && accommodationAmount(m_contract.value(QStringLiteral("deposit"))).value_or(0) > 0)
        addPaymentTypeChooser(this, state);
    // The method fields and this form share one choice object: the fields receive it here and
    // entry() reads the category and provider from it later.
    addPaymentMethodFields(this, state, config, m_method, true);
    addDate(QStringLiteral("paymentDate"), kivo::tr(m_language, QStringLiteral("payment_date")), today);
    setDateBounds(QStringLiteral("paymentDate"), QDate(2000, 1, 1), QDate(2040, 1, 1));
    if (!m_hotel)
        addRentFields(state);
    connect(this, &AppForm::fieldChanged, this, [this](const QString &name) { fieldChangedTo(name); });
    // The type starts as rent without a change being reported, so rows and hint are brought in
    // line once by hand.
    showRentRows();
    showHint();
}

RentPaymentForm::~RentPaymentForm() = default;

void RentPaymentForm::addRentFields(AppState &state)
{
    // Created for tenancies alone; for a booking m_hint and m_extend stay null, which is why the
    // other methods test them before use.
    m_hint = roleLabel(QString(), TextRole::Body, this, theme::accentText);
    m_hint->setObjectName(QStringLiteral("paymentCoverageHint"));
    addWidget(m_hint);
    addFirstRentMonthField(this, state, paymentFirstRentMonth(m_contract, state.clock().now().date()));
    m_extend = addAccommodationSwitch(this, QStringLiteral("paymentExtend"),
                                      kivo::tr(m_language, QStringLiteral("extend_agreement")),
                                      kivo::tr(m_language, QStringLiteral("set_the_end_date_from_all_fully_paid_months")), true);
}

void RentPaymentForm::fieldChangedTo(const QString &name)
{
    // Without this stop, filling the months from the amount would count as a change of the months
    // and write the amount again while the user is still typing it.
    if (m_quiet)
        return;
    if (name == QLatin1String("paymentType")) {
        m_type = rentPaymentType(pickerValue(name));
        if (m_type == QLatin1String("deposit")) {
            // A deposit pays no months and extends nothing.
            setLine(QStringLiteral("paymentMonths"), QString());
            // Choosing rent again brings the switch back into view but leaves it off, and the
            // months stay empty until something is typed.
            if (m_extend)
                m_extend->setChecked(false);
        }
        // Amount and months fill each other through the branch below: at a rent of 500, typing 3
        // months puts 1500 into the amount. A change of type fills nothing.
        showRentRows();
    } else if (const std::optional<RentPaymentFill> fill = rentPaymentFill(name, typedText(this, name), m_rate, m_hotel, m_type)) {
        setLine(fill->field, fill->text);
    }
    showHint();
}

// The months, first month, hint and extension belong to rent only.
void RentPaymentForm::showRentRows()
{
    const bool rent = m_type == QLatin1String("rent");
    // A booking has no such field, so the lookup may return null.
    if (AppDecoratedField *months = field(QStringLiteral("paymentMonths")))
        months->setVisible(rent);
    if (AppDecoratedField *first = field(QStringLiteral("paymentFirstMonth")))
        first->setVisible(rent);
    if (m_hint)
        m_hint->setVisible(rent);
    // Hides the widget around the switch, so that the rest of its row does not stay behind.
    if (m_extend)
        m_extend->parentWidget()->setVisible(rent);
}

void RentPaymentForm::showHint()
{
    if (!m_hint)
        return;
    const QString amount = typedText(this, QStringLiteral("paymentAmount"));
    m_hint->setText(paymentCoverageHint(amount, m_rate, m_currency, m_language));
    // An amount that pays years ahead is most likely mistyped: the hint turns
    // to the warning colour while it says so.
    setTextColor(m_hint, paymentCoverageWarning(amount, m_rate, m_language) ? theme::warning : theme::accentText);
}

void RentPaymentForm::setLine(const QString &name, const QString &text)
{
    // A name without a line on this form is passed over, for example the months of a booking. The
    // quiet flag covers just the setText call, and relies on the change being reported before that
    // call returns.
    if (auto *line = findChild<QLineEdit *>(name)) {
        m_quiet = true;
        line->setText(text);
        m_quiet = false;
    }
}

PaymentEntry RentPaymentForm::entry() const
{
    // Takes the fields as they stand at the moment of the call. For a booking the extension is
    // false and the first rent month a null date, since neither field exists there.
    PaymentEntry entry;
    entry.amountText = typedText(this, QStringLiteral("paymentAmount"));
    entry.category = m_method->category;
    entry.provider = m_method->provider;
    entry.paymentType = m_type;
    entry.extend = m_extend && m_extend->isChecked();
    entry.paymentDate = date(QStringLiteral("paymentDate"));
    entry.firstRentMonth = m_hotel ? QDate() : date(QStringLiteral("paymentFirstMonth"));
    return entry;
}

FormWriteBuild RentPaymentForm::write()
{
    // The fields are read when the returned function runs, not when write() is called, so a second
    // attempt after a refusal carries the corrected values. Both ids come from the form, so such
    // an attempt goes out under the same operation id and payment id. The function holds this form
    // by pointer and must not run after it is gone.
    return [this]() -> std::optional<ConfirmedWrite> {
        const QJsonObject body = contractPaymentBody(m_contract.value(QStringLiteral("id")), entry(), m_hotel);
        return paymentWrite(m_operationId, m_id, body, m_occupant, m_contractQueued);
    };
}

FormRefusalText RentPaymentForm::refusal() const
{
    return paymentRefusal(m_language);
}

} // namespace kivo
