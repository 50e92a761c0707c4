/*
 * Fits server text of unknown length into a label.
 */
#include "ui/ServerText.h"

#include <QLabel>

namespace kivo {

namespace {
constexpr int kTooltipMaxChars = 2000;
}

void setServerText(QLabel *label, const QString &text, int maxChars)
{
    if (!label)
        return;
    const QString shown = shortServerText(text, maxChars);
    label->setText(shown);
    // Equal lengths count as uncut; the empty string then clears an earlier tooltip.
    label->setToolTip(shown.size() == text.size() ? QString() : shortServerText(text, kTooltipMaxChars));
}

} // namespace kivo
