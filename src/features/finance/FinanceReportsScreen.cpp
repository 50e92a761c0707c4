/*
 * Shows one finance report, the general summary or the lender's, and keeps it in step with the
 * period, the branch, the device's data and the server's state. A reload goes through load(),
 * which awaits obtainReport() and hands the result to showReport(), which keeps it in m_report and
 * builds the view anew. m_localOnly decides whether the server may be asked: a data change sets
 * it, a branch choice clears it. Coroutines test a guard ticket after a wait before they touch the
 * page. From the lender's view, openSheet() and exportReport() carry a copy of the report on to a
 * document.
 */
#include "features/finance/FinanceReportsScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/PerformanceReport.h"
#include "core/TextLookup.h"
#include "export/ExportService.h"
#include "features/finance/FinanceLocationRules.h"
#include "features/finance/FinanceReportRules.h"
#include "features/finance/FinanceReportViews.h"
#include "features/finance/MicrofinanceReportPdf.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/BusinessDirectory.h"
#include "sync/LoanOfflineBuilders.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValueRead.h"
#include "ui/BottomSheet.h"
#include "ui/ExportShare.h"
#include "ui/Icons.h"
#include "ui/PeriodChooser.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ComboFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivo {

namespace {

// Stands for "no filter" inside the selector only: chooseBranch() turns it into an empty optional
// and fillBranches() turns that back.
const QString kAllBranchesChoice = QStringLiteral("all");
// The custom range the page starts with, and how far back the picker goes.
constexpr int kCustomRangeDays = 30;
constexpr int kPickerDaysBack = 3650;

} // namespace

// m_microfinance reads the member because the parameter has been moved from, so the class must
// keep m_businessType declared ahead of it. Starting m_seenRevision at the current revision keeps
// the first load from counting as a local one.
FinanceReportsScreen::FinanceReportsScreen(AppState &state, QString businessType, QWidget *parent)
    : ShellPage(state, parent), m_businessType(std::move(businessType)),
      m_microfinance(reportsForMicrofinance(m_businessType)), m_seenRevision(state.syncRevisionProvider.get())
{
    setObjectName(QStringLiteral("FinanceReportsScreen"));
    setFailureTexts(QString(), kivo::tr(state, QStringLiteral("retry_report")));

    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(16, 4, 16, 4);
    topLayout->setSpacing(6);
    // Without the lender's row m_branch stays null, which fillBranches() allows for.
    if (m_microfinance) {
        auto *branchRow = new QHBoxLayout();
        branchRow->addWidget(new IconLabel(QStringLiteral("location_on"), 18, theme::accentText, top));
        branchRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("branch")), TextRole::Body, top));
        m_branch = new QComboBox(top);
        keepComboInPlace(m_branch);
        m_branch->setObjectName(QStringLiteral("financeReportBranch"));
        branchRow->addWidget(m_branch, 1);
        topLayout->addLayout(branchRow);
        // activated comes only from the user's own choice, also when the same entry is picked
        // again; chooseBranch() relies on that to reload for an unchanged branch.
        connect(m_branch, &QComboBox::activated, this,
                [this](int index) { chooseBranch(m_branch->itemData(index).toString()); });
        // m_branches is still empty here, so the selector holds only the entry for all branches
        // until loadLocations() has finished.
        fillBranches();
    }
    PeriodChooser::Fields period;
    period.barName = QStringLiteral("financeReportPeriodBar");
    period.periodKey = QStringLiteral("month");
    period.customDays = kCustomRangeDays;
    period.offeredDays = [](const QDate &today) { return DateRange{today.addDays(-kPickerDaysBack), today}; };
    m_period = new PeriodChooser(state, this, period);
    topLayout->addWidget(m_period->bar());
    // A new period leaves m_localOnly alone: after a data change, other periods are built on the
    // device too.
    connect(m_period, &PeriodChooser::changed, this, &ShellPage::reload);
    setHeader(top);

    m_scroll = new QScrollArea(contentArea());
    m_scroll->setObjectName(QStringLiteral("financeReportScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    contentLayout()->addWidget(m_scroll, 1);

    // A change of the device's data: the figures come from the device from now
    // on, until the branch changes.
    connect(&state.syncRevisionProvider, &ProviderBase::changed, this, [this] {
        // Noting the revision here keeps load() from finding it new later and turning a reload
        // that follows a branch choice into a local one.
        m_seenRevision = appState().syncRevisionProvider.get();
        m_localOnly = true;
        reload();
    });
    // The filter is shared, so the change may come from elsewhere; the selector is filled again
    // first to match it.
    connect(&state.financeBranchFilterProvider, &ProviderBase::changed, this, [this] {
        fillBranches();
        m_localOnly = false;
        reload();
    });
    // Only the display of the amounts changes, so the kept report is drawn again without a new
    // load.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        if (!m_report.isEmpty())
            showReport(m_report);
    });
    // The report's own banner says that its figures are the device's: the
    // base's kept-copy line would say the same again.
    connect(this, &ShellPage::loadFinished, this, [this] {
        if (!findChild<QWidget *>(QStringLiteral("financeOfflineBanner")))
            return;
        if (auto *baseNotice = findChild<QLabel *>(QStringLiteral("pageKeptCopyNotice"), Qt::FindDirectChildrenOnly))
            baseNotice->setVisible(false);
    });
    // The server answers again: the figures stay, the notice goes.
    connect(&state.serverReachableProvider, &ProviderBase::changed, this, [this] {
        // Only a return of the server clears the flag. When the server goes away the flag stays as
        // it is, and showReport() reads the provider itself, so the redraw below serves both
        // directions.
        if (appState().serverReachableProvider.get())
            m_serverUnreachable = false;
        if (!m_report.isEmpty())
            showReport(m_report);
    });
    if (m_microfinance)
        runInBackground(this, loadLocations(), "the branches of the finance reports");
}

