// The business shell in the languages other than English, as a person sees it.

#include "core/Session.h"
#include "core/ModuleTips.h"
#include "core/TextLookup.h"
#include "features/shell/AppShell.h"
#include "features/shell/ShellNavigation.h"
#include "support/TestApp.h"
#include "support/VisibleTexts.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Wraps a ready profile in the task type the shell's services hand back. The parameter is taken by
// value because a coroutine keeps its own copy of such a parameter in its frame; a reference could
// outlive the object it points to.
QCoro::Task<QJsonObject> profileAnswer(QJsonObject profile)
{
    co_return profile;
}

QCoro::Task<QList<QJsonObject>> languageRowsAnswer(QList<QJsonObject> rows)
{
    co_return rows;
}

// The shell of an owner's shop in a narrow window in the given language,
// with the window set up as the root sets it up.
struct LanguageShell {
    // Language, state context, direction and session are all in place before the shell is built,
    // so it starts signed in and in the right language. The window is already visible when the
    // shell joins its layout, and Qt shows such a late child from a queued call, which is why the
    // events have to run at the end.
    explicit LanguageShell(const QString &language)
    {
        app.state->languageProvider().set(language);
        setAppStateContext(&window, app.state.get());
        window.setLayoutDirection(localeFor(language).textDirection());
        Session session{"token", "b1", "u1"};
        await(app.state->sessionProvider.set(session));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The entries of the menu bar are 96 pixels wide, so 480 holds five at most. The owner's
        // menus have to overflow here, or there would be no swipe hint to look for.
        window.resize(480, 800);
        window.show();

        const QJsonObject profile{{"id", "b1"}, {"name", "Duka la b1"}, {"business_type", "retail"}, {"role", "owner"}};
        // The three loads that bring in the business are replaced, and the other services stay at
        // their defaults. Each lambda copies the profile, as the local one is gone once the
        // constructor returns.
        ShellServices services = ShellServices::defaults();
        services.loadProfileSafe = [profile](AppState &) { return profileAnswer(profile); };
        services.loadProfileFresh = [profile](AppState &) { return profileAnswer(profile); };
        services.loadBusinesses = [profile](AppState &) { return languageRowsAnswer({profile}); };
        shell = new AppShell(*app.state, services, &window);
        layout->addWidget(shell);
        processEvents();
    }

    // Members are destroyed in reverse order: the window takes the shell, its child, with it
    // before the app whose state the shell was given.
    TestApp app;
    QWidget window;
    AppShell *shell = nullptr;
};

} // namespace

TEST(ShellLanguage, KiswahiliAndArabicShowNoEnglishTextTheTablesHold)
{
    const struct {
        QString language;
        QString swipeHint;
    } cases[] = {
        {"sw", "Telezesha pembeni kuona menyu zaidi"},
        {"ar", "اسحب جانبًا لرؤية المزيد من القوائم"},
    };
    for (const auto &c : cases) {
        const QString &language = c.language;
        LanguageShell s(language);
        ASSERT_TRUE(s.shell->activeProfile()) << language.toStdString();
        // What the walk must see: the swipe hint, the switch guide, a tip and a page.
        ASSERT_TRUE(s.shell->navigation()->hintVisible()) << language.toStdString();
        ASSERT_TRUE(s.shell->switchGuide()->isVisible()) << language.toStdString();
        auto *tip = s.window.findChild<QLabel *>("moduleTipText");
        ASSERT_NE(tip, nullptr);
        ASSERT_TRUE(tip->isVisibleTo(&s.window)) << language.toStdString();
        // The hint is compared with its exact wording in the language, so a change of that row in
        // the text tables needs the same change in the cases above.
        const QStringList seen = visibleTexts(&s.window);
        EXPECT_TRUE(seen.contains(c.swipeHint)) << seen.join(" | ").toStdString();

        const QStringList english = untranslatedTexts(&s.window, language);
        EXPECT_TRUE(english.isEmpty()) << language.toStdString() << ": " << english.join(" | ").toStdString();

        // Every menu shows a page, and none of it in English.
        for (int i = 0; i < s.shell->navigation()->menuCount(); ++i) {
            // The menu is selected by a direct call and not by a click, so entries scrolled out of
            // the narrow strip are reached as well.
            s.shell->onNavSelected(i);
            processEvents();
            const QStringList onPage = untranslatedTexts(&s.window, language);
            EXPECT_TRUE(onPage.isEmpty()) << language.toStdString() << " menu " << i << ": "
                                          << onPage.join(" | ").toStdString();
        }
    }
}

TEST(ShellLanguage, TipLinesReadFromTheRightInArabic)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        LanguageShell s(language);
        auto *tip = s.window.findChild<QLabel *>("moduleTipText");
        ASSERT_NE(tip, nullptr);
        ASSERT_FALSE(tip->text().isEmpty());
        // The mask drops the vertical bits and leaves the side alone. Qt mirrors a plain
        // AlignRight to the left in a right-to-left layout, so the Arabic tip needs both
        // AlignRight and AlignAbsolute to end up on the right.
        const Qt::Alignment side = tip->alignment() & (Qt::AlignLeft | Qt::AlignRight);
        EXPECT_EQ(side, language == "ar" ? Qt::AlignRight : Qt::AlignLeft) << language.toStdString();
        EXPECT_TRUE(tip->alignment() & Qt::AlignAbsolute);
    }
}

TEST(ShellLanguage, EveryTipHasAKeyWhoseEnglishTextIsTheTip)
{
    const QStringList labels{"Sell", "Products", "Revaz", "Purchases", "Expenses", "My tables", "Counter",
                             "Appointments", "My sales", "Customer debts", "Borrowers", "Loans", "Collections",
                             "Fleet & trips", "Reports", "Documents", "Customers", "Suppliers", "Properties",
                             "Rooms", "Bookings", "Overview", "Setup"};
    QSet<QString> keys;
    for (const QString &label : labels) {
        const auto tip = moduleTipFor(label);
        const auto key = moduleTipKeyFor(label);
        // Both results are dereferenced below, so the test has to stop here for a label that lacks
        // either one.
        ASSERT_TRUE(tip && key) << label.toStdString();
        EXPECT_EQ(kivo::tr("en", *key), *tip) << label.toStdString();
        // A Swahili text equal to the English tip would mean that the row is not translated.
        EXPECT_NE(kivo::tr("sw", *key), *tip) << label.toStdString();
        keys.insert(*key);
    }
    // The set drops repeats: 23 labels have to leave 23 keys, and two labels sharing one would
    // leave 22.
    EXPECT_EQ(keys.size(), labels.size()); // one tip per row, none shared by mistake
    EXPECT_FALSE(moduleTipKeyFor("Users"));
}
