#pragma once

// Figures as the pages show them when the server may send a value that is no
// number ("NaN", "Infinity"): such a value is shown as missing.

#include <QJsonValue>
#include <QString>

namespace kivo {

// Whether a value stands for no number: a text "NaN", "Infinity",
// "-Infinity", "inf" (any case, blanks around) or a number that is not finite.
bool isNotANumber(const QJsonValue &v);

// The most a figure or a count of a business can be: a value beyond it (a
// 309-digit "1e308") is no business's and is shown as missing.
inline constexpr double kMostBusinessFigure = 1e15;

// The one rule for figures shown from a server answer: a number is one a
// business could have when it is finite and smaller in size than
// kMostBusinessFigure. Money and counts that fail it are shown as missing
// (missingFigureText); the value itself is kept as it came.
bool isBusinessFigure(double value);

// Whether a value holds a figure no business could have: a text that stands
// for no number ("NaN", "Infinity"), or a number or numeric text that is not
// a business figure. Absent, null and non-numeric values are not such
// figures (they read as nothing, as before).
bool isImpossibleFigure(const QJsonValue &v);

// The text shown in place of a figure no business could have: "—".
QString missingFigureText();

// The text of a count or figure as shown: valueText, `missing` when the value
// is absent or null, and "—" (missingFigureText) when it stands for no number
// or is no business's figure (a "NaN" or a "1e308" sent by a server is never
// shown as such, nor as the figure a missing value stands for).
QString figureTextOr(const QJsonValue &v, const QString &missing);

// The text of a count or figure on a card: figureText, or "—" when the value
// stands for no number ("Infinity", "NaN") or is beyond kMostBusinessFigure.
QString cardFigureText(const QJsonValue &v);

} // namespace kivo
