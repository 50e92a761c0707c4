/*
 * Lists appointments and turns two edits, a new appointment and a change of status, into writes
 * that can wait on the device. Rows come from loadRows and become cards in present; a click on a
 * card opens the status menu, whose entries run changeStatus, while the toolbar button runs add.
 * Both build an OfflineMutation and end in writeAppointment, which awaits the outcome and then
 * reloads. While the dialog is open, its start time lives in a Draft shared by the page, the
 * form's date row and the running coroutines. Tickets taken before a wait are tested after it,
 * before the page or form is used again.
 */
#include "features/services/ServiceBookingsScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/TextLookup.h"
#include "features/services/ServiceRules.h"
#include "features/shell/ShellNavigation.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

namespace kivo {

namespace {

// What the appointment dialog gives when it is saved.
struct BookingEntries {
    // Id text from the picker, compared with rowIdText when the mutation is built.
    QString serviceId;
    // Held as typed; add writes nothing when this is blank after trimming.
    QString customerName;
    QString customerPhone;
    QString staffName;
};

// A write of one appointment on the road, kept on the device (in the list
// of appointments and as a record of its own) until it is sent.
OfflineMutation appointmentWrite(const QString &action, const QString &id, const QString &method, const QString &path)
{
    OfflineMutation mutation;
    // Each call gets a new operation id, so two status changes of one appointment are two
    // operations even though they share the entity id.
    mutation.operationId = newOperationId();
    mutation.action = action;
    mutation.entityId = id;
    mutation.entityType = kServiceBookingKind;
    // The same path and kind that loadRows reads with, which ties the write to the list shown on
    // this page.
    mutation.cachedListPath = kServiceBookingsPath;
    mutation.localKind = kServiceBookingKind;
    mutation.method = method;
    mutation.path = path;
    // The local row and the payload are still unset here; both callers fill them before passing
    // the mutation on.
    return mutation;
}

// The new appointment as a write on the road: kept on the device and sent
// when it can be. Its service is the one chosen, the first when none matches.
OfflineMutation bookingCreateMutation(const QList<QJsonObject> &services, const BookingEntries &entries,
                                      const QDateTime &start)
{
    // The list must not be empty, since first() has no valid result then; add returns early when
    // there are no services.
    QJsonObject service = services.first();
    // The loop runs to the end, so if two services had the same id the last one would be taken.
    for (const QJsonObject &candidate : services) {
        if (rowIdText(candidate) == entries.serviceId)
            service = candidate;
    }
    // The id is made on the device, so the appointment has an identity before the server has
    // answered. It goes into the mutation and the local row; the request body is built without it.
    const QString id = newUuidV4();
    const QJsonObject body = bookingRequestBody(rowIdText(service), entries.customerName, entries.customerPhone,
                                                entries.staffName, start);
    OfflineMutation mutation =
        appointmentWrite(QStringLiteral("create"), id, QStringLiteral("POST"), kServiceBookingsPath);
    mutation.localRow = bookingLocalRow(body, id, service);
    mutation.payload = body;
    return mutation;
}

} // namespace

ServiceBookingsScreen::ServiceBookingsScreen(AppState &state, QWidget *parent) : ListPage(state, parent)
{
    setObjectName(QStringLiteral("ServiceBookingsScreen"));
    // The appointments are listed as they come, without a search.
    searchField()->parentWidget()->setVisible(false);
    setEmptyTexts(kivo::tr(state, QStringLiteral("no_appointments_yet")) + QLatin1Char('\n')
                  + kivo::tr(state, QStringLiteral("bookings_and_walk_ins_appear_here")));

    m_add = makeFilledButton(kivo::tr(state, QStringLiteral("appointment")), this, QStringLiteral("add"));
    m_add->setObjectName(QStringLiteral("addBookingButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { runAction(this, add()); });
    addToolbarWidget(m_add);

    listView()->setObjectName(QStringLiteral("bookingList"));
    listView()->setSpacing(4);
    // The menu opens at the lower trailing corner of the card: bottom right in a left-to-right
    // layout, bottom left in a right-to-left one. visualRect gives viewport coordinates, so the
    // viewport does the mapping, not the view.
    const auto openMenu = [this](const QModelIndex &index) {
        const QRect cell = listView()->visualRect(index);
        const QPoint at = listView()->viewport()->mapToGlobal(
            layoutDirection() == Qt::RightToLeft ? cell.bottomLeft() : cell.bottomRight());
        openStatusMenu(index.data(RecordListModel::RecordRole).toJsonObject(), at);
    };
    // The activated signal adds the platform's activation key, so the menu can be reached without
    // a mouse.
    connect(listView(), &QListView::clicked, this, openMenu);
    connect(listView(), &QListView::activated, this, openMenu);

    watchRevision(state.syncRevisionProvider);
}

ServiceBookingsScreen::~ServiceBookingsScreen() = default;

QCoro::Task<QList<QJsonObject>> ServiceBookingsScreen::loadRows()
{
    co_return co_await loadOfflineEntityList(appState(), kServiceBookingsPath, kServiceBookingKind);
}

RecordTile ServiceBookingsScreen::present(const QJsonObject &row) const
{
    const AppState &state = appState();
    RecordTile tile;
    tile.title = joinedParts({jsonText(row, QStringLiteral("customer_name")), jsonText(row, QStringLiteral("service_name"))});
    const std::optional<QString> staff = bookingStaffName(row);
    // A missing staff name gives the "not assigned" text, while an empty one leaves the subtitle
    // as the time alone. With the time "10:30" and the staff "Mina" the line reads "10:30  ·
    // Mina".
    const QString staffLine = staff ? *staff : kivo::tr(state, QStringLiteral("staff_not_assigned"));
    tile.subtitle = bookingCardTime(row, screenLanguage(state));
    if (!staffLine.isEmpty())
        tile.subtitle += QStringLiteral("  \u00b7  ") + staffLine;
    tile.trailing = kivo::tr(state, bookingStatusTextKey(jsonText(row, QStringLiteral("status"))));
    tile.trailingIcon = QStringLiteral("arrow_drop_down");
    tile.iconName = QStringLiteral("event");
    tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
    return tile;
}

QMenu *ServiceBookingsScreen::openStatusMenu(const QJsonObject &booking, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("bookingStatusMenu"));
    // The menu deletes itself when it closes, so the returned pointer may be used only while it is
    // open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString current = jsonText(booking, QStringLiteral("status"));
    for (const BookingStatus &status : bookingStatuses()) {
        QAction *entry = menu->addAction(buttonText(kivo::tr(appState(), status.textKey)));
        entry->setObjectName(QStringLiteral("bookingStatus_") + status.value);
        entry->setCheckable(true);
        entry->setChecked(status.value == current);
        // Starts the highlight on the current status, so the arrow keys move from there.
        if (status.value == current)
            menu->setActiveAction(entry);
        // The choice arrives after this method has returned, because popup does not wait; the
        // lambda therefore holds copies of the appointment and the value.
        const QString value = status.value;
        connect(entry, &QAction::triggered, this, [this, booking, value] { runAction(this, changeStatus(booking, value)); });
    }
    menu->popup(globalPos);
    return menu;
}

// Takes its arguments by value because the coroutine goes on after the caller's variables may be
// gone. Choosing "completed" for id 42 gives a PUT to bookingStatusPath("42") with {"status":
// "completed"}.
QCoro::Task<void> ServiceBookingsScreen::changeStatus(QJsonObject booking, QString status)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // An appointment the server has never seen cannot be changed by its id.
    if (serviceRecordOnlyOnDevice(state, kServiceBookingKind, booking)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("appointment_still_waiting_to_sync")));
        co_return;
    }
    const QString id = valueText(booking.value(QStringLiteral("id")));
    OfflineMutation mutation =
        appointmentWrite(QStringLiteral("status"), id, QStringLiteral("PUT"), bookingStatusPath(id));
    // The device keeps the whole appointment with its new status, while the server is sent the
    // status alone.
    mutation.localRow = bookingWithStatus(booking, status);
    mutation.payload = QJsonObject{{QStringLiteral("status"), status}};
    co_await writeAppointment(std::move(mutation), ticket);
}

