/*
 * Builds the SQL for one table from its TableSpec and runs it through AppDatabase. A Condition
 * gathers three things side by side: SQL text with ? marks, the arguments for those marks, and the
 * column names it uses. It knows no table, so names are checked only when TableBase turns it into
 * a WHERE clause. Arguments must stay in the order of their marks, which is why each place that
 * joins text joins the arguments the same way round. Inserts, updates and deletes run inside a
 * transaction, and a bad column or value throws DatabaseError before the statement is written.
 */
#include "database/Table.h"

#include "database/AppDatabase.h"

#include <QDateTime>

namespace kivo {

namespace {

// Values as they are bound: date-times as stored seconds, null texts as "".
QVariant bound(const QVariant &value)
{
    // The columns hold whole seconds, so the milliseconds are dropped before comparing:
    // 12:00:05.900 is compared as 12:00:05.
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return QVariant(value.toDateTime().toSecsSinceEpoch());
    // A null QString bound as NULL would match nothing, since a comparison with NULL is never true
    // in SQL. As "" it matches the rows whose null text was stored as "".
    if (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

QString rowIdColumn() { return QStringLiteral("rowid"); }

} // namespace

// ---- Condition

Condition Condition::compare(const QString &column, const char *op, const QVariant &value)
{
    Condition c;
    // The operator is put into the text as it stands, so it must be a fixed SQL operator and never
    // outside input; the value travels separately as an argument.
    c.m_sql = schema::quoted(column) + QLatin1Char(' ') + QString::fromLatin1(op) + QStringLiteral(" ?");
    c.m_args << bound(value);
    c.m_columns << column;
    return c;
}

// A row whose column is NULL meets none of these six comparisons, not even notEquals; add isNull
// to the condition to include it.
Condition Condition::equals(const QString &column, const QVariant &value) { return compare(column, "=", value); }
Condition Condition::notEquals(const QString &column, const QVariant &value) { return compare(column, "<>", value); }
Condition Condition::lessThan(const QString &column, const QVariant &value) { return compare(column, "<", value); }
Condition Condition::lessOrEqual(const QString &column, const QVariant &value) { return compare(column, "<=", value); }
Condition Condition::greaterThan(const QString &column, const QVariant &value) { return compare(column, ">", value); }
Condition Condition::greaterOrEqual(const QString &column, const QVariant &value) { return compare(column, ">=", value); }

Condition Condition::isIn(const QString &column, const QVariantList &values)
{
    Condition c;
    c.m_columns << column;
    // No value can match an empty list, so the condition is the constant 0, which keeps no row.
    // The column is recorded first, so a wrong name is still refused.
    if (values.isEmpty()) {
        c.m_sql = QStringLiteral("0");
        return c;
    }
    QStringList marks;
    // One mark per value: three values for id give "id" IN (?, ?, ?). Each counts towards SQLite's
    // limit on parameters in a statement.
    for (const auto &v : values) {
        marks << QStringLiteral("?");
        c.m_args << bound(v);
    }
    c.m_sql = schema::quoted(column) + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    return c;
}

Condition Condition::isNull(const QString &column)
{
    Condition c;
    c.m_sql = schema::quoted(column) + QStringLiteral(" IS NULL");
    c.m_columns << column;
    return c;
}

Condition Condition::isNotNull(const QString &column)
{
    Condition c;
    c.m_sql = schema::quoted(column) + QStringLiteral(" IS NOT NULL");
    c.m_columns << column;
    return c;
}

Condition Condition::operator&&(const Condition &other) const
{
    // A condition that matches all rows has no text to put between the parentheses, so the other
    // side is returned alone.
    if (matchesAll())
        return other;
    if (other.matchesAll())
        return *this;
    Condition c;
    // The parentheses keep each side whole, as AND binds tighter than OR: without them (a OR b)
    // AND c would read as a OR (b AND c).
    c.m_sql = QLatin1Char('(') + m_sql + QStringLiteral(") AND (") + other.m_sql + QLatin1Char(')');
    c.m_args = m_args + other.m_args;
    c.m_columns = m_columns + other.m_columns;
    return c;
}

Condition Condition::operator||(const Condition &other) const
{
    // Every row OR anything is every row.
    if (matchesAll() || other.matchesAll())
        return Condition();
    Condition c;
    c.m_sql = QLatin1Char('(') + m_sql + QStringLiteral(") OR (") + other.m_sql + QLatin1Char(')');
    // Left arguments first, as the left text comes first.
    c.m_args = m_args + other.m_args;
    c.m_columns = m_columns + other.m_columns;
    return c;
}

Condition Condition::operator!() const
{
    Condition c;
    // The opposite of all rows is none, hence 0. NOT of an unknown result stays unknown in SQL, so
    // a row with NULL in the compared column is left out by a comparison and by its negation
    // alike.
    c.m_sql = matchesAll() ? QStringLiteral("0") : QStringLiteral("NOT (") + m_sql + QLatin1Char(')');
    c.m_args = m_args;
    c.m_columns = m_columns;
    return c;
}

// ---- TableBase

void TableBase::checkColumn(const QString &column) const
{
    // rowid is in no spec, so it is let through by name. The check matters because SQLite can take
    // an unknown name in double quotes for a text literal, and a misspelled column would then give
    // wrong rows instead of an error.
    if (column == rowIdColumn() || m_spec.column(column))
        return;
    throw DatabaseError(DatabaseErrorKind::InvalidData,
                        QStringLiteral("%1 has no column %2").arg(m_spec.name, column));
}

QString TableBase::whereClause(const Condition &where) const
{
    // The result starts with a space so that it can be appended directly, and is empty when all
    // rows match.
    for (const auto &column : where.columns())
        checkColumn(column);
    return where.matchesAll() ? QString() : QStringLiteral(" WHERE ") + where.sql();
}

QString TableBase::insertSql(const ColumnValues &values, const QByteArray &key) const
{
    // The same columns in the same order come again and again (one kind of
    // row each): their statement text is made once.
    const auto known = m_insertSql.constFind(key);
    // The key must describe exactly the columns of values, in their order, or the text returned
    // would not fit the arguments bound to it.
    if (known != m_insertSql.cend())
        return *known;
    QStringList columns;
    QStringList marks;
    for (const auto &entry : values) {
        columns << schema::quoted(entry.first);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(schema::quoted(m_spec.name), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Only the columns of the table (and rowid) make a key: a known one never grows the set.
    if (!key.contains('\0'))
        m_insertSql.insert(key, sql);
    return sql;
}

void TableBase::insertValues(const ColumnValues &values)
{
    m_db.transaction([&] {
        QVariantList args;
        args.reserve(qsizetype(values.size()));
        // Each value's column looked up once: its place makes the statement's
        // key (0 for rowid) and marks the column present.
        QByteArray key;
        key.reserve(qsizetype(values.size()));
        std::vector<bool> present(m_spec.columns.size(), false);
        for (const auto &[column, value] : values) {
            const ColumnSpec *spec = m_spec.column(column);
            // checkColumn throws for an unknown name, so past this point a null spec means rowid.
            if (!spec)
                checkColumn(column);
            if (spec && !spec->nullable && value.isNull())
                throw DatabaseError(DatabaseErrorKind::InvalidData,
                                    QStringLiteral("cannot insert into %1: %2 cannot be null").arg(m_spec.name, spec->field));
            // The spec pointer leads into m_spec.columns, so the difference is the column's
            // position. For sync_queue, business_id has index 1 and adds the byte 2 to the key.
            const std::size_t index = spec ? std::size_t(spec - m_spec.columns.data()) : 0;
            if (spec)
                present[index] = true;
            // The shift by one keeps 0 free for rowid, and insertSql does not store a text whose
            // key contains 0. One byte is enough for the tables of the schema, which have at most
            // ten columns.
            key += char(spec ? 1 + index : 0);
            args << value;
        }
        // Checked after the loop because the columns may come in any order. An absent column with
        // a default passes and is left out of the statement, so SQLite fills it in: a sync_queue
        // row may lack status but not action.
        for (std::size_t i = 0; i < m_spec.columns.size(); ++i) {
            const ColumnSpec &spec = m_spec.columns[i];
            if (spec.required() && !present[i])
                throw DatabaseError(DatabaseErrorKind::InvalidData,
                                    QStringLiteral("cannot insert into %1: %2 is required but absent")
                                        .arg(m_spec.name, spec.field));
        }
        m_db.write(insertSql(values, key), args);
    });
}

std::vector<QVariantList> TableBase::selectValues(const Condition &where, const std::vector<OrderTerm> &orderBy,
                                                  std::optional<qint64> limit) const
{
    QStringList names;
    for (const auto &column : m_spec.columns)
        names << column.name;
    return selectNamed(names, where, orderBy, limit);
}

std::vector<QVariantList> TableBase::selectColumns(const QStringList &columns, const Condition &where,
                                                   const std::vector<OrderTerm> &orderBy) const
{
    // selectNamed quotes the names without checking them, so names given by a caller are checked
    // here; those of selectValues come from the spec itself.
    for (const QString &column : columns)
        checkColumn(column);
    return selectNamed(columns, where, orderBy, std::nullopt);
}

std::vector<QVariantList> TableBase::selectNamed(const QStringList &names, const Condition &where,
                                                 const std::vector<OrderTerm> &orderBy, std::optional<qint64> limit) const
{
    QStringList columns;
    for (const QString &name : names)
        columns << schema::quoted(name);
    QStringList order;
    for (const auto &term : orderBy) {
        checkColumn(term.column);
        order << schema::quoted(term.column) + (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    // Rows that tie on the given terms, or all rows when there are none, come in rowid order, so
    // the same data gives the same order each time.
    order << QStringLiteral("rowid ASC");
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), schema::quoted(m_spec.name))
        + whereClause(where) + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    // SQLite reads a negative LIMIT as no limit at all, so -1 is raised to 0 and returns no rows.
    if (limit)
        sql += QStringLiteral(" LIMIT %1").arg(std::max<qint64>(0, *limit));
    return m_db.query(sql, where.arguments());
}

int TableBase::updateValues(const ColumnValues &values, const Condition &where)
{
    return m_db.transaction([&] {
        // An UPDATE with nothing after SET is not valid SQL, so an empty list is refused with a
        // clear message.
        if (values.empty())
            throw DatabaseError(DatabaseErrorKind::InvalidData,
                                QStringLiteral("cannot update %1: no column is present").arg(m_spec.name));
        QStringList sets;
        QVariantList args;
        for (const auto &[column, value] : values) {
            checkColumn(column);
            const ColumnSpec *spec = m_spec.column(column);
            if (spec && !spec->nullable && value.isNull())
                throw DatabaseError(DatabaseErrorKind::InvalidData,
                                    QStringLiteral("cannot update %1: %2 cannot be null").arg(m_spec.name, spec->field));
            sets << schema::quoted(column) + QStringLiteral(" = ?");
            // Row values do not pass through bound(), so they must arrive converted, with a
            // date-time already given as seconds.
            args << value;
        }
        const QString sql = QStringLiteral("UPDATE %1 SET %2").arg(schema::quoted(m_spec.name), sets.join(QStringLiteral(", ")))
            + whereClause(where);
        // The SET marks come before the WHERE marks in the text, so the new values go before the
        // condition's arguments.
        return m_db.write(sql, args + where.arguments());
    });
}

int TableBase::deleteWhere(const Condition &where)
{
    // A condition that matches all rows adds no WHERE, and the whole table is emptied.
    return m_db.transaction([&] {
        return m_db.write(QStringLiteral("DELETE FROM %1").arg(schema::quoted(m_spec.name)) + whereClause(where),
                          where.arguments());
    });
}

qint64 TableBase::countWhere(const Condition &where) const
{
    const auto rows = m_db.query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(schema::quoted(m_spec.name)) + whereClause(where),
                                 where.arguments());
    // COUNT gives one row even when nothing matches; the 0 covers a result without a row or value.
    return rows.empty() || rows.front().isEmpty() ? 0 : rows.front().front().toLongLong();
}

std::vector<GroupSum> TableBase::sumGroupBy(const QString &sumColumn, const QString &groupColumn,
                                            const Condition &where) const
{
    checkColumn(sumColumn);
    checkColumn(groupColumn);
    const QString group = schema::quoted(groupColumn);
    // Rows with NULL in the group column form one group of their own. If no row matches, there are
    // no groups and the list is empty.
    const QString sql = QStringLiteral("SELECT %1, SUM(%2) FROM %3").arg(group, schema::quoted(sumColumn), schema::quoted(m_spec.name))
        + whereClause(where) + QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(group);
    std::vector<GroupSum> sums;
    for (const auto &row : m_db.query(sql, where.arguments())) {
        GroupSum entry;
        entry.group = row.value(0);
        // SUM skips NULL values and is itself NULL when a group has no others; the entry's sum
        // then keeps its initial value.
        if (!row.value(1).isNull())
            entry.sum = row.value(1).toDouble();
        sums.push_back(std::move(entry));
    }
    return sums;
}

} // namespace kivo
