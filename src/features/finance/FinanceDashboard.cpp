/*
 * Picks the dashboard page for a business type and implements the general one, whose figures are
 * summed on the device from the kept entries. The constructor builds the widgets empty; load()
 * makes sure the entries are kept, sums up the chosen period, waits briefly for the server's setup
 * and passes both to show(), which fills the widgets and has showSetupCard() make the setup card.
 * A change of period or currency goes through reload() and so takes the same path. Whether figures
 * have been shown before decides how a failed load is told: as the page's failure at first, later
 * as a snack bar over the figures that stay.
 */
#include "features/finance/FinanceDashboard.h"
#include "core/ShownError.h"
#include "core/DateText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Money.h"
#include "core/PendingRead.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceReportRules.h"
#include "features/finance/FinanceSetupRules.h"
#include "features/finance/FinanceSetupScreen.h"
#include "features/microfinance/MicrofinanceDashboard.h"
#include "features/microfinance/MicrofinanceRules.h"
#include "features/shell/ShellNavigation.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/FinanceSetupKeep.h"
#include "sync/LoanOfflineBuilders.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/DashboardComponents.h"
#include "ui/HeroCard.h"
#include "ui/Icons.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"
#include "features/finance/FinanceRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kivo {

namespace {


// A figure tile: the icon in the tile's colour, the amount and its label on
// a pale fill of that colour.
QLabel *metricTile(QHBoxLayout *row, QWidget *parent, const QString &name, const QString &label, const QString &icon,
                   const QColor &color)
{
    // One name serves two widgets: "financeMoneyIn" is the amount and "financeMoneyInTile" the
    // tile around it. The amount label may cut a long figure short, which is why show() also sets
    // it as the tooltip. Equal stretch shares the row evenly between the tiles.
    auto *tile = new Surface(parent);
    tile->setObjectName(name + QStringLiteral("Tile"));
    tile->setRadius(theme::cardRadius);
    tile->setFill(withOpacity(color, 0.08));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(new IconLabel(icon, 22, color, tile));
    auto *amount = new ElidedLabel(QString(), 1, tile);
    amount->setObjectName(name);
    applyTextRole(amount, TextRole::Title, color);
    column->addWidget(amount);
    column->addWidget(roleLabel(label, TextRole::Caption, tile, theme::mutedText));
    row->addWidget(tile, 1);
    return amount;
}

// The heading and the empty text take their object names from the list's:
// "financeIncomeCategories" gives "financeIncomeCategoriesHeading" and
// "financeIncomeCategoriesEmpty".
RecordTileView *categoryList(QVBoxLayout *column, QWidget *parent, const QString &heading, const QString &name,
                             RecordListModel *model, const QString &emptyText)
{
    QLabel *title = roleLabel(heading, TextRole::Subtitle, parent);
    title->setObjectName(name + QStringLiteral("Heading"));
    column->addWidget(title);
    // A heading never stands over nothing: before the first entry of the
    // period it says what will come under it.
    QLabel *none = roleLabel(emptyText, TextRole::Caption, parent, theme::mutedText);
    none->setObjectName(name + QStringLiteral("Empty"));
    none->setWordWrap(true);
    column->addWidget(none);
    RecordTileView *view = makeRecordTileView(model, name, parent);
    // The list is as tall as its rows (up to six): measured again whenever
    // the rows change, never only once while the list is still empty.
    const auto fit = [view, none, model] {
        view->fitRows(6);
        none->setVisible(model->rowCount() == 0);
    };
    // Run once by hand, since no signal comes before the first change; otherwise the height and
    // the empty text would be unset until then.
    fit();
    // A model reset sends neither rowsInserted nor rowsRemoved, so it needs its own connection.
    // The view is the context object, which ends the connections together with the view that the
    // lambda points to.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
    column->addWidget(view);
    return view;
}

} // namespace

// Just the exact type "microfinance" leads to the lender's dashboard; each other value, an empty
// one included, gets the general page. The general page takes no menu callback, so openMenu is
// dropped there.
ShellPage *FinanceDashboard::create(AppState &state, const QString &businessType,
                                    std::function<void(const QString &)> openMenu, QWidget *parent)
{
    if (businessType == QLatin1String("microfinance"))
        return new MicrofinanceDashboard(state, std::move(openMenu), parent);
    return new GenericFinanceDashboard(state, businessType, parent);
}

