/*
 * Builds one scrolling accommodation page, for hotels or for rentals, and fills it from a server
 * summary joined with the expenses. The constructor creates the widgets once; load() reads both
 * sources and keeps the raw summary, from which showWithExpenses() derives the shown one and
 * passes it to show(). List rows are plain JSON objects: the show methods write keys such as kind,
 * tone, link and sheet, present() turns them into tiles, and activate() reads link or sheet to
 * decide what a click opens. Answers that come late are handled by background coroutines, which
 * test the load's ticket before they touch the page.
 */
#include "features/accommodation/AccommodationDashboard.h"
#include "core/ShownError.h"
#include "features/accommodation/AccommodationDashboardParts.h"
#include "core/StoredText.h"
#include "core/PluralText.h"

#include "core/DateText.h"
#include "core/FigureText.h"
#include "core/AppState.h"
#include "sync/OfflineValueRead.h"
#include "core/Logging.h"
#include "ui/UserAction.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/ServerText.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationDashboardRules.h"
#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "features/accommodation/AccommodationReportsScreen.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/accommodation/ContractLedger.h"
#include "features/accommodation/PropertiesScreen.h"
#include "features/expenses/ExpenseRules.h"
#include "features/expenses/ExpensesScreen.h"
#include "features/pos/PosScreen.h"
#include "export/PlatformServices.h"
#include "features/shell/ShellNavigation.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/DashboardComponents.h"
#include "ui/DialogService.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/ServerText.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kivo {

namespace {

// Turns the "tone" word of a list row into a colour. A word without a branch, such as "primary" or
// an empty one, ends at the scheme's primary colour, so a misspelt tone shows no error.
QColor toneColor(const QString &tone)
{
    if (tone == QLatin1String("danger"))
        return theme::danger;
    if (tone == QLatin1String("warning"))
        return theme::warning;
    if (tone == QLatin1String("success"))
        return theme::success;
    if (tone == QLatin1String("indigo"))
        return theme::heroEnd;
    if (tone == QLatin1String("muted"))
        return theme::secondaryText;
    return colorScheme().primary;
}

} // namespace

// ---- The page

AccommodationDashboard::AccommodationDashboard(AppState &state, bool hotelMode, QWidget *parent)
    : ShellPage(state, parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("AccommodationDashboard"));
    auto *scroll = new QScrollArea(contentArea());
    scroll->setObjectName(QStringLiteral("accDashScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The body is resized to the width of the viewport, so long texts must wrap inside it; there
    // is no sideways scrolling to reach a text that is cut off.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(12, 8, 12, 12);
    m_column->setSpacing(10);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), because QScrollArea turns the fill on for the widget it is
    // given. Set earlier, it would be undone and the body would paint over the page's background.
    body->setAutoFillBackground(false);
    contentLayout()->addWidget(scroll, 1);

    // The build methods append to m_column, so the order of these calls is the order on the page.
    // They also find their parent widget through m_column, which must therefore exist first.
    buildHero();
    // 2. The four figure tiles, each opening its page.
    const auto tile = [this, body](const QString &name, const QString &label, const char *icon, const QColor &color,
                                   const char *link) {
        auto *metric = new DashboardMetricTile(label, QLatin1String(icon), color, body);
        metric->setObjectName(name);
        // The target is copied into the lambda, which runs on clicks long after this helper has
        // returned. The words used here must match the ones openLink() compares with.
        const QString target = QLatin1String(link);
        connect(metric, &QAbstractButton::clicked, this, [this, target] { runAction(this, openLink(target)); });
        return metric;
    };
    m_properties = tile(QStringLiteral("accDashMetricProperties"), modeText("hotels", "properties"), "apartment",
                        theme::info, "properties");
    m_units = tile(QStringLiteral("accDashMetricUnits"), kivo::tr(state, QStringLiteral("total_rooms_units")),
                   "meeting_room", theme::accent, "units");
    m_occupied = tile(QStringLiteral("accDashMetricOccupied"), kivo::tr(state, QStringLiteral("occupied")), "person",
                      theme::warning, "contracts");
    m_available = tile(QStringLiteral("accDashMetricAvailable"), kivo::tr(state, QStringLiteral("available")),
                       "check_circle", theme::success, "units");
    m_column->addWidget(new AppQuickMenuGrid({m_properties, m_units, m_occupied, m_available}, body));

    buildOccupancy();
    buildSections();
    // Every money text follows the business's currency: a change loads again.
    connect(&state.currencyProvider, &CurrencyController::changed, this, &ShellPage::reload);
    watchRevision(state.syncRevisionProvider);
}

