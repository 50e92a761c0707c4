#include "core/Preferences.h"

#include "core/Json.h"
#include "core/LargeBuffer.h"
#include "core/Logging.h"
#include "core/PreferenceValueFiles.h"
#include "core/PrivateFiles.h"
#include "core/SqliteStatement.h"

#include <QFileInfo>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QByteArrayMatcher>

#include <algorithm>
#include <cstring>

#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kivo {

namespace {
// How long a connection waits for another one that holds the file: the
// store's own connection serves the user's thread and gives up sooner than
// the background worker's.
constexpr int kPrefsBusyTimeoutMs = 5000;
constexpr int kPrefsBackgroundBusyTimeoutMs = 10000;
// The page size of the store's file (see Connection::useLargePages).
constexpr int kLargePageBytes = 65536;
constexpr int kLogPagesBeforeCopy = 64;
// The kind a row is stored with when its text is in a file of its own (the
// row's value is then the file's name); read as a text.
constexpr int kTextInFile = 4;

QString encodeList(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList decodeList(const QString &text)
{
    QStringList out;
    const auto arr = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const auto &v : arr)
        out << v.toString();
    return out;
}

QVariant decodeValue(int kind, const QString &text)
{
    switch (kind) {
    case 0: return text;
    case 1: return decodeList(text);
    case 2: return text.toLongLong();
    case 3: return text == QLatin1String("1");
    }
    return text;
}

struct PrefsStatementFinalizer {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using PrefsOwnedStatement = std::unique_ptr<sqlite3_stmt, PrefsStatementFinalizer>;

// A key or value as it is bound: never NULL, which the table refuses (an
// empty text is "").
QVariant storedText(const QString &text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

// Runs a bound write: whether it went through.
bool runWrite(const sqlite::BoundStatement &write) { return write.step() == SQLITE_DONE; }
} // namespace

// One connection to the store's file, with the statements it runs again and
// again prepared on first use and kept until it closes. Each connection is
// used by one thread at a time (the store's own, or the background worker),
// so SQLite need not lock it on every call.
struct Preferences::Connection {
    enum Kept { Upsert, Remove, ReadValue, ReadPlace, KeptCount };

    // Where a stored value lies: in its row (rowid), or in a file of its own.
    struct Place {
        qint64 rowId = 0;
        QString file;
    };

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection()
    {
        for (sqlite3_stmt *stmt : kept)
            sqlite3_finalize(stmt);
        sqlite3_close(handle);
    }

    // False when the file cannot be opened; error() tells why.
    bool open(const QString &path, int busyTimeoutMs)
    {
        files.emplace(path);
        sqlite::setUpSqlite();
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
            openError = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
            sqlite3_close(db);
            return false;
        }
        handle = db;
        sqlite3_busy_timeout(handle, busyTimeoutMs);
        return true;
    }

    QString error() const { return handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : openError; }

