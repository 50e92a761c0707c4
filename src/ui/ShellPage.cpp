#include "ui/ShellPage.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Providers.h"
#include "core/TextLookup.h"
#include "ui/AppComponents.h"
#include "ui/Icons.h"
#include "ui/LateAnswerReload.h"
#include "ui/LoadStateView.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace kivo {

namespace {

QLabel *centeredLine(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A hidden region of the page that shows once a widget is put in it.
QWidget *pageRegion(const QString &name, QWidget *parent)
{
    auto *region = new QWidget(parent);
    region->setObjectName(name);
    auto *layout = new QVBoxLayout(region);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    region->setVisible(false);
    return region;
}

} // namespace

ShellPage::ShellPage(AppState &state, QWidget *parent) : QWidget(parent), m_state(state), m_guard(this, state), m_pageGuard(this, state), m_lifeGuard(this)
{
    // Texts come from the state's language: a page is usually built before
    // it is placed in its window, where a look-up by widget would find none.
    setAppStateContext(this, &state);
    // A server's answer that came after the load stopped waiting for it is shown.
    m_lateAnswers = new LateAnswerReload(this, state, [this] { reload(); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    buildToolbar(outer);
    buildStatusLines(outer);

    // What the page shows above its states (a money header, a period bar, an
    // approval banner): it stays in every state (setHeader).
    m_header = pageRegion(QStringLiteral("pageHeader"), this);
    outer->addWidget(m_header);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("pageContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    // Content taller than the window scrolls up and down, never sideways;
    // content that fits fills the page (a list inside scrolls by itself).
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_content);
    scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_views = new LoadStateView(scroll, QStringLiteral("page"), this);
    connect(m_views, &LoadStateView::retryRequested, this, &ShellPage::refreshFromUser);
    connect(m_views, &LoadStateView::emptyActionTriggered, this, &ShellPage::emptyActionTriggered);
    outer->addWidget(m_views, 1);

    // What the page shows below its states (setFooter).
    m_footer = pageRegion(QStringLiteral("pageFooter"), this);
    outer->addWidget(m_footer);

    // The subclass is complete once the event loop runs again. A page whose
    // application state has gone meanwhile (it waits for its own deletion)
    // loads nothing.
    const QPointer<AppState> stateAlive(&state);
    deferCall(this, [this, stateAlive] {
        if (stateAlive && !m_loading && !m_loadedOnce)
            reload();
    });
}

ShellPage::~ShellPage() = default;

void ShellPage::buildToolbar(QVBoxLayout *outer)
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("pageToolbar"));
    m_toolbarLayout = new QHBoxLayout(m_toolbar);
    m_toolbarLayout->setContentsMargins(12, 4, 8, 4);
    m_toolbarLayout->addStretch(1);
    m_refresh = new QToolButton(m_toolbar);
    m_refresh->setObjectName(QStringLiteral("pageRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(materialIcon(QStringLiteral("refresh"), colorScheme().onSurface, 22));
    m_refresh->setToolTip(kivo::tr(m_state, QStringLiteral("refresh")));
    m_refresh->setAccessibleName(m_refresh->toolTip());
    connect(m_refresh, &QToolButton::clicked, this, &ShellPage::refreshFromUser);
    m_toolbarLayout->addWidget(m_refresh);
    outer->addWidget(m_toolbar);

    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &ShellPage::refreshFromUser);
}

void ShellPage::buildStatusLines(QVBoxLayout *outer)
{
    // A thin line in the primary colour while a reload runs over shown content.
    m_busyLine = new QWidget(this);
    m_busyLine->setObjectName(QStringLiteral("pageBusyLine"));
    m_busyLine->setFixedHeight(2);
    m_busyLine->setAutoFillBackground(true);
    QPalette busyPalette = m_busyLine->palette();
    busyPalette.setColor(QPalette::Window, colorScheme().primary);
    m_busyLine->setPalette(busyPalette);
    m_busyLine->setVisible(false);
    outer->addWidget(m_busyLine);

    m_keptCopyNotice = centeredLine(QStringLiteral("pageKeptCopyNotice"), this);
    m_keptCopyNotice->setText(kivo::tr(m_state, QStringLiteral("page_kept_copy_notice")));
    m_keptCopyNotice->setContentsMargins(12, 6, 12, 6);
    m_keptCopyNotice->setAutoFillBackground(true);
    QPalette noticePalette = m_keptCopyNotice->palette();
    noticePalette.setColor(QPalette::Window, colorScheme().resolvedSurfaceContainerHighest());
    noticePalette.setColor(QPalette::WindowText, colorScheme().resolvedOnSurfaceVariant());
    m_keptCopyNotice->setPalette(noticePalette);
    m_keptCopyNotice->setVisible(false);
    outer->addWidget(m_keptCopyNotice);
}


QString ShellPage::failureText() const { return m_views->failureText(); }

QString ShellPage::emptyText() const { return m_views->emptyText(); }

void ShellPage::setHeader(QWidget *header)
{
    header->setParent(m_header);
    m_header->layout()->addWidget(header);
    m_header->setVisible(true);
}

void ShellPage::setFooter(QWidget *footer)
{
    footer->setParent(m_footer);
    m_footer->layout()->addWidget(footer);
    m_footer->setVisible(true);
}

void ShellPage::reload()
{
    runAction(this, runLoad());
}

void ShellPage::refreshFromUser()
{
    m_refreshRequested = true;
    reload();
}

void ShellPage::addToolbarWidget(QWidget *widget)
{
    // Before the stretch, so that Refresh stays at the end of the row.
    m_toolbarLayout->insertWidget(m_toolbarLayout->count() - 2, widget);
}

void ShellPage::setToolbarVisible(bool visible)
{
    m_toolbar->setVisible(visible);
}

void ShellPage::setEmpty(const QString &text, const QString &actionText)
{
    m_emptyAsked = true;
    m_emptyText = text;
    m_emptyAction = actionText;
    if (!m_loading && (m_view == View::Content || m_view == View::Empty))
        showEmptyView();
}

void ShellPage::clearEmpty()
{
    m_emptyAsked = false;
    if (!m_loading && m_view == View::Empty)
        setView(View::Content);
}

void ShellPage::showContentWithinLoad(bool keptCopy)
{
    if (!m_loading)
        return;
    setView(View::Content);
    if (keptCopy || m_keptCopy || serverSilentInLoad())
        m_keptCopyNotice->setVisible(true);
}

void ShellPage::setFailureTexts(const QString &heading, const QString &retryText)
{
    m_views->setFailureHeading(heading);
    m_views->setRetryText(retryText);
}

void ShellPage::showEmptyView()
{
    m_view = View::Empty;
    m_views->showEmpty(m_emptyText.isEmpty() ? kivo::tr(m_state, QStringLiteral("page_empty")) : m_emptyText, m_emptyAction);
}

void ShellPage::markKeptCopy()
{
    m_keptCopy = true;
}

bool ShellPage::serverSilentInLoad() const
{
    return m_state.serverUnreachableCount() != m_unreachableAtLoad;
}

bool ShellPage::keptCopyServedInLoad() const
{
    return m_state.keptCopyServedCount() != m_keptServedAtLoad;
}

void ShellPage::showKeptCopy(bool shown)
{
    if (m_loading)
        return;
    m_keptCopy = shown;
    m_keptCopyNotice->setVisible(shown && m_view == View::Content);
}

void ShellPage::watchRevision(RevisionProvider &revision)
{
    connect(&revision, &ProviderBase::changed, this, &ShellPage::reload);
}

void ShellPage::setView(View view)
{
    m_view = view;
    switch (view) {
    case View::Skeleton:
        m_views->showSkeleton();
        break;
    case View::Content:
        m_views->showContent();
        break;
    case View::Empty:
    case View::Failure:
        break; // shown with their texts by runLoad
    }
}

QCoro::Task<void> ShellPage::runLoad()
{
    const ScreenGuard::Ticket ticket = m_guard.renew();
    m_loadTicket = ticket;
    m_loadRefreshAsked = std::exchange(m_refreshRequested, false);
    m_loading = true;
    m_emptyAsked = false;
    m_keptCopy = false;
    m_lateAnswers->loadStarted();
    const quint64 unreachableBefore = m_state.serverUnreachableCount();
    m_unreachableAtLoad = unreachableBefore;
    m_keptServedAtLoad = m_state.keptCopyServedCount();
    if (!m_loadedOnce || m_view == View::Failure)
        setView(View::Skeleton);
    else
        m_busyLine->setVisible(true);

    std::exception_ptr failure;
    try {
        co_await load();
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load, a business switch or a closed page: this answer is dropped.
    if (!ticket)
        co_return;

    m_loading = false;
    m_loadedOnce = true;
    m_busyLine->setVisible(false);
    if (failure) {
        m_keptCopy = false;
        m_view = View::Failure;
        m_views->showFailure(actionErrorText(failure));
    } else {
        if (m_state.serverUnreachableCount() != unreachableBefore)
            m_keptCopy = true;
        if (m_emptyAsked) {
            showEmptyView();
        } else {
            setView(View::Content);
        }
    }
    m_keptCopyNotice->setVisible(m_keptCopy);
    Q_EMIT loadFinished();
}

} // namespace kivo
