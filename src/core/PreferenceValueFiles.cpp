#include "core/PreferenceValueFiles.h"

#include "core/LargeBuffer.h"
#include "core/Logging.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kivo {

namespace {
// The names the folder's files are given (and the only ones it removes):
// 32 hexadecimal digits, a dot and where the text begins in the file.
const QRegularExpression &valueFileName()
{
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{32}\\.([0-9]{1,4})$"));
    return name;
}

// The names of companions: the name of the file they belong with and ".index".
const QRegularExpression &companionFileName()
{
    static const QRegularExpression name(QStringLiteral("^([0-9a-f]{32}\\.[0-9]{1,4})\\.index$"));
    return name;
}

QString companionOf(const QString &name) { return name + QStringLiteral(".index"); }

// Where the text begins in the file of that name (0 for a name not the folder's).
qint64 textStartOf(const QString &name)
{
    const QRegularExpressionMatch match = valueFileName().match(name);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

#ifdef Q_OS_LINUX
// The block a file written past the system's cache is written in: a
// multiple of every disk's logical block.
constexpr qint64 kBlock = 4096;

// One whole block at a file offset: `size` bytes after `skipped` zeros, and
// zeros after them, through an aligned buffer of its own.
bool writeBlockCopy(int file, qint64 skipped, const char *bytes, qint64 size, qint64 at)
{
    void *block = std::aligned_alloc(size_t(kBlock), size_t(kBlock));
    if (!block)
        return false;
    std::memset(block, 0, size_t(kBlock));
    std::memcpy(static_cast<char *>(block) + skipped, bytes, size_t(size));
    const bool written = ::pwrite(file, block, size_t(kBlock), at) == kBlock;
    std::free(block);
    return written;
}

// Writes the bytes to a new file past the system's cache, straight from
// where they lie in memory: the file holds `start` bytes of padding (the
// bytes' address past a block boundary) and then the bytes, so that each
// whole block of the bytes in memory is a whole block of the file. False
// when the file system does not take such writes (nothing is left then).
bool writeUncached(const QString &path, const QByteArray &bytes, qint64 start)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_DIRECT, 0600);
    if (file < 0)
        return false;
    const char *data = bytes.constData();
    const qint64 total = start + bytes.size();
    // The first block: the padding and the bytes up to the first boundary.
    const qint64 head = std::min<qint64>(kBlock - start, bytes.size());
    bool written = writeBlockCopy(file, start, data, head, 0);
    // The whole blocks of the bytes, as they lie.
    const qint64 middle = (total - kBlock) / kBlock * kBlock;
    if (written && middle > 0)
        written = ::pwrite(file, data + head, size_t(middle), kBlock) == middle;
    // The last bytes, less than a block, and the file cut to its size.
    const qint64 done = head + std::max<qint64>(middle, 0);
    if (written && done < bytes.size())
        written = writeBlockCopy(file, 0, data + done, bytes.size() - done, start + done);
    written = written && ::ftruncate(file, total) == 0 && ::fdatasync(file) == 0;
    ::close(file);
    if (!written)
        QFile::remove(path);
    return written;
}

// Reads `size` bytes from `start` on past the system's cache, straight into
// the text's own buffer: the file is read from the block the text begins in
// into a buffer that begins at a block boundary (so the text lies as far
// past one in it as in the file), and the buffer then begins where the text does (no copy, the
// kernel's none either). Nothing when the file system refuses such reads or
// the file is shorter: the caller reads it the ordinary way.
std::optional<QByteArray> readUncached(const QString &path, qint64 start, qint64 size)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    if (file < 0)
        return std::nullopt;
    const qint64 from = start / kBlock * kBlock;
    const qint64 wanted = start - from + size;
    const qint64 length = (wanted + kBlock - 1) / kBlock * kBlock;
    QByteArray bytes = pageAlignedBuffer(qsizetype(length));
    char *const into = bytes.data();
    qint64 got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(file, into + got, size_t(length - got), from + got);
        if (n <= 0)
            break;
        got += n;
    }
    ::close(file);
    if (got < wanted)
        return std::nullopt;
    // Removing from the front of a buffer of its own moves where it begins.
    bytes.remove(0, qsizetype(start - from));
    bytes.truncate(qsizetype(size));
    return bytes;
}
#endif

// Flushes what was written to a file (or a folder's list) to the disk.
void flushToDisk([[maybe_unused]] int handle)
{
#ifdef Q_OS_UNIX
    ::fsync(handle);
#endif
}