// The hero: the mode's title, its lines and, for rentals, three money boxes.
void AccommodationDashboard::buildHero()
{
    // Creates the labels with their fixed styling. The subtitle and the occupancy line start empty
    // and get their text in show(), once a summary has been read.
    AppState &state = appState();
    QWidget *body = m_column->parentWidget();
    auto *hero = new Surface(body);
    hero->setObjectName(QStringLiteral("accDashHero"));
    hero->setRadius(theme::cardRadius);
    hero->setGradient(theme::heroStart, theme::heroEnd);
    auto *heroRow = new QHBoxLayout(hero);
    heroRow->setContentsMargins(18, 16, 18, 16);
    heroRow->setSpacing(12);
    auto *heroTexts = new QVBoxLayout();
    heroTexts->setSpacing(4);
    const QColor onHero = colorScheme().onPrimary;
    m_heroTitle = roleLabel(modeText("hotel_overview", "rental_overview"), TextRole::Title, hero, onHero);
    m_heroTitle->setObjectName(QStringLiteral("accDashHeroTitle"));
    heroTexts->addWidget(m_heroTitle);
    m_heroSubtitle = roleLabel(QString(), TextRole::Subtitle, hero, withOpacity(onHero, 0.8));
    m_heroSubtitle->setObjectName(QStringLiteral("accDashHeroSubtitle"));
    m_heroSubtitle->setWordWrap(true);
    heroTexts->addWidget(m_heroSubtitle);
    m_heroLine = roleLabel(QString(), TextRole::Label, hero, onHero);
    m_heroLine->setObjectName(QStringLiteral("accDashHeroLine"));
    heroTexts->addWidget(m_heroLine);
    // In hotel mode the boxes are not created and m_heroStats stays empty, so code that indexes
    // the list must run in rental mode only.
    if (!m_hotelMode) {
        auto *stats = new QHBoxLayout();
        stats->setSpacing(8);
        const char *labels[] = {"cash_in_all_houses", "rent_that_counts_this_month", "still_unpaid"};
        for (int i = 0; i < 3; ++i) {
            auto *box = new Surface(hero);
            box->setRadius(12);
            box->setFill(withOpacity(onHero, 0.14));
            box->setBorder(withOpacity(onHero, 0.25));
            auto *boxColumn = new QVBoxLayout(box);
            boxColumn->setContentsMargins(10, 8, 10, 8);
            boxColumn->setSpacing(2);
            QLabel *value = roleLabel(QString(), TextRole::Heading, box, onHero);
            value->setObjectName(QStringLiteral("accDashHeroStat%1").arg(i));
            boxColumn->addWidget(value);
            QLabel *label = styledLabel(kivo::tr(state, QLatin1String(labels[i])), theme::text::heroStatLabel,
                                        withOpacity(onHero, 0.8), box);
            label->setWordWrap(true);
            boxColumn->addWidget(label);
            stats->addWidget(box, 1);
            // The position in m_heroStats equals the position in the labels array: index 0 is the
            // cash figure, 1 the rent that counts and 2 the unpaid figure. Reordering the labels
            // moves the meaning of each index with them.
            m_heroStats.append(value);
        }
        heroTexts->addSpacing(6);
        heroTexts->addLayout(stats);
    }
    heroRow->addLayout(heroTexts, 1);
    heroRow->addWidget(new IconLabel(m_hotelMode ? QStringLiteral("hotel") : QStringLiteral("apartment"), 48,
                                     withOpacity(onHero, 0.85), hero),
                       0, Qt::AlignTop);
    m_column->addWidget(hero);
}

// The occupancy card: the share of rooms taken and its bar.
void AccommodationDashboard::buildOccupancy()
{
    AppState &state = appState();
    QWidget *body = m_column->parentWidget();
    auto *occupancy = new Surface(body);
    occupancy->setRadius(theme::cardRadius);
    occupancy->setFill(colorScheme().surface);
    occupancy->setBorder(theme::cardBorder);
    auto *occupancyColumn = new QVBoxLayout(occupancy);
    occupancyColumn->setContentsMargins(16, 12, 16, 12);
    auto *occupancyRow = new QHBoxLayout();
    occupancyRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("occupancy")), TextRole::Body, occupancy), 1);
    // Zero is a starting value until the first summary arrives; show() then replaces this text and
    // the bar's value together.
    m_occupancyValue = roleLabel(QStringLiteral("0%"), TextRole::Money, occupancy);
    m_occupancyValue->setObjectName(QStringLiteral("accDashOccupancyValue"));
    occupancyRow->addWidget(m_occupancyValue);
    occupancyColumn->addLayout(occupancyRow);
    m_occupancyBar = new QProgressBar(occupancy);
    m_occupancyBar->setObjectName(QStringLiteral("accDashOccupancyBar"));
    // QProgressBar takes whole numbers, so the range counts tenths of a percent. show() multiplies
    // the fraction by 1000 and rounds: 0.375 becomes 375, which a range of 0 to 100 could not hold
    // exactly.
    m_occupancyBar->setRange(0, 1000);
    m_occupancyBar->setValue(0);
    m_occupancyBar->setTextVisible(false);
    m_occupancyBar->setFixedHeight(8);
    occupancyColumn->addWidget(m_occupancyBar);
    m_column->addWidget(occupancy);
}

