// The keychain module: the platform keychain through QtKeychain (see KeychainModule.h).

#include "plugins/keychain/KeychainModule.h"

#include <QObject>
#include <qt6keychain/keychain.h>

namespace kivo::keychainmodule {

namespace {

// Failures that mean the keychain service itself cannot be used on this
// device, as opposed to a refusal by the user or the service.
bool isMissingService(QKeychain::Error error)
{
    // An unspecified error also counts as a missing service.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError;
}

// A missing entry has its own status, so a caller can tell "nothing stored" from a real failure.
Status statusOf(QKeychain::Error error)
{
    if (error == QKeychain::NoError)
        return Status::ok;
    if (error == QKeychain::EntryNotFound)
        return Status::notFound;
    return isMissingService(error) ? Status::noService : Status::failed;
}

// Common path of all three operations. It takes over the job and returns at once; done gets the
// result when the job signals its end.
void run(QKeychain::Job *job, const QString &key, Done done)
{
    // The handler below deletes the job itself, so QtKeychain must not do so too.
    job->setAutoDelete(false);
    // Without a keychain the job fails instead of storing the secret unencrypted.
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *finished) {
        Result result;
        result.status = statusOf(finished->error());
        result.message = finished->errorString();
        // Only a read job carries text; for writes and deletions the result's text keeps its
        // default.
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            result.text = read->textData();
        // The job is still emitting its signal here, so its deletion waits for the event loop.
        finished->deleteLater();
        done(std::move(result));
    });
    // Started only after the connection is made, so its end cannot be missed.
    job->start();
}

void read(const QString &service, const QString &key, Done done)
{
    run(new QKeychain::ReadPasswordJob(service), key, std::move(done));
}

void write(const QString &service, const QString &key, const QString &value, Done done)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setTextData(value);
    run(job, key, std::move(done));
}

void remove(const QString &service, const QString &key, Done done)
{
    run(new QKeychain::DeletePasswordJob(service), key, std::move(done));
}

} // namespace

} // namespace kivo::keychainmodule

extern "C" Q_DECL_EXPORT const kivo::keychainmodule::Api *kivo_keychain_module()
{
    // The functions are matched to Api's fields by position.
    static const kivo::keychainmodule::Api api{kivo::keychainmodule::kInterfaceVersion, &kivo::keychainmodule::read,
                                               &kivo::keychainmodule::write, &kivo::keychainmodule::remove};
    return &api;
}
