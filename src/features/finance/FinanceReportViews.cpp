/*
 * Turns a finished report into widgets: the general finance page, the lender's page and the body
 * of the sheets the lender's quick reports open. The report is read once while building; values go
 * through the small helpers at the top, which make money, text and coloured lines out of JSON
 * fields, and then into section cards and row lists. The lender's page is driven by tables: a
 * Build value carries the shared inputs through a fixed run of section functions, and the row
 * lists come from a table of their own. Clicks leave through the openSheet callback with a sheet
 * id, which microfinanceSheetBody matches again. The app state must outlive the widgets, as the
 * row presenters keep a reference to it.
 */
#include "features/finance/FinanceReportViews.h"
#include "core/StoredText.h"
#include "core/DateText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/FinancialOverview.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceReportBlocks.h"
#include "features/finance/FinanceReportRules.h"
#include "ui/FinancialOverviewPanel.h"
#include "ui/Icons.h"
#include "ui/ReportComparisonCard.h"
#include "ui/ReportTable.h"
#include "ui/ReportWidgets.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "features/finance/FinanceRules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

// The rows of the lender's view that are shown before their sheet.
constexpr int kHighRiskShown = 10;
constexpr int kPerformanceShown = 15;
constexpr int kDueShown = 8;

// Keys are plain literals read as Latin-1, which lets the tables below hold them as const char
// pointers.
QString text(const AppState &state, const char *key, const TrParams &params = {})
{
    return kivo::tr(state, QLatin1String(key), params);
}

// The currency is asked for at the moment of the call. A value that does not parse counts as 0, so
// a missing figure shows as a zero amount, not as a gap.
QString moneyOf(const AppState &state, const QJsonValue &value)
{
    return formatMoney(state.currencyProvider.code(), parseAmount(value));
}

// Keeps the JSON value as it is, for callers that go on to parse an amount; fieldText is for what
// is printed directly, such as names, dates and counts.
QJsonValue field(const QJsonObject &row, const char *key)
{
    return row.value(QLatin1String(key));
}

QString fieldText(const QJsonObject &row, const char *key)
{
    return valueText(row.value(QLatin1String(key)));
}

