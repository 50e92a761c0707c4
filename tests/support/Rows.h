#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kivo::test {

// The row whose "id" is `id` (none when no row has it): a test asserts the
// row is there before checking its fields.
inline std::optional<QJsonObject> rowWithId(const QList<QJsonObject> &rows, const QString &id)
{
    for (const QJsonObject &row : rows) {
        if (row.value("id").toString() == id)
            return row;
    }
    return std::nullopt;
}

} // namespace kivo::test
