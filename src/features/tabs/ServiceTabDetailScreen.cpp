/*
 * Draws the page of one table and carries out the actions staff take on it. load() gets the tab
 * from readServiceTab() and passes it to showTab(), which keeps it in m_tab and refills the
 * heading, chips, lines and action bar, so a redraw needs no new read. Cancelling a line, changing
 * a quantity and closing the table check m_tab for a reason to refuse, then ask the user, then
 * send through takenByServer(). A taken change leads to a reload, or to the page closing.
 * Coroutines that touch the page after a wait take a ticket first and stop once it no longer
 * holds.
 */
#include "features/tabs/ServiceTabDetailScreen.h"
#include "core/ShownError.h"
#include "core/StoredText.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/ShellNavigation.h"
#include "features/tabs/ServiceTabRules.h"
#include "features/tabs/ServiceTabServices.h"
#include "features/tabs/ServiceTabViewQrScreen.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineServiceTabs.h"
#include "ui/DialogService.h"
#include "ui/FormFields.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivo {

namespace {

// Milliseconds, so four seconds; say() and the refusal in takenByServer() share it.
constexpr qint64 kDetailMessageMs = 4000;

// The icon's colour is read from the colour scheme at the moment of the call and fixed into the
// icon made here.
QToolButton *iconButton(const QString &icon, const QString &tooltip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(materialIcon(icon, colorScheme().resolvedOnSurfaceVariant(), 22));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A rounded chip with a text on a fill.
QWidget *fillChip(const QString &text, const QColor &fill, const QString &name, QWidget *parent)
{
    auto *chip = new Surface(parent);
    // The fill and the text get separate names: for "tabStatusChip" the label carries that name
    // and the surface around it is "tabStatusChipPill".
    chip->setObjectName(name + QStringLiteral("Pill"));
    chip->setFill(fill);
    chip->setRadius(12);
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(10, 4, 10, 4);
    QLabel *label = roleLabel(text, TextRole::Caption, chip);
    label->setObjectName(name);
    layout->addWidget(label);
    // Maximum keeps the chip from growing wider than its text needs, so spare width in the row
    // goes to the stretch at its end.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

// Empties a layout, nested layouts included, so that it can be filled again. takeAt(0) removes the
// item and hands it over, so the next item moves to the front and the loop ends at null.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The widget goes when control is back in the event loop, so a button whose click is still
        // being handled is not destroyed under its own handler.
        if (QWidget *w = item->widget())
            w->deleteLater();
        if (QLayout *child = item->layout())
            clearLayout(child);
        // Deleting an item leaves its widget alive, which is why the widget is dealt with
        // separately above. For a nested layout the item is the layout itself, so it has to be
        // emptied before this.
        delete item;
    }
}

// The tab from the server, merged with what the device keeps and stored (the
// read runs to its end, storing included, even when the page has closed), or
// the device's copy when the server cannot be reached.
struct ReadTab {
    QJsonObject tab;
    bool fromDevice = false;
    // Set when there is no tab to show. It travels as a value so that load() can look at its
    // ticket before it throws.
    std::exception_ptr failure;
};

// Belongs to no page and holds no pointer to one; the id is taken by value so that it lives in the
// coroutine across the wait. Errors end up in the result's failure field instead of leaving the
// coroutine.
QCoro::Task<ReadTab> readServiceTab(AppState &state, QString id)
{
    ReadTab read;
    try {
        const QString path = serviceTabPath(id);
        const ApiResponse answer = co_await state.api().get(path);
        // An answer that is not a JSON object counts as a failure. This exception is no ApiError,
        // so it lands in the last handler and the device's copy is not tried.
        if (!answer.data.isObject())
            throw std::runtime_error("Table response was empty. Pull to refresh.");
        read.tab = mergeRemoteServiceTabWithLocal(state, answer.data.toObject());
    } catch (const ApiError &error) {
        const std::optional<QJsonObject> local = loadLocalServiceTab(state, id);
        const bool notFound = error.status == 404;
        // A kept copy stands in for just two failures: no connection, and a 404. With a copy, a
        // 404 shows the copy; without one it becomes the "not found" text below. A 500 is passed
        // on as a failure even when a copy exists, because the server was reached and did not deny
        // knowing the table.
        if (local && (isConnectionFailure(error) || notFound)) {
            read.tab = *local;
            read.fromDevice = true;
        } else if (notFound) {
            read.failure = std::make_exception_ptr(ShownError(QStringLiteral("table_not_found_on_the_server")));
        } else {
            // Keeps the original exception, so that load() can take the detail text from it.
            read.failure = std::current_exception();
        }
    } catch (...) {
        read.failure = std::current_exception();
    }
    co_return read;
}

} // namespace

