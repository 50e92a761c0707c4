#pragma once

#include <memory>

namespace kivo {

struct AppEnvironment;
class HttpTransport;

// The transport a new client of the application is built on: the
// environment's factory when it has one (tests), else libcurl. Clients of
// their own (such as the update check's) wrap it in makeResilientTransport().
std::shared_ptr<HttpTransport> newAppTransport(const AppEnvironment &env);

} // namespace kivo
