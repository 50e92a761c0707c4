/*
 * Shows the figures and the schedule of a service business for a chosen period, with buttons to
 * the sales hub and the appointments. The constructor builds the widgets with empty texts, and
 * retranslate fills in the fixed ones. A load reads the dashboard values into m_figures, from
 * which showFigures fills the labels and the schedule. A change of currency or language draws the
 * stored figures again without a new read, while a change of period reloads them. Because of this
 * showFigures can run before the first load has finished, and it then leaves the figures alone.
 */
#include "features/services/ServiceBusinessDashboard.h"
#include "sync/OfflineValueRead.h"

#include "core/ShownError.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/services/ServiceBookingsScreen.h"
#include "features/services/ServiceSalesHub.h"
#include "features/shell/ShellNavigation.h"
#include "net/HttpClient.h"
#include "ui/AppComponents.h"
#include "ui/DialogService.h"
#include "ui/PeriodChooser.h"
#include "ui/Layouts.h"
#include "ui/LoadStateView.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// A value above its label, in a small card.
QWidget *figureTile(const QString &name, QLabel *&value, QLabel *&label, QWidget *parent)
{
    auto *tile = new Surface(parent);
    tile->setRadius(theme::cardRadius);
    tile->setFill(colorScheme().surface);
    tile->setBorder(theme::cardBorder);
    // Keeps a card with a short figure such as "3" from shrinking below 130 pixels.
    tile->setMinimumWidth(130);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    // Both label pointers are passed by reference and set here, so the caller's members point at
    // the new labels. The texts start empty: showFigures later fills the value and retranslate the
    // label.
    value = roleLabel(QString(), TextRole::Money, tile);
    // The name goes to the value label and not to the card, so a lookup by this name finds the
    // figure itself.
    value->setObjectName(name);
    column->addWidget(value);
    label = roleLabel(QString(), TextRole::Caption, tile);
    column->addWidget(label);
    return tile;
}

} // namespace

