#pragma once

// The label and value line of the contract dialogs (the rent invoice, the
// tenancy status): the label takes the free width, the value stands at the
// end, semi-bold or bold, in its own colour when given.

#include <QColor>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kivo {

// Appends one line to the layout and gives its value label. The line is named
// "contractSummaryLine", its two labels "contractSummaryLabel" and
// "contractSummaryValue".
QLabel *addContractSummaryLine(QVBoxLayout *layout, const QString &label, const QString &value, bool bold,
                                const QColor &color = {});
// A thin divider between lines.
void addContractSummaryDivider(QVBoxLayout *layout);

} // namespace kivo
