/*
 * Shows the rental contracts or hotel bookings of a business as a list of cards, with pickers for
 * house, room and status, and runs the actions of a card. Loading reads the units first and the
 * contracts after them, and keeps both, so that a changed choice filters what is in memory and
 * reads nothing again. Some choices replace the contract list with a list of rooms, vacant ones
 * included. The actions are coroutines: after waiting they check a ticket before they touch the
 * page, and a form claim keeps a second form from opening over the first.
 */
#include "features/accommodation/AccommodationContractsScreen.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationRules.h"
#include "features/accommodation/ContractActionRules.h"
#include "features/accommodation/ContractAgreementActions.h"
#include "features/accommodation/ContractForm.h"
#include "features/accommodation/ContractFormRules.h"
#include "features/accommodation/ContractLedgerSheet.h"
#include "features/accommodation/RentPaymentForm.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "core/Money.h"
#include "features/accommodation/RentInvoice.h"
#include "features/accommodation/TenancyStatus.h"
#include "features/shell/ShellNavigation.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/Chip.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"
#include "ui/ComboFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Stands for "no choice" in the house, room and status filters alike. It must be turned into an
// empty text before it goes anywhere an id is expected.
const QString kAll = QStringLiteral("all");
// A row of the room view that stands for a vacant room (the room is the row).
const QString kVacantRoomKey = QStringLiteral("_vacant_room");

// Runs in step with the list of text keys below: entry i of one belongs to entry i of the other,
// and the chips are made and updated by the same index. A status added to one list must be added
// to the other at the same place.
const QStringList kStatusKeys = {QStringLiteral("active"), QStringLiteral("inactive"), QStringLiteral("all")};
const QStringList kStatusTextKeys = {QStringLiteral("active"), QStringLiteral("inactive_moved_out"),
                                     QStringLiteral("all_agreements")};

QString modeText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey)
{
    return accommodationModeText(state, hotelMode, hotelKey, rentalKey);
}

} // namespace

AccommodationContractsScreen::AccommodationContractsScreen(AppState &state, bool hotelMode, const QString &initialUnitId,
                                                           const QString &focusContractId, const QString &initialSearchText,
                                                           bool openAddOnStart, QWidget *parent)
    : ListPage(state, parent), m_hotelMode(hotelMode), m_initialUnitId(initialUnitId.trimmed()),
      m_focusContractId(focusContractId.trimmed())
{
    setObjectName(QStringLiteral("AccommodationContractsScreen"));
    // A search given at the start looks through all agreements; with the usual status filter a
    // match that has ended would stay hidden. A contract to focus widens the status for the same
    // reason. Both must be settled before the filters are built, because the chips read the status
    // as they are made.
    if (!initialSearchText.trimmed().isEmpty())
        m_filters.status = kAll;
    if (!m_focusContractId.isEmpty()) {
        m_highlighted = m_focusContractId;
        m_filters.status = kAll;
    }

    buildFilters();
    buildList();
    // Set after the filters and the list are built, because a changed search text may filter the
    // list at once.
    searchField()->setText(initialSearchText.trimmed());
    m_add = makeFilledButton(modeText(state, hotelMode, "new_booking", "new_contract"), this, QStringLiteral("add"));
    m_add->setObjectName(QStringLiteral("newContractButton"));
    // Starts the new contract with the house and room now chosen. The value for "all" is no id, so
    // it is passed on as an empty text.
    connect(m_add, &QPushButton::clicked, this, [this] {
        const QString house = m_filters.house == kAll ? QString() : m_filters.house;
        const QString room = m_filters.room == kAll ? QString() : m_filters.room;
        runAction(this, addContract(house, room));
    });
    addToolbarWidget(m_add);

    setCardHooks();
    // Data changed on the device or by a push: load again, keeping the choices.
    watchRevision(state.syncRevisionProvider);
    // The cards ask for the currency code each time they are drawn up, so it is enough to make the
    // tiles again; no contract is read for it.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { model()->refreshTiles(); });

    if (openAddOnStart) {
        // After the first frame, and only while the page is still there.
        const ScreenGuard::Ticket ticket = pageTicket();
        QTimer::singleShot(0, this, [this, ticket] {
            if (ticket)
                runAction(this, addContract());
        });
    }
}

