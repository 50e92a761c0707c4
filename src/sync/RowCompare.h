#pragma once

#include <QJsonObject>
#include <QList>

namespace kivo {

// Whether two lists hold the same rows, in any order (rows sharing an id as
// a set): a refreshed list that only came back in another order is no change.
bool sameRowsInAnyOrder(const QList<QJsonObject> &a, const QList<QJsonObject> &b);

} // namespace kivo
