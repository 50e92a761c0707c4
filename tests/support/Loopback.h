#pragma once

#include <QString>
#include <functional>

namespace kivo::test {

// Processes events until `done` holds; false when `ms` pass first. Loopback
// tests wait on real sockets, so the limit is generous for a loaded machine:
// every wait ends as soon as its condition holds.
bool waitUntil(const std::function<bool()> &done, int ms = 60000);

// The address of a server on the loopback interface, with the environment's
// proxies told to leave loopback traffic alone.
QString loopbackUrl(const QString &serverUrl);

} // namespace kivo::test
