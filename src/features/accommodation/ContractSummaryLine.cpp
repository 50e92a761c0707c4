/*
 * Builds the rows of a contract summary in a layout that the caller provides; both functions
 * append at its end, so the order of the calls is the order on screen.
 */
#include "features/accommodation/ContractSummaryLine.h"

#include "ui/AppComponents.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

QLabel *addContractSummaryLine(QVBoxLayout *layout, const QString &label, const QString &value, bool bold,
                                const QColor &color)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("contractSummaryLine"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(12);
    QLabel *name = roleLabel(label, TextRole::Body, line);
    name->setObjectName(QStringLiteral("contractSummaryLabel"));
    name->setWordWrap(true);
    // The stretch factor is on the label alone, so the value keeps its own width and a long label
    // wraps.
    row->addWidget(name, 1);
    QLabel *shown = roleLabel(value, TextRole::Body, line, color);
    shown->setObjectName(QStringLiteral("contractSummaryValue"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // font() gives a copy, so the new weight takes effect only through setFont.
    QFont font = shown->font();
    font.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    shown->setFont(font);
    row->addWidget(shown);
    layout->addWidget(line);
    return shown;
}

void addContractSummaryDivider(QVBoxLayout *layout)
{
    QWidget *rule = makeDivider(nullptr, theme::divider);
    rule->setObjectName(QStringLiteral("contractSummaryDivider"));
    layout->addWidget(rule);
}

} // namespace kivo
