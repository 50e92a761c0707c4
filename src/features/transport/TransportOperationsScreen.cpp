/*
 * Lists a transport business's vehicles and trips and opens the forms that add a vehicle, schedule
 * a trip or book seats on one. load() reads both lists, and showLists puts them into the two
 * models, from which the tile functions paint rows. Each form follows the same path: claim the
 * single form slot, add the fields, make an id and an operation id once, and hand openForm a
 * function that turns the fields into a ConfirmedWrite. In sell mode a banner replaces the buttons
 * and the fleet list, so only booking can be started there.
 */
#include "features/transport/TransportOperationsScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/transport/TransportRules.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/LoadStateView.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace kivo {

namespace {

// The fleet list shows this many vehicles before it scrolls; the trips take the rest.
constexpr int kFleetRowsShown = 3;

// A bold heading without text: showLists writes it together with the count, so it stays empty
// until the first load.
QLabel *heading(const QString &name, QWidget *parent)
{
    QLabel *label = roleLabel(QString(), TextRole::Body, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setContentsMargins(12, 6, 12, 0);
    return label;
}

// The write of one new transport record.
ConfirmedWrite createWrite(const QString &operationId, const QString &id, const QString &kind, const QString &path,
                               const QJsonObject &localRow, const QJsonObject &body)
{
    // Describes the write both for the device and for the server. `localRow` is the row kept for
    // the device's own list and `payload` is what is posted. The same path serves as the posting
    // address and as the key of the cached list the record belongs to, so the two must not drift
    // apart.
    OfflineMutation m;
    m.operationId = operationId;
    m.action = QStringLiteral("create");
    m.entityId = id;
    m.entityType = kind;
    m.cachedListPath = path;
    m.localKind = kind;
    m.localRow = localRow;
    m.method = QStringLiteral("POST");
    m.path = path;
    m.payload = body;
    return confirmedWriteOf(std::move(m));
}

// What a refused transport write shows in its open form: the server's
// detail, else the page's own text; nothing typed is lost.
FormRefusalText transportRefusal(const AppState &state)
{
    // Translated now and captured by value, so the returned function needs neither `state` nor the
    // page when a refusal comes later.
    const QString fallback = kivo::tr(state, QStringLiteral("could_not_save_this_record"));
    return [fallback](std::exception_ptr failure) {
        const QString detail = transportRefusalDetail(failure);
        return detail.isEmpty() ? fallback : detail;
    };
}

// A capacity or seats field: a whole number below 1 is refused; text that is
// no whole number counts as 1.
FieldRules countRules(const QString &message)
{
    FieldRules rules;
    // An empty result means the text is accepted. "0" gives the message, while "abc" counts as 1
    // and passes.
    rules.check = [message](const QString &text) { return transportCountBelowOne(text) ? message : QString(); };
    return rules;
}

// The departure of the schedule-trip form: a date picker, then a time
// picker; only both together change it. The tile is one of the form's rows.
QCoro::Task<void> pickDeparture(AppForm *form, QPushButton *tile, std::shared_ptr<QDateTime> departure,
                                std::shared_ptr<bool> picking, const Clock *clock)
{
    // Taken before the first wait. After each picker it tells whether the form, and with it the
    // tile, still exists.
    const ScreenGuard::Ticket formOpen = form->ticket();
    // A second tap while a picker is open ends here, so two pickers cannot both write the
    // departure. The flag is shared with the tile's click handler and outlives this one run.
    if (*picking)
        co_return;
    *picking = true;
    const QDateTime opened = clock->now();
    DatePickRequest dateRequest;
    dateRequest.title = trContext(form, QStringLiteral("departure"));
    // Starts from the departure chosen so far, so picking again corrects the last choice and does
    // not begin anew.
    dateRequest.initial = departure->date();
    dateRequest.firstDate = opened.date();
    // Days can be picked from today up to 730 days ahead, two years of 365 days.
    dateRequest.lastDate = opened.addDays(730).date();
    const std::optional<QDate> day = co_await DialogService::of(form).pickDate(form, dateRequest);
    if (!formOpen) // the picking flag went with the form
        co_return;
    // A cancelled date leaves the departure as it was, and the flag is cleared so the tile can be
    // tapped again.
    if (!day) {
        *picking = false;
        co_return;
    }
    TimePickRequest timeRequest;
    timeRequest.title = trContext(form, QStringLiteral("departure"));
    // Seconds are dropped, as the departure is kept to the minute.
    timeRequest.initial = QTime(departure->time().hour(), departure->time().minute());
    const std::optional<QTime> time = co_await DialogService::of(form).pickTime(form, timeRequest);
    if (!formOpen)
        co_return;
    *picking = false;
    // Cancelling the time also discards the day just picked, so the departure is not left with a
    // new day and an old time.
    if (!time)
        co_return;
    *departure = QDateTime(*day, QTime(time->hour(), time->minute()), Qt::LocalTime);
    // The form's build function reads the same shared departure, so the tile shows exactly what
    // will be written.
    setButtonText(tile, transportDepartureFieldText(*departure, screenLanguage(tile)));
}

// A vehicle of the fleet: its name, type and registration, and its capacity.
RecordTile fleetVehicleTile(AppState &state, const QJsonObject &vehicle)
{
    // The texts come straight from the record; only the capacity is worded by a translation with
    // the count filled in.
    RecordTile tile;
    tile.iconName = QStringLiteral("directions_bus");
    tile.title = valueText(vehicle.value(QStringLiteral("name")));
    tile.subtitle = valueText(vehicle.value(QStringLiteral("vehicle_type"))) + QStringLiteral(" • ")
                  + valueText(vehicle.value(QStringLiteral("registration_number")));
    tile.trailing = kivo::tr(state, QStringLiteral("transport_capacity_count"),
                             {{QStringLiteral("count"), figureText(vehicle.value(QStringLiteral("capacity")))}});
    // Marks a row whose record carries the flag for a write made offline.
    tile.pending = jsonBool(vehicle, QStringLiteral("pending_offline"));
    return tile;
}

// A scheduled trip: its route, departure, vehicle, seats left and money taken.
RecordTile scheduledTripTile(AppState &state, const QJsonObject &trip)
{
    // The amount is formatted when the tile is made, so the tile shows the currency in force at
    // that moment.
    RecordTile tile;
    tile.iconName = QStringLiteral("route");
    tile.title = transportRouteTitle(trip);
    const QString line = kivo::tr(state, QStringLiteral("transport_trip_line"),
                                  {{QStringLiteral("vehicle"), valueText(trip.value(QStringLiteral("vehicle_name")))},
                                   {QStringLiteral("available"), valueText(trip.value(QStringLiteral("available")))},
                                   {QStringLiteral("money"),
                                    formatMoney(state.currencyProvider.code(), trip.value(QStringLiteral("revenue")))}});
    const QString departure = transportDepartureText(trip, screenLanguage(state));
    // Without a departure text the line stands alone, so the subtitle does not start with a
    // bullet.
    tile.subtitle = departure.isEmpty() ? line : departure + QStringLiteral(" • ") + line;
    tile.trailingIcon = QStringLiteral("confirmation_number");
    tile.pending = jsonBool(trip, QStringLiteral("pending_offline"));
    return tile;
}

} // namespace

// Order matters: the models come first because the views are built on them, and the fleet part is
// added to the layout before the trips so that it stands above them. Data arrives only with
// load().
TransportOperationsScreen::TransportOperationsScreen(AppState &state, bool sellMode, QWidget *parent)
    : ShellPage(state, parent), m_sellMode(sellMode)
{
    setObjectName(QStringLiteral("TransportOperationsScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setSpacing(8);

    // The tile functions run for as long as the models exist, so the AppState must outlive this
    // page.
    AppState *app = &state;
    // Created in sell mode too, although no list shows it there, because showLists fills both
    // models in either mode.
    m_fleet = new RecordListModel([app](const QJsonObject &vehicle) { return fleetVehicleTile(*app, vehicle); }, this);
    m_trips = new RecordListModel([app](const QJsonObject &trip) { return scheduledTripTile(*app, trip); }, this);

    // The sell banner, or the buttons that add fleet and trips, stay above
    // the lists in every state.
    if (m_sellMode)
        buildSellBanner();
    else
        buildFleetPart(layout);

    m_tripsHeading = heading(QStringLiteral("transportTripsHeading"), contentArea());
    layout->addWidget(m_tripsHeading);
    m_tripView = makeRecordTileView(m_trips, QStringLiteral("transportTripList"), contentArea());
    m_tripView->setToolTip(kivo::tr(state, QStringLiteral("book_passenger_cargo")));
    // The trips, or that none is scheduled under the fleet.
    m_tripStates = new LoadStateView(m_tripView, QStringLiteral("transportTrips"), contentArea());
    // The trips take all the height left over; the fleet list above has a fixed one.
    layout->addWidget(m_tripStates, 1);
    // The row's whole record is read from the model and passed to book, so the booking does not
    // depend on the index once the list changes.
    const auto bookRow = [this](const QModelIndex &index) {
        runAction(this, book(index.data(RecordListModel::RecordRole).toJsonObject()));
    };
    // Both signals lead to booking, for a tap and for the keyboard. Where one press sends both,
    // the later one finds the form claimed in book() and ends there.
    connect(m_tripView, &QListView::clicked, this, bookRow);
    connect(m_tripView, &QListView::activated, this, bookRow);

    watchRevision(state.syncRevisionProvider);
    // Money is part of the trip tiles' text, so a new currency needs the page loaded again.
    connect(&state.currencyProvider, &CurrencyController::changed, this, &ShellPage::reload);
}

// The banner over the trips when tickets are sold here.
void TransportOperationsScreen::buildSellBanner()
{
    // Sets the banner as the page's header, the same place the two buttons take in the other mode,
    // so a page has one or the other.
    AppState &state = appState();
    auto *header = new Surface(this);
    header->setObjectName(QStringLiteral("transportSellHeader"));
    header->setRadius(theme::cardRadius);
    header->setFill(colorScheme().resolvedPrimaryContainer());
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new IconLabel(QStringLiteral("point_of_sale"), 28, colorScheme().primary, header));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(roleLabel(kivo::tr(state, QStringLiteral("sell_tickets_or_collect_for_cargo")), TextRole::Title, header));
    QLabel *subtitle = roleLabel(
        kivo::tr(state, QStringLiteral("choose_a_scheduled_trip_below_capture_the_customer_and_record_payment")),
        TextRole::Subtitle, header);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    setHeader(header);
}

// The buttons that add fleet and trips, and the fleet under its heading.
void TransportOperationsScreen::buildFleetPart(QVBoxLayout *layout)
{
    // The only place that creates the fleet heading and the fleet view. In sell mode it does not
    // run, which is why showLists tests the heading before it uses either.
    AppState &state = appState();
    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(12, 0, 12, 0);
    QPushButton *addFleet =
        makeOutlinedButton(kivo::tr(state, QStringLiteral("add_fleet")), buttons, QStringLiteral("add"));
    addFleet->setObjectName(QStringLiteral("transportAddFleet"));
    QPushButton *schedule =
        makeFilledButton(kivo::tr(state, QStringLiteral("schedule_trip")), buttons, QStringLiteral("route"));
    schedule->setObjectName(QStringLiteral("transportScheduleTrip"));
    row->addWidget(addFleet, 1);
    row->addWidget(schedule, 1);
    setHeader(buttons);
    connect(addFleet, &QPushButton::clicked, this, [this] { runAction(this, addVehicle()); });
    connect(schedule, &QPushButton::clicked, this, [this] { runAction(this, addTrip()); });

    m_fleetHeading = heading(QStringLiteral("transportFleetHeading"), contentArea());
    layout->addWidget(m_fleetHeading);
    m_fleetView = makeRecordTileView(m_fleet, QStringLiteral("transportFleetList"), contentArea());
    layout->addWidget(m_fleetView);
}

// Waits for both reads, then shows both lists or neither: one failure is enough to leave the rows
// on the page unchanged and pass the error on.
QCoro::Task<void> TransportOperationsScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // Both lists are asked for at once; the page waits for both.
    QCoro::Task<QList<QJsonObject>> vehiclesRead = loadOfflineEntityList(state, kTransportVehiclesPath, kTransportVehicleKind);
    QCoro::Task<QList<QJsonObject>> tripsRead = loadOfflineEntityList(state, kTransportTripsPath, kTransportTripKind);
    // Errors are kept here instead of leaving at once, since a throw from the first read would end
    // the coroutine while the second still runs.
    std::exception_ptr failure;
    QList<QJsonObject> vehicles;
    QList<QJsonObject> trips;
    try {
        const QList<QJsonObject> read = co_await std::move(vehiclesRead);
        vehicles = read;
    } catch (...) {
        failure = std::current_exception();
    }
    // The second read is awaited even when the first failed: it must not be
    // dropped while it runs.
    try {
        const QList<QJsonObject> read = co_await std::move(tripsRead);
        trips = read;
    } catch (...) {
        // The first failure wins; a second one is dropped, so the page reports a single error.
        if (!failure)
            failure = std::current_exception();
    }
    // Tested before the failure is thrown on, so a load that is no longer wanted neither fills the
    // lists nor reports an error.
    if (!ticket)
        co_return;
    if (failure)
        std::rethrow_exception(failure);
    showLists(vehicles, trips);
}

// Brings models, headings, fleet height and the state of the trips area in line with one pair of
// lists. It is the step that ends a successful load.
void TransportOperationsScreen::showLists(const QList<QJsonObject> &vehicles, const QList<QJsonObject> &trips)
{
    m_fleet->setRows(vehicles);
    m_trips->setRows(trips);
    // Null in sell mode, where the fleet has neither heading nor list. m_fleetView is created
    // together with the heading, so one test covers both.
    if (m_fleetHeading) {
        m_fleetHeading->setText(kivo::tr(appState(), QStringLiteral("transport_fleet_count"),
                                         {{QStringLiteral("count"), QString::number(vehicles.size())}}));
        // The list is as tall as its vehicles up to the limit: 2 vehicles give 2 tiles of height,
        // 5 give 3 and the rest scrolls. The frame is added so the last tile is not cut.
        const int shown = std::min<int>(static_cast<int>(vehicles.size()), kFleetRowsShown);
        m_fleetView->setFixedHeight(shown * RecordTileDelegate::kTileHeight + 2 * m_fleetView->frameWidth());
        // With no vehicles the height would be only the frame, so the list is hidden and the
        // heading with its count of 0 remains.
        m_fleetView->setVisible(!vehicles.isEmpty());
    }
    m_tripsHeading->setText(kivo::tr(appState(), QStringLiteral("transport_trips_count"),
                                     {{QStringLiteral("count"), QString::number(trips.size())}}));
    // Only the area under the heading changes, so the count and the buttons stay usable when there
    // are no trips.
    if (trips.isEmpty())
        m_tripStates->showEmpty(kivo::tr(appState(), QStringLiteral("no_trips_scheduled")) + QLatin1Char('\n')
                                + kivo::tr(appState(), QStringLiteral("add_fleet_then_schedule_a_trip")));
    else
        m_tripStates->showContent();
}

QCoro::Task<void> TransportOperationsScreen::addVehicle()
{
    // Only one form may be open on the page. Without the claim a double press on the button would
    // open two forms and could add the vehicle twice.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    AppState &state = appState();
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("add_vehicle_aircraft_vessel")),
                             QStringLiteral("directions_bus"), this);
    FieldRules named;
    named.required = true;
    form->addText(QStringLiteral("vehicleName"), kivo::tr(state, QStringLiteral("name_fleet_number")), {}, named);
    form->addText(QStringLiteral("vehicleRegistration"), kivo::tr(state, QStringLiteral("registration_identification")));
    // The prefilled "Vehicle" is a stored value, not a screen text, so it is not translated.
    form->addText(QStringLiteral("vehicleType"), kivo::tr(state, QStringLiteral("type_bus_truck_aircraft_taxi_boat")),
                  QStringLiteral("Vehicle"));
    form->addText(QStringLiteral("vehicleCapacity"), kivo::tr(state, QStringLiteral("passenger_cargo_capacity")),
                  QStringLiteral("1"), countRules(kivo::tr(state, QStringLiteral("enter_at_least_1"))));
    // One record and one operation id per form: a second confirm after a
    // refusal sends the same write again.
    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    // Reads the fields at the moment it is called, so a text corrected after a refusal goes out,
    // while the ids captured by value stay those of the first attempt. It holds the plain form
    // pointer and must not be called once the form is gone.
    FormWriteBuild build = [form, id, operationId]() -> std::optional<ConfirmedWrite> {
        const QJsonObject body = transportVehicleBody(form->text(QStringLiteral("vehicleName")),
                                                      form->text(QStringLiteral("vehicleRegistration")),
                                                      form->text(QStringLiteral("vehicleType")),
                                                      form->text(QStringLiteral("vehicleCapacity")));
        return createWrite(operationId, id, kTransportVehicleKind, kTransportVehiclesPath,
                            transportLocalRow(body, id), body);
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), transportRefusal(state));
    // The coroutine waits here while the form is open. No outcome means there is nothing to
    // report.
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (outcome)
        showWriteSetback(this, *outcome);
}

