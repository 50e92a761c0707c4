/*
 * Runs a write through the app state and turns its outcome into a yes or no, telling the user on
 * the page when it is a no.
 */
#include "features/purchases/ServerChange.h"

#include "core/AppState.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

namespace kivo {

bool showServerChange(QWidget *page, const WriteOutcome &outcome, const QString &refusalFallback)
{
    if (outcome.sent())
        return true;
    if (showHeldNotice(page, outcome))
        return false;
    showSnackBar(page, refusalOrFallback(outcome.failure, refusalFallback));
    return false;
}

QCoro::Task<bool> serverTookChange(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, ConfirmedWrite write,
                                   QString refusalFallback)
{
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // A page that has gone ends here with false, before showServerChange() could touch it.
    if (!ticket)
        co_return false;
    co_return showServerChange(page, outcome, refusalFallback);
}

} // namespace kivo