// The lists, each shown in its mode.
void AccommodationDashboard::buildSections()
{
    // All sections are created in both modes, in page order, and the loops below only hide the
    // ones of the other mode. The pointers in each Section can therefore be used whatever the
    // mode. The first flag asks for a heading, the second for a note; a section built without one
    // has no such label to set.
    m_today = addSection(QStringLiteral("accDashTodayList"), false, false);
    m_money = addSection(QStringLiteral("accDashMoneyList"), true, true);
    m_houses = addSection(QStringLiteral("accDashHouseList"), true, true);
    m_endingCounts = addSection(QStringLiteral("accDashEndingCountList"), false, false);
    m_hotelMoney = addSection(QStringLiteral("accDashHotelMoneyList"), false, false);
    m_hotelMonth = addSection(QStringLiteral("accDashHotelMonthList"), true, false);
    m_partial = addSection(QStringLiteral("accDashPartialList"), true, true);
    m_ending = addSection(QStringLiteral("accDashEndingList"), true, true);
    m_unpaid = addSection(QStringLiteral("accDashUnpaidList"), true, true);
    m_overdue = addSection(QStringLiteral("accDashOverdueList"), true, true);
    // m_ending and m_overdue are in neither loop because both modes use them. showAgreements()
    // fills them and hides the overdue section whenever it has no rows.
    for (Section *rental : {&m_money, &m_houses, &m_endingCounts, &m_partial, &m_unpaid})
        rental->box->setVisible(!m_hotelMode);
    for (Section *hotel : {&m_today, &m_hotelMoney, &m_hotelMonth})
        hotel->box->setVisible(m_hotelMode);
    // The stretch must be the last item: it takes the spare height of a short page, so that the
    // cards stay at the top and do not spread out.
    m_column->addStretch(1);
}

// Makes a box with an optional heading, an optional note and a record list, and appends it to the
// page. The Section is returned by value but only holds pointers; the widgets belong to their Qt
// parents and the model to the page, so copying or assigning the Section moves no ownership.
AccommodationDashboard::Section AccommodationDashboard::addSection(const QString &name, bool withHeading, bool withNote)
{
    Section section;
    section.box = new QWidget(m_column->parentWidget());
    section.box->setObjectName(name + QStringLiteral("Section"));
    auto *layout = new QVBoxLayout(section.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (withHeading) {
        section.heading = roleLabel(QString(), TextRole::Subtitle, section.box, colorScheme().onSurface);
        applyTextRole(section.heading, TextRole::Heading);
        section.heading->setObjectName(name + QStringLiteral("Heading"));
        section.heading->setContentsMargins(4, 6, 4, 0);
        layout->addWidget(section.heading);
    }
    if (withNote) {
        section.note = roleLabel(QString(), TextRole::Caption, section.box);
        section.note->setObjectName(name + QStringLiteral("Note"));
        section.note->setWordWrap(true);
        section.note->setContentsMargins(4, 0, 4, 2);
        layout->addWidget(section.note);
    }
    // The model keeps the JSON rows and calls present() to format one. Changing how a row looks
    // therefore means changing present() or the row's keys, and not the stored data of a tile.
    section.model = new RecordListModel([this](const QJsonObject &row) { return present(row); }, this);
    section.view = makeRecordTileView(section.model, name, section.box);
    section.view->setVaryingHeights();
    // The list does not scroll by itself, since it sits inside the page's scroll area. Its height
    // has to follow its rows instead, which is why fitToRows() is called here and after each
    // change of rows.
    section.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(section.view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The click hands over the original JSON row and not the formatted tile, so activate() can
        // read keys that are never displayed, such as "sheet" and "row".
        activate(index.data(RecordListModel::RecordRole).toJsonObject());
    });
    layout->addWidget(section.view);
    m_column->addWidget(section.box);
    accdash::fitToRows(section.view);
    return section;
}

// Replaces all rows of a section and then fits the list's height to them. Calling setRows() on the
// model directly would skip the second step and leave the height of the previous rows.
void AccommodationDashboard::setSectionRows(Section &section, QList<QJsonObject> rows)
{
    section.model->setRows(std::move(rows));
    accdash::fitToRows(section.view);
}

// The code is asked for at each use and not kept, so the reload that follows a currency change
// formats its amounts with the new one.
QString AccommodationDashboard::currency() const { return appState().currencyProvider.code(); }

// Picks one of two translation keys by mode. Both keys are needed at each call, hotel first;
// swapping them gives the wrong wording without any error.
QString AccommodationDashboard::modeText(const char *hotelKey, const char *rentalKey) const
{
    return kivo::tr(appState(), QLatin1String(m_hotelMode ? hotelKey : rentalKey));
}

