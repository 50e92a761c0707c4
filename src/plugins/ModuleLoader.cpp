#include "plugins/ModuleLoader.h"

#include "core/Logging.h"

#include <QFile>
#include <QHash>

#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace kivo {

namespace {

struct OpenedModule {
    void *entry = nullptr;
    QString failure; // why there is no entry point
};

// Opens the module from the first folder of the program's own search path
// (its run path, "$ORIGIN" worked out) that holds it, else by bare name. The
// folders are asked of the program rather than left to dlopen: under the
// sanitizers dlopen is called from their runtime, and the loader would then
// search that library's run path instead of the program's.
void *openModule(const QByteArray &file, int flags)
{
    if (void *program = dlopen(nullptr, RTLD_LAZY)) {
        Dl_serinfo size{};
        if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
            std::vector<char> buffer(size.dls_size);
            auto *info = reinterpret_cast<Dl_serinfo *>(buffer.data());
            info->dls_size = size.dls_size;
            info->dls_cnt = size.dls_cnt;
            if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
                for (unsigned i = 0; i < info->dls_cnt; ++i) {
                    const QByteArray path = QByteArray(info->dls_serpath[i].dls_name) + '/' + file;
                    if (QFile::exists(QString::fromLocal8Bit(path)))
                        return dlopen(path.constData(), flags);
                }
            }
        }
    }
    return dlopen(file.constData(), flags);
}

// RTLD_DEEPBIND has the libraries a module brings look their symbols up among
// themselves first, before the libraries the program started with: the HTTP
// module's two dozen libraries (TLS, Kerberos, LDAP...) otherwise search
// the program's fifty for each of their thousands of symbols, which was half
// of the cost of opening it. The libraries both share are the same loaded
// copies, so nothing binds differently. Not under the sanitizers, whose
// runtimes refuse it, nor when libraries are preloaded (LD_PRELOAD), which
// the module's libraries would then bypass.
int lookupFlags()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 0;
#else
    static const bool preloaded = !qEnvironmentVariableIsEmpty("LD_PRELOAD");
    return preloaded ? 0 : RTLD_DEEPBIND;
#endif
}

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
        void *handle = openModule(fileName.toLocal8Bit(), RTLD_LAZY | RTLD_LOCAL | lookupFlags());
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
