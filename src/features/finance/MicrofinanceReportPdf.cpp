#include "features/finance/MicrofinanceReportPdf.h"

#include "core/Json.h"
#include "core/Money.h"
#include "features/finance/FinanceReportRules.h"

#include <QMarginsF>

namespace kivo {

namespace {

// 2 cm in points.
constexpr qreal kMargin = 72.0 * 2.0 / 2.54;

} // namespace

PdfDocument microfinanceReportDocument(const QJsonObject &report, const QString &currencyCode,
                                       const QString &rangeLabel)
{
    const QJsonObject summary = jsonMap(report, QStringLiteral("summary"));
    const auto money = [&](const char *key) { return formatMoney(currencyCode, parseAmount(summary.value(QLatin1String(key)))); };
    PdfDocument document = kivoPdfDocument(QStringLiteral("Microfinance Report"));
    document.setPageSize(QPageSize(QPageSize::A4));
    document.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
    const PdfTextStyle body{10};
    const PdfTextStyle heading = body.bold();
    document.add(pdfText(QStringLiteral("Microfinance Report"), PdfTextStyle{18, PdfWeight::Bold}));
    document.add(pdfText(rangeLabel, PdfTextStyle{10}));
    document.add(pdfSpace(12));
    document.add(pdfText(QStringLiteral("Portfolio summary"), heading));
    document.add(pdfText(QStringLiteral("Outstanding: ") + money("outstanding_balance"), body));
    document.add(pdfText(QStringLiteral("Disbursed (period): ") + money("disbursed_period"), body));
    document.add(pdfText(QStringLiteral("Collected (period): ") + money("collected_period"), body));
    document.add(pdfText(QStringLiteral("Interest income: ") + money("interest_income_period"), body));
    document.add(pdfText(QStringLiteral("Net profit: ") + money("net_profit_period"), body));
    document.add(pdfText(QStringLiteral("PAR: ") + valueText(summary.value(QStringLiteral("par_percent"))) + QStringLiteral("%"), body));
    document.add(pdfSpace(10));
    document.add(pdfText(QStringLiteral("Overdue loans"), heading));
    const QList<QJsonObject> overdue = reportRows(report, QStringLiteral("overdue_loans"));
    std::vector<PdfBlock> lines;
    lines.reserve(size_t(overdue.size()));
    for (const QJsonObject &loan : overdue) {
        lines.push_back(pdfText(valueText(loan.value(QStringLiteral("borrower_name"))) + QStringLiteral(" · ")
                                    + formatMoney(currencyCode, parseAmount(loan.value(QStringLiteral("balance"))))
                                    + QStringLiteral(" · due ") + valueText(loan.value(QStringLiteral("due_date"))),
                                body));
    }
    document.add(std::move(lines));
    return document;
}

QByteArray buildMicrofinancePdf(const QJsonObject &report, const QString &currencyCode, const QString &rangeLabel)
{
    return microfinanceReportDocument(report, currencyCode, rangeLabel).toPdf();
}

} // namespace kivo
