// The activity card on the scripted transport: its request, what each kind
// shows, the custom range, malformed answers and the latest load winning.

#include "ui/MyActivityPerformance.h"

#include "core/Money.h"
#include "support/ScreenFixture.h"
#include "ui/Chip.h"
#include "ui/UserAction.h"

#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kPath = QStringLiteral("/api/v1/reports/my-activity");

// Builds a well-formed answer. Total and units are JSON values so that a test can pass whole
// numbers or fractions, and both are always present, so the card must choose the one that suits
// its kind.
QJsonObject report(const QJsonValue &total, int count, const QJsonValue &units = 0, const char *start = "2024-03-06",
                   const char *end = "2024-03-06")
{
    return QJsonObject{{"user_name", "Asha"}, {"start_date", start}, {"end_date", end},
                       {"summary", QJsonObject{{"total", total}, {"count", count}, {"units", units}}}};
}

// Cuts off everything before the path, so that tests compare path and query without the server's
// address. The comparison is on text, which makes the order of the query parameters count. With no
// request sent it returns an empty text.
QString lastAddress(ScreenFixture &f)
{
    const auto sent = f.http().requestsTo("GET", kPath);
    if (sent.empty())
        return {};
    const QString url = sent.back().url;
    return url.mid(url.indexOf(kPath));
}

// Sets both the day and the zone the card sees. Qt takes the offset in seconds, hence the factor
// 60. It has to run before the card is shown, because the first load already sends the offset.
void setOffset(ScreenFixture &f, int minutes)
{
    f.clock().setNow(QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::OffsetFromUTC, minutes * 60));
}

} // namespace

// The offset is sent in signed minutes, so zones that are not on a full hour survive: 330 is 5 h
// 30 min and 570 is 9 h 30 min. Each case has its own fixture, so lastAddress() cannot pick up a
// request from the case before.
TEST(MyActivityPerformance, AsksForTheKindPeriodAndTheZonesOffset)
{
    const struct {
        const char *kind;
        int offset;
        const char *address;
    } cases[] = {{"purchases", 180, "/api/v1/reports/my-activity?kind=purchases&period=day&utc_offset_minutes=180"},
                 {"expenses", -300, "/api/v1/reports/my-activity?kind=expenses&period=day&utc_offset_minutes=-300"},
                 {"rezor", 330, "/api/v1/reports/my-activity?kind=rezor&period=day&utc_offset_minutes=330"},
                 {"debts", 570, "/api/v1/reports/my-activity?kind=debts&period=day&utc_offset_minutes=570"}};
    for (const auto &c : cases) {
        ScreenFixture f;
        setOffset(f, c.offset);
        f.http().on("GET", kPath, FakeAnswer::json(200, report(1500, 3)));
        f.show(new MyActivityPerformance(f.state(), c.kind));
        f.settle();
        EXPECT_EQ(lastAddress(f), QString::fromLatin1(c.address)) << c.kind;
    }
}

// Every case gets the same answer with total 1500 and units 12.5, so the headline shows which of
// the two the kind picked. The count line takes its wording from the kind as well.
TEST(MyActivityPerformance, StockShowsUnitsAndTheOthersMoney)
{
    const struct {
        const char *kind;
        const char *title;
        const char *count;
        bool units;
    } cases[] = {{"rezor", "My stock activity", "3 stock changes recorded", true},
                 {"purchases", "My purchase activity", "3 purchases recorded", false},
                 {"expenses", "My expense activity", "3 expenses recorded", false},
                 {"debts", "My debt collections", "3 customer payments collected", false}};
    for (const auto &c : cases) {
        ScreenFixture f;
        f.http().on("GET", kPath, FakeAnswer::json(200, report(1500, 3, 12.5)));
        auto *card = f.show(new MyActivityPerformance(f.state(), c.kind));
        f.settle();
        // Stops here when the report was not accepted, since the label checks below would only
        // repeat that failure.
        ASSERT_TRUE(card->report().has_value()) << c.kind;
        EXPECT_EQ(f.textOf("myActivityTitle"), c.title);
        EXPECT_EQ(f.textOf("myActivityHeadline"),
                  c.units ? QStringLiteral("12.5 units") : QStringLiteral("1,500"))
            << c.kind;
        EXPECT_EQ(f.textOf("myActivityCount"), c.count);
        EXPECT_EQ(f.textOf("myActivitySubtitle"), QString::fromUtf8("Asha • 2024-03-06 to 2024-03-06"));
        EXPECT_FALSE(f.shows("myActivityProgress"));
        EXPECT_TRUE(f.find<Chip>("activityChip_day")->isSelected());
    }
}

