// The form of a new booking or tenancy and of the edit of an open one. The
// write goes on the write road with one operation id per form; a booking's
// payment is that write's next step, so it goes whatever the page does.

#include "features/accommodation/ContractForm.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationRules.h"
#include "features/accommodation/ContractRules.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/ComboFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The latest day any date field of either form accepts. Start fields open from 1 January 2020, end
// fields from the day after the start.
const QDate kContractFormLastDay(2040, 1, 1);

// A card of the form: a title and a line at the start, a figure at the end.
struct ContractInfoCard {
    QLabel *title = nullptr;
    QLabel *line = nullptr;
    QLabel *figure = nullptr;
};
// Builds the card with empty labels and hands back pointers to the three that callers fill later.
// The box is parented to the form and the labels to the box, so Qt frees them with the form and
// the pointers must not be used after it. The figure's object name is derived from the card's:
// "contractPriceCard" gives "contractPriceCardFigure".
ContractInfoCard addContractInfoCard(AppForm *form, const QString &name)
{
    ContractInfoCard card;
    auto *box = new QWidget(form);
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    card.title = roleLabel(QString(), TextRole::Subtitle, box);
    card.line = roleLabel(QString(), TextRole::Caption, box);
    card.line->setWordWrap(true);
    texts->addWidget(card.title);
    texts->addWidget(card.line);
    // The stretch of 1 gives the texts all spare width, which keeps the figure at the end of the
    // row.
    row->addLayout(texts, 1);
    card.figure = roleLabel(QString(), TextRole::Money, box);
    card.figure->setObjectName(name + QStringLiteral("Figure"));
    card.figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(card.figure);
    form->addWidget(box);
    return card;
}

// The agreed price, shown locked: it is changed from the units page only.
QWidget *lockedPriceCard(const AppState &state, bool hotelMode, const QString &money, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("contractEditPrice"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(new IconLabel(QStringLiteral("lock"), 20, theme::mutedText, card));
    auto *texts = new QVBoxLayout;
    texts->addWidget(roleLabel(accommodationModeText(state, hotelMode, "agreed_nightly_price", "agreed_monthly_rent"),
                               TextRole::Caption, card));
    QLabel *figure = roleLabel(money, TextRole::Money, card);
    figure->setObjectName(QStringLiteral("contractEditRate"));
    texts->addWidget(figure);
    row->addLayout(texts, 1);
    auto *info = new IconLabel(QStringLiteral("info"), 20, theme::mutedText, card);
    info->setObjectName(QStringLiteral("contractEditPriceInfo"));
    info->setToolTip(kivo::tr(state, QStringLiteral("change_prices_from_the_units_screen")));
    row->addWidget(info);
    return card;
}

// The question asked before saving a stay on days its room is already taken.
QString overlapWarning(const QString &language, bool hotel, const QJsonObject &unit, const QJsonObject &other)
{
    // The stored moment is turned to local time before its date is taken, since the two can
    // differ: 22:00 UTC on 31 May is already 1 June at UTC+3. A value that cannot be read as a
    // date is shown as its plain text, so the question can still be asked.
    const auto day = [&language](const QJsonValue &value) {
        const std::optional<QDateTime> when = accommodationDate(value);
        return when ? dateText(language, when->toLocalTime().date(), QStringLiteral("d MMM yyyy")) : valueText(value);
    };
    return kivo::tr(language, hotel ? QStringLiteral("room_already_booked_from_to_save_anyway")
                                    : QStringLiteral("unit_already_let_from_to_save_anyway"),
                    {{QStringLiteral("room"), valueText(unit.value(QStringLiteral("name")))},
                     {QStringLiteral("name"), valueText(other.value(QStringLiteral("occupant_name")))},
                     {QStringLiteral("start"), day(other.value(QStringLiteral("start_date")))},
                     {QStringLiteral("end"), day(other.value(QStringLiteral("end_date")))}});
}

// Wraps a finished write in a task, so that createWrite() can return the same type whether or not
// a question has to be asked first.
QCoro::Task<std::optional<ConfirmedWrite>> readyWrite(ConfirmedWrite write)
{
    co_return write;
}

// Asks first whether to book a room taken on those days; no: the form stays
// open with everything typed and nothing is sent.
QCoro::Task<std::optional<ConfirmedWrite>> confirmOverlapThenWrite(AppForm *form, QString message, ConfirmedWrite write)
{
    // Taken before the dialog is awaited, because the form may close while the question is open.
    // The message and the write are passed by value for the same reason: they live in this
    // coroutine and not in the caller.
    const ScreenGuard::Ticket formOpen = form->ticket();
    ConfirmRequest ask;
    ask.title = trContext(form, QStringLiteral("room_already_taken"));
    ask.message = message;
    ask.confirmLabel = trContext(form, QStringLiteral("save_anyway"));
    const bool go = co_await DialogService::of(form).confirm(form, ask);
    // Both conditions are needed: a yes that arrives after the form has closed must not send
    // anything either.
    if (!go || !formOpen)
        co_return std::nullopt;
    co_return write;
}

// The payment confirmed with a booking, as the booking's next step: on the
// server's booking when it was sent, kept with the booking when the booking
// waits on this device.
std::function<std::optional<ConfirmedWrite>(const WriteOutcome &)> bookingPaymentStep(QString amountText,
                                                                                      PaymentMethodChoice method, QDate day)
{
    // Everything is captured by value and nothing of the form is, because this step runs once the
    // booking's outcome is known, when the form may already be gone.
    return [amountText, method, day](const WriteOutcome &booked) -> std::optional<ConfirmedWrite> {
        PaymentEntry entry;
        entry.amountText = amountText;
        entry.category = method.category;
        entry.provider = method.provider;
        entry.paymentDate = day;
        const QJsonObject booking = booked.row;
        // The booking's id comes from the row in the outcome and not from the id the form made, so
        // the payment points at the booking as it was actually stored.
        const QJsonObject body = contractPaymentBody(booking.value(QStringLiteral("id")), entry, true);
        // Either sign is enough to treat the booking as waiting: the outcome says it was kept, or
        // its row still carries the offline mark.
        const bool bookingWaits = booked.kept() || jsonBool(booking, QStringLiteral("pending_offline"));
        // The payment is an operation of its own, so it gets a fresh operation id and a fresh id
        // instead of reusing the booking's.
        return paymentWrite(newOperationId(), newUuidV4(), body, valueText(booking.value(QStringLiteral("occupant_name"))),
                            bookingWaits);
    };
}

} // namespace

