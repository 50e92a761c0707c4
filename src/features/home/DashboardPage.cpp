/*
 * Builds the home page's widgets once, empty or hidden, and refills the same widgets each time
 * figures arrive. load() waits a short while for the read, keeps the answer in m_figures and calls
 * render(), which passes it on to one renderer per section; the open debts follow as a background
 * read with a skeleton and a failure of their own. Changes of connection, queued work, support
 * messages and currency redraw what they touch without a new load. Taps open another menu of the
 * shell or run a coroutine such as addRezor() or clearUnpaidTable(), which reloads the page after
 * a change. A ticket taken before a wait tells afterwards whether the result may still be drawn.
 */
#include "features/home/DashboardPage.h"
#include "core/ShownError.h"
#include "core/StoredText.h"
#include "core/PluralText.h"


#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Currency.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/PendingRead.h"
#include "core/ShellNavigationRules.h"
#include "core/TextLookup.h"
#include "features/home/DashboardRules.h"
#include "features/more/MoreScreen.h"
#include "features/shell/ShellContext.h"
#include "features/shell/ShellNavigation.h"
#include "ui/FormFields.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/DashboardData.h"
#include "sync/OfflineCustomerDebts.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineStockIn.h"
#include "sync/OfflineValues.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/Layouts.h"
#include "ui/LoadStateView.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/ServerChange.h"
#include "ui/ServerText.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kivo {

namespace {

// How long a load waits for the server before the page shows what the
// device has, or why it has nothing.
constexpr qint64 kFiguresPatienceMs = 1'800;

// The canonical label of the shell's debts menu (an id, never shown as is).
const QString kCustomerDebtsMenu = QStringLiteral("Customer debts");

// A card tinted with its colour: a light fill, a thin border in the same colour.
Surface *tintedCard(const QColor &color, QWidget *parent, qreal radius = theme::cardRadius)
{
    auto *card = new Surface(parent);
    card->setRadius(radius);
    card->setFill(withOpacity(color, 0.08));
    card->setBorder(withOpacity(color, 0.28));
    return card;
}

// A header row: an optional icon, a bold title, then the given trailing widget.
QWidget *sectionHeader(const QString &title, QWidget *trailing, QWidget *parent, const QString &iconName = {},
                       const QColor &iconColor = {})
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    if (!iconName.isEmpty())
        layout->addWidget(new IconLabel(iconName, 20, iconColor, row));
    auto *label = roleLabel(title, TextRole::Heading, row);
    layout->addWidget(label);
    layout->addStretch(1);
    // The trailing widget may arrive without a parent, as the debts' "see all" button and the work
    // area's hint do. The row becomes its parent and so deletes it with itself.
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing);
    }
    return row;
}

QString formatCount(const QJsonValue &value)
{
    return figureText(value);
}

} // namespace

// The order of steps matters: buildContent() ends by drawing the action cards, which ask m_period
// for its key, so the chooser must exist first. The signals are connected after that, because
// their handlers write into widgets that buildContent() makes.
DashboardPage::DashboardPage(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("Dashboard"));
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("dashboardPeriodBar");
    period.repeatChanges = false;
    // The days on offer run from 1 January 2020 to 365 days after today: on 10 March 2025 the last
    // one is 10 March 2026.
    period.offeredDays = [](const QDate &today) { return DateRange{QDate(2020, 1, 1), today.addDays(365)}; };
    m_period = new PeriodChooser(state, this, period);
    // Nothing is passed along with the change; load() asks the chooser for its period when it
    // starts.
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    addToolbarWidget(m_period->bar());

    buildContent();

    connect(&state.supportUnreadCountProvider, &ProviderBase::changed, this, [this] { renderSupportBadge(); });
    // The casts give the braced list a single element type, so one loop can watch all three. The
    // values are not taken from the signal: renderStatus() reads the connection states and counts
    // the waiting work itself.
    for (ProviderBase *provider : {static_cast<ProviderBase *>(&state.connectivityOnlineProvider),
                                   static_cast<ProviderBase *>(&state.serverReachableProvider),
                                   static_cast<ProviderBase *>(&state.pendingSyncCountProvider)})
        connect(provider, &ProviderBase::changed, this, [this] { renderStatus(); });
    // Amounts are turned into text when they are drawn, so a new currency needs a redraw but no
    // new read. Before the first figures there is nothing to redraw.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        if (m_hasFigures)
            render();
    });
    // render() also draws the status, but only runs after a successful read; this connection
    // redraws it at the end of a load as well.
    connect(this, &ShellPage::loadFinished, this, [this] { renderStatus(); });
}

DashboardPage::~DashboardPage() = default;

QString DashboardPage::t(const QString &key) const
{
    return kivo::tr(appState(), key);
}

// The currency code is looked up on each call. A text made earlier keeps its old currency until
// its widget is drawn again, which is what the currency connection in the constructor is for.
QString DashboardPage::money(double amount) const
{
    return formatMoney(appState().currencyProvider.code(), amount);
}

int DashboardPage::workAreaColumnsNow() const
{
    return m_actionGrid->columns();
}

// The order of the addWidget calls is the order of the page from top to bottom. The unpaid list,
// approvals, debts and low stock start hidden and are shown by their renderers once the figures
// give a reason.
void DashboardPage::buildContent()
{
    auto *scroll = new QScrollArea(contentArea());
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    contentLayout()->addWidget(scroll);
    // Made without a parent because setWidget() hands it to the scroll area, which then owns it.
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(14);

    column->addWidget(buildHeading(body));
    column->addWidget(buildMetrics(body));
    column->addWidget(buildUnpaidTables(body));
    column->addWidget(buildApprovalsCard(body));
    column->addWidget(buildDebtsSection(body));
    buildWorkArea(column, body);
    column->addWidget(buildLowStock(body));
    column->addWidget(buildStatusCard(body));
    // The stretch takes the spare height, so the sections stay together at the top when the window
    // is taller than they are.
    column->addStretch(1);

    // These three can be drawn before any load: the action cards from figures that are still
    // empty, the badge and the status from the app's own state. They must come after the cards and
    // labels they write to.
    renderActionCards();
    renderSupportBadge();
    renderStatus();
}

