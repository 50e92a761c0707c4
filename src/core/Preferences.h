#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kivo {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The preferences store: texts, text lists, whole numbers and booleans under
// string keys, kept in a key-value table of its own SQLite file. Reads are
// served from memory; every write goes to the file at once (a failing write
// throws StorageError and leaves the in-memory value unchanged), but for one
// made while the background worker writes a batch (below): that write is
// kept at once and written right after the batch, so that the caller (the
// UI thread) never waits for a batch; a failure is then logged.
//
// Opening the store reads every key and every small value. The answers kept
// for offline use (keys starting with kDeferredKeyPrefix, their "_saved_at"
// times excepted) can be large and most are not needed soon: each is read
// from the file when it is first asked for, then kept in memory.
//
// Large texts that may be lost without harm (the offline copies of answers)
// can be written in the background: reads see the new text at once, a worker
// thread writes it to the file, and a newer background text for the same key
// replaces one still waiting. A write of the same key made the normal way
// wins over a waiting background text. The store waits for the background
// writes when it is destroyed.
//
// A text of kOwnFileBytes and more written in the background is kept in a
// file of its own, in a private folder beside the store's file (see
// PreferenceValueFiles), its row holding the file's name: its write and its
// read each cost one pass over its bytes.
//
// The file and its companions are created readable by their user only, and
// every connection overwrites removed values with zeros; eraseRemovedValues
// then clears the write-ahead log of their older copies. The file of a
// removed or replaced long text is removed once the change has landed.
class Preferences {
public:
    static inline const QString kDeferredKeyPrefix = QStringLiteral("offline_api_cache_");
    // From this size on, a text written in the background has a file of its own.
    static constexpr qsizetype kOwnFileBytes = 1024 * 1024;

    // Opens (creating when needed) the store at the given file path.
    explicit Preferences(const QString &filePath);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    QString filePath() const { return m_path; }

    std::optional<QString> getString(const QString &key) const;
    // A text as UTF-8 bytes: a text kept in the background, or still in the
    // file only, is given as its bytes without turning it into a QString
    // (a large kept answer read in place).
    std::optional<QByteArray> getUtf8(const QString &key) const;

    // Reads the texts still in the file only on another thread (a kept
    // answer of megabytes, so that the thread that asked stays free): with a
    // connection of its own, one thread at a time, for as long as it is held
    // (the store may be gone meanwhile). It reads the file alone, never the
    // store's memory: a text written since opening is the store's to give.
    class FileReader {
    public:
        explicit FileReader(QString path);
        ~FileReader();
        FileReader(const FileReader &) = delete;
        FileReader &operator=(const FileReader &) = delete;
        // The UTF-8 bytes of the text under the key in the file; nothing
        // when it is missing or cannot be read.
        std::optional<QByteArray> utf8(const QString &key);
        // The first `size` bytes of it (all of it when shorter), read alone.
        std::optional<QByteArray> utf8Head(const QString &key, qsizetype size);
        // The text under the key in the file (as utf8 reads it) with the
        // companion written with it (setStringInBackground); nothing when
        // the text is missing or cannot be read.
        struct TextWithCompanion {
            QByteArray utf8;
            // None when it has none, it cannot be read, or the text is not
            // in a file of its own.
            std::optional<QByteArray> companion;
        };
        std::optional<TextWithCompanion> utf8WithCompanion(const QString &key);