// Reads the whole unit list once and filters it here by mode. The app state is held by reference
// across the await, so it must outlive the read.
QCoro::Task<NewContractSetup> readNewContractPlaces(AppState &state, bool hotelMode)
{
    const QString unitsPath = kAccommodationUnitsPath;
    const QString unitKind = kAccommodationUnitKind;
    const QList<QJsonObject> read = co_await loadOfflineEntityList(state, unitsPath, unitKind);
    NewContractSetup setup;
    for (const QJsonObject &unit : read) {
        if (accommodationUnitInMode(unit, hotelMode))
            setup.units.append(unit);
    }
    // Derived from the filtered units, so a house whose units all belong to the other mode does
    // not appear in the form.
    setup.houses = accommodationHousesFromUnits(setup.units);
    co_return setup;
}

// ---- A new booking or tenancy

ContractForm::ContractForm(AppState &state, bool hotelMode, NewContractSetup setup, QWidget *parent)
    : AppForm(accommodationModeText(state, hotelMode, "new_hotel_booking", "new_rental_contract"),
              hotelMode ? QStringLiteral("luggage") : QStringLiteral("person_add"), parent,
              accommodationModeText(state, hotelMode, "create_booking", "create_contract")),
      m_state(state), m_hotel(hotelMode), m_editing(false), m_language(state.languageProvider().state()),
      m_currency(state.currencyProvider.code()), m_operationId(newOperationId()), m_id(newUuidV4()),
      m_setup(std::move(setup)), m_method(std::make_shared<PaymentMethodChoice>())
{
    setObjectName(QStringLiteral("contractForm"));
    // The stay is set before anything else because the choice of the first unit, the date fields
    // and the room list all read it.
    m_stay.start = state.clock().now();
    // The 12 has to match the text the months field starts with in addNewDates(), or the first end
    // shown would disagree with the typed duration.
    m_stay.end = contractDefaultEnd(m_stay.start, hotelMode, 12);
    // The default stay's dates go in along with the page's contracts, so that a room already taken
    // on those days can be passed over.
    m_unit = firstContractUnit(m_setup.units, m_setup.preferredUnitId, m_setup.preferredHouseId, m_setup.initialUnitId,
                               m_setup.contracts, m_stay.start.date(), m_stay.end.date());
    addPlace();
    PartTexts texts;
    texts.prefix = QStringLiteral("contract");
    texts.phoneHelper = kivo::tr(state, QStringLiteral("optional_use_country_code_for_sharing"));
    texts.sameWhatsAppLine = kivo::tr(state, QStringLiteral("turn_this_off_when_whatsapp_uses_a_different_number"));
    texts.whatsAppHelper = kivo::tr(state, QStringLiteral("this_is_the_number_used_when_you_open_whatsapp"));
    texts.depositLine = kivo::tr(state, QStringLiteral("optional_off_for_most_tenancies"));
    ContractEditValues first;
    // Starting with the switch on means the separate WhatsApp field starts hidden.
    first.sameWhatsApp = true;
    // The text "0" makes the deposit field start at zero; an empty text would leave it blank, see
    // addDeposit().
    first.depositText = QStringLiteral("0");
    addOccupant(texts, first);
    if (!hotelMode)
        addDeposit(texts, first);
    addNewDates();
    if (hotelMode)
        addCollection();
    // Must come last: it fills the boxes and writes the price and summary labels, which are null
    // until the parts above have been added.
    wireNew();
}

