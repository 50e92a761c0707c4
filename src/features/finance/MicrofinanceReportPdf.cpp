/*
 * Lays out a lender's report as a PDF. One function assembles the document from the report's JSON
 * in a fixed order: page setup, running header and footer, the summary figures, then the overdue
 * loans or a sentence saying there are none. The other function renders that document to bytes, so
 * the layout can be examined without producing a file.
 */
#include "features/finance/MicrofinanceReportPdf.h"

#include "core/FigureText.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "export/ReportPdf.h"
#include "features/finance/FinanceReportRules.h"

#include <QMarginsF>

namespace kivo {

namespace {

// 2 cm in points.
constexpr qreal kMargin = 72.0 * 2.0 / 2.54;

} // namespace

PdfDocument microfinanceReportDocument(const QJsonObject &report, const MicrofinancePdfContext &context)
{
    const QString &language = context.language;
    const auto t = [&](const char *key) { return tr(language, QLatin1String(key)); };
    // Amounts in both tables pass through here, so they share the context's currency and one
    // format.
    const auto money = [&](const QJsonValue &value) { return formatMoney(context.currencyCode, parseAmount(value)); };
    const QJsonObject summary = jsonMap(report, QStringLiteral("summary"));

    const QString title = t("microfinance_report");
    PdfDocument document = kivoPdfDocument(title, context.businessName);
    document.setPageSize(QPageSize(QPageSize::A4));
    document.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
    // The callback takes the page numbers but ignores them. It holds copies of the context and
    // title, because it is kept in the document, which is returned and may outlive the caller's
    // context.
    document.setHeader(
        [context, title](int, int) {
            return reportPageHeader(context.businessName, title, context.rangeLabel, context.language, context.generatedAt);
        },
        6);
    // Capturing the language by name copies the string, although the local is a reference into the
    // context.
    document.setFooter([language](int page, int pages) { return reportPageFooter(page, pages, language); }, 10);

    document.add(reportPdfHeading(t("portfolio_summary")));
    PdfTable figures = reportPdfTable({PdfTableColumn{t("mf_pdf_measure"), 2},
                                       PdfTableColumn{t("amount"), 1, 0, Qt::AlignRight}},
                                      reportcolor::teal, 9);
    // Each pair is a text key for the label, then the field read from the summary; the two often
    // differ, as with "report_net_profit" and "net_profit_period". Rows appear in this order.
    const std::pair<const char *, const char *> lines[] = {
        {"outstanding_portfolio", "outstanding_balance"}, {"disbursed_period_label", "disbursed_period"},
        {"collected_period_label", "collected_period"},   {"interest_income", "interest_income_period"},
        {"report_net_profit", "net_profit_period"},
    };
    for (const auto &[label, key] : lines)
        figures.rows.push_back({t(label), money(summary.value(QLatin1String(key)))});
    // Kept out of the loop because it is a percentage, not money; the fallback "0" gives "0%".
    figures.rows.push_back({t("par_portfolio_at_risk"),
                            figureTextOr(summary.value(QStringLiteral("par_percent")), QStringLiteral("0")) + QLatin1Char('%')});
    document.add(pdfTable(std::move(figures)));

    document.add(reportPdfHeading(t("overdue_loans_heading")));
    const QList<QJsonObject> overdue = reportRows(report, QStringLiteral("overdue_loans"));
    // Returning here leaves the heading followed by one sentence instead of a table with no rows.
    if (overdue.isEmpty()) {
        document.add(pdfText(t("no_overdue_loans_period"), PdfTextStyle{9}));
        return document;
    }
    PdfTable loans = reportPdfTable({PdfTableColumn{t("mf_pdf_borrower"), 2.4}, PdfTableColumn{t("due_date"), 1.2},
                                     PdfTableColumn{t("balance"), 1.2, 0, Qt::AlignRight}},
                                    reportcolor::dark, 9);
    loans.rows.reserve(size_t(overdue.size()));
    for (const QJsonObject &loan : overdue)
        loans.rows.push_back({jsonText(loan, QStringLiteral("borrower_name")), jsonText(loan, QStringLiteral("due_date")),
                              money(loan.value(QStringLiteral("balance")))});
    document.add(pdfTable(std::move(loans)));
    return document;
}

QByteArray buildMicrofinancePdf(const QJsonObject &report, const MicrofinancePdfContext &context)
{
    return microfinanceReportDocument(report, context).toPdf();
}

} // namespace kivo
