/*
 * Keeps secrets in the keychain module, and moves to a store in memory for the rest of the run
 * once the module or its service proves unusable. read(), write() and remove() take the same path:
 * get the module's interface, turn its callback into a future with keychainJob(), await it and act
 * on the status. A noService status repeats the operation on the memory store, while other
 * failures become StorageError and leave the keychain in use. The move is one-way, as nothing
 * resets m_unavailable.
 */
#include "core/SecureStore.h"

#include "core/Logging.h"
#include "core/Preferences.h"

#include "plugins/ModuleLoader.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>

namespace kivo {

namespace {

// Starts one keychain job of the module; the future ends with its result.
QFuture<keychainmodule::Result> keychainJob(const std::function<void(keychainmodule::Done)> &start)
{
    // Shared because std::function needs a copyable callback and QPromise can only be moved; the
    // callback's copy also keeps the promise alive after this function returns.
    auto promise = std::make_shared<QPromise<keychainmodule::Result>>();
    promise->start();
    QFuture<keychainmodule::Result> future = promise->future();
    start([promise](keychainmodule::Result result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, QString moduleFile)
    : m_service(std::move(service)), m_moduleFile(std::move(moduleFile))
{
}

void KeychainSecureStore::markUnavailable(const QString &reason)
{
    // The first reason stays, so the message in writeInMemory() names what made the store
    // unavailable and not a later failure.
    if (!m_unavailable)
        m_reason = reason;
    m_unavailable = true;
}

const keychainmodule::Api *KeychainSecureStore::module()
{
    QString why;
    const auto entry = reinterpret_cast<keychainmodule::EntryPoint>(moduleEntryPoint(m_moduleFile, keychainmodule::kEntryPoint, &why));
    const keychainmodule::Api *api = entry ? entry() : nullptr;
    // The version is compared before any operation of the interface is called, since a module with
    // another version may lay it out differently. A null interface is refused in the same way.
    if (entry && (!api || api->interfaceVersion != keychainmodule::kInterfaceVersion)) {
        why = QStringLiteral("the module %1 was built for another version of the program").arg(m_moduleFile);
        api = nullptr;
    }
    if (!api)
        markUnavailable(why);
    return api;
}

QCoro::Task<void> KeychainSecureStore::writeInMemory(QString key, QString value)
{
    // Said once, when there is first something that cannot be kept.
    if (!m_toldInMemory) {
        m_toldInMemory = true;
        // write() comes here only after markUnavailable() has run, so m_reason already belongs to
        // the failure.
        qCInfo(lcCore).noquote() << "No usable keychain on this device (" + m_reason
                + "); sign-in is kept only until the application closes.";
    }
    co_await m_memory.write(key, value);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    // Once the store is unavailable the module is not asked again, and reads see only what this
    // run has written to memory.
    const keychainmodule::Api *api = m_unavailable ? nullptr : module();
    if (!api)
        co_return co_await m_memory.read(key);
    // Awaited as named futures: GCC 12 destroys a temporary of a co_await expression twice.
    QFuture<keychainmodule::Result> job =
        keychainJob([api, this, &key](keychainmodule::Done done) { api->read(m_service, key, std::move(done)); });
    const keychainmodule::Result result = co_await job;
    // A missing entry is a normal answer, not an error; an entry with empty text still comes back
    // as a string.
    if (result.status == keychainmodule::Status::notFound)
        co_return std::nullopt;
    if (result.status == keychainmodule::Status::noService) {
        // Nothing can have been stored by an earlier run.
        markUnavailable(result.message);
        co_return co_await m_memory.read(key);
    }
    if (result.status != keychainmodule::Status::ok)
        throw StorageError("keychain read failed: " + result.message.toStdString());
    co_return result.text;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    const keychainmodule::Api *api = m_unavailable ? nullptr : module();
    if (!api) {
        co_await writeInMemory(key, value);
        co_return;
    }
    // The callback refers to key and value in this coroutine's own frame, which stays alive while
    // the job is awaited.
    QFuture<keychainmodule::Result> job =
        keychainJob([api, this, &key, &value](keychainmodule::Done done) { api->write(m_service, key, value, std::move(done)); });
    const keychainmodule::Result result = co_await job;
    // The service may turn out to be missing only now, so the value in hand goes to memory instead
    // of being lost.
    if (result.status == keychainmodule::Status::noService) {
        markUnavailable(result.message);
        co_await writeInMemory(key, value);
        co_return;
    }
    if (result.status != keychainmodule::Status::ok)
        throw StorageError("keychain write failed: " + result.message.toStdString());
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    const keychainmodule::Api *api = m_unavailable ? nullptr : module();
    if (!api) {
        co_await m_memory.remove(key);
        co_return;
    }
    QFuture<keychainmodule::Result> job =
        keychainJob([api, this, &key](keychainmodule::Done done) { api->remove(m_service, key, std::move(done)); });
    const keychainmodule::Result result = co_await job;
    if (result.status == keychainmodule::Status::noService) {
        markUnavailable(result.message);
        co_await m_memory.remove(key);
        co_return;
    }
    // Removing an entry that does not exist counts as success, so callers can remove without
    // reading first.
    if (result.status != keychainmodule::Status::ok && result.status != keychainmodule::Status::notFound)
        throw StorageError("keychain delete failed: " + result.message.toStdString());
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    // An earlier value under the same key is replaced.
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

} // namespace kivo
