// The tenancy status as data and as a document: its reference, the months
// still needing payment, the dialog's lines and the document's rows.

#include "features/accommodation/TenancyStatusRules.h"

#include "export/ExportTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::OpenedPdf;

namespace {

// The time matters as well as the day: the sheet prints 14:05 in its generated line, while the
// dialog takes just the date.
const QDateTime kNow(QDate(2025, 3, 20), QTime(14, 5));

// The agreement ends three days after kNow, which gives the status its day count. There is no
// occupant_phone, so a test that wants the Phone row filled inserts one.
QJsonObject statusTenancy()
{
    return QJsonObject{{"id", "3f2a9c1e-77aa-4b0c-9d1e-000000000001"},
                       {"occupant_name", "Asha"},
                       {"occupant_whatsapp_phone", "+255 712 000 111"},
                       {"property_name", "Block A"},
                       {"unit_name", "A1"},
                       {"start_date", "2024-07-01"},
                       {"end_date", "2025-03-23"},
                       {"status", "active"},
                       {"rate", 400},
                       {"rent_due_now", 400},
                       {"next_rent_month", "2025-03-01"}};
}

QStringList labels(const QList<TenancyStatusLine> &lines)
{
    QStringList out;
    for (const TenancyStatusLine &line : lines)
        out << line.label;
    return out;
}

// Returns the first match in section order. The marker for no match keeps a missing row apart from
// a row whose value is empty.
QString valueOf(const TenancyStatusSheet &sheet, const QString &label)
{
    for (const TenancyStatusSection &section : sheet.sections)
        for (const TenancyStatusLine &row : section.rows)
            if (row.label == label)
                return row.value;
    return QStringLiteral("<none>");
}

} // namespace

TEST(TenancyStatusRules, ReferenceIsTsAndEightCapitals)
{
    // Hyphens are dropped, letters become capitals, and the id is cut to eight characters or
    // filled with zeros on the right: ab-cd gives ABCD0000. A number is read as its digits, and a
    // null id gives eight zeros.
    const std::pair<QJsonValue, QString> cases[] = {
        {"3f2a9c1e-77aa-4b0c-9d1e-000000000001", "TS-3F2A9C1E"},
        {"x9y", "TS-X9Y00000"},
        {"ab-cd", "TS-ABCD0000"},
        {42, "TS-42000000"},
        {QJsonValue(), "TS-00000000"},
    };
    for (const auto &[id, reference] : cases)
        EXPECT_EQ(tenancyStatusReference(id), reference);
}

TEST(TenancyStatusRules, UnpaidAndPartialMonthsInAnyCaseNeedPayment)
{
    // Partial, unpaid and UNPAID make 3; the paid month and the one without a status add nothing.
    // A ledger without months gives 0.
    const QJsonObject ledger{{"months", QJsonArray{QJsonObject{{"status", "paid"}}, QJsonObject{{"status", "Partial"}},
                                                   QJsonObject{{"status", "unpaid"}}, QJsonObject{{"status", "UNPAID"}},
                                                   QJsonObject{}}}};
    EXPECT_EQ(monthsNeedingPayment(ledger), 3);
    EXPECT_EQ(monthsNeedingPayment(QJsonObject{}), 0);
}

