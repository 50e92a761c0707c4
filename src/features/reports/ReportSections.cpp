/*
 * Builds the widgets of the reports page and of the report previews from one report object. Each
 * section is a function that takes a ReportBuild, reads its fields of the report and adds widgets
 * to the end of the build's layout, so the order of a section list is the order on screen.
 * reportsPageSections and reportPreviewSections give the lists, and buildReportBody runs one. The
 * build may be gone once the sections have run: click handlers and table rows written later have
 * to hold their own copies of what they use.
 */
#include "features/reports/ReportSections.h"

#include "core/AppState.h"
#include "core/DateText.h"
#include "core/FinancialOverview.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/PerformanceReport.h"
#include "core/PluralText.h"
#include "core/ReportPeriod.h"
#include "export/ReportPdf.h"
#include "ui/FinancialOverviewPanel.h"
#include "ui/HeroCard.h"
#include "ui/Icons.h"
#include "ui/ReportComparisonCard.h"
#include "ui/ReportTable.h"
#include "ui/ReportWidgets.h"
#include "ui/Theme.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kivo {

// Hands the raw JSON value to reportMoney, so parsing and formatting happen there. RowTexts::money
// does the same for table rows, which keeps figures in tables and figures beside them written
// alike.
QString ReportBuild::money(const QJsonObject &object, const char *key) const
{
    return reportMoney(currency, object.value(QLatin1String(key)));
}

QString ReportBuild::text(const char *key, const TrParams &params) const
{
    return kivo::tr(state, QLatin1String(key), params);
}

QJsonObject ReportBuild::part(const char *key) const
{
    return jsonMap(report, QLatin1String(key));
}

// Runs the sections in list order, each one adding to the same layout. The stretch has to come
// after the last of them: it takes the height left over and so keeps the sections together at the
// top. The widget returned is the build's own body, now filled and named, not a new one.
QWidget *buildReportBody(const ReportBuild &build, const QString &name, const QList<ReportSection> &sections)
{
    for (const ReportSection section : sections)
        section(build);
    build.layout->addStretch();
    build.body->setObjectName(name);
    return build.body;
}

