// A language chosen while the application runs: every page, sheet and dialog
// on screen follows it at once. The window is checked as a person sees it
// right after the change, with each menu's page open and a sheet and a dialog
// over it.

#include "app/AppUpdateGate.h"
#include "app/AuthGate.h"
#include "app/FakeReleaseChecker.h"
#include "app/TallymoraApp.h"
#include "core/Async.h"
#include "core/Session.h"
#include "core/TextLookup.h"
#include "features/shell/AppShell.h"
#include "features/shell/ShellNavigation.h"
#include "support/MenuPages.h"
#include "support/RecordingPlatformServices.h"
#include "support/TestApp.h"
#include "support/VisibleTexts.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {

void settleLanguage()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool settleLanguageUntil(const std::function<bool()> &done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        QCoreApplication::processEvents();
    return done();
}

// The root of an owner's shop, signed in, every list empty.
struct RunningApp {
    RunningApp()
    {
        app.http->otherwise(QStringLiteral("GET"), [](const QString &path) {
            if (path == QLatin1String("/api/v1/business/profile"))
                return FakeAnswer::json(200, QJsonObject{{"id", "b1"}, {"name", "Duka"}, {"business_type", "retail"},
                                                         {"role", "owner"}});
            return emptyBusinessAnswer(path);
        });
        auto checker = std::make_shared<FakeReleaseChecker>();
        checker->answer(QJsonObject{{"minimum_build", 1}, {"message", "ok"}});
        AppServices services;
        services.releaseChecker = checker;
        services.platform = &platform;
        root = std::make_unique<TallymoraApp>(*app.state, services);
        root->window()->resize(1024, 640);
        root->window()->show();
        settleLanguage();
        await(app.state->sessionProvider.set(Session{QStringLiteral("t"), QStringLiteral("b1"), QStringLiteral("u1")}));
        settleLanguageUntil([this] { return shell() && shell()->activeProfile(); });
    }

    AppShell *shell() const
    {
        AuthGate *auth = root->updateGate()->authGate();
        return auth ? qobject_cast<AppShell *>(auth->currentPage()) : nullptr;
    }

    TestApp app;
    RecordingPlatformServices platform;
    std::unique_ptr<TallymoraApp> root;
};

// Opens a sheet and a dialog over the page, as a page's own actions do.
void openSheetAndDialog(QWidget *page)
{
    auto *list = new QLabel(kivo::tr(QStringLiteral("en"), QStringLiteral("switch_business")));
    runDetached([](QWidget *anchor, QWidget *content) -> QCoro::Task<void> {
        co_await BottomSheet::open(anchor, content);
    }(page, list));
    auto *dialog = new AppFormDialog(kivo::tr(QStringLiteral("en"), QStringLiteral("choose_language")),
                                     QStringLiteral("language"), new QLabel(kivo::tr(QStringLiteral("en"), QStringLiteral("language"))), page);
    dialog->open();
}

} // namespace

TEST(LanguageChange, EveryOpenPageSheetAndDialogShowsTheNewLanguageAtOnce)
{
    for (const QString &language : {QStringLiteral("sw"), QStringLiteral("ar")}) {
        RunningApp run;
        ASSERT_NE(run.shell(), nullptr);
        const int menus = run.shell()->navigation()->menuCount();
        ASSERT_GT(menus, 3);
        for (int i = 0; i < menus; ++i) {
            SCOPED_TRACE(i);
            run.app.state->languageProvider().set(QStringLiteral("en"));
            ASSERT_TRUE(settleLanguageUntil([&run] { return run.shell() && run.shell()->activeProfile(); }));
            run.shell()->onNavSelected(i);
            settleLanguage();
            QWidget *page = run.shell()->currentPage();
            ASSERT_NE(page, nullptr);
            openSheetAndDialog(page);
            settleLanguage();
            ASSERT_NE(BottomSheet::openSheet(run.root->window()), nullptr);
            // The English page is on screen, with words the language writes otherwise.
            ASSERT_FALSE(untranslatedTexts(run.root->window(), language).isEmpty());

            run.app.state->languageProvider().set(language);
            settleLanguage();
            const QStringList old = untranslatedTexts(run.root->window(), language);
            EXPECT_TRUE(old.isEmpty()) << language.toStdString() << ": " << old.join(" | ").toStdString();
            EXPECT_EQ(BottomSheet::openSheet(run.root->window()), nullptr);
            EXPECT_EQ(run.root->window()->layoutDirection(), localeFor(language).textDirection());
            // A widget that looks a text up before it has a parent reads the language too.
            EXPECT_EQ(trContext(nullptr, QStringLiteral("refresh")), kivo::tr(language, QStringLiteral("refresh")));
        }
    }
}

TEST(LanguageChange, TheUserStaysOnTheMenuTheyWereOn)
{
    RunningApp run;
    ASSERT_NE(run.shell(), nullptr);
    const int menus = run.shell()->navigation()->menuCount();
    ASSERT_GT(menus, 3);
    for (const int index : {menus - 1, 2}) {
        run.shell()->onNavSelected(index);
        settleLanguage();
        const QString menu = run.shell()->selectedMenuLabel();
        ASSERT_FALSE(menu.isEmpty());
        const AppShell *before = run.shell();

        run.app.state->languageProvider().set(index == 2 ? QStringLiteral("en") : QStringLiteral("fr"));
        ASSERT_TRUE(settleLanguageUntil([&] { return run.shell() != before && run.shell() && run.shell()->activeProfile(); }));
        // The new shell's own refreshes of the profile and the menus have run.
        for (int i = 0; i < 10; ++i)
            settleLanguage();
        EXPECT_EQ(run.shell()->selectedMenuLabel(), menu);
        EXPECT_EQ(run.shell()->navigation()->selectedIndex(), index);
    }
}