// Puts the page together once, without a tab: the QR button in the toolbar, heading and lines in a
// scroll area, and the action bar below it, outside the scroll, so that it stays in view however
// long the order is.
ServiceTabDetailScreen::ServiceTabDetailScreen(AppState &state, QString tabId, bool counterMode, bool counterTables,
                                               QWidget *parent)
    : ShellPage(state, parent), m_tabId(std::move(tabId)), m_counterMode(counterMode), m_counterTables(counterTables)
{
    setObjectName(QStringLiteral("ServiceTabDetailScreen"));

    QToolButton *qr = iconButton(QStringLiteral("qr_code_2"), kivo::tr(state, QStringLiteral("customer_order_qr")),
                                 QStringLiteral("tabTitleQrButton"), this);
    addToolbarWidget(qr);
    connect(qr, &QToolButton::clicked, this, [this] {
        // Only a loaded tab has a QR; nothing happens while it loads or after a failure.
        if (m_hasTab && !isLoading())
            runAction(this, showOrderQr());
    });

    auto *scroll = new QScrollArea(contentArea());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget() below gives it to the scroll area, which then owns
    // it and everything built inside it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    buildHeading(column, body);
    buildLines(column, body);
    // Takes the spare height, so a short order stays at the top instead of being spread over the
    // page.
    column->addStretch(1);
    scroll->setWidget(body);
    contentLayout()->addWidget(scroll, 1);

    buildActionBar();

    // Amounts are formatted when the tab is drawn, so a new currency needs a redraw, but no read.
    // Without the m_hasTab test a change during the first load would draw an empty tab and bring
    // up the action bar.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        if (m_hasTab)
            showTab(m_tab);
    });
}

// The tab's name, waiter and chips; outside counter mode, the button that
// shows the order's QR to the customer.
void ServiceTabDetailScreen::buildHeading(QVBoxLayout *column, QWidget *body)
{
    AppState &state = appState();
    m_label = roleLabel(QString(), TextRole::Title, body);
    m_label->setObjectName(QStringLiteral("tabLabel"));
    applyTextRole(m_label, TextRole::Title);
    m_label->setWordWrap(true);
    column->addWidget(m_label);
    m_waiter = roleLabel(QString(), TextRole::Body, body);
    m_waiter->setObjectName(QStringLiteral("tabWaiter"));
    column->addWidget(m_waiter);

    m_chips = new QWidget(body);
    m_chips->setObjectName(QStringLiteral("tabChips"));
    auto *chipColumn = new QVBoxLayout(m_chips);
    chipColumn->setContentsMargins(0, 0, 0, 0);
    // showTab() empties and refills this row, while m_chips stays in place as the parent of the
    // chips.
    m_chipRow = new QHBoxLayout;
    m_chipRow->setSpacing(6);
    chipColumn->addLayout(m_chipRow);
    column->addWidget(m_chips);

    // In counter mode the button is not made and m_customerQr stays null, so code that uses the
    // member has to test it.
    if (!m_counterMode) {
        QPushButton *customerQr = makeOutlinedButton(
            kivo::tr(state, QStringLiteral("show_qr_for_customer_to_view_order")), body, QStringLiteral("qr_code_2"));
        customerQr->setObjectName(QStringLiteral("tabCustomerQrButton"));
        connect(customerQr, &QPushButton::clicked, this, [this] { runAction(this, showOrderQr()); });
        m_customerQr = customerQr;
        column->addWidget(customerQr, 0, Qt::AlignLeft);
    }
}