namespace {

// How long the overview waits for the server before it shows what it has.
constexpr qint64 kOverviewPatienceMs = 1'800;

// Reads the expenses for the overview. The result tells two cases apart: rows left unset mean that
// nothing could be read, while an empty list means that the read worked and found no expenses. The
// caller shows different figures for each.
QCoro::Task<accdash::OverviewExpenses> readOverviewExpenses(AppState &state)
{
    const QueryParams noQuery;
    const OfflineValue answer = co_await loadOfflineValueTold(state, kExpensesPath, noQuery);
    accdash::OverviewExpenses expenses;
    expenses.fromDevice = answer.fromDevice;
    // Returns before the merge below, so local records alone never pass for a complete list of
    // expenses.
    if (!answer.value)
        co_return expenses;
    QList<QJsonObject> rows;
    if (!answer.fromDevice) {
        // The server's answer is parsed outside the try block. An exception here leaves the
        // coroutine and reaches load() as a failed read, whereas a kept copy with the wrong shape
        // is tolerated below.
        rows = strictRows(*answer.value);
    } else {
        try {
            rows = rowsFrom(*answer.value);
        } catch (const RowsTypeError &) {
            // An unreadable kept copy holds no expenses.
        }
    }
    // After an unreadable kept copy, rows is empty here, yet the merge still runs and sets
    // expenses.rows. That case therefore counts as read, with just the session's local records in
    // it.
    expenses.rows = mergeLocalRecords(rows, sessionLocalRecords(state, kExpenseLocalKind));
    co_return expenses;
}

} // namespace

// Starts both reads, waits for the summary and then for the expenses within one shared time limit,
// and shows the page. Without a usable summary it throws a text for the user; without the expenses
// it still shows the page and leaves a background task to complete it.
QCoro::Task<void> AccommodationDashboard::load()
{
    // The ticket stands for this one load. It is tested after each wait below, before anything on
    // the page is changed, because the page may have moved on while the coroutine was suspended. A
    // new co_await needs the same test after it.
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    Clock &clock = state.clock();
    // Taken before the reads start, so that the time spent on the summary is later subtracted from
    // what the expenses may use.
    const QDateTime started = clock.nowUtc();
    // Both reads run at once. A server that does not answer is given a
    // moment; then the page shows what it has, and a read that ends later
    // shows when it does.
    const QueryParams noQuery;
    auto summaryRead = startPendingRead(loadOfflineValueTold(state, kAccommodationDashboardPath, noQuery));
    auto expenseRead = startPendingRead(readOverviewExpenses(state));
    if (!co_await awaitPendingRead(clock, summaryRead, kOverviewPatienceMs)) {
        if (!ticket)
            co_return;
        // A kept summary would have come by now: the device keeps none. The
        // page says so with Retry, and a summary that comes later reads the
        // page again.
        runInBackground(this, reloadWhenAnswered(ticket, summaryRead), "waiting for the overview");
        // The throw comes after the background task has been started; the other way round, nothing
        // would be left to notice a late summary. The figures from an earlier load are not
        // touched.
        throw ShownText(kivo::tr(state, QStringLiteral("overview_not_read_server_silent")));
    }
    if (!ticket)
        co_return;
    // An error answer shows with Retry; so does a server that does not
    // answer while the device keeps no summary, told in the user's words.
    if (summaryRead->failure())
        std::rethrow_exception(summaryRead->failure());
    // A reference into the finished read. It stays valid because summaryRead is held by this
    // coroutine until it ends, also across the wait for the expenses below.
    const OfflineValue &answer = *summaryRead->value();
    if (!answer.value && answer.fromDevice)
        throw ShownText(kivo::tr(state, QStringLiteral("overview_not_read_server_silent")));
    // toObject() gives an empty object for any other JSON type. Without this test, an array from
    // the server would be shown as a summary that merely lacks its figures.
    if (!answer.value || !answer.value->isObject())
        throw ShownText(kivo::tr(state, QStringLiteral("the_server_sent_an_answer_this_page_cannot_read")));
    // The expenses are given what is left of the moment, so that an answering
    // server shows the page once, whole.
    const qint64 left = kOverviewPatienceMs - started.msecsTo(clock.nowUtc());
    // If the summary took 500 ms, 1300 ms of the 1800 are left for the expenses. The test for left
    // > 0 is needed because the background waits pass 0 to wait until the read ends, so a used-up
    // limit must skip the wait. The result is ignored, as done() is asked again below.
    if (!expenseRead->done() && left > 0)
        co_await awaitPendingRead(clock, expenseRead, left);
    if (!ticket)
        co_return;
    // Expenses that fail within the time limit fail the whole load, like the summary. If they fail
    // later, when the page is already shown, showExpensesWhenRead() only logs it.
    if (expenseRead->done() && expenseRead->failure())
        std::rethrow_exception(expenseRead->failure());
    // One source from the device is enough to mark the page, since its figures mix both.
    if (answer.fromDevice || (expenseRead->done() && expenseRead->value()->fromDevice))
        markKeptCopy();
    // Kept as the server sent it. Expenses that arrive later are combined with this copy and not
    // with m_summary, which already carries the results of an earlier pass.
    m_serverSummary = answer.value->toObject();
    // An unfinished read is passed on as nullopt and not as an empty list, so the page can tell
    // "not read yet" from "no expenses".
    showWithExpenses(expenseRead->done() ? expenseRead->value()->rows : std::nullopt);
    if (!expenseRead->done())
        runInBackground(this, showExpensesWhenRead(ticket, expenseRead), "reading the overview's expenses");
}

