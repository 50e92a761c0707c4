// The charts module: trend and ring charts drawn by Qt Charts (see ChartsModule.h).

#include "plugins/charts/ChartsModule.h"

#include <QGraphicsLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

namespace kivo::chartsmodule {

namespace {

void setupChart(QChart *chart)
{
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 0, 0, 0));
    // The chart's layout has contents margins of its own besides the chart's margins; both must be
    // zero for the plot to reach the edge.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
}

// The view takes over the chart and is returned without a parent, so whoever receives the widget
// must own it.
QChartView *chartView(QChart *chart)
{
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setAttribute(Qt::WA_TranslucentBackground);
    return view;
}

// Category axes need distinct texts; a repeated text gets invisible marks.
QString distinctAxisText(const QString &text, QStringList &used)
{
    // Adds zero-width spaces until the text is new. For three labels "5", the first stays as it
    // is, the second gets one mark and the third two, since "5" with one mark is by then used as
    // well. A category axis would leave out a repeated label.
    QString t = text;
    while (used.contains(t))
        t += QChar(0x200B);
    used << t;
    return t;
}

// A category axis in the small axis font; a label text that repeats is made distinct.
QCategoryAxis *categoryAxis(const Axis &spec)
{
    QFont axisFont;
    axisFont.setPixelSize(9);
    auto *axis = new QCategoryAxis;
    axis->setObjectName(spec.objectName);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The axis draws no grid of its own; addTrendGrid draws the lines as series.
    axis->setGridLineVisible(false);
    axis->setLineVisible(false);
    axis->setLabelsFont(axisFont);
    axis->setRange(spec.min, spec.max);
    // Set before the labels are appended, as the first category runs from this start to the first
    // label's value. The label values must then rise, because the axis ignores a category that
    // does not end beyond the one before.
    axis->setStartValue(spec.start);
    QStringList used;
    for (const auto &[value, label] : spec.labels)
        axis->append(distinctAxisText(label, used), value);
    return axis;
}

// The trend chart's two axes; every series is drawn against both.
struct TrendAxes {
    QChart *chart = nullptr;
    QAbstractAxis *x = nullptr;
    QAbstractAxis *y = nullptr;

    // The series must be in the chart before an axis can be attached to it, and the axes must have
    // been added to the chart too. The chart owns the series from then on.
    void attach(QAbstractSeries *series) const
    {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
};

// Each grid value becomes a two-point series over the whole bottom range: with a range of 0 to 11,
// the value 100 gives (0, 100) and (11, 100).
void addTrendGrid(const TrendAxes &axes, const TrendChart &spec)
{
    QPen gridPen(spec.gridColor);
    gridPen.setWidthF(1);
    for (double y : spec.gridLines) {
        auto *line = new QLineSeries;
        line->setPen(gridPen);
        line->append(spec.bottom.min, y);
        line->append(spec.bottom.max, y);
        axes.attach(line);
    }
}

// Draws one line and the filled area beneath it down to floor. The x of a value is its index, so
// the bottom axis must be laid out in indices: values 3 and 7 with floor 0 give the upper edge (0,
// 3), (1, 7) and the lower edge (0, 0), (1, 0).
void addTrendLine(const TrendAxes &axes, const TrendLine &l, double floor)
{
    auto *upper = new QLineSeries;
    auto *lower = new QLineSeries;
    auto *line = new QLineSeries;
    for (int i = 0; i < static_cast<int>(l.values.size()); ++i) {
        const double v = l.values[static_cast<std::size_t>(i)];
        upper->append(i, v);
        lower->append(i, floor);
        line->append(i, v);
    }
    auto *area = new QAreaSeries(upper, lower);
    // The two edges are never added to the chart, which would own them, so the area becomes their
    // parent and they go when it does.
    upper->setParent(area);
    lower->setParent(area);
    area->setPen(Qt::NoPen);
    area->setBrush(l.areaColor);
    axes.attach(area);

    QPen pen(l.color);
    pen.setWidthF(2.5);
    line->setName(l.name);
    line->setObjectName(QStringLiteral("financialTrendLine_") + l.name);
    line->setPen(pen);
    line->setColor(l.color);
    line->setPointsVisible(true);
    line->setMarkerSize(5);
    axes.attach(line);
}

QWidget *trendChart(const TrendChart &spec)
{
    auto *chart = new QChart;
    setupChart(chart);
    // Room for the top and last axis labels, which are centred on their values.
    chart->setMargins(QMargins(0, 8, 18, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);

    // y is still null here; it is filled in below, before the first series is attached.
    TrendAxes axes{chart, categoryAxis(spec.bottom), nullptr};
    chart->addAxis(axes.x, Qt::AlignBottom);
    axes.y = categoryAxis(spec.left);
    chart->addAxis(axes.y, Qt::AlignLeft);

    addTrendGrid(axes, spec);
    for (const TrendLine &line : spec.lines)
        addTrendLine(axes, line, spec.floor);
    return chartView(chart);
}

QWidget *donutChart(const std::vector<DonutSlice> &slices)
{
    auto *series = new QPieSeries;
    // Hole and pie are measured against the same square, so the ring is (0.95 - 0.55) / 2 = 0.2 of
    // its side thick.
    series->setHoleSize(0.55);
    series->setPieSize(0.95);
    for (const DonutSlice &s : slices) {
        // A negative amount counts as 0 but keeps its slice: 30, -10 and 10 become 30, 0 and 10,
        // drawn as 75 %, nothing and 25 %.
        auto *slice = series->append(s.name, std::max(0.0, s.amount));
        slice->setLabelVisible(false);
        slice->setColor(s.color);
        slice->setBorderColor(Qt::white);
        slice->setBorderWidth(1);
    }
    auto *chart = new QChart;
    setupChart(chart);
    chart->addSeries(series);
    return chartView(chart);
}

} // namespace

} // namespace kivo::chartsmodule

// C linkage keeps the name unmangled, so the entry point can be looked up by its plain name. The
// table is static, so the pointer stays valid while the module is loaded.
extern "C" Q_DECL_EXPORT const kivo::chartsmodule::Api *kivo_charts_module()
{
    static const kivo::chartsmodule::Api api{kivo::chartsmodule::kInterfaceVersion, &kivo::chartsmodule::trendChart,
                                             &kivo::chartsmodule::donutChart};
    return &api;
}
