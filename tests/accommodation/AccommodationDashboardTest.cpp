// The accommodation overview: the load's enrichment and the figures the page
// reads, the agreement lists of each mode, the detail and cash history
// sheets, and the page as a person uses it against a scripted server.

#include "core/Json.h"
#include "core/Money.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationDashboard.h"
#include "features/accommodation/AccommodationDashboardRules.h"
#include "features/accommodation/AccommodationPaymentsScreen.h"
#include "features/accommodation/AccommodationReportsScreen.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/accommodation/ContractLedger.h"
#include "features/accommodation/PropertiesScreen.h"
#include "features/expenses/ExpensesScreen.h"
#include "features/pos/PosScreen.h"
#include "support/FakeTransport.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScreenFixture.h"
#include "support/TileClicks.h"
#include "ui/AppComponents.h"
#include "ui/ExportShare.h"
#include "ui/PageStack.h"
#include "ui/RecordList.h"

#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The page reads two addresses, the summary and the expenses. They are scripted apart, so a test
// can let one answer while the other is refused.
const QString kDashboard = QStringLiteral("/api/v1/accommodation/dashboard");
const QString kExpenses = QStringLiteral("/api/v1/expenses");

// Noon at a fixed distance from UTC, without a named zone, so the result does not depend on the
// machine's own zone. With 3 hours, 12:00 is 09:00 UTC on the same date.
QDateTime at(int year, int month, int day, int offsetHours = 0)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone(offsetHours * 3600));
}

// Keeps the order of the rows, and a row without a name gives an empty text, so a comparison also
// notices a wrong order or an extra row.
QStringList namesOf(const QList<QJsonObject> &rows)
{
    QStringList names;
    for (const QJsonObject &row : rows)
        names << row.value("occupant_name").toString();
    return names;
}

// ---- The load's enrichment

TEST(AccommodationDashboardRules, TheLoadWorksOutWhatTheServerLeavesOut)
{
    struct Case {
        const char *name;
        QJsonObject summary;
        QList<QJsonObject> expenses;
        QDateTime now;
        // Only the keys a case is about. Other figures the enrichment writes beside them are not
        // compared.
        QJsonObject wanted;
    };
    // The amount carries a thousands comma, which the enrichment has to read as 1200. On 3 May it
    // falls in the month of the cases that use it: 5000 - 1200 = 3800, and with the server's own
    // cash in 7000 - 1200 = 5800.
    const QList<QJsonObject> oneExpense{{{"amount", "1,200"}, {"created_at", "2025-05-03T08:00:00Z"}}};
    // Worked numbers: 300 expected less 450 covered would be -150 and becomes 0; the arrears are
    // 1500 + 200 + 0, since "none" counts as nothing. The evening expense of 30 April at 21:15 UTC
    // is 00:15 on 1 May three hours east, so the same record counts in May there and not in UTC.
    // The very first instant of 1 May belongs to May.
    const QList<Case> cases{
        {"cash in is the month's payments without rental_cash_this_month",
         {{"payments_this_month", 5000}},
         oneExpense,
         at(2025, 5, 10),
         {{"rental_cash_this_month", 5000}, {"expenses_this_month", 1200}, {"rental_cash_after_expenses", 3800}}},
        {"the server's cash in is kept, the expenses are always the device's",
         {{"payments_this_month", 5000}, {"rental_cash_this_month", "7,000"}, {"expenses_this_month", 99}},
         oneExpense,
         at(2025, 5, 10),
         {{"rental_cash_this_month", 7000}, {"expenses_this_month", 1200}, {"rental_cash_after_expenses", 5800}}},
        {"still due never goes below 0",
         {{"expected_rent_this_month", 300}, {"rent_covered_this_month", 450}},
         {},
         at(2025, 5, 10),
         {{"rent_still_due_this_month", 0}}},
        {"still due is expected minus covered",
         {{"expected_rent_this_month", "500"}, {"rent_covered_this_month", 200}},
         {},
         at(2025, 5, 10),
         {{"rent_still_due_this_month", 300}}},
        {"the server's still due is kept",
         {{"expected_rent_this_month", 500}, {"rent_covered_this_month", 200}, {"rent_still_due_this_month", 10}},
         {},
         at(2025, 5, 10),
         {{"rent_still_due_this_month", 10}}},
        {"the unpaid total is the rows' arrears",
         {{"unpaid_rents", QJsonArray{QJsonObject{{"arrears", "1,500"}}, QJsonObject{{"arrears", 200}},
                                      QJsonObject{{"arrears", "none"}}}}},
         {},
         at(2025, 5, 10),
         {{"unpaid_rent_total", 1700}}},
        {"no unpaid rows give 0", {{"unpaid_rent_total", QJsonValue()}}, {}, at(2025, 5, 10), {{"unpaid_rent_total", 0}}},
        {"an evening expense in UTC counts in the next local month",
         {},
         {{{"amount", 100}, {"created_at", "2025-04-30T21:15:00Z"}}},
         at(2025, 5, 10, 3),
         {{"expenses_this_month", 100}}},
        {"the same expense is April's in UTC",
         {},
         {{{"amount", 100}, {"created_at", "2025-04-30T21:15:00Z"}}},
         at(2025, 5, 10, 0),
         {{"expenses_this_month", 0}}},
        {"an expense without a readable time is left out",
         {},
         {{{"amount", 100}, {"created_at", "soon"}}, {{"amount", 40}}, {{"amount", 5}, {"created_at", "2025-05-01T00:00:00Z"}}},
         at(2025, 5, 10),
         {{"expenses_this_month", 5}}},
    };
    for (const Case &c : cases) {
        const QJsonObject enriched = enrichDashboardSummary(c.summary, c.expenses, c.now);
        // The default of -1 is a value no case wants, so a figure that was left out, or left as
        // text such as "7,000", fails here instead of passing for 0.
        for (auto it = c.wanted.begin(); it != c.wanted.end(); ++it)
            EXPECT_EQ(enriched.value(it.key()).toDouble(-1), it.value().toDouble()) << c.name << " " << it.key().toStdString();
    }
}

// The page and the enrichment read amounts by different rules, and this test holds the difference
// in place. Changing one reader to match the other moves the figures below.
TEST(AccommodationDashboardRules, ThePageReadsFiguresWithoutThousandsCommas)
{
    // The page's reader refuses "1,500"; the fall-backs take over.
    const QJsonObject summary{{"expected_rent_this_month", "800"},
                              {"rent_covered_this_month", "1,500"},
                              {"rent_still_due_this_month", "n/a"},
                              {"unpaid_rents", QJsonArray{QJsonObject{{"arrears", "1,000"}}, QJsonObject{{"arrears", "250"}}}},
                              {"payments_this_month", 400},
                              {"rental_cash_this_month", QJsonValue()},
                              {"expenses_this_month", 100},
                              {"product_sales_this_month", "25.5"}};
    // Traced: "1,500" covered is refused and reads 0, "n/a" still due falls back to 800 - 0 = 800,
    // and of the two arrears only "250" counts. Cash in is null, so the payments of 400 stand for
    // it; 400 - 100 is left, and with 25.5 of sales the income is 425.5.
    const DashboardFigures f = dashboardFigures(summary);
    EXPECT_EQ(f.expectedRent, 800);
    EXPECT_EQ(f.covered, 0);
    EXPECT_EQ(f.stillDue, 800);
    EXPECT_EQ(f.unpaidTotal, 250);
    EXPECT_EQ(f.cashIn, 400);
    EXPECT_EQ(f.cashLeft, 300);
    EXPECT_EQ(f.totalIncome, 425.5);
    EXPECT_EQ(parseAmount(QJsonValue("1,500")), 1500); // the enrichment's reader does take it
}

