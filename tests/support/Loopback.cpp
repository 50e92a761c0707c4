/*
 * Polls conditions between turns of the event loop, and exempts loopback addresses from the
 * environment's proxies.
 */
#include "support/Loopback.h"

#include <QElapsedTimer>
#include <QTest>

namespace kivo::test {

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so it runs at least once even when ms is 0.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QString loopbackUrl(const QString &serverUrl)
{
    qputenv("no_proxy", "127.0.0.0/8,::1,localhost");
    qputenv("NO_PROXY", "127.0.0.0/8,::1,localhost");
    return serverUrl;
}

} // namespace kivo::test