// Only builds the widgets. The houses are filled in here, but the room box stays empty until
// showRooms() runs from wireNew().
void ContractForm::addPlace()
{
    auto *where = new QWidget(this);
    auto *whereLayout = new QVBoxLayout(where);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    m_houseBox = new QComboBox(where);
    keepComboInPlace(m_houseBox);
    m_houseBox->setObjectName(QStringLiteral("contractFormHouse"));
    m_roomBox = new QComboBox(where);
    keepComboInPlace(m_roomBox);
    m_roomBox->setObjectName(QStringLiteral("contractFormRoom"));
    whereLayout->addWidget(roleLabel(accommodationModeText(m_state, m_hotel, "hotel", "house"), TextRole::Caption, where));
    whereLayout->addWidget(m_houseBox);
    whereLayout->addWidget(roleLabel(kivo::tr(m_language, QStringLiteral("room")), TextRole::Caption, where));
    whereLayout->addWidget(m_roomBox);
    addRow(where);
    // Each house's id is stored as the item's data; wireNew() finds the unit's house by it and
    // showRooms() reads it back to list the rooms.
    for (const AccommodationHouse &house : m_setup.houses)
        m_houseBox->addItem(house.name, house.id);

    const ContractInfoCard price = addContractInfoCard(this, QStringLiteral("contractPriceCard"));
    price.title->setText(accommodationModeText(m_state, m_hotel, "room_price_selected_automatically",
                                               "monthly_rent_selected_automatically"));
    price.line->setText(accommodationModeText(m_state, m_hotel, "this_is_the_saved_nightly_price_for_the_selected_room",
                                              "uses_the_price_effective_on_the_contract_start_date"));
    // Only the figure is kept, because the card's two texts stay the same while refresh() rewrites
    // the price.
    m_priceFigure = price.figure;
}

