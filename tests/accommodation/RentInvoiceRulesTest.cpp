// The rent invoice's figures and body: where it starts, how many months it
// offers, what it asks and counts as paid, and the document the server files.

#include "features/accommodation/RentInvoiceRules.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// A fixed day keeps every expected date below the same on any run; it falls after the 16th and
// before the 25th, which the period cases rely on.
const QDate kToday(2025, 3, 20);

// Gives a contract at rate 400 with neither start_date nor next_rent_month, so a test adds those
// keys when its case needs them.
QJsonObject tenancy(QJsonObject extra = {})
{
    QJsonObject c{{"id", "c1"},
                  {"occupant_name", "Asha"},
                  {"occupant_phone", "0712 000 111"},
                  {"property_name", "Block A"},
                  {"unit_name", "A1"},
                  {"rate", 400},
                  {"end_date", "2025-06-30"}};
    // insert replaces the value under an existing key, so passing end_date as QJsonValue() leaves
    // the key in place holding null.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

} // namespace

// Without a start_date the start is next_rent_month as written, or the 1st of today's month when
// that is missing or unparsable. The default is the difference in calendar months, at least 1: 15
// April to 30 June gives 2.
TEST(RentInvoiceRules, StartAndDefaultMonths)
{
    struct Case {
        const char *name;
        QJsonObject contract;
        QDate start;
        int months;
    };
    const Case cases[] = {
        {"no next month: the 1st of this month", tenancy({{"end_date", QJsonValue()}}), QDate(2025, 3, 1), 1},
        {"next month on the 15th kept as it is", tenancy({{"next_rent_month", "2025-04-15"}}), QDate(2025, 4, 15), 2},
        {"a year of months, days ignored", tenancy({{"next_rent_month", "2025-03-01"}, {"end_date", "2026-03-01"}}),
         QDate(2025, 3, 1), 12},
        {"end before the start gives one month", tenancy({{"next_rent_month", "2025-08-01"}}), QDate(2025, 8, 1), 1},
        {"unparsable next month falls back", tenancy({{"next_rent_month", "soon"}}), QDate(2025, 3, 1), 3},
    };
    for (const Case &c : cases) {
        const RentInvoiceBasis basis = rentInvoiceBasis(c.contract, kToday);
        EXPECT_EQ(basis.start, c.start) << c.name;
        EXPECT_EQ(rentInvoiceDefaultMonths(basis), c.months) << c.name;
    }
}

TEST(RentInvoiceRules, TypedMonthsAreAWholeNumberOfAtLeastOne)
{
    // Text that is not a whole number of at least 1 gives 1, so "2.5" is neither cut to 2 nor
    // rounded to 3, while blanks around a number are ignored.
    const std::pair<QString, int> cases[] = {{"3", 3}, {"x", 1}, {"0", 1}, {"-2", 1}, {"", 1}, {" 4 ", 4}, {"2.5", 1}};
    for (const auto &[text, months] : cases)
        EXPECT_EQ(rentInvoiceMonths(text), months) << text.toStdString();
}

TEST(RentInvoiceRules, EndRunsByWholeCalendarMonths)
{
    struct Case {
        QDate start;
        int months;
        QDate end;
        QString covered;
    };
    const Case cases[] = {
        {QDate(2025, 3, 1), 3, QDate(2025, 5, 31), "March 2025, April 2025, May 2025"},
        {QDate(2025, 11, 1), 3, QDate(2026, 1, 31), "November 2025, December 2025, January 2026"},
        {QDate(2025, 1, 31), 1, QDate(2025, 1, 31), "January 2025"},
        {QDate(2024, 1, 15), 2, QDate(2024, 2, 29), "January 2024, February 2024"},
    };
    for (const Case &c : cases) {
        // Only the start is filled in, so no agreement day applies and the end is the last day of
        // the last month covered: 15 January 2024 for 2 months ends on 29 February.
        RentInvoiceBasis basis;
        basis.start = c.start;
        const RentInvoiceFigures figures = rentInvoiceFigures(basis, c.months);
        EXPECT_EQ(figures.end, c.end) << c.start.toString().toStdString();
        EXPECT_EQ(figures.monthsCovered, c.covered);
    }
}

// The day of start_date sets both ends of the period: day 16 from October 2026 for 9 months ends
// on 15 July 2027. Without next_rent_month the period holding today is used, so day 25 seen on 20
// March starts on 25 February.
TEST(RentInvoiceRules, PeriodsRunFromTheAgreementsDay)
{
    struct Case {
        const char *name;
        QJsonObject contract;
        int months;            // typed
        QDate start, end;
        int defaultMonths;
        QString covered;
    };
    // In the last case day 31 is fitted to each month anew: the start is 29 February, two months
    // on is 30 April, and the day before that is the 29th. Counting on from 29 February would end
    // on 28 April.
    const Case cases[] = {
        {"the unpaid month's period", tenancy({{"start_date", "2026-07-16"}, {"next_rent_month", "2026-10-01"},
                                                {"end_date", "2027-07-16"}}),
         9, QDate(2026, 10, 16), QDate(2027, 7, 15), 9,
         "October 2026, November 2026, December 2026, January 2027, February 2027, March 2027, April 2027, May 2027, "
         "June 2027"},
        {"no unpaid month: the period that holds today", tenancy({{"start_date", "2025-01-16"}, {"end_date", "2026-01-16"}}),
         1, QDate(2025, 3, 16), QDate(2025, 4, 15), 10, "March 2025"},
        {"today before the day of this month", tenancy({{"start_date", "2025-01-25"}, {"end_date", "2025-06-25"}}), 2,
         QDate(2025, 2, 25), QDate(2025, 4, 24), 4, "February 2025, March 2025"},
        {"a day the month lacks", tenancy({{"start_date", "2024-01-31"}, {"next_rent_month", "2024-02-01"},
                                           {"end_date", "2024-04-30"}}),
         2, QDate(2024, 2, 29), QDate(2024, 4, 29), 2, "February 2024, March 2024"},
    };
    for (const Case &c : cases) {
        const RentInvoiceBasis basis = rentInvoiceBasis(c.contract, kToday);
        EXPECT_EQ(basis.start, c.start) << c.name;
        EXPECT_EQ(rentInvoiceDefaultMonths(basis), c.defaultMonths) << c.name;
        const RentInvoiceFigures figures = rentInvoiceFigures(basis, c.months);
        EXPECT_EQ(figures.end, c.end) << c.name;
        EXPECT_EQ(figures.monthsCovered, c.covered) << c.name;
    }
}