// The hotel's expected value is the sum of the bookings it lists, each line
// named by guest and room; without a list the server's total stands.
TEST(AccommodationDashboardRules, TheHotelsExpectedValueIsTheSumOfItsBookings)
{
    // The labels are compared beside the total, so a booking that is dropped or named wrongly
    // shows even when the sum happens to agree. The first case adds a number and a numeric text,
    // 180000 + "180000" = 360000, and ignores the server's 999. An empty list and a missing one
    // differ: the empty list gives 0 in spite of the server's 500, and only a missing list lets
    // the server's total through.
    const struct {
        const char *name;
        QJsonObject summary;
        QStringList labels;
        double total;
    } cases[] = {
        {"listed bookings make the total, not the server's figure",
         {{"expected_total", 999},
          {"expected_bookings", QJsonArray{QJsonObject{{"occupant_name", "Amina Hassan"}, {"unit_name", "101"}, {"value", 180000}},
                                           QJsonObject{{"occupant_name", "Peter Otieno"}, {"unit_name", "201"}, {"value", "180000"}}}}},
         {"Amina Hassan \u00B7 101", "Peter Otieno \u00B7 201"},
         360000},
        {"a value that is no number counts 0; a missing room leaves the name alone",
         {{"expected_bookings", QJsonArray{QJsonObject{{"occupant_name", "Guest"}, {"value", "1,000"}}}}}, {"Guest"}, 0},
        {"an empty list: nothing expected", {{"expected_total", 500}, {"expected_bookings", QJsonArray()}}, {}, 0},
        {"no list: the server's total", {{"expected_total", 480000}}, {}, 480000},
    };
    for (const auto &c : cases) {
        // The checks below carry no message of their own; this puts the case's name into their
        // failures.
        SCOPED_TRACE(c.name);
        QStringList labels;
        for (const ExpectedBooking &line : hotelExpectedBookings(c.summary))
            labels << line.label;
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(hotelExpectedTotal(c.summary), c.total);
    }
}

TEST(AccommodationDashboardRules, OccupancyReadsAsPercentAndBar)
{
    struct Case {
        QJsonValue percent;
        QString text;
        double bar;
    };
    // A share from 0 to 100, both ends included, is shown; 140, 1e308, null and words give a dash
    // and an empty bar. 0 and "not known" draw the same empty bar, and only the text, "0%" against
    // the dash, tells them apart. A numeric text such as "40" is read like the number.
    const QList<Case> cases{{87.5, "87.5%", 0.875}, {"40", "40%", 0.4}, {QJsonValue(), "\u2014", 0}, {"full", "\u2014", 0},
                            {"NaN", "\u2014", 0},     {1e308, "\u2014", 0}, {140, "\u2014", 0}, {0, "0%", 0},
                            {100, "100%", 1}};
    for (const Case &c : cases) {
        const QJsonObject summary{{"occupancy_percent", c.percent}};
        EXPECT_EQ(occupancyText(summary), c.text);
        // The fraction comes from a division, so it is compared with the small tolerance of
        // EXPECT_DOUBLE_EQ and not bit by bit.
        EXPECT_DOUBLE_EQ(occupancyFraction(summary), c.bar);
    }
}

// ---- Months and agreement lists

TEST(AccommodationDashboardRules, NextMonthFollowsTheCalendar)
{
    EXPECT_EQ(dashboardMonthLabel(QDate(2025, 5, 10)), "May 2025");
    // The day of the month plays no part: 31 and 3 December both lead to 1 January, and the year
    // moves on with them.
    EXPECT_EQ(firstOfNextMonth(QDate(2025, 12, 31)), QDate(2026, 1, 1));
    EXPECT_EQ(dashboardMonthLabel(firstOfNextMonth(QDate(2025, 12, 3))), "January 2026");
}

TEST(AccommodationDashboardRules, NextMonthFallsBackToTheRowsOfTheNextThirtyDaysInThatMonth)
{
    // Rows on both sides of each edge. Seen from 20 December, next month is January: 28 December
    // is too early, 1 and 31 January are in, 1 February is out, and a date that cannot be read
    // drops its row. 31 January lies 42 days ahead, so the rule looks at the month alone and does
    // not count thirty days again.
    const QJsonArray next30{QJsonObject{{"occupant_name", "Later this month"}, {"end_date", "2025-12-28"}},
                            QJsonObject{{"occupant_name", "January first"}, {"end_date", "2026-01-01"}},
                            QJsonObject{{"occupant_name", "January last"}, {"end_date", "2026-01-31T10:00:00Z"}},
                            QJsonObject{{"occupant_name", "February"}, {"end_date", "2026-02-01"}},
                            QJsonObject{{"occupant_name", "No date"}, {"end_date", "soon"}}};
    // An empty list from the server and no list at all have to take the same fall-back. Undefined
    // stands for the key that was never sent, so it is not inserted.
    for (const QJsonValue &given : {QJsonValue(QJsonArray()), QJsonValue(QJsonValue::Undefined)}) {
        QJsonObject summary{{"ending_next_30_days", next30}};
        if (!given.isUndefined())
            summary.insert("ending_next_month", given);
        const DashboardAgreements lists = dashboardAgreements(summary, false, at(2025, 12, 20, 3));
        EXPECT_EQ(namesOf(lists.nextMonth), (QStringList{"January first", "January last"}));
    }
    // The server's own list is used as it comes.
    const QJsonObject summary{{"ending_next_month", QJsonArray{QJsonObject{{"occupant_name", "Given"}}}},
                              {"ending_next_30_days", next30}};
    // The row named "Given" has no end date. It is still listed, which shows that the server's
    // list is not put through the month test of the fall-back.
    EXPECT_EQ(namesOf(dashboardAgreements(summary, false, at(2025, 12, 20)).nextMonth), QStringList{"Given"});
}

TEST(AccommodationDashboardRules, EachModeListsItsOwnAgreements)
{
    // A row without a mode counts as a rental one, so an agreement that lacks the field appears on
    // the rental overview and not on the hotel's.
    const QJsonArray rows{QJsonObject{{"occupant_name", "Guest"}, {"mode", "hotel"}},
                          QJsonObject{{"occupant_name", "Tenant"}, {"mode", "rental"}},
                          QJsonObject{{"occupant_name", "No mode"}}};
    // The same rows go in under both keys, so the split by mode is checked for each list and not
    // just for one.
    const QJsonObject summary{{"ending_this_month", rows}, {"overdue_agreements", rows}};
    const DashboardAgreements hotel = dashboardAgreements(summary, true, at(2025, 5, 10));
    const DashboardAgreements rental = dashboardAgreements(summary, false, at(2025, 5, 10));
    EXPECT_EQ(namesOf(hotel.thisMonth), QStringList{"Guest"});
    EXPECT_EQ(namesOf(hotel.overdue), QStringList{"Guest"});
    EXPECT_EQ(namesOf(rental.thisMonth), (QStringList{"Tenant", "No mode"}));
    EXPECT_EQ(namesOf(rental.overdue), (QStringList{"Tenant", "No mode"}));
}

TEST(AccommodationDashboardRules, DaysReadAsChipsAndOverdueCounts)
{
    // The day texts are made from the app state, so this test needs the fixture although it shows
    // no page.
    ScreenFixture f;
    struct Case {
        QJsonValue days;
        QString chip;
        QString overdue;
    };
    // One number feeds two texts. The chip tells the sign apart (2 is "2 days left", -3 is "3d
    // overdue"), while the overdue text drops it and only counts (-3 gives "3 days overdue"). A
    // missing or unreadable count is taken as 0 and reads "Today". The singular is used for 1
    // alone.
    const QList<Case> cases{{1, "1 day left", "1 day overdue"},   {2, "2 days left", "2 days overdue"},
                            {0, "Today", "0 days overdue"},        {-3, "3d overdue", "3 days overdue"},
                            {"-3", "3d overdue", "3 days overdue"}, {QJsonValue(), "Today", "0 days overdue"},
                            {"soon", "Today", "0 days overdue"}};
    for (const Case &c : cases) {
        const int days = daysRemaining(QJsonObject{{"days_remaining", c.days}});
        EXPECT_EQ(endingChipText(f.state(), days), c.chip);
        EXPECT_EQ(overdueDaysText(f.state(), days), c.overdue);
    }
    // A date that can be read is shown with its weekday and without the year; anything else is
    // shown as the server wrote it, so the user still sees something.
    EXPECT_EQ(endingDateText(QJsonObject{{"end_date", "2025-04-05"}}), "Sat 5 Apr");
    EXPECT_EQ(endingDateText(QJsonObject{{"end_date", "end of term"}}), "end of term");
}

// ---- The detail sheet