// The house and room pickers and the status chips, above the search.
void AccommodationContractsScreen::buildFilters()
{
    // Builds the bar hidden and with an empty house picker. The pickers are filled from the units
    // later, each time a load brings them.
    AppState &state = appState();
    const bool hotelMode = m_hotelMode;
    m_filterBox = new QWidget(this);
    auto *box = new QVBoxLayout(m_filterBox);
    box->setContentsMargins(12, 0, 12, 0);
    box->setSpacing(6);

    // Hands the new house picker back through m_houseBox, which the connection at the end of this
    // method and the tab order of the room row rely on.
    box->addWidget(houseFilterRow(state, hotelMode, QStringLiteral("contractHouseFilter"), &m_houseBox, m_filterBox));

    // The room picker goes here, under the houses, once a house is chosen.

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Each chip is appended in the order of kStatusKeys, so that m_chips can later be updated by
    // index alone.
    for (int i = 0; i < kStatusKeys.size(); ++i) {
        auto *chip = new Chip(Chip::Kind::Choice, kivo::tr(state, kStatusTextKeys.at(i)), m_filterBox);
        chip->setObjectName(QStringLiteral("contractStatus_") + kStatusKeys.at(i));
        chip->setSelected(kStatusKeys.at(i) == m_filters.status);
        const QString key = kStatusKeys.at(i);
        connect(chip, &Chip::clicked, this, [this, key] { setStatusFilter(key); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    box->addLayout(chips);
    // Shown once the page has contracts or rooms to choose among.
    m_filterBox->hide();
    setFilterBar(m_filterBox);

    // activated is sent when the user picks an entry, not when code sets the index. The pickers
    // can therefore be cleared and refilled from inside these handlers without starting them
    // again.
    connect(m_houseBox, &QComboBox::activated, this,
            [this](int index) { setHouseFilter(m_houseBox->itemData(index).toString()); });
}

// The room picker under the house picker, made the first time a house is
// chosen: most opens show every house and never need it.
void AccommodationContractsScreen::buildRoomRow()
{
    // Called on each refill with a house chosen, so a second call must leave the row that exists
    // alone.
    if (m_roomRow)
        return;
    m_roomRow = new QWidget(m_filterBox);
    m_roomRow->hide();
    auto *roomRow = new QHBoxLayout(m_roomRow);
    roomRow->setContentsMargins(0, 0, 0, 0);
    roomRow->addWidget(new IconLabel(QStringLiteral("meeting_room"), 20, colorScheme().primary, m_roomRow));
    roomRow->addWidget(roleLabel(kivo::tr(appState(), QStringLiteral("room")), TextRole::Body, m_roomRow));
    m_roomBox = new QComboBox(m_roomRow);
    keepComboInPlace(m_roomBox);
    m_roomBox->setObjectName(QStringLiteral("contractRoomFilter"));
    roomRow->addWidget(m_roomBox, 1);
    // Place 0 holds the house picker and place 1 the chips; inserting at 1 moves the chips down
    // and puts the room picker between them.
    static_cast<QBoxLayout *>(m_filterBox->layout())->insertWidget(1, m_roomRow);
    // The keyboard goes from the house picker to the room picker, as the rows read.
    setTabOrder(m_houseBox, m_roomBox);
    connect(m_roomBox, &QComboBox::activated, this,
            [this](int index) { setRoomFilter(m_roomBox->itemData(index).toString()); });
}

// The search field and the list's actions.
void AccommodationContractsScreen::buildList()
{
    // The search field, the list view and the empty text belong to the list page this screen
    // derives from. They are only named and set up here.
    QLineEdit *search = searchField();
    search->setObjectName(QStringLiteral("contractSearch"));
    search->setPlaceholderText(modeText(appState(), m_hotelMode, "search_guest", "search_tenant"));
    if (auto *clear = search->findChild<QToolButton *>(QStringLiteral("listSearchClear")))
        clear->setObjectName(QStringLiteral("contractSearchClear"));
    // A card's text grows with its payments: each row is measured once per width.
    RecordTileView *view = listView();
    view->setObjectName(QStringLiteral("contractList"));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVaryingHeights();
    view->setSpacing(4);
    noMatchesLabel()->setObjectName(QStringLiteral("contractsEmptyText"));
    // A house without rooms, or a choice that leaves nothing, says so below the choices.
    setNoMatchesWithoutRows(true);
    // The button on a card records a payment. A row that stands for a vacant room has no contract
    // to pay for, so its click is ignored.
    connect(view, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
        if (!row.contains(kVacantRoomKey))
            runAction(this, recordPayment(row));
    });
    connect(view, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index); });
    connect(view, &QListView::activated, this, [this](const QModelIndex &index) { activateRow(index); });
}

// The card actions this page runs itself.
void AccommodationContractsScreen::setCardHooks()
{
    // Each hook takes its own copy of the contract, because the action may still be running after
    // a reload has replaced the row it came from. The hooks live in a member, and the card menu
    // keeps pointers to them.
    m_hooks.showLedger = [this](QJsonObject contract) { return showLedger(std::move(contract)); };
    m_hooks.editContract = [this](QJsonObject contract) { return editContract(std::move(contract)); };
    m_hooks.extend = [this](QJsonObject contract) { return extend(std::move(contract)); };
    m_hooks.endContract = [this](QJsonObject contract) { return endContract(std::move(contract)); };
    // The rent invoice and the tenancy status of a card.
    m_hooks.createRentInvoice = [this](QJsonObject contract) {
        // The action runs outside this class, so it gets the page's ticket to find out whether the
        // page is still there after a wait.
        return kivo::createRentInvoice(this, appState(), pageTicket(), std::move(contract));
    };
    m_hooks.showTenancyStatus = [this](QJsonObject contract) {
        return kivo::showTenancyStatus(this, appState(), pageTicket(), std::move(contract));
    };
}

AccommodationContractsScreen::~AccommodationContractsScreen() = default;

