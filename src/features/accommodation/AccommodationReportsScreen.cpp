/*
 * Shows the accommodation performance report of one period as a scrolling page of cards, tables
 * and a painted chart. A change of period starts a load, which fetches the report, checks it and
 * keeps it in m_report; showReport then builds a new page body from that object and swaps it into
 * the scroll area. The sections are plain functions run in table order, sharing one Build value. A
 * change of currency or language redraws from m_report. The chart uses the same geometry for
 * painting and for finding the column under the pointer.
 */
#include "features/accommodation/AccommodationReportsScreen.h"
#include "core/PluralText.h"

#include "core/BidiText.h"
#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/JsonTypeError.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/ShownError.h"
#include "core/PerformanceReport.h"
#include "core/ReportPeriod.h"
#include "core/TextLookup.h"
#include "export/ReportPdf.h"
#include "features/accommodation/AccommodationReportRules.h"
#include "net/HttpClient.h"
#include "sync/OfflineValueRead.h"
#include "ui/Icons.h"
#include "ui/PeriodChooser.h"
#include "ui/ReportComparisonCard.h"
#include "ui/ReportTable.h"
#include "ui/ReportWidgets.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// References to the shared report colours, so the cards and the trend legend match the bars, which
// paintEvent fills from the same teal and orange.
const QColor &kTeal = reportcolor::teal;
const QColor &kOrange = reportcolor::orange;
const QColor &kBlue = reportcolor::blue;

QString keyText(const AppState &state, const char *key, const TrParams &params = {})
{
    return kivo::tr(state, QLatin1String(key), params);
}

} // namespace

// ---- The trend chart

AccommodationTrendChart::AccommodationTrendChart(QList<Point> points, QString currency, QString incomeLabel,
                                                 QString expensesLabel, QWidget *parent)
    : QWidget(parent), m_points(std::move(points)), m_currency(std::move(currency)), m_incomeLabel(std::move(incomeLabel)),
      m_expensesLabel(std::move(expensesLabel))
{
    setObjectName(QStringLiteral("reportTrendChart"));
    setMinimumHeight(190);
    setMouseTracking(true);
    // Both series share one scale, so the largest value is sought over income and expenses
    // together. Starting from 0 keeps negative amounts from setting the scale.
    double largest = 0;
    for (const Point &point : m_points)
        largest = std::max({largest, point.income, point.expenses});
    // Worked out once from the points. axisLabels and paintEvent both read it, which keeps the
    // written amounts and the bar heights on the same scale.
    m_top = axisTop(largest);
}

// Rounds the largest amount up to a round axis top: 1, 2, 2.5, 5 or 10 times a power of ten. For
// 3,400 the power is 1,000; the steps 1,000, 2,000 and 2,500 are too small, so the top is 5,000.
double AccommodationTrendChart::axisTop(double largest)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // The result 1 keeps the division by m_top in paintEvent defined when there are no amounts.
    if (!(largest > 0) || !std::isfinite(largest))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (largest <= step * power)
            return step * power;
    }
    // A largest value lies below ten times its own power of ten, so this is reached only if
    // floating-point rounding in log10 or pow tips the comparison.
    return 10 * power;
}

// Listed from the bottom line to the top one, the order in which paintEvent draws its lines. With
// a top of 5,000 the amounts are 0, 2,500 and 5,000.
QStringList AccommodationTrendChart::axisLabels() const
{
    return {formatAmount(QJsonValue(0)), formatAmount(QJsonValue(m_top / 2)), formatAmount(QJsonValue(m_top))};
}

// The rectangle the bars stand in, worked out afresh from the current size and font. The widest
// amount sets the left margin, and 26 pixels below stay free for the date labels. A 300 by 190
// widget whose widest label takes 40 pixels gives left 48, top 8, width 248 and height 156. The
// minimum of 10 keeps both sides positive in a tiny widget.
QRectF AccommodationTrendChart::plotArea() const
{
    int axis = 0;
    for (const QString &label : axisLabels())
        axis = std::max(axis, fontMetrics().horizontalAdvance(label));
    const double left = axis + 8;
    return QRectF(left, 8, std::max(10.0, width() - left - 4), std::max(10.0, height() - 8 - 26.0));
}

