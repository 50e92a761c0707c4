#pragma once

#include "core/FinancialOverview.h"

#include <QColor>
#include <QJsonValue>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace kivo {

class IconLabel;

// One figure compared with the previous period. Values come as they were in
// the JSON: a number or a numeric text. A null or undefined previous or
// change counts as absent.
struct ReportComparisonMetric {
    QString label;
    QJsonValue current;
    QJsonValue previous;
    QJsonValue change;
    // Money values show the currency code and two decimals; counts up to two.
    bool money = true;
    // Money out reads the other way: its rise is drawn red.
    FigureSense sense = FigureSense::MoreIsBetter;
    // Money written as whole amounts, as the rest of the page writes it.
    bool wholeMoney = false;
};

// The change in percent with an arrow: upward from 0, downward below 0; green
// when the change is good for the figure (changeTone), red when bad, grey
// when it reads 0.0%.
class ComparisonChange : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonChange(const QJsonValue &change, QWidget *parent = nullptr,
                              FigureSense sense = FigureSense::MoreIsBetter);

    bool isRise() const { return m_rise; }
    QColor color() const { return m_color; }
    QString text() const;
    IconLabel *arrow() const { return m_arrow; }

private:
    bool m_rise = true;
    QColor m_color;
    IconLabel *m_arrow = nullptr;
    QLabel *m_text = nullptr;
};

// The card under a report's headline figures that compares the selected
// period with the previous one of the same length, in the given language (a
// card is often made before it has a place on a screen, so it cannot learn
// the language from its parents).
class ReportComparisonCard : public QWidget {
    Q_OBJECT
public:
    ReportComparisonCard(const QString &periodKey, const QString &currencyCode,
                         std::vector<ReportComparisonMetric> metrics, const QString &language,
                         QWidget *parent = nullptr);

    QString headingText() const;
    // The text key of the heading for a period: "compared_with_previous_day",
    // ... "compared_with_previous_equal_range" for any other period.
    static QString headingKey(const QString &periodKey);
    // The number a value stands for (grouping commas are not removed); 0 when
    // absent or unreadable.
    static double readValue(const QJsonValue &value);
    // "TZS 1,234.50" for money, "12" / "2.5" for counts.
    static QString formatValue(const QJsonValue &value, bool money, const QString &currencyCode);

    // Per metric row, in order: "comparisonRow" widgets holding
    // "comparisonLabel", "comparisonCurrent", "comparisonPrevious" (when
    // previous is present) and a ComparisonChange (when change is present).
    const std::vector<QWidget *> &rows() const { return m_rows; }
    const std::vector<QWidget *> &dividers() const { return m_dividers; }

private:
    QLabel *m_heading = nullptr;
    std::vector<QWidget *> m_rows;
    std::vector<QWidget *> m_dividers;
};

} // namespace kivo