ServiceBusinessDashboard::ServiceBusinessDashboard(AppState &state, QString businessType, QWidget *parent)
    : ShellPage(state, parent), m_businessType(std::move(businessType))
{
    setObjectName(QStringLiteral("ServiceBusinessDashboard"));

    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);

    // The period bar stays above the figures in every state.
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("serviceDashboardPeriodBar");
    period.customDays = 1;
    m_period = new PeriodChooser(state, this, period);
    // The one link between a chosen period and a new read: the page's own period methods do not
    // reload.
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    auto *periodRow = new QWidget(this);
    auto *periodLayout = new QVBoxLayout(periodRow);
    periodLayout->setContentsMargins(12, 8, 12, 0);
    periodLayout->addWidget(m_period->bar());
    setHeader(periodRow);

    // The summary panel.
    auto *panel = new Surface(contentArea());
    panel->setRadius(theme::cardRadius);
    panel->setFill(colorScheme().surface);
    panel->setBorder(theme::cardBorder);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 12, 16, 12);
    panelColumn->setSpacing(8);
    auto *top = new QHBoxLayout();
    auto *titles = new QVBoxLayout();
    m_title = roleLabel(QString(), TextRole::Title, panel);
    m_title->setObjectName(QStringLiteral("serviceDashboardTitle"));
    titles->addWidget(m_title);
    m_heading = roleLabel(QString(), TextRole::Subtitle, panel);
    titles->addWidget(m_heading);
    // The stretch gives the titles all spare width, which pushes the revenue column to the far
    // edge.
    top->addLayout(titles, 1);
    auto *revenue = new QVBoxLayout();
    m_revenueLabel = roleLabel(QString(), TextRole::Caption, panel);
    m_revenueLabel->setAlignment(Qt::AlignRight);
    revenue->addWidget(m_revenueLabel);
    m_revenue = roleLabel(QString(), TextRole::Money, panel);
    m_revenue->setObjectName(QStringLiteral("serviceDashboardRevenue"));
    m_revenue->setAlignment(Qt::AlignRight);
    revenue->addWidget(m_revenue);
    top->addLayout(revenue);
    panelColumn->addLayout(top);
    auto *tiles = new QWidget(panel);
    auto *flow = new FlowLayout(tiles, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Each call also sets the two label members it is given; retranslate and showFigures use them
    // without a null test, so all five tiles must exist before either runs.
    flow->addWidget(figureTile(QStringLiteral("serviceDashboardAppointments"), m_appointments, m_appointmentsLabel, tiles));
    flow->addWidget(figureTile(QStringLiteral("serviceDashboardWaiting"), m_waiting, m_waitingLabel, tiles));
    flow->addWidget(figureTile(QStringLiteral("serviceDashboardCompleted"), m_completed, m_completedLabel, tiles));
    flow->addWidget(figureTile(QStringLiteral("serviceDashboardServiceSales"), m_serviceSales, m_serviceSalesLabel, tiles));
    flow->addWidget(figureTile(QStringLiteral("serviceDashboardProductSales"), m_productSales, m_productSalesLabel, tiles));
    panelColumn->addWidget(tiles);
    layout->addWidget(panel);

    // Quick actions, two buttons of equal width.
    m_quickHeading = roleLabel(QString(), TextRole::Subtitle, contentArea());
    layout->addWidget(m_quickHeading);
    auto *quick = new QHBoxLayout();
    quick->setSpacing(10);
    m_sellNow = makeFilledButton(QString(), contentArea(), QStringLiteral("point_of_sale"));
    m_sellNow->setObjectName(QStringLiteral("serviceDashboardSellNow"));
    connect(m_sellNow, &QPushButton::clicked, this, [this] { runAction(this, openSell()); });
    quick->addWidget(m_sellNow, 1);
    m_appointment = makeOutlinedButton(QString(), contentArea(), QStringLiteral("event"));
    m_appointment->setObjectName(QStringLiteral("serviceDashboardAppointment"));
    connect(m_appointment, &QPushButton::clicked, this, [this] { runAction(this, openAppointments()); });
    quick->addWidget(m_appointment, 1);
    layout->addLayout(quick);

    // The schedule.
    m_scheduleHeading = roleLabel(QString(), TextRole::Subtitle, contentArea());
    layout->addWidget(m_scheduleHeading);
    const QString language = appState().languageProvider().state();
    m_schedule = new RecordListModel(
        [language](const QJsonObject &row) {
            const QString status = jsonText(row, QStringLiteral("status"));
            // One colour chosen from the status serves both the status text and the card's accent,
            // so the two agree.
            const QColor color = scheduleColor(status);
            RecordTile tile;
            tile.title = jsonText(row, QStringLiteral("customer_name"));
            tile.subtitle = scheduleTimeText(row.value(QStringLiteral("starts_at")), language);
            tile.trailing = scheduleStatusText(status, language);
            tile.trailingColor = color;
            tile.iconName = QStringLiteral("person");
            tile.accent = color;
            return tile;
        },
        this);
    m_scheduleView = makeRecordTileView(m_schedule, QStringLiteral("serviceDashboardSchedule"), contentArea());
    // Asks for the height of two cards, so the schedule stays readable in a low window; the
    // stretch given below lets it take whatever height is left.
    m_scheduleView->setMinimumHeight(RecordTileDelegate::kTileHeight * 2);
    // Wraps the list so that showFigures can switch between the cards and a text for an empty day.
    m_scheduleStates = new LoadStateView(m_scheduleView, QStringLiteral("serviceDashboardSchedule"), contentArea());
    layout->addWidget(m_scheduleStates, 1);

    // Has to follow the creation of every label and button, since it writes to them through the
    // members. The call to showFigures inside it returns at once here, as nothing has been read
    // yet.
    retranslate();
    // The page is the context object of both connections, so Qt drops them when the page is
    // destroyed, even if the providers live longer.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { showFigures(); });
    // The period bar follows the language by itself.
    connect(&state.languageProvider(), &LanguageController::changed, this, [this] { retranslate(); });
}

ServiceBusinessDashboard::~ServiceBusinessDashboard() = default;