// Finds the column under a position, or -1 when there is none. With the area starting at 48, 248
// wide, and 31 points, a column is 8 pixels wide, so x = 100 gives 52 / 8 = 6.5 and index 6.
int AccommodationTrendChart::pointAt(const QPoint &at) const
{
    const QRectF area = plotArea();
    // The area is extended by the 26-pixel label strip, so pointing at a date finds its column
    // too. The test for no points comes first because the column width divides by their number.
    if (m_points.isEmpty() || !area.adjusted(0, 0, 0, 26).contains(at))
        return -1;
    const double column = area.width() / m_points.size();
    const int index = int((at.x() - area.left()) / column);
    // The rectangle counts its right edge as inside, and a position exactly there works out to an
    // index one past the last point.
    return index >= 0 && index < m_points.size() ? index : -1;
}

// The tooltip text: the full label as it came, then income and expenses on their own lines. An
// empty text means there is no column there, and event relies on that to hide the tooltip.
QString AccommodationTrendChart::valueTextAt(const QPoint &at) const
{
    const int index = pointAt(at);
    if (index < 0)
        return {};
    const Point &point = m_points.at(index);
    return point.label + QLatin1Char('\n') + m_incomeLabel + QStringLiteral(": ") + formatMoneyNumber(m_currency, point.income)
         + QLatin1Char('\n') + m_expensesLabel + QStringLiteral(": ") + formatMoneyNumber(m_currency, point.expenses);
}

