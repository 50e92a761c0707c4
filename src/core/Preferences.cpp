#include "core/Preferences.h"

#include "core/Json.h"
#include "core/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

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

Preferences::Preferences(const QString &filePath)
    : m_path(filePath), m_connection(QStringLiteral("kivo_prefs_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(filePath);
    if (!db.open())
        throw StorageError("cannot open preferences: " + db.lastError().text().toStdString());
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
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec())
        throw StorageError("cannot remove preference: " + q.lastError().text().toStdString());
    m_values.remove(key);
}

void Preferences::transaction(const std::function<void()> &writes)
{
    auto db = QSqlDatabase::database(m_connection);
    if (m_transactionDepth > 0) {
        writes();
        return;
    }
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
