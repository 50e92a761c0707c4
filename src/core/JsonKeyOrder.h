#pragma once

// QJsonObject sorts its keys, so the order in which a server wrote the
// members of an object is lost once the answer is decoded. Where that order is
// the meaning (the labelled values of an approval request's "display", shown
// in the order the server chose), it is read from the answer's text and kept
// next to the object as a list, which survives being kept and read again.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace kivo {

// The name of the list placed next to an object member `name`: "<name>_order".
QString keyOrderField(const QString &name);

// The value decoded from `text` with, beside every object member called
// `name` whose value is an object, a member "<name>_order" holding that
// object's keys in the order they are written in the text (a key written
// twice counts once, at its first place); an object that already holds
// "<name>_order" (a text written from a value that carried it) keeps it. A
// text that is not JSON, or holds no such member, gives the value unchanged.
QJsonValue withKeyOrder(const QByteArray &text, const QJsonValue &decoded, const QString &name);

// The keys of `object` in the order of the list `order` (its texts that are
// keys of the object), then the object's other keys in their sorted order.
QStringList orderedKeys(const QJsonObject &object, const QJsonValue &order);

} // namespace kivo
