/*
 * Shows a business report for a chosen period as sections in a scroll area, and opens a preview
 * sheet from which it can go to print or export. A period change asks for a reload; load() puts
 * the report it read into m_report, and showReport() builds the widgets from that field. Currency
 * and language changes skip the load and rebuild from m_report. The preview and the PDF work on a
 * copy of the report taken when the sheet opens, so a later load does not change them.
 */
#include "features/reports/ReportsScreen.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/PerformanceReport.h"
#include "core/ReportPeriod.h"
#include "core/TextLookup.h"
#include "export/ReportPdf.h"
#include "features/reports/ReportLoading.h"
#include "features/reports/ReportSections.h"
#include "ui/BottomSheet.h"
#include "ui/ExportShare.h"
#include "ui/HeroCard.h"
#include "ui/PeriodChooser.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kivo {

namespace {

QString keyText(const AppState &state, const char *key, const TrParams &params = {})
{
    return kivo::tr(state, QLatin1String(key), params);
}

// A body for report sections, in a vertical layout with those margins and spacing.
ReportBuild reportBuild(const AppState &state, const QJsonObject &report, const QMargins &margins, int spacing)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    // The build keeps references to state and report, so both must outlive it; a temporary report
    // would dangle. The period key, openPreview and receiver start empty, and showReport() fills
    // them in.
    return ReportBuild{state, report, state.currencyProvider.code(), layout, body, QString(), {}, nullptr};
}

} // namespace

ReportsScreen::ReportsScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("ReportsScreen"));
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("reportsPeriodBar");
    period.periodKey = QStringLiteral("month");
    period.customDays = 30;
    // 1095 is 3 × 365, so with a leap day in between the range starts one day after the same date
    // three years back.
    period.offeredDays = [](const QDate &today) { return DateRange{today.addDays(-1095), today}; };
    m_period = new PeriodChooser(state, this, period);
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    setHeader(m_period->bar());
    setFailureTexts(QString(), keyText(state, "retry_report"));

    m_scroll = new QScrollArea(contentArea());
    m_scroll->setObjectName(QStringLiteral("reportsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentLayout()->addWidget(m_scroll);

    watchRevision(state.syncRevisionProvider);
    // New money texts and labels, without a new load.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        // Before the first report there is nothing to redraw, and load() will use the new currency
        // anyway.
        if (!m_report.isEmpty())
            showReport();
    });
    connect(&state.languageProvider(), &LanguageController::changed, this, [this] {
        // The retry label was stored as translated text, so it is set again here, ahead of the
        // check below, to be right even when no report has arrived yet.
        setFailureTexts(QString(), keyText(appState(), "retry_report"));
        if (!m_report.isEmpty())
            showReport();
    });
}

QCoro::Task<void> ReportsScreen::load()
{
    // Taken before the wait and tested right after it: a ticket that no longer holds ends the load
    // with m_report and the widgets untouched.
    const ScreenGuard::Ticket ticket = loadTicket();
    const ReportPeriodState period = ReportPeriodState::of(m_period->period());
    const PerformanceReportRead read = co_await loadPerformanceReport(appState(), period);
    if (!ticket)
        co_return;
    if (read.fromDevice)
        markKeptCopy();
    m_report = read.report;
    showReport();
}

