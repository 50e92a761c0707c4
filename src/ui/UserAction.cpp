#include "ui/UserAction.h"

#include "core/Async.h"
#include "core/Logging.h"
#include "ui/SnackBar.h"

#include <QPointer>
#include <QWidget>

namespace kivo {

namespace {

QString defaultErrorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what()).trimmed();
        if (!text.isEmpty())
            return text;
    } catch (...) {
        // Not a standard exception: there is no text of its own, the generic one follows.
    }
    return QStringLiteral("Something went wrong.");
}

ActionErrorFormatter &formatter()
{
    static ActionErrorFormatter current;
    return current;
}

} // namespace

void setActionErrorFormatter(ActionErrorFormatter f) { formatter() = std::move(f); }

QString actionErrorText(std::exception_ptr error)
{
    if (const ActionErrorFormatter &f = formatter()) {
        try {
            return f(error);
        } catch (...) {
            // A formatter that fails falls back to the plain text.
            qCWarning(lcUi).noquote() << "action error formatter failed:" << failureText(std::current_exception());
        }
    }
    return defaultErrorText(error);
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

} // namespace kivo
