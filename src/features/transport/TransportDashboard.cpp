/*
 * Shows a transport business's key figures on a banner, its revenue on a card and a hint for an
 * empty fleet. The constructor builds all widgets once with placeholder values and keeps pointers
 * to the ones that change. load() reads one summary, from the server or the device's copy, and
 * writes it into those labels, so the layout is not rebuilt. A change of currency runs the page's
 * reload, since the revenue is formatted during loading.
 */
#include "features/transport/TransportDashboard.h"

#include "core/AppState.h"
#include "core/Money.h"
#include "core/ShownError.h"
#include "core/TextLookup.h"
#include "features/transport/TransportRules.h"
#include "net/HttpClient.h"
#include "sync/OfflineValueRead.h"
#include "ui/Icons.h"
#include "ui/ServerText.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The longest figure a metric card shows in full.
constexpr int kMetricMaxChars = 24;

// One figure of the banner: its value in large bold digits over its label.
QLabel *addMetric(QHBoxLayout *row, const QString &name, const QString &label, QWidget *parent)
{
    // The label is a paler tone of the banner's text colour, at 75 percent opacity, so the figure
    // stands out over it. The value starts as "0" and is returned for load() to fill.
    auto *column = new QVBoxLayout();
    column->setSpacing(2);
    const QColor onBanner = colorScheme().onPrimary;
    QLabel *value = roleLabel(QStringLiteral("0"), TextRole::Display, parent, onBanner);
    value->setObjectName(name);
    column->addWidget(value);
    column->addWidget(roleLabel(label, TextRole::Caption, parent, withOpacity(onBanner, 0.75)));
    // The equal stretch gives every metric of the row the same share of the width.
    row->addLayout(column, 1);
    return value;
}

// A white card with an icon, a title over an optional line and, at its end,
// an optional widget.
Surface *card(const QString &iconName, const QString &title, QLabel *line, QWidget *trailing, QWidget *parent)
{
    // `line` and `trailing` may both be null and are then left out. Whatever is passed ends up
    // belonging to the card.
    auto *box = new Surface(parent);
    box->setRadius(theme::cardRadius);
    box->setFill(colorScheme().surface);
    box->setBorder(theme::cardBorder);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new IconLabel(iconName, 24, colorScheme().primary, box));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel *heading = roleLabel(title, TextRole::Body, box);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    if (line) {
        // The line may come without a parent, as the hint's does, so the card takes it over here.
        line->setParent(box);
        line->setWordWrap(true);
        texts->addWidget(line);
    }
    // The texts take the spare width, which pushes the trailing widget to the end of the row.
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing);
    return box;
}

} // namespace