QCoro::Task<void> TransportOperationsScreen::addTrip()
{
    // Tested before the fleet, so a press while a form is open does not raise the message about a
    // missing vehicle.
    if (formOpen())
        co_return;
    // A copy, because a reload can replace the model's rows while the form is open. The choices
    // offered and the vehicle looked up on saving then still come from the same list.
    const QList<QJsonObject> vehicles = m_fleet->rows().toList();
    if (vehicles.isEmpty()) {
        showSnackBar(this, kivo::tr(appState(), QStringLiteral("add_a_vehicle_first")));
        co_return;
    }
    // Claimed only after the fleet test, so leaving early for lack of a vehicle takes no claim.
    // Nothing is awaited between the formOpen() test and this line.
    FormClaim claim = claimForm();
    AppState &state = appState();
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("schedule_trip_route")), QStringLiteral("route"), this,
                             kivo::tr(state, QStringLiteral("schedule")));
    std::vector<FormChoice> choices;
    for (const QJsonObject &vehicle : vehicles)
        choices.push_back({rowIdText(vehicle), valueText(vehicle.value(QStringLiteral("name"))), {}});
    // The ids are the picker's values and the names its texts, so two vehicles of the same name
    // can still be told apart. The first is chosen from the start, which the test for an empty
    // fleet above makes possible.
    form->addPicker(QStringLiteral("tripVehicle"), kivo::tr(state, QStringLiteral("vehicle_aircraft_vessel")), choices,
                    rowIdText(vehicles.first()));
    FieldRules place;
    place.required = true;
    form->addText(QStringLiteral("tripOrigin"), kivo::tr(state, QStringLiteral("from_origin")), {}, place);
    form->addText(QStringLiteral("tripDestination"), kivo::tr(state, QStringLiteral("to_destination")), {}, place);
    form->addText(QStringLiteral("tripCrew"), kivo::tr(state, QStringLiteral("driver_pilot_crew")));
    form->addMoney(QStringLiteral("tripPrice"), kivo::tr(state, QStringLiteral("price_per_passenger_unit")));

    // Proposes one hour from now: a form opened at 09:20 starts with 10:20. The value is shared,
    // since the picker changes it and the build function reads it later.
    auto departure = std::make_shared<QDateTime>(state.clock().now().addSecs(3600));
    auto picking = std::make_shared<bool>(false);
    // Made without a parent; it becomes part of the form through the decorated row added below.
    QPushButton *tile = makeTextButton(transportDepartureFieldText(*departure, screenLanguage(state)), nullptr, QStringLiteral("schedule"));
    tile->setObjectName(QStringLiteral("tripDeparture"));
    form->addRow(appFieldDecoration(tile, kivo::tr(state, QStringLiteral("departure"))));
    const Clock *clock = &state.clock();
    // The form is the connection's context, so the handler goes away with it and does not run on a
    // form that was deleted.
    connect(tile, &QPushButton::clicked, form, [form, tile, departure, picking, clock] {
        runAction(form, pickDeparture(form, tile, departure, picking, clock));
    });

    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    FormWriteBuild build = [form, vehicles, departure, id, operationId]() -> std::optional<ConfirmedWrite> {
        const QString chosen = form->pickerValue(QStringLiteral("tripVehicle"));
        TransportTripInput input;
        // Used when no row carries the picked id, so the trip has a vehicle in any case; the loop
        // replaces it with the one chosen.
        input.vehicle = vehicles.first();
        for (const QJsonObject &vehicle : vehicles) {
            if (rowIdText(vehicle) == chosen) {
                input.vehicle = vehicle;
                break;
            }
        }
        input.origin = form->text(QStringLiteral("tripOrigin"));
        input.destination = form->text(QStringLiteral("tripDestination"));
        input.driverOrCrew = form->text(QStringLiteral("tripCrew"));
        input.price = form->money(QStringLiteral("tripPrice"));
        input.departure = *departure;
        // One row serves both sides: the device's list gets it with the id, and the body posted to
        // the server is derived from it, so the two cannot disagree on what was entered.
        const QJsonObject row = transportTripRow(input);
        return createWrite(operationId, id, kTransportTripKind, kTransportTripsPath,
                            transportLocalRow(row, id), transportTripBody(row));
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), transportRefusal(state));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (outcome)
        showWriteSetback(this, *outcome);
}

