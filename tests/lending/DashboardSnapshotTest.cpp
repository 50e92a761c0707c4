/*
 * Saves dashboard answers into a test app's preferences and reads them back, then checks the
 * period ranges, loose dates, amounts and entry classes with plain calls that need no app. Stored
 * text that save could not produce is written straight under the snapshot's key, because save
 * takes only a JSON object. Expected local times count on a zone three hours east of UTC, except
 * in the daylight saving test, which sets Paris for its own scope.
 */
#include "lending/LendingFixtures.h"

#include "core/Preferences.h"
#include "sync/LoanDashboardSnapshots.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

TEST(DashboardSnapshot, KeptPerBusinessAndPeriod)
{
    TestApp app;
    // The 250 milliseconds matter: the saved time is compared for equality below, so a stored text
    // that dropped the fraction would fail.
    app.clock.setNow(QDateTime(QDate(2025, 3, 12), QTime(9, 15, 30, 250), Qt::LocalTime));
    const QJsonObject month = rec(R"({"period": "month", "total_members": 4})");
    const QJsonObject year = rec(R"({"period": "year", "total_members": 9})");
    OfflineMicrofinanceDashboard::save(*app.state, "b1", "month", month);
    OfflineMicrofinanceDashboard::save(*app.state, "b1", "year", year);
    // The second business gets the other answer on purpose. If the key left the business out, this
    // save would overwrite b1's month and the load below would show 9 members instead of 4.
    OfflineMicrofinanceDashboard::save(*app.state, "b2", "month", year);

    // Pins the spelling of the key, business before period. Snapshots kept under another spelling
    // would no longer be found.
    EXPECT_TRUE(app.prefs->contains("offline_mfi_dashboard_b1_month"));
    const auto loaded = OfflineMicrofinanceDashboard::load(*app.state, "b1", "month");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->data, month);
    ASSERT_TRUE(loaded->savedAt.has_value());
    EXPECT_EQ(*loaded->savedAt, app.clock.now());
    // Two QDateTime values are equal when they name the same instant, so a UTC time would pass the
    // line above; the local form needs its own check.
    EXPECT_EQ(loaded->savedAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(OfflineMicrofinanceDashboard::load(*app.state, "b1", "year")->data, year);
    EXPECT_EQ(OfflineMicrofinanceDashboard::load(*app.state, "b2", "month")->data, year);
    // A period that was never saved and an empty business both give no value, not an empty object.
    EXPECT_FALSE(OfflineMicrofinanceDashboard::load(*app.state, "b1", "week").has_value());
    EXPECT_FALSE(OfflineMicrofinanceDashboard::load(*app.state, "", "month").has_value());

    // A later save for the same business and period replaces the first.
    OfflineMicrofinanceDashboard::save(*app.state, "b1", "month", year);
    EXPECT_EQ(OfflineMicrofinanceDashboard::load(*app.state, "b1", "month")->data, year);
}

TEST(DashboardSnapshot, NothingWrittenForAnEmptyBusinessOrMap)
{
    TestApp app;
    const QStringList before = app.prefs->keys();
    // Each guard is tried alone: an empty business with a filled map, then a real business with an
    // empty map. Comparing the whole list of keys shows a new entry under any name.
    OfflineMicrofinanceDashboard::save(*app.state, "", "month", rec(R"({"a": 1})"));
    OfflineMicrofinanceDashboard::save(*app.state, "b1", "month", QJsonObject());
    EXPECT_EQ(app.prefs->keys(), before);
}

TEST(DashboardSnapshot, AFailedWriteReachesTheCaller)
{
    TestApp app;
    app.prefs->setFailWrites(true);
    // The storage error passes through save, so a caller that can do without the snapshot has to
    // catch it itself.
    EXPECT_THROW(OfflineMicrofinanceDashboard::save(*app.state, "b1", "month", rec(R"({"a": 1})")), StorageError);
}

