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

} // namespace kivo
