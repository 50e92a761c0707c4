#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kivo {

// The newest published Windows release, as the release answer gives it.
struct WindowsRelease {
    // The text form of `windows_latest_build` as a whole number; 0 when absent
    // or not a whole number ("52" counts, 52.5 does not).
    qint64 latestBuild = 0;
    // `windows_update_url`, trimmed; empty when absent.
    QString installerUrl;
};

WindowsRelease readWindowsRelease(const QJsonObject &answer);

// What a check makes of a release for the running build.
enum class UpdateVerdict {
    NotPublished, // no build above 0, or no installer address
    UpToDate,     // the running build is the latest or newer
    Offer,        // a newer build can be downloaded
};

UpdateVerdict updateVerdict(const WindowsRelease &release, qint64 runningBuild);

// The installer's file name, and its full path in a folder (native separators).
inline const QString kWindowsInstallerFileName = QStringLiteral("Kivo-Revaz-Windows-Setup.exe");
QString installerPathIn(const QString &folder);

// A failure of the installer download and start; what() is the text shown
// after "Could not check for updates: ".
class InstallerError : public std::runtime_error {
public:
    enum class Kind {
        NoFolder,      // neither a Downloads nor a temporary folder
        Busy,          // another download is still running
        Download,      // the transfer failed (HTTP status, connection, time-out, disk)
        Unverified,    // the file carries no signature this system accepts
        NotStarted,    // the operating system did not start the file
    };
    InstallerError(Kind kind, const QString &text);
    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// Checks the publisher signature of a downloaded installer before it may be
// started. accepts() gives false with the reason in *why when it refuses.
class InstallerSignatureVerifier {
public:
    virtual ~InstallerSignatureVerifier() = default;
    virtual bool accepts(const QString &path, QString *why) = 0;
    // Whether this verifier can check a signature at all; one that cannot
    // refuses every file, so there is no point downloading one.
    virtual bool checksSignatures() const { return true; }
};

// The verifier of this platform. Only the operating system's code-signing
// check may accept an installer; a platform without one gets a verifier that
// refuses every file, so nothing downloaded is ever started unchecked.
std::shared_ptr<InstallerSignatureVerifier> platformInstallerVerifier();

// The reason the refusing verifier gives.
inline const QString kSignatureUnverifiedText =
    QStringLiteral("the installer's signature could not be verified on this system.");

// What the download and start use of the platform.
struct InstallerIo {
    // The user's Downloads folder; empty when the platform has none.
    std::function<QString()> downloadsFolder;
    // The temporary folder (the fall-back); empty when there is none.
    std::function<QString()> tempFolder;
    std::shared_ptr<InstallerSignatureVerifier> verifier;
    // Starts the file as a detached process without arguments; false when it
    // could not be started.
    std::function<bool(const QString &path)> startDetached;
    int connectTimeoutMs = 20000;
    // Longest time without a byte of the answer.
    int receiveTimeoutMs = 600000;

    // The platform's folders, verifier and process start.
    static InstallerIo platform();
};

// Downloads the installer from the address into the Downloads folder (the
// temporary folder when there is none), replacing an earlier file of that
// name, has the verifier check it and starts it; gives the file's full path.
// The download uses a client of its own: no base address, no session or
// business headers, redirects followed over http and https only. A failed
// download deletes the partly written file; a refused file is deleted and
// never started. Only one download runs at a time in the process: a second
// call while one runs fails with Kind::Busy and touches nothing.
QCoro::Task<QString> downloadAndLaunchWindowsInstaller(InstallerIo io, QString url);

// Whether a download started by downloadAndLaunchWindowsInstaller is running.
bool installerDownloadRunning();

// Streams the answer of a GET of url into the file at path (created or
// truncated). Throws InstallerError(Kind::Download) on an answer outside
// 200-299, a broken connection or a time-out, after deleting the file.
QCoro::Task<void> downloadToFile(QString url, QString path, int connectTimeoutMs, int receiveTimeoutMs);

} // namespace kivo