// The builders of the sections, by name (a named namespace: sources are
// compiled in batches, so names at file level stay this file's own).
namespace reportsections {

// Used for the notes that stand where rows would be. They are whole sentences, so the label wraps
// instead of forcing the page wider.
QLabel *plainText(const QString &name, const QString &text, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Body, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// A card section of the page: its title and the layout of its lines.
QVBoxLayout *pageSection(const ReportBuild &b, const char *name, const char *titleKey, QWidget *trailing = nullptr)
{
    // reportSection hands back the layout inside the card through this pointer. The card itself
    // goes into the page's layout, while callers add their lines to the returned one; lines added
    // to b.layout would land below the card.
    QVBoxLayout *section = nullptr;
    b.layout->addWidget(reportSection(QLatin1String(name), b.text(titleKey), b.body, &section, trailing));
    return section;
}

// A preview heading over its lines.
void previewHeading(const ReportBuild &b, const char *key)
{
    b.layout->addWidget(roleLabel(b.text(key), TextRole::Subtitle, b.body));
}

// Label and figure lines of a fixed list: each label key over a field of the record.
void keyedLines(const ReportBuild &b, QVBoxLayout *layout, const QJsonObject &record,
                std::initializer_list<std::pair<const char *, const char *>> lines, bool bold)
{
    // In each pair the text key comes first and the record's field second, and the two can differ:
    // {"debt_collected", "debt_collections"} writes the text of debt_collected beside the amount
    // in debt_collections. Swapping them would look up a field that the record may not have.
    for (const auto &[label, key] : lines)
        layout->addWidget(reportLine(b.text(label), b.money(record, key), bold, b.body));
}

// ---- The preview sheet's sections

void previewSummary(const ReportBuild &b)
{
    // Each amount is read from the summary as it stands; gross and net profit are not worked out
    // here. Costs are written without a sign, whereas pageProfit puts "- " before cost_of_goods
    // and expenses.
    keyedLines(b, b.layout, b.part("summary"),
               {{"sales_revenue", "sales"}, {"cash_received", "cash_received"}, {"debt_collected", "debt_collections"},
                {"outstanding_debt", "outstanding_customer_debt"}, {"tables_unpaid", "outstanding_table_unpaid"},
                {"cost_of_goods_sold", "cost_of_goods"}, {"gross_profit", "gross_profit"}, {"expenses", "expenses"},
                {"net_profit", "net_profit"}},
               false);
}

// What a table's row texts are written with, kept by the table: its rows
// are written when first shown, after the build has gone.
struct RowTexts {
    // Only the pointer is kept, so the state has to outlive every table whose rows are written on
    // demand. The currency is a copy and has no such tie to the build.
    const AppState *state = nullptr;
    QString currency;

    QString money(const QJsonObject &row, const char *key) const
    {
        return reportMoney(currency, row.value(QLatin1String(key)));
    }
    QString text(const char *key, const TrParams &params = {}) const { return kivo::tr(*state, QLatin1String(key), params); }
};

// The rows of a report field as the server sent them, kept by the table that
// shows them: a row is read when the table asks for its texts or for how wide
// one of its fields grows, never all copied out beforehand. They are the rows
// asRows reads (an item that is no record reads as {"value": item}).
class ReportRowList {
public:
    // An array is kept as it is, items that are no records included, and row() wraps those when
    // they are asked for. Any other value goes through asRows once. The CBOR view is made last,
    // from the finished list, so that an index means the same item in row() and in record().
    explicit ReportRowList(const QJsonValue &value)
    {
        if (value.isArray()) {
            m_items = value.toArray();
        } else {
            for (const QJsonObject &row : asRows(value))
                m_items.append(row);
        }
        // The same items seen as CBOR, shared and not copied: a field of a
        // record is found there without building the record or a QJsonValue.
        m_fields = QCborArray::fromJsonArray(m_items);
    }

    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    QJsonObject row(int index) const
    {
        // An item 5 in the array comes back as {"value": 5}, so the cell writers can count on
        // getting an object for every row.
        const QJsonValue item = m_items.at(index);
        return item.isObject() ? item.toObject() : QJsonObject{{QStringLiteral("value"), item}};
    }
    // A record with its fields read in place (empty when the item is no record).
    QCborMap record(int index) const { return (*(m_fields.constBegin() + index)).toMap(); }

private:
    // Neither list changes after the constructor. Qt shares the data between copies, so the
    // table's functions can each capture a ReportRowList by value without copying the rows.
    QJsonArray m_items;
    QCborArray m_fields;
};

using RowCells = std::function<QStringList(const RowTexts &, const QJsonObject &)>;

// What a column's width is told by: the field whose text fills it, an amount
// (its size, a minus sign weighing as one digit more) or a text (its length).
// A column without a field tells nothing (the first one takes the width left).
struct ColumnExtent {
    const char *field = nullptr;
    bool amount = true;
};

// Gives a number for comparing the rows of one column with each other, not a width in pixels. An
// amount of -250 gives 2500 and so ranks above 900, just as "-250" takes four characters and "900"
// three. A text column gives its length, so "Rice" gives 4. Numbers from a text column and an
// amount column are not comparable.
double columnExtent(const QCborMap &record, const ColumnExtent &column)
{
    if (!column.field)
        return 0;
    const QCborValue value = record.value(QLatin1String(column.field));
    // A string is measured directly. Other values are measured by the text valueText writes for
    // them, which is also what a cell made with valueText shows.
    if (!column.amount)
        return double(value.isString() ? value.toString().size() : valueText(value.toJsonValue()).size());
    // A whole number is its own amount; anything else is read as parseAmount reads it.
    const double amount = value.isInteger() ? double(value.toInteger()) : parseAmount(value.toJsonValue());
    return amount < 0 ? -amount * 10 : amount;
}

// Rows of the report as one table (or the note that there are none). With
// extents the rows are written as they are shown; without, all at once.
void previewRows(const ReportBuild &b, const char *rowsKey, const char *noneName, const char *noneKey, const QString &tableName,
                 const RowCells &cells, QList<ReportTableColumn> columns = {}, const QList<ColumnExtent> &extents = {})
{
    // This list belongs to the call and not to the build, so the lazy functions below can take
    // copies of it and go on reading rows after the build has gone.
    const ReportRowList rows(b.report.value(QLatin1String(rowsKey)));
    if (rows.isEmpty()) {
        b.layout->addWidget(plainText(QLatin1String(noneName), b.text(noneKey), b.body));
        return;
    }
    // No columns given means the plain layout of a label and its figure, so a caller with more
    // than two texts in a row has to pass its own columns.
    if (columns.isEmpty())
        columns = reportLineColumns(true);
    auto *table = new ReportTableView(tableName, b.body);
    const RowTexts texts{&b.state, b.currency};
    // The extents decide when cells runs. With them it runs whenever the table asks for a row,
    // possibly long after this call, so it must not hold a reference to the build. Without them it
    // runs for every row before this function returns.
    if (!extents.isEmpty()) {
        ReportTableRows lazy;
        lazy.count = rows.size();
        // Everything is captured by value: the texts, the row list and the cell writer itself. A
        // reference to any of them would dangle as soon as previewRows returned.
        lazy.cells = [texts, rows, cells](int row) { return cells(texts, rows.row(row)); };
        // The table ranks its columns row after row: the record read last is
        // kept for the row's next column.
        struct LastRecord {
            // No row has the index -1, so the first request always reads its record. Starting at 0
            // would make row 0 match at once and be measured from an empty record.
            int row = -1;
            QCborMap record;
        };
        // The last record sits behind a shared pointer because the lambda is not mutable, and
        // copies of the function then share one record. If the table asks for (0,0), (0,1), (0,2)
        // and then (1,0), records are read twice, not four times.
        lazy.extent = [rows, extents, last = std::make_shared<LastRecord>()](int row, int column) {
            if (last->row != row) {
                last->record = rows.record(row);
                last->row = row;
            }
            // extents.value gives an empty ColumnExtent for a column past the end of the list.
            // That has no field and counts as 0, so a list shorter than the columns is allowed.
            return columnExtent(last->record, extents.value(column));
        };
        table->setTable(std::move(columns), std::move(lazy));
    } else {
        // All rows are written here, while the build still exists. This is what lets
        // previewPayments and previewStaff capture the build by reference in their cell writers.
        QList<QStringList> lines;
        lines.reserve(rows.size());
        for (int row = 0; row < rows.size(); ++row)
            lines.append(cells(texts, rows.row(row)));
        table->setTable(std::move(columns), std::move(lines));
    }
    b.layout->addWidget(table);
}

// The rows are written on demand, so the cell writer captures nothing and gets its texts from
// RowTexts. The first column joins the name and the quantity, so no single field tells its width
// and its extent is left empty; the second is ranked by revenue.
void previewTopProducts(const ReportBuild &b)
{
    previewHeading(b, "top_products");
    previewRows(
        b, "top_products", "previewNoSales", "no_sales_recorded_in_this_period", QStringLiteral("topProductsTable"),
        [](const RowTexts &t, const QJsonObject &row) {
            return QStringList{jsonText(row, QStringLiteral("name")) + QStringLiteral(" · ") +
                                   t.text("qty_count", {{QStringLiteral("count"), reportCountText(row, QStringLiteral("quantity"))}}),
                               t.money(row, "revenue")};
        },
        {}, {{}, {"revenue"}});
}

// The cell writer holds the build by reference to reach the screen language. That works only
// because no extents are passed and the rows are written at once; adding extents here means
// capturing copies first.
void previewPayments(const ReportBuild &b)
{
    previewHeading(b, "payment_methods");
    previewRows(b, "payment_methods", "previewNoPayments", "no_payments_recorded_in_this_period",
                QStringLiteral("paymentMethodsTable"), [&b](const RowTexts &t, const QJsonObject &row) {
                    return QStringList{paymentMethodText(screenLanguage(b.state), jsonText(row, QStringLiteral("method"))),
                                       t.money(row, "total")};
                });
}

void previewSpending(const ReportBuild &b)
{
    keyedLines(b, b.layout, b.part("summary"), {{"purchases", "purchases"}, {"expenses", "expenses"}}, false);
}

// Each row has three texts, so three columns are given, without headings, in place of the default
// pair. As in previewPayments, the build is captured by reference, which requires that the rows
// are written at once and no extents are passed.
void previewStaff(const ReportBuild &b)
{
    previewHeading(b, "staff_performance");
    previewRows(
        b, "staff_performance", "previewNoStaff", "no_staff_sales_recorded_in_this_period", QStringLiteral("staffTable"),
        [&b](const RowTexts &t, const QJsonObject &row) {
            // The same text serves twice: as the count given to trCount and as the {sales}
            // parameter of the line, so the two cannot disagree.
            const QString sales = reportCountText(row, QStringLiteral("sales_count"));
            return QStringList{jsonText(row, QStringLiteral("name")),
                               trCount(b.state, QStringLiteral("staff_sales_line"), sales,
                                       {{QStringLiteral("sales"), sales},
                                        {QStringLiteral("items"), reportCountText(row, QStringLiteral("items_sold"))}}),
                               t.money(row, "sales_total")};
        },
        {{QString(), Qt::AlignLeft, TextRole::Subtitle},
         {QString(), Qt::AlignLeft, TextRole::Caption},
         {QString(), Qt::AlignRight, TextRole::Money}});
}

// Four tiles and, when the server counts low products, the low-stock strip.
void inventoryTiles(const ReportBuild &b, int rowCount)
{
    // The tiles read the inventory part of the report. rowCount, the number of inventory_items,
    // goes to inventoryProductsText along with it; pageInventory makes the same call, so both
    // places show the same number of products.
    const QJsonObject inventory = b.part("inventory");
    const auto tile = [&b](const char *name, const char *label, const QString &value, const QColor &color) {
        return reportKpiTile(QLatin1String(name), b.text(label), value, color, b.body);
    };
    b.layout->addWidget(reportPairRow(tile("inventoryProductsTile", "total_products", inventoryProductsText(inventory, rowCount), reportcolor::dark),
                                      tile("inventoryUnitsTile", "total_units", inventoryUnitsText(inventory), reportcolor::teal), b.body));
    b.layout->addWidget(reportPairRow(tile("inventoryValueTile", "total_inventory_value", b.money(inventory, "cost_value"), reportcolor::teal),
                                      tile("inventoryRetailTile", "retail_value", b.money(inventory, "selling_value"), reportcolor::amber),
                                      b.body));
    // Everything after this point is the strip, so a tile or line meant to show at all times has
    // to be added above it.
    if (!hasLowStock(inventory))
        return;
    auto *strip = new HeroCard(QStringLiteral("inventoryLowStrip"), b.body);
    strip->setRadius(10);
    strip->setFill(reportcolor::orange);
    strip->layout()->setContentsMargins(12, 8, 12, 8);
    strip->addIcon(QStringLiteral("warning"), 18, Qt::LeftEdge);
    strip->addLine(QStringLiteral("inventoryLowText"),
                   b.text("low_rezor") + QStringLiteral(": ") + reportCountText(inventory, QStringLiteral("low_rezor_count")),
                   TextRole::Subtitle);
    b.layout->addWidget(strip);
}

// The inventory part of a preview: the tiles, then the valuation table
// (product, SKU, quantity, unit cost, value: rows of one table, however
// many products) and the grand total under it.
void previewInventory(const ReportBuild &b)
{
    const QJsonObject inventory = b.part("inventory");
    // The list is made only to count its rows, and previewRows makes its own. For an array this
    // copies no rows out, however many products there are.
    const int rowCount = ReportRowList(b.report.value(QStringLiteral("inventory_items"))).size();
    inventoryTiles(b, rowCount);
    // The tiles are already on the page by now. Returning here also leaves out the grand total,
    // which previewRows could not do: its own note for empty rows would still be followed by the
    // total.
    if (rowCount == 0) {
        b.layout->addWidget(plainText(QStringLiteral("inventoryNoRows"), b.text("no_inventory_rows_for_period"), b.body));
        return;
    }
    // The cell texts, the columns and the extents are matched by position, so a new column needs
    // an entry at the same place in all three. Name and SKU are measured as texts, the other three
    // as amounts. The cell writer captures nothing because these rows are written on demand.
    previewRows(
        b, "inventory_items", "inventoryNoRows", "no_inventory_rows_for_period", QStringLiteral("inventoryValuationTable"),
        [](const RowTexts &t, const QJsonObject &row) {
            return QStringList{jsonText(row, QStringLiteral("name")), jsonText(row, QStringLiteral("sku")),
                               valueText(row.value(QStringLiteral("quantity"))), t.money(row, "unit_cost"),
                               t.money(row, "cost_value")};
        },
        {{b.text("product")},
         {b.text("sku")},
         {b.text("qty"), Qt::AlignRight},
         {b.text("unit_cost_col"), Qt::AlignRight},
         {b.text("line_value"), Qt::AlignRight}},
        {{"name", false}, {"sku", false}, {"quantity"}, {"unit_cost"}, {"cost_value"}});
    // The totals come from the inventory part of the report and are not added up from the rows
    // above. They sit in a row of their own under the table, and the stretch on the label pushes
    // both figures to the right edge.
    auto *grandRow = new QWidget(b.body);
    auto *grand = new QHBoxLayout(grandRow);
    grand->setContentsMargins(4, 4, 4, 4);
    grand->setSpacing(12);
    grand->addWidget(roleLabel(b.text("grand_total"), TextRole::Subtitle, grandRow), 1);
    QLabel *totalUnits = roleLabel(inventoryUnitsText(inventory), TextRole::Subtitle, grandRow);
    totalUnits->setObjectName(QStringLiteral("inventoryGrandUnits"));
    grand->addWidget(totalUnits);
    QLabel *totalValue = roleLabel(b.money(inventory, "cost_value"), TextRole::Subtitle, grandRow);
    totalValue->setObjectName(QStringLiteral("inventoryGrandValue"));
    grand->addWidget(totalValue);
    b.layout->addWidget(grandRow);
}

// ---- The page's sections

// The choice card title and detail keys of each kind.
struct KindTexts {
    const char *title;
    const char *detail;
    const char *icon;
};

// The kind is compared exactly, case included. Any other string gets the texts of the full report,
// "full" among them, which matches how reportPreviewSections falls back to the full list of
// sections.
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

// The header line with the report's dates.
void pageHeader(const ReportBuild &b)
{
    auto *top = new QHBoxLayout();
    top->addWidget(new IconLabel(QStringLiteral("insights"), 26, reportcolor::teal, b.body));
    auto *titles = new QVBoxLayout();
    titles->addWidget(roleLabel(b.text("reports_made_simple"), TextRole::Title, b.body));
    // The range is read from the report itself and not from the chosen period, so the header names
    // the dates that the figures below belong to.
    QLabel *range = roleLabel(b.text("choose_a_date_range_then_open_the_report",
                                     {{QStringLiteral("range"), reportPeriodText(b.report, QStringLiteral(" – "), screenLanguage(b.state))}}),
                              TextRole::Caption, b.body);
    range->setObjectName(QStringLiteral("reportsRange"));
    range->setWordWrap(true);
    titles->addWidget(range);
    top->addLayout(titles, 1);
    b.layout->addLayout(top);
}

// The financial overview and the comparison with the previous period.
void pageOverview(const ReportBuild &b)
{
    const QString language = screenLanguage(b.state);
    // The page writes money with its cents: the panel's figures are written the same way.
    auto *overview = new FinancialOverviewPanel(
        FinancialOverviewData::fromRetailPerformance(b.report, language), b.currency, language, b.body,
        [currency = b.currency](double amount) { return reportMoney(currency, QJsonValue(amount)); });
    overview->setObjectName(QStringLiteral("reportsOverview"));
    b.layout->addWidget(overview);
    const QJsonObject summary = b.part("summary");
    const QJsonObject comparison = b.part("comparison");
    // Current figures come from the summary, previous ones and percentages from the comparison.
    // They are passed as raw JSON values, so a missing field arrives as undefined and can still be
    // told from a real 0.
    std::vector<ReportComparisonMetric> metrics;
    metrics.push_back({b.text("sales"), summary.value(QStringLiteral("sales")), comparison.value(QStringLiteral("previous_sales")),
                       comparison.value(QStringLiteral("sales_change_percent")), true});
    metrics.push_back({b.text("net_profit"), summary.value(QStringLiteral("net_profit")),
                       comparison.value(QStringLiteral("previous_net_profit")),
                       comparison.value(QStringLiteral("net_profit_change_percent")), true});
    b.layout->addWidget(new ReportComparisonCard(b.periodKey, b.currency, std::move(metrics), language, b.body));
}

// One report choice: a flat card with the kind's icon, title and detail.
QPushButton *choiceCard(const ReportBuild &b, const QString &kind, int staffCount, QWidget *parent)
{
    // The kind does three jobs: it picks the texts, completes the object names (reportChoice_sales
    // for "sales") and is what the click passes on. A new kind therefore needs an entry in
    // kindTexts and in reportPreviewSections, or it shows and opens the full report.
    const KindTexts texts = kindTexts(kind);
    auto *card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("reportChoice_") + kind);
    card->setFlat(true);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumHeight(64);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(new IconLabel(QLatin1String(texts.icon), 22, reportcolor::teal, card));
    auto *words = new QVBoxLayout();
    QLabel *title = roleLabel(b.text(texts.title), TextRole::Subtitle, card);
    // The labels lie on top of the button and cover part of it. Letting mouse events through means
    // that a click on the words reaches the button beneath.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->addWidget(title);
    // staffCount goes to the detail text of every kind, since the card does not know which texts
    // use a count.
    QLabel *detail = roleLabel(trCount(b.state, QLatin1String(texts.detail), staffCount), TextRole::Caption, card);
    detail->setObjectName(QStringLiteral("reportChoiceDetail_") + kind);
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->addWidget(detail);
    row->addLayout(words, 1);
    row->addWidget(new IconLabel(QStringLiteral("visibility"), 18, theme::mutedText, card));
    // The handler runs long after the build, so it holds its own copies of the callback and the
    // kind. With b.receiver as context, Qt drops the connection when that object is destroyed, and
    // the callback is not called afterwards.
    QObject::connect(card, &QPushButton::clicked, b.receiver, [open = b.openPreview, kind] { open(kind); });
    return card;
}

// The six report choices.
void pageChoices(const ReportBuild &b)
{
    QPushButton *previewFull = makeTextButton(b.text("preview_full_report"), nullptr, QStringLiteral("visibility"));
    previewFull->setObjectName(QStringLiteral("reportsPreviewFull"));
    // "full" is no key in the table of reportPreviewSections, so it opens the fallback list with
    // all preview sections.
    QObject::connect(previewFull, &QPushButton::clicked, b.receiver, [open = b.openPreview] { open(QStringLiteral("full")); });
    QVBoxLayout *choices = pageSection(b, "reportsChoose", "choose_a_report", previewFull);
    auto *grid = new ReportChoiceGrid(b.body);
    // Counted from the rows of staff_performance in the report, so the number on the card is the
    // number of rows previewStaff would list.
    const int staffCount = int(asRows(b.report.value(QStringLiteral("staff_performance"))).size());
    // reportKinds decides which cards there are and in what order; the grid only places them.
    for (const QString &kind : reportKinds())
        grid->addChoice(choiceCard(b, kind, staffCount, grid));
    choices->addWidget(grid);
}

// A change against the previous period as the badge reads it: missing when
// there is none, or when it is a change from a previous figure of 0.
static QJsonValue comparedPercent(const QJsonObject &comparison, const char *percentKey, const char *previousKey)
{
    // An empty result becomes an undefined value and not 0, because 0 would read as "no change".
    // For a rise from 0 to 80 there is no percentage to show, and the badge is given a text for
    // that case.
    const std::optional<double> change =
        comparedChange(comparison, QLatin1String(percentKey), QLatin1String(previousKey));
    return change ? QJsonValue(*change) : QJsonValue(QJsonValue::Undefined);
}

// The headline figures, two by two.
void pageFigures(const ReportBuild &b)
{
    const QJsonObject summary = b.part("summary");
    // The lambda fixes what all the tiles share: the amount comes from a summary field and the
    // parent is the body. It is used only inside this function, so capturing by reference is
    // enough.
    const auto metric = [&b, &summary](const char *name, const char *label, const char *key, const char *icon, const QColor &color,
                                       const QString &subtitle) {
        return reportMetric(QLatin1String(name), b.text(label), b.money(summary, key), QLatin1String(icon), color, subtitle, b.body);
    };
    // Parsed only to choose the colour; the text on the tile still comes from the field itself. A
    // result of exactly 0 counts as no loss and stays blue, while -1 turns to the danger colour.
    const double netProfit = parseAmount(summary.value(QStringLiteral("net_profit")));
    b.layout->addWidget(reportPairRow(
        metric("reportsSales", "sales", "sales", "point_of_sale", reportcolor::teal,
               trCount(b.state, QStringLiteral("completed_sales_count"), reportCountText(summary, QStringLiteral("sales_count")))),
        metric("reportsNetProfit", "net_profit", "net_profit", "trending_up", netProfit >= 0 ? reportcolor::blue : theme::danger,
               b.text("gross_margin_percent", {{QStringLiteral("percent"), reportCountText(summary, QStringLiteral("margin_percent"))}})),
        b.body));
    b.layout->addWidget(reportPairRow(
        metric("reportsCash", "cash_received", "cash_received", "payments", reportcolor::teal, b.text("money_actually_received")),
        metric("reportsCollected", "debt_collected", "debt_collections", "account_balance_wallet", reportcolor::dark,
               b.text("payments_from_credit_customers")),
        b.body));
    // The badge stands on a line of its own between the pairs. The left alignment keeps it at its
    // natural width instead of stretching it across the page.
    b.layout->addWidget(reportChangeBadge(QStringLiteral("reportsSalesChange"),
                                          comparedPercent(b.part("comparison"), "sales_change_percent", "previous_sales"),
                                          b.text("no_previous_period_data"), b.body),
                        0, Qt::AlignLeft);
    b.layout->addWidget(reportPairRow(
        metric("reportsPurchases", "purchases", "purchases", "shopping_cart", reportcolor::dark,
               trCount(b.state, QStringLiteral("purchases_count"), reportCountText(summary, QStringLiteral("purchase_count")))),
        metric("reportsExpenses", "expenses", "expenses", "receipt_long", reportcolor::amber, b.text("operating_costs")), b.body));
}

// The inventory balance.
void pageInventory(const ReportBuild &b)
{
    QVBoxLayout *section = pageSection(b, "reportsInventory", "inventory_balance");
    const QJsonObject inventory = b.part("inventory");
    // Passed to inventoryProductsText below, as previewInventory does with its own row count.
    const int itemRows = int(asRows(b.report.value(QStringLiteral("inventory_items"))).size());
    const auto line = [&](const char *label, const QString &value, bool bold) {
        section->addWidget(reportLine(b.text(label), value, bold, b.body));
    };
    line("rezor_value_at_cost", b.money(inventory, "cost_value"), true);
    line("expected_selling_value", b.money(inventory, "selling_value"), false);
    line("potential_rezor_profit", b.money(inventory, "potential_profit"), false);
    line("products_in_inventory", inventoryProductsText(inventory, itemRows), false);
    line("total_items_remaining", inventoryUnitsText(inventory), true);
    line("low_rezor_products", reportCountText(inventory, QStringLiteral("low_rezor_count")), false);
}

// The sales and expenses trend with its legend.
void pageTrend(const ReportBuild &b)
{
    // The legend is built before the section because it is handed over as the trailing widget of
    // the title line. The colours here are fixed, teal for sales and orange for expenses; the
    // chart is given only its bars, so a change of colour here does not reach it.
    auto *legend = new QWidget;
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, reportcolor::teal, legend));
    legendRow->addWidget(roleLabel(b.text("sales"), TextRole::Caption, legend));
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, reportcolor::orange, legend));
    legendRow->addWidget(roleLabel(b.text("expenses"), TextRole::Caption, legend));
    QVBoxLayout *section = pageSection(b, "reportsTrend", "sales_and_expenses_trend", legend);
    const QList<QJsonObject> points = asRows(b.report.value(QStringLiteral("trend")));
    // With points the chart is the whole section and the function ends there. Without them a
    // centred note takes its place, with a minimum height so that the card does not shrink to one
    // line.
    if (!points.isEmpty()) {
        section->addWidget(new ReportTrendChart(trendBars(points), b.body));
        return;
    }
    QLabel *none = roleLabel(b.text("activity_will_appear_here"), TextRole::Caption, b.body);
    none->setObjectName(QStringLiteral("reportsTrendEmpty"));
    none->setAlignment(Qt::AlignCenter);
    none->setMinimumHeight(120);
    section->addWidget(none);
}