// The lines' heading, the note for no lines, and the lines.
void ServiceTabDetailScreen::buildLines(QVBoxLayout *column, QWidget *body)
{
    AppState &state = appState();
    QLabel *heading = roleLabel(kivo::tr(state, QStringLiteral("order_lines")), TextRole::Subtitle, body);
    heading->setObjectName(QStringLiteral("tabLinesHeading"));
    column->addWidget(heading);
    // The note names the button to press, and its words are joined just as rebuildActionBar()
    // joins them for the add button. Change both together, or the note names a button that is not
    // on the page.
    m_noLines = roleLabel(kivo::tr(state, QStringLiteral("tab_no_items_yet"),
                                   {{QStringLiteral("button"), kivo::tr(state, QStringLiteral("add")) + QStringLiteral(" ")
                                                                   + kivo::tr(state, QStringLiteral("items"))}}),
                          TextRole::Body, body);
    m_noLines->setObjectName(QStringLiteral("tabNoLines"));
    // Hidden until rebuildLines() knows there are no lines, so a page that is still loading does
    // not claim an empty order.
    m_noLines->hide();
    column->addWidget(m_noLines);
    // A line: its name over its money and state; where it may change, a
    // click edits its quantity and its button cancels it.
    m_lineModel = new RecordListModel([this](const QJsonObject &line) {
        RecordTile tile;
        tile.badge = false;
        tile.title = lineTitle(line);
        const QString money = formatMoney(appState().currencyProvider.code(), tabDecimal(line.value(QStringLiteral("line_total"))));
        // The tile depends on m_tab as well as on its line, so m_tab has to hold the new tab
        // before the model gets new rows.
        tile.subtitle = lineSubtitle(line, m_tab, m_counterMode, money, appState().languageProvider().state());
        if (lineOffersChanges(line, m_tab, m_counterMode)) {
            tile.trailingIcon = QStringLiteral("edit");
            tile.trailingColor = theme::accentText;
            tile.button.iconName = QStringLiteral("cancel");
            tile.button.look = TileButton::Look::Tonal;
        }
        return tile;
    }, this);
    m_lines = makeRecordTileView(m_lineModel, QStringLiteral("tabLines"), body);
    m_lines->setToolTip(kivo::tr(state, QStringLiteral("edit_quantity")));
    // The list reports clicks on tiles without the edit icon too, so the test that decided on the
    // icon is made again here.
    connect(m_lines, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QJsonObject line = m_lineModel->rowAt(index.row());
        if (lineOffersChanges(line, m_tab, m_counterMode))
            runAction(this, editLineQuantity(line));
    });
    // No test is needed here: cancelLine() makes its own decision and takes its own copy of the
    // line, which stays valid when a reload replaces the rows while the question is open.
    connect(m_lines, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, cancelLine(m_lineModel->rowAt(index.row())));
    });
    column->addWidget(m_lines);
}

void ServiceTabDetailScreen::buildActionBar()
{
    // The action bar shows once a tab has loaded: on nothing, its buttons
    // would act on an empty tab (closing would skip the waiting check).
    m_actionBar = new Surface(contentArea());
    m_actionBar->setObjectName(QStringLiteral("tabActionBar"));
    // The member is a plain QWidget pointer, so the calls that belong to Surface need the cast; it
    // is valid because the object was created as a Surface just above.
    static_cast<Surface *>(m_actionBar)->setFill(colorScheme().surface);
    static_cast<Surface *>(m_actionBar)->setBorder(theme::cardBorder);
    m_actionLayout = new QHBoxLayout(m_actionBar);
    m_actionLayout->setContentsMargins(12, 8, 12, 8);
    m_actionLayout->setSpacing(8);
    m_actionBar->setVisible(false);
    contentLayout()->addWidget(m_actionBar);
}

void ServiceTabDetailScreen::say(const QString &text) { showSnackBar(this, kivo::tr(appState(), text), kDetailMessageMs); }

