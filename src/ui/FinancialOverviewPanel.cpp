#include "ui/FinancialOverviewPanel.h"

#include "ui/Theme.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <cmath>

namespace kivo {

namespace {

QColor withAlpha(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

void styleText(QWidget *w, int pixelSize, int weight, const QColor &color = QColor())
{
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    w->setFont(f);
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
    d->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(css(color)).arg(size / 2));
    return d;
}

// A one-line label that cuts its text with an ellipsis when it does not fit.
class ElidedNameLabel : public QLabel {
public:
    explicit ElidedNameLabel(QString text) : m_full(std::move(text))
    {
        setText(m_full);
        setToolTip(m_full);
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

void setupChart(QChart *chart)
{
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
}

QChartView *chartView(QChart *chart)
{
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    view->setAttribute(Qt::WA_TranslucentBackground);
    return view;
}

QLabel *emptyActivity(const QString &language, const QString &objectName)
{
    auto *label = textLabel(financialText(language, QStringLiteral("activity_will_appear_here")), objectName, 13, 400,
                            withAlpha(Qt::black, 0.6));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Category axes need distinct texts; a repeated text gets invisible marks.
QString distinctAxisText(const QString &text, QStringList &used)
{
    QString t = text;
    while (used.contains(t))
        t += QChar(0x200B);
    used << t;
    return t;
}

// A category axis of the trend: labels on their values, no grid line nor axis
// line, the small axis font; a label text that repeats is made distinct.
template <typename Value>
QCategoryAxis *trendAxis(const QString &name, double min, double max, double start,
                         const std::vector<std::pair<Value, QString>> &labels)
{
    QFont axisFont;
    axisFont.setPixelSize(9);
    auto *axis = new QCategoryAxis;
    axis->setObjectName(name);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setGridLineVisible(false);
    axis->setLineVisible(false);
    axis->setLabelsFont(axisFont);
    axis->setRange(min, max);
    axis->setStartValue(start);
    QStringList used;
    for (const auto &[value, label] : labels)
        axis->append(distinctAxisText(label, used), value);
    return axis;
}

// The trend chart's two axes; every series is drawn against both.
struct TrendAxes {
    QChart *chart = nullptr;
    QAbstractAxis *x = nullptr;
    QAbstractAxis *y = nullptr;

    void attach(QAbstractSeries *series) const
    {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
};

// The faint horizontal grid lines across the whole width.
void addTrendGrid(const TrendAxes &axes, const std::vector<double> &gridLines, double xMin, double xMax)
{
    QPen gridPen(withAlpha(theme::chartGrid, 0.18));
    gridPen.setWidthF(1);
    for (double y : gridLines) {
        auto *line = new QLineSeries;
        line->setPen(gridPen);
        line->append(xMin, y);
        line->append(xMax, y);
        axes.attach(line);
    }
}

// One figure of the trend: a pale area from the bottom of the scale up to the
// values, and the line of the values with its points over it.
struct TrendLine {
    const char *name;
    QColor color;
    double FinancialTrendPoint::*field;
};

void addTrendLine(const TrendAxes &axes, const TrendLine &l, const std::vector<FinancialTrendPoint> &trend, double bottom)
{
    auto *upper = new QLineSeries;
    auto *lower = new QLineSeries;
    auto *line = new QLineSeries;
    for (int i = 0; i < static_cast<int>(trend.size()); ++i) {
        const double v = trend[static_cast<std::size_t>(i)].*(l.field);
        upper->append(i, v);
        lower->append(i, bottom);
        line->append(i, v);
    }
    auto *area = new QAreaSeries(upper, lower);
    upper->setParent(area);
    lower->setParent(area);
    area->setPen(Qt::NoPen);
    area->setBrush(withAlpha(l.color, 0.08));
    axes.attach(area);

    QPen pen(l.color);
    pen.setWidthF(2.5);
    line->setName(QString::fromLatin1(l.name));
    line->setObjectName(QStringLiteral("financialTrendLine_") + QString::fromLatin1(l.name));
    line->setPen(pen);
    line->setColor(l.color);
    line->setPointsVisible(true);
    line->setMarkerSize(5);
    axes.attach(line);
}

} // namespace

FinancialOverviewPanel::FinancialOverviewPanel(FinancialOverviewData data, QString currencyCode, QString language,
                                               QWidget *parent)
    : QFrame(parent), m_data(std::move(data)), m_currencyCode(std::move(currencyCode)), m_language(std::move(language)),
      m_money(financialMoneyText(m_currencyCode))
{
    setObjectName(QStringLiteral("financialOverviewPanel"));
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
    placeDonuts();
}

QWidget *FinancialOverviewPanel::buildHeadlineCard(const FinancialHeadline &headline)
{
    auto *card = new QFrame;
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
    row->addStretch();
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
    if (m_data.trend.empty()) {
        auto *empty = emptyActivity(m_language, QStringLiteral("financialTrendEmpty"));
        empty->setFixedHeight(220);
        return empty;
    }

    const FinancialTrendScale scale = financialTrendScale(m_data.trend);
    const int n = static_cast<int>(m_data.trend.size());
    const double xMin = -0.2;
    const double xMax = n > 1 ? (n - 1) + 0.2 : 0.2;

    auto *chart = new QChart;
    setupChart(chart);
    // Room for the top and last axis labels, which are centred on their values.
    chart->setMargins(QMargins(0, 8, 18, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);

    TrendAxes axes{chart, trendAxis(QStringLiteral("financialTrendBottomAxis"), xMin, xMax, xMin, scale.bottomLabels),
                   nullptr};
    chart->addAxis(axes.x, Qt::AlignBottom);
    axes.y = trendAxis(QStringLiteral("financialTrendLeftAxis"), scale.bottom, scale.top, scale.bottom - scale.top,
                       scale.leftLabels);
    chart->addAxis(axes.y, Qt::AlignLeft);

    addTrendGrid(axes, scale.gridLines, xMin, xMax);
    const TrendLine lines[] = {
        {"revenue", kFinancialRevenueColor, &FinancialTrendPoint::revenue},
        {"expenses", kFinancialExpensesColor, &FinancialTrendPoint::expenses},
        {"profit", kFinancialProfitColor, &FinancialTrendPoint::profit},
    };
    for (const TrendLine &line : lines)
        addTrendLine(axes, line, m_data.trend, scale.bottom);

    auto *view = chartView(chart);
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
    if (model.hasSections) {
        auto *series = new QPieSeries;
        series->setHoleSize(0.55);
        series->setPieSize(0.95);
        int index = 0;
        for (const FinancialLegendLine &line : model.legend) {
            auto *slice = series->append(line.name, std::max(0.0, line.amount));
            slice->setLabelVisible(false);
            slice->setColor(financialSliceColor(index++));
            slice->setBorderColor(Qt::white);
            slice->setBorderWidth(1);
        }
        auto *chart = new QChart;
        setupChart(chart);
        chart->addSeries(series);
        auto *view = chartView(chart);
        view->setObjectName(QStringLiteral("financialDonutChart"));
        donut = view;
    } else {
        donut = emptyActivity(m_language, QStringLiteral("financialDonutEmpty"));
        static_cast<QLabel *>(donut)->setWordWrap(true);
    }
    donut->setFixedHeight(150);
    donut->setMinimumWidth(1);
    donut->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(donut, 5);

    auto *legend = new QWidget;
    legend->setObjectName(QStringLiteral("financialDonutLegend"));
    legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *lines = new QVBoxLayout(legend);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addStretch();
    for (const FinancialLegendLine &line : model.legend) {
        auto *entry = new QWidget;
        entry->setObjectName(QStringLiteral("financialLegendLine"));
        auto *h = new QHBoxLayout(entry);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(dot(line.color, 8));
        auto *name = new ElidedNameLabel(line.name);
        name->setObjectName(QStringLiteral("financialLegendName"));
        styleText(name, 11, 400, theme::chartText);
        h->addWidget(name, 1);
        h->addWidget(textLabel(line.amountText, QStringLiteral("financialLegendAmount"), 10, 600, theme::chartText));
        lines->addWidget(entry);
    }
    lines->addStretch();
    legend->setFixedHeight(150);
    row->addWidget(legend, 6);
    col->addLayout(row);
    col->addStretch(1);
    return card;
}

void FinancialOverviewPanel::placeDonuts()
{
    const auto direction = width() >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_donutRow->direction() != direction)
        m_donutRow->setDirection(direction);
}

void FinancialOverviewPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeDonuts();
}

} // namespace kivo