namespace {

// The payments kept on this device whose create still waits in the queue.
QList<QJsonObject> paymentsWaitingInQueue(AppState &state)
{
    // A payment counts as waiting when two things hold: its record is marked pending, and its
    // create is still in the queue. The mark alone is not enough, since a payment that has left
    // the queue is already in the server's figures and would be counted twice on the card.
    QList<QJsonObject> waiting;
    for (QJsonObject payment : sessionLocalRecords(state, kAccommodationPaymentKind)) {
        const QString id = accommodationIdText(payment.value(QStringLiteral("id")));
        if (!payment.value(QStringLiteral("pending_offline")).toBool() || !createWaitsInQueue(state, kAccommodationPaymentKind, id))
            continue;
        // The server may hold it already: its figures then count it.
        if (createMayHaveLeft(state, kAccommodationPaymentKind, id))
            payment.insert(kPaymentMayHaveLeft, true);
        waiting.append(payment);
    }
    return waiting;
}

// The contracts of the mode as the cards show them, with the facts the
// choices compare.
ContractRows shownContractRows(AppState &state, const JsonRows &listed, const QList<QJsonObject> &units, bool hotel)
{
    // A renamed house or room reads its new name on every card.
    const JsonRows contracts = contractsWithCurrentPlaceNames(listed, units);
    // The mode's contracts and the facts the choices compare, in one pass.
    ContractRows rows = contractRowsOfMode(contracts, hotel);
    // A payment kept on this device shows on its card at once, while its
    // create still waits in the queue (after the push the server's figures
    // hold it). Adds paid figures only: the facts stay those of the rows.
    rows.rows = contractsWithKeptPayments(std::move(rows.rows), paymentsWaitingInQueue(state));
    return rows;
}

} // namespace

// Reads the units, then the contracts, and returns the rows for the list. Along the way it fills
// the members the filters use: m_units, m_houses, m_contracts and m_rowFacts. After each wait the
// ticket is tested first, and an ended load returns an empty set without touching a member.
QCoro::Task<JsonRows> AccommodationContractsScreen::loadRowSet()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const bool hotel = m_hotelMode;
    const QString unitsPath = kAccommodationUnitsPath;
    const QString unitKind = kAccommodationUnitKind;
    // The units come first because the contracts need them: the cards take the current house and
    // room names from them, and so do the pickers.
    const QList<QJsonObject> units = co_await loadOfflineEntityList(state, unitsPath, unitKind);
    if (!ticket)
        co_return {};
    const QString contractsPath = kAccommodationContractsPath;
    const QString contractKind = kAccommodationContractKind;
    const QueryParams query{{QStringLiteral("mode"), accommodationContractMode(hotel)}};
    // A long list is read in place: the cards decode the contracts they show.
    // The fields the choices and the search read of every contract.
    const QList<QLatin1StringView> read = contractFactKeys() + accommodationContractSearchKeys();
    // Its first contracts show while the rest is read, unless a contract is
    // to be focused (it may lie further on) or the rooms are shown (every
    // contract decides whether a room is vacant).
    FirstRowsShown first;
    if (m_focusContractId.isEmpty() && !contractsShowRoomView(filters())) {
        first = [this, ticket, units, hotel](const JsonRows &listed) {
            // Runs while the contracts are still being read, so the page may be gone by now, or
            // the list may no longer want a first part.
            if (!ticket || !firstRowsWanted())
                return;
            ContractRows rows = shownContractRows(appState(), listed, units, hotel);
            // The facts are stored before the rows are shown, because the filter pairs the two by
            // row number. They belong to this first part only and are replaced when the whole list
            // is in.
            m_rowFacts = std::move(rows.facts);
            // The choices show above the first contracts as they will above
            // them all: the list keeps its height when the rest comes.
            if (!rows.rows.isEmpty()) {
                // Takes the units before filling the pickers, which read the houses and rooms
                // worked out from them.
                takeUnits(units);
                fillPickers();
                m_filterBox->setVisible(true);
            }
            showFirstRows(std::move(rows.rows));
        };
    }
    JsonRows listed;
    try {
        listed = co_await loadOfflineEntityRows(state, contractsPath, contractKind, query, read, std::move(first));
    } catch (...) {
        // The choices shown with the first contracts go with them (when the
        // page still lives).
        if (ticket && !m_loaded)
            m_filterBox->hide();
        // The failure goes on to the caller; only the picker bar is put back here. Once a load has
        // succeeded, m_loaded is set and a later failure leaves the bar in place.
        throw;
    }
    if (!ticket)
        co_return {};
    ContractRows rows = shownContractRows(state, listed, units, hotel);
    // Keeps the contracts in the order they were listed, before the focused one is moved to the
    // front. The room view, the search for the focused contract and the form for a new one read
    // this copy.
    m_contracts = rows.rows;
    takeUnits(units);
    // From here on a changed choice may filter the list; before this there is no complete set to
    // filter.
    m_loaded = true;
    // The rows stay in this order whatever is chosen: the focused contract first.
    rows = contractRowsFocusedFirst(std::move(rows), m_focusContractId);
    // Taken after the reordering, so that fact i still describes row i of the set returned below.
    // Storing them any earlier would pair the facts with the wrong contracts whenever a focused
    // one moved up.
    m_rowFacts = std::move(rows.facts);
    co_return std::move(rows.rows);
}