// The parameter is moved into the member before the body runs, so code in the body and in the
// build methods has to read m_businessType.
GenericFinanceDashboard::GenericFinanceDashboard(AppState &state, QString businessType, QWidget *parent)
    : ShellPage(state, parent), m_businessType(std::move(businessType))
{
    setObjectName(QStringLiteral("GenericFinanceDashboard"));
    // Comes first because it creates m_period, which load() reads for the days to sum up.
    buildHeader();

    auto *scroll = new QScrollArea(contentArea());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent; setWidget below hands it to the scroll area, which then owns it with
    // all the figures in it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(body);
    contentLayout()->addWidget(scroll, 1);

    buildFigures(column, body);
    buildCategories(column, body);
    column->addStretch(1);

    // The amounts are written as finished text by show() and by the list presenters, so a new
    // currency has to run through them again.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { reload(); });
    watchRevision(state.syncRevisionProvider);
}

// The period and the offline notice stay above the figures in every state.
void GenericFinanceDashboard::buildHeader()
{
    AppState &state = appState();
    PeriodChooser::Fields period;
    period.periodKey = QStringLiteral("month");
    // The custom range starts as today and the 29 days before it.
    period.customDays = 30;
    // The argument is ignored: the days offered run from 1 January 2020 to 1 January 2040 on any
    // day.
    period.offeredDays = [](const QDate &) { return DateRange{QDate(2020, 1, 1), QDate(2040, 1, 1)}; };
    m_period = new PeriodChooser(state, this, period);
    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 4, 16, 0);
    headerColumn->setSpacing(6);
    // Holds the filter's place above the banner. buildPeriodFilter() makes a new filter on each
    // change, and added straight to the header column it would land below the banner.
    m_filterHolder = new QWidget(header);
    new QVBoxLayout(m_filterHolder);
    m_filterHolder->layout()->setContentsMargins(0, 0, 0, 0);
    headerColumn->addWidget(m_filterHolder);
    // Every figure here is built on the device: that is the page's normal
    // way, not a fall-back. The notice that the figures are the device's
    // shows only when the server could not be reached.
    auto *banner = new AppOfflineStatusBanner(header);
    banner->setObjectName(QStringLiteral("financeOfflineBanner"));
    banner->setVisible(false);
    headerColumn->addWidget(banner);
    // Decided anew after each load: hidden while the page shows a failure, otherwise up to whether
    // the load showed a kept copy or the server is out of reach.
    connect(this, &ShellPage::loadFinished, banner, [this, banner] {
        banner->setVisible(view() != View::Failure
                           && deviceFiguresNoticeShown(true, showsKeptCopy() || !appState().serverReachableProvider.get()));
        // One banner says it: the base's kept-copy line would say the same again.
        if (auto *baseNotice = findChild<QLabel *>(QStringLiteral("pageKeptCopyNotice"), Qt::FindDirectChildrenOnly))
            baseNotice->setVisible(false);
    });
    // The server answers again (or is lost between loads): the notice follows.
    connect(&state.serverReachableProvider, &ProviderBase::changed, banner, [this, banner] {
        // Between loads only the server's reachability counts. showsKeptCopy() is left out,
        // because it tells of the last load and would not change when the server comes back.
        banner->setVisible(view() != View::Failure && deviceFiguresNoticeShown(true, !appState().serverReachableProvider.get()));
    });
    setHeader(header);
    buildPeriodFilter();
    connect(m_period, &PeriodChooser::changed, this, [this] {
        // The filter gets its key and label when it is made, so it is replaced before the reload
        // and shows the new choice while the load is still running.
        buildPeriodFilter();
        reload();
    });

}

// The header card, money in and out, the balance.
void GenericFinanceDashboard::buildFigures(QVBoxLayout *column, QWidget *body)
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    // Header card.
    auto *hero = new HeroCard(QStringLiteral("financeOverviewHero"), body);
    hero->setGradient(theme::info, theme::accentIndigo);
    hero->layout()->setContentsMargins(18, 16, 18, 16);
    QLabel *title = hero->addLine(QStringLiteral("financeOverviewTitle"), kivo::tr(state, financeTitleKey(m_businessType)),
                                  TextRole::Title);
    title->setWordWrap(true);
    m_dateLine = hero->addLine(QStringLiteral("financeDateLine"), QString(), TextRole::Subtitle, HeroCard::Tone::Quiet);
    m_entryCount = hero->addLine(QStringLiteral("financeEntryCount"), QString(), TextRole::Subtitle, HeroCard::Tone::Quiet);
    hero->addIcon(QStringLiteral("account_balance_wallet"), 36);
    column->addWidget(hero);

    // Money in and out.
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    m_moneyIn = metricTile(tiles, body, QStringLiteral("financeMoneyIn"), t("money_in"), QStringLiteral("south_west"),
                           theme::success);
    m_moneyOut = metricTile(tiles, body, QStringLiteral("financeMoneyOut"), t("money_out"), QStringLiteral("north_east"),
                            theme::danger);
    column->addLayout(tiles);

    // Balance.
    auto *balanceValue = new QLabel;
    balanceValue->setObjectName(QStringLiteral("financeBalance"));
    applyTextRole(balanceValue, TextRole::Heading);
    // Kept for show(), which sets both text and colour. The label has no parent yet; it goes into
    // the tile as its trailing widget.
    m_balance = balanceValue;
    AppRecordTile::Fields balance;
    balance.leading = new IconLabel(QStringLiteral("account_balance_wallet"), 26, theme::accent);
    balance.title = t("current_balance");
    balance.subtitle = t("money_in_minus_money_out");
    balance.trailing = balanceValue;
    auto *balanceTile = new AppRecordTile(balance, body);
    balanceTile->setObjectName(QStringLiteral("financeBalanceCard"));
    column->addWidget(balanceTile);

}

