#pragma once

#include "core/FinancialOverview.h"

#include <QFrame>
#include <QString>

class QBoxLayout;

namespace kivo {

// The financial overview card of the report screens: four headline figures
// with their change against the previous period, the revenue / expenses /
// profit trend and the income and expense donuts. It only draws what it is
// given; every money figure is written in the given currency.
class FinancialOverviewPanel : public QFrame {
public:
    // Below this width the two donuts stack instead of sitting side by side.
    static constexpr int kSideBySideWidth = 560;

    // The money figures are written by `money` when given (a page whose
    // other figures keep their cents writes the panel's the same way), else
    // as formatMoney writes them.
    FinancialOverviewPanel(FinancialOverviewData data, QString currencyCode, QString language = QStringLiteral("en"),
                           QWidget *parent = nullptr, FinancialMoneyText money = {});

    const FinancialOverviewData &data() const { return m_data; }
    const QString &currencyCode() const { return m_currencyCode; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeadlineCard(const FinancialHeadline &headline);
    QWidget *buildBadge(const FinancialChangeBadge &badge);
    QWidget *buildTrendLegend();
    QWidget *buildTrendChart();
    QWidget *buildDonutCard(const QString &objectName, const QString &titleKey,
                            const std::vector<FinancialSlice> &slices);
    void placeDonuts();

    FinancialOverviewData m_data;
    QString m_currencyCode;
    QString m_language;
    FinancialMoneyText m_money;
    QBoxLayout *m_donutRow = nullptr;
};

} // namespace kivo
