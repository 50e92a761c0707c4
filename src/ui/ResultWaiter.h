#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <memory>

namespace kivo {

// The result of something that closes later (a page, a sheet, a dialog).
// The first finish() wins; later calls are ignored. The waiter is shared
// between the thing that closes and the coroutine that awaits it, so either
// may go away first.
class ResultWaiter : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<ResultWaiter> create() { return std::make_shared<ResultWaiter>(); }

    void finish(const QVariant &result);
    // Finishes with no result after the current event has been handled: used
    // when the owner is being destroyed, so the awaiting coroutine does not
    // resume inside a destructor.
    static void finishLater(const std::shared_ptr<ResultWaiter> &waiter);

    bool isFinished() const { return m_finished; }
    QVariant result() const { return m_result; }

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
    QVariant m_result;
};

// Suspends until the waiter finishes and gives its result.
QCoro::Task<QVariant> awaitResult(std::shared_ptr<ResultWaiter> waiter);

} // namespace kivo