// Profit details, from the sales to the net profit and its change.
void pageProfit(const ReportBuild &b)
{
    QVBoxLayout *section = pageSection(b, "reportsProfit", "profit_details");
    const QJsonObject summary = b.part("summary");
    // Adds to the section's own layout, so the lines appear in the order of the calls below, which
    // leads from the sales down to the net profit.
    const auto add = [&](const char *label, const QString &value, bool bold) {
        section->addWidget(reportLine(b.text(label), value, bold, b.body));
    };
    add("sales_revenue", b.money(summary, "sales"), false);
    add("cash_actually_received", b.money(summary, "cash_received"), true);
    add("collected_from_customer_debts", b.money(summary, "debt_collections"), false);
    add("customer_debt_still_outstanding", b.money(summary, "outstanding_customer_debt"), false);
    add("table_orders_still_unpaid", b.money(summary, "outstanding_table_unpaid"), false);
    // The minus is only text before the formatted amount, to show that this line is taken off.
    // Nothing is subtracted here: gross and net profit are the summary's own figures.
    add("cost_of_products_sold", QStringLiteral("- ") + b.money(summary, "cost_of_goods"), false);
    add("gross_profit", b.money(summary, "gross_profit"), true);
    add("other_expenses", QStringLiteral("- ") + b.money(summary, "expenses"), false);
    auto *rule = new QFrame(b.body);
    rule->setFrameShape(QFrame::HLine);
    section->addWidget(rule);
    add("net_profit", b.money(summary, "net_profit"), true);
    section->addWidget(reportChangeBadge(QStringLiteral("reportsProfitChange"),
                                         comparedPercent(b.part("comparison"), "net_profit_change_percent", "previous_net_profit"),
                                         b.text("no_previous_period_data"), b.body),
                       0, Qt::AlignLeft);
}