QWidget *header(const AppState &state, const QString &under, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(roleLabel(text(state, "reports_made_simple"), TextRole::Title, box));
    QLabel *range = roleLabel(under, TextRole::Caption, box, theme::mutedText);
    range->setObjectName(QStringLiteral("financeReportRange"));
    // Wrapping matters for the lender's page, which passes a whole sentence with the range in it,
    // not just the two dates.
    range->setWordWrap(true);
    column->addWidget(range);
    return box;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A section card whose body the caller fills.
QWidget *section(const QString &name, const QString &title, QWidget *parent, QVBoxLayout **body,
                 QWidget *trailing = nullptr)
{
    // The body pointer is overwritten by each call. The builders reuse one variable for several
    // sections, so the lines of a card must be added before the next section is made.
    return reportSection(name, title, parent, body, trailing);
}

QWidget *namedLine(const QString &name, const QString &label, const QString &value, bool bold, QWidget *parent)
{
    QWidget *line = reportLine(label, value, bold, parent);
    line->setObjectName(name);
    return line;
}

// A line of a figure that can fall below 0 (a balance, a net profit): a loss
// is drawn red.
QWidget *signedLine(const AppState &state, const QString &name, const QString &label, const QJsonValue &amount,
                    bool bold, QWidget *parent)
{
    // The amount is formatted from the same value that is tested below, so text and colour cannot
    // disagree.
    QWidget *line = namedLine(name, label, moneyOf(state, amount), bold, parent);
    if (figureTone(parseAmount(amount)) == FigureTone::Bad) {
        // The figure is found by the object name reportLine gives its label. Without a label of
        // that name the line keeps its normal colour.
        if (auto *value = line->findChild<QLabel *>(QStringLiteral("reportLineValue")))
            applyTextRole(value, bold ? TextRole::Money : TextRole::Subtitle, theme::danger);
    }
    return line;
}

// A loan line of the lender's lists: the borrower, when it is due (and how
// late), and what is owed.
RecordTile loanTile(const AppState &state, const QJsonObject &row, bool showOverdue)
{
    RecordTile tile;
    tile.title = fieldText(row, "borrower_name");
    tile.badge = false;
    if (showOverdue) {
        // The number of days is passed twice: once as the count that picks the plural form, once
        // as the value put into the sentence.
        tile.subtitle = trCount(state, QStringLiteral("due_overdue_days"), fieldText(row, "days_overdue"),
                                {{QStringLiteral("date"), fieldText(row, "due_date")},
                                 {QStringLiteral("days"), fieldText(row, "days_overdue")}});
        tile.trailingColor = theme::accentDarkRed;
    } else {
        // Here the date may come from payment_date when the row has no due_date; the overdue
        // wording above reads due_date alone.
        tile.subtitle = text(state, "due_on_date", {{QStringLiteral("date"), valueText(dueRowDate(row))}});
    }
    tile.trailing = moneyOf(state, dueRowAmount(row));
    return tile;
}

RecordPresenter loanPresenter(const AppState &state, bool showOverdue)
{
    // The presenter is kept by the list and called long after this function has returned, so it
    // holds the state by reference and the flag by copy.
    return [&state, showOverdue](const QJsonObject &row) { return loanTile(state, row, showOverdue); };
}

QList<QJsonObject> firstRows(const QList<QJsonObject> &rows, int count)
{
    // Asking for more rows than there are gives all of them: 3 rows with a count of 10 stay 3.
    return rows.mid(0, count);
}

// The lines of a report's categories: the name in the screen's language and the amount.
QList<QStringList> categoryLines(const AppState &state, const QList<QJsonObject> &categories)
{
    QList<QStringList> lines;
    lines.reserve(categories.size());
    // The order inside a line is fixed, name first and amount second, as reportLineTable gets them
    // as columns.
    for (const QJsonObject &category : categories)
        lines.append(QStringList{shownFinanceCategory(screenLanguage(state), fieldText(category, "name")),
                                 moneyOf(state, field(category, "amount"))});
    return lines;
}

// A loan paid out in the period: the borrower, the days and the principal.
RecordTile disbursementTile(const AppState &state, const QJsonObject &row)
{
    RecordTile tile;
    tile.badge = false;
    tile.title = fieldText(row, "borrower_name");
    // "date" is the day the loan was paid out and "due" the day it is to be paid back; the
    // sentence places them by these names.
    tile.subtitle = text(state, "disbursed_due_line", {{QStringLiteral("date"), fieldText(row, "disbursed_date")},
                                                       {QStringLiteral("due"), fieldText(row, "due_date")}});
    tile.trailing = moneyOf(state, field(row, "principal"));
    return tile;
}

} // namespace

