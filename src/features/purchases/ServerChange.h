#pragma once

#include "net/ApiTypes.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace kivo {

// Awaits a change of a money list that only the server can make (nothing is
// queued): a refusal is shown in a snack bar (the server's detail, else the
// fallback text) and a held answer by the held notice. True when the server
// took the change and the page holding the ticket is still open; any other
// failure reaches the caller's action.
QCoro::Task<bool> serverTookChange(QWidget *page, ScreenGuard::Ticket ticket, QCoro::Task<ApiResponse> request,
                                   QString refusalFallback);

} // namespace kivo