// The stock page's card fed figures that are no numbers and a name of
// 200,000 characters: the figures read as missing, a name cut before layout (the time
// the page takes to open is measured in bench/, server_text_page).
TEST(MyActivityPerformance, NoNumbersAndAnEndlessNameShowFinitely)
{
    ScreenFixture f;
    const QString endless(200000, QChar('N'));
    // JSON has no NaN or infinity, so they arrive as text, which a lenient conversion to a number
    // could accept. The total is absent too, but the stock card does not show it.
    f.http().on("GET", kPath,
                FakeAnswer::json(200, QJsonObject{{"user_name", endless},
                                                  {"start_date", "2024-03-06"},
                                                  {"end_date", "2024-03-06"},
                                                  {"summary", QJsonObject{{"count", "NaN"}, {"units", "Infinity"}}}}));
    f.show(new MyActivityPerformance(f.state(), "rezor"));
    f.settle();
    EXPECT_EQ(f.textOf("myActivityHeadline"), "— units");
    EXPECT_EQ(f.textOf("myActivityCount"), "— stock changes recorded");
    const QString subtitle = f.textOf("myActivitySubtitle");
    // The name is cut to 160 characters, 159 letters and the ellipsis. The cut applies to the name
    // alone, so the dates behind it stay readable.
    EXPECT_EQ(subtitle, QString(159, QChar('N')) + QChar(0x2026) + QString::fromUtf8(" • 2024-03-06 to 2024-03-06"));
    // The tooltip holds more of the text than the label but is capped as well, at 2000 characters.
    EXPECT_EQ(f.find<QLabel>("myActivitySubtitle")->toolTip().size(), 2000);
}

TEST(MyActivityPerformance, ACustomRangeSendsItsDatesAndSelectsNoChip)
{
    ScreenFixture f;
    f.http().on("GET", kPath, FakeAnswer::json(200, report(100, 1)));
    auto *card = f.show(new MyActivityPerformance(f.state(), "purchases"));
    f.settle();
    // The dialog's answer is set before the click, because the click is what opens the dialog and
    // uses it.
    f.dialogs->answerDateRange(DateRange{QDate(2024, 3, 2), QDate(2024, 3, 2)});
    f.click("activityChipCustom");
    // The earliest day on offer is 1095 days before today. With a leap day in between, that is
    // 2021-03-07, one day short of three calendar years.
    EXPECT_EQ(f.dialogs->lastDateRange.firstDate, QDate(2024, 3, 6).addDays(-1095));
    EXPECT_EQ(f.dialogs->lastDateRange.lastDate, QDate(2024, 3, 6));
    // The dialog opens on the last seven days, today included: six days back from 6 March is 29
    // February, as 2024 is a leap year.
    EXPECT_EQ(f.dialogs->lastDateRange.initial, (DateRange{QDate(2024, 2, 29), QDate(2024, 3, 6)}));
    EXPECT_EQ(card->periodKey(), "custom");
    // A range of a single day still sends both dates, and they follow the usual parameters.
    EXPECT_EQ(lastAddress(f), "/api/v1/reports/my-activity?kind=purchases&period=custom&utc_offset_minutes=180"
                              "&start_date=2024-03-02&end_date=2024-03-02");
    for (const char *chip : {"activityChip_day", "activityChip_week", "activityChip_month", "activityChip_year"})
        EXPECT_FALSE(f.find<Chip>(chip)->isSelected()) << chip;

    // A chip afterwards sends no dates again; a cancelled range changes nothing.
    f.click("activityChip_month");
    EXPECT_EQ(lastAddress(f), "/api/v1/reports/my-activity?kind=purchases&period=month&utc_offset_minutes=180");
    EXPECT_TRUE(f.find<Chip>("activityChip_month")->isSelected());
    // Taken after the month load, so the equal count below proves that cancelling sent nothing,
    // and the later count of one more proves that the repeated chip did send.
    const std::size_t sent = f.http().requestsTo("GET", kPath).size();
    f.dialogs->answerDateRange(std::nullopt);
    f.click("activityChipCustom");
    EXPECT_EQ(f.http().requestsTo("GET", kPath).size(), sent);
    EXPECT_EQ(card->periodKey(), "month");

    // The same chip twice loads twice.
    f.click("activityChip_month");
    EXPECT_EQ(f.http().requestsTo("GET", kPath).size(), sent + 1);
}

