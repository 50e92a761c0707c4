#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <stdexcept>

namespace kivo {

// A record value of the wrong shape where the offline kit needs a list of
// records (for example a "lines" value that is a text).
class RecordTypeError : public std::runtime_error {
public:
    explicit RecordTypeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A list of records: null or absent gives an empty list; an array gives a
// copy of each element, every element being an object. Anything else throws
// RecordTypeError naming `what`.
QList<QJsonObject> recordRows(const QJsonValue &value, const QString &what);

// A money value of a record: a number, or a text holding a number; anything
// else (absent, null, an unreadable text) is 0.
double moneyValue(const QJsonValue &value);

// A record's "id" as text (a number id in its text form; absent as "").
QString recordId(const QJsonObject &record);

// A copy of base with every field of overlay written over it.
QJsonObject overlaidRecord(QJsonObject base, const QJsonObject &overlay);

} // namespace kivo