    // Runs statements whose rows are not wanted; false when one fails.
    bool exec(const char *sql) const { return handle && sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // A statement run once (nullptr when it cannot be prepared; see error).
    PrefsOwnedStatement prepare(const char *sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        if (handle)
            sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
        return PrefsOwnedStatement(stmt);
    }

    // The UTF-8 bytes of a stored value read straight into one buffer (a
    // long kept answer is not assembled and then copied again); nothing
    // when the row is missing or cannot be read so.
    std::optional<QByteArray> valueBytes(const QVariant &storedKey, qsizetype most = -1)
    {
        const std::optional<Place> at = place(storedKey);
        if (!at)
            return std::nullopt;
        if (!at->file.isNull())
            return files->read(at->file, most);
        // Kept answers of megabytes are read from the mapped file, not copied
        // in by a read of each page (mapped once the first is asked for, so
        // that opening the store at a start maps nothing).
        if (!mapped)
            mapped = exec("PRAGMA mmap_size=268435456");
        sqlite3_blob *blob = nullptr;
        if (sqlite3_blob_open(handle, "main", "prefs", "value", at->rowId, 0, &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            return std::nullopt;
        }
        const qsizetype size = sqlite3_blob_bytes(blob);
        QByteArray bytes(most < 0 ? size : std::min(size, most), Qt::Uninitialized);
        prefaultLargeBuffer(bytes.data(), size_t(bytes.size()));
        const int rc = sqlite3_blob_read(blob, bytes.data(), int(bytes.size()), 0);
        sqlite3_blob_close(blob);
        return rc == SQLITE_OK ? std::optional<QByteArray>(std::move(bytes)) : std::nullopt;
    }

    // Whether the stored value under the key holds the bytes the matcher
    // looks for (bytesSize long), read from the mapped file (or its own
    // file) a piece at a time: a long kept answer is never copied whole.
    // Nothing when the value cannot be read so.
    std::optional<bool> valueHolds(const QVariant &storedKey, const QByteArrayMatcher &matcher, qsizetype bytesSize)
    {
        const std::optional<Place> at = place(storedKey);
        if (!at)
            return false;
        if (!at->file.isNull())
            return files->holds(at->file, matcher, bytesSize).value_or(false);
        if (!mapped)
            mapped = exec("PRAGMA mmap_size=268435456");
        sqlite3_blob *blob = nullptr;
        if (sqlite3_blob_open(handle, "main", "prefs", "value", at->rowId, 0, &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            return std::nullopt;
        }
        const std::optional<bool> holds =
            holdsInPieces(sqlite3_blob_bytes(blob), matcher, bytesSize, [blob](char *into, qint64 count, qint64 from) {
                return sqlite3_blob_read(blob, into, int(count), int(from)) == SQLITE_OK;
            });
        sqlite3_blob_close(blob);
        return holds;
    }

    // The size in bytes of a stored value, read without its bytes (only
    // the first page of a long one); nothing when the row is missing.
    std::optional<qint64> valueSize(const QVariant &storedKey)
    {
        const std::optional<Place> at = place(storedKey);
        if (!at)
            return std::nullopt;
        if (!at->file.isNull())
            return files->size(at->file);
        sqlite3_blob *blob = nullptr;
        const bool opened = sqlite3_blob_open(handle, "main", "prefs", "value", at->rowId, 0, &blob) == SQLITE_OK;
        const std::optional<qint64> size = opened ? std::optional<qint64>(sqlite3_blob_bytes(blob)) : std::nullopt;
        sqlite3_blob_close(blob);
        return size;
    }

    // A stored text with the companion of the file it is in (none when it
    // is in its row); nothing when the row is missing.
    std::optional<FileReader::TextWithCompanion> storedUtf8WithCompanion(const QVariant &storedKey)
    {
        const QString file = fileOf(storedKey);
        if (file.isNull()) {
            std::optional<QByteArray> text = storedUtf8(storedKey);
            return text ? std::optional<FileReader::TextWithCompanion>({std::move(*text), std::nullopt}) : std::nullopt;
        }
        // Both files read at once: the disk reads the companion while it
        // reads the text, and the caller waits for the longer of the two.
        const PreferenceValueFiles *values = &*files;
        std::future<std::optional<QByteArray>> companion;
        try {
            companion = std::async(std::launch::async, [values, file] { return values->readCompanion(file); });
        } catch (const std::system_error &) {
            // No thread for it: the companion is read after the text.
        }
        std::optional<QByteArray> text = files->read(file);
        std::optional<QByteArray> index = companion.valid() ? companion.get() : files->readCompanion(file);
        if (!text)
            return std::nullopt;
        return FileReader::TextWithCompanion{std::move(*text), std::move(index)};
    }

    // The UTF-8 bytes of a stored text, read at once into one buffer where
    // it can be (valueBytes), else through a query; nothing when the row is
    // missing.
    std::optional<QByteArray> storedUtf8(const QVariant &storedKey)
    {
        if (std::optional<QByteArray> read = valueBytes(storedKey))
            return read;
        if (!fileOf(storedKey).isNull())
            return std::nullopt;
        const sqlite::BoundStatement q(statement(ReadValue), {storedKey});
        if (q.step() != SQLITE_ROW)
            return std::nullopt;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(q.stmt, 0));
        return QByteArray(text ? text : "", sqlite3_column_bytes(q.stmt, 0));
    }

    // A kept statement (nullptr when it cannot be prepared; see error).
    sqlite3_stmt *statement(Kept which)
    {
        static constexpr const char *kSql[KeptCount] = {
            "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, ?, ?)",
            "DELETE FROM prefs WHERE key = ?",
            "SELECT value FROM prefs WHERE key = ?",
            "SELECT rowid, CASE WHEN kind = 4 THEN value END FROM prefs WHERE key = ?",
        };
        if (!kept[which] && handle)
            sqlite3_prepare_v3(handle, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &kept[which], nullptr);
        return kept[which];
    }

    // Where the value under the key lies; nothing when there is none.
    std::optional<Place> place(const QVariant &storedKey)
    {
        const sqlite::BoundStatement q(statement(ReadPlace), {storedKey});
        if (q.step() != SQLITE_ROW)
            return std::nullopt;
        Place at{sqlite3_column_int64(q.stmt, 0), QString()};
        if (sqlite3_column_type(q.stmt, 1) != SQLITE_NULL)
            at.file = sqlite::columnText(q.stmt, 1);
        return at;
    }

    // The name of the file that holds the value under the key; a null text
    // when the value is in its row (or there is none).
    QString fileOf(const QVariant &storedKey)
    {
        const std::optional<Place> at = place(storedKey);
        return at ? at->file : QString();
    }

    // Writes the value under the key; a null text when it went through,
    // else why it did not.
    QString upsert(const QString &key, Kind kind, const QString &text) { return upsertUtf8(key, kind, text.toUtf8()); }

    // The same for a text given as its UTF-8 bytes, written as they are.
    QString upsertUtf8(const QString &key, Kind kind, const QByteArray &utf8) { return upsertStored(key, int(kind), utf8); }

    // The same with the kind the row is stored with.
    QString upsertStored(const QString &key, int storedKind, const QByteArray &utf8)
    {
        const sqlite::BoundStatement q(statement(Upsert), {storedText(key), qint64(storedKind)});
        if (q.ok && sqlite3_bind_text(q.stmt, 3, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()), SQLITE_STATIC) != SQLITE_OK)
            return error();
        return runWrite(q) ? QString() : error();
    }

    // The size of a page of the file.
    int pageSize() const
    {
        const auto pragma = prepare("PRAGMA page_size");
        const sqlite::BoundStatement q(pragma.get(), {});
        return q.step() == SQLITE_ROW ? int(sqlite3_column_int64(q.stmt, 0)) : 0;
    }

    // Stores the values in pages of kLargePageBytes. A kept answer of
    // megabytes is a chain of pages that SQLite each copies, checksums and
    // writes to its log, then copies into the file: in pages of 64 KiB a
    // 28 MB answer takes 430 pages instead of 7,000, and its write about a
    // sixth of the processor time. A new file takes the size at once; a file
    // made with smaller pages is rebuilt once (a file in the log's mode keeps
    // its page size, so it leaves that mode for the rebuild and the caller
    // turns it on again). False when the file keeps its pages: another
    // connection holds it, or the rebuild failed and left it as it was; it
    // works as before.
    bool useLargePages()
    {
        if (pageSize() == kLargePageBytes)
            return true;
        const QByteArray setSize = "PRAGMA page_size=" + QByteArray::number(kLargePageBytes);
        exec(setSize.constData());
        if (pageSize() == kLargePageBytes)
            return true;
        // Another connection to the file refuses the change at once instead of holding up the start.
        sqlite3_busy_timeout(handle, 0);
        bool outOfLog = false;
        {
            const auto leaveLog = prepare("PRAGMA journal_mode=DELETE");
            const sqlite::BoundStatement left(leaveLog.get(), {});
            outOfLog = left.step() == SQLITE_ROW
                && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(left.stmt, 0)), "delete") == 0;
        }
        const bool rebuilt = outOfLog && exec(setSize.constData()) && exec("VACUUM") && pageSize() == kLargePageBytes;
        sqlite3_busy_timeout(handle, kPrefsBusyTimeoutMs);
        return rebuilt;
    }