// The heading with its Refresh.
QWidget *DashboardPage::buildHeading(QWidget *body)
{
    auto *heading = new QWidget(body);
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(roleLabel(t(QStringLiteral("dashboard")), TextRole::Title, heading));
    headingRow->addStretch(1);
    auto *refresh = new QToolButton(heading);
    refresh->setObjectName(QStringLiteral("dashboardRefresh"));
    refresh->setIcon(materialIcon(QStringLiteral("refresh"), colorScheme().primary, 22));
    refresh->setToolTip(t(QStringLiteral("refresh_dashboard")));
    // The button shows only an icon, so the tooltip's text also serves as its name for screen
    // readers.
    refresh->setAccessibleName(refresh->toolTip());
    connect(refresh, &QToolButton::clicked, this, &ShellPage::reload);
    headingRow->addWidget(refresh);
    return heading;
}

// The metric cards: each opens the menu of its figure.
QWidget *DashboardPage::buildMetrics(QWidget *body)
{
    auto *metrics = new QWidget(body);
    auto *flow = new FlowLayout(metrics, 12, 12);
    struct MetricSpec {
        const char *name;
        const char *icon;
        QColor color;
        const char *opens;
    };
    // The order of these rows is fixed: renderMetrics() writes by position, from 0 for sales to 4
    // for the business value. Moving a row here without moving its index there would put a figure
    // on the wrong card. The last column holds menu labels used as ids, not shown text.
    const MetricSpec specs[] = {
        {"metricSales", "payments", theme::accentTeal, "My sales"},
        {"metricProfit", "trending_up", theme::success, "Reports"},
        {"metricExpenses", "receipt", theme::accentDeepOrange, "Expenses"},
        {"metricNeedRezor", "warning", theme::accentOrange, "Revaz"},
        {"metricBusinessValue", "account_balance_wallet", theme::accentIndigo, "Revaz"},
    };
    for (const MetricSpec &spec : specs) {
        MetricCard m;
        m.card = new Surface(metrics);
        m.card->setObjectName(QString::fromLatin1(spec.name));
        m.card->setRadius(24);
        m.card->setMinimumWidth(160);
        m.card->setMaximumWidth(220);
        m.card->setGradient(withOpacity(spec.color, 0.14), withOpacity(spec.color, 0.04));
        m.card->setBorder(withOpacity(spec.color, 0.25));
        m.card->setShadow(withOpacity(spec.color, 0.18), 12, 3);
        // A copy of its own for the tap handler, which runs long after this local table of specs
        // is gone.
        const QString label = QString::fromLatin1(spec.opens);
        m.opens = label;
        // The menu is checked at the tap and not when the card is made, since the member's menus
        // can change while the page is open. Without the menu the card still shows its figure and
        // a tap does nothing.
        m.card->setOnTap([this, label] {
            if (menuAvailable(label))
                open(label);
        });
        auto *inner = new QVBoxLayout(m.card);
        inner->setContentsMargins(14, 12, 14, 12);
        auto *top = new QHBoxLayout;
        m.icon = new IconLabel(QString::fromLatin1(spec.icon), 22, spec.color, m.card);
        top->addWidget(m.icon);
        top->addStretch(1);
        m.arrow = new IconLabel(QStringLiteral("north_east"), 16, theme::mutedText, m.card);
        top->addWidget(m.arrow);
        inner->addLayout(top);
        // Value and title start empty; renderMetrics() writes both, because the profit card
        // changes its title to a loss when the net is negative.
        m.value = roleLabel(QString(), TextRole::Title, m.card);
        m.value->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral("Value"));
        inner->addWidget(m.value);
        m.title = roleLabel(QString(), TextRole::Subtitle, m.card, theme::mutedText);
        m.title->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral("Title"));
        inner->addWidget(m.title);
        flow->addWidget(m.card);
        // The entry holds only pointers, so copying it is cheap; the widgets themselves belong to
        // their parents.
        m_metrics.push_back(m);
    }
    return metrics;
}

// Tables served but not paid: the summary card, then the tables painted.
QWidget *DashboardPage::buildUnpaidTables(QWidget *body)
{
    auto *unpaid = new QWidget(body);
    // This box keeps the list for the life of the page, while renderUnpaidTables() puts a fresh
    // summary card above it at each redraw.
    m_unpaidBox = new QVBoxLayout(unpaid);
    m_unpaidBox->setContentsMargins(0, 0, 0, 0);
    m_unpaidBox->setSpacing(8);
    // These words are looked up once and captured, since the lambda below runs for each painted
    // row. The amount is not among them: it is formatted in the lambda, so it follows the
    // currency.
    const QString waiterText = t(QStringLiteral("waiter_named"));
    const QString partialText = t(QStringLiteral("partially_paid"));
    const QString unpaidText = t(QStringLiteral("unpaid"));
    const QString balanceText = t(QStringLiteral("balance"));
    const QString clearText = t(QStringLiteral("clear_unpaid"));
    m_unpaidTables = new RecordListModel(
        [this, waiterText, partialText, unpaidText, balanceText, clearText](const QJsonObject &tab) {
            // Only the exact status "partially_paid" counts as partial and turns amber. Another
            // status, or none, is shown as unpaid in dark red.
            const bool partial = jsonText(tab, QStringLiteral("payment_status")) == QLatin1String("partially_paid");
            const QString attendant = shownStoredText(appState().languageProvider().state(),
                                                      jsonText(tab, QStringLiteral("attendant_name")));
            RecordTile tile;
            tile.iconName = QStringLiteral("schedule");
            tile.accent = partial ? theme::accentAmber : theme::accentDarkRed;
            tile.tint = theme::accentDeepOrange;
            tile.title = jsonText(tab, QStringLiteral("label"));
            // replace() changes the string it is called on, so it works on a copy of the captured
            // pattern, which has to keep its {name} for the next row. A table without an attendant
            // gets a dash in that place.
            tile.subtitle = (partial ? partialText : unpaidText) + QStringLiteral(" · ")
                            + QString(waiterText).replace(QStringLiteral("{name}"),
                                                          attendant.isEmpty() ? QStringLiteral("—") : attendant);
            tile.trailing = money(moneyValue(tab.value(QStringLiteral("balance"))));
            tile.trailingCaption = balanceText;
            tile.button.label = clearText;
            tile.button.look = TileButton::Look::Outlined;
            return tile;
        },
        this);
    m_unpaidList = makeRecordTileView(m_unpaidTables, QStringLiteral("unpaidTablesList"), unpaid);
    connect(m_unpaidList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        // The row's whole record is read back from the model and handed over by value, so the
        // coroutine keeps its own copy while its question is open, even if a reload replaces the
        // rows.
        runAction(this, clearUnpaidTable(index.data(RecordListModel::RecordRole).toJsonObject()));
    });
    m_unpaidList->hide();
    m_unpaidBox->addWidget(m_unpaidList);
    return unpaid;
}

