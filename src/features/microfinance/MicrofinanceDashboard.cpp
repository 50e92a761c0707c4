/*
 * Shows a lender's figures for a chosen period and branch: first from what the device keeps, then,
 * where the server is asked, from its answer. Each source ends in showDashboard, which stores the
 * figures with two flags, local and placeholder, and has render build the body anew.
 * refreshFromNetwork notes the Choice it started with and compares it with the current one before
 * showing, so a late answer does not replace the figures of a newer choice. A new sync revision
 * starts a delayed local rebuild, while a new period or branch also asks the server silently.
 */
#include "features/microfinance/MicrofinanceDashboard.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/PluralText.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/BackgroundSync.h"
#include "sync/LoanDashboardSnapshots.h"
#include "sync/LoanOfflineBuilders.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/DashboardComponents.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"
#include "ui/ComboFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The wait between a new sync revision and the rebuild from local data, so that a run of sync
// changes need not rebuild the page for each one.
constexpr qint64 kRevisionDebounceMs = 3000;
// How long the page stays on empty figures before emptyRefresh asks whether the server can be
// reached.
constexpr qint64 kEmptyRefreshMs = 3000;
// The bars stand on a base line at 220 - 16 - 6 = 198, so the tallest one, at 170, leaves 28 free
// above it. A change of either height has to keep that sum positive.
constexpr double kChartHeight = 220;
constexpr double kBarMaxHeight = 170;
// The item data of the combo's first entry. It exists only in the combo: the branch filter itself
// holds nullopt for all branches, and the two are translated where the combo is read and filled.
const QString kAllDashboardBranches = QStringLiteral("all");
// The due groups and high-risk members show this many rows and scroll beyond.
constexpr int kOverviewListRows = 4;

// Gives the objects of a JSON array in their order and drops entries of other kinds. A missing
// value or one that is not an array gives an empty list, which the callers show as "no data".
QList<QJsonObject> jsonObjectRows(const QJsonValue &value)
{
    QList<QJsonObject> rows;
    for (const QJsonValue &row : value.toArray()) {
        if (row.isObject())
            rows.append(row.toObject());
    }
    return rows;
}

// A list of the overview: painted tiles, as tall as a few of them (it scrolls beyond).
RecordTileView *overviewList(const QList<QJsonObject> &rows, RecordPresenter presenter, const QString &name, QWidget *parent)
{
    // The model gets the same parent as the list. The callers pass the body, so model and list
    // both go when render replaces it.
    auto *model = new RecordListModel(std::move(presenter), parent);
    model->setRows(rows);
    RecordTileView *list = makeRecordTileView(model, name, parent);
    list->fitRows(kOverviewListRows);
    return list;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Title, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *greyText(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Body, parent, theme::mutedText);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QLabel *iconLabel(const QString &icon, const QColor &color, QWidget *parent, int size = 22)
{
    auto *label = new QLabel(parent);
    label->setPixmap(materialIconPixmap(icon, size, color));
    return label;
}

// A 12 × 12 rounded square of the colour, then the label.
QWidget *chartLegend(const QColor &color, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *swatch = new Surface(box);
    swatch->setFixedSize(12, 12);
    swatch->setRadius(3);
    swatch->setFill(color);
    row->addWidget(swatch);
    row->addWidget(roleLabel(text, TextRole::Caption, box, theme::bodyText));
    return box;
}

// A group of loans due in the period: the borrower, the due date, the amount,
// and the count of loans as a chip beside the name (never run into it).
RecordTile dueGroupTile(const QString &currency, const QString &language, const QJsonObject &group)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("event_available");
    tile.accent = theme::accentText;
    tile.title = valueText(group.value(QStringLiteral("borrower_name")));
    // A group without a loan_count counts as one loan. The chip appears from two loans on, so a
    // group with the count 1 and one without a count look the same.
    const int loanCount = group.contains(QStringLiteral("loan_count"))
                              ? int(dashboardNumber(group.value(QStringLiteral("loan_count"))))
                              : 1;
    if (loanCount > 1)
        tile.chips.append(TileChip{trCount(language, QStringLiteral("loan_count_label"), loanCount), theme::accentText});
    tile.subtitle = valueText(group.value(QStringLiteral("due_date")));
    tile.trailing = formatMoney(currency, QJsonValue(dashboardNumber(group.value(QStringLiteral("amount")))));
    tile.trailingColor = theme::bodyText;
    return tile;
}