// Every failure leaves here as a ShownText of two parts, the general "could not open" text and the
// detail under it. A failed reload throws before showTab(), so m_tab keeps the tab loaded earlier.
QCoro::Task<void> ServiceTabDetailScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const QString id = m_tabId.trimmed();
    // A blank id, spaces included, ends here, before a request path is built from it.
    if (id.isEmpty())
        throw ShownText(kivo::tr(state, QStringLiteral("could_not_open_this_table")) + QLatin1Char('\n')
                        + kivo::tr(state, QStringLiteral("missing_table_id_go_back_and_reopen_the_table")));

    QCoro::Task<ReadTab> reading = readServiceTab(state, id);
    const ReadTab read = co_await std::move(reading);
    const QJsonObject &tab = read.tab;
    const bool fromDevice = read.fromDevice;
    const std::exception_ptr failure = read.failure;
    // This comes before both the throw and the redraw: a result that arrives after the ticket has
    // lapsed is dropped silently, whether it is a tab or an error.
    if (!ticket)
        co_return;
    if (failure)
        throw ShownText((kivo::tr(state, QStringLiteral("could_not_open_this_table")) + QStringLiteral("\n") + apiFailureDetail(failure)));
    // Only the mark differs for the device's copy; the drawing below is the same for both sources.
    if (fromDevice)
        markKeptCopy();
    showTab(tab);
}

// The tab given replaces m_tab whole and is not merged into it, so it has to be complete: a field
// left out is gone from the page.
void ServiceTabDetailScreen::showUpdatedTab(const QJsonObject &tab) { showTab(tab); }

// Makes the given tab the page's state and redraws everything that depends on it. m_hasTab is set
// here and is what lets the toolbar's QR button, closing and the currency redraw act.
void ServiceTabDetailScreen::showTab(const QJsonObject &tab)
{
    AppState &state = appState();
    // Stored first because rebuildLines() and rebuildActionBar() read the member, not the
    // argument. The currency redraw passes m_tab itself, which this assignment leaves as it is.
    m_tab = tab;
    m_hasTab = true;
    const QString currency = state.currencyProvider.code();
    const QString language = state.languageProvider().state();
    // Puts one amount of the tab into a translated text: "tab_paid_amount" with "amount_paid"
    // formats that field in the current currency and fills the text's "amount" placeholder.
    const auto moneyChip = [&](const char *key, const char *field) {
        return kivo::tr(language, QLatin1String(key),
                        {{QStringLiteral("amount"), formatMoney(currency, tabDecimal(tab.value(QLatin1String(field))))}});
    };

    m_label->setText(valueText(tab.value(QStringLiteral("label"))));
    const QString waiter = shownStoredText(state.languageProvider().state(), valueText(tab.value(QStringLiteral("attendant_name"))));
    // A tab without a waiter's name shows a dash in its place, so the text does not end in
    // nothing.
    m_waiter->setText(kivo::tr(state, QStringLiteral("waiter_named"), {{QStringLiteral("name"), waiter.isEmpty() ? QStringLiteral("—") : waiter}}));

    // The chips are made anew on each redraw because the locked and intent chips come and go with
    // the tab. Their order is status, locked, intent, total, paid, balance.
    clearLayout(m_chipRow);
    const QString status = tabPaymentStatus(tab);
    const QColor statusColor = paymentStatusColor(status);
    // The fill is the status colour at 15 percent opacity, which leaves the text on it readable.
    m_chipRow->addWidget(fillChip(paymentStatusText(status, language), withOpacity(statusColor, 0.15), QStringLiteral("tabStatusChip"), m_chips));
    if (isTabLocked(tab))
        m_chipRow->addWidget(fillChip(kivo::tr(state, QStringLiteral("locked")), theme::tabLockedChip, QStringLiteral("tabLockedChip"), m_chips));
    const QString intent = paymentIntentText(valueText(tab.value(QStringLiteral("payment_intent"))), language);
    // With no text for the payment intent there is no chip, rather than an empty one.
    if (!intent.isEmpty())
        m_chipRow->addWidget(fillChip(intent, theme::neutralSurface, QStringLiteral("tabIntentChip"), m_chips));
    m_chipRow->addWidget(fillChip(moneyChip("tab_total_amount", "total_amount"),
                                  theme::neutralSurface, QStringLiteral("tabTotalChip"), m_chips));
    m_chipRow->addWidget(fillChip(moneyChip("tab_paid_amount", "amount_paid"),
                                  theme::neutralSurface, QStringLiteral("tabPaidChip"), m_chips));
    m_chipRow->addWidget(fillChip(moneyChip("order_balance", "balance"),
                                  theme::neutralSurface, QStringLiteral("tabBalanceChip"), m_chips));
    // clearLayout() took the old stretch away with the chips, so it is added again; it keeps them
    // together at the left.
    m_chipRow->addStretch(1);

    rebuildLines();
    rebuildActionBar();
}

