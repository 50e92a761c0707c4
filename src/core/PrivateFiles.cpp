#include "core/PrivateFiles.h"

#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kivo {

namespace {

#ifdef Q_OS_UNIX
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

QString systemErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Creates the missing levels of the folder, from the outermost, each with
// the user's mode only (the process's umask can only narrow it).
bool createMissingFolderLevels(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QString level = absolute; !QFileInfo::exists(level);) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString &level : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(level).constData(), kPrivateFolderMode) != 0 && errno != EEXIST) {
            qCWarning(lcCore).noquote() << "cannot create the folder" << level << ":" << systemErrorText();
            return false;
        }
    }
    if (!QFileInfo(absolute).isDir()) {
        qCWarning(lcCore).noquote() << "not a folder:" << absolute;
        return false;
    }
    return true;
}

// Takes the group's and the others' rights away from an existing file or
// folder (the user's own stay); true when it is missing or already private.
bool narrowToUser(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if ((info.st_mode & 077) == 0)
        return true;
    if (::chmod(name.constData(), info.st_mode & 0700) != 0) {
        qCWarning(lcCore).noquote() << "cannot make" << path << "private:" << systemErrorText();
        return false;
    }
    return true;
}
#endif

} // namespace

bool makeFolderForPrivateFiles(const QString &path)
{
#ifdef Q_OS_UNIX
    return createMissingFolderLevels(path);
#else
    return QDir().mkpath(path);
#endif
}

bool makePrivateFolder(const QString &path)
{
    if (!makeFolderForPrivateFiles(path))
        return false;
#ifdef Q_OS_UNIX
    return narrowToUser(path);
#else
    return true;
#endif
}

bool preparePrivateDatabaseFile(const QString &path)
{
    // An in-memory database has no file.
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return true;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        qCWarning(lcCore).noquote() << "cannot create" << path << ":" << systemErrorText();
        return false;
    }
    bool ok = true;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        ok = narrowToUser(path + QLatin1String(suffix)) && ok;
    return ok;
#else
    return true;
#endif
}

} // namespace kivo
