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
#include "core/PerformanceReport.h"
#include "core/ReportPeriod.h"
#include "core/TextLookup.h"
#include "export/ReportPdf.h"
#include "features/accommodation/AccommodationReportRules.h"
#include "net/HttpClient.h"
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

const QColor &kTeal = reportcolor::teal;
const QColor &kOrange = reportcolor::orange;
const QColor &kBlue = reportcolor::blue;

QString keyText(const AppState &state, const char *key, const TrParams &params = {})
{
    return kivo::tr(state, QLatin1String(key), params);
}

QLabel *noteText(const QString &name, const QString &text, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Caption, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    return rule;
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
    double largest = 0;
    for (const Point &point : m_points)
        largest = std::max({largest, point.income, point.expenses});
    m_top = axisTop(largest);
}

double AccommodationTrendChart::axisTop(double largest)
{
    if (!(largest > 0) || !std::isfinite(largest))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (largest <= step * power)
            return step * power;
    }
    return 10 * power;
}

QStringList AccommodationTrendChart::axisLabels() const
{
    return {formatAmount(QJsonValue(0)), formatAmount(QJsonValue(m_top / 2)), formatAmount(QJsonValue(m_top))};
}

QRectF AccommodationTrendChart::plotArea() const
{
    int axis = 0;
    for (const QString &label : axisLabels())
        axis = std::max(axis, fontMetrics().horizontalAdvance(label));
    const double left = axis + 8;
    return QRectF(left, 8, std::max(10.0, width() - left - 4), std::max(10.0, height() - 8 - 26.0));
}

int AccommodationTrendChart::pointAt(const QPoint &at) const
{
    const QRectF area = plotArea();
    if (m_points.isEmpty() || !area.adjusted(0, 0, 0, 26).contains(at))
        return -1;
    const double column = area.width() / m_points.size();
    const int index = int((at.x() - area.left()) / column);
    return index >= 0 && index < m_points.size() ? index : -1;
}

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
    if (count == 0)
        return;
    const double column = area.width() / count;
    const double barWidth = std::max(2.0, (column - 6) / 2 - 1);
    // Labels under the columns, as many as fit without touching.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("00-00")) + 6;
    const int every = std::max(1, int(std::ceil(labelWidth / std::max(1.0, column))));
    for (int i = 0; i < count; ++i) {
        const Point &point = m_points.at(i);
        const double left = area.left() + i * column + (column - (2 * barWidth + 2)) / 2;
        const auto bar = [&](double x, double amount, const QColor &colour) {
            const double h = area.height() * std::clamp(amount / m_top, 0.0, 1.0);
            if (h > 0)
                painter.fillRect(QRectF(x, area.bottom() - h, barWidth, h), colour);
        };
        bar(left, point.income, reportcolor::teal);
        bar(left + barWidth + 2, point.expenses, reportcolor::orange);
        if (i % every == 0 || i == count - 1) {
            painter.setPen(theme::mutedText);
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
        if (!m_report.isEmpty())
            showReport();
    });
    connect(&state.languageProvider(), &LanguageController::changed, this, [this] {
        if (!m_report.isEmpty())
            showReport();
    });
}

QCoro::Task<void> AccommodationReportsScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The query is part of the path text; the client keys its kept copy by
    // the full address, so an answer kept online serves the same period offline.
    const QString path = accommodationReportPath(m_period->period(), state.clock().now().date());
    const ApiResponse answer = co_await state.api().get(path);
    if (!ticket)
        co_return;
    const QJsonObject report = answer.data.toObject();
    // The layout needs the summary: an answer without one is shown as a
    // failure with Retry, never as a page of zeros.
    if (!report.value(QStringLiteral("summary")).isObject())
        throw JsonTypeError(QStringLiteral("Null"), QStringLiteral("Map<String, dynamic>"), QStringLiteral("summary"));
    m_report = report;
    showReport();
}

