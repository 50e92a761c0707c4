// The dialogs of the bookings and tenancies page: a new booking or tenancy
// (with a payment taken at once in a hotel) and a payment of a contract.
// Both write through the offline kit with one operation id per confirmation.

#include "features/accommodation/AccommodationContractsScreen.h"
#include "net/HttpClient.h"
#include "sync/WriteRoad.h"
#include "core/DateText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "core/Async.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationRules.h"
#include "net/ConnectionFailure.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/DialogService.h"
#include "ui/PaymentMethodFields.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

QString formText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey)
{
    return accommodationModeText(state, hotelMode, hotelKey, rentalKey);
}

QString shortDay(const AppState &state, const QDateTime &when)
{
    return dateText(screenLanguage(state), when.date(), QStringLiteral("d MMM yyyy"));
}

QLineEdit *lineOf(const AppForm *form, const QString &name)
{
    // Gives null when the form has no line edit of that name, as with the months field in a hotel,
    // so callers test the result before using it.
    return form->findChild<QLineEdit *>(name);
}

// A card of the form: a title and a line at the start, a figure at the end.
struct InfoCard {
    QWidget *box = nullptr;
    QLabel *title = nullptr;
    QLabel *line = nullptr;
    QLabel *figure = nullptr;
};
// The labels start empty and the caller fills them through the returned pointers; the form owns
// the widgets. The figure gets its own object name, so "contractSummary" has its figure under
// "contractSummaryFigure".
InfoCard addInfoCard(AppForm *form, const QString &name)
{
    InfoCard card;
    card.box = new QWidget(form);
    card.box->setObjectName(name);
    auto *row = new QHBoxLayout(card.box);
    row->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    card.title = roleLabel(QString(), TextRole::Subtitle, card.box);
    card.line = roleLabel(QString(), TextRole::Caption, card.box);
    card.line->setWordWrap(true);
    texts->addWidget(card.title);
    texts->addWidget(card.line);
    // The texts take the stretch, so a long line wraps within its own space and the figure stays
    // at the right edge.
    row->addLayout(texts, 1);
    card.figure = roleLabel(QString(), TextRole::Money, card.box);
    card.figure->setObjectName(name + QStringLiteral("Figure"));
    card.figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(card.figure);
    form->addWidget(card.box);
    return card;
}

// The question asked before saving a stay on days its room is already taken.
QString overlapWarning(const AppState &state, bool hotel, const QJsonObject &unit, const QJsonObject &other)
{
    // A readable date is turned to local time before its day is taken, since the day can differ
    // around midnight. A value that cannot be read as a date is shown as it is stored.
    const auto day = [&state](const QJsonValue &value) {
        const std::optional<QDateTime> when = accommodationDate(value);
        return when ? shortDay(state, when->toLocalTime()) : valueText(value);
    };
    return kivo::tr(state, hotel ? QStringLiteral("room_already_booked_from_to_save_anyway")
                                 : QStringLiteral("unit_already_let_from_to_save_anyway"),
                    {{QStringLiteral("room"), valueText(unit.value(QStringLiteral("name")))},
                     {QStringLiteral("name"), valueText(other.value(QStringLiteral("occupant_name")))},
                     {QStringLiteral("start"), day(other.value(QStringLiteral("start_date")))},
                     {QStringLiteral("end"), day(other.value(QStringLiteral("end_date")))}});
}

// Asks before saving; a "no" keeps the form open with everything typed.
QCoro::Task<std::optional<ConfirmedWrite>> readyWrite(ConfirmedWrite write)
{
    // Asks nothing. It wraps the write in a task so that the build step has one return type
    // whether or not a question comes first.
    co_return write;
}

// Asks first whether to book a room taken on those days; no: the form stays
// open and nothing is sent.
QCoro::Task<std::optional<ConfirmedWrite>> confirmOverlapThenWrite(AppForm *form, QString message, ConfirmedWrite write)
{
    // Taken before the question is shown, because the form can go away while the answer is
    // awaited.
    const ScreenGuard::Ticket formOpen = form->ticket();
    ConfirmRequest ask;
    ask.title = trContext(form, QStringLiteral("room_already_taken"));
    ask.message = message;
    ask.confirmLabel = trContext(form, QStringLiteral("save_anyway"));
    const bool go = co_await DialogService::of(form).confirm(form, ask);
    // A yes counts only while the form is still open; otherwise the result is empty, the same as a
    // no.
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
    // Everything is captured by value: the step runs after the booking's own write, when the
    // form's fields can no longer be relied on.
    return [amountText, method, day](const WriteOutcome &booked) -> std::optional<ConfirmedWrite> {
        PaymentEntry entry;
        entry.amountText = amountText;
        entry.category = method.category;
        entry.provider = method.provider;
        entry.paymentDate = day;
        // The payment body needs the id from the booking's outcome, which is why it cannot be
        // built together with the booking.
        const QJsonObject booking = booked.row;
        const QJsonObject body = contractPaymentBody(booking.value(QStringLiteral("id")), entry, true);
        // Either sign is enough: the outcome says the booking was kept here, or its row carries
        // the pending mark. The result tells paymentWrite that the booking is still waiting.
        const bool bookingWaits = booked.kept() || jsonBool(booking, QStringLiteral("pending_offline"));
        return paymentWrite(newOperationId(), newUuidV4(), body, valueText(booking.value(QStringLiteral("occupant_name"))),
                            bookingWaits);
    };
}

} // namespace

