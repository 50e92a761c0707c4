/*
 * Loads a sales report for the chosen period and staff member and spreads it over one scrolling
 * column of cards and lists. load() replaces the report, its sales and the device's waiting sales
 * together, then showReport() writes them into widgets made earlier. Blocks that many reports lack
 * are built on first need and afterwards only shown or hidden. The tile presenters read m_overview
 * and m_pending from the page, so both are set before the lists are filled. Voiding a sale ends in
 * a data-changed notice, which leads back to load().
 */
#include "features/reports/MySalesScreen.h"

#include "core/AppState.h"
#include "core/FigureText.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/PeriodRows.h"
#include "core/TextLookup.h"
#include "features/reports/MySalesRules.h"
#include "features/reports/MySalesSaleSheet.h"
#include "net/ApiPaths.h"
#include "sync/MySalesData.h"
#include "ui/ApprovalAlerts.h"
#include "ui/Chip.h"
#include "ui/DialogService.h"
#include "ui/HeroCard.h"
#include "ui/Icons.h"
#include "ui/PeriodChooser.h"
#include "ui/RecordList.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

// A figure of the report: an icon and a label over the value, on a card
// tinted with the figure's colour.
class SalesSummaryCard : public Surface {
public:
    SalesSummaryCard(const QString &name, const QString &icon, const QColor &color, QWidget *parent) : Surface(parent)
    {
        // The texts start empty and show() fills them for each report. The colour is kept in
        // m_color because a later icon has to be drawn in it again; the fill is the same colour at
        // 7% opacity.
        setObjectName(name);
        QColor tint = color;
        tint.setAlphaF(0.07);
        setFill(tint);
        setRadius(14);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(2);
        auto *top = new QHBoxLayout;
        m_icon = new QLabel(this);
        m_icon->setPixmap(materialIconPixmap(icon, 20, color, devicePixelRatioF()));
        top->addWidget(m_icon);
        m_label = roleLabel(QString(), TextRole::Caption, this);
        m_label->setObjectName(name + QStringLiteral("Label"));
        top->addWidget(m_label, 1);
        layout->addLayout(top);
        m_value = roleLabel(QString(), TextRole::Title, this);
        m_value->setObjectName(name + QStringLiteral("Value"));
        layout->addWidget(m_value);
        m_color = color;
    }
    // Hides QWidget::show(), so a call through this type needs a label and a value. An empty icon
    // leaves the current one in place; the second card passes one each time, as it switches
    // between payments and average sale.
    void show(const QString &label, const QString &value, const QString &icon = QString())
    {
        m_label->setText(label);
        m_value->setText(value);
        if (!icon.isEmpty())
            m_icon->setPixmap(materialIconPixmap(icon, 20, m_color, devicePixelRatioF()));
    }

private:
    QLabel *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
    QColor m_color;
};

namespace {

// The rows a list view shows at most before it scrolls on its own.
constexpr int kVisibleRows = 30;

QHBoxLayout *cardRow(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The outer layout takes ownership of the row, so callers only add cards to it.
    layout->addLayout(row);
    return row;
}

} // namespace

MySalesScreen::MySalesScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("MySalesScreen"));
    PeriodChooser::Fields fields;
    fields.barName = QStringLiteral("mySalesPeriodBar");
    fields.periodKey = QStringLiteral("day");
    // The range ends at the day handed in and starts 1095 days before it, so no future day is
    // offered.
    fields.offeredDays = [](const QDate &today) { return DateRange{today.addDays(-1095), today}; };
    m_period = new PeriodChooser(state, this, fields);
    setHeader(m_period->bar());
    // The signal only starts the reload; load() asks the chooser for the period itself.
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    setFailureTexts(QString(), kivo::tr(state, QStringLiteral("retry_my_sales")));
    // Has to come before a report can arrive: showReport() writes into these widgets, most of them
    // without a null test.
    buildContent();
    watchRevision(state.syncRevisionProvider);
}