// A member with overdue loans: the name, why, and the overdue balance.
RecordTile highRiskTile(const QString &currency, const QString &language, const QJsonObject &row)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("warning_amber");
    tile.accent = theme::danger;
    tile.title = valueText(row.value(QStringLiteral("name")));
    tile.subtitle = highRiskSubtitle(language, row);
    tile.trailing = formatMoney(currency, QJsonValue(dashboardNumber(row.value(QStringLiteral("overdue_balance")))));
    tile.trailingColor = theme::dangerText;
    return tile;
}

} // namespace

// ---- Chart

LoanPerformanceChart::LoanPerformanceChart(QList<QJsonObject> rows, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("loanPerformanceChart"));
    // The height must stay fixed, because barHeight and paintEvent measure from the constants and
    // not from the widget's actual height.
    setFixedHeight(int(kChartHeight));
    setMinimumWidth(120);
}

// Scales a value so that the maximum gets the full 170: 50 of 200 gives 42.5. Zero and negative
// values give no bar, and the negated comparisons also catch NaN, which a plain "value <= 0" would
// let through. The result stays within 170 as long as value is not above maximum.
double LoanPerformanceChart::barHeight(double value, double maximum)
{
    if (!(value > 0) || !(maximum > 0))
        return 0;
    return kBarMaxHeight * value / maximum;
}

// Draws a column for each month, with the disbursed bar on the left, the collected bar on the
// right and the month's label beneath them.
void LoanPerformanceChart::paintEvent(QPaintEvent *)
{
    // Without rows the column width below would be a division by zero.
    if (m_rows.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both kinds of bar in every month share this one maximum, so their heights can be compared
    // across the whole chart.
    const double maximum = chartMaximum(m_rows);
    const double columnWidth = double(width()) / m_rows.size();
    const double labelHeight = 16;
    // The y coordinate the bars stand on. With a height of 220 it is 198; the label starts 6
    // lower, at 204, and its 16 reach exactly to the bottom edge.
    const double base = kChartHeight - labelHeight - 6;
    const QColor disbursedColor = theme::accentOrange;
    const QColor collectedColor = theme::accentGreen;
    painter.setFont(sizedFont(painter.font(), theme::text::chartLabel));
    for (int i = 0; i < m_rows.size(); ++i) {
        const QJsonObject &row = m_rows.at(i);
        // Each column keeps 3 free on both sides and 3 between its two bars. With a width of 360
        // and 6 months a column is 60, inner is 54 and each bar (54 - 3) / 2 = 25.5; in the first
        // column the bars start at 3 and 31.5.
        const double left = i * columnWidth + 3;
        const double inner = std::max(0.0, columnWidth - 6);
        // With many months in a narrow widget the difference can fall below zero; the lower bound
        // then gives bars without width instead of rectangles turned inside out.
        const double barWidth = std::max(0.0, (inner - 3) / 2);
        const double values[2] = {dashboardNumber(row.value(QStringLiteral("disbursed"))),
                                  dashboardNumber(row.value(QStringLiteral("collected")))};
        for (int b = 0; b < 2; ++b) {
            const double h = barHeight(values[b], maximum);
            if (h <= 0)
                continue;
            const QRectF bar(left + b * (barWidth + 3), base - h, barWidth, h);
            // The corner radius is at most half the bar's width, so the two curves cannot cross,
            // and at most its height, so a bar only 2 high gets a radius of 2 and its curves do
            // not start below the base line.
            const double r = std::min({6.0, barWidth / 2, h});
            QPainterPath path;
            // Only the top corners are rounded. The path starts at the lower left, goes over the
            // top and closes along the base line, which keeps the bar's foot square.
            path.moveTo(bar.left(), bar.bottom());
            path.lineTo(bar.left(), bar.top() + r);
            path.quadTo(bar.left(), bar.top(), bar.left() + r, bar.top());
            path.lineTo(bar.right() - r, bar.top());
            path.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + r);
            path.lineTo(bar.right(), bar.bottom());
            path.closeSubpath();
            painter.fillPath(path, b == 0 ? disbursedColor : collectedColor);
        }
        painter.setPen(theme::chartText);
        // The label may use the whole column, including the margins the bars leave free, and is
        // centred under the pair.
        const QRectF labelBox(i * columnWidth, base + 6, columnWidth, labelHeight);
        painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
                         chartMonthLabel(valueText(row.value(QStringLiteral("month")))));
    }
}

// ---- Screen

