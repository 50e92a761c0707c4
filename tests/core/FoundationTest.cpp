#include "support/TestApp.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Logging.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>
#include <limits>

using namespace kivo;
using namespace kivo::test;

TEST(Json, DefensiveReaders)
{
    const QJsonObject o{{"n", 5}, {"f", 5.5}, {"s", " 7.25 "}, {"b", true}, {"t", "x"}, {"null", QJsonValue()}, {"l", QJsonArray{1}}};
    EXPECT_EQ(jsonText(o, "n"), "5");
    EXPECT_EQ(jsonText(o, "f"), "5.5");
    EXPECT_EQ(jsonText(o, "null"), "");
    EXPECT_EQ(jsonText(o, "missing"), "");
    EXPECT_DOUBLE_EQ(jsonNumber(o, "s"), 7.25);
    EXPECT_DOUBLE_EQ(jsonNumber(o, "t"), 0);
    EXPECT_EQ(jsonInt(o, "f"), 5);
    EXPECT_TRUE(jsonBool(o, "b"));
    EXPECT_FALSE(jsonBool(o, "t"));
    EXPECT_EQ(jsonList(o, "l").size(), 1);
    EXPECT_TRUE(jsonList(o, "t").isEmpty());
    EXPECT_TRUE(jsonMap(o, "l").isEmpty());
}

TEST(Json, NumberTextForms)
{
    EXPECT_EQ(numberText(5), "5");
    EXPECT_EQ(numberText(5.5), "5.5");
    EXPECT_EQ(numberText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(doubleText(5), "5.0");
    EXPECT_EQ(doubleText(-2.25), "-2.25");
    // No exponent and no "nan" or "inf" in a shown number.
    EXPECT_EQ(numberText(9e21), "9000000000000000000000");
    EXPECT_EQ(numberText(1e-7), "0.0000001");
    EXPECT_EQ(numberText(std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(doubleText(std::numeric_limits<double>::infinity()), "0.0");
    // A whole double survives a round trip through stored JSON text as "3".
    const auto back = jsonObjectFromText(jsonToText(QJsonObject{{"v", 3.0}}));
    EXPECT_EQ(jsonText(back, "v"), "3");
}

TEST(Json, RoundsHalfAwayFromZero)
{
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(6.25, 1), 6.3);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(-6.25, 1), -6.3);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(2.5, 0), 3);
    // Large values keep their digits: no rounding beyond the last decimal place.
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(1234567890.1, 2), 1234567890.1);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(123456789.4, 0), 123456789);
    EXPECT_EQ(roundHalfAwayFromZero(2.5e14 + 0.25, 2), 2.5e14 + 0.25);
    EXPECT_EQ(roundHalfAwayFromZero(1e12 + 0.004, 2), 1e12);
    EXPECT_EQ(roundedDecimalText(-0.004, 2), "0.00");
    EXPECT_EQ(roundedDecimalText(9.995, 2), "10.00");
}

TEST(Json, IsoTimes)
{
    const QDateTime utc(QDate(2024, 3, 5), QTime(21, 30), Qt::UTC);
    EXPECT_EQ(toIsoUtc(utc), "2024-03-05T21:30:00.000Z");
    EXPECT_EQ(parseIsoDateTime("2024-03-05T21:30:00Z"), utc);
    EXPECT_EQ(parseIsoDateTime("2024-03-05T21:30:00.000Z"), utc);
    EXPECT_EQ(parseIsoDateTime("2024-03-06T00:30:00+03:00"), utc);
    EXPECT_EQ(parseIsoDateTime("2024-03-06T00:30:00.123456+0300").toMSecsSinceEpoch(), utc.toMSecsSinceEpoch() + 123);
    EXPECT_TRUE(parseIsoDateTime("2024-03-05").isValid());
    for (const QString bad : {"", "yesterday", "2024-02-30T10:00:00Z", "2024-03-05T25:00:00Z"})
        EXPECT_FALSE(parseIsoDateTime(bad).isValid()) << bad.toStdString();
}

TEST(Async, UuidV4Form)
{
    static const QRegularExpression re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    // Enough ids to draw many blocks of random bytes: each keeps the form,
    // reads back as a random (version 4) UUID, and none comes twice.
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString a = newUuidV4();
        ASSERT_TRUE(re.match(a).hasMatch()) << a.toStdString();
        const QUuid parsed(a);
        EXPECT_EQ(parsed.version(), QUuid::Random);
        EXPECT_EQ(parsed.variant(), QUuid::DCE);
        EXPECT_EQ(parsed.toString(QUuid::WithoutBraces), a);
        seen.insert(a);
    }
    EXPECT_EQ(seen.size(), 1000);
}