void AccommodationReportsScreen::showReport()
{
    AppState &state = appState();
    const QString currency = state.currencyProvider.code();
    // Whole amounts, as every other page writes money.
    const auto money = [&](const QJsonObject &o, const char *key) { return formatMoney(currency, o.value(QLatin1String(key))); };
    const QJsonObject summary = jsonMap(m_report, QStringLiteral("summary"));
    const QJsonObject comparison = jsonMap(m_report, QStringLiteral("comparison"));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("accommodationReportBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(10);

    // The header with the period's dates as the server gives them.
    QLabel *title = roleLabel(keyText(state, m_hotelMode ? "hotel_performance" : "rental_performance"), TextRole::Title, body);
    title->setObjectName(QStringLiteral("accommodationReportTitle"));
    layout->addWidget(title);
    QLabel *range = roleLabel(leftToRightIn(state.languageProvider().state(),
                                            jsonText(m_report, QStringLiteral("start_date")) + QStringLiteral(" → ")
                                                + jsonText(m_report, QStringLiteral("end_date"))),
                              TextRole::Caption, body);
    range->setObjectName(QStringLiteral("accommodationReportRange"));
    layout->addWidget(range);

    // The four figure cards, two per row.
    layout->addWidget(reportPairRow(reportMetric(QStringLiteral("accommodationReportIncome"), keyText(state, "income_received"),
                                           money(summary, "income"), QStringLiteral("payments"), kTeal, QString(), body),
                              reportMetric(QStringLiteral("accommodationReportNetProfit"), keyText(state, "net_profit"),
                                           money(summary, "net_profit"), QStringLiteral("trending_up"), kBlue, QString(), body),
                              body));
    layout->addWidget(reportPairRow(reportMetric(QStringLiteral("accommodationReportExpenses"), keyText(state, "expenses"),
                                           money(summary, "expenses"), QStringLiteral("receipt_long"), kOrange, QString(), body),
                              reportMetric(QStringLiteral("accommodationReportOutstanding"), keyText(state, "outstanding"),
                                           money(summary, "outstanding"), QStringLiteral("pending_actions"), theme::danger,
                                           QString(), body),
                              body));

    // The comparison with the previous period of the same length; without a
    // comparison object, the current values only.
    std::vector<ReportComparisonMetric> metrics;
    const auto metric = [&](const char *label, const char *current, const char *previous, const char *change,
                            FigureSense sense) {
        ReportComparisonMetric m{keyText(state, label), summary.value(QLatin1String(current)),
                                 comparison.value(QLatin1String(previous)), comparison.value(QLatin1String(change)), true};
        m.sense = sense;
        m.wholeMoney = true;
        metrics.push_back(m);
    };
    metric("income_received", "income", "previous_income", "income_change_percent", FigureSense::MoreIsBetter);
    metric("net_profit", "net_profit", "previous_net_profit", "net_profit_change_percent", FigureSense::MoreIsBetter);
    metric("expenses", "expenses", "previous_expenses", "expenses_change_percent", FigureSense::LessIsBetter);
    auto *card = new ReportComparisonCard(m_period->key(), currency, std::move(metrics),
                                          appState().languageProvider().state(), body);
    card->setObjectName(QStringLiteral("accommodationReportComparison"));
    layout->addWidget(card);

    // Occupancy: the counts as they come (the same words for rental units).
    QVBoxLayout *section = nullptr;
    layout->addWidget(reportSection(QStringLiteral("accommodationReportOccupancy"), keyText(state, "occupancy"), body, &section));
    auto *occupancy = new QHBoxLayout();
    QLabel *occupied = roleLabel(trCount(state, QStringLiteral("occupied_of_units_rooms_occupied"),
                                         valueText(summary.value(QStringLiteral("unit_count"))),
                                         {{QStringLiteral("occupied"), valueText(summary.value(QStringLiteral("occupied_count")))},
                                          {QStringLiteral("units"), valueText(summary.value(QStringLiteral("unit_count")))}}),
                                 TextRole::Body, body);
    occupied->setObjectName(QStringLiteral("accommodationReportOccupied"));
    occupancy->addWidget(occupied, 1);
    QLabel *percent = roleLabel(valueText(summary.value(QStringLiteral("occupancy_percent"))) + QStringLiteral("%"),
                                TextRole::Subtitle, body);
    percent->setObjectName(QStringLiteral("accommodationReportOccupancyPercent"));
    occupancy->addWidget(percent);
    section->addLayout(occupancy);
    auto *bar = new QProgressBar(body);
    bar->setObjectName(QStringLiteral("accommodationReportOccupancyBar"));
    bar->setRange(0, 1000);
    bar->setValue(qRound(occupancyFraction(summary.value(QStringLiteral("occupancy_percent"))) * 1000));
    bar->setTextVisible(false);
    bar->setMaximumHeight(8);
    section->addWidget(bar);

    // The trend: painted pairs of columns, income and expenses.
    auto *legend = new QWidget;
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, kTeal, legend));
    legendRow->addWidget(roleLabel(keyText(state, "income"), TextRole::Caption, legend));
    legendRow->addWidget(new IconLabel(QStringLiteral("circle"), 10, kOrange, legend));
    legendRow->addWidget(roleLabel(keyText(state, "expenses"), TextRole::Caption, legend));
    layout->addWidget(reportSection(QStringLiteral("accommodationReportTrend"), keyText(state, "income_and_expenses_trend"),
                                    body, &section, legend));
    // A period that runs to today (this week, month or year) draws its axis to today.
    const QString periodKey = m_period->key();
    const bool toToday = periodKey == QLatin1String("week") || periodKey == QLatin1String("month")
                      || periodKey == QLatin1String("year");
    const QList<QJsonObject> rows = asRows(m_report.value(QStringLiteral("trend")));
    const QList<QJsonObject> points = toToday ? trendThroughToday(rows, state.clock().now().date()) : rows;
    if (points.isEmpty()) {
        QLabel *none = roleLabel(keyText(state, "income_and_expenses_will_appear_here"), TextRole::Caption, body);
        none->setObjectName(QStringLiteral("accommodationReportTrendEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        section->addWidget(none);
    } else {
        QList<AccommodationTrendChart::Point> shown;
        for (const QJsonObject &point : points)
            shown.append({jsonText(point, QStringLiteral("label")), parseAmount(point.value(QStringLiteral("income"))),
                          parseAmount(point.value(QStringLiteral("expenses")))});
        section->addWidget(new AccommodationTrendChart(shown, currency, keyText(state, "income"), keyText(state, "expenses"), body));
    }

    // The financial summary.
    const auto line = [&](const QString &label, const QString &value, bool bold) {
        section->addWidget(reportLine(label, value, bold, body));
    };
    layout->addWidget(reportSection(QStringLiteral("accommodationReportSummary"), keyText(state, "financial_summary"), body, &section));
    line(keyText(state, "expected_contract_value"), money(summary, "expected"), false);
    line(keyText(state, "payments_received"), money(summary, "accommodation_income"), false);
    line(keyText(state, "items_and_services_sold"), money(summary, "product_sales"), false);
    line(keyText(state, "total_income"), money(summary, "income"), true);
    line(keyText(state, "operating_expenses"), QStringLiteral("- ") + money(summary, "expenses"), false);
    section->addWidget(divider(body));
    line(keyText(state, "net_profit"), money(summary, "net_profit"), true);

    // Rentals: when rent was paid against the months it covers.
    if (!m_hotelMode) {
        layout->addWidget(reportSection(QStringLiteral("accommodationReportRentTiming"), keyText(state, "rent_payment_timing"),
                                        body, &section));
        line(keyText(state, "rent_covered_during_selected_dates"), money(summary, "rent_covered_in_period"), false);
        line(keyText(state, "advance_rent_received_in_selected_dates"), money(summary, "advance_received_in_period"), false);
        section->addWidget(divider(body));
        line(keyText(state, "future_rent_already_paid"), money(summary, "advance_rent_already_paid"), true);
        section->addWidget(noteText(QStringLiteral("accommodationReportTimingNote"),
                                    keyText(state, "money_received_is_reported_on_its_payment_date_rent_coverage_is_reported_in_the_month_the_tenant_has"),
                                    body));

        const auto monthSection = [&](const char *name, const char *titleKey, const char *rowsKey, const char *emptyKey) {
            layout->addWidget(reportSection(QLatin1String(name), keyText(state, titleKey), body, &section));
            const QList<QJsonObject> rows = asRows(m_report.value(QLatin1String(rowsKey)));
            if (rows.isEmpty())
                section->addWidget(noteText(QLatin1String(name) + QStringLiteral("Empty"), keyText(state, emptyKey), body));
            QList<QStringList> months;
            for (const QJsonObject &row : rows)
                months.append(QStringList{rentMonthLabel(jsonText(row, QStringLiteral("month")), screenLanguage(this)),
                                          money(row, "amount")});
            if (!months.isEmpty())
                section->addWidget(reportLineTable(QLatin1String(name) + QStringLiteral("Table"), std::move(months), false, body));
        };
        monthSection("accommodationReportRentByMonth", "rent_covered_during_selected_dates", "rent_paid_by_month",
                     "no_rent_is_allocated_to_these_dates_yet");
        monthSection("accommodationReportAdvanceByMonth", "future_rent_already_paid", "advance_rent_by_month",
                     "no_future_rent_has_been_paid_in_advance");
    }

    // Income per property.
    layout->addWidget(reportSection(QStringLiteral("accommodationReportProperties"), keyText(state, "property_performance"),
                                    body, &section));
    const QList<QJsonObject> properties = asRows(m_report.value(QStringLiteral("property_performance")));
    if (properties.isEmpty())
        section->addWidget(noteText(QStringLiteral("accommodationReportPropertiesEmpty"),
                                    keyText(state, "property_income_will_appear_after_payments"), body));
    QList<QStringList> incomes;
    for (const QJsonObject &row : properties)
        incomes.append(QStringList{jsonText(row, QStringLiteral("name")), money(row, "income")});
    if (!incomes.isEmpty())
        section->addWidget(reportLineTable(QStringLiteral("accommodationReportPropertiesTable"), std::move(incomes), false, body));
    layout->addStretch();

    // The old body goes once the new one is in place. The same period shown
    // again (a new currency, a reload) keeps its place; another period starts
    // at the top.
    const QString shownPeriod = accommodationReportPath(m_period->period(), state.clock().now().date());
    const int scrolled = shownPeriod == m_shownPeriod ? m_scroll->verticalScrollBar()->value() : 0;
    m_shownPeriod = shownPeriod;
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

} // namespace kivo