MicrofinanceDashboard::MicrofinanceDashboard(AppState &state, std::function<void(const QString &)> onOpenMenu,
                                             QWidget *parent)
    : ShellPage(state, parent), m_onOpenMenu(std::move(onOpenMenu)),
      m_dashboard(emptyMicrofinanceDashboard(QStringLiteral("month")))
{
    setObjectName(QStringLiteral("MicrofinanceDashboard"));
    // The period menu sits in the hero, built again with each render.
    PeriodChooser::Fields period;
    period.periodKey = QStringLiteral("month");
    period.customDays = 31;
    // The same days are offered whatever date is passed in: from the start of 2020 to the start of
    // 2100.
    period.offeredDays = [](const QDate &) { return DateRange{QDate(2020, 1, 1), QDate(2100, 1, 1)}; };
    m_period = new PeriodChooser(state, this, period);
    // Choosing a period, in the hero or through the custom range, is followed up here and not by
    // the methods that pass the choice on to the chooser.
    connect(m_period, &PeriodChooser::changed, this,
            [this] { runInBackground(this, localThenRefresh(), "the microfinance overview of another period"); });
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(12);

    // The branch stays above the figures in every state.
    auto *branchBox = new QWidget(this);
    auto *branchRow = new QHBoxLayout(branchBox);
    branchRow->setContentsMargins(16, 4, 16, 0);
    branchRow->addWidget(iconLabel(QStringLiteral("location_on"), theme::accentText, branchBox, 18));
    branchRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("branch")), TextRole::Body, branchBox));
    m_branch = new QComboBox(branchBox);
    keepComboInPlace(m_branch);
    m_branch->setObjectName(QStringLiteral("mfiBranchSelector"));
    branchRow->addWidget(m_branch, 1);
    setHeader(branchBox);
    // QComboBox sends activated only when the user picks an entry, even the current one. Setting
    // the index in fillBranches therefore does not come back here as a choice of branch.
    connect(m_branch, &QComboBox::activated, this, [this](int index) {
        const QString value = m_branch->itemData(index).toString();
        chooseBranch(value == kAllDashboardBranches ? std::nullopt : std::optional<QString>(value));
    });
    // At this point the list has just the entry for all branches, as m_branches is first filled in
    // bootstrap, which fills the combo again.
    fillBranches();

    m_bodyHost = new QVBoxLayout;
    m_bodyHost->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodyHost);
    layout->addStretch(1);
    // Draws the empty figures at once. It needs m_bodyHost from above. showDashboard could not be
    // used yet, because it may stop m_emptyRefreshTimer, which is created only further down.
    render();

    m_revisionDebounce = state.clock().createTimer(this);
    m_revisionDebounce->setSingleShot(true);
    connect(m_revisionDebounce, &ClockTimer::timeout, this,
            [this] { runInBackground(this, applyLocalSnapshot(), "rebuilding the microfinance overview"); });
    m_emptyRefreshTimer = state.clock().createTimer(this);
    m_emptyRefreshTimer->setSingleShot(true);
    connect(m_emptyRefreshTimer, &ClockTimer::timeout, this,
            [this] { runInBackground(this, emptyRefresh(), "asking for the microfinance overview"); });

    // The starting point for the comparison in load. The slot below leaves m_seenRevision alone on
    // purpose of that test: load has to find the difference itself to tell a reload caused by sync
    // from the Refresh action.
    m_seenRevision = state.syncRevisionProvider.get();
    connect(&state.syncRevisionProvider, &ProviderBase::changed, this,
            [this] { m_revisionDebounce->start(kRevisionDebounceMs); });
    // The filter lives in AppState and not in this page, so the combo is set from it again before
    // the figures of the new branch are fetched.
    connect(&state.financeBranchFilterProvider, &ProviderBase::changed, this, [this] {
        fillBranches();
        runInBackground(this, localThenRefresh(), "the microfinance overview of another branch");
    });
    // The device's figures stay; only whether the notice is true changes.
    connect(&state.serverReachableProvider, &ProviderBase::changed, this, [this] {
        // The current placeholder flag is handed on. Passing false would make an empty page count
        // as real figures, stop the waiting timer and let emptyRefresh end without asking.
        if (m_showingLocal && !m_dashboard.isEmpty())
            showDashboard(m_dashboard, true, m_emptyPlaceholder);
    });
}

// No value means all branches.
std::optional<QString> MicrofinanceDashboard::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

// Period, custom range and branch as one value. The loading methods take it once at their start,
// so that the query, the checks and the storing all speak of the same selection even if the user
// changes it meanwhile.
MicrofinanceDashboard::Choice MicrofinanceDashboard::currentChoice() const
{
    return Choice{period(), customRange(), selectedLocationId()};
}