// Derives the shown summary from the raw one and displays it. It can run twice for one load, first
// without and then with the expenses, and each run starts again from m_serverSummary, so nothing
// is added twice.
void AccommodationDashboard::showWithExpenses(const std::optional<QList<QJsonObject>> &expenses)
{
    const QDateTime now = appState().clock().now();
    m_summary = expenses ? enrichDashboardSummary(m_serverSummary, *expenses, now)
                         : enrichDashboardSummaryWithoutExpenses(m_serverSummary, now);
    show(m_summary);
}

// Finishes a page that was shown before its expenses had arrived. Both parameters are taken by
// value: the coroutine outlives the load() that started it, and its own shared pointer keeps the
// read alive.
QCoro::Task<void> AccommodationDashboard::showExpensesWhenRead(ScreenGuard::Ticket ticket,
                                                               std::shared_ptr<PendingRead<accdash::OverviewExpenses>> read)
{
    // The 0 sets no time limit. The lines below rely on that, as they use the failure and the
    // value without asking done().
    co_await awaitPendingRead(appState().clock(), read, 0);
    if (!ticket)
        co_return;
    if (read->failure()) {
        // The figures that stand on the expenses stay shown as not read.
        qCWarning(lcUi).noquote() << "the overview's expenses not read:" << actionErrorText(read->failure());
        co_return;
    }
    // The rows may still be unset if the read ended without a value; the page is then drawn again
    // in its form without expenses.
    showWithExpenses(read->value()->rows);
}

// Waits for a summary that missed the time limit and then starts a fresh load, instead of showing
// that answer itself. The new load reads both sources again and goes through all the checks in
// load().
QCoro::Task<void> AccommodationDashboard::reloadWhenAnswered(ScreenGuard::Ticket ticket,
                                                             std::shared_ptr<PendingRead<OfflineValue>> read)
{
    co_await awaitPendingRead(appState().clock(), read, 0);
    // A late failure is dropped here because the page already shows its message with Retry.
    if (!ticket || read->failure())
        co_return;
    // Only a value from the server triggers the reload. Reloading on an empty answer or a device
    // copy could repeat the same silent wait over and over.
    if (read->value()->value && !read->value()->fromDevice)
        reload();
}

// Writes one summary into the widgets that both modes share, then into the lists of the current
// mode and the agreement lists. It only sets values and creates no widgets, so it can be called
// again for the same load.
void AccommodationDashboard::show(const QJsonObject &summary)
{
    AppState &state = appState();
    const QDate today = state.clock().now().date();
    const QString month = dashboardMonthLabel(today, screenLanguage(this));
    m_heroSubtitle->setText(m_hotelMode ? kivo::tr(state, QStringLiteral("rooms_guests_and_todays_activity"))
                                        : kivo::tr(state, QStringLiteral("simple_money_picture_for_month"),
                                                   {{QStringLiteral("month"), month}}));
    const auto count = [&summary](const char *key) { return cardFigureText(summary.value(QLatin1String(key))); };
    setServerText(m_heroLine, kivo::tr(state, QStringLiteral("occupied_available_line"),
                                       {{QStringLiteral("occupied"), count("occupied_count")},
                                        {QStringLiteral("available"), count("available_count")}}));
    m_properties->setValue(count("property_count"));
    m_units->setValue(count("unit_count"));
    m_occupied->setValue(count("occupied_count"));
    m_available->setValue(count("available_count"));
    m_occupancyValue->setText(occupancyText(summary));
    // Rounding and not cutting off keeps the bar closest to the fraction: 0.6667 gives 666.7 and
    // is shown as 667 of 1000.
    m_occupancyBar->setValue(qRound(occupancyFraction(summary) * 1000));
    if (m_hotelMode)
        showHotel(summary);
    else
        showRental(summary);
    showAgreements(summary);
}

