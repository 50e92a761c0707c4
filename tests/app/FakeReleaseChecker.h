#pragma once

#include "app/ReleaseCheck.h"

#include <QObject>
#include <deque>
#include <stdexcept>

namespace kivo::test {

class HoldSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// Release answers scripted per call, in order. Each call takes the next reply;
// when none is left, the call fails. A held call waits until release().
class FakeReleaseChecker final : public ReleaseChecker {
public:
    struct Reply {
        enum class Kind { answer, failure, held } kind = Kind::answer;
        QJsonObject body;
    };

    void answer(const QJsonObject &body) { replies.push_back({Reply::Kind::answer, body}); }
    void fail() { replies.push_back({Reply::Kind::failure, {}}); }
    // The call waits; release() then answers it with the body (or fails when failing).
    void hold(const QJsonObject &body) { replies.push_back({Reply::Kind::held, body}); }
    void release() { Q_EMIT m_hold.released(); }

    QCoro::Task<QJsonObject> fetchRelease() override;

    std::deque<Reply> replies;
    int calls = 0;

private:
    HoldSignal m_hold;
};

} // namespace kivo::test