// Loads can finish out of order, and an older answer must not overwrite a newer one. The week
// answer with count 7 is due at 3 s, the month answer with count 3 at 1 s, and month was asked for
// last.
TEST(MyActivityPerformance, OnlyTheLatestAnswerIsShown)
{
    ScreenFixture f;
    // Answers are handed out in the order of the requests: the first load, then week, then month.
    // Swapping the two clicks below would swap their delays too.
    f.http().onSequence("GET", kPath,
                        {FakeAnswer::json(200, report(100, 1)),
                         FakeAnswer::json(200, report(700, 7)).after(3000),
                         FakeAnswer::json(200, report(300, 3)).after(1000)});
    auto *card = f.show(new MyActivityPerformance(f.state(), "expenses"));
    f.settle();
    const QString first = f.textOf("myActivityHeadline");
    f.click("activityChip_week");  // answered after 3 s
    f.click("activityChip_month"); // answered after 1 s
    // The shown figures stay while the new loads run.
    EXPECT_EQ(f.textOf("myActivityHeadline"), first);
    // At 1 s only the month answer has arrived. The next step goes on to 3.5 s, past the late week
    // answer, which must change neither the count nor the period.
    f.advance(1000);
    EXPECT_EQ(f.textOf("myActivityCount"), "3 expenses recorded");
    f.advance(2500);
    EXPECT_EQ(f.textOf("myActivityCount"), "3 expenses recorded");
    EXPECT_EQ(card->periodKey(), "month");
}

// Without a usable report the card holds none, shows no headline and leaves the bar in place. A
// QProgressBar whose range is 0 to 0 runs as a busy animation, so a maximum above 0 means that it
// stands still.
TEST(MyActivityPerformance, AnAnswerThatCannotBeShownKeepsTheProgressBar)
{
    const struct {
        const char *what;
        FakeAnswer answer;
        bool failureLine;
    } cases[] = {{"no summary", FakeAnswer::json(200, QJsonObject{{"user_name", "Asha"}}), true},
                 {"summary not an object", FakeAnswer::json(200, QJsonObject{{"summary", QJsonArray()}}), true},
                 {"a list", FakeAnswer::json(200, QJsonArray()), false},
                 {"refused", FakeAnswer::json(500, QJsonObject{{"detail", "down"}}), false}};
    for (const auto &c : cases) {
        ScreenFixture f;
        f.http().on("GET", kPath, c.answer);
        auto *card = f.show(new MyActivityPerformance(f.state(), "rezor"));
        f.settle();
        EXPECT_FALSE(card->report().has_value()) << c.what;
        EXPECT_TRUE(f.shows("myActivityProgress")) << c.what;
        // Standing still: nothing is under way, so nothing on screen moves.
        EXPECT_GT(f.find<QProgressBar>("myActivityProgress")->maximum(), 0) << c.what;
        EXPECT_FALSE(f.shows("myActivityHeadline")) << c.what;
        // The failure line appears only for an answer that is an object but has no usable summary.
        // A list or a 500 leaves just the bar.
        EXPECT_EQ(f.shows("myActivityFailure"), c.failureLine) << c.what;
        EXPECT_EQ(f.snackText(), "") << c.what;
    }
}

