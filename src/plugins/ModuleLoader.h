#pragma once

#include <QString>

namespace kivo {

// Opens one of the application's modules (kivo-http.so, kivo-keychain.so) and
// gives the address of its entry point, or nullptr with the reason in *why.
//
// A module is looked for in the program's own search path: its run path
// names the folder of the modules ("$ORIGIN" for the application, whose
// modules lie beside it; "$ORIGIN/../src" for the test programs and
// benchmarks of the build folder, see tests/CMakeLists.txt and
// bench/CMakeLists.txt). The folders are asked of the program (dlinfo) and
// not left to dlopen, which searches the run path of its caller: that would
// be libQt6Core through QLibrary, or the sanitizers' runtime, whose dlopen
// stands in for the system's.
//
// Each file is opened once per process (thread-safe, from any thread) and
// never closed; a module has one entry point, looked up when it is opened. A
// module that cannot be opened is logged once and not tried again.
void *moduleEntryPoint(const QString &fileName, const char *entryPoint, QString *why);

// The Api of a module whose entry point gives a `const Api *` and whose Api
// starts with `int interfaceVersion`: nullptr, with the reason in *why, when
// the module cannot be opened or was built for another version.
template<typename Api>
const Api *moduleApi(const char *fileName, const char *entryPoint, int interfaceVersion, QString *why)
{
    using EntryPoint = const Api *(*)();
    const auto entry = reinterpret_cast<EntryPoint>(moduleEntryPoint(QString::fromLatin1(fileName), entryPoint, why));
    const Api *api = entry ? entry() : nullptr;
    if (entry && (!api || api->interfaceVersion != interfaceVersion)) {
        if (why)
            *why = QStringLiteral("the module %1 was built for another version of the program").arg(QString::fromLatin1(fileName));
        return nullptr;
    }
    return api;
}

} // namespace kivo