TEST(DashboardSnapshot, UnreadableKeptValues)
{
    struct Case {
        const char *stored;
        bool loads;
        bool hasSavedAt;
    };
    // Both the stored root and its "data" must be JSON objects; an array, or an object written as
    // text, loads nothing. The time is held to less: when "saved_at" is missing or unreadable only
    // the time is lost, and spaces around it are ignored.
    const Case cases[] = {
        {R"([{"data": {"a": 1}}])", false, false},
        {R"({"saved_at": "2025-03-01T10:00:00.000Z", "data": [1]})", false, false},
        {R"({"saved_at": "2025-03-01T10:00:00.000Z", "data": "{\"a\": 1}"})", false, false},
        {R"(not json)", false, false},
        {"", false, false},
        {R"({"data": {"a": 1}})", true, false},
        {R"({"saved_at": "yesterday", "data": {"a": 1}})", true, false},
        {R"({"saved_at": " 2025-03-01T10:00:00.000Z ", "data": {"a": 1}})", true, true},
    };
    TestApp app;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case overwrites the same key, so no case can load what an earlier one left.
        app.prefs->setString(OfflineMicrofinanceDashboard::key("b1", "day"), QString::fromUtf8(c.stored));
        const auto loaded = OfflineMicrofinanceDashboard::load(*app.state, "b1", "day");
        ASSERT_EQ(loaded.has_value(), c.loads);
        if (!loaded)
            continue;
        EXPECT_EQ(loaded->data, rec(R"({"a": 1})"));
        EXPECT_EQ(loaded->savedAt.has_value(), c.hasSavedAt);
        if (c.hasSavedAt) {
            // 10:00 UTC is 13:00 in the tests' zone.
            EXPECT_EQ(*loaded->savedAt, QDateTime(QDate(2025, 3, 1), QTime(13, 0), Qt::LocalTime));
        }
    }
}

