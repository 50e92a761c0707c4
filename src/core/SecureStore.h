#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace kivo {

// Protected credential storage for secrets (the access token and its offline
// copy, the local-network token). The application uses the platform keychain;
// tests use the in-memory store. Failures throw StorageError.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Secrets kept in memory only: for tests, and for a device without a keychain.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};

// The platform keychain (never its plain-text fallback). When the device has
// no working keychain service (no desktop session, no secret service), the
// secrets of this run are kept in memory instead: the user stays signed in
// until the application closes and signs in again next time. Nothing is ever
// written to disk in the clear.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    void markUnavailable(const QString &reason);
    QCoro::Task<void> writeInMemory(QString key, QString value);

    QString m_service;
    bool m_unavailable = false;
    bool m_toldInMemory = false;
    QString m_reason;
    MemorySecureStore m_memory;
};

} // namespace kivo
