#include "ui/ServerChange.h"

#include "core/AppState.h"
#include "core/PeriodRows.h"
#include "ui/ShellPage.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

namespace kivo {

QString serverChangeKey(const ConfirmedWrite &write)
{
    return write.method.toUpper() + QLatin1Char(' ') + write.path + QLatin1Char(' ') + QString::fromUtf8(write.body.data());
}

bool showServerChange(QWidget *page, const WriteOutcome &outcome, const QString &refusalFallback)
{
    if (outcome.sent())
        return true;
    if (showHeldNotice(page, outcome))
        return false;
    showSnackBar(page, writeRefusedText(page, outcome, refusalFallback));
    // The server may have made the change after all: a page that shows the
    // record reads it again.
    if (outcome.mayHaveReachedServer) {
        if (auto *shown = qobject_cast<ShellPage *>(page))
            shown->reload();
    }
    return false;
}

QCoro::Task<bool> serverTookChange(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, ConfirmedWrite write,
                                   QString refusalFallback)
{
    // The same change of the same record once at a time, whatever started
    // it: a second press while the first is on its way sends nothing.
    const ChangeClaim claim = claimChange(serverChangeKey(write));
    if (!claim)
        co_return false;
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket)
        co_return false;
    co_return showServerChange(page, outcome, refusalFallback);
}

QCoro::Task<bool> removeOnServer(QWidget *page, AppState &state, ScreenGuard::Ticket ticket, QJsonObject row,
                                ServerRemoval removal)
{
    if (waitsToSync(row)) {
        showSnackBar(page, removal.waitingText);
        co_return false;
    }
    const bool confirmed = co_await DialogService::of(page).confirm(page, removal.ask);
    if (!ticket || !confirmed)
        co_return false;
    ConfirmedWrite write;
    write.method = QStringLiteral("DELETE");
    write.path = removal.path;
    QCoro::Task<bool> change = serverTookChange(page, state, ticket, std::move(write), removal.refusalFallback);
    const bool taken = co_await std::move(change);
    co_return taken;
}

} // namespace kivo
