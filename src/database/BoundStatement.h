#pragma once

// Statements stepped through the SQLite C API on the local database's own
// connection: a kept statement with its arguments bound, and the error of a
// failed step. For the database's own files only.

#include "database/DatabaseError.h"

#include <QByteArray>
#include <QVarLengthArray>
#include <QVariant>
#include <sqlite3.h>

namespace kivo::dbdetail {

// Binds one value the way the Qt driver does: null texts, bytes and values
// as NULL, whole numbers and truth values as integers, texts as they are,
// anything else as its text. Texts go in as UTF-8, the file's own encoding,
// so that SQLite need not translate them on its way; texts keeps them
// until the statement is reset.
using BoundTexts = QVarLengthArray<QByteArray, 12>;
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, BoundTexts &texts);

// The error SQLite reports for the connection's last call, after `what`.
DatabaseError sqliteError(sqlite3 *db, const QString &what);

// A kept statement with its arguments bound (ok: every one took), reset
// and cleared when it goes out of scope; it keeps the texts the bindings
// point to until then.
struct BoundStatement {
    BoundStatement(sqlite3_stmt *statement, const QVariantList &args) : stmt(statement)
    {
        for (qsizetype i = 0; i < args.size() && ok; ++i)
            ok = bindValue(stmt, int(i) + 1, args.at(i), texts) == SQLITE_OK;
    }
    ~BoundStatement()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    BoundStatement(const BoundStatement &) = delete;
    BoundStatement &operator=(const BoundStatement &) = delete;

    // Steps a read: whether it gave a row; throws when the read fails or an
    // argument did not take.
    bool nextRow() const
    {
        if (!ok)
            throw sqliteError(sqlite3_db_handle(stmt), QStringLiteral("cannot read"));
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw sqliteError(sqlite3_db_handle(stmt), QStringLiteral("cannot read"));
        return rc == SQLITE_ROW;
    }

    sqlite3_stmt *stmt;
    BoundTexts texts;
    bool ok = true;
};

} // namespace kivo::dbdetail
