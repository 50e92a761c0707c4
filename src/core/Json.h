#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace kivo {

// Defensive readers: a missing or mistyped value becomes "", 0, false or empty.
QString jsonText(const QJsonObject &o, const QString &key);
double jsonNumber(const QJsonObject &o, const QString &key);
qint64 jsonInt(const QJsonObject &o, const QString &key);
bool jsonBool(const QJsonObject &o, const QString &key);
QJsonArray jsonList(const QJsonObject &o, const QString &key);
QJsonObject jsonMap(const QJsonObject &o, const QString &key);

// The text of a refused request: the answer's "detail" when it is a text that
// is not blank, else the fallback.
QString detailOrFallback(const QJsonValue &body, const QString &fallback);

// Value-level forms of the same readers.
QString valueText(const QJsonValue &v);
// Absent or null: the server left the field out.
inline bool isMissing(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }
double valueNumber(const QJsonValue &v);
// A number or a numeric text as a number; absent when neither.
std::optional<double> valueNumberStrict(const QJsonValue &v);

// The text form of a number as the application shows it: whole values without
// a fraction ("5"), others in their shortest form ("5.5"); never with an
// exponent (1e21 is "1000000000000000000000"); a value that is not finite is "0".
QString numberText(double value);

// numberText, always with a fraction for whole values ("5.0").
QString doubleText(double value);

// The value with exactly `decimals` decimals (0 to 17), rounded half away from
// zero as it is written: the shortest decimal text that reads back as the
// value is rounded digit by digit, so 1.005 gives "1.01", 2.675 gives "2.68"
// and 250000000000000.25 keeps its ".25". No grouping; "-" only when the
// result is not zero; a value that is not finite counts as 0.
QString roundedDecimalText(double value, int decimals);

// The same rounding of a number written as plain decimal text ("12", "-0.125",
// "90000000000000.99", blanks around it allowed), worked on the text alone so
// that no digit is lost to a double; none for any other text (exponents,
// grouping, words).
std::optional<QString> roundedDecimalText(const QString &text, int decimals);

// roundedDecimalText read back as a number (-0 gives 0); a value that is not
// finite is returned as it is.
double roundHalfAwayFromZero(double value, int decimals);

// ISO-8601 reading that accepts "Z", offsets, missing seconds and fractions;
// an invalid QDateTime when the text is not a time.
QDateTime parseIsoDateTime(const QString &text);
// UTC ISO-8601 with milliseconds: "2024-03-05T21:30:00.000Z".
QString toIsoUtc(const QDateTime &time);

// Compact JSON text of an object or array.
QString jsonToText(const QJsonObject &o);
QString jsonToText(const QJsonArray &a);
// The rows as a JSON array, in their order.
QJsonArray jsonArrayOf(const QList<QJsonObject> &rows);
// Parses an object; an empty object when the text is not a JSON object.
QJsonObject jsonObjectFromText(const QString &text, bool *ok = nullptr);
QJsonArray jsonArrayFromText(const QString &text, bool *ok = nullptr);

} // namespace kivo
