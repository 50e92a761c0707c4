#include "core/Async.h"

#include "core/Logging.h"

#include <QUuid>

namespace kivo {

QString newUuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

void deferCall(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

namespace {
QCoro::Task<void> guardTask(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (onError)
            onError(std::current_exception());
        else
            qCWarning(lcCore).noquote() << "background task failed:" << failureText(std::current_exception());
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError)
{
    // Dropping the guard's task lets the coroutine finish on its own.
    [[maybe_unused]] auto detached = guardTask(std::move(task), std::move(onError));
}

} // namespace kivo
