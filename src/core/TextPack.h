#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kivo {

// A table of texts (key -> text) packed at build time for a quick start: the
// keys and texts as UTF-16 in the machine's byte order, each ended by a zero,
// so that reading the table makes no copy of them. Layout: "KTX1", the count
// (32 bits), then per entry the key's and the text's length in code units (32
// bits each), the key, a zero, the text, a zero, and padding to 4 bytes.

// Packs the string members of a JSON object (other members are left out).
QByteArray packTextTable(const QJsonObject &texts);

// Reads a packed table. The texts point into `packed` where it is aligned for
// UTF-16 (which the caller then keeps alive for as long as the table is used:
// a resource compiled into the program lives as long as it); otherwise they
// are copied. Nothing for data that is not a whole table.
std::optional<QHash<QString, QString>> unpackTextTable(const QByteArray &packed);

} // namespace kivo