// Runs in three ways: the first call sets the page up from local data, a call after a new sync
// revision only starts the delayed rebuild, and any other call is a full refresh.
QCoro::Task<void> MicrofinanceDashboard::load()
{
    if (!m_bootstrapped) {
        // Set before the wait, so that a second call arriving while bootstrap is still running
        // does not start it again.
        m_bootstrapped = true;
        co_await bootstrap();
        co_return;
    }
    // The shell reloads the open page when the sync revision changes; such a
    // reload is the debounced local rebuild's, never a server request. Only
    // a reload with the revision unchanged since the last one is the
    // Refresh action's.
    const int revision = appState().syncRevisionProvider.get();
    // With 7 seen last and 8 current, 8 is noted and the timer started; the next call with 8 still
    // current goes on to refreshHandler.
    if (revision != m_seenRevision) {
        m_seenRevision = revision;
        m_revisionDebounce->start(kRevisionDebounceMs);
        co_return;
    }
    co_await refreshHandler();
}

QCoro::Task<void> MicrofinanceDashboard::bootstrap()
{
    // Taken before the wait and tested after it, so the rest is skipped when the ticket no longer
    // holds. The other coroutines here use their tickets in the same way.
    const auto ticket = pageTicket();
    // Opening never asks the server: the branches are the ones the device
    // keeps (none on a fresh install, until a refresh or the background sync).
    m_branches = loadLocalFinanceList(appState(), kFinanceLocationsPath);
    fillBranches();
    co_await applyLocalSnapshot();
    if (!ticket)
        co_return;
    scheduleEmptyDashboardRefresh();
}

// Looks for figures on the device in a fixed order and shows the first it finds: the stored
// overview, the cached answer to the same request, an overview built from the cached records, and
// finally an empty one marked as a placeholder. It asks the server for nothing itself, but in the
// last case starts the timer that may.
QCoro::Task<void> MicrofinanceDashboard::applyLocalSnapshot()
{
    const auto ticket = pageTicket();
    const Choice choice = currentChoice();
    const std::optional<Session> session = appState().sessionProvider.state();
    const QString businessId = session ? session->businessId : QString();
    ++m_localRuns;

    // The stored overview is looked up by business and period alone. It cannot tell one branch or
    // one custom range from another, so both of these go on to the request cache, where they are
    // part of the query.
    if (!businessId.isEmpty() && choice.period != QLatin1String("custom") && !choice.branch) {
        const auto snapshot = OfflineMicrofinanceDashboard::load(appState(), businessId, choice.period);
        if (snapshot) {
            showDashboard(snapshot->data, true, false);
            co_return;
        }
    }
    const QueryParams query = microfinanceDashboardQuery(appState().clock(), choice.period, choice.range, choice.branch);
    const std::optional<QJsonValue> cached =
        readOfflineApiCache(appState(), kMicrofinanceDashboardPath, query);
    // A cached answer that does not fit the chosen branch is passed over, and the search goes on
    // with the cached records.
    if (cached && cached->isObject() && dashboardAnswerFitsBranch(cached->toObject(), choice.branch)) {
        showDashboard(cached->toObject(), true, false);
        co_return;
    }
    QDateTime start;
    QDateTime end;
    // For every period but the custom one both times stay null.
    if (choice.period == QLatin1String("custom") && choice.range) {
        start = QDateTime(choice.range->start, QTime(0, 0));
        end = QDateTime(choice.range->end, QTime(0, 0));
    }
    const std::optional<QJsonObject> built =
        buildMicrofinanceDashboardFromCache(appState(), choice.branch, choice.period, start, end);
    if (!ticket || !(currentChoice() == choice))
        co_return;
    if (built) {
        showDashboard(*built, true, false);
        co_return;
    }
    // The flag has to be set before the next call, which starts the timer only while
    // m_emptyPlaceholder is true.
    showDashboard(emptyMicrofinanceDashboard(choice.period), true, true);
    scheduleEmptyDashboardRefresh();
}

// Stops before it starts, so it can be called repeatedly: bootstrap calls it once more after
// applyLocalSnapshot may have done so, and one wait remains. With real figures on the page it only
// ends a wait.
void MicrofinanceDashboard::scheduleEmptyDashboardRefresh()
{
    m_emptyRefreshTimer->stop();
    if (m_emptyPlaceholder)
        m_emptyRefreshTimer->start(kEmptyRefreshMs);
}

// Runs when the timer ends. The placeholder flag is tested twice: first to spare the reachability
// check when figures are already there, then again because they may have arrived while that check
// was waiting.
QCoro::Task<void> MicrofinanceDashboard::emptyRefresh()
{
    const auto ticket = pageTicket();
    if (!m_emptyPlaceholder)
        co_return;
    const bool reachable = co_await isApiReachable(appState());
    if (!ticket || !reachable || !m_emptyPlaceholder)
        co_return;
    // Nobody asked for this refresh, so a failure must not raise a message.
    co_await refreshFromNetwork(true);
}

