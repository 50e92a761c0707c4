#pragma once

#include "plugins/keychain/KeychainModule.h"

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
    // Whether what is written is kept across a restart of the program: false
    // once the store has found that the device has no keychain service (its
    // secrets then last only while the program runs).
    virtual bool keepsSecretsAcrossRestarts() const { return true; }
};

// Secrets kept in memory only: for tests, and for a device without a keychain.
// By default it stands for a working keychain; a test can make it report a
// device without a keychain service.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    bool keepsSecretsAcrossRestarts() const override { return !m_noService; }
    const QHash<QString, QString> &entries() const { return m_entries; }

    void setReportsNoKeychainService(bool noService) { m_noService = noService; }
    // Forgets every secret, as a restart without a keychain service would.
    void forgetAll() { m_entries.clear(); }

private:
    QHash<QString, QString> m_entries;
    bool m_noService = false;
};

// The platform keychain (never its plain-text fallback). When the device has
// no working keychain service (no desktop session, no secret service), the
// secrets of this run are kept in memory instead: the user stays signed in
// until the application closes and signs in again next time. Nothing is ever
// written to disk in the clear.
//
// The keychain library lives in the keychain module (kivo-keychain.so, see
// plugins/keychain/KeychainModule.h), opened by the first read, write or
// removal, not at start. Without the module the store behaves as on a device
// without a keychain service.
class KeychainSecureStore final : public SecureStore {
public:
    // moduleFile: the module's file name (another only in tests).
    explicit KeychainSecureStore(QString service, QString moduleFile = QString::fromLatin1(keychainmodule::kFileName));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    bool keepsSecretsAcrossRestarts() const override { return !m_unavailable; }

private:
    void markUnavailable(const QString &reason);
    QCoro::Task<void> writeInMemory(QString key, QString value);
    // The module's interface; nullptr (and the store unavailable) without it.
    const keychainmodule::Api *module();

    QString m_service;
    QString m_moduleFile;
    bool m_unavailable = false;
    bool m_toldInMemory = false;
    QString m_reason;
    MemorySecureStore m_memory;
};

} // namespace kivo