// Empty means all branches. The value comes from the shared filter, not the selector, so it holds
// even before the branch list has arrived.
std::optional<QString> FinanceReportsScreen::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

QCoro::Task<void> FinanceReportsScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    // The shell may reload the page for a moved sync revision before the
    // page's own listener has run: that reload is a local one too.
    const int revision = appState().syncRevisionProvider.get();
    if (revision != m_seenRevision) {
        m_seenRevision = revision;
        m_localOnly = true;
    }
    // Read before obtainReport() is called, because a QCoro task starts running at the call. A
    // count of 3 before and 4 after means that the server was found unreachable during this load;
    // 3 and 3 means that it was not.
    const quint64 unreachableBefore = appState().serverUnreachableCount();
    QCoro::Task<QJsonObject> obtaining = obtainReport();
    const QJsonObject report = co_await std::move(obtaining);
    if (!ticket)
        co_return;
    // Figures built on the device are the rule here; the notice that they
    // are the device's is only true when the server could not be reached.
    m_serverUnreachable = appState().serverUnreachableCount() != unreachableBefore;
    showReport(report);
}

// Tries the sources in order: for a general business the device's entries, then, unless
// m_localOnly is set, the server, and last what the device can build or has saved. Period, branch
// and m_localOnly are copied before the first wait, so a change made meanwhile cannot mix two
// requests. An empty object is returned once the ticket has lapsed.
QCoro::Task<QJsonObject> FinanceReportsScreen::obtainReport()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const bool microfinance = m_microfinance;
    const ListPeriod period = m_period->period();
    const bool custom = period.key == QLatin1String("custom");
    const QDateTime customStart = period.customStartTime();
    const QDateTime customEnd = period.customEndTime();
    // The builders get the custom dates only for the custom period.
    const QDateTime builderStart = custom ? customStart : QDateTime();
    const QDateTime builderEnd = custom ? customEnd : QDateTime();
    // A general report carries no branch, even while the shared filter holds one.
    const std::optional<QString> branch = microfinance ? selectedLocationId() : std::optional<QString>();
    const bool localOnly = m_localOnly;
    const FinanceReportRequest request =
        financeReportRequest(state.clock(), microfinance, period.key, customStart, customEnd, branch);
    const QJsonObject shell = financeReportEmptyShell(
        microfinance, period.key, periodLocalDateRange(state.clock(), period.key, customStart, customEnd));
    // Captures by reference, which holds across the waits because the locals live in the
    // coroutine's frame. An empty result means that no report could be built.
    const auto buildHere = [&]() -> std::optional<QJsonObject> {
        if (microfinance)
            return buildMicrofinanceReportFromCache(state, branch, period.key, builderStart, builderEnd);
        return buildFinanceSummaryFromCache(state, period.key, builderStart, builderEnd);
    };

    if (!microfinance) {
        // A general business that keeps entries never asks the server.
        const QString entriesPath = kFinanceEntriesPath;
        const QueryParams noQuery;
        // The returned list is not used; the wait lets the read finish before the summary is built
        // from the cache. Path and query are named locals because a temporary would be gone before
        // the co_await on the next line.
        QCoro::Task<QList<QJsonObject>> entries = loadOfflineList(state, entriesPath, noQuery, true);
        co_await std::move(entries);
        if (!ticket)
            co_return QJsonObject();
        if (const std::optional<QJsonObject> built =
                buildFinanceSummaryFromCache(state, period.key, builderStart, builderEnd))
            co_return normalizeFinanceReportJson(*built);
    }
    // A general business gets here only when its summary could not be built above.
    if (localOnly)
        co_return reportWithoutServer(buildHere(), shell);

    // A server that does not answer in a moment (the offline kit's bounded
    // read) is treated as one that cannot be reached: the page shows what the
    // device has instead of waiting for the request to give up.
    std::optional<QJsonObject> answered;
    std::optional<QJsonValue> saved;
    // Tells "looked and found nothing" from "not looked yet": saved is empty in both cases, but
    // only the second calls for a read of the cache below.
    bool savedRead = false;
    try {
        QCoro::Task<OfflineValue> asking = loadOfflineValueTold(state, request.path, request.query);
        const OfflineValue read = co_await std::move(asking);
        if (read.fromDevice) {
            saved = read.value;
            savedRead = true;
        } else {
            // Throwing sends an unusable answer down the same path as a failed request: answered
            // stays empty and the device's figures are used.
            if (!read.value || !read.value->isObject())
                throw std::runtime_error("The report is not a JSON object.");
            // Keeps one branch's figures from appearing under another branch's name.
            if (!reportAnswerFitsBranch(*read.value, branch))
                throw std::runtime_error("The server returned a different branch scope.");
            answered = read.value->toObject();
        }
    } catch (const std::exception &error) {
        // Every failure of the request falls back to what the device has.
        qCInfo(lcSync, "finance report from the server: %s", error.what());
    }
    if (!ticket)
        co_return QJsonObject();
    if (answered)
        co_return normalizeFinanceReportJson(*answered);
    const std::optional<QJsonObject> built = buildHere();
    // Read only as a last source: a built report makes it needless, and savedRead means that the
    // saved copy was already looked up.
    if (!built && !savedRead)
        saved = readOfflineApiCache(state, request.path, request.query);
    co_return reportAfterServerFailure(built, saved, branch, shell);
}

