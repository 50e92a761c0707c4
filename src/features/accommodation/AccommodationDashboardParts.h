#pragma once

#include "ui/RecordList.h"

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

} // namespace kivo::accdash