bool AccommodationTrendChart::event(QEvent *event)
{
    // Tooltip requests are answered here because the text depends on the position within the
    // widget. Other events must go on to QWidget::event, which also dispatches painting and
    // resizing.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = valueTextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void AccommodationTrendChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plotArea();
    const QStringList labels = axisLabels();
    // The value axis: three lines with their amounts.
    for (int i = 0; i < 3; ++i) {
        const double y = area.bottom() - area.height() * i / 2.0;
        painter.setPen(QPen(theme::divider, 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(theme::mutedText);
        painter.drawText(QRectF(0, y - 9, area.left() - 4, 18), Qt::AlignRight | Qt::AlignVCenter, labels.at(i));
    }
    const int count = int(m_points.size());
    // The axis is already drawn at this point, and the column width below divides by the count.
    if (count == 0)
        return;
    const double column = area.width() / count;
    // Two bars with a gap of 2 pixels share a column. A column of 40 gives bars of (40 - 6) / 2 -
    // 1 = 16, a pair of 34, and 3 pixels free on both sides. In narrow columns a bar keeps at
    // least 2 pixels.
    const double barWidth = std::max(2.0, (column - 6) / 2 - 1);
    // Labels under the columns, as many as fit without touching.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("00-00")) + 6;
    // The step between labelled columns. A label needing 41 pixels over columns of 8 gives 41 / 8
    // = 5.125, rounded up to 6, so columns 0, 6, 12 and so on are labelled.
    const int every = std::max(1, int(std::ceil(labelWidth / std::max(1.0, column))));
    for (int i = 0; i < count; ++i) {
        const Point &point = m_points.at(i);
        const double left = area.left() + i * column + (column - (2 * barWidth + 2)) / 2;
        const auto bar = [&](double x, double amount, const QColor &colour) {
            // The amount's share of the axis top, held between 0 and 1: 2,500 under a top of 5,000
            // fills half the height. A negative amount comes out as 0 and draws nothing.
            const double h = area.height() * std::clamp(amount / m_top, 0.0, 1.0);
            if (h > 0)
                painter.fillRect(QRectF(x, area.bottom() - h, barWidth, h), colour);
        };
        bar(left, point.income, reportcolor::teal);
        bar(left + barWidth + 2, point.expenses, reportcolor::orange);
        // The last column gets its label even when it is off the step, so the end of the period
        // can be read from the axis.
        if (i % every == 0 || i == count - 1) {
            painter.setPen(theme::mutedText);
            // The text box starts one column to the left and is three columns wide, so the centred
            // text sits in the middle of its own column while having room beyond it.
            painter.drawText(QRectF(area.left() + i * column - column, area.bottom() + 4, column * 3, 20),
                             Qt::AlignHCenter | Qt::AlignTop, trendLabel(point.label));
        }
    }
}

AccommodationReportsScreen::AccommodationReportsScreen(AppState &state, bool hotelMode, QWidget *parent)
    : ShellPage(state, parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("AccommodationReportsScreen"));
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("accommodationReportsPeriodBar");
    period.periodKey = QStringLiteral("month");
    // The custom range starts as the last 30 days, today included; the range
    // dialog offers the last 1,095 calendar days.
    period.customDays = 30;
    period.offeredDays = [](const QDate &today) { return DateRange{today.addDays(-1095), today}; };
    m_period = new PeriodChooser(state, this, period);
    // Another period needs another answer, so it goes through reload, unlike the currency and
    // language changes below, which reuse the report already held.
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    setHeader(m_period->bar());

    m_scroll = new QScrollArea(contentArea());
    m_scroll->setObjectName(QStringLiteral("accommodationReportsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentLayout()->addWidget(m_scroll);

    // New money texts and labels, without a new read.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        // Before the first successful load there is no report, and showReport would build a page
        // of sections without values.
        if (!m_report.isEmpty())
            showReport();
    });
    connect(&state.languageProvider(), &LanguageController::changed, this, [this] {
        if (!m_report.isEmpty())
            showReport();
    });
}

// Reads the report of the chosen period and shows it. Both failure cases are thrown before
// m_report is replaced, so a failed load leaves the earlier report in place for later redraws.
QCoro::Task<void> AccommodationReportsScreen::load()
{
    // Taken before the wait and tested straight after it, ahead of the first use of the answer. A
    // ticket that no longer holds ends the load without changing the report or the page.
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The query is part of the path text; the client keys its kept copy by
    // the full address, so an answer kept online serves the same period offline.
    // A server that does not answer in a moment gives that kept copy; with
    // none the page says the server is not answering (with Retry).
    const QString path = accommodationReportPath(m_period->period(), state.clock().now().date());
    const QueryParams noQuery;
    const OfflineValue read = co_await loadOfflineValueTold(state, path, noQuery);
    if (!ticket)
        co_return;
    if (!read.value)
        throw ShownError(QStringLiteral("server_not_answering_try_again"));
    if (read.fromDevice)
        markKeptCopy();
    const QJsonObject report = read.value->toObject();
    // The layout needs the summary: an answer without one is shown as a
    // failure with Retry, never as a page of zeros.
    if (!report.value(QStringLiteral("summary")).isObject())
        throw JsonTypeError(QStringLiteral("Null"), QStringLiteral("Map<String, dynamic>"), QStringLiteral("summary"));
    // Stored only after the summary check, so the currency and language handlers, which test just
    // for an empty report, can rely on the summary being an object.
    m_report = report;
    showReport();
}

// The sections of the report, in order: each reads the report and adds its
// widgets (a card of lines, a table of server rows, the figures or a chart).
namespace accommodationreport {

// What a section reads: the state, the report and its summary, how money is
// written, and where the section goes.
struct Build {
    // State and report are references, the report being the screen's m_report. A Build is
    // therefore meant for the length of one showReport call and must not be kept by a widget or a
    // callback.
    const AppState &state;
    const QJsonObject &report;
    // Held apart from the report because most figures sit in it: figure and line read here, while
    // rows reads lists from the top level of the report.
    QJsonObject summary;
    QString currency;
    QString periodKey;
    QString language;
    bool hotelMode = false;
    // The parent given to the sections' widgets; layout is the column of this same body that they
    // are added to.
    QWidget *body = nullptr;
    QVBoxLayout *layout = nullptr;

    QString text(const char *key, const TrParams &params = {}) const { return keyText(state, key, params); }
    // Whole amounts, as every other page writes money.
    QString money(const QJsonObject &o, const char *key) const { return formatMoney(currency, o.value(QLatin1String(key))); }
    QString figure(const char *key) const { return money(summary, key); }
    // Takes a text key for the label and a summary key for the amount. The two often differ:
    // "total_income" is the label of the summary's "income".
    ReportLineData line(const char *label, const char *key, bool bold = false) const
    {
        return {text(label), figure(key), bold};
    }
    QList<QJsonObject> rows(const char *key) const { return asRows(report.value(QLatin1String(key))); }
};

// No label, no amount, and the fourth flag set. The summary and rent timing sections place it
// before their closing bold line.
const ReportLineData kDivider{QString(), QString(), false, true};

// The header with the period's dates as the server gives them.
void header(const Build &b)
{
    QLabel *title = roleLabel(b.text(b.hotelMode ? "hotel_performance" : "rental_performance"), TextRole::Title, b.body);
    title->setObjectName(QStringLiteral("accommodationReportTitle"));
    b.layout->addWidget(title);
    QLabel *range = roleLabel(leftToRightIn(b.language, jsonText(b.report, QStringLiteral("start_date")) + QStringLiteral(" → ")
                                                            + jsonText(b.report, QStringLiteral("end_date"))),
                              TextRole::Caption, b.body);
    range->setObjectName(QStringLiteral("accommodationReportRange"));
    b.layout->addWidget(range);
}

// The four figure cards, two per row.
void figures(const Build &b)
{
    struct Figure {
        const char *name;
        const char *label;
        const char *key;
        const char *icon;
        const QColor &color;
    };
    // The order decides the pairs: income beside net profit, then expenses beside outstanding.
    const Figure cards[] = {{"accommodationReportIncome", "income_received", "income", "payments", kTeal},
                            {"accommodationReportNetProfit", "net_profit", "net_profit", "trending_up", kBlue},
                            {"accommodationReportExpenses", "expenses", "expenses", "receipt_long", kOrange},
                            {"accommodationReportOutstanding", "outstanding", "outstanding", "pending_actions", theme::danger}};
    const auto card = [&b](const Figure &f) {
        return reportMetric(QLatin1String(f.name), b.text(f.label), b.figure(f.key), QLatin1String(f.icon), f.color, QString(),
                            b.body);
    };
    // Takes two cards at a time, so the number of cards has to stay even and the limit has to
    // match the array.
    for (int i = 0; i < 4; i += 2)
        b.layout->addWidget(reportPairRow(card(cards[i]), card(cards[i + 1]), b.body));
}

// The comparison with the previous period of the same length; without a
// comparison object, the current values only.
void comparison(const Build &b)
{
    const QJsonObject previous = jsonMap(b.report, QStringLiteral("comparison"));
    struct Compared {
        const char *label;
        const char *current;
        const char *previous;
        const char *change;
        FigureSense sense;
    };
    // Each row names the summary key, then the keys of the previous value and the change in the
    // comparison object. The sense differs for expenses, where a rise is the worse result.
    const Compared rows[] = {
        {"income_received", "income", "previous_income", "income_change_percent", FigureSense::MoreIsBetter},
        {"net_profit", "net_profit", "previous_net_profit", "net_profit_change_percent", FigureSense::MoreIsBetter},
        {"expenses", "expenses", "previous_expenses", "expenses_change_percent", FigureSense::LessIsBetter}};
    std::vector<ReportComparisonMetric> metrics;
    for (const Compared &row : rows) {
        // The current value comes from the summary and not from the comparison object, so it is
        // there even when the server sends no comparison.
        ReportComparisonMetric m{b.text(row.label), b.summary.value(QLatin1String(row.current)),
                                 previous.value(QLatin1String(row.previous)), previous.value(QLatin1String(row.change)), true};
        m.sense = row.sense;
        m.wholeMoney = true;
        metrics.push_back(m);
    }
    auto *card = new ReportComparisonCard(b.periodKey, b.currency, std::move(metrics), b.language, b.body);
    card->setObjectName(QStringLiteral("accommodationReportComparison"));
    b.layout->addWidget(card);
}

// Occupancy: the counts as they come (the same words for rental units).
void occupancy(const Build &b)
{
    QVBoxLayout *section = addReportSection(b.layout, ReportLinesSection{QStringLiteral("accommodationReportOccupancy"),
                                                                         b.text("occupancy"), {}, {}, {}},
                                            b.body);
    // Used twice below: as the count handed to trCount and as the "units" value written into the
    // sentence.
    const QString units = figureText(b.summary.value(QStringLiteral("unit_count")));
    auto *row = new QHBoxLayout();
    QLabel *occupied = roleLabel(trCount(b.state, QStringLiteral("occupied_of_units_rooms_occupied"), units,
                                         {{QStringLiteral("occupied"), figureText(b.summary.value(QStringLiteral("occupied_count")))},
                                          {QStringLiteral("units"), units}}),
                                 TextRole::Body, b.body);
    occupied->setObjectName(QStringLiteral("accommodationReportOccupied"));
    row->addWidget(occupied, 1);
    QLabel *percent = roleLabel(occupancyPercentText(b.summary.value(QStringLiteral("occupancy_percent"))),
                                TextRole::Subtitle, b.body);
    percent->setObjectName(QStringLiteral("accommodationReportOccupancyPercent"));
    row->addWidget(percent);
    section->addLayout(row);
    auto *bar = new QProgressBar(b.body);
    bar->setObjectName(QStringLiteral("accommodationReportOccupancyBar"));
    // A thousand steps let the bar show tenths of a percent: 87.5 becomes the fraction 0.875 and
    // the value 875. An impossible percent leaves the bar at 0 while the text beside it shows a
    // dash.
    bar->setRange(0, 1000);
    bar->setValue(qRound(occupancyFraction(b.summary.value(QStringLiteral("occupancy_percent"))) * 1000));
    bar->setTextVisible(false);
    bar->setMaximumHeight(8);
    section->addWidget(bar);
}

// The trend: painted pairs of columns, income and expenses. A period that
// runs to today (this week, month or year) draws its axis to today.
void trend(const Build &b)
{
    auto *legend = new QWidget;
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, kTeal, legend));
    legendRow->addWidget(roleLabel(b.text("income"), TextRole::Caption, legend));
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, kOrange, legend));
    legendRow->addWidget(roleLabel(b.text("expenses"), TextRole::Caption, legend));
    // Filled in by reportSection through the pointer passed below, so the chart or the placeholder
    // can be added only after that call.
    QVBoxLayout *section = nullptr;
    b.layout->addWidget(reportSection(QStringLiteral("accommodationReportTrend"), b.text("income_and_expenses_trend"), b.body,
                                      &section, legend));
    // Other periods, such as yesterday or a custom range, have an end of their own and keep the
    // points as the server sent them.
    const bool toToday = b.periodKey == QLatin1String("week") || b.periodKey == QLatin1String("month")
                      || b.periodKey == QLatin1String("year");
    const QList<QJsonObject> rows = b.rows("trend");
    const QList<QJsonObject> points = toToday ? trendThroughToday(rows, b.state.clock().now().date()) : rows;
    // Tested after the filling step, which returns an empty list unchanged. A placeholder text
    // then takes the chart's place and ends the section.
    if (points.isEmpty()) {
        QLabel *none = roleLabel(b.text("income_and_expenses_will_appear_here"), TextRole::Caption, b.body);
        none->setObjectName(QStringLiteral("accommodationReportTrendEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        section->addWidget(none);
        return;
    }
    // Labels are passed on in full: the tooltip shows them whole, and paintEvent puts them through
    // trendLabel for the axis.
    QList<AccommodationTrendChart::Point> shown;
    for (const QJsonObject &point : points)
        shown.append({jsonText(point, QStringLiteral("label")), parseAmount(point.value(QStringLiteral("income"))),
                      parseAmount(point.value(QStringLiteral("expenses")))});
    section->addWidget(new AccommodationTrendChart(shown, b.currency, b.text("income"), b.text("expenses"), b.body));
}

// The financial summary.
void summary(const Build &b)
{
    // The amounts, net profit included, are the server's own figures; nothing is added up here.
    // The expenses line is built by hand instead of with line because it puts a minus sign before
    // the amount.
    addReportSection(b.layout,
                     ReportLinesSection{QStringLiteral("accommodationReportSummary"),
                                        b.text("financial_summary"),
                                        {b.line("expected_contract_value", "expected"),
                                         b.line("payments_received", "accommodation_income"),
                                         b.line("items_and_services_sold", "product_sales"),
                                         b.line("total_income", "income", true),
                                         {b.text("operating_expenses"), QStringLiteral("- ") + b.figure("expenses")},
                                         kDivider,
                                         b.line("net_profit", "net_profit", true)},
                                        {},
                                        {}},
                     b.body);
}

// A month of rent and what it covers, as a line of a table.
QList<QStringList> monthLines(const Build &b, const char *rowsKey)
{
    // Keeps the order of the server's rows. The months are not sorted, and a month the server
    // leaves out gets no line.
    QList<QStringList> months;
    for (const QJsonObject &row : b.rows(rowsKey))
        months.append(QStringList{rentMonthLabel(jsonText(row, QStringLiteral("month")), b.language), b.money(row, "amount")});
    return months;
}

// Rentals: when rent was paid against the months it covers.
void rentTiming(const Build &b)
{
    // Leaves before anything is added, so a hotel report has neither the timing card nor the two
    // month tables.
    if (b.hotelMode)
        return;
    // These totals come from the summary, whereas the two tables after them read month rows from
    // the report itself.
    addReportSection(b.layout,
                     ReportLinesSection{QStringLiteral("accommodationReportRentTiming"),
                                        b.text("rent_payment_timing"),
                                        {b.line("rent_covered_during_selected_dates", "rent_covered_in_period"),
                                         b.line("advance_rent_received_in_selected_dates", "advance_received_in_period"),
                                         kDivider,
                                         b.line("future_rent_already_paid", "advance_rent_already_paid", true)},
                                        b.text("money_received_is_reported_on_its_payment_date_rent_coverage_is_reported_in_the_month_the_tenant_has"),
                                        QStringLiteral("accommodationReportTimingNote")},
                     b.body);
    addReportSection(b.layout,
                     ReportRowsSection{QStringLiteral("accommodationReportRentByMonth"), b.text("rent_covered_during_selected_dates"),
                                       monthLines(b, "rent_paid_by_month"), b.text("no_rent_is_allocated_to_these_dates_yet")},
                     b.body);
    addReportSection(b.layout,
                     ReportRowsSection{QStringLiteral("accommodationReportAdvanceByMonth"), b.text("future_rent_already_paid"),
                                       monthLines(b, "advance_rent_by_month"), b.text("no_future_rent_has_been_paid_in_advance")},
                     b.body);
}

// Income per property.
void properties(const Build &b)
{
    QList<QStringList> incomes;
    for (const QJsonObject &row : b.rows("property_performance"))
        incomes.append(QStringList{jsonText(row, QStringLiteral("name")), b.money(row, "income")});
    addReportSection(b.layout,
                     ReportRowsSection{QStringLiteral("accommodationReportProperties"), b.text("property_performance"),
                                       std::move(incomes), b.text("property_income_will_appear_after_payments")},
                     b.body);
}

using Section = void (*)(const Build &);
// The order here is the order on the page. A new section is a function taking a Build, entered at
// its place in this table.
const Section kSections[] = {header, figures, comparison, occupancy, trend, summary, rentTiming, properties};

} // namespace accommodationreport

