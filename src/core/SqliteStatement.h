#pragma once

// A statement stepped through the SQLite C API with its arguments bound:
// the local database and the preferences store both step their statements
// this way.

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>
#include <sqlite3.h>

namespace kivo::sqlite {

// Binds one value the way the Qt driver does: null texts, bytes and values
// as NULL, whole numbers and truth values as integers, texts as they are,
// anything else as its text. Texts go in as UTF-8, the file's own encoding,
// so that SQLite need not translate them on its way; texts keeps them
// until the statement is reset.
using BoundTexts = QVarLengthArray<QByteArray, 12>;
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, BoundTexts &texts);

// A text column as a string (null for NULL).
QString columnText(sqlite3_stmt *stmt, int column);

// Sets SQLite up for this process before its first connection opens (once;
// later calls do nothing): SQLite keeps no count of the memory it holds.
// That count is kept under one lock shared by every connection of the
// process, taken at each allocation: while the background worker stored a
// long answer, the UI thread's reads and writes waited for it.
void setUpSqlite();

// A kept statement with its arguments bound (ok: there is a statement and
// every argument took), reset and cleared when it goes out of scope, so that
// no read keeps its snapshot of the file; it keeps the texts the bindings
// point to until then.
struct BoundStatement {
    BoundStatement(sqlite3_stmt *statement, const QVariantList &args) : stmt(statement), ok(statement != nullptr)
    {
        for (qsizetype i = 0; i < args.size() && ok; ++i)
            ok = bindValue(stmt, int(i) + 1, args.at(i), texts) == SQLITE_OK;
    }
    ~BoundStatement()
    {
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
    BoundStatement(const BoundStatement &) = delete;
    BoundStatement &operator=(const BoundStatement &) = delete;

    // One step: SQLITE_ROW, SQLITE_DONE or the failure's code (SQLITE_MISUSE
    // when the statement or an argument did not take).
    int step() const { return ok ? sqlite3_step(stmt) : SQLITE_MISUSE; }

    sqlite3_stmt *stmt;
    BoundTexts texts;
    bool ok;
};

} // namespace kivo::sqlite