// Asks the server for the current choice and shows the answer. Every failure leaves the page as it
// is; silent decides only whether a refusal by the server is told to the user.
QCoro::Task<void> MicrofinanceDashboard::refreshFromNetwork(bool silent)
{
    const auto ticket = pageTicket();
    if (!ticket)
        co_return;
    const Choice choice = currentChoice();
    const std::optional<Session> session = appState().sessionProvider.state();
    const QString businessId = session ? session->businessId : QString();
    const QueryParams query = microfinanceDashboardQuery(appState().clock(), choice.period, choice.range, choice.branch);
    QJsonObject answer;
    try {
        const ApiResponse response =
            co_await appState().api().get(kMicrofinanceDashboardPath, query);
        // An answer made up from the offline cache is not news from the server.
        if (response.servedFromOfflineCache() || !response.data.isObject())
            co_return;
        answer = response.data.toObject();
    } catch (const std::exception &error) {
        // The figures shown stay. A refresh the user asked for that the
        // server refused says why; a silent one, or one without a
        // connection, only ends.
        qCInfo(lcSync, "microfinance overview refresh (%s): %s", silent ? "silent" : "asked", error.what());
        // std::current_exception gives the caught error only while the handler is running, so this
        // test has to stay inside it.
        if (!silent && ticket && !isConnectionFailure(std::current_exception()))
            showSnackBar(this, apiFailureDetail(error));
        co_return;
    }
    // An answer for a different branch is neither stored nor shown. This has to come before the
    // saving below, or it could be kept as the overview of all branches.
    if (!dashboardAnswerFitsBranch(answer, choice.branch))
        co_return;
    if (!ticket)
        co_return;
    // Only answers for all branches are stored, since the store has no place for the branch. This
    // comes before the comparison of choices: an answer that arrives after the user has moved on
    // is still right for the period it was asked for.
    if (!businessId.isEmpty() && !choice.branch) {
        try {
            // Storing is a side step. If it throws, the warning is logged and the answer is still
            // shown below.
            OfflineMicrofinanceDashboard::save(appState(), businessId, choice.period, answer);
        } catch (const std::exception &error) {
            qCWarning(lcSync, "keeping the microfinance overview: %s", error.what());
        }
    }
    // The user may have picked another period or branch during the request; that choice has
    // started its own load, so this answer must not be drawn over it.
    if (!(currentChoice() == choice))
        co_return;
    showDashboard(answer, false, false);
}

// The Refresh action. Local figures are shown before the server is asked, so the page has
// something current even if the request fails. It is the one caller that passes false, so a
// refusal by the server is reported.
QCoro::Task<void> MicrofinanceDashboard::refreshHandler()
{
    scheduleBackgroundSync(appState(), true);
    co_await applyLocalSnapshot();
    co_await refreshFromNetwork(false);
}

// Follows a change of period or branch. The local figures replace those of the previous choice
// without waiting for the network, and the silent request then brings them up to date.
QCoro::Task<void> MicrofinanceDashboard::localThenRefresh()
{
    const auto ticket = pageTicket();
    co_await applyLocalSnapshot();
    if (!ticket)
        co_return;
    co_await refreshFromNetwork(true);
}

QString MicrofinanceDashboard::period() const
{
    return m_period->key();
}

// Has a value only while the custom period is chosen, which keeps dates of an earlier custom
// choice out of the query and out of the comparison of choices.
std::optional<DashboardRange> MicrofinanceDashboard::customRange() const
{
    const ListPeriod &chosen = m_period->period();
    if (chosen.key != QLatin1String("custom"))
        return std::nullopt;
    return DashboardRange{chosen.customStart, chosen.customEnd};
}

// Only passes the key on. The reload comes from the chooser's changed signal, connected in the
// constructor, so starting one here as well would load twice.
void MicrofinanceDashboard::onPeriodChanged(const QString &periodKey)
{
    m_period->choose(periodKey);
}

void MicrofinanceDashboard::chooseBranch(const std::optional<QString> &branchId)
{
    // The branch filter's own change runs the local figures and a silent
    // refresh; choosing the branch already shown changes nothing.
    appState().financeBranchFilterProvider.set(branchId);
}

void MicrofinanceDashboard::openMenu(const QString &label)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (m_onOpenMenu)
        m_onOpenMenu(label);
}

