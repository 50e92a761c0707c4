#pragma once

// Statements stepped through the SQLite C API on the local database's own
// connection: a kept statement with its arguments bound, and the error of a
// failed step. For the database's own files only.

#include "core/SqliteStatement.h"
#include "database/DatabaseError.h"

namespace kivo::dbdetail {

// The error SQLite reports for the connection's last call, after `what`.
DatabaseError sqliteError(sqlite3 *db, const QString &what);

// A kept statement with its arguments bound (see sqlite::BoundStatement),
// whose reads throw the database's error when they fail.
struct BoundStatement : sqlite::BoundStatement {
    using sqlite::BoundStatement::BoundStatement;

    // Steps a read: whether it gave a row; throws when the read fails or an
    // argument did not take.
    bool nextRow() const
    {
        const int rc = step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw sqliteError(sqlite3_db_handle(stmt), QStringLiteral("cannot read"));
        return rc == SQLITE_ROW;
    }
};

} // namespace kivo::dbdetail