// The owner's waiting approvals; a tap opens the users.
QWidget *DashboardPage::buildApprovalsCard(QWidget *body)
{
    m_approvals = tintedCard(theme::accentPurple, body);
    m_approvals->setObjectName(QStringLiteral("approvalsCard"));
    m_approvals->setOnTap([this] { open(QStringLiteral("Users")); });
    auto *row = new QHBoxLayout(m_approvals);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(new IconLabel(QStringLiteral("approval"), 22, theme::accentPurple, m_approvals));
    m_approvalsText = roleLabel(QString(), TextRole::Label, m_approvals, theme::accentPurple);
    m_approvalsText->setObjectName(QStringLiteral("approvalsText"));
    row->addWidget(m_approvalsText, 1);
    row->addWidget(new IconLabel(QStringLiteral("chevron_right"), 22, theme::accentPurple, m_approvals));
    // Stays hidden until render() finds a count above zero.
    m_approvals->hide();
    return m_approvals;
}

// The open customer debts, loading on their own.
QWidget *DashboardPage::buildDebtsSection(QWidget *body)
{
    m_debtsSection = new QWidget(body);
    m_debtsSection->setObjectName(QStringLiteral("debtsSection"));
    auto *debts = new QVBoxLayout(m_debtsSection);
    debts->setContentsMargins(0, 0, 0, 0);
    debts->setSpacing(6);
    // Made without a parent; sectionHeader() below gives it one.
    QPushButton *seeAll = makeTextButton(t(QStringLiteral("see_all_debts")), nullptr);
    seeAll->setObjectName(QStringLiteral("seeAllDebts"));
    connect(seeAll, &QPushButton::clicked, this, [this] { open(kCustomerDebtsMenu); });
    // Kept so that applyMenuAccess() can hide the button from a member without the debts menu.
    m_seeAllDebts = seeAll;
    debts->addWidget(sectionHeader(t(QStringLiteral("customer_debts")), seeAll, m_debtsSection));
    // One painted tile per debt, as tall as its rows (at most the few the
    // dashboard lists): a click or Enter on one opens the debts menu.
    m_debts = new RecordListModel([this](const QJsonObject &debt) { return debtTile(debt); }, this);
    // No parent here: the list is given to the LoadStateView below, which shows it as its content.
    m_debtsList = makeRecordTileView(m_debts, QStringLiteral("debtsList"), nullptr);
    connect(m_debtsList, &QListView::clicked, this, [this] { open(kCustomerDebtsMenu); });
    connect(m_debtsList, &QListView::activated, this, [this] { open(kCustomerDebtsMenu); });
    // The open debts load on their own: a skeleton first, a failure
    // with Retry, the figures above staying as they are.
    m_debtsStates = new LoadStateView(m_debtsList, QStringLiteral("dashboardDebts"), m_debtsSection);
    // Retry repeats only the debts read, under a page ticket taken at the click, and not the whole
    // load.
    connect(m_debtsStates, &LoadStateView::retryRequested, this,
            [this] { runAction(this, loadDebts(pageTicket())); });
    debts->addWidget(m_debtsStates);
    m_debtsSection->hide();
    return m_debtsSection;
}

// Products needing stock, each with its Add stock.
QWidget *DashboardPage::buildLowStock(QWidget *body)
{
    m_lowStockSection = new QWidget(body);
    m_lowStockSection->setObjectName(QStringLiteral("lowRezorSection"));
    auto *low = new QVBoxLayout(m_lowStockSection);
    low->setContentsMargins(0, 0, 0, 0);
    low->setSpacing(8);
    low->addWidget(sectionHeader(t(QStringLiteral("products_needing_rezor")), nullptr, m_lowStockSection,
                                 QStringLiteral("warning"), theme::warning));
    // A product: its name, what remains and its alert rule, and Add stock;
    // a click on the row opens the stock page.
    const QString addText = t(QStringLiteral("add_rezor"));
    m_lowStock = new RecordListModel(
        [this, addText](const QJsonObject &item) {
            AppState &state = appState();
            const QString threshold = valueText(item.value(QStringLiteral("threshold")));
            // Only the exact type "percent" picks the percent wording. Another type, or none, is
            // worded as a fixed threshold, so a threshold of 5 then reads as a plain quantity.
            const bool percent = jsonText(item, QStringLiteral("threshold_type")) == QLatin1String("percent");
            const QString rule = kivo::tr(state, percent ? QStringLiteral("alert_rule_percent") : QStringLiteral("alert_rule_fixed"),
                                          {{QStringLiteral("threshold"), threshold}});
            const QString remaining = trCount(state, QStringLiteral("remaining_count"), figureText(item.value(QStringLiteral("rezor"))));
            RecordTile tile;
            tile.badge = false;
            tile.tint = theme::accentOrange;
            tile.title = jsonText(item, QStringLiteral("name"));
            tile.subtitle = remaining + QStringLiteral(" • ") + rule;
            tile.button.label = addText;
            tile.button.iconName = QStringLiteral("add");
            tile.button.look = TileButton::Look::Outlined;
            return tile;
        },
        this);
    m_lowStockList = makeRecordTileView(m_lowStock, QStringLiteral("lowRezorList"), m_lowStockSection);
    // A row has two targets. Its button starts addRezor() with a copy of the row's record, while a
    // click on the row itself goes to the menu connected below.
    connect(m_lowStockList, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, addRezor(index.data(RecordListModel::RecordRole).toJsonObject()));
    });
    connect(m_lowStockList, &QListView::clicked, this, [this] { open(QStringLiteral("Revaz")); });
    low->addWidget(m_lowStockList);
    m_lowStockSection->hide();
    return m_lowStockSection;
}