// The one place where figures and flags change together. The flags are set before render, which
// reads m_showingLocal to decide on the offline notice.
void MicrofinanceDashboard::showDashboard(QJsonObject data, bool local, bool placeholder)
{
    m_dashboard = std::move(data);
    m_showingLocal = local;
    m_emptyPlaceholder = placeholder;
    // Real figures make the pending request for an empty page pointless.
    if (!placeholder)
        m_emptyRefreshTimer->stop();
    render();
}

void MicrofinanceDashboard::fillBranches()
{
    // Clearing, adding and selecting would each be able to send currentIndexChanged; the blocker
    // keeps the refill quiet until the method returns.
    const QSignalBlocker quiet(m_branch);
    m_branch->clear();
    m_branch->addItem(kivo::tr(appState(), QStringLiteral("all_branches")), kAllDashboardBranches);
    for (const QJsonObject &row : m_branches)
        m_branch->addItem(valueText(row.value(QStringLiteral("name"))), valueText(row.value(QStringLiteral("id"))));
    const std::optional<QString> branch = selectedLocationId();
    // findData gives -1 for a branch that is not in the list, for instance before the device has
    // any branches. The combo then shows no selection, while the filter itself stays in force.
    m_branch->setCurrentIndex(m_branch->findData(branch ? *branch : kAllDashboardBranches));
}

// Builds the whole body again from m_dashboard instead of updating single widgets, so no section
// can keep a figure from an earlier answer. The combo in the header is not part of the body and
// survives.
void MicrofinanceDashboard::render()
{
    // A tap inside the old body, such as on the period filter, can lead here while that widget is
    // still handling it, so it is deleted later and not at once. Hiding it first takes it out of
    // the layout's space, so the old and new bodies are not shown together.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(contentArea());
    m_body->setObjectName(QStringLiteral("mfiDashboardBody"));
    m_bodyHost->addWidget(m_body);
    auto *page = new QVBoxLayout(m_body);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);

    // The figures built on the device are the page's first answer; the
    // notice that they are the device's shows only while the server cannot
    // be reached.
    if (m_showingLocal && !appState().serverReachableProvider.get()) {
        auto *banner = new AppOfflineStatusBanner(m_body);
        banner->setObjectName(QStringLiteral("mfiOfflineBanner"));
        page->addWidget(banner);
    }
    // The order of these calls is the order of the sections on the page. The due list and the
    // overdue alert add nothing when they have nothing to show.
    renderHero(page);
    renderDueList(page);
    renderQuickMenus(page);
    renderOverdueAlert(page);
    renderPortfolio(page);
    renderPerformance(page);
    renderHighRisk(page);
}

QString MicrofinanceDashboard::text(const char *key) const { return kivo::tr(appState(), QString::fromLatin1(key)); }

QString MicrofinanceDashboard::moneyText(double value) const
{
    return formatMoney(appState().currencyProvider.code(), QJsonValue(value));
}

// A key missing from the answer reaches dashboardNumber as an undefined JSON value.
double MicrofinanceDashboard::figure(const char *key) const { return dashboardNumber(m_dashboard.value(QLatin1String(key))); }

// The hero with the period filter.
void MicrofinanceDashboard::renderHero(QVBoxLayout *page)
{
    // Both callbacks below carry this ticket and test it first, because they are held by widgets
    // and run at some later time.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppFinancePeriodFilter::Fields filter;
    filter.periodKey = period();
    filter.onPeriodChanged = [this, ticket](const QString &key) {
        if (ticket)
            onPeriodChanged(key);
    };
    filter.onPickCustomRange = [this, ticket] {
        if (ticket)
            runAction(this, m_period->pickCustomRange());
    };
    // The label is filled only for a custom range; for the other periods it keeps its default.
    if (const std::optional<DashboardRange> range = customRange())
        filter.customRangeLabel = customRangeLabel(range->start, range->end, screenLanguage(this));
    filter.onHero = true;
    filter.languageCode = appState().languageProvider().state();
    AppDashboardHero::Fields hero;
    hero.title = text("mfi_admin_dashboard");
    hero.subtitle = dashboardSubtitle(text("mfi_dashboard_subtitle_short"), m_dashboard, screenLanguage(this));
    hero.onPeriodChanged = filter.onPeriodChanged;
    // The first two figures are read straight from the answer, while the profit goes through
    // dashboardPeriodProfit. The portfolio section uses the same calls, so the two places agree.
    hero.stats = {{text("mfi_outstanding_balance"), moneyText(figure("outstanding_balance"))},
                  {text("mfi_available_lending"), moneyText(figure("available_for_lending"))},
                  {text("mfi_profit_period"), moneyText(dashboardPeriodProfit(m_dashboard))}};
    hero.iconName = QStringLiteral("account_balance");
    hero.periodFilter = new AppFinancePeriodFilter(filter);
    auto *heroWidget = new AppDashboardHero(hero, m_body);
    heroWidget->setObjectName(QStringLiteral("mfiHero"));
    page->addWidget(heroWidget);
}

