/*
 * Plays back scripted replies, one taken from the front per call; a held reply suspends the
 * coroutine until the signal comes, then returns its body.
 */
#include "app/FakeReleaseChecker.h"

#include <QCoroSignal>

namespace kivo::test {

QCoro::Task<QJsonObject> FakeReleaseChecker::fetchRelease()
{
    ++calls;
    if (replies.empty())
        throw std::runtime_error("no release answer");
    const Reply reply = replies.front();
    replies.pop_front();
    if (reply.kind == Reply::Kind::failure)
        throw std::runtime_error("connection refused");
    if (reply.kind == Reply::Kind::held)
        co_await qCoro(&m_hold, &HoldSignal::released);
    co_return reply.body;
}

} // namespace kivo::test