    // How every connection to the store writes: the log is flushed to the
    // disk when it is copied into the file, not at every commit, and it is
    // copied once it holds about 4 MiB (64 of the large pages, as SQLite's
    // 1,000 pages of 4 KiB), by the connection whose commit filled it.
    void writeAsTheStore() const
    {
        exec("PRAGMA synchronous=NORMAL");
        const QByteArray copyAt = "PRAGMA wal_autocheckpoint=" + QByteArray::number(kLogPagesBeforeCopy);
        exec(copyAt.constData());
    }

    // Removed and replaced values are overwritten with zeros in the file (a
    // forgotten token copy leaves no bytes behind). The setting is the
    // connection's own: every connection to the store turns it on.
    bool eraseDeletedContent() const
    {
        const auto pragma = prepare("PRAGMA secure_delete=ON");
        const sqlite::BoundStatement q(pragma.get(), {});
        return q.step() == SQLITE_ROW && sqlite3_column_int64(q.stmt, 0) == 1;
    }

    sqlite3 *handle = nullptr;
    // The files of the long texts (see PreferenceValueFiles), from open() on.
    std::optional<PreferenceValueFiles> files;
    bool mapped = false;
    QString openError;
    sqlite3_stmt *kept[KeptCount] = {};
};

// The worker of the background writes: one thread with its own connection,
// started by the first background write. Writes wait in `pending` (the newest
// per key); the worker writes what waits as one transaction.
//
// `fileLock` orders the file's writers: the worker holds it from taking a
// batch to committing it, and the store's own writes (and transactions) hold
// it too, dropping a waiting background write of the key they write. A
// background text is therefore never written over a newer normal write. A
// normal write that finds the worker holding the file waits in `pending`
// too, behind the batch, rather than holding up its caller (the UI thread)
// for as long as the batch of a long answer takes.
struct Preferences::Background {
    // A write waiting for the worker: a value of a kind as its UTF-8 text, or a removal.
    struct Pending {
        Kind kind = Kind::Text;
        QByteArray utf8;
        bool removal = false;
        // Made and written beside the text's own file (see setStringInBackground).
        std::function<QByteArray()> companion;
    };