    private:
        struct Open;
        std::unique_ptr<Open> m_open;
    };
    // Whether the text under the key is still in the file only: its first
    // read goes to the file (which the file reader may do instead).
    bool textInFileOnly(const QString &key) const;
    // The size in bytes of a text still in the file only, read without its
    // bytes; nothing for any other key.
    std::optional<qint64> fileTextSize(const QString &key) const;
    // The reader of this store's file (one per store, made when first asked for).
    std::shared_ptr<FileReader> fileReader() const;
    // Keeps bytes the file reader read as the text of a key still in the
    // file only, as getUtf8 would have kept them; false when the key was
    // written or removed since (the store's value is then the newer one).
    bool keepTextReadFromFile(const QString &key, const QByteArray &utf8);
    std::optional<QStringList> getStringList(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }
    // The keys beginning with keyPrefix whose text holds these bytes. A value
    // still in the file only is searched there, not read into memory (a
    // long kept answer that does not hold them costs no copy).
    QStringList keysWithTextContaining(const QString &keyPrefix, const QByteArray &bytes) const;

    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);

    // Keeps a text (given as UTF-8 bytes) under the key and writes it to the
    // file on a worker thread (see the class comment). Throws StorageError
    // only when writes are made to fail; a background write that fails is
    // logged and leaves the file's older value.
    //
    // A text kept in a file of its own may carry a companion (bytes that
    // belong with it, as an index of it): made by `companion` on the worker
    // when it writes the text (not at all when a newer text of the key
    // comes first), written beside its file before the text's row lands,
    // removed with that file, and read with the text by the file reader
    // (utf8WithCompanion). A companion that cannot be made or written is
    // logged and left out; the text is kept all the same. A text kept in
    // its row has none.
    void setStringInBackground(const QString &key, QByteArray utf8, std::function<QByteArray()> companion = {});
    // Blocks until every background write waiting now has been written.
    void waitForBackgroundWrites();
    // Whether the worker is writing a batch now.
    bool writingInBackground() const;

    // Writes what waits for the worker, then copies the write-ahead log into
    // the file and empties the log. Removed and replaced values are
    // overwritten with zeros in the file, so after this call no file of the
    // store holds their bytes any more (a forgotten token copy, say). Throws
    // StorageError when the log cannot be emptied.
    void eraseRemovedValues();

    // Runs several writes as one transaction: all of them land, or none.
    void transaction(const std::function<void()> &writes);

    // Test hook: makes the next writes fail as a broken disk would.
    void setFailWrites(bool fail) { m_failWrites = fail; }

    // While a write's device copy is made, its database transaction is open
    // and may still roll back: nothing of it may land in this store before
    // it commits (a kept answer written here would outlive a rolled back or
    // refused copy). A write or removal inside the window is a fault of the
    // caller: it throws when keep windows are strict (tests), and is logged
    // otherwise.
    class KeepWindow {
    public:
        explicit KeepWindow(Preferences &prefs) : m_prefs(prefs) { ++m_prefs.m_keepWindows; }
        ~KeepWindow() { --m_prefs.m_keepWindows; }
        KeepWindow(const KeepWindow &) = delete;
        KeepWindow &operator=(const KeepWindow &) = delete;

    private:
        Preferences &m_prefs;
    };
    static void setStrictKeepWindows(bool strict);

private:
    enum class Kind { Text = 0, TextList = 1, Int = 2, Bool = 3 };
    struct Entry {
        Kind kind;
        QVariant value;
        // The value is still in the file only (see the class comment).
        bool deferred = false;
    };
    struct Connection;
    struct Background;
    void write(const QString &key, const Entry &entry);
    // The file of a long text that a write replaced or removed: removed now,
    // or when the transaction it is part of has landed.
    void dropFile(const QString &name);
    // The entry under the key with its value read, or nullptr when there is none
    // (or its deferred value cannot be read).
    const Entry *entry(const QString &key) const;
    QString m_path;
    std::unique_ptr<Connection> m_db;
    mutable QHash<QString, Entry> m_values;
    // Refuses (or logs) a write made inside a keep window.
    void checkOutsideKeep(const QString &key) const;
    bool m_failWrites = false;
    int m_keepWindows = 0;
    int m_transactionDepth = 0;
    // The files dropFile leaves for the end of the open transaction.
    QStringList m_filesAfterCommit;
    std::unique_ptr<Background> m_background;
    mutable std::shared_ptr<FileReader> m_fileReader;
};

// A time kept as ISO-8601 text under the key, in local time; nothing when it
// is missing, empty, not a time or cannot be read.
std::optional<QDateTime> storedLocalTime(Preferences &prefs, const QString &key);

} // namespace kivo