// Uses the page's ticket, not a load's, because the constructor starts it outside load().
QCoro::Task<void> FinanceReportsScreen::loadLocations()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QString path = kFinanceLocationsPath;
    QCoro::Task<QList<QJsonObject>> reading = loadOfflineList(appState(), path);
    const QList<QJsonObject> rows = co_await std::move(reading);
    if (!ticket)
        co_return;
    // Must be stored before the filter is set below, since that change calls fillBranches(), which
    // reads it.
    m_branches = rows;
    // A chosen branch that no longer exists gives way to all branches: the
    // filter's change fills the selector again and reloads the report.
    const std::optional<QString> chosen = selectedLocationId();
    const std::optional<QString> kept = branchFilterAmong(chosen, rows);
    if (kept != chosen) {
        m_localOnly = false;
        appState().financeBranchFilterProvider.set(kept);
        co_return;
    }
    fillBranches();
}

void FinanceReportsScreen::fillBranches()
{
    if (!m_branch)
        return;
    // Clearing and filling move the current index; blocking the signals keeps that from being
    // reported as a change.
    const QSignalBlocker quiet(m_branch);
    m_branch->clear();
    m_branch->addItem(kivo::tr(appState(), QStringLiteral("all_branches")), kAllBranchesChoice);
    for (const QJsonObject &row : m_branches)
        m_branch->addItem(valueText(row.value(QStringLiteral("name"))), valueText(row.value(QStringLiteral("id"))));
    const std::optional<QString> branch = selectedLocationId();
    // With branches a and b and the filter at b, the entries are all, a, b and the index is 2. An
    // id not in the list gives -1 and shows all branches, while the filter itself keeps its value.
    const int index = m_branch->findData(branch ? *branch : kAllBranchesChoice);
    m_branch->setCurrentIndex(index >= 0 ? index : 0);
}

void FinanceReportsScreen::chooseBranch(const QString &value)
{
    const std::optional<QString> branch = value == kAllBranchesChoice ? std::nullopt : std::optional<QString>(value);
    m_localOnly = false;
    // The filter would not change, so the reload is asked for directly. With m_localOnly cleared,
    // picking the same branch again leads back to the server's figures.
    if (branch == selectedLocationId()) {
        reload();
        return;
    }
    // The shared branch filter's change reloads this page (and the others).
    appState().financeBranchFilterProvider.set(branch);
}

QString FinanceReportsScreen::rangeLabel(const QJsonObject &report) const
{
    const ListPeriod &period = m_period->period();
    const QString fallback = periodRangeIsoLabel(appState().clock(), period.key, period.customStartTime(),
                                                 period.customEndTime());
    return reportDateRangeLabel(report, fallback, screenLanguage(appState()));
}