MySalesScreen::ListSection MySalesScreen::addSection(QVBoxLayout *layout, const QString &name,
                                                     std::function<RecordTile(const QJsonObject &)> presenter,
                                                     const QString &emptyKey)
{
    // Object names grow from one prefix: "mySalesRecent" gives "mySalesRecentHeading",
    // "mySalesRecentList" and "mySalesRecentEmpty". The heading has no text yet and is left to the
    // caller. Without an emptyKey no empty label is made, which is why fill() tests for one.
    ListSection section;
    section.heading = roleLabel(QString(), TextRole::Subtitle, contentArea());
    section.heading->setObjectName(name + QStringLiteral("Heading"));
    layout->addWidget(section.heading);
    section.model = new RecordListModel(std::move(presenter), this);
    section.view = makeRecordTileView(section.model, name + QStringLiteral("List"), contentArea());
    layout->addWidget(section.view);
    if (!emptyKey.isEmpty()) {
        section.empty = roleLabel(kivo::tr(appState(), emptyKey), TextRole::Body, contentArea());
        section.empty->setObjectName(name + QStringLiteral("Empty"));
        section.empty->setWordWrap(true);
        layout->addWidget(section.empty);
    }
    return section;
}

void MySalesScreen::fill(ListSection &section, JsonRows rows, qsizetype listed)
{
    // listed is the number of rows the section will hold in the end, for a caller that passes only
    // the first of them now; a negative value means that rows is complete.
    if (listed < 0)
        listed = rows.size();
    // Asked before rows is moved into the model, since its contents cannot be relied on
    // afterwards.
    const bool none = rows.isEmpty();
    section.model->setRows(std::move(rows));
    const int shown = int(std::min<qsizetype>(listed, kVisibleRows));
    // Measured after setRows(), so that the model already has its new first row. An empty list
    // skips the question, because Qt answers -1 for a row that does not exist.
    const int rowHeight = none ? 0 : section.view->sizeHintForRow(0);
    // Row 0 stands for the height of the others. Three rows of 70 pixels give 3 × 70 + 4 = 214;
    // two hundred stop at 30 × 70 + 4 = 2104, and the list then scrolls inside itself.
    section.view->setFixedHeight(shown * rowHeight + 4);
    section.view->setVisible(listed > 0);
    if (section.empty)
        section.empty->setVisible(listed == 0);
}

// The headline: what the figure is, its period, the figure and its notes.
QWidget *MySalesScreen::buildHeadline(QWidget *column)
{
    auto *head = new HeroCard(QStringLiteral("mySalesHeadline"), column);
    head->setGradient(theme::heroStart, theme::accentBlue);
    auto *titleRow = new QHBoxLayout;
    m_headIcon = new QLabel(head);
    titleRow->addWidget(m_headIcon);
    m_headTitle = roleLabel(QString(), TextRole::Subtitle, head, HeroCard::textColor());
    m_headTitle->setObjectName(QStringLiteral("mySalesTitle"));
    titleRow->addWidget(m_headTitle, 1);
    head->lines()->addLayout(titleRow);
    // These lines stay empty until showReport() sets them; they are kept as members because later
    // reports change only their text.
    m_headLine = head->addLine(QStringLiteral("mySalesPeriodLine"), QString(), TextRole::Caption);
    m_headFigure = head->addLine(QStringLiteral("mySalesFigure"), QString(), TextRole::Money);
    m_headCaption = head->addLine(QStringLiteral("mySalesFigureCaption"), QString(), TextRole::Caption);
    m_headPosSales = head->addLine(QStringLiteral("mySalesPosSales"), QString(), TextRole::Body);
    return head;
}

