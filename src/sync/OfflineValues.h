#pragma once

#include <QJsonObject>
#include <QJsonValue>

namespace kivo {

// A money value of a record: a number, or a text holding a number; anything
// else (absent, null, an unreadable text) is 0.
double moneyValue(const QJsonValue &value);

// A copy of base with every field of overlay written over it.
QJsonObject overlaidRecord(QJsonObject base, const QJsonObject &overlay);

} // namespace kivo
