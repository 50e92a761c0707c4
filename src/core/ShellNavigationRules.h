#pragma once

#include <QString>

namespace kivo {

// Width of one bottom-bar item, its spacing included.
inline constexpr int kNavItemWidth = 96;
// How far a chevron moves the bar.
inline constexpr int kNavChevronStep = 220;

// The badge text of a count: nothing for 0 or less, "99+" above 99.
QString navBadgeText(int count);

// Where the bar scrolls so that item `index` is fully visible: the current
// offset when it already is, else the offset that brings its far edge in,
// clamped to [0, maxOffset].
int navScrollTargetToShow(int index, int offset, int visibleWidth, int maxOffset);

// Where a chevron moves the bar (direction -1 or +1), clamped to [0, maxOffset].
int navScrollTargetForMove(int offset, int direction, int maxOffset);

} // namespace kivo