// Reads its figures from the top level of the report, unlike the lender's page. The cards are
// added from top to bottom in the order of the code, and the result is a plain column that the
// caller places where it is to scroll.
QWidget *buildGeneralFinanceReports(AppState &state, const QJsonObject &report, const QString &periodKey,
                                    const QString &rangeLabel, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("generalFinanceReports"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QString currency = state.currencyProvider.code();
    // The mark is set for a saved answer or an empty shell after a server failure, so the reader
    // learns that the figures may be old before seeing them.
    if (jsonBool(report, QStringLiteral("offline_built")))
        layout->addWidget(financeOfflineBanner(state, view));
    layout->addWidget(header(state, rangeLabel, view));
    layout->addWidget(new FinancialOverviewPanel(FinancialOverviewData::fromFinanceSummary(report, state.languageProvider().state()), currency,
                                                 state.languageProvider().state(), view));

    // The comparison uses other words than the report: money in is paired with
    // "revenue_change_percent", the balance with "net_profit_change_percent" and money out with
    // "expenses_change_percent". Swapping them would show a right figure beside a wrong change.
    const QJsonObject comparison = jsonMap(report, QStringLiteral("comparison"));
    std::vector<ReportComparisonMetric> metrics;
    metrics.push_back({text(state, "money_in"), field(report, "money_in"), field(comparison, "previous_money_in"),
                       field(comparison, "revenue_change_percent"), true});
    metrics.push_back({text(state, "balance"), field(report, "balance"), field(comparison, "previous_balance"),
                       field(comparison, "net_profit_change_percent"), true});
    // More money out is worse, so this metric alone turns the sense of a rise around.
    metrics.push_back({text(state, "money_out"), field(report, "money_out"), field(comparison, "previous_money_out"),
                       field(comparison, "expenses_change_percent"), true, FigureSense::LessIsBetter});
    auto *card = new ReportComparisonCard(periodKey, currency, std::move(metrics), state.languageProvider().state(), view);
    card->setObjectName(QStringLiteral("financeComparisonCard"));
    layout->addWidget(card);

    // The tiles are created under the view, then financePairRow moves them into its own box.
    layout->addWidget(financePairRow(
        financeMetricTile(QStringLiteral("financeMoneyInTile"), text(state, "money_in"),
                          moneyOf(state, field(report, "money_in")), QStringLiteral("south"), theme::success, view),
        financeMetricTile(QStringLiteral("financeMoneyOutTile"), text(state, "money_out"),
                          moneyOf(state, field(report, "money_out")), QStringLiteral("north"), theme::danger, view),
        view));

    QVBoxLayout *body = nullptr;
    layout->addWidget(section(QStringLiteral("financeBalanceSection"), text(state, "balance"), view, &body));
    body->addWidget(signedLine(state, QStringLiteral("financeNetBalance"), text(state, "net_balance"),
                               field(report, "balance"), true, view));

    // This card is there even without rows, since financeTrendChart then gives its placeholder
    // text; the category card below is left out altogether when it would be empty.
    layout->addWidget(section(QStringLiteral("financeTrendSection"), text(state, "money_in_vs_out"), view, &body));
    body->addWidget(financeTrendChart(state, reportRows(report, QStringLiteral("monthly")), QStringLiteral("money_in"),
                                      QStringLiteral("money_out"), view));

    const QList<QJsonObject> categories = reportRows(report, QStringLiteral("categories"));
    if (!categories.isEmpty()) {
        layout->addWidget(section(QStringLiteral("financeCategorySection"), text(state, "by_category"), view, &body));
        body->addWidget(reportLineTable(QStringLiteral("financeCategoryTable"), categoryLines(state, categories), false, view));
    }

    layout->addWidget(section(QStringLiteral("financeSummarySection"), text(state, "report_summary"), view, &body));
    body->addWidget(reportLine(text(state, "money_in"), moneyOf(state, field(report, "money_in")), false, view));
    body->addWidget(reportLine(text(state, "money_out"), moneyOf(state, field(report, "money_out")), false, view));
    body->addWidget(divider(view));
    // The same balance as in the section above, under another object name so that the two lines
    // can be told apart.
    body->addWidget(signedLine(state, QStringLiteral("financeSummaryBalance"), text(state, "balance"),
                               field(report, "balance"), true, view));
    // A count, so it is printed as text and gets no currency.
    body->addWidget(namedLine(QStringLiteral("financeSummaryTransactions"), text(state, "transactions"),
                              fieldText(report, "entry_count"), false, view));
    // Takes the spare height at the end, which keeps the cards together at the top of a tall
    // window.
    layout->addStretch(1);
    return view;
}

// The sections of the lender's view, in order: each reads the report and
// adds its card (the quick reports, the figures, the portfolio quality, the
// chart, the lists of loans and borrowers).
namespace mfireport {

// What a section reads and where it goes.
struct Build {
    // State and report are references, and the report only has to last while the sections are
    // built. Handlers that run later must copy what they need out of the Build, because it is a
    // local of buildMicrofinanceReports.
    AppState &state;
    const QJsonObject &report;
    QJsonObject summary;
    std::function<void(const QString &sheet)> openSheet;
    QWidget *view = nullptr;
    QVBoxLayout *layout = nullptr;

    // Both read shared inputs: say looks up a text, money takes its key from the summary only.
    // Figures of a single row go through moneyOf instead.
    QString say(const char *key, const TrParams &params = {}) const { return text(state, key, params); }
    QString money(const char *key) const { return moneyOf(state, field(summary, key)); }
};

// The six quick reports, each opening its sheet; Preview opens the full one.
void quickReports(const Build &b)
{
    QPushButton *preview = makeTextButton(b.say("report_preview"), nullptr, QStringLiteral("visibility"));
    preview->setObjectName(QStringLiteral("mfiPreviewButton"));
    preview->setIconSize(QSize(18, 18));
    // The callback is copied into the handler, as the Build is gone by the time of a click. The
    // view as context ends the connection when the view is destroyed.
    QObject::connect(preview, &QPushButton::clicked, b.view, [open = b.openSheet] { open(mfisheet::full); });
    QVBoxLayout *body = nullptr;
    b.layout->addWidget(section(QStringLiteral("mfiQuickReports"), b.say("mfi_quick_reports"), b.view, &body, preview));
    auto *grid = new ReportChoiceGrid(b.view);
    grid->setObjectName(QStringLiteral("mfiQuickReportGrid"));
    // Counts the object rows of a list at the top level of the report and gives the number as
    // text, the form trCount is given elsewhere too.
    const auto count = [&b](const char *list) { return QString::number(reportRows(b.report, QLatin1String(list)).size()); };
    const AppState &state = b.state;
    struct Choice {
        QString sheet;
        QColor color;
        const char *icon;
        QString title;
        QString subtitle;
    };
    // The order here is the order of the tiles. The ids have to be those microfinanceSheetBody
    // compares with; one it does not know opens the full report.
    const Choice choices[] = {
        {mfisheet::full, theme::accentTeal, "summarize", b.say("mfi_full_report"), b.say("mfi_full_report_detail")},
        {mfisheet::disbursements, theme::accentBlue, "payments", b.say("mfi_disbursed"),
         trCount(state, QStringLiteral("loan_count_label"), count("disbursements"))},
        {mfisheet::collections, theme::accentGreen, "account_balance_wallet", b.say("mfi_collection_report"),
         trCount(state, QStringLiteral("collections_count"), count("collections"))},
        {mfisheet::due, theme::accentIndigo, "event_note", b.say("due_schedule"),
         trCount(state, QStringLiteral("expected_payments_count"), count("due_schedule"))},
        {mfisheet::overdue, theme::danger, "warning", b.say("overdue"),
         trCount(state, QStringLiteral("overdue_loans_subtitle"), count("overdue_loans"))},
        {mfisheet::profit, theme::accentPurple, "trending_up", b.say("profit_and_loss_short"), b.say("interest_fees_expenses")},
    };
    for (const Choice &choice : choices) {
        QPushButton *tile = financeReportChoice(QStringLiteral("mfiQuickReport_") + choice.sheet, choice.color,
                                                QLatin1String(choice.icon), choice.title, choice.subtitle, grid);
        // The id is copied as well: the array and the loop's reference end with this function,
        // while the tile stays.
        QObject::connect(tile, &QPushButton::clicked, b.view, [open = b.openSheet, sheet = choice.sheet] { open(sheet); });
        grid->addChoice(tile);
    }
    body->addWidget(grid);
}

// The portfolio figures, two by two.
void figures(const Build &b)
{
    // Fetched once because it is used twice below, for the amount and for the tile's colour.
    const QJsonValue netProfit = field(b.summary, "net_profit_period");
    struct Figure {
        const char *name;
        const char *label;
        QString value;
        const char *icon;
        QColor color;
    };
    const Figure tiles[] = {
        {"mfiOutstandingTile", "mfi_outstanding_short", b.money("outstanding_balance"), "account_balance", theme::accentTeal},
        {"mfiCollectedTile", "mfi_collected", b.money("collected_period"), "payments", theme::accentGreen},
        {"mfiDisbursedTile", "mfi_disbursed_short", b.money("disbursed_period"), "send", theme::accentBlue},
        {"mfiNetProfitTile", "report_net_profit", moneyOf(b.state, netProfit), "trending_up",
         netProfitIsLoss(netProfit) ? theme::danger : theme::accentPurple},
        {"mfiActiveLoansTile", "mfi_active_loans", fieldText(b.summary, "active_loans"), "receipt_long", theme::accentIndigo},
        {"mfiOverdueTile", "overdue", fieldText(b.summary, "overdue_loans"), "warning", theme::danger},
    };
    // Turns an entry into its widget only when its row is made, so the table above stays plain
    // data.
    const auto tile = [&b](const Figure &f) {
        return financeMetricTile(QLatin1String(f.name), b.say(f.label), f.value, QLatin1String(f.icon), f.color, b.view);
    };
    // Takes the tiles in pairs (0 and 1, 2 and 3, 4 and 5). The bound is written out, so a change
    // to the table needs a change here, and the number must stay even because i + 1 is read each
    // time.
    for (int i = 0; i < 6; i += 2)
        b.layout->addWidget(financePairRow(tile(tiles[i]), tile(tiles[i + 1]), b.view));
}

// Portfolio quality: the share at risk (with its bar) and the collection rate.
void quality(const Build &b)
{
    QVBoxLayout *body = nullptr;
    b.layout->addWidget(section(QStringLiteral("mfiQualitySection"), b.say("portfolio_quality"), b.view, &body));
    // The percentage is printed as the report gives it, without rounding or limits.
    body->addWidget(namedLine(QStringLiteral("mfiParLine"), b.say("par_portfolio_at_risk"),
                              fieldText(b.summary, "par_percent") + QStringLiteral("%"), false, b.view));
    auto *parBar = new QProgressBar(b.view);
    parBar->setObjectName(QStringLiteral("mfiParBar"));
    // A thousand steps let the bar show tenths of a percent.
    parBar->setRange(0, 1000);
    parBar->setTextVisible(false);
    parBar->setFixedHeight(8);
    // 12.34 percent becomes 123 steps. The clamp keeps the value inside the bar's range: 130 fills
    // it, and a negative share leaves it empty, while the text above still shows the number
    // itself.
    parBar->setValue(int(std::clamp(parseAmount(field(b.summary, "par_percent")), 0.0, 100.0) * 10));
    // The filled part takes the palette's highlight colour in styles that follow the palette. The
    // palette is a copy, so it has to be set again after the change.
    QPalette palette = parBar->palette();
    palette.setColor(QPalette::Highlight, theme::danger);
    parBar->setPalette(palette);
    body->addWidget(parBar);
    body->addWidget(namedLine(QStringLiteral("mfiCollectionRateLine"), b.say("collection_rate"),
                              fieldText(b.summary, "collection_rate_percent") + QStringLiteral("%"), false, b.view));
}

// Disbursed against collected.
void trend(const Build &b)
{
    // The colours repeat those of the chart, where the first figure is teal and the second orange.
    // The legend's order and the two keys passed to the chart below must change together.
    QWidget *legend = new QWidget(b.view);
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, theme::accentTeal, legend));
    legendRow->addWidget(roleLabel(b.say("mfi_disbursed_short"), TextRole::Caption, legend));
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, theme::accentOrange, legend));
    legendRow->addWidget(roleLabel(b.say("mfi_collected"), TextRole::Caption, legend));
    QVBoxLayout *body = nullptr;
    b.layout->addWidget(section(QStringLiteral("mfiTrendSection"), b.say("disbursed_vs_collected"), b.view, &body, legend));
    body->addWidget(financeTrendChart(b.state, reportRows(b.report, QStringLiteral("trend")), QStringLiteral("disbursed"),
                                      QStringLiteral("collected"), b.view));
}

