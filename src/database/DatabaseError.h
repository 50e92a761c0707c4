#pragma once

#include <QString>
#include <stdexcept>

namespace kivo {

// What went wrong in a call on the local database.
enum class DatabaseErrorKind {
    // The file could not be found, opened or created.
    Open,
    // Bringing an existing file to the current schema failed.
    Migration,
    // A statement broke a constraint (an insert met an existing primary key).
    Constraint,
    // A partial row lacked a required column, named an unknown column, or
    // carried a value the column cannot hold.
    InvalidData,
    // A payload could not be turned into JSON text.
    Encoding,
    // A stored payload is not the JSON text of an object.
    Decoding,
    // Any other failure reported by SQLite.
    Statement,
    // A transaction was rolled back because one of its steps failed even
    // though the body caught that failure.
    RolledBack,
    // A statement came from another thread or from an event loop nested inside
    // an open transaction.
    WrongContext,
};

// Every failure of the local database reaches the caller as this exception.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(DatabaseErrorKind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {
    }

    DatabaseErrorKind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    DatabaseErrorKind m_kind;
    QString m_message;
};

} // namespace kivo
