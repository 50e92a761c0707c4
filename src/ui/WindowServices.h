#pragma once

#include <QWidget>

namespace kivo {

// Window services (the snack-bar host, the dialog service) live as direct
// children of a top-level window. A widget finds the service of its own
// window, else of the window that window belongs to (a dialog's parent), and
// so on outwards.
template<typename T>
T *findWindowService(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    while (window) {
        if (T *service = window->template findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return service;
        const QWidget *outer = window->parentWidget();
        window = outer ? outer->window() : nullptr;
    }
    return nullptr;
}

} // namespace kivo
