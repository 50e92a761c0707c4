#pragma once

#include <QColor>

namespace kivo::theme {

// The counter board's pills: a table paid now or ready to pay, one left to
// pay later, and the payment method.
inline const QColor tabIntentSettled{0x0B, 0x6E, 0x4F};
inline const QColor tabIntentLater{0x6B, 0x4F, 0x00};
inline const QColor tabPaymentMethod{0x31, 0x5A, 0x9B};

} // namespace kivo::theme
