#include "ui/UserAction.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "net/ApiError.h"
#include "net/ApiTypes.h"
#include "net/ConnectionFailure.h"
#include "sync/OfflineKit.h"
#include "ui/ApprovalAlerts.h"
#include "ui/SnackBar.h"
#include "ui/ButtonText.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace kivo {

QString actionErrorText(std::exception_ptr error)
{
    // No widget is at hand: the text reads in the application's language.
    if (!error)
        return trContext(nullptr, QStringLiteral("something_went_wrong"));
    const QString text = apiFailureDetail(error).trimmed();
    return text.isEmpty() ? trContext(nullptr, QStringLiteral("something_went_wrong")) : text;
}

namespace {

// The server's words for a refused request, else the fallback; with
// answeredOnly, only for a request the server answered (no connection is then
// told as any failure is). Any other failure: its actionErrorText.
QString refusalWords(std::exception_ptr failure, const QString &fallback, bool answeredOnly)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (!answeredOnly || (error.hasResponse() && !isConnectionFailure(failure))) {
            const QString detail = serverRefusalDetail(error.body);
            return detail.isEmpty() ? fallback : detail;
        }
    } catch (...) {
        // Not the server's answer: told as any failure is.
    }
    return actionErrorText(failure);
}

} // namespace

void runAction(QWidget *context, QCoro::Task<void> action)
{
    QPointer<QWidget> guard(context);
    runDetached(std::move(action), [guard](std::exception_ptr error) {
        const QString text = actionErrorText(error);
        if (guard)
            showSnackBar(guard, text);
        else
            qCWarning(lcUi).noquote() << "action failed after its screen closed:" << text;
    });
}

void runInBackground(QObject *context, QCoro::Task<void> work, const char *what)
{
    QPointer<QObject> guard(context);
    const QString description = QString::fromUtf8(what);
    runDetached(std::move(work), [guard, description](std::exception_ptr error) {
        qCWarning(lcUi, "%s failed%s: %s", qPrintable(description), guard ? "" : " after its screen closed",
                 qPrintable(actionErrorText(error)));
    });
}

bool showHeldNotice(const QWidget *context, int status, const QJsonValue &body)
{
    return handlePendingApproval(context, status, body);
}

bool showHeldNotice(const QWidget *context, const ApiResponse &answer)
{
    return handlePendingApproval(context, answer);
}

bool showHeldNotice(const QWidget *context, const OfflineSaveResult &saved)
{
    if (!saved.heldForApproval)
        return false;
    // The kit reports the held answer; the notice is the server's own text.
    if (!handlePendingApproval(context, saved.status == 0 ? 202 : saved.status, saved.answer)) {
        QJsonObject held = saved.answer;
        held.insert(QStringLiteral("pending_approval"), true);
        handlePendingApproval(context, 202, held);
    }
    return true;
}

bool showHeldNotice(const QWidget *context, const WriteOutcome &outcome)
{
    if (!outcome.held())
        return false;
    if (!handlePendingApproval(context, outcome.response)) {
        QJsonObject held = outcome.answer();
        held.insert(QStringLiteral("pending_approval"), true);
        handlePendingApproval(context, 202, held);
    }
    return true;
}

WriteWatcher watchedBy(ScreenGuard::Ticket ticket)
{
    return [ticket] { return ticket.isValid(); };
}

bool showWriteSetback(const QWidget *context, const WriteOutcome &outcome)
{
    if (showHeldNotice(context, outcome))
        return true;
    if (!outcome.refused())
        return false;
    showSnackBar(context, actionErrorText(outcome.failure));
    return true;
}

QString refusalText(std::exception_ptr failure, const QString &fallback)
{
    return refusalWords(failure, fallback, true);
}

QString refusalOrFallback(std::exception_ptr failure, const QString &fallback)
{
    return refusalWords(failure, fallback, false);
}

void announceUnwatchedWrites(QWidget *window, WriteRoad &road)
{
    QObject::connect(&road, &WriteRoad::unwatchedOutcome, window, [window](const WriteOutcome &outcome) {
        switch (outcome.end) {
        case WriteEnd::Sent:
            return; // nothing to tell: the server has it
        case WriteEnd::Held:
            showHeldNotice(window, outcome);
            return;
        case WriteEnd::Kept:
            showSnackBar(window, trContext(window, QStringLiteral("saved_on_this_device_it_will_sync_when_you_are_online")));
            return;
        case WriteEnd::Refused:
            qCWarning(lcUi).noquote() << "a write ended refused after its page closed:" << actionErrorText(outcome.failure);
            showSnackBar(window, trContext(window, QStringLiteral("change_not_saved_detail"),
                                           {{QStringLiteral("detail"), actionErrorText(outcome.failure)}}));
            return;
        }
    });
}

BusyButton::BusyButton(QAbstractButton *button) : m_button(button)
{
    if (!button)
        return;
    m_text = button->text();
    m_wasEnabled = button->isEnabled();
    button->setEnabled(false);
    setButtonText(button, trContext(button, QStringLiteral("saving")));
}

BusyButton::~BusyButton()
{
    if (!m_button)
        return;
    m_button->setText(m_text);
    m_button->setEnabled(m_wasEnabled);
}

QString needsConnectionText(const QWidget *context)
{
    return trContext(context, QStringLiteral("offline_action_blocked"));
}

bool showNeedsConnection(const QWidget *context, std::exception_ptr error)
{
    if (!error || !isConnectionFailure(error))
        return false;
    showSnackBar(context, needsConnectionText(context));
    return true;
}

} // namespace kivo