// The setup card (made again with each setup read) and the top categories.
void GenericFinanceDashboard::buildCategories(QVBoxLayout *column, QWidget *body)
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    // Keeps the setup card's place between the balance and the categories. It stays empty while
    // there is no card, and a card added later still appears here and not at the end of the page.
    m_setupHolder = new QVBoxLayout;
    m_setupHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_setupHolder);

    // Top categories.
    AppState *app = &state;
    // Makes the presenter for one side; the flag only picks the colour, so both lists look alike
    // otherwise. Language and currency are read when a tile is made, so tiles already made keep
    // the old ones until they are refreshed.
    const auto presenter = [app](bool moneyIn) {
        return [app, moneyIn](const QJsonObject &row) {
            RecordTile tile;
            tile.iconName = QStringLiteral("label");
            tile.accent = moneyIn ? theme::success : theme::danger;
            tile.title = shownFinanceCategory(screenLanguage(*app), valueText(row.value(QStringLiteral("name"))));
            tile.trailing = formatMoney(app->currencyProvider.code(), row.value(QStringLiteral("amount")));
            tile.trailingColor = moneyIn ? theme::success : theme::danger;
            return tile;
        };
    };
    m_incomeRows = new RecordListModel(presenter(true), this);
    m_expenseRows = new RecordListModel(presenter(false), this);
    m_incomeList = categoryList(column, body, t("top_income_categories"), QStringLiteral("financeIncomeCategories"),
                                m_incomeRows, t("money_in_of_this_period_will_appear_here_by_category"));
    m_expenseList = categoryList(column, body, t("top_expense_categories"), QStringLiteral("financeExpenseCategories"),
                                 m_expenseRows, t("money_out_of_this_period_will_appear_here_by_category"));

}

void GenericFinanceDashboard::buildPeriodFilter()
{
    AppState &state = appState();
    // The old filter may be the very widget whose callback led here, through choose() and the
    // chooser's changed signal. Deleting it at once would destroy it while its own code is still
    // running, so it is hidden now and deleted when control is back in the event loop.
    if (m_filter) {
        m_filter->hide();
        m_filter->deleteLater();
    }
    // Copied into both callbacks, so that a filter which reports a choice after the page's ticket
    // has lapsed does nothing.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppFinancePeriodFilter::Fields filter;
    filter.periodKey = m_period->key();
    filter.onPeriodChanged = [this, ticket](const QString &key) {
        if (ticket)
            m_period->choose(key);
    };
    filter.onPickCustomRange = [this, ticket] {
        if (ticket)
            runAction(this, m_period->pickCustomRange());
    };
    // Only a custom range needs its two dates spelled out; for the other periods the key alone
    // tells the filter what to show, and the label keeps its default.
    const ListPeriod &chosen = m_period->period();
    if (chosen.key == QLatin1String("custom"))
        filter.customRangeLabel = customRangeLabel(chosen.customStart, chosen.customEnd, state.languageProvider().state());
    filter.languageCode = state.languageProvider().state();
    m_filter = new AppFinancePeriodFilter(filter, m_filterHolder);
    m_filter->setObjectName(QStringLiteral("financePeriodFilter"));
    m_filterHolder->layout()->addWidget(m_filter);
}

// How long the overview waits for the server's setup before it shows the
// figures with the setup the device keeps.
constexpr qint64 kSetupPatienceMs = 1'500;