// Fills the three hotel sections. Every call replaces the rows of a section as a whole, so a
// second pass with expenses leaves no rows of the first.
void AccommodationDashboard::showHotel(const QJsonObject &summary)
{
    AppState &state = appState();
    const QString code = currency();
    const DashboardFigures f = dashboardFigures(summary);
    const auto text = [&state](const char *key) { return kivo::tr(state, QLatin1String(key)); };
    const auto money = [&code](double amount) { return formatMoney(code, QJsonValue(amount)); };
    // Builds one list row. Without a link the key is left out, and as these rows carry no "sheet"
    // either, a click on them does nothing. The kind "count" has no branch in present() and so
    // gets the plain tile.
    const auto row = [](const QString &title, const QString &help, const QString &trailing, const char *icon,
                        const char *tone, const char *link, const char *kind = "money") {
        QJsonObject r = accdash::item(QLatin1String(kind), title, help, trailing);
        r.insert("icon", QLatin1String(icon));
        r.insert("tone", QLatin1String(tone));
        if (link)
            r.insert("link", QLatin1String(link));
        return r;
    };
    // Counts are taken from the summary through cardFigureText(), the same way show() fills the
    // tiles, so both places write a figure alike.
    const auto figure = [&summary](const char *key) { return cardFigureText(summary.value(QLatin1String(key))); };
    setSectionRows(m_today, {row(text("arriving_today"), QString(), figure("arriving_today"), "login", "success", nullptr,
                                 "count"),
                             row(text("leaving_today"), QString(), figure("leaving_today"), "logout", "warning", nullptr,
                                 "count")});
    // These two cover the bookings still open, whenever paid; the month's card
    // below counts this month's money. Each says which. The expected value
    // is followed by the bookings it adds up.
    QList<QJsonObject> hotelMoney{row(text("expected"), text("on_bookings_still_open"),
                                      money(hotelExpectedTotal(summary)), "request_quote", "primary", "reports")};
    for (const ExpectedBooking &booking : hotelExpectedBookings(summary))
        hotelMoney.append(row(booking.label, QString(), money(booking.value), "hotel", "primary", nullptr));
    // The summary's own amounts go to formatMoney() as raw JSON. Passing them through the money
    // lambda would need a double first, and a missing value would already have become 0 by then.
    hotelMoney.append(row(text("payments_received"), text("on_bookings_still_open"),
                          formatMoney(code, summary.value(QStringLiteral("received_total"))), "payments", "success",
                          "reports"));
    setSectionRows(m_hotelMoney, std::move(hotelMoney));
    m_hotelMonth.heading->setText(text("this_month"));
    setSectionRows(m_hotelMonth,
                   {row(text("new_bookings"), text("started_this_month"), figure("new_agreements_this_month"), "event",
                        "primary", "contracts", "count"),
                    row(text("collected_this_month"), QString(),
                        formatMoney(code, summary.value(QStringLiteral("payments_this_month"))), "payments", "success",
                        "reports"),
                    row(text("items_and_services_sold"), text("sales_recorded_outside_room_charges"),
                        money(f.productSales), "shopping_bag", "primary", "sell"),
                    row(text("total_income_this_month"), text("room_payments_plus_items_and_services"),
                        money(f.totalIncome), "account_balance_wallet", "indigo", "reports"),
                    row(text("outstanding_balance"), QString(),
                        formatMoney(code, summary.value(QStringLiteral("outstanding_balance"))), "warning", "danger",
                        "contracts")});
}

