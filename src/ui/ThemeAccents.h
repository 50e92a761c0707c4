#pragma once

#include <QColor>

namespace kivo::theme {

// The accent colours of the home dashboard's cards: each figure and each
// work area keeps one colour, so a card is recognised at a glance.
inline const QColor accentTeal{0x00, 0x96, 0x88};
inline const QColor accentIndigo{0x3F, 0x51, 0xB5};
inline const QColor accentDeepOrange{0xFF, 0x57, 0x22};
inline const QColor accentOrange{0xFB, 0x8C, 0x00};
inline const QColor accentBlue{0x1E, 0x88, 0xE5};
inline const QColor accentPurple{0x8E, 0x24, 0xAA};
inline const QColor accentCyan{0x00, 0xAC, 0xC1};
inline const QColor accentGreen{0x43, 0xA0, 0x47};
inline const QColor accentAmber{0xFF, 0xA0, 0x00};
inline const QColor accentDarkRed{0xB7, 0x1C, 0x1C};
// The red of a count badge on a card.
inline const QColor badgeRed{0xE5, 0x39, 0x35};
// The two ends of the customer debts header's gradient, left to right.
inline const QColor debtsHeaderStart{0x8A, 0x4B, 0x08};
inline const QColor debtsHeaderEnd{0xD9, 0x77, 0x06};

} // namespace kivo::theme
