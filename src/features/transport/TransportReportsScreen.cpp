/*
 * Lays out a transport business's report once and refills it on each load. The constructor creates
 * the period chooser, two empty figure labels, a slot for the comparison card and the trip list;
 * load() then fetches the trips, has TransportRules work out the windows and sums, and writes the
 * results into those widgets. A change of period or of currency runs the load again, because
 * amounts are turned into text with the currency code current at that moment. The load takes its
 * ticket before it waits and checks it before it touches a widget.
 */
#include "features/transport/TransportReportsScreen.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/ShownError.h"
#include "core/TextLookup.h"
#include "features/transport/TransportRules.h"
#include "net/HttpClient.h"
#include "sync/OfflineValueRead.h"
#include "ui/DialogService.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/ReportComparisonCard.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <vector>

namespace kivo {

namespace {

// One of the two headline cards: a label over a bold value.
QLabel *addFigureCard(QHBoxLayout *row, const QString &name, const QString &label, QWidget *parent)
{
    auto *box = new Surface(parent);
    box->setRadius(theme::cardRadius);
    box->setFill(colorScheme().surface);
    box->setBorder(theme::cardBorder);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(roleLabel(label, TextRole::Subtitle, box));
    // The value starts empty and is handed back to the caller, which keeps the pointer so that
    // load() can fill it in later.
    QLabel *value = roleLabel(QString(), TextRole::Money, box);
    value->setObjectName(name);
    column->addWidget(value);
    // Both cards are added with the same stretch of 1, so they share the width of the row equally.
    row->addWidget(box, 1);
    return value;
}

// A missing change becomes JSON null rather than 0, so "nothing to compare" stays distinct from
// "no change".
QJsonValue changeValue(const std::optional<double> &change) { return change ? QJsonValue(*change) : QJsonValue(); }

} // namespace

TransportReportsScreen::TransportReportsScreen(AppState &state, QWidget *parent)
    : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("TransportReportsScreen"));

    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    // The title and the period bar stay above the figures in every state.
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(12, 8, 12, 0);
    topLayout->setSpacing(10);
    topLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("transport_performance")), TextRole::Title, top));

    PeriodChooser::Fields period;
    period.barName = QStringLiteral("transportPeriodBar");
    period.periodKey = QStringLiteral("month");
    period.customDays = 30;
    period.offeredDays = [](const QDate &today) { return DateRange{today.addDays(-3650), today}; };
    m_period = new PeriodChooser(state, this, period);
    // The chooser only signals the change; load() reads the chosen key and custom days back from
    // it through periodKey(), customStart() and customEnd().
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    topLayout->addWidget(m_period->bar());
    setHeader(top);

    auto *figures = new QHBoxLayout();
    figures->setSpacing(10);
    m_revenue = addFigureCard(figures, QStringLiteral("transportReportRevenue"), kivo::tr(state, QStringLiteral("revenue")),
                              contentArea());
    m_booked = addFigureCard(figures, QStringLiteral("transportReportBooked"),
                             kivo::tr(state, QStringLiteral("booked_units")), contentArea());
    layout->addLayout(figures);

    // This layout holds the place between the figures and the trips, since load() deletes and
    // recreates the card and a plain append to the page would put it below the list.
    m_comparisonSlot = new QVBoxLayout();
    m_comparisonSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_comparisonSlot);

    AppState *app = &state;
    // The model runs this builder after the constructor has returned, so it holds a pointer to the
    // application state, which must outlive the page. The currency code is read whenever a tile is
    // built, not once here.
    m_trips = new RecordListModel(
        [app](const QJsonObject &trip) {
            RecordTile tile;
            tile.iconName = QStringLiteral("route");
            tile.title = transportRouteTitle(trip);
            tile.subtitle = kivo::tr(*app, QStringLiteral("transport_booked_available"),
                                     {{QStringLiteral("booked"), figureText(trip.value(QStringLiteral("booked")))},
                                      {QStringLiteral("available"), figureText(trip.value(QStringLiteral("available")))}});
            tile.trailing = formatMoney(app->currencyProvider.code(), trip.value(QStringLiteral("revenue")));
            return tile;
        },
        this);
    m_tripView = makeRecordTileView(m_trips, QStringLiteral("transportReportTrips"), contentArea());
    // The list takes the remaining height, as it is the one part of the page added with a stretch.
    layout->addWidget(m_tripView, 1);

    connect(&state.currencyProvider, &CurrencyController::changed, this, &ShellPage::reload);
}

const QString &TransportReportsScreen::periodKey() const
{
    return m_period->key();
}

QDateTime TransportReportsScreen::customStart() const
{
    return m_period->period().customStartTime();
}

QDateTime TransportReportsScreen::customEnd() const
{
    return m_period->period().customEndTime();
}

QCoro::Task<void> TransportReportsScreen::load()
{
    // Taken before the wait, because other events run while the request is pending; once the
    // ticket no longer holds, the load ends without using any member.
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // Without a connection, or without an answer in a moment, the copy the
    // device kept of this request; without a copy the page says the server
    // is not answering (with Retry).
    const QString path = kTransportTripsPath;
    const QueryParams noQuery;
    const OfflineValue read = co_await loadOfflineValueTold(state, path, noQuery);
    if (!ticket)
        co_return;
    // Thrown before any widget is changed, so a failed load does not leave new figures beside an
    // old card or list.
    if (!read.value)
        throw ShownError(QStringLiteral("server_not_answering_try_again"));
    if (read.fromDevice)
        markKeptCopy();
    // The period is read after the wait, so the windows follow the chooser and the clock as they
    // stand when the answer is there, not when the request was sent.
    const TransportReportWindows windows = transportReportWindows(state.clock(), periodKey(), customStart(), customEnd());
    const TransportReport report = buildTransportReport(transportReportRows(*read.value), windows);
    const QString currency = state.currencyProvider.code();

    m_revenue->setText(formatMoney(currency, report.revenue));
    m_booked->setText(QString::number(report.booked));

    std::vector<ReportComparisonMetric> metrics;
    metrics.push_back({kivo::tr(state, QStringLiteral("revenue")), report.revenue, report.previousRevenue,
                       changeValue(report.revenueChange), true});
    // The counts are cast explicitly because an integer that is not a constant may not narrow to a
    // double inside braces.
    metrics.push_back({kivo::tr(state, QStringLiteral("booked_units")), static_cast<double>(report.booked),
                       static_cast<double>(report.previousBooked), changeValue(report.bookedChange), false});
    // Deleting the old card also takes it out of the slot's layout, so the slot holds one card at
    // a time; on the first load the pointer is null and the delete does nothing. The new pointer
    // must be stored at once, or the next load would delete the old card twice.
    delete m_comparison;
    m_comparison = new ReportComparisonCard(periodKey(), currency, std::move(metrics),
                                            appState().languageProvider().state(), contentArea());
    m_comparison->setObjectName(QStringLiteral("transportComparison"));
    m_comparisonSlot->addWidget(m_comparison);

    m_trips->setRows(report.currentTrips);
    // With no trips in the period the list is hidden, while the figures and the comparison stay
    // and show zero sums for it.
    m_tripView->setVisible(!report.currentTrips.isEmpty());
}

} // namespace kivo