TEST(RentInvoiceRules, TheDueDateIsNeverBeforeTheIssueDate)
{
    struct Case {
        const char *next;
        const char *due;
    };
    const Case cases[] = {{"2025-01-01", "2025-03-20"}, {"2025-03-20", "2025-03-20"}, {"2025-05-01", "2025-05-16"}};
    for (const Case &c : cases) {
        // Day 16 is applied before the comparison with today: 2025-03-20 becomes a period starting
        // 16 March, already past, so the issue date is used, while May becomes 16 May and is kept.
        const QJsonObject contract = tenancy({{"start_date", "2024-11-16"}, {"next_rent_month", c.next}});
        const RentInvoiceBasis basis = rentInvoiceBasis(contract, kToday);
        const QJsonObject body = rentInvoiceBody(contract, basis, rentInvoiceFigures(basis, 1), kToday, "TZS");
        EXPECT_EQ(body.value("issue_date").toString(), "2025-03-20");
        EXPECT_EQ(body.value("due_date").toString(), c.due) << c.next;
    }
}

TEST(RentInvoiceRules, SavedMoneyLowersWhatIsNeededButNeverCountsMoreThanTheRentAsPaid)
{
    struct Case {
        double rate, saved;
        int months;
        double expected, needed, paid;
    };
    // Expected is rate times months, needed is expected less saved but not below 0, and paid is
    // the smaller of saved and expected. With 600 saved, one month of 400 counts 400 as paid and
    // two months count all 600.
    const Case cases[] = {
        {400, 100, 1, 400, 300, 100},
        {400, 600, 1, 400, 0, 400},
        {400, 600, 2, 800, 200, 600},
        {400, 0, 3, 1200, 1200, 0},
        {0, 50, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        RentInvoiceBasis basis;
        basis.start = QDate(2025, 3, 1);
        basis.rate = c.rate;
        basis.saved = c.saved;
        const RentInvoiceFigures f = rentInvoiceFigures(basis, c.months);
        EXPECT_EQ(f.expected, c.expected);
        EXPECT_EQ(f.needed, c.needed);
        EXPECT_EQ(f.amountPaid, c.paid) << "saved " << c.saved << " rate " << c.rate;
    }
}

TEST(RentInvoiceRules, BodyCarriesTheKeysTheDocumentsPageReads)
{
    // The saved amount is text here and must still be read as 150. The agreement ends before the
    // three invoiced months do, so the notes carry two different end dates.
    const QJsonObject contract =
        tenancy({{"next_rent_month", "2025-11-15"}, {"partial_next_month", "150"}, {"end_date", "2025-12-31"}});
    const RentInvoiceBasis basis = rentInvoiceBasis(contract, kToday);
    const QJsonObject body = rentInvoiceBody(contract, basis, rentInvoiceFigures(basis, 3), kToday, "TZS");
    EXPECT_EQ(body.value("document_type").toString(), "invoice");
    EXPECT_EQ(body.value("customer_name").toString(), "Asha");
    EXPECT_EQ(body.value("customer_phone").toString(), "0712 000 111");
    // isNull() is false for the undefined value of a missing key, so this passes only when the key
    // is present and holds null.
    EXPECT_TRUE(body.value("customer_whatsapp_phone").isNull()); // absent stays null
    EXPECT_EQ(body.value("issue_date").toString(), "2025-03-20");
    EXPECT_EQ(body.value("due_date").toString(), "2025-11-15");
    EXPECT_EQ(body.value("amount_paid").toDouble(), 150);
    const QJsonArray items = body.value("items").toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value("description").toString(), "Rent for Block A / A1 (Nov 2025 - Jan 2026)");
    EXPECT_EQ(items[0].toObject().value("quantity").toInt(), 1);
    // The rent is one line for the whole term, 3 months at 400, which is why the quantity stays 1.
    EXPECT_EQ(items[0].toObject().value("unit_price").toDouble(), 1200);
    // Comparing the split lines fixes the wording, the order and the number of notes.
    EXPECT_EQ(body.value("notes").toString().split('\n'),
              (QStringList{"Rental invoice", "Property: Block A", "Unit / room: A1", "Rent start date: 15 Nov 2025",
                           "Rent end date: 31 Jan 2026", "Months covered: November 2025, December 2025, January 2026",
                           "Expected rent: TZS 1,200", "Already saved toward Nov 2025: TZS 150",
                           "Amount needed: TZS 1,050", "Agreement currently ends: 31 Dec 2025",
                           "This invoice does not mark rent as paid. Record payment to update the rent timeline and agreement."}));
}
