#pragma once

// The display pieces of the reports page and its previews.

#include "core/PerformanceReport.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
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
// ---- Report sections described as data

// One line of a lines section: a label and its figure (bold or plain), or a
// divider between lines.
struct ReportLineData {
    QString label;
    QString value;
    bool bold = false;
    bool divider = false;
};

// A card section of label and figure lines, with an optional note under
// them (a caption, named noteName).
struct ReportLinesSection {
    QString name;
    QString title;
    QList<ReportLineData> lines;
    QString note;
    QString noteName;
};

// A card section of server rows: one line table of any length (label,
// figure), or, when there are none, its note (a caption named name + "Empty").
struct ReportRowsSection {
    QString name;
    QString title;
    QList<QStringList> rows;
    QString emptyNote;
};

// Builds a section into the layout, its widgets parented to parent; returns
// the section's body, for what a builder adds below the lines.
QVBoxLayout *addReportSection(QVBoxLayout *layout, const ReportLinesSection &section, QWidget *parent);
QVBoxLayout *addReportSection(QVBoxLayout *layout, const ReportRowsSection &section, QWidget *parent);
// A wrapping caption line of a section.
QWidget *reportNote(const QString &name, const QString &text, QWidget *parent);
// A thin rule between lines.
QWidget *reportDivider(QWidget *parent);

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