// ---- A new booking or tenancy

QCoro::Task<void> AccommodationContractsScreen::addContract(QString preferredHouseId, QString preferredUnitId)
{
    // The claim is taken before the first wait and handed to the form later, so it also covers the
    // time spent loading. Without it the action ends before anything is read.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Mode and language are copied once, so the dialog stays consistent with itself across the
    // waits below.
    const bool hotel = m_hotelMode;
    const QString language = state.languageProvider().state();
    QList<QJsonObject> units;
    PaymentMethodConfig config = emptyPaymentMethods();
    const QString unitsPath = kAccommodationUnitsPath;
    const QString unitKind = kAccommodationUnitKind;
    // A failure is shown by the action's top; the claim ends with this frame.
    const QList<QJsonObject> read = co_await loadOfflineEntityList(state, unitsPath, unitKind);
    // The houses further down are built from this filtered list, so the house box follows the same
    // mode as the rooms.
    for (const QJsonObject &unit : read) {
        if (accommodationUnitInMode(unit, hotel))
            units.append(unit);
    }
    // The page may have gone during the read; this must be checked before the page is used again
    // for a message or as the form's parent.
    if (!ticket)
        co_return;
    const QString currency = state.currencyProvider.code();
    const QList<AccommodationHouse> houses = accommodationHousesFromUnits(units);
    if (units.isEmpty() || houses.isEmpty()) {
        showSnackBar(this, units.isEmpty()
                               ? formText(state, hotel, "add_a_hotel_and_at_least_one_room_before_creating_a_booking",
                                          "add_a_rental_property_and_at_least_one_room_or_unit_before_creating_a_tenancy")
                               : formText(state, hotel, "add_a_hotel_and_at_least_one_room_before_creating_a_booking",
                                          "add_a_house_and_at_least_one_room_before_creating_a_tenancy"));
        co_return;
    }
    // The settings never stop the dialog: a failed read leaves the saved or empty methods.
    if (hotel) {
        // Only a booking takes a payment in this dialog, so a tenancy skips this read and its
        // extra wait.
        const PaymentMethodConfig methods = co_await loadPaymentConfig(state);
        config = methods;
        if (!ticket)
            co_return;
    }

    // Holds the chosen unit and dates for the whole dialog. The handlers write to it, and the
    // texts, the suggested amount and the final write read from it rather than from the date and
    // room widgets.
    struct Draft {
        QJsonObject unit;
        QDateTime start;
        QDateTime end;
        bool quiet = false; // the dialog itself is changing a field
    };
    // Shared, because the handlers on the form and the build step need the same draft, and their
    // lifetimes differ from that of this call.
    auto draft = std::make_shared<Draft>();
    // A copy of the page's list, so the choice of a free room and the later clash check work on
    // the same contracts even when the page reloads behind the dialog.
    const QList<QJsonObject> contracts = m_contracts;
    draft->start = state.clock().now();
    draft->end = contractDefaultEnd(draft->start, hotel, 12);
    // Chosen after the default dates are set, since whether a room is free depends on them.
    draft->unit = firstContractUnit(units, preferredUnitId, preferredHouseId, m_initialUnitId, contracts,
                                    draft->start.date(), draft->end.date());
    // Filled by the payment method fields and read at confirmation; for a tenancy it stays as
    // created.
    auto method = std::make_shared<PaymentMethodChoice>();

    auto *form = new AppForm(formText(state, hotel, "new_hotel_booking", "new_rental_contract"),
                             hotel ? QStringLiteral("luggage") : QStringLiteral("person_add"), this,
                             formText(state, hotel, "create_booking", "create_contract"));
    form->setObjectName(QStringLiteral("contractForm"));

    // House and room.
    auto *where = new QWidget(form);
    auto *whereLayout = new QVBoxLayout(where);
    whereLayout->setContentsMargins(0, 0, 0, 0);
    auto *houseBox = new QComboBox(where);
    houseBox->setObjectName(QStringLiteral("contractFormHouse"));
    auto *roomBox = new QComboBox(where);
    roomBox->setObjectName(QStringLiteral("contractFormRoom"));
    whereLayout->addWidget(roleLabel(formText(state, hotel, "hotel", "house"), TextRole::Caption, where));
    whereLayout->addWidget(houseBox);
    whereLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("room")), TextRole::Caption, where));
    whereLayout->addWidget(roomBox);
    form->addRow(where);
    // The house id travels as item data and is what the handlers read back, so two houses of the
    // same name are not mixed up.
    for (const AccommodationHouse &house : houses)
        houseBox->addItem(house.name, house.id);

    InfoCard price = addInfoCard(form, QStringLiteral("contractPriceCard"));
    price.title->setText(formText(state, hotel, "room_price_selected_automatically", "monthly_rent_selected_automatically"));
    price.line->setText(formText(state, hotel, "this_is_the_saved_nightly_price_for_the_selected_room",
                                 "uses_the_price_effective_on_the_contract_start_date"));

    form->addText(QStringLiteral("contractName"), formText(state, hotel, "guest_full_name", "tenant_full_name"));
    const FieldRules phoneRules = phoneFieldRules(state, kivo::tr(state, QStringLiteral("optional_use_country_code_for_sharing")));
    form->addText(QStringLiteral("contractPhone"), kivo::tr(state, QStringLiteral("phone_number_calls_sms")), {}, phoneRules);
    QCheckBox *sameWhatsApp = addAccommodationSwitch(form, QStringLiteral("contractSameWhatsApp"),
                                        kivo::tr(state, QStringLiteral("this_phone_number_uses_whatsapp")),
                                        kivo::tr(state, QStringLiteral("turn_this_off_when_whatsapp_uses_a_different_number")), true);
    const FieldRules whatsAppRules =
        phoneFieldRules(state, kivo::tr(state, QStringLiteral("this_is_the_number_used_when_you_open_whatsapp")));
    form->addText(QStringLiteral("contractWhatsApp"), kivo::tr(state, QStringLiteral("whatsapp_number")), {}, whatsAppRules);
    // The switch starts on and toggled fires on a change, not at creation, so the first hidden
    // state has to be set by hand.
    form->field(QStringLiteral("contractWhatsApp"))->setVisible(false);
    connect(sameWhatsApp, &QCheckBox::toggled, form,
            [form](bool on) { form->field(QStringLiteral("contractWhatsApp"))->setVisible(!on); });

    // Stays null for a hotel; the build step tests the pointer before reading the switch.
    QCheckBox *useDeposit = nullptr;
    if (!hotel) {
        useDeposit = addAccommodationSwitch(form, QStringLiteral("contractUseDeposit"), kivo::tr(state, QStringLiteral("use_security_deposit")),
                               kivo::tr(state, QStringLiteral("optional_off_for_most_tenancies")), false);
        FieldRules depositRules;
        depositRules.helper = kivo::tr(state, QStringLiteral("separate_from_monthly_rent_enter_0_if_none"));
        form->addMoney(QStringLiteral("contractDeposit"), kivo::tr(state, QStringLiteral("security_deposit_required")), 0.0,
                       depositRules);
        // Matches the deposit switch, which starts off, for the same reason as with the WhatsApp
        // field.
        form->field(QStringLiteral("contractDeposit"))->setVisible(false);
        connect(useDeposit, &QCheckBox::toggled, form,
                [form](bool on) { form->field(QStringLiteral("contractDeposit"))->setVisible(on); });
        FieldRules monthsRules;
        monthsRules.helper = kivo::tr(state, QStringLiteral("the_end_date_is_calculated_automatically"));
        // The 12 must agree with the 12 given to contractDefaultEnd above, or the first range
        // shown would not fit the months in the field.
        form->addText(QStringLiteral("contractMonths"), kivo::tr(state, QStringLiteral("contract_duration_in_months")),
                      QStringLiteral("12"), monthsRules);
    }

    form->addDate(QStringLiteral("contractStart"), formText(state, hotel, "check_in", "start_date"), draft->start.date());
    form->setDateBounds(QStringLiteral("contractStart"), QDate(2020, 1, 1), QDate(2040, 1, 1));
    if (hotel) {
        form->addDate(QStringLiteral("contractEnd"), kivo::tr(state, QStringLiteral("check_out")), draft->end.date());
        // The earliest check-out is the day after check-in, so the picker offers no stay of zero
        // nights. The start handler moves this bound along with the check-in.
        form->setDateBounds(QStringLiteral("contractEnd"), draft->start.date().addDays(1), QDate(2040, 1, 1));
    }
    InfoCard summary = addInfoCard(form, QStringLiteral("contractSummary"));

    // Stays null for a tenancy, which takes no payment here.
    QCheckBox *collect = nullptr;
    if (hotel) {
        collect = addAccommodationSwitch(form, QStringLiteral("contractCollectNow"), kivo::tr(state, QStringLiteral("collect_payment_now")),
                            kivo::tr(state, QStringLiteral("the_full_booking_amount_is_filled_automatically_turn_this_off_only_when_the_guest_will_pay_later")),
                            true);
        FieldRules amountRules;
        amountRules.helper = kivo::tr(state, QStringLiteral("change_this_only_for_a_partial_payment"));
        // Left without an amount at first; the call to suggest() at the end of the setup fills it.
        form->addMoney(QStringLiteral("contractAmountNow"), kivo::tr(state, QStringLiteral("amount_paid_now")), std::nullopt,
                       amountRules);
        PaymentMethodFields *methods = addPaymentMethodFields(form, state, config, method, false);
        // Hiding does not clear the amount, so the text is still there when the switch is off. The
        // build step therefore looks at the switch as well as the amount.
        connect(collect, &QCheckBox::toggled, form, [form, methods](bool on) {
            form->field(QStringLiteral("contractAmountNow"))->setVisible(on);
            methods->setVisible(on);
        });
    }

    // Read from the field on each call, so the end date and the months figure follow what is
    // typed. A missing field is passed on as an empty text.
    const auto months = [form]() {
        QLineEdit *line = lineOf(form, QStringLiteral("contractMonths"));
        return contractMonths(line ? line->text() : QString());
    };
    // Looked up again on each call, because the price can differ by room and by start date.
    const auto rateAtStart = [draft, hotel]() { return selectedRateForStart(draft->unit, draft->start, hotel); };
    // The texts that follow the unit and the dates.
    const auto refresh = [=, &state]() {
        price.figure->setText(kivo::tr(state, hotel ? QStringLiteral("money_per_night") : QStringLiteral("money_per_month"),
                                       {{QStringLiteral("money"), formatMoney(currency, QJsonValue(rateAtStart()))}}));
        const QString range = kivo::tr(state, QStringLiteral("contract_date_range"),
                                       {{QStringLiteral("start"), shortDay(state, draft->start)}, {QStringLiteral("end"), shortDay(state, draft->end)}});
        if (hotel) {
            // Nights and total come from the same draft: two nights at 40 show a figure of 80.
            const int nights = bookedNights(draft->start, draft->end);
            summary.title->setText(trCount(state, QStringLiteral("nights_selected"), nights));
            summary.line->setText(kivo::tr(state, QStringLiteral("estimated_booking_total_from_the_room_price")));
            summary.figure->setText(formatMoney(currency, QJsonValue(rateAtStart() * nights)));
        } else {
            summary.title->setText(kivo::tr(state, QStringLiteral("calculated_contract_range")));
            summary.line->setText(range);
            summary.figure->setText(trCount(state, QStringLiteral("contract_months_count"), months()));
        }
    };
    // The suggested hotel amount: the price at start times the nights.
    const auto suggest = [=]() {
        // Does nothing for a tenancy or while the payment switch is off, so a hidden amount is not
        // rewritten.
        if (!hotel || !collect || !collect->isChecked())
            return;
        // Replaces whatever the field holds, a typed partial amount included, whenever the room,
        // the dates or the switch lead here.
        if (QLineEdit *line = lineOf(form, QStringLiteral("contractAmountNow")))
            line->setText(formatAmount(QJsonValue(rateAtStart() * bookedNights(draft->start, draft->end))));
    };
    const auto showRooms = [=, &state]() {
        const QString houseId = houseBox->currentData().toString();
        const QList<QJsonObject> rooms = accommodationRoomsForHouse(units, houseId);
        // Clearing and refilling the box changes its current index several times; its signals stay
        // blocked until this function ends.
        const QSignalBlocker quiet(roomBox);
        roomBox->clear();
        // The first room is shown when the draft's unit is not among the rooms of this house.
        int current = 0;
        for (const QJsonObject &room : rooms) {
            const bool occupied = valueText(room.value(QStringLiteral("status"))) == QLatin1String("occupied");
            const QString name = valueText(room.value(QStringLiteral("name")));
            roomBox->addItem(occupied ? kivo::tr(state, QStringLiteral("room_name_occupied_short"), {{QStringLiteral("name"), name}})
                                      : name,
                             accommodationIdText(room.value(QStringLiteral("id"))));
            // Both ids go through the same text form before they are compared, as elsewhere in
            // this dialog, so the comparison does not depend on their JSON type.
            if (accommodationIdText(room.value(QStringLiteral("id"))) == accommodationIdText(draft->unit.value(QStringLiteral("id"))))
                current = roomBox->count() - 1;
        }
        roomBox->setEnabled(!rooms.isEmpty());
        roomBox->setPlaceholderText(rooms.isEmpty() ? formText(state, hotel, "no_rooms_in_this_hotel_yet_add_rooms_under_units",
                                                               "no_rooms_in_this_house_yet_add_rooms_under_units")
                                                    : QString());
        // An index of -1 leaves nothing selected, which is what lets the placeholder text appear.
        roomBox->setCurrentIndex(rooms.isEmpty() ? -1 : current);
    };
    // An unknown id gives an empty object, which the room handler takes as a sign to keep the unit
    // it has.
    const auto unitOfId = [units](const QString &id) {
        for (const QJsonObject &unit : units) {
            if (accommodationIdText(unit.value(QStringLiteral("id"))) == id)
                return unit;
        }
        return QJsonObject();
    };

    {
        // Opens on the house of the unit already chosen. findData gives -1 when that house is not
        // listed, and the first one is then used.
        const int houseIndex = houseBox->findData(accommodationIdText(draft->unit.value(QStringLiteral("property_id"))));
        houseBox->setCurrentIndex(houseIndex < 0 ? 0 : houseIndex);
        showRooms();
    }
    // Listens to activated, which Qt sends for a choice by the user and not for setCurrentIndex,
    // so the setup above does not run this handler.
    connect(houseBox, &QComboBox::activated, form, [=](int) {
        const QList<QJsonObject> rooms = accommodationRoomsForHouse(units, houseBox->currentData().toString());
        // The unit is changed before showRooms(), which selects the row of the draft's unit. A
        // house without rooms leaves the previous unit in the draft.
        if (!rooms.isEmpty())
            draft->unit = firstFreeRoom(rooms, contracts, draft->start.date(), draft->end.date());
        showRooms();
        refresh();
        suggest();
    });
    connect(roomBox, &QComboBox::activated, form, [=](int) {
        const QJsonObject unit = unitOfId(roomBox->currentData().toString());
        if (!unit.isEmpty())
            draft->unit = unit;
        // Price and total are refreshed before the amount is suggested; both read the unit just
        // stored in the draft.
        refresh();
        suggest();
    });
    connect(form, &AppForm::fieldChanged, form, [=](const QString &name) {
        // Set while the start handler moves the check-out itself, so that change is not taken for
        // a pick by the user.
        if (draft->quiet)
            return;
        if (name == QLatin1String("contractStart")) {
            const QDate picked = form->date(name);
            // Leaves the draft at its last valid start, and so the texts too.
            if (!picked.isValid())
                return;
            draft->start = picked.startOfDay();
            if (hotel) {
                // A check-out that is still later is kept. With a stay from the 3rd to the 5th, a
                // new check-in on the 8th moves the check-out to the 9th.
                if (draft->end <= draft->start)
                    draft->end = draft->start.addDays(1);
                // The next two calls change the check-out field, which could otherwise come back
                // into this handler halfway through the update.
                draft->quiet = true;
                // The bounds move before the date is set, so the new check-out is already within
                // range when it arrives.
                form->setDateBounds(QStringLiteral("contractEnd"), draft->start.date().addDays(1), QDate(2040, 1, 1));
                form->setDate(QStringLiteral("contractEnd"), draft->end.date());
                draft->quiet = false;
            } else {
                // A tenancy has no end field to correct; its end is calculated and shown in the
                // summary card.
                draft->end = addMonths(draft->start, months());
            }
        } else if (name == QLatin1String("contractEnd")) {
            const QDate picked = form->date(name);
            if (!picked.isValid())
                return;
            draft->end = picked.startOfDay();
        } else if (name == QLatin1String("contractMonths")) {
            // The start stays fixed and the end moves, so a change of months never shifts the
            // first day.
            draft->end = addMonths(draft->start, months());
        } else {
            // Name, phone and amount do not affect the stay. Stopping here also keeps the amount
            // written by suggest() from starting another round.
            return;
        }
        refresh();
        suggest();
    });
    // Turning the switch back on fills in the full amount again; turning it off leaves the text
    // alone, as suggest() returns early.
    if (collect)
        connect(collect, &QCheckBox::toggled, form, [=] { suggest(); });
    // The handlers run on changes only, so the first price, summary and amount have to be set
    // here, once the fields and the draft are ready.
    refresh();
    suggest();

    // An empty text means the form may go on; any other text is the reason it may not.
    form->setFormCheck([form, hotel, language]() {
        if (contractNameValid(form->text(QStringLiteral("contractName"))))
            return QString();
        return kivo::tr(language, hotel ? QStringLiteral("enter_the_guests_full_name")
                                        : QStringLiteral("enter_the_tenants_full_name"));
    });

    // Both ids are made once per dialog, outside the build step. A second confirmation after a
    // failure then carries the same ids and can be recognised as the same booking.
    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    auto paid = std::make_shared<bool>(false); // a payment goes with the booking
    AppState *app = &state;
    AskedFormWriteBuild build = [form, app, hotel, draft, sameWhatsApp, useDeposit, collect, method, id, operationId,
                                 contracts, paid]() {
        // Filled at the moment of confirmation, so it holds the fields and the draft as they are
        // then.
        ContractEntry entry;
        entry.unit = draft->unit;
        entry.name = form->text(QStringLiteral("contractName"));
        entry.phone = form->text(QStringLiteral("contractPhone"));
        entry.sameWhatsApp = sameWhatsApp->isChecked();
        entry.whatsApp = form->text(QStringLiteral("contractWhatsApp"));
        // In a hotel the pointer is null, which gives no deposit and an empty text without looking
        // for a field that is not there.
        entry.useDeposit = useDeposit && useDeposit->isChecked();
        entry.depositText = useDeposit ? typedText(form, QStringLiteral("contractDeposit")) : QString();
        entry.start = draft->start;
        entry.end = draft->end;
        const QJsonObject body = contractCreateBody(entry, hotel);
        // The server gets the body, while this row stands for the contract on the device under the
        // id made above.
        const QJsonObject local = contractLocalRow(body, id, entry, hotel, app->clock().now());
        ConfirmedWrite write =
            accommodationCreateWrite(operationId, id, kAccommodationContractKind, kAccommodationContractsPath, local, body);
        // One confirmation: the road sends the booking's payment after the
        // booking, whatever this page does meanwhile.
        const QString amountText = hotel ? typedText(form, QStringLiteral("contractAmountNow")) : QString();
        *paid = hotel && collect && collect->isChecked() && parseAmount(amountText) > 0;
        // The flag is worked out anew on each confirmation, so after a corrected second try it
        // describes that try. The method is copied into the step here and later changes do not
        // reach it.
        if (*paid)
            write.then = bookingPaymentStep(amountText, *method, app->clock().now().date());
        // The server decides; the user is told first when the room is taken on those days.
        const QList<QJsonObject> clashes =
            overlappingStays(contracts, accommodationIdText(entry.unit.value(QStringLiteral("id"))), entry.start.date(),
                             entry.end.date());
        // No clash, so the write goes on without a question.
        if (clashes.isEmpty())
            return readyWrite(std::move(write));
        // The question names the first clashing stay, even when there are several.
        return confirmOverlapThenWrite(form, overlapWarning(*app, hotel, entry.unit, clashes.first()), std::move(write));
    };
    // Captures the language by value, so the text of a failure does not depend on the page.
    FormRefusalText refusal = [language](std::exception_ptr failure) { return contractSaveFailureText(failure, language); };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openAskedForm(std::move(claim), form, std::move(build), std::move(refusal));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // Nothing more is said when there is no outcome or when showWriteSetback reports that it has
    // dealt with it; the success texts below would be wrong then.
    if (!outcome || showWriteSetback(this, *outcome))
        co_return;
    // Set by the build step during the wait above. With a payment, the message about the booking
    // is left to tellBookingPayment, so the user gets one result and not two.
    if (*paid) {
        co_await tellBookingPayment(outcome->next);
        co_return;
    }
    showSnackBar(this, formText(state, hotel, "booking_created_payment_can_be_recorded_later", "tenancy_created"));
}

