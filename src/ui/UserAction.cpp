#include "ui/UserAction.h"

#include "core/Async.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "net/ApiTypes.h"
#include "net/ConnectionFailure.h"
#include "sync/OfflineKit.h"
#include "ui/ApprovalAlerts.h"
#include "ui/SnackBar.h"

#include <QPointer>
#include <QWidget>

namespace kivo {

QString actionErrorText(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("Something went wrong.");
    const QString text = apiFailureDetail(error).trimmed();
    return text.isEmpty() ? QStringLiteral("Something went wrong.") : text;
}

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