// ---- The lists, one line per row

RecordTile agingTile(const AppState &state, const QJsonObject &row)
{
    RecordTile tile;
    tile.badge = false;
    tile.title = fieldText(row, "label");
    // The number of loans serves as the count that picks the plural form; no other value goes into
    // the sentence.
    tile.subtitle = trCount(state, QStringLiteral("aging_loans_count"), fieldText(row, "loan_count"));
    tile.trailing = moneyOf(state, field(row, "balance"));
    return tile;
}

RecordTile highRiskTile(const AppState &state, const QJsonObject &row)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("person");
    tile.accent = theme::danger;
    tile.title = fieldText(row, "name");
    // The status comes from the data as a stored value, so it goes through shownKnownValue for the
    // screen's language before it enters the sentence.
    tile.subtitle = trCount(state, QStringLiteral("overdue_status_line"), fieldText(row, "overdue_loans"),
                            {{QStringLiteral("status"), shownKnownValue(screenLanguage(state), fieldText(row, "status"))}});
    tile.trailing = moneyOf(state, field(row, "overdue_balance"));
    tile.trailingColor = theme::accentDarkRed;
    return tile;
}

RecordTile performanceTile(const AppState &state, const QJsonObject &row)
{
    // One test decides both the accent and the extra caption: a borrower with 2 overdue loans gets
    // orange and the caption, one with 0 or no such field gets teal and none.
    const bool late = parseAmount(field(row, "overdue_loans")) > 0;
    RecordTile tile;
    tile.iconName = QStringLiteral("person");
    tile.accent = late ? theme::accentOrange : theme::accentTeal;
    tile.title = fieldText(row, "name");
    tile.subtitle = trCount(state, QStringLiteral("loans_collected_line"), fieldText(row, "loans"),
                            {{QStringLiteral("amount"), moneyOf(state, field(row, "collected"))}});
    tile.trailing = moneyOf(state, field(row, "outstanding"));
    if (late)
        tile.trailingCaption = trCount(state, QStringLiteral("count_overdue"), fieldText(row, "overdue_loans"));
    return tile;
}