QCoro::Task<void> GenericFinanceDashboard::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // Copied before the first wait, so key, start and end belong to one choice even if the user
    // picks another period meanwhile. That pick starts a reload of its own.
    const ListPeriod period = m_period->period();
    const QueryParams noQuery;
    // The list read here serves only the check for emptiness; the sums come from the cache further
    // down. The ShownError thrown inside lands in the catch below, which passes it on because
    // nothing has been shown yet.
    try {
        // Makes sure the entries are kept on the device and refreshes them in
        // the background; the figures come from what is kept.
        const QList<QJsonObject> kept = co_await loadOfflineList(state, kFinanceEntriesPath, noQuery, true);
        // Nothing kept and no answer: zeros would not be the business's
        // figures. The page says so, with Retry.
        if (ticket && !m_shownOnce && kept.isEmpty() && serverSilentInLoad())
            throw ShownError(QStringLiteral("overview_not_read_server_silent"));
    } catch (...) {
        // Asked before the error is looked at: a load whose ticket has lapsed ends silently,
        // whatever went wrong in it.
        if (!ticket)
            co_return;
        if (!m_shownOnce)
            throw; // nothing to show yet: the failure with Retry
        // The figures on screen stay; the failure is told.
        showSnackBar(this, apiFailureDetail(std::current_exception()));
        co_return;
    }
    if (!ticket)
        co_return;
    // Start and end count for the custom range only. For a named period such as "month" two null
    // times are passed and the key decides the days.
    const bool custom = period.key == QLatin1String("custom");
    const std::optional<QJsonObject> built = buildFinanceSummaryFromCache(
        state, period.key, custom ? period.customStartTime() : QDateTime(), custom ? period.customEndTime() : QDateTime());
    // Without a built summary the empty one stands in, so show() has an object to read and needs
    // no case of its own.
    const QJsonObject summary = built.value_or(emptyFinanceSummary());

    // The setup: what the device holds (read before the GET, whose answer
    // the client keeps in its place) against the server's answer.
    const std::optional<QJsonObject> keptSetup = keptFinanceSetup(state);
    // The server's setup is awaited a moment only: on a silent server the
    // overview shows the figures with what the device keeps, and the answer
    // that comes later is kept for the next look.
    const std::shared_ptr<PendingRead<ApiResponse>> setupRead = startPendingRead(state.api().get(kFinanceSetupPath));
    // With a patience of 1,500 ms, an answer after one second is used in this load; one that takes
    // two seconds finds the overview already shown with the kept setup.
    const bool answered = co_await awaitPendingRead(state.clock(), setupRead, kSetupPatienceMs);
    if (!ticket)
        co_return;
    // Filled only by an answer in time. A failure in time is logged, a timeout is not, and in both
    // cases the object stays empty and chooseFinanceSetup has just the kept setup to go by.
    // Neither is told to the user, as the figures do not need the setup.
    QJsonObject serverSetup;
    if (answered && setupRead->value())
        serverSetup = setupRead->value()->data.toObject();
    else if (answered)
        qCInfo(lcUi, "finance setup not read for the overview: %s", qPrintable(kivo::failureText(setupRead->failure())));
    show(summary, chooseFinanceSetup(keptSetup, serverSetup));
}

void GenericFinanceDashboard::show(const QJsonObject &summary, const QJsonObject &setup)
{
    AppState &state = appState();
    const QString currency = state.currencyProvider.code();
    m_summary = summary;
    m_setup = setup;
    // Switches off both first-load failures in load(), the check for an empty cache with a silent
    // server and the rethrow. Nothing here sets it back, so the page keeps its figures from now
    // on.
    m_shownOnce = true;
    m_dateLine->setText(jsonText(summary, QStringLiteral("start_date")) + QStringLiteral(" – ")
                        + jsonText(summary, QStringLiteral("end_date")));
    m_entryCount->setText(trCount(state, QStringLiteral("entries_recorded_count"), figureText(summary.value(QStringLiteral("entry_count")))));
    m_moneyIn->setText(formatMoney(currency, parseAmount(summary.value(QStringLiteral("money_in")))));
    m_moneyIn->setToolTip(m_moneyIn->text());
    m_moneyOut->setText(formatMoney(currency, parseAmount(summary.value(QStringLiteral("money_out")))));
    m_moneyOut->setToolTip(m_moneyOut->text());
    // Parsed into a number because its sign picks the colour as well: -120 reads in the danger
    // colour, 0 and 120 get an unset colour. The role is applied on each call, which also undoes
    // the red left by an earlier period.
    const double balance = parseAmount(summary.value(QStringLiteral("balance")));
    m_balance->setText(formatMoney(currency, balance));
    // A loss reads in the loss colour, as on the reports.
    applyTextRole(m_balance, TextRole::Heading, balance < 0 ? theme::danger : QColor());
    // Rows are identified by the category's name, so a category that stays in the list from one
    // load to the next can be recognised.
    m_incomeRows->updateRows(topBreakdownRows(summary, QStringLiteral("income_breakdown")), QStringLiteral("name"));
    m_expenseRows->updateRows(topBreakdownRows(summary, QStringLiteral("expense_breakdown")), QStringLiteral("name"));
    // After a change of currency the rows can be the same as before while their tiles still hold
    // amounts in the old one, so the tiles are made again in any case.
    m_incomeRows->refreshTiles();
    m_expenseRows->refreshTiles();
    showSetupCard();
}

