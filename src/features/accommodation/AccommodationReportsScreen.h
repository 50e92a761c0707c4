#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <QString>

class QScrollArea;

namespace kivo {

class PeriodChooser;

// The report's trend: for each point a pair of columns, income and expenses,
// over a value axis (0, half and the top, whole amounts); resting the pointer
// on a point tells its day and both amounts.
class AccommodationTrendChart : public QWidget {
public:
    struct Point {
        QString label;
        double income = 0;
        double expenses = 0;
    };
    AccommodationTrendChart(QList<Point> points, QString currency, QString incomeLabel, QString expensesLabel,
                            QWidget *parent = nullptr);

    // The top of the value axis: the largest amount rounded up to 1, 2, 2.5
    // or 5 times a power of ten (1 when there is nothing).
    static double axisTop(double largest);
    // The axis texts, bottom to top ("0", half, top).
    QStringList axisLabels() const;
    // The text told for the point under a place of the chart; empty off the points.
    QString valueTextAt(const QPoint &at) const;
    int pointCount() const { return int(m_points.size()); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF plotArea() const;
    int pointAt(const QPoint &at) const;

    QList<Point> m_points;
    QString m_currency;
    QString m_incomeLabel;
    QString m_expensesLabel;
    double m_top = 1;
};

// The performance report of a hotel or rental business for a chosen period:
// the server computes every figure (income, profit, expenses, outstanding,
// the comparison with the previous period, occupancy, the trend, the
// financial summary and, for rentals, when rent was paid against the months
// it covers); the page asks for one report and lays it out. Without a
// connection the copy the client kept of the same request serves.
class AccommodationReportsScreen : public ShellPage {
    Q_OBJECT
public:
    explicit AccommodationReportsScreen(AppState &state, bool hotelMode, QWidget *parent = nullptr);

    bool hotelMode() const { return m_hotelMode; }
    PeriodChooser *periodChooser() const { return m_period; }
    // The report shown now (empty before the first answer).
    const QJsonObject &report() const { return m_report; }

protected:
    QCoro::Task<void> load() override;

private:
    void showReport();

    bool m_hotelMode = false;
    PeriodChooser *m_period = nullptr;
    QScrollArea *m_scroll = nullptr;
    QJsonObject m_report;
    // The period whose report the scroll area shows (its request path).
    QString m_shownPeriod;
};

} // namespace kivo