// The waiter's tables: four figure cards and the paid and unpaid orders.
void MySalesScreen::buildTables()
{
    AppState &state = appState();
    m_tables = new QWidget(m_collections);
    m_tables->setObjectName(QStringLiteral("mySalesTables"));
    auto *tables = new QVBoxLayout(m_tables);
    tables->setContentsMargins(0, 0, 0, 0);
    tables->setSpacing(8);
    tables->addWidget(roleLabel(kivo::tr(state, QStringLiteral("my_tables_orders")), TextRole::Subtitle, m_tables));
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    // The order here is tied to showCollections(), which writes to m_tableCards by index: 0
    // completed, 1 paid, 2 unpaid, 3 given. Moving an entry means moving its index there too.
    const struct {
        const char *name, *icon;
        QColor color;
    } tableCards[4] = {{"mySalesTablesCompleted", "task_alt", theme::accentTeal},
                       {"mySalesTablesPaid", "payments", theme::success},
                       {"mySalesTablesUnpaid", "money_off", theme::danger},
                       {"mySalesTablesGiven", "local_bar", theme::accentIndigo}};
    for (int i = 0; i < 4; ++i) {
        m_tableCards[i] = new SalesSummaryCard(QLatin1String(tableCards[i].name), QLatin1String(tableCards[i].icon),
                                               tableCards[i].color, m_tables);
        // Two cards to a row: i = 3 lands in row 3 / 2 = 1 and column 3 % 2 = 1.
        grid->addWidget(m_tableCards[i], i / 2, i % 2);
    }
    tables->addLayout(grid);
    // Both order lists share orderTile(), and the last argument tells it which list the row is in.
    // m_overview is read through the page each time a tile is made, so the presenters stay valid
    // when a later report changes the view.
    m_paidOrders = addSection(tables, QStringLiteral("mySalesPaidOrders"),
                              [this](const QJsonObject &row) { return orderTile(appState(), row, m_overview, true); },
                              QStringLiteral("no_paid_table_orders_in_this_period"));
    m_unpaidOrders = addSection(tables, QStringLiteral("mySalesUnpaidOrders"),
                                [this](const QJsonObject &row) { return orderTile(appState(), row, m_overview, false); },
                                QStringLiteral("no_unpaid_table_orders_in_this_period"));
    m_paidOrders.view->setVaryingHeights();
    m_unpaidOrders.view->setVaryingHeights();
}

// The collections of the period: the money received, the payments by
// method, their list and the tables.
QWidget *MySalesScreen::buildCollections(QWidget *column)
{
    AppState &state = appState();
    m_collections = new QWidget(column);
    m_collections->setObjectName(QStringLiteral("mySalesCollections"));
    auto *collections = new QVBoxLayout(m_collections);
    collections->setContentsMargins(0, 0, 0, 0);
    collections->setSpacing(8);
    m_collectionsHeading = roleLabel(QString(), TextRole::Subtitle, m_collections);
    m_collectionsHeading->setObjectName(QStringLiteral("mySalesCollectionsHeading"));
    collections->addWidget(m_collectionsHeading);
    collections->addWidget(roleLabel(kivo::tr(state, QStringLiteral("filtered_by_today_week_month_year_custom_above")),
                                     TextRole::Caption, m_collections));
    QHBoxLayout *received = cardRow(collections);
    m_receivedCard = new SalesSummaryCard(QStringLiteral("mySalesReceivedCard"), QStringLiteral("payments"), theme::success, m_collections);
    m_paymentsCard = new SalesSummaryCard(QStringLiteral("mySalesPaymentsCard"), QStringLiteral("receipt"), theme::accentTeal, m_collections);
    received->addWidget(m_receivedCard);
    received->addWidget(m_paymentsCard);
    m_methodLines = roleLabel(QString(), TextRole::Body, m_collections);
    m_methodLines->setObjectName(QStringLiteral("mySalesMethodLines"));
    collections->addWidget(m_methodLines);
    m_payments = addSection(collections, QStringLiteral("mySalesPayments"),
                            [this](const QJsonObject &row) { return paymentTile(appState(), row, m_overview); },
                            QStringLiteral("no_payments_received_in_this_period"));
    // The heading of the collections block already stands above the payments, so this one is
    // hidden once; fill() never changes a heading.
    m_payments.heading->hide();

    buildTables();
    collections->addWidget(m_tables);
    return m_collections;
}