// Lines of server rows in a page section: one table, or the note that there are none.
void pageRows(const ReportBuild &b, QVBoxLayout *section, const QList<QStringList> &lines, const QString &tableName, bool bold,
              const char *noneName, const char *noneKey)
{
    // Unlike previewRows, this gets lines already written by the caller, so all rows of a page
    // section are read while the page is built.
    if (lines.isEmpty())
        section->addWidget(plainText(QLatin1String(noneName), b.text(noneKey), b.body));
    else
        section->addWidget(reportLineTable(tableName, lines, bold, b.body));
}

// Top-selling products, numbered.
void pageTopProducts(const ReportBuild &b)
{
    QVBoxLayout *section = pageSection(b, "reportsTopProducts", "top_selling_products");
    const QList<QJsonObject> products = asRows(b.report.value(QStringLiteral("top_products")));
    QList<QStringList> lines;
    lines.reserve(products.size());
    // The number is the row's place in the list, counted from 1, and nothing is sorted here. The
    // first row starts with "1. ", so the ranking is right only if the report lists its best
    // seller first.
    for (int i = 0; i < products.size(); ++i) {
        const QJsonObject &row = products.at(i);
        lines.append(QStringList{QString::number(i + 1) + QStringLiteral(". ") + jsonText(row, QStringLiteral("name")) +
                                     QStringLiteral(" · ") +
                                     trCount(b.state, QStringLiteral("units_sold_count"), reportCountText(row, QStringLiteral("quantity"))),
                                 b.money(row, "revenue")});
    }
    pageRows(b, section, lines, QStringLiteral("reportsTopProductsTable"), true, "reportsNoProducts",
             "no_products_sold_in_this_period");
}