// The state of the device's saved work.
QWidget *DashboardPage::buildStatusCard(QWidget *body)
{
    m_status = new Surface(body);
    m_status->setObjectName(QStringLiteral("statusCard"));
    m_status->setRadius(theme::cardRadius);
    auto *row = new QHBoxLayout(m_status);
    row->setContentsMargins(14, 12, 14, 12);
    // Icon and title begin in the synchronized look, but buildContent() ends with renderStatus(),
    // which hides the title and recolours the card unless that is true. The caption about saving
    // offline is never changed and stays in both states.
    m_statusIcon = new IconLabel(QStringLiteral("cloud_done"), 24, theme::success, m_status);
    row->addWidget(m_statusIcon);
    auto *texts = new QVBoxLayout;
    m_statusTitle = roleLabel(t(QStringLiteral("connected_and_synchronized")), TextRole::Label, m_status, theme::success);
    m_statusTitle->setObjectName(QStringLiteral("statusTitle"));
    texts->addWidget(m_statusTitle);
    m_statusText = roleLabel(t(QStringLiteral("work_saves_offline")), TextRole::Caption, m_status);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setWordWrap(true);
    texts->addWidget(m_statusText);
    row->addLayout(texts, 1);
    return m_status;
}

// The work area: its heading, then the cards that open the other menus.
void DashboardPage::buildWorkArea(QVBoxLayout *column, QWidget *body)
{
    auto *hint = roleLabel(t(QStringLiteral("tap_card_to_continue")), TextRole::Caption, nullptr, theme::mutedText);
    column->addWidget(sectionHeader(t(QStringLiteral("work_area")), hint, body));
    auto *grid = new QWidget(body);
    grid->setObjectName(QStringLiteral("workAreaGrid"));
    m_actionGrid = new ResponsiveGridLayout({{820, 4}}, 2, kWorkAreaGap, grid);
    struct ActionSpec {
        const char *name;
        const char *title;
        const char *icon;
        QColor color;
        const char *opens; // empty: the support inbox
    };
    // The first column is the object name and also the key by which renderActionCards() and
    // renderSupportBadge() find a card. Rows may therefore change places, unlike the metrics, but
    // a renamed card must be renamed in those methods too.
    const ActionSpec actions[] = {
        {"actionSell", "sell_or_scan", "point_of_sale", theme::accentTeal, "Sell"},
        {"actionProducts", "products", "inventory_2", theme::accentIndigo, "Products"},
        {"actionAddRezor", "add_rezor", "add_box", theme::accentOrange, "Revaz"},
        {"actionPurchases", "purchases", "local_shipping", theme::accentBlue, "Purchases"},
        {"actionExpenses", "expenses", "receipt_long", theme::accentDeepOrange, "Expenses"},
        {"actionReports", "reports", "bar_chart", theme::accentPurple, "Reports"},
        {"actionDocuments", "documents", "description", theme::accentCyan, "Documents"},
        {"actionSupport", "need_support", "support_agent", theme::accentGreen, ""},
    };
    for (const ActionSpec &spec : actions) {
        ActionCard a;
        a.name = QString::fromLatin1(spec.name);
        a.opens = QString::fromLatin1(spec.opens);
        a.card = tintedCard(spec.color, grid);
        a.card->setObjectName(a.name);
        a.card->setFixedHeight(kWorkAreaCardHeight);
        const QString label = QString::fromLatin1(spec.opens);
        // The support card has no menu of its own. Its empty label also keeps it visible for each
        // member, because menuAvailable() answers true for an empty label.
        if (label.isEmpty())
            a.card->setOnTap([this] { runAction(this, openSupportMessages()); });
        else
            a.card->setOnTap([this, label] { open(label); });
        auto *inner = new QVBoxLayout(a.card);
        inner->setContentsMargins(14, 12, 14, 12);
        auto *top = new QHBoxLayout;
        top->addWidget(makeIconBadge(QString::fromLatin1(spec.icon), 24, colorScheme().onPrimary, QSize(44, 44), 14,
                                     spec.color, a.card));
        top->addStretch(1);
        // Each card gets a badge, though only the one on the support card is ever filled and
        // shown, by renderSupportBadge().
        a.badge = styledLabel(QString(), theme::text::countBadge, colorScheme().onPrimary, a.card);
        a.badge->setObjectName(a.name + QStringLiteral("Badge"));
        a.badge->setAlignment(Qt::AlignCenter);
        a.badge->setMinimumWidth(22);
        a.badge->setContentsMargins(6, 2, 6, 2);
        // A label does not paint its own background by default; without this the red set in the
        // palette below would not be seen.
        a.badge->setAutoFillBackground(true);
        // Work on a copy: palette() gives a constant reference, so the changed palette has to be
        // set back on the label.
        QPalette badgePalette = a.badge->palette();
        badgePalette.setColor(QPalette::Window, theme::badgeRed);
        a.badge->setPalette(badgePalette);
        a.badge->hide();
        top->addWidget(a.badge, 0, Qt::AlignTop);
        inner->addLayout(top);
        inner->addStretch(1);
        inner->addWidget(roleLabel(t(QString::fromLatin1(spec.title)), TextRole::Heading, a.card));
        // Limited to one line, cut with an ellipsis if needed, because the card has a fixed height
        // and a long amount or translation must not push the rest out.
        a.detail = new ElidedLabel(QString(), 1, a.card);
        a.detail->setObjectName(a.name + QStringLiteral("Detail"));
        applyTextRole(a.detail, TextRole::Caption, spec.color);
        inner->addWidget(a.detail);
        m_actionGrid->addWidget(a.card);
        m_actions.push_back(a);
    }
    column->addWidget(grid);
}