// A tenancy asks for a number of months and its end is calculated; a hotel stay asks for the
// check-out day. So "contractMonths" exists only for a tenancy and "contractEnd" only for a hotel,
// and code that looks either up must allow for its absence.
void ContractForm::addNewDates()
{
    if (!m_hotel) {
        FieldRules monthsRules;
        monthsRules.helper = kivo::tr(m_language, QStringLiteral("the_end_date_is_calculated_automatically"));
        addText(QStringLiteral("contractMonths"), kivo::tr(m_language, QStringLiteral("contract_duration_in_months")),
                QStringLiteral("12"), monthsRules);
    }
    addDate(QStringLiteral("contractStart"), accommodationModeText(m_state, m_hotel, "check_in", "start_date"),
            m_stay.start.date());
    setDateBounds(QStringLiteral("contractStart"), QDate(2020, 1, 1), kContractFormLastDay);
    if (m_hotel) {
        addDate(QStringLiteral("contractEnd"), kivo::tr(m_language, QStringLiteral("check_out")), m_stay.end.date());
        // A stay lasts at least one night: a check-in on 10 May makes 11 May the first check-out
        // offered. newFieldChanged() moves this bound whenever the check-in moves.
        setDateBounds(QStringLiteral("contractEnd"), m_stay.start.date().addDays(1), kContractFormLastDay);
    }
    const ContractInfoCard summary = addContractInfoCard(this, QStringLiteral("contractSummary"));
    m_summaryTitle = summary.title;
    m_summaryLine = summary.line;
    m_summaryFigure = summary.figure;
}

// Called for a hotel only, so m_collect stays null in a tenancy and is tested for null wherever it
// is read.
void ContractForm::addCollection()
{
    m_collect = addAccommodationSwitch(
        this, QStringLiteral("contractCollectNow"), kivo::tr(m_language, QStringLiteral("collect_payment_now")),
        kivo::tr(m_language, QStringLiteral("the_full_booking_amount_is_filled_automatically_turn_this_off_only_when_the_guest_will_pay_later")),
        true);
    FieldRules amountRules;
    amountRules.helper = kivo::tr(m_language, QStringLiteral("change_this_only_for_a_partial_payment"));
    // No first amount is given here; the suggest() call at the end of wireNew() fills in the
    // booking's price.
    addMoney(QStringLiteral("contractAmountNow"), kivo::tr(m_language, QStringLiteral("amount_paid_now")), std::nullopt,
             amountRules);
    // The fields are given the same shared choice that createWrite() reads when the payment step
    // is built.
    PaymentMethodFields *methods = addPaymentMethodFields(this, m_state, m_setup.config, m_method, false);
    // Switching off hides the amount but does not clear it, so whether a payment is due must be
    // read from the switch and not from the text alone.
    connect(m_collect, &QCheckBox::toggled, this, [this, methods](bool on) {
        field(QStringLiteral("contractAmountNow"))->setVisible(on);
        methods->setVisible(on);
    });
}

void ContractForm::wireNew()
{
    // A unit without a matching house gives -1, and the first house is shown instead.
    const int houseIndex = m_houseBox->findData(accommodationIdText(m_unit.value(QStringLiteral("property_id"))));
    m_houseBox->setCurrentIndex(houseIndex < 0 ? 0 : houseIndex);
    // Runs after the house is selected, because the rooms listed are those of the house box's
    // current item.
    showRooms();
    // The activated signal comes only from a choice by the user, so setting an index from code, as
    // showRooms() does, never runs these handlers.
    connect(m_houseBox, &QComboBox::activated, this, [this](int) { houseChosen(); });
    connect(m_roomBox, &QComboBox::activated, this, [this](int) { roomChosen(); });
    connect(this, &AppForm::fieldChanged, this, [this](const QString &name) { newFieldChanged(name); });
    // Switching collection back on suggests the full price again, replacing any partial amount
    // typed before.
    if (m_collect)
        connect(m_collect, &QCheckBox::toggled, this, [this] { suggest(); });
    refresh();
    suggest();
    // An empty text in the returned refusal means the name is accepted; the field's name is given
    // in both cases.
    setFormCheck([this]() {
        const QString key = contractNameRefusalKey(text(QStringLiteral("contractName")), m_hotel);
        return FieldRefusal{QStringLiteral("contractName"), key.isEmpty() ? QString() : kivo::tr(m_language, key)};
    });
}