// Refills the list from m_tab. A missing "lines" field, or one that is not an array, reads as no
// lines and brings up the note.
void ServiceTabDetailScreen::rebuildLines()
{
    QList<QJsonObject> lines;
    // An entry that is not an object becomes an empty object and still takes a row, so row numbers
    // match positions in the array.
    for (const QJsonValue &value : m_tab.value(QStringLiteral("lines")).toArray())
        lines.append(value.toObject());
    m_lineModel->setRows(lines);
    // An order holds a handful of lines: the list is as tall as they are, in the page's scroll.
    m_lines->fitRows(int(lines.size()));
    // The two conditions are opposites, so either the list or the note is meant to show, not both.
    m_lines->setVisible(!lines.isEmpty());
    m_noLines->setVisible(lines.isEmpty());
}

// Makes the bar anew from what tabActionBar() allows for this tab and mode. The add button, the
// payment button and the locked text have stretch 1 and share the width; the close button keeps
// its own size.
void ServiceTabDetailScreen::rebuildActionBar()
{
    AppState &state = appState();
    clearLayout(m_actionLayout);
    const TabActionBar bar = tabActionBar(m_tab, m_counterMode);
    if (bar.addItems) {
        QPushButton *add = makeOutlinedButton(kivo::tr(state, QStringLiteral("add")) + QStringLiteral(" ")
                                                  + kivo::tr(state, QStringLiteral("items")),
                                              m_actionBar, QStringLiteral("add"));
        add->setObjectName(QStringLiteral("tabAddItemsButton"));
        connect(add, &QPushButton::clicked, this, [this] { runAction(this, addDrinks()); });
        m_actionLayout->addWidget(add, 1);
    }
    if (!bar.paymentLabel.isEmpty()) {
        QPushButton *pay = makeFilledButton(kivo::tr(state, bar.paymentLabel), m_actionBar, QStringLiteral("payments"));
        pay->setObjectName(QStringLiteral("tabPaymentButton"));
        // A redraw while a payment is on its way, after a currency change for example, creates a
        // new button. It has to start out disabled with the saving text, or the same payment could
        // be pressed a second time.
        if (m_paying) {
            setButtonText(pay, kivo::tr(state, QStringLiteral("saving")));
            pay->setEnabled(false);
        }
        connect(pay, &QPushButton::clicked, this, [this] { runAction(this, collectPayment()); });
        m_actionLayout->addWidget(pay, 1);
    }
    if (!bar.lockedText.isEmpty()) {
        QLabel *locked = roleLabel(kivo::tr(state, bar.lockedText), TextRole::Subtitle, m_actionBar);
        locked->setObjectName(QStringLiteral("tabLockedText"));
        applyTextRole(locked, TextRole::Heading);
        locked->setAlignment(Qt::AlignCenter);
        m_actionLayout->addWidget(locked, 1);
    }
    if (bar.closeTable) {
        QToolButton *close = iconButton(QStringLiteral("door_front"), kivo::tr(state, QStringLiteral("close_table")),
                                        QStringLiteral("tabCloseButton"), m_actionBar);
        connect(close, &QToolButton::clicked, this, [this] { runAction(this, closeTab()); });
        m_actionLayout->addWidget(close);
    }
    // Reached through showTab() alone, so the bar appears with the first tab and stays from then
    // on.
    m_actionBar->setVisible(true);
}