// Takes the trip by value, because the coroutine goes on after the caller's object is gone, and
// both the fare and the body need the trip until the form closes.
QCoro::Task<void> TransportOperationsScreen::book(QJsonObject trip)
{
    // An index without a record yields an empty object, and there is nothing to book then.
    if (trip.isEmpty())
        co_return;
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    AppState &state = appState();
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("passenger_cargo_booking")),
                             QStringLiteral("confirmation_number"), this);
    FieldRules named;
    named.required = true;
    form->addText(QStringLiteral("bookingCustomerName"), kivo::tr(state, QStringLiteral("passenger_customer_name")), {},
                  named);
    form->addText(QStringLiteral("bookingPhone"), kivo::tr(state, QStringLiteral("phone")));
    form->addText(QStringLiteral("bookingSeats"), kivo::tr(state, QStringLiteral("seats_cargo_units")),
                  QStringLiteral("1"), countRules(kivo::tr(state, QStringLiteral("enter_at_least_1"))));
    // The amount starts as the fare of one seat, matching the "1" in the seats field.
    form->addMoney(QStringLiteral("bookingAmountPaid"), kivo::tr(state, QStringLiteral("amount_paid")),
                   transportBookingFare(trip, QStringLiteral("1")));
    form->addText(QStringLiteral("bookingReference"), kivo::tr(state, QStringLiteral("ticket_tracking_reference")));
    // The amount paid follows the seats (the fare of each) until the clerk
    // types an amount of their own.
    if (auto *paid = form->findChild<QLineEdit *>(QStringLiteral("bookingAmountPaid"))) {
        // Remembers the last amount filled in by the code, which is how an amount typed by the
        // clerk is recognised.
        auto filled = std::make_shared<QString>(paid->text());
        connect(form, &AppForm::fieldChanged, paid, [form, paid, trip, filled](const QString &name) {
            // With a fare of 500, changing the seats from 1 to 3 turns 500 into 1500. If the clerk
            // then types 1200, it differs from the remembered 1500, and later changes of the seats
            // leave it alone. Typing 1500 again lets the amount follow once more.
            if (name != QLatin1String("bookingSeats") || paid->text() != *filled)
                return;
            // The text is read back from the field afterwards, so the next comparison is with what
            // the field really holds, even if it altered the text.
            paid->setText(moneyInputText(transportBookingFare(trip, form->text(QStringLiteral("bookingSeats")))));
            *filled = paid->text();
        });
    }

    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    // The trip captured here is the one the clerk tapped, so a list reloaded meanwhile does not
    // change which trip is booked.
    FormWriteBuild build = [form, trip, id, operationId]() -> std::optional<ConfirmedWrite> {
        const QJsonObject body = transportBookingBody(trip, form->text(QStringLiteral("bookingCustomerName")),
                                                      form->text(QStringLiteral("bookingPhone")),
                                                      form->text(QStringLiteral("bookingSeats")),
                                                      form->money(QStringLiteral("bookingAmountPaid")),
                                                      form->text(QStringLiteral("bookingReference")));
        return createWrite(operationId, id, kTransportBookingKind, kTransportBookingsPath,
                            transportLocalRow(body, id), body);
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), transportRefusal(state));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // A setback has already been shown by then, so the note about a copy kept on the device
    // follows only when there was none, and the clerk does not get two messages for one booking.
    if (!outcome || showWriteSetback(this, *outcome))
        co_return;
    // The trip's figures change only when the server's list says so (the page reloaded).
    if (outcome->kept())
        showKeptOnDevice(this);
}

} // namespace kivo
