#pragma once

#include "core/AppState.h"
#include "server/DemoApiServer.h"
#include "support/DrainingTransport.h"
#include "support/FakeDialogService.h"
#include "support/SwitchableTransport.h"
#include "support/TestApp.h"
#include "ui/SnackBar.h"

#include <QDateTime>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace kivo::test {

// Who signs in on the demo server, into which business, and how the device
// reaches the server.
struct DemoSignInOptions {
    DemoLogin login = kDemoOwnerLogin;
    // The business to work in; none keeps the one the sign-in chose.
    std::optional<QString> businessId = QString::fromLatin1(kDemoBusinessId);
    // Requests go through `switchable`: while its `down` is set they reach
    // the scripted transport (app.http) instead of the server.
    bool switchable = false;
    QSize windowSize{900, 700};
    // Wraps the libcurl transport (one that never lets some requests through, say).
    std::function<std::shared_ptr<HttpTransport>(std::shared_ptr<HttpTransport>)> wrapTransport = {};
};

// A time to give the demo server (DemoApiServer(kDemoServerNow)) where a page
// shows what the server stamps or seeds for "today": a Wednesday, 10:00 in
// Dar es Salaam.
inline const QDateTime kDemoServerNow = QDateTime(QDate(2024, 3, 6), QTime(7, 0), Qt::UTC);

// A signed-in application on the loopback demo server, as the demo test of
// each area needs it:
//
//   DemoApiServer server;
//   DemoSignIn demo(server);                    // the owner, in the demo shop
//   ASSERT_TRUE(demo.signedIn) << demo.signInError.toStdString();
//   auto *page = demo.show(new CatalogScreen(demo.state()));
//
// The sign-in goes through the real sign-in flow and the libcurl client; the
// business's profile is then read as the shell reads it, so pages know the
// member's role. On a server given a time, the manual clock starts at that
// time. The window has a snack-bar host on the manual clock and a
// scripted dialog service. One server may serve several devices.
class DemoSignIn {
public:
    explicit DemoSignIn(const DemoApiServer &server, DemoSignInOptions options = {});
    // Closes the window's pages, then waits for the requests still on their
    // way to the server and for what their answers resume.
    ~DemoSignIn();

    AppState &state() { return *app.state; }
    // The session of the sign-in, in the chosen business.
    const Session &session() const { return m_session; }

    // Signs in again as at the start (after a sign-out, say), through the
    // same sign-in flow, into the same business; true when signed in.
    bool signInAgain();

    // Puts a page into the window (which owns it from then on).
    template<typename W>
    W *show(W *page)
    {
        window.layout()->addWidget(page);
        page->show();
        return page;
    }

    // Declared before the window, so that the pages go first.
    TestApp app;
    std::shared_ptr<SwitchableTransport> switchable;
    // The loopback transport, counting the requests that are out.
    std::shared_ptr<DrainingTransport> live;
    bool signedIn = false;
    // Why the sign-in failed ("" when it did not).
    QString signInError;
    QWidget window;
    SnackBarHost *snacks = nullptr;
    FakeDialogService *dialogs = nullptr;

private:
    DemoSignInOptions m_options;
    Session m_session;
};

} // namespace kivo::test