const QString &DashboardPage::period() const
{
    return m_period->key();
}

// Reads nothing itself: a reload comes through the chooser's changed signal, connected in the
// constructor.
void DashboardPage::pickPeriod(const QString &period)
{
    m_period->choose(period);
}

// Ends in one of four ways: new figures are drawn; the result is dropped because the page, the
// load or the period has moved on; the read's own failure is thrown; or, with nothing to show and
// no answer in time, a message about the silent server is thrown. The figures of an earlier load
// are replaced only in the first case.
QCoro::Task<void> DashboardPage::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // Comes before the read, so the cards follow the member's menus even if no figures can be had.
    applyMenuAccess();
    // A copy taken at the start: the request is made for this period, and its key is compared with
    // the chooser's after the waits, during which the user may pick another.
    const ListPeriod period = m_period->period();
    const QDateTime start = period.customStartTime();
    const QDateTime end = period.customEndTime();
    // A kept report comes within a moment on a silent server; a page with
    // nothing to show by then says why, and reads again when the server's
    // answer comes.
    auto read = startPendingRead(loadDashboardFiguresTold(state, period.key, start, end));
    // The limit ends only this wait; the read itself goes on. With 1,800 ms, an answer after 1.2 s
    // is drawn at once. One after 5 s is drawn then if older figures are on the page, while an
    // empty page shows the message at 1.8 s and reloads when the answer comes.
    if (!co_await awaitPendingRead(state.clock(), read, kFiguresPatienceMs)) {
        if (!ticket || period.key != m_period->key())
            co_return;
        if (!m_hasFigures) {
            // Must start before the throw, which ends this load. The watcher shares ownership of
            // the read, so the read outlives this coroutine.
            runInBackground(this, reloadWhenAnswered(ticket, read), "waiting for the dashboard figures");
            throw ShownText(t(QStringLiteral("dashboard_not_read_server_silent")));
        }
        // Older figures are on the page, so they stay there while the wait goes on, now without
        // the short limit.
        co_await awaitPendingRead(state.clock(), read, 0);
    }
    if (!ticket || period.key != m_period->key())
        co_return;
    // Thrown before m_figures is touched, so a failed load leaves the earlier figures in place for
    // later redraws.
    if (read->failure())
        std::rethrow_exception(read->failure());
    m_figures = read->value()->figures;
    m_hasFigures = true;
    // Has to be set before render(): renderDebtsSection() uses it to choose between a skeleton and
    // the rows already there.
    m_debtsPending = debtsSectionShown(m_figures);
    render();
    // The debts follow the source of the figures. If those came from the device, the debts are
    // read from there too, so a silent server is not waited for a second time.
    if (m_debtsPending)
        runInBackground(this, loadDebts(ticket, read->value()->fromServer), "loading the open customer debts");
}

// Waits for the read that load() gave up on, then starts a fresh load instead of drawing the
// answer itself, so the figures still arrive by the one usual path.
QCoro::Task<void> DashboardPage::reloadWhenAnswered(ScreenGuard::Ticket ticket,
                                                    std::shared_ptr<PendingRead<DashboardFiguresRead>> read)
{
    co_await awaitPendingRead(appState().clock(), read, 0);
    // Only an answer from the server is worth a reload. Reloading for a device copy could meet the
    // same silence and repeat without end. The failure is tested first because the value is only
    // there to read when the read succeeded.
    if (ticket && !read->failure() && read->value()->fromServer)
        reload();
}

// Draws from m_figures and asks the server for nothing, which is why a change of currency can call
// it at any time after the first load.
void DashboardPage::render()
{
    renderMetrics();
    renderUnpaidTables();
    const double approvals = moneyValue(m_figures.value(QStringLiteral("pending_approvals")));
    m_approvals->setVisible(approvals > 0);
    m_approvalsText->setText(trCount(appState(), QStringLiteral("approvals_waiting"),
                                     formatCount(m_figures.value(QStringLiteral("pending_approvals")))));
    renderDebtsSection();
    renderActionCards();
    renderLowStock();
    renderStatus();
}