// Returns true when the action must stop, and has then told the user why. A tab that is only on
// the device refuses whatever the line is. For a tab the server knows, a line that is only on the
// device refuses, and an empty line object means that the question is about the tab alone.
bool ServiceTabDetailScreen::refuseDeviceOnly(const QJsonObject &line)
{
    const bool tabOnDevice = serviceTabOnlyOnDevice(appState(), valueText(m_tab.value(QStringLiteral("id"))).trimmed());
    if (!tabOnDevice && (line.isEmpty() || !lineOnlyOnDevice(line)))
        return false;
    say(QStringLiteral("table_still_waiting_to_sync"));
    return true;
}

// A Refused verdict shows its text and stops; any verdict other than Refused and Allowed stops
// without a word. The device check runs for Allowed only, because it shows a message of its own
// and the user should get one message, not two.
bool ServiceTabDetailScreen::lineActionAllowed(const LineDecision &decision, const QJsonObject &line)
{
    if (decision.verdict == LineVerdict::Refused)
        say(decision.text);
    return decision.verdict == LineVerdict::Allowed && !refuseDeviceOnly(line);
}

// Checks for a refusal, opens the add-items page over this one and waits until it is done.
QCoro::Task<void> ServiceTabDetailScreen::addDrinks()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (const std::optional<QString> refusal = addItemsRefusal(m_tab, m_counterMode, state.languageProvider().state())) {
        say(*refusal);
        co_return;
    }
    const QString id = valueText(m_tab.value(QStringLiteral("id"))).trimmed();
    ShellPageSpec spec;
    spec.page = kServiceTabAddItemsPage;
    spec.argument = id;
    spec.flag = m_counterTables; // the items are already given at the counter's own tables
    const QString title = kivo::tr(state, QStringLiteral("add")) + QStringLiteral(" ") + kivo::tr(state, QStringLiteral("items"));
    QWidget *page = PageRegistry::standard().buildPage(state, spec, title);
    co_await pushShellSubScreen(this, page, title);
    // The add-items page hands nothing back, so the tab is read again even if the user left it
    // without adding anything.
    if (ticket)
        reload();
}

// The checks run from the cheapest to the question: mode and loaded tab, waiting items, then
// whether the server knows the table. The user is asked only when nothing stands in the way.
QCoro::Task<void> ServiceTabDetailScreen::closeTab()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (m_counterMode || !m_hasTab)
        co_return;
    // A count of 2 waiting items, say, ends here with the message; the table can be closed once
    // the count is 0.
    if (tabCount(m_tab.value(QStringLiteral("waiting_count"))) != 0) {
        say(kivo::tr(state, QStringLiteral("give_or_cancel_waiting_items_first")));
        co_return;
    }
    // The empty object limits the check to the table itself, as no line is involved.
    if (refuseDeviceOnly(QJsonObject()))
        co_return;
    ConfirmRequest request;
    request.title = kivo::tr(state, QStringLiteral("close_this_table"));
    request.message = kivo::tr(state, QStringLiteral("closed_tables_leave_your_active_list_order_history_stays_saved"));
    request.confirmLabel = kivo::tr(state, QStringLiteral("close"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("keep_open"));
    const bool confirmed = co_await DialogService::of(this).confirm(this, request);
    // The page may have gone while the question was open, so the ticket counts as much as the
    // answer.
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write;
    write.path = serviceTabClosePath(valueText(m_tab.value(QStringLiteral("id"))).trimmed());
    // Closing needs the server: nothing is kept.
    QCoro::Task<bool> sending = takenByServer(std::move(write));
    const bool taken = co_await std::move(sending);
    if (!taken)
        co_return;
    // No ticket test is needed at this point, because takenByServer() returns true only while the
    // page is open. A page that is not on a stack is left as it is.
    if (PageStack *stack = PageStack::of(this))
        stack->closePage(this);
}

// Has four ends: page gone, refused, held, taken. Only the last gives true. If the page has gone,
// the result is false even when the server took the change, so a caller may use the page after
// true and must simply return after false.
QCoro::Task<bool> ServiceTabDetailScreen::takenByServer(ConfirmedWrite write)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    QCoro::Task<WriteOutcome> writing = appState().writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return false;
    if (outcome.refused()) {
        showSnackBar(this, writeRefusedText(this, outcome), kDetailMessageMs);
        co_return false;
    }
    // A held answer makes showHeldNotice() return true after telling the user, which turns into
    // false here: a held change is not yet a taken one.
    co_return !showHeldNotice(this, outcome);
}

