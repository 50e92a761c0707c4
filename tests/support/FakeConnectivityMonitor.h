#pragma once

#include "sync/ConnectivityMonitor.h"

#include <stdexcept>

namespace kivo::test {

// A connectivity monitor driven by the test: report() changes the state and
// signals it; currentState() answers the state (or fails when told to).
class FakeConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    ConnectivityState state{ConnectionKind::wifi};
    // When set, currentState() fails instead of answering.
    bool failQueries = false;
    int queries = 0;

    QCoro::Task<ConnectivityState> currentState() override;

    void report(const ConnectivityState &next)
    {
        state = next;
        Q_EMIT changed(next);
    }
};

} // namespace kivo::test