void DashboardPage::renderMetrics()
{
    const double sales = moneyValue(m_figures.value(QStringLiteral("sales_total")));
    const double net = moneyValue(m_figures.value(QStringLiteral("net_profit")));
    // A net of -250 gives the loss title, the amount 250 without its sign, a falling arrow and the
    // danger colour; the title carries the meaning of the minus. A net of exactly 0 counts as
    // profit.
    const bool loss = net < 0;
    m_metrics[0].title->setText(t(QStringLiteral("sales")));
    m_metrics[0].value->setText(money(sales));
    m_metrics[1].title->setText(t(loss ? QStringLiteral("loss") : QStringLiteral("profit")));
    m_metrics[1].value->setText(money(std::abs(net)));
    // Icon, gradient and border are set on each draw, in both cases, because the card is reused:
    // after a period with a loss, a profitable one has to bring the green back.
    const QColor profitColor = loss ? theme::danger : theme::success;
    m_metrics[1].icon->setIcon(loss ? QStringLiteral("trending_down") : QStringLiteral("trending_up"), 22, profitColor);
    m_metrics[1].card->setGradient(withOpacity(profitColor, 0.14), withOpacity(profitColor, 0.04));
    m_metrics[1].card->setBorder(withOpacity(profitColor, 0.25));
    m_metrics[2].title->setText(t(QStringLiteral("expenses")));
    m_metrics[2].value->setText(money(moneyValue(m_figures.value(QStringLiteral("expense_total")))));
    m_metrics[3].title->setText(t(QStringLiteral("need_rezor")));
    m_metrics[3].value->setText(formatCount(m_figures.value(QStringLiteral("low_rezor_count"))));
    m_metrics[4].title->setText(t(QStringLiteral("business_value")));
    m_metrics[4].value->setText(money(dashboardBusinessValue(m_figures)));
}