TEST(TenancyStatusRules, DialogLinesAndAnUnreadableLedger)
{
    const QList<TenancyStatusLine> lines =
        tenancyStatusDialogLines(tenancyStatusWork(statusTenancy(), 2), "TZS", "en", kNow.date());
    // The WhatsApp number is part of its label and not a value. The order is fixed, and the
    // indexes below depend on it.
    EXPECT_EQ(labels(lines), (QStringList{"Property Unit", "Agreement Starts", "First contract date", "Months needing payment",
                                          "Agreement Ends", "Status", "Monthly rent", "Rent due now", "Paid through",
                                          "Next unpaid month", "WhatsApp: +255 712 000 111"}));
    EXPECT_EQ(lines[0].value, "Block A / A1");
    EXPECT_EQ(lines[1].value, "1 Jul 2024");
    EXPECT_EQ(lines[3].value, "2");
    EXPECT_EQ(lines[5].value, "3 days remaining until agreement end");
    EXPECT_TRUE(lines[5].bold);
    EXPECT_EQ(lines[8].value, "No full month paid yet");

    QJsonObject bare = statusTenancy();
    bare.remove("start_date");
    bare.remove("next_rent_month");
    bare.remove("occupant_whatsapp_phone");
    // std::nullopt stands for a ledger that could not be read. It must show as Not available and
    // not as 0, which would say that no month needs payment.
    const QList<TenancyStatusLine> unread = tenancyStatusDialogLines(tenancyStatusWork(bare, std::nullopt), "TZS", "en", kNow.date());
    // Without a number the WhatsApp line is left out, so 10 of the 11 lines remain. The assertion
    // ends the test before an index could run past the end.
    ASSERT_EQ(unread.size(), 10);
    EXPECT_EQ(unread[1].value, "Not recorded");
    EXPECT_EQ(unread[3].value, "Not available");
    EXPECT_EQ(unread[9].value, "Not available");
}

TEST(TenancyStatusRules, SavedMoneyAddsTwoRowsToTheThirdSection)
{
    struct Case {
        double saved;
        int rows, third;
    };
    // The first two sections hold 10 rows either way, 14 less 4 and 16 less 6, so both added rows
    // belong to the third.
    for (const Case c : {Case{0, 14, 4}, Case{150, 16, 6}}) {
        QJsonObject work = tenancyStatusWork(statusTenancy(), 1);
        work.insert("partial_next_month", c.saved);
        const TenancyStatusSheet sheet = tenancyStatusSheet(work, "TZS", "en", kNow);
        ASSERT_EQ(sheet.sections.size(), 3);
        EXPECT_EQ(sheet.sections[0].rows.size() + sheet.sections[1].rows.size() + sheet.sections[2].rows.size(), c.rows);
        EXPECT_EQ(sheet.sections[2].rows.size(), c.third);
    }
}

TEST(TenancyStatusRules, WhatIsStillToPayIsNeverLessThanWhatIsDueNow)
{
    struct Case {
        QJsonValue dueNow;
        double saved;
        QString stillToPay;
    };
    // The amount is the larger of the rent due now and the rate less what is saved. With a rate of
    // 400 and 150 saved the rest is 250, so 100 due gives 250 while 650 due gives 650.
    const Case cases[] = {
        {400, 150, "TZS 400"},      // a month is due whatever was saved toward the next
        {650, 150, "TZS 650"},      // more than a month due: all of it
        {0, 150, "TZS 250"},        // nothing due yet: the rest of the next month
        {QJsonValue(), 150, "TZS 250"},
        {100, 150, "TZS 250"},
    };
    for (const Case &c : cases) {
        QJsonObject work = tenancyStatusWork(statusTenancy(), 1);
        work.insert("partial_next_month", c.saved);
        if (c.dueNow.isNull())
            work.remove("rent_due_now");
        else
            work.insert("rent_due_now", c.dueNow);
        const TenancyStatusSheet sheet = tenancyStatusSheet(work, "TZS", "en", kNow);
        EXPECT_EQ(valueOf(sheet, "Amount still to pay"), c.stillToPay) << c.dueNow.toDouble();
        const double due = work.value("rent_due_now").toDouble();
        // The rule is checked on the number too, since the row holds formatted text.
        EXPECT_GE(tenancyAmountStillToPay(work), due);
    }
}

TEST(TenancyStatusRules, SheetTextsAndMissingValues)
{
    QJsonObject bare = statusTenancy();
    bare.remove("property_name");
    bare.remove("unit_name");
    // Missing names become a general word or a dash, and a missing phone is not filled from the
    // WhatsApp number. The sheet writes the month in full, 1 July 2024, where the dialog has 1 Jul
    // 2024.
    const TenancyStatusSheet sheet = tenancyStatusSheet(tenancyStatusWork(bare, std::nullopt), "TZS", "en", kNow);
    EXPECT_EQ(sheet.propertyName, "Property");
    EXPECT_EQ(sheet.unitLine, "Unit / room: -");
    EXPECT_EQ(sheet.generatedLine, "Generated 20 Mar 2025, 14:05"); // no record id on a tenant's document
    EXPECT_EQ(valueOf(sheet, "Phone"), "Not recorded");
    EXPECT_EQ(valueOf(sheet, "WhatsApp"), "+255 712 000 111");
    EXPECT_EQ(valueOf(sheet, "Agreement Starts"), "1 July 2024");
    EXPECT_EQ(valueOf(sheet, "Months needing payment"), "Not available");
    EXPECT_EQ(sheet.footer, "Kivo Revaz and Inventory APP");
}