// Due in this period.
void MicrofinanceDashboard::renderDueList(QVBoxLayout *page)
{
    // The title is left out together with the list when no loan is due, unlike the high-risk
    // section, which says so in words.
    const QList<QJsonObject> groups = dashboardDueGroups(m_dashboard);
    if (groups.isEmpty())
        return;
    page->addWidget(sectionTitle(text("mfi_due_in_period"), m_body));
    const QString currency = appState().currencyProvider.code();
    const QString language = appState().languageProvider().state();
    // The list calls the presenter after this method has returned, so currency and language are
    // captured by value. A change of either shows once the body is built again.
    page->addWidget(overviewList(
        groups, [currency, language](const QJsonObject &group) { return dueGroupTile(currency, language, group); },
        QStringLiteral("mfiDueList"), m_body));
}

// The quick menus, each opening its lending menu.
void MicrofinanceDashboard::renderQuickMenus(QVBoxLayout *page)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    auto *quickHeader = new QHBoxLayout;
    quickHeader->addWidget(iconLabel(QStringLiteral("apps"), theme::accentText, m_body));
    quickHeader->addWidget(sectionTitle(text("mfi_quick_menus"), m_body), 1);
    quickHeader->addWidget(roleLabel(text("tap_card_to_continue"), TextRole::Caption, m_body, theme::mutedText));
    page->addLayout(quickHeader);
    std::vector<QWidget *> tiles;
    int index = 0;
    const QString language = appState().languageProvider().state();
    for (const QuickMenuEntry &entry : dashboardQuickMenus(language, appState().currencyProvider.code(), m_dashboard)) {
        AppQuickMenuTile::Fields tile;
        tile.title = entry.title;
        tile.iconName = entry.iconName;
        tile.color = entry.color;
        tile.subtitle = entry.subtitle;
        // The entry is gone when the loop moves on, so the tap handler takes its own copy of the
        // menu's name.
        const QString menu = entry.menu;
        tile.onTap = [this, ticket, menu] {
            if (ticket)
                openMenu(menu);
        };
        auto *widget = new AppQuickMenuTile(tile);
        // The number follows the order of the entries: mfiQuickMenu0, mfiQuickMenu1 and so on.
        // Putting an entry in front shifts the names of those after it.
        widget->setObjectName(QStringLiteral("mfiQuickMenu%1").arg(index++));
        tiles.push_back(widget);
    }
    page->addWidget(new AppQuickMenuGrid(tiles, m_body));
}

// The overdue alert, while any loan is overdue.
void MicrofinanceDashboard::renderOverdueAlert(QVBoxLayout *page)
{
    // The same count decides about the overdue flags in the portfolio, so the alert and those
    // flags appear together.
    const double overdue = dashboardOverdueCount(m_dashboard);
    if (overdue <= 0)
        return;
    auto *alert = new Surface(m_body);
    alert->setObjectName(QStringLiteral("mfiOverdueAlert"));
    // Fill and border are the same danger colour at 8% and 22% opacity, so the box stays a light
    // tint and the text on it readable.
    QColor fill = theme::danger;
    fill.setAlphaF(0.08);
    QColor border = theme::danger;
    border.setAlphaF(0.22);
    alert->setFill(fill);
    alert->setBorder(border);
    alert->setRadius(16);
    auto *row = new QHBoxLayout(alert);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(iconLabel(QStringLiteral("warning_amber"), theme::danger, alert));
    // One line made of the overdue label and count, a middle dot, and the outstanding balance
    // followed by its label in lower case. For three overdue loans it starts with the label and ":
    // 3".
    auto *line = roleLabel(text("mfi_overdue_loans") + QStringLiteral(": ") + dashboardCountText(QJsonValue(overdue))
                               + QStringLiteral(" \u00b7 ") + moneyText(figure("outstanding_balance"))
                               + QStringLiteral(" ") + text("mfi_outstanding_balance").toLower(),
                           TextRole::Label, alert, theme::dangerText);
    line->setObjectName(QStringLiteral("mfiOverdueAlertText"));
    line->setWordWrap(true);
    row->addWidget(line, 1);
    page->addWidget(alert);
}

