#pragma once

#include <QString>

namespace kivo {

// Opens one of the application's modules (kivo-http.so, kivo-keychain.so) and
// gives the address of its entry point, or nullptr with the reason in *why.
//
// A module is opened by its bare file name: the dynamic loader looks for it
// in the run path of the program that asks, which names the folder of the
// modules ("$ORIGIN" for the application, whose modules lie beside it;
// "$ORIGIN/../src" for the test programs and benchmarks of the build folder,
// see tests/CMakeLists.txt and bench/CMakeLists.txt). The loader honours the
// run path of the object that calls dlopen, so the call is made here, in code
// linked into the program, and not through QLibrary (libQt6Core would be the
// caller, and its run path does not name our folders).
//
// Each file is opened once per process (thread-safe, from any thread) and
// never closed; a module has one entry point, looked up when it is opened. A
// module that cannot be opened is logged once and not tried again.
void *moduleEntryPoint(const QString &fileName, const char *entryPoint, QString *why);

} // namespace kivo