// Gives loanTile the two-argument form the table of row lists can point to, fixed to the wording
// without days overdue.
RecordTile dueTile(const AppState &state, const QJsonObject &row)
{
    return loanTile(state, row, false);
}

// A list section of the report's rows: shown only when it has rows, at most
// `shown` of them (0: all); the due list's title counts every row.
struct RowList {
    const char *name;
    const char *titleKey;
    const char *rowsKey;
    int shown;
    const char *listName;
    // A plain function pointer, so a tile function listed here cannot capture anything and gets
    // the state as an argument.
    RecordTile (*tile)(const AppState &, const QJsonObject &);
    bool titleCounts = false;
};

// The order here is the order on the page. Only the due list sets titleCounts, and its title text
// is the one given a count.
const RowList kRowLists[] = {
    {"mfiAgingSection", "aging_analysis", "aging", 0, "mfiAgingList", agingTile},
    {"mfiHighRiskSection", "high_risk_borrowers", "high_risk_borrowers", kHighRiskShown, "mfiHighRiskList", highRiskTile},
    {"mfiPerformanceSection", "borrower_performance", "borrower_performance", kPerformanceShown, "mfiPerformanceList",
     performanceTile},
    {"mfiDueSection", "due_in_period_count", "due_schedule", kDueShown, "mfiDueList", dueTile, true},
};

