#pragma once

#include "core/AppState.h"
#include "core/MemberAccess.h"
#include "core/TextLookup.h"
#include "support/FakeDialogService.h"
#include "support/TestApp.h"
#include "ui/SnackBar.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace kivo::test {

// Everything a page test needs, in three lines:
//
//   ScreenFixture f;                                   // window, stores, fakes, signed in to "b1"
//   f.http().on("GET", "/api/v1/suppliers", FakeAnswer::json(200, rows));
//   auto *page = f.show(new SuppliersPage(f.state())); f.settle();
//
// The window has a snack-bar host on the manual clock and a scripted dialog
// service; the state runs on the fake transport (or on the loopback server
// when app.transport is set before the first request), a temporary folder
// and an in-memory secure store.
class ScreenFixture {
public:
    explicit ScreenFixture(bool signedIn = true, QString businessId = QStringLiteral("b1"))
    {
        if (signedIn)
            signIn(businessId);
        window.resize(900, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        setAppStateContext(&window, app.state.get());
        snackBars = SnackBarHost::install(&window, app.clock);
        dialogs = new FakeDialogService(&window);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 1000);
    }

    // Closes the pages first, while the state and the clock still exist, so
    // that no coroutine a page started resumes after the test.
    ~ScreenFixture() { closePages(); }

    // Deletes every page of the window now: page stacks tell their waiting
    // callers at once, and work those callers were running ends here. A test
    // fixture that keeps a coroutine's result in its own members calls this
    // from its destructor, before those members go.
    void closePages()
    {
        const QList<QWidget *> pages = window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *page : pages) {
            if (page != snackBars)
                delete page;
        }
        settle();
    }

    // A new start of the program on the same files: the pages closed, the
    // preferences opened anew from their file (long kept texts are then in
    // it only), the state rebuilt and signed in again as it was.
    void startAgain()
    {
        closePages();
        const std::optional<Session> session = app.state->sessionProvider.state();
        app.prefs->waitForBackgroundWrites();
        app.state.reset();
        const QString file = app.prefs->filePath();
        app.prefs.reset();
        app.prefs = std::make_unique<Preferences>(file);
        app.restart();
        setAppStateContext(&window, app.state.get());
        if (session)
            signIn(session->businessId, session->userId);
    }

    AppState &state() { return *app.state; }
    FakeTransport &http() { return *app.http; }
    ManualClock &clock() { return app.clock; }

    void signIn(const QString &businessId, const QString &userId = QStringLiteral("u1"))
    {
        const Session session{QStringLiteral("tok-1"), businessId, userId};
        await(app.state->sessionProvider.set(session));
    }

    // Tells the pages the member's profile in the signed-in business, as the
    // shell's profile loader does (the business id and the user go with it);
    // pages that watch the profile reload.
    void setProfile(QJsonObject profile)
    {
        if (const auto &session = app.state->sessionProvider.state())
            profile.insert(QStringLiteral("id"), session->businessId);
        publishActiveProfile(*app.state, profile);
        settle();
    }

    // Puts a screen into the window (which owns it from then on).
    template<typename W>
    W *show(W *screen)
    {
        window.layout()->addWidget(screen);
        screen->show();
        return screen;
    }

    // Lets every event and every coroutine resumed by them run; answers
    // scheduled on the clock arrive only when the clock is advanced.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // Advances the manual clock, then settles.
    void advance(qint64 ms)
    {
        app.clock.advance(ms);
        settle();
    }

    // Shows a list page and leaves it (deletes it) as soon as its list shows
    // rows while it still loads (waiting for them at most ten seconds: a
    // long list is read on a worker thread), then lets the rest of the load
    // run out; whether the page was left, and is gone from the window.
    template<typename Page>
    bool leaveAtFirstRows(Page *page)
    {
        bool left = false;
        QObject::connect(page->model(), &QAbstractItemModel::modelReset, page, [this, &left, page] {
            if (page->isLoading() && page->model()->rowCount() > 0 && !left) {
                left = true;
                QTimer::singleShot(0, &window, [page] { delete page; });
            }
        });
        show(page);
        (void)QTest::qWaitFor([&left] { return left; }, 10000);
        for (int turn = 0; turn < 20; ++turn)
            settle();
        return left && window.findChildren<Page *>().isEmpty();
    }

    // The text of the snack bar shown now ("" when none).
    QString snackText() const { return snackBars->currentText(); }

    // A visible widget found by object name, as a person would see it.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        T *found = window.findChild<T *>(name);
        EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
        return found;
    }
    // Whether a widget of that name is on screen now.
    bool shows(const QString &name) const
    {
        const QWidget *found = window.findChild<QWidget *>(name);
        return found && found->isVisibleTo(&window);
    }
    QString textOf(const QString &name) const
    {
        const QObject *found = window.findChild<QObject *>(name);
        if (const auto *label = qobject_cast<const QLabel *>(found))
            return label->text();
        if (const auto *edit = qobject_cast<const QLineEdit *>(found))
            return edit->text();
        if (const auto *button = qobject_cast<const QAbstractButton *>(found))
            return button->text();
        return QString();
    }
    void click(const QString &name)
    {
        if (auto *button = find<QAbstractButton>(name))
            QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    TestApp app;
    QWidget window;
    SnackBarHost *snackBars = nullptr;
    FakeDialogService *dialogs = nullptr;
};

} // namespace kivo::test