    explicit Background(QString path) : path(std::move(path)) {}

    ~Background()
    {
        {
            std::lock_guard lock(queueLock);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    void enqueue(const QString &key, Pending write)
    {
        {
            std::lock_guard lock(queueLock);
            if (!pending.contains(key))
                order.append(key);
            pending.insert(key, std::move(write));
            if (!worker.joinable())
                worker = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

    // Called with fileLock held.
    void drop(const QString &key)
    {
        std::lock_guard lock(queueLock);
        if (pending.remove(key))
            order.removeOne(key);
    }

    void waitUntilWritten()
    {
        std::unique_lock lock(queueLock);
        written.wait(lock, [this] { return pending.isEmpty() && !writing; });
    }

    void run()
    {
        Connection db;
        if (!db.open(path, kPrefsBackgroundBusyTimeoutMs))
            qCWarning(lcCore).noquote() << "background preference writes: cannot open the store:" << db.error();
        else if (!db.eraseDeletedContent())
            qCWarning(lcCore).noquote() << "background preference writes: replaced values are not erased:" << db.error();
        db.writeAsTheStore();
        for (;;) {
            {
                std::unique_lock lock(queueLock);
                wake.wait(lock, [this] { return stopping || !pending.isEmpty(); });
                if (pending.isEmpty() && stopping)
                    break;
            }
            std::lock_guard file(fileLock);
            QHash<QString, Pending> batch;
            QStringList keys;
            {
                std::lock_guard lock(queueLock);
                batch.swap(pending);
                keys.swap(order);
                writing = !batch.isEmpty();
            }
            if (!batch.isEmpty())
                writeBatch(db, keys, batch);
            {
                std::lock_guard lock(queueLock);
                writing = false;
            }
            written.notify_all();
        }
    }

    // Writes a batch as one transaction. A long text goes to a file of its
    // own first (flushed to the disk before its row lands); the files of the
    // values it replaces are removed once the batch has landed, and its own
    // new files when it has not.
    static void writeBatch(Connection &db, const QStringList &keys, const QHash<QString, Pending> &batch)
    {
        // The batch reads where each value lies before it writes: it holds
        // the file from the start, so that no other write comes in between.
        if (!db.exec("BEGIN IMMEDIATE")) {
            qCWarning(lcCore).noquote() << "background preference writes: not written:" << db.error();
            return;
        }
        QStringList written;
        QStringList replaced;
        QString failure;
        for (const QString &key : keys) {
            const Pending write = batch.value(key);
            const QString before = db.fileOf(storedText(key));
            failure = writeOne(db, key, write, written);
            if (!failure.isNull())
                break;
            if (!before.isNull())
                replaced << before;
        }
        if (!written.isEmpty() && failure.isNull())
            db.files->syncFolder();
        if (failure.isNull() && !db.exec("COMMIT"))
            failure = QStringLiteral("not committed: ") + db.error();
        if (!failure.isNull()) {
            qCWarning(lcCore).noquote() << "background preference write failed:" << failure;
            db.exec("ROLLBACK");
        }
        for (const QString &name : failure.isNull() ? replaced : written)
            db.files->remove(name);
    }

    // One write of a batch; a null text when it went through, else why not.
    // The name of a file it wrote is added to `written`.
    static QString writeOne(Connection &db, const QString &key, const Pending &write, QStringList &written)
    {
        if (write.removal) {
            const sqlite::BoundStatement q(db.statement(Connection::Remove), {storedText(key)});
            return runWrite(q) ? QString() : db.error();
        }
        if (write.kind != Kind::Text || write.utf8.size() < kOwnFileBytes)
            return db.upsertUtf8(key, write.kind, write.utf8);
        QString failure;
        const std::optional<QString> file = db.files->write(write.utf8, failure);
        if (!file)
            return failure;
        written << *file;
        if (write.companion)
            writeCompanion(db, *file, write.companion);
        return db.upsertStored(key, kTextInFile, file->toUtf8());
    }

    // Without its companion the text is read as before.
    static void writeCompanion(Connection &db, const QString &file, const std::function<QByteArray()> &companion)
    {
        QString lost;
        try {
            const QByteArray bytes = companion();
            if (bytes.isEmpty() || db.files->writeCompanion(file, bytes, lost))
                return;
        } catch (const std::exception &failure) {
            lost = QString::fromLocal8Bit(failure.what());
        }
        qCWarning(lcCore).noquote() << "a companion of a background preference was not written:" << lost;
    }

    const QString path;
    std::recursive_mutex fileLock;
    std::mutex queueLock;
    std::condition_variable wake;
    std::condition_variable written;
    QHash<QString, Pending> pending;
    QStringList order;
    bool writing = false;
    bool stopping = false;
    std::thread worker;
};

Preferences::Preferences(const QString &filePath)
    : m_path(filePath), m_db(std::make_unique<Connection>()), m_background(std::make_unique<Background>(filePath))
{
    // The file and its companions are the user's only (the folder is made
    // private where the application chooses it). A file that cannot be made
    // private is still used: the preferences are needed to start.
    makeFolderForPrivateFiles(QFileInfo(filePath).absolutePath());
    if (!preparePrivateDatabaseFile(filePath))
        qCWarning(lcCore).noquote() << "the preferences file could not be made private:" << filePath;
    if (!m_db->open(filePath, kPrefsBusyTimeoutMs))
        throw StorageError("cannot open preferences: " + m_db->error().toStdString());
    if (!m_db->eraseDeletedContent())
        qCWarning(lcCore).noquote() << "removed preferences are not erased from the file:" << m_db->error();
    if (!m_db->useLargePages())
        qCWarning(lcCore).noquote() << "the preferences file keeps its small pages:" << m_db->error();
    m_db->exec("PRAGMA journal_mode=WAL");
    m_db->writeAsTheStore();
    if (!m_db->exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)"))
        throw StorageError("cannot prepare preferences: " + m_db->error().toStdString());
    // Deferred values are left in the file: SQLite does not even read them.
    // A text in a file of its own is read when first asked for, as they are.
    const auto all = m_db->prepare("SELECT key, kind, CASE WHEN kind = 4 OR (substr(key, 1, ?) = ? AND substr(key, -9) <> '_saved_at') "
                                   "THEN NULL ELSE value END, CASE WHEN kind = 4 THEN value END FROM prefs");
    const sqlite::BoundStatement q(all.get(), {qint64(kDeferredKeyPrefix.size()), kDeferredKeyPrefix});
    QSet<QString> files;
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) {
        const int kind = int(sqlite3_column_int64(q.stmt, 1));
        Entry entry{kind == kTextInFile ? Kind::Text : static_cast<Kind>(kind), QVariant(),
                    sqlite3_column_type(q.stmt, 2) == SQLITE_NULL};
        if (!entry.deferred)
            entry.value = decodeValue(kind, sqlite::columnText(q.stmt, 2));
        if (kind == kTextInFile)
            files.insert(sqlite::columnText(q.stmt, 3));
        m_values.insert(sqlite::columnText(q.stmt, 0), entry);
    }
    if (rc != SQLITE_DONE)
        throw StorageError("cannot read preferences: " + m_db->error().toStdString());
    // Files whose rows never landed (the store stopped first), or that a
    // store stopped before removing.
    m_db->files->removeAllBut(files);
}

const Preferences::Entry *Preferences::entry(const QString &key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return nullptr;
    // A background text is kept as the bytes it came as until first read.
    if (it->value.typeId() == QMetaType::QByteArray)
        it->value = QString::fromUtf8(it->value.toByteArray());
    if (it->deferred) {
        const std::optional<QByteArray> stored = m_db->storedUtf8(storedText(key));
        if (!stored)
            return nullptr;
        it->value = decodeValue(static_cast<int>(it->kind), QString::fromUtf8(*stored));
        it->deferred = false;
    }
    return &*it;
}

Preferences::~Preferences()
{
    // The background writes land before the connection closes.
    m_background.reset();
    m_db.reset();
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    const Entry *it = entry(key);
    if (!it || it->kind != Kind::Text)
        return std::nullopt;
    return it->value.toString();
}

std::optional<QByteArray> Preferences::getUtf8(const QString &key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->kind != Kind::Text)
        return std::nullopt;
    if (it->deferred) {
        std::optional<QByteArray> read = m_db->storedUtf8(storedText(key));
        if (!read)
            return std::nullopt;
        const QByteArray utf8 = std::move(*read);
        // Kept as bytes until read as a text (see entry()).
        it->value = QVariant(utf8);
        it->deferred = false;
        return utf8;
    }
    if (it->value.typeId() == QMetaType::QByteArray)
        return it->value.toByteArray();
    return it->value.toString().toUtf8();
}

QStringList Preferences::keysWithTextContaining(const QString &keyPrefix, const QByteArray &bytes) const
{
    QStringList found;
    if (bytes.isEmpty())
        return found;
    const QString asText = QString::fromUtf8(bytes);
    const QByteArrayMatcher matcher(bytes);
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (it->kind != Kind::Text || !it.key().startsWith(keyPrefix))
            continue;
        std::optional<bool> holds;
        if (!it->deferred) {
            holds = it->value.typeId() == QMetaType::QByteArray ? it->value.toByteArray().contains(bytes)
                                                                 : it->value.toString().contains(asText);
        } else if (!(holds = m_db->valueHolds(storedText(it.key()), matcher, bytes.size()))) {
            // Not readable in pieces: SQLite searches it.
            const auto search = m_db->prepare("SELECT instr(CAST(value AS BLOB), ?) > 0 FROM prefs WHERE key = ?");
            const sqlite::BoundStatement q(search.get(), {bytes, storedText(it.key())});
            holds = q.step() == SQLITE_ROW && sqlite3_column_int64(q.stmt, 0) != 0;
        }
        if (*holds)
            found << it.key();
    }
    return found;
}

// The reader's connection, opened by its first read (on the thread that reads).
struct Preferences::FileReader::Open {
    QString path;
    std::mutex lock;
    std::unique_ptr<Connection> db;

