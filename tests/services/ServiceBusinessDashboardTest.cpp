// The service business overview on the scripted transport: what it shows of
// the summary, the schedule's cards and colours, the queries of the period
// chips and of a custom range, failures with Retry, and the quick actions.

#include "features/services/ServiceBusinessDashboard.h"

#include "features/services/ServiceBookingsScreen.h"
#include "features/services/ServiceSalesHub.h"
#include "features/shell/PageRegistry.h"
#include "support/ScreenFixture.h"
#include "ui/AppComponents.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QJsonArray>
#include <QListView>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// Scripted answers and request checks share this path, so a test reads back the very requests its
// page made. An answer has to be scripted before the page is shown and settled, because the page
// reads its summary without a click.
const QString kDashboard = QStringLiteral("/api/v1/services/dashboard");

QJsonObject summary(const QJsonArray &schedule)
{
    return QJsonObject{{"revenue_total", 55000},          {"appointments_today", 6},
                       {"waiting_total", 2},              {"completed_total", 3},
                       {"service_revenue_total", 40000},  {"product_revenue_total", 15000},
                       {"schedule", schedule}};
}

// startsAt goes in as plain text, so a test can also send a time that cannot be parsed.
QJsonObject entry(const char *name, const char *startsAt, const char *status)
{
    return QJsonObject{{"customer_name", name}, {"starts_at", startsAt}, {"status", status}};
}

// Shows the page over one scripted 200 answer and settles it, so a test starts from a loaded page.
// Failing answers need their own ScreenFixture, since the status here is fixed.
struct OverviewFixture {
    explicit OverviewFixture(const QJsonValue &answer, const QString &type = QStringLiteral("salon_men"))
    {
        // Set before the page is built, so the first figures it draws already carry the currency.
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        f.http().on("GET", kDashboard, FakeAnswer::json(200, answer));
        page = f.show(new ServiceBusinessDashboard(f.state(), type));
        f.settle();
    }

    // Gives the query of the newest dashboard request, or empty parameters when there was none, so
    // a missing request fails the comparison instead of reading past the end.
    QueryParams lastQuery() const
    {
        const auto asked = f.app.http->requestsTo("GET", kDashboard);
        return asked.empty() ? QueryParams() : requestQuery(asked.back());
    }

    ScreenFixture f;
    ServiceBusinessDashboard *page = nullptr;
};

} // namespace

TEST(ServiceBusinessDashboard, ShowsTheSummaryAndTheScheduleInItsColours)
{
    // The four rows cover two booking states with display names, a state without one, and a start
    // time that is not a date.
    OverviewFixture o(summary(QJsonArray{entry("Neema", "2024-03-06T06:00:00Z", "completed"),
                                         entry("Zawadi", "2024-03-06T08:30:00Z", "in_progress"),
                                         entry("Rehema", "2024-03-06T12:00:00Z", "waiting_for_staff"),
                                         entry("Asha", "later today", "booked")}));
    ASSERT_EQ(o.page->view(), ShellPage::View::Content);
    EXPECT_EQ(o.f.textOf("serviceDashboardTitle"), "Men's salon");
    // Each figure has a different value, so a label bound to the wrong key fails here.
    EXPECT_EQ(o.f.textOf("serviceDashboardRevenue"), "TZS 55,000");
    EXPECT_EQ(o.f.textOf("serviceDashboardAppointments"), "6"); // the day's count stands in for the total
    EXPECT_EQ(o.f.textOf("serviceDashboardWaiting"), "2");
    EXPECT_EQ(o.f.textOf("serviceDashboardCompleted"), "3");
    EXPECT_EQ(o.f.textOf("serviceDashboardServiceSales"), "TZS 40,000");
    EXPECT_EQ(o.f.textOf("serviceDashboardProductSales"), "TZS 15,000");
    // A fresh page asks for the day without any date keys.
    EXPECT_EQ(o.lastQuery(), (QueryParams{{"period", "day"}}));

    RecordListModel *schedule = o.page->scheduleModel();
    // Must stop the test on a mismatch, since the loop below reads tiles 0 to 3.
    ASSERT_EQ(schedule->rowCount(), 4);
    // Expected tiles in the order sent. Times appear three hours ahead of the UTC sent: 06:00Z
    // reads 9:00 AM and 12:00Z reads 3:00 PM. The unreadable time becomes a dash.
    const struct {
        const char *time;
        const char *status;
        QColor color;
    } shown[] = {
        // A booking state is named as the appointments page names it; any
        // other state as sent, without its "_".
        {"9:00 AM", "Completed", theme::success},
        {"11:30 AM", "In progress", theme::info},
        {"3:00 PM", "waiting for staff", theme::warning},
        {"\u2014", "Booked", theme::info},
    };
    for (int i = 0; i < 4; ++i) {
        const RecordTile tile = schedule->tileAt(i);
        // Read as UTF-8 because of the dash; the status texts are plain ASCII, so Latin-1 is
        // enough for them.
        EXPECT_EQ(tile.subtitle, QString::fromUtf8(shown[i].time)) << i;
        EXPECT_EQ(tile.trailing, QString::fromLatin1(shown[i].status)) << i;
        EXPECT_EQ(tile.trailingColor, shown[i].color) << i;
        EXPECT_EQ(tile.accent, shown[i].color) << i;
    }
    EXPECT_TRUE(o.f.shows("serviceDashboardSchedule"));
    EXPECT_FALSE(o.f.shows("serviceDashboardScheduleEmpty"));
}

