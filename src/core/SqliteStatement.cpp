/*
 * Moves values between Qt and SQLite: bindValue picks the bind call by the type the value holds,
 * and columnText reads a text column back.
 */
#include "core/SqliteStatement.h"

namespace kivo::sqlite {

int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, BoundTexts &texts)
{
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.isNull())
            return sqlite3_bind_null(stmt, index);
        // SQLITE_STATIC makes SQLite keep the pointer without a copy, so the bytes must stay in
        // texts while bound. When texts grows, the QByteArray objects move but their heap data
        // stays in place.
        texts.push_back(text.toUtf8());
        return sqlite3_bind_text(stmt, index, texts.back().constData(), int(texts.back().size()), SQLITE_STATIC);
    }
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        if (bytes.isNull())
            return sqlite3_bind_null(stmt, index);
        // Not copied either: the caller's value must outlive the binding.
        return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    default:
        break;
    }
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    const QString text = value.toString();
    // The text is a local, so SQLite has to take its own copy.
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    // Asked for before the length: this call may convert the value to UTF-8, and the byte count
    // must be of that form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

void setUpSqlite()
{
    // SQLite takes this before it is first used; once it is, the call is
    // refused and changes nothing.
    static const int done = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(done);
}

} // namespace kivo::sqlite