void MySalesScreen::buildContent()
{
    m_scroll = new QScrollArea(contentArea());
    m_scroll->setObjectName(QStringLiteral("mySalesScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(10);
    m_scroll->setWidget(column);
    contentLayout()->addWidget(m_scroll);

    m_approvals = new ModuleApprovalAlerts(appState(), QStringLiteral("sales"), [this] { reload(); });
    layout->addWidget(m_approvals);

    m_staffRow = new QWidget(column);
    m_staffRow->setObjectName(QStringLiteral("mySalesStaffChips"));
    m_staffLayout = new QHBoxLayout(m_staffRow);
    m_staffLayout->setContentsMargins(0, 0, 0, 0);
    m_staffLayout->setSpacing(8);
    // This stretch must stay the last item of the row, as showStaffChips() inserts its chips in
    // front of it.
    m_staffLayout->addStretch();
    layout->addWidget(m_staffRow);

    layout->addWidget(buildHeadline(column));

    QHBoxLayout *cards = cardRow(layout);
    m_itemsCard = new SalesSummaryCard(QStringLiteral("mySalesItemsCard"), QStringLiteral("shopping_bag"), theme::accentIndigo, column);
    m_secondCard = new SalesSummaryCard(QStringLiteral("mySalesSecondCard"), QStringLiteral("calculate"), theme::accentTeal, column);
    cards->addWidget(m_itemsCard);
    cards->addWidget(m_secondCard);

    // The collections, the team and the products are built when a report
    // first has them (most reports show none of them); each has its place
    // in the column from the start.
    m_column = column;
    for (QVBoxLayout **place : {&m_collectionsPlace, &m_teamPlace, &m_productsPlace}) {
        *place = new QVBoxLayout;
        (*place)->setContentsMargins(0, 0, 0, 0);
        (*place)->setSpacing(10);
        layout->addLayout(*place);
    }
    // A device's sale is listed by a light row: the row shown, and its items,
    // are worked out when it is painted. Every sale tile has one height (its
    // texts never wrap), so the list measures one row.
    m_recent = addSection(
        layout, QStringLiteral("mySalesRecent"),
        [this](const QJsonObject &row) { return saleTile(appState(), m_pending.shown(row), m_overview); },
        QStringLiteral("no_pos_sales_recorded_in_this_period"));
    connect(m_recent.view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The action is a coroutine that takes the row by value, so a reload that swaps the
        // model's rows while the sheet is open does not change which sale it shows.
        runAction(this, showSaleDetail(m_recent.model->rowAt(index.row())));
    });
    connect(m_recent.view, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, voidSale(m_recent.model->rowAt(index.row())));
    });
    layout->addStretch();
}

QCoro::Task<void> MySalesScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    // The period and the staff id are copied before the await, because the user can change both
    // while the report is on its way.
    const ListPeriod period = m_period->period();
    const QString staff = m_staffId;
    MySalesReport loaded = co_await loadMySalesReport(appState(), period, staff);
    // A ticket that no longer holds means the answer has no place to go: nothing of it is stored
    // and no widget is touched.
    if (!ticket)
        co_return;
    // The three are replaced with no await in between, so the lists cannot pair the sales of one
    // report with the summary of another.
    m_report = std::move(loaded.report);
    m_sales = std::move(loaded.sales);
    m_pending = std::move(loaded.pending);
    showReport();
}

void MySalesScreen::chooseStaff(const QString &userId)
{
    // An empty id stands for all staff. The chips are not redrawn here; they show the new choice
    // once the reloaded report reaches showStaffChips(), which compares each chip's id with
    // m_staffId.
    m_staffId = userId;
    reload();
}

void MySalesScreen::showStaffChips()
{
    // Later, not now: the chip that was tapped may still be in its click.
    for (Chip *chip : std::as_const(m_staffChips)) {
        chip->hide();
        m_staffLayout->removeWidget(chip);
        chip->deleteLater();
    }
    // Without this the list would keep pointers to chips that are about to be deleted, and the
    // next report would use them again.
    m_staffChips.clear();
    const QList<QJsonObject> options = asRows(m_report.value(QStringLiteral("staff_options")));
    m_staffRow->setVisible(m_overview && !options.isEmpty());
    if (!m_overview || options.isEmpty())
        return;
    const auto addChip = [this](const QString &label, const QString &userId, const QString &name) {
        auto *chip = new Chip(Chip::Kind::Choice, label, m_staffRow);
        chip->setObjectName(name);
        chip->setSelected(m_staffId == userId);
        connect(chip, &Chip::clicked, this, [this, userId] { chooseStaff(userId); });
        // count() - 1 is the index of the trailing stretch, so the chips keep the order in which
        // they are added: the first goes in at 0, when only the stretch is there, and the second
        // at 1.
        m_staffLayout->insertWidget(m_staffLayout->count() - 1, chip);
        m_staffChips.append(chip);
    };
    addChip(kivo::tr(appState(), QStringLiteral("all_staff")), QString(), QStringLiteral("mySalesStaffAll"));
    for (const QJsonObject &option : options) {
        const QString id = valueText(option.value(QStringLiteral("user_id")));
        addChip(jsonText(option, QStringLiteral("name")), id, QStringLiteral("mySalesStaff_") + id);
    }
}

