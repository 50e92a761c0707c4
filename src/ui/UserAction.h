#pragma once

#include "sync/WriteRoad.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <exception>

class QAbstractButton;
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
bool showHeldNotice(const QWidget *context, const WriteOutcome &outcome);

// ---- Writes on the write road (sync/WriteRoad.h)
//
// A page hands its confirmed write to the road and awaits the outcome; the
// road finishes the write whatever happens to the page:
//
//   const ScreenGuard::Ticket ticket = pageTicket();
//   const BusyButton busy(m_saveButton);                 // one confirmation, one write
//   QCoro::Task<WriteOutcome> writing = appState().writes().run(std::move(write), watchedBy(ticket));
//   const WriteOutcome outcome = co_await std::move(writing);
//   if (!ticket || showWriteSetback(this, outcome))   // held or refused: told, stop
//       co_return;
//
// The watcher of a page's write: true while the ticket's page is shown in the
// business it was confirmed in. When it is false at the end, the window
// announces the outcome (announceUnwatchedWrites).
WriteWatcher watchedBy(ScreenGuard::Ticket ticket);

// Shows a write's setback on the page: a held answer by the held notice, a
// refusal by its text in a snack bar. True for both (the caller stops its
// success path); false for a sent or kept write.
bool showWriteSetback(const QWidget *context, const WriteOutcome &outcome);

// The text for a refused write shown inside its form: the server's own words
// when it answered with them, the fallback when it answered without; any
// other failure (no connection, a local failure) its actionErrorText.
QString refusalText(std::exception_ptr failure, const QString &fallback);

// The text of a refused write shown in a snack bar: for a request's failure
// (the server's answer, or no connection at all) detailOrFallback of its
// body; any other failure its actionErrorText.
QString refusalOrFallback(std::exception_ptr failure, const QString &fallback);

// The window tells the user what became of writes whose page is gone: kept on
// the device, held for approval, or not saved and why. Installed once on the
// application window.
void announceUnwatchedWrites(QWidget *window, WriteRoad &road);

// Keeps a button disabled, showing that it works, for as long as it lives;
// the button's text and state come back afterwards (if it still exists).
class BusyButton {
public:
    explicit BusyButton(QAbstractButton *button);
    ~BusyButton();
    BusyButton(const BusyButton &) = delete;
    BusyButton &operator=(const BusyButton &) = delete;

private:
    QPointer<QAbstractButton> m_button;
    QString m_text;
    bool m_wasEnabled = true;
};

// For actions that only work with a live connection: when the failure is a
// connection failure, shows "this needs a connection" and gives true; any
// other failure gives false (the caller rethrows or shows it).
//
//   catch (...) { if (!showNeedsConnection(this, std::current_exception())) throw; }
bool showNeedsConnection(const QWidget *context, std::exception_ptr error);
// The text shown for an action that needs a live connection.
QString needsConnectionText(const QWidget *context);

} // namespace kivo