void ReportsScreen::showReport()
{
    ReportBuild build = reportBuild(appState(), m_report, QMargins(12, 8, 12, 12), 10);
    build.periodKey = m_period->key();
    build.receiver = this;
    build.openPreview = [this](const QString &kind) { runAction(this, openReportPreview(kind)); };
    QWidget *body = buildReportBody(build, QStringLiteral("reportsBody"), reportsPageSections());

    // The old body goes once the new one is in place (the scroll keeps its place).
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // setWidget() deletes the widget it replaces at once. Taking the old body out first lets
    // deleteLater() put that off until control is back in the event loop, so a handler of one of
    // its buttons can still finish.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(body);
    if (old)
        old->deleteLater();
    // The bar clamps to its current range: 800 against a maximum of 500 ends at 500.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// The kind comes by value because the coroutine outlives the caller's string once it waits for the
// sheet.
QCoro::Task<void> ReportsScreen::openReportPreview(QString kind)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QJsonObject report = m_report;
    AppState &state = appState();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("reportPreviewSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);

    // The header card.
    auto *header = new HeroCard(QStringLiteral("reportPreviewHeader"), content);
    header->setRadius(16);
    header->setFill(reportcolor::dark);
    QString business = jsonText(report, QStringLiteral("business_name"));
    // This fallback serves the header only; downloadReport() reads the name again and passes it on
    // even when empty.
    if (business.isEmpty())
        business = QStringLiteral("Kivo Revaz");
    header->addLine(QStringLiteral("reportPreviewBusiness"), business, TextRole::Body);
    header->addLine(QStringLiteral("reportPreviewTitle"), reportTitle(state.languageProvider().state(), kind), TextRole::Title);
    header->addLine(QStringLiteral("reportPreviewPeriod"),
                    keyText(state, "report_period") + QStringLiteral(": ") +
                        reportPeriodText(report, QStringLiteral(" – "), screenLanguage(state)),
                    TextRole::Caption);
    // This is the time the preview opened. downloadReport() reads the clock again, so the document
    // can carry a later one.
    header->addLine(QStringLiteral("reportPreviewGenerated"),
                    keyText(state, "report_generated_on",
                            {{QStringLiteral("date"),
                              dateText(screenLanguage(state), state.clock().now(), QStringLiteral("d MMM yyyy • HH:mm"))}}),
                    TextRole::Caption);
    column->addWidget(header);

    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // openPreview stays empty here, so a preview section that called it would throw
    // std::bad_function_call.
    const ReportBuild build = reportBuild(state, report, QMargins(), 4);
    scroll->setWidget(buildReportBody(build, QStringLiteral("reportPreviewBody"), reportPreviewSections(kind)));
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout();
    QPushButton *view = makeOutlinedButton(keyText(state, "view_pdf"), content, QStringLiteral("picture_as_pdf"));
    view->setObjectName(QStringLiteral("reportPreviewViewPdf"));
    QPushButton *share = makeFilledButton(keyText(state, "download_share"), content, QStringLiteral("download"));
    share->setObjectName(QStringLiteral("reportPreviewShare"));
    // The text given to close() is what the wait below receives as the choice.
    connect(view, &QPushButton::clicked, content, [content] { BottomSheet::close(content, QStringLiteral("print")); });
    connect(share, &QPushButton::clicked, content, [content] { BottomSheet::close(content, QStringLiteral("export")); });
    buttons->addWidget(view, 1);
    buttons->addWidget(share, 1);
    column->addLayout(buttons);

    BottomSheetOptions options;
    options.heightFraction = 0.9;
    const QVariant chosen = co_await BottomSheet::open(this, content, options);
    // A null choice means that neither button was used, so nothing is exported.
    if (!ticket || chosen.isNull())
        co_return;
    // "print" gives true and "export" gives false.
    co_await downloadReport(report, kind, chosen.toString() == QLatin1String("print"));
}

QCoro::Task<void> ReportsScreen::downloadReport(QJsonObject report, QString kind, bool printPreview)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    if (!ticket)
        co_return;
    AppState &state = appState();
    ReportPdfContext context;
    context.currencyCode = state.currencyProvider.code();
    context.language = state.languageProvider().state();
    // One clock reading serves both the document and the date in the file name, so they agree even
    // around midnight.
    context.generatedAt = state.clock().now();
    const QString title = reportTitle(context.language, kind);
    ExportShareRequest request;
    request.baseName = reportExportBaseName(jsonText(report, QStringLiteral("business_name")), title,
                                             context.generatedAt.date());
    request.shareText = title;
    request.subject = title;
    // The lambda holds its own copies of report, kind and context, so it does not depend on this
    // page's fields whenever it runs. The request is moved away and must not be read afterwards.
    QCoro::Task<QString> output = printOrExportReport(
        this, printPreview, [report, kind, context] { return businessReportDocument(report, kind, context); },
        std::move(request));
    // An empty text means success; otherwise it is the error shown, and only while the ticket
    // still holds, since the snack bar needs this page.
    const QString failure = co_await std::move(output);
    if (!failure.isEmpty() && ticket)
        showSnackBar(this, keyText(state, "could_not_create_the_report", {{QStringLiteral("error"), failure}}));
}

} // namespace kivo