QCoro::Task<void> AccommodationContractsScreen::tellBookingPayment(std::shared_ptr<const WriteOutcome> done)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString language = state.languageProvider().state();
    // A missing outcome is treated like a refusal: there is no sign that the payment was recorded,
    // so it must not be reported as saved.
    if (!done || done->refused()) {
        // The booking stands; say plainly that its payment does not.
        const QString detail = done ? accommodationRefusalDetail(done->failure) : QString();
        // The reason is added when one could be read from the failure; without an outcome the
        // detail is empty and the general text is used.
        showSnackBar(this, detail.isEmpty()
                               ? kivo::tr(state, QStringLiteral("booking_created_but_the_payment_was_not_recorded"))
                               : kivo::tr(state, QStringLiteral("booking_created_but_the_payment_was_not_recorded_detail"),
                                          {{QStringLiteral("detail"), detail}}),
                     6000);
        co_return;
    }
    const WriteOutcome saved = *done;
    // A payment reported as held ends here, before the reload and the offer of a receipt.
    if (showHeldNotice(this, saved))
        co_return;
    // Called before the question, so the list does not wait for the user's answer.
    reload();
    QJsonObject paid = saved.row;
    // The calls below see the row and not the outcome, so the mark has to be put on the row for
    // them to tell a kept payment from a sent one.
    if (saved.kept())
        paid.insert(QStringLiteral("pending_offline"), true);
    const bool hasReceipt = paymentHasReceipt(paid);
    // Only a receipt that exists is told of and offered.
    const QString text = hasReceipt ? kivo::tr(state, QStringLiteral("money_was_received_a_receipt_was_created_automatically"),
                                               {{QStringLiteral("money"),
                                                 formatMoney(state.currencyProvider.code(), saved.row.value(QStringLiteral("amount")))}})
                                    : paymentResultText(paid, state.currencyProvider.code(), language);
    QCoro::Task<bool> asking = showPaymentResult(this, state, kivo::tr(state, QStringLiteral("booking_and_payment_saved")), text,
                                                 hasReceipt, QStringLiteral("view_receipt"));
    const bool receipt = co_await std::move(asking);
    // Stops when the receipt was declined or the page went away during the question, since the
    // next step opens on top of this page.
    if (!ticket || !receipt)
        co_return;
    Q_UNUSED(language);
    co_await openPushedBillingDocuments(this, state);
}

