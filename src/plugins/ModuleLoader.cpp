#include "plugins/ModuleLoader.h"

#include "core/Logging.h"

#include <QHash>

#include <dlfcn.h>
#include <mutex>

namespace kivo {

namespace {

struct OpenedModule {
    void *entry = nullptr;
    QString failure; // why there is no entry point
};

} // namespace

void *moduleEntryPoint(const QString &fileName, const char *entryPoint, QString *why)
{
    static std::mutex mutex;
    static QHash<QString, OpenedModule> opened;

    std::lock_guard lock(mutex);
    auto it = opened.find(fileName);
    if (it == opened.end()) {
        OpenedModule module;
        // RTLD_LOCAL: the libraries a module brings stay its own and never
        // stand in for a symbol of the program. RTLD_DEEPBIND: their
        // symbols are looked up among the module's own dependencies (libc,
        // Qt Core and the module's libraries) before the program's: else
        // each of libcurl's TLS and Kerberos libraries' thousands of symbols
        // is first sought through the sixty-odd libraries of the program,
        // which made opening the HTTP module cost 39 instead of 16 million
        // instructions. The program defines none of those symbols itself
        // (no replaced allocator, no copied data), so every symbol binds to
        // the same definition either way. (An allocator preloaded with
        // LD_PRELOAD would not be seen by the modules' libraries.) The
        // sanitizers' runtime refuses RTLD_DEEPBIND: their builds do without.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        constexpr int deepBind = 0;
#else
        constexpr int deepBind = RTLD_DEEPBIND;
#endif
        void *handle = dlopen(fileName.toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL | deepBind);
        if (!handle) {
            const char *error = dlerror();
            module.failure = QStringLiteral("the module %1 could not be opened (%2)")
                                 .arg(fileName, error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown reason"));
        } else if (!(module.entry = dlsym(handle, entryPoint))) {
            module.failure = QStringLiteral("the module %1 has no entry point %2").arg(fileName, QString::fromLatin1(entryPoint));
        }
        if (!module.entry)
            qCWarning(lcCore).noquote() << module.failure;
        it = opened.insert(fileName, module);
    }
    if (!it->entry && why)
        *why = it->failure;
    return it->entry;
}

} // namespace kivo