TEST(AccommodationDashboardRules, TheSheetsContactFallsBackOnlyWhenWhatsAppIsMissing)
{
    struct Case {
        QJsonObject row;
        QString phone;
        QString whatsApp;
        QStringList actions;
    };
    // Missing and empty are different answers. Without the WhatsApp field, or with null, the phone
    // number stands in for it; an empty text means the person has none, and the button goes. A
    // contact with no digits, such as "abc", keeps its text for display but offers neither call
    // nor chat. The ledger and the tenancies are offered whatever the contact holds.
    const QList<Case> cases{
        {{{"occupant_phone", " 0712 000 111 "}}, "0712 000 111", "0712 000 111", {"call", "whatsapp", "ledger", "tenancies"}},
        {{{"occupant_phone", "0712"}, {"occupant_whatsapp_phone", QJsonValue()}}, "0712", "0712",
         {"call", "whatsapp", "ledger", "tenancies"}},
        {{{"occupant_phone", "0712"}, {"occupant_whatsapp_phone", ""}}, "0712", "", {"call", "ledger", "tenancies"}},
        {{{"occupant_whatsapp_phone", "+255 755"}}, "", "+255 755", {"whatsapp", "ledger", "tenancies"}},
        {{}, "", "", {"ledger", "tenancies"}},
        {{{"occupant_phone", "abc"}}, "abc", "abc", {"ledger", "tenancies"}},
    };
    for (const Case &c : cases) {
        const AttentionContact contact = attentionContact(c.row);
        EXPECT_EQ(contact.phone, c.phone);
        EXPECT_EQ(contact.whatsApp, c.whatsApp);
        // Compared as a list, so the order of the actions is checked along with their presence.
        EXPECT_EQ(attentionActions(contact, false), c.actions);
    }
    // A hotel sheet has no cash history and ends with the bookings.
    EXPECT_EQ(attentionActions(AttentionContact{"1", "1"}, true), (QStringList{"call", "whatsapp", "tenancies"}));
}

TEST(AccommodationDashboardRules, ACallLinkCarriesTheNumbersDigitsOnly)
{
    // Only digits and a leading plus survive, wherever they stand: "&text=x" adds nothing to the
    // link, and in "0712-000-111#9" the hash goes but the 9 stays, giving 07120001119.
    const std::pair<QString, QString> cases[] = {
        {"0712&text=x", "tel:0712"},
        {" +255 712 000 111 ", "tel:+255712000111"},
        {"0712-000-111#9", "tel:07120001119"},
        {"(0)712 ?call", "tel:0712"},
    };
    for (const auto &[stored, link] : cases)
        EXPECT_EQ(phoneCallUrl(stored).toString(), link) << stored.toStdString();
    // Without a digit the result is an invalid URL rather than a bare "tel:", so a caller can test
    // it before opening.
    EXPECT_FALSE(phoneCallUrl("abc").isValid());
    EXPECT_FALSE(phoneCallUrl("").isValid());
}

// Labels alone, in the order of the lines: the tests below use it to check which lines a sheet
// has, apart from their values.
QStringList labelsOf(const QList<DetailLine> &lines)
{
    QStringList labels;
    for (const DetailLine &line : lines)
        labels << line.label;
    return labels;
}