namespace {
// Coroutine parameters live in the coroutine frame (a lambda's captures would not).
QCoro::Task<void> awaitInto(SingleFlight<int> *flight, std::function<QCoro::Task<int>()> work, int *out)
{
    *out = co_await flight->run(std::move(work));
}
} // namespace

TEST(Async, SingleFlightSharesOneRun)
{
    ManualClock clock;
    SingleFlight<int> flight;
    int runs = 0;
    auto work = [&]() -> QCoro::Task<int> {
        ++runs;
        co_await clock.sleep(1000);
        co_return 42;
    };
    int a = 0, b = 0;
    runDetached(awaitInto(&flight, work, &a));
    runDetached(awaitInto(&flight, work, &b));
    EXPECT_TRUE(flight.isRunning());
    clock.advance(1000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 42);
    EXPECT_FALSE(flight.isRunning());
    // A later call starts a new run.
    EXPECT_EQ(await(flight.run([&]() -> QCoro::Task<int> { ++runs; co_return 7; })), 7);
    EXPECT_EQ(runs, 2);
}

TEST(Async, SingleFlightPassesTheFailureToEveryWaiter)
{
    ManualClock clock;
    SingleFlight<void> flight;
    auto work = [&]() -> QCoro::Task<void> {
        co_await clock.sleep(10);
        throw std::runtime_error("down");
    };
    int failures = 0;
    for (int i = 0; i < 2; ++i)
        runDetached(flight.run(work), [&](std::exception_ptr) { ++failures; });
    clock.advance(10);
    EXPECT_EQ(failures, 2);
}

TEST(Async, ARunOutlivesItsDestroyedFlight)
{
    // The owner of a flight (and the flight with it) goes away while a run is
    // in progress: the run finishes on its own, the caller still waiting gets
    // its result, and nothing touches the destroyed flight (the sanitizer
    // build reports any access).
    ManualClock clock;
    auto flight = std::make_unique<SingleFlight<int>>();
    auto work = [&]() -> QCoro::Task<int> {
        co_await clock.sleep(1000);
        co_return 42;
    };
    int received = 0;
    runDetached(awaitInto(flight.get(), work, &received));
    ASSERT_TRUE(flight->isRunning());
    flight.reset();
    clock.advance(1000);
    EXPECT_EQ(received, 42);
}

TEST(ManualClock, TimersFireInOrderOnlyWhenTimeIsAdvanced)
{
    ManualClock clock;
    QStringList fired;
    QObject context;
    clock.callLater(2000, &context, [&] { fired << "b"; });
    clock.callLater(1000, &context, [&] { fired << "a"; });
    clock.advance(999);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(1);
    EXPECT_EQ(fired, QStringList({"a"}));
    clock.advance(5000);
    EXPECT_EQ(fired, QStringList({"a", "b"}));
}

TEST(Async, DeferredCallRunsAfterCurrentWork)
{
    QObject context;
    int calls = 0;
    deferCall(&context, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    processEvents();
    EXPECT_EQ(calls, 1);
}

// Debug lines (every refresh and write while offline) stay out of the log
// unless a rule turns them on; warnings and information are always written.
TEST(Logging, DebugLinesAreWrittenOnlyWhenARuleAsksForThem)
{
    const QLoggingCategory *layers[] = {&lcCore(), &lcNet(), &lcSync(), &lcDb(), &lcExport(), &lcUi(), &lcApp()};
    for (const QLoggingCategory *layer : layers) {
        EXPECT_FALSE(layer->isDebugEnabled()) << layer->categoryName();
        EXPECT_TRUE(layer->isInfoEnabled()) << layer->categoryName();
        EXPECT_TRUE(layer->isWarningEnabled()) << layer->categoryName();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("kivo.sync.debug=true"));
    EXPECT_TRUE(lcSync().isDebugEnabled());
    EXPECT_FALSE(lcNet().isDebugEnabled());
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(lcSync().isDebugEnabled());
}

TEST(Preferences, EmptyTextsAreStoredAndReadBackAfterARestart)
{
    TestApp app;
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("null_text"), QString()},
        {QStringLiteral("empty_text"), QStringLiteral("")},
        {QStringLiteral("blank_text"), QStringLiteral("  ")},
    };
    for (const auto &[key, value] : cases)
        app.prefs->setString(key, value);
    const QString path = app.prefs->filePath();
    app.state.reset();
    app.prefs = std::make_unique<Preferences>(path);
    for (const auto &[key, value] : cases) {
        const auto stored = app.prefs->getString(key);
        ASSERT_TRUE(stored.has_value()) << key.toStdString();
        EXPECT_EQ(*stored, value.isNull() ? QString(QStringLiteral("")) : value) << key.toStdString();
    }
}