// A server that takes the request and does not answer: within about 2 s the
// card shows the report the device kept of the same request, or keeps its
// title and says in place of the figures that they could not be read; an
// answer that comes later fills the figures in.
TEST(MyActivityPerformance, AHangingServerLeavesTheCardWithKeptFiguresOrWhyNoneWithinAboutTwoSeconds)
{
    const QString notRead =
        "These figures could not be read: the server is not answering, and this device keeps none for this period yet.";
    // What a user can read at one moment. Hidden labels are recorded as empty, so text left in a
    // label that is not shown does not count.
    struct Seen {
        bool title = false;
        QString subtitle;
        QString headline; // empty: not shown
    };
    struct Case {
        const char *name;
        bool keptBefore; // the card was read once while the server answered
        std::optional<qint64> answerAfterMs; // none: never
        Seen withinTwoSeconds;
        Seen afterTwelveSeconds;
    };
    // The money text comes from formatMoney() itself, so this test checks which amount is shown
    // and not how it is written.
    const Seen figures{true, "Asha \u2022 2024-03-06 to 2024-03-06", formatMoney("TZS", 1500)};
    const Seen why{true, notRead, ""};
    const std::vector<Case> cases{
        {"the kept report", true, std::nullopt, figures, figures},
        {"nothing kept: the title and why there are no figures", false, std::nullopt, why, why},
        {"nothing kept, a late answer fills the figures in", false, 4'000, why, figures},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        // Sets the currency that the expected headline is formatted with; it has to be in place
        // before a card is shown.
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        // A first card loads the same kind and period while the server answers, then is deleted.
        // Figures seen afterwards must therefore come from what was kept outside the card.
        if (c.keptBefore) {
            f.http().on("GET", kPath, FakeAnswer::json(200, report(1500, 3)));
            auto *first = f.show(new MyActivityPerformance(f.state(), "debts"));
            f.settle();
            ASSERT_TRUE(first->report().has_value());
            delete first;
        }
        // From here on the server hangs or is late. An answer after 4 s lies beyond the 2 s limit,
        // so that case must show the reason first and the figures later.
        f.http().on("GET", kPath, c.answerAfterMs ? FakeAnswer::json(200, report(1500, 3)).after(*c.answerAfterMs)
                                                  : FakeAnswer::fail(FakeFailure::noAnswer));
        f.show(new MyActivityPerformance(f.state(), "debts"));
        f.settle();
        const auto seen = [&f] {
            Seen s;
            s.title = f.shows("myActivityTitle");
            s.subtitle = f.shows("myActivitySubtitle") ? f.textOf("myActivitySubtitle") : QString();
            s.headline = f.shows("myActivityHeadline") ? f.textOf("myActivityHeadline") : QString();
            return s;
        };
        const auto expectSeen = [&seen](const Seen &want) {
            const Seen s = seen();
            EXPECT_EQ(s.title, want.title);
            EXPECT_EQ(s.subtitle, want.subtitle);
            EXPECT_EQ(s.headline, want.headline);
        };
        // Counts the time advanced in both loops, so the second one ends at 12 s in total and not
        // 12 s after the first.
        qint64 waited = 0;
        // Moves on in steps of 250 ms until the expected subtitle appears. The 15 s bound ends the
        // loop if it never does, and the check below then fails because more than 2 s were used.
        for (; waited < 15'000 && seen().subtitle != c.withinTwoSeconds.subtitle; waited += 250)
            f.advance(250);
        EXPECT_LE(waited, 2'000);
        expectSeen(c.withinTwoSeconds);
        EXPECT_EQ(f.textOf("myActivityTitle"), "My debt collections");
        for (; waited < 12'000; waited += 250)
            f.advance(250);
        expectSeen(c.afterTwelveSeconds);
        // Unlike a refused or malformed answer, a hanging server must not leave the bar: by now
        // either figures or the reason has taken its place.
        EXPECT_FALSE(f.shows("myActivityProgress"));
    }
}