// Builds the page from top to bottom: banner with three metrics, revenue card, hint. No figures
// are read here; that is left to load().
TransportDashboard::TransportDashboard(AppState &state, QString businessType, QWidget *parent)
    : ShellPage(state, parent), m_businessType(std::move(businessType))
{
    setObjectName(QStringLiteral("TransportDashboard"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);

    auto *banner = new Surface(contentArea());
    banner->setObjectName(QStringLiteral("transportBanner"));
    banner->setRadius(theme::cardRadius);
    banner->setGradient(theme::heroStart, theme::heroEnd);
    auto *column = new QVBoxLayout(banner);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(6);
    const QColor onBanner = colorScheme().onPrimary;
    // Uses the member, because the parameter of the same meaning was moved from in the initialiser
    // list.
    QLabel *heading = styledLabel(kivo::tr(state, transportHeadingKey(m_businessType)), theme::text::heroOverline,
                                  withOpacity(onBanner, 0.75), banner);
    heading->setObjectName(QStringLiteral("transportHeading"));
    column->addWidget(heading);
    column->addWidget(roleLabel(kivo::tr(state, QStringLiteral("operations_overview")), TextRole::Title, banner, onBanner));
    auto *metrics = new QHBoxLayout();
    metrics->setSpacing(12);
    m_fleet = addMetric(metrics, QStringLiteral("transportMetricFleet"), kivo::tr(state, QStringLiteral("fleet")), banner);
    m_tripsToday = addMetric(metrics, QStringLiteral("transportMetricTripsToday"),
                             kivo::tr(state, QStringLiteral("trips_today")), banner);
    m_booked = addMetric(metrics, QStringLiteral("transportMetricBooked"), kivo::tr(state, QStringLiteral("booked_units")),
                         banner);
    column->addSpacing(6);
    column->addLayout(metrics);
    layout->addWidget(banner);

    // Empty until the first load, unlike the metrics with their "0", so no amount appears before
    // it is known in the right currency.
    m_revenue = roleLabel(QString(), TextRole::Money, contentArea());
    m_revenue->setObjectName(QStringLiteral("transportRevenue"));
    layout->addWidget(card(QStringLiteral("payments"), kivo::tr(state, QStringLiteral("transport_revenue_recorded")),
                           nullptr, m_revenue, contentArea()));

    // The hint to start with the fleet is shown while the fleet has no vehicle.
    QLabel *line = roleLabel(
        kivo::tr(state, QStringLiteral("add_a_vehicle_aircraft_or_vessel_then_schedule_a_route_or_trip")),
        TextRole::Subtitle);
    line->setObjectName(QStringLiteral("transportHintLine"));
    Surface *hint = card(QStringLiteral("route"), kivo::tr(state, QStringLiteral("start_with_your_fleet")), line,
                         nullptr, contentArea());
    hint->setObjectName(QStringLiteral("transportHint"));
    // The whole card is kept, not just its line, because load() shows or hides it as one.
    m_hint = hint;
    layout->addWidget(hint);
    // Takes up the spare height, so the cards stay together at the top of the page.
    layout->addStretch(1);

    // The revenue text is made only in load(), so a new currency shows only after loading again.
    connect(&state.currencyProvider, &CurrencyController::changed, this, &ShellPage::reload);
}

// Reads the summary, then fills the labels in one run without a further wait, so figures of two
// different answers are not mixed on the page.
QCoro::Task<void> TransportDashboard::load()
{
    // Taken before the wait below. Once it is no longer valid, the coroutine must not touch the
    // page's labels, and so it is tested first after the co_await.
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // Without a connection, or without an answer in a moment, the copy the
    // device kept of this request; without a copy the page says the server
    // is not answering (with Retry).
    const QString path = kTransportDashboardPath;
    const QueryParams noQuery;
    const OfflineValue read = co_await loadOfflineValueTold(state, path, noQuery);
    if (!ticket)
        co_return;
    // Thrown before any label is written, so the figures shown so far stay as they were.
    if (!read.value)
        throw ShownError(QStringLiteral("server_not_answering_try_again"));
    // Marks the page when the figures come from the device's copy, so they are not taken for the
    // server's current ones.
    if (read.fromDevice)
        markKeptCopy();
    // An answer that is no JSON object becomes an empty one here, and the lookups below then yield
    // undefined values instead of failing.
    const QJsonObject summary = read.value->toObject();
    // A figure longer than a card can hold is cut, its whole text in the tooltip.
    const QString fleet = transportMetricText(summary.value(QStringLiteral("vehicles")));
    setServerText(m_fleet, fleet, kMetricMaxChars);
    // Compares the shown text, not the raw value, so the hint appears exactly when the fleet
    // figure reads "0" and goes away with the first vehicle.
    m_hint->setVisible(fleet == QLatin1String("0"));
    setServerText(m_tripsToday, transportMetricText(summary.value(QStringLiteral("trips_today"))), kMetricMaxChars);
    setServerText(m_booked, transportMetricText(summary.value(QStringLiteral("bookings"))), kMetricMaxChars);
    // The amount is formatted in the currency chosen now, then cut to the same length as the other
    // figures.
    setServerText(m_revenue, formatMoney(state.currencyProvider.code(), summary.value(QStringLiteral("revenue"))),
                  kMetricMaxChars);
}

} // namespace kivo