void AccommodationContractsScreen::takeUnits(const QList<QJsonObject> &units)
{
    // Keeps the units of this page's mode only, and works out the houses from those, so the house
    // picker lists no house of the other mode. The name of the chosen house is looked up again,
    // because a load may bring a new name for it.
    m_units.clear();
    for (const QJsonObject &unit : units) {
        if (accommodationUnitInMode(unit, m_hotelMode))
            m_units.append(unit);
    }
    m_houses = accommodationHousesFromUnits(m_units);
    m_houseName = m_filters.house == kAll ? QString() : contractHouseName(m_houses, m_filters.house);
}

void AccommodationContractsScreen::rowsLoaded()
{
    // The pickers are filled again after each load, since houses, rooms and their states may have
    // changed.
    fillPickers();
    // The page counts as empty only without contracts and without units. With rooms but no
    // contracts the pickers stay, so that a house can be chosen and its rooms seen.
    const bool nothing = m_contracts.isEmpty() && m_units.isEmpty();
    m_filterBox->setVisible(!nothing);
    if (nothing) {
        setEmpty(modeText(appState(), m_hotelMode, "no_hotel_bookings_yet", "no_rental_contracts_yet"));
        return;
    }
    clearEmpty();
    focusOnce();
}

// Rebuilds the pickers from m_houses, m_units and the current choice. Each entry shows a name and
// carries the id as its data, which the handlers read back, so two houses with the same name stay
// apart.
void AccommodationContractsScreen::fillPickers()
{
    const AppState &state = appState();
    m_houseBox->clear();
    m_houseBox->addItem(modeText(state, m_hotelMode, "all_hotels", "all_houses"), kAll);
    // Index 0 is the entry for all houses, and it is shown when the chosen house is no longer
    // listed. With houses A and B and B chosen, the box holds three entries once B is added, so
    // current becomes 3 - 1 = 2.
    int current = 0;
    for (const AccommodationHouse &house : m_houses) {
        m_houseBox->addItem(house.name, house.id);
        if (house.id == m_filters.house)
            current = m_houseBox->count() - 1;
    }
    m_houseBox->setCurrentIndex(current);

    // Without a house there are no rooms to choose among. The room row may not have been made yet,
    // hence the test before it is hidden and emptied.
    if (m_filters.house == kAll) {
        if (m_roomRow) {
            m_roomRow->setVisible(false);
            m_roomBox->clear();
        }
        return;
    }
    buildRoomRow();
    m_roomRow->setVisible(true);
    m_roomBox->clear();
    m_roomBox->addItem(modeText(state, m_hotelMode, "all_rooms_in_this_hotel", "all_rooms_in_this_house"), kAll);
    int room = 0;
    for (const QJsonObject &unit : accommodationRoomsForHouse(m_units, m_filters.house)) {
        // Occupied or vacant is read from the unit's own status here, not worked out from the
        // contracts.
        const bool occupied = valueText(unit.value(QStringLiteral("status"))) == QLatin1String("occupied");
        const QString id = accommodationIdText(unit.value(QStringLiteral("id")));
        m_roomBox->addItem(kivo::tr(state, occupied ? QStringLiteral("room_name_occupied") : QStringLiteral("room_name_vacant"),
                                    {{QStringLiteral("name"), valueText(unit.value(QStringLiteral("name")))}}),
                           id);
        if (id == m_filters.room)
            room = m_roomBox->count() - 1;
    }
    m_roomBox->setCurrentIndex(room);
}

ContractFilters AccommodationContractsScreen::filters() const
{
    // Adds the live search text to a copy. m_filters itself keeps no search, because the list page
    // compares the search on its own; the room view and the empty texts need both together.
    ContractFilters now = m_filters;
    now.search = searchField()->text();
    return now;
}

void AccommodationContractsScreen::setStatusFilter(const QString &status)
{
    // A status outside the known keys becomes "active", so one of the chips is selected whatever
    // is passed in.
    m_filters.status = kStatusKeys.contains(status) ? status : QStringLiteral("active");
    showChoices();
}

void AccommodationContractsScreen::setHouseFilter(const QString &houseId)
{
    m_filters.house = houseId.isEmpty() ? kAll : houseId;
    // A room belongs to one house, so a new house drops the chosen room; otherwise the list could
    // ask for a room that the house does not have.
    m_filters.room = kAll;
    m_houseName = m_filters.house == kAll ? QString() : contractHouseName(m_houses, m_filters.house);
    // Refills the pickers first, because the room row appears, changes or goes away with the
    // house, and then applies the choice to the list.
    fillPickers();
    showChoices();
}

void AccommodationContractsScreen::setRoomFilter(const QString &roomId)
{
    // An empty id means all rooms, just as an empty house id means all houses.
    m_filters.room = roomId.isEmpty() ? kAll : roomId;
    fillPickers();
    showChoices();
}

void AccommodationContractsScreen::setSearchText(const QString &text)
{
    searchField()->setText(text); // the list page applies it
}

QString AccommodationContractsScreen::listEmptyText() const
{
    // isHidden tells whether the label itself was hidden, so the answer holds even while the page
    // around it is not on screen.
    return noMatchesLabel()->isHidden() ? QString() : noMatchesLabel()->text();
}

// Brings the chips and the list in line with m_filters; each change of a choice ends here. Before
// the first full load only the chips change, and the load applies the choices when it arrives.
void AccommodationContractsScreen::showChoices()
{
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(kStatusKeys.at(i) == m_filters.status);
    if (m_loaded)
        refilter();
}