// Rebuilds the room list from the selected house and the current stay, since each room's label
// depends on the dates. It never changes m_unit; it only selects the row that matches it, so
// callers must set m_unit first.
void ContractForm::showRooms()
{
    const QList<QJsonObject> rooms = accommodationRoomsForHouse(m_setup.units, m_houseBox->currentData().toString());
    const QString unitId = accommodationIdText(m_unit.value(QStringLiteral("id")));
    // Clearing and refilling the box would otherwise signal index changes for rows that exist only
    // midway. The block ends when the method returns.
    const QSignalBlocker quiet(m_roomBox);
    m_roomBox->clear();
    // The first row stands unless the selected unit is found among the rooms.
    int current = 0;
    for (const QJsonObject &room : rooms) {
        const QString id = accommodationIdText(room.value(QStringLiteral("id")));
        m_roomBox->addItem(
            contractRoomChoiceText(room, m_setup.contracts, m_stay.start.date(), m_stay.end.date(), m_language), id);
        if (id == unitId)
            current = m_roomBox->count() - 1;
    }
    m_roomBox->setEnabled(!rooms.isEmpty());
    m_roomBox->setPlaceholderText(rooms.isEmpty()
                                      ? accommodationModeText(m_state, m_hotel, "no_rooms_in_this_hotel_yet_add_rooms_under_units",
                                                              "no_rooms_in_this_house_yet_add_rooms_under_units")
                                      : QString());
    // Qt shows the placeholder text only while no item is selected, hence -1 for a house without
    // rooms.
    m_roomBox->setCurrentIndex(rooms.isEmpty() ? -1 : current);
}

void ContractForm::houseChosen()
{
    const QList<QJsonObject> rooms = accommodationRoomsForHouse(m_setup.units, m_houseBox->currentData().toString());
    if (!rooms.isEmpty())
        m_unit = firstFreeRoom(rooms, m_setup.contracts, m_stay.start.date(), m_stay.end.date());
    // Comes after the new unit is chosen, because the list selects the row of m_unit. The price,
    // the summary and the suggested amount then follow the same unit.
    showRooms();
    refresh();
    suggest();
}

// The box holds only ids, so the full unit is looked up again in the setup. The room list need not
// be rebuilt, as neither the house nor the dates have changed.
void ContractForm::roomChosen()
{
    const QString id = m_roomBox->currentData().toString();
    for (const QJsonObject &unit : m_setup.units) {
        if (accommodationIdText(unit.value(QStringLiteral("id"))) == id) {
            m_unit = unit;
            break;
        }
    }
    refresh();
    suggest();
}

void ContractForm::newFieldChanged(const QString &name)
{
    // Set while the method below moves the check-out itself; without it those changes would come
    // back in here as if the user had made them.
    if (m_quiet)
        return;
    const bool startPicked = name == QLatin1String("contractStart");
    if (startPicked || name == QLatin1String("contractEnd")) {
        const QDate picked = date(name);
        // A date that is not valid leaves the last good stay in place, so the rooms and the price
        // keep matching a real period.
        if (!picked.isValid())
            return;
        // A new start also settles the end, which is why the months are passed along; a new end
        // leaves the start alone.
        m_stay = startPicked ? stayWithStart(m_stay, picked, m_hotel, months()) : stayWithEnd(m_stay, picked);
        if (startPicked && m_hotel) {
            // The bound is moved before the date. If a stay from 10 May moves to 1 to 3 May, the
            // old earliest check-out of 11 May would still apply when 3 May is set.
            m_quiet = true;
            setDateBounds(QStringLiteral("contractEnd"), m_stay.start.date().addDays(1), kContractFormLastDay);
            setDate(QStringLiteral("contractEnd"), m_stay.end.date());
            m_quiet = false;
        }
    } else if (name == QLatin1String("contractMonths")) {
        m_stay = stayWithMonths(m_stay, months());
    } else {
        // Fields such as the name or the amount change neither the stay nor the price. Going on
        // from here would run suggest(), which would overwrite a partial amount as the user types
        // it.
        return;
    }
    // Which rooms are taken follows the dates.
    showRooms();
    // Runs on the new stay, so the price and summary change together with the rooms. The
    // suggestion after it replaces an amount typed earlier, because the booking's total may have
    // changed.
    refresh();
    suggest();
}

