/*
 * Lays out a financial summary as one white panel: headline cards in two columns, a trend chart
 * with its legend, and two donut cards for income and expenses. The constructor builds everything
 * once from the data it is given, and the helpers return widgets without a parent that the layouts
 * then adopt. Charts come from a module opened on demand, with a blank widget in their place when
 * it gives none. After construction only the direction of the donut row changes, as the panel is
 * resized.
 */
#include "ui/FinancialOverviewPanel.h"

#include "plugins/ModuleLoader.h"
#include "plugins/charts/ChartsModule.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <cmath>

namespace kivo {

namespace {

// Replaces the alpha of the colour rather than scaling it, so a colour that is already translucent
// ends up with exactly the given opacity.
QColor withAlpha(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QString css(const QColor &c)
{
    // Qt style sheets accept the alpha as QColor's integer from 0 to 255, unlike the 0 to 1
    // fraction of web CSS: opaque black becomes rgba(0, 0, 0, 255).
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void styleText(QWidget *w, int pixelSize, int weight, const QColor &color = QColor())
{
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    w->setFont(f);
    // The default argument is an invalid colour, which leaves the widget's palette as it was.
    if (color.isValid()) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        w->setPalette(p);
    }
}

QLabel *textLabel(const QString &text, const QString &objectName, int pixelSize, int weight,
                  const QColor &color = QColor())
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    styleText(label, pixelSize, weight, color);
    return label;
}

QLabel *dot(const QColor &color, int size)
{
    auto *d = new QLabel;
    d->setFixedSize(size, size);
    // The radius is half the size in whole pixels, so 10 gives 5 and 8 gives 4, both full circles.
    // An odd size such as 9 also gives 4 and is not quite round.
    d->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(css(color)).arg(size / 2));
    return d;
}

QLabel *emptyActivity(const QString &language, const QString &objectName)
{
    auto *label = textLabel(financialText(language, QStringLiteral("activity_will_appear_here")), objectName, 13, 400,
                            withAlpha(Qt::black, 0.6));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The charts module (Qt Charts), opened with the first chart shown: the
// program does not load Qt Charts at start. A chart whose module cannot be
// opened is left blank (the reason is logged once).
const chartsmodule::Api *chartsApi()
{
    return moduleApi<chartsmodule::Api>(chartsmodule::kFileName, chartsmodule::kEntryPoint,
                                        chartsmodule::kInterfaceVersion, nullptr);
}

// Gives callers a widget in either case, so they can set its name and size without testing for
// null.
QWidget *chartOrBlank(QWidget *chart) { return chart ? chart : new QWidget; }

template <typename Value>
chartsmodule::Axis chartAxis(const QString &name, double min, double max, double start,
                             const std::vector<std::pair<Value, QString>> &labels)
{
    chartsmodule::Axis axis{name, min, max, start, {}};
    // Labels may be keyed by different number types; the template accepts them and turns each key
    // into the double that the module's axis takes.
    for (const auto &[value, label] : labels)
        axis.labels.emplace_back(static_cast<double>(value), label);
    return axis;
}

// One figure of the trend and the field of the points that holds it.
struct TrendFigure {
    const char *name;
    QColor color;
    // A pointer to a member, read as point.*field, lets one loop fill the lines of all the
    // figures.
    double FinancialTrendPoint::*field;
};

} // namespace

// The parameters are moved into members, so the fallback for the money text reads m_currencyCode
// and not the emptied parameter. Members are initialised in the order of their declaration, so
// m_currencyCode has to be declared before m_money.
FinancialOverviewPanel::FinancialOverviewPanel(FinancialOverviewData data, QString currencyCode, QString language,
                                               QWidget *parent, FinancialMoneyText money)
    : QFrame(parent), m_data(std::move(data)), m_currencyCode(std::move(currencyCode)), m_language(std::move(language)),
      m_money(money ? std::move(money) : financialMoneyText(m_currencyCode))
{
    setObjectName(QStringLiteral("financialOverviewPanel"));
    // The selector names this one frame, so the white background and rounded corners do not spread
    // to the frames and labels inside it. It has to match the object name set above.
    setStyleSheet(QStringLiteral("QFrame#financialOverviewPanel { background: white; border-radius: 16px; }"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    column->addWidget(textLabel(financialText(m_language, QStringLiteral("financial_overview")),
                                QStringLiteral("financialOverviewTitle"), 22, 800, theme::chartText));
    column->addSpacing(14);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const auto headlines = financialHeadlines(m_data, m_language, m_money);
    // Fills the grid row by row: headline 0 goes to row 0, column 0, and headline 3 to row 1,
    // column 1. An odd count leaves the last right-hand cell empty.
    for (int i = 0; i < static_cast<int>(headlines.size()); ++i)
        grid->addWidget(buildHeadlineCard(headlines[static_cast<std::size_t>(i)]), i / 2, i % 2);
    column->addLayout(grid);
    column->addSpacing(20);

    column->addWidget(textLabel(financialText(m_language, QStringLiteral("profit_trend")),
                                QStringLiteral("financialTrendTitle"), 16, 700, theme::chartText));
    column->addSpacing(8);
    column->addWidget(buildTrendLegend());
    column->addSpacing(8);
    column->addWidget(buildTrendChart());
    column->addSpacing(16);

    m_donutRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_donutRow->setContentsMargins(0, 0, 0, 0);
    m_donutRow->setSpacing(12);
    m_donutRow->addWidget(buildDonutCard(QStringLiteral("financialIncomeDonut"), QStringLiteral("income_summary"),
                                         m_data.incomeSlices),
                          1);
    m_donutRow->addWidget(buildDonutCard(QStringLiteral("financialExpenseDonut"), QStringLiteral("expense_summary"),
                                         m_data.expenseSlices),
                          1);
    column->addLayout(m_donutRow);
    column->addStretch(1);
    // Needs m_donutRow to exist. The width at this point is only the initial one; resizeEvent()
    // chooses again once the panel gets its real size.
    placeDonuts();
}

QWidget *FinancialOverviewPanel::buildHeadlineCard(const FinancialHeadline &headline)
{
    auto *card = new QFrame;
    // The key becomes part of the selector in the style sheet below, so it must hold only
    // characters valid in such a name; a space or a dot would keep the card from being styled.
    card->setObjectName(QStringLiteral("financialHeadline_") + headline.key);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                            .arg(card->objectName(), css(withAlpha(headline.color, 0.07)),
                                 css(withAlpha(headline.color, 0.12))));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    col->addWidget(textLabel(headline.title, QStringLiteral("financialHeadlineTitle"), 12, 400, theme::chartText));
    auto *value = textLabel(headline.value, QStringLiteral("financialHeadlineValue"), 22, 800, headline.color);
    value->setWordWrap(true);
    col->addWidget(value);
    col->addWidget(buildBadge(headline.badge));
    return card;
}

QWidget *FinancialOverviewPanel::buildBadge(const FinancialChangeBadge &badge)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("financialBadge"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Without a direction the text is shown alone in grey. Otherwise there is an arrow, and any
    // direction other than Up is drawn as down.
    if (badge.direction == FinancialChangeBadge::Direction::None) {
        row->addWidget(textLabel(badge.text, QStringLiteral("financialBadgeText"), 11, 500, withAlpha(Qt::black, 0.6)));
    } else {
        const bool up = badge.direction == FinancialChangeBadge::Direction::Up;
        auto *arrow = textLabel(up ? QStringLiteral("\u2191") : QStringLiteral("\u2193"),
                                QStringLiteral("financialBadgeArrow"), 18, 600, badge.color);
        arrow->setProperty("direction", up ? QStringLiteral("up") : QStringLiteral("down"));
        row->addWidget(arrow);
        auto *text = textLabel(badge.text, QStringLiteral("financialBadgeText"), 11, 600, badge.color);
        text->setWordWrap(true);
        row->addWidget(text, 1);
    }
    // Pushes a badge without an arrow to the left. In the arrow case the text has stretch 1 and
    // takes the spare width itself, which gives it room before it wraps.
    row->addStretch();
    // Set for badges without a direction too, although their text is drawn in grey and not in this
    // colour.
    box->setProperty("badgeColor", badge.color);
    return box;
}

QWidget *FinancialOverviewPanel::buildTrendLegend()
{
    auto *legend = new QWidget;
    legend->setObjectName(QStringLiteral("financialTrendLegend"));
    auto *row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // These keys and colours repeat the figures in buildTrendChart(); change both together, or the
    // legend no longer describes the lines.
    const std::pair<const char *, QColor> entries[] = {
        {"revenue", kFinancialRevenueColor},
        {"expenses", kFinancialExpensesColor},
        {"profit", kFinancialProfitColor},
    };
    for (const auto &[key, color] : entries) {
        auto *entry = new QHBoxLayout;
        entry->setSpacing(6);
        entry->addWidget(dot(color, 10));
        entry->addWidget(textLabel(financialText(m_language, QString::fromLatin1(key)),
                                   QStringLiteral("financialTrendLegend_") + QString::fromLatin1(key), 12, 500,
                                   theme::chartText));
        row->addLayout(entry);
    }
    row->addStretch();
    return legend;
}

QWidget *FinancialOverviewPanel::buildTrendChart()
{
    // Returns before the scale and the x range are worked out, so the code below can count on at
    // least one point. The fixed height equals that of the chart, so the panel keeps its
    // proportions.
    if (m_data.trend.empty()) {
        auto *empty = emptyActivity(m_language, QStringLiteral("financialTrendEmpty"));
        empty->setFixedHeight(220);
        return empty;
    }

    const FinancialTrendScale scale = financialTrendScale(m_data.trend);
    const int n = static_cast<int>(m_data.trend.size());
    // Points sit at x = 0, 1, 2 and so on, with a margin of 0.2 at both ends: five points give
    // -0.2 to 4.2. A single point gives -0.2 to 0.2, so the range never has zero width.
    const double xMin = -0.2;
    const double xMax = n > 1 ? (n - 1) + 0.2 : 0.2;

    chartsmodule::TrendChart chart;
    chart.bottom = chartAxis(QStringLiteral("financialTrendBottomAxis"), xMin, xMax, xMin, scale.bottomLabels);
    chart.left = chartAxis(QStringLiteral("financialTrendLeftAxis"), scale.bottom, scale.top, scale.bottom - scale.top,
                           scale.leftLabels);
    chart.gridLines = scale.gridLines;
    chart.gridColor = withAlpha(theme::chartGrid, 0.18);
    chart.floor = scale.bottom;
    const TrendFigure figures[] = {
        {"revenue", kFinancialRevenueColor, &FinancialTrendPoint::revenue},
        {"expenses", kFinancialExpensesColor, &FinancialTrendPoint::expenses},
        {"profit", kFinancialProfitColor, &FinancialTrendPoint::profit},
    };
    for (const TrendFigure &figure : figures) {
        chartsmodule::TrendLine line{QString::fromLatin1(figure.name), figure.color, withAlpha(figure.color, 0.08), {}};
        // Values carry no x of their own, so they are added in the order of the trend, the same
        // for every figure.
        for (const FinancialTrendPoint &point : m_data.trend)
            line.values.push_back(point.*(figure.field));
        chart.lines.push_back(std::move(line));
    }

    const chartsmodule::Api *charts = chartsApi();
    // A module that did not open and a chart that came back null both end as a blank widget with
    // the same name and height, so the layout stays the same.
    QWidget *view = chartOrBlank(charts ? charts->trendChart(chart) : nullptr);
    view->setObjectName(QStringLiteral("financialTrendChart"));
    view->setFixedHeight(220);
    return view;
}

QWidget *FinancialOverviewPanel::buildDonutCard(const QString &objectName, const QString &titleKey,
                                                const std::vector<FinancialSlice> &slices)
{
    const FinancialDonutModel model = financialDonut(titleKey, slices, m_language, m_money);

    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 16px; }")
                            .arg(objectName, css(withAlpha(theme::chartSurface, 0.35))));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    col->addWidget(textLabel(model.title, QStringLiteral("financialDonutTitle"), 14, 700, theme::chartText));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QWidget *donut = nullptr;
    // Only the ring depends on this flag; the legend further down is built from the model in both
    // cases.
    if (model.hasSections) {
        std::vector<chartsmodule::DonutSlice> ring;
        int index = 0;
        // Ring colours are taken by position, while the legend dots use line.color. The two match
        // only as long as the model colours its legend lines in this same order.
        for (const FinancialLegendLine &line : model.legend)
            ring.push_back({line.name, line.amount, financialSliceColor(index++)});
        const chartsmodule::Api *charts = chartsApi();
        donut = chartOrBlank(charts ? charts->donutChart(ring) : nullptr);
        donut->setObjectName(QStringLiteral("financialDonutChart"));
    } else {
        donut = emptyActivity(m_language, QStringLiteral("financialDonutEmpty"));
        // The cast is valid because emptyActivity() returns a QLabel; wrapping lets the text fit a
        // narrow card.
        static_cast<QLabel *>(donut)->setWordWrap(true);
    }
    donut->setFixedHeight(150);
    donut->setMinimumWidth(1);
    // With the horizontal size hints of both the donut and the legend ignored, the stretch factors
    // 5 and 6 alone divide the row. A card 256 wide has 228 inside its margins and 220 after the
    // gap, so about 100 goes to the donut and 120 to the legend.
    donut->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(donut, 5);

