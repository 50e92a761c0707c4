#pragma once

#include "sync/WriteRoad.h"
#include "ui/DialogService.h"
#include "ui/ScreenGuard.h"

#include <QJsonObject>

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kivo {

class AppState;

// A change of a record that only the server can make (a correction, a void, a
// delete): a write on the write road without a device copy, so it runs to its
// end when the page closes, and a refusal nobody watches any more is
// announced by the window.

// What tells one change from another: its method, path and body. While a
// change runs, serverTookChange sends no second one of the same key.
QString serverChangeKey(const ConfirmedWrite &write);

// Shows the outcome of such a change on the page: a refusal in a snack bar
// (the server's detail, else the fallback text; any other failure its own
// text; a lost answer "may have been saved", and a page then reads again) and
// a held answer by the held notice. True when the server took it.
bool showServerChange(QWidget *page, const WriteOutcome &outcome, const QString &refusalFallback);

// Runs the change watched by the page's ticket and shows its outcome while
// the page is open. True when the server took the change and the page is
// still open.
QCoro::Task<bool> serverTookChange(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, ConfirmedWrite write,
                                   QString refusalFallback);

// A removal only the server makes (a delete, a void) of a listed record.
struct ServerRemoval {
    // Shown instead when the record exists only on this device (never sent
    // to a server path by its local id).
    QString waitingText;
    // The question asked first; nothing is sent without a yes.
    ConfirmRequest ask;
    // The record's path, sent as a DELETE.
    QString path;
    QString refusalFallback;
};

// Refuses a record waiting to sync, asks, then runs the removal as
// serverTookChange does. True when the server took it and the page is still
// open.
QCoro::Task<bool> removeOnServer(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject row,
                                ServerRemoval removal);

} // namespace kivo
