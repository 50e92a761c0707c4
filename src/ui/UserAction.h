#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <exception>

class QObject;
class QWidget;

namespace kivo {

struct ApiResponse;
struct OfflineSaveResult;

// The one line shown to the user for a failure: the server's detail for a
// server answer, the connection text for a connection failure, what() of any
// other exception, "Something went wrong." otherwise.
QString actionErrorText(std::exception_ptr error);

// The top of every user action: runs the coroutine on its own and, if it
// fails, shows the failure's text in a snack bar of the context's window
// (when the context widget still exists; otherwise the failure is logged).
// No exception escapes.
//
//   connect(save, &QPushButton::clicked, this, [this] { runAction(this, saveForm()); });
void runAction(QWidget *context, QCoro::Task<void> action);

// Work the user did not ask for (timers, refreshes, follow-up loads): runs the
// coroutine on its own; a failure is logged under the given description and
// shown nowhere. No exception escapes.
void runInBackground(QObject *context, QCoro::Task<void> work, const char *what);

// A write the server holds for the owner's approval (HTTP 202, or a body with
// `pending_approval` true): shows the held notice on the context's window and
// gives true; the caller then stops (no success message, no local change).
//
//   if (showHeldNotice(this, answer)) co_return;
bool showHeldNotice(const QWidget *context, const ApiResponse &answer);
bool showHeldNotice(const QWidget *context, int status, const QJsonValue &body);
bool showHeldNotice(const QWidget *context, const OfflineSaveResult &saved);

// For actions that only work with a live connection: when the failure is a
// connection failure, shows "this needs a connection" and gives true; any
// other failure gives false (the caller rethrows or shows it).
//
//   catch (...) { if (!showNeedsConnection(this, std::current_exception())) throw; }
bool showNeedsConnection(const QWidget *context, std::exception_ptr error);
// The text shown for an action that needs a live connection.
QString needsConnectionText(const QWidget *context);

} // namespace kivo