// The portfolio's six figures.
void MicrofinanceDashboard::renderPortfolio(QVBoxLayout *page)
{
    const QJsonObject &d = m_dashboard;
    const bool overdue = dashboardOverdueCount(d) > 0;
    // If the answer has no portfolio object this is an empty one, and the count of active loans is
    // then formed from an undefined value.
    const QJsonObject portfolio = d.value(QStringLiteral("portfolio")).toObject();
    // The last field is the overdue flag. It can be true only for the outstanding balance and the
    // overdue loans; the other four pass a fixed false.
    const std::vector<AppPortfolioStatData> stats = {
        {text("mfi_outstanding_balance"), moneyText(figure("outstanding_balance")), QStringLiteral("warning_amber"),
         theme::warning, overdue},
        {text("mfi_profit_period"), moneyText(dashboardPeriodProfit(d)), QStringLiteral("show_chart"), theme::brandLight,
         false},
        {text("mfi_collected"), moneyText(figure("repayments_collected")), QStringLiteral("payments"), theme::success,
         false},
        {text("mfi_total_members"), dashboardCountText(d.value(QStringLiteral("total_members"))),
         QStringLiteral("groups"), std::nullopt, false},
        {text("mfi_active_loans"), dashboardCountText(portfolio.value(QStringLiteral("active"))),
         QStringLiteral("check_circle"), theme::accentBlue, false},
        {text("mfi_overdue_loans"), dashboardCountText(d.value(QStringLiteral("overdue_loans"))),
         QStringLiteral("report_problem"), std::nullopt, overdue},
    };
    auto *portfolioGrid = new AppPortfolioStatGrid(stats, m_body);
    portfolioGrid->setObjectName(QStringLiteral("mfiPortfolio"));
    page->addWidget(portfolioGrid);
}

// The loan performance chart, its legend and the loans by status.
void MicrofinanceDashboard::renderPerformance(QVBoxLayout *page)
{
    page->addWidget(sectionTitle(text("mfi_loan_performance"), m_body));
    const QList<QJsonObject> performance = jsonObjectRows(m_dashboard.value(QStringLiteral("loan_performance")));
    // Only the chart is replaced by a text when there are no months. The legend and the status
    // counts below are shown either way, as the counts come from the portfolio and not from the
    // monthly rows.
    if (performance.isEmpty())
        page->addWidget(greyText(text("mfi_no_chart_data"), QStringLiteral("mfiNoChartData"), m_body));
    else
        page->addWidget(new LoanPerformanceChart(performance, m_body));
    auto *legend = new QHBoxLayout;
    legend->addWidget(chartLegend(theme::accentOrange, text("mfi_disbursed"), m_body));
    legend->addSpacing(16);
    legend->addWidget(chartLegend(theme::accentGreen, text("mfi_collected"), m_body));
    legend->addStretch(1);
    page->addLayout(legend);
    const QJsonObject portfolio = m_dashboard.value(QStringLiteral("portfolio")).toObject();
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Each pair is a text key and a field of the portfolio object. They are kept apart because
    // they differ for overdue loans, where the label has a key of its own.
    const std::pair<const char *, const char *> chipRows[] = {
        {"active", "active"}, {"mfi_overdue_loans", "overdue"}, {"paid", "paid"}};
    int chipIndex = 0;
    for (const auto &[labelKey, field] : chipRows) {
        QLabel *chip = roleLabel(text(labelKey) + QStringLiteral(": ")
                                     + dashboardCountText(portfolio.value(QLatin1String(field))),
                                 TextRole::Caption, m_body);
        chip->setObjectName(QStringLiteral("mfiStatusChip%1").arg(chipIndex++));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    page->addLayout(chips);
}

// The high-risk members.
void MicrofinanceDashboard::renderHighRisk(QVBoxLayout *page)
{
    page->addWidget(sectionTitle(text("mfi_high_risk_members"), m_body));
    const QList<QJsonObject> risky = jsonObjectRows(m_dashboard.value(QStringLiteral("high_risk_members")));
    // The title above stays, and the text beneath it tells the reader that no member is overdue.
    // Returning here avoids building an empty list.
    if (risky.isEmpty()) {
        page->addWidget(greyText(text("mfi_no_overdue_members"), QStringLiteral("mfiNoOverdueMembers"), m_body));
        return;
    }
    const QString currency = appState().currencyProvider.code();
    const QString language = appState().languageProvider().state();
    // As with the due list, the presenter outlives this call and so holds its own copies of
    // currency and language.
    page->addWidget(overviewList(
        risky, [currency, language](const QJsonObject &row) { return highRiskTile(currency, language, row); },
        QStringLiteral("mfiHighRiskList"), m_body));
}

} // namespace kivo
