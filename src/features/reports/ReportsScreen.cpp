#include "features/reports/ReportsScreen.h"
#include "core/StoredText.h"
#include "core/DateText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/FinancialOverview.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/PerformanceReport.h"
#include "core/ReportPeriod.h"
#include "core/TextLookup.h"
#include "export/ExportService.h"
#include "export/ReportPdf.h"
#include "features/reports/ReportLoading.h"
#include "features/reports/ReportWidgets.h"
#include "ui/BottomSheet.h"
#include "ui/ExportShare.h"
#include "ui/FinancialOverviewPanel.h"
#include "ui/Icons.h"
#include "ui/PeriodChooser.h"
#include "ui/ReportTable.h"
#include "ui/ReportComparisonCard.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kivo {

namespace {

const QColor &kTeal = reportcolor::teal;
const QColor &kDark = reportcolor::dark;
const QColor &kAmber = reportcolor::amber;
const QColor &kBlue = reportcolor::blue;
const QColor &kOrange = reportcolor::orange;

QString keyText(const AppState &state, const char *key, const TrParams &params = {})
{
    return kivo::tr(state, QLatin1String(key), params);
}

// The choice card title and detail keys of each kind.
struct KindTexts {
    const char *title;
    const char *detail;
    const char *icon;
};

KindTexts kindTexts(const QString &kind)
{
    if (kind == QLatin1String("sales"))
        return {"sales_report", "sales_customers_and_payments", "point_of_sale"};
    if (kind == QLatin1String("inventory"))
        return {"rezor_balance", "what_remains_and_its_value", "inventory_2"};
    if (kind == QLatin1String("profit"))
        return {"profit_and_loss", "income_costs_and_result", "trending_up"};
    if (kind == QLatin1String("spending"))
        return {"purchases_and_expenses", "money_spent_for_this_period", "payments"};
    if (kind == QLatin1String("staff"))
        return {"staff_report", "team_members_with_sales", "groups"};
    return {"full_business_report", "everything_in_one_pdf", "summarize"};
}

QLabel *plainText(const QString &name, const QString &text, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Body, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The inventory part of a preview: four tiles, the low-stock strip when the
// server counts low products, and the valuation table.
void addInventoryPreview(QVBoxLayout *layout, const AppState &state, const QJsonObject &report, QWidget *parent)
{
    const QString currency = state.currencyProvider.code();
    const QJsonObject inventory = jsonMap(report, QStringLiteral("inventory"));
    const QList<QJsonObject> rows = asRows(report.value(QStringLiteral("inventory_items")));
    const QString units = inventoryUnitsText(inventory);
    const QString value = reportMoney(currency, inventory.value(QStringLiteral("cost_value")));
    layout->addWidget(reportPairRow(
        reportKpiTile(QStringLiteral("inventoryProductsTile"), keyText(state, "total_products"),
                      inventoryProductsText(inventory, int(rows.size())), kDark, parent),
        reportKpiTile(QStringLiteral("inventoryUnitsTile"), keyText(state, "total_units"), units, kTeal, parent), parent));
    layout->addWidget(reportPairRow(
        reportKpiTile(QStringLiteral("inventoryValueTile"), keyText(state, "total_inventory_value"), value, kTeal, parent),
        reportKpiTile(QStringLiteral("inventoryRetailTile"), keyText(state, "retail_value"),
                      reportMoney(currency, inventory.value(QStringLiteral("selling_value"))), kAmber, parent),
        parent));
    if (hasLowStock(inventory)) {
        auto *strip = new Surface(parent);
        strip->setObjectName(QStringLiteral("inventoryLowStrip"));
        strip->setRadius(10);
        strip->setFill(kOrange);
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(new IconLabel(QStringLiteral("warning"), 18, Qt::white, strip));
        row->addWidget(roleLabel(keyText(state, "low_rezor") + QStringLiteral(": ") +
                                     reportCountText(inventory, QStringLiteral("low_rezor_count")),
                                 TextRole::Subtitle, strip, Qt::white),
                       1);
        layout->addWidget(strip);
    }
    if (rows.isEmpty()) {
        layout->addWidget(plainText(QStringLiteral("inventoryNoRows"), keyText(state, "no_inventory_rows_for_period"), parent));
        return;
    }
    // The valuation table: product, SKU, quantity, unit cost, value (rows of
    // one table, however many products), and the grand total under it.
    const Qt::Alignment end = Qt::AlignRight;
    QList<QStringList> cells;
    cells.reserve(rows.size());
    for (const QJsonObject &row : rows)
        cells.append(QStringList{jsonText(row, QStringLiteral("name")), jsonText(row, QStringLiteral("sku")),
                                 valueText(row.value(QStringLiteral("quantity"))),
                                 reportMoney(currency, row.value(QStringLiteral("unit_cost"))),
                                 reportMoney(currency, row.value(QStringLiteral("cost_value")))});
    auto *table = new ReportTableView(QStringLiteral("inventoryValuationTable"), parent);
    table->setTable({{keyText(state, "product")},
                     {keyText(state, "sku")},
                     {keyText(state, "qty"), end},
                     {keyText(state, "unit_cost_col"), end},
                     {keyText(state, "line_value"), end}},
                    std::move(cells));
    layout->addWidget(table);
    auto *grandRow = new QWidget(parent);
    auto *grand = new QHBoxLayout(grandRow);
    grand->setContentsMargins(4, 4, 4, 4);
    grand->setSpacing(12);
    grand->addWidget(roleLabel(keyText(state, "grand_total"), TextRole::Subtitle, grandRow), 1);
    QLabel *totalUnits = roleLabel(units, TextRole::Subtitle, grandRow);
    totalUnits->setObjectName(QStringLiteral("inventoryGrandUnits"));
    grand->addWidget(totalUnits);
    QLabel *totalValue = roleLabel(value, TextRole::Subtitle, grandRow);
    totalValue->setObjectName(QStringLiteral("inventoryGrandValue"));
    grand->addWidget(totalValue);
    layout->addWidget(grandRow);
}

// A label and a figure per row, as one table of any length.
ReportTableView *reportLineTable(const QString &name, QList<QStringList> rows, QWidget *parent)
{
    auto *table = new ReportTableView(name, parent);
    table->setTable({{QString(), Qt::AlignLeft, TextRole::Subtitle}, {QString(), Qt::AlignRight, TextRole::Money}},
                    std::move(rows));
    return table;
}

// The preview content of a report kind.
QWidget *previewBody(const AppState &state, const QJsonObject &report, const QString &kind, QWidget *parent)
{
    const QString currency = state.currencyProvider.code();
    const auto money = [&](const QJsonObject &o, const char *key) { return reportMoney(currency, o.value(QLatin1String(key))); };
    const QJsonObject summary = jsonMap(report, QStringLiteral("summary"));
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("reportPreviewBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const auto heading = [&](const char *key) { layout->addWidget(roleLabel(keyText(state, key), TextRole::Subtitle, body)); };
    const auto summaryLines = [&] {
        const std::pair<const char *, const char *> lines[] = {
            {"sales_revenue", "sales"},           {"cash_received", "cash_received"},
            {"debt_collected", "debt_collections"}, {"outstanding_debt", "outstanding_customer_debt"},
            {"tables_unpaid", "outstanding_table_unpaid"}, {"cost_of_goods_sold", "cost_of_goods"},
            {"gross_profit", "gross_profit"},     {"expenses", "expenses"},
            {"net_profit", "net_profit"}};
        for (const auto &[label, key] : lines)
            layout->addWidget(reportLine(keyText(state, label), money(summary, key), false, body));
    };
    const auto topProducts = [&] {
        heading("top_products");
        const QList<QJsonObject> rows = asRows(report.value(QStringLiteral("top_products")));
        if (rows.isEmpty())
            layout->addWidget(plainText(QStringLiteral("previewNoSales"), keyText(state, "no_sales_recorded_in_this_period"), body));
        QList<QStringList> lines;
        lines.reserve(rows.size());
        for (const QJsonObject &row : rows)
            lines.append(QStringList{jsonText(row, QStringLiteral("name")) + QStringLiteral(" · ") +
                                         keyText(state, "qty_count", {{QStringLiteral("count"), reportCountText(row, QStringLiteral("quantity"))}}),
                                     money(row, "revenue")});
        if (!lines.isEmpty())
            layout->addWidget(reportLineTable(QStringLiteral("topProductsTable"), std::move(lines), body));
    };
    const auto paymentMethods = [&] {
        heading("payment_methods");
        const QList<QJsonObject> rows = asRows(report.value(QStringLiteral("payment_methods")));
        if (rows.isEmpty())
            layout->addWidget(plainText(QStringLiteral("previewNoPayments"), keyText(state, "no_payments_recorded_in_this_period"), body));
        QList<QStringList> lines;
        for (const QJsonObject &row : rows)
            lines.append(QStringList{paymentMethodText(screenLanguage(state), jsonText(row, QStringLiteral("method"))),
                                     money(row, "total")});
        if (!lines.isEmpty())
            layout->addWidget(reportLineTable(QStringLiteral("paymentMethodsTable"), std::move(lines), body));
    };
    const auto spending = [&] {
        layout->addWidget(reportLine(keyText(state, "purchases"), money(summary, "purchases"), false, body));
        layout->addWidget(reportLine(keyText(state, "expenses"), money(summary, "expenses"), false, body));
    };
    const auto staff = [&] {
        heading("staff_performance");
        const QList<QJsonObject> rows = asRows(report.value(QStringLiteral("staff_performance")));
        if (rows.isEmpty())
            layout->addWidget(plainText(QStringLiteral("previewNoStaff"), keyText(state, "no_staff_sales_recorded_in_this_period"), body));
        QList<QStringList> lines;
        for (const QJsonObject &row : rows)
            lines.append(QStringList{jsonText(row, QStringLiteral("name")),
                                     trCount(state, QStringLiteral("staff_sales_line"), reportCountText(row, QStringLiteral("sales_count")),
                                             {{QStringLiteral("sales"), reportCountText(row, QStringLiteral("sales_count"))},
                                              {QStringLiteral("items"), reportCountText(row, QStringLiteral("items_sold"))}}),
                                     money(row, "sales_total")});
        if (!lines.isEmpty()) {
            auto *table = new ReportTableView(QStringLiteral("staffTable"), body);
            table->setTable({{QString(), Qt::AlignLeft, TextRole::Subtitle},
                             {QString(), Qt::AlignLeft, TextRole::Caption},
                             {QString(), Qt::AlignRight, TextRole::Money}},
                            std::move(lines));
            layout->addWidget(table);
        }
    };
    if (kind == QLatin1String("sales")) {
        summaryLines(); topProducts(); paymentMethods();
    } else if (kind == QLatin1String("profit")) {
        summaryLines();
    } else if (kind == QLatin1String("inventory")) {
        addInventoryPreview(layout, state, report, body);
    } else if (kind == QLatin1String("spending")) {
        spending();
    } else if (kind == QLatin1String("staff")) {
        staff();
    } else {
        summaryLines(); topProducts(); paymentMethods();
        addInventoryPreview(layout, state, report, body);
        spending(); staff();
    }
    layout->addStretch();
    return body;
}

} // namespace

ReportsScreen::ReportsScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("ReportsScreen"));
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("reportsPeriodBar");
    period.periodKey = QStringLiteral("month");
    period.customDays = 30;
    period.offeredDays = [](const QDate &today) { return DateRange{today.addDays(-1095), today}; };
    m_period = new PeriodChooser(state, this, period);
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    setHeader(m_period->bar());
    setFailureTexts(QString(), keyText(state, "retry_report"));

