#pragma once

// The display pieces of the reports page and its previews.

#include "core/PerformanceReport.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QGridLayout;
class QVBoxLayout;

namespace kivo {



// A card with a bold title (and an optional trailing widget on its line)
// over its body.
QWidget *reportSection(const QString &name, const QString &title, QWidget *parent, QVBoxLayout **body,
                       QWidget *trailing = nullptr);
// Two widgets side by side, sharing the width, 9 px apart.
QWidget *reportPairRow(QWidget *left, QWidget *right, QWidget *parent);
// A label on the left and a value on the right.
QWidget *reportLine(const QString &label, const QString &value, bool bold, QWidget *parent);
// A figure card: the icon, the label, the money text and a subtitle, tinted.
QWidget *reportMetric(const QString &name, const QString &label, const QString &value, const QString &icon,
                      const QColor &color, const QString &subtitle, QWidget *parent);
// A tile of the inventory preview: the label over the value, in the colour.
QWidget *reportKpiTile(const QString &name, const QString &label, const QString &value, const QColor &color,
                       QWidget *parent);
// The change badge of a comparison percent (or the no-previous-data text).
QWidget *reportChangeBadge(const QString &name, const QJsonValue &percent, const QString &noDataText, QWidget *parent);

// Widgets laid out one or two per row by the width they are given
// (reportChoiceColumns), 9 px apart.
class ReportChoiceGrid : public QWidget {
    Q_OBJECT
public:
    explicit ReportChoiceGrid(QWidget *parent = nullptr);
    void addChoice(QWidget *choice);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int columns);

    QGridLayout *m_grid = nullptr;
    std::vector<QWidget *> m_choices;
    int m_columns = 0;
};

// The sales and expenses trend: the first 12 points as pairs of bars.
class ReportTrendChart : public QWidget {
    Q_OBJECT
public:
    ReportTrendChart(std::vector<TrendBar> bars, QWidget *parent = nullptr);
    const std::vector<TrendBar> &bars() const { return m_bars; }
    // The bars stand on y = kBase; the column labels end at kLabelBottom, the
    // least height that shows them whole.
    static constexpr int kBase = 140;
    static constexpr int kLabelBottom = kBase + 6 + 20;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<TrendBar> m_bars;
};

} // namespace kivo
