/*
 * Gives database tests a raw SQLite connection next to the application's own, so they can run
 * plain SQL on the same file. The constructor opens a connection under a unique name, the methods
 * look it up by that name, and the destructor unregisters it. SQL errors are reported as test
 * failures and do not throw, so a test goes on after one.
 */
#pragma once

#include "core/Async.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <vector>

namespace kivo::test {

// A second, independent connection to a database file: builds old files for
// upgrade tests and looks at what the application's connection committed.
class RawDb {
public:
    // Qt keeps connections in a registry by name, and adding a name twice replaces the first; the
    // random suffix lets several exist at once.
    explicit RawDb(const QString &path) : m_name(QStringLiteral("raw_") + newUuidV4())
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~RawDb()
    {
        {
            // The handle lives in its own block, because removeDatabase() must not run while a
            // copy of the connection is still held. The false argument keeps the lookup from
            // opening it.
            auto db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // Copies all rows out, so the result stays valid after the query is gone. A failed statement
    // gives an empty list.
    std::vector<QVariantList> rows(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        std::vector<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out.push_back(row);
        }
        return out;
    }

    // First column of the first row. Without a row it is -1, while an SQL NULL reads as 0.
    qint64 scalar(const QString &sql)
    {
        const auto r = rows(sql);
        return r.empty() ? -1 : r.front().value(0).toLongLong();
    }

    // Sorted by name; SQLite's own tables, such as sqlite_sequence, are included if the file has
    // them.
    QStringList tables()
    {
        QStringList names;
        for (const auto &row : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
            names << row.value(0).toString();
        return names;
    }

private:
    QString m_name;
};

} // namespace kivo::test
