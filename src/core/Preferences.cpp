#include "core/Preferences.h"

#include "core/Json.h"
#include "core/Logging.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kivo {

namespace {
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

// Removed and replaced values are overwritten with zeros in the file (a
// forgotten token copy leaves no bytes behind). The setting is the
// connection's own: every connection to the store turns it on.
bool eraseDeletedContent(QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA secure_delete=ON")) && q.next() && q.value(0).toInt() == 1;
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
} // namespace

// The worker of the background writes: one thread with its own connection,
// started by the first background write. Texts wait in `pending` (the newest
// per key); the worker writes what waits as one transaction.
//
// `fileLock` orders the file's writers: the worker holds it from taking a
// batch to committing it, and the store's own writes (and transactions) hold
// it too, dropping a waiting background text of the key they write. A
// background text is therefore never written over a newer normal write.
struct Preferences::Background {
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

    void enqueue(const QString &key, QByteArray utf8)
    {
        {
            std::lock_guard lock(queueLock);
            if (!pending.contains(key))
                order.append(key);
            pending.insert(key, std::move(utf8));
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
        const QString name = QStringLiteral("kivo_prefs_bg_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            if (!db.open())
                qCWarning(lcCore).noquote() << "background preference writes: cannot open the store:" << db.lastError().text();
            else if (!eraseDeletedContent(db))
                qCWarning(lcCore).noquote() << "background preference writes: replaced values are not erased:" << db.lastError().text();
            for (;;) {
                {
                    std::unique_lock lock(queueLock);
                    wake.wait(lock, [this] { return stopping || !pending.isEmpty(); });
                    if (pending.isEmpty() && stopping)
                        break;
                }
                std::lock_guard file(fileLock);
                QHash<QString, QByteArray> batch;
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
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    static void writeBatch(QSqlDatabase &db, const QStringList &keys, const QHash<QString, QByteArray> &batch)
    {
        if (!db.isOpen() || !db.transaction()) {
            qCWarning(lcCore).noquote() << "background preference writes: not written:" << db.lastError().text();
            return;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, 0, ?)"));
        for (const QString &key : keys) {
            q.bindValue(0, key);
            q.bindValue(1, QString::fromUtf8(batch.value(key)));
            if (!q.exec()) {
                qCWarning(lcCore).noquote() << "background preference write failed:" << q.lastError().text();
                db.rollback();
                return;
            }
        }
        if (!db.commit()) {
            qCWarning(lcCore).noquote() << "background preference writes: not committed:" << db.lastError().text();
            db.rollback();
        }
    }

    const QString path;
    std::recursive_mutex fileLock;
    std::mutex queueLock;
    std::condition_variable wake;
    std::condition_variable written;
    QHash<QString, QByteArray> pending;
    QStringList order;
    bool writing = false;
    bool stopping = false;
    std::thread worker;
};

Preferences::Preferences(const QString &filePath)
    : m_path(filePath), m_connection(QStringLiteral("kivo_prefs_") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_background(std::make_unique<Background>(filePath))
{
    // The file and its companions are the user's only (the folder is made
    // private where the application chooses it). A file that cannot be made
    // private is still used: the preferences are needed to start.
    makeFolderForPrivateFiles(QFileInfo(filePath).absolutePath());
    if (!preparePrivateDatabaseFile(filePath))
        qCWarning(lcCore).noquote() << "the preferences file could not be made private:" << filePath;
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(filePath);
    if (!db.open())
        throw StorageError("cannot open preferences: " + db.lastError().text().toStdString());
    if (!eraseDeletedContent(db))
        qCWarning(lcCore).noquote() << "removed preferences are not erased from the file:" << db.lastError().text();
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)")))
        throw StorageError("cannot prepare preferences: " + q.lastError().text().toStdString());
    // Deferred values are left in the file: SQLite does not even read them.
    q.prepare(QStringLiteral("SELECT key, kind, CASE WHEN substr(key, 1, ?) = ? AND substr(key, -9) <> '_saved_at' "
                             "THEN NULL ELSE value END FROM prefs"));
    q.addBindValue(kDeferredKeyPrefix.size());
    q.addBindValue(kDeferredKeyPrefix);
    if (!q.exec())
        throw StorageError("cannot read preferences: " + q.lastError().text().toStdString());
    while (q.next()) {
        const int kind = q.value(1).toInt();
        const QVariant stored = q.value(2);
        Entry entry{static_cast<Kind>(kind), QVariant(), stored.isNull()};
        if (!entry.deferred)
            entry.value = decodeValue(kind, stored.toString());
        m_values.insert(q.value(0).toString(), entry);
    }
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
        QSqlQuery q(QSqlDatabase::database(m_connection));
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT value FROM prefs WHERE key = ?"));
        q.addBindValue(key);
        if (!q.exec() || !q.next())
            return nullptr;
        it->value = decodeValue(static_cast<int>(it->kind), q.value(0).toString());
        it->deferred = false;
    }
    return &*it;
}

Preferences::~Preferences()
{
    // The background writes land before the connection closes.
    m_background.reset();
    {
        auto db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    const Entry *it = entry(key);
    if (!it || it->kind != Kind::Text)
        return std::nullopt;
    return it->value.toString();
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

void Preferences::write(const QString &key, const Entry &entry)
{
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
    std::lock_guard file(m_background->fileLock);
    m_background->drop(key);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?, ?, ?)"));
    q.addBindValue(key);
    q.addBindValue(static_cast<int>(entry.kind));
    q.addBindValue(text);
    if (!q.exec())
        throw StorageError("cannot write preference: " + q.lastError().text().toStdString());
    m_values.insert(key, entry);
}

void Preferences::remove(const QString &key)
{
    if (m_failWrites)
        throw StorageError("preferences store is not writable");
    std::lock_guard file(m_background->fileLock);
    m_background->drop(key);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec())
        throw StorageError("cannot remove preference: " + q.lastError().text().toStdString());
    m_values.remove(key);
}

void Preferences::eraseRemovedValues()
{
    if (m_failWrites)
        throw StorageError("preferences store is not writable");
    if (m_transactionDepth > 0)
        throw StorageError("cannot empty the preferences log inside a transaction");
    // No background batch is being written meanwhile.
    std::lock_guard file(m_background->fileLock);
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !q.next())
        throw StorageError("cannot empty the preferences log: " + q.lastError().text().toStdString());
    // The first column tells whether a reader kept the log from being emptied.
    if (q.value(0).toInt() != 0)
        throw StorageError("cannot empty the preferences log: it is still being read");
}

void Preferences::transaction(const std::function<void()> &writes)
{
    auto db = QSqlDatabase::database(m_connection);
    if (m_transactionDepth > 0) {
        writes();
        return;
    }
    // The whole transaction holds the file against background writes.
    std::lock_guard file(m_background->fileLock);
    const auto before = m_values;
    if (!db.transaction())
        throw StorageError("cannot start preferences transaction");
    ++m_transactionDepth;
    try {
        writes();
    } catch (...) {
        --m_transactionDepth;
        db.rollback();
        m_values = before;
        throw;
    }
    --m_transactionDepth;
    if (!db.commit()) {
        db.rollback();
        m_values = before;
        throw StorageError("cannot commit preferences");
    }
}

void Preferences::setStringInBackground(const QString &key, QByteArray utf8)
{
    if (m_failWrites)
        throw StorageError("preferences store is not writable");
    m_values.insert(key, Entry{Kind::Text, QVariant(utf8)});
    m_background->enqueue(key, std::move(utf8));
}

void Preferences::waitForBackgroundWrites() { m_background->waitUntilWritten(); }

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
