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
        // stand in for a symbol of the program. The module is opened on a
        // worker thread or after the first paint, so the symbol look-ups of
        // its libraries are not on the path to a page.
        void *handle = dlopen(fileName.toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL);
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