bool AccommodationContractsScreen::accepts(const QJsonObject &row) const
{
    // m_filters holds no search: the list page compares it with searchText.
    return contractVisible(row, m_filters, m_houseName, m_units);
}

bool AccommodationContractsScreen::acceptsRow(int sourceRow) const
{
    // The model holds the loaded rows whenever the list filters (never the room view).
    const JsonRows &rows = loadedRows();
    // The facts are used only while they match the loaded rows one for one. When the counts differ
    // or the row is out of range, the row is decoded and tested by itself, which is slower but
    // does not depend on the facts.
    if (m_rowFacts.size() != rows.size() || sourceRow < 0 || sourceRow >= m_rowFacts.size())
        return accepts(model()->rows().at(sourceRow));
    return contractFactsShown(m_rowFacts, rows, sourceRow, m_filters, m_houseName, m_units);
}

QString AccommodationContractsScreen::searchText(const QJsonObject &row) const
{
    // For a row already decoded; the version below reads the same kind of text by row number.
    return accommodationContractSearchText(row);
}

QString AccommodationContractsScreen::searchTextAt(int sourceRow) const
{
    // The search reads the contracts where they lie: none is decoded for it.
    return accommodationContractSearchText(model()->rows(), sourceRow);
}

QString AccommodationContractsScreen::noMatchesText() const
{
    const ContractFilters now = filters();
    // In the room view an empty list means that the house has no rooms, so the text says where to
    // add them. Otherwise the text depends on the choices and the search.
    if (contractsShowRoomView(now))
        return kivo::tr(appState(), m_hotelMode ? QStringLiteral("no_rooms_in_this_hotel_yet_add_rooms_under_units")
                                                : QStringLiteral("no_rooms_in_this_house_yet_add_rooms_under_units"));
    return kivo::tr(appState(), contractsEmptyTextKey(now, m_hotelMode));
}

std::optional<QList<QJsonObject>> AccommodationContractsScreen::rowsForChoices() const
{
    const ContractFilters now = filters();
    // No value means that the list filters its loaded contracts as usual. A value, even an empty
    // list, replaces them with the rows built below.
    if (!m_loaded || !contractsShowRoomView(now))
        return std::nullopt;
    QList<QJsonObject> rows;
    // One row per entry: the contract itself where the entry has one, else an object whose single
    // key holds the vacant room. The rest of the page tells the two kinds of row apart by testing
    // for that key.
    for (const ContractRoomEntry &entry : contractRoomEntries(m_contracts.toList(), m_units, now, m_houseName))
        rows.append(entry.contract ? *entry.contract : QJsonObject{{kVacantRoomKey, entry.room}});
    return rows;
}

void AccommodationContractsScreen::focusOnce()
{
    if (m_focusHandled || m_focusContractId.isEmpty())
        return;
    // Marked as done before the contract is looked for. If this load does not hold it, a later
    // reload will not suddenly change the filters and open a dialog while the user is busy with
    // something else.
    m_focusHandled = true;
    const std::optional<QJsonObject> found = contractToFocus(m_contracts.toList(), m_focusContractId);
    if (!found)
        return;
    const QJsonObject contract = *found;
    const ScreenGuard::Ticket ticket = pageTicket();
    // Put off to the next turn of the event loop, so that the load which led here is finished
    // before the list is filtered again and a dialog opens. The contract is captured as a copy,
    // because a reload may replace m_contracts by then.
    QTimer::singleShot(0, this, [this, ticket, contract] {
        if (!ticket)
            return;
        m_highlighted = m_focusContractId;
        m_filters.status = kAll;
        // Fills in the occupant's name only when the search is empty, so a search text the page
        // was opened with is kept.
        if (searchField()->text().trimmed().isEmpty())
            searchField()->setText(valueText(contract.value(QStringLiteral("occupant_name"))));
        showChoices();
        runAction(this, runHook(m_hooks.showTenancyStatus, contract));
    });
}

void AccommodationContractsScreen::activateRow(const QModelIndex &index)
{
    const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
    // A vacant room has no card menu: choosing it starts a new contract for that very room, in the
    // house now chosen.
    if (row.contains(kVacantRoomKey)) {
        const QString room = accommodationIdText(row.value(kVacantRoomKey).toObject().value(QStringLiteral("id")));
        runAction(this, addContract(m_filters.house, room));
        return;
    }
    RecordTileView *view = listView();
    const QRect cell = view->visualRect(index);
    // The menu opens at the top corner where a line of text ends: the right one normally, the left
    // one in a layout that runs from right to left.
    openCardMenu(row, view->viewport()->mapToGlobal(layoutDirection() == Qt::RightToLeft ? cell.topLeft()
                                                                                          : cell.topRight()));
}

