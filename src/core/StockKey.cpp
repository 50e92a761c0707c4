/*
 * Treats two literal spellings, "stock" and "rezor", as one key when comparing keys or searching
 * and editing key sets; other keys are matched exactly, case included.
 */
#include "core/StockKey.h"

namespace kivo {

bool isStockKey(const QString &key)
{
    return key == QLatin1String("stock") || key == QLatin1String("rezor");
}

bool sameStockKey(const QString &a, const QString &b)
{
    return a == b || (isStockKey(a) && isStockKey(b));
}

bool containsSameKey(const QSet<QString> &keys, const QString &key)
{
    if (keys.contains(key))
        return true;
    if (!isStockKey(key))
        return false;
    return keys.contains(QStringLiteral("stock")) || keys.contains(QStringLiteral("rezor"));
}

bool removeSameKey(QSet<QString> &keys, const QString &key)
{
    if (!isStockKey(key))
        return keys.remove(key);
    // Both removals run before the results are combined: written as one || expression, a hit on
    // the first would leave the second spelling in the set.
    const bool a = keys.remove(QStringLiteral("stock"));
    const bool b = keys.remove(QStringLiteral("rezor"));
    return a || b;
}

} // namespace kivo