TEST(OfflinePeriods, RangesOfEachKey)
{
    // Weeks run from Monday, and these days try both edges: Sunday the 16th goes back six days to
    // the 10th, while Monday the 10th is its own start.
    const QDateTime wednesday = localAt(2025, 3, 12);
    const QDateTime sunday = localAt(2025, 3, 16);
    const QDateTime monday = localAt(2025, 3, 10);
    struct Case {
        const char *key;
        QDateTime now;
        QDateTime customStart, customEnd;
        QDate start, end;
    };
    // Both ends are included, and a running period ends today, not at its last day. An unknown key
    // such as "quarter" gives the month so far, as does "custom" without its end. Custom ends lose
    // their time of day: 23:59 on the 3rd to 00:01 on the 9th covers both days whole.
    const Case cases[] = {
        {"day", wednesday, {}, {}, QDate(2025, 3, 12), QDate(2025, 3, 12)},
        {"yesterday", wednesday, {}, {}, QDate(2025, 3, 11), QDate(2025, 3, 11)},
        {"yesterday", localAt(2025, 3, 1, 0, 30), {}, {}, QDate(2025, 2, 28), QDate(2025, 2, 28)},
        {"week", sunday, {}, {}, QDate(2025, 3, 10), QDate(2025, 3, 16)},
        {"week", monday, {}, {}, QDate(2025, 3, 10), QDate(2025, 3, 10)},
        {"month", wednesday, {}, {}, QDate(2025, 3, 1), QDate(2025, 3, 12)},
        {"year", wednesday, {}, {}, QDate(2025, 1, 1), QDate(2025, 3, 12)},
        {"all", wednesday, {}, {}, QDate(2000, 1, 1), QDate(2025, 3, 12)},
        {"quarter", wednesday, {}, {}, QDate(2025, 3, 1), QDate(2025, 3, 12)},
        {"custom", wednesday, localAt(2025, 2, 3, 23, 59), localAt(2025, 2, 9, 0, 1), QDate(2025, 2, 3),
         QDate(2025, 2, 9)},
        {"custom", wednesday, localAt(2025, 2, 3), {}, QDate(2025, 3, 1), QDate(2025, 3, 12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.now.toString(Qt::ISODate).toStdString());
        const LocalDateRange range = resolvePeriodRange(c.key, c.now, c.customStart, c.customEnd);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
    }
}

TEST(OfflinePeriods, WeekAndYesterdayAcrossDaylightSaving)
{
    // Sunday 31 March 2024 in Paris: clocks go forward, the day has 23 hours.
    ScopedTimeZone paris("Europe/Paris");
    const QDateTime now(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(offlinePeriodStart("week", now), QDate(2024, 3, 25));
    // Taking 24 hours from 00:30 on 1 April would land at 23:30 on 30 March, because the 31st was
    // an hour short. Going back by calendar day gives the 31st.
    EXPECT_EQ(resolvePeriodRange("yesterday", QDateTime(QDate(2024, 4, 1), QTime(0, 30), Qt::LocalTime), {}, {}).start,
              QDate(2024, 3, 31));
    // 22:30 UTC on 31 March is already 1 April in Paris (two hours east of UTC then).
    const QDateTime late = parseLooseDate(QJsonValue("2024-03-31T22:30:00Z"));
    EXPECT_EQ(late.date(), QDate(2024, 4, 1));
    EXPECT_FALSE(inPeriodRange(late, QDate(2024, 3, 1), QDate(2024, 3, 31)));
}

TEST(OfflinePeriods, DatesAndRanges)
{
    // A bare date is read as local midnight, while a time marked Z is moved to local time and may
    // change its day. Day-first text and null give an invalid date, which no range holds.
    EXPECT_EQ(parseLooseDate(QJsonValue(" 2025-03-04 ")), QDateTime(QDate(2025, 3, 4), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(parseLooseDate(QJsonValue("2025-03-31T22:30:00Z")).date(), QDate(2025, 4, 1)); // three hours east
    EXPECT_FALSE(parseLooseDate(QJsonValue("31/03/2025")).isValid());
    EXPECT_FALSE(parseLooseDate(QJsonValue()).isValid());

    const QDate start(2025, 3, 1), end(2025, 3, 31);
    EXPECT_TRUE(inPeriodRange(localAt(2025, 3, 1, 0, 0), start, end));
    EXPECT_TRUE(inPeriodRange(localAt(2025, 3, 31, 23, 59), start, end));
    EXPECT_FALSE(inPeriodRange(localAt(2025, 4, 1, 0, 0), start, end));
    EXPECT_FALSE(inPeriodRange(QDateTime(), start, end));
    // A reversed custom range holds no date.
    EXPECT_FALSE(inPeriodRange(localAt(2025, 3, 15), end, start));
}

TEST(OfflinePeriods, AmountsAndEntryClasses)
{
    const QJsonObject r = rec(R"({"n": 2500, "grouped": "2,500", "text": " 1500.50 ", "neg": "-20", "word": "abc"})");
    EXPECT_DOUBLE_EQ(plainMoney(r.value("n")), 2500);
    // A comma makes the text unreadable here, so it counts as 0. The loan helpers read "3,000" as
    // 3000, so plainMoney cannot stand in for them on grouped amounts.
    EXPECT_DOUBLE_EQ(plainMoney(r.value("grouped")), 0);
    EXPECT_DOUBLE_EQ(plainMoney(r.value("text")), 1500.5);
    EXPECT_DOUBLE_EQ(plainMoney(r.value("neg")), -20);
    EXPECT_DOUBLE_EQ(plainMoney(r.value("word")), 0);
    EXPECT_DOUBLE_EQ(plainMoney(r.value("missing")), 0);

    struct Case {
        const char *entry;
        bool feeIncome;
    };
    // Type and category must both fit: money coming in that is not a loan repayment, and a
    // category that speaks of fees, penalties or interest in any letter case. Interest on an
    // expense or a repayment does not count, nor does income without a category.
    const Case cases[] = {
        {R"({"entry_type": "income", "category": "Processing fees"})", true},
        {R"({"entry_type": "donation", "category": "Late PENALTY"})", true},
        {R"({"entry_type": "custom_in", "category": "Interest on savings"})", true},
        {R"({"entry_type": "loan_repayment", "category": "Interest"})", false},
        {R"({"entry_type": "expense", "category": "Interest paid"})", false},
        {R"({"entry_type": "income", "category": "Member savings"})", false},
        {R"({"entry_type": "income"})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(interestIncomeEntry(rec(c.entry)), c.feeIncome);
    }
    EXPECT_TRUE(isMoneyInEntryType("custom_in"));
    EXPECT_TRUE(isMoneyOutEntryType("loan_disbursement"));
    // A transfer is neither in nor out, so "not in" must not be taken to mean "out".
    EXPECT_FALSE(isMoneyInEntryType("transfer"));
    EXPECT_FALSE(isMoneyOutEntryType("transfer"));
}
