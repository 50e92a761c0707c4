#pragma once

// The form of a booking or tenancy: a new one (its house and room, occupant,
// deposit, dates and, in a hotel, the payment taken with it) and the edit of
// an open one (occupant, phones, deposit and dates; the agreed price stays).
// Its rules are plain functions in ContractFormRules.h and ContractRules.h.

#include "core/Accommodation.h"
#include "features/accommodation/ContractActionRules.h"
#include "features/accommodation/ContractFormRules.h"
#include "features/accommodation/ContractRules.h"
#include "ui/AppForm.h"
#include "ui/PaymentMethodFields.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;

namespace kivo {

class AppState;
struct PaymentMethodChoice;

// What a new contract's form starts from.
struct NewContractSetup {
    QList<QJsonObject> units; // of the page's mode
    QList<AccommodationHouse> houses;
    // The page's contracts: a taken room is not offered first, and a stay
    // over another is asked about.
    QList<QJsonObject> contracts;
    PaymentMethodConfig config; // a hotel's: the booking's payment
    QString preferredHouseId;
    QString preferredUnitId;
    QString initialUnitId; // the page's
};

// The units of the mode through the offline kit, with their houses, for a
// new contract's form (the contracts, payment methods and preferences are
// the page's to add). A failed read throws.
QCoro::Task<NewContractSetup> readNewContractPlaces(AppState &state, bool hotelMode);

// Object names: the new contract "contractForm" ("contractFormHouse",
// "contractFormRoom", "contractPriceCard", "contractName", "contractPhone",
// "contractSameWhatsApp", "contractWhatsApp", "contractUseDeposit",
// "contractDeposit", "contractMonths", "contractStart", "contractEnd",
// "contractSummary", "contractCollectNow", "contractAmountNow"); the edit
// "contractEditForm" (the same fields named "contractEdit…", and the locked
// price "contractEditPrice").
class ContractForm : public AppForm {
    Q_OBJECT
public:
    // A new booking or tenancy.
    ContractForm(AppState &state, bool hotelMode, NewContractSetup setup, QWidget *parent);
    // The edit of an open contract from the values it starts with.
    ContractForm(AppState &state, bool hotelMode, QJsonObject contract, ContractEditValues initial, QWidget *parent);
    ~ContractForm() override;

    // The create's write, with the booking's payment as its next step; a stay
    // over another on those days is asked about first.
    AskedFormWriteBuild createWrite();
    // The edit's write; an edit saved as it was loaded closes the form unchanged.
    FormWriteBuild editWrite();
    // What a refused write shows in the open form.
    FormRefusalText refusal() const;
    // Whether the last write built takes a booking's payment with it; it
    // outlives the form, for the page to tell the outcome.
    std::shared_ptr<const bool> paysNow() const { return m_paid; }

private:
    // The texts and first values of the occupant and deposit parts, which
    // the new contract and the edit share.
    struct PartTexts {
        QString prefix; // of the fields' names
        QString phoneHelper;
        QString sameWhatsAppLine;
        QString whatsAppHelper;
        QString depositLine;
    };
    void addOccupant(const PartTexts &texts, const ContractEditValues &initial);
    void addDeposit(const PartTexts &texts, const ContractEditValues &initial);
    void addPlace();
    void addNewDates();
    void addCollection();
    void addEditDates(const ContractEditValues &initial);
    void wireNew();
    void showRooms();
    void houseChosen();
    void roomChosen();
    void newFieldChanged(const QString &name);
    void editFieldChanged(const QString &name);
    void refresh();
    void suggest();
    int months() const;
    ContractEntry entry() const;
    ContractEditValues editValues() const;

    AppState &m_state;
    const bool m_hotel;
    const bool m_editing;
    const QString m_language;
    const QString m_currency;
    const QString m_operationId;
    const QString m_id;
    NewContractSetup m_setup;
    QJsonObject m_unit;
    ContractStay m_stay;
    bool m_quiet = false; // the form itself is changing a field
    QJsonObject m_contract;        // the edit's
    ContractEditValues m_loaded;   // the edit's first values
    std::shared_ptr<PaymentMethodChoice> m_method;
    std::shared_ptr<bool> m_paid = std::make_shared<bool>(false);
    QComboBox *m_houseBox = nullptr;
    QComboBox *m_roomBox = nullptr;
    QLabel *m_priceFigure = nullptr;
    QLabel *m_summaryTitle = nullptr;
    QLabel *m_summaryLine = nullptr;
    QLabel *m_summaryFigure = nullptr;
    QCheckBox *m_sameWhatsApp = nullptr;
    QCheckBox *m_useDeposit = nullptr;
    QCheckBox *m_collect = nullptr;
};

} // namespace kivo