// Fills the ending and overdue sections for both modes. The wording follows the mode, while the
// row structure is the same.
void AccommodationDashboard::showAgreements(const QJsonObject &summary)
{
    AppState &state = appState();
    const QString code = currency();
    const auto text = [&state](const char *key) { return kivo::tr(state, QLatin1String(key)); };
    // One moment is used for both month labels and for sorting the agreements, so that around
    // midnight at a month's end the labels and the lists cannot fall into different months.
    const QDateTime now = state.clock().now();
    const QString month = dashboardMonthLabel(now.date(), screenLanguage(this));
    const QString nextMonth = dashboardMonthLabel(firstOfNextMonth(now.date()), screenLanguage(this));
    const DashboardAgreements lists = dashboardAgreements(summary, m_hotelMode, now);

    m_ending.heading->setText(modeText("bookings_ending_soon", "agreements_ending_soon"));
    m_ending.note->setText(modeText("checkouts_this_month_and_next_month_prepare_rooms_early",
                                    "tenancies_that_finish_this_month_or_next"));
    // The caption under each figure takes the form of that figure.
    const QString unitKey = QLatin1String(m_hotelMode ? "bookings_count_caption" : "agreements_count_caption");
    QList<QJsonObject> rows;
    // The two summary tiles are added even when their lists are empty, so a month without endings
    // shows 0 and does not vanish.
    QJsonObject thisSummary = accdash::item(QStringLiteral("summary"), text("this_month"), month,
                                   QString::number(lists.thisMonth.size()));
    thisSummary.insert("caption", trCount(state, unitKey, lists.thisMonth.size()));
    thisSummary.insert("tone", "warning");
    QJsonObject nextSummary = accdash::item(QStringLiteral("summary"), text("next_month"), nextMonth,
                                   QString::number(lists.nextMonth.size()));
    nextSummary.insert("caption", trCount(state, unitKey, lists.nextMonth.size()));
    nextSummary.insert("tone", "indigo");
    rows << thisSummary << nextSummary;
    // Adds a caption row and one row per agreement. An empty list adds nothing, so no caption
    // stands above a month without rows.
    const auto addEnding = [&](const QList<QJsonObject> &list, const QString &label, const char *tone) {
        if (list.isEmpty())
            return;
        rows << accdash::item(QStringLiteral("caption"), kivo::tr(state, QStringLiteral("ending_in_month"),
                                                         {{QStringLiteral("month"), label}}));
        for (const QJsonObject &agreement : list) {
            const int days = daysRemaining(agreement);
            QJsonObject row = accdash::item(QStringLiteral("ending"), valueText(agreement.value(QStringLiteral("occupant_name"))),
                                   accdash::joined(agreement, " / "));
            row.insert("line", kivo::tr(state, QStringLiteral("ends_on_date"),
                                        {{QStringLiteral("date"), endingDateText(agreement, screenLanguage(this))}}));
            row.insert("chip", endingChipText(state, days));
            row.insert("tone", QLatin1String(tone));
            // This month's list can hold agreements whose end has already passed. With -2 days
            // left the click opens the overdue details; with 0 or more it opens the ending ones.
            row.insert("sheet", days < 0 ? "overdue" : "ending");
            // The whole agreement travels inside the row, because activate() gets nothing but the
            // row and hands this object to the details.
            row.insert("row", agreement);
            rows << row;
        }
    };
    addEnding(lists.thisMonth, month, "warning");
    addEnding(lists.nextMonth, nextMonth, "indigo");
    // With both lists empty the section shows the two tiles with 0 and this one message; if either
    // month has an agreement, the message is left out.
    if (lists.thisMonth.isEmpty() && lists.nextMonth.isEmpty()) {
        QJsonObject none = accdash::item(QStringLiteral("info"),
                                modeText("no_bookings_ending_this_month_or_next", "no_agreements_ending_this_month_or_next"),
                                modeText("current_stays_continue_past_next_month", "no_renewals_needed_for_the_next_two_months"));
        none.insert("icon", "event_available");
        none.insert("tone", "success");
        rows << none;
    }
    setSectionRows(m_ending, rows);

    QList<QJsonObject> overdue;
    for (const QJsonObject &agreement : lists.overdue) {
        // A balance that cannot be read as a number counts as 0. Only a balance above 0 gives the
        // row a trailing amount and its caption.
        const double balance = valueNumberStrict(agreement.value(QStringLiteral("balance"))).value_or(0);
        QJsonObject row = accdash::item(QStringLiteral("agreement"), valueText(agreement.value(QStringLiteral("occupant_name"))),
                               accdash::joined(agreement, " • "), balance > 0 ? formatMoney(code, QJsonValue(balance)) : QString());
        row.insert("line", kivo::tr(state, QStringLiteral("ends_on_date"),
                                    {{QStringLiteral("date"), valueText(agreement.value(QStringLiteral("end_date")))}})
                               + QStringLiteral("  •  ") + overdueDaysText(state, daysRemaining(agreement)));
        row.insert("caption", balance > 0 ? text("balance") : QString());
        row.insert("tone", "danger");
        row.insert("sheet", "overdue");
        row.insert("row", agreement);
        overdue << row;
    }
    // The rows are set below even when the section is hidden, which clears those of an earlier
    // summary before the section appears again.
    m_overdue.box->setVisible(!overdue.isEmpty());
    m_overdue.heading->setText(text("needs_attention"));
    setTextColor(m_overdue.heading, theme::danger);
    m_overdue.note->setText(trCount(state, QStringLiteral("agreements_passed_their_end_date"), overdue.size()));
    setSectionRows(m_overdue, overdue);
}