QCoro::Task<void> ServiceBookingsScreen::add()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Tested here for a dialog that is already open and again after the services have loaded,
    // since another add may have opened one during that wait.
    if (m_dialog)
        co_return;
    const QList<QJsonObject> services =
        co_await loadOfflineEntityList(state, kServiceOfferingsPath, kServiceOfferingKind);
    if (!ticket || m_dialog)
        co_return;
    // This return is what lets makeBookingForm and bookingCreateMutation call first() on the list.
    if (services.isEmpty()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("add_a_service_before_an_appointment")));
        co_return;
    }

    auto draft = std::make_shared<Draft>();
    // The opening moment is read once, so the default start and the date range of the picker rest
    // on the same clock value however long the dialog stays open.
    draft->openedAt = state.clock().now();
    draft->start = defaultBookingStart(draft->openedAt);
    // The member lets dialogStart read the start; the local pointer keeps the draft alive after
    // the member is reset, as its start is still needed for the mutation.
    m_draft = draft;

    AppForm *form = makeBookingForm(services, draft);
    m_dialog = form;

    // The fields are read by name, so these names must match the ones makeBookingForm gives them.
    QCoro::Task<std::optional<BookingEntries>> taking = form->takeEntries<BookingEntries>([form] {
        return BookingEntries{form->pickerValue(QStringLiteral("bookingServiceField")),
                              form->text(QStringLiteral("bookingCustomerField")),
                              form->text(QStringLiteral("bookingPhoneField")),
                              form->text(QStringLiteral("bookingStaffField"))};
    });
    const std::optional<BookingEntries> entries = co_await std::move(taking);
    // Comes before the members are cleared, because they belong to a page that may have closed
    // while the dialog was open.
    if (!ticket)
        co_return;
    m_dialog = nullptr;
    m_draft.reset();
    // A name of spaces alone, such as "  ", trims to nothing and ends like a dialog without
    // entries: no write is made.
    if (!entries || entries->customerName.trimmed().isEmpty())
        co_return;

    OfflineMutation mutation = bookingCreateMutation(services, *entries, draft->start);
    // The add button waits, showing it, until the write has ended.
    const BusyButton busy(m_add);
    co_await writeAppointment(std::move(mutation), ticket);
}