// Builds the menu for one contract and shows it without waiting for a choice. The menu deletes
// itself when it closes, so a caller may use the returned pointer only while it is open.
QMenu *AccommodationContractsScreen::openCardMenu(const QJsonObject &contract, const QPoint &globalPos)
{
    const AppState &state = appState();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contractCardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const ContractCardControls controls = contractCardControls(contract, m_hotelMode);
    // The entry keeps a copy of the contract and a pointer to the hook. The pointer stays good
    // because the hooks are members of this page, which is also the parent of the menu and the
    // receiver of the connection.
    const auto add = [&](const QString &value, const QString &textKey, bool enabled,
                         const ContractCardHooks::Action *hook, bool payment = false) {
        QAction *entry = menu->addAction(buttonText(kivo::tr(state, textKey)));
        entry->setObjectName(QStringLiteral("contractAction_") + value);
        entry->setEnabled(enabled);
        connect(entry, &QAction::triggered, this, [this, contract, hook, payment] {
            if (payment)
                runAction(this, recordPayment(contract));
            else if (hook)
                runAction(this, runHook(*hook, contract));
        });
    };
    bool separated = false;
    for (const ContractMenuEntry &entry : contractMenuEntries(controls, m_hotelMode)) {
        const QString &value = entry.value;
        // An entry that is not among the card's menu values comes from the buttons on the card.
        // The first of these adds the separator, and the flag keeps the following ones from adding
        // another.
        const bool own = !controls.menu.contains(value);
        if (own && !separated) {
            // The card's own buttons, reachable from the keyboard too.
            menu->addSeparator();
            separated = true;
        }
        // Stays null for "closed" and "payment": the first does nothing when triggered, the second
        // goes to recordPayment through the flag passed below. Values not named here fall through
        // to the extension, so a new menu value needs a branch of its own.
        const ContractCardHooks::Action *hook = nullptr;
        if (value == QLatin1String("ledger") || value == QLatin1String("cash_history"))
            hook = &m_hooks.showLedger;
        else if (value == QLatin1String("invoice"))
            hook = &m_hooks.createRentInvoice;
        else if (value == QLatin1String("edit"))
            hook = &m_hooks.editContract;
        else if (value == QLatin1String("end"))
            hook = &m_hooks.endContract;
        else if (value == QLatin1String("tenancy_status"))
            hook = &m_hooks.showTenancyStatus;
        else if (value != QLatin1String("closed") && value != QLatin1String("payment"))
            hook = &m_hooks.extend;
        add(value, entry.textKey, entry.enabled, hook, value == QLatin1String("payment"));
    }
    // popup returns at once, unlike exec, so the code that opened the menu is not held up while it
    // is on screen.
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<void> AccommodationContractsScreen::runHook(const ContractCardHooks::Action &hook, QJsonObject contract)
{
    // A hook that was not set says so in a notice, so the entry does not seem dead. The hook comes
    // in by reference and must still exist when this runs, which the members of m_hooks do.
    if (!hook) {
        showSnackBar(this, kivo::tr(appState(), QStringLiteral("contract_action_not_available_yet")));
        co_return;
    }
    co_await hook(std::move(contract));
}

RecordTile AccommodationContractsScreen::present(const QJsonObject &row) const
{
    const AppState &state = appState();
    // A vacant room gets a plain tile whose text and plus sign invite a new contract. Everything
    // else is a contract and gets the full card, with the highlight decided by the id in
    // m_highlighted.
    if (row.contains(kVacantRoomKey)) {
        const QJsonObject room = row.value(kVacantRoomKey).toObject();
        RecordTile tile;
        tile.iconName = QStringLiteral("meeting_room");
        tile.title = valueText(room.value(QStringLiteral("name")));
        tile.subtitle = modeText(state, m_hotelMode, "vacant_tap_to_create_a_booking", "vacant_tap_to_create_a_tenancy");
        tile.trailingIcon = QStringLiteral("add");
        tile.accent = theme::success;
        return tile;
    }
    return contractCardTile(row, m_hotelMode, state.currencyProvider.code(), m_highlighted,
                            appState().languageProvider().state());
}

QCoro::Task<void> openAccommodationContracts(QWidget *context, AccommodationContractsScreen *page, QString title)
{
    co_await pushShellSubScreen(context, page, std::move(title));
}

// ---- The contract forms: a new booking or tenancy, its edit and a payment

QCoro::Task<void> AccommodationContractsScreen::addContract(QString preferredHouseId, QString preferredUnitId)
{
    // The claim is taken before the first wait. A second click while the places are still being
    // read finds it taken and ends here, so two forms cannot open.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // A failure is shown by the action's top; the claim ends with this frame.
    QCoro::Task<NewContractSetup> reading = readNewContractPlaces(state, m_hotelMode);
    NewContractSetup setup = co_await std::move(reading);
    if (!ticket)
        co_return;
    // A contract needs a place: without units or houses the key names the notice to show, and no
    // form is made. An empty key means that the form can open.
    const QString noPlace = contractNoPlaceTextKey(setup.units.isEmpty(), setup.houses.isEmpty(), m_hotelMode);
    if (!noPlace.isEmpty()) {
        showSnackBar(this, kivo::tr(state, noPlace));
        co_return;
    }
    // The settings never stop the dialog: a failed read leaves the saved or empty methods.
    if (m_hotelMode) {
        const PaymentMethodConfig methods = co_await loadPaymentConfig(state);
        setup.config = methods;
        if (!ticket)
            co_return;
    }
    // The contracts are those of the last load, as the page holds them. The room asked for by the
    // caller and the one the page was opened with are passed separately, and the form chooses
    // between them.
    setup.contracts = m_contracts.toList();
    setup.preferredHouseId = preferredHouseId;
    setup.preferredUnitId = preferredUnitId;
    setup.initialUnitId = m_initialUnitId;
    auto *form = new ContractForm(state, m_hotelMode, std::move(setup), this);
    // Shared with the form, so that it can still be read below, when the form has closed and may
    // be gone.
    const std::shared_ptr<const bool> paid = form->paysNow();
    QCoro::Task<std::optional<WriteOutcome>> running =
        openAskedForm(std::move(claim), form, form->createWrite(), form->refusal());
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // No outcome means that nothing was saved. A setback has been told to the user by the call
    // itself, so there is nothing to add in either case.
    if (!outcome || showWriteSetback(this, *outcome))
        co_return;
    // With a payment in the form, the booking and the payment are two writes: the outcome is the
    // booking's, and its next holds the payment's. The message then depends on how the second one
    // went.
    if (*paid) {
        co_await tellBookingPayment(outcome->next);
        co_return;
    }
    showSnackBar(this, modeText(state, m_hotelMode, "booking_created_payment_can_be_recorded_later", "tenancy_created"));
}

QCoro::Task<void> AccommodationContractsScreen::tellBookingPayment(std::shared_ptr<const WriteOutcome> done)
{
    AppState &state = appState();
    // A missing outcome is treated like a refusal: either way no payment can be claimed. With a
    // reason the longer text is used, without one the shorter, and the notice stays for 6000 ms so
    // that it can be read.
    if (!done || done->refused()) {
        // The booking stands; say plainly that its payment does not.
        const QString detail = done ? accommodationRefusalDetail(done->failure) : QString();
        showSnackBar(this, detail.isEmpty()
                               ? kivo::tr(state, QStringLiteral("booking_created_but_the_payment_was_not_recorded"))
                               : kivo::tr(state, QStringLiteral("booking_created_but_the_payment_was_not_recorded_detail"),
                                          {{QStringLiteral("detail"), detail}}),
                     6000);
        co_return;
    }
    const WriteOutcome saved = *done;
    if (showHeldNotice(this, saved))
        co_return;
    // The list is read again before the dialog opens, so the cards behind it can catch up with the
    // booking and its payment.
    reload();
    QJsonObject paid = saved.row;
    // A payment kept on the device is marked as pending in this copy, so that the receipt test and
    // the text below can tell it from one that the server has taken.
    if (saved.kept())
        paid.insert(QStringLiteral("pending_offline"), true);
    const bool hasReceipt = paymentHasReceipt(paid);
    const QString currency = state.currencyProvider.code();
    // Only a receipt that exists is told of and offered.
    const QString text = hasReceipt ? kivo::tr(state, QStringLiteral("money_was_received_a_receipt_was_created_automatically"),
                                               {{QStringLiteral("money"), formatMoney(currency, saved.row.value(QStringLiteral("amount")))}})
                                    : paymentResultText(paid, currency, state.languageProvider().state());
    QCoro::Task<void> telling =
        tellPaymentResult(kivo::tr(state, QStringLiteral("booking_and_payment_saved")), text, hasReceipt, QStringLiteral("view_receipt"));
    co_await std::move(telling);
}

// The dialog after a saved payment; its receipt button opens the documents.
QCoro::Task<void> AccommodationContractsScreen::tellPaymentResult(QString title, QString text, bool receipt, QString receiptKey)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    QCoro::Task<bool> asking = showPaymentResult(this, appState(), std::move(title), std::move(text), receipt, std::move(receiptKey));
    const bool asked = co_await std::move(asking);
    // The ticket is tested first, since the page may have closed while the dialog was open.
    // Without a wish for the receipt there is nothing more to do.
    if (!ticket || !asked)
        co_return;
    co_await openPushedBillingDocuments(this, appState());
}