TEST(AccommodationDashboardRules, TheSheetSaysWhyThePersonIsListed)
{
    // The row below carries both sets of money fields, paid with balance and due with arrears.
    // Which set is shown is therefore decided by the flags handed in and not by what happens to be
    // missing.
    ScreenFixture f;
    const QJsonObject row{{"occupant_name", "Neema"}, {"property_name", "Block A"}, {"unit_name", "A2"},
                          {"start_date", "2025-01-01"}, {"end_date", "2025-04-30"}, {"status", "active"},
                          {"rate", 250000}, {"paid", 100000}, {"balance", 150000}, {"rent_due", 500000},
                          {"rent_paid", 300000}, {"arrears", 200000}, {"occupant_phone", "0712"},
                          {"occupant_whatsapp_phone", "0755"}};
    // With no count in the row the days read as 0. In the next check -4 becomes "4 days ago": the
    // sentence already says the end is past, so the sign is dropped.
    EXPECT_EQ(attentionIntro(f.state(), QJsonObject{}, true, false),
              "Agreement ended 0 days ago — decide whether they moved out or need an extension.");
    EXPECT_EQ(attentionIntro(f.state(), QJsonObject{{"days_remaining", -4}}, true, false),
              "Agreement ended 4 days ago — decide whether they moved out or need an extension.");
    EXPECT_EQ(attentionIntro(f.state(), row, false, true), "This tenant still has rent due.");
    EXPECT_EQ(attentionIntro(f.state(), row, false, false), "Booking ending soon.");
    // Listed for part of its rent, not for an end seven months away.
    EXPECT_EQ(attentionIntro(f.state(), row, false, false, true), "This tenant has paid part of the rent.");

    const QJsonObject ledger{{"total_received", 750000},
                             {"payments", QJsonArray{QJsonObject{{"amount", 50000}}, QJsonObject{{"amount", 1}}}},
                             {"months", QJsonArray{QJsonObject{{"status", "paid"}}, QJsonObject{{"status", "partial"}},
                                                   QJsonObject{{"status", "unpaid"}}}}};
    struct Case {
        bool overdue;
        bool unpaid;
        // Without a value the sheet is built as if no ledger had been read.
        std::optional<QJsonObject> ledger;
        QStringList labels;
    };
    // Each case turns one thing. Overdue changes "Ends" to "Ended"; unpaid puts the three rent-due
    // lines in place of "Paid so far" and "Balance"; a ledger adds its three lines between the
    // money and the phone numbers. The order counts, since the checks below and the page test pick
    // lines by position.
    const QList<Case> cases{
        {false, false, std::nullopt,
         {"House / room", "Started", "Ends", "Status", "Monthly rent", "Paid so far", "Balance", "Phone", "WhatsApp"}},
        {true, false, ledger,
         {"House / room", "Started", "Ended", "Status", "Monthly rent", "Paid so far", "Balance", "Cash received",
          "Open months", "Latest payment", "Phone", "WhatsApp"}},
        {false, true, std::nullopt,
         {"House / room", "Started", "Ends", "Status", "Monthly rent", "Rent due so far", "Paid toward due",
          "Still unpaid", "Phone", "WhatsApp"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(labelsOf(attentionDetailLines(f.state(), row, c.overdue, c.unpaid, c.ledger, "TZS")), c.labels);

    // Unpaid and with a ledger, the lines run: 0 to 4 from the house to the rent, 5 to 7 rent due,
    // paid and still unpaid, 8 to 10 the ledger's, then the phones.
    const QList<DetailLine> withLedger = attentionDetailLines(f.state(), row, false, true, ledger, "TZS");
    EXPECT_EQ(withLedger.at(0).value, "Block A / A2");
    EXPECT_EQ(withLedger.at(7).value, "TZS 200,000");
    EXPECT_TRUE(withLedger.at(7).bold);
    EXPECT_EQ(withLedger.at(8).value, "TZS 750,000");
    // Partial and unpaid months both count as open: 2 of the 3.
    EXPECT_EQ(withLedger.at(9).value, "2");
    // Neither payment has a date, so the first in the list is taken: 50,000 and not 1.
    EXPECT_EQ(withLedger.at(10).value, "TZS 50,000");
    // A guest's rate is by the night.
    const QStringList guest = labelsOf(attentionDetailLines(f.state(), row, false, false, std::nullopt, "TZS", true));
    // The last argument, true for a guest, changes the label of the rate; the row is the same one
    // as above.
    EXPECT_TRUE(guest.contains("Nightly rate"));
    EXPECT_FALSE(guest.contains("Monthly rent"));
    // No WhatsApp line when the number is the phone.
    const QJsonObject samePhone{{"occupant_phone", "0712"}};
    // The row has no WhatsApp number of its own. The phone stands in for it, and a line repeating
    // the same number would tell nothing new.
    EXPECT_FALSE(labelsOf(attentionDetailLines(f.state(), samePhone, false, false, std::nullopt, "TZS")).contains("WhatsApp"));
}

TEST(AccommodationDashboardRules, TheLatestPaymentIsTheNewest)
{
    const auto pay = [](const char *day, double amount) { return QJsonObject{{"payment_date", day}, {"amount", amount}}; };
    struct Case {
        QList<QJsonObject> payments;
        double amount;
    };
    // The rule these cases fix, step by step: the latest payment date wins; on the same date the
    // later recording time decides; with nothing to tell two rows apart, the one further down
    // wins. A row without a date loses to a dated one, as the 9 does to the 4. When no row has a
    // date the first is taken.
    const Case cases[] = {
        {{pay("2026-07-16", 1), pay("2026-08-16", 2), pay("2026-09-16", 3)}, 3},   // oldest first
        {{pay("2026-09-16", 3), pay("2026-07-16", 1)}, 3},                        // newest first
        {{pay("2026-08-16", 2), pay("", 9), pay("2026-08-17", 4)}, 4},            // a row without a date
        {{QJsonObject{{"amount", 50000}}, QJsonObject{{"amount", 1}}}, 50000},     // no dates: the first
        {{pay("2026-07-17", 30000), pay("2026-07-17", 20000)}, 20000},            // one day: the later recorded
        {{pay("2026-07-17T08:00:00Z", 30000), pay("2026-07-17T15:30:00Z", 20000)}, 20000},
        {{pay("2026-07-17T15:30:00Z", 20000), pay("2026-07-17T08:00:00Z", 30000)}, 20000}, // by time, not by place
        {{QJsonObject{{"payment_date", "2026-07-17"}, {"created_at", "2026-07-17T16:00:00Z"}, {"amount", 20000}},
          QJsonObject{{"payment_date", "2026-07-17"}, {"created_at", "2026-07-17T09:00:00Z"}, {"amount", 30000}}},
         20000}, // one day, newest first: by when each was recorded
    };
    for (const Case &c : cases)
        EXPECT_EQ(latestLedgerPayment(c.payments).value("amount").toDouble(), c.amount);
    // No payments give an empty object, which a caller can test, instead of a made-up payment.
    EXPECT_TRUE(latestLedgerPayment({}).isEmpty());
}

// ---- The cash history sheet

QJsonObject bigLedger(int payments, int months)
{
    // The ids count from p0, so row 0 of the sheet is payment p0 and the paths of the reversal
    // tests name it. Equal dates and amounts keep the rows in the order they were added.
    QJsonArray paymentRows;
    for (int i = 0; i < payments; ++i)
        paymentRows.append(QJsonObject{{"id", QString("p%1").arg(i)}, {"amount", 1000}, {"payment_date", "2025-03-05"},
                                       {"method", "mobile_money:M-Pesa"}});
    QJsonArray monthRows;
    for (int i = 0; i < months; ++i)
        monthRows.append(QJsonObject{{"month", QDate(2025, 1, 1).addMonths(i).toString("yyyy-MM-dd")}, {"status", "paid"}});
    // The total is fixed at 15,000 whatever number of payments is asked for, so it matches the
    // rows only for 15 of them. With 3 payments it still says 15,000, and taking one away gives
    // 14,000.
    return QJsonObject{{"occupant_name", "Neema"}, {"total_received", 15000}, {"payments", paymentRows}, {"months", monthRows}};
}

TEST(AccommodationDashboardRules, TheCashHistoryShowsTwelvePaymentsAndEightMonthsButCountsAll)
{
    ScreenFixture f;
    const QJsonObject ledger = bigLedger(15, 10);
    // The line counts the whole ledger, 15 payments, although the list stops at twelve. With an
    // empty ledger the count is left out and the total reads 0.
    EXPECT_EQ(ledgerTotalLine(f.state(), ledger, "TZS"), "Total cash: TZS 15,000 · 15 payments");
    EXPECT_EQ(ledgerTotalLine(f.state(), QJsonObject{}, "TZS"), "Total cash: TZS 0");
    EXPECT_EQ(ledgerRows(ledger, "payments", kLedgerPaymentsShown).size(), 12);
    EXPECT_EQ(ledgerRows(ledger, "months", kLedgerMonthsShown).size(), 8);
    // The stored method is in two parts around a colon, "mobile_money:M-Pesa"; both are shown, the
    // first made readable.
    EXPECT_EQ(ledgerPaymentLine(ledger.value("payments").toArray().at(0).toObject()), "5 Mar 2025 · Mobile Money · M-Pesa");
    EXPECT_EQ(ledgerPaymentLine(QJsonObject{{"payment_date", "last week"}, {"method", "cash"}}), "last week · Cash");
    EXPECT_EQ(ledgerMonthText(QJsonObject{{"month", "2025-04-01"}}), "Apr 2025");
    // A month may come as a full date or as year and month only; both read the same, and any other
    // text is shown unchanged.
    EXPECT_EQ(ledgerMonthText(QJsonObject{{"month", "2025-04"}}), "Apr 2025");
    EXPECT_EQ(ledgerMonthText(QJsonObject{{"month", "April"}}), "April");
    // An id of blanks counts as none. A payment without an id could not be named in a reversal's
    // path.
    EXPECT_EQ(ledgerPaymentId(QJsonObject{{"id", "  "}}), "");

    // Takes the row out and its amount off the total: 15 rows become 14 and 15,000 - 1,000 =
    // 14,000. The sheet needs this when a reversal went through but the ledger could not be read
    // again.
    const QJsonObject without = ledgerWithoutPayment(ledger, "p3");
    EXPECT_EQ(without.value("payments").toArray().size(), 14);
    EXPECT_EQ(without.value("total_received").toDouble(), 14000);
}

// ---- The page

struct DashboardFixture {
    ScreenFixture f;
    RecordingPlatformServices platform;
    QTemporaryDir root;
    // Both stay null until open(), or the test itself, builds a page.
    AccommodationDashboard *page = nullptr;
    PageStack *stack = nullptr;

    DashboardFixture()
    {
        // Set before a page exists, so the first amounts shown are already in TZS.
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        ExportShareHost::install(&f.window, platform, root.path());
        // The page's second read gets an answer from the start, an empty list, so a test that does
        // not care about expenses sees them as 0. Others script this path again before they build
        // their page.
        f.http().on("GET", kExpenses, FakeAnswer::json(200, QJsonArray()));
    }
    // Runs before the members are destroyed, so the pages close while the platform services and
    // the folder handed to the share host still exist.
    ~DashboardFixture() { f.closePages(); }

    // Scripts the summary first, then builds and shows the page, and returns once the load has
    // settled. A test that needs several answers, a late one or none builds the page itself.
    void open(bool hotel, const QJsonObject &summary)
    {
        f.http().on("GET", kDashboard, FakeAnswer::json(200, summary));
        page = new AccommodationDashboard(f.state(), hotel);
        stack = f.show(new PageStack(page));
        f.settle();
    }

    RecordTileView *list(const QString &name) const { return f.find<RecordTileView>(name); }
    int rowCount(const QString &name) const { return list(name)->model()->rowCount(); }
    RecordTile tile(const QString &name, int row) const { return tileOf(f, name, row); }
    // Gives -1 when no row has the title, which the tests also use to show that a row is absent.
    int rowTitled(const QString &name, const QString &title) const
    {
        for (int row = 0; row < rowCount(name); ++row) {
            if (tile(name, row).title == title)
                return row;
        }
        return -1;
    }
    void clickRow(const QString &name, int row)
    {
        RecordTileView *view = list(name);
        // Stops a title that was not found (-1) from being clicked. The assertion leaves only this
        // helper, not the test, so the caller still has to check what the click brought about.
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        f.settle();
    }
    SubPageFrame *topFrame() const { return qobject_cast<SubPageFrame *>(stack->topPage()); }
    // Null when no such sheet is open; tests rely on that to show that a failed read opened none.
    AppFormDialog *sheet(const QString &name) const { return f.window.findChild<AppFormDialog *>(name); }
    void clickIn(QWidget *dialog, const QString &button)
    {
        // A sheet that never opened may be handed in as null: it is then reported as a missing
        // button instead of ending the run.
        auto *found = dialog ? dialog->findChild<QPushButton *>(button) : nullptr;
        ASSERT_NE(found, nullptr) << button.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
        f.settle();
    }
};

QJsonObject tenant(const QString &id, const QString &name)
{
    // The figures agree with one another: 500,000 due less 300,000 paid leaves 200,000 in arrears.
    // The phone has a space and a dash, so that links have something to strip, and there is no
    // WhatsApp number, so the phone stands in for it. The id becomes part of the ledger's path.
    return QJsonObject{{"id", id},
                       {"mode", "rental"},
                       {"occupant_name", name},
                       {"occupant_phone", "+255 712-000 111"},
                       {"property_name", "Block A"},
                       {"unit_name", "A2"},
                       {"start_date", "2024-01-01"},
                       {"end_date", "2024-12-31"},
                       {"status", "active"},
                       {"rate", 250000},
                       {"rent_due", 500000},
                       {"rent_paid", 300000},
                       {"arrears", 200000},
                       {"days_remaining", 300}};
}

// Leaves out what the page is to work out: still due is 750,000 - 500,000 = 250,000, and the
// unpaid total is Neema's 200,000. There is no list by house either, which brings up the line
// asking for a server update. One person is unpaid and another is ending, so the two lists cannot
// be mistaken for each other.
QJsonObject rentalSummary()
{
    return QJsonObject{{"property_count", 2},
                       {"unit_count", 5},
                       {"occupied_count", 3},
                       {"available_count", 2},
                       {"occupancy_percent", 87.5},
                       {"payments_this_month", 900000},
                       {"expected_rent_this_month", 750000},
                       {"rent_covered_this_month", 500000},
                       {"product_sales_this_month", 0},
                       {"unpaid_rents", QJsonArray{tenant("t1", "Neema Juma")}},
                       {"ending_this_month", QJsonArray{tenant("t2", "Baraka Said")}}};
}

TEST(AccommodationDashboard, TheRentalOverviewShowsTheMonthsMoneyAndItsPeople)
{
    DashboardFixture d;
    d.open(false, rentalSummary());
    EXPECT_EQ(d.page->view(), ShellPage::View::Content);
    EXPECT_EQ(d.f.textOf("accDashHeroTitle"), "Rental overview");
    // The month comes from the fixture's clock, which stands in March 2024. Expenses scripted for
    // the page have to be dated in that month to count.
    EXPECT_EQ(d.f.textOf("accDashHeroSubtitle"), "Simple money picture for March 2024");
    EXPECT_EQ(d.f.textOf("accDashHeroLine"), "3 occupied • 2 available");
    EXPECT_EQ(d.f.textOf("accDashHeroStat0"), "TZS 900,000");
    EXPECT_EQ(d.f.textOf("accDashHeroStat2"), "TZS 200,000");
    EXPECT_EQ(d.f.find<DashboardMetricTile>("accDashMetricProperties")->label(), "Properties");
    EXPECT_EQ(d.f.find<DashboardMetricTile>("accDashMetricUnits")->value(), "5");
    EXPECT_EQ(d.f.textOf("accDashOccupancyValue"), "87.5%");
    // The bar counts in thousandths so that half a percent is not lost: 87.5% is 875.
    EXPECT_EQ(d.f.find<QProgressBar>("accDashOccupancyBar")->value(), 875);

    // Rows are read by position below. Row 3 is 750,000 - 500,000; row 5, the expenses, is 0
    // because the fixture scripts an empty list; row 6, what is left, is therefore the full
    // 900,000.
    ASSERT_EQ(d.rowCount("accDashMoneyList"), 7);
    EXPECT_EQ(d.tile("accDashMoneyList", 0).trailing, "TZS 900,000");
    EXPECT_EQ(d.tile("accDashMoneyList", 3).title, "Still needed for this month");
    EXPECT_EQ(d.tile("accDashMoneyList", 3).trailing, "TZS 250,000");
    EXPECT_EQ(d.tile("accDashMoneyList", 5).trailing, "TZS 0");
    EXPECT_EQ(d.tile("accDashMoneyList", 6).trailing, "TZS 900,000");
    // Product sales 0: no rental "Items / services sold" row.
    EXPECT_EQ(d.rowTitled("accDashEndingCountList", "Items / services sold"), -1);
    EXPECT_EQ(d.tile("accDashEndingCountList", 0).trailing, "1");
    // The business has two houses but the summary has no list of them, so the card says what is
    // lacking rather than "No houses yet".
    EXPECT_EQ(d.tile("accDashHouseList", 0).title, "Per-house money needs the latest server update");

    EXPECT_EQ(d.f.textOf("accDashUnpaidListNote"), "Total unpaid: TZS 200,000");
    EXPECT_EQ(d.tile("accDashUnpaidList", 0).title, "Neema Juma");
    EXPECT_EQ(d.tile("accDashUnpaidList", 0).subtitle, "Block A • A2");
    EXPECT_EQ(d.tile("accDashUnpaidList", 0).lines.at(0).text, "Paid TZS 300,000 of TZS 500,000 due");
    EXPECT_EQ(d.tile("accDashUnpaidList", 0).trailingCaption, "Unpaid");
    // Baraka stands at row 3, since three other rows of the list come first; the hotel sheet test
    // clicks the same row.
    const RecordTile ending = d.tile("accDashEndingList", 3);
    EXPECT_EQ(ending.title, "Baraka Said");
    EXPECT_EQ(ending.chips.at(0).text, "300 days left");
    EXPECT_EQ(ending.lines.at(0).text, "Ends Tue 31 Dec");
    // Nobody is overdue and nobody has paid part, so those sections are hidden altogether, and the
    // hotel's month card does not belong to a rental page.
    EXPECT_FALSE(d.f.shows("accDashOverdueListSection"));
    EXPECT_FALSE(d.f.shows("accDashPartialListSection"));
    EXPECT_FALSE(d.f.shows("accDashHotelMonthListSection"));
}

TEST(AccommodationDashboard, CardsFollowWhatTheServerSent)
{
    struct Case {
        bool hotel;
        QJsonObject summary;
        QString list;
        QString title;
        bool present;
    };
    // Two contrasts matter here. No houses and houses without money figures get different
    // sentences, also when the count comes as the text "3". Sales of 0 hide the row on the rental
    // page, as the test above shows, but the hotel's month card keeps its row.
    const QList<Case> cases{
        {false, {{"property_count", 0}}, "accDashHouseList", "No houses yet", true},
        {false, {{"property_count", "3"}}, "accDashHouseList", "Per-house money needs the latest server update", true},
        {false, {{"product_sales_this_month", 500}}, "accDashEndingCountList", "Items / services sold", true},
        {true, {{"product_sales_this_month", 0}}, "accDashHotelMonthList", "Items and services sold", true},
        {false, {}, "accDashEndingList", "No agreements ending this month or next", true},
        {true, {}, "accDashEndingList", "No bookings ending this month or next", true},
        {false, {}, "accDashUnpaidList", "Everyone is fully paid", true},
    };
    for (const Case &c : cases) {
        // A fresh fixture for each case, since the page is opened with another mode or summary
        // each time.
        DashboardFixture d;
        d.open(c.hotel, c.summary);
        EXPECT_EQ(d.rowTitled(c.list, c.title) >= 0, c.present) << c.title.toStdString();
    }
}

TEST(AccommodationDashboard, OverdueAgreementsNeedAttention)
{
    DashboardFixture d;
    QJsonObject late = tenant("t9", "Rehema Ally");
    late.insert("days_remaining", -3);
    late.insert("balance", 0);
    // The same late person again, but in hotel mode. The rental page has to leave this copy out,
    // so the note below counts 1 agreement and not 2.
    QJsonObject guest = late;
    guest.insert("mode", "hotel");
    d.open(false, QJsonObject{{"overdue_agreements", QJsonArray{late, guest}}});
    ASSERT_TRUE(d.f.shows("accDashOverdueListSection"));
    EXPECT_EQ(d.f.textOf("accDashOverdueListNote"), "1 agreement has passed its end date. Tap the person for details.");
    const RecordTile card = d.tile("accDashOverdueList", 0);
    EXPECT_EQ(card.lines.at(0).text, "Ends 2024-12-31  •  3 days overdue");
    // The balance was set to 0, so the card ends in a check mark, although the row still carries
    // arrears of 200,000.
    EXPECT_EQ(card.trailingIcon, "check_circle");
}

TEST(AccommodationDashboard, AFailedLoadShowsRetryAndAReloadKeepsTheFiguresUntilItsAnswer)
{
    DashboardFixture d;
    // One answer for each read, in order: the first load fails, the retry succeeds, and the
    // refresh is held back for 1000 ms so that the test can look at the page in between. open()
    // would script a single answer, so the page is built by hand here.
    d.f.http().onSequence("GET", kDashboard,
                          {FakeAnswer::json(500, QJsonObject{{"detail", "Server is down"}}),
                           FakeAnswer::json(200, rentalSummary()),
                           FakeAnswer::json(200, QJsonObject{{"unit_count", 9}}).after(1000)});
    d.page = new AccommodationDashboard(d.f.state(), false);
    d.stack = d.f.show(new PageStack(d.page));
    d.f.settle();
    EXPECT_EQ(d.page->view(), ShellPage::View::Failure);
    EXPECT_TRUE(d.page->failureText().contains("Server is down")) << d.page->failureText().toStdString();
    d.f.click("pageRetry");
    ASSERT_EQ(d.page->view(), ShellPage::View::Content);
    EXPECT_EQ(d.f.find<DashboardMetricTile>("accDashMetricUnits")->value(), "5");

    d.f.click("pageRefresh");
    // The refresh is still under way. The old figure has to stay, without a skeleton or a blank in
    // its place.
    EXPECT_EQ(d.f.find<DashboardMetricTile>("accDashMetricUnits")->value(), "5");
    d.f.advance(1000);
    EXPECT_EQ(d.f.find<DashboardMetricTile>("accDashMetricUnits")->value(), "9");

    // A change of currency loads again and writes every amount in it.
    d.f.state().currencyProvider.setForBusiness("KES", "b1");
    // Gives the delayed answer time to arrive. The last summary holds nothing but a unit count, so
    // the cash reads 0, now in KES.
    d.f.advance(1000);
    EXPECT_EQ(d.tile("accDashMoneyList", 0).trailing, "KES 0");
}

TEST(AccommodationDashboard, AHangingServerShowsTheKeptOverviewOrSaysWhyThereIsNone)
{
    // What the page shows: its view, and the expense and cash-left figures.
    struct Seen {
        // Starts as a skeleton with empty figures, so what is compared for a page without content
        // is its view and two empty texts.
        ShellPage::View view = ShellPage::View::Skeleton;
        QString expenses;
        QString cashLeft;
        bool operator==(const Seen &) const = default;
    };
    struct Case {
        const char *name;
        bool keptBefore;     // the overview was read once while the server answered
        bool keptExpenses;   // ... and its expenses with it
        bool localExpense;   // the device keeps an expense of its own
        // No value and a long delay are different cases: with 3'000 the page has to take the late
        // answer in, without a value it has to keep what it shows.
        std::optional<qint64> answerAfterMs; // the server answers after this long; none: never
        Seen withinTwoSeconds;
        Seen afterSixSeconds;
    };
    using View = ShellPage::View;
    const QString notRead = "Expenses not read yet: the server has not answered.";
    // 900,000 of payments less the one expense of 1,000 leaves 899,000.
    const Seen keptWithExpenses{View::Content, "TZS 1,000", "TZS 899,000"};
    // Without expenses the cash left is not known either, so both show the dash; a 0 or the full
    // 900,000 would pass for a real figure.
    const Seen keptWithoutExpenses{View::Content, "\u2014", "\u2014"};
    const Seen nothing{View::Failure, "", ""};
    // Each case says what is seen within two seconds and again after six. The two differ only
    // where the server answers after 3'000 ms: the dash, or the failure sentence, has to give way
    // to the real figures without the user doing anything.
    const std::vector<Case> cases{
        {"the kept overview and its kept expenses", true, true, true, std::nullopt, keptWithExpenses, keptWithExpenses},
        {"the kept overview, no expenses kept: they show as not read, never 0", true, false, false, std::nullopt,
         keptWithoutExpenses, keptWithoutExpenses},
        {"the kept overview, the expenses come later and replace the dash", true, false, false, 3'000,
         keptWithoutExpenses, {View::Content, "TZS 1,000", "TZS 899,000"}},
        {"nothing kept: a true sentence", false, false, false, std::nullopt, nothing, nothing},
        {"nothing kept, a later answer replaces the sentence", false, false, false, 3'000, nothing,
         {View::Content, "TZS 1,000", "TZS 899,000"}},
    };
    // Dated in the fixture's month, March 2024, so it counts towards the month's expenses.
    const QJsonArray monthExpenses{QJsonObject{{"id", "e1"}, {"amount", 1000}, {"created_at", "2024-03-05T08:00:00Z"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DashboardFixture d;
        // This record is given no creation time, and the figure wanted stays 1,000, the server's
        // expense alone, not 2,000.
        if (c.localExpense)
            d.f.state().database().saveLocalRecord("b1", "offline_expense_1", "expense",
                                                   QJsonObject{{"id", "offline_expense_1"}, {"amount", 1000}, {"category", "Water"}});
        // Shows the page once against an answering server, which leaves a copy on the device.
        // Refusing the expenses during that visit is what makes a kept overview without kept
        // expenses.
        if (c.keptBefore) {
            d.f.http().on("GET", kExpenses, c.keptExpenses ? FakeAnswer::json(200, monthExpenses)
                                                           : FakeAnswer::fail(FakeFailure::refused));
            d.open(false, rentalSummary());
            ASSERT_EQ(d.page->view(), ShellPage::View::Content);
            // Closes the first page before the answers are changed, so that what the second page
            // shows comes from the device and not from a page still open.
            delete d.stack;
            d.f.settle();
        }
        // The server takes every request and never answers, or answers late.
        const auto answer = [&c](const QJsonValue &body) {
            // A delayed answer arrives when the test's clock reaches it. noAnswer is silence,
            // unlike the refusal used above, which fails straight away.
            return c.answerAfterMs ? FakeAnswer::json(200, body).after(*c.answerAfterMs)
                                   : FakeAnswer::fail(FakeFailure::noAnswer);
        };
        d.f.http().on("GET", kDashboard, answer(rentalSummary()));
        d.f.http().on("GET", kExpenses, answer(monthExpenses));
        d.page = new AccommodationDashboard(d.f.state(), false);
        d.stack = d.f.show(new PageStack(d.page));
        const auto seen = [&d] {
            Seen s;
            // A page that is still loading counts as a skeleton whatever its view says, so a state
            // in between is never taken for the result.
            s.view = d.page->isLoading() ? View::Skeleton : d.page->view();
            if (s.view == View::Content) {
                const RecordTile expenses = d.tile("accDashMoneyList", d.rowTitled("accDashMoneyList", "Property expenses this month"));
                const RecordTile left = d.tile("accDashMoneyList", d.rowTitled("accDashMoneyList", "Cash left after expenses"));
                s.expenses = expenses.trailing;
                s.cashLeft = left.trailing;
                // A figure not read says why.
                EXPECT_EQ(expenses.subtitle == "Expenses not read yet: the server has not answered.",
                          s.expenses == "\u2014");
            }
            return s;
        };
        // Asked before the clock has moved: the page has to show that it is working from the first
        // moment.
        EXPECT_EQ(seen().view, View::Skeleton) << "a sign at once";
        qint64 waited = 0;
        // Moves on in steps of 250 ms until the wanted state is seen. The loop may run to ten
        // seconds although only two are allowed, so that a page that is late is reported with the
        // time it took.
        for (; waited < 10'000 && !(seen() == c.withinTwoSeconds); waited += 250)
            d.f.advance(250);
        EXPECT_LE(waited, 2'000);
        EXPECT_EQ(seen().view, c.withinTwoSeconds.view);
        EXPECT_EQ(seen().expenses, c.withinTwoSeconds.expenses);
        if (c.withinTwoSeconds.view == View::Content) {
            EXPECT_TRUE(d.page->showsKeptCopy());
            // 5 is the unit count of the overview read earlier, so the figures really are the kept
            // ones.
            EXPECT_EQ(d.f.find<DashboardMetricTile>("accDashMetricUnits")->value(), "5");
        } else {
            EXPECT_EQ(d.page->failureText(),
                      "The overview could not be read: the server is not answering, and this device keeps none yet.");
        }
        // Goes on from the time already spent, so the last look is six seconds after the page
        // opened, well past the answer due at three.
        for (; waited < 6'000; waited += 250)
            d.f.advance(250);
        EXPECT_EQ(seen().view, c.afterSixSeconds.view);
        EXPECT_EQ(seen().expenses, c.afterSixSeconds.expenses);
        EXPECT_EQ(seen().cashLeft, c.afterSixSeconds.cashLeft);
    }
}

TEST(AccommodationDashboard, EveryLinkOpensItsPageUnderItsTitle)
{
    // The control is a tile's object name when the list is empty, otherwise the title of the row
    // to click. The page class is a text because it is compared with the name Qt reports,
    // namespace included.
    struct Case {
        bool hotel;
        QString list; // empty: a metric tile
        QString control;
        const char *pageClass;
        QString title;
    };
    // The same control appears for both modes where the title differs: one units page is "Units"
    // for a rental and "Rooms" for a hotel, and one contracts page is "Tenancies" or "Bookings".
    const QList<Case> cases{
        {false, "", "accDashMetricProperties", "kivo::PropertiesScreen", "Properties"},
        {true, "", "accDashMetricProperties", "kivo::PropertiesScreen", "Hotels"},
        {false, "", "accDashMetricUnits", "kivo::AccommodationUnitsScreen", "Units"},
        {true, "", "accDashMetricUnits", "kivo::AccommodationUnitsScreen", "Rooms"},
        {false, "", "accDashMetricOccupied", "kivo::AccommodationContractsScreen", "Tenancies"},
        {true, "", "accDashMetricOccupied", "kivo::AccommodationContractsScreen", "Bookings"},
        {true, "", "accDashMetricAvailable", "kivo::AccommodationUnitsScreen", "Rooms"},
        {false, "accDashMoneyList", "Cash collected from all houses", "kivo::AccommodationPaymentsScreen", "Payments"},
        {false, "accDashMoneyList", "Rent that counts this month", "kivo::AccommodationContractsScreen", "Tenancies"},
        {false, "accDashMoneyList", "Total unpaid rent (all months)", "kivo::AccommodationContractsScreen", "Tenancies"},
        {false, "accDashMoneyList", "Already covered for this month", "kivo::AccommodationReportsScreen", "Reports"},
        {false, "accDashMoneyList", "Cash left after expenses", "kivo::AccommodationReportsScreen", "Reports"},
        {false, "accDashMoneyList", "Property expenses this month", "kivo::ExpensesScreen", "Expenses"},
        {false, "accDashEndingCountList", "Ending this month", "kivo::AccommodationContractsScreen", "Tenancies"},
        {false, "accDashEndingCountList", "Ending next month", "kivo::AccommodationContractsScreen", "Tenancies"},
        {false, "accDashEndingCountList", "Items / services sold", "kivo::PosScreen", "Sell"},
        {true, "accDashHotelMoneyList", "Expected", "kivo::AccommodationReportsScreen", "Reports"},
        {true, "accDashHotelMoneyList", "Payments received", "kivo::AccommodationReportsScreen", "Reports"},
        {true, "accDashHotelMonthList", "Collected This Month", "kivo::AccommodationReportsScreen", "Reports"},
        {true, "accDashHotelMonthList", "Total income this month", "kivo::AccommodationReportsScreen", "Reports"},
        {true, "accDashHotelMonthList", "New bookings", "kivo::AccommodationContractsScreen", "Bookings"},
        {true, "accDashHotelMonthList", "Outstanding Balance", "kivo::AccommodationContractsScreen", "Bookings"},
        {true, "accDashHotelMonthList", "Items and services sold", "kivo::PosScreen", "Sell"},
    };
    for (const Case &c : cases) {
        DashboardFixture d;
        // Sales above 0 are needed for the rental page to have its "Items / services sold" row at
        // all; with 0 there would be nothing to click.
        d.open(c.hotel, QJsonObject{{"product_sales_this_month", 10}});
        if (c.list.isEmpty())
            d.f.click(c.control);
        else
            d.clickRow(c.list, d.rowTitled(c.list, c.control));
        // Each case starts from a new stack with the overview alone, so exactly one page must have
        // been added.
        ASSERT_EQ(d.stack->depth(), 2) << c.control.toStdString();
        SubPageFrame *frame = d.topFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title(), c.title) << c.control.toStdString();
        EXPECT_STREQ(frame->body()->metaObject()->className(), c.pageClass) << c.control.toStdString();
        // One class serves both modes, so the class name alone would not show that a hotel link
        // opened a list of tenancies. Other pages skip this check.
        if (auto *contracts = qobject_cast<AccommodationContractsScreen *>(frame->body())) {
            EXPECT_EQ(contracts->hotelMode(), c.hotel);
        }
    }
    // Figures that open nothing.
    DashboardFixture d;
    d.open(false, QJsonObject{});
    // This row is a difference worked out by the page and leads nowhere; the click must leave the
    // overview on top.
    d.clickRow("accDashMoneyList", d.rowTitled("accDashMoneyList", "Still needed for this month"));
    EXPECT_EQ(d.stack->depth(), 1);
}

TEST(AccommodationDashboard, TheHotelsTwoReceivedTotalsSayWhatEachCovers)
{
    DashboardFixture d;
    // Two different sums on purpose, 400,000 and 280,000, so that a card reading the wrong field
    // is noticed.
    d.open(true, QJsonObject{{"expected_total", 640000}, {"received_total", 400000}, {"payments_this_month", 280000}});
    const int received = d.rowTitled("accDashHotelMoneyList", "Payments received");
    ASSERT_GE(received, 0);
    EXPECT_EQ(d.tile("accDashHotelMoneyList", received).subtitle, "On bookings still open");
    EXPECT_EQ(d.tile("accDashHotelMoneyList", received).trailing, "TZS 400,000");
    const int month = d.rowTitled("accDashHotelMonthList", "Collected This Month");
    ASSERT_GE(month, 0);
    EXPECT_EQ(d.tile("accDashHotelMonthList", month).trailing, "TZS 280,000");
    // Both figures are money received, so their captions have to differ or the user would see two
    // totals that seem to contradict each other.
    EXPECT_NE(d.tile("accDashHotelMonthList", month).subtitle, d.tile("accDashHotelMoneyList", received).subtitle);
}

TEST(AccommodationDashboard, ThePersonsSheetCallsChatsAndOpensTheirTenancy)
{
    DashboardFixture d;
    // Scripted before the page opens, because a press on the person reads the ledger for the
    // sheet.
    d.f.http().on("GET", "/api/v1/accommodation/contracts/t1/ledger",
                  FakeAnswer::json(200, QJsonObject{{"total_received", 300000},
                                                    {"payments", QJsonArray{QJsonObject{{"id", "p1"}, {"amount", 300000}}}},
                                                    {"months", QJsonArray{QJsonObject{{"status", "partial"}}}}}));
    d.open(false, rentalSummary());
    // Opens the sheet anew by pressing the first unpaid person, so each action below starts from a
    // fresh sheet.
    const auto openSheet = [&d] {
        d.clickRow("accDashUnpaidList", 0);
        return d.sheet("attentionSheet");
    };

    AppFormDialog *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Neema Juma");
    EXPECT_EQ(sheet->findChild<QLabel *>("attentionIntro")->text(), "This tenant still has rent due.");
    EXPECT_EQ(sheet->findChild<QLabel *>("attentionLabel9")->text(), "Open months");
    EXPECT_EQ(sheet->findChild<QLabel *>("attentionValue9")->text(), "1");
    EXPECT_NE(sheet->findChild<QPushButton *>("attentionCashHistory"), nullptr);
    d.clickIn(sheet, "attentionWhatsApp");
    ASSERT_EQ(d.platform.openedUrls.size(), 1u);
    // The chat link wants the number without its plus, while the call link below keeps it. Space
    // and dash are gone from both.
    EXPECT_EQ(d.platform.openedUrls.at(0).toString(), "https://wa.me/255712000111");

    d.clickIn(openSheet(), "attentionCall");
    ASSERT_EQ(d.platform.openedUrls.size(), 2u);
    EXPECT_EQ(d.platform.openedUrls.at(1).scheme(), "tel");
    EXPECT_EQ(d.platform.openedUrls.at(1).path(), "+255712000111"); // digits only

    // A link the system cannot open stays silent.
    d.platform.openUrlSucceeds = false;
    // Opening the link now fails. The user gets no message about it, so the snack bar has to stay
    // empty.
    d.clickIn(openSheet(), "attentionCall");
    EXPECT_EQ(d.f.snackText(), "");

    d.clickIn(openSheet(), "attentionOpenContracts");
    ASSERT_EQ(d.stack->depth(), 2);
    EXPECT_EQ(d.topFrame()->title(), "Tenancies");
    auto *contracts = qobject_cast<AccommodationContractsScreen *>(d.topFrame()->body());
    ASSERT_NE(contracts, nullptr);
    EXPECT_FALSE(contracts->hotelMode());
    // The tenancies page is narrowed to the person whose sheet was open, not shown with the full
    // list.
    EXPECT_EQ(contracts->filters().search, "Neema Juma");
}

TEST(AccommodationDashboard, AHotelSheetOpensWithoutALedgerAndEndsWithTheBookings)
{
    DashboardFixture d;
    QJsonObject guest = tenant("h1", "Amina Hassan");
    guest.insert("mode", "hotel");
    // An empty WhatsApp number, unlike a missing one, says there is none: the phone does not stand
    // in for it and the button is absent below.
    guest.insert("occupant_whatsapp_phone", "");
    guest.insert("days_remaining", 2);
    // A ledger that cannot be read must not keep the sheet from opening: it shows without the
    // ledger's lines and without an error message.
    d.f.http().on("GET", "/api/v1/accommodation/contracts/h1/ledger", FakeAnswer::json(404, QJsonObject{}));
    d.open(true, QJsonObject{{"ending_this_month", QJsonArray{guest}}});
    d.clickRow("accDashEndingList", 3);
    AppFormDialog *sheet = d.sheet("attentionSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel *>("attentionIntro")->text(), "Booking ending soon.");
    EXPECT_EQ(sheet->findChild<QPushButton *>("attentionCashHistory"), nullptr);
    EXPECT_EQ(sheet->findChild<QPushButton *>("attentionWhatsApp"), nullptr);
    EXPECT_EQ(sheet->findChild<QPushButton *>("attentionOpenContracts")->text(), "Open bookings");
    QStringList labels;
    // Collects the labels by the start of their names, so the check does not depend on how many
    // lines the sheet has.
    for (QLabel *label : sheet->findChildren<QLabel *>(QRegularExpression("^attentionLabel")))
        labels << label->text();
    EXPECT_FALSE(labels.contains("Cash received"));
    EXPECT_EQ(d.f.snackText(), "");
    d.clickIn(sheet, "dialogCancelButton");
    EXPECT_EQ(d.stack->depth(), 1);
}

// Reaches the cash history the way a user does, through the unpaid person's sheet. That makes two
// reads of the same ledger path, one for each sheet, so a test that wants the history to fail has
// to put the failure second. The path must be scripted before openLedger() is called, and the
// result is null when no history sheet opened.
struct LedgerFixture : DashboardFixture {
    const QString ledgerPath = QStringLiteral("/api/v1/accommodation/contracts/t1/ledger");

    AppFormDialog *openLedger()
    {
        open(false, rentalSummary());
        clickRow("accDashUnpaidList", 0);
        clickIn(sheet("attentionSheet"), "attentionCashHistory");
        return sheet("ledgerSheet");
    }
};

TEST(AccommodationDashboard, TheCashHistoryListsTwelvePaymentsAndEightMonths)
{
    LedgerFixture d;
    QJsonObject ledger = bigLedger(15, 10);
    QJsonArray payments = ledger.value("payments").toArray();
    // Puts a payment without an id at row 1. It is still listed and counted, but it gets no
    // button, since a reversal has to name the payment.
    payments.replace(1, QJsonObject{{"amount", 5}, {"payment_date", "2025-03-05"}});
    ledger.insert("payments", payments);
    d.f.http().on("GET", d.ledgerPath, FakeAnswer::json(200, ledger));
    AppFormDialog *sheet = d.openLedger();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Cash history • Neema");
    // The total and the count are the ledger's own: the list below stops at 12 rows, the line
    // still says 15.
    EXPECT_EQ(d.f.textOf("ledgerTotal"), "Total cash: TZS 15,000 · 15 payments");
    EXPECT_EQ(d.rowCount("ledgerPayments"), 12);
    EXPECT_EQ(d.rowCount("ledgerMonths"), 8);
    EXPECT_TRUE(d.tile("ledgerPayments", 0).button.shown());
    EXPECT_FALSE(d.tile("ledgerPayments", 1).button.shown());
    // The status comes as "paid" and is shown in capitals.
    EXPECT_EQ(d.tile("ledgerMonths", 0).trailing, "PAID");
}

TEST(AccommodationDashboard, AFailingFirstReadOfTheCashHistoryOpensNoSheet)
{
    LedgerFixture d;
    // The first answer is for the person's sheet, the second for the cash history, and it is the
    // second that fails.
    d.f.http().onSequence("GET", d.ledgerPath,
                          {FakeAnswer::json(200, bigLedger(1, 1)), FakeAnswer::json(500, QJsonObject{{"detail", "Ledger broke"}})});
    EXPECT_EQ(d.openLedger(), nullptr);
    EXPECT_EQ(d.f.snackText(), "Could not load cash history: Ledger broke");
}

TEST(AccommodationDashboard, AReversalTheServerTookCountsEvenWhenTheReReadFails)
{
    LedgerFixture d;
    // Three reads: the person's sheet, the cash history, and the one after the reversal, which
    // fails.
    d.f.http().onSequence("GET", d.ledgerPath,
                          {FakeAnswer::json(200, bigLedger(3, 2)), FakeAnswer::json(200, bigLedger(3, 2)),
                           FakeAnswer::json(500, QJsonObject{{"detail", "Busy"}})});
    d.f.http().on("POST", "/api/v1/accommodation/payments/p0/reverse", FakeAnswer::json(200, QJsonObject{}));
    AppFormDialog *sheet = d.openLedger();
    ASSERT_NE(sheet, nullptr);
    // The answer is set before the press, because the question comes up while the click is being
    // handled.
    d.f.dialogs->answerConfirm(true);
    clickTileButton(d.f, "ledgerPayments", 0);
    ASSERT_EQ(d.f.dialogs->calls.size(), 1u);
    EXPECT_EQ(d.f.dialogs->calls.at(0).title, "Delete this payment?");
    // Exactly one request: a payment must not be reversed twice.
    EXPECT_EQ(d.f.http().requestsTo("POST", "/api/v1/accommodation/payments/p0/reverse").size(), 1u);
    // The server took the reversal, so the row goes although the ledger could not be read again.
    // The sheet works from what it has: 3 rows less one, and 15,000 - 1,000 = 14,000.
    EXPECT_EQ(d.rowCount("ledgerPayments"), 2);
    EXPECT_EQ(d.f.textOf("ledgerTotal"), "Total cash: TZS 14,000 · 2 payments");
    EXPECT_EQ(d.f.snackText(), "Payment TZS 1,000 deleted.");
    // The success message is told first; the failed re-read shows only after it has had its time.
    d.f.advance(5000);
    EXPECT_EQ(d.f.snackText(), "Could not reload cash history: Busy");
}

TEST(AccommodationDashboard, ARefusedReversalKeepsTheSheet)
{
    LedgerFixture d;
    d.f.http().on("GET", d.ledgerPath, FakeAnswer::json(200, bigLedger(3, 2)));
    d.f.http().on("POST", "/api/v1/accommodation/payments/p0/reverse",
                  FakeAnswer::json(400, QJsonObject{{"detail", "Already reversed"}}));
    ASSERT_NE(d.openLedger(), nullptr);
    d.f.dialogs->answerConfirm(true);
    clickTileButton(d.f, "ledgerPayments", 0);
    // Nothing is taken off before the server agrees: after the refusal all 3 rows are still there,
    // and the server's own reason is shown.
    EXPECT_EQ(d.rowCount("ledgerPayments"), 3);
    EXPECT_EQ(d.f.snackText(), "Could not delete payment: Already reversed");

    // Cancelled: nothing is sent.
    d.f.dialogs->answerConfirm(false);
    // Another row than before, p1, so the request refused above cannot be mistaken for one sent
    // now.
    clickTileButton(d.f, "ledgerPayments", 1);
    EXPECT_EQ(d.f.http().requestsTo("POST", "/api/v1/accommodation/payments/p1/reverse").size(), 0u);
}

} // namespace