void rowLists(const Build &b)
{
    for (const RowList &list : kRowLists) {
        const QList<QJsonObject> rows = reportRows(b.report, QLatin1String(list.rowsKey));
        // An empty list leaves out its whole card, title included.
        if (rows.isEmpty())
            continue;
        // The cut is made after the rows are read, so the title can still count them all: with 20
        // payments due the title says 20 and the list holds 8.
        const QList<QJsonObject> shown = list.shown > 0 ? firstRows(rows, list.shown) : rows;
        const QString title = list.titleCounts
                                  ? b.say(list.titleKey, {{QStringLiteral("count"), QString::number(rows.size())}})
                                  : b.say(list.titleKey);
        QVBoxLayout *body = nullptr;
        b.layout->addWidget(section(QLatin1String(list.name), title, b.view, &body));
        // The presenter runs whenever the list needs a row, after the Build has gone. It therefore
        // takes the address of the state and a copy of the function pointer, not the Build itself.
        const AppState *state = &b.state;
        const auto tile = list.tile;
        // The number of rows handed over is also the height asked for, so the list shows them all
        // and the page scrolls, not the list within it.
        body->addWidget(financeRowList(shown, [state, tile](const QJsonObject &row) { return tile(*state, row); },
                                       QLatin1String(list.listName), b.view, int(shown.size())));
    }
}

using Section = void (*)(const Build &);
// The sections run in this order and each adds to the end of the same layout, so moving an entry
// moves its part of the page.
const Section kSections[] = {quickReports, figures, quality, trend, rowLists};

} // namespace mfireport