// Puts an appointment's write on the road and reloads once it went through or
// was kept. A refusal passes on to the action's top, which shows the server's
// detail; the write is the road's: it ends (sent or kept) even if the page
// closes.
QCoro::Task<void> ServiceBookingsScreen::writeAppointment(OfflineMutation mutation, ScreenGuard::Ticket ticket)
{
    QCoro::Task<WriteOutcome> writing = appState().writes().run(confirmedWriteOf(std::move(mutation)), watchedBy(ticket));
    const WriteOutcome saved = co_await std::move(writing);
    // Raised before the ticket is tested, so a refusal still reaches the caller when the page has
    // closed.
    saved.rethrowRefusal();
    // The ticket has to be tested first, since showHeldNotice is given the page. When it returns
    // true the list is not reloaded here.
    if (!ticket || showHeldNotice(this, saved))
        co_return;
    reload();
}

// The appointment dialog: the service, the customer, the staff, and the
// date and time row that opens the pickers.
AppForm *ServiceBookingsScreen::makeBookingForm(const QList<QJsonObject> &services, const std::shared_ptr<Draft> &draft)
{
    AppState &state = appState();
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("new_appointment_walk_in")), QStringLiteral("event"), this,
                             kivo::tr(state, QStringLiteral("save_appointment")));
    form->setObjectName(QStringLiteral("bookingForm"));
    std::vector<FormChoice> choices;
    for (const QJsonObject &service : services)
        choices.push_back({rowIdText(service), jsonText(service, QStringLiteral("name")), QString()});
    // The first service is preselected, the same one bookingCreateMutation falls back to.
    form->addPicker(QStringLiteral("bookingServiceField"), kivo::tr(state, QStringLiteral("service")), choices,
                    rowIdText(services.first()));
    form->addText(QStringLiteral("bookingCustomerField"), kivo::tr(state, QStringLiteral("customer_name")));
    form->addText(QStringLiteral("bookingPhoneField"), kivo::tr(state, QStringLiteral("phone")));
    form->addText(QStringLiteral("bookingStaffField"), kivo::tr(state, QStringLiteral("staff_specialist")));

    AppRecordTile::Fields when;
    when.leading = new IconLabel(QStringLiteral("event"), 22, theme::seed);
    when.title = kivo::tr(state, QStringLiteral("date_and_time"));
    when.subtitle = bookingStartRowText(draft->start, screenLanguage(this));
    when.dense = true;
    auto *row = new AppRecordTile(when);
    row->setObjectName(QStringLiteral("bookingDateTimeRow"));
    // The tap handler holds its own share of the draft, so the draft lasts as long as the handler
    // does.
    row->card()->setOnTap([this, form, row, draft] { runAction(this, pickStart(form, row, draft)); });
    form->addRow(row);
    return form;
}