// An empty schedule is still a successful answer: the list gives way to a hint while the figures
// stay.
TEST(ServiceBusinessDashboard, AnEmptyScheduleSaysSoUnderTheFigures)
{
    OverviewFixture o(summary(QJsonArray()), QStringLiteral("salon_unisex"));
    EXPECT_EQ(o.f.textOf("serviceDashboardTitle"), "Service business");
    EXPECT_EQ(o.page->scheduleModel()->rowCount(), 0);
    EXPECT_FALSE(o.f.shows("serviceDashboardSchedule"));
    EXPECT_EQ(o.f.textOf("serviceDashboardScheduleEmptyText"), "No Appointments Today\nAdd Appointment Or Walk-In");
    EXPECT_TRUE(o.f.shows("serviceDashboardRevenue"));
}

TEST(ServiceBusinessDashboard, PeriodChipsAndACustomRangeAskWithTheirOwnQuery)
{
    OverviewFixture o(summary(QJsonArray()));
    o.f.click("periodChip_yesterday");
    EXPECT_EQ(o.lastQuery(), (QueryParams{{"period", "yesterday"}}));
    // The chosen chip again asks again.
    const size_t asked = o.f.http().requestsTo("GET", kDashboard).size();
    o.f.click("periodChip_yesterday");
    // Exactly one more request: the second click neither gets skipped as unchanged nor asks twice.
    EXPECT_EQ(o.f.http().requestsTo("GET", kDashboard).size(), asked + 1);
    EXPECT_EQ(o.lastQuery(), (QueryParams{{"period", "yesterday"}}));

    // The picker's answer must be waiting before the chip is clicked, since the click opens the
    // picker.
    o.f.dialogs->answerDateRange(DateRange{QDate(2024, 2, 1), QDate(2024, 2, 29)});
    o.f.click("periodCustomChip");
    EXPECT_EQ(o.page->period(), "custom");
    EXPECT_EQ(o.lastQuery(),
              (QueryParams{{"period", "custom"}, {"start_date", "2024-02-01"}, {"end_date", "2024-02-29"}}));

    // A dismissed picker changes nothing.
    const size_t before = o.f.http().requestsTo("GET", kDashboard).size();
    // No value stands for a dismissed picker. The custom period chosen above must survive it,
    // without another request.
    o.f.dialogs->answerDateRange(std::nullopt);
    o.f.click("periodCustomChip");
    EXPECT_EQ(o.f.http().requestsTo("GET", kDashboard).size(), before);
    EXPECT_EQ(o.page->period(), "custom");
}