// Builds the whole page again from m_report, both after a load and after a change of currency or
// language. Nothing of the old body is reused, so the sections need no code for updating their
// widgets.
void AccommodationReportsScreen::showReport()
{
    AppState &state = appState();
    // Has no parent until setWidget hands it to the scroll area below.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("accommodationReportBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(10);
    // Filled by position, so the values must follow the field order of Build. Currency and
    // language are read at this moment, which is how a redraw picks up a change.
    const accommodationreport::Build build{state,           m_report, jsonMap(m_report, QStringLiteral("summary")),
                                           state.currencyProvider.code(), m_period->key(), screenLanguage(state),
                                           m_hotelMode,     body,     layout};
    for (const accommodationreport::Section section : accommodationreport::kSections)
        section(build);
    // Takes up the spare height, so a short report stays at the top instead of spreading its
    // sections apart.
    layout->addStretch();

    // The old body goes once the new one is in place. The same period shown
    // again (a new currency, a reload) keeps its place; another period starts
    // at the top.
    const QString shownPeriod = accommodationReportPath(m_period->period(), state.clock().now().date());
    // Comparing request paths tells two custom ranges apart although their key is the same, and
    // sees "yesterday" as a new period once the date has moved on. The position must be read
    // before the old body is taken out.
    const int scrolled = shownPeriod == m_shownPeriod ? m_scroll->verticalScrollBar()->value() : 0;
    m_shownPeriod = shownPeriod;
    // Taking the old body out first hands its ownership back; setWidget would otherwise delete it
    // at once. deleteLater puts the deletion off until control returns to the event loop. On the
    // first call there is no old body.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

} // namespace kivo