void MySalesScreen::showReport()
{
    AppState &state = appState();
    const QJsonObject &report = m_report;
    const QJsonObject summary = report.value(QStringLiteral("summary")).toObject();
    // Comes before the rest because the chips, the team list and the products heading depend on
    // it, and so do the tiles of the lists filled below.
    m_overview = isOverview(report);
    // Asked through mySalesView(), where overview wins: a report with both flags set keeps the
    // average sale card and may still show its tables.
    const bool counter = mySalesView(report) == MySalesView::Counter;
    showStaffChips();

    const MySalesHeadline head = mySalesHeadline(state, report);
    m_headIcon->setPixmap(materialIconPixmap(head.icon, 24, HeroCard::textColor(), devicePixelRatioF()));
    m_headTitle->setText(head.title);
    m_headLine->setText(head.line);
    m_headFigure->setText(head.figure);
    m_headCaption->setText(head.caption);
    m_headPosSales->setText(head.posSales);
    m_headPosSales->setVisible(!head.posSales.isEmpty());

    m_itemsCard->show(kivo::tr(state, QStringLiteral("items_sold")),
                      figureTextOr(summary.value(QStringLiteral("items_sold")), QStringLiteral("0")));
    if (counter)
        m_secondCard->show(kivo::tr(state, QStringLiteral("payments")),
                           figureTextOr(summary.value(QStringLiteral("payments_received_count")), QStringLiteral("0")),
                           QStringLiteral("receipt"));
    else
        m_secondCard->show(kivo::tr(state, QStringLiteral("average_sale")),
                           mySalesMoney(state, summary.value(QStringLiteral("average_sale"))), QStringLiteral("calculate"));

    const bool collections = showsCollections(report);
    // The block is built at most once; later reports only switch its visibility. While hidden it
    // keeps its old texts, and showCollections() rewrites them whenever the block is shown again.
    if (collections && !m_collections)
        m_collectionsPlace->addWidget(buildCollections(m_column));
    if (m_collections)
        m_collections->setVisible(collections);
    if (collections)
        showCollections(summary, counter);
    showLists();
}

