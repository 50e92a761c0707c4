/*
 * Shows one page at a time, chosen from whether the stored session is ready and whether one
 * exists. Both notifications run the same check, which swaps the page only when the wanted one
 * differs from the one shown. A session that changes but stays present therefore leaves the shell
 * standing, while rebuild skips the comparison.
 */
#include "app/AuthGate.h"

#include "ui/ErrorScreen.h"
#include "app/LoadingPage.h"
#include "core/AppState.h"
#include "features/shell/AppShell.h"
#include "features/signin/LoginScreen.h"

#include <QVBoxLayout>

namespace kivo {

AuthGate::AuthGate(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("authGate"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    const auto follow = [this] {
        const Page wanted = wantedPage();
        if (wanted != m_page)
            showPage(wanted);
    };
    connect(&m_state.sessionReadyProvider, &ProviderBase::changed, this, follow);
    connect(&m_state.sessionProvider, &SessionController::changed, this, follow);
    showPage(wantedPage());
}

AuthGate::Page AuthGate::wantedPage() const
{
    // Readiness is asked first: until the restore ends, a missing session does not yet mean signed
    // out.
    if (!m_state.sessionReadyProvider.get())
        return Page::loading;
    return m_state.sessionProvider.state() ? Page::shell : Page::signIn;
}

void AuthGate::rebuild() { showPage(wantedPage()); }

void AuthGate::showPage(Page page)
{
    // The old page may be the one whose action changed the session.
    retireGatePage(m_layout, m_current);
    m_page = page;
    AppState &state = m_state;
    switch (page) {
    case Page::loading:
        m_current = new LoadingPage(this);
        break;
    case Page::signIn:
        m_current = buildScreenSafely([&state] { return new LoginScreen(state); }, this);
        break;
    case Page::shell:
        m_current = buildScreenSafely([&state] { return new AppShell(state); }, this);
        break;
    }
    m_layout->addWidget(m_current);
    m_current->show();
    Q_EMIT pageChanged();
}

} // namespace kivo
