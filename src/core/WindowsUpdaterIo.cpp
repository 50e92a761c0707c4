/*
 * Reads which installer a server answer offers, decides whether it is newer than the running
 * build, and downloads, checks and starts it. The last part is one coroutine: it takes the
 * process-wide download slot, picks a folder, awaits the transfer on a worker thread, asks the
 * verifier and only then starts the file. The transfer reports failure as text, which
 * downloadToFile turns into an InstallerError once the coroutine has resumed. Folders, verifier
 * and starter come in through InstallerIo, so that they can be replaced.
 */
#include "core/WindowsUpdaterIo.h"

#include "core/Json.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <curl/curl.h>

namespace kivo {

namespace {

// Anything that does not read as a whole decimal number gives 0, which updateVerdict takes as
// nothing published.
qint64 wholeNumber(const QJsonValue &value)
{
    bool ok = false;
    const qint64 n = valueText(value).toLongLong(&ok, 10);
    return ok ? n : 0;
}

// One download at a time in the whole process: two must never write the
// same installer file at once.
std::atomic_bool g_downloadRunning{false};

class DownloadSlot {
public:
    // exchange() sets the flag and gives its former value in one step, so of two callers at the
    // same moment only one finds false and takes the slot.
    DownloadSlot() : m_taken(!g_downloadRunning.exchange(true)) {}
    ~DownloadSlot()
    {
        // A caller that was turned away must not free the slot of the download still running.
        if (m_taken)
            g_downloadRunning.store(false);
    }
    DownloadSlot(const DownloadSlot &) = delete;
    DownloadSlot &operator=(const DownloadSlot &) = delete;
    bool taken() const { return m_taken; }

private:
    bool m_taken;
};

// platformInstallerVerifier hands out this one, so with InstallerIo::platform() a finished
// download is removed and ends as Unverified.
class RefusingVerifier final : public InstallerSignatureVerifier {
public:
    bool accepts(const QString &, QString *why) override
    {
        if (why)
            *why = kSignatureUnverifiedText;
        return false;
    }
};

// Returning fewer bytes than curl handed over makes it stop the transfer with a write error, so a
// full disk ends the download.
size_t writeToFile(char *data, size_t size, size_t count, void *userdata)
{
    auto *file = static_cast<QFile *>(userdata);
    const qint64 bytes = qint64(size * count);
    return file->write(data, bytes) == bytes ? size * count : 0;
}

// Runs on a worker thread: the whole transfer, blocking. Gives an empty text
// on success, else why it failed (the file is then removed).
QString runDownload(const QString &url, const QString &path, int connectTimeoutMs, int receiveTimeoutMs)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("the installer could not be written to %1 (%2).").arg(path, file.errorString());

    CURL *curl = curl_easy_init();
    if (!curl) {
        file.close();
        file.remove();
        return QStringLiteral("the download could not be started.");
    }
    // curl writes into this buffer during the transfer, so it must live until the handle is
    // cleaned up.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps curl from using signals for its time-outs, which would not suit a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Only the web's own schemes, for the address and for every redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    // The answer must keep arriving: less than one byte a second for the
    // whole receive time-out ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds: 30000 ms gives 30, while 500 ms would give 0 and switch the check off, so it
    // is raised to 1.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, receiveTimeoutMs / 1000)));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    QString failure;
    if (code != CURLE_OK) {
        // curl does not fill the buffer for each kind of error; its general text for the code
        // stands in then.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        failure = QStringLiteral("the download failed (%1).").arg(detail.trimmed());
    } else if (status < 200 || status > 299) {
        // curl counts an answer such as 404 as a completed transfer, so the status is checked
        // apart from the result code.
        failure = QStringLiteral("the download failed (HTTP %1).").arg(status);
    } else if (!file.flush()) {
        failure = QStringLiteral("the installer could not be written to %1 (%2).").arg(path, file.errorString());
    }
    // Closed before the removal, since Windows does not delete a file that is still open.
    file.close();
    if (!failure.isEmpty())
        QFile::remove(path);
    return failure;
}

QString firstWritable(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    return folder.isEmpty() ? QString() : folder;
}

} // namespace

