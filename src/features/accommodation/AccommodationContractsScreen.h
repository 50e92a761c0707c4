#pragma once

#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/ContractRules.h"
#include "sync/OfflineKit.h"
#include "ui/ListPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QMenu;
class QPushButton;

namespace kivo {

class AppForm;
class Chip;

// The actions of a contract card that other pages of the area provide: the
// cash and rent history, the rent invoice, editing, extending and ending an
// agreement, and the tenancy status. A hook left empty tells the user that
// the action is not available yet.
struct ContractCardHooks {
    using Action = std::function<QCoro::Task<void>(QJsonObject contract)>;
    Action showLedger;
    Action createRentInvoice;
    Action editContract;
    Action extend;
    Action endContract;
    Action showTenancyStatus;
};

// The bookings of a hotel or the tenancies of a rental business: one painted
// card per contract of the mode, narrowed by status, house, room and search;
// a chosen house without room and search shows each of its rooms with its
// open contract or as vacant. Creates bookings and tenancies and records
// payments, also offline.
//
// Opened from the menus with the mode alone; other pages open it on one unit
// with the create dialog open (initialUnitId, openAddOnStart) or on one
// contract (focusContractId, initialSearchText).
//
// The list is a ListPage: the loaded contracts stay its rows, and a choice or
// a keystroke only hides and shows them; the room view is the page's own row
// set for that choice (rowsForChoices).
//
// Object names: "contractHouseFilter", "contractRoomFilter", "contractSearch",
// "contractSearchClear", "contractStatus_active|inactive|all", the list
// "contractList", "contractsEmptyText", "newContractButton", the card menu
// "contractCardMenu" with "contractAction_<value>"; the create form
// "contractForm" and the payment form "contractPaymentForm"; the result
// dialog "contractResultDialog" with "contractResultDone" and
// "contractResultReceipt".
class AccommodationContractsScreen : public ListPage {
    Q_OBJECT
public:
    AccommodationContractsScreen(AppState &state, bool hotelMode, const QString &initialUnitId = {},
                                 const QString &focusContractId = {}, const QString &initialSearchText = {},
                                 bool openAddOnStart = false, QWidget *parent = nullptr);
    ~AccommodationContractsScreen() override;

    bool hotelMode() const { return m_hotelMode; }
    // The choices now, with the search field's text.
    ContractFilters filters() const;
    QString highlightedContractId() const { return m_highlighted; }
    // The text shown when the list shows nothing (empty while it shows rows).
    QString listEmptyText() const;
    QList<QJsonObject> contracts() const { return m_contracts.toList(); }
    const QList<QJsonObject> &units() const { return m_units; }

    // The choices, as a person makes them.
    void setStatusFilter(const QString &status);
    void setHouseFilter(const QString &houseId);
    void setRoomFilter(const QString &roomId);
    void setSearchText(const QString &text);

    // The card actions the next pages fill in.
    void setCardHooks(ContractCardHooks hooks) { m_hooks = std::move(hooks); }

    // Creates a booking or tenancy; the unit is the preferred one, else the
    // first of the preferred house, else the page's initial unit.
    QCoro::Task<void> addContract(QString preferredHouseId = {}, QString preferredUnitId = {});
    // Records a payment of a contract.
    QCoro::Task<void> recordPayment(QJsonObject contract);
    // Opens the card menu of a contract.
    QMenu *openCardMenu(const QJsonObject &contract, const QPoint &globalPos);

    // The cash history sheet of a contract ("contractLedgerSheet"): its
    // payments, each with a delete button that reverses it on the server, its
    // month coverage and the rent history export ("contractLedgerExport").
    QCoro::Task<void> showLedger(QJsonObject contract);
    // Corrects the occupant, phones, dates and deposit of an open contract
    // ("contractEditForm"); the agreed price stays.
    QCoro::Task<void> editContract(QJsonObject contract);
    // Records that a guest checked out or a tenant moved out on a picked day.
    QCoro::Task<void> endContract(QJsonObject contract);
    // Moves the end of an open contract by days (hotel) or months (rental),
    // then offers the extension notice and a WhatsApp message
    // ("contractExtensionDialog").
    QCoro::Task<void> extend(QJsonObject contract);

protected:
    QCoro::Task<JsonRows> loadRowSet() override;
    RecordTile present(const QJsonObject &row) const override;
    // The status, house and room choices.
    bool accepts(const QJsonObject &row) const override;
    // The same from the facts of a loaded row.
    bool acceptsRow(int sourceRow) const override;
    QString searchTextAt(int sourceRow) const override;
    QString searchText(const QJsonObject &row) const override;
    QString noMatchesText() const override;
    // The rooms of the chosen house, each with its open contract or vacant.
    std::optional<QList<QJsonObject>> rowsForChoices() const override;
    void rowsLoaded() override;

private:
    // The house and room pickers and the status chips, above the search.
    void buildFilters();
    void buildRoomRow();
    // The search field and the list's actions.
    void buildList();
    // The card actions this page runs itself.
    void setCardHooks();
    // The units of the page's mode, their houses and the chosen house's name.
    void takeUnits(const QList<QJsonObject> &units);
    void fillPickers();
    // Shows the choices on the chips and applies them to the list.
    void showChoices();
    void focusOnce();
    void activateRow(const QModelIndex &index);
    QCoro::Task<void> runHook(const ContractCardHooks::Action &hook, QJsonObject contract);
    // Whether the contract exists only on this device (its create waits in
    // the sync queue): then it is not changed through the server, and the
    // page says so.
    bool refuseQueuedContract(const QJsonObject &contract);
    // Saves an edit, end or extension on the write road; none when it was
    // held for approval or refused (both told).
    QCoro::Task<std::optional<WriteOutcome>> saveContractChange(ConfirmedWrite write);
    // Tells what became of a booking's payment (sent with the booking's confirmation).
    QCoro::Task<void> tellBookingPayment(std::shared_ptr<const WriteOutcome> done);
    // The dialog after a saved payment, with its receipt when there is one.
    QCoro::Task<void> tellPaymentResult(QString title, QString text, bool receipt, QString receiptKey);

    const bool m_hotelMode;
    const QString m_initialUnitId;
    const QString m_focusContractId;
    // The status, house and room choices; the search is the search field's.
    ContractFilters m_filters;
    QString m_houseName; // of the chosen house
    QString m_highlighted;
    bool m_focusHandled = false;
    bool m_loaded = false;
    JsonRows m_contracts;
    // The facts of the rows given to the list, by their place there.
    // (Their house and room are read when a choice first compares them.)
    mutable ContractFactList m_rowFacts;
    QList<QJsonObject> m_units;
    QList<AccommodationHouse> m_houses;
    ContractCardHooks m_hooks;

    QWidget *m_filterBox = nullptr;
    QComboBox *m_houseBox = nullptr;
    QWidget *m_roomRow = nullptr;
    QComboBox *m_roomBox = nullptr;
    QList<Chip *> m_chips;
    QPushButton *m_add = nullptr;
};

// Opens the contracts page over the shell as a sub-page with the given title;
// completes when it closes.
QCoro::Task<void> openAccommodationContracts(QWidget *context, AccommodationContractsScreen *page, QString title);

} // namespace kivo
