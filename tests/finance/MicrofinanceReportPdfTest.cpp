// The lender's report document read back as text: the business's header and
// the numbered footer on every page, the portfolio figures as a table, and the
// overdue loans as a table whose header comes again on every page it runs onto.

#include "features/finance/MicrofinanceReportPdf.h"

#include "export/ExportTestSupport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::OpenedPdf;

namespace {

// Makes a report with the given number of overdue loans. Numbers and texts are mixed, as in 12000
// and "5000", so the document has to read both. Interest income is left out so that its line must
// show TZS 0.
QJsonObject report(int overdue)
{
    QJsonArray loans;
    // Numbering starts at 0, so the last of 120 loans is "Borrower 119".
    for (int i = 0; i < overdue; ++i)
        loans.append(QJsonObject{{"borrower_name", QString("Borrower %1").arg(i)}, {"balance", "1,500"},
                                 {"due_date", "2024-02-20"}});
    return QJsonObject{{"summary", QJsonObject{{"outstanding_balance", 12000}, {"disbursed_period", "5000"},
                                               {"collected_period", 3000}, {"net_profit_period", -5},
                                               {"par_percent", "12.50"}}},
                       {"overdue_loans", loans}};
}

// The time of creation is fixed, which keeps the "Generated on" line the same on each run.
MicrofinancePdfContext context(const QString &language = QStringLiteral("en"))
{
    MicrofinancePdfContext c;
    c.currencyCode = QStringLiteral("TZS");
    c.rangeLabel = QStringLiteral("1 Mar 2024 - 6 Mar 2024");
    c.language = language;
    c.businessName = QStringLiteral("Mikopo Bora");
    c.generatedAt = QDateTime(QDate(2024, 3, 6), QTime(10, 30));
    return c;
}

} // namespace

TEST(MicrofinanceReportPdf, OnePageWithTheBusinessHeaderFiguresAndNoOverdueText)
{
    OpenedPdf pdf(buildMicrofinancePdf(report(0), context()));
    ASSERT_TRUE(pdf.ready());
    EXPECT_EQ(pdf.pageCount(), 1);
    // simplified() turns line breaks and runs of spaces into single spaces, so a label and its
    // amount, which are separate table cells, can be searched as one text.
    const QString text = pdf.pageTexts().join(' ').simplified();
    const QStringList inOrder{"Mikopo Bora", "Microfinance Report", "1 Mar 2024 - 6 Mar 2024",
                              "Generated on 6 Mar 2024 - 10:30", "Portfolio summary", "Figure Amount",
                              "Outstanding portfolio TZS 12,000", "Disbursed (period) TZS 5,000",
                              "Collected (period) TZS 3,000", "Interest Income TZS 0", "Net profit TZS -5",
                              "PAR (portfolio at risk) 12.50%", "Overdue loans", "No overdue loans in this period."};
    // Starting from -1 lets the first search begin at 0. Each later search begins just after the
    // start of the last match, so a part that comes too early in the document is not found.
    qsizetype last = -1;
    for (const QString &part : inOrder) {
        const qsizetype at = text.indexOf(part, last + 1);
        EXPECT_GT(at, last) << part.toStdString() << " in " << text.toStdString();
        // A missing part does not move the position, so the parts after it are still checked
        // properly.
        if (at >= 0)
            last = at;
    }
    EXPECT_TRUE(text.contains("Page 1 of 1"));
}

// Headings, labels and the footer change with the language, while the loan's date and amount keep
// their form.
TEST(MicrofinanceReportPdf, IsWrittenInTheUsersLanguage)
{
    OpenedPdf pdf(buildMicrofinancePdf(report(1), context(QStringLiteral("sw"))));
    ASSERT_TRUE(pdf.ready());
    const QString text = pdf.pageTexts().join(' ').simplified();
    for (const char *part : {"Ripoti ya mikopo midogo", "Muhtasari wa mikopo", "Mikopo inayodaiwa TZS 12,000",
                             "Mkopaji", "Borrower 0 2024-02-20 TZS 1,500", "Ukurasa 1 kati ya 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
}

TEST(MicrofinanceReportPdf, OverdueLoansRunOntoFurtherPagesUnderTheirHeader)
{
    // Takes the document before it is written, as page size and margins are asked of it directly;
    // the text is then read from the PDF made from the same object.
    const PdfDocument document = microfinanceReportDocument(report(120), context());
    EXPECT_EQ(document.pageSize().id(), QPageSize::A4);
    EXPECT_NEAR(document.margins().left(), 56.69, 0.01);
    OpenedPdf pdf(document.toPdf());
    const int pages = pdf.pageCount();
    // With a single page the header check in the loop would never run, so the test must stop here.
    ASSERT_GT(pages, 1);
    const QStringList texts = pdf.pageTexts();
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        const QString page = texts[i].simplified();
        EXPECT_TRUE(page.contains("Mikopo Bora"));
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages)));
        // Every page of loans starts with the table's header.
        if (i > 0) {
            // The header and the loan rows both begin with "Borrower". The pattern asks for digits
            // after it, so it finds a row and not the header. On a page without any row it gives
            // -1 and the comparison fails, so each further page has to hold at least one loan.
            const qsizetype header = page.indexOf("Borrower Due Date Balance");
            EXPECT_GE(header, 0) << page.toStdString();
            EXPECT_LT(header, page.indexOf(QRegularExpression("Borrower \\d+")));
        }
    }
    EXPECT_TRUE(texts.last().simplified().contains("Borrower 119 2024-02-20 TZS 1,500"));
    // Only the table's header is repeated on further pages; the heading of the section must appear
    // once in the whole document.
    EXPECT_EQ(pdf.pageTexts().join(' ').count("Overdue loans"), 1);
}
