/*
 * Turns counts into badge text and works out scroll offsets for the bar from plain numbers.
 */
#include "core/ShellNavigationRules.h"

#include <algorithm>

namespace kivo {

QString navBadgeText(int count)
{
    if (count <= 0)
        return {};
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

int navScrollTargetToShow(int index, int offset, int visibleWidth, int maxOffset)
{
    const int left = index * kNavItemWidth;
    int target;
    if (left >= offset && left + kNavItemWidth <= offset + visibleWidth)
        return offset;
    // Past the far edge: item 5 at offset 0 in a width of 400 spans 480 to 576, so the target is
    // 176.
    if (left >= offset)
        target = left + kNavItemWidth - visibleWidth;
    else
        target = left;
    return std::clamp(target, 0, std::max(0, maxOffset));
}

int navScrollTargetForMove(int offset, int direction, int maxOffset)
{
    return std::clamp(offset + direction * kNavChevronStep, 0, std::max(0, maxOffset));
}

} // namespace kivo