QCoro::Task<void> AccommodationContractsScreen::recordPayment(QJsonObject contract)
{
    // As for a new contract, the claim comes before the payment methods are read, so a double
    // click on the payment button opens one form.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Never throws: a failed read leaves the saved or empty methods.
    const PaymentMethodConfig config = co_await loadPaymentConfig(state);
    if (!ticket)
        co_return;
    // Currency and language are read before the form opens, and the result is told in these, even
    // if a setting changes while the form is on screen.
    const QString currency = state.currencyProvider.code();
    const QString language = state.languageProvider().state();
    // The form gets a copy of the contract. The original is needed again after the save, when the
    // title is chosen by comparing it with the saved payment.
    auto *form = new RentPaymentForm(state, m_hotelMode, contract, config, this);
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, form->write(), form->refusal());
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (!outcome || showWriteSetback(this, *outcome))
        co_return;
    const QJsonObject row = outcome->row;
    // The title names an extension only when the payment moved the end; the
    // receipt is offered only when the server made one.
    QCoro::Task<void> telling = tellPaymentResult(
        kivo::tr(state, paymentResultTitleKey(contract, row, m_hotelMode)),
        paymentResultText(row, currency, language), paymentHasReceipt(row), QStringLiteral("get_receipt"));
    co_await std::move(telling);
}

