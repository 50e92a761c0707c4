/*
 * Decides from a release answer whether a newer Windows build can be offered, then downloads,
 * checks and starts its installer. readWindowsRelease turns the JSON into a release, which
 * updateVerdict compares with the running build. downloadAndLaunchWindowsInstaller claims the
 * process-wide download flag, chooses a folder, has a pool thread write the file and asks the
 * verifier about it before the start callback gets its path. Failures found here are thrown as
 * InstallerError, whose kind names the step that failed.
 */
#include "net/WindowsUpdaterIo.h"

#include "core/Json.h"
#include "net/CurlTransport.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace kivo {

namespace {

// Goes through the value's text, so a JSON number and a string count alike: "52" gives 52, while
// "52.5" or "abc" fails the conversion and gives 0, which updateVerdict takes as no release.
qint64 wholeNumber(const QJsonValue &value)
{
    bool ok = false;
    const qint64 n = valueText(value).toLongLong(&ok, 10);
    return ok ? n : 0;
}

// One download at a time in the whole process: two must never write the
// same installer file at once.
std::atomic_bool g_downloadRunning{false};

// Holds g_downloadRunning while the object lives. exchange sets the flag and gives its old value
// in one step, so of two simultaneous callers just one sees false and takes the slot. The loser's
// destructor must leave the flag alone, or it would free the slot of the running download; a copy
// would free it twice.
class DownloadSlot {
public:
    DownloadSlot() : m_taken(!g_downloadRunning.exchange(true)) {}
    ~DownloadSlot()
    {
        if (m_taken)
            g_downloadRunning.store(false);
    }
    DownloadSlot(const DownloadSlot &) = delete;
    DownloadSlot &operator=(const DownloadSlot &) = delete;
    bool taken() const { return m_taken; }

private:
    bool m_taken;
};

class RefusingVerifier final : public InstallerSignatureVerifier {
public:
    bool accepts(const QString &, QString *why) override
    {
        if (why)
            *why = kSignatureUnverifiedText;
        return false;
    }
    bool checksSignatures() const override { return false; }
};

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
    release.installerUrl = url.isNull() || url.isUndefined() ? QString() : valueText(url).trimmed();
    return release;
}

// A release without an address is NotPublished even when its build is newer, as that test comes
// first. With latest build 52 and an address, running build 51 gives Offer, and 52 or 53 gives
// UpToDate.
UpdateVerdict updateVerdict(const WindowsRelease &release, qint64 runningBuild)
{
    if (release.latestBuild < 1 || release.installerUrl.isEmpty())
        return UpdateVerdict::NotPublished;
    if (runningBuild >= release.latestBuild)
        return UpdateVerdict::UpToDate;
    return UpdateVerdict::Offer;
}

QString installerPathIn(const QString &folder)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(kWindowsInstallerFileName));
}

// The text is stored as UTF-8, which text() relies on when it decodes what().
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
    io.startDetached = [](const QString &path) { return QProcess::startDetached(path, QStringList()); };
    return io;
}

bool installerDownloadRunning()
{
    return g_downloadRunning.load();
}

QCoro::Task<void> downloadToFile(QString url, QString path, int connectTimeoutMs, int receiveTimeoutMs)
{
    // The transfer runs in the HTTP module, opened (the first time) on the
    // same pool thread as the transfer.
    QFuture<QString> future = QtConcurrent::run([url, path, connectTimeoutMs, receiveTimeoutMs] {
        QString why;
        const httpmodule::Api *module = httpModule(QString::fromLatin1(httpmodule::kFileName), &why);
        if (!module)
            return QStringLiteral("the download could not be started (%1).").arg(why);
        return module->download(url, path, connectTimeoutMs, receiveTimeoutMs);
    });
    // The worker hands back its failure as text, empty on success, and the exception is raised
    // here in the awaiting coroutine.
    const QString failure = co_await future;
    if (!failure.isEmpty())
        throw InstallerError(InstallerError::Kind::Download, failure);
}

QCoro::Task<QString> downloadAndLaunchWindowsInstaller(InstallerIo io, QString url)
{
    // Lives in the coroutine's frame, so the slot stays taken across the co_await, the check and
    // the start, and is freed on return or throw.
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
    const bool accepted = io.verifier && io.verifier->accepts(path, &why);
    if (!accepted) {
        // A file the system could not vouch for is not left where a person
        // might start it by hand.
        QFile::remove(path);
        throw InstallerError(InstallerError::Kind::Unverified, why.isEmpty() ? kSignatureUnverifiedText : why);
    }
    // Reached with an accepted file only; when the start fails, the file stays in the folder.
    if (!io.startDetached || !io.startDetached(path))
        throw InstallerError(InstallerError::Kind::NotStarted, QStringLiteral("the installer could not be started."));
    co_return path;
}

} // namespace kivo