void DashboardPage::renderUnpaidTables()
{
    // The summary card is rebuilt and not updated. The pointer is cleared at once because the
    // method may return before a new card is made, and the next draw would otherwise delete the
    // old one twice.
    delete m_unpaidHead;
    m_unpaidHead = nullptr;
    const UnpaidTables tables = unpaidTablesOf(m_figures);
    m_unpaidTables->setRows(tables.rows);
    // Follows setRows(), since the height depends on the number of rows, up to kDashboardListRows.
    m_unpaidList->fitRows(kDashboardListRows);
    m_unpaidList->setVisible(!tables.rows.isEmpty());
    // The summary card and the list are decided apart: the card by shown(), the list above by
    // whether it has rows.
    if (!tables.shown())
        return;
    QWidget *parent = m_unpaidBox->parentWidget();
    Surface *head = tintedCard(theme::accentDeepOrange, parent);
    head->setObjectName(QStringLiteral("unpaidTablesCard"));
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(14, 12, 14, 12);
    auto *row = new QHBoxLayout;
    row->addWidget(roleLabel(t(QStringLiteral("unpaid_table_orders")), TextRole::Heading, head, theme::accentDeepOrange), 1);
    QLabel *amount = roleLabel(money(tables.amount), TextRole::Money, head, theme::accentDeepOrange);
    amount->setObjectName(QStringLiteral("unpaidTablesAmount"));
    row->addWidget(amount);
    column->addLayout(row);
    QLabel *subtitle = roleLabel(t(unpaidTablesSubtitleKey(tables)), TextRole::Caption, head);
    subtitle->setObjectName(QStringLiteral("unpaidTablesSubtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    // Position 0 puts the card above the list, which stays in this box between draws.
    m_unpaidBox->insertWidget(0, head);
    m_unpaidHead = head;
}

void DashboardPage::renderDebtsSection()
{
    const bool shown = debtsSectionShown(m_figures);
    m_debtsSection->setVisible(shown);
    // The rows are emptied along with hiding the section, so shownDebtCount() does not go on
    // counting debts of earlier figures.
    if (!shown) {
        showDebts({});
        return;
    }
    // The rows are read afresh with every load; the last ones stay until then.
    if (m_debtsPending) {
        // The skeleton replaces an earlier failure or an empty start, but not rows already on the
        // page. If no read is pending and a failure is showing, neither branch applies and the
        // failure stays with its Retry.
        if (m_debtsStates->state() != LoadStateView::State::Content)
            m_debtsStates->showSkeleton();
    } else if (m_debtsStates->state() == LoadStateView::State::Content) {
        m_debts->refreshTiles(); // the currency may have changed since
    }
}

// Keeps its failures to the debts section: whatever the read throws is caught and shown there, so
// it cannot fail the load that started it.
QCoro::Task<void> DashboardPage::loadDebts(ScreenGuard::Ticket ticket, bool askServer)
{
    AppState &state = appState();
    QJsonObject list;
    // Held until after the ticket test, so that a failure is dropped like a late answer when the
    // section has moved on.
    std::exception_ptr failure;
    try {
        const QString open = QStringLiteral("open");
        if (askServer)
            list = co_await loadMergedCustomerDebts(state, open);
        else
            list = keptMergedCustomerDebts(state, open);
    } catch (...) {
        failure = std::current_exception(); // shown in the section, with Retry
    }
    // Returns before clearing m_debtsPending, which by now may belong to a newer load whose debts
    // are still on their way.
    if (!ticket)
        co_return;
    m_debtsPending = false;
    if (failure) {
        // Empties the rows as well, so that the count of shown debts is 0 while the failure is on
        // the page.
        showDebts({});
        m_debtsStates->showFailure(apiFailureDetail(failure));
        co_return;
    }
    m_debtsStates->showContent();
    showDebts(dashboardDebtRows(asRows(list.value(QStringLiteral("debts")))));
}

int DashboardPage::shownDebtCount() const
{
    return m_debts->rowCount();
}

void DashboardPage::showDebts(const QList<QJsonObject> &debts)
{
    m_debts->setRows(debts);
    // Fitted after the rows are set, because the height follows their number, up to
    // kDashboardDebtRows.
    m_debtsList->fitRows(kDashboardDebtRows);
}

// A debt: the customer, when it falls due and whether it is overdue, and the
// balance; an overdue one on a pale danger fill with a warning mark.
RecordTile DashboardPage::debtTile(const QJsonObject &debt) const
{
    // Whether a debt is overdue is judged by the local calendar day of the app's clock, not the
    // UTC one: at 23:30 UTC on 4 May, a device two hours ahead already compares with 5 May.
    AppState &state = appState();
    // Overdue by the same rule as the debts page and its count: a debt
    // paid in part keeps its overdue state past its date.
    const bool overdue = customerDebtIsOverdue(debt, state.clock().now().toLocalTime().date());
    RecordTile tile;
    tile.iconName = overdue ? QStringLiteral("warning") : QStringLiteral("schedule");
    tile.accent = overdue ? theme::danger : theme::warning;
    // Other debts keep the tile's default tint, so only the overdue ones stand out by their fill.
    if (overdue)
        tile.tint = theme::danger;
    tile.title = jsonText(debt, QStringLiteral("customer_name"));
    const QString due = kivo::tr(state, QStringLiteral("due_on_date"),
                                 {{QStringLiteral("date"), dueDateText(state.languageProvider().state(),
                                                                        jsonText(debt, QStringLiteral("due_date")))}});
    tile.subtitle = due + QStringLiteral(" · ") + t(overdue ? QStringLiteral("overdue") : QStringLiteral("not_paid"));
    tile.trailing = money(moneyValue(debt.value(QStringLiteral("balance"))));
    return tile;
}

void DashboardPage::renderActionCards()
{
    const QString sales = money(moneyValue(m_figures.value(QStringLiteral("sales_total"))));
    // Finds the card by name, so a name that matches no card changes nothing and gives no warning.
    // Keep these names equal to those in buildWorkArea().
    const auto detail = [this](const QString &name, const QString &text) {
        for (ActionCard &a : m_actions) {
            if (a.name == name)
                a.detail->setText(text);
        }
    };
    // The sell card names the period its amount belongs to, since the same figure means something
    // else for each choice in the period bar.
    detail(QStringLiteral("actionSell"), t(sellCardPeriodKey(m_period->key())) + QStringLiteral(": ") + sales);
    detail(QStringLiteral("actionProducts"),
           trCount(appState(), QStringLiteral("registered_items"), formatCount(m_figures.value(QStringLiteral("product_count")))));
    detail(QStringLiteral("actionAddRezor"),
           trCount(appState(), QStringLiteral("need_attention"), formatCount(m_figures.value(QStringLiteral("low_rezor_count")))));
    // This text and those for reports, documents and support are fixed descriptions; the other
    // cards show figures of the period.
    detail(QStringLiteral("actionPurchases"), t(QStringLiteral("record_supplier_rezor")));
    detail(QStringLiteral("actionExpenses"), money(moneyValue(m_figures.value(QStringLiteral("expense_total")))));
    detail(QStringLiteral("actionReports"), t(QStringLiteral("sales_rezor_profit")));
    detail(QStringLiteral("actionDocuments"), t(QStringLiteral("invoices_quotations_receipts")));
    detail(QStringLiteral("actionSupport"), t(QStringLiteral("send_us_a_message_and_see_our_reply_here")));
}

void DashboardPage::renderSupportBadge()
{
    // An empty text means there is nothing to announce, and the badge is then hidden instead of
    // being left as an empty red mark.
    const QString text = navBadgeText(appState().supportUnreadCountProvider.get());
    for (ActionCard &a : m_actions) {
        if (a.name == QLatin1String("actionSupport")) {
            a.badge->setText(text);
            a.badge->setVisible(!text.isEmpty());
        }
    }
}

void DashboardPage::renderLowStock()
{
    const QList<QJsonObject> items = asRows(m_figures.value(QStringLiteral("low_rezor_items")));
    m_lowStock->setRows(items);
    m_lowStockList->fitRows(kDashboardListRows);
    // With no products to list, the heading goes too, as the whole section is hidden.
    m_lowStockSection->setVisible(!items.isEmpty());
}

void DashboardPage::renderStatus()
{
    AppState &state = appState();
    // Starts at -1 so that a failed count stays different from 0, which means that no work is
    // waiting.
    int waiting = -1;
    try {
        // The user's work waiting in any of their businesses.
        waiting = waitingOperationsOfUser(state).total();
    } catch (const std::exception &error) {
        // Unknown: the status card then does not claim that everything is synchronized.
        qCWarning(lcUi) << "could not count the queued operations:" << error.what();
    }
    const bool synced =
        dashboardShowsSynced(state.connectivityOnlineProvider.get(), state.serverReachableProvider.get(), waiting);
    const QColor color = synced ? theme::success : theme::neutral;
    m_status->setFill(withOpacity(color, 0.10));
    m_status->setBorder(withOpacity(color, 0.30));
    m_statusIcon->setIcon(synced ? QStringLiteral("cloud_done") : QStringLiteral("save"), 24, color);
    // The title claims that everything is synchronized, so it shows only when that holds.
    // Otherwise the card turns neutral with a save icon, and the caption about working offline
    // stands alone.
    m_statusTitle->setVisible(synced);
    // Puts the result on the widget as a property, so it can be read without comparing colours or
    // translated text.
    m_status->setProperty("synced", synced);
}

void DashboardPage::open(const QString &label)
{
    navigateToMenu(this, label);
}

// Answers false only when the shell lists its menus and this label is not among them. With the
// labels "Sell" and "Products", "Reports" is unavailable; with an empty list, an empty label or a
// page outside a shell, the answer is true.
bool DashboardPage::menuAvailable(const QString &label) const
{
    const ShellContext *shell = ShellContext::of(this);
    if (!shell || label.isEmpty())
        return true;
    const QStringList labels = shell->menuLabels.get();
    // Before the shell has shown a business nothing is known to be missing.
    return labels.isEmpty() || labels.contains(label);
}

void DashboardPage::applyMenuAccess()
{
    // Called at each load and again when the menus change, so the flag keeps the connection to a
    // single one. The shell is looked for here, not in the constructor, and if there is none yet
    // the next call tries again.
    if (!m_watchingMenus) {
        if (ShellContext *shell = ShellContext::of(this)) {
            m_watchingMenus = true;
            connect(&shell->menuLabels, &ProviderBase::changed, this, &DashboardPage::applyMenuAccess);
        }
    }
    // A card for a menu the member does not have would open nothing.
    for (ActionCard &a : m_actions)
        a.card->setVisible(menuAvailable(a.opens));
    // Unlike the action cards, the metric cards stay visible without their menu, because the
    // figure is still worth reading. Only the arrow and the hand cursor, which promise that a tap
    // opens something, are taken away.
    for (MetricCard &m : m_metrics) {
        const bool available = menuAvailable(m.opens);
        m.arrow->setVisible(available);
        m.card->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The debts are shown to whoever sees the dashboard; "See all" only to
    // whoever may open the debts menu.
    if (m_seeAllDebts)
        m_seeAllDebts->setVisible(menuAvailable(kCustomerDebtsMenu));
}

// Asks for a quantity, sends the stock entry, and then either tells the server's refusal, takes
// its answer, or reports that the entry was kept on the device. The product is passed by value
// because the low stock rows may be replaced while the dialog is open.
QCoro::Task<void> DashboardPage::addRezor(QJsonObject product)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    QuantityAsk ask;
    ask.title = kivo::tr(state, QStringLiteral("add_rezor_title"), {{QStringLiteral("name"), jsonText(product, QStringLiteral("name"))}});
    ask.iconName = QStringLiteral("add_box");
    ask.message = kivo::tr(state, QStringLiteral("currently_available_count"),
                           {{QStringLiteral("count"), figureText(product.value(QStringLiteral("rezor")))}});
    ask.label = kivo::tr(state, QStringLiteral("quantity_to_add"));
    ask.fieldName = QStringLiteral("addRezorQuantity");
    ask.confirmLabel = kivo::tr(state, QStringLiteral("add_rezor"));
    ask.formName = QStringLiteral("addRezorForm");
    ask.refusal = kivo::tr(state, QStringLiteral("enter_a_quantity_greater_than_zero"));
    QCoro::Task<std::optional<double>> asking = askQuantity(this, std::move(ask));
    const std::optional<double> quantity = co_await std::move(asking);
    // No quantity means the question was left without an answer; nothing has been sent at this
    // point.
    if (!ticket || !quantity)
        co_return;

    // A product without a cost price is sent with a cost of 0, so the payload carries a number and
    // not a null.
    QJsonValue unitCost = product.value(QStringLiteral("cost_price"));
    if (unitCost.isNull() || unitCost.isUndefined())
        unitCost = 0;
    const QJsonObject body = rezorInPayload(product.value(QStringLiteral("id")), *quantity, unitCost,
                                            kivo::tr(state, QStringLiteral("added_from_low_rezor_dashboard_alert")));
    // Empty until sendRezorIn() returns. Each path that leaves it empty also leaves the coroutine,
    // so the reads of it below are valid.
    std::optional<RezorInSent> sent;
    try {
        const RezorInSent answered = co_await sendRezorIn(state, body);
        sent = answered;
    } catch (const ApiError &error) {
        // The server's refusal is told here; any other failure reaches the action's top.
        const QJsonValue detail = error.body.toObject().value(QStringLiteral("detail"));
        // The server's own reason is shown when it is plain text. If the detail is missing or has
        // another form, such as a list, the general message takes its place. Nothing is shown once
        // the ticket has lapsed.
        if (ticket)
            showSnackBar(this, detail.isString() ? detail.toString() : kivo::tr(state, QStringLiteral("rezor_in_could_not_be_saved")));
        co_return;
    }
    if (!ticket)
        co_return;
    if (sent->answer) {
        // When showHeldNotice() reports the entry as held, its notice is the whole answer and the
        // page is not read again; otherwise the reload brings the new stock.
        if (!showHeldNotice(this, *sent->answer))
            reload();
        co_return;
    }
    if (!sent->keptOffline)
        co_return; // signed out: nowhere to keep it
    // The entry now exists only on this device. The rest of the app is told first, then this page
    // reads again, and the message says where the entry was kept.
    state.notifyLocalDataChanged(false);
    reload();
    showKeptOnDevice(this);
}

// Asks before it acts, since the balance is given up, and names the amount and the table as the
// tapped row showed them.
QCoro::Task<void> DashboardPage::clearUnpaidTable(QJsonObject tab)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    ConfirmRequest request;
    request.title = kivo::tr(state, QStringLiteral("clear_unpaid_balance_question"));
    request.message = kivo::tr(state, QStringLiteral("clear_amount_for_table_customer_did_not_pay"),
                               {{QStringLiteral("amount"), money(moneyValue(tab.value(QStringLiteral("balance"))))},
                                {QStringLiteral("table"), jsonText(tab, QStringLiteral("label"))}});
    request.confirmLabel = kivo::tr(state, QStringLiteral("clear_unpaid"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    request.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, request);
    // Both a refusal and a page that has moved on during the question end here, before any write
    // is made.
    if (!ticket || !confirmed)
        co_return;
    // Not kept offline: the owner decides again once the server answers.
    ConfirmedWrite write;
    write.path = serviceTabClearUnpaidPath(valueText(tab.value(QStringLiteral("id"))));
    // The note is sent as the same English text whatever the user's language, unlike the looked-up
    // texts around it, which are for the screen.
    write.body = QJsonObject{{QStringLiteral("note"), QStringLiteral("Owner cleared unpaid table balance from Dashboard")}};
    QCoro::Task<bool> change = serverTookChange(this, state, ticket, std::move(write),
                                                kivo::tr(state, QStringLiteral("could_not_clear_the_unpaid_balance")));
    const bool cleared = co_await std::move(change);
    // The text for a failure was handed to serverTookChange() with the change, so there is nothing
    // more to say here and the table stays listed.
    if (!cleared)
        co_return;
    showSnackBar(this, kivo::tr(state, QStringLiteral("unpaid_balance_cleared")), 4000);
    reload();
}

QCoro::Task<void> DashboardPage::openSupportMessages()
{
    // The namespace is needed: the bare name would find this member, which takes no arguments,
    // before the free function of the same name.
    co_await kivo::openSupportMessages(this, appState());
}

} // namespace kivo