// Formats a JSON row as a tile and changes no state. The fields common to all rows are copied
// first and the branch for the kind then overrides some of them, so the order matters. A new kind
// without a branch still shows its title, texts and icon.
RecordTile AccommodationDashboard::present(const QJsonObject &row) const
{
    const QString kind = valueText(row.value(QStringLiteral("kind")));
    const QColor tone = toneColor(valueText(row.value(QStringLiteral("tone"))));
    RecordTile tile;
    tile.title = shortServerText(valueText(row.value(QStringLiteral("title"))));
    tile.subtitle = shortServerText(valueText(row.value(QStringLiteral("subtitle"))));
    tile.trailing = valueText(row.value(QStringLiteral("trailing")));
    tile.trailingCaption = valueText(row.value(QStringLiteral("caption")));
    tile.iconName = valueText(row.value(QStringLiteral("icon")));
    tile.accent = tone;
    const QString line = valueText(row.value(QStringLiteral("line")));
    if (!line.isEmpty())
        tile.addLine(shortServerText(line));
    if (kind == QLatin1String("money")) {
        // Money rows keep the normal text colour unless they ask for emphasis; their tone
        // otherwise shows in the accent only.
        if (row.value(QStringLiteral("emphasize")).toBool())
            tile.trailingColor = tone;
    } else if (kind == QLatin1String("summary")) {
        tile.badge = false;
        tile.trailingColor = tone;
    } else if (kind == QLatin1String("caption")) {
        tile.badge = false;
        tile.dimmed = false;
    } else if (kind == QLatin1String("info")) {
        tile.tint = tone;
    } else if (kind == QLatin1String("ending")) {
        // Rows of this kind bring no icon of their own, so it is set here, as in the other
        // branches for agreements and houses.
        tile.iconName = QStringLiteral("event");
        tile.chips.append(TileChip{valueText(row.value(QStringLiteral("chip"))), tone});
        tile.trailingIcon = QStringLiteral("chevron_right");
    } else if (kind == QLatin1String("partial")) {
        tile.iconName = QStringLiteral("savings");
        tile.trailingColor = theme::warning;
    } else if (kind == QLatin1String("agreement")) {
        tile.iconName = m_hotelMode ? QStringLiteral("hotel") : QStringLiteral("person");
        // An empty trailing text means that no balance is due. For example, a balance of 0 leaves
        // it empty and gives a check mark in the success colour, while 250 shows the amount in the
        // row's tone with an arrow.
        if (tile.trailing.isEmpty()) {
            tile.trailingIcon = QStringLiteral("check_circle");
            tile.trailingColor = theme::success;
        } else {
            tile.trailingColor = tone;
            tile.trailingIcon = QStringLiteral("chevron_right");
        }
    } else if (kind == QLatin1String("house")) {
        tile.iconName = QStringLiteral("home_work");
    }
    return tile;
}

// Decides what a click on a list row does. A link wins over a sheet, so a row that carried both
// would open the page and never the details.
void AccommodationDashboard::activate(const QJsonObject &entry)
{
    const QString link = valueText(entry.value(QStringLiteral("link")));
    if (!link.isEmpty()) {
        runAction(this, openLink(link));
        return;
    }
    const QString sheet = valueText(entry.value(QStringLiteral("sheet")));
    // Captions, summary tiles and message rows reach this point with neither key, and the click is
    // ignored.
    if (sheet.isEmpty())
        return;
    const QJsonObject row = entry.value(QStringLiteral("row")).toObject();
    // At most one of the three flags is true. The sheet "ending" sets none of them and so opens
    // the details in their general form.
    runAction(this, showAttentionDetails(row, sheet == QLatin1String("overdue"), sheet == QLatin1String("unpaid"),
                                         sheet == QLatin1String("partial")));
}

// Opens the page that a link word stands for. The word is taken by value because the coroutine may
// be suspended after the caller's string is gone.
QCoro::Task<void> AccommodationDashboard::openLink(QString link)
{
    AppState &state = appState();
    // Stays null for a word that no branch knows; nothing is pushed then and the click has no
    // effect. A new link needs a branch that sets both the child and its title.
    QWidget *child = nullptr;
    QString title;
    if (link == QLatin1String("properties")) {
        child = new PropertiesScreen(state, m_hotelMode);
        title = modeText("hotels", "properties");
    } else if (link == QLatin1String("units")) {
        child = new AccommodationUnitsScreen(state, m_hotelMode);
        title = modeText("rooms", "units");
    } else if (link == QLatin1String("contracts")) {
        child = new AccommodationContractsScreen(state, m_hotelMode);
        title = modeText("bookings", "tenancies");
    } else if (link == QLatin1String("payments")) {
        child = new AccommodationPaymentsScreen(state, m_hotelMode);
        title = kivo::tr(state, QStringLiteral("payments"));
    } else if (link == QLatin1String("reports")) {
        child = new AccommodationReportsScreen(state, m_hotelMode);
        title = kivo::tr(state, QStringLiteral("reports"));
    } else if (link == QLatin1String("expenses")) {
        child = new ExpensesScreen(state);
        title = kivo::tr(state, QStringLiteral("expenses"));
    } else if (link == QLatin1String("sell")) {
        // The selling page has its own opener, so this branch returns without a child and does not
        // reach the push below.
        co_await openPosScreen(this, state, kivo::tr(state, QStringLiteral("sell")));
        co_return;
    }
    if (child)
        co_await pushShellSubScreen(this, child, title);
}

// Opens the contracts page for one agreement by passing on its id and occupant name. The row is
// copied into the coroutine, so the caller need not keep it.
QCoro::Task<void> AccommodationDashboard::openContracts(QJsonObject row)
{
    AppState &state = appState();
    auto *contracts = new AccommodationContractsScreen(state, m_hotelMode, QString(),
                                                       valueText(row.value(QStringLiteral("id"))),
                                                       valueText(row.value(QStringLiteral("occupant_name"))), false);
    co_await openAccommodationContracts(this, contracts, modeText("bookings", "tenancies"));
}

} // namespace kivo