QCoro::Task<void> AccommodationContractsScreen::editContract(QJsonObject contract)
{
    // Checked first, so that a form already open or a contract still in the queue stops the edit
    // before a claim is taken. There is no wait between this test and the claim below, so no other
    // form can slip in.
    if (formOpen() || refuseQueuedContract(contract))
        co_return;
    // Read before the contract is moved into the form, which leaves the parameter empty.
    const std::optional<ContractEditValues> initial = contractEditValues(contract);
    if (!initial)
        co_return; // dates that do not parse cannot be edited
    FormClaim claim = claimForm();
    auto *form = new ContractForm(appState(), m_hotelMode, std::move(contract), *initial, this);
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, form->editWrite(), form->refusal());
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (outcome)
        showWriteSetback(this, *outcome);
}

// ---- The cash history of a contract

QCoro::Task<void> AccommodationContractsScreen::showLedger(QJsonObject contract)
{
    // The sheet is held by a shared pointer that is moved into its own coroutine, so it lives as
    // long as it is shown. It gets a way to reload this page for changes made inside it.
    auto sheet = std::make_shared<ContractLedgerSheet>(this, appState(), pageTicket(), [this] { reload(); });
    QCoro::Task<void> showing = ContractLedgerSheet::show(std::move(sheet), std::move(contract));
    co_await std::move(showing);
}

// ---- Ending and extending an agreement

bool AccommodationContractsScreen::refuseQueuedContract(const QJsonObject &contract)
{
    // Returns true when the change must not go on, with the notice already shown. Two cases count:
    // an id made on this device, and any other id whose create still waits in the queue.
    const QString id = accommodationIdText(contract.value(QStringLiteral("id")));
    if (!accommodationIdIsLocal(id) && !createWaitsInQueue(appState(), kAccommodationContractKind, id))
        return false;
    showSnackBar(this, kivo::tr(appState(), QStringLiteral("agreement_still_waiting_to_sync")));
    return true;
}

QCoro::Task<std::optional<WriteOutcome>> AccommodationContractsScreen::saveContractChange(ConfirmedWrite write)
{
    // Runs the write for ending and for extending, and tells the user of a refusal or a held
    // write. A value comes back only when the caller may go on; an empty result means that it
    // should stop without a message of its own.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString language = state.languageProvider().state();
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome saved = co_await std::move(writing);
    // Comes before the notices, because they are shown on this page and it may have closed while
    // the write ran.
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

QCoro::Task<void> AccommodationContractsScreen::endContract(QJsonObject contract)
{
    if (formOpen() || refuseQueuedContract(contract))
        co_return;
    // The start is needed before anything is asked, since the dialog for the last day works from
    // it.
    const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date")));
    if (!start)
        co_return; // a start that does not parse cannot be ended
    const ScreenGuard::Ticket ticket = pageTicket();
    FormClaim claim = claimForm();
    QCoro::Task<std::optional<QDate>> asking = askContractEnd(this, appState(), m_hotelMode, contract, start->date(), ticket);
    const std::optional<QDate> day = co_await std::move(asking);
    // The claim covers the question only. It is given back as soon as the dialog is answered,
    // before the write begins, so a slow save does not block the other forms of the page.
    claim.release();
    if (!day || !ticket)
        co_return;
    QCoro::Task<std::optional<WriteOutcome>> saving = saveContractChange(contractEndWrite(contract, *day, m_hotelMode));
    const std::optional<WriteOutcome> saved = co_await std::move(saving);
    // Reloads only after a change that went through, and only while the page is still there; the
    // other outcomes were told by saveContractChange.
    if (saved && ticket)
        reload();
}

QCoro::Task<void> AccommodationContractsScreen::extend(QJsonObject contract)
{
    if (formOpen() || refuseQueuedContract(contract))
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    FormClaim claim = claimForm();
    QCoro::Task<std::optional<ExtensionAsked>> asking = askContractExtension(this, state, m_hotelMode);
    const std::optional<ExtensionAsked> asked = co_await std::move(asking);
    claim.release();
    if (!asked || !ticket)
        co_return;
    // The old end is worked out once, before the write, and serves both the new end and the
    // confirmation. After the reload the list may already hold the extended contract, so it could
    // not be read from there.
    const QDateTime previousEnd = extensionPreviousEnd(contract, state.clock().now());
    const QDateTime newEnd = extensionNewEnd(previousEnd, asked->count, m_hotelMode);
    QCoro::Task<std::optional<WriteOutcome>> saving =
        saveContractChange(contractExtendWrite(contract, asked->count, newEnd, m_hotelMode));
    const std::optional<WriteOutcome> saved = co_await std::move(saving);
    if (!saved || !ticket)
        co_return;
    // Starts the reload before the confirmation is shown, so that the new end reaches the card
    // while the user reads the message.
    reload();
    // The notice speaks of a stay for a hotel's booking, whatever the row says.
    if (m_hotelMode)
        contract.insert(QStringLiteral("mode"), QStringLiteral("hotel"));
    // Passes the saved row together with the end worked out here, so that the day shown can be
    // chosen from both, and the message wish the user gave in the dialog.
    QCoro::Task<void> telling = showExtensionConfirmation(this, state, ticket, contract, extensionShownEnd(saved->row, newEnd),
                                                          previousEnd, asked->message);
    co_await std::move(telling);
}

} // namespace kivo