TEST(TenancyStatusRules, DocumentIsOneA4PageWithItsSections)
{
    // The longest form: saved money adds two rows, and it still is one page.
    QJsonObject work = tenancyStatusWork(statusTenancy(), 2);
    work.insert("partial_next_month", 150);
    work.insert("occupant_phone", "+255 712 000 111");
    const PdfDocument document = tenancyStatusPdf(tenancyStatusSheet(work, "TZS", "en", kNow, "Nyumba Bora Rentals"));
    EXPECT_EQ(document.pageSize().id(), QPageSize::A4);
    EXPECT_NEAR(document.margins().top(), 56.69, 0.01);
    // The finished bytes are opened again, so the page count and text are those of the file
    // itself. Both assertions come before first(), which needs a page to be there.
    OpenedPdf pdf(document.toPdf());
    ASSERT_TRUE(pdf.ready());
    ASSERT_EQ(pdf.pageCount(), 1);
    const QString text = pdf.pageTexts().first();
    for (const char *expected : {"Nyumba Bora Rentals", "Block A", "TENANCY", "TENANT & PROPERTY", "AGREEMENT DATES & STATUS",
                                 "RENT & PAYMENT POSITION", "Amount still to pay", "Kivo Revaz and Inventory APP"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // This is the reference tenancyStatusReference() gives for the tenancy's id, and it must stay
    // off the page.
    EXPECT_FALSE(text.contains("TS-3F2A9C1E"));
    // Headed by the landlord's business; the house is named in the table.
    EXPECT_LT(text.indexOf("Nyumba Bora Rentals"), text.indexOf("Block A"));
}

TEST(TenancyStatusRules, EveryLanguageFitsOnePageWithItsAmountsAndTitle)
{
    // The page shared as an image is the first: the money must be on it.
    QJsonObject work = tenancyStatusWork(statusTenancy(), 2);
    work.insert("partial_next_month", 150);
    work.insert("occupant_phone", "+255 712 000 111");
    work.insert("occupant_whatsapp_phone", "+255 712 000 222");
    for (const Language &language : supportedLanguages()) {
        // Names the language in a failure, as the checks are the same in each round.
        SCOPED_TRACE(language.code.toStdString());
        const TenancyStatusSheet sheet = tenancyStatusSheet(work, "TZS", language.code, kNow, "Nyumba Bora Rentals");
        OpenedPdf pdf(tenancyStatusPdf(sheet).toPdf());
        ASSERT_TRUE(pdf.ready());
        EXPECT_EQ(pdf.pageCount(), 1);
        // tenancyStatusPdf() is given no language, so the sheet has to carry what the translated
        // title needs.
        EXPECT_EQ(pdf.document.metaData(QPdfDocument::MetaDataField::Title).toString(), tr(language.code, "tenancy_status"));
        const QString first = pdf.pageTexts().value(0);
        const TenancyStatusSection &money = sheet.sections.last();
        // An empty section would let the loop below pass without checking an amount.
        ASSERT_FALSE(money.rows.isEmpty());
        for (const TenancyStatusLine &row : money.rows) {
            // Rows whose value does not begin with the currency are passed over, since only
            // amounts are looked for.
            if (row.value.startsWith(QStringLiteral("TZS"))) {
                // A right-to-left line reads back from its right: the amount
                // may come as "400 TZS" there.
                const QString fromTheRight = row.value.section(' ', 1) + QStringLiteral(" TZS");
                EXPECT_TRUE(first.contains(row.value) || first.contains(fromTheRight))
                    << row.value.toStdString() << " not on page 1";
            }
        }
    }
}
