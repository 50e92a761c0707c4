/*
 * Counts each query first, then answers from `state` or throws, so failed queries count too.
 */
#include "support/FakeConnectivityMonitor.h"

namespace kivo::test {

QCoro::Task<ConnectivityState> FakeConnectivityMonitor::currentState()
{
    ++queries;
    if (failQueries)
        throw std::runtime_error("connectivity unknown");
    co_return state;
}

} // namespace kivo::test
