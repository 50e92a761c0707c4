#pragma once

#include "core/Json.h"
#include "ui/RecordList.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>
#include <exception>
#include <optional>

namespace kivo::accdash {

// Waits for a read that already runs and keeps its failure instead of
// throwing it, so that a load awaits both of its reads before it fails.
template<typename T>
QCoro::Task<void> awaitSettled(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *failure)
{
    try {
        T value = co_await std::move(task);
        result->emplace(std::move(value));
    } catch (...) {
        // Passed on: the caller throws it, or tells it, once it may.
        *failure = std::current_exception();
    }
}

// Lists sit inside the page's one scroll area (or a sheet's): each is as tall as its rows.
inline void fitToRows(RecordTileView *view)
{
    int height = 0;
    const int rows = view->model()->rowCount();
    for (int row = 0; row < rows; ++row)
        height += view->sizeHintForRow(row);
    view->setFixedHeight(height + 2 * view->frameWidth() + 4);
}

// One row of a section list. Its texts are made when the answer is shown (a
// change of currency loads the page again).
inline QJsonObject item(const QString &kind, const QString &title, const QString &subtitle = {},
                        const QString &trailing = {})
{
    return QJsonObject{{"kind", kind}, {"title", title}, {"subtitle", subtitle}, {"trailing", trailing}};
}

// The property and the unit of a row, with the separator between.
inline QString joined(const QJsonObject &row, const char *separator)
{
    return valueText(row.value(QStringLiteral("property_name"))) + QString::fromUtf8(separator)
           + valueText(row.value(QStringLiteral("unit_name")));
}

} // namespace kivo::accdash
