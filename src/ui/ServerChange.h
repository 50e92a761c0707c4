#pragma once

#include "sync/WriteRoad.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace kivo {

class AppState;

// A change of a record that only the server can make (a correction, a void, a
// delete): a write on the write road without a device copy, so it runs to its
// end when the page closes, and a refusal nobody watches any more is
// announced by the window.

// Shows the outcome of such a change on the page: a refusal in a snack bar
// (the server's detail, else the fallback text; any other failure its own
// text) and a held answer by the held notice. True when the server took it.
bool showServerChange(QWidget *page, const WriteOutcome &outcome, const QString &refusalFallback);

// Runs the change watched by the page's ticket and shows its outcome while
// the page is open. True when the server took the change and the page is
// still open.
QCoro::Task<bool> serverTookChange(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, ConfirmedWrite write,
                                   QString refusalFallback);

} // namespace kivo