// The line is taken by value, so the one the user was asked about is the one cancelled, even if
// the rows are replaced during the wait.
QCoro::Task<void> ServiceTabDetailScreen::cancelLine(QJsonObject line)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!lineActionAllowed(lineCancelDecision(line, m_tab, m_counterMode, state.languageProvider().state()), line))
        co_return;
    ConfirmRequest request;
    request.title = kivo::tr(state, m_counterMode ? QStringLiteral("cancel_approved_drink_question") : QStringLiteral("cancel_this_drink_question"));
    request.message = lineTitle(line);
    request.confirmLabel = kivo::tr(state, QStringLiteral("cancel_drink"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("keep"));
    request.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, request);
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write;
    write.path = serviceTabLineCancelPath(valueText(line.value(QStringLiteral("id"))));
    QCoro::Task<bool> sending = takenByServer(std::move(write));
    const bool taken = co_await std::move(sending);
    if (!taken)
        co_return;
    // The cancel answer is not used for display; reading the tab again brings the line's state and
    // the amounts up to date together.
    reload();
}

// Works like cancelLine(), with a form for the number in place of a yes or no question.
QCoro::Task<void> ServiceTabDetailScreen::editLineQuantity(QJsonObject line)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (!lineActionAllowed(lineEditDecision(line, m_tab, m_counterMode, state.languageProvider().state()), line))
        co_return;
    // An empty or zero quantity keeps the form open with the refusal under
    // the field; only digits and one decimal point can be typed.
    QuantityAsk ask;
    ask.title = kivo::tr(state, QStringLiteral("edit_quantity"));
    ask.iconName = QStringLiteral("edit");
    ask.formName = QStringLiteral("editQuantityDialog");
    ask.message = valueText(line.value(QStringLiteral("product_name"))) + QStringLiteral("\n")
        + kivo::tr(state, m_counterMode ? QStringLiteral("given_drink_quantity_updates_stock")
                                        : QStringLiteral("drink_not_yet_approved_can_change"));
    ask.label = kivo::tr(state, QStringLiteral("quantity"));
    ask.initial = quantityFieldText(line.value(QStringLiteral("quantity")));
    ask.fieldName = QStringLiteral("lineQuantityField");
    ask.confirmLabel = kivo::tr(state, QStringLiteral("save"));
    ask.refusal = kivo::tr(state, QStringLiteral("enter_a_quantity_greater_than_zero"));
    QCoro::Task<std::optional<double>> asking = askQuantity(this, std::move(ask));
    const std::optional<double> quantity = co_await std::move(asking);
    // No value means that the form was left without saving, and the line stays unchanged.
    if (!ticket || !quantity)
        co_return;
    ConfirmedWrite write;
    write.method = QStringLiteral("PATCH");
    write.path = serviceTabLinePath(valueText(line.value(QStringLiteral("id"))));
    // Sends the quantity as entered, not the difference: going from 2 to 3 sends 3.
    write.body = ApiBody(QJsonObject{{QStringLiteral("quantity"), *quantity}});
    QCoro::Task<bool> sending = takenByServer(std::move(write));
    const bool taken = co_await std::move(sending);
    if (!taken)
        co_return;
    reload();
}

// The id is the one the page was opened with, while the label comes from the tab last shown.
QCoro::Task<void> ServiceTabDetailScreen::showOrderQr()
{
    co_await showServiceTabViewQr(appState(), this, m_tabId, valueText(m_tab.value(QStringLiteral("label"))));
}

// The page's title is a fixed text, as the table's own name is known only after the load and is
// shown in the heading.
QCoro::Task<void> showServiceTabDetail(AppState &state, QWidget *context, QString tabId, bool counterMode, bool counterTables)
{
    auto *page = new ServiceTabDetailScreen(state, std::move(tabId), counterMode, counterTables);
    const QString title = kivo::tr(state, QStringLiteral("table_customer_order"));
    co_await pushShellSubScreen(context, page, title);
}

} // namespace kivo
