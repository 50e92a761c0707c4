/*
 * Runs the same scripted POST through the resilient transport in three forms and checks that each
 * tells the same story. The forms are an outcome carried as a value throughout, a thrown error,
 * and a value made over an inner transport that can only throw. Each result is flattened into
 * AttemptFacts, so one expected row serves all three forms. The rows also fix when a POST is
 * replayed: after a failure before sending, but not once the request has gone out.
 */
#include "net/NetTestSupport.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// A transport that only knows the throwing form: what it gives as a value
// comes from HttpTransport's own wrapper around send().
class ThrowingOnlyTransport final : public HttpTransport {
public:
    explicit ThrowingOnlyTransport(std::shared_ptr<HttpTransport> inner) : m_inner(std::move(inner)) {}
    // Only send() is overridden; sendForOutcome() is left to the base class, and that inherited
    // path is what the third form tests.
    QCoro::Task<TransportResponse> send(TransportRequest request) override { return m_inner->send(std::move(request)); }

private:
    std::shared_ptr<HttpTransport> m_inner;
};

// What an attempt came to, whichever form carried it.
struct AttemptFacts {
    std::optional<int> status;
    std::optional<ApiErrorKind> kind;
    // Stays false when there is a response, since factsOf() fills it in only for failures; false
    // there does not mean that nothing was sent.
    bool requestSent = false;
    ApiErrorCause cause = ApiErrorCause::none;
    QString causeText;
    QString message;
    QString transport;
};

// Expects an outcome with either a response or a failure. A response wins and leaves the error
// fields at their defaults; without one, the failure is read unchecked, so it must be present.
AttemptFacts factsOf(const TransportOutcome &outcome)
{
    AttemptFacts facts;
    if (outcome.response) {
        facts.status = outcome.response->status;
        facts.transport = outcome.response->transport;
        return facts;
    }
    const TransportError &e = *outcome.failure;
    facts.kind = e.kind;
    facts.requestSent = e.requestSent;
    facts.cause = e.cause;
    facts.causeText = e.causeText;
    facts.message = e.message;
    facts.transport = e.transport;
    return facts;
}

enum class Form { valueAllTheWay, thrown, valueOverAThrowingTransport };

// One POST through the resilient transport over the test's scripted server,
// the clock run past every time-out before the outcome is read.
AttemptFacts attempt(Form form, const std::vector<FakeAnswer> &answers)
{
    // A new app for each attempt, so that neither the clock nor the scripted answers carry over
    // from one form to the next.
    TestApp app;
    app.http->onSequence("POST", "/api/v1/sales", answers);
    std::shared_ptr<HttpTransport> inner = app.http;
    // The wrapper goes beneath the resilient transport, so the thrown error has to be turned into
    // a value before the replay is decided.
    if (form == Form::valueOverAThrowingTransport)
        inner = std::make_shared<ThrowingOnlyTransport>(app.http);
    const std::shared_ptr<HttpTransport> transport = makeResilientTransport(inner);
    TransportRequest request;
    request.method = "POST";
    request.url = kTestApiUrl + QStringLiteral("/api/v1/sales");
    request.body = R"({"total":5})";
    if (form == Form::thrown) {
        auto task = transport->send(request);
        // The request is started first, then the clock is moved, and only then is the result
        // awaited; awaiting first would wait for a time-out that never comes. 30,000 ms covers two
        // time-outs of 12,000 ms, the first attempt's and the replay's.
        app.clock.advance(30'000);
        try {
            return factsOf(TransportOutcome{await(std::move(task)), std::nullopt});
        } catch (const TransportError &e) {
            // The caught error is put into an outcome by hand, so that factsOf() reads both forms
            // in the same way.
            return factsOf(TransportOutcome{std::nullopt, e});
        }
    }
    auto task = transport->sendForOutcome(request);
    app.clock.advance(30'000);
    return factsOf(await(std::move(task)));
}

} // namespace

// A failure given as a value carries the same facts as the one thrown, from
// the scripted server through the replay of the resilient transport, and so
// does the value made from a transport that can only throw.
TEST(TransportOutcome, AFailureGivenAsAValueTellsWhatTheThrownOneTold)
{
    const QString refusedText =
        QStringLiteral("Failed to connect to 127.0.0.2: Couldn't connect to server (OS Error: Connection refused, errno = 111)");
    struct Case {
        const char *name;
        std::vector<FakeAnswer> answers; // first attempt, replay
        AttemptFacts expected;
    };
    // The expected transport shows which attempt the result came from: "ipv4" is the first one,
    // "io-default" the replay. The cases dropped or timed out after sending stay at "ipv4", since
    // a second POST could record the sale twice.
    const Case cases[] = {
        {"refused before sending, replay refused",
         {FakeAnswer::fail(FakeFailure::refused)},
         {std::nullopt, ApiErrorKind::connectionError, false, ApiErrorCause::socket, refusedText, {}, "io-default"}},
        {"dropped after sending, never replayed",
         {FakeAnswer::fail(FakeFailure::closed)},
         {std::nullopt, ApiErrorKind::connectionError, true, ApiErrorCause::socket,
          "Connection closed before the answer arrived", {}, "ipv4"}},
        {"answer timed out, never replayed",
         {FakeAnswer::fail(FakeFailure::noAnswer)},
         {std::nullopt, ApiErrorKind::receiveTimeout, true, ApiErrorCause::none, {},
          "The answer took longer than 12000 ms to arrive", "ipv4"}},
        {"connection timed out, replay timed out",
         {FakeAnswer::fail(FakeFailure::connectTimeout)},
         {std::nullopt, ApiErrorKind::connectionTimeout, false, ApiErrorCause::none, {},
          "The connection took longer than 12000 ms", "io-default"}},
        {"refused, replay dropped after sending: the first failure, marked sent",
         {FakeAnswer::fail(FakeFailure::refused), FakeAnswer::fail(FakeFailure::closed)},
         {std::nullopt, ApiErrorKind::connectionError, true, ApiErrorCause::socket, refusedText, {}, "io-default"}},
        {"an HTTP error is an answer", {FakeAnswer::empty(503)}, {503, std::nullopt, false, ApiErrorCause::none, {}, {}, "ipv4"}},
        {"host not found, then answered by the replay",
         {FakeAnswer::fail(FakeFailure::hostLookup), FakeAnswer::json(201, QJsonObject())},
         {201, std::nullopt, false, ApiErrorCause::none, {}, {}, "io-default"}},
    };
    for (const auto &c : cases) {
        // Seven cases in three forms make 21 attempts; the trace below names the case and the form
        // when one of them fails.
        for (const Form form : {Form::valueAllTheWay, Form::thrown, Form::valueOverAThrowingTransport}) {
            SCOPED_TRACE(testing::Message() << c.name << ", form " << int(form));
            const AttemptFacts got = attempt(form, c.answers);
            EXPECT_EQ(got.status, c.expected.status);
            EXPECT_EQ(got.kind, c.expected.kind);
            EXPECT_EQ(got.requestSent, c.expected.requestSent);
            EXPECT_EQ(got.cause, c.expected.cause);
            EXPECT_EQ(got.causeText, c.expected.causeText);
            EXPECT_EQ(got.message, c.expected.message);
            EXPECT_EQ(got.transport, c.expected.transport);
        }
    }
}
