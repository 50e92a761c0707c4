#include "features/finance/MicrofinanceReportPdf.h"

#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceReportRules.h"

#include <QMarginsF>

namespace kivo {

namespace {

// 2 cm in points.
constexpr qreal kMargin = 72.0 * 2.0 / 2.54;

} // namespace

PdfDocument microfinanceReportDocument(const QJsonObject &report, const QString &currencyCode,
                                       const QString &rangeLabel, const QString &language)
{
    const QJsonObject summary = jsonMap(report, QStringLiteral("summary"));
    // One line of the summary: its text with the money of the summary's key.
    const auto line = [&](const char *textKey, const char *key) {
        return tr(language, QLatin1String(textKey),
                  {{QStringLiteral("amount"), formatMoney(currencyCode, parseAmount(summary.value(QLatin1String(key))))}});
    };
    const QString title = tr(language, QStringLiteral("microfinance_report"));
    PdfDocument document = kivoPdfDocument(title);
    document.setPageSize(QPageSize(QPageSize::A4));
    document.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
    const PdfTextStyle body{10};
    const PdfTextStyle heading = body.bold();
    document.add(pdfText(title, PdfTextStyle{18, PdfWeight::Bold}));
    document.add(pdfText(rangeLabel, PdfTextStyle{10}));
    document.add(pdfSpace(12));
    document.add(pdfText(tr(language, QStringLiteral("portfolio_summary")), heading));
    document.add(pdfText(line("mf_pdf_outstanding", "outstanding_balance"), body));
    document.add(pdfText(line("mf_pdf_disbursed_period", "disbursed_period"), body));
    document.add(pdfText(line("mf_pdf_collected_period", "collected_period"), body));
    document.add(pdfText(line("mf_pdf_interest_income", "interest_income_period"), body));
    document.add(pdfText(line("mf_pdf_net_profit", "net_profit_period"), body));
    document.add(pdfText(tr(language, QStringLiteral("mf_pdf_par"),
                            {{QStringLiteral("percent"), valueText(summary.value(QStringLiteral("par_percent")))}}),
                         body));
    document.add(pdfSpace(10));
    document.add(pdfText(tr(language, QStringLiteral("overdue_loans_heading")), heading));
    const QList<QJsonObject> overdue = reportRows(report, QStringLiteral("overdue_loans"));
    std::vector<PdfBlock> lines;
    lines.reserve(size_t(overdue.size()));
    for (const QJsonObject &loan : overdue) {
        const TrParams params{
            {QStringLiteral("name"), valueText(loan.value(QStringLiteral("borrower_name")))},
            {QStringLiteral("amount"), formatMoney(currencyCode, parseAmount(loan.value(QStringLiteral("balance"))))},
            {QStringLiteral("date"), valueText(loan.value(QStringLiteral("due_date")))}};
        lines.push_back(pdfText(tr(language, QStringLiteral("mf_pdf_overdue_loan_line"), params), body));
    }
    document.add(std::move(lines));
    return document;
}

QByteArray buildMicrofinancePdf(const QJsonObject &report, const QString &currencyCode, const QString &rangeLabel,
                                const QString &language)
{
    return microfinanceReportDocument(report, currencyCode, rangeLabel, language).toPdf();
}

} // namespace kivo
