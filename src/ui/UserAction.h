#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace kivo {

// Turns a failure into the one line shown to the user.
using ActionErrorFormatter = std::function<QString(std::exception_ptr)>;

// Replaces the formatter used by runAction (the application sets the one that
// knows server failures). An empty function restores the default, which shows
// what() of a std::exception and "Something went wrong." otherwise.
void setActionErrorFormatter(ActionErrorFormatter formatter);
// The text the current formatter gives for a failure.
QString actionErrorText(std::exception_ptr error);

// The top of every user action: runs the coroutine on its own and, if it
// fails, shows the failure's text in a snack bar of the context's window
// (when the context widget still exists). No exception escapes.
//
//   connect(save, &QPushButton::clicked, this, [this] { runAction(this, saveForm()); });
void runAction(QWidget *context, QCoro::Task<void> action);

} // namespace kivo
