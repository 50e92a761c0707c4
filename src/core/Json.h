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
double valueNumber(const QJsonValue &v);
// A number or a numeric text as a number; absent when neither.
std::optional<double> valueNumberStrict(const QJsonValue &v);

// The text form of a number as the application shows it: whole values without
// a fraction ("5"), others in their shortest form ("5.5").
QString numberText(double value);

// Shortest round-trip text of a double, always with a fraction for whole values ("5.0").
QString doubleText(double value);

// Rounds half away from zero to the given number of decimals.
double roundHalfAwayFromZero(double value, int decimals);

// ISO-8601 reading that accepts "Z", offsets, missing seconds and fractions;
// an invalid QDateTime when the text is not a time.
QDateTime parseIsoDateTime(const QString &text);
// UTC ISO-8601 with milliseconds: "2024-03-05T21:30:00.000Z".
QString toIsoUtc(const QDateTime &time);

// Compact JSON text of an object or array.
QString jsonToText(const QJsonObject &o);
QString jsonToText(const QJsonArray &a);
// Parses an object; an empty object when the text is not a JSON object.
QJsonObject jsonObjectFromText(const QString &text, bool *ok = nullptr);
QJsonArray jsonArrayFromText(const QString &text, bool *ok = nullptr);

} // namespace kivo