// ---- A payment of a contract

QCoro::Task<void> AccommodationContractsScreen::recordPayment(QJsonObject contract)
{
    // Claimed before the methods are loaded, as for a new contract, and handed over when the form
    // opens.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool hotel = m_hotelMode;
    const QString language = state.languageProvider().state();
    // Never throws: a failed read leaves the saved or empty methods.
    const PaymentMethodConfig config = co_await loadPaymentConfig(state);
    if (!ticket)
        co_return;
    const QString currency = state.currencyProvider.code();
    const QString occupant = valueText(contract.value(QStringLiteral("occupant_name")));
    // A rate that is missing or unreadable counts as 0, which also drops the helper line about the
    // monthly rent.
    const double rate = accommodationAmount(contract.value(QStringLiteral("rate"))).value_or(0);
    // The choice between rent and deposit appears for a tenancy with a deposit above 0. In the
    // other cases the type stays "rent", its starting value.
    const bool typeChooser = !hotel && accommodationAmount(contract.value(QStringLiteral("deposit"))).value_or(0) > 0;
    const QDate today = state.clock().now().date();
    auto method = std::make_shared<PaymentMethodChoice>();
    auto type = std::make_shared<QString>(QStringLiteral("rent"));
    // Shared by the handler and setLine, so a value filled in by the code can be told from one
    // typed by the user.
    auto quiet = std::make_shared<bool>(false);

    auto *form = new AppForm(kivo::tr(state, hotel ? QStringLiteral("payment_for_occupant")
                                                   : QStringLiteral("pay_rent_and_extend_for_occupant"),
                                      {{QStringLiteral("name"), occupant}}),
                             QStringLiteral("payments"), this,
                             kivo::tr(state, hotel ? QStringLiteral("record_payment") : QStringLiteral("save_payment")));
    form->setObjectName(QStringLiteral("contractPaymentForm"));
    FieldRules amountRules;
    if (!hotel && rate > 0)
        amountRules.helper = kivo::tr(state, QStringLiteral("monthly_rent_money"),
                                      {{QStringLiteral("money"), formatMoney(currency, QJsonValue(rate))}});
    form->addMoney(QStringLiteral("paymentAmount"), kivo::tr(state, QStringLiteral("money_paid")), std::nullopt, amountRules);
    // A hotel payment gets no months field; the code below finds null for it and skips the row.
    if (!hotel) {
        FieldRules monthsRules;
        monthsRules.helper = kivo::tr(state, QStringLiteral("enter_months_to_calculate_the_exact_amount"));
        form->addText(QStringLiteral("paymentMonths"), kivo::tr(state, QStringLiteral("full_months_being_paid")), {},
                      monthsRules);
    }
    if (typeChooser)
        addPaymentTypeChooser(form, state);
    addPaymentMethodFields(form, state, config, method, true);
    form->addDate(QStringLiteral("paymentDate"), kivo::tr(state, QStringLiteral("payment_date")), today);
    form->setDateBounds(QStringLiteral("paymentDate"), QDate(2000, 1, 1), QDate(2040, 1, 1));
    // Both stay null in a hotel, and the helpers below test them before use.
    QLabel *hint = nullptr;
    QCheckBox *extend = nullptr;
    if (!hotel) {
        hint = roleLabel(QString(), TextRole::Body, form, theme::accentText);
        hint->setObjectName(QStringLiteral("paymentCoverageHint"));
        form->addWidget(hint);
        addFirstRentMonthField(form, state, paymentFirstRentMonth(contract, today));
        extend = addAccommodationSwitch(form, QStringLiteral("paymentExtend"), kivo::tr(state, QStringLiteral("extend_agreement")),
                           kivo::tr(state, QStringLiteral("set_the_end_date_from_all_fully_paid_months")), true);
    }
    // The rows that concern rent show or hide together. For the switch it is the parent that is
    // hidden, so its surrounding row goes too and not just the box.
    const auto rentRows = [form, hint, extend, type]() {
        const bool rent = *type == QLatin1String("rent");
        if (AppDecoratedField *months = form->field(QStringLiteral("paymentMonths")))
            months->setVisible(rent);
        if (AppDecoratedField *first = form->field(QStringLiteral("paymentFirstMonth")))
            first->setVisible(rent);
        if (hint)
            hint->setVisible(rent);
        if (extend)
            extend->parentWidget()->setVisible(rent);
    };
    // Reads the amount from the field each time, so it must run after any fill that changes the
    // amount.
    const auto showHint = [form, hint, rate, currency, language]() {
        if (hint)
            hint->setText(paymentCoverageHint(typedText(form, QStringLiteral("paymentAmount")), rate, currency, language));
    };
    // The flag covers the setText call alone. Without it, months filled from the amount would fire
    // the handler and overwrite the amount the user is still typing.
    const auto setLine = [form, quiet](const QString &name, const QString &text) {
        if (QLineEdit *line = lineOf(form, name)) {
            *quiet = true;
            line->setText(text);
            *quiet = false;
        }
    };
    connect(form, &AppForm::fieldChanged, form, [=](const QString &name) {
        if (*quiet)
            return;
        // Keeps amount and months independent for a hotel or a deposit, where the amount says
        // nothing about months of rent.
        const bool rentalRent = !hotel && *type == QLatin1String("rent");
        if (name == QLatin1String("paymentAmount")) {
            if (rentalRent) {
                // Without a result for this amount, the months field keeps its text.
                if (const std::optional<QString> months = monthsForAmount(typedText(form, name), rate))
                    setLine(QStringLiteral("paymentMonths"), *months);
            }
        } else if (name == QLatin1String("paymentMonths")) {
            if (rentalRent)
                setLine(QStringLiteral("paymentAmount"), amountForMonths(typedText(form, name), rate));
        } else if (name == QLatin1String("paymentType")) {
            // No choice in the picker counts as rent, so the type is never empty.
            const QString chosen = form->pickerValue(name);
            *type = chosen.isEmpty() ? QStringLiteral("rent") : chosen;
            // These fields are hidden for a deposit but still read at confirmation, so they are
            // reset as well: a switch left on would ask for an extension with a deposit. Choosing
            // rent again shows the switch but leaves it off.
            if (*type == QLatin1String("deposit")) {
                setLine(QStringLiteral("paymentMonths"), QString());
                if (extend)
                    extend->setChecked(false);
            }
            rentRows();
        }
        // Runs last, after the amount may have been refilled from the months, so the hint speaks
        // of the new amount.
        showHint();
    });
    // Sets the first state by hand, since the handler waits for a change.
    rentRows();
    showHint();

    // Made once for the dialog, so confirming again after a failure repeats the same payment
    // instead of starting a second one.
    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    // Found out when the dialog opens and passed with the payment, which has to wait when its
    // contract has not been sent yet.
    const bool contractQueued = contractWaitsToSync(state, contract);
    // Unlike the build step of a new contract, this one asks no question and returns its write
    // directly.
    FormWriteBuild build = [form, hotel, contract, method, type, extend, id, operationId, occupant,
                            contractQueued]() -> std::optional<ConfirmedWrite> {
        PaymentEntry entry;
        entry.amountText = typedText(form, QStringLiteral("paymentAmount"));
        entry.category = method->category;
        entry.provider = method->provider;
        entry.paymentType = *type;
        // False in a hotel, where the switch does not exist.
        entry.extend = extend && extend->isChecked();
        entry.paymentDate = form->date(QStringLiteral("paymentDate"));
        // A hotel form has no such field, so an invalid date is passed on purpose.
        entry.firstRentMonth = hotel ? QDate() : form->date(QStringLiteral("paymentFirstMonth"));
        const QJsonObject body = contractPaymentBody(contract.value(QStringLiteral("id")), entry, hotel);
        return paymentWrite(operationId, id, body, occupant, contractQueued);
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), paymentRefusal(language));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // Ends without a result dialog when nothing was written or the setback has already been shown.
    if (!outcome || showWriteSetback(this, *outcome))
        co_return;
    const QJsonObject row = outcome->row;
    // The receipt is offered only when the server made one.
    QCoro::Task<bool> asking = showPaymentResult(
        this, state, kivo::tr(state, hotel ? QStringLiteral("payment_recorded") : QStringLiteral("payment_and_extension_saved")),
        paymentResultText(row, currency, language), paymentHasReceipt(row), QStringLiteral("get_receipt"));
    const bool receipt = co_await std::move(asking);
    // The answer can take a while; the documents open only if the user asked for them and the page
    // is still there.
    if (!ticket || !receipt)
        co_return;
    co_await openPushedBillingDocuments(this, state);
}

} // namespace kivo