// The texts that follow the unit and the dates.
void ContractForm::refresh()
{
    // One call works out all four texts from the same unit, stay and months, so the price card and
    // the summary cannot disagree.
    const ContractFormFigures figures = contractFormFigures(m_unit, m_stay, m_hotel, months(), m_currency, m_language);
    m_priceFigure->setText(figures.price);
    m_summaryTitle->setText(figures.summaryTitle);
    m_summaryLine->setText(figures.summaryLine);
    m_summaryFigure->setText(figures.summaryFigure);
}

// A booking collected now suggests its whole price.
void ContractForm::suggest()
{
    // A tenancy has no switch, and while collection is off the amount is left as it is.
    if (!m_hotel || !m_collect || !m_collect->isChecked())
        return;
    if (auto *line = findChild<QLineEdit *>(QStringLiteral("contractAmountNow")))
        line->setText(bookingSuggestedAmount(m_unit, m_stay));
}

// In a hotel the field does not exist, so an empty text is passed and contractMonths() decides
// what that means.
int ContractForm::months() const
{
    const auto *line = findChild<QLineEdit *>(QStringLiteral("contractMonths"));
    return contractMonths(line ? line->text() : QString());
}

// Collects what was typed for the rules that build the request. The dates come from m_stay and not
// from the date fields, because the stay also holds the times of day and, in a tenancy, the
// calculated end.
ContractEntry ContractForm::entry() const
{
    ContractEntry entry;
    entry.unit = m_unit;
    entry.name = text(QStringLiteral("contractName"));
    entry.phone = text(QStringLiteral("contractPhone"));
    entry.sameWhatsApp = m_sameWhatsApp->isChecked();
    entry.whatsApp = text(QStringLiteral("contractWhatsApp"));
    // The deposit switch is null in a hotel, which therefore gives no deposit and an empty amount.
    entry.useDeposit = m_useDeposit && m_useDeposit->isChecked();
    entry.depositText = m_useDeposit ? typedText(this, QStringLiteral("contractDeposit")) : QString();
    entry.start = m_stay.start;
    entry.end = m_stay.end;
    return entry;
}

// The returned function uses the form itself, so it must run while the form is open. Each run
// reads the fields anew but reuses m_operationId and m_id, so saving again after a refusal is the
// same operation on the same contract and not a second one.
AskedFormWriteBuild ContractForm::createWrite()
{
    return [this]() -> QCoro::Task<std::optional<ConfirmedWrite>> {
        const ContractEntry entry = this->entry();
        const QJsonObject body = contractCreateBody(entry, m_hotel);
        // Two shapes of the same entry: the body is what is sent, and this row, under the id the
        // form made, is the device's own copy.
        const QJsonObject local = contractLocalRow(body, m_id, entry, m_hotel, m_state.clock().now());
        ConfirmedWrite write = accommodationCreateWrite(m_operationId, m_id, kAccommodationContractKind,
                                                        kAccommodationContractsPath, local, body);
        // One confirmation: the road sends the booking's payment after the
        // booking, whatever the page does meanwhile.
        const QString amountText = m_hotel ? typedText(this, QStringLiteral("contractAmountNow")) : QString();
        *m_paid = bookingPaysNow(m_hotel, m_collect && m_collect->isChecked(), amountText);
        // The flag is set on every build, to false as well, so the page's shared pointer tells of
        // the last attempt only. The payment is dated today by the app's clock, not on the
        // check-in day, and takes a copy of the method chosen at this moment.
        if (*m_paid)
            write.then = bookingPaymentStep(amountText, *m_method, m_state.clock().now().date());
        // The server decides; the user is told first when the room is taken on those days.
        const QList<QJsonObject> clashes = overlappingStays(
            m_setup.contracts, accommodationIdText(entry.unit.value(QStringLiteral("id"))), entry.start.date(), entry.end.date());
        // Without a clash no dialog opens. With several, the question names only the first one.
        if (clashes.isEmpty())
            return readyWrite(std::move(write));
        return confirmOverlapThenWrite(this, overlapWarning(m_language, m_hotel, entry.unit, clashes.first()),
                                       std::move(write));
    };
}

// ---- The parts both forms share