    m_scroll = new QScrollArea(contentArea());
    m_scroll->setObjectName(QStringLiteral("reportsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentLayout()->addWidget(m_scroll);

    watchRevision(state.syncRevisionProvider);
    // New money texts and labels, without a new load.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        if (!m_report.isEmpty())
            showReport();
    });
    connect(&state.languageProvider(), &LanguageController::changed, this, [this] {
        setFailureTexts(QString(), keyText(appState(), "retry_report"));
        if (!m_report.isEmpty())
            showReport();
    });
}

QCoro::Task<void> ReportsScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    const ReportPeriodState period = ReportPeriodState::of(m_period->period());
    const QJsonObject report = co_await loadPerformanceReport(appState(), period);
    if (!ticket)
        co_return;
    m_report = report;
    showReport();
}

void ReportsScreen::showReport()
{
    AppState &state = appState();
    const QString currency = state.currencyProvider.code();
    const auto money = [&](const QJsonObject &o, const char *key) { return reportMoney(currency, o.value(QLatin1String(key))); };
    const QJsonObject summary = jsonMap(m_report, QStringLiteral("summary"));
    const QJsonObject inventory = jsonMap(m_report, QStringLiteral("inventory"));
    const QJsonObject comparison = jsonMap(m_report, QStringLiteral("comparison"));
    const QString noData = keyText(state, "no_previous_period_data");

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("reportsBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(10);

    // The header line with the report's dates.
    auto *top = new QHBoxLayout();
    top->addWidget(new IconLabel(QStringLiteral("insights"), 26, kTeal, body));
    auto *titles = new QVBoxLayout();
    titles->addWidget(roleLabel(keyText(state, "reports_made_simple"), TextRole::Title, body));
    QLabel *range = roleLabel(keyText(state, "choose_a_date_range_then_open_the_report",
                                      {{QStringLiteral("range"), reportPeriodText(m_report, QStringLiteral(" – "), screenLanguage(state))}}),
                              TextRole::Caption, body);
    range->setObjectName(QStringLiteral("reportsRange"));
    range->setWordWrap(true);
    titles->addWidget(range);
    top->addLayout(titles, 1);
    layout->addLayout(top);

    auto *overview = new FinancialOverviewPanel(FinancialOverviewData::fromRetailPerformance(m_report, state.languageProvider().state()), currency,
                                                state.languageProvider().state(), body);
    overview->setObjectName(QStringLiteral("reportsOverview"));
    layout->addWidget(overview);

    std::vector<ReportComparisonMetric> metrics;
    metrics.push_back({keyText(state, "sales"), summary.value(QStringLiteral("sales")),
                       comparison.value(QStringLiteral("previous_sales")),
                       comparison.value(QStringLiteral("sales_change_percent")), true});
    metrics.push_back({keyText(state, "net_profit"), summary.value(QStringLiteral("net_profit")),
                       comparison.value(QStringLiteral("previous_net_profit")),
                       comparison.value(QStringLiteral("net_profit_change_percent")), true});
    layout->addWidget(new ReportComparisonCard(m_period->key(), currency, std::move(metrics),
                                               state.languageProvider().state(), body));

    // The six report choices.
    QPushButton *previewFull = makeTextButton(keyText(state, "preview_full_report"), nullptr, QStringLiteral("visibility"));
    previewFull->setObjectName(QStringLiteral("reportsPreviewFull"));
    connect(previewFull, &QPushButton::clicked, this, [this] { runAction(this, openReportPreview(QStringLiteral("full"))); });
    QVBoxLayout *choicesBody = nullptr;
    layout->addWidget(reportSection(QStringLiteral("reportsChoose"), keyText(state, "choose_a_report"), body, &choicesBody,
                                    previewFull));
    auto *grid = new ReportChoiceGrid(body);
    const int staffCount = int(asRows(m_report.value(QStringLiteral("staff_performance"))).size());
    for (const QString &kind : reportKinds()) {
        const KindTexts texts = kindTexts(kind);
        auto *card = new QPushButton(grid);
        card->setObjectName(QStringLiteral("reportChoice_") + kind);
        card->setFlat(true);
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(64);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(new IconLabel(QLatin1String(texts.icon), 22, kTeal, card));
        auto *words = new QVBoxLayout();
        QLabel *title = roleLabel(keyText(state, texts.title), TextRole::Subtitle, card);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        words->addWidget(title);
        QLabel *detail = roleLabel(trCount(state, QLatin1String(texts.detail), staffCount),
                                   TextRole::Caption, card);
        detail->setObjectName(QStringLiteral("reportChoiceDetail_") + kind);
        detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        words->addWidget(detail);
        row->addLayout(words, 1);
        row->addWidget(new IconLabel(QStringLiteral("visibility"), 18, theme::mutedText, card));
        connect(card, &QPushButton::clicked, this, [this, kind] { runAction(this, openReportPreview(kind)); });
        grid->addChoice(card);
    }
    choicesBody->addWidget(grid);

    // The headline figures.
    const double netProfit = parseAmount(summary.value(QStringLiteral("net_profit")));
    layout->addWidget(reportPairRow(
        reportMetric(QStringLiteral("reportsSales"), keyText(state, "sales"), money(summary, "sales"),
                     QStringLiteral("point_of_sale"), kTeal,
                     trCount(state, QStringLiteral("completed_sales_count"), reportCountText(summary, QStringLiteral("sales_count"))),
                     body),
        reportMetric(QStringLiteral("reportsNetProfit"), keyText(state, "net_profit"), money(summary, "net_profit"),
                     QStringLiteral("trending_up"), netProfit >= 0 ? kBlue : theme::danger,
                     keyText(state, "gross_margin_percent", {{QStringLiteral("percent"), reportCountText(summary, QStringLiteral("margin_percent"))}}),
                     body),
        body));
    layout->addWidget(reportPairRow(
        reportMetric(QStringLiteral("reportsCash"), keyText(state, "cash_received"), money(summary, "cash_received"),
                     QStringLiteral("payments"), kTeal, keyText(state, "money_actually_received"), body),
        reportMetric(QStringLiteral("reportsCollected"), keyText(state, "debt_collected"), money(summary, "debt_collections"),
                     QStringLiteral("account_balance_wallet"), kDark, keyText(state, "payments_from_credit_customers"), body),
        body));
    layout->addWidget(reportChangeBadge(QStringLiteral("reportsSalesChange"), comparison.value(QStringLiteral("sales_change_percent")),
                                        noData, body), 0, Qt::AlignLeft);
    layout->addWidget(reportPairRow(
        reportMetric(QStringLiteral("reportsPurchases"), keyText(state, "purchases"), money(summary, "purchases"),
                     QStringLiteral("shopping_cart"), kDark,
                     trCount(state, QStringLiteral("purchases_count"), reportCountText(summary, QStringLiteral("purchase_count"))),
                     body),
        reportMetric(QStringLiteral("reportsExpenses"), keyText(state, "expenses"), money(summary, "expenses"),
                     QStringLiteral("receipt_long"), kAmber, keyText(state, "operating_costs"), body),
        body));

    // The inventory balance.
    QVBoxLayout *section = nullptr;
    layout->addWidget(reportSection(QStringLiteral("reportsInventory"), keyText(state, "inventory_balance"), body, &section));
    const int itemRows = int(asRows(m_report.value(QStringLiteral("inventory_items"))).size());
    section->addWidget(reportLine(keyText(state, "rezor_value_at_cost"), money(inventory, "cost_value"), true, body));
    section->addWidget(reportLine(keyText(state, "expected_selling_value"), money(inventory, "selling_value"), false, body));
    section->addWidget(reportLine(keyText(state, "potential_rezor_profit"), money(inventory, "potential_profit"), false, body));
    section->addWidget(reportLine(keyText(state, "products_in_inventory"), inventoryProductsText(inventory, itemRows), false, body));
    section->addWidget(reportLine(keyText(state, "total_items_remaining"), inventoryUnitsText(inventory), true, body));
    section->addWidget(reportLine(keyText(state, "low_rezor_products"), reportCountText(inventory, QStringLiteral("low_rezor_count")),
                                  false, body));

    // The trend.
    auto *legend = new QWidget;
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, kTeal, legend));
    legendRow->addWidget(roleLabel(keyText(state, "sales"), TextRole::Caption, legend));
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, kOrange, legend));
    legendRow->addWidget(roleLabel(keyText(state, "expenses"), TextRole::Caption, legend));
    layout->addWidget(reportSection(QStringLiteral("reportsTrend"), keyText(state, "sales_and_expenses_trend"), body, &section, legend));
    const QList<QJsonObject> points = asRows(m_report.value(QStringLiteral("trend")));
    if (points.isEmpty()) {
        QLabel *none = roleLabel(keyText(state, "activity_will_appear_here"), TextRole::Caption, body);
        none->setObjectName(QStringLiteral("reportsTrendEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        section->addWidget(none);
    } else {
        section->addWidget(new ReportTrendChart(trendBars(points), body));
    }

    // Profit details.
    layout->addWidget(reportSection(QStringLiteral("reportsProfit"), keyText(state, "profit_details"), body, &section));
    const auto add = [&](const char *label, const QString &value, bool bold) {
        section->addWidget(reportLine(keyText(state, label), value, bold, body));
    };
    add("sales_revenue", money(summary, "sales"), false);
    add("cash_actually_received", money(summary, "cash_received"), true);
    add("collected_from_customer_debts", money(summary, "debt_collections"), false);
    add("customer_debt_still_outstanding", money(summary, "outstanding_customer_debt"), false);
    add("table_orders_still_unpaid", money(summary, "outstanding_table_unpaid"), false);
    add("cost_of_products_sold", QStringLiteral("- ") + money(summary, "cost_of_goods"), false);
    add("gross_profit", money(summary, "gross_profit"), true);
    add("other_expenses", QStringLiteral("- ") + money(summary, "expenses"), false);
    auto *rule = new QFrame(body);
    rule->setFrameShape(QFrame::HLine);
    section->addWidget(rule);
    add("net_profit", money(summary, "net_profit"), true);
    section->addWidget(reportChangeBadge(QStringLiteral("reportsProfitChange"),
                                         comparison.value(QStringLiteral("net_profit_change_percent")), noData, body),
                       0, Qt::AlignLeft);

    // Top-selling products.
    layout->addWidget(reportSection(QStringLiteral("reportsTopProducts"), keyText(state, "top_selling_products"), body, &section));
    const QList<QJsonObject> products = asRows(m_report.value(QStringLiteral("top_products")));
    if (products.isEmpty())
        section->addWidget(plainText(QStringLiteral("reportsNoProducts"), keyText(state, "no_products_sold_in_this_period"), body));
    for (int i = 0; i < products.size(); ++i) {
        const QJsonObject &row = products.at(i);
        section->addWidget(reportLine(QString::number(i + 1) + QStringLiteral(". ") + jsonText(row, QStringLiteral("name")) +
                                          QStringLiteral(" · ") +
                                          trCount(state, QStringLiteral("units_sold_count"), reportCountText(row, QStringLiteral("quantity"))),
                                      money(row, "revenue"), true, body));
    }

    // How customers paid.
    layout->addWidget(reportSection(QStringLiteral("reportsPayments"), keyText(state, "how_customers_paid"), body, &section));
    const QList<QJsonObject> methods = asRows(m_report.value(QStringLiteral("payment_methods")));
    if (methods.isEmpty())
        section->addWidget(plainText(QStringLiteral("reportsNoPayments"), keyText(state, "no_payments_in_this_period"), body));
    for (const QJsonObject &row : methods)
        section->addWidget(reportLine(paymentMethodText(screenLanguage(state), jsonText(row, QStringLiteral("method"))),
                                      money(row, "total"), false, body));
    layout->addStretch();

    // The old body goes once the new one is in place (the scroll keeps its place).
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    m_body = body;
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QCoro::Task<void> ReportsScreen::openReportPreview(QString kind)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QJsonObject report = m_report;
    AppState &state = appState();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("reportPreviewSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);

    // The header card.
    auto *header = new Surface(content);
    header->setObjectName(QStringLiteral("reportPreviewHeader"));
    header->setRadius(16);
    header->setFill(kDark);
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(16, 14, 16, 14);
    QString business = jsonText(report, QStringLiteral("business_name"));
    if (business.isEmpty())
        business = QStringLiteral("Kivo Revaz");
    lines->addWidget(roleLabel(business, TextRole::Body, header, Qt::white));
    QLabel *title = roleLabel(reportTitle(state.languageProvider().state(), kind), TextRole::Title, header, Qt::white);
    title->setObjectName(QStringLiteral("reportPreviewTitle"));
    lines->addWidget(title);
    lines->addWidget(roleLabel(keyText(state, "report_period") + QStringLiteral(": ") +
                                   reportPeriodText(report, QStringLiteral(" – "), screenLanguage(state)),
                               TextRole::Caption, header, Qt::white));
    lines->addWidget(roleLabel(keyText(state, "report_generated_on",
                                       {{QStringLiteral("date"),
                                         dateText(screenLanguage(state), state.clock().now(), QStringLiteral("d MMM yyyy • HH:mm"))}}),
                               TextRole::Caption, header, Qt::white));
    column->addWidget(header);

    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(previewBody(state, report, kind, scroll));
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout();
    QPushButton *view = makeOutlinedButton(keyText(state, "view_pdf"), content, QStringLiteral("picture_as_pdf"));
    view->setObjectName(QStringLiteral("reportPreviewViewPdf"));
    QPushButton *share = makeFilledButton(keyText(state, "download_share"), content, QStringLiteral("download"));
    share->setObjectName(QStringLiteral("reportPreviewShare"));
    connect(view, &QPushButton::clicked, content, [content] { BottomSheet::close(content, QStringLiteral("print")); });
    connect(share, &QPushButton::clicked, content, [content] { BottomSheet::close(content, QStringLiteral("export")); });
    buttons->addWidget(view, 1);
    buttons->addWidget(share, 1);
    column->addLayout(buttons);

    BottomSheetOptions options;
    options.heightFraction = 0.9;
    const QVariant chosen = co_await BottomSheet::open(this, content, options);
    if (!ticket || chosen.isNull())
        co_return;
    co_await downloadReport(report, kind, chosen.toString() == QLatin1String("print"));
}

QCoro::Task<void> ReportsScreen::downloadReport(QJsonObject report, QString kind, bool printPreview)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    if (!ticket)
        co_return;
    AppState &state = appState();
    ReportPdfContext context;
    context.currencyCode = state.currencyProvider.code();
    context.language = state.languageProvider().state();
    context.generatedAt = state.clock().now();
    const QString title = reportTitle(context.language, kind);
    ExportShareRequest request;
    request.baseName = reportExportBaseName(title, context.generatedAt.date());
    request.shareText = title;
    request.subject = title;
    QCoro::Task<QString> output = printOrExportReport(
        this, printPreview, [report, kind, context] { return businessReportDocument(report, kind, context); },
        std::move(request));
    const QString failure = co_await std::move(output);
    if (!failure.isEmpty() && ticket)
        showSnackBar(this, keyText(state, "could_not_create_the_report", {{QStringLiteral("error"), failure}}));
}

} // namespace kivo