WindowsRelease readWindowsRelease(const QJsonObject &answer)
{
    WindowsRelease release;
    release.latestBuild = wholeNumber(answer.value(QStringLiteral("windows_latest_build")));
    const QJsonValue url = answer.value(QStringLiteral("windows_update_url"));
    // A null or missing address becomes empty, which updateVerdict takes as nothing published.
    release.installerUrl = url.isNull() || url.isUndefined() ? QString() : valueText(url).trimmed();
    return release;
}

UpdateVerdict updateVerdict(const WindowsRelease &release, qint64 runningBuild)
{
    if (release.latestBuild < 1 || release.installerUrl.isEmpty())
        return UpdateVerdict::NotPublished;
    // Build 12 running with 12 published is up to date; with 13 published the update is offered.
    if (runningBuild >= release.latestBuild)
        return UpdateVerdict::UpToDate;
    return UpdateVerdict::Offer;
}

QString installerPathIn(const QString &folder)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(kWindowsInstallerFileName));
}

InstallerError::InstallerError(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), m_kind(kind) {}

std::shared_ptr<InstallerSignatureVerifier> platformInstallerVerifier()
{
    // No code-signing check is available to this build: refuse every file.
    return std::make_shared<RefusingVerifier>();
}

InstallerIo InstallerIo::platform()
{
    InstallerIo io;
    io.downloadsFolder = [] { return firstWritable(QStandardPaths::DownloadLocation); };
    io.tempFolder = [] { return firstWritable(QStandardPaths::TempLocation); };
    io.verifier = platformInstallerVerifier();
    // A detached process goes on when the application ends, so the installer can outlive it.
    io.startDetached = [](const QString &path) { return QProcess::startDetached(path, QStringList()); };
    return io;
}

bool installerDownloadRunning()
{
    return g_downloadRunning.load();
}

// The texts are taken by value because a coroutine's reference parameters could dangle once it is
// suspended.
QCoro::Task<void> downloadToFile(QString url, QString path, int connectTimeoutMs, int receiveTimeoutMs)
{
    QFuture<QString> future = QtConcurrent::run(
        [url, path, connectTimeoutMs, receiveTimeoutMs] { return runDownload(url, path, connectTimeoutMs, receiveTimeoutMs); });
    const QString failure = co_await future;
    if (!failure.isEmpty())
        throw InstallerError(InstallerError::Kind::Download, failure);
}

QCoro::Task<QString> downloadAndLaunchWindowsInstaller(InstallerIo io, QString url)
{
    // Lives in the coroutine's frame, so the slot stays taken across the wait and is freed on
    // return as well as on a throw.
    DownloadSlot slot;
    if (!slot.taken())
        throw InstallerError(InstallerError::Kind::Busy, QStringLiteral("an update download is already running."));

    QString folder = io.downloadsFolder ? io.downloadsFolder() : QString();
    if (folder.isEmpty())
        folder = io.tempFolder ? io.tempFolder() : QString();
    if (folder.isEmpty())
        throw InstallerError(InstallerError::Kind::NoFolder, QStringLiteral("no folder was found for the download."));
    QDir().mkpath(folder);
    const QString path = installerPathIn(folder);

    co_await downloadToFile(url, path, io.connectTimeoutMs, io.receiveTimeoutMs);

    QString why;
    // A missing verifier counts as a refusal.
    const bool accepted = io.verifier && io.verifier->accepts(path, &why);
    if (!accepted) {
        // A file the system could not vouch for is not left where a person
        // might start it by hand.
        QFile::remove(path);
        throw InstallerError(InstallerError::Kind::Unverified, why.isEmpty() ? kSignatureUnverifiedText : why);
    }
    if (!io.startDetached || !io.startDetached(path))
        throw InstallerError(InstallerError::Kind::NotStarted, QStringLiteral("the installer could not be started."));
    co_return path;
}

} // namespace kivo