// How customers paid.
void pagePayments(const ReportBuild &b)
{
    QVBoxLayout *section = pageSection(b, "reportsPayments", "how_customers_paid");
    QList<QStringList> lines;
    // The rows keep the report's order. The method is turned into words in the screen's language,
    // as in previewPayments, so the page and the preview name a method alike.
    for (const QJsonObject &row : asRows(b.report.value(QStringLiteral("payment_methods"))))
        lines.append(QStringList{paymentMethodText(screenLanguage(b.state), jsonText(row, QStringLiteral("method"))),
                                 b.money(row, "total")});
    pageRows(b, section, lines, QStringLiteral("reportsPaymentsTable"), false, "reportsNoPayments", "no_payments_in_this_period");
}

} // namespace reportsections

const QList<ReportSection> &reportsPageSections()
{
    namespace rs = reportsections;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Each section adds below the one before it: moving an entry moves its part of
    // the page.
    static const QList<ReportSection> sections{rs::pageHeader,  rs::pageOverview, rs::pageChoices,
                                               rs::pageFigures, rs::pageInventory, rs::pageTrend,
                                               rs::pageProfit,  rs::pageTopProducts, rs::pagePayments};
    return sections;
}

const QList<ReportSection> &reportPreviewSections(const QString &kind)
{
    namespace rs = reportsections;
    // The keys have to be spelled as in kindTexts. Sections are shared between kinds:
    // previewSummary serves both sales and profit, so a change to it shows in both and in the full
    // report.
    static const QHash<QString, QList<ReportSection>> kinds{
        {QStringLiteral("sales"), {rs::previewSummary, rs::previewTopProducts, rs::previewPayments}},
        {QStringLiteral("profit"), {rs::previewSummary}},
        {QStringLiteral("inventory"), {rs::previewInventory}},
        {QStringLiteral("spending"), {rs::previewSpending}},
        {QStringLiteral("staff"), {rs::previewStaff}},
    };
    static const QList<ReportSection> full{rs::previewSummary,   rs::previewTopProducts, rs::previewPayments,
                                           rs::previewInventory, rs::previewSpending,    rs::previewStaff};
    const auto found = kinds.constFind(kind);
    // Both sides of the choice are constant objects held by the statics above, so the reference
    // points to one of them and no temporary is made. An unknown kind is no error; it gets the
    // full report.
    return found != kinds.constEnd() ? *found : full;
}

} // namespace kivo