    // The connection, opened now when it is not yet (with `lock` held); null
    // when the file cannot be opened.
    Connection *connection()
    {
        if (!db) {
            auto opened = std::make_unique<Connection>();
            if (!opened->open(path, kPrefsBusyTimeoutMs)) {
                qCWarning(lcCore).noquote() << "the preferences file could not be opened for a read:" << opened->error();
                return nullptr;
            }
            db = std::move(opened);
        }
        return db.get();
    }
};

Preferences::FileReader::FileReader(QString path) : m_open(std::make_unique<Open>())
{
    m_open->path = std::move(path);
}

Preferences::FileReader::~FileReader() = default;

std::optional<QByteArray> Preferences::FileReader::utf8(const QString &key)
{
    const std::lock_guard lock(m_open->lock);
    Connection *db = m_open->connection();
    return db ? db->storedUtf8(storedText(key)) : std::nullopt;
}

std::optional<QByteArray> Preferences::FileReader::utf8Head(const QString &key, qsizetype size)
{
    const std::lock_guard lock(m_open->lock);
    Connection *db = m_open->connection();
    return db ? db->valueBytes(storedText(key), size) : std::nullopt;
}

std::optional<Preferences::FileReader::TextWithCompanion> Preferences::FileReader::utf8WithCompanion(const QString &key)
{
    const std::lock_guard lock(m_open->lock);
    Connection *db = m_open->connection();
    return db ? db->storedUtf8WithCompanion(storedText(key)) : std::nullopt;
}

bool Preferences::textInFileOnly(const QString &key) const
{
    const auto it = m_values.constFind(key);
    return it != m_values.cend() && it->kind == Kind::Text && it->deferred;
}

std::optional<qint64> Preferences::fileTextSize(const QString &key) const
{
    if (!textInFileOnly(key))
        return std::nullopt;
    return m_db->valueSize(storedText(key));
}

std::shared_ptr<Preferences::FileReader> Preferences::fileReader() const
{
    if (!m_fileReader)
        m_fileReader = std::make_shared<FileReader>(m_path);
    return m_fileReader;
}

bool Preferences::keepTextReadFromFile(const QString &key, const QByteArray &utf8)
{
    if (!textInFileOnly(key))
        return false;
    // Kept as bytes until read as a text (see entry()).
    Entry &kept = m_values[key];
    kept.value = QVariant(utf8);
    kept.deferred = false;
    return true;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    const Entry *it = entry(key);
    if (!it || it->kind != Kind::TextList)
        return std::nullopt;
    return it->value.toStringList();
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const Entry *it = entry(key);
    if (!it || it->kind != Kind::Int)
        return std::nullopt;
    return it->value.toLongLong();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    const Entry *it = entry(key);
    if (!it || it->kind != Kind::Bool)
        return std::nullopt;
    return it->value.toBool();
}

void Preferences::setString(const QString &key, const QString &value) { write(key, Entry{Kind::Text, value}); }
void Preferences::setStringList(const QString &key, const QStringList &value) { write(key, Entry{Kind::TextList, value}); }
void Preferences::setInt(const QString &key, qint64 value) { write(key, Entry{Kind::Int, value}); }
void Preferences::setBool(const QString &key, bool value) { write(key, Entry{Kind::Bool, value}); }

namespace {
bool strictKeepWindows = false;
} // namespace

void Preferences::setStrictKeepWindows(bool strict) { strictKeepWindows = strict; }

void Preferences::checkOutsideKeep(const QString &key) const
{
    if (m_keepWindows == 0)
        return;
    if (strictKeepWindows)
        throw std::logic_error("a preference was written while a device copy was being made: " + key.toStdString());
    qCWarning(lcCore).noquote() << "a preference was written while a device copy was being made:" << key;
}

void Preferences::write(const QString &key, const Entry &entry)
{
    checkOutsideKeep(key);
    if (m_failWrites)
        throw StorageError("preferences store is not writable");
    QString text;
    switch (entry.kind) {
    case Kind::Text:
        text = entry.value.toString();
        // An empty text is stored as "", never as NULL (which the table refuses).
        if (text.isNull())
            text = QLatin1String("");
        break;
    case Kind::TextList: text = encodeList(entry.value.toStringList()); break;
    case Kind::Int: text = QString::number(entry.value.toLongLong()); break;
    case Kind::Bool: text = entry.value.toBool() ? QStringLiteral("1") : QStringLiteral("0"); break;
    }
    // A default-constructed text would be bound as SQL NULL, which the table refuses.
    if (text.isNull())
        text = QLatin1String("");
    std::unique_lock file(m_background->fileLock, std::try_to_lock);
    if (!file.owns_lock()) {
        m_background->enqueue(key, Background::Pending{entry.kind, text.toUtf8(), false, {}});
        m_values.insert(key, entry);
        return;
    }
    m_background->drop(key);
    const QString before = m_db->fileOf(storedText(key));
    const QString failure = m_db->upsert(key, entry.kind, text);
    if (!failure.isNull())
        throw StorageError("cannot write preference: " + failure.toStdString());
    m_values.insert(key, entry);
    dropFile(before);
}

void Preferences::dropFile(const QString &name)
{
    if (name.isNull())
        return;
    if (m_transactionDepth > 0)
        m_filesAfterCommit << name;
    else
        m_db->files->remove(name);
}

void Preferences::remove(const QString &key)
{
    checkOutsideKeep(key);
    if (m_failWrites)
        throw StorageError("preferences store is not writable");
    std::unique_lock file(m_background->fileLock, std::try_to_lock);
    if (!file.owns_lock()) {
        m_background->enqueue(key, Background::Pending{Kind::Text, QByteArray(), true, {}});
        m_values.remove(key);
        return;
    }
    m_background->drop(key);
    const QString before = m_db->fileOf(storedText(key));
    const sqlite::BoundStatement q(m_db->statement(Connection::Remove), {storedText(key)});
    if (!runWrite(q))
        throw StorageError("cannot remove preference: " + m_db->error().toStdString());
    m_values.remove(key);
    dropFile(before);
}

void Preferences::eraseRemovedValues()
{
    if (m_failWrites)
        throw StorageError("preferences store is not writable");
    if (m_transactionDepth > 0)
        throw StorageError("cannot empty the preferences log inside a transaction");
    // Writes waiting behind a batch (a removal of what is to be forgotten,
    // say) land first; no background batch is being written meanwhile.
    m_background->waitUntilWritten();
    std::lock_guard file(m_background->fileLock);
    const auto checkpoint = m_db->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    const sqlite::BoundStatement q(checkpoint.get(), {});
    if (q.step() != SQLITE_ROW)
        throw StorageError("cannot empty the preferences log: " + m_db->error().toStdString());
    // The first column tells whether a reader kept the log from being emptied.
    if (sqlite3_column_int64(q.stmt, 0) != 0)
        throw StorageError("cannot empty the preferences log: it is still being read");
}

void Preferences::transaction(const std::function<void()> &writes)
{
    if (m_transactionDepth > 0) {
        writes();
        return;
    }
    // The whole transaction holds the file against background writes.
    std::lock_guard file(m_background->fileLock);
    const auto before = m_values;
    // Held from the start: its writes read where the values they replace lie.
    if (!m_db->exec("BEGIN IMMEDIATE"))
        throw StorageError("cannot start preferences transaction");
    ++m_transactionDepth;
    try {
        writes();
    } catch (...) {
        --m_transactionDepth;
        m_db->exec("ROLLBACK");
        m_values = before;
        m_filesAfterCommit.clear();
        throw;
    }
    --m_transactionDepth;
    const QStringList replaced = std::exchange(m_filesAfterCommit, {});
    if (!m_db->exec("COMMIT")) {
        m_db->exec("ROLLBACK");
        m_values = before;
        throw StorageError("cannot commit preferences");
    }
    for (const QString &name : replaced)
        dropFile(name);
}

void Preferences::setStringInBackground(const QString &key, QByteArray utf8, std::function<QByteArray()> companion)
{
    checkOutsideKeep(key);
    if (m_failWrites)
        throw StorageError("preferences store is not writable");
    m_values.insert(key, Entry{Kind::Text, QVariant(utf8)});
    m_background->enqueue(key, Background::Pending{Kind::Text, std::move(utf8), false, std::move(companion)});
}

void Preferences::waitForBackgroundWrites() { m_background->waitUntilWritten(); }

bool Preferences::writingInBackground() const
{
    std::lock_guard lock(m_background->queueLock);
    return m_background->writing;
}

std::optional<QDateTime> storedLocalTime(Preferences &prefs, const QString &key)
{
    try {
        const QString stored = prefs.getString(key).value_or(QString());
        if (stored.trimmed().isEmpty())
            return std::nullopt;
        const QDateTime time = parseIsoDateTime(stored);
        if (!time.isValid())
            return std::nullopt;
        return time.toLocalTime();
    } catch (...) {
        qCWarning(lcCore).noquote() << "stored time" << key << "could not be read:" << failureText(std::current_exception());
        return std::nullopt;
    }
}

} // namespace kivo
