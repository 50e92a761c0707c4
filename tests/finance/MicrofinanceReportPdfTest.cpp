// The lender's report document read back as text: its lines in order, and
// the overdue loans flowing onto further pages.

#include "features/finance/MicrofinanceReportPdf.h"

#include "export/ExportTestSupport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::OpenedPdf;

namespace {

QJsonObject report(int overdue)
{
    QJsonArray loans;
    for (int i = 0; i < overdue; ++i)
        loans.append(QJsonObject{{"borrower_name", QString("Borrower %1").arg(i)}, {"balance", "1,500"},
                                 {"due_date", "2024-02-20"}});
    return QJsonObject{{"summary", QJsonObject{{"outstanding_balance", 12000}, {"disbursed_period", "5000"},
                                               {"collected_period", 3000}, {"net_profit_period", -5},
                                               {"par_percent", "12.50"}}},
                       {"overdue_loans", loans}};
}

} // namespace

TEST(MicrofinanceReportPdf, WithoutOverdueLoansItIsOnePageEndingWithTheHeading)
{
    OpenedPdf pdf(buildMicrofinancePdf(report(0), "TZS", "1 Mar 2024 - 6 Mar 2024"));
    ASSERT_TRUE(pdf.ready());
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.lines(), (QStringList{"Microfinance Report", "1 Mar 2024 - 6 Mar 2024", "Portfolio summary",
                                         "Outstanding: TZS 12,000", "Disbursed (period): TZS 5,000",
                                         "Collected (period): TZS 3,000", "Interest income: TZS 0",
                                         "Net profit: TZS -5", "PAR: 12.50%", "Overdue loans"}));
}

TEST(MicrofinanceReportPdf, IsWrittenInTheUsersLanguage)
{
    OpenedPdf pdf(buildMicrofinancePdf(report(1), "TZS", "1 Mar 2024 - 6 Mar 2024", "sw"));
    ASSERT_TRUE(pdf.ready());
    const QStringList lines = pdf.lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), "Ripoti ya mikopo midogo");
    EXPECT_EQ(lines.at(3), "Inayodaiwa: TZS 12,000");
    EXPECT_EQ(lines.last(), "Borrower 0 · TZS 1,500 · tarehe ya malipo 2024-02-20");
}

TEST(MicrofinanceReportPdf, OverdueLoansFlowOntoFurtherA4Pages)
{
    const PdfDocument document = microfinanceReportDocument(report(120), "TZS", "range");
    EXPECT_EQ(document.pageSize().id(), QPageSize::A4);
    EXPECT_NEAR(document.margins().left(), 56.69, 0.01);
    OpenedPdf pdf(document.toPdf());
    ASSERT_GT(pdf.pageCount(), 1);
    const QStringList lines = pdf.lines();
    EXPECT_EQ(lines.last(), "Borrower 119 · TZS 1,500 · due 2024-02-20");
    EXPECT_EQ(lines.count("Overdue loans"), 1);
}
