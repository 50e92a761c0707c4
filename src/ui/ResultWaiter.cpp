/*
 * Stores the first result, signals it once and lets a coroutine resume with it, on a later event
 * loop turn if asked.
 */
#include "ui/ResultWaiter.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QTimer>

namespace kivo {

void ResultWaiter::finish(const QVariant &result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    Q_EMIT finished();
}

void ResultWaiter::finishLater(const std::shared_ptr<ResultWaiter> &waiter)
{
    if (!waiter || waiter->isFinished())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter->finish(QVariant()); });
}

QCoro::Task<QVariant> awaitResult(std::shared_ptr<ResultWaiter> waiter)
{
    // A finished waiter does not signal again, so awaiting the signal then would never resume.
    if (!waiter->isFinished())
        co_await qCoro(waiter.get(), &ResultWaiter::finished);
    co_return waiter->result();
}

} // namespace kivo