// The collections block of a report that has collections.
void MySalesScreen::showCollections(const QJsonObject &summary, bool counter)
{
    AppState &state = appState();
    const QJsonObject &report = m_report;
    const auto countOf = [&summary](const char *key) {
        return figureTextOr(summary.value(QLatin1String(key)), QStringLiteral("0"));
    };
    m_collectionsHeading->setText(collectionsHeading(state, report));
    const QList<QJsonObject> payments = asRows(report.value(QStringLiteral("payments_received")));
    const QJsonValue paymentCount = summary.value(QStringLiteral("payments_received_count"));
    m_receivedCard->show(kivo::tr(state, QStringLiteral("received")),
                         mySalesMoney(state, summary.value(QStringLiteral("amount_received"))));
    // The summary's count comes first and the length of the list stands in when that is absent:
    // four payment rows without a count read "4".
    m_paymentsCard->show(kivo::tr(state, QStringLiteral("payments")),
                         figureTextOr(paymentCount, QString::number(payments.size())));
    const QStringList methods = receivedByMethodLines(state, report);
    m_methodLines->setText(methods.join(QLatin1Char('\n')));
    m_methodLines->setVisible(!methods.isEmpty());
    fill(m_payments, payments);
    // A shop without tables gets no tables block.
    const bool tables = !counter && showsTables(report);
    // The tables sit inside the collections block, so they appear only when that is shown too. A
    // report without tables leaves the old figures in the hidden cards; the lines after the return
    // renew them before the next showing.
    m_tables->setVisible(tables);
    if (!tables)
        return;
    m_tableCards[0]->show(kivo::tr(state, QStringLiteral("completed")), countOf("table_completed_count"));
    m_tableCards[1]->show(kivo::tr(state, QStringLiteral("paid_on_orders")),
                          mySalesMoney(state, summary.value(QStringLiteral("table_paid_total"))));
    m_tableCards[2]->show(kivo::tr(state, QStringLiteral("unpaid_balance")),
                          mySalesMoney(state, summary.value(QStringLiteral("table_unpaid_balance"))));
    m_tableCards[3]->show(kivo::tr(state, QStringLiteral("given_items")), countOf("table_given_items"));
    const QList<QJsonObject> paid = asRows(report.value(QStringLiteral("service_orders_paid")));
    const QList<QJsonObject> unpaid = asRows(report.value(QStringLiteral("service_orders_unpaid")));
    // The headings count the same rows that fill the lists below, not a figure from the summary,
    // so heading and list agree.
    m_paidOrders.heading->setText(
        kivo::tr(state, QStringLiteral("paid_orders_count"), {{QStringLiteral("count"), QString::number(paid.size())}}));
    m_unpaidOrders.heading->setText(kivo::tr(state, QStringLiteral("unpaid_partial_orders_count"),
                                             {{QStringLiteral("count"), QString::number(unpaid.size())}}));
    fill(m_paidOrders, paid);
    fill(m_unpaidOrders, unpaid);
}

// The team, the products and the recent sales; the team and the products
// are built the first time a report lists them.
void MySalesScreen::showLists()
{
    AppState &state = appState();
    const QJsonObject &report = m_report;
    const QList<QJsonObject> team = asRows(report.value(QStringLiteral("team_sales")));
    const bool showTeam = m_overview && !team.isEmpty();
    // A null view marks a section that has not been built yet; the products below use the same
    // test.
    if (showTeam && !m_team.view) {
        m_team = addSection(m_teamPlace, QStringLiteral("mySalesTeam"),
                            [this](const QJsonObject &row) { return teamTile(appState(), row); }, QString());
        m_team.heading->setText(kivo::tr(state, QStringLiteral("sales_by_team_member")));
    }
    if (m_team.view) {
        // Once built, the section is filled for every report. An empty list clears the former team
        // and makes fill() hide the view, but the heading has to be hidden separately.
        fill(m_team, showTeam ? team : QList<QJsonObject>());
        m_team.heading->setVisible(showTeam);
    }

    const QList<QJsonObject> products = asRows(report.value(QStringLiteral("products_by_person")));
    if (!products.isEmpty() && !m_products.view)
        m_products = addSection(m_productsPlace, QStringLiteral("mySalesProducts"),
                                [this](const QJsonObject &row) { return productTile(appState(), row, m_overview); }, QString());
    if (m_products.view) {
        // Set for every report, unlike the team's heading, because the wording depends on the view
        // and a later report may have another one.
        m_products.heading->setText(kivo::tr(state, m_overview ? QStringLiteral("products_sold_by_person")
                                                               : QStringLiteral("products_you_sold")));
        m_products.heading->setVisible(!products.isEmpty());
        fill(m_products, products);
    }

    m_recent.heading->setText(recentSalesHeading(state, report));
    showRecent();
}

