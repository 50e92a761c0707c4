#pragma once

#include "sync/WriteRoad.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>

class QAbstractButton;
class QObject;
class QWidget;

namespace kivo {

struct ApiResponse;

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
// refusal by writeRefusedText in a snack bar. True for both (the caller stops
// its success path); false for a sent or kept write.
bool showWriteSetback(const QWidget *context, const WriteOutcome &outcome);

// What a refused write tells the user: a lost answer "may have been saved"
// (lostAnswerText); a request that reached no server the fallback, else its
// connectionFailureText (a silent server "not answering"); the server's
// refusal its own words, else the fallback (none given: actionErrorText).
QString writeRefusedText(const QObject *context, const WriteOutcome &outcome, const QString &fallback = {});
QString writeRefusedText(const QObject *context, std::exception_ptr failure, const QString &fallback = {});

// The text for a refused write shown inside its form: the server's own words
// when it answered with them, the fallback when it answered without; any
// other failure (no connection, a local failure) its actionErrorText.
QString refusalText(std::exception_ptr failure, const QString &fallback);
// The text of a refused change that only the server makes (a correction, a
// void, a delete): for a request's failure, answered or not, the server's own
// words when it sent them, else the fallback; any other failure its
// actionErrorText.
QString refusalOrFallback(std::exception_ptr failure, const QString &fallback);

// The window tells the user what became of writes whose page is gone: kept on
// the device, held for approval, or not saved and why. Installed once on the
// application window.
void announceUnwatchedWrites(QWidget *window, WriteRoad &road);

// Keeps a button disabled, showing that it works, for as long as it lives;
// the button's text and state come back afterwards (if it still exists).
// Holds nest: the button comes back when the last of them ends, also when
// runAction holds the same button for the action around it.
class BusyButton {
public:
    explicit BusyButton(QAbstractButton *button);
    ~BusyButton();
    BusyButton(const BusyButton &) = delete;
    BusyButton &operator=(const BusyButton &) = delete;

private:
    QPointer<QAbstractButton> m_button;
    std::shared_ptr<void> m_note; // after a second: "waiting for the server"
};

// ---- One press, one action
//
// runAction holds what started it for as long as the action runs, so that no
// page can forget it: the button (or menu entry) whose signal called it is
// disabled and shows that it works, and a second press does nothing. After
// a second of waiting the button says it waits for the server. A press on a
// row of a painted list (its button, or an entry of its row menu) holds that
// row: its button is painted working and its row menu offers nothing until
// the action ends.

// Marks, for the actions started while it lives, the row they belong to: the
// list that shows it (a RecordTileView, or the list of a page's row menu) and
// the row's key (rowActionKey). Painted lists and row menus set it around
// the signal of a press.
class PressedRow {
public:
    PressedRow(const QObject *list, QString rowKey);
    ~PressedRow();
    PressedRow(const PressedRow &) = delete;
    PressedRow &operator=(const PressedRow &) = delete;

private:
    const QObject *m_previousList;
    QString m_previousKey;
};

// The key of a row for holding it: its id text, else the whole record's text.
QString rowActionKey(const QJsonObject &row);
// Whether an action started from that row of that list still runs.
bool rowActionRunning(const QObject *list, const QString &rowKey);

// A change of one record that must not be sent twice at once (an approval's
// review, a void): the holder keeps the key until it is destroyed. Empty when
// a change with the same key still runs; the caller then sends nothing.
using ChangeClaim = std::shared_ptr<void>;
ChangeClaim claimChange(const QString &key);

// For actions that only work with a live connection: when the failure is a
// connection failure, shows connectionFailureText and gives true; any other
// failure gives false (the caller rethrows or shows it).
//
//   catch (...) { if (!showNeedsConnection(this, std::current_exception())) throw; }
bool showNeedsConnection(const QWidget *context, std::exception_ptr error);
// The text shown for an action that needs a live connection, without a
// failure to tell by: "the server is not answering" while the device has a
// network, "this needs internet" without one.
QString needsConnectionText(const QWidget *context);
// What a connection failure of an action comes to for the user: a write
// whose answer was lost may have been saved (lostAnswerText); a server that
// is silent (a time-out, a gateway without it) or out of reach while the
// device has a network is "not answering", never a missing network; only
// without a network does the action need internet.
QString connectionFailureText(const QObject *context, std::exception_ptr failure);
// Whether a connection failure is one a missing network explains: the
// device reports no network and the server was not merely silent. A page
// whose own text asks for internet shows it only then.
bool deviceLacksNetwork(const QObject *context, std::exception_ptr failure);

// ---- Writes whose answer was lost
//
// An online-only write whose request went out and whose answer never came
// may have been saved: the user is told so, naming the write, and to check
// before trying again. The name goes with the request, so the page, its
// form and the window (after the page closed) all tell the same sentence:
//
//   ConfirmedWrite write;                         // no keep: online only
//   nameLostAnswer(write, QStringLiteral("lost_answer_service_sale"));
//
// The key is that of the whole sentence told ("No answer came from the
// server: the service sale may have been saved. …").
void nameLostAnswer(ConfirmedWrite &write, const QString &textKey);
// Whether a failure is a write's lost answer: the request went out and no
// answer came, so the server may have taken it.
bool mayHaveBeenSaved(std::exception_ptr failure);
// The sentence for a write whose answer was lost, in the language of the
// context's window (the application's without one): the write's own when it
// was named, else the general one. Empty when the failure is something else.
QString lostAnswerText(std::exception_ptr failure, const QObject *context = nullptr);

// ---- Writes kept on the device
//
// The one sentence every page, form and the window show for a write kept on
// the device ("Saved on this device. It will go to the server when it
// answers."): it names the server, never the internet, since a kept write
// waits for the server whatever the network does.
QString keptOnDeviceText(const QObject *context);
// The same sentence in a language, for rules that build a page's texts.
QString keptOnDeviceTextIn(const QString &language);
// Shows that sentence in a snack bar of the context's window.
void showKeptOnDevice(const QWidget *context);

} // namespace kivo