void FinanceReportsScreen::showReport(const QJsonObject &report)
{
    // Keeps the report as it was obtained; only the copy below gets the adjusted offline_built.
    // Otherwise a false written once would hide the notice for good, even if the server went away
    // later.
    m_report = report;
    AppState &state = appState();
    // The views show the saved-figures notice for offline_built: only true
    // when the server could not be reached as well.
    QJsonObject shown = report;
    shown.insert(QStringLiteral("offline_built"),
                 deviceFiguresNoticeShown(jsonBool(report, QStringLiteral("offline_built")),
                                          m_serverUnreachable || !state.serverReachableProvider.get()));
    QWidget *view = nullptr;
    if (m_microfinance) {
        view = buildMicrofinanceReports(state, shown, rangeLabel(report),
                                        [this](const QString &sheet) { runAction(this, openSheet(sheet)); }, m_scroll);
    } else {
        view = buildGeneralFinanceReports(state, shown, m_period->key(), rangeLabel(report), m_scroll);
    }
    auto *holder = new QWidget(m_scroll);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(16, 8, 16, 16);
    // Moves the view from the scroll area to the holder, so that deleting the holder deletes both.
    layout->addWidget(view);
    // The previous view goes with its holder.
    m_scroll->setWidget(holder);
}

QCoro::Task<void> FinanceReportsScreen::openSheet(QString sheet)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // A sheet shows the report as it was when it opened.
    const QJsonObject report = m_report;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("mfiReportSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->addWidget(microfinanceSheetBody(state, report, sheet, content), 1);
    auto *buttons = new QHBoxLayout();
    QPushButton *view = makeOutlinedButton(kivo::tr(state, QStringLiteral("view_pdf")), content,
                                           QStringLiteral("picture_as_pdf"));
    view->setObjectName(QStringLiteral("mfiSheetViewPdf"));
    QPushButton *share = makeFilledButton(kivo::tr(state, QStringLiteral("download_share")), content,
                                          QStringLiteral("download"));
    share->setObjectName(QStringLiteral("mfiSheetShare"));
    // The text passed to close() is what the wait on open() below returns: "print" leads to the
    // preview, "export" to sharing, and a null value ends without a document.
    connect(view, &QPushButton::clicked, content, [content] { BottomSheet::close(content, QStringLiteral("print")); });
    connect(share, &QPushButton::clicked, content, [content] { BottomSheet::close(content, QStringLiteral("export")); });
    buttons->addWidget(view, 1);
    buttons->addWidget(share, 1);
    column->addLayout(buttons);

    BottomSheetOptions options;
    options.heightFraction = 0.75;
    options.minFraction = 0.4;
    options.maxFraction = 0.95;
    const QVariant chosen = co_await BottomSheet::open(this, content, options);
    if (!ticket || chosen.isNull())
        co_return;
    // Every sheet offers the same document: the whole report.
    co_await exportReport(report, chosen.toString() == QLatin1String("print"));
}

// Takes the report by value, so the coroutine owns its copy throughout the waits.
QCoro::Task<void> FinanceReportsScreen::exportReport(QJsonObject report, bool printPreview)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    if (!ticket)
        co_return;
    AppState &state = appState();
    MicrofinancePdfContext context;
    context.currencyCode = state.currencyProvider.code();
    context.rangeLabel = rangeLabel(report);
    context.language = state.languageProvider().state();
    context.businessName = jsonText(report, QStringLiteral("business_name")).trimmed();
    // A name of blanks only is trimmed to nothing and so also gives way to the kept one.
    if (context.businessName.isEmpty())
        context.businessName = keptBusinessName(state);
    // Read once, so that the document and its file name carry the same day even around midnight.
    context.generatedAt = state.clock().now();
    const QString title = kivo::tr(state, QStringLiteral("microfinance_report"));
    ExportShareRequest request;
    request.baseName = reportExportBaseName(context.businessName, title, context.generatedAt.date());
    request.shareText = title;
    request.subject = title;
    // The builder holds its own copies of report and context and so does not depend on the page's
    // current report. The awaited text is empty on success and otherwise names the failure.
    QCoro::Task<QString> output = printOrExportReport(
        this, printPreview,
        [report, context] { return microfinanceReportDocument(report, context); },
        std::move(request));
    const QString failure = co_await std::move(output);
    if (!failure.isEmpty() && ticket)
        showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_create_report"), {{QStringLiteral("error"), failure}}));
}

} // namespace kivo
