#pragma once

// What the application and its charts module (kivo-charts.so) share. The
// module holds the chart views (Qt Charts, with the OpenGL widget libraries
// it brings), which the application then loads with the first chart a page
// shows, not at start. Both sides are built from this tree together; they
// share plain types of Qt Core, Qt Gui and the standard library only.

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

class QWidget;

namespace kivo::chartsmodule {

inline constexpr int kInterfaceVersion = 1;
inline constexpr const char kFileName[] = "kivo-charts.so";
inline constexpr const char kEntryPoint[] = "kivo_charts_module";

// A category axis: its labels sit on their values; no grid line nor axis line.
struct Axis {
    QString objectName;
    double min = 0;
    double max = 0;
    double start = 0;
    std::vector<std::pair<double, QString>> labels;
};

// One figure of a trend: an area in its own (pale) colour from the floor up
// to the values and the line of the values with its points over it, at
// x = 0, 1, 2...
struct TrendLine {
    QString name;
    QColor color;
    QColor areaColor;
    std::vector<double> values;
};

struct TrendChart {
    Axis bottom;
    Axis left;
    // Faint horizontal lines across the whole width, at these heights.
    std::vector<double> gridLines;
    QColor gridColor;
    double floor = 0;
    std::vector<TrendLine> lines;
};

struct DonutSlice {
    QString name;
    double amount = 0;
    QColor color;
};

struct Api {
    int interfaceVersion = kInterfaceVersion;
    // A chart view of the trend, drawn against both axes.
    QWidget *(*trendChart)(const TrendChart &chart) = nullptr;
    // A chart view of a ring of slices, without labels.
    QWidget *(*donutChart)(const std::vector<DonutSlice> &slices) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::chartsmodule
