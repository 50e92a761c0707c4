/*
 * Shows one page at a time in a single layout: a loading page, a blocking update page or the
 * authentication gate. The page follows from m_gate through wantedPage(). A check awaits the
 * release, turns the answer into a new gate state and hands it to setGateState(), which replaces
 * the page only where needed and then leaves checkFinished() to follow. The layout and the default
 * link must be in place before the first page is built, and the first check starts only after
 * that.
 */
#include "app/AppUpdateGate.h"

#include "app/AfterFirstPaint.h"
#include "app/AuthGate.h"
#include "ui/ErrorScreen.h"
#include "app/LoadingPage.h"
#include "core/Async.h"
#include "core/Logging.h"
#include "core/AppState.h"
#include "core/TextLookup.h"
#include "core/UrlOpener.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

AppUpdateGate::AppUpdateGate(AppState &state, std::shared_ptr<ReleaseChecker> checker, UrlOpener &urlOpener,
                             QWidget *parent)
    : QWidget(parent), m_state(state), m_checker(std::move(checker)), m_urlOpener(urlOpener)
{
    setObjectName(QStringLiteral("appUpdateGate"));
    m_gate.updateLink = defaultUpdateLink();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    showPage(wantedPage());
    // The request goes out once the checking page is on screen: opening the
    // network and sending must not hold back the first paint.
    runAfterFirstPaint(this, [this] { runDetached(checkForRequiredUpdate()); });
}

// The cast gives null when the passed page holds some other widget than an AuthGate, so callers
// must expect null there too.
AuthGate *AppUpdateGate::authGate() const { return m_page == Page::passed ? qobject_cast<AuthGate *>(m_current) : nullptr; }

AppUpdateGate::Page AppUpdateGate::wantedPage() const
{
    // While checking is set it outranks required.
    if (m_gate.checking)
        return Page::checking;
    return m_gate.required ? Page::updateRequired : Page::passed;
}

QCoro::Task<void> AppUpdateGate::checkForRequiredUpdate()
{
    QPointer<AppUpdateGate> self(this);
    // Only the latest check may apply its answer. If two clicks start checks 2 and 3, check 2
    // resumes, finds m_checkGeneration at 3 and ends without touching the page or emitting
    // checkFinished().
    const quint64 generation = ++m_checkGeneration;
    // The build number and the checker are copied into the coroutine before it suspends: the gate
    // may be destroyed during the wait, and the shared pointer keeps the checker alive until the
    // fetch ends.
    const qint64 runningBuild = m_state.environment().package.buildNumber;
    std::shared_ptr<ReleaseChecker> checker = m_checker;
    std::optional<QJsonObject> answer;
    try {
        // With no checker the answer stays empty and is handled like a failed request.
        if (checker)
            answer = co_await checker->fetchRelease();
    } catch (...) {
        // Without an answer the gate lets the user in; the next start checks again.
        qCDebug(lcApp).noquote() << "release check failed:" << failureText(std::current_exception());
        answer.reset();
    }
    // Gone, or overtaken by a newer check: the answer is no longer wanted.
    if (!self || generation != m_checkGeneration)
        co_return;
    // Starts from the state as it is after the wait. A failure clears only checking, so a required
    // update found earlier keeps blocking.
    UpdateGateState next = m_gate;
    if (answer)
        next = applyReleaseAnswer(next, *answer, runningBuild);
    else
        next.checking = false;
    setGateState(next);
    Q_EMIT checkFinished();
}

void AppUpdateGate::setGateState(const UpdateGateState &next)
{
    // An unchanged state keeps the current page and its widgets.
    if (next == m_gate)
        return;
    // Must be read before m_gate is overwritten.
    const bool wasRequired = m_gate.required;
    m_gate = next;
    const Page wanted = wantedPage();
    // The blocking page shows the message, so a new message rebuilds it.
    if (wanted != m_page || (wanted == Page::updateRequired && wasRequired))
        showPage(wanted);
}

// Replaces the page even when its kind is the same, so on the passed page a new AuthGate is made.
void AppUpdateGate::rebuild() { showPage(wantedPage()); }

void AppUpdateGate::showPage(Page page)
{
    // Comes before m_current is overwritten below; on the first call m_current is still null.
    retireGatePage(m_layout, m_current);
    m_page = page;
    switch (page) {
    case Page::checking:
        m_current = new LoadingPage(this);
        break;
    case Page::updateRequired:
        m_current = buildScreenSafely([this] { return buildUpdateRequiredPage(); }, this);
        break;
    case Page::passed: {
        AppState &state = m_state;
        m_current = buildScreenSafely([&state] { return new AuthGate(state); }, this);
        break;
    }
    }
    // The layout makes the page a child of the gate, which then owns it.
    m_layout->addWidget(m_current);
    m_current->show();
    Q_EMIT pageChanged();
}

QWidget *AppUpdateGate::buildUpdateRequiredPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("updateRequiredPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addStretch(1);

    auto *icon = new IconLabel(QStringLiteral("system_update"), 64, theme::seed, page);
    icon->setObjectName(QStringLiteral("updateIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(kivo::tr(m_state, QStringLiteral("update_kivo_rezor")), page);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    setTextStyle(title, 26, QFont::Bold, theme::displayText);
    column->addWidget(title);

    // The server's own words, shown as they come.
    auto *message = new QLabel(m_gate.message, page);
    message->setObjectName(QStringLiteral("updateMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // QLabel's default format guesses, and would render text that looks like HTML; here "<b>"
    // appears as typed.
    message->setTextFormat(Qt::PlainText);
    setTextStyle(message, 16, QFont::Normal);
    column->addWidget(message);

    column->addSpacing(10);
    QPushButton *updateNow =
        makeFilledButton(kivo::tr(m_state, QStringLiteral("update_now")), page, QStringLiteral("open_in_new"));
    updateNow->setObjectName(QStringLiteral("updateNowButton"));
    column->addWidget(updateNow, 0, Qt::AlignHCenter);
    connect(updateNow, &QPushButton::clicked, this, &AppUpdateGate::openUpdateLink);

    QPushButton *checkAgain = makeTextButton(kivo::tr(m_state, QStringLiteral("check_again")), page);
    checkAgain->setObjectName(QStringLiteral("checkAgainButton"));
    column->addWidget(checkAgain, 0, Qt::AlignHCenter);
    // m_gate changes only when the check ends, so this page stays up meanwhile and further clicks
    // can start overlapping checks.
    connect(checkAgain, &QPushButton::clicked, this, [this] { runDetached(checkForRequiredUpdate()); });

    column->addStretch(1);
    return page;
}

void AppUpdateGate::openUpdateLink()
{
    // The link is read at the click; a blank one opens nothing.
    const QUrl url(m_gate.updateLink.trimmed());
    if (url.isValid() && !url.isEmpty())
        m_urlOpener.openUrl(url);
}

} // namespace kivo