// The first `most` rows of the recent sales (all of them when negative): the
// device's sales first, then the report's.
JsonRows MySalesScreen::recentRows(qsizetype most) const
{
    const QList<QJsonObject> device = m_pending.listRows(most);
    // Device sales use up the limit first. With two of them, fifty report sales and most = 30,
    // count is min(50, 30 - 2) = 28 and the result holds 2 + 28 = 30 rows; a negative most gives
    // all 52.
    const qsizetype count = most < 0 ? m_sales.size() : std::min(m_sales.size(), most - device.size());
    JsonRows rows;
    qsizetype from = 0;
    if (count > 0 && !device.isEmpty()) {
        // The report's sales stay undecoded in a list that holds their
        // answer from its first row on: that row then takes the device's
        // first sale.
        rows.appendFrom(m_sales, 0);
        // The report's first sale only held this slot and is not lost: the last loop starts at 0
        // and adds it again after the device's sales. Setting from to 1 keeps the device's first
        // sale from being listed twice. When either side is empty this step is skipped and the two
        // loops build the list alone.
        rows.replace(0, device.first());
        from = 1;
    }
    rows.reserve(device.size() + count);
    for (qsizetype i = from; i < device.size(); ++i)
        rows.append(device.at(i));
    for (qsizetype i = 0; i < count; ++i)
        rows.appendFrom(m_sales, i);
    return rows;
}

// The recent sales. A long list shows the rows of its first screen at once
// and takes the rest right after that paint: the rows of thousands of sales
// are not made before the page is first seen.
void MySalesScreen::showRecent()
{
    // Every call takes a new number, for a short list as well, so a follow-up still queued from an
    // earlier report no longer matches. If number 5 is waiting when 6 starts, its test 5 == 6
    // fails and the newer rows stay.
    const quint64 fill = ++m_recentFills;
    const qsizetype listed = qsizetype(m_pending.sales().size()) + m_sales.size();
    if (listed <= kVisibleRows) {
        // The class name is needed because the local fill hides the method of that name.
        MySalesScreen::fill(m_recent, recentRows(-1));
        return;
    }
    // The full count goes along, so the list's height and visibility are settled at once and the
    // later setRows() only has to complete the rows.
    MySalesScreen::fill(m_recent, recentRows(kVisibleRows), listed);
    // With the page as its context, the queued call is dropped if the page is destroyed first. It
    // builds the rows from the fields as they are when it runs.
    QMetaObject::invokeMethod(
        this,
        [this, fill] {
            if (fill == m_recentFills)
                m_recent.model->setRows(recentRows(-1));
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> MySalesScreen::showSaleDetail(QJsonObject sale)
{
    // A device's sale opens with the items of its queued payload (or its document).
    sale = m_pending.shown(sale);
    // Read in a statement of its own, before the next one moves the sale away: inside that call
    // the result would depend on the order in which the arguments are evaluated.
    QList<QJsonObject> items = asRows(sale.value(QStringLiteral("items")));
    QCoro::Task<void> sheet = openSaleDetailSheet(this, appState(), std::move(sale), std::move(items));
    co_await std::move(sheet);
}

QCoro::Task<void> MySalesScreen::voidSale(QJsonObject sale)
{
    AppState &state = appState();
    // Waiting sales have no delete button, but the rule is kept here as well: the request below
    // names the sale by its id on the server, so the sale has to be synced first.
    if (waitsToSync(sale)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("offline_sales_must_sync_first")));
        co_return;
    }
    // Taken before the dialog opens, because the page may close while the question is still up.
    // The test after the await therefore comes before anything else uses the page.
    const ScreenGuard::Ticket ticket = pageTicket();
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("remove_this_sale"));
    ask.message = removeSaleText(state, sale);
    ask.confirmLabel = kivo::tr(state, QStringLiteral("delete"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write;
    write.path = saleVoidPath(valueText(sale.value(QStringLiteral("id"))));
    nameLostAnswer(write, QStringLiteral("lost_answer_void"));
    const QString refused = kivo::tr(state, QStringLiteral("could_not_remove_the_sale"));
    QCoro::Task<bool> change = serverTookChange(this, state, ticket, std::move(write), refused);
    const bool taken = co_await std::move(change);
    // False covers a refusal, a held answer and a closed page. serverTookChange() has already
    // shown the user what there was to show, so neither the success text nor the reload may
    // follow.
    if (!taken)
        co_return;
    showSnackBar(this, kivo::tr(state, QStringLiteral("sale_removed_and_stock_restored")));
    state.notifyLocalDataChanged(true); // every page that watches the sync revision reloads, this one too
}

} // namespace kivo