// Covers two kinds of failure: an error status, where the server's detail is shown, and a 200
// answer of the wrong shape, where the page uses its own text. Retry has to recover from both.
TEST(ServiceBusinessDashboard, AFailedOrMalformedAnswerShowsItsTextWithRetry)
{
    const struct {
        const char *what;
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {"server error", FakeAnswer::json(500, QJsonObject{{"detail", "Overview unavailable"}}), "Overview unavailable"},
        {"a list", FakeAnswer::json(200, QJsonArray{}), "The server sent an answer this page cannot read."},
        {"schedule not a list", FakeAnswer::json(200, QJsonObject{{"schedule", "none"}}),
         "The server sent an answer this page cannot read."},
    };
    for (const auto &c : cases) {
        // A new fixture per case keeps the recovered page and its good answer out of the next one.
        ScreenFixture f;
        f.http().on("GET", kDashboard, c.answer);
        auto *page = f.show(new ServiceBusinessDashboard(f.state(), "spa"));
        f.settle();
        EXPECT_EQ(page->view(), ShellPage::View::Failure) << c.what;
        EXPECT_EQ(page->failureText(), c.shown) << c.what;

        // Scripting the same path again replaces the failing answer, so Retry gets a readable
        // summary.
        f.http().on("GET", kDashboard, FakeAnswer::json(200, summary(QJsonArray())));
        f.click("pageRetry");
        EXPECT_EQ(page->view(), ShellPage::View::Content) << c.what;
        EXPECT_EQ(f.textOf("serviceDashboardTitle"), "Spa & beauty");
    }
}

TEST(ServiceBusinessDashboard, QuickActionsOpenTheSellAndAppointmentsPages)
{
    OverviewFixture o(summary(QJsonArray()));
    // The two pages opened below read these lists, so they need answers before the buttons are
    // clicked.
    o.f.http().on("GET", "/api/v1/service-offerings", FakeAnswer::json(200, QJsonArray()));
    o.f.http().on("GET", "/api/v1/service-bookings", FakeAnswer::json(200, QJsonArray()));
    // The loaded page becomes the bottom of the stack, at depth 1, so a quick action has somewhere
    // to push its page.
    auto *stack = new PageStack(o.page);
    o.f.show(stack);
    o.f.settle();

    const struct {
        const char *button;
        const char *title;
        std::function<bool(QWidget *)> isPage;
    } cases[] = {
        {"serviceDashboardSellNow", "Sell Now", [](QWidget *w) { return qobject_cast<ServiceSalesHub *>(w) != nullptr; }},
        {"serviceDashboardAppointment", "Appointments",
         [](QWidget *w) { return qobject_cast<ServiceBookingsScreen *>(w) != nullptr; }},
    };
    for (const auto &c : cases) {
        o.f.click(c.button);
        // Stops the test if nothing was pushed, as the top page would then not be the frame
        // examined next.
        ASSERT_EQ(stack->depth(), 2) << c.button;
        auto *frame = qobject_cast<SubPageFrame *>(stack->topPage());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title(), c.title);
        EXPECT_TRUE(c.isPage(frame->body())) << c.button;
        // Back to depth 1, or the next case would find depth 3 instead of 2.
        stack->pop();
        o.f.settle();
    }
}

// Goes through the registry rather than the constructors, so it checks that the names "Overview"
// and "Sell" lead a barbershop to the service pages.
TEST(ServiceBusinessDashboard, TheShellBuildsTheOverviewAndSellPagesOfServiceBusinesses)
{
    ScreenFixture f;
    f.http().on("GET", kDashboard, FakeAnswer::json(200, summary(QJsonArray())));
    f.http().on("GET", "/api/v1/service-offerings", FakeAnswer::json(200, QJsonArray()));
    const BusinessNavFlags flags = businessNavFlagsFor("barbershop", {});
    auto *overview = f.show(PageRegistry::standard().build(f.state(), "Overview", "barbershop", flags, {}));
    auto *sell = f.show(PageRegistry::standard().build(f.state(), "Sell", "barbershop", flags, {}));
    f.settle();
    // The overview's type is required before its title is read; the sell page has no later checks
    // that depend on it.
    ASSERT_NE(qobject_cast<ServiceBusinessDashboard *>(overview), nullptr);
    EXPECT_NE(qobject_cast<ServiceSalesHub *>(sell), nullptr);
    EXPECT_EQ(f.textOf("serviceDashboardTitle"), "Barbershop");
}
