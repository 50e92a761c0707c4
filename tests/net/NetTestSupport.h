/*
 * Small helpers shared by the network tests: one drives a request to its end and turns a thrown
 * ApiError into a value, one signs a test app in, and one lists the transport of each recorded
 * request.
 */
#pragma once

#include "core/AppState.h"
#include "net/ApiError.h"
#include "net/HttpClient.h"
#include "support/TestApp.h"

#include <optional>

namespace kivo::test {

// Runs a request to completion and gives its failure (absent when it succeeded).
inline std::optional<ApiError> failureOf(QCoro::Task<ApiResponse> &&task)
{
    try {
        // Only ApiError is caught; an exception of another type passes through and fails the test.
        await(std::move(task));
    } catch (const ApiError &error) {
        return error;
    }
    return std::nullopt;
}

inline void signIn(TestApp &app, const QString &token, const QString &businessId, const QString &userId)
{
    const Session session{token, businessId, userId};
    await(app.state->sessionProvider.set(session));
}

inline QStringList transportsOf(const std::vector<TransportRequest> &requests)
{
    QStringList out;
    for (const auto &r : requests)
        out << r.transport;
    return out;
}

} // namespace kivo::test