// Asks for a date and then a time, and changes the draft only when both are given. From Monday
// 10:00, picking Wednesday and then cancelling the time leaves Monday 10:00; picking 14:30 as well
// gives Wednesday 14:30.
QCoro::Task<void> ServiceBookingsScreen::pickStart(AppForm *form, AppRecordTile *row, std::shared_ptr<Draft> draft)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // The form can close while the page stays open, so it needs a ticket of its own; the row sits
    // in the form and is used only while that ticket holds.
    const ScreenGuard::Ticket formOpen = form->ticket();
    // A second tap while a picker is open does nothing. Every way out after the flag is set must
    // clear it, or the row would stop answering for the rest of this dialog.
    if (draft->picking)
        co_return;
    draft->picking = true;
    AppState &state = appState();
    DialogService &dialogs = DialogService::of(form);

    DatePickRequest dateRequest;
    dateRequest.title = kivo::tr(state, QStringLiteral("date_and_time"));
    // The pickers work with local wall-clock values, so the start is converted before its date,
    // and later its time, is taken.
    dateRequest.initial = draft->start.toLocalTime().date();
    dateRequest.firstDate = bookingFirstDate(draft->openedAt);
    dateRequest.lastDate = bookingLastDate(draft->openedAt);
    const std::optional<QDate> date = co_await dialogs.pickDate(form, dateRequest);
    if (!date || !ticket || !formOpen) {
        draft->picking = false;
        co_return;
    }

    TimePickRequest timeRequest;
    timeRequest.title = kivo::tr(state, QStringLiteral("date_and_time"));
    const QTime at = draft->start.toLocalTime().time();
    // Seconds are dropped: 09:05:37 is offered as 09:05.
    timeRequest.initial = QTime(at.hour(), at.minute());
    const std::optional<QTime> time = co_await dialogs.pickTime(form, timeRequest);
    draft->picking = false;
    if (!time || !ticket || !formOpen)
        co_return;
    draft->start = bookingStartFromPick(*date, *time);
    // Without a subtitle label only the display is skipped; the draft already holds the new start.
    if (ElidedLabel *line = row->subtitleLabel())
        line->setText(bookingStartRowText(draft->start, screenLanguage(this)));
}

QCoro::Task<void> openServiceBookings(AppState &state, QWidget *context)
{
    auto *page = new ServiceBookingsScreen(state);
    co_await pushShellSubScreen(context, page, kivo::tr(state, QStringLiteral("appointments")));
}

} // namespace kivo
