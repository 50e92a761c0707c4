/*
 * Keeps one process-wide, mutex-guarded list of callbacks that empty caches, and runs them in
 * order of registration.
 */
#include "core/ProcessCaches.h"

#include <QList>
#include <QMutex>

namespace kivo {

namespace {

QMutex cachesLock;

QList<std::function<void()>> &registeredCaches()
{
    static QList<std::function<void()>> caches;
    return caches;
}

} // namespace

void registerProcessCache(std::function<void()> clear)
{
    const QMutexLocker locker(&cachesLock);
    registeredCaches().append(std::move(clear));
}

void clearProcessCaches()
{
    QList<std::function<void()>> caches;
    {
        const QMutexLocker locker(&cachesLock);
        // The callbacks run from this copy, outside the lock, so one that registers a cache cannot
        // deadlock on the non-recursive mutex.
        caches = registeredCaches();
    }
    for (const std::function<void()> &clear : caches)
        clear();
}

} // namespace kivo