// Writes the bytes to a new file, the user's only, through the system's
// cache, and flushes them to the disk; false (why in `failure`) when it
// could not be written whole (nothing of it is left then).
bool writeNewFile(const QString &path, const QByteArray &bytes, QString &failure)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        failure = file.errorString();
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (written)
        flushToDisk(file.handle());
    if (!written) {
        failure = file.errorString();
        file.close();
        file.remove();
    }
    return written;
}
} // namespace

PreferenceValueFiles::PreferenceValueFiles(const QString &storePath) : m_folder(storePath + QStringLiteral("-values")) {}

QString PreferenceValueFiles::pathOf(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

std::optional<QString> PreferenceValueFiles::write(const QByteArray &bytes, QString &failure) const
{
    if (!makePrivateFolder(m_folder)) {
        failure = QStringLiteral("cannot make the folder %1").arg(m_folder);
        return std::nullopt;
    }
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
#ifdef Q_OS_LINUX
    // Past the system's cache: the text is written from where it lies, not
    // copied into the cache first (a long kept answer is read back once,
    // after a start).
    const qint64 start = qint64(reinterpret_cast<quintptr>(bytes.constData()) % quintptr(kBlock));
    const QString uncached = id + QLatin1Char('.') + QString::number(start);
    if (writeUncached(pathOf(uncached), bytes, start))
        return uncached;
#endif
    const QString name = id + QStringLiteral(".0");
    if (!writeNewFile(pathOf(name), bytes, failure))
        return std::nullopt;
    return name;
}

void PreferenceValueFiles::syncFolder() const
{
#ifdef Q_OS_UNIX
    const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        flushToDisk(folder);
        ::close(folder);
    }
#endif
}

std::optional<QByteArray> PreferenceValueFiles::read(const QString &name, qsizetype most) const
{
    QFile file(pathOf(name));
    const qint64 start = textStartOf(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() < start || !file.seek(start))
        return std::nullopt;
    const qint64 whole = file.size() - start;
    const qint64 size = most < 0 ? whole : std::min<qint64>(whole, most);
#ifdef Q_OS_LINUX
    // Read once and indexed, a long text is not copied through the cache.
    if (size >= qint64(kLargeBuffer)) {
        if (std::optional<QByteArray> uncached = readUncached(file.fileName(), start, size))
            return uncached;
    }
#endif
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    prefaultLargeBuffer(bytes.data(), size_t(bytes.size()));
    for (qint64 at = 0; at < size;) {
        const qint64 n = file.read(bytes.data() + at, size - at);
        if (n <= 0)
            return std::nullopt;
        at += n;
    }
    return bytes;
}

std::optional<qint64> PreferenceValueFiles::size(const QString &name) const
{
    const QFileInfo info(pathOf(name));
    const qint64 start = textStartOf(name);
    return info.exists() && info.size() >= start ? std::optional<qint64>(info.size() - start) : std::nullopt;
}

std::optional<bool> PreferenceValueFiles::holds(const QString &name, const QByteArrayMatcher &matcher, qsizetype bytesSize) const
{
    QFile file(pathOf(name));
    const qint64 start = textStartOf(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() < start)
        return std::nullopt;
    return holdsInPieces(file.size() - start, matcher, bytesSize, [&file, start](char *into, qint64 count, qint64 at) {
        return file.seek(start + at) && file.read(into, count) == count;
    });
}

bool PreferenceValueFiles::writeCompanion(const QString &name, const QByteArray &bytes, QString &failure) const
{
#ifdef Q_OS_LINUX
    // Bytes that begin at a block boundary in memory (a long index made to
    // be kept) are written past the system's cache, from where they lie.
    if (reinterpret_cast<quintptr>(bytes.constData()) % quintptr(kBlock) == 0
        && writeUncached(pathOf(companionOf(name)), bytes, 0))
        return true;
#endif
    return writeNewFile(pathOf(companionOf(name)), bytes, failure);
}

std::optional<QByteArray> PreferenceValueFiles::readCompanion(const QString &name) const
{
    return read(companionOf(name));
}

void PreferenceValueFiles::remove(const QString &name) const
{
    for (const QString &path : {pathOf(name), pathOf(companionOf(name))}) {
        if (!QFile::remove(path) && QFileInfo::exists(path))
            qCWarning(lcCore).noquote() << "a replaced preference could not be removed:" << path;
    }
}

void PreferenceValueFiles::removeAllBut(const QSet<QString> &kept) const
{
    const QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (kept.contains(name))
            continue;
        if (valueFileName().match(name).hasMatch()) {
            remove(name);
        } else if (const QRegularExpressionMatch companion = companionFileName().match(name);
                   companion.hasMatch() && !kept.contains(companion.captured(1))) {
            QFile::remove(pathOf(name));
        }
    }
}

} // namespace kivo
