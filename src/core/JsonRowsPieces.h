#pragma once

// Reading a long JSON list in pieces on several threads, as
// JsonRows::fromJsonList does above a size; open here so that short lists
// can be cut at chosen places.

#include "core/JsonRows.h"

#include <optional>

namespace kivo {

struct JsonListPieces {
    // What JsonRows::fromJsonList gives of the bytes.
    std::optional<JsonRows> rows;
    // How many pieces other threads read were taken (a piece whose start
    // the reading before it did not come to exactly is read again).
    int taken = 0;
};

// JsonRows::fromJsonList with the bytes cut at `cuts` (ascending offsets):
// the piece after each cut is read on a thread of its own.
JsonListPieces readJsonListInPieces(const QByteArray &json, const QList<QLatin1StringView> &keys, const QList<qsizetype> &cuts);

} // namespace kivo
