#pragma once

#include "net/HttpTransport.h"

#include <QObject>
#include <memory>

namespace kivo::test {

class AnswerGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Wraps a transport: the next request to one method and path reaches the
// server as usual, and its answer waits on the device until release(). A
// write is then under way (applied by the server, its answer not yet read)
// for as long as the test wants.
class HeldAnswerTransport final : public HttpTransport {
public:
    explicit HeldAnswerTransport(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) {}

    void holdNextAnswer(const QByteArray &method, const QString &path);
    // True while an answer waits.
    bool holding() const { return m_holding; }
    void release();
    // The held answer is lost on its way back: the request ends as a receive
    // time-out after it was sent (the server applied it all the same).
    void lose();
    // The program stopped while the answer waited: it never comes back to
    // the one that sent it (whose frames stay suspended, never resumed).
    void kill();

    QCoro::Task<TransportResponse> send(TransportRequest request) override;

private:
    std::shared_ptr<HttpTransport> m_inner;
    QByteArray m_method;
    QString m_path;
    bool m_armed = false;
    bool m_holding = false;
    bool m_lose = false;
    std::unique_ptr<AnswerGate> m_gate = std::make_unique<AnswerGate>();
};

} // namespace kivo::test
