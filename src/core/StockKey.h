#pragma once

#include <QSet>
#include <QString>

namespace kivo {

// Goods on hand are keyed "stock" in some places and "rezor" in others; both
// spellings name the same thing. Wherever such a key is read (permissions,
// approval groups, module keys, badge keys, tip rows, menu-action keys, sync
// entity types) the two are compared as one.
bool isStockKey(const QString &key);
bool sameStockKey(const QString &a, const QString &b);

// Whether the set holds the key under either spelling of the stock key.
bool containsSameKey(const QSet<QString> &keys, const QString &key);
// Removes the key under every spelling; true when something was removed.
bool removeSameKey(QSet<QString> &keys, const QString &key);

} // namespace kivo
