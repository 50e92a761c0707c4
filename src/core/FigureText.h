#pragma once

// Figures as the pages show them when the server may send a value that is no
// number ("NaN", "Infinity"): such a value is shown as missing.

#include <QJsonValue>
#include <QString>

namespace kivo {

// Whether a value stands for no number: a text "NaN", "Infinity",
// "-Infinity", "inf" (any case, blanks around) or a number that is not finite.
bool isNotANumber(const QJsonValue &v);

// The text of a count or figure as shown: valueText, or `missing` when the
// value is absent, null or stands for no number (a "NaN" sent by a server is
// never shown as such).
QString figureTextOr(const QJsonValue &v, const QString &missing);

// The most a figure or a count of a business can be: a value beyond it (a
// 309-digit "1e308") is no business's and is shown as missing.
inline constexpr double kMostBusinessFigure = 1e15;

// The text of a count or figure on a card: figureText, or "—" when the value
// stands for no number ("Infinity", "NaN") or is beyond kMostBusinessFigure.
QString cardFigureText(const QJsonValue &v);

} // namespace kivo