void ContractForm::addOccupant(const PartTexts &texts, const ContractEditValues &initial)
{
    // The field names are the prefix plus a fixed ending: "contract" gives "contractWhatsApp" and
    // "contractEdit" gives "contractEditWhatsApp". entry() and editValues() look fields up by
    // these full names, so a changed prefix or ending must be changed there too.
    const QString whatsApp = texts.prefix + QStringLiteral("WhatsApp");
    addText(texts.prefix + QStringLiteral("Name"), accommodationModeText(m_state, m_hotel, "guest_full_name", "tenant_full_name"),
            initial.name);
    addText(texts.prefix + QStringLiteral("Phone"), kivo::tr(m_language, QStringLiteral("phone_number_calls_sms")),
            initial.phone, phoneFieldRules(m_state, texts.phoneHelper));
    m_sameWhatsApp = addAccommodationSwitch(this, texts.prefix + QStringLiteral("SameWhatsApp"),
                                            kivo::tr(m_language, QStringLiteral("this_phone_number_uses_whatsapp")),
                                            texts.sameWhatsAppLine, initial.sameWhatsApp);
    addText(whatsApp, kivo::tr(m_language, QStringLiteral("whatsapp_number")), initial.whatsApp,
            phoneFieldRules(m_state, texts.whatsAppHelper));
    // Set by hand once, because the toggled signal comes only when the switch changes and not for
    // its first value.
    field(whatsApp)->setVisible(!m_sameWhatsApp->isChecked());
    connect(m_sameWhatsApp, &QCheckBox::toggled, this, [this, whatsApp](bool on) { field(whatsApp)->setVisible(!on); });
}

// Called for tenancies only, in the new form and in the edit; m_useDeposit being null is how the
// other methods know there is no deposit part.
void ContractForm::addDeposit(const PartTexts &texts, const ContractEditValues &initial)
{
    const QString deposit = texts.prefix + QStringLiteral("Deposit");
    m_useDeposit = addAccommodationSwitch(this, texts.prefix + QStringLiteral("UseDeposit"),
                                          kivo::tr(m_language, QStringLiteral("use_security_deposit")), texts.depositLine,
                                          initial.useDeposit);
    FieldRules depositRules;
    depositRules.helper = kivo::tr(m_language, QStringLiteral("separate_from_monthly_rent_enter_0_if_none"));
    // An empty text leaves the field blank, while "0" is parsed and shown as an amount of zero.
    const std::optional<double> first = initial.depositText.isEmpty()
                                            ? std::nullopt
                                            : std::optional<double>(parseAmount(QJsonValue(initial.depositText)));
    addMoney(deposit, kivo::tr(m_language, QStringLiteral("security_deposit_required")), first, depositRules);
    field(deposit)->setVisible(m_useDeposit->isChecked());
    connect(m_useDeposit, &QCheckBox::toggled, this, [this, deposit](bool on) { field(deposit)->setVisible(on); });
}

FormRefusalText ContractForm::refusal() const
{
    // The language is copied into the returned function, which holds nothing of the form and so
    // stays usable after the form is gone.
    const QString language = m_language;
    if (m_editing)
        return [language](std::exception_ptr failure) { return agreementUpdateFailureText(failure, language); };
    return [language](std::exception_ptr failure) { return contractSaveFailureText(failure, language); };
}

// ---- The edit of an open contract

ContractForm::ContractForm(AppState &state, bool hotelMode, QJsonObject contract, ContractEditValues initial,
                           QWidget *parent)
    : AppForm(accommodationModeText(state, hotelMode, "edit_guest_booking", "edit_tenancy"), QStringLiteral("edit"), parent,
              kivo::tr(state, QStringLiteral("save_changes"))),
      m_state(state), m_hotel(hotelMode), m_editing(true), m_language(state.languageProvider().state()),
      m_currency(state.currencyProvider.code()), m_operationId(newOperationId()), m_contract(std::move(contract)),
      m_loaded(initial), m_method(std::make_shared<PaymentMethodChoice>())
{
    // This form has no house, room, price or summary widgets, so those pointers stay null and
    // refresh(), showRooms() and suggest() must not be called for it. m_id stays empty too, as the
    // contract already has its own id.
    setObjectName(QStringLiteral("contractEditForm"));
    PartTexts texts;
    // Every field of the edit is named with this prefix, which editValues() relies on.
    texts.prefix = QStringLiteral("contractEdit");
    texts.whatsAppHelper = kivo::tr(state, QStringLiteral("used_for_direct_whatsapp_sharing"));
    texts.depositLine = kivo::tr(state, QStringLiteral("turn_off_to_remove_the_requirement"));
    addOccupant(texts, initial);
    addWidget(lockedPriceCard(state, hotelMode, formatMoney(m_currency, m_contract.value(QStringLiteral("rate"))), this));
    if (!hotelMode)
        addDeposit(texts, initial);
    addEditDates(initial);
}

