#include "support/DemoSignIn.h"

#include "core/TextLookup.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"
#include "net/CurlTransport.h"
#include "support/Loopback.h"
#include "sync/BusinessProfileLoader.h"

namespace kivo::test {

DemoSignIn::DemoSignIn(const DemoApiServer &server, DemoSignInOptions options) : app(loopbackUrl(server.url()))
{
    std::shared_ptr<HttpTransport> curl = makeCurlTransport();
    if (options.wrapTransport)
        curl = options.wrapTransport(std::move(curl));
    live = std::make_shared<DrainingTransport>(std::move(curl));
    if (options.switchable) {
        switchable = std::make_shared<SwitchableTransport>(live, app.http);
        app.transport = switchable;
    } else {
        app.transport = live;
    }

    if (options.realTime)
        app.clock.setNow(QDateTime::currentDateTime());
    {
        SignInFlow flow(*app.state, deviceSignInServices(*app.state));
        await(flow.login(QString::fromLatin1(options.login.identifier), QString::fromLatin1(options.login.password)));
        signedIn = app.state->sessionProvider.state().has_value();
        signInError = flow.errorText();
    }
    if (signedIn) {
        m_session = *app.state->sessionProvider.state();
        if (options.businessId && *options.businessId != m_session.businessId) {
            m_session.businessId = *options.businessId;
            await(app.state->sessionProvider.set(m_session));
        }
        // As the shell does once a business is open: the profile (the member's
        // role among it) goes into the state for the pages.
        await(loadBusinessProfileFresh(*app.state));
    }

    window.resize(options.windowSize);
    new QVBoxLayout(&window);
    setAppStateContext(&window, app.state.get());
    snacks = SnackBarHost::install(&window, app.clock);
    dialogs = new FakeDialogService(&window);
    window.show();
}

DemoSignIn::~DemoSignIn()
{
    for (QWidget *page : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (page != snacks)
            delete page;
    }
    live->drain();
}

} // namespace kivo::test