// Makes the card from m_setup and m_summary, so show() has to store both before it calls this.
void GenericFinanceDashboard::showSetupCard()
{
    AppState &state = appState();
    const QString currency = state.currencyProvider.code();
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };
    // The card is replaced, not updated. Deletion waits for the event loop, so hiding the old card
    // keeps it from standing beside the new one for a moment. The pointer is cleared because the
    // return for None below may leave the page without a card.
    if (m_setupCard) {
        m_setupCard->hide();
        m_setupCard->deleteLater();
        m_setupCard = nullptr;
    }
    const FinanceSetupCard card = financeSetupCard(m_businessType, m_setup, m_summary);
    if (card.kind == FinanceSetupCard::Kind::None)
        return;
    // Given to the cards for a missing setup and for the income, which open the setup when tapped;
    // the budget card sets no tap action.
    const auto opensSetup = [this] { runAction(this, openSetup()); };
    AppRecordTile::Fields fields;
    QString name;
    switch (card.kind) {
    case FinanceSetupCard::Kind::NotSet:
        name = QStringLiteral("financeSetupNotSetCard");
        fields.leading = new IconLabel(QStringLiteral("tune"), 26, theme::warning);
        fields.title = t(QStringLiteral("finance_setup_not_set"));
        fields.subtitle = t(QStringLiteral("monthly_income_help"));
        fields.trailing = new IconLabel(QStringLiteral("chevron_right"), 24, theme::mutedText);
        fields.background = withOpacity(theme::warning, 0.08);
        fields.onTap = opensSetup;
        break;
    case FinanceSetupCard::Kind::Income: {
        name = QStringLiteral("financeIncomeCard");
        fields.leading = new IconLabel(QStringLiteral("payments"), 26, theme::success);
        fields.title = t(QStringLiteral("monthly_income_salary"));
        // With 700 spent and a difference of 300 the line reads money out: 700 · budget left: 300.
        // When card.over is set only the wording changes to over budget; the difference is printed
        // as financeSetupCard gives it.
        fields.subtitle = t(QStringLiteral("money_out")) + QStringLiteral(": ") + formatMoney(currency, card.moneyOut)
            + QStringLiteral(" · ") + t(card.over ? QStringLiteral("budget_over") : QStringLiteral("budget_left"))
            + QStringLiteral(": ") + formatMoney(currency, card.difference);
        auto *amount = new QLabel(formatMoney(currency, card.amount));
        applyTextRole(amount, TextRole::Heading);
        fields.trailing = amount;
        fields.onTap = opensSetup;
        break;
    }
    case FinanceSetupCard::Kind::Budget: {
        name = QStringLiteral("financeBudgetCard");
        fields.leading = new IconLabel(QStringLiteral("savings"), 26, theme::info);
        fields.title = t(QStringLiteral("monthly_budget"));
        auto *amount = new QLabel(formatMoney(currency, card.amount));
        applyTextRole(amount, TextRole::Heading);
        fields.trailing = amount;
        break;
    }
    // Not reached, since None has returned above. With each kind listed and no default, a compiler
    // can warn about a newly added one, which would otherwise produce a card without name and
    // content.
    case FinanceSetupCard::Kind::None:
        return;
    }
    // Made without a parent; adding it to the holder layout puts it into the page's body, which
    // then owns it. The object name differs by kind, so the card can be found by what it shows.
    m_setupCard = new AppRecordTile(fields);
    m_setupCard->setObjectName(name);
    m_setupHolder->addWidget(m_setupCard);
}

QCoro::Task<void> GenericFinanceDashboard::openSetup()
{
    AppState &state = appState();
    const QString title = kivo::tr(state, QStringLiteral("finance_setup"));
    // The screen is created without a parent and handed to the shell. Nothing is read back after
    // the wait: a changed setup reaches the card through a later load, not from here.
    co_await pushShellSubScreen(this, new FinanceSetupScreen(state, m_businessType), title);
}

} // namespace kivo
