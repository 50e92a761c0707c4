#pragma once

// The long texts of the preferences store (kept answers of megabytes, written
// in the background) each in a file of their own, in a private folder beside
// the store's file; the store's row holds the file's name. Written once with
// one call and read back with one, such a text costs a fraction of what a
// chain of database pages costs to write, log, copy into the database and
// read again; a replaced or removed one is a file removed.

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kivo {

// Whether a value of `size` bytes holds the bytes the matcher looks for
// (bytesSize long), read a piece at a time by readAt(into, count, at) (false
// when a read fails): a long value is never copied whole. Nothing when a
// read failed.
template <typename ReadAt>
std::optional<bool> holdsInPieces(qint64 size, const QByteArrayMatcher &matcher, qsizetype bytesSize, ReadAt readAt)
{
    constexpr qint64 kPiece = 1 << 20;
    const qsizetype carried = std::max<qsizetype>(bytesSize - 1, 0);
    QByteArray piece(kPiece + carried, Qt::Uninitialized);
    qsizetype kept = 0; // the end of the piece before, where the bytes may begin
    for (qint64 at = 0; at < size;) {
        const qint64 n = std::min(kPiece, size - at);
        if (!readAt(piece.data() + kept, n, at))
            return std::nullopt;
        const qsizetype filled = kept + qsizetype(n);
        if (matcher.indexIn(piece.constData(), filled) >= 0)
            return true;
        kept = std::min(carried, filled);
        std::memmove(piece.data(), piece.constData() + filled - kept, size_t(kept));
        at += n;
    }
    return false;
}

class PreferenceValueFiles {
public:
    // The folder of the store whose file is at storePath.
    explicit PreferenceValueFiles(const QString &storePath);

    // Writes the bytes to a new file of their own and flushes them to the
    // disk; the file's name, or nothing (why in `failure`) when it could not
    // be written whole (nothing of it is left then).
    std::optional<QString> write(const QByteArray &bytes, QString &failure) const;
    // Flushes the folder's list of files to the disk (the names of new files).
    void syncFolder() const;
    // The file's bytes (its first `most` bytes when most >= 0); nothing when
    // it is missing or cannot be read whole.
    std::optional<QByteArray> read(const QString &name, qsizetype most = -1) const;
    // The file's size; nothing when it is missing.
    std::optional<qint64> size(const QString &name) const;
    // Whether the file holds the bytes the matcher looks for (bytesSize
    // long), read a piece at a time; nothing when it cannot be read.
    std::optional<bool> holds(const QString &name, const QByteArrayMatcher &matcher, qsizetype bytesSize) const;
    // Writes a companion of the file `name` (bytes that belong with its
    // text, as an index of it) beside it, named after it, and flushes it to
    // the disk; false (why in `failure`) when it could not be written whole
    // (nothing of it is left then).
    bool writeCompanion(const QString &name, const QByteArray &bytes, QString &failure) const;
    // The companion of the file `name`; nothing when it has none or it
    // cannot be read whole.
    std::optional<QByteArray> readCompanion(const QString &name) const;
    // Removes the file and its companion (a missing one is left so).
    void remove(const QString &name) const;
    // Removes every file of the folder whose name is not in `kept`, and
    // every companion of such a file: those a store stopped before its row
    // of them landed, or before it removed them.
    void removeAllBut(const QSet<QString> &kept) const;

private:
    QString pathOf(const QString &name) const;
    QString m_folder;
};

} // namespace kivo
