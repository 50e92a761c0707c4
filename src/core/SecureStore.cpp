#include "core/SecureStore.h"

#include "core/Logging.h"
#include "core/Preferences.h"

#include <QCoroSignal>
#include <QDebug>
#include <qt6keychain/keychain.h>

namespace kivo {

namespace {

// Failures that mean the keychain service itself cannot be used on this
// device, as opposed to a refusal by the user or the service.
bool isMissingService(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

void KeychainSecureStore::markUnavailable(const QString &reason)
{
    if (!m_unavailable)
        m_reason = reason;
    m_unavailable = true;
}

QCoro::Task<void> KeychainSecureStore::writeInMemory(QString key, QString value)
{
    // Said once, when there is first something that cannot be kept.
    if (!m_toldInMemory) {
        m_toldInMemory = true;
        qCInfo(lcCore).noquote() << "No usable keychain on this device (" + m_reason
                + "); sign-in is kept only until the application closes.";
    }
    co_await m_memory.write(key, value);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    if (m_unavailable)
        co_return co_await m_memory.read(key);
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto error = job->error();
    const QString message = job->errorString();
    const QString text = job->textData();
    job->deleteLater();
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (isMissingService(error)) {
        // Nothing can have been stored by an earlier run.
        markUnavailable(message);
        co_return co_await m_memory.read(key);
    }
    if (error != QKeychain::NoError)
        throw StorageError("keychain read failed: " + message.toStdString());
    co_return text;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    if (m_unavailable) {
        co_await writeInMemory(key, value);
        co_return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto error = job->error();
    const QString message = job->errorString();
    job->deleteLater();
    if (isMissingService(error)) {
        markUnavailable(message);
        co_await writeInMemory(key, value);
        co_return;
    }
    if (error != QKeychain::NoError)
        throw StorageError("keychain write failed: " + message.toStdString());
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    if (m_unavailable) {
        co_await m_memory.remove(key);
        co_return;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto error = job->error();
    const QString message = job->errorString();
    job->deleteLater();
    if (isMissingService(error)) {
        markUnavailable(message);
        co_await m_memory.remove(key);
        co_return;
    }
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw StorageError("keychain delete failed: " + message.toStdString());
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
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

} // namespace kivo