ContractForm::~ContractForm() = default;

// Unlike the new form, both modes get a plain start and end here, without a duration in months.
void ContractForm::addEditDates(const ContractEditValues &initial)
{
    const QString startName = QStringLiteral("contractEditStart");
    const QString endName = QStringLiteral("contractEditEnd");
    addDate(startName, kivo::tr(m_language, QStringLiteral("start_date")), initial.start);
    setDateBounds(startName, QDate(2020, 1, 1), kContractFormLastDay);
    addDate(endName, kivo::tr(m_language, QStringLiteral("end_date")), initial.end);
    setDateBounds(endName, initial.start.addDays(1), kContractFormLastDay);
    // Connected after the first values and bounds are set, so that filling the form does not run
    // the handler.
    connect(this, &AppForm::fieldChanged, this, [this](const QString &name) { editFieldChanged(name); });
}

void ContractForm::editFieldChanged(const QString &name)
{
    const QString endName = QStringLiteral("contractEditEnd");
    // Only the start moves another field. Setting the end below comes back in here under the end's
    // name and stops at this test, so no m_quiet is needed.
    if (name != QLatin1String("contractEditStart"))
        return;
    const QDate start = date(name);
    if (!start.isValid())
        return;
    // A start moved onto or past the end takes the end to the next day.
    setDateBounds(endName, start.addDays(1), kContractFormLastDay);
    // The end is read after the bound has moved, as the field may already have been changed by it.
    // With an end of 10 May, a start moved to 12 May gives 13 May; a start moved to 5 May leaves
    // 10 May alone.
    const QDate end = editEndAfterStartMoved(start, date(endName));
    if (end != date(endName))
        setDate(endName, end);
}

// Gives the same type as m_loaded, so that editWrite() can put both through the same body builder
// and compare the results.
ContractEditValues ContractForm::editValues() const
{
    ContractEditValues values;
    values.name = typedText(this, QStringLiteral("contractEditName"));
    values.phone = typedText(this, QStringLiteral("contractEditPhone"));
    values.whatsApp = typedText(this, QStringLiteral("contractEditWhatsApp"));
    values.sameWhatsApp = m_sameWhatsApp->isChecked();
    values.useDeposit = m_useDeposit && m_useDeposit->isChecked();
    values.depositText = m_useDeposit ? typedText(this, QStringLiteral("contractEditDeposit")) : QString();
    values.start = date(QStringLiteral("contractEditStart"));
    values.end = date(QStringLiteral("contractEditEnd"));
    return values;
}

FormWriteBuild ContractForm::editWrite()
{
    return [this]() -> std::optional<ConfirmedWrite> {
        const QJsonObject body = contractEditBody(m_contract, editValues(), m_hotel);
        // The bodies are compared and not the fields, so typing that leads to the same request
        // counts as no change. The form then closes and no write is made.
        if (editBodyUnchanged(contractEditBody(m_contract, m_loaded, m_hotel), body)) {
            closeUnchanged();
            return std::nullopt;
        }
        const QString id = accommodationIdText(m_contract.value(QStringLiteral("id")));
        // The update is sent to the contract's own path under the form's single operation id. The
        // device's copy is the whole contract with the changed values laid over it, while only the
        // body is sent.
        return accommodationWrite(m_operationId, QStringLiteral("update"), id, kAccommodationContractKind,
                                  kAccommodationContractsPath, accommodationContractPath(id),
                                  contractWithBody(m_contract, body), body);
    };
}

} // namespace kivo