void ServiceBusinessDashboard::retranslate()
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    // The only text here whose key depends on the kind of business; the others have fixed keys.
    m_title->setText(kivo::tr(state, serviceBusinessTitleKey(m_businessType)));
    m_heading->setText(t("today_at_a_glance"));
    m_revenueLabel->setText(t("completed_service_revenue"));
    m_appointmentsLabel->setText(t("appointments"));
    m_waitingLabel->setText(t("waiting"));
    m_completedLabel->setText(t("completed"));
    m_serviceSalesLabel->setText(t("service_sales"));
    m_productSalesLabel->setText(t("product_sales"));
    m_quickHeading->setText(t("quick_actions"));
    setButtonText(m_sellNow, t("sell_now"));
    setButtonText(m_appointment, t("appointment"));
    m_scheduleHeading->setText(t("today_schedule"));

    // The text for an empty schedule is translated in showFigures, so a change of language has to
    // run that too.
    showFigures();
}

void ServiceBusinessDashboard::showFigures()
{
    // Nothing has been read yet when the constructor calls retranslate, or when the currency
    // changes during the first load; the labels then keep what they have.
    if (!m_figures)
        return;
    // Read again on each call, so after a change of currency the same stored amounts are written
    // with the new code.
    const QString currency = appState().currencyProvider.code();
    const ServiceDashboardFigures &f = *m_figures;
    m_revenue->setText(formatMoney(currency, f.revenue));
    // The three counts are shown just as readServiceDashboard gives them; only the amounts pass
    // through formatMoney.
    m_appointments->setText(f.appointments);
    m_waiting->setText(f.waiting);
    m_completed->setText(f.completed);
    m_serviceSales->setText(formatMoney(currency, f.serviceRevenue));
    m_productSales->setText(formatMoney(currency, f.productRevenue));
    // Set even when the schedule is empty, so that cards of an earlier period do not stay in the
    // model behind the empty text.
    m_schedule->setRows(f.schedule);
    if (f.schedule.isEmpty()) {
        AppState &state = appState();
        m_scheduleStates->showEmpty(kivo::tr(state, QStringLiteral("no_appointments_today")) + QLatin1Char('\n')
                                    + kivo::tr(state, QStringLiteral("add_appointment_or_walk_in")));
    } else {
        m_scheduleStates->showContent();
    }
}

// The chooser alone holds the period; the page keeps no copy, so this getter, the two custom
// bounds and load all read the same source.
const QString &ServiceBusinessDashboard::period() const
{
    return m_period->key();
}

QDateTime ServiceBusinessDashboard::customStart() const
{
    return m_period->period().customStartTime();
}

QDateTime ServiceBusinessDashboard::customEnd() const
{
    return m_period->period().customEndTime();
}

// Does not reload by itself: a new read follows only when the chooser emits its changed signal.
void ServiceBusinessDashboard::choosePeriod(const QString &periodKey)
{
    m_period->choose(periodKey);
}

QCoro::Task<void> ServiceBusinessDashboard::openSell()
{
    AppState &state = appState();
    // A new hub is made for each call, without a parent, and handed to the shell to be shown.
    auto *hub = new ServiceSalesHub(state);
    co_await pushShellSubScreen(this, hub, kivo::tr(state, QStringLiteral("sell_now")));
}

QCoro::Task<void> ServiceBusinessDashboard::openAppointments()
{
    co_await openServiceBookings(appState(), this);
}

QCoro::Task<void> ServiceBusinessDashboard::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // A server that cannot be reached or does not answer in a moment gives
    // the copy the device kept of the same request; without one the page
    // says so (its text with Retry).
    const ListPeriod &period = m_period->period();
    // Built before the wait, so the request keeps the period as it was when the load began,
    // although the reference above follows the chooser.
    const QueryParams query = serviceDashboardQuery(period.key, period.customStartTime(), period.customEndTime());
    const OfflineValue read = co_await loadOfflineValueTold(state, kServicesDashboardPath, query);
    // Tested straight after the wait, before the page is marked or its members are written.
    if (!ticket)
        co_return;
    // Thrown before m_figures is assigned, so a failed read leaves the figures of an earlier one
    // stored.
    if (!read.value)
        throw ShownError(QStringLiteral("dashboard_not_read_server_silent"));
    // Reached only with a value in hand, so the page is marked as a kept copy only when it has one
    // to show.
    if (read.fromDevice)
        markKeptCopy();
    // Stored before it is shown, since showFigures takes no argument and reads this member; it
    // stays for later changes of currency or language.
    m_figures = readServiceDashboard(*read.value);
    showFigures();
}

} // namespace kivo
