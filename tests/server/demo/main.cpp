// kivo-demo-server: a stand-in API server for trying Kivo Revaz on one's own
// machine. It listens on 127.0.0.1 only, starts with a seeded shop and keeps
// everything in memory until it is stopped (Ctrl+C, SIGTERM).
//
//     kivo-demo-server [--port N]      (default: $KIVO_DEMO_PORT, else 8765)

#include "server/DemoApiServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace {

// Settles the port, blocks the stop signals, starts the server and then sleeps until one of those
// signals arrives. The order matters: signals are blocked before the server is built, and the
// request log is set before the greeting is printed. Exit codes are 2 for bad arguments or port, 1
// when the port cannot be opened and 0 after a stop by signal.
constexpr int kDefaultPort = 8765;

// Returns -1 for anything but a whole number from 1 to 65535. Text after the digits fails ("80a"
// stops at the a), and a number too large for long comes back from strtol as its limit, which the
// range check refuses.
int parsePort(const char *text)
{
    if (!text || !*text)
        return -1;
    char *end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535)
        return -1;
    return static_cast<int>(port);
}

} // namespace

int main(int argc, char **argv)
{
    int port = kDefaultPort;
    if (const char *fromEnv = std::getenv("KIVO_DEMO_PORT"); fromEnv && *fromEnv)
        port = parsePort(fromEnv);
    // An argument replaces the environment's port, even an invalid one, since the check comes
    // after the loop. A --port without a value gets the usage text.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = parsePort(argv[++i]);
        } else {
            std::cerr << "usage: kivo-demo-server [--port N]\n";
            return 2;
        }
    }
    if (port < 0) {
        std::cerr << "kivo-demo-server: the port must be a number from 1 to 65535\n";
        return 2;
    }

    // The server's threads inherit this mask, so the signals reach sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kivo::test::DemoApiServer server("127.0.0.1", port);
    if (!server.isListening()) {
        std::cerr << "kivo-demo-server: cannot listen on 127.0.0.1:" << port
                  << " (is another server using it? choose another port with KIVO_DEMO_PORT)\n";
        return 1;
    }
    // Keeps lines from different threads whole. The log callback refers to it, so stop() must come
    // before the return, where it is destroyed ahead of the server.
    std::mutex out;
    server.setRequestLog([&out](const std::string &line) {
        std::lock_guard lock(out);
        std::cout << line << std::endl;
    });
    {
        std::lock_guard lock(out);
        std::cout << "Kivo Revaz demo server on " << server.url().toStdString() << "\n"
                  << "  owner: " << kivo::test::kDemoOwnerLogin.identifier << " / " << kivo::test::kDemoOwnerLogin.password << "\n"
                  << "  staff: " << kivo::test::kDemoStaffLogin.identifier << " / " << kivo::test::kDemoStaffLogin.password << "\n"
                  << "  counter: " << kivo::test::kDemoCounterLogin.identifier << " / " << kivo::test::kDemoCounterLogin.password << "\n"
                  << "  co-owner: " << kivo::test::kDemoCoOwnerLogin.identifier << " / " << kivo::test::kDemoCoOwnerLogin.password << "\n"
                  << "  manager: " << kivo::test::kDemoManagerLogin.identifier << " / " << kivo::test::kDemoManagerLogin.password
                  << std::endl;
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    {
        std::lock_guard lock(out);
        std::cout << "Kivo Revaz demo server stopped" << std::endl;
    }
    return 0;
}
