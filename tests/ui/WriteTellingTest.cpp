// What a write's end tells the user: a lost answer names what may have been
// saved, a server out of reach or silent is "not answering" (a missing
// network only when the device has none), the server's refusal its own
// words, and a kept write the one sentence that names the server.

#include "core/AppState.h"
#include "core/Async.h"
#include "support/ScreenFixture.h"
#include "sync/WriteRoad.h"
#include "ui/UserAction.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kVoid = QStringLiteral("/api/v1/sales/s1/void");

QCoro::Task<void> runInto(AppState &state, ConfirmedWrite write, std::shared_ptr<std::optional<WriteOutcome>> into)
{
    QCoro::Task<WriteOutcome> running = state.writes().run(std::move(write));
    const WriteOutcome outcome = co_await std::move(running);
    *into = outcome;
}

// Runs the write to its end, the clock moving past every time-out.
WriteOutcome ended(ScreenFixture &f, ConfirmedWrite write)
{
    auto into = std::make_shared<std::optional<WriteOutcome>>();
    runDetached(runInto(f.state(), std::move(write), into));
    for (int i = 0; i < 12 && !into->has_value(); ++i) {
        f.settle();
        f.advance(5000);
    }
    f.settle();
    EXPECT_TRUE(into->has_value());
    return into->value_or(WriteOutcome());
}

} // namespace

TEST(WriteTelling, ARefusedWriteSaysWhatHappenedInTheUsersWords)
{
    struct Case {
        const char *name;
        FakeAnswer answer;
        bool network;        // what the platform reports
        const char *lostKey; // the write's name for a lost answer (nullptr: none)
        QString shown;
    };
    const QString notAnswering = "The server is not answering. Try again when it answers.";
    const Case cases[] = {
        {"answer lost, named", FakeAnswer::fail(FakeFailure::closed), true, "lost_answer_void",
         "No answer came from the server: the void may have been saved. Check the record before trying again."},
        {"answer lost, unnamed", FakeAnswer::fail(FakeFailure::closed), true, nullptr,
         "No answer came from the server: this may have been saved. Check before trying again."},
        // It went out: whatever the platform says, it may have been saved.
        {"answer lost without a network reported", FakeAnswer::fail(FakeFailure::closed), false, "lost_answer_void",
         "No answer came from the server: the void may have been saved. Check the record before trying again."},
        {"out of reach on a network", FakeAnswer::fail(FakeFailure::refused), true, "lost_answer_void", notAnswering},
        {"no network", FakeAnswer::fail(FakeFailure::refused), false, "lost_answer_void",
         "This needs internet. Your sales, stock and other offline work are still saved on this device."},
        // A server that lets the connection time out is silent: the
        // network works, whatever the platform says.
        {"silent server", FakeAnswer::fail(FakeFailure::connectTimeout), false, "lost_answer_void", notAnswering},
        // A gateway gave up waiting for the server, which had the request.
        {"gateway gave up", FakeAnswer::json(504, QJsonObject{}), true, nullptr,
         "No answer came from the server: this may have been saved. Check before trying again."},
        {"refused by the server", FakeAnswer::json(409, QJsonObject{{"detail", "This sale was already voided."}}), true,
         "lost_answer_void", "This sale was already voided."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        f.http().on("POST", kVoid, c.answer);
        ConfirmedWrite write;
        write.path = kVoid;
        if (c.lostKey)
            nameLostAnswer(write, QString::fromLatin1(c.lostKey));
        f.state().connectivityOnlineProvider.set(c.network);
        const WriteOutcome outcome = ended(f, write);
        ASSERT_TRUE(outcome.refused());
        f.state().connectivityOnlineProvider.set(c.network);
        EXPECT_EQ(writeRefusedText(&f.window, outcome), c.shown);
        // The window's snack bar after a page closed tells the same.
        EXPECT_TRUE(showWriteSetback(&f.window, outcome));
        EXPECT_EQ(f.snackText(), c.shown);
    }
}

TEST(WriteTelling, TheSentenceFollowsTheUsersLanguage)
{
    ScreenFixture f;
    f.state().languageProvider().set(QStringLiteral("sw"));
    f.http().on("POST", kVoid, FakeAnswer::fail(FakeFailure::closed));
    ConfirmedWrite write;
    write.path = kVoid;
    nameLostAnswer(write, QStringLiteral("lost_answer_void"));
    const WriteOutcome outcome = ended(f, write);
    EXPECT_EQ(writeRefusedText(&f.window, outcome),
              "Seva haikujibu: huenda ubatilishaji umehifadhiwa. Angalia rekodi kabla ya kujaribu tena.");
    EXPECT_EQ(keptOnDeviceText(&f.window), "Imehifadhiwa kwenye kifaa hiki. Itatumwa kwa seva itakapojibu.");
}
