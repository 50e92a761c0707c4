#pragma once

// Qt values as readable text in a failed expectation: GoogleTest finds these
// by argument-dependent lookup (the Qt types live in the global namespace).
// Every test program's sources include this header first (the tests' shared
// precompiled header), so each value prints the same way in every program.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <iosfwd>

// A text in double quotes, as UTF-8; a quote, a backslash, a control
// character and the invisible direction marks are written as escapes, so
// two texts that differ only there print differently.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(QChar c, std::ostream *os);
// Bytes that are UTF-8 print as a text; other bytes as \xHH escapes.
void PrintTo(const QByteArray &bytes, std::ostream *os);
void PrintTo(const QList<QString> &texts, std::ostream *os);
// JSON as compact JSON text (a plain string value in quotes).
void PrintTo(const QJsonValue &value, std::ostream *os);
void PrintTo(const QJsonValueRef &value, std::ostream *os);
void PrintTo(const QJsonObject &object, std::ostream *os);
void PrintTo(const QJsonArray &array, std::ostream *os);
// ISO 8601; an invalid value prints as "(invalid)".
void PrintTo(const QDate &date, std::ostream *os);
void PrintTo(const QDateTime &moment, std::ostream *os);
