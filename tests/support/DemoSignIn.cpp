/*
 * Builds a signed-in application against a loopback demo server and takes it down again. The
 * transports are stacked first because the sign-in already sends requests through them; the clock,
 * the sign-in and the window follow. A failed sign-in does not stop the construction, so callers
 * must look at signedIn before they go on.
 */
#include "support/DemoSignIn.h"

#include "core/TextLookup.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"
#include "net/CurlTransport.h"
#include "support/Loopback.h"
#include "sync/BusinessProfileLoader.h"

namespace kivo::test {

DemoSignIn::DemoSignIn(const DemoApiServer &server, DemoSignInOptions options)
    : app(loopbackUrl(server.url())), m_options(std::move(options))
{
    std::shared_ptr<HttpTransport> curl = makeCurlTransport();
    if (m_options.wrapTransport)
        curl = m_options.wrapTransport(std::move(curl));
    // The counting layer sits around whatever wrapTransport returns, so drain() covers wrapped
    // requests too.
    live = std::make_shared<DrainingTransport>(std::move(curl));
    if (m_options.switchable) {
        switchable = std::make_shared<SwitchableTransport>(live, app.http);
        app.transport = switchable;
    } else {
        app.transport = live;
    }

    // The pages' "today" is the server's.
    if (const std::optional<QDateTime> now = server.fixedNow())
        app.clock.setNow(now->toLocalTime());
    signInAgain();

    window.resize(m_options.windowSize);
    new QVBoxLayout(&window);
    setAppStateContext(&window, app.state.get());
    snacks = SnackBarHost::install(&window, app.clock);
    dialogs = new FakeDialogService(&window);
    window.show();
}

DemoSignIn::~DemoSignIn()
{
    // findChildren returns a list of its own, so deleting pages does not disturb the loop. The
    // snack-bar host is also a direct child and is left to the window.
    for (QWidget *page : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (page != snacks)
            delete page;
    }
    live->drain();
}

bool DemoSignIn::signInAgain()
{
    {
        SignInFlow flow(*app.state, deviceSignInServices(*app.state));
        await(flow.login(QString::fromLatin1(m_options.login.identifier), QString::fromLatin1(m_options.login.password)));
        signedIn = app.state->sessionProvider.state().has_value();
        signInError = flow.errorText();
    }
    if (signedIn) {
        m_session = *app.state->sessionProvider.state();
        if (m_options.businessId && *m_options.businessId != m_session.businessId) {
            m_session.businessId = *m_options.businessId;
            // m_session is only this object's copy, so the changed business must be stored in the
            // provider as well.
            await(app.state->sessionProvider.set(m_session));
        }
        // As the shell does once a business is open: the profile (the member's
        // role among it) goes into the state for the pages.
        await(loadBusinessProfileFresh(*app.state));
    }
    return signedIn;
}

} // namespace kivo::test