    auto *legend = new QWidget;
    legend->setObjectName(QStringLiteral("financialDonutLegend"));
    legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *lines = new QVBoxLayout(legend);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    // Together with the stretch after the loop, this centres a short legend vertically beside the
    // donut.
    lines->addStretch();
    // Each name whole (wrapped where the card is narrow: "Cost of Goods Sold"
    // in every language), its amount under it.
    for (const FinancialLegendLine &line : model.legend) {
        auto *entry = new QWidget;
        entry->setObjectName(QStringLiteral("financialLegendLine"));
        auto *grid = new QGridLayout(entry);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(1);
        grid->addWidget(dot(line.color, 8), 0, 0, Qt::AlignVCenter);
        QLabel *name = textLabel(line.name, QStringLiteral("financialLegendName"), 11, 400, theme::chartText);
        // Without this, QLabel would guess the format and could render a name that contains markup
        // as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        grid->addWidget(name, 0, 1);
        // Placed in column 1, so the amount lines up under the name and not under the dot.
        grid->addWidget(textLabel(line.amountText, QStringLiteral("financialLegendAmount"), 10, 600, theme::chartText), 1, 1);
        grid->setColumnStretch(1, 1);
        lines->addWidget(entry);
    }
    lines->addStretch();
    // A minimum and not a fixed height: the legend is at least as tall as the donut, but many or
    // wrapped names can make the card grow.
    legend->setMinimumHeight(150);
    row->addWidget(legend, 6);
    col->addLayout(row);
    col->addStretch(1);
    return card;
}

void FinancialOverviewPanel::placeDonuts()
{
    // Compares the width of the whole panel, margins included, and not that of the row. A width of
    // exactly kSideBySideWidth still places the cards side by side; one pixel less stacks them
    // with the income card on top.
    const auto direction = width() >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_donutRow->direction() != direction)
        m_donutRow->setDirection(direction);
}

void FinancialOverviewPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // width() already holds the new size when the event arrives, so the direction follows each
    // resize.
    placeDonuts();
}

} // namespace kivo