// Adds the banner and the heading itself, then leaves the rest to the section functions. openSheet
// must hold a function, since the click handlers call it without a test.
QWidget *buildMicrofinanceReports(AppState &state, const QJsonObject &report, const QString &rangeLabel,
                                  std::function<void(const QString &sheet)> openSheet, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("microfinanceReports"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (jsonBool(report, QStringLiteral("offline_built")))
        layout->addWidget(financeOfflineBanner(state, view));
    layout->addWidget(header(state, text(state, "mfi_reports_pick_dates", {{QStringLiteral("range"), rangeLabel}}), view));
    // The values are matched to the members of Build by position. The callback is moved in and
    // must not be used here afterwards.
    const mfireport::Build build{state, report, jsonMap(report, QStringLiteral("summary")), std::move(openSheet), view, layout};
    for (const mfireport::Section section : mfireport::kSections)
        section(build);
    layout->addStretch(1);
    return view;
}

// Builds the content for one sheet id: a title, then a list or amount lines. It reads the same
// report as the page, but its lists are not cut to a number of rows.
QWidget *microfinanceSheetBody(AppState &state, const QJsonObject &report, const QString &sheet, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("mfiSheetBody"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QJsonObject summary = jsonMap(report, QStringLiteral("summary"));
    // This helper and the two after it add to the end of the column, so the order of the calls is
    // the order on the sheet. They capture by reference and are used only while the body is built.
    const auto title = [&](const QString &words) {
        QLabel *label = roleLabel(words, TextRole::Title, box);
        label->setObjectName(QStringLiteral("mfiSheetTitle"));
        column->addWidget(label);
    };
    // Each list sheet has its own words for having no rows, which is why the text key is passed
    // in.
    const auto listOrNote = [&](const QList<QJsonObject> &rows, RecordPresenter presenter, const char *emptyKey) {
        if (rows.isEmpty()) {
            column->addWidget(financeNote(text(state, emptyKey), QStringLiteral("mfiSheetEmpty"), box));
            return;
        }
        // No row count is given and the stretch is 1: the list takes the height the sheet has left
        // and scrolls inside it, unlike the lists on the page.
        column->addWidget(financeRowList(rows, std::move(presenter), QStringLiteral("mfiSheetList"), box), 1);
    };
    // The key picks the summary figure and also ends the line's object name, so a key may appear
    // once per sheet if the names are to stay distinct.
    const auto amountLine = [&](const char *labelKey, const char *key, bool bold) {
        column->addWidget(signedLine(state, QStringLiteral("mfiSheetLine_") + QLatin1String(key), text(state, labelKey),
                                     field(summary, key), bold, box));
    };

    if (sheet == mfisheet::disbursements) {
        title(text(state, "mfi_disbursement_report"));
        listOrNote(reportRows(report, QStringLiteral("disbursements")),
                   [&state](const QJsonObject &row) { return disbursementTile(state, row); }, "mfi_no_disbursements_period");
    } else if (sheet == mfisheet::collections) {
        title(text(state, "mfi_collection_report"));
        // A repayment is read by its own fields, payment_date and amount. The helpers for due rows
        // would prefer a due date or a balance if the row had one.
        listOrNote(reportRows(report, QStringLiteral("collections")), [&state](const QJsonObject &row) {
            RecordTile tile;
            tile.badge = false;
            tile.title = fieldText(row, "borrower_name");
            tile.subtitle = fieldText(row, "payment_date");
            tile.trailing = moneyOf(state, field(row, "amount"));
            return tile;
        }, "mfi_no_repayments_period");
    } else if (sheet == mfisheet::due) {
        title(text(state, "due_schedule"));
        listOrNote(reportRows(report, QStringLiteral("due_schedule")), loanPresenter(state, false), "no_payments_due_period");
    } else if (sheet == mfisheet::overdue) {
        title(text(state, "overdue_delinquency"));
        // The flag asks for the wording with the days overdue and for the dark red amount.
        listOrNote(reportRows(report, QStringLiteral("overdue_loans")), loanPresenter(state, true),
                   "no_overdue_loans_good_work");
    } else if (sheet == mfisheet::profit) {
        title(text(state, "profit_and_loss_short"));
        // All three figures are read from the summary; the net profit is not worked out from the
        // two lines above it, it is shown as the report states it.
        amountLine("interest_and_fees", "interest_income_period", false);
        amountLine("expenses", "expenses_period", false);
        column->addWidget(divider(box));
        amountLine("report_net_profit", "net_profit_period", true);
        const QList<QJsonObject> categories = reportRows(report, QStringLiteral("expense_categories"));
        // Without categories the heading goes too, so no title stands over an empty table.
        if (!categories.isEmpty()) {
            column->addWidget(roleLabel(text(state, "expense_breakdown"), TextRole::Subtitle, box));
            column->addWidget(
                reportLineTable(QStringLiteral("mfiExpenseCategoryTable"), categoryLines(state, categories), false, box));
        }
    } else {
        // Reached for the full report and for any id not matched above, so an unknown id still
        // gives a filled sheet.
        title(text(state, "mfi_full_report"));
        amountLine("outstanding_portfolio", "outstanding_balance", true);
        amountLine("disbursed_period_label", "disbursed_period", true);
        amountLine("collected_period_label", "collected_period", true);
        amountLine("report_net_profit", "net_profit_period", true);
        // The overdue loans are listed here as well as on their own sheet, with other words when
        // there are none.
        column->addWidget(roleLabel(text(state, "overdue_loans_heading"), TextRole::Subtitle, box));
        listOrNote(reportRows(report, QStringLiteral("overdue_loans")), loanPresenter(state, true),
                   "no_overdue_loans_period");
    }
    // A factor of 0 leaves the spare height to a list, which has 1. On a sheet without a list this
    // spacer can take it and keep the lines at the top.
    column->addStretch(0);
    return box;
}

} // namespace kivo
